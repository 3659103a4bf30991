// SPDX-License-Identifier: MIT
// Handlers chained in front of one another: the halt watch's, a second copy
// of the same chain (as a second copy of the library has, with its own code
// and state), a library that saves the handler before it and calls it, and
// the interpreter's. In every order they are put in front, each signal runs
// each handler's own work once and the interpreter's handler once, and
// nothing loops.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/linux/base/halt_watch.h"
#include "host/linux/base/signal_chain.h"

namespace {

using linux_host::CallHandler;
using linux_host::ChainPass;
using linux_host::EnterChain;
using linux_host::HaltsSoFar;
using linux_host::HaltWatch;
using linux_host::IsDefault;
using linux_host::IsIgnored;
using linux_host::LeaveChain;
using linux_host::SignalChain;
using linux_host::TakeFront;

int interpreterRuns = 0, secondRuns = 0, standInRuns = 0;
bool rearming = false;

// The interpreter's handler; regina's sets itself again each time it runs.
void Interpreter(int signal) {
    interpreterRuns += 1;
    if (!rearming) return;
    struct sigaction again {};
    again.sa_handler = Interpreter;
    again.sa_flags = SA_RESTART;
    sigemptyset(&again.sa_mask);
    sigaction(signal, &again, nullptr);
}

// The second copy: the same chain with a handler and state of its own. It
// stays for the process, since a first copy may have it among those found.
void SecondCopy(int signal, siginfo_t* info, void* context);
void MakeSecond(const struct sigaction& next, struct sigaction& ours) {
    ours.sa_flags = next.sa_flags & SA_RESTART;
    ours.sa_mask = next.sa_mask;
}
SignalChain second{.signal = SIGINT, .ours = SecondCopy, .make = MakeSecond};

void SecondCopy(int signal, siginfo_t* info, void* context) {
    const ChainPass pass = EnterChain(second);
    if (pass.role != ChainPass::Again) secondRuns += 1;
    if (pass.to != nullptr && !IsDefault(*pass.to) && !IsIgnored(*pass.to))
        CallHandler(*pass.to, signal, info, context);
    LeaveChain(second, pass);
}

void ForgetSecond() {
    second.links[0].count = second.links[1].count = 0;
    second.published.store(0);
    second.passerKnown = false;
    second.setBehind.store(0);
    second.passer.store(0);
    second.depth.store(0);
    second.newestLedBack.store(false);
    second.newestPassedOn.store(false);
}

// A library that saves the handler in front when it installs its own and
// calls it, and never looks again.
struct sigaction standInSaved {};
void StandIn(int signal, siginfo_t* info, void* context) {
    standInRuns += 1;
    if (linux_host::IsHandler(standInSaved)) CallHandler(standInSaved, signal, info, context);
}
void InstallStandIn() {
    struct sigaction mine {};
    mine.sa_sigaction = StandIn;
    mine.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&mine.sa_mask);
    sigaction(SIGINT, &mine, &standInSaved);
}

void InstallInterpreter() {
    struct sigaction plain {};
    plain.sa_handler = Interpreter;
    plain.sa_flags = SA_RESTART;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGINT, &plain, nullptr);
}

// SIGINT as it was before the test, put back after, with the halt watch's
// chain left passing on to the interpreter's handler alone.
struct InterpreterAround {
    struct sigaction saved {};
    InterpreterAround() { sigaction(SIGINT, nullptr, &saved); }
    ~InterpreterAround() {
        rearming = false;
        InstallInterpreter();
        { HaltWatch watch; }
        raise(SIGINT);  // the newest did not lead back: the rest is forgotten
        { HaltWatch watch; }
        ForgetSecond();
        sigaction(SIGINT, &saved, nullptr);
    }
};

