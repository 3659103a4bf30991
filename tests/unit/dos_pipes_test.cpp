// SPDX-License-Identifier: MIT
// DosWaitNPipe on real Unix sockets: listening, bound elsewhere by a relative
// path, no longer listening, and names that lead nowhere; the pipe names; and
// the readers of the kernel's socket-diagnostics answer and of /proc/net/unix.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/linux/system/dos_pipes.h"
#include "host/linux/system/system.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;
using scratch::Cwd;
using scratch::Env;
using scratch::TempDir;
using std::chrono::milliseconds;

// A Unix stream socket bound to `path` (as written), listening or not.
struct Server {
    // The value -1 marks a closed socket, so a test can call Close itself and the destructor can
    // call it again without closing some other descriptor.
    int fd = -1;
    Server(const std::string& path, bool listening) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the name stays terminated. A path
        // too long for sun_path would be cut, and the socket would then be bound under another
        // name than the test asks about.
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        // Binding creates the socket file. A relative path is resolved against the current
        // directory of this moment, while the kernel keeps the name as it was written.
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
        if (listening) {
            EXPECT_EQ(listen(fd, 4), 0);
        }
    }
    ~Server() { Close(); }
    // Closing does not unlink the socket file: the name goes on existing with no socket behind it,
    // which is the "stopped" case of the timeout test.
    void Close() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    // True when a client connected (a connection waits to be accepted).
    bool Connected() const {
        // A timeout of 0 makes poll a mere look at the queue. On a listening socket POLLIN means
        // that a connection waits for accept.
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }
};

struct Waited {
    APIRET code;
    Clock::duration took;
};
// Times the call on a steady clock, so that a change of the system time cannot upset the bounds
// the tests put on the duration.
Waited Wait(const std::string& name, std::uint32_t timeout) {
    const auto start = Clock::now();
    const APIRET code = linux_host::DosWaitNPipe(name.c_str(), timeout);
    return {code, Clock::now() - start};
}

TEST(DosWaitNPipe, ASocketThatListensAnswersAtOnceWithoutAConnection) {
    TempDir d;
    Server server(d.path + "/sock", true);
    const Waited w = Wait(d.path + "/sock", 20000);
    EXPECT_EQ(w.code, NO_ERROR);
    // Far below the 20 seconds allowed, so an answer that came only at the end of the wait would
    // fail here.
    EXPECT_LT(w.took, milliseconds(2000));
    // The answer must come from looking the socket up. A probe that used connect would leave a
    // connection in the queue and take up one of the server's places.
    EXPECT_FALSE(server.Connected());
    // With a listener present even an endless wait has to return at once; otherwise the test would
    // hang here.
    EXPECT_EQ(Wait(d.path + "/sock", NP_INDEFINITE_WAIT).code, NO_ERROR);
    EXPECT_EQ(Wait(d.path + "/sock", NP_DEFAULT_WAIT).code, NO_ERROR);
    // Reached through a link, in drive form, and relative to the current directory.
    ASSERT_EQ(symlink((d.path + "/sock").c_str(), (d.path + "/link").c_str()), 0);
    EXPECT_EQ(Wait(d.path + "/link", 1000).code, NO_ERROR);
    // Maps drive P to the scratch folder, so P:\sock leads to the same socket file as the full
    // path above.
    Env drives("VORMELAK_DRIVES", "C=/;P=" + d.path);
    EXPECT_EQ(Wait("P:\\sock", 1000).code, NO_ERROR);
    Cwd cwd(d.path);
    EXPECT_EQ(Wait("sock", 1000).code, NO_ERROR);
    EXPECT_FALSE(server.Connected());
}

// The name the kernel holds is "../pipes/./s", which cannot be compared with the full path being
// waited for. The socket has to be recognised by its file instead, that is by device and inode.
TEST(DosWaitNPipe, AServerThatBoundByARelativePathElsewhere) {
    TempDir d;
    d.Dir("server");
    d.Dir("pipes");
    // Held by pointer because the server must outlive the block in which the current directory is
    // changed.
    std::unique_ptr<Server> server;
    {
        Cwd cwd(d.path + "/server");
        server = std::make_unique<Server>("../pipes/./s", true);
    }
    EXPECT_EQ(Wait(d.path + "/pipes/s", 20000).code, NO_ERROR);
    EXPECT_FALSE(server->Connected());
}

