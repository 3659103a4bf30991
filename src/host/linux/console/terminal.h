// SPDX-License-Identifier: MIT
// The controlling terminal as the console's video and keyboard calls share it:
// opened for one call, raw mode for reading, the input no call has used yet,
// and what the process must put back when it stops or exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "host/linux/base/descriptor.h"
#include "host/linux/base/halt_watch.h"

namespace linux_host {

// The controlling terminal (/dev/tty), open for the life of the object; its
// descriptor is -1 when the process has none. Standard input and output are
// never used.
struct Terminal {
    UniqueDescriptor file;
    Terminal();
    int fd() const { return file.fd; }
    explicit operator bool() const { return file.IsOpen(); }
};

// Writes every byte. While the terminal holds its output back (flow control),
// it waits, and stops when a halt signal arrives. False when not all were written.
bool WriteTerminal(int fd, const char* bytes, std::size_t count);

// The window size; false when the terminal does not know it.
bool TerminalSize(int fd, std::uint16_t& rows, std::uint16_t& columns);

// Raw mode for the life of the object: no canonical input, no echo, no flow
// control and no CR translation; signals are generated as before. The mode in
// force before is put back on every way out: when the object ends, before a
// stop by Ctrl-Z (and raw again after the job is continued), when the process
// exits during the read, and before any signal whose default action ends the
// process does so. In a background job the change stops the process as other
// terminal programs stop, and goes on after `fg`; a halt signal ends it, with
// the mode unchanged and `active` false (the object holds a halt watch).
// What the terminal holds when raw mode begins (or begins again after a stop)
// was typed in its normal mode: where that turned CR into LF (icrnl), a LF
// among those bytes is read as the CR of Enter (ReadInput).
struct RawMode {
    explicit RawMode(int fd);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    HaltWatch watch;
    HaltInterruptsCalls interrupting;
    bool active = false;
};

// xterm sends Alt with a letter as the letter with its eighth bit set unless
// asked to send an ESC first (its private mode 1036). For the life of the
// object the mode is on, saved before and put back after (XTSAVE, XTRESTORE);
// a terminal that does not know the mode ignores all three. As with raw mode,
// the mode is put back before a stop by Ctrl-Z, at exit and before a signal
// that ends the process, and set again when the job goes on.
struct AltAsPrefix {
    explicit AltAsPrefix(int fd);
    ~AltAsPrefix();
    AltAsPrefix(const AltAsPrefix&) = delete;
    AltAsPrefix& operator=(const AltAsPrefix&) = delete;
    int fd;
};

// Bytes the terminal sent that no call has used yet: keystrokes typed ahead of
// a position report, or the rest of a read that held more than one key; and
// the position reports asked for that have not come yet (a late one is taken
// out of the input, never read as keys), with the first bytes of one that a
// call gave up on while it was coming. Kept keys serve the next key read of
// this process only: a halt drops them, and nothing is ever put back into the
// terminal's input. Used under `lock`.
struct TerminalInput {
    std::mutex lock;
    std::string pending;
    std::string reportBegun;  // never keys: its rest, when it comes, is taken out with it
    unsigned unansweredReports = 0;
    unsigned halts = 0;  // HaltsSoFar() when the kept keys were last looked at
};
TerminalInput& PendingInput();

// Drops the kept keys when a halt came since they were last looked at, as
// the terminal drops typed-ahead input on Ctrl-C; a late report begun at
// their end is set aside first. Each read calls it first.
void DropKeysAfterHalt(TerminalInput& input);

// Moves the kept input from `at` on, the beginning of a position report,
// aside (reportBegun): none of it is ever read as a key.
void SetAsideBegunReport(TerminalInput& input, std::size_t at);

// Whether the kept input ends in an escape sequence begun (a keystroke or a
// report whose rest may already be on its way).
bool EndsBegun(const TerminalInput& input);

// Input kept is bounded; a read stops adding beyond this.
constexpr std::size_t PendingInputLimit = 4096;

// Waits until the terminal has input, for at most `milliseconds` (-1: no
// limit), retrying when another signal interrupts the wait. Halted when a halt
// signal arrived while a halt watch is held.
enum class WaitResult { Ready, TimedOut, Halted, Failed };
WaitResult WaitForInput(int fd, int milliseconds);

// Reads one byte of what the terminal has, without waiting, into the kept
// input (nothing beyond PendingInputLimit): after a report set aside it goes
// there, so that the report is taken out whole, or, when it shows that the
// rest of that report was lost, the report's first bytes go and it is input.
// One at a time, so that what a call does not use stays with the terminal for
// whoever reads next. HungUp: the terminal is gone (end of file, EIO) or the
// read failed.
enum class ReadResult { Bytes, Nothing, HungUp };
ReadResult ReadInput(int fd, TerminalInput& input);

// Reads, without waiting, what the terminal already has of an escape
// sequence begun, so that a halt leaves no part of one for a later read.
void ReadRestOfBegun(int fd, TerminalInput& input);

// The cursor as the script left it on the terminal: when hidden, it is shown
// again around a stop, when the process exits, and before any signal whose
// default action ends the process does so.
void NoteCursorHidden(bool hidden);
bool CursorHiddenOnTerminal();

}  // namespace linux_host
