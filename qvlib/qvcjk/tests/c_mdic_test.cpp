// The Chinese segmentation dictionary: prefix walks (shorter first, the longest chosen),
// whole-word values, the greedy segmentation, info texts, the stored body (golden bytes,
// round trips with each optional member, the reader's byte-order rules, truncated and
// corrupt bodies), the stand-alone file, and the loaders that act only on a Chinese
// dictionary tokenizer.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_lookup.h"
#include "qvcjk/chinese/c_mdic_protocol.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvcjk/u_classifier.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

using qv_cmdic::units_of;

// 中 U+4E2D, 国 U+56FD, 人 U+4EBA, 民 U+6C11, 大 U+5927, 学 U+5B66.
const std::vector<qv_cmdic::entry> kWords = {
    {"中", "12n,5v", 3},  {"中国", "ns", 40},    {"中国人", "n", 7},
    {"人民", "n", 9},     {"大学", "n", 11},     {"学", "3a,b", 2},
};

// Lossy on purpose of comparison: a unit from U+0080 up becomes '?', so expected texts must be
// ASCII. Use units16 where the exact units matter.
std::string text_of(const d_ustring *s)
{
    std::string out;
    for (uint32_t i = 0; i < s->length; i++)
        out += s->buff[i] < 0x80 ? static_cast<char>(s->buff[i]) : '?';
    return out;
}

// Takes the units by length, not up to a terminator, so a zero unit inside the string is kept in
// the comparison.
std::u16string units16(const d_ustring *s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s->buff), s->length);
}

// Info strings are stored high byte first, so 中 (U+4E2D) gives the bytes 4E 2D. The counts and
// tags around them are little-endian and come from qv_test::le32.
std::string be16(std::u16string units)
{
    std::string out;
    for (char16_t c : units) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

// Also expects the writer to return 1, so it suits only dictionaries that can be stored; the
// refusal test calls write_c_mdic itself.
std::string body_of(const c_mdic *dic)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_c_mdic(f, dic), 1); });
}

std::string fso_bytes(fso *f)
{
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_fso_stream(s, f), 1); });
}

// Null for a body the reader rejects. A dictionary it returns belongs to the caller, who gives it
// back with rm_c_mdic.
c_mdic *read_body(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_c_mdic(f); });
}

// The (length, value) pairs of every prefix of text.
std::vector<std::pair<int32_t, int32_t>> prefixes(const std::string &text, const c_mdic *dic)
{
    dl_tab *lengths = init_dl_tab(2);
    dl_tab *values = init_dl_tab(2);
    const std::vector<uint16_t> u = units_of(text);
    const uint32_t k = prefixes_in_num_fso_fast(lengths, u.data(), dic, values);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (uint32_t i = 0; i < k; i++)
        out.emplace_back(get_at_dl_tab(lengths, i), get_at_dl_tab(values, i));
    // The walk over the bare automaton must find as many prefixes as the one over the dictionary.
    // It is handed the same two tables, so the pairs are copied to out before it runs.
    EXPECT_EQ(k, prefixes_in_num_fso(lengths, u.data(), dic->words, values));
    free_dl_tab(lengths);
    free_dl_tab(values);
    return out;
}

std::string rendered(int32_t value, const c_mdic *dic)
{
    d_ustring *out = init_d_ustring(4);
    get_wddicinfo_c_state_ustring(out, nullptr, value, dic);
    // The length does not count the terminator, which must still be there after the text has been
    // built.
    EXPECT_EQ(out->buff[out->length], 0);
    std::string text = text_of(out);
    free_d_ustring(out);
    return text;
}

// What the look-ups answer, to compare a dictionary with its copy read back.
std::string answers(const c_mdic *dic)
{
    // With kWords the result is "1:n v 2:ns 3:n | 1:a b | | | ". The last two texts give nothing:
    // 大 is only the start of 大学, and no word starts with x. The bar keeps the answers of
    // neighbouring texts apart.
    std::string out;
    for (const char *t : {"中国人民大学", "学中", "大", "x中"}) {
        for (auto [length, value] : prefixes(t, dic))
            out += std::to_string(length) + ":" + rendered(value, dic) + " ";
        out += "| ";
    }
    return out;
}

// The kinds are registered once for the suite, while each test gets its own dictionary. A test may
// therefore attach members to dic or change its use count, as long as one use is left for TearDown
// to give back.
class CMdicTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvcjk_kinds(), 1);
    }
    void SetUp() override
    {
        dic = qv_cmdic::make_c_mdic(kWords);
        ASSERT_NE(dic, nullptr);
    }
    void TearDown() override { rm_c_mdic(dic, dic->owner); }

    // Only for words of the dictionary: the longest prefix must be the whole word. units_of
    // appends a zero unit, hence size() - 1; 中国 has three units and must match with length 2.
    int32_t value_of(const char *word)
    {
        int32_t v = -1;
        const std::vector<uint16_t> u = units_of(word);
        EXPECT_EQ(c_longest_prefixes_ustring_fso(u.data(), dic, &v), u.size() - 1) << word;
        return v;
    }

    c_mdic *dic = nullptr;
};

