// Byte statistics of a text and the Thai byte test.
#include "qvcharlang/chlangid/chlangid_text_stats.h"

#include <array>

namespace {

// Bytes that are neither counted as letters nor as other bytes: line ends and the
// punctuation of numbers, addresses and URLs, which every script shares.
constexpr std::array<bool, 256> unclassified_bytes()
{
    std::array<bool, 256> table{};
    for (unsigned char byte : {'\n', '\r', '&', '(', ')', ',', '-', '.', '/', ':', '@'})
        table[byte] = true;
    return table;
}
constexpr std::array<bool, 256> kUnclassified = unclassified_bytes();

// Both ends of each range are inclusive. High bytes in the gaps, such as 0xA0, 0xAC and 0xC6, stay
// unmarked, and a single one of them makes is_thai_text_chlangid answer 0.
constexpr std::array<bool, 256> thai_bytes()
{
    std::array<bool, 256> table{};
    const unsigned char ranges[][2] = {{0x85, 0x85}, {0x92, 0x96}, {0xA1, 0xAB}, {0xAD, 0xC5},
                                       {0xC7, 0xDA}, {0xE0, 0xE4}, {0xE6, 0xED}, {0xF0, 0xF9}};
    for (const auto &range : ranges)
        for (unsigned byte = range[0]; byte <= range[1]; ++byte)
            table[byte] = true;
    return table;
}
constexpr std::array<bool, 256> kThai = thai_bytes();

constexpr int64_t kProseRatio = 7;   // non-spaces per space at most, in prose
constexpr double kNonLettersPerLetter = 0.35;   // above it, bytes may be CJK
constexpr float kArabicShare = 0.89f;            // share of 0xC1..0xEA among non-letters meaning Arabic

}  // namespace

chlangid_byte_stats byte_stats_chlangid(const char *text, const unsigned char *eu_char, unsigned flags)
{
    chlangid_byte_stats stats{};
    const bool tab_is_space = (flags & CHLANGID_STATS_TAB_IS_SPACE) != 0;
    const bool skip_underscore = (flags & CHLANGID_STATS_SKIP_UNDERSCORE) != 0;
    for (const unsigned char *at = reinterpret_cast<const unsigned char *>(text); *at != 0; ++at) {
        const unsigned char byte = *at;
        ++stats.bytes;
        // Counted whatever eu_char says of the byte, so high can exceed non_letters when the table
        // marks some of this range as letters.
        if (byte >= 0xC1 && byte <= 0xEA)
            ++stats.high;
        if (kUnclassified[byte] || (skip_underscore && byte == '_'))
            continue;
        // Without the tab flag a tab counts as a non-space. Spaces also go through the letter test
        // below, so letters plus non_letters equals spaces plus non_spaces until the correction
        // after the loop.
        if (byte == ' ' || (tab_is_space && byte == '\t'))
            ++stats.spaces;
        else
            ++stats.non_spaces;
        if (eu_char[byte] != 0)
            ++stats.letters;
        else
            ++stats.non_letters;
    }
    // The spaces test also guards the division. With 6 spaces, 47 non-spaces give 7 and the spaces
    // come off the letters; 48 give 8 and they stay.
    if (stats.non_spaces > 0 && stats.spaces > 0 && stats.non_spaces / stats.spaces <= kProseRatio)
        stats.letters -= stats.spaces;
    return stats;
}

int many_non_letters_chlangid(const chlangid_byte_stats &stats)
{
    // Testing letters first avoids a division by zero and makes empty text answer 1. With 20
    // letters, 7 non-letters are still within the limit and 8 exceed it.
    return stats.letters <= 0 ||
           static_cast<double>(stats.non_letters) / static_cast<double>(stats.letters) > kNonLettersPerLetter;
}

int arabic_share_chlangid(const chlangid_byte_stats &stats)
{
    return stats.non_letters > 0 &&
           static_cast<float>(stats.high) / static_cast<float>(stats.non_letters) >= kArabicShare;
}

int is_thai_text_chlangid(const char *text)
{
    int64_t high = 0;
    int64_t upper = 0;
    int64_t thai = 0;
    for (const unsigned char *at = reinterpret_cast<const unsigned char *>(text); *at != 0; ++at) {
        if (*at < 0x80)
            continue;
        ++high;
        if (*at >= 0xC0)
            ++upper;
        if (kThai[*at])
            ++thai;
    }
    // Bytes 0xA1 0xD2 give high 2, thai 2, upper 1 and so 1; 0xD2 alone gives 0 because high
    // equals upper. Pure ASCII fails on thai > 0.
    return thai > 0 && thai == high && high != upper ? 1 : 0;
}