TEST(DosWaitNPipe, NoListenerTimesOutAfterTheWholeTimeout) {
    TempDir d;
    Server bound(d.path + "/bound", false);
    Server stopped(d.path + "/stopped", true);
    // The file remains after this, so the wait finds a socket file that nobody serves, and not a
    // missing name.
    stopped.Close();
    for (const std::string& name : {d.path + "/bound", d.path + "/stopped"}) {
        const Waited w = Wait(name, 300);
        EXPECT_EQ(w.code, ERROR_SEM_TIMEOUT) << name;
        // The lower bound shows that the wait did not give up early; the upper one leaves a slow
        // machine ten times the timeout.
        EXPECT_GE(w.took, milliseconds(300));
        EXPECT_LT(w.took, milliseconds(3000));
    }
    // A timeout of 0 is the default of 50 ms.
    const Waited w = Wait(d.path + "/bound", NP_DEFAULT_WAIT);
    EXPECT_EQ(w.code, ERROR_SEM_TIMEOUT);
    EXPECT_GE(w.took, milliseconds(50));
    EXPECT_LT(w.took, milliseconds(2000));
}

TEST(DosWaitNPipe, AServerThatStartsDuringTheWait) {
    TempDir d;
    const std::string path = d.path + "/late";
    Server early(path, false);  // the socket file is there, nobody listens yet
    // Turns the bound socket into a listening one after about 200 ms, while the main thread is
    // already waiting on the same file.
    std::thread later([&] {
        std::this_thread::sleep_for(milliseconds(200));
        listen(early.fd, 4);
    });
    const Waited w = Wait(path, 20000);
    // The thread uses early.fd, and destroying a thread that was not joined would end the program,
    // so the join comes before the checks.
    later.join();
    EXPECT_EQ(w.code, NO_ERROR);
    // Less than the 200 ms of the sleep, because the helper thread may have started sleeping
    // before Wait read its clock.
    EXPECT_GE(w.took, milliseconds(150));
    EXPECT_LT(w.took, milliseconds(5000));
}