// ------------------------------------------------------------------ walks

TEST_F(CMdicTest, PrefixesComeShorterFirstAndTheLongestIsChosen)
{
    const int32_t zhong = value_of("中"), zhongguo = value_of("中国"), zhongguoren = value_of("中国人");
    // 中国人民 is not a word itself: no transition leads on from 中国人 by 民, so the walk ends with three
    // pairs.
    EXPECT_EQ(prefixes("中国人民", dic), (std::vector<std::pair<int32_t, int32_t>>{
                                             {1, zhong}, {2, zhongguo}, {3, zhongguoren}}));
    int32_t v = -1;
    // The vector returned by units_of is a temporary that lives until the end of this full
    // expression, so its data() pointer holds for the call but must not be stored for later use.
    EXPECT_EQ(c_longest_prefixes_ustring_fso(units_of("中国人民").data(), dic, &v), 3u);
    EXPECT_EQ(v, zhongguoren);
    // Entry values are info index + 2, one string per distinct annotation.
    EXPECT_EQ(zhong, 2);
    EXPECT_EQ(zhongguo, 3);
    EXPECT_EQ(zhongguoren, 4);
    // 人民 and 中国人 are both annotated n. They share the third info string, index 2, so both have the
    // value 2 + 2 = 4.
    EXPECT_EQ(value_of("人民"), 4);
}

TEST_F(CMdicTest, ATextWithoutTransitionHasNoPrefix)
{
    // 民 and 国 occur in words but start none, so the walk fails at the first unit, as it does for x
    // and for the terminator of the empty text.
    for (const char *text : {"民中", "x", "", "国"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(prefixes(text, dic).empty());
        // A value no entry has, to show that a miss does not write the output. Callers have to
        // test the returned length before they use the value.
        int32_t v = -7;
        EXPECT_EQ(c_longest_prefixes_ustring_fso(units_of(text).data(), dic, &v), 0u);
        EXPECT_EQ(v, -7);   // untouched
    }
}

TEST_F(CMdicTest, WholeWordValuesAreTheFinalValueMinusOne)
{
    // The walks give 中国 the value 3 and 中 the value 2; the whole-word look-up gives 2 and 1. That
    // leaves 0 free to mean that the text is no word.
    EXPECT_EQ(lookup_fso_entry(units_of("中国").data(), dic->words), 2);
    EXPECT_EQ(lookup_fso_entry(units_of("中").data(), dic->words), 1);
    EXPECT_EQ(lookup_fso_entry(units_of("人").data(), dic->words), 0);       // inner state, value 0
    EXPECT_EQ(lookup_fso_entry(units_of("中国人民").data(), dic->words), 0); // walk stops
    EXPECT_EQ(lookup_fso_entry(units_of("").data(), dic->words), 0);
    // A null automaton answers like an unknown word. This matters for freq_fso, which stays null
    // in a dictionary without frequencies.
    EXPECT_EQ(lookup_fso_entry(units_of("中").data(), nullptr), 0);
}

TEST_F(CMdicTest, TheFrequencyAutomatonAndListGiveEachWordsFrequency)
{
    c_mdic *f = qv_cmdic::make_c_mdic(kWords, {.freq_list = true, .freq_automaton = true});
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->freq, nullptr);
    ASSERT_NE(f->freq_fso, nullptr);
    for (const qv_cmdic::entry &e : kWords) {
        SCOPED_TRACE(e.word);
        // The look-up subtracts one here too, so a frequency of 40 is held in the automaton as 41,
        // and the caller gets the frequency itself.
        EXPECT_EQ(lookup_fso_entry(units_of(e.word).data(), f->freq_fso), static_cast<int32_t>(e.freq));
        EXPECT_EQ(lookup_num_entry_u_classifier(units_of(e.word).data(), '/', f->freq), e.freq);
    }
    EXPECT_EQ(lookup_fso_entry(units_of("国").data(), f->freq_fso), 0);
    rm_c_mdic(f, f->owner);
}

