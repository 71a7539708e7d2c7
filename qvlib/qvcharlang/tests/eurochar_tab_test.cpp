// Tests of the byte letter tables built from mapping files, and the class lines they write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcharlang/class_line.h"
#include "qvcharlang/eurochar_tab.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Records what reaches the diagnostics sink while it lives.
class DiagRecorder {
  public:
    // The current sink is saved before it is replaced, so that the destructor can put it back.
    // Recorders should not overlap, because they share one list and a second one would clear it.
    DiagRecorder() : previous_(get_qv_diag_sink())
    {
        // The list outlives each recorder, so it is cleared here. Otherwise a test would also see
        // the messages of the test before it.
        texts().clear();
        // The lambda captures nothing, so it reaches the list through the static texts() and not
        // through this object.
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            // Flush calls are left out so that the size of the list counts messages alone.
            if (kind != QV_DIAG_FLUSH)
                texts().emplace_back(text, length);
        });
    }
    ~DiagRecorder() { set_qv_diag_sink(previous_); }
    static std::vector<std::string> &texts()
    {
        // The list is created on first use and shared from then on, also after a recorder has
        // gone.
        static std::vector<std::string> all;
        return all;
    }

  private:
    qv_diag_sink previous_;
};

// Seven bytes have a line here, but 0x81 has no code point and so must end up like the bytes
// without a line. The comments, the blank line, the CR LF and the missing last line end must all
// pass without a diagnostic.
const std::string MAPPING = "# a small part of a Latin-1 mapping\n"
                            "#\n"
                            "0x41\t0x0041\t#LATIN CAPITAL LETTER A\n"
                            "0x31\t0x0031\t#DIGIT ONE\n"
                            "\n"
                            "0xC4\t0x00C4\t#LATIN CAPITAL LETTER A WITH DIAERESIS\n"
                            "0xD7\t0x00D7\t#MULTIPLICATION SIGN\n"
                            "0x81\t\t#UNDEFINED\n"
                            "0xD0\t0x0041\t0x0414\r\n"   // the last code point counts: CYRILLIC DE
                            "0xF7\t0x00F7";              // no line end

TEST(EurocharTab, MappingLinesMarkLettersAndLeaveUnmappedBytesTwo)
{
    ScratchDir dir;
    DiagRecorder diag;
    // With a null stream the table is built but no class line is written, and unmapped bytes keep
    // their own flag.
    eurochar_utab *tab = create_eurochar_utab(nullptr, dir.write("map", MAPPING).c_str());
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(diag.texts().empty());
    for (unsigned byte = 0; byte < 256; byte++) {
        SCOPED_TRACE(byte);
        // 0xD7 and 0xF7 are mapped to signs and 0x31 to a digit, so they get the no-letter flag.
        // That flag must stay distinct from the one for bytes without a mapping.
        switch (byte) {
        case 0x41: case 0xC4: case 0xD0:
            EXPECT_EQ(tab->flags[byte], EUROCHAR_LETTER);
            break;
        case 0x31: case 0xD7: case 0xF7:
            EXPECT_EQ(tab->flags[byte], EUROCHAR_NO_LETTER);
            break;
        default:
            EXPECT_EQ(tab->flags[byte], EUROCHAR_UNMAPPED);
        }
    }
    EXPECT_EQ(tab->codes[0xC4], 0x00C4);
    // The line for 0xD0 holds 0x0041 and then 0x0414. Both are letters, so the flag alone could
    // not show which of them was kept.
    EXPECT_EQ(tab->codes[0xD0], 0x0414);
    // The code of an unmapped byte is 0, so the flag has to be read to tell it from a byte that is
    // mapped to code point 0.
    EXPECT_EQ(tab->codes[0x81], 0);
    rm_eurochar_utab(tab);
}

// Lower-case digits read as their values, upper-case ones as before, in byte and code point.
TEST(EurocharTab, HexDigitsOfEitherCaseReadAsTheirValues)
{
    struct Case {
        const char *line;
        unsigned byte;
        uint16_t code;
        uint8_t flag;
    };
    // The line with 0xaB mixes both cases in one number: a is 10 and B is 11, so the byte is 10 *
    // 16 + 11 = 171. The two 0xE4 lines must give the same entry.
    const Case cases[] = {
        {"0xe4\t0x00e4\n", 0xE4, 0x00E4, EUROCHAR_LETTER},
        {"0xE4\t0x00E4\n", 0xE4, 0x00E4, EUROCHAR_LETTER},
        {"0xd7\t0x00D7\n", 0xD7, 0x00D7, EUROCHAR_NO_LETTER},
        {"0xaB\t0x04c7\n", 0xAB, 0x04C7, EUROCHAR_LETTER},
        {"0xfa\t0x03Cf\n", 0xFA, 0x03CF, EUROCHAR_NO_LETTER},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        eurochar_utab *tab = create_eurochar_utab(nullptr, dir.write("map", c.line).c_str());
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->flags[c.byte], c.flag);
        EXPECT_EQ(tab->codes[c.byte], c.code);
        // A digit read with a wrong value would set the flag of some other byte, so all the others
        // must still be unmapped.
        for (unsigned other = 0; other < 256; other++) {
            if (other != c.byte) {
                ASSERT_EQ(tab->flags[other], EUROCHAR_UNMAPPED) << other;
            }
        }
        // Each round gets a new table that belongs to the caller, so it is released before the
        // next one is made.
        rm_eurochar_utab(tab);
    }
}