// Two kinds of failure are told apart: where the name leads to nothing the code is
// ERROR_PATH_NOT_FOUND, and where it leads to something other than a socket it is ERROR_BAD_PIPE.
// Neither is worth waiting for, since both are reported well before the timeout.
TEST(DosWaitNPipe, NamesThatLeadToNoSocket) {
    TempDir d;
    const std::string file = d.File("file"), dir = d.Dir("dir");
    ASSERT_EQ(mkfifo((d.path + "/fifo").c_str(), 0644), 0);
    Env runtime("XDG_RUNTIME_DIR", d.path);
    struct Case {
        std::string name;
        APIRET code;
    };
    const Case cases[] = {
        {d.path + "/missing", ERROR_PATH_NOT_FOUND},
        {d.path + "/nodir/sock", ERROR_PATH_NOT_FOUND},
        {file + "/below", ERROR_PATH_NOT_FOUND},
        {file, ERROR_BAD_PIPE},
        {dir, ERROR_BAD_PIPE},
        {d.path + "/fifo", ERROR_BAD_PIPE},
        {"/dev/null", ERROR_BAD_PIPE},
        {"\\PIPE\\..\\x", ERROR_PATH_NOT_FOUND},
        {"/pipe/a/../../x", ERROR_PATH_NOT_FOUND},
        {"\\PIPE\\", ERROR_PATH_NOT_FOUND},
        {"\\PIPE\\nobody", ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
        {"Q:\\unmapped", ERROR_PATH_NOT_FOUND},
    };
    Env drives("VORMELAK_DRIVES", "C=/");
    for (const Case& c : cases) {
        const Waited w = Wait(c.name, 20000);
        EXPECT_EQ(w.code, c.code) << c.name;
        EXPECT_LT(w.took, milliseconds(2000)) << c.name;
    }
}

TEST(DosWaitNPipe, PipeNamesLiveInThePipeFolder) {
    TempDir d;
    Env runtime("XDG_RUNTIME_DIR", d.path);
    const std::string folder = d.path + "/vormelak/pipe";
    EXPECT_EQ(linux_host::PipeFolder(), folder);
    struct Case {
        std::string name, path;
        APIRET code;
    };
    const Case cases[] = {
        {"\\PIPE\\app", folder + "/app", NO_ERROR},         {"/pipe/app", folder + "/app", NO_ERROR},
        {"\\Pipe/sub\\app", folder + "/sub/app", NO_ERROR}, {"\\PIPE\\\\a\\.\\b\\", folder + "/a/b", NO_ERROR},
        {"\\PIPE\\a..b", folder + "/a..b", NO_ERROR},       {"\\PIPE\\a\\..", "", ERROR_PATH_NOT_FOUND},
        {"\\PIPES\\app", "/PIPES/app", NO_ERROR},  // no pipe prefix: a path like any other
        {"/tmp/x.sock", "/tmp/x.sock", NO_ERROR},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(linux_host::PipePath(c.name, path), c.code) << c.name;
        // On a refusal only the code counts; the path in such a row is not compared.
        if (c.code == NO_ERROR) {
            EXPECT_EQ(path, c.path) << c.name;
        }
    }
    // The folder is made only now: the paths above were worked out while it did not yet exist.
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    Server server(folder + "/app", true);
    EXPECT_EQ(Wait("\\pipe\\app", 5000).code, NO_ERROR);
    {
        // A runtime directory that is not an absolute path is treated as if it were unset. For
        // user 1000 both cases give /tmp/vormelak-1000/pipe.
        Env relative("XDG_RUNTIME_DIR", "relative/dir");
        EXPECT_EQ(linux_host::PipeFolder(), "/tmp/vormelak-" + std::to_string(getuid()) + "/pipe");
    }
    Env none("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(linux_host::PipeFolder(), "/tmp/vormelak-" + std::to_string(getuid()) + "/pipe");
}

// Other users can create names in /tmp, so the folder there is accepted only under conditions: a
// real directory, owned by the caller, writable by neither group nor others. Modes 700 and 755
// pass; 770, 777, a foreign owner, a link and a plain file are refused.
TEST(DosWaitNPipe, ThePipeFolderInTmpMustBeTheCallersOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: gives folders in /tmp to other users (chown)";
    // A user number of this test's own, so that its folder in /tmp is too.
    fake::HostSwap swap;
    // Static so that the lambda below can read it without a capture; set anew on the next line for
    // each run.
    static uid_t user;
    // The sum stays within 32 bits, and processes running at the same time have different IDs, so
    // their folders do not collide.
    user = 3000000000u + static_cast<uid_t>(getpid());
    linux_host::Sys.getuid = [] { return user; };
    Env none("XDG_RUNTIME_DIR", nullptr);
    const std::string folder = "/tmp/vormelak-" + std::to_string(user);
    // Covers the link's target too, and also takes effect when an ASSERT leaves the test in the
    // middle of a case.
    const scratch::RemovedAtEnd gone{{folder, folder + ".real"}};
    std::string path;
    EXPECT_EQ(linux_host::PipePath("\\PIPE\\app", path), ERROR_PATH_NOT_FOUND) << "no folder yet";
    struct Case {
        // A shell command with placeholders: F is the folder, USER the user number and OWN the
        // chown command that gives the folder to that user.
        const char* make;
        APIRET code;
    };
    const std::string own = "chown " + std::to_string(user) + " " + folder;
    const Case cases[] = {
        {"mkdir -m 700 F && OWN", NO_ERROR},
        {"mkdir -m 755 F && OWN", NO_ERROR},
        {"mkdir -m 777 F && OWN", ERROR_ACCESS_DENIED},
        {"mkdir -m 770 F && OWN", ERROR_ACCESS_DENIED},
        {"mkdir -m 700 F && chown 1 F", ERROR_ACCESS_DENIED},
        {"mkdir -m 700 F.real && chown -h USER F.real && ln -s F.real F && chown -h USER F", ERROR_ACCESS_DENIED},
        {"touch F && OWN", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        std::string command = c.make;
        // Each loop searches again from the start, so it ends only because the text put in does
        // not contain the placeholder. For user 3000001234, "mkdir -m 700 F && OWN" becomes "mkdir
        // -m 700 /tmp/vormelak-3000001234 && chown 3000001234 /tmp/vormelak-3000001234".
        for (std::size_t at; (at = command.find("OWN")) != std::string::npos;) command.replace(at, 3, own);
        for (std::size_t at; (at = command.find("USER")) != std::string::npos;)
            command.replace(at, 4, std::to_string(user));
        for (std::size_t at; (at = command.find('F')) != std::string::npos;) command.replace(at, 1, folder);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(linux_host::PipePath("\\PIPE\\app", path), c.code) << c.make;
        if (c.code == NO_ERROR) {
            EXPECT_EQ(path, folder + "/pipe/app");
            // The folder is accepted but holds no pipe/app, so the wait now fails on the missing
            // socket and no longer on the folder.
            EXPECT_EQ(linux_host::DosWaitNPipe("\\PIPE\\app", 1000), ERROR_PATH_NOT_FOUND);
        } else {
            // The wait must pass on the reason for the refusal rather than report a missing pipe.
            EXPECT_EQ(linux_host::DosWaitNPipe("\\PIPE\\app", 1000), c.code) << c.make;
        }
        // The next command makes the folder afresh and would fail if the old one were still there,
        // or would act on the wrong kind of entry.
        scratch::RemoveTree(folder);
        scratch::RemoveTree(folder + ".real");
    }
}

// A signal handler may portably write to a variable of this type, and volatile makes the test read
// it again after the wait.
volatile sig_atomic_t noted = 0;
void Note(int) { noted = noted + 1; }

TEST(DosWaitNPipe, AnEndlessWaitEndsOnAHalt) {
    TempDir d;
    Server bound(d.path + "/bound", false);
    // Zeroed, so sa_flags lacks SA_RESTART: a sleep or poll that the signal interrupts returns
    // with EINTR.
    struct sigaction note {
    }, before{};
    note.sa_handler = Note;
    sigemptyset(&note.sa_mask);
    sigaction(SIGTERM, &note, &before);
    noted = 0;
    // Taken here because inside the lambda pthread_self would name the helper thread.
    const pthread_t self = pthread_self();
    std::thread halt([self] {
        std::this_thread::sleep_for(milliseconds(300));
        // Aimed at the waiting thread. A signal sent to the whole process could be delivered to
        // the helper and leave the wait undisturbed.
        pthread_kill(self, SIGTERM);
    });
    const Waited w = Wait(d.path + "/bound", NP_INDEFINITE_WAIT);
    halt.join();
    // Restored only after the join, when the signal has been sent; under the default action
    // SIGTERM would end the test program.
    sigaction(SIGTERM, &before, nullptr);
    EXPECT_EQ(w.code, ERROR_SEM_TIMEOUT);
    // A little under the 300 ms of the sleep, which may begin before the wait is timed.
    EXPECT_GE(w.took, milliseconds(250));
    EXPECT_LT(w.took, milliseconds(5000));
    // The signal still reached the handler that was in place before the wait, exactly once.
    EXPECT_EQ(noted, 1);
}

TEST(DosWaitNPipe, WithoutSocketDiagnosticsTheTableOfUnixSocketsByFullName) {
    TempDir d;
    fake::HostSwap swap;
    static int asked;
    asked = 0;
    // Fails the way a system without the netlink family does. Server calls the system's socket
    // directly, so the sockets of this test are still real.
    linux_host::Sys.socket = [](int, int, int) {
        ++asked;
        errno = EAFNOSUPPORT;
        return -1;
    };
    Server server(d.path + "/sock", true);
    Server bound(d.path + "/bound", false);
    EXPECT_EQ(Wait(d.path + "/sock", 5000).code, NO_ERROR);
    // Shows that the diagnostics were tried first; without this the test could pass without
    // reaching the fallback.
    EXPECT_GT(asked, 0);
    EXPECT_EQ(Wait(d.path + "/./sock", 5000).code, NO_ERROR) << "the full name, resolved";
    EXPECT_EQ(Wait(d.path + "/bound", 100).code, ERROR_SEM_TIMEOUT);
    // Neither source can be read: a failure, not a timeout.
    linux_host::Sys.openat = [](int, const char*, int, mode_t) {
        errno = EACCES;
        return -1;
    };
    EXPECT_EQ(Wait(d.path + "/sock", 5000).code, ERROR_GEN_FAILURE);
}

// One netlink message of a diagnostics answer about a Unix socket.
std::vector<unsigned char> DiagMessage(std::uint32_t sequence, std::uint8_t type, std::uint8_t state,
                                       std::vector<std::pair<std::uint16_t, std::vector<unsigned char>>> attributes) {
    // Room for the header and the fixed part; attributes are appended behind them. The header is
    // written last because its length is known only then.
    std::vector<unsigned char> out(sizeof(nlmsghdr) + sizeof(unix_diag_msg));
    unix_diag_msg m{};
    m.udiag_family = AF_UNIX;
    m.udiag_type = type;
    m.udiag_state = state;
    std::memcpy(out.data() + sizeof(nlmsghdr), &m, sizeof m);
    for (auto& [kind, payload] : attributes) {
        // The length counts the 4 bytes of attribute header and the payload but not the padding. A
        // payload of 3 bytes gives length 7 and takes up 8 bytes; the added bytes are zero from
        // resize.
        const std::uint16_t length = static_cast<std::uint16_t>(4 + payload.size());
        const std::size_t at = out.size();
        out.resize(at + ((length + 3u) & ~3u));
        std::memcpy(out.data() + at, &length, 2);
        std::memcpy(out.data() + at + 2, &kind, 2);
        std::memcpy(out.data() + at + 4, payload.data(), payload.size());
    }
    nlmsghdr h{};
    // The whole message including its header: with one device and inode attribute, 16 + 16 + 12 =
    // 44 bytes.
    h.nlmsg_len = static_cast<std::uint32_t>(out.size());
    h.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    h.nlmsg_seq = sequence;
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

std::vector<unsigned char> Vfs(std::uint32_t device, std::uint32_t inode) {
    // The structure has the inode first, the other way round from this function's parameters.
    unix_diag_vfs v{inode, device};
    std::vector<unsigned char> out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

// Builds the message that ends an answer or reports an error: a header followed by an int, which
// is 0 or a negated errno.
std::vector<unsigned char> Control(std::uint32_t sequence, std::uint16_t type, int code) {
    std::vector<unsigned char> out(sizeof(nlmsghdr) + sizeof(int));
    nlmsghdr h{};
    h.nlmsg_len = static_cast<std::uint32_t>(out.size());
    h.nlmsg_type = type;
    h.nlmsg_seq = sequence;
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + sizeof h, &code, sizeof code);
    return out;
}

// Puts several messages into one datagram. No padding is needed between them, as the builders
// above yield lengths that are multiples of 4.
std::vector<unsigned char> Joined(std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Answers the host's diagnostics request with scripted datagrams, each from
// the kernel or from another process.
struct Scripted {
    std::vector<unsigned char> bytes;
    // The netlink port ID of the sender: 0 is the kernel, other values are processes.
    std::uint32_t sender;
};
// These are globals because the replacement calls are lambdas without captures. sendto notes the
// sequence here and recvfrom stamps it on the answers.
std::uint32_t sentSequence;
std::vector<Scripted> script;
std::size_t scriptAt;

void ScriptAnswers(std::vector<Scripted> answers) {
    script = std::move(answers);
    scriptAt = 0;
    linux_host::Sys.sendto = [](int, const void* message, std::size_t length, int, const sockaddr*,
                                socklen_t) -> ssize_t {
        nlmsghdr sent;
        std::memcpy(&sent, message, sizeof sent);
        sentSequence = sent.nlmsg_seq;
        // Each request starts the script over, so a wait that asks repeatedly gets the same
        // answers each time.
        scriptAt = 0;
        return static_cast<ssize_t>(length);
    };
    linux_host::Sys.recvfrom = [](int, void* buffer, std::size_t size, int, sockaddr* from,
                                  socklen_t* length) -> ssize_t {
        if (scriptAt >= script.size()) {
            // A reader that goes on past the end of the script gets an error instead of blocking
            // for ever.
            errno = EIO;
            return -1;
        }
        Scripted answer = script[scriptAt++];
        // Every message of the answer carries the request's sequence.
        for (std::size_t at = 0; at + sizeof(nlmsghdr) <= answer.bytes.size();) {
            nlmsghdr h;
            std::memcpy(&h, answer.bytes.data() + at, sizeof h);
            h.nlmsg_seq = sentSequence;
            std::memcpy(answer.bytes.data() + at, &h, sizeof h);
            // Messages start at multiples of 4. The step relies on the header's length, so
            // scripted messages must carry a true one; a length of 0 would never move on.
            at += (h.nlmsg_len + 3) & ~3u;
        }
        sockaddr_nl source{};
        source.nl_family = AF_NETLINK;
        // The sender's address is what lets the host tell the kernel's datagrams from those of
        // another process.
        source.nl_pid = answer.sender;
        std::memcpy(from, &source, sizeof source);
        *length = sizeof source;
        EXPECT_LE(answer.bytes.size(), size);
        std::memcpy(buffer, answer.bytes.data(), answer.bytes.size());
        return static_cast<ssize_t>(answer.bytes.size());
    };
}

TEST(DosWaitNPipe, OnlyTheKernelsAnswerCounts) {
    TempDir d;
    fake::HostSwap swap;
    // Really not listening, so a NO_ERROR below can come only from the scripted claim.
    Server bound(d.path + "/bound", false);
    struct stat st;
    ASSERT_EQ(stat((d.path + "/bound").c_str(), &st), 0);
    // stat packs major and minor differently from the kernel's diagnostics, so the device is
    // converted before it goes into the message.
    const auto claim =
        DiagMessage(0, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(linux_host::KernelDevice(st.st_dev), st.st_ino)}});
    // Another process claims the socket listens; the kernel's answer says not.
    ScriptAnswers({{Joined({claim, Control(0, NLMSG_DONE, 0)}), 4242}, {Control(0, NLMSG_DONE, 0), 0}});
    // The foreign datagram also holds an end message. Had that been counted, the kernel's own
    // answer would not have been read.
    EXPECT_EQ(Wait(d.path + "/bound", 100).code, ERROR_SEM_TIMEOUT);
    // The same claim from the kernel: the device and inode match.
    ScriptAnswers({{claim, 0}, {Control(0, NLMSG_DONE, 0), 0}});
    EXPECT_EQ(Wait(d.path + "/bound", 100).code, NO_ERROR);
}

// The mount table a test presents in place of /proc/self/mountinfo.
std::string mountinfoFile;

TEST(DosWaitNPipe, ASocketListedUnderItsMountsDeviceAsOnBtrfs) {
    TempDir d;
    fake::HostSwap swap;
    Server bound(d.path + "/bound", false);
    struct stat st;
    ASSERT_EQ(stat((d.path + "/bound").c_str(), &st), 0);
    // The kernel lists the socket under device 0:77, stat says otherwise;
    // the socket file's mount (ID 4711) has the device 0:77.
    mountinfoFile = d.File("mountinfo");
    // Two mounts, so that the right line has to be picked by its ID; taking the first would give
    // device 8:1.
    std::ofstream(mountinfoFile) << "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                    "4711 1 0:77 / /home rw - btrfs /dev/sda2 rw\n";
    linux_host::Sys.statx = [](int, const char*, int, unsigned int, struct statx* status) {
        *status = {};
        // The mask tells the caller that the mount ID was filled in; everything else is left zero.
        status->stx_mask = STATX_MNT_ID;
        status->stx_mnt_id = 4711;
        return 0;
    };
    // Only the mount table is redirected; other files are opened as usual.
    linux_host::Sys.openat = [](int directory, const char* path, int flags, mode_t mode) {
        if (std::string(path) == "/proc/self/mountinfo") path = mountinfoFile.c_str();
        return openat(directory, path, flags, mode);
    };
    // Major 0 and minor 77 make the device number (0 << 20) | 77, which is 77.
    const auto listed = DiagMessage(0, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(77, st.st_ino)}});
    ScriptAnswers({{listed, 0}, {Control(0, NLMSG_DONE, 0), 0}});
    EXPECT_EQ(Wait(d.path + "/bound", 100).code, NO_ERROR);
    // Another inode on that device is another socket.
    const auto other = DiagMessage(0, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(77, st.st_ino + 1)}});
    ScriptAnswers({{other, 0}, {Control(0, NLMSG_DONE, 0), 0}});
    EXPECT_EQ(Wait(d.path + "/bound", 100).code, ERROR_SEM_TIMEOUT);
}