TEST_F(CMdicTest, ManyWordsAgreeWithABruteForceReference)
{
    // Words over a few characters, so that they share prefixes heavily; a word's info is
    // one of a handful of annotations.
    const char *letters[] = {"中", "国", "人", "民", "大", "学"};
    const char *annotations[] = {"n", "v", "ns", "12a,3b", "nr"};
    // The fixed seed gives the same words and the same text on each run, so a failing position can
    // be reproduced.
    std::mt19937 random(11);
    std::vector<qv_cmdic::entry> entries;
    std::map<std::u16string, std::string> reference;   // word -> info
    for (int i = 0; i < 3000; i++) {
        std::string word;
        // Lengths run from 1 to 5. About 600 of the 3000 draws are a single letter out of six, so
        // repeated words with different infos are common and the rule for duplicates is really
        // exercised.
        const int length = 1 + static_cast<int>(random() % 5);
        for (int k = 0; k < length; k++)
            word += letters[random() % 6];
        const std::string info = annotations[random() % 5];
        entries.push_back({word, info, static_cast<uint32_t>(i)});
        // emplace leaves an existing key alone. Assigning through the index operator would keep
        // the last info instead, and the reference would then disagree with the dictionary.
        reference.emplace(qv_cmdic::ucs2_of(word), info);   // the first entry of a word stands
    }
    c_mdic *big = qv_cmdic::make_c_mdic(entries, {.freq_automaton = true});
    ASSERT_NE(big, nullptr);
    std::string text;
    for (int k = 0; k < 400; k++)
        text += letters[random() % 6];
    const std::vector<uint16_t> units = units_of(text);
    dl_tab *lengths = init_dl_tab(1);
    dl_tab *values = init_dl_tab(1);
    d_ustring *info = init_d_ustring(1);
    // units holds 400 characters and the terminator, so i runs over the characters alone.
    for (size_t i = 0; i + 1 < units.size(); i++) {
        std::vector<std::pair<int32_t, std::string>> want;
        // The range ends before index i + l, so with i + l < units.size() the terminator is never
        // part of a candidate. Growing l yields the matches shorter first, the order the walk must
        // have.
        for (size_t l = 1; i + l < units.size(); l++) {
            auto it = reference.find(std::u16string(units.begin() + i, units.begin() + i + l));
            if (it != reference.end())
                want.emplace_back(static_cast<int32_t>(l), it->second);
        }
        const uint32_t k = prefixes_in_num_fso_fast(lengths, units.data() + i, big, values);
        // Asserted rather than expected, because the loop below indexes want by j up to k.
        ASSERT_EQ(k, want.size()) << i;
        for (uint32_t j = 0; j < k; j++) {
            EXPECT_EQ(get_at_dl_tab(lengths, j), want[j].first);
            // The reference knows annotations, not info indices, so the value is turned back into
            // its stored string before the comparison.
            get_token_info_by_type_c_mdic(info, get_at_dl_tab(values, j), big);
            EXPECT_EQ(text_of(info), want[j].second);
        }
    }
    // The greedy cut takes the reference's longest word at each step.
    dl_tab *out = init_dl_tab(1);
    const uint32_t n = c_segment_ustring(out, units.data(), big);
    // All six letters lie at or above U+4E00, so the rule that joins lower characters into one run
    // plays no part. Each segment is a longest word or a single character.
    size_t at = 0;
    for (uint32_t j = 0; j < n; j++) {
        // Stays 0 when no word starts at this position; the cut must then be one character long,
        // or the segmentation could not advance.
        size_t longest = 0;
        for (size_t l = 1; at + l < units.size(); l++)
            if (reference.count(std::u16string(units.begin() + at, units.begin() + at + l)) != 0)
                longest = l;
        EXPECT_EQ(get_at_dl_tab(out, 2 * j), static_cast<int32_t>(longest == 0 ? 1 : longest));
        // The output holds (length, value) pairs, so segment j has its length at 2 * j. Adding the
        // lengths up keeps the reference at the position where the next cut starts.
        at += static_cast<size_t>(get_at_dl_tab(out, 2 * j));
    }
    // The segments cover the text without a gap or overlap and leave out the terminator: the
    // lengths add up to 400.
    EXPECT_EQ(at, units.size() - 1);
    free_dl_tab(out);
    free_d_ustring(info);
    free_dl_tab(lengths);
    free_dl_tab(values);
    rm_c_mdic(big, big->owner);
}

// ------------------------------------------------------------------ greedy segmentation

TEST_F(CMdicTest, GreedySegmentsTakeTheLongestPrefixOrOneCharacter)
{
    struct Case {
        const char *text;
        std::vector<int32_t> want;   // (length, value) pairs
    };
    const int32_t n = value_of("中国人"), ns = value_of("中国");
    // In 中国人民大学 the cut takes 中国人 (3, n), then 民, which starts no word (1, 0), then 大学 (2, n). It
    // never goes back to split the text as 中国 and 人民, though both are words. In the mixed text,
    // the four units "ab 1" form one segment of value 0.
    const Case cases[] = {
        {"", {}},
        {"民", {1, 0}},                                     // no transition: one character, value 0
        {"中国人民大学", {3, n, 1, 0, 2, n}},
        {"ab 1中国x", {4, 0, 2, ns, 1, 0}},                  // runs below U+4E00 are one segment
        {"中国。中", {2, ns, 1, 0, 1, value_of("中")}},      // U+3002 counts as non-Chinese
    };
    dl_tab *out = init_dl_tab(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t k = c_segment_ustring(out, units_of(c.text).data(), dic);
        // k counts segments and the table holds two numbers for each. The assertion also keeps the
        // index into c.want in range.
        ASSERT_EQ(2 * k, c.want.size());
        for (uint32_t i = 0; i < 2 * k; i++)
            EXPECT_EQ(get_at_dl_tab(out, i), c.want[i]) << i;
    }
    free_dl_tab(out);
}

