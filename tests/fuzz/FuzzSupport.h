// What the fuzz targets share: quiet engine streams, a scratch file, and a failed check that
// the fuzzer reports as a crash.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

// Silences the engine's progress and failure lines; the sanitizers write to fd 2 themselves.
inline void QuietEngineStreams() {
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
}

// A file of the process's own, rewritten with each input.
class ScratchFile {
public:
    explicit ScratchFile(const char* suffix) {
        const char* folder = getenv("TMPDIR");
        path_ = std::string(folder != nullptr ? folder : "/tmp") + "/narrix-fuzz-XXXXXX" + suffix;
        const int fd = mkstemps(path_.data(), static_cast<int>(std::string(suffix).size()));
        if (fd < 0) abort();
        close(fd);
    }
    ~ScratchFile() { unlink(path_.c_str()); }

    const std::string& Write(const uint8_t* data, size_t size) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return path_;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

#define FUZZ_CHECK(condition)                                                               \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                        \
        }                                                                                   \
    } while (0)