// The result is major << 20 | minor, so 8:1 gives 0x800001 and 0:33 gives 33. It is 0 when the
// mount is not listed or its device is malformed, as in x:1 and 1:2junk. IDs are compared whole:
// mount 2 is not found although there is a 22. A last line without a newline still counts.
TEST(UnixSocketTable, TheDeviceOfAMount) {
    const std::string mountinfo =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "35 22 0:33 /@home /home rw - btrfs /dev/sda2 rw\n"
        "36 22 259:1048575 / /big rw - ext4 /dev/nvme0n1p1 rw\n"
        "37 22 x:1 / /bad rw - ext4 /dev/x rw\n"
        "38 22 1:2junk / /bad rw - ext4 /dev/x rw\n"
        "3 22 9:9 / /short rw - ext4 /dev/y rw";
    struct Case {
        std::uint64_t mount;
        std::uint32_t device;
    };
    for (const Case& c : {Case{22, 0x800001}, Case{35, 33}, Case{36, (259u << 20) | 1048575u}, Case{37, 0}, Case{38, 0},
                          Case{3, (9u << 20) | 9u}, Case{2, 0}, Case{99, 0}})
        EXPECT_EQ(linux_host::MountDevice(mountinfo, c.mount), c.device) << c.mount;
    EXPECT_EQ(linux_host::MountDevice("", 1), 0u);
    // The line ends before the device field.
    EXPECT_EQ(linux_host::MountDevice("5 1", 5), 0u);
}