TEST(EurocharTab, EachStrayCharacterIsReportedOnceAndTheScanGoesOn)
{
    ScratchDir dir;
    const std::string path = dir.write("map", "ab\n 0x41\t0x0041\n0x4");   // a, b, blank; a cut line last
    DiagRecorder diag;
    eurochar_tab *tab = create_eurochar_tab(nullptr, path.c_str());
    ASSERT_NE(tab, nullptr);
    // The three reports are for a, b and the blank before 0x41. Neither the line end after "ab"
    // nor the cut "0x4" at the end adds a fourth.
    ASSERT_EQ(diag.texts().size(), 3u);
    for (const std::string &text : diag.texts())
        EXPECT_EQ(text, "Invalid format " + path + ".\n");
    // The mapping behind the stray blank on the same line is still read.
    EXPECT_EQ(tab->flags[0x41], EUROCHAR_LETTER);
    EXPECT_EQ(tab->flags[0x40], EUROCHAR_UNMAPPED);   // "0x4" names no code point
    rm_eurochar_tab(tab);
}

TEST(EurocharTab, AStreamGetsTheClassLineAndUnmappedBytesBecomeZero)
{
    ScratchDir dir;
    const std::string path = dir.write("map", MAPPING);
    eurochar_tab *tab = nullptr;
    // The table leaves the lambda through the captured variable, since the helper returns the
    // bytes that were written.
    const std::string line = qv_test::bytes_written_by([&](FILE *out) { tab = create_eurochar_tab(out, path.c_str()); });
    ASSERT_NE(tab, nullptr);
    std::string want(256, '0');
    want[0x41] = want[0xC4] = want[0xD0] = '1';
    EXPECT_EQ(line, want + "\n");
    // The table itself changes too: unmapped bytes now hold 0, where the same mapping built with a
    // null stream leaves them flagged as unmapped.
    for (unsigned byte = 0; byte < 256; byte++)
        ASSERT_EQ(tab->flags[byte], want[byte] - '0') << byte;
    rm_eurochar_tab(tab);

    eurochar_utab *utab = nullptr;
    const std::string uline =
        qv_test::bytes_written_by([&](FILE *out) { utab = create_eurochar_utab(out, path.c_str()); });
    ASSERT_NE(utab, nullptr);
    // Each entry is one flag character and four hex digits, and a line end closes the line: 256 *
    // 5 + 1 = 1281 bytes.
    ASSERT_EQ(uline.size(), 256u * 5 + 1);
    // The entry of a byte starts at five times its value, so that of 0x41 starts at 65 * 5 = 325.
    EXPECT_EQ(uline.substr(0x41 * 5, 5), "10041");
    EXPECT_EQ(uline.substr(0xD0 * 5, 5), "10414");
    EXPECT_EQ(uline.substr(0xD7 * 5, 5), "000D7");
    EXPECT_EQ(uline.substr(0x81 * 5, 5), "00000");
    // The written line is a Unicode class line that reads back to the same bytes and code points.
    class_line classes;
    parse_class_line(&classes, uline.data(), uline.size(), 1);
    for (unsigned byte = 0; byte < 256; byte++) {
        ASSERT_EQ(classes.word_byte[byte], utab->flags[byte]) << byte;
        ASSERT_EQ(classes.codes[byte], utab->codes[byte]) << byte;
    }
    rm_eurochar_utab(utab);
}

TEST(EurocharTab, AnUnreadableMappingGivesNoTable)
{
    ScratchDir dir;
    ErrorRecorder errors;
    // A directory must be refused with the same message as a path that does not exist.
    for (const std::string &path : {dir.at("missing"), dir.path()}) {
        EXPECT_EQ(create_eurochar_tab(nullptr, path.c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Unable to open " + path + ".\n");
        EXPECT_EQ(create_eurochar_utab(stdout, path.c_str()), nullptr);
        EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
    }
}

TEST(EurocharTab, RefusedWritesAreReportedAsFailures)
{
    ScratchDir dir;
    const std::string path = dir.write("map", MAPPING);
    for (int with_codes : {0, 1}) {
        SCOPED_TRACE(with_codes);
        // The callback has to tell whether the creation succeeded, and a null table is the only
        // sign of a refused write.
        qv_test::run_write_failure_loop([&](FILE *out) {
            if (with_codes) {
                eurochar_utab *tab = create_eurochar_utab(out, path.c_str());
                // The release comes before the result is known, so in a failed round it is called
                // with null.
                rm_eurochar_utab(tab);
                return tab != nullptr;
            }
            eurochar_tab *tab = create_eurochar_tab(out, path.c_str());
            rm_eurochar_tab(tab);
            return tab != nullptr;
        }, 64);
    }
}

TEST(EurocharTab, RefusedAllocationsGiveNullWithoutLeaks)
{
    ScratchDir dir;
    const std::string path = dir.write("map", MAPPING);
    // The release function is passed along so that a table from a round that succeeds can be
    // freed.
    qv_test::run_fault_loop([&] { return create_eurochar_utab(nullptr, path.c_str()); }, rm_eurochar_utab);
}

}  // namespace
