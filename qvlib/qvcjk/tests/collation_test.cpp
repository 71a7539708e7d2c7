// The collation table: built from lines of the default collation element table it keeps one-
// character entries only, builds three-level keys and orders English words at primary level
// as ICU's root collator does; its file reads back the same and refuses damaged input; the
// byte tables derived through a character map give the Unicode keys; a malformed line is
// reported with its number.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/collation/col_loc.h"
#include "qvcjk/collation/col_loc_key.h"
#include "qvcl/chmap.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

// A few dozen lines of the default table (allkeys 13.0.0): controls, blanks and punctuation,
// digits, the ASCII letters, Latin-1 letters with their expansions, three combining marks, two
// contractions and a character outside the BMP.
std::string fixture_path()
{
    return qv_test::source_path("qvlib/qvcjk/tests/testdata/collation_keys.txt");
}

col_loc *fixture_table()
{
    qv_test::ErrorRecorder errors;
    col_loc *record = build_from_unitab_col_loc(fixture_path().c_str());
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    return record;
}

col_loc *table_of_text(const std::string &text)
{
    return qv_test::read_from_bytes(text, [](FILE *f) { return read_unitab_col_loc(f, "table.txt"); });
}

std::vector<int32_t> key_of(const std::u16string &text, const col_loc *record)
{
    dl_tab *key = init_dl_tab(4);
    const uint32_t length = get_key_uni_col_loc(key, reinterpret_cast<const uint16_t *>(text.c_str()), record);
    std::vector<int32_t> values(key->values, key->values + length + 1);
    free_dl_tab(key);
    return values;
}

std::vector<int32_t> byte_key_of(const std::string &text, const col_loc *record)
{
    dl_tab *key = init_dl_tab(4);
    const uint32_t length = get_key_col_loc(key, text.c_str(), record);
    std::vector<int32_t> values(key->values, key->values + length + 1);
    free_dl_tab(key);
    return values;
}

// The primary part of a key: its values before the first 0.
std::vector<int32_t> primary_of(const std::u16string &text, const col_loc *record)
{
    std::vector<int32_t> key = key_of(text, record);
    key.resize(static_cast<size_t>(std::find(key.begin(), key.end(), 0) - key.begin()));
    return key;
}

int compare(const std::u16string &a, const std::u16string &b, const col_loc *record)
{
    return compare_uni_col_loc(reinterpret_cast<const uint16_t *>(a.c_str()),
                               reinterpret_cast<const uint16_t *>(b.c_str()), record);
}

std::string file_bytes(const col_loc *record)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_col_loc(f, record), 1); });
}

void expect_same_table(const col_loc_tab *a, const col_loc_tab *b)
{
    EXPECT_EQ(a->entry_count, b->entry_count);
    ASSERT_EQ(a->expansion_size, b->expansion_size);
    for (uint32_t c = 0; c < COL_LOC_STORED_UNITS; c++) {
        ASSERT_EQ(get_at_dl_tab(a->element_counts, c), get_at_dl_tab(b->element_counts, c)) << c;
        ASSERT_EQ(get_at_dl_tab(a->expansion_offsets, c), get_at_dl_tab(b->expansion_offsets, c)) << c;
        for (uint32_t l = 0; l < 3; l++)
            ASSERT_EQ(get_at_dl_tab(a->weights, 3 * c + l), get_at_dl_tab(b->weights, 3 * c + l)) << c;
    }
    for (uint32_t i = 0; i < a->expansion_size; i++)
        ASSERT_EQ(get_at_dl_tab(a->expansions, i), get_at_dl_tab(b->expansions, i)) << i;
}

constexpr int32_t END = COL_LOC_KEY_END;

}  // namespace

