// SPDX-License-Identifier: MIT
// Threads of one process calling SysFileTree, SysFileSearch, SysIni and
// SysGetEA at once (and SysDriveMap and SysTempFileName, which switch the hard
// errors off and on), on different inputs and on the same tree and profile:
// each call gives what it gives alone. Built with ThreadSanitizer (make
// check-tsan), the same test also holds the state the threads share to being
// free of data races.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/desktop_records.h"
#include "host/linux/desktop/desktop.h"
#include "support/fake_rexx.h"
#include "support/faults.h"
#include "support/scratch.h"

extern "C" RexxFunctionHandler SYSFILETREE, SYSFILESEARCH, SYSINI, SYSGETEA, SYSDRIVEMAP, SYSTEMPFILENAME;

namespace {

struct Job {
    RexxFunctionHandler* entry;
    std::vector<fake::Arg> args;
};

// What a call gave: its code, its result and the variables it assigned.
struct Outcome {
    ULONG code = 0;
    std::string text;
    std::vector<std::string> assigned;
    bool operator==(const Outcome&) const = default;
};

Outcome Called(const Job& job) {
    fake::Rexx().Reset();
    const fake::CallResult r = fake::Call(job.entry, job.args);
    Outcome out{r.code, r.text, {}};
    for (const fake::Assignment& a : fake::Rexx().assignments) out.assigned.push_back(a.name + "=" + a.value);
    return out;
}

std::string Describe(const Job& job) {
    std::string out;
    for (const fake::Arg& a : job.args) out += (a ? *a : "<omitted>") + " ";
    return out;
}

class Threads : public ::testing::Test {
  protected:
    scratch::TempDir d;
    scratch::Env user{"VORMELAK_USER_PROFILE", d.path + "/user.ini"};
    scratch::Env system{"VORMELAK_SYSTEM_PROFILE", d.path + "/system.ini"};
    std::string profile = d.path + "/shared.ini";  // written by every thread too
    std::string listed = d.path + "/listed.ini";   // only read

    void SetUp() override {
        // Two trees of three folders, each file with an attribute of its own;
        // two text files; a profile with three applications, and one with an
        // application of twenty keys.
        for (const char* tree : {"tree", "other"}) {
            d.Dir(tree);
            for (int f = 0; f < 3; ++f) {
                const std::string folder = std::string(tree) + "/d" + std::to_string(f);
                d.Dir(folder);
                for (int i = 0; i < 15; ++i) {
                    const std::string file = d.File(folder + "/f" + std::to_string(i) + ".txt");
                    const std::string note = folder + " " + std::to_string(i);
                    ASSERT_EQ(setxattr(file.c_str(), "user.note", note.data(), note.size(), 0), 0);
                }
            }
        }
        for (const char* name : {"text", "more"}) {
            std::string text;
            for (int i = 0; i < 1500; ++i)
                text += (i % 9 == 0 ? std::string("a needle in ") + name : std::string("hay")) + " " +
                        std::to_string(i) + "\n";
            scratch::WriteAll(d.path + "/" + name, text);
        }
        for (const char* app : {"first", "second", "third"})
            ASSERT_EQ(fake::Call(SYSINI, {listed, app, "k", "v"}).text, "");
        for (int k = 0; k < 20; ++k)
            ASSERT_EQ(fake::Call(SYSINI, {profile, "shared", "k" + std::to_string(k), "v" + std::to_string(k)}).text,
                      "");
    }
    void TearDown() override { faults::Settled(); }

