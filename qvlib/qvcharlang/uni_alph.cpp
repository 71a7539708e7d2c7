// uni_alph: the letter flags of the first six blocks of code points and the hexadecimal
// forms of code points that the training tools write.
#include "qvcharlang/uni_alph.h"

#include "qvmemd/mem.h"

// Decides by fixed ranges which code points are letters, spreads that decision over a whole table,
// and renders 16-bit values as hexadecimal text. The table is filled by calling the range test for
// each pair of bytes, so the two agree.
int isunialph(unsigned high, unsigned low)
{
    // Needed because some tests below have no upper bound: without it, high 0 with low 0x100 would
    // pass as a letter.
    if (low > 0xFF)
        return 0;
    switch (high) {
    case 0x00:
        return (low >= 0x41 && low <= 0x5A) || (low >= 0x61 && low <= 0x7A) ||
               (low >= 0xC0 && low != 0xD7 && low != 0xF7);
    case 0x01:
        // The exceptions are listed here, not the letters; 0x1BF lies between the two excluded
        // ranges and gives 1.
        return !((low >= 0xBB && low <= 0xBE) || (low >= 0xC0 && low <= 0xC3));
    case 0x02:
        return low <= 0x17 || (low >= 0x50 && low <= 0xA8 && low != 0x94 && low != 0x95 && low != 0x96);
    case 0x03:
        return low >= 0x86 && low <= 0xCE && low != 0x87 && low != 0x8B && low != 0x8D;
    case 0x04:
        return (low >= 0x01 && low <= 0x0C) || (low >= 0x0E && low <= 0x4F) || (low >= 0x51 && low <= 0x5C) ||
               (low >= 0x5E && low <= 0x81) || (low >= 0x90 && low <= 0xC4) || low == 0xC7 || low == 0xC8 ||
               low == 0xCB || low == 0xCC || (low >= 0xD0 && low <= 0xEB) || (low >= 0xEE && low <= 0xF5) ||
               low == 0xF8 || low == 0xF9;
    case 0x05:
        return (low >= 0xD0 && low <= 0xF2) || low == 0xF4;
    default:
        return 0;
    }
}

uni_alph_tab *create_uni_alph_tab()
{
    uni_alph_tab *tab = static_cast<uni_alph_tab *>(qv_alloc(sizeof(uni_alph_tab)));
    if (tab == nullptr)
        return nullptr;
    for (unsigned high = 0; high < 256; high++)
        for (unsigned low = 0; low < 256; low++)
            tab->flags[high][low] = static_cast<uint8_t>(isunialph(high, low));
    return tab;
}

void rm_uni_alph_tab(uni_alph_tab *tab)
{
    qv_free(tab);
}

static const char *const hex_digits[16] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                           "8", "9", "A", "B", "C", "D", "E", "F"};

const char *short_to_hexchar(int value)
{
    // The range test comes before the indexing, so a negative value or 16 never reads outside the
    // array.
    return value >= 0 && value < 16 ? hex_digits[value] : hex_digits[0];
}

char *short_to_hexstring(char *buffer, uint16_t value)
{
    // The shifts are 12, 8, 4 and 0, so 0x05D0 gives "05D0" with its leading zero kept.
    for (int i = 0; i < 4; i++)
        buffer[i] = short_to_hexchar((value >> (12 - 4 * i)) & 0xF)[0];
    buffer[4] = '\0';
    return buffer;
}