TEST(CollationTable, TheTextKeepsOneCharacterEntriesWithTheirElements)
{
    col_loc *t = fixture_table();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->tab->entry_count, 94u);   // the lines of one four-digit code
    const col_loc_tab *tab = t->tab;
    struct unit_case {
        uint32_t unit;
        int32_t elements, primary, secondary, tertiary;
    };
    const unit_case cases[] = {
        {0x0061, 1, 0x1FA2, 0x20, 0x2}, {0x0041, 1, 0x1FA2, 0x20, 0x8},   // a, A
        {0x0020, 1, 0x0209, 0x20, 0x2},                                   // "[*" variable weight
        {0x00E9, 2, 0x2007, 0x20, 0x2},                                   // é = e + acute
        {0x00DF, 3, 0x21D2, 0x20, 0x4},                                   // ß = s s
        {0x0301, 1, 0x0000, 0x24, 0x2},                                   // combining acute
        {0x006C, 1, 0x20D6, 0x20, 0x2},   // l: the contraction "006C 00B7" leaves it alone
        {0xD400, 0, 0, 0, 0},             // "1D400" is not a BMP field
        {0x4E00, 0, 0, 0, 0},             // never listed
    };
    for (const unit_case &c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(get_at_dl_tab(tab->element_counts, c.unit), c.elements);
        EXPECT_EQ(get_at_dl_tab(tab->weights, 3 * c.unit), c.primary);
        EXPECT_EQ(get_at_dl_tab(tab->weights, 3 * c.unit + 1), c.secondary);
        EXPECT_EQ(get_at_dl_tab(tab->weights, 3 * c.unit + 2), c.tertiary);
    }
    // é's further element and both of ß's, consecutive from their offsets.
    const int32_t e_at = get_at_dl_tab(tab->expansion_offsets, 0xE9);
    EXPECT_EQ(get_at_dl_tab(tab->expansions, e_at), 0);
    EXPECT_EQ(get_at_dl_tab(tab->expansions, e_at + 1), 0x24);
    const int32_t sharp_at = get_at_dl_tab(tab->expansion_offsets, 0xDF);
    const int32_t sharp[] = {0x0000, 0x0118, 0x0004, 0x21D2, 0x0020, 0x0004};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(get_at_dl_tab(tab->expansions, sharp_at + i), sharp[i]) << i;
    EXPECT_EQ(compare_uni_col_loc_tab(), 0);
    rm_col_loc(t);
}

TEST(CollationTable, KeysHoldEachLevelsNonZeroWeightsThenZero)
{
    col_loc *t = fixture_table();
    ASSERT_NE(t, nullptr);
    struct key_case {
        const char16_t *text;
        std::vector<int32_t> key;
    };
    const key_case cases[] = {
        {u"", {0, 0, 0, END}},
        {u"a", {0x1FA2, 0, 0x20, 0, 0x2, 0, END}},
        {u"aB", {0x1FA2, 0x1FBC, 0, 0x20, 0x20, 0, 0x2, 0x8, 0, END}},
        {u"\u00E9", {0x2007, 0, 0x20, 0x24, 0, 0x2, 0x2, 0, END}},                // é expands
        {u"e\u0301", {0x2007, 0, 0x20, 0x24, 0, 0x2, 0x2, 0, END}},               // as e + acute
        {u"\u00DF", {0x21D2, 0x21D2, 0, 0x20, 0x118, 0x20, 0, 0x4, 0x4, 0x4, 0, END}},
        {u"a\u4E00\U0001D400", {0x1FA2, 0, 0x20, 0, 0x2, 0, END}},                // unlisted: nothing
    };
    for (const key_case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        EXPECT_EQ(key_of(c.text, t), c.key);
    }
    rm_col_loc(t);
}

TEST(CollationTable, WeightsAreReadWholeWhateverTheirWidth)
{
    qv_test::ErrorRecorder errors;
    col_loc *t = table_of_text("0041 ; [.12345.020.00021]\n0042 ; [*1.2.3][.0000.00000024.A]\n"
                               "0043 ; [.5F5E100.0020.0002]\n");
    ASSERT_NE(t, nullptr) << errors.last();
    EXPECT_EQ(key_of(u"AB", t), (std::vector<int32_t>{0x12345, 1, 0, 0x20, 2, 0x24, 0, 0x21, 3, 0xA, 0, END}));
    EXPECT_EQ(key_of(u"C", t), (std::vector<int32_t>{END, 0, 0x20, 0, 2, 0, END}));   // the end mark's value
    rm_col_loc(t);
}

