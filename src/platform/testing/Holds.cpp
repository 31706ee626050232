// Hold points: a test arms one, the next thread passing it waits there until released.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "TestSide.h"

namespace {

struct HoldState {
    bool armed = false;
    bool holding = false;  // a thread waits at the point
};

std::mutex HoldLock;
std::condition_variable HoldChanged;
std::map<std::string, HoldState> Holds;
// The number of armed entries in Holds, changed under HoldLock but readable without it, so that
// passing a point costs one atomic load while nothing is armed.
std::atomic<int> ArmedHolds{0};

}  // namespace

namespace NarrixTestSide {

bool AnyHoldArmed() { return ArmedHolds.load() != 0; }

void PassHoldPoint(const std::string& point) {
    if (ArmedHolds.load() == 0) return;
    std::unique_lock<std::mutex> lock(HoldLock);
    const auto found = Holds.find(point);
    if (found == Holds.end() || !found->second.armed) return;
    HoldState& state = found->second;
    // Disarmed before waiting, so one arming holds one thread and later ones pass.
    state.armed = false;
    --ArmedHolds;
    state.holding = true;
    HoldChanged.notify_all();
    // Waiting gives up HoldLock, which lets ReleaseHold in. The reference stays valid meanwhile,
    // since inserting into a std::map does not move its entries.
    HoldChanged.wait(lock, [&] { return !state.holding; });
}

void ArmHold(const std::string& point) {
    std::lock_guard<std::mutex> lock(HoldLock);
    HoldState& state = Holds[point];
    // Arming twice must count once, because a single pass or release takes off one.
    if (!state.armed) ++ArmedHolds;
    state.armed = true;
}

bool WaitUntilHeld(const std::string& point, NarrixTest::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(HoldLock);
    return HoldChanged.wait_for(lock, timeout, [&] { return Holds[point].holding; });
}

void ReleaseHold(const std::string& point) {
    {
        std::lock_guard<std::mutex> lock(HoldLock);
        HoldState& state = Holds[point];
        // A release before any thread has arrived disarms the point, so nobody is held later.
        if (state.armed) --ArmedHolds;
        state.armed = false;
        state.holding = false;
    }
    HoldChanged.notify_all();
}

}  // namespace NarrixTestSide
