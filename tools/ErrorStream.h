// What narrix-say puts between std::cerr and its standard error stream: it notes the engine's
// failure lines as they pass, and shows a status line (progress) that any other output first
// clears, so that lines and status never run together.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <streambuf>
#include <string>

class ErrorStream : public std::streambuf {
public:
    // Takes std::cerr's place until destroyed. The status line shows only when show_status.
    explicit ErrorStream(bool show_status);
    ~ErrorStream() override;
    ErrorStream(const ErrorStream&) = delete;
    ErrorStream& operator=(const ErrorStream&) = delete;

    // How many lines beginning "TavixVocalizer" have passed so far, from any thread.
    std::size_t engine_lines() const { return engine_lines_.load(); }

    // Replaces the status line with the text (one line, no line end).
    void ShowStatus(const std::string& text);
    void ClearStatus();

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void Put(char c);    // under lock_
    void EraseStatus();  // under lock_

    std::mutex lock_;
    std::streambuf* target_;
    const bool show_status_;
    std::string line_start_;  // the first bytes of the line being written
    bool at_line_start_ = true;
    std::size_t status_width_ = 0;
    std::atomic<std::size_t> engine_lines_{0};
};

// Whether the standard error stream is a terminal, where a status line can be redrawn.
bool StandardErrorIsTerminal();
