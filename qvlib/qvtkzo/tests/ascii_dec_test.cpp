// Entity code tables: the file's lines, the translation between two code pages (the
// committed CP850 and ISO-8859-1 tables, regenerated from the glibc charmaps), and the
// translation of NUL-terminated and counted texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/ascii_dec.h"

namespace ascii_dec_test {

ascii_dec *table_of(const std::string &text)
{
    FILE *in = qv_test::stream_of(text);
    ascii_dec *table = load_ascii_dec(in);
    p_fclose(in);
    return table;
}

// Null stands for a missing file as well as for a failed load, so the callers assert before they
// use the table.
ascii_dec *committed_table(const char *name)
{
    FILE *in = fopen(qv_test::source_path(std::string("qvlib/qvtkzo/tests/testdata/") + name).c_str(), "r");
    if (in == nullptr)
        return nullptr;
    ascii_dec *table = load_ascii_dec(in);
    fclose(in);
    return table;
}

TEST(AsciiDec, NamesHaveFixedIndexes)
{
    EXPECT_EQ(ascii_dec_index("cent"), 0);
    EXPECT_EQ(ascii_dec_index("yen"), 2);
    EXPECT_EQ(ascii_dec_index("Agrave"), 3);
    // The letters follow Latin-1 from Agrave (192) at index 3, with the two signs among them left
    // out: szlig is 223 - 192 + 3 - 1 = 33, and yuml, past the division sign too, is 255 - 192 + 3
    // - 2 = 64.
    EXPECT_EQ(ascii_dec_index("szlig"), 33);   // after THORN: no multiplication sign
    EXPECT_EQ(ascii_dec_index("eacute"), 43);
    EXPECT_EQ(ascii_dec_index("yuml"), 64);
    EXPECT_EQ(ascii_dec_index("Eacute"), 12);   // case counts
    EXPECT_EQ(ascii_dec_index("EACUTE"), ASCII_DEC_UNKNOWN);
    EXPECT_EQ(ascii_dec_index(""), ASCII_DEC_UNKNOWN);
    EXPECT_STREQ(ascii_dec_name(43), "eacute");
    EXPECT_EQ(ascii_dec_name(65), nullptr);
    EXPECT_EQ(ascii_dec_name(-1), nullptr);
}

TEST(AsciiDec, LinesSetBothTables)
{
    ascii_dec *table = table_of("# comment 200 cent\n"
                                "\n"
                                "233 eacute\n"
                                "ntilde\n"               // no digits: byte value 0
                                "162\t \tcent trailing words\n"
                                "300 pound\n"            // outside 0-255: nothing
                                "99999999999999999999 yen\n"
                                "7 nosuch\n"
                                "8 other\n"              // unknown names share index 65
                                "210 Ecirc\r\n"
                                "202 Ecirc\n");          // a later line overwrites
    ASSERT_NE(table, nullptr);
    // codes goes from name index to byte, indexes from byte to name index; an accepted line sets
    // one entry in each.
    EXPECT_EQ(table->codes[43], 233);
    EXPECT_EQ(table->indexes[233], 43);
    EXPECT_EQ(table->codes[ascii_dec_index("ntilde")], 0);
    EXPECT_EQ(table->indexes[0], ascii_dec_index("ntilde"));
    // Index 0 and byte 0 must not be mixed up: codes[0] is the byte of cent, while indexes[0] is
    // the name placed at byte 0, here ntilde.
    EXPECT_EQ(table->codes[0], 162);
    EXPECT_EQ(table->indexes[162], 0);
    // Out of range: 300 and the number too long for an integer leave their names at 0, the value
    // of a name that no line has placed.
    EXPECT_EQ(table->codes[1], 0);
    EXPECT_EQ(table->codes[2], 0);
    EXPECT_EQ(table->codes[ASCII_DEC_UNKNOWN], 8);
    EXPECT_EQ(table->indexes[7], ASCII_DEC_UNKNOWN);
    EXPECT_EQ(table->indexes[8], ASCII_DEC_UNKNOWN);
    EXPECT_EQ(table->codes[ascii_dec_index("Ecirc")], 202);
    EXPECT_EQ(table->indexes[202], ascii_dec_index("Ecirc"));
    // After a duplicate the tables are no longer inverse: both 210 and 202 lead to Ecirc, while
    // Ecirc leads to 202 alone.
    EXPECT_EQ(table->indexes[210], ascii_dec_index("Ecirc"));   // the byte's own entry stays
    EXPECT_EQ(table->indexes[200], ASCII_DEC_UNKNOWN);
    rm_ascii_dec(table);
}

TEST(AsciiDec, NullStreamFailedReadAndEveryAllocationFailureGiveNull)
{
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_ascii_dec(nullptr), nullptr);
        EXPECT_EQ(errors.last(), "No stream to read the entity codes from.");
    }
    {
        // Lines read before the failure must not pass for the whole table.
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_failing_after("233 eacute\n");
        ASSERT_NE(in, nullptr);
        ascii_dec *table = load_ascii_dec(in);
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(errors.last(), "Cannot read the entity codes.");
        rm_ascii_dec(table);
        p_fclose(in);
    }
    // Fails the first allocation, then the second, and so on, until a load finishes without
    // reaching the failing one; that round checks the good result and ends the loop.
    for (uint64_t nth = 1;; nth++) {
        FILE *in = qv_test::stream_of("233 eacute\n");
        ascii_dec *table = nullptr;
        bool failed = false;
        {
            // Limited to the load itself, so opening and closing the stream do not meet the
            // failure; failed() is read before the guard goes.
            qv_test::FailNthAllocation fail(nth);
            table = load_ascii_dec(in);
            failed = fail.failed();
        }
        p_fclose(in);
        if (!failed) {
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->codes[43], 233);
            rm_ascii_dec(table);
            break;
        }
        EXPECT_EQ(table, nullptr) << nth;
        rm_ascii_dec(table);
    }
}