// A stored table may hold any int32 weight, the key's end mark too: it is a weight like others.
TEST(CollationTable, AWeightEqualToTheEndMarkDoesNotEndTheKey)
{
    col_loc *t = table_of_text("0041 ; [.1000.0020.0002]\n0042 ; [.1001.0020.0002]\n");
    ASSERT_NE(t, nullptr);
    set_at_dl_tab(t->tab->weights, 3 * 0x41, END);
    EXPECT_EQ(key_of(u"AB", t), (std::vector<int32_t>{END, 0x1001, 0, 0x20, 0x20, 0, 2, 2, 0, END}));
    EXPECT_EQ(compare(u"A", u"AB", t), -1);
    EXPECT_EQ(compare(u"AB", u"A", t), 1);
    EXPECT_EQ(compare(u"AB", u"AB", t), 0);
    EXPECT_EQ(compare_col_loc("A", "AB", t), -1);
    rm_col_loc(t);
}

// Edge cases of the keys and comparisons on a table made for them.
TEST(CollationTable, EdgeCasesOfKeysAndComparisons)
{
    col_loc *t = table_of_text("0041 ; [.1000.0000.0005] # no secondary\n"
                               "0042 ; [.1001.0000.0006][.1002.0000.0007]\n"
                               "0043 ; [.0000.0000.0000]\n"
                               "0061 ; [.1000.0020.0002]\n");
    ASSERT_NE(t, nullptr);
    // Zero secondaries: primaries, 0, 0, tertiaries, 0, end.
    EXPECT_EQ(key_of(u"AB", t), (std::vector<int32_t>{0x1000, 0x1001, 0x1002, 0, 0, 5, 6, 7, 0, END}));
    struct order_case {
        const char16_t *a, *b;
        int want;
    };
    const order_case orders[] = {
        {u"AB", u"A\u4E00B", 0},   // differ only in an unlisted character
        {u"AB", u"ACB", 0},        // or in one whose weights are all 0
        {u"A", u"AB", -1},         // a prefix first
        {u"AB", u"A", 1},
        {u"A", u"a", -1},          // equal primaries: the secondary decides
        {u"aB", u"AB", 1},
        {u"", u"", 0},
        {u"", u"C", 0},
    };
    for (const order_case &c : orders) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.a) + u"|" + c.b));
        EXPECT_EQ(compare(c.a, c.b, t), c.want);
        // The walk agrees with the keys compared value by value.
        const std::vector<int32_t> ka = key_of(c.a, t), kb = key_of(c.b, t);
        EXPECT_EQ(ka < kb ? -1 : (kb < ka ? 1 : 0), c.want);
    }
    rm_col_loc(t);
}

TEST(CollationTable, EnglishWordsTakeIcusPrimaryOrder)
{
    col_loc *t = fixture_table();
    ASSERT_NE(t, nullptr);
    // ICU's root collator at primary strength on these words; "=" marks a word equal to the
    // one before it (case and accents differ only at the lower levels).
    static const char16_t *const order[] = {
        u"a", u"=A", u"\u00C6sop", u"=aesop", u"\u00C5ngstr\u00F6m", u"=angstrom", u"apple", u"=Apple",
        u"apple pie", u"applet", u"b", u"caf\u00E9", u"=cafe", u"=Cafe", u"can't", u"cant", u"=Cant", u"co-op",
        u"coop", u"=Coop", u"cooperate", u"=co\u00F6perate", u"\u00E9clair", u"=eclair", u"\u00E9lan", u"=Elan",
        u"=elan", u"fa\u00E7ade", u"=facade", u"jalape\u00F1o", u"=jalapeno", u"mull", u"M\u00FCller", u"=muller",
        u"na\u00EFve", u"=naive", u"pi\u00F1ata", u"=pinata", u"resume", u"=Resume", u"=r\u00E9sum\u00E9",
        u"=r\u00E9sume", u"se\u00F1or", u"=Se\u00F1or", u"stra\u00DFe", u"=strasse", u"\u00FCber", u"=uber",
        u"zebra", u"=Zebra", u"Zo\u00EB", u"=zoe",
    };
    std::vector<std::u16string> words;
    std::vector<bool> tied;
    for (const char16_t *w : order) {
        tied.push_back(w[0] == u'=');
        words.push_back(w[0] == u'=' ? w + 1 : w);
    }
    for (size_t i = 1; i < words.size(); i++) {
        SCOPED_TRACE(testing::PrintToString(words[i - 1] + u" | " + words[i]));
        const std::vector<int32_t> before = primary_of(words[i - 1], t), after = primary_of(words[i], t);
        if (tied[i]) {
            EXPECT_EQ(before, after);
        } else {
            EXPECT_LT(before, after);
        }
        // All three levels order every pair strictly and never against the primary order.
        const int full = compare(words[i - 1], words[i], t);
        EXPECT_NE(full, 0);
        if (!tied[i]) {
            EXPECT_EQ(full, -1);
        }
        EXPECT_EQ(compare(words[i], words[i - 1], t), -full);
    }
    rm_col_loc(t);
}

