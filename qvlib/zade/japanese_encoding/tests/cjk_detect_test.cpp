// CJK language and encoding detection: each decision rule fed counters directly, escape
// sequences, UCS-2 ranges, the statistics listing, and texts converted with iconv detected
// over tables made from iconv enumerations.
#include "zade/japanese_encoding/cjk_detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_ustring.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/japanese_encoding/tests/cjk_tables_test_support.h"

namespace {

// Checks the detection from the bottom up: the decision rules on hand-made counters, the pair
// counting over tables with a few cells set, then whole texts through get_lang. RuleCase feeds the
// first of these, while the Escapes and Tables owners and the detect helper serve the later tests.
// Small tables are filled cell by cell so that each expected count can be worked out by hand; the
// last test loads full tables from a directory instead. The expected numbers are the language and
// encoding codes that callers receive, so renumbering either set breaks these tests.
struct RuleCase {
    const char *rule;
    cjk_pair_counts counts;
    // 0 is Chinese, 1 Japanese, 2 Korean, and 7 stands for no decision, as the case names show.
    int32_t language;
    // 18 means the rules left the encoding as it was handed in, which can happen even when the
    // language is settled: "B4 by C alone" has no encoding counts and expects 0 with 18.
    int32_t encoding;
};

// The cases come in pairs that pin both sides of a rule. With cj leading, ck 5 against jk 2 gives
// Chinese and the reverse gives Japanese. "B10" has 5 frequent Chinese pairs in 20 and is decided,
// while "B10 needs a tenth" has 9 in 100 and is not. Order matters as well: in "B8 by J alone" the
// single j pair wins although fk is 2. The last group shows encoding counts overturning a
// language: Chinese pairs with hiragana and euc 3 against gb 2 become Japanese.
TEST(CjkDetect, EachDecisionRuleDecides)
{
    // Fields not named are 0; encodings start at 18 as get_lang hands them over.
    const RuleCase cases[] = {
        {"A1 Chinese", {.cjk = 5, .p = 5, .fc = 3, .gb = 1, .big5 = 2}, 0, 4},
        {"A1 Japanese", {.cjk = 5, .p = 5, .fj = 3, .euc = 2}, 1, 1},
        {"A1 Korean, mostly not KS C 5601", {.high = 5, .cjk = 5, .p = 5, .fk = 3, .ksc = 1}, 2, 11},
        {"A1 Korean, KS C 5601", {.high = 5, .cjk = 5, .p = 5, .fk = 3, .ksc = 5}, 2, 9},
        {"A1 none", {.cjk = 5, .p = 5, .fc = 1, .fj = 1}, 7, 18},
        {"A2 no pair known", {.total = 3, .one = 3}, 7, 13},
        {"A2 frequent but unknown pairs", {.fc = 2}, 0, 13},
        {"B1", {.c = 10, .j = 2, .k = 1, .p = 13, .fc = 1, .gb = 3}, 0, 5},
        {"B1 needs a frequent pair", {.c = 10, .p = 10}, 7, 18},
        {"B2", {.j = 10, .p = 10, .fj = 1, .sjs = 3}, 1, 0},
        {"B3", {.high = 10, .k = 10, .p = 10, .fk = 1, .ksc = 10}, 2, 9},
        {"B4 by CK", {.cj = 10, .ck = 5, .jk = 2, .p = 17, .gb = 1}, 0, 5},
        {"B4 by JK", {.cj = 10, .ck = 2, .jk = 5, .p = 17, .euc = 1}, 1, 1},
        {"B4 by fc", {.cj = 10, .p = 10, .fc = 2, .fj = 1, .big5 = 1}, 0, 4},
        {"B4 by fj", {.cj = 10, .p = 10, .fc = 1, .fj = 2, .sjs = 1}, 1, 0},
        {"B4 by C alone", {.c = 1, .cj = 10, .p = 11}, 0, 18},
        {"B4 by J alone", {.j = 1, .cj = 10, .p = 11, .euc = 1}, 1, 1},
        {"B4 none", {.c = 1, .j = 1, .cj = 10, .p = 12}, 7, 18},
        {"B5", {.cj = 1, .cjk = 200, .p = 201, .fc = 1, .fj = 3, .euc = 2}, 1, 1},
        {"B5 none", {.cj = 1, .cjk = 200, .p = 201}, 7, 18},
        {"B6 by CJ", {.cj = 5, .ck = 10, .jk = 2, .p = 17, .big5 = 1}, 0, 4},
        {"B6 by JK", {.cj = 2, .ck = 10, .jk = 5, .p = 17}, 2, 9},
        {"B6 by fc", {.ck = 10, .p = 10, .fc = 2, .fk = 1, .gb = 1}, 0, 5},
        {"B6 by fk", {.high = 3, .ck = 10, .p = 10, .fk = 2, .ksc = 1}, 2, 11},
        {"B6 by C alone", {.c = 1, .ck = 10, .p = 11}, 0, 18},
        {"B6 by K alone", {.k = 1, .ck = 10, .p = 11}, 2, 9},
        {"B6 none", {.c = 1, .k = 1, .ck = 10, .p = 12}, 7, 18},
        {"B7", {.ck = 1, .cjk = 200, .p = 201, .fc = 1, .fk = 2}, 2, 9},
        {"B8 by CJ", {.cj = 5, .ck = 2, .jk = 10, .p = 17, .euc = 1}, 1, 1},
        {"B8 by CK", {.cj = 2, .ck = 5, .jk = 10, .p = 17}, 2, 9},
        {"B8 by J alone, before the frequent marks", {.j = 1, .jk = 10, .p = 11, .fk = 2}, 1, 18},
        {"B8 by K alone", {.k = 1, .jk = 10, .p = 11}, 2, 9},
        {"B8 by fj", {.jk = 10, .p = 10, .fj = 2}, 1, 18},
        {"B8 by fk", {.jk = 10, .p = 10, .fk = 2}, 2, 9},
        {"B8 none", {.jk = 10, .p = 10}, 7, 18},
        {"B9", {.jk = 1, .cjk = 200, .p = 201, .fj = 2, .fk = 1, .sjs = 1}, 1, 0},
        {"B10", {.c = 1, .j = 1, .cjk = 18, .p = 20, .fc = 5, .gb = 1}, 0, 5},
        {"B11", {.c = 1, .j = 1, .cjk = 18, .p = 20, .fj = 5, .euc = 1}, 1, 1},
        {"B12", {.c = 1, .j = 1, .cjk = 18, .p = 20, .fk = 5}, 2, 9},
        {"B10 needs a tenth", {.c = 1, .j = 1, .cjk = 98, .p = 100, .fc = 9}, 7, 18},
        {"B13", {.cj = 5, .ck = 5, .p = 10}, 0, 18},
        {"B14", {.ck = 5, .jk = 5, .p = 10}, 2, 9},
        {"B15", {.cj = 5, .jk = 5, .p = 10}, 1, 18},
        {"B16", {.c = 1, .j = 1, .p = 2}, 7, 18},
        // Encoding choices that turn to Japanese.
        {"Chinese with EUC-JP hiragana", {.c = 10, .cjk = 10, .p = 20, .hira = 1, .fc = 1, .gb = 2, .big5 = 1, .euc = 3},
         1, 1},
        {"Korean with EUC-JP hiragana", {.k = 10, .cjk = 10, .p = 20, .hira = 1, .fk = 1, .euc = 3, .ksc = 2}, 1, 1},
        {"Korean with Shift-JIS pairs", {.k = 10, .p = 10, .fk = 1, .sjs = 3, .ksc = 1}, 1, 0},
        {"Japanese with equal counts", {.j = 10, .p = 10, .fj = 1, .euc = 2, .sjs = 2}, 1, 18},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.rule);
        // Reset for each case, because an undecided encoding is left untouched and the value of
        // the previous case would otherwise show through.
        int32_t encoding = 18;
        EXPECT_EQ(decide_lang_cjk_counts(&encoding, &c.counts), c.language);
        EXPECT_EQ(encoding, c.encoding);
    }
}

