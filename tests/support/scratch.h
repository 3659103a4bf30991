// SPDX-License-Identifier: MIT
// Scratch places for unit tests that touch the real file system: a temporary
// directory removed afterwards, the working directory and environment
// variables changed for a scope.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace scratch {

// A whole file's bytes ("" when it cannot be read), and a file written whole.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Removes the entry `name` of the directory open as `at` and everything below
// it, links as links. It descends through directory descriptors, so a tree of
// any depth goes, also one whose full names are longer than the kernel takes.
// A directory a test left without permissions is given them back first.
inline void RemoveBelow(int at, const char* name) {
    struct stat st;
    if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlinkat(at, name, 0);
        return;
    }
    fchmodat(at, name, 0700, 0);
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = fdopendir(fd)) {
            std::vector<std::string> names;
            while (const dirent* e = readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            for (const std::string& entry : names) RemoveBelow(dirfd(dir), entry.c_str());
            closedir(dir);
        } else {
            close(fd);
        }
    }
    unlinkat(at, name, AT_REMOVEDIR);
}
inline void RemoveTree(const std::string& path) { RemoveBelow(AT_FDCWD, path.c_str()); }

// Places a test makes by name, removed whole when the scope ends, also when a
// failed assertion leaves it early.
struct RemovedAtEnd {
    std::vector<std::string> paths;
    ~RemovedAtEnd() {
        for (const std::string& p : paths) RemoveTree(p);
    }
};

struct TempDir {
    std::string path;
    // A fresh directory BASE/vormelak-KIND-XXXXXX, removed whole at the end.
    explicit TempDir(const std::string& kind = "unit", const std::string& base = "/tmp") {
        std::string name = base + "/vormelak-" + kind + "-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "no temporary directory: " << std::strerror(errno);
        else path = name;
    }
    ~TempDir() {
        if (!path.empty()) RemoveTree(path);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // A directory or a one-byte file below it; gives its path.
    std::string Dir(const std::string& sub) const {
        const std::string p = path + "/" + sub;
        EXPECT_EQ(mkdir(p.c_str(), 0755), 0) << p;
        return p;
    }
    std::string File(const std::string& sub) const {
        const std::string p = path + "/" + sub;
        std::ofstream(p) << "x";
        return p;
    }
};

// An environment variable set (or, with a null value, unset) for a scope.
struct Env {
    std::string name;
    Env(const std::string& n, const char* value) : name(n) {
        if (value != nullptr) setenv(n.c_str(), value, 1);
        else unsetenv(n.c_str());
    }
    Env(const std::string& n, const std::string& value) : Env(n, value.c_str()) {}
    ~Env() { unsetenv(name.c_str()); }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
};

struct Cwd {
    std::string saved;
    explicit Cwd(const std::string& to) {
        char b[4096];
        saved = getcwd(b, sizeof b);
        EXPECT_EQ(chdir(to.c_str()), 0);
    }
    ~Cwd() { EXPECT_EQ(chdir(saved.c_str()), 0); }
    Cwd(const Cwd&) = delete;
    Cwd& operator=(const Cwd&) = delete;
};

}  // namespace scratch
