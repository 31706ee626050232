#include "ErrorStream.h"

#include <cstdio>
#include <iostream>
#include <string_view>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr std::string_view kEnginePrefix = "TavixVocalizer";

}  // namespace

ErrorStream::ErrorStream(bool show_status)
    : target_(std::cerr.rdbuf(this)), show_status_(show_status) {}

ErrorStream::~ErrorStream() {
    ClearStatus();
    std::cerr.rdbuf(target_);
}

void ErrorStream::ShowStatus(const std::string& text) {
    if (!show_status_) return;
    std::lock_guard<std::mutex> lock(lock_);
    if (!at_line_start_) return;  // a line of other output is under way
    EraseStatus();
    target_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    target_->pubsync();
    status_width_ = text.size();
}

void ErrorStream::ClearStatus() {
    std::lock_guard<std::mutex> lock(lock_);
    EraseStatus();
    target_->pubsync();
}

void ErrorStream::EraseStatus() {
    if (status_width_ == 0) return;
    std::string blank(status_width_ + 2, ' ');  // carriage returns at both ends
    blank.front() = blank.back() = '\r';
    target_->sputn(blank.data(), static_cast<std::streamsize>(blank.size()));
    status_width_ = 0;
}

void ErrorStream::Put(char c) {
    if (at_line_start_) {
        EraseStatus();
        line_start_.clear();
        at_line_start_ = false;
    }
    if (line_start_.size() < kEnginePrefix.size()) {
        line_start_.push_back(c);
        if (line_start_ == kEnginePrefix) ++engine_lines_;
    }
    if (c == '\n') at_line_start_ = true;
    target_->sputc(c);
}

int ErrorStream::overflow(int c) {
    if (c == traits_type::eof()) return 0;
    std::lock_guard<std::mutex> lock(lock_);
    Put(static_cast<char>(c));
    return c;
}

std::streamsize ErrorStream::xsputn(const char* text, std::streamsize count) {
    std::lock_guard<std::mutex> lock(lock_);
    for (std::streamsize k = 0; k < count; ++k) Put(text[k]);
    return count;
}

int ErrorStream::sync() { return target_->pubsync(); }

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}
