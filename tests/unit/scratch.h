// Scratch places for unit tests that touch the real file system: a temporary
// directory removed afterwards, the working directory and environment
// variables changed for a scope.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace scratch {

struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/vormelak-unit-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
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

// Runs `work` in a child process and waits at most `seconds` for it: true when
// it ended by itself, false when it had to be killed (it hung or looped). The
// child's results are not seen; run it again here once it is known to end.
inline bool FinishesWithin(double seconds, const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    if (child < 0) return false;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > seconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        const timespec pause{0, 2000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace scratch
