// The record of debugger output and the holds at chosen messages.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "../layer/machinery/Internal.h"
#include "TestSide.h"

namespace {

// Records debugger output and lets a test count messages, wait for them or stop a thread at one.
// RecordDebugOutput converts each message to UTF-8, stores and counts it under CaptureLock, wakes
// the waiting tests and then passes the hold point.
std::mutex CaptureLock;
std::condition_variable CaptureChanged;
// Atomic so that RecordDebugOutput can test it without the lock; it changes only under the lock
// and is tested again there.
std::atomic<bool> Capturing{false};
std::vector<std::string> Captured;
std::string Watched;  // under CaptureLock
std::atomic<bool> Watching{false};
std::size_t Sightings = 0;  // under CaptureLock

std::size_t CountUnderLock(const std::string& message) {
    return static_cast<std::size_t>(std::count(Captured.begin(), Captured.end(), message));
}

}  // namespace

namespace NarrixTestSide {

void RecordDebugOutput(LPCWSTR message) {
    if (!Capturing.load() && !Watching.load() && !AnyHoldArmed()) return;
    const std::string text = NarrixLayer::ToUTF8Lossy(message);
    {
        std::lock_guard<std::mutex> lock(CaptureLock);
        if (Capturing.load()) Captured.push_back(text);
        // Counts messages, not occurrences: "abab" adds one for the marker "ab".
        if (Watching.load() && text.find(Watched) != std::string::npos) ++Sightings;
    }
    CaptureChanged.notify_all();
    // Passed after the lock is released, so a test can still read the messages, this one included,
    // while the thread is held.
    PassHoldPoint("debug:" + text);
}

}  // namespace NarrixTestSide

namespace NarrixTest {

void StartDebugCapture() {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(CaptureLock);
    Captured.clear();
    Capturing.store(true);
}

void StopDebugCapture() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    // The messages stay readable until the next start clears them.
    Capturing.store(false);
}

std::vector<std::string> DebugMessages() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    return Captured;
}

std::size_t CountDebugMessages(const std::string& message) {
    std::lock_guard<std::mutex> lock(CaptureLock);
    return CountUnderLock(message);
}

bool WaitForDebugMessage(const std::string& message, std::size_t count, milliseconds timeout) {
    std::unique_lock<std::mutex> lock(CaptureLock);
    // Compares whole messages and includes those captured before the call; a count of 0 succeeds
    // at once.
    return CaptureChanged.wait_for(lock, timeout, [&] { return CountUnderLock(message) >= count; });
}

bool WaitForDebugMessages(const std::function<bool(const std::vector<std::string>&)>& condition,
                          milliseconds timeout) {
    std::unique_lock<std::mutex> lock(CaptureLock);
    // Runs with CaptureLock held, so the condition must not call DebugMessages or
    // CountDebugMessages.
    return CaptureChanged.wait_for(lock, timeout, [&] { return condition(Captured); });
}

void WatchDebugOutputFor(const std::string& marker) {
    NarrixTestSide::InstallHooks();
    std::lock_guard<std::mutex> lock(CaptureLock);
    Watched = marker;
    Sightings = 0;
    // An empty marker ends the watch, since it would be found in every message.
    Watching.store(!marker.empty());
}

std::size_t DebugOutputSightings() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    return Sightings;
}

void HoldAtDebugMessage(const std::string& message) {
    NarrixTestSide::InstallHooks();
    // The hold matches the whole UTF-8 text, not a part of it, and works without capture being
    // started.
    NarrixTestSide::ArmHold("debug:" + message);
}

bool WaitUntilHeldAtDebugMessage(const std::string& message, milliseconds timeout) {
    return NarrixTestSide::WaitUntilHeld("debug:" + message, timeout);
}

void ReleaseDebugMessage(const std::string& message) {
    NarrixTestSide::ReleaseHold("debug:" + message);
}

}  // namespace NarrixTest