// Zero units are dropped, so the string can be shorter than the vector. The caller frees the
// result with free_d_ustring.
d_ustring *ustring_of(const std::vector<uint16_t> &units)
{
    d_ustring *s = init_d_ustring(static_cast<uint32_t>(units.size() + 1));
    for (uint16_t unit : units)
        if (unit != 0)
            d_ustring_add_char(s, unit);
    return s;
}

// Owns a static escape table built from dictionary text. The hash is only a stepping stone and is
// freed as soon as the static table exists. Copying is deleted because two owners would free the
// same table.
struct Escapes {
    static_hash_string *table = nullptr;
    explicit Escapes(const char *text)
    {
        hash_string *hash = init_hash_string(CJK_ESCAPE_HASH_SIZE, 0);
        read_hash_escstr_bytes(hash, text, strlen(text), "escapes");
        table = hash_string_to_static_hash_string(hash);
        free_hash_string(hash);
    }
    ~Escapes() { free_static_hash_string(table); }
    Escapes(const Escapes &) = delete;
    Escapes &operator=(const Escapes &) = delete;
};

// Takes over the tables it is given and frees them on leaving the scope, also when an ASSERT ends
// the test early.
struct Tables {
    cjk_langmap_tab *t;
    explicit Tables(cjk_langmap_tab *tables) : t(tables) {}
    ~Tables() { rm_cjk_langmaptab(t); }
    Tables(const Tables &) = delete;
    Tables &operator=(const Tables &) = delete;
};