// ------------------------------------------------------------------ infos

TEST_F(CMdicTest, InfoTextsRenderCodesAndInfoItems)
{
    // kWords has four distinct annotations, so the entry values are 2 to 5. The value 1 lies below
    // the first entry and 1000 beyond the last; like -5 they render as an empty text. The value 0
    // gives UNKN, which is not the UNKNOWN of CJK_SEG_UNKNOWN.
    const struct {
        int32_t value;
        const char *want;
    } cases[] = {
        {value_of("中"), "n v"},          // 12n,5v
        {value_of("学"), "a b"},          // 3a,b
        {value_of("中国"), "ns"},
        {0, "UNKN"},
        {CJK_SEG_ASCII, "ASCII"},
        {CJK_SEG_FULL_LATIN, "ASCII"},
        {CJK_SEG_KATAKANA, "KATAKANA"},
        {CJK_SEG_HIRAGANA, "HIRAGANA"},
        {CJK_SEG_UNKNOWN, "UNKNOWN"},
        {CJK_SEG_NUM, "NUM"},
        {1, ""},
        {1000, ""},                       // names no string
        {-5, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(rendered(c.value, dic), c.want);
    }
}

TEST_F(CMdicTest, InfoItemsSplitAtCommasAndNewlines)
{
    // Digits at the start of an item are dropped, a comma gives one space unless it is the first
    // unit, and a newline gives nothing but starts a new item. So "1a,2b,3c" becomes "a b c",
    // "\n7y" becomes "y", and of the two commas in ",," only the second leaves a space.
    const struct {
        std::u16string info;
        const char *want;
    } cases[] = {
        {u"12n,5v", "n v"}, {u"3a,b\n", "a b"}, {u",x", "x"}, {u"\n7y", "y"}, {u"n,", "n "},
        {u"123", ""},       {u"a\nb", "ab"},    {u",,", " "}, {u"1a,2b,3c", "a b c"},
    };
    for (const auto &c : cases) {
        d_ustring *s = init_d_ustring(10);
        strncpy_d_ustring(s, reinterpret_cast<const uint16_t *>(c.info.data()), static_cast<uint32_t>(c.info.size()));
        // Rendering needs the info strings alone, so the dictionary is built without an automaton.
        // The string passed in stays the test's own and is freed separately below.
        c_mdic *one = build_c_mdic(nullptr, &s, 1);
        ASSERT_NE(one, nullptr);
        // The first entry value names the info string at index 0, the only one here.
        EXPECT_EQ(rendered(C_MDIC_FIRST_ENTRY, one), c.want) << c.want;
        rm_c_mdic(one, 0);
        free_d_ustring(s);
    }
}

TEST_F(CMdicTest, TokenInfosCopyTheInfoStringOfTheLongestPrefix)
{
    d_ustring *out = init_d_ustring(2);
    // Leftover text shows that each call replaces the content; on a miss the result is 0 and the
    // string is emptied, not left as it was.
    strcpy_ascii_d_ustring(out, "stale");
    EXPECT_EQ(get_token_info_c_mdic(out, units_of("中国人民").data(), dic), 1);
    EXPECT_EQ(text_of(out), "n");
    EXPECT_EQ(get_token_info_c_mdic(out, units_of("民").data(), dic), 0);
    EXPECT_EQ(out->length, 0u);
    EXPECT_EQ(get_token_info_by_type_c_mdic(out, value_of("中"), dic), 1);
    // This is the stored annotation with its digits and comma; the rendered text of the same value
    // is "n v".
    EXPECT_EQ(text_of(out), "12n,5v");
    EXPECT_EQ(get_token_info_by_type_c_mdic(out, 0, dic), 0);
    EXPECT_EQ(out->length, 0u);
    // The segment codes name kinds of text, not info strings, so there is nothing to copy.
    EXPECT_EQ(get_token_info_by_type_c_mdic(out, CJK_SEG_ASCII, dic), 0);
    free_d_ustring(out);
}

TEST_F(CMdicTest, TheDumpListsEveryStateWithItsTransitions)
{
    c_mdic *one = qv_cmdic::make_c_mdic({{"中国", "n"}});
    ASSERT_NE(one, nullptr);
    const std::string dump = qv_test::bytes_written_by([&](FILE *f) { display_dicchinese_fso(f, one->words); });
    // Each line is [state,value] with the transitions as hexadecimal units and target states.
    // State 2 ends 中国 and has the value 2, info index 0 plus 2; the two states before it are not
    // final and show 0.
    EXPECT_EQ(dump, "[0,0]:- 4e2d -> 1,\n[1,0]:- 56fd -> 2,\n[2,2]:\n");
    rm_c_mdic(one, 0);
}

// ------------------------------------------------------------------ stored body

TEST_F(CMdicTest, TheBodyHasItsGoldenBytes)
{
    // Info strings above U+00FF go high byte first, each ended by U+000A.
    d_ustring *infos[2] = {init_d_ustring(4), init_d_ustring(4)};
    strncpy_d_ustring(infos[0], reinterpret_cast<const uint16_t *>(u"\u4e2dn"), 2);
    strcpy_ascii_d_ustring(infos[1], "v");
    c_mdic *one = qv_cmdic::make_c_mdic({{"中", "x"}});
    ASSERT_NE(one, nullptr);
    // Built on the automaton of one, but with the two strings above, so the annotation x does not
    // appear in the bytes. Both dictionaries are released on their own at the end.
    c_mdic *golden = build_c_mdic(one->words, infos, 2);
    ASSERT_NE(golden, nullptr);
    const std::string absent = qv_test::le32(C_MDIC_ABSENT_TAG);
    // The order is automaton, little-endian string count, strings, then four member tags. The
    // explicit lengths 6 and 4 are needed because the literals contain zero bytes, at which a
    // plain conversion would stop.
    const std::string want = fso_bytes(one->words) + qv_test::le32(2) + std::string("\x4e\x2d\x00n\x00\n", 6) +
                             std::string("\x00v\x00\n", 4) + absent + absent + absent + absent;
    EXPECT_EQ(body_of(golden), want);
    c_mdic *back = read_body(want);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->nb_infos, 2u);
    EXPECT_EQ(units16(back->infos[0]), u"\u4e2dn");
    EXPECT_EQ(units16(back->infos[1]), u"v");
    // A string read back gets a fixed room, whatever its length; here the two-unit string has the
    // full C_MDIC_INFO_ROOM.
    EXPECT_EQ(back->infos[0]->capacity, C_MDIC_INFO_ROOM);
    EXPECT_EQ(body_of(back), want);
    rm_c_mdic(back, 0);
    rm_c_mdic(golden, 0);
    rm_c_mdic(one, 0);
    free_d_ustring(infos[0]);
    free_d_ustring(infos[1]);
}