TEST(DosWaitNPipe, AKernelWithoutUnixDiagnosticsFallsBackToTheTable) {
    TempDir d;
    fake::HostSwap swap;
    Server server(d.path + "/sock", true);
    Server bound(d.path + "/bound", false);
    // Unlike in the test without a netlink socket, the request goes out here and the refusal comes
    // as the answer. It too leads to the real table, which tells the listening socket from the
    // bound one.
    ScriptAnswers({{Control(0, NLMSG_ERROR, -ENOENT), 0}});
    EXPECT_EQ(Wait(d.path + "/sock", 5000).code, NO_ERROR);
    EXPECT_EQ(Wait(d.path + "/bound", 100).code, ERROR_SEM_TIMEOUT);
}

TEST(SocketDiagnostics, ReadingAnAnswer) {
    using R = linux_host::DiagReading;
    std::vector<linux_host::BoundSocketFile> found;
    const auto read = [&](const std::vector<unsigned char>& bytes) {
        // Emptied for each answer, so the counts below belong to the last one read.
        found.clear();
        // All answers are read as replies to request 7; messages with another sequence must be
        // ignored.
        return linux_host::ReadUnixDiagAnswer(bytes, 7, found);
    };
    // Listening stream sockets with a file; others are passed over.
    R r = read(
        Joined({DiagMessage(7, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_NAME, {'/', 'x', 0}}, {UNIX_DIAG_VFS, Vfs(5, 9)}}),
                DiagMessage(7, SOCK_SEQPACKET, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(5, 10)}}),
                DiagMessage(7, SOCK_STREAM, TCP_ESTABLISHED, {{UNIX_DIAG_VFS, Vfs(5, 11)}}),
                DiagMessage(8, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(5, 12)}}),
                DiagMessage(7, SOCK_STREAM, TCP_LISTEN, {}),
                DiagMessage(7, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, {1, 2, 3}}}),
                DiagMessage(7, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(6, 13)}})}));
    EXPECT_EQ(r.status, R::More);
    // Of the seven messages only inodes 9 and 13 qualify. The others fail by socket type (10),
    // state (11), sequence (12), a missing attribute, or one of 3 bytes where a device and inode
    // need 8.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].device, 5u);
    EXPECT_EQ(found[0].inode, 9u);
    EXPECT_EQ(found[1].inode, 13u);

    EXPECT_EQ(
        read(Joined({DiagMessage(7, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(1, 2)}}), Control(7, NLMSG_DONE, 0)}))
            .status,
        R::Done);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(read(Control(8, NLMSG_DONE, 0)).status, R::More) << "another request's end";
    // An end message can carry an error too: the listing broke off, so it must not pass for a
    // complete one. The errno is handed on as a positive number.
    r = read(Control(7, NLMSG_DONE, -EINTR));
    EXPECT_EQ(r.status, R::Failed);
    EXPECT_EQ(r.error, EINTR);
    r = read(Control(7, NLMSG_ERROR, -ENOENT));
    EXPECT_EQ(r.status, R::Failed);
    EXPECT_EQ(r.error, ENOENT);
    // Codes that are no negated errno (the fuzzer found INT_MIN, whose
    // negation overflowed): a failure without an errno.
    for (const int code : {INT_MIN, -4096, INT_MIN + 1}) {
        for (const int type : {NLMSG_ERROR, NLMSG_DONE}) {
            r = read(Control(7, type, code));
            EXPECT_EQ(r.status, R::Failed) << code;
            EXPECT_EQ(r.error, 0) << code;
        }
    }

    // Lengths that do not add up.
    std::vector<unsigned char> bad = DiagMessage(7, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(1, 2)}});
    // One byte more than there is: the message claims 45 bytes in a buffer of 44. The length is
    // the header's first field, hence the copy to the start.
    std::uint32_t length = static_cast<std::uint32_t>(bad.size() + 1);
    std::memcpy(bad.data(), &length, 4);
    EXPECT_EQ(read(bad).status, R::Failed);
    // Shorter than the 16 bytes of the header itself.
    length = 3;
    std::memcpy(bad.data(), &length, 4);
    EXPECT_EQ(read(bad).status, R::Failed);
    // Too few bytes for a header count as the end of the datagram and not as an error.
    EXPECT_EQ(read({1, 2, 3}).status, R::More);
    EXPECT_EQ(read({}).status, R::More);
    bad = DiagMessage(7, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(1, 2)}});
    // The attribute claims 200 bytes, far beyond its message. Since the message's own length is
    // right, only the attribute is dropped and the reading goes on.
    const std::uint16_t attributeLength = 200;
    std::memcpy(bad.data() + sizeof(nlmsghdr) + sizeof(unix_diag_msg), &attributeLength, 2);
    EXPECT_EQ(read(bad).status, R::More);
    EXPECT_TRUE(found.empty());
}

