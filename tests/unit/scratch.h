// SPDX-License-Identifier: MIT
// Scratch places for unit tests that touch the real file system: a temporary
// directory removed afterwards, the working directory and environment
// variables changed for a scope.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

// Removes `path` and everything below it, links as links. A directory a test
// left without permissions is given them back first.
inline void RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        unlink(path.c_str());
        return;
    }
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                RemoveTree(path + "/" + e->d_name);
        closedir(dir);
    }
    rmdir(path.c_str());
}

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/vormelak-unit-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { RemoveTree(path); }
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