TEST_F(CMdicTest, TheBodyRoundTripsWithAndWithoutEachOptionalMember)
{
    // Each bit of mask stands for one member: 1 the frequency list, 2 comp, 4 norm, 8 engl. Mask
    // 5, for example, stores the frequency list and norm and marks the other two absent.
    for (int mask = 0; mask < 16; mask++) {
        SCOPED_TRACE(mask);
        // The frequency automaton is built in all sixteen rounds, so finding freq_fso null after
        // reading shows that the body leaves it out.
        c_mdic *d = qv_cmdic::make_c_mdic(kWords, {.freq_list = (mask & 1) != 0, .freq_automaton = true});
        ASSERT_NE(d, nullptr);
        if (mask & 2)
            add_comp_info_c_mdic(d, qv_cmdic::freq_u_classifier({{"中国人", 12}}));
        if (mask & 4)
            add_norm_info_c_mdic(d, qv_cmdic::freq_u_classifier({{"人民", 3}}));
        if (mask & 8)
            add_engl_info_c_mdic(d, init_tokenizer_o_bytetkzo());
        const std::string bytes = body_of(d);
        c_mdic *back = read_body(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(answers(back), answers(d));
        EXPECT_EQ(back->freq != nullptr, (mask & 1) != 0);
        EXPECT_EQ(back->comp != nullptr, (mask & 2) != 0);
        EXPECT_EQ(back->norm != nullptr, (mask & 4) != 0);
        EXPECT_EQ(back->engl != nullptr, (mask & 8) != 0);
        EXPECT_EQ(back->freq_fso, nullptr);   // never stored
        EXPECT_EQ(back->filter, nullptr);
        if (mask & 1) {
            EXPECT_EQ(lookup_num_entry_u_classifier(units_of("中国").data(), '/', back->freq), 40u);
        }
        if (mask & 2) {
            EXPECT_EQ(lookup_num_entry_u_classifier(units_of("中国人").data(), '/', back->comp), 12u);
        }
        if (mask & 8) {
            EXPECT_EQ(back->engl->kind, d->engl->kind);
        }
        // Writing the copy must give the same bytes, which also covers member contents that the
        // look-ups above do not touch.
        EXPECT_EQ(body_of(back), bytes);
        rm_c_mdic(back, 0);
        rm_c_mdic(d, 0);
    }
}

TEST_F(CMdicTest, TheReaderFollowsByteOrderMarksAndSkipsEmptyLines)
{
    const std::string head = fso_bytes(dic->words) + qv_test::le32(3);
    const std::string absent = qv_test::le32(C_MDIC_ABSENT_TAG);
    const std::string tail = absent + absent + absent + absent;
    // All four spellings must read as a, 中 and bc. Empty lines do not count towards the announced
    // three, and a carriage return ends a line too, so CR LF adds no string. The last literal is
    // split before c, since c is a hexadecimal digit and would otherwise be taken into the \x00
    // escape.
    const struct {
        const char *name;
        std::string strings;
    } cases[] = {
        {"plain", be16(u"a\n\u4e2d\nbc\n")},
        {"empty lines first", be16(u"\n\n\ra\n\n\u4e2d\r\nbc\n")},
        {"a mark in order is dropped", be16(u"\ufeffa\n\u4e2d\ufeff\nbc\n")},
        // FE FF read the other way round: the rest comes low byte first.
        {"a swapped mark switches the order", be16(u"a\n") + std::string("\xff\xfe\x2d\x4e\n\x00", 6) +
                                                   std::string("b\x00" "c\x00\n\x00", 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c_mdic *back = read_body(head + c.strings + tail);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->nb_infos, 3u);
        EXPECT_EQ(units16(back->infos[0]), u"a");
        EXPECT_EQ(units16(back->infos[1]), u"\u4e2d");
        EXPECT_EQ(units16(back->infos[2]), u"bc");
        rm_c_mdic(back, 0);
    }
}

TEST_F(CMdicTest, TheWriterRefusesInfoStringsThatWouldNotReadBack)
{
    // An empty string would be skipped as an empty line, a line break would cut the string in two,
    // U+FEFF would be dropped and U+FFFE would switch the byte order. The last case passes its
    // length 3 because the literal has a zero unit inside.
    const std::u16string bad[] = {u"", u"a\nb", u"a\rb", u"\ufeffa", u"a\ufffe", std::u16string(u"a\0b", 3)};
    for (const std::u16string &info : bad) {
        d_ustring *s = init_d_ustring(10);
        for (char16_t c : info)
            d_ustring_add_char(s, c);
        c_mdic *d = build_c_mdic(dic->words, &s, 1);
        ASSERT_NE(d, nullptr);
        qv_test::ErrorRecorder errors;
        // The automaton and the 4-byte count are already out when the string is refused. A failed
        // write thus leaves a partial body behind, and the caller must go by the result 0.
        EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_c_mdic(f, d), 0); }).size(),
                  fso_bytes(dic->words).size() + 4);
        EXPECT_TRUE(errors.any_starts_with("Info string 0 cannot be stored"));
        rm_c_mdic(d, 0);
        free_d_ustring(s);
    }
}