TEST(SocketDiagnostics, AnyBytesAreSafeToRead) {
    // A fixed seed, so a round that fails can be repeated with the same bytes.
    std::mt19937 random(13);
    std::vector<linux_host::BoundSocketFile> found;
    const std::vector<unsigned char> good =
        Joined({DiagMessage(1, SOCK_STREAM, TCP_LISTEN, {{UNIX_DIAG_VFS, Vfs(1, 2)}}), Control(1, NLMSG_DONE, 0)});
    for (int round = 0; round < 20000; ++round) {
        std::vector<unsigned char> bytes = good;
        // The good answer has 64 bytes; the new size lies between 0 and 71, so it is cut short or
        // gains up to 7 zero bytes.
        bytes.resize(random() % (good.size() + 8));
        // Up to five bytes are overwritten, which may hit lengths, types or sequences as well as
        // payload.
        for (int flips = random() % 6; flips > 0; --flips)
            if (!bytes.empty()) bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
        // The result is not checked: the test is about the reader coming to an end without a
        // crash, or a report when run under a sanitizer.
        linux_host::ReadUnixDiagAnswer(bytes, 1, found);
    }
    SUCCEED();
}

TEST(SocketDiagnostics, KernelDeviceNumbers) {
    EXPECT_EQ(linux_host::KernelDevice(makedev(254, 0)), 0xFE00000u);
    EXPECT_EQ(linux_host::KernelDevice(makedev(8, 1)), 0x800001u);
    // A minor above 255 shows the difference: makedev splits 300 into two bit fields and gives
    // 0x10002C, while the kernel's number keeps it whole.
    EXPECT_EQ(linux_host::KernelDevice(makedev(0, 300)), 300u);
    EXPECT_EQ(linux_host::KernelDevice(makedev(259, 70000)), (259u << 20) | 70000u);
}

