// OutputDebugStringW: the sink NARRIX_DEBUG_OUTPUT names.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "../machinery/Hooks.h"
#include "../machinery/Internal.h"
#include "Kernel32.h"

namespace {

// The sink, chosen once per process.
class DebugSink {
public:
    // Without a setting, or with an empty one, both members keep their defaults and On() stays
    // false. A file that cannot be opened ends the same way, after one message on stderr.
    DebugSink() {
        const char* setting = std::getenv("NARRIX_DEBUG_OUTPUT");
        if (setting == nullptr || *setting == '\0') return;
        if (std::strcmp(setting, "stderr") == 0) {
            to_stderr_ = true;
            return;
        }
        // Append mode keeps what earlier runs wrote, and binary mode stores the bytes unchanged.
        file_ = std::fopen(setting, "ab");
        if (file_ == nullptr) {
            std::fprintf(stderr, "narrix layer: cannot open NARRIX_DEBUG_OUTPUT file %s: %s\n",
                         setting, std::strerror(errno));
        }
    }

    bool On() const { return to_stderr_ || file_ != nullptr; }

    // Call it only when On() is true, since file_ is null otherwise. The lock keeps messages from
    // different threads whole, and flushing after each one keeps it from being lost in stdio's
    // buffer if the process then crashes.
    void Write(const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (to_stderr_) {
            std::fwrite(message.data(), 1, message.size(), stderr);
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

}  // namespace

void OutputDebugStringW(LPCWSTR message) {
    if (message == nullptr) return;
    DebugSink& sink = Sink();
    // The conversion to UTF-8 is done only when there is a sink to write to.
    if (sink.On()) sink.Write(NarrixLayer::ToUTF8Lossy(message));
    const NarrixLayer::LayerHooks* hooks = NarrixLayer::InstalledHooks();
    // The hook gets the original UTF-16 text, with or without a sink, and runs after Write has
    // released the sink's lock.
    if (hooks != nullptr && hooks->debug_output != nullptr) hooks->debug_output(message);
}