TEST_F(CMdicTest, CutAndCorruptBodiesGiveNull)
{
    // With a classifier and a tokenizer attached, the cuts below also fall inside member data, not
    // just inside the automaton, the strings and the tags.
    add_engl_info_c_mdic(dic, init_tokenizer_o_bytetkzo());
    add_freq_info_c_mdic(dic, qv_cmdic::freq_u_classifier({{"中国", 40}}));
    const std::string bytes = body_of(dic);
    qv_test::ErrorRecorder errors;
    // Stops one byte short of the whole body, so that each tested part is incomplete; cut 0 is the
    // empty stream.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        const std::string part = bytes.substr(0, cut);
        EXPECT_EQ(read_body(part), nullptr);
        // Every seventh cut is also read from a pipe, where the reader cannot compare a count with
        // the size of the stream.
        if (cut % 7 == 0) {
            FILE *pipe = qv_test::pipe_of(part);
            ASSERT_NE(pipe, nullptr);
            EXPECT_EQ(read_c_mdic(pipe), nullptr);
            p_fclose(pipe);
        }
    }
    const std::string words = fso_bytes(dic->words);
    const std::string absent = qv_test::le32(C_MDIC_ABSENT_TAG);
    // In the third body the empty lines are skipped, so only a and b stand against the announced
    // three. The last body has three tags where four are needed, and the stream ends before the
    // tokenizer's.
    const struct {
        const char *name;
        std::string body;
    } corrupt[] = {
        {"a huge info count", words + qv_test::le32(0x7fffffff) + be16(u"a\n") + absent + absent + absent + absent},
        {"a negative info count", words + qv_test::le32(-1) + be16(u"a\n") + absent + absent + absent + absent},
        {"fewer strings than announced", words + qv_test::le32(3) + be16(u"a\n\n\n\nb\n") + absent + absent},
        {"a missing tokenizer tag", words + qv_test::le32(1) + be16(u"a\n") + absent + absent + absent},
    };
    for (const auto &c : corrupt) {
        SCOPED_TRACE(c.name);
        // Clears the messages of the cuts and of the previous case, so the check below can match
        // only an error raised by this body.
        errors.raised().clear();
        EXPECT_EQ(read_body(c.body), nullptr);
        EXPECT_TRUE(errors.any_starts_with("Corrupt Chinese dictionary")) << errors.last();
        // A stream that cannot tell its size: the info table grows with the strings read.
        qv_test::RefuseLargeAllocations refuse(uint64_t{1} << 20);
        FILE *pipe = qv_test::pipe_of(c.body);
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_c_mdic(pipe), nullptr);
        p_fclose(pipe);
        // For the huge count, a table of pointers made in advance would take about 16 GiB with
        // 8-byte pointers, far above the 1 MiB limit. The empty list shows that no such request
        // was even made.
        EXPECT_TRUE(refuse.refused().empty());
    }
}

