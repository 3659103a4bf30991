// SPDX-License-Identifier: MIT
// Writers of one profile take turns: a writer that finds others waiting for
// the write lock waits behind those that began to wait before it, holding a
// ticket itself while it waits, and gives the ticket back once it has the
// lock; a ticket held too long is passed over, and the five-second bound of a
// wait still holds. On a clock of the test's own, which every pause moves on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "host/linux/base/system_calls.h"
#include "host/linux/profiles/prf_turns.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"

namespace {

using linux_host::Sys;

// The test's clock, in milliseconds, and what each pause of a waiting writer
// does: moves it on by `step` and runs `onPause`.
std::int64_t nowMs = 0;
std::int64_t stepMs = 1;
int pauses = 0;
std::function<void()> onPause;

// A lock on the ticket byte of the clock's step `step`: taken (F_RDLCK),
// given back (F_UNLCK), or asked about (F_WRLCK, F_OFD_GETLK).
int Ticket(int fd, int command, short type, std::int64_t step, std::int64_t count = 1) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = linux_host::ProfileTicketBase + step % linux_host::ProfileTicketCount;
    lock.l_len = count;
    if (fcntl(fd, command, &lock) != 0) return -1;
    return lock.l_type;
}

std::int64_t StepAt(std::int64_t ms) { return ms / linux_host::ProfileTicketMs; }

class Turns : public ::testing::Test {
  protected:
    scratch::TempDir dir;
    std::string file = dir.path + "/p.ini";
    fake::HostSwap swap;
    int other = -1;  // another writer's description of the file, for its tickets

    void SetUp() override {
        ASSERT_TRUE(Write("first"));
        faults::Settled();
        nowMs = 1000000;
        stepMs = 1;
        pauses = 0;
        onPause = nullptr;
        Sys.clock_gettime = [](clockid_t, struct timespec* t) {
            t->tv_sec = nowMs / 1000;
            t->tv_nsec = (nowMs % 1000) * 1000000;
            return 0;
        };
        Sys.clock_nanosleep = [](clockid_t, int, const struct timespec*, struct timespec*) {
            ++pauses;
            nowMs += stepMs;
            if (onPause) onPause();
            return 0;
        };
        other = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
    }
    void TearDown() override {
        if (other >= 0) close(other);
        onPause = nullptr;
        faults::Settled();
    }

    bool Write(const std::string& value) const {
        const HINI h = Host.PrfOpenProfile(1, file.c_str());
        const bool written =
            h != 0 && Host.PrfWriteProfileData(h, "app", "k", value.data(), static_cast<std::uint32_t>(value.size()));
        Host.PrfCloseProfile(h);
        return written;
    }
    std::string Value() const {
        const HINI h = Host.PrfOpenProfile(1, file.c_str());
        char buffer[64];
        std::uint32_t size = sizeof buffer;
        const bool found = h != 0 && Host.PrfQueryProfileData(h, "app", "k", buffer, &size);
        Host.PrfCloseProfile(h);
        return found ? std::string(buffer, size) : "<none>";
    }
    // Whether a writer other than the test holds a ticket of any step.
    bool AnyTicket() const { return Ticket(other, F_OFD_GETLK, F_WRLCK, 0, linux_host::ProfileTicketCount) != F_UNLCK; }
};

// A process that holds the profile's write lock until it is told to let go.
struct LockHolder {
    pid_t pid = -1;
    int tell = -1;
    explicit LockHolder(const std::string& file) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);  // so that the parent's close is seen as the end
            sqlite3* db = nullptr;
            char byte = 0;
            const bool held = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                              sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
            byte = held ? 'y' : 'n';
            [[maybe_unused]] ssize_t n = write(ready[1], &byte, 1);
            n = read(go[0], &byte, 1);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'y') << "the holder has the lock";
        close(ready[0]);
        tell = go[1];
    }
    void LetGo() {
        if (tell < 0) return;
        close(tell);
        tell = -1;
        int status = 0;
        waitpid(pid, &status, 0);
    }
    ~LockHolder() { LetGo(); }
};

TEST_F(Turns, AWriteThatFindsNobodyWaitingWaitsForNothing) {
    EXPECT_TRUE(Write("second"));
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(AnyTicket());
    EXPECT_EQ(Value(), "second");
}

TEST_F(Turns, AWriterWaitsBehindOneThatBeganToWaitBefore) {
    ASSERT_EQ(Ticket(other, F_OFD_SETLK, F_RDLCK, StepAt(nowMs) - 1), F_RDLCK);
    // The earlier writer has its turn at the third pause of this one, which
    // meanwhile holds a ticket of its own step.
    bool ownTicket = false;
    onPause = [&] {
        if (pauses == 1) ownTicket = Ticket(other, F_OFD_GETLK, F_WRLCK, StepAt(1000000)) != F_UNLCK;
        if (pauses == 3) Ticket(other, F_OFD_SETLK, F_UNLCK, StepAt(1000000) - 1);
    };
    EXPECT_TRUE(Write("second"));
    EXPECT_EQ(pauses, 3);
    EXPECT_TRUE(ownTicket);
    EXPECT_FALSE(AnyTicket()) << "the ticket is given back";
    EXPECT_EQ(Value(), "second");
}

TEST_F(Turns, ALaterTicketDoesNotHoldAWriterBack) {
    // One that began to wait in the same step competes; so does a later one.
    ASSERT_EQ(Ticket(other, F_OFD_SETLK, F_RDLCK, StepAt(nowMs)), F_RDLCK);
    ASSERT_EQ(Ticket(other, F_OFD_SETLK, F_RDLCK, StepAt(nowMs) + 3), F_RDLCK);
    EXPECT_TRUE(Write("second"));
    EXPECT_EQ(pauses, 0);
}

TEST_F(Turns, ATicketHeldTooLongIsPassedOver) {
    // A writer that stopped while it waited: the write goes on after half the
    // five-second wait, well within it.
    ASSERT_EQ(Ticket(other, F_OFD_SETLK, F_RDLCK, StepAt(nowMs) - 1), F_RDLCK);
    stepMs = 100;
    EXPECT_TRUE(Write("second"));
    EXPECT_GE(pauses, 24);
    EXPECT_LE(pauses, 26);
    EXPECT_EQ(Value(), "second");
}

TEST_F(Turns, AWriterWaitingForTheLockHoldsATicketUntilItHasIt) {
    LockHolder holder(file);
    std::int64_t began = StepAt(nowMs);
    bool ticket = false;
    onPause = [&] {
        if (pauses == 2) {
            ticket = Ticket(other, F_OFD_GETLK, F_WRLCK, began) != F_UNLCK;
            holder.LetGo();
        }
    };
    EXPECT_TRUE(Write("second"));
    EXPECT_TRUE(ticket);
    EXPECT_GE(pauses, 2);
    EXPECT_FALSE(AnyTicket());
    EXPECT_EQ(Value(), "second");
}

TEST_F(Turns, TheWaitForTheLockEndsAfterFiveSeconds) {
    LockHolder holder(file);
    stepMs = 1000;
    EXPECT_FALSE(Write("second"));
    EXPECT_GE(pauses, 5);
    EXPECT_LE(pauses, 6);
    EXPECT_FALSE(AnyTicket()) << "a writer that gave up gives its ticket back";
    holder.LetGo();
    EXPECT_EQ(Value(), "first");
}

}  // namespace
