// One cold text in a fresh process, for startup_bench: starts the speech service with the
// program folder's data files, hands it the text of a file, waits until its first samples reach
// the device and prints that moment (steady clock, nanoseconds), then ends at once.
//
//     first_sample_probe capture|alsa-null TEXT_FILE
//
// capture: the layer's capture device, which takes samples at the real rate; alsa-null: ALSA's
// null device, the samples handed to ALSA by waveOutWrite.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Narrix_VOCALIZE.h"
#include "QuietOutput.h"
#include "TestHooks.h"
#include "win32.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string device = argv[1];
    std::ifstream file(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    std::u16string wide(text.size(), u'\0');
    wide.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<WCHAR*>(wide.data()), static_cast<int>(wide.size()))));
    QuietOutput quiet;
    NarrixTest::SetModuleFileName(std::string(NARRIX_PROGRAM_DIR) + "/bench");
    if (device == "capture") {
        NarrixTest::UseCaptureDevice();
    } else {
        setenv("NARRIX_AUDIO", "alsa:null", 1);
        NarrixTest::RecordConfiguredDevice();
    }
    if (!NarrixVocalizeInitialize()) return 1;
    NarrixVocalizeText(reinterpret_cast<const WCHAR*>(wide.c_str()));
    using Kind = NarrixTest::AudioEvent::Kind;
    if (!NarrixTest::WaitForAudio([](const auto& s) { return !s.empty() && s[0].Has(Kind::Write); },
                                  std::chrono::seconds(60))) {
        return 1;
    }
    const auto written = NarrixTest::AudioSessions()[0].First(Kind::Write)->time;
    std::printf("%lld\n", static_cast<long long>(
                              std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  written.time_since_epoch())
                                  .count()));
    std::fflush(stdout);
    std::_Exit(0);
}
