// Everyday sentences in paragraphs, for texts of a given length.
#pragma once

#include <cstddef>
#include <string>

// Paragraphs of everyday sentences, as many as make `size` bytes.
inline std::string Prose(std::size_t size) {
    const char* sentences[] = {
        "The bus stops right outside the post office.",
        "Can you help me carry these boxes upstairs?",
        "Please turn off the lights when you leave the room.",
        "We are having fish and rice for dinner tonight.",
        "My sister works at the hospital near the river.",
        "It rained all morning, so the match started late.",
    };
    std::string text;
    for (std::size_t k = 0; text.size() < size; ++k) {
        text += sentences[(k * 7 + k / 6) % 6];
        text += k % 5 == 4 ? "\n\n" : " ";
    }
    text.resize(size);
    return text;
}
