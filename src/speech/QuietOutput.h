// Sends std::cout, where the engine writes its progress lines, to nothing for the life of the
// object: for programs that show only their results, and for benchmarks, where the lines would
// cost time.
#pragma once

#include <iostream>

class QuietOutput {
public:
    QuietOutput() : old_(std::cout.rdbuf(nullptr)) {}
    ~QuietOutput() { std::cout.rdbuf(old_); }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    std::streambuf* old_;
};