// Runs get_lang on a temporary string. The encoding is set to -1 first, so a result left over from
// an earlier call cannot satisfy the check that follows.
int32_t detect(int32_t *encoding, const std::vector<uint16_t> &units, const cjk_langmap_tab *tables,
               const static_hash_string *escapes)
{
    d_ustring *text = ustring_of(units);
    *encoding = -1;
    const int32_t language = get_lang(encoding, text, tables, escapes, 0);
    free_d_ustring(text);
    return language;
}

TEST(CjkDetect, ReadsUcs2TextAfterAByteOrderMark)
{
    Tables tables(init_cjk_langmap_tab());
    ASSERT_NE(tables.t, nullptr);
    // The mark comes first, then the given numbers of hiragana from U+3042 on, of ideographs two
    // code points apart, and of the letter a.
    auto text = [](uint16_t kana, uint16_t ideographs, uint16_t ascii) {
        std::vector<uint16_t> units = {0xFEFF};
        for (uint16_t i = 0; i < kana; i++)
            units.push_back(static_cast<uint16_t>(0x3042 + i));
        for (uint16_t i = 0; i < ideographs; i++)
            units.push_back(static_cast<uint16_t>(0x4E01 + 2 * i));   // none of the frequent thirty
        for (uint16_t i = 0; i < ascii; i++)
            units.push_back('a');
        return units;
    };
    int32_t encoding = 0;
    // 20 kana among 99 units after the mark are enough for Japanese. With 5 among 99 the next call
    // stays undecided, so the share needed lies between the two.
    EXPECT_EQ(detect(&encoding, text(20, 79, 0), tables.t, nullptr), 1);
    EXPECT_EQ(encoding, 3);
    EXPECT_EQ(detect(&encoding, text(5, 94, 0), tables.t, nullptr), 7);
    EXPECT_EQ(encoding, 17);
    EXPECT_EQ(detect(&encoding, text(5, 94, 300), tables.t, nullptr), 7);   // ASCII units do not count
    EXPECT_EQ(encoding, 17);
    // Hangul, the frequent Chinese characters, and the gap U+D601-U+D6FF that counts as neither.
    const std::vector<uint16_t> korean = {0xFEFF, 0xAC00, 0xB098, 0xD7A3};
    // The sample holds the first and the last precomposed Hangul syllable, U+AC00 and U+D7A3, the
    // latter beyond the gap tested below.
    EXPECT_EQ(detect(&encoding, korean, tables.t, nullptr), 2);
    EXPECT_EQ(encoding, 12);
    const std::vector<uint16_t> chinese = {0xFEFF, 0x7684, 0x4E00, 0x662F};
    EXPECT_EQ(detect(&encoding, chinese, tables.t, nullptr), 0);
    EXPECT_EQ(encoding, 8);
    const std::vector<uint16_t> gap = {0xFEFF, 0xD601, 0xD650, 0xD6FF};
    EXPECT_EQ(detect(&encoding, gap, tables.t, nullptr), 7);
    EXPECT_EQ(encoding, 17);
    // Half-width katakana count, U+FF64 does not; 0xFFFF ends the text.
    const uint16_t units[] = {0xFF71, 0xFF64, 0xFF64, 0xFFFF, 0xAC00, 0xAC01};
    // One katakana decides although two Hangul units follow the 0xFFFF; had the scan run past it,
    // they would outnumber the katakana.
    EXPECT_EQ(find_lang_of_unicode(&encoding, units, 6), 1);
    EXPECT_EQ(encoding, 3);
    EXPECT_EQ(find_lang_of_unicode(&encoding, units + 3, 3), 7);   // empty
    // Neighbouring code points show that the lookup is by exact character, not by range.
    EXPECT_EQ(check_freq_c_uni(0x8981), 1);
    EXPECT_EQ(check_freq_c_uni(0x8982), 0);
}

