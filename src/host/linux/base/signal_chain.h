// SPDX-License-Identifier: MIT
// A handler of ours in front of the actions that were in place before it,
// passing each signal on to them exactly once.
//
// Handlers that save the action they replace and call it from their own make
// a chain: the interpreter's handler at its end, and in front of it ours, a
// second copy of this library loaded under another module name (its own code
// and state, so its handler is not ours), or any library that does the same.
// Two such handlers must never end up calling each other without end: ours
// put in front of a handler that already calls ours makes a loop. Which
// handler calls which cannot be seen from outside, so:
//
// - Each time ours goes in front, it records the action it found there,
//   newest first (`found`). A signal is passed on to the newest. When that
//   leads back into ours (a handler that saved ours and calls it), ours,
//   entered again, does nothing of its own and passes the signal on to the
//   action it recorded before that one; each further entry goes one record
//   further. So a signal goes through the handlers in the reverse order in
//   which they were put in front, each handler's own work runs once, the
//   interpreter's handler runs once, and the walk ends where the records
//   end: no loop can go round.
// - A signal teaches the chain. A newest action that led back passes on to
//   ours by itself: while ours is in front, that action is put back in front
//   where it was, ours behind it, and ours stays behind it for as long as it
//   is in front unchanged. A newest action that did not lead back is its
//   owner's own, and the older records are dropped. A handler that set itself
//   in front while ours passed a signal on (the interpreter's sets itself
//   again in its handler) replaced all in front of it: nothing learned
//   before holds, and ours goes in front of it.
// - Looked at (TakeFront, at each outermost halt watch or terminal hold),
//   any other handler in front gets ours in front of it again, recorded.
//   With the records full, a handler that is the newest record and back in
//   front is taken to have gone in front of ours (a second copy does so when
//   it finds ours in front) and ours stays behind it, so that two copies
//   never take turns without end. A default action in front replaced all
//   before it; an ignored signal stays ignored.
//
// What this cannot see: a handler ours stays behind that was put in front
// again over something else with no signal between (after its owner set its
// handler again outside a signal). Ours, not reached, then notes nothing
// until the action in front changes; every other handler still runs once
// and nothing loops. The interpreter sets its handler once, and again only
// in it.
//
// The guard is the thread passing the signal on (a lock-free atomic, set and
// read in the handler): the same signal taken by another thread meanwhile
// does the handler's own work there but is not passed on a second time, as
// the kernel merges a signal that is pending.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

namespace linux_host {

// How many actions one chain records.
constexpr int ChainDepth = 6;

using SignalHandler = void (*)(int, siginfo_t*, void*);

// Fills `ours` (the handler, flags and mask) to stand in front of `next`.
using MakeOurs = void (*)(const struct sigaction& next, struct sigaction& ours);

// The actions ours passes a signal on to. Two copies: a handler reads the
// one published while the next is filled.
struct ChainLinks {
    struct sigaction found[ChainDepth];
    // Found in front when ours first went there (or over a default action),
    // or shown by a signal not to lead back: its owner's own, set again by
    // the owner when it is in front again. Any other may have gone in front
    // of ours.
    bool owners[ChainDepth];
    int count;
};

// One signal's chain; static storage, changed under the owner's lock only.
struct SignalChain {
    int signal = 0;
    SignalHandler ours = nullptr;
    MakeOurs make = nullptr;
    ChainLinks links[2] = {};
    std::atomic<int> published{0};
    // The action in front that passes a signal on to ours, which ours stays
    // behind while it is there, as it was (the same function, flags and
    // mask); valid when `passerKnown` is.
    struct sigaction passesToOurs = {};
    bool passerKnown = false;
    // A handler that set itself in front while ours passed a signal on.
    std::atomic<std::uintptr_t> setBehind{0};
    // The action ours put back in its place when it left the front.
    std::uintptr_t leftTo = 0;
    // The guard, by the handler only: the thread passing the signal on, and
    // how deep in its own chain (above 0 once the chain came back into ours).
    std::atomic<pid_t> passer{0};
    std::atomic<int> depth{0};
    // Learned by the handler, taken in by the next look.
    std::atomic<bool> newestLedBack{false};
    std::atomic<bool> newestPassedOn{false};
};

bool IsIgnored(const struct sigaction& action);
bool IsDefault(const struct sigaction& action);
// Neither default nor ignored: a function to call.
bool IsHandler(const struct sigaction& action);

// Looks at the signal's action and brings the chain up to date: what the
// last signals showed is taken in; then ours is put in front unless it is
// there, the signal is ignored, or the action in front passes on to ours.
// In steady state one `sigaction` look-up and no change.
void TakeFront(SignalChain& chain);

// Puts ours in front again as `make` now shapes it (its flags may depend on
// the owner's state), when it is in front.
void RemakeOurs(SignalChain& chain);

// Ours leaves the front: when it is in front, the newest action found goes
// back in its place (and the next look, finding it there, goes in front of
// it as before, with no new record); else ours stays where it is, behind a
// handler that may pass on to it, and goes on passing on.
void LeaveFront(SignalChain& chain);

// In the handler, first: whether this call does the handler's own work
// (First; Beside when another thread passes the same signal at this moment)
// or is the chain coming back into it (Again), and the action to pass the
// signal on to (nullptr: none). Async-signal-safe.
struct ChainPass {
    enum Role { First, Again, Beside } role;
    const struct sigaction* to;
    std::uintptr_t front;  // the function in front as the signal came (First)
};
ChainPass EnterChain(SignalChain& chain);

// In the handler, last, with what EnterChain gave.
void LeaveChain(SignalChain& chain, const ChainPass& pass);

// Calls the handler of `action` as the kernel would have (SA_SIGINFO or
// not); not for a default or ignored action.
void CallHandler(const struct sigaction& action, int signal, siginfo_t* info, void* context);

}  // namespace linux_host
