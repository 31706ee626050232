// narrix-say: the speech engine from the command line.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "TavixVocalize.h"

namespace {

constexpr std::string_view kUsage =
    "usage: narrix-say --test-tone FILE.wav [--rate N]\n"
    "\n"
    "  --test-tone FILE.wav  write one second of a 440 Hz test tone (16-bit mono PCM)\n"
    "  --rate N              its sample rate in samples per second (default 22050)\n"
    "  --help                show this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the engine failed, 2 for a usage error.\n";

int UsageError(std::string_view problem) {
    std::cerr << "narrix-say: " << problem << "\n\n" << kUsage;
    return 2;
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
        if ((argument == "--test-tone" || argument == "--rate") && i + 1 >= argc) {
            return UsageError(std::string(argument) + " needs a value");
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
