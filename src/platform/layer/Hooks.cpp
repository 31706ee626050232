/*
 * Publishes one process-wide hook table through an atomic pointer; release and acquire ordering
 * make its contents visible to readers. Refusal yields 0 when no table or refusal function is set.
 */
#include "Hooks.h"

#include <atomic>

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

}  // namespace NarrixLayer
