// The out-of-line helpers of the engine's shared header: system paths and file reading.
#include "TavixVocalizeShared.h"

#include <stdlib.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <system_error>

std::filesystem::path TavixPathFromUTF8(const std::string& utf8) {
#ifdef _WIN32
    std::wstring wide;
    wide.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1, code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07;
        }
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            wide.push_back(static_cast<wchar_t>(lead));
            ++i;
        } else if (code >= 0x10000) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            i += length;
        } else {
            wide.push_back(static_cast<wchar_t>(code));
            i += length;
        }
    }
    return std::filesystem::path(wide);
#else
    return std::filesystem::path(utf8);
#endif
}

void TavixPrefaultPages(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

void TavixSetEnvironmentVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

namespace {

constexpr std::size_t kTavixFirstBlock = std::size_t{1} << 16;

// Opens the file for reading without waiting (a FIFO without a writer, a device); -1 when it
// does not open. Sets regular and size from what the opened file is.
int TavixOpenWithoutWaiting(const std::string& path, bool& regular, std::uintmax_t& size) {
    regular = false;
    size = 0;
#ifdef _WIN32
    int fd = -1;
    if (_wsopen_s(&fd, TavixPathFromUTF8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD) != 0) {
        return -1;
    }
    struct _stat64 status {};
    if (_fstat64(fd, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG) {
        regular = true;
        size = static_cast<std::uintmax_t>(status.st_size);
    }
#else
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        regular = true;
        size = static_cast<std::uintmax_t>(status.st_size);
    }
#endif
    return fd;
}

void TavixCloseFile(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

// One read of up to size bytes into data: the count, 0 at the end, -1 on an error.
long long TavixReadFile(int fd, char* data, std::size_t size) {
#ifdef _WIN32
    const unsigned most = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    return _read(fd, data, most);
#else
    for (;;) {
        const ssize_t got = read(fd, data, std::min<std::size_t>(size, std::size_t{1} << 30));
        if (got >= 0 || errno != EINTR) return got;
    }
#endif
}

}  // namespace

TavixFileKind TavixProbeFile(const std::string& path) {
    bool regular = false;
    std::uintmax_t size = 0;
    const int fd = TavixOpenWithoutWaiting(path, regular, size);
    if (fd < 0) return TavixFileKind::Unopened;
    TavixCloseFile(fd);
    return regular ? TavixFileKind::Regular : TavixFileKind::Other;
}

TavixFileReader::TavixFileReader(const std::string& path, std::uintmax_t limit) : limit_(limit) {
    bool regular = false;
    fd_ = TavixOpenWithoutWaiting(path, regular, size_hint_);
    if (fd_ < 0) return;
    if (!regular) {
        TavixCloseFile(fd_);
        fd_ = -1;
        size_hint_ = 0;
        return;
    }
    if (size_hint_ > limit_) {
        too_large_ = true;
        return;
    }
    ReadBlock(first_, kTavixFirstBlock);
    readable_ = !(failed_ && first_.empty()) && !too_large_;
}

TavixFileReader::~TavixFileReader() {
    if (fd_ >= 0) TavixCloseFile(fd_);
}

// Reads up to size bytes at the end of text, and never more than one byte past the limit,
// which tells a file that has grown past it.
std::size_t TavixFileReader::ReadBlock(std::string& text, std::size_t size) {
    const std::uintmax_t room = limit_ - std::min(limit_, taken_);
    if (room < std::numeric_limits<std::uintmax_t>::max() && size > room + 1) {
        size = static_cast<std::size_t>(room + 1);
    }
    const std::size_t old_size = text.size();
    text.resize(old_size + size);
    const long long got = TavixReadFile(fd_, text.data() + old_size, size);
    const std::size_t taken = got > 0 ? static_cast<std::size_t>(got) : 0;
    text.resize(old_size + taken);
    if (got < 0) failed_ = true;
    taken_ += taken;
    if (taken_ > limit_) {
        too_large_ = true;
        text.resize(old_size);
        return 0;
    }
    return taken;
}

std::size_t TavixFileReader::ReadInto(std::string& text, std::size_t size) {
    if (!readable_ || size == 0) return 0;
    if (!first_.empty()) {
        const std::size_t taken = std::min(size, first_.size());
        text.append(first_, 0, taken);
        first_.erase(0, taken);
        if (first_.empty()) std::string().swap(first_);
        return taken;
    }
    if (failed_ || too_large_) return 0;
    return ReadBlock(text, size);
}

void TavixFileReader::ReadRest(std::string& text) {
    const std::size_t size = static_cast<std::size_t>(size_hint_);
    while (ReadInto(text, text.size() <= size ? size + 1 - text.size() : std::size_t{1} << 20) >
           0) {
    }
}