// The language stays 7 even when a key matches: an escape sequence names only the encoding. The
// pair tables are empty, so nothing but the escapes can give 2, 6 or 9, and a text without a match
// ends at 13.
TEST(CjkDetect, EscapeSequencesDecideBeforeThePairs)
{
    Escapes escapes(cjk_test::escape_file());
    const cjk_langmap_tab *tables = nullptr;
    Tables empty(init_cjk_langmap_tab());
    tables = empty.t;
    struct Case {
        std::string bytes;
        int32_t language;
        int32_t encoding;
    };
    // A failed match at unit 0 resumes at unit 4. In the case starting with two ESC units, that is
    // the letter a, so the key at unit 1 is missed and 13 results. In the case with x, y and a
    // space after the first ESC, unit 4 is the second ESC, and its key gives 2.
    const Case cases[] = {
        {"\xB0\xA1 \x1B$B$3$l\x1B(B", 7, 2},
        {"\x1B$)Cabc", 7, 9},             // a three-byte key
        {"x\x1B$)A", 7, 6},
        {"\x1B$", 7, 13},                 // no key fits before the end
        {"\x1B\x1B$Bab", 7, 13},          // the scan resumes four units on, past the second ESC
        {"\x1Bxy \x1B$B", 7, 2},
        {"plain ascii", 7, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        int32_t encoding = -1;
        EXPECT_EQ(detect(&encoding, cjk_test::units_of_bytes(c.bytes), tables, escapes.table), c.language);
        EXPECT_EQ(encoding, c.encoding);
    }
}

TEST(CjkDetect, CountsPairsOverTheTables)
{
    Tables tables(init_cjk_langmap_tab());
    ASSERT_NE(tables.t, nullptr);
    // The expected counts below show how cells are read: pair language 3 counts as cj and 2 as k,
    // a frequent mark of 1 as fj, Japanese encoding 1 as euc and Korean encoding 10 as ksx.
    tables.t->lang_of_pair[0xA4][0xA2] = 3;
    tables.t->japanese_encoding[0xA4][0xA2] = 1;
    tables.t->lang_of_pair[0xB0][0x20] = 2;
    // This cell lets a lead byte at the very end be counted, paired with the terminating 0.
    tables.t->lang_of_pair[0xB0][0x00] = 2;
    tables.t->frequent_lang_of_pair[0x88][0x9F] = 1;
    tables.t->korean_encoding[0x88][0x9F] = 10;
    cjk_pair_counts n;
    // a, EUC-JP hiragana, a space, a lead byte with a space, 0x889F, a lead byte at the end.
    const std::vector<uint16_t> units = cjk_test::units_of_bytes("a\xA4\xA2 \xB0 \x88\x9F\xB0");
    count_pairs_cjk(&n, units.data(), static_cast<uint32_t>(units.size()), tables.t);
    // The text has nine bytes, and the 0 after the last lead byte makes ten: two single characters
    // and four pairs of two.
    EXPECT_EQ(n.total, 10u);
    EXPECT_EQ(n.one, 2u + 2 + 2 + 2);   // a, space; A4 A2; B0 and its space; B0 and the 0
    EXPECT_EQ(n.space1, 1u);
    EXPECT_EQ(n.space2, 1u);
    EXPECT_EQ(n.high, 1u);
    EXPECT_EQ(n.cj, 1u);
    EXPECT_EQ(n.k, 2u);   // the last lead byte paired with the terminating 0
    // 0x889F has a frequent mark but no pair language, so it is missing here and only the other
    // three pairs count.
    EXPECT_EQ(n.p, 3u);
    EXPECT_EQ(n.hira, 1u);
    EXPECT_EQ(n.euc, 1u);
    EXPECT_EQ(n.fj, 1u);
    EXPECT_EQ(n.ksx, 1u);
    // A UCS-2 text read without its mark has no cells past one byte: nothing is known.
    const uint16_t wide[] = {0x3042, 0xA4A2, 0};
    // The same counters are used again: p falls from 3 to 0 and total from 10 to 2, so each call
    // starts afresh.
    count_pairs_cjk(&n, wide, 3, tables.t);
    EXPECT_EQ(n.p, 0u);
    EXPECT_EQ(n.total, 2u);
}

TEST(CjkDetect, EqualEncodingCountsFallBackToUnicodeRanges)
{
    Tables tables(init_cjk_langmap_tab());
    ASSERT_NE(tables.t, nullptr);
    for (uint32_t second : {0xA1u, 0xA2u}) {
        tables.t->lang_of_pair[0xB0][second] = 1;
        tables.t->frequent_lang_of_pair[0xB0][second] = 1;
    }
    // The two pairs get different Japanese encodings, so a text with one of each ties euc 1
    // against sjs 1.
    tables.t->japanese_encoding[0xB0][0xA1] = 1;
    tables.t->japanese_encoding[0xB0][0xA2] = 0;
    int32_t encoding = 0;
    // The tie leaves no encoding, and the Unicode ranges are tried on the byte values. These match
    // no language, so even the Japanese verdict of the pairs is replaced by 7.
    EXPECT_EQ(detect(&encoding, cjk_test::units_of_bytes("\xB0\xA1\xB0\xA2"), tables.t, nullptr), 7);
    EXPECT_EQ(encoding, 17);
    // Repeating the first pair gives euc 2 against 0, and the pair verdict stands.
    EXPECT_EQ(detect(&encoding, cjk_test::units_of_bytes("\xB0\xA1\xB0\xA1"), tables.t, nullptr), 1);
    EXPECT_EQ(encoding, 1);
}

TEST(CjkDetect, VerbosityOneListsTheStatistics)
{
    Tables tables(init_cjk_langmap_tab());
    ASSERT_NE(tables.t, nullptr);
    d_ustring *text = ustring_of(cjk_test::units_of_bytes("a b"));
    FILE *out = tmpfile();
    int32_t encoding = 18;
    // The listing is compared byte for byte, so any change to its wording or spacing has to be
    // made here too.
    EXPECT_EQ(find_lang_with_charmap(&encoding, text, tables.t, 1, out), 7);
    EXPECT_EQ(encoding, 13);
    EXPECT_EQ(qv_test::bytes_of_stream(out), "\nTOTAL CHARACTERS --- 3\n2-byte character pairs 0\n"
                                              "   consisting of 0 1-byte characters\n   space letters 0\n\n"
                                              "1-byte characters      3\n   space letters 1\n\n"
                                              "c0 j0 k0 cj0 ck0 jk0 cjk0\nfc0 fj0 fk0\n"
                                              "cgb0 cbig0 jeuc0 jsjs0 kksc0 kksx0\nhiragana0\n");
    fclose(out);
    // A new stream, so that the first listing cannot be read back; verbosity 2 must write nothing
    // to it.
    out = tmpfile();
    EXPECT_EQ(find_lang_with_charmap(&encoding, text, tables.t, 2, out), 7);
    EXPECT_EQ(qv_test::bytes_of_stream(out), "");
    fclose(out);
    free_d_ustring(text);
}

TEST(CjkDetect, ImageRowsLeftOutReadAsUnknown)
{
    Tables full(init_cjk_langmap_tab());
    ASSERT_NE(full.t, nullptr);
    full.t->lang_of_pair[0x88][0x9F] = 1;
    full.t->frequent_lang_of_pair[0x88][0x9F] = 1;
    full.t->japanese_encoding[0x88][0x9F] = 0;
    // A shallow copy that borrows every table from full, so it is never freed itself and must not
    // outlive full.
    cjk_langmap_tab sparse = *full.t;
    int32_t *rows[256];
    memcpy(rows, full.t->lang_of_pair, sizeof rows);
    rows[0x88] = nullptr;
    // Only the pair languages lose row 0x88; the frequent marks and encodings keep theirs. Both
    // pairs of the text then have no known language, yet fj still reaches 2 and sjs settles the
    // encoding.
    sparse.lang_of_pair = rows;
    int32_t encoding = 0;
    const auto units = cjk_test::units_of_bytes("\x88\x9F\x88\x9F");
    EXPECT_EQ(detect(&encoding, units, full.t, nullptr), 1);
    EXPECT_EQ(encoding, 0);
    EXPECT_EQ(detect(&encoding, units, &sparse, nullptr), 1);   // rule A: only the frequent marks
    EXPECT_EQ(encoding, 0);
}

// Texts in each encoding, detected over tables enumerated from iconv.
TEST(CjkDetect, DetectsTextsConvertedWithIconv)
{
    Tables tables(load_cjk_langmaptab(cjk_test::full_table_dir().c_str()));
    ASSERT_NE(tables.t, nullptr);
    hash_string *hash = load_jpencdct_tab(cjk_test::full_table_dir().c_str());
    static_hash_string *escapes = hash_string_to_static_hash_string(hash);
    free_hash_string(hash);
    struct Case {
        const char *utf8;
        const char *encoding;
        int32_t language;
        int32_t code;
    };
    // Shift-JIS carries no escape sequence, so its text goes through the pair tables and gets a
    // language. The two ISO-2022 texts are settled by their escapes, hence language 7 with a known
    // encoding.
    const Case cases[] = {
        {"これはテストです。カタカナとひらがなの文章をシフトジスで書きました。", "SHIFT_JIS", 1, 0},
        {"これはテストです。日本語の文章をジスで書きました。", "ISO-2022-JP", 7, 2},
        {"한국어 문장입니다. 이것은 시험입니다.", "ISO-2022-KR", 7, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        bool ok = false;
        const std::string bytes = cjk_test::convert(c.utf8, "UTF-8", c.encoding, &ok);
        // A failed conversion stops the test here, since detecting a broken text would say nothing
        // about the tables.
        ASSERT_TRUE(ok);
        int32_t code = -1;
        EXPECT_EQ(detect(&code, cjk_test::units_of_bytes(bytes), tables.t, escapes), c.language);
        EXPECT_EQ(code, c.code);
    }
    free_static_hash_string(escapes);
}

}  // namespace
