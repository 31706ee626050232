#include "Hooks.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<const NarrixLayer::LayerHooks*> Installed{nullptr};

}  // namespace

namespace NarrixLayer {

const LayerHooks* InstalledHooks() { return Installed.load(std::memory_order_acquire); }

void InstallHooks(const LayerHooks* hooks) { Installed.store(hooks, std::memory_order_release); }

DWORD Refusal(const char* call) {
    const LayerHooks* hooks = InstalledHooks();
    return hooks != nullptr && hooks->refusal != nullptr ? hooks->refusal(call) : 0;
}

bool Refused(const char* call) {
    const DWORD refused = Refusal(call);
    if (refused != 0) SetLastError(refused);
    return refused != 0;
}

void Fault(const char* what) {
    const LayerHooks* hooks = InstalledHooks();
    if (hooks != nullptr && hooks->fault != nullptr) {
        hooks->fault(what);
        return;
    }
    std::fprintf(stderr, "narrix layer: program fault: %s\n", what);
    std::fflush(stderr);
}

}  // namespace NarrixLayer
