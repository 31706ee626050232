// wav:PATH: every sample the process plays, as one 16-bit mono WAV file. The file is created at
// the first device opened on it and its header is brought up to date when a device closes; the rate
// is that of the first device that played into it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "WaveOutDevice.h"

namespace {

std::mutex WavLock;
std::string WavPath;
std::FILE* WavFile = nullptr;
uint32_t WavDataBytes = 0;
bool WavFailed = false;

void Put16(std::FILE* file, uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value),
                                    static_cast<unsigned char>(value >> 8)};
    std::fwrite(bytes, 1, 2, file);
}

void Put32(std::FILE* file, uint32_t value) {
    Put16(file, static_cast<uint16_t>(value));
    Put16(file, static_cast<uint16_t>(value >> 16));
}

void WriteHeader(uint32_t rate) {
    std::fseek(WavFile, 0, SEEK_SET);
    std::fwrite("RIFF", 1, 4, WavFile);
    Put32(WavFile, 36 + WavDataBytes);
    std::fwrite("WAVEfmt ", 1, 8, WavFile);
    Put32(WavFile, 16);
    Put16(WavFile, WAVE_FORMAT_PCM);
    Put16(WavFile, 1);
    Put32(WavFile, rate);
    Put32(WavFile, rate * 2);
    Put16(WavFile, 2);
    Put16(WavFile, 16);
    std::fwrite("data", 1, 4, WavFile);
    Put32(WavFile, WavDataBytes);
    std::fseek(WavFile, 0, SEEK_END);
}

uint32_t WavRate() {
    unsigned char bytes[4] = {};
    std::fseek(WavFile, 24, SEEK_SET);
    if (std::fread(bytes, 1, 4, WavFile) != 4) bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
    std::fseek(WavFile, 0, SEEK_END);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Under WavLock: the file for path, opened (and emptied) on first use in the process.
bool OpenWav(const std::string& path, uint32_t rate) {
    if (WavFile != nullptr && WavPath == path) return true;
    if (WavFailed && WavPath == path) return false;
    if (WavFile != nullptr) std::fclose(WavFile);
    WavPath = path;
    WavDataBytes = 0;
    WavFile = std::fopen(path.c_str(), "w+b");
    WavFailed = WavFile == nullptr;
    if (WavFailed) {
        std::fprintf(stderr, "narrix layer: cannot create the NARRIX_AUDIO file %s: %s\n",
                     path.c_str(), std::strerror(errno));
        return false;
    }
    WriteHeader(rate);
    return true;
}

// One frame as a 16-bit mono sample: channels averaged, 8-bit samples widened.
int16_t MonoSample(const WAVEFORMATEX& format, const uint8_t* frame) {
    int32_t sum = 0;
    for (unsigned channel = 0; channel < format.nChannels; ++channel) {
        if (format.wBitsPerSample == 8) {
            sum += (static_cast<int32_t>(frame[channel]) - 128) * 256;
        } else {
            sum += static_cast<int16_t>(frame[2 * channel] | frame[2 * channel + 1] << 8);
        }
    }
    return static_cast<int16_t>(sum / static_cast<int32_t>(format.nChannels));
}

class WavFileObserver : public NarrixLayer::DeviceObserver {
public:
    WavFileObserver(const std::string& path, const WAVEFORMATEX& format)
        : path_(path), format_(format) {
        std::lock_guard<std::mutex> lock(WavLock);
        OpenWav(path_, format_.nSamplesPerSec);
    }

    void Played(const uint8_t* data, uint64_t frames) override {
        std::lock_guard<std::mutex> lock(WavLock);
        if (!OpenWav(path_, format_.nSamplesPerSec)) return;
        for (uint64_t i = 0; i < frames; ++i) {
            Put16(WavFile,
                  static_cast<uint16_t>(MonoSample(format_, data + i * format_.nBlockAlign)));
        }
        WavDataBytes += static_cast<uint32_t>(frames * 2);
    }

    void Event(NarrixLayer::DeviceEvent event, NarrixLayer::DeviceClock::time_point,
               uint64_t) override {
        if (event != NarrixLayer::DeviceEvent::Close) return;
        std::lock_guard<std::mutex> lock(WavLock);
        if (WavFile == nullptr || WavPath != path_) return;
        WriteHeader(WavRate());
        std::fflush(WavFile);
    }

private:
    const std::string path_;
    const WAVEFORMATEX format_;
};

}  // namespace

namespace NarrixLayer {

std::shared_ptr<DeviceObserver> WavFileRecorder(const std::string& path,
                                                const WAVEFORMATEX& format) {
    return std::make_shared<WavFileObserver>(path, format);
}

}  // namespace NarrixLayer