TEST(AsciiDec, TranslationMovesEacuteBetweenCodePages)
{
    ascii_dec *latin1 = table_of("233 eacute\n232 egrave\n65 Atilde\n");
    ascii_dec *dos = table_of("130 eacute\n138 egrave\n199 Atilde\n");
    ASSERT_NE(latin1, nullptr);
    ASSERT_NE(dos, nullptr);
    unsigned char tr[256];
    memset(tr, 0xEE, sizeof tr);   // every entry is set
    // The two tables meet on the name index: index 43 is 233 in the source and 130 in the target,
    // so tr[233] becomes 130.
    build_tr_from_absolute_ascii(tr, latin1->codes, dos->codes);
    EXPECT_EQ(tr[233], 130);
    EXPECT_EQ(tr[232], 138);
    EXPECT_EQ(tr[0x41], 0);   // "A" stands for a missing letter: never translated
    EXPECT_EQ(tr[0], 0);      // characters the source does not place leave byte 0 alone
    // An entry of 0 leaves the byte as it is, so the letters without an entry come through
    // unchanged.
    char word[] = "Caf\xE9 \xE8 AZaz";
    EXPECT_EQ(apply_tr_ascii(word, tr), 0);
    EXPECT_STREQ(word, "Caf\x82 \x8A AZaz");
    rm_ascii_dec(latin1);
    rm_ascii_dec(dos);
}

TEST(AsciiDec, UnknownNamesAndZeroBytesAreNotTranslated)
{
    // Both tables hold a byte at the shared unknown index, 5 here and 6 there, yet two unknown
    // names need not be the same character, so 5 must not turn into 6.
    ascii_dec *from = table_of("5 nosuch\n");
    ascii_dec *to = table_of("130 eacute\n6 other\n");
    unsigned char tr[256];
    build_tr_from_absolute_ascii(tr, from->codes, to->codes);
    for (int b = 0; b < 256; b++)
        EXPECT_EQ(tr[b], 0) << b;
    rm_ascii_dec(from);
    rm_ascii_dec(to);
}

