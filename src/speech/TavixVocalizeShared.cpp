// The out-of-line helpers of the engine's shared header: system paths and file reading.
#include "TavixVocalizeShared.h"

#include <stdlib.h>
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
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

// Reads up to size bytes at the end of text; a read error sets the stream's bad bit (the
// stream catches what its buffer throws) and ends the reading.
std::size_t TavixReadBlock(std::ifstream& file, std::string& text, std::size_t size) {
    const std::size_t old_size = text.size();
    text.resize(old_size + size);
    file.read(text.data() + old_size, static_cast<std::streamsize>(size));
    const std::size_t got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    text.resize(old_size + got);
    return got;
}

}  // namespace

TavixFileReader::TavixFileReader(const std::string& path) {
    const std::filesystem::path system_path = TavixPathFromUTF8(path);
    std::error_code error;
    if (std::filesystem::is_directory(system_path, error)) return;
    file_.open(system_path, std::ios::binary);
    if (!file_) return;
    const std::uintmax_t size = std::filesystem::file_size(system_path, error);
    size_hint_ = error ? 0 : size;
    TavixReadBlock(file_, first_, kTavixFirstBlock);
    failed_ = file_.bad();
    readable_ = !(failed_ && first_.empty());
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
    if (!file_ || failed_) return 0;
    const std::size_t got = TavixReadBlock(file_, text, size);
    failed_ = file_.bad();
    return got;
}