TEST(CollationTable, AMalformedLineIsReportedWithItsNumber)
{
    struct bad_case {
        const char *text;
        unsigned line;
    };
    const bad_case cases[] = {
        {"0041", 1},                                                  // no blank after the code
        {"# x\n0041 ; .1FA2.0020.0008 # no bracket\n", 2},
        {"0041 ; [.1FA2.0020.0008]\n\n0042 ; [.1FZ2.0020.0008]\n", 3},   // not hexadecimal
        {"0041 ; [.1FA2.0020\n", 1},                                  // too few weights
        {"0041 ; [.1FA2.0020.0008\n", 1},                             // no closing bracket
        {"0041 ; [.1FA2,0020,0008]\n", 1},                            // no separators
        {"0041 ; [.1FA2.0020.0008][.0000\n", 1},                      // a broken further element
        {"0041 ; [.1FA2.0020.0008]\r\n00G1 ; [.1FA2.0020.0008]\r\n", 2},
        {"@version 13.0.0\n0041 ; []\n", 2},
        {"0041 ; [.1FA2.0020.100000000]\n", 1},                      // a weight past int32
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(table_of_text(c.text), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, 0u);
        EXPECT_EQ(errors.last(), "Malformed collation line " + std::to_string(c.line) + " in table.txt\n");
    }
    // Lines that are not one-character entries are passed over, not reported.
    qv_test::ErrorRecorder errors;
    col_loc *t = table_of_text("# comment\n@implicitweights 17000..18AFF; FB00\n\n004C 00B7 ; [.20D6.0020.0008]\n"
                               "1D400 ; [.1FA2.0005.0019]\n0041 ; [.1FA2.0020.0008] # A\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(t->tab->entry_count, 1u);
    rm_col_loc(t);
    EXPECT_EQ(build_from_unitab_col_loc("/nonexistent/allkeys.txt"), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open /nonexistent/allkeys.txt.");
}

TEST(CollationTable, TheFileReadsBackTheSameTable)
{
    col_loc *t = fixture_table();
    ASSERT_NE(t, nullptr);
    const std::string bytes = file_bytes(t);
    ASSERT_EQ(bytes.size(), 4 * (4 + 5 * static_cast<size_t>(COL_LOC_STORED_UNITS) + t->tab->expansion_size));
    const int32_t head[] = {COL_LOC_FILE_TYPE, COL_LOC_TAB_TAG, static_cast<int32_t>(t->tab->entry_count),
                            static_cast<int32_t>(t->tab->expansion_size)};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4 * i), head[i]) << i;
    // 'a' (0x61): its count, then its weights after the 65535 counts.
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4 * (4 + 0x61)), 1);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4 * (4 + COL_LOC_STORED_UNITS + 3 * 0x61)), 0x1FA2);

    col_loc *back = qv_test::read_from_bytes(bytes, read_col_loc);
    ASSERT_NE(back, nullptr);
    expect_same_table(t->tab, back->tab);
    EXPECT_EQ(key_of(u"r\u00E9sum\u00E9", back), key_of(u"r\u00E9sum\u00E9", t));
    rm_col_loc(back);

    // The loader expects a file header first.
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/table.col";
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(write_file_type(out, 1, COL_LOC_FILE_TYPE), 1);
    EXPECT_EQ(write_col_loc(out, t), 1);
    fclose(out);
    col_loc *loaded = load_col_loc(path.c_str());
    ASSERT_NE(loaded, nullptr);
    expect_same_table(t->tab, loaded->tab);
    rm_col_loc(loaded);
    const std::string headless = dir.path() + "/headless.col";
    out = fopen(headless.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    EXPECT_EQ(load_col_loc(headless.c_str()), nullptr);
    EXPECT_EQ(load_col_loc((dir.path() + "/absent.col").c_str()), nullptr);
    rm_col_loc(t);
}