TEST(AsciiDec, CountedTranslationTakesExactlyTheLengthZeroBytesIncluded)
{
    unsigned char tr[256] = {};
    tr[0] = 'z';
    tr['a'] = 'b';
    // The zero byte in the middle tells the counted form from the terminated one: with length 5 it
    // becomes 'z' and the bytes behind it are translated, while the sixth stays 'x'.
    char buffer[] = {'a', 'a', '\0', 'a', 'a', 'x'};
    apply_n_tr_ascii(buffer, 0, tr);
    EXPECT_EQ(std::string(buffer, 6), std::string("aa\0aax", 6));
    apply_n_tr_ascii(buffer, 5, tr);   // odd: the last byte counted is translated too
    EXPECT_EQ(std::string(buffer, 6), "bbzbbx");
}

// Both committed tables are what the generator makes of the installed charmaps.
TEST(AsciiDec, CommittedTablesAreRegeneratedFromTheCharmaps)
{
    const struct {
        const char *charmap;
        const char *table;
    } kTables[] = {
        {"/usr/share/i18n/charmaps/IBM850.gz", "entity_codes_cp850.txt"},
        {"/usr/share/i18n/charmaps/ISO-8859-1.gz", "entity_codes_iso8859_1.txt"},
    };
    for (const auto &t : kTables) {
        SCOPED_TRACE(t.table);
        // A missing charmap skips the rest of the test, as GTEST_SKIP returns from it, so later
        // rows are not compared either.
        FILE *probe = fopen(t.charmap, "r");
        if (probe == nullptr)
            GTEST_SKIP() << t.charmap << " is missing: install the package locales";
        fclose(probe);
        const std::string command =
            "python3 " + qv_test::source_path("scripts/entity_codes_gen.py") + " " + t.charmap;
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string generated;
        for (char chunk[4096]; size_t n = fread(chunk, 1, sizeof chunk, pipe);)
            generated.append(chunk, n);
        // Checked before the comparison: a generator that fails halfway would otherwise show up as
        // a mere difference in the text.
        ASSERT_EQ(pclose(pipe), 0) << command;
        EXPECT_EQ(generated,
                  qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvtkzo/tests/testdata/") + t.table)));
    }
}

TEST(AsciiDec, CommittedTablesTranslateLatin1ToCp850)
{
    ascii_dec *latin1 = committed_table("entity_codes_iso8859_1.txt");
    ascii_dec *dos = committed_table("entity_codes_cp850.txt");
    ASSERT_NE(latin1, nullptr);
    ASSERT_NE(dos, nullptr);
    // Every named character is placed by both pages, each at its own byte.
    for (int32_t i = 0; i < ASCII_DEC_NB_NAMES; i++) {
        EXPECT_NE(latin1->codes[i], 0) << ascii_dec_name(i);
        EXPECT_NE(dos->codes[i], 0) << ascii_dec_name(i);
        // Here the tables must be exact inverses for the named characters, which needs each to
        // have a byte of its own; the translation back below depends on it.
        EXPECT_EQ(latin1->indexes[latin1->codes[i]], i);
        EXPECT_EQ(dos->indexes[dos->codes[i]], i);
    }
    EXPECT_EQ(latin1->codes[ascii_dec_index("eacute")], 233);
    EXPECT_EQ(dos->codes[ascii_dec_index("eacute")], 130);
    unsigned char there[256], back[256];
    build_tr_from_absolute_ascii(there, latin1->codes, dos->codes);
    build_tr_from_absolute_ascii(back, dos->codes, latin1->codes);
    // The literals are split because a hex escape takes in each hex digit that follows: "\xE9e"
    // would be read as one number.
    char word[] = "Cr\xE8me br\xFBl\xE9" "e \xA3" "5 \xC5";
    apply_tr_ascii(word, there);
    EXPECT_STREQ(word, "Cr\x8Ame br\x96l\x82" "e \x9C" "5 \x8F");
    apply_tr_ascii(word, back);
    EXPECT_STREQ(word, "Cr\xE8me br\xFBl\xE9" "e \xA3" "5 \xC5");
    rm_ascii_dec(latin1);
    rm_ascii_dec(dos);
}

}  // namespace ascii_dec_test
