// Deterministic text for the Huffman and coding tests: words of a Zipf-like vocabulary over
// an English-like letter mix, with punctuation, digits, line feeds and a sprinkling of rare
// high bytes, so codes get both very short and very long lengths; and the Huffman code of
// a text's byte counts.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qvzp/hf_ascii.h"

namespace skewed_text {

inline std::string make(size_t bytes, uint32_t seed = 7)
{
    std::mt19937 random(seed);
    static const char letters[] = "eeeeeeeeeeeetttttttttaaaaaaaaooooooooiiiiiiinnnnnnnsssssshhhhhhrrrrrrddddllllcccuuummwwffggyyppbbvkjxqz";
    std::vector<std::string> vocabulary;
    for (int w = 0; w < 2000; w++) {
        std::string word;
        const int length = 1 + static_cast<int>(random() % 9);
        for (int i = 0; i < length; i++)
            word += letters[random() % (sizeof letters - 1)];
        vocabulary.push_back(word);
    }
    std::string text;
    text.reserve(bytes + 16);
    while (text.size() < bytes) {
        // Zipf-like: the square of a uniform number favours the first words.
        const double u = static_cast<double>(random()) / 4294967296.0;
        text += vocabulary[static_cast<size_t>(u * u * u * static_cast<double>(vocabulary.size()))];
        const uint32_t r = random() % 1000;
        text += r < 850 ? " " : r < 930 ? ", " : r < 975 ? ".\n" : r < 990 ? " 42 " : r < 998 ? "\t" : "\xE9";
        if (r == 999)
            text += static_cast<char>(0x80 + random() % 128);
    }
    text.resize(bytes);
    return text;
}

// The Huffman code of the text's byte counts; new, or null when make_hf_code_hf_ascii_64 fails.
inline hf_ascii *code_of_text(const std::string &text)
{
    uint64_t counts[256] = {};
    for (unsigned char c : text)
        counts[c]++;
    return make_hf_code_hf_ascii_64(counts);
}

}  // namespace skewed_text