TEST(CollationTable, DamagedFilesAreRefused)
{
    col_loc *t = fixture_table();
    ASSERT_NE(t, nullptr);
    const std::string bytes = file_bytes(t);
    rm_col_loc(t);
    {
        // Other tags: null without a word.
        qv_test::ErrorRecorder errors;
        std::string other = bytes;
        write_int32_t_to_buffer(other.data(), 543);
        EXPECT_EQ(qv_test::read_from_bytes(other, read_col_loc), nullptr);
        other = bytes;
        write_int32_t_to_buffer(other.data() + 4, 543);
        EXPECT_EQ(qv_test::read_from_bytes(other, read_col_loc), nullptr);
        EXPECT_EQ(errors.count(), 0u);
    }
    for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, size_t{8}, size_t{11}, size_t{16}, size_t{20},
                       bytes.size() / 2, bytes.size() - 4, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_col_loc), nullptr);
        EXPECT_TRUE(errors.any_starts_with("Truncated collation table")) << errors.last();
    }
    struct corrupt_case {
        uint64_t word;   // index of the int32 changed
        int32_t value;
    };
    const uint64_t counts = 4, offsets = 4 + 4 * uint64_t{COL_LOC_STORED_UNITS};
    const corrupt_case corrupt[] = {
        {counts + 0xE9, 0x7FFFFFFF},   // é's elements run past the expansion values
        {counts + 0x61, -1},
        {offsets + 0xE9, -3},
        {offsets + 0xE9, 0x7FFFFFF0},
    };
    for (const corrupt_case &c : corrupt) {
        SCOPED_TRACE(c.word);
        std::string damaged = bytes;
        write_int32_t_to_buffer(damaged.data() + 4 * c.word, c.value);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(damaged, read_col_loc), nullptr);
        EXPECT_EQ(errors.last(), "Corrupt collation table\n");
    }
    // An expansion size beyond the bytes left is refused before anything is allocated.
    std::string huge = bytes;
    write_int32_t_to_buffer(huge.data() + 12, -1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(huge, read_col_loc), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Truncated collation table")) << errors.last();
}

TEST(CollationTable, TheWriterSurvivesEveryFailingWrite)
{
    col_loc *t = table_of_text("0041 ; [.1FA2.0020.0008]\n00E9 ; [.1FFE.0020.0002][.0000.0024.0002]\n");
    ASSERT_NE(t, nullptr);
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *s) { return write_col_loc(s, t) == 1; }, 64);
    EXPECT_EQ(bytes, file_bytes(t));
    rm_col_loc(t);
}

namespace {

// A character map holding only an ISO-8859-1 byte map of a few letters.
struct latin1_map {
    chmap *map = nullptr;
    latin1_map()
    {
        const std::string text = "0x41 0x0041\n0x42 0x0042\n0x61 0x0061\n0x62 0x0062\n0x65 0x0065\n"
                                 "0xC9 0x00C9\n0xDF 0x00DF\n0xE9 0x00E9\n0x7A 0x007A\n";
        byte_map *bytes = qv_test::read_from_bytes(text, read_txt_byte_map);
        map = static_cast<chmap *>(qv_alloc0(sizeof(chmap)));
        map->iso = static_cast<byte_map **>(qv_alloc0(2 * sizeof(byte_map *)));
        map->iso_count = 2;
        map->iso[1] = bytes;
    }
    ~latin1_map() { rm_chmap(map, 0); }
};

}  // namespace

