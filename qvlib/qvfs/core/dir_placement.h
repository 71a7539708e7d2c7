// Placement of states in the direct-access tables (AT_DIR_13, TR_D143, MUL_DIR_4): the
// occupancy bits of cells and bases, and the first base where a state's letters fit.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

// Occupancy bits that read as 0 past their end, with a search for the next clear bit.
class bit_row {
public:
    bool test(uint64_t i) const { return i / 64 < words_.size() && (words_[i / 64] >> (i % 64) & 1) != 0; }
    void set(uint64_t i)
    {
        if (i / 64 >= words_.size())
            words_.resize(std::max<size_t>(i / 64 + 1, words_.size() * 2), 0);
        words_[i / 64] |= uint64_t{1} << (i % 64);
    }
    // The first clear bit at or after i.
    uint64_t next_clear(uint64_t i) const
    {
        for (uint64_t w = i / 64; w < words_.size(); w++) {
            uint64_t bits = ~words_[w];
            if (w == i / 64)
                bits &= ~uint64_t{0} << (i % 64);
            if (bits != 0)
                return w * 64 + static_cast<uint64_t>(std::countr_zero(bits));
        }
        return std::max<uint64_t>(i, words_.size() * 64);
    }

private:
    std::vector<uint64_t> words_;
};

// The first base at or above lower that is no other state's base and whose cells for the
// sorted letters are free: the answer of trying every candidate in turn, the clear-bit
// searches only skipping candidates that must fail.
inline uint64_t first_fit(const bit_row &occupied, const bit_row &used_bases, uint64_t lower,
                          const std::vector<uint8_t> &letters)
{
    uint64_t j = lower;
    for (;;) {
        uint64_t next = used_bases.next_clear(j);
        if (!letters.empty())
            next = std::max(next, occupied.next_clear(next + letters[0]) - letters[0]);
        if (next != j) {
            j = next;
            continue;
        }
        bool fits = true;
        for (uint8_t x : letters)
            if (occupied.test(j + x)) {
                fits = false;
                break;
            }
        if (fits)
            return j;
        j++;
    }
}