    std::vector<Job> Jobs() const {
        const std::string& p = d.path;
        return {
            {SYSFILETREE, {p + "/tree/*", "t", "BS"}},
            {SYSFILETREE, {p + "/tree/d1/*.txt", "t", "FO"}},
            {SYSFILETREE, {p + "/other/*", "files", "FSO"}},
            {SYSFILETREE, {p + "/other/d2/f1?.txt", "files", "F"}},
            {SYSFILESEARCH, {"NEEDLE", p + "/text", "found", "N"}},
            {SYSFILESEARCH, {"needle in more", p + "/more", "found", "C"}},
            {SYSINI, {profile, "shared", "k7"}},
            {SYSINI, {profile, "shared", "ALL:", "keys"}},
            {SYSINI, {listed, "ALL:", "apps"}},
            {SYSINI, {p + "/missing.ini", "shared", "k1"}},
            // Calls that switch the hard errors off and on around their queries.
            {SYSDRIVEMAP, {"C:", "USED"}},
            {SYSDRIVEMAP, {"A:", "FREE"}},
        };
    }
};

TEST_F(Threads, CallsAtOnceGiveWhatEachGivesAlone) {
    const std::vector<Job> jobs = Jobs();
    std::vector<Outcome> alone;
    for (const Job& job : jobs) alone.push_back(Called(job));
    ASSERT_EQ(alone[0].text, "0");
    ASSERT_EQ(alone[0].assigned.size(), 3u + 45u + 1u);
    ASSERT_EQ(alone[6].text, "v7");

    constexpr int ThreadCount = 8, Rounds = 6;
    std::vector<std::vector<std::string>> wrong(ThreadCount);
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < ThreadCount) std::this_thread::yield();  // all start together
            const std::string own = "thread" + std::to_string(t);
            const std::string ownProfile = d.path + "/" + own + ".ini";
            for (int round = 0; round < Rounds; ++round) {
                // Each thread goes through the jobs from a place of its own.
                for (std::size_t i = 0; i < jobs.size(); ++i) {
                    const std::size_t j = (i + static_cast<std::size_t>(t) * 5) % jobs.size();
                    if (!(Called(jobs[j]) == alone[j])) wrong[t].push_back(Describe(jobs[j]));
                }
                // The attributes of files of its own in both trees, by their
                // names in either case. Of a file every thread reads, the value
                // or the sharing violation SysGetEA's exclusive open gives while
                // another thread holds the file.
                for (const auto& [tree, name] : {std::pair{"tree", "note"}, std::pair{"other", "NOTE"}}) {
                    const std::string folder = std::string(tree) + "/d" + std::to_string(t % 3);
                    const std::string file =
                        d.path + "/" + folder + "/f" + std::to_string(t + 7 * (round % 2)) + ".txt";
                    const Outcome read = Called({SYSGETEA, {file, name, "v"}});
                    const std::string expected = "V=" + folder + " " + std::to_string(t + 7 * (round % 2));
                    if (read.text != "0" || read.assigned != std::vector<std::string>{expected})
                        wrong[t].push_back("attribute of " + file);
                }
                const Outcome shared = Called({SYSGETEA, {d.path + "/tree/d0/f14.txt", "note", "v"}});
                if (!(shared.text == "0" && shared.assigned == std::vector<std::string>{"V=tree/d0 14"}) &&
                    !(shared.text == "32" && shared.assigned.empty()))
                    wrong[t].push_back("the attribute every thread reads: " + shared.text);
                // A name that is free in the shared tree.
                const Outcome temp = Called({SYSTEMPFILENAME, {d.path + "/tree/d1/t???.tmp"}});
                if (temp.text.size() != d.path.size() + 17 || access(temp.text.c_str(), F_OK) == 0)
                    wrong[t].push_back("a temporary name: " + temp.text);
                // Writes of its own, into the shared profile and into one of its
                // own, each read back.
                const std::string key = "key" + std::to_string(round);
                const std::string value = own + " " + std::to_string(round);
                for (const std::string& file : {profile, ownProfile}) {
                    if (Called({SYSINI, {file, own, key, value}}).text != "") wrong[t].push_back("write " + file);
                    if (Called({SYSINI, {file, own, key}}).text != value) wrong[t].push_back("read back " + file);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < ThreadCount; ++t) EXPECT_TRUE(wrong[t].empty()) << "thread " << t << ": " << wrong[t][0];

    // Every write of every thread is there.
    for (int t = 0; t < ThreadCount; ++t) {
        const Outcome keys = Called({SYSINI, {profile, "thread" + std::to_string(t), "ALL:", "keys"}});
        EXPECT_EQ(keys.assigned.back(), "KEYS.0=" + std::to_string(Rounds)) << t;
    }
}

}  // namespace

// Desktop objects made, found, changed and destroyed by identifier on several
// threads at once: the process's copy of the object index is shared by all.
TEST_F(Threads, DesktopObjectsAtOnce) {
    scratch::Env home{"HOME", d.Dir("home")};
    scratch::Env data{"XDG_DATA_HOME", d.Dir("data")};
    scratch::Env config{"XDG_CONFIG_HOME", d.Dir("config")};
    constexpr int ThreadCount = 4, Rounds = 12;
    std::vector<std::vector<std::string>> wrong(ThreadCount);
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < ThreadCount) std::this_thread::yield();
            for (int round = 0; round < Rounds; ++round) {
                const std::string tag = std::to_string(t) + "_" + std::to_string(round);
                const std::string id = "<T" + tag + ">", renamed = "<R" + tag + ">";
                const std::string setup = "Exec=x;OBJECTID=" + id;
                const HOBJECT h = linux_host::WinCreateObject("Application", ("T" + tag).c_str(), setup.data(),
                                                              setup.size(), "<DESKTOP>", CO_FAILIFEXISTS);
                const std::string comment = "Comment=" + tag, rename = "OBJECTID=" + renamed;
                if (h == 0 || linux_host::WinQueryObject(id.c_str()) != h) wrong[t].push_back("made " + id);
                else if (!linux_host::WinSetObjectData(h, comment.data(), comment.size()))
                    wrong[t].push_back("set " + id);
                else if (!linux_host::WinSetObjectData(h, rename.data(), rename.size()) ||
                         linux_host::WinQueryObject(renamed.c_str()) != h ||
                         linux_host::WinQueryObject(id.c_str()) != 0)
                    wrong[t].push_back("renamed " + id);
                else if (round % 3 != 2 && !linux_host::WinDestroyObject(linux_host::WinQueryObject(renamed.c_str())))
                    wrong[t].push_back("destroyed " + renamed);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < ThreadCount; ++t) EXPECT_TRUE(wrong[t].empty()) << "thread " << t << ": " << wrong[t][0];
    // What stays is found, and only that.
    for (int t = 0; t < ThreadCount; ++t) {
        for (int round = 0; round < Rounds; ++round) {
            const std::string renamed = "<R" + std::to_string(t) + "_" + std::to_string(round) + ">";
            EXPECT_EQ(linux_host::WinQueryObject(renamed.c_str()) != 0, round % 3 == 2) << renamed;
        }
    }
}
