// OutputDebugStringW: the sink NARRIX_DEBUG_OUTPUT names, and the test capture.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Internal.h"
#include "Kernel32.h"

namespace {

// The sink, chosen once per process.
class DebugSink {
public:
    // An unset or empty setting discards messages, exactly "stderr" selects that stream, and other
    // values are a file path opened for appending. If opening fails, file_ stays null and Write
    // drops the messages.
    DebugSink() {
        const char* setting = std::getenv("NARRIX_DEBUG_OUTPUT");
        if (setting == nullptr || *setting == '\0') return;
        if (std::strcmp(setting, "stderr") == 0) {
            to_stderr_ = true;
            return;
        }
        file_ = std::fopen(setting, "ab");
        if (file_ == nullptr) {
            std::fprintf(stderr, "narrix layer: cannot open NARRIX_DEBUG_OUTPUT file %s: %s\n",
                         setting, std::strerror(errno));
        }
    }

    void Write(const std::string& message) {
        // This test needs no lock because both fields change only in the constructor.
        if (!to_stderr_ && file_ == nullptr) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (to_stderr_) {
            std::fwrite(message.data(), 1, message.size(), stderr);
            // Flushing each message keeps the trace complete up to the last call even if the
            // process ends abruptly.
            std::fflush(stderr);
        } else {
            std::fwrite(message.data(), 1, message.size(), file_);
            std::fflush(file_);
        }
    }

private:
    std::mutex mutex_;
    bool to_stderr_ = false;
    std::FILE* file_ = nullptr;  // kept open for the life of the process
};

DebugSink& Sink() {
    static DebugSink* sink = new DebugSink();  // outlives every thread that may still trace
    return *sink;
}

// Guards Capturing and Captured; CaptureChanged is signalled after messages arrive.
std::mutex CaptureLock;
std::condition_variable CaptureChanged;
bool Capturing = false;
std::vector<std::string> Captured;

// The caller already holds CaptureLock, which is not recursive, so this must not lock it again.
std::size_t CountUnderLock(const std::string& message) {
    return static_cast<std::size_t>(std::count(Captured.begin(), Captured.end(), message));
}

}  // namespace

void OutputDebugStringW(LPCWSTR message) {
    if (message == nullptr) return;
    const std::string text = NarrixLayer::ToUTF8Lossy(message);
    Sink().Write(text);
    {
        std::lock_guard<std::mutex> lock(CaptureLock);
        if (Capturing) Captured.push_back(text);
    }
    CaptureChanged.notify_all();
    // The hold point comes last, outside the lock: a test can already find the message in the
    // capture while the thread that sent it is held here.
    NarrixLayer::PassHoldPoint("debug:" + text);
}

namespace NarrixTest {

void StartDebugCapture() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    Captured.clear();
    Capturing = true;
}

// Captured messages stay readable after the stop; the next StartDebugCapture clears them.
void StopDebugCapture() {
    std::lock_guard<std::mutex> lock(CaptureLock);
    Capturing = false;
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
    // Messages captured before the call count too, so a message that arrived early is not missed.
    // The result is false if the count is still short at the timeout.
    return CaptureChanged.wait_for(lock, timeout, [&] { return CountUnderLock(message) >= count; });
}

bool WaitForDebugMessages(const std::function<bool(const std::vector<std::string>&)>& condition,
                          milliseconds timeout) {
    std::unique_lock<std::mutex> lock(CaptureLock);
    // The condition runs with CaptureLock held, so it must inspect the vector it is given and not
    // call DebugMessages or CountDebugMessages, which would lock again.
    return CaptureChanged.wait_for(lock, timeout, [&] { return condition(Captured); });
}

// The "debug:" prefix must match the one OutputDebugStringW passes, or the hold is never reached.
void HoldAtDebugMessage(const std::string& message) { NarrixLayer::ArmHold("debug:" + message); }

bool WaitUntilHeldAtDebugMessage(const std::string& message, milliseconds timeout) {
    return NarrixLayer::WaitUntilHeld("debug:" + message, timeout);
}

void ReleaseDebugMessage(const std::string& message) {
    NarrixLayer::ReleaseHold("debug:" + message);
}

}  // namespace NarrixTest