// A line counts when its flags mark it as listening and its type is 0001, a stream: /run/bound
// fails by the flags, /run/seq by the type. Names are compared as written, so an abstract or
// relative one matches only in that form.
TEST(UnixSocketTable, ListeningStreamSocketsByPath) {
    const std::string table =
        "Num       RefCount Protocol Flags    Type St Inode Path\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1001 /run/a.sock\n"
        "0000000000000000: 00000002 00000000 00000000 0001 01 1002 /run/bound\n"
        "0000000000000000: 00000002 00000000 00010000 0005 01 1003 /run/seq\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1004 @abstract\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1005 /run/with blank\n"
        "0000000000000000: 00000003 00000000 00000000 0001 03 1006\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1007 relative/s\n"
        "garbage\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1008 /run/last";
    struct Case {
        std::string path;
        bool listens;
    };
    // The path is the whole rest of the line: "/run/with blank" is found and "/run/with" is not.
    // Neither the heading nor a line without the columns yields a name, and the last line needs no
    // newline.
    for (const Case& c :
         {Case{"/run/a.sock", true}, Case{"/run/bound", false}, Case{"/run/seq", false}, Case{"@abstract", true},
          Case{"/run/with blank", true}, Case{"/run/with", false}, Case{"relative/s", true}, Case{"/run/last", true},
          Case{"", false}, Case{"garbage", false}, Case{"Path", false}})
        EXPECT_EQ(linux_host::UnixTableListens(table, c.path), c.listens) << c.path;
}

}  // namespace
