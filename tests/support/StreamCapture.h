// Captures what the code under test writes to std::cout and std::cerr.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

// Points both streams at string buffers for the object's lifetime and puts the previous buffers
// back on destruction, so nested captures must end in reverse order.
class StreamCapture {
public:
    StreamCapture()
        : old_out_(std::cout.rdbuf(out_.rdbuf())), old_err_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~StreamCapture() {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }
    void clear() {
        out_.str({});
        err_.str({});
    }

private:
    // Declared before the saved pointers, because their initializers already install these
    // buffers.
    std::ostringstream out_;
    std::ostringstream err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};
