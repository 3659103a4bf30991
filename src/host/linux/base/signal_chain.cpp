// SPDX-License-Identifier: MIT
#include "host/linux/base/signal_chain.h"

#include "host/linux/base/system_calls.h"

namespace linux_host {

namespace {

// The function an action calls (both kinds share the storage).
std::uintptr_t FunctionOf(const struct sigaction& action) {
    if ((action.sa_flags & SA_SIGINFO) != 0) return reinterpret_cast<std::uintptr_t>(action.sa_sigaction);
    return reinterpret_cast<std::uintptr_t>(action.sa_handler);
}

// Whether two actions are the same: function, flags and mask.
bool SameAction(const struct sigaction& a, const struct sigaction& b) {
    if (FunctionOf(a) != FunctionOf(b) || a.sa_flags != b.sa_flags) return false;
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&a.sa_mask, signal) != sigismember(&b.sa_mask, signal)) return false;
    return true;
}

bool IsPasser(const SignalChain& chain, const struct sigaction& action) {
    return chain.passerKnown && SameAction(action, chain.passesToOurs);
}

// The function in front now, 0 when it cannot be read.
std::uintptr_t FunctionInFront(int signal) {
    struct sigaction now {};
    return Sys.sigaction(signal, nullptr, &now) == 0 ? FunctionOf(now) : 0;
}

// The newest first; the oldest goes when the list is full.
void Push(ChainLinks& links, const struct sigaction& action, bool owners) {
    const int kept = links.count < ChainDepth ? links.count : ChainDepth - 1;
    for (int i = kept; i > 0; --i) {
        links.found[i] = links.found[i - 1];
        links.owners[i] = links.owners[i - 1];
    }
    links.found[0] = action;
    links.owners[0] = owners;
    links.count = kept + 1;
}

// The newest goes; the rest move up.
void DropNewest(ChainLinks& links) {
    for (int i = 1; i < links.count; ++i) {
        links.found[i - 1] = links.found[i];
        links.owners[i - 1] = links.owners[i];
    }
    links.count -= 1;
}

// The place of the handler of `action` among those found, or -1.
int PlaceOf(const ChainLinks& links, const struct sigaction& action) {
    for (int i = 0; i < links.count; ++i) {
        const struct sigaction& found = links.found[i];
        if (IsHandler(found) && FunctionOf(found) == FunctionOf(action)) return i;
    }
    return -1;
}

void InstallOurs(const SignalChain& chain, const struct sigaction& next) {
    struct sigaction ours {};
    chain.make(next, ours);
    ours.sa_sigaction = chain.ours;
    ours.sa_flags |= SA_SIGINFO;
    Sys.sigaction(chain.signal, &ours, nullptr);
}

// Whether `action` is the chain's own handler.
bool IsOurs(const SignalChain& chain, const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == chain.ours;
}

}  // namespace

bool IsIgnored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

