// The training tools over real single-byte sets: mapping files enumerated through the C
// library's iconv, the class lines built from them, and a sample converted the same way.
#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <string>

#include "qvcharlang/eurochar_tab.h"
#include "qvcharlang/uni_alph.h"
#include "qvcharlang/word_lists.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ScratchDir;

// The code point of each byte of charset in UCS-2, or -1 where iconv maps none.
std::vector<int> code_points_of(const char *charset)
{
    // Every byte starts as unmapped, so a failed open yields a full vector of -1 and callers can
    // still index it by byte.
    std::vector<int> codes(256, -1);
    // The byte order is named so that out[0] is the high byte on any host.
    iconv_t cd = iconv_open("UCS-2BE", charset);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    // The expectation above records a failure but does not stop the function, so this return keeps
    // the bad descriptor from being used.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return codes;
    for (int byte = 0; byte < 256; byte++) {
        char in = static_cast<char>(byte);
        unsigned char out[8];
        char *in_at = &in, *out_at = reinterpret_cast<char *>(out);
        size_t in_left = 1, out_left = sizeof out;
        // A call with null buffers resets the conversion state, so a byte that failed cannot
        // influence the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // Exactly one two-byte unit must have come out, which leaves 8 - 2 = 6 bytes of room. Byte
        // 0xC4 of ISO-8859-1 gives 00 C4, that is 0 * 256 + 196.
        if (iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1) && out_left == 6)
            codes[byte] = out[0] * 256 + out[1];
    }
    iconv_close(cd);
    return codes;
}

// A mapping file in the usual layout; lower-case digits when lower is set.
std::string mapping_file(const std::vector<int> &codes, bool lower)
{
    std::string text = "#\n#\tgenerated through iconv\n#\n";
    for (int byte = 0; byte < 256; byte++) {
        char line[64];
        // The flag changes only the hex digits, and the 0x prefix stays as it is. Byte 0xC4
        // becomes "0xC4", a tab and "0x00C4", or "0xc4" and "0x00c4".
        if (codes[byte] < 0)
            snprintf(line, sizeof line, lower ? "0x%02x\t\t#UNDEFINED\n" : "0x%02X\t\t#UNDEFINED\n", byte);
        else
            snprintf(line, sizeof line, lower ? "0x%02x\t0x%04x\t#\n" : "0x%02X\t0x%04X\t#\n", byte, codes[byte]);
        text += line;
    }
    return text;
}

std::string converted(const std::string &utf8, const char *charset)
{
    iconv_t cd = iconv_open(charset, "UTF-8");
    std::string out(utf8.size() * 4, '\0');
    // iconv takes a pointer to non-const input, hence the cast; it moves the pointer and does not
    // write to the text.
    char *in_at = const_cast<char *>(utf8.data()), *out_at = out.data();
    size_t in_left = utf8.size(), out_left = out.size();
    EXPECT_NE(iconv(cd, &in_at, &in_left, &out_at, &out_left), static_cast<size_t>(-1));
    iconv_close(cd);
    // What iconv left unused is cut off. "Grüße aus Köln" has 17 bytes in UTF-8, so the buffer has
    // 68; 54 stay free and 14 remain, one for each character.
    out.resize(out.size() - out_left);
    return out;
}

TEST(IconvMappings, LetterTablesFollowTheSetsCodePoints)
{
    ScratchDir dir;
    for (const char *charset : {"ISO-8859-1", "ISO-8859-5", "ISO-8859-7", "ISO-8859-8", "CP1252", "CP1251"}) {
        // Both spellings of the digits must lead to the same table, so each set is checked twice
        // against the code points from iconv.
        for (bool lower : {false, true}) {
            SCOPED_TRACE(std::string(charset) + (lower ? " lower-case" : " upper-case"));
            const std::vector<int> codes = code_points_of(charset);
            eurochar_utab *tab = create_eurochar_utab(nullptr, dir.write("map", mapping_file(codes, lower)).c_str());
            ASSERT_NE(tab, nullptr);
            for (int byte = 0; byte < 256; byte++) {
                if (codes[byte] < 0) {
                    ASSERT_EQ(tab->flags[byte], EUROCHAR_UNMAPPED) << byte;
                    // Without a code point there is nothing to compare beyond the flag.
                    continue;
                }
                ASSERT_EQ(tab->codes[byte], codes[byte]) << byte;
                // isunialph takes the high and the low byte apart, so 0x0414 is passed as 0x04 and
                // 0x14. The flag must equal its result exactly, not just be nonzero as well.
                ASSERT_EQ(tab->flags[byte], isunialph(codes[byte] >> 8, codes[byte] & 0xFF)) << byte;
            }
            rm_eurochar_utab(tab);
        }
    }
}

// The class line written from a set's mapping cuts a sample of that set into its words, given
// as the code points iconv gives them.
TEST(IconvMappings, AClassLineFromAMappingCutsASampleIntoItsCodePoints)
{
    ScratchDir dir;
    struct Case {
        const char *charset, *utf8, *want;
    };
    // Each word becomes a line of code points, and commas, blanks and exclamation marks only
    // separate words. The "#" ends the line of "aus", the one word here made of ASCII letters
    // alone.
    const Case cases[] = {
        {"ISO-8859-5", "Привет, мир!", "041F 0440 0438 0432 0435 0442 \n043C 0438 0440 \n"},
        {"ISO-8859-1", "Grüße aus Köln", "0047 0072 00FC 00DF 0065 \n0061 0075 0073 #\n004B 00F6 006C 006E \n"},
        {"ISO-8859-7", "Καλή μέρα", "039A 03B1 03BB 03AE \n03BC 03AD 03C1 03B1 \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charset);
        const std::string map = dir.write("map", mapping_file(code_points_of(c.charset), false));
        const std::string line = qv_test::bytes_written_by([&](FILE *out) {
            // Only the line written to the stream is wanted, so the table is released at once.
            eurochar_utab *tab = create_eurochar_utab(out, map.c_str());
            EXPECT_NE(tab, nullptr);
            rm_eurochar_utab(tab);
        });
        const std::string uclass = dir.write("uclass", line);
        // The sample must be in the same set as the class line, because the line is looked up by
        // byte value.
        const std::string sample = converted(c.utf8, c.charset);
        d_string *words = init_d_string(10);
        ASSERT_EQ(create_word_list_unicode(words, sample.data(), sample.size(), uclass.c_str()), 1);
        // The second pointer marks the end of the text, so the comparison does not depend on a
        // closing null byte.
        EXPECT_EQ(std::string(get_buff_d_string(words), last_c_d_string(words)), c.want);
        free_d_string(words);
    }
}

}  // namespace
