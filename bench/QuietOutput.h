// Sends std::cout to nothing for the life of the object, so the engine's progress lines cost
// nothing while a benchmark measures it.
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