bool IsDefault(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

bool IsHandler(const struct sigaction& action) { return !IsIgnored(action) && !IsDefault(action); }

void TakeFront(SignalChain& chain) {
    struct sigaction now {};
    if (Sys.sigaction(chain.signal, nullptr, &now) != 0) return;
    const ChainLinks& published = chain.links[chain.published.load()];
    if (!chain.newestLedBack.load() && !chain.newestPassedOn.load() && chain.setBehind.load() == 0) {
        // Steady state: ours in front (and not put back over an ignored
        // signal), or a handler in front that passes on to ours.
        if (IsOurs(chain, now) && (published.count == 0 || !IsIgnored(published.found[0]))) return;
        if (!IsOurs(chain, now) && IsHandler(now) && IsPasser(chain, now)) return;
    }

    ChainLinks links = published;
    struct sigaction putBack {};
    bool putNewestBack = false;
    if (chain.newestLedBack.exchange(false)) {
        chain.newestPassedOn.store(false);
        if (links.count >= 2 && IsOurs(chain, now)) {
            // The newest passes on to ours: it goes back in front where it
            // was, ours behind it passing on to the one found before. (With
            // another handler in front, the newest is reached through ours
            // only, and stays.)
            putBack = links.found[0];
            chain.passesToOurs = putBack;
            chain.passerKnown = true;
            DropNewest(links);
            putNewestBack = true;
            now = putBack;
        }
    } else if (chain.newestPassedOn.exchange(false) && links.count > 0) {
        // The newest did not lead back: its owner's, and the older ones are gone.
        links.count = 1;
        links.owners[0] = true;
    }
    // A handler that set itself in front during a signal replaced what was
    // in front of it: what was learned of those before holds no longer.
    const std::uintptr_t setBehind = chain.setBehind.exchange(0);
    const std::uintptr_t leftTo = chain.leftTo;
    chain.leftTo = 0;
    const bool cut = setBehind != 0;
    const bool handler = IsHandler(now) && !IsOurs(chain, now);
    // What passes on to ours is known only while it stays in front.
    if (cut || !handler || !IsPasser(chain, now)) chain.passerKnown = false;

    bool takeFront = false;
    if (IsOurs(chain, now)) {
        // Put back by one who saved it while the signal was ignored.
        if (links.count > 0 && IsIgnored(links.found[0])) DropNewest(links);
    } else if (IsIgnored(now)) {
        if (links.count == 0 || !IsIgnored(links.found[0])) Push(links, now, true);
    } else if (IsDefault(now) || links.count == 0) {
        // A default action replaced all that was in front of it.
        links.count = 0;
        Push(links, now, true);
        takeFront = true;
    } else if (IsPasser(chain, now)) {
        // Ours is reached through it.
    } else if (FunctionOf(now) == setBehind) {
        Push(links, now, true);  // its owner's, set again in its own handler
        takeFront = true;
    } else if (const int place = PlaceOf(links, now); place >= 0) {
        // Found before and in front again: ours goes in front of it, and the
        // list records it, so that a signal passes through the chain as the
        // handlers were put in front, newest first. The one ours put back
        // itself is the same as before. With the list full, the newest back
        // in front is taken to have gone in front of ours (as a second copy
        // does when it finds ours there) and ours stays behind it, so that
        // two copies do not take turns for ever.
        const bool same = FunctionOf(now) == leftTo;
        if (same) {
            links.found[place] = now;
            takeFront = true;
        } else if (links.count < ChainDepth || place > 0 || cut) {
            Push(links, now, links.owners[place]);
            takeFront = true;
        } else if (links.owners[place]) {
            links.found[place] = now;  // its owner's, set again
            takeFront = true;
        }
    } else {
        Push(links, now, false);
        takeFront = true;
    }

    // A handler that runs meanwhile reads the list published before.
    const int next = 1 - chain.published.load();
    chain.links[next] = links;
    chain.published.store(next);
    if (putNewestBack) Sys.sigaction(chain.signal, &putBack, nullptr);
    if (takeFront) InstallOurs(chain, links.found[0]);
}

void RemakeOurs(SignalChain& chain) {
    struct sigaction now {};
    const ChainLinks& links = chain.links[chain.published.load()];
    if (links.count == 0 || Sys.sigaction(chain.signal, nullptr, &now) != 0 || !IsOurs(chain, now)) return;
    InstallOurs(chain, links.found[0]);
}

void LeaveFront(SignalChain& chain) {
    struct sigaction now {};
    const ChainLinks& links = chain.links[chain.published.load()];
    if (links.count == 0 || Sys.sigaction(chain.signal, nullptr, &now) != 0 || !IsOurs(chain, now)) return;
    Sys.sigaction(chain.signal, &links.found[0], nullptr);
    chain.leftTo = FunctionOf(links.found[0]);
}

ChainPass EnterChain(SignalChain& chain) {
    const pid_t self = Sys.gettid();
    const ChainLinks& links = chain.links[chain.published.load()];
    pid_t idle = 0;
    if (chain.passer.compare_exchange_strong(idle, self)) {
        chain.depth.store(0);
        return {ChainPass::First, links.count > 0 ? &links.found[0] : nullptr, FunctionInFront(chain.signal)};
    }
    if (idle != self) return {ChainPass::Beside, nullptr, 0};
    // Back in ours through the chain: each time one found action further.
    const int depth = chain.depth.fetch_add(1) + 1;
    if (depth >= links.count) return {ChainPass::Again, nullptr, 0};
    if (depth == 1) chain.newestLedBack.store(true);
    return {ChainPass::Again, &links.found[depth], 0};
}

void LeaveChain(SignalChain& chain, const ChainPass& pass) {
    if (pass.role != ChainPass::First) return;
    if (pass.to != nullptr && chain.depth.load() == 0) chain.newestPassedOn.store(true);
    // A handler passed on to set itself in front.
    if (const std::uintptr_t front = FunctionInFront(chain.signal);
        front != pass.front && front != reinterpret_cast<std::uintptr_t>(chain.ours))
        chain.setBehind.store(front);
    chain.passer.store(0);
}

void CallHandler(const struct sigaction& action, int signal, siginfo_t* info, void* context) {
    if ((action.sa_flags & SA_SIGINFO) != 0) action.sa_sigaction(signal, info, context);
    else action.sa_handler(signal);
}

}  // namespace linux_host
