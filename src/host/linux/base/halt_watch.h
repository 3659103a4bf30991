// SPDX-License-Identifier: MIT
// The halt watch: lets a call that can take long (a tree or file search, a key
// read, a sleep, a pipe wait) end soon when the user halts the script.
//
// The interpreter acts on Ctrl-C and SIGTERM only between clauses, so without
// the watch a long call would run to its end. While at least one watch is held,
// SIGINT, SIGTERM and SIGHUP are noted: HaltRequested() turns true and
// HaltDescriptor() becomes readable, for poll. The handlers installed before
// (the interpreter's) still run, chained. The watch's own handler is put in
// front of them by the first watch and stays there, so that a watch in steady
// state costs three look-ups of the signals' actions and no change: between
// watches it passes each signal on exactly as the earlier action would take it
// (a default action ends the process, a one-shot handler is reset), with the
// same restart behaviour. An action set later (the interpreter sets its
// handler again in it) is found by the next watch; how ours keeps its place
// among other handlers that chain, a second copy of this library's among
// them, without a loop, is told in signal_chain.h. During a watch a signal
// whose action was the default one is held back and raised again when the
// outermost watch ends, so it still ends the process. A signal that is
// ignored stays ignored and is not noted. No other signal is ever watched.
#pragma once

namespace linux_host {

struct HaltWatch {
    HaltWatch();
    ~HaltWatch();
    HaltWatch(const HaltWatch&) = delete;
    HaltWatch& operator=(const HaltWatch&) = delete;
};

// While held, inside a watch, a halt signal ends the system call it interrupts
// (EINTR) instead of restarting it: a terminal mode change that a background
// job's stop (SIGTTOU) holds up then ends on a halt instead of stopping the
// process again. Callers check HaltRequested() on EINTR.
struct HaltInterruptsCalls {
    HaltInterruptsCalls();
    ~HaltInterruptsCalls();
    HaltInterruptsCalls(const HaltInterruptsCalls&) = delete;
    HaltInterruptsCalls& operator=(const HaltInterruptsCalls&) = delete;
};

// The same watch for a call that spans several host calls (the library's tree
// and file searches, through the host entries DosBeginHaltWatch and
// DosEndHaltWatch): each begin is ended by one end; an end without a begin
// does nothing.
void BeginHaltWatch();
void EndHaltWatch();

// True when a halt signal arrived since the outermost watch began; false
// while no watch is held.
bool HaltRequested();

// How many halt signals the watch's handler has taken since the process
// began, between watches too: a change tells a call that a halt came since an
// earlier one.
unsigned HaltsSoFar();

// A descriptor that is readable once a halt signal arrived; -1 without a watch.
// The pipe behind it is made when first asked for and kept for the process.
int HaltDescriptor();

}  // namespace linux_host