TEST(CollationTable, ByteTablesCarryTheUnicodeElementsOfTheirBytes)
{
    col_loc *t = fixture_table();
    ASSERT_NE(t, nullptr);
    latin1_map latin1;
    col_loc *bytes = compile_iso_col_loc(t, 3, latin1.map);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->tab->entry_count, 0u);
    EXPECT_EQ(bytes->tab->expansion_size, 3u + 3u + 6u);   // é's, É's and ß's further elements
    const struct {
        const char *bytes;
        const char16_t *units;
    } same[] = {{"", u""}, {"abz", u"abz"}, {"\xE9" "b" "\xE9", u"\u00E9b\u00E9"}, {"\xDF\xC9", u"\u00DF\u00C9"}};
    for (const auto &c : same) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(byte_key_of(c.bytes, bytes), key_of(c.units, t));
    }
    // Bytes the map does not give (here 't') carry nothing.
    EXPECT_EQ(byte_key_of("t", bytes), (std::vector<int32_t>{0, 0, 0, END}));
    struct byte_order {
        const char *a, *b;
        int want;
    };
    const byte_order orders[] = {
        {"a", "b", -1},
        {"\xE9", "e", 1},      // equal first primaries: the full keys decide
        {"e", "\xC9", -1},
        {"ab", "ab", 0},
        // The first bytes' primaries decide though the rest would order the texts the other way:
        // 0x01 has no weight, so "\x01b" sorts before "a" while its key sorts after.
        {"\x01" "b", "a", -1},
        {"a", "\x01" "b", 1},
    };
    for (const byte_order &c : orders) {
        SCOPED_TRACE(std::string(c.a) + "|" + c.b);
        EXPECT_EQ(compare_col_loc(c.a, c.b, bytes), c.want);
    }
    EXPECT_GT(byte_key_of("\x01" "b", bytes), byte_key_of("a", bytes));

    qv_test::ErrorRecorder errors;
    for (int32_t encoding : {0, 1, 2, 23, 24, 58, 84, 85}) {
        SCOPED_TRACE(encoding);
        EXPECT_EQ(compile_iso_col_loc(t, encoding, latin1.map), nullptr);
        EXPECT_EQ(errors.last(), "Unknown encoding\n");
    }
    const size_t raised = errors.count();
    for (int32_t encoding : {5, 22, 25, 57, 83})   // accepted, but the map lacks their tables
        EXPECT_EQ(compile_iso_col_loc(t, encoding, latin1.map), nullptr) << encoding;
    EXPECT_EQ(errors.count(), raised);
    rm_col_loc(bytes);
    rm_col_loc(t);
}

TEST(CollationTable, AUseCountKeepsTheRecordUntilItsLastRelease)
{
    col_loc *t = table_of_text("0041 ; [.1FA2.0020.0008]\n");
    ASSERT_NE(t, nullptr);
    t->count = 1;
    rm_col_loc(t);
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(get_at_dl_tab(t->tab->weights, 3 * 0x41), 0x1FA2);
    rm_col_loc(t);
    rm_col_loc(nullptr);
    rm_col_loc_tab(nullptr);
}

// Every allocation of the text reader, the file reader, the byte tables and the keys may fail:
// each run ends in the object or in null, and the sanitizers see no leak.
TEST(CollationTable, EachFailedAllocationEndsCleanly)
{
    const std::string text = "0041 ; [.1FA2.0020.0008]\n00E9 ; [.2007.0020.0002][.0000.0024.0002]\n"
                             "00DF ; [.21D2.0020.0004][.0000.0118.0004][.21D2.0020.0004]\n";
    col_loc *table = table_of_text(text);
    ASSERT_NE(table, nullptr);
    const std::string bytes = file_bytes(table);
    latin1_map latin1;
    const std::u16string word = u"\u00DF\u00E9A\u00E9";
    const auto *units = reinterpret_cast<const uint16_t *>(word.c_str());
    const std::vector<int32_t> whole = key_of(word, table);
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::ErrorRecorder errors;
        qv_test::FailNthAllocation failing(nth);
        col_loc *built = table_of_text(text);
        col_loc *read = qv_test::read_from_bytes(bytes, read_col_loc);
        col_loc *compiled = compile_iso_col_loc(table, 3, latin1.map);
        dl_tab *key = init_dl_tab(1);
        const uint32_t length = key != nullptr ? get_key_uni_col_loc(key, units, table) : 0;
        if (length != 0) {
            EXPECT_EQ(length + 1, whole.size());
        }
        free_dl_tab(key);
        const bool failed = failing.failed();
        rm_col_loc(built);
        rm_col_loc(read);
        rm_col_loc(compiled);
        if (!failed)
            break;
    }
    rm_col_loc(table);
}
