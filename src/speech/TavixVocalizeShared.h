// Helpers shared by the engine's stages; not part of the engine's interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

// Reports a failure as the engine reports every failure: one line on the standard error stream,
// the lead and then the parts, a line end and a flush. Returns false, so that a failing step
// can end with `return TavixReportFailureLine(...)`.
template <typename... Parts>
bool TavixReportFailureLine(std::string_view lead, const Parts&... parts) {
    std::ostringstream line;
    line << lead;
    (line << ... << parts);
    std::cerr << line.str() << std::endl;
    return false;
}

// The engine's usual failure line: "TavixVocalizer: " and the parts.
template <typename... Parts>
bool TavixReportFailure(const Parts&... parts) {
    return TavixReportFailureLine("TavixVocalizer: ", parts...);
}

// The one float-to-16-bit rule of playback and the WAV writer: above 1.0 gives 32767, below
// -1.0 gives -32767, anything else is scaled in single precision and truncated toward zero.
// A NaN sample (which no cast may take) gives silence.
inline int16_t TavixSampleToPCM16(float x) {
    if (x > 1.0f) return 32767;
    if (x < -1.0f) return -32767;
    if (x != x) return 0;
    return static_cast<int16_t>(x * 32767.0f);
}

// A UTF-8 byte string as a path of the system. Where paths are wide (Windows), valid UTF-8 is
// decoded and every byte of an invalid sequence becomes one wide character by itself, which is
// exact for ASCII; elsewhere the bytes are the path.
std::filesystem::path TavixPathFromUTF8(const std::string& utf8);

// Makes the system back [data, data + size) with memory now, in one call, rather than a page at a
// time as it is first written (each then a fault of its own); where the system offers no such
// call, nothing happens. For a large buffer about to be filled whole.
void TavixPrefaultPages(void* data, std::size_t size);

// Sets a variable of the process's environment, replacing its value. Not safe while another
// thread reads the environment: call it before any thread starts.
void TavixSetEnvironmentVariable(const char* name, const char* value);

// What a path names, found without waiting: opening a FIFO or a device never blocks.
enum class TavixFileKind {
    Unopened,  // it does not open (missing, no permission)
    Regular,   // a regular file
    Other,     // anything else: a folder, a FIFO, a device, a socket
};
TavixFileKind TavixProbeFile(const std::string& path);

// A regular file read in blocks without throwing. A file that does not open, anything but a
// regular file (never opened to wait on: a FIFO without a writer does not hold it up), and a
// file whose first read fails cannot be read at all; a read error after that ends the file
// early. A file larger than the limit given is not read; one that grows past it while it is
// read ends there, as too large.
class TavixFileReader {
public:
    explicit TavixFileReader(const std::string& path,
                             std::uintmax_t limit = std::numeric_limits<std::uintmax_t>::max());
    ~TavixFileReader();
    TavixFileReader(const TavixFileReader&) = delete;
    TavixFileReader& operator=(const TavixFileReader&) = delete;

    bool readable() const { return readable_; }
    // True once a read error has ended the file early.
    bool failed() const { return failed_; }
    // True when the file holds more than the limit: not readable from the start, or read no
    // further once it had grown past it.
    bool too_large() const { return too_large_; }
    // The file's size when it was opened: a hint for reserving room.
    std::uintmax_t size_hint() const { return size_hint_; }

    // Appends up to `size` further bytes to text; returns how many, 0 at the end of the file.
    std::size_t ReadInto(std::string& text, std::size_t size);
    // Appends the rest of the file to text: up to the size the file had when it was opened and
    // one byte more, which finds the end without growing text beyond what was reserved for
    // that size; then, should the file have grown meanwhile, in blocks.
    void ReadRest(std::string& text);

private:
    std::size_t ReadBlock(std::string& text, std::size_t size);

    int fd_ = -1;
    std::uintmax_t limit_;
    std::uintmax_t taken_ = 0;  // bytes read from the file so far
    std::string first_;         // the first block, read to learn whether the file can be read
    bool readable_ = false;
    bool failed_ = false;
    bool too_large_ = false;
    std::uintmax_t size_hint_ = 0;
};
