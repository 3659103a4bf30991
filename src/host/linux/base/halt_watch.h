// The halt watch: lets a call that can take long (a tree or file search, a key
// read, a sleep, a pipe wait) end soon when the user halts the script.
//
// The interpreter acts on Ctrl-C and SIGTERM only between clauses, so without
// the watch a long call would run to its end. While at least one watch is held,
// SIGINT, SIGTERM and SIGHUP are noted: HaltRequested() turns true and
// HaltDescriptor() becomes readable, for poll. The handlers installed before
// (the interpreter's) still run, chained, and are put back when the last watch
// ends; a signal whose action was the default one is raised again then, so it
// still ends the process. A signal that was ignored is not noted. No other
// signal is ever watched.
#pragma once

namespace linux_host {

struct HaltWatch {
    HaltWatch();
    ~HaltWatch();
    HaltWatch(const HaltWatch&) = delete;
    HaltWatch& operator=(const HaltWatch&) = delete;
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

// A descriptor that is readable once a halt signal arrived; -1 without a watch.
int HaltDescriptor();

}  // namespace linux_host
