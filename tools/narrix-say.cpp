// narrix-say: the speech engine from the command line.
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "Narrix_VOCALIZE.h"
#include "TavixVocalize.h"

namespace {

constexpr std::string_view kUsage =
    "usage: narrix-say --test-tone FILE.wav [--rate N]\n"
    "       narrix-say --play TEXT\n"
    "\n"
    "  --play TEXT           speak the text (UTF-8) on the audio device through the speech\n"
    "                        service, with the voice and dictionaries beside the program\n"
    "  --test-tone FILE.wav  write one second of a 440 Hz test tone (16-bit mono PCM)\n"
    "  --rate N              its sample rate in samples per second (default 22050)\n"
    "  --help                show this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the engine failed, 2 for a usage error.\n";

int UsageError(std::string_view problem) {
    std::cerr << "narrix-say: " << problem << "\n\n" << kUsage;
    return 2;
}

// Passes the error stream on and notes an engine failure line: the engine reports every
// failure there, so a text that will not be heard is known without waiting for it.
class EngineFailureWatch : public std::streambuf {
public:
    explicit EngineFailureWatch(std::ostream& stream)
        : stream_(stream), target_(stream.rdbuf(this)) {}
    ~EngineFailureWatch() override { stream_.rdbuf(target_); }
    bool failed() const { return failed_.load(); }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        line_.push_back(static_cast<char>(c));
        if (c == '\n') {
            if (line_.rfind("TavixVocalizer", 0) == 0) failed_.store(true);
            line_.clear();
        }
        return target_->sputc(static_cast<char>(c));
    }
    int sync() override { return target_->pubsync(); }

private:
    std::ostream& stream_;
    std::streambuf* target_;
    std::string line_;
    std::atomic<bool> failed_{false};
};

// Start, queue, wait until the service has spoken the text and is idle again, terminate.
int PlayThroughService(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 1) return UsageError("--play needs a text in UTF-8");
    std::basic_string<WCHAR> wide(static_cast<std::size_t>(length), 0);
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide.data(), length);
    EngineFailureWatch watch(std::cerr);
    if (!NarrixVocalizeInitialize()) {
        std::cerr << "narrix-say: the speech service did not start" << std::endl;
        return 1;
    }
    NarrixVocalizeText(wide.c_str());
    // Busy from the moment the worker takes the text until it has played it.
    bool taken = false;
    while (!watch.failed()) {
        const bool busy = NarrixVocalizeIsBusy() != FALSE;
        if (taken && !busy) break;
        taken = taken || busy;
        Sleep(1);
    }
    NarrixVocalizeTerminate();
    return watch.failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tone_path;
    long rate = 22050;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if ((argument == "--test-tone" || argument == "--rate" || argument == "--play") &&
            i + 1 >= argc) {
            return UsageError(std::string(argument) + " needs a value");
        }
        if (argument == "--play") {
            return PlayThroughService(argv[++i]);
        }
        if (argument == "--test-tone") {
            tone_path = argv[++i];
        } else if (argument == "--rate") {
            char* end = nullptr;
            rate = std::strtol(argv[++i], &end, 10);
            if (*argv[i] == '\0' || *end != '\0' || rate < INT32_MIN || rate > INT32_MAX) {
                return UsageError("--rate needs a whole number");
            }
        } else {
            return UsageError("unknown argument " + std::string(argument));
        }
    }
    if (tone_path.empty()) return UsageError("nothing to do");
    if (!TavixVocalizeWriteRegressionWAV(tone_path, static_cast<int32_t>(rate))) return 1;
    std::cout << "narrix-say: wrote " << tone_path << std::endl;
    return 0;
}