TEST_F(CMdicTest, AnyOtherMemberTagMeansTheMemberIsAbsent)
{
    const std::string head = fso_bytes(dic->words) + qv_test::le32(1) + be16(u"a\n");
    const std::string absent = qv_test::le32(C_MDIC_ABSENT_TAG);
    const std::string zero = qv_test::le32(0);
    const std::string classifier_tag = qv_test::le32(C_MDIC_CLASSIFIER_TAG);
    const std::string tokenizer_tag = qv_test::le32(C_MDIC_TOKENIZER_TAG);
    // A tag that is not the member's own brings no data with it: the next four bytes are already
    // the next member's tag. The first three members expect the classifier tag and the last one
    // the tokenizer tag.
    const std::string bodies[] = {
        head + zero + zero + zero + zero,
        head + qv_test::le32(7) + absent + qv_test::le32(-1) + absent,
        // Each member's tag is its own: the other one's means nothing there.
        head + tokenizer_tag + tokenizer_tag + tokenizer_tag + classifier_tag,
    };
    for (const std::string &body : bodies) {
        qv_test::ErrorRecorder errors;
        c_mdic *back = read_body(body);
        ASSERT_NE(back, nullptr) << errors.last();
        EXPECT_EQ(back->freq, nullptr);
        EXPECT_EQ(back->comp, nullptr);
        EXPECT_EQ(back->norm, nullptr);
        EXPECT_EQ(back->engl, nullptr);
        ASSERT_EQ(back->nb_infos, 1u);
        EXPECT_EQ(units16(back->infos[0]), u"a");
        rm_c_mdic(back, 0);
    }
}

TEST_F(CMdicTest, TheReaderGivesBackEverythingWhenMemoryRunsOut)
{
    // The two members make the reader build a tokenizer and a classifier as well, so a failed
    // allocation can strike when several parts already exist and have to be released.
    add_engl_info_c_mdic(dic, init_tokenizer_o_bytetkzo());
    add_comp_info_c_mdic(dic, qv_cmdic::freq_u_classifier({{"中国人", 2}}));
    const std::string bytes = body_of(dic);
    qv_test::ErrorRecorder errors;
    qv_test::run_sampled_fault_loop([&] { return read_body(bytes); }, [](c_mdic *d) { rm_c_mdic(d, 0); });
}

TEST_F(CMdicTest, TheWriterSurvivesEveryFailingWrite)
{
    add_engl_info_c_mdic(dic, init_tokenizer_o_bytetkzo());
    add_norm_info_c_mdic(dic, qv_cmdic::freq_u_classifier({{"中国", 1}}));
    // The callback reports success only for the result 1. The attached members make the writer
    // pass through both kinds of member data.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_c_mdic(s, dic) == 1; });
}

// ------------------------------------------------------------------ members

TEST_F(CMdicTest, AttachingTakesAUseAndGivesBackTheReplacedOne)
{
    u_classifier *first = qv_cmdic::freq_u_classifier({{"中国", 1}});
    u_classifier *second = qv_cmdic::freq_u_classifier({{"中国", 2}});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Without this use the dictionary would hold the only one, and replacing first below would
    // free it before its count is read.
    first->count = 1;   // the test's own use
    add_comp_info_c_mdic(dic, first);
    EXPECT_EQ(first->count, 2);
    // Attaching the object already held must neither add a use nor give one back, or the count
    // would drift with repeated calls.
    add_comp_info_c_mdic(dic, first);   // the same object again: nothing changes
    EXPECT_EQ(first->count, 2);
    add_comp_info_c_mdic(dic, second);
    EXPECT_EQ(first->count, 1);
    EXPECT_EQ(dic->comp, second);
    EXPECT_EQ(second->count, 1);
    rm_u_classifier(first, first->owner);
    add_comp_info_c_mdic(dic, nullptr);
    EXPECT_EQ(dic->comp, nullptr);   // second freed with the dictionary's last use
}

TEST_F(CMdicTest, ASharedDictionaryIsFreedAtItsOwnersLastRelease)
{
    // Stands for a second user. The release below takes the count to 1, and TearDown gives back
    // the last use and frees the dictionary.
    dic->count = 2;
    rm_c_mdic(dic, dic->owner + 1);   // not the owner: nothing
    EXPECT_EQ(dic->count, 2);
    rm_c_mdic(dic, dic->owner);
    EXPECT_EQ(dic->count, 1);
}

// ------------------------------------------------------------------ file and loaders