// Runs the steps, one letter each, in a child that starts from the
// interpreter's handler with the first copy in front of it: W a halt watch
// (the first copy looks), C the second copy looks, S the stand-in installs,
// I the interpreter sets its handler again, R a signal. At each signal the
// interpreter's handler runs once, each other handler's work at most once,
// and exactly once for each that was put in front since the interpreter's
// handler last set itself again. Gives what went wrong, or "".
std::string Fault(const std::string& steps) {
    bool sawFirst = true, sawSecond = false, sawStandIn = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        switch (steps[i]) {
            case 'W': {
                HaltWatch watch;
                sawFirst = true;
                break;
            }
            case 'C':
                TakeFront(second);
                sawSecond = true;
                break;
            case 'I':
                InstallInterpreter();
                sawFirst = sawSecond = sawStandIn = false;
                break;
            case 'S':
                InstallStandIn();
                sawStandIn = true;
                break;
            case 'R': {
                interpreterRuns = secondRuns = standInRuns = 0;
                const unsigned halts = HaltsSoFar();
                raise(SIGINT);
                const int firstRuns = static_cast<int>(HaltsSoFar() - halts);
                const std::string at = " at step " + std::to_string(i + 1);
                if (interpreterRuns != 1) return "the interpreter ran " + std::to_string(interpreterRuns) + at;
                if (firstRuns > 1 || firstRuns < (sawFirst ? 1 : 0))
                    return "the first copy ran " + std::to_string(firstRuns) + at;
                if (secondRuns > 1 || secondRuns < (sawSecond ? 1 : 0))
                    return "the second copy ran " + std::to_string(secondRuns) + at;
                if (standInRuns > 1 || standInRuns < (sawStandIn ? 1 : 0))
                    return "the stand-in ran " + std::to_string(standInRuns) + at;
                if (rearming) sawFirst = sawSecond = sawStandIn = false;
                break;
            }
        }
    }
    return "";
}

std::string RunSteps(const std::string& steps) {
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        const std::string fault = Fault(steps);
        [[maybe_unused]] const ssize_t n = write(report[1], fault.data(), fault.size());
        _exit(0);
    }
    close(report[1]);
    std::string fault;
    char chunk[256];
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;) fault.append(chunk, static_cast<std::size_t>(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status)) + " " + fault;
    return fault;
}

// Every order of up to six steps (the stand-in installing at most once),
// with an interpreter that sets its handler again in it and one that does
// not.
TEST(SignalChain, TwoCopiesAndAStandInInEveryOrder) {
    InterpreterAround around;
    InstallInterpreter();
    { HaltWatch watch; }
    std::vector<std::string> orders = {""};
    for (int length = 1; length <= 6; ++length) {
        std::vector<std::string> longer;
        for (const std::string& order : orders)
            for (char step : std::string("WCSRI"))
                if (step != 'S' || order.find('S') == std::string::npos) longer.push_back(order + step);
        for (const std::string& order : longer) {
            if (order.back() != 'R') continue;  // what follows the last signal shows nothing
            for (bool again : {false, true}) {
                rearming = again;
                const std::string fault = RunSteps(order);
                ASSERT_EQ(fault, "") << order << (again ? ", the interpreter setting its handler again" : "");
            }
        }
        orders = longer;
    }
}

// A library that saves the halt watch's handler and calls it: once a signal
// showed that, the watch stays behind it, and each signal still runs all
// three once.
TEST(SignalChain, AHandlerThatCallsOursStaysInFront) {
    InterpreterAround around;
    InstallInterpreter();
    { HaltWatch watch; }
    InstallStandIn();
    for (int signal = 0; signal < 3; ++signal) {
        SCOPED_TRACE(signal);
        HaltWatch watch;
        interpreterRuns = standInRuns = 0;
        raise(SIGINT);
        EXPECT_TRUE(linux_host::HaltRequested());
        EXPECT_EQ(interpreterRuns, 1);
        EXPECT_EQ(standInRuns, 1);
    }
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_TRUE((now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == StandIn) << "the stand-in is in front again";
}

// The same signal taken by another thread while one passes it on is noted
// there and not passed on again.
TEST(SignalChain, ASecondThreadPassesNothingOnMeanwhile) {
    InterpreterAround around;
    InstallInterpreter();
    ForgetSecond();
    TakeFront(second);
    second.passer.store(1);  // a thread that is not this one passes it on
    secondRuns = interpreterRuns = 0;
    raise(SIGINT);
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(interpreterRuns, 0);
    second.passer.store(0);
    raise(SIGINT);
    EXPECT_EQ(interpreterRuns, 1);
}

}  // namespace
