// SPDX-License-Identifier: MIT
// KbdCharIn: one keystroke from the controlling terminal, read in raw mode
// with poll under the halt watch, and decoded into the codes of a PC keyboard.
#include "host/linux/console/console.h"

#include <span>

#include "host/linux/console/terminal.h"
#include "host/linux/base/clocks.h"
#include "host/linux/base/halt_watch.h"
#include "host/linux/console/key_decoder.h"

namespace linux_host {

namespace {

// The next keystroke of what the terminal sent, when it is complete; position
// reports that came too late for their call are taken out first, and one
// begun whose rest did not come within the Escape wait is set aside, never
// read as keys.
bool TakeKey(TerminalInput& input, bool waitRanOut, KBDKEYINFO& key) {
    while (!input.pending.empty()) {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.pending.data()),
                                                  input.pending.size());
        if (input.unansweredReports > 0) {
            const PositionReport report = ParsePositionReport(bytes);
            if (report.state == PositionReport::Found) {
                input.pending.erase(0, report.length);
                input.unansweredReports -= 1;
                continue;
            }
            if (report.state == PositionReport::Partial) {
                if (!waitRanOut) return false;
                SetAsideBegunReport(input, 0);
                return false;
            }
        }
        const DecodedKey decoded = DecodeKey(bytes, waitRanOut);
        if (!decoded.complete) return false;
        key.chChar = decoded.character;
        key.chScan = decoded.scan;
        key.fbStatus = KBDTRF_FINAL_CHAR_IN | (decoded.extended ? KBDTRF_EXTENDED_CODE : 0);
        key.bNlsShift = 0;
        key.fsState = decoded.shift;
        key.time = static_cast<std::uint32_t>(MonotonicMilliseconds());
        input.pending.erase(0, decoded.consumed);
        return true;
    }
    return false;
}

}  // namespace

APIRET KbdCharIn(KBDKEYINFO* key, std::uint16_t wait, HKBD handle) {
    if (key == nullptr) return ERROR_INVALID_PARAMETER;
    if (handle != 0) return ERROR_KBD_INVALID_HANDLE;
    if (wait != IO_WAIT && wait != IO_NOWAIT) return ERROR_KBD_INVALID_IOWAIT;
    *key = {};
    TerminalInput& input = PendingInput();
    std::lock_guard hold(input.lock);
    DropKeysAfterHalt(input);
    if (TakeKey(input, false, *key)) return NO_ERROR;
    Terminal terminal;
    if (!terminal) return ERROR_KBD_INVALID_HANDLE;
    HaltWatch watch;
    RawMode raw(terminal.fd());
    if (!raw.active) return HaltRequested() ? ERROR_INTERRUPT : ERROR_GEN_FAILURE;
    AltAsPrefix alt(terminal.fd());
    for (;;) {
        // The rest of a sequence begun, when the terminal has it already.
        if (EndsBegun(input)) {
            const ReadResult read = ReadInput(terminal.fd(), input);
            if (read == ReadResult::HungUp) return ERROR_GEN_FAILURE;
            if (read == ReadResult::Bytes) {
                if (TakeKey(input, false, *key)) return NO_ERROR;
                continue;
            }
        }
        // A begun sequence waits for its next byte only so long.
        const bool begun = !input.pending.empty();
        const int timeout = begun ? EscapeWaitMilliseconds : wait == IO_NOWAIT ? 0 : -1;
        switch (WaitForInput(terminal.fd(), timeout)) {
            case WaitResult::Halted:
                // No part of a key or report is left for a later read; the
                // keys go with the halt.
                ReadRestOfBegun(terminal.fd(), input);
                DropKeysAfterHalt(input);
                return ERROR_INTERRUPT;
            case WaitResult::Failed: return ERROR_GEN_FAILURE;
            case WaitResult::TimedOut:
                if (begun && TakeKey(input, true, *key)) return NO_ERROR;
                if (wait == IO_NOWAIT) return NO_ERROR;  // no key: fbStatus stays 0
                continue;                                // a late report's beginning was set aside: the wait goes on
            case WaitResult::Ready: break;
        }
        switch (ReadInput(terminal.fd(), input)) {
            case ReadResult::HungUp: return ERROR_GEN_FAILURE;
            case ReadResult::Nothing:
                if (input.pending.size() >= PendingInputLimit && TakeKey(input, true, *key)) return NO_ERROR;
                break;
            case ReadResult::Bytes:
                if (TakeKey(input, false, *key)) return NO_ERROR;
                break;
        }
    }
}

}  // namespace linux_host