TEST_F(CMdicTest, TheFileRoundTripsAndReportsItsErrors)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("dic");
    ASSERT_EQ(save_c_mdic(path.c_str(), dic), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    EXPECT_EQ(bytes, qv_test::le32(C_MDIC_FILE_TYPE) + body_of(dic));
    c_mdic *back = load_c_mdic(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(answers(back), answers(dic));
    rm_c_mdic(back, 0);

    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing");
    EXPECT_EQ(load_c_mdic(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // The first content has a wrong type before an otherwise valid body, the second is too short
    // to hold the four type bytes. Both are reported as a wrong type.
    for (const std::string &content : {qv_test::le32(C_MDIC_FILE_TYPE + 1) + bytes.substr(4), std::string("ab")}) {
        const std::string wrong = dir.write("wrong", content);
        EXPECT_EQ(load_c_mdic(wrong.c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect file type in " + wrong + ".");
    }
    // No English tokenizer is attached, so the file ends with its absent tag; three bytes less
    // leave one byte of that tag.
    const std::string cut = dir.write("cut", bytes.substr(0, bytes.size() - 3));
    EXPECT_EQ(load_c_mdic(cut.c_str()), nullptr);
    EXPECT_EQ(save_c_mdic(dir.at("no/such/dir").c_str(), dic), 0);
}

TEST_F(CMdicTest, TheLoadersActOnlyOnAChineseDictionaryTokenizer)
{
    qv_test::ScratchDir dir;
    c_mdic *freq = qv_cmdic::make_c_mdic(kWords);
    ASSERT_NE(freq, nullptr);
    const std::string fso_path = dir.at("freq.fso");
    ASSERT_EQ(save_fso(fso_path.c_str(), freq->words), 1);
    rm_c_mdic(freq, 0);
    tokenizer_o *english = init_tokenizer_o_bytetkzo();
    ASSERT_NE(english, nullptr);
    const std::string tkzo_path = dir.at("english.tkzo");
    ASSERT_EQ(save_tokenizer_o(tkzo_path.c_str(), english), 1);
    rm_tokenizer_o(english, english->owner);

    // An empty shell of the same tag holds no dictionary: nothing is attached.
    u_tokenizer_o *empty = init_u_tokenizer_o_spcmdic_tokenizer();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(load_speed_f_cmdic(empty, fso_path.c_str()), 0);
    EXPECT_EQ(load_ascii_tok_cmdic(empty, tkzo_path.c_str()), 0);
    rm_u_tokenizer_o(empty, empty->owner);

    u_tokenizer_o *shell = init_u_tokenizer_o();
    ASSERT_NE(shell, nullptr);
    // The shell borrows the fixture's dictionary without adding a use, so it must not release it.
    shell->object = dic;
    // With another type the loader must leave the object alone, even though it is a c_mdic here.
    shell->type = static_cast<int32_t>(U_SEGMENTER_JAPANESE);
    EXPECT_EQ(load_speed_f_cmdic(shell, fso_path.c_str()), 0);
    EXPECT_EQ(dic->freq_fso, nullptr);

    shell->type = static_cast<int32_t>(U_SEGMENTER_CHINESE);
    EXPECT_EQ(load_speed_f_cmdic(shell, nullptr), 0);
    {
        qv_test::ErrorRecorder errors;
        const std::string garbage = dir.write("garbage", "not an automaton");
        EXPECT_EQ(load_speed_f_cmdic(shell, dir.at("none").c_str()), 0);
        EXPECT_EQ(load_speed_f_cmdic(shell, garbage.c_str()), 0);
        EXPECT_EQ(errors.count(), 0u);   // a speed file is optional: nothing is reported
        EXPECT_EQ(load_ascii_tok_cmdic(shell, dir.at("none").c_str()), 0);
        // Unlike the speed file, a tokenizer file that cannot be loaded is reported, once.
        EXPECT_EQ(errors.count(), 1u);
    }
    EXPECT_EQ(dic->freq_fso, nullptr);
    EXPECT_EQ(dic->engl, nullptr);
    EXPECT_EQ(load_speed_f_cmdic(shell, fso_path.c_str()), 1);
    ASSERT_NE(dic->freq_fso, nullptr);
    // The file holds the word automaton of kWords, so the answer is 中国's value 3 minus one, not
    // its frequency 40.
    EXPECT_EQ(lookup_fso_entry(units_of("中国").data(), dic->freq_fso), 2);
    EXPECT_EQ(load_ascii_tok_cmdic(shell, tkzo_path.c_str()), 1);
    ASSERT_NE(dic->engl, nullptr);
    EXPECT_EQ(load_ascii_tok_cmdic(shell, tkzo_path.c_str()), 1);   // the first is released
    // Detached before the shell is freed, because TearDown still gives back the dictionary's only
    // use.
    shell->object = nullptr;
    free_u_tokenizer_o(shell);
}

}  // namespace
