// The Japanese dictionary: analyses and info texts, prefix walks, the listing, the record's
// uses, the stored layouts (golden bytes of the newest, hand-made images of the older two),
// the round trip with every slot filled, and the readers' answers to damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcjk/euc/euc.h"
#include "qvcjk/dic_walk.h"
#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/j_mdic/j_mdic_lookup.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/u_classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using j_mdic_test::entry;
using qv_test::le32;

// 書いた (wrote) analysed as 書く; 見 as a noun and as the stem of 見る; a few Latin words.
const std::vector<entry> kEntries = {
    {u"書いた", u"2く;動詞|連用タ接続"},   // type 2
    {u"見", u"0;名詞|一般,1見る;動詞|連用形"},   // type 3
    {u"ab", u"5x"},                         // type 4: a cut longer than the word
    {u"xyz", u"1a,12b,c"},                  // type 5: a two-digit number keeps the cut
    {u"abcd", u"N"},                        // type 6: no count at all
    {u"abd", u"0"},                         // type 7
    {u"a", u"1"},                           // type 8
    {u"one", u""},                          // type 9: an empty info string
};

// The length comes from last_c_d_ustring and not from a search for a 0 unit, so a 0 inside the
// text would show up in a comparison. The terminator itself is not part of the result; tests that
// care check it separately.
std::u16string text_of(const d_ustring *s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), last_c_d_ustring(s));
}

// The units of text up to a 0 unit, as the look-ups take them.
std::vector<uint16_t> units(const std::u16string &text)
{
    // The closing 0 counts in size(), so callers that pass a length take the size of the source
    // text or subtract 1. As a temporary in a call such as units(word).data() the vector lives
    // until the whole expression ends; a pointer kept beyond that would dangle.
    std::vector<uint16_t> v(text.begin(), text.end());
    v.push_back(0);
    return v;
}

// 16-bit text high byte first, as the oldest layout stores its info strings.
std::string be16(const std::u16string &text)
{
    // For example あ (0x3042) gives the bytes 30 42 here, while counted_strings stores the same
    // unit as 42 30.
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

// The string table of layouts 2 and 3: an int32 count, then for each string its length in 16-bit
// units (not bytes) and its units low byte first. {u"x"} gives count 1, length 1 and the bytes 78
// 00. An empty string is just a length of 0, which the line-based oldest layout cannot express.
std::string counted_strings(const std::vector<std::u16string> &strings)
{
    std::string bytes = le32(static_cast<int32_t>(strings.size()));
    for (const std::u16string &s : strings) {
        bytes += le32(static_cast<int32_t>(s.size()));
        for (char16_t c : s) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    }
    return bytes;
}

// An empty EUC table as its writer lays it out: type, version, 6900 zero records.
std::string empty_euc_bytes()
{
    // 4 + 4 + 110400 = 110408 bytes. The cut test computes its offsets from this size, so the
    // table's layout and this image have to change together.
    return le32(EUC_TABLE_FILE_TYPE) + le32(1) + std::string(6900 * 16, '\0');
}

// The mark that stands alone in an optional slot with nothing in it. A filled slot has the mark of
// its content instead, followed by that content.
const std::string kAbsent = le32(J_MDIC_ABSENT);

// d and out are made anew for each test, so a test may change them, as the cut test does when it
// hangs a classifier and a tokenizer on d. The entries of kEntries get the info numbers 2 to 9 in
// their order, so info number n names infos[n - 2].
class JMdicTest : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite builds or reads a dictionary; if it fails, the
    // tests have no registered kinds to work with.
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }

    void SetUp() override
    {
        d = j_mdic_test::make_j_mdic(kEntries);
        ASSERT_NE(d, nullptr);
        out = init_d_ustring(8);
    }
    void TearDown() override
    {
        rm_j_mdic(d);
        free_d_ustring(out);
    }

    // The automaton's bytes come from its own writer, so the expected images built on them check
    // the dictionary's layout around the automaton and not the automaton's format.
    std::string fso_bytes() const
    {
        return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_fso_stream(f, d->dic), 1); });
    }
    std::string written(const j_mdic *dic) const
    {
        return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_j_mdic(f, dic), 1); });
    }
    static j_mdic *read(const std::string &bytes)
    {
        return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_j_mdic(f); });
    }
    // The analyses of the word in d (or the text "<none>" when it has none) and their count.
    std::u16string analyses(const j_mdic *dic, const std::u16string &word, uint32_t *count = nullptr)
    {
        const uint32_t n = morpho_analyze_j_mdic(out, units(word).data(), dic);
        if (count != nullptr)
            *count = n;
        // A failed look-up leaves out untouched, so reading it then would return the previous
        // word's text. The marker also keeps "no such word" apart from a word whose analysis is
        // empty, as with "a", whose count is 1 and whose text is "".
        return n == 0 ? u"<none>" : text_of(out);
    }
    // The first entries (all by default) give the same analyses in both dictionaries.
    void expect_same_answers(const j_mdic *a, const j_mdic *b, size_t entries = kEntries.size())
    {
        // A caller passes a smaller number when the last strings differ on purpose: the oldest
        // layout is compared over the first 7 entries.
        for (size_t i = 0; i < entries; i++) {
            const entry &e = kEntries[i];
            uint32_t na = 0, nb = 0;
            // Both calls write to the same out; the comparison works because analyses returns a
            // copy before the second call overwrites the buffer.
            const std::u16string first = analyses(a, e.surface, &na);
            EXPECT_EQ(first, analyses(b, e.surface, &nb)) << j_mdic_test::utf8_of(e.surface);
            EXPECT_EQ(na, nb);
        }
    }

    j_mdic *d = nullptr;
    d_ustring *out = nullptr;
};

// ------------------------------------------------------------------ analyses

TEST_F(JMdicTest, WholeWordsGiveTheirAnalysesExpandedAgainstTheSurface)
{
    // Each comma-separated part of an info string is a cut and a text: the cut is the number of
    // units dropped from the end of the word before the text is appended. 書いた with "2く;…" loses 2
    // of its 3 units and becomes 書く;…. For xyz with "1a,12b,c" the parts give xy+a, xy+b and xy+c,
    // the cut 1 being carried on. No number at the start means a cut of 0, and an empty string
    // gives the word itself.
    const struct {
        std::u16string word;
        std::u16string text;
        uint32_t count;
    } cases[] = {
        {u"書いた", u"書く;動詞|連用タ接続", 1},
        {u"見", u"見;名詞|一般,見る;動詞|連用形", 2},
        {u"ab", u"x", 1},              // a cut not smaller than the word leaves the appended text
        {u"xyz", u"xya,xyb,xyc", 3},   // "12" is skipped and the cut 1 stays
        {u"abcd", u"abcdN", 1},
        {u"abd", u"abd", 1},
        {u"a", u"", 1},
        {u"one", u"one", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(j_mdic_test::utf8_of(c.word));
        uint32_t count = 0;
        EXPECT_EQ(analyses(d, c.word, &count), c.text);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(get_buff_d_ustring(out)[last_c_d_ustring(out)], 0);
    }
}

// The words cover the ways to miss: 書い and abc stop at a state that ends no word, abcde and 見る run
// on past a word, b has no transition from the start, and the empty text stays in the start state.
// A miss returns 0 and must not clear what the caller had in out.
TEST_F(JMdicTest, WordsOutsideTheDictionaryLeaveTheOutputAlone)
{
    ASSERT_EQ(strcpy_ascii_d_ustring(out, "kept"), 1);
    for (const std::u16string word : {u"書い", u"abc", u"abcde", u"b", u"", u"見る"}) {
        SCOPED_TRACE(j_mdic_test::utf8_of(word));
        EXPECT_EQ(morpho_analyze_j_mdic(out, units(word).data(), d), 0u);
        EXPECT_EQ(text_of(out), u"kept");
    }
}

TEST_F(JMdicTest, InfoTextsOfClassesAndOfDictionaryNumbers)
{
    // One number space holds both the segment classes and the dictionary's strings. Strings begin
    // at 2 and there are eight, so 9 is the last valid one and 10 lies past the table; 1 names
    // nothing. Info 3 on the 4-unit word 書いいた shows that the cut is applied to the word passed in:
    // 0 keeps all of it, 1 leaves 書いい before 見る.
    const struct {
        uint32_t info;
        std::u16string text;
    } cases[] = {
        {CJK_SEG_ASCII, u"ASCII"},   {CJK_SEG_FULL_LATIN, u"ASCII"}, {CJK_SEG_KATAKANA, u"KATAKANA"},
        {CJK_SEG_HIRAGANA, u"HIRAGANA"}, {CJK_SEG_NUM, u"NUM"},      {CJK_SEG_UNKNOWN, u"UNKNOWN"},
        {0, u"UNKN"},
        {2, u"書いく;動詞|連用タ接続"},   // info 2 against the word 書いいた: the cut is 2 of 4
        {3, u"書いいた;名詞|一般,書いい見る;動詞|連用形"},
        {1, u""},                          // names no string
        {10, u""},                         // past the table
    };
    const std::vector<uint16_t> word = units(u"書いいた");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info);
        // The old text makes a call that writes nothing visible. Unlike the analysis of an unknown
        // word, this function returns 1 and replaces the text even when the number names no
        // string, leaving it empty.
        ASSERT_EQ(strcpy_ascii_d_ustring(out, "old"), 1);
        EXPECT_EQ(get_wddicinfo_j_state_ustring(out, word.data(), c.info, d), 1);
        EXPECT_EQ(text_of(out), c.text);
        EXPECT_EQ(get_buff_d_ustring(out)[last_c_d_ustring(out)], 0);
    }
}

// ------------------------------------------------------------------ prefix walks

TEST_F(JMdicTest, PrefixWalksGiveEveryWordThatBeginsTheText)
{
    dl_tab *lengths = init_dl_tab(2);
    dl_tab *infos = init_dl_tab(2);
    // Pairs come shortest first. For abcdef the walk passes a (8), ab (4), abc, which ends no word
    // and gives no pair, and abcd (6), then stops at e. The length is in units and excludes the
    // closing 0, so abcd with length 3 must not report abcd although the unit is there to be read.
    const struct {
        std::u16string text;
        uint32_t length;                       // units the walk may read
        std::vector<int32_t> lengths, infos;   // the pairs found
    } cases[] = {
        {u"abcdef", 6, {1, 2, 4}, {8, 4, 6}},
        {u"abdx", 4, {1, 2, 3}, {8, 4, 7}},
        {u"abcd", 3, {1, 2}, {8, 4}},   // the length bounds the walk, not a 0 unit
        {u"abx", 3, {1, 2}, {8, 4}},
        {u"b", 1, {}, {}},
        {u"書いたよ", 4, {3}, {2}},
        {u"za", 2, {}, {}},           // no transition at the first character
        {u"", 0, {}, {}},
    };
    // The two walks are separate functions with one contract, so both run the same table of cases.
    // The result tables are reused without being cleared; only the first n values belong to the
    // current walk.
    for (auto walk : {prefixes_in_num_j_mdic_fso_fast, prefixes_in_num_j_mdic_fso}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(j_mdic_test::utf8_of(c.text));
            const std::vector<uint16_t> text = units(c.text);
            const uint32_t n = walk(lengths, text.data(), c.length, d, infos);
            // Fatal on purpose: the loop below indexes the expected vectors by n, and a walk that
            // found too many pairs would read past their ends.
            ASSERT_EQ(n, c.lengths.size());
            for (uint32_t i = 0; i < n; i++) {
                EXPECT_EQ(get_at_dl_tab(lengths, i), c.lengths[i]);
                EXPECT_EQ(get_at_dl_tab(infos, i), c.infos[i]);
            }
        }
    }
    free_dl_tab(lengths);
    free_dl_tab(infos);
}

TEST_F(JMdicTest, PrefixWalksCountOnlyThePairsTheirTablesHold)
{
    const std::vector<uint16_t> text = units(u"abcdef");   // pairs (1, 8), (2, 4), (4, 6)
    for (auto walk : {prefixes_in_num_j_mdic_fso_fast, prefixes_in_num_j_mdic_fso}) {
        // Makes the 1st, 2nd, 3rd… allocation inside the walk fail in turn. The first round in
        // which nothing failed means nth has passed the number of allocations the walk makes; that
        // round has to give all 3 pairs and ends the loop.
        for (uint64_t nth = 1; nth < 20; nth++) {
            SCOPED_TRACE(nth);
            // The tables are created before the failure is armed, so the allocation that fails
            // belongs to the walk and not to this setup.
            dl_tab *lengths = init_dl_tab(1);
            dl_tab *infos = init_dl_tab(1);
            uint32_t n = 0;
            bool failed = false;
            {
                // The failure is armed only inside this block. Its outcome is copied to failed
                // before the object goes away, and the checks below then run with allocation
                // working normally.
                qv_test::FailNthAllocation failing(nth);
                n = walk(lengths, text.data(), 6, d, infos);
                failed = failing.failed();
            }
            // A pair is two values in two tables. If one table took its value and the other could
            // not, that pair must not be counted, so n has to stay within the sizes of both.
            ASSERT_LE(n, lengths->size);
            ASSERT_LE(n, infos->size);
            const int32_t want_lengths[] = {1, 2, 4}, want_infos[] = {8, 4, 6};
            // Whatever was counted must be the beginning of the full answer: a failure may shorten
            // the list, but not leave a gap or a wrong value in it.
            for (uint32_t i = 0; i < n; i++) {
                EXPECT_EQ(lengths->values[i], want_lengths[i]);
                EXPECT_EQ(infos->values[i], want_infos[i]);
            }
            free_dl_tab(lengths);
            free_dl_tab(infos);
            if (!failed) {
                EXPECT_EQ(n, 3u);
                break;
            }
        }
    }
}

TEST_F(JMdicTest, LongestPrefixIsTheLastWordOfTheWalk)
{
    // Only words that begin at the first unit count: axyz gives a (length 1) although xyz follows.
    // When nothing matches, the length and the info are both 0.
    const struct {
        std::u16string text;
        uint32_t length, info;
    } cases[] = {
        {u"abcdef", 4, 6}, {u"abdabd", 3, 7}, {u"abx", 2, 4}, {u"axyz", 1, 8}, {u"見た", 1, 3}, {u"za", 0, 0}, {u"", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(j_mdic_test::utf8_of(c.text));
        const std::vector<uint16_t> text = units(c.text);
        // A value that no case expects, so a look-up that finds nothing and forgets to set info is
        // noticed.
        uint32_t info = 12345;
        EXPECT_EQ(j_longest_prefixes_ustring_fso(text.data(), static_cast<uint32_t>(c.text.size()), d, &info),
                  c.length);
        EXPECT_EQ(info, c.info);
    }
}

// A dictionary may hold its automaton in any representation (its file stores the kind):
// the direct-access form numbers its states by base, far past nb_states, and lost every
// word a walk reached through such a state when targets were bounded by the count.
TEST_F(JMdicTest, EveryRepresentationOfTheAutomatonGivesTheSameWordsAndSegments)
{
    dl_tab *lengths = init_dl_tab(2);
    dl_tab *infos = init_dl_tab(2);
    // The pairs of a walk as text, to compare two dictionaries' answers at once.
    auto pairs = [&](auto walk, const j_mdic *dic, const std::vector<uint16_t> &text) {
        // Each pair becomes "length:info ", so abcdef reads "1:8 2:4 4:6 ". The length passed on
        // is size() - 1 because units() added a closing 0.
        std::string found;
        const uint32_t n = walk(lengths, text.data(), static_cast<uint32_t>(text.size() - 1), dic, infos);
        for (uint32_t i = 0; i < n; i++)
            found += std::to_string(get_at_dl_tab(lengths, i)) + ":" + std::to_string(get_at_dl_tab(infos, i)) + " ";
        return found;
    };
    // Same text form for whole segmentations, which cover the text from end to end and not just
    // from its first unit, so words are also looked up in the middle of a text.
    auto segments = [&](const j_mdic *dic, const std::vector<uint16_t> &text) {
        std::string found;
        const uint32_t n = segment_buff_j_mdic(lengths, infos, text.data(), static_cast<uint32_t>(text.size() - 1), dic,
                                               nullptr);
        for (uint32_t i = 0; i < n; i++)
            found += std::to_string(get_at_dl_tab(lengths, i)) + ":" + std::to_string(get_at_dl_tab(infos, i)) + " ";
        return found;
    };
    const std::u16string texts[] = {u"abcdef", u"abdx", u"xyzzy", u"書いたよ", u"見", u"za", u"",
                                    u"見書いた見abcd", u"よ書いた"};
    for (const j_mdic_test::automaton_form &form : j_mdic_test::automaton_forms) {
        SCOPED_TRACE(form.name);
        fso *converted = form.convert(d->dic);
        ASSERT_NE(converted, nullptr);
        // If the conversion kept the type, every comparison below would hold without testing
        // another representation.
        ASSERT_NE(converted->type, d->dic->type);
        j_mdic *other = build_j_mdic(converted, d->infos, d->nb_infos, nullptr);
        ASSERT_NE(other, nullptr);
        j_mdic *stored = read(written(other));   // the index is made again by the reader
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->dic->type, converted->type);
        // other has its first-step index from build_j_mdic and stored has it from the reader, so
        // the loop covers both places where the index is made for this representation.
        for (const j_mdic *dic : {other, stored}) {
            ASSERT_NE(dic->walk, nullptr);
            for (const std::u16string &text : texts) {
                SCOPED_TRACE(j_mdic_test::utf8_of(text));
                const std::vector<uint16_t> t = units(text);
                for (auto walk : {prefixes_in_num_j_mdic_fso_fast, prefixes_in_num_j_mdic_fso})
                    EXPECT_EQ(pairs(walk, dic, t), pairs(walk, d, t));
                uint32_t info = 0, other_info = 0;
                EXPECT_EQ(j_longest_prefixes_ustring_fso(t.data(), static_cast<uint32_t>(text.size()), dic, &other_info),
                          j_longest_prefixes_ustring_fso(t.data(), static_cast<uint32_t>(text.size()), d, &info));
                EXPECT_EQ(other_info, info);
                // The empty text is compared for the walks and the longest prefix only.
                if (!text.empty()) {
                    EXPECT_EQ(segments(dic, t), segments(d, t));
                }
            }
            expect_same_answers(d, dic);
        }
        rm_j_mdic(stored);
        rm_j_mdic(other);
    }
    free_dl_tab(lengths);
    free_dl_tab(infos);
}

// The first-step index is an accelerator: a dictionary without one (or whose automaton was
// swapped after it was made) walks alike.
TEST_F(JMdicTest, AWalkWithoutTheFirstStepIndexFindsTheSameWords)
{
    j_mdic *bare = init_j_mdic();
    ASSERT_NE(bare, nullptr);
    bare->dic = d->dic;
    // With walk null the look-up has to take its first step through the automaton itself, which is
    // the path under test here.
    bare->walk = nullptr;
    dl_tab *lengths = init_dl_tab(2);
    dl_tab *infos = init_dl_tab(2);
    for (const std::u16string text : {u"abcdef", u"書いたよ", u"xyz"}) {
        const std::vector<uint16_t> t = units(text);
        const uint32_t n = static_cast<uint32_t>(text.size());
        const uint32_t with = prefixes_in_num_j_mdic_fso_fast(lengths, t.data(), n, d, infos);
        // Read before the second walk, which writes its own lengths into the same table. When with
        // is 0 there is no last pair, and with - 1 would wrap around, hence the test.
        const uint32_t last = with > 0 ? static_cast<uint32_t>(get_at_dl_tab(lengths, with - 1)) : 0;
        EXPECT_EQ(prefixes_in_num_j_mdic_fso_fast(lengths, t.data(), n, bare, infos), with);
        EXPECT_EQ(with > 0 ? static_cast<uint32_t>(get_at_dl_tab(lengths, with - 1)) : 0, last);
    }
    // Otherwise releasing bare would also give up a use of d's automaton that bare did not take,
    // and TearDown would release it again.
    bare->dic = nullptr;   // borrowed
    rm_j_mdic(bare);
    free_dl_tab(lengths);
    free_dl_tab(infos);
}

TEST_F(JMdicTest, SharedInfoStringsGiveOneStringPerAnalysisTextAndTheSameAnalyses)
{
    // Four words with two different info strings. Because the cut is 0, one string serves words of
    // any spelling: "0;動詞" gives 書く;動詞 and 見る;動詞. Sharing therefore leaves 2 strings where the
    // plain build keeps 4, and the analyses must not show the difference.
    const std::vector<entry> words = {{u"書く", u"0;動詞"}, {u"見る", u"0;動詞"}, {u"本", u"0;名詞"}, {u"書", u"0;名詞"}};
    j_mdic *shared = j_mdic_test::make_j_mdic(words, nullptr, nullptr, j_mdic_test::info_strings::shared);
    j_mdic *apart = j_mdic_test::make_j_mdic(words);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(shared->nb_infos, 2u);
    EXPECT_EQ(apart->nb_infos, 4u);
    for (const entry &e : words)
        EXPECT_EQ(analyses(shared, e.surface), analyses(apart, e.surface)) << j_mdic_test::utf8_of(e.surface);
    rm_j_mdic(shared);
    rm_j_mdic(apart);
}

TEST_F(JMdicTest, ADictionaryWithoutAutomatonFindsNothing)
{
    j_mdic *empty = init_j_mdic();
    ASSERT_NE(empty, nullptr);
    dl_tab *lengths = init_dl_tab(2);
    dl_tab *infos = init_dl_tab(2);
    const std::vector<uint16_t> text = units(u"abc");
    // Starts at a value other than 0 to show that the look-up sets it even when there is no
    // automaton to walk.
    uint32_t info = 7;
    EXPECT_EQ(prefixes_in_num_j_mdic_fso_fast(lengths, text.data(), 3, empty, infos), 0u);
    EXPECT_EQ(j_longest_prefixes_ustring_fso(text.data(), 3, empty, &info), 0u);
    EXPECT_EQ(info, 0u);
    EXPECT_EQ(morpho_analyze_j_mdic(out, text.data(), empty), 0u);
    free_dl_tab(lengths);
    free_dl_tab(infos);
    rm_j_mdic(empty);
}

TEST_F(JMdicTest, ADictionaryOfNoWordsFindsNothingAndStillRoundTrips)
{
    // Unlike the dictionary of the previous test, this one does have an automaton, just one
    // without words; the writer refuses a dictionary whose automaton is missing, so the round trip
    // below depends on that difference.
    j_mdic *none = j_mdic_test::make_j_mdic({});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->nb_infos, 0u);
    const std::vector<uint16_t> text = units(u"abc");
    uint32_t info = 7;
    EXPECT_EQ(j_longest_prefixes_ustring_fso(text.data(), 3, none, &info), 0u);
    EXPECT_EQ(morpho_analyze_j_mdic(out, text.data(), none), 0u);
    j_mdic *back = read(written(none));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_infos, 0u);
    EXPECT_EQ(j_longest_prefixes_ustring_fso(text.data(), 3, back, &info), 0u);
    rm_j_mdic(back);
    rm_j_mdic(none);
}

TEST_F(JMdicTest, TheListingShowsEveryStateAndTransition)
{
    j_mdic *small = j_mdic_test::make_j_mdic({{u"a\u3042", u"x"}});
    ASSERT_NE(small, nullptr);
    // Each line starts with [state,info]: 0 for a state that ends no word, and 2 for state 2,
    // because 2 is the number of the first info string. Transition characters are printed in
    // hexadecimal, so あ appears as 3042.
    const std::string listing =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(display_dicjapanese_fso(f, small->dic), 1); });
    // The builder numbers its states from the start: 0 -a-> 1 -あ-> 2, the end of the word.
    EXPECT_EQ(listing, "[0,0]:- 61 -> 1,\n[1,0]:- 3042 -> 2,\n[2,2]:\n");
    rm_j_mdic(small);
}

TEST_F(JMdicTest, TheListingSurvivesEveryFailingWrite)
{
    qv_test::run_write_failure_loop([&](FILE *s) { return display_dicjapanese_fso(s, d->dic) == 1; }, 64);
}

// ------------------------------------------------------------------ the record

TEST_F(JMdicTest, BuildingCopiesTheStringsAndTakesAUseOfWhatItShares)
{
    euc_table *euc = init_euc_table();
    ASSERT_NE(euc, nullptr);
    // The null in the middle checks that a missing string becomes an empty one and keeps its
    // place. Dropping it would shift the number of every later string.
    d_ustring *strings[] = {j_mdic_test::ustring_of(u"0;A"), nullptr, j_mdic_test::ustring_of(u"2x")};
    // The fixture's dictionary already uses this automaton, so the test compares with the count
    // found here and not with a fixed number.
    const uint32_t dic_uses = d->dic->count;
    j_mdic *b = build_j_mdic(d->dic, strings, 3, euc);
    ASSERT_NE(b, nullptr);
    // A count of 0 means one holder; it goes up only for further ones. The table's count becomes 1
    // below because the test still holds it beside the new dictionary.
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(d->dic->count, dic_uses + 1);
    EXPECT_EQ(euc->count, 1);
    EXPECT_EQ(b->freq, nullptr);
    EXPECT_EQ(b->latin_tkzo, nullptr);
    ASSERT_EQ(b->nb_infos, 3u);
    // Changes the caller's string after the build; the dictionary's copy must still read "0;A".
    ASSERT_EQ(strcpy_ascii_d_ustring(strings[0], "changed"), 1);
    EXPECT_EQ(text_of(b->infos[0]), u"0;A");
    EXPECT_EQ(text_of(b->infos[1]), u"");
    EXPECT_EQ(text_of(b->infos[2]), u"2x");

    // A second holder: the first release only counts down.
    b->count++;
    rm_j_mdic(b);
    // Reading b after a release is valid only because of the second use taken above. The next
    // release is the last one: it ends b and gives back its uses of the automaton and the EUC
    // table.
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(text_of(b->infos[0]), u"0;A");
    rm_j_mdic(b);
    EXPECT_EQ(d->dic->count, dic_uses);
    EXPECT_EQ(euc->count, 0);
    rm_euc_table(euc);
    // The build copied the strings, so they stay the caller's to free. The middle entry is null
    // and needs nothing.
    free_d_ustring(strings[0]);
    free_d_ustring(strings[2]);
}

// ------------------------------------------------------------------ stored layouts

TEST_F(JMdicTest, GoldenBytesOfTheNewestLayout)
{
    std::vector<std::u16string> infos;
    for (const entry &e : kEntries)
        infos.push_back(e.info);
    // In order: type, version 3, EUC table, the mark 543 with the automaton, the counted strings,
    // and five slots marked absent, one each for the frequency, compound, filter and normalize
    // lists and the Latin tokenizer. A change in this order or in a mark makes existing files
    // unreadable and needs a new version number.
    const std::string expected = le32(252342356) + le32(3) + empty_euc_bytes() + le32(543) + fso_bytes() +
                                 counted_strings(infos) + kAbsent + kAbsent + kAbsent + kAbsent + kAbsent;
    EXPECT_EQ(written(d), expected);
}

TEST_F(JMdicTest, TheOldestLayoutReadsItsTextLines)
{
    // Empty lines between strings, a CR LF end, and a last string without line end.
    const std::string text = be16(u"\n\n2く;動詞|連用タ接続\n\n\n0;名詞|一般,1見る;動詞|連用形\r\n5x\n1a,12b,c\nN\n0\n1\n\none");
    // The 8 counts the lines that are not empty. Blank lines are skipped, so this layout cannot
    // store the empty string of kEntries' last entry, and the text puts "one" there instead.
    const std::string body = empty_euc_bytes() + le32(543) + fso_bytes() + le32(8) + text;
    // The same body is accepted with the version alone in front or with the type before the
    // version.
    for (const std::string &bytes : {le32(1) + body, le32(252342356) + le32(1) + body}) {
        j_mdic *v1 = read(bytes);
        ASSERT_NE(v1, nullptr);
        ASSERT_EQ(v1->nb_infos, 8u);
        for (uint32_t i = 0; i < 8; i++)
            EXPECT_EQ(text_of(v1->infos[i]), i == 7 ? u"one" : kEntries[i].info) << i;
        EXPECT_EQ(v1->freq, nullptr);
        EXPECT_EQ(v1->compound, nullptr);
        // The eighth string differs from d's, so only seven entries are compared. With "one" as
        // its info string the word one keeps all its units and gets the text appended, giving
        // oneone.
        expect_same_answers(d, v1, 7);
        EXPECT_EQ(analyses(v1, u"one"), u"oneone");
        rm_j_mdic(v1);
    }
    // The same body after the int32 1 that read_j_mdic_new asks for.
    j_mdic *fresh = qv_test::read_from_bytes(le32(1) + body, [](FILE *f) { return read_j_mdic_new(f); });
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->nb_infos, 8u);
    rm_j_mdic(fresh);
}

TEST_F(JMdicTest, TheMiddleLayoutHasTwoClassifierSlotsAndNoTokenizer)
{
    u_classifier *freq = j_mdic_test::frequency_classifier({{u"書いた", 120}, {u"見", 7}});
    ASSERT_NE(freq, nullptr);
    const std::string freq_bytes =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_u_classifier(f, freq), 1); });
    // Only the written bytes are needed from here on; the cases put them behind the mark 298374 to
    // fill the first slot.
    rm_u_classifier(freq, 0);
    std::vector<std::u16string> infos;
    for (const entry &e : kEntries)
        infos.push_back(e.info);
    const std::string body = empty_euc_bytes() + le32(543) + fso_bytes() + counted_strings(infos);
    const struct {
        const char *name;
        std::string bytes;
        bool has_freq;
    } cases[] = {
        {"starts with its version", le32(2) + body + kAbsent + kAbsent, false},
        {"type then version", le32(252342356) + le32(2) + body + kAbsent + kAbsent, false},
        {"with a frequency list", le32(2) + body + le32(298374) + freq_bytes + kAbsent, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the stream itself instead of calling read(), because the position after reading is
        // checked too.
        FILE *stream = qv_test::stream_of(c.bytes);
        j_mdic *v2 = read_j_mdic(stream);
        ASSERT_NE(v2, nullptr);
        EXPECT_EQ(fgetc(stream), EOF);   // nothing past the two slots was asked for
        p_fclose(stream);
        expect_same_answers(d, v2);
        EXPECT_EQ(v2->compound, nullptr);
        EXPECT_EQ(v2->filter, nullptr);
        EXPECT_EQ(v2->normalize, nullptr);
        EXPECT_EQ(v2->latin_tkzo, nullptr);
        ASSERT_EQ(v2->freq != nullptr, c.has_freq);
        if (c.has_freq) {
            EXPECT_EQ(v2->freq->count, 1);
            EXPECT_EQ(lookup_num_entry_u_classifier(units(u"書いた").data(), 0, v2->freq), 120u);
            // A word that is not in the list gives QV_NONE and not 0, so callers can tell a
            // missing word from a number of 0.
            EXPECT_EQ(lookup_num_entry_u_classifier(units(u"ab").data(), 0, v2->freq), QV_NONE);
        }
        rm_j_mdic(v2);
    }
}

TEST_F(JMdicTest, EverySlotFilledSurvivesTheRoundTrip)
{
    // The table gives 7-bit JIS codes; the EUC code is the same with the high bit of both bytes
    // set. 0x2422 + 0x8080 = 0xA4A2, which is what the look-ups after the round trip ask for.
    FILE *table = qv_test::stream_of(std::string("0x2121\t0x2121\t0x3000\n0x2422\t0x2422\t0x3042\n"));
    euc_table *euc = build_euc_table(table);
    p_fclose(table);
    ASSERT_NE(euc, nullptr);
    u_classifier *freq = j_mdic_test::frequency_classifier({{u"書いた", 120}});
    j_mdic *full = j_mdic_test::make_j_mdic(kEntries, freq, euc);
    rm_euc_table(euc);   // the dictionary holds its own use
    ASSERT_NE(full, nullptr);
    // The build call above fills only the frequency list and the EUC table; the other slots are
    // set directly. Each list has its own word and number, so lists that changed places on the way
    // through the file would be noticed.
    full->compound = j_mdic_test::frequency_classifier({{u"abcd", 22}});
    full->filter = j_mdic_test::frequency_classifier({{u"xyz", 3}});
    full->normalize = j_mdic_test::frequency_classifier({{u"見", 4}});
    full->latin_tkzo = init_tokenizer_o_bytetkzo();
    ASSERT_NE(full->compound, nullptr);
    ASSERT_NE(full->filter, nullptr);
    ASSERT_NE(full->normalize, nullptr);
    ASSERT_NE(full->latin_tkzo, nullptr);

    const std::string bytes = written(full);
    j_mdic *back = read(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 0);
    ASSERT_NE(back->dic, nullptr);
    EXPECT_EQ(back->dic->type, full->dic->type);
    expect_same_answers(full, back);
    ASSERT_EQ(back->nb_infos, full->nb_infos);
    for (uint32_t i = 0; i < back->nb_infos; i++)
        EXPECT_EQ(text_of(back->infos[i]), text_of(full->infos[i]));
    ASSERT_NE(back->euc, nullptr);
    EXPECT_EQ(euc2uni(0xA4A2, back->euc), 0x3042);
    EXPECT_EQ(uni2euc(0x3000, back->euc), 0xA1A1);
    // Pointers to members let one loop check all four slots. Each list read back must have the
    // count 1 and give its own number for its own word.
    const struct {
        u_classifier *j_mdic::*slot;
        std::u16string word;
        uint32_t number;
    } lists[] = {
        {&j_mdic::freq, u"書いた", 120},
        {&j_mdic::compound, u"abcd", 22},
        {&j_mdic::filter, u"xyz", 3},
        {&j_mdic::normalize, u"見", 4},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(j_mdic_test::utf8_of(l.word));
        u_classifier *u = back->*l.slot;
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->count, 1);
        EXPECT_EQ(lookup_num_entry_u_classifier(units(l.word).data(), 0, u), l.number);
    }
    ASSERT_NE(back->latin_tkzo, nullptr);
    EXPECT_EQ(back->latin_tkzo->kind, TKZO_BYTE);
    EXPECT_EQ(back->latin_tkzo->count, 1);
    // Written again, the copy gives the same bytes.
    EXPECT_EQ(written(back), bytes);
    rm_j_mdic(back);
    rm_j_mdic(full);
}

TEST_F(JMdicTest, TheWriterSurvivesEveryFailingWrite)
{
    // Only a return of 1 counts as success, so a writer that lost bytes but still returned 1 would
    // be taken at its word.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_j_mdic(s, d) == 1; }, 64);
}

TEST_F(JMdicTest, AMissingAutomatonIsNotWritten)
{
    qv_test::ErrorRecorder errors;
    j_mdic *empty = init_j_mdic();
    ASSERT_NE(empty, nullptr);
    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_j_mdic(f, empty), 0); });
    // The automaton is checked before the first byte goes out, so a refused dictionary leaves no
    // header behind in the stream.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(errors.last(), "The J_MDIC has no dictionary FSOBJECT to write\n");
    rm_j_mdic(empty);
}

// ------------------------------------------------------------------ damaged files

TEST_F(JMdicTest, ForeignTypesVersionsAndMissingAutomataAreRefused)
{
    const std::string euc = empty_euc_bytes();
    // The first number is taken either as a type or as a version, and the message shows which: 500
    // is reported as a type, 0 and -3 as versions. In the automaton's place any mark but 543 is
    // refused, whether it is 544, 0 or the absent mark, and the message names the version that was
    // read.
    const struct {
        const char *name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"a foreign type", le32(500) + le32(3), "Incorrect file type (500)\n"},
        {"an unknown version after the type", le32(252342356) + le32(7), "Unknown version (7)\n"},
        {"an unknown version alone", le32(0), "Unknown version (0)\n"},
        {"a negative version", le32(-3), "Unknown version (-3)\n"},
        {"version 1 without automaton", le32(1) + euc + le32(544),
         "This version 1 J_MDIC does not contain a dictionary FSOBJECT\n"},
        {"version 2 without automaton", le32(2) + euc + le32(0),
         "This version 2 J_MDIC does not contain a dictionary FSOBJECT\n"},
        {"version 3 without automaton", le32(252342356) + le32(3) + euc + kAbsent,
         "This version 3 J_MDIC does not contain a dictionary FSOBJECT\n"},
        {"an unknown slot mark", le32(2) + euc + le32(543) + fso_bytes() + counted_strings({u"0"}) + le32(17),
         "Corrupt J_MDIC: unknown slot mark (17)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the last message cannot come from the case before.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
}

TEST_F(JMdicTest, CountsBeyondTheFileAreRefusedBeforeAnyAllocation)
{
    // A valid version 2 file up to the point where the string count is expected; the first three
    // cases go on from there.
    const std::string head = le32(2) + empty_euc_bytes() + le32(543) + fso_bytes();
    // Each case promises more than the file holds. 0x7FFFFFF0 units would take about 4 GB with 2
    // bytes left in the file. In the text cases "0\n1\n" holds two strings, so a count of 3 is one
    // too many, and trailing blank lines do not supply the third.
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"a huge string count", head + le32(0x7FFFFFFF) + le32(1)},
        {"a negative string count", head + le32(-1)},
        {"a huge string length", head + le32(1) + le32(0x7FFFFFF0) + "ab"},
        {"a text count past the lines", le32(1) + empty_euc_bytes() + le32(543) + fso_bytes() + le32(5) +
                                            be16(u"0\n1\n")},
        // The last line ends with its line feed: one more string read as empty at the end.
        {"a text count one past the lines", le32(1) + empty_euc_bytes() + le32(543) + fso_bytes() + le32(3) +
                                                be16(u"0\n1\n")},
        {"a text count one past the lines and blank lines", le32(1) + empty_euc_bytes() + le32(543) + fso_bytes() +
                                                                le32(3) + be16(u"0\n1\n\n\n")},
        {"a huge text count", le32(1) + empty_euc_bytes() + le32(543) + fso_bytes() + le32(0x40000000) +
                                  be16(u"0\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read(c.bytes), nullptr);
        // Looks through all messages and not just the last, since the callers of the failing read
        // may add their own after it.
        EXPECT_TRUE(errors.any_starts_with("Truncated")) << errors.last();
    }
}

TEST_F(JMdicTest, EveryCutOfAFullFileGivesNullWithAnError)
{
    // Fills two of the optional slots so that the cuts also fall inside a classifier and a
    // tokenizer. Both now belong to d and go with it in TearDown.
    d->freq = j_mdic_test::frequency_classifier({{u"書いた", 120}});
    d->latin_tkzo = init_tokenizer_o_bytetkzo();
    const std::string bytes = written(d);
    // The 8 bytes are the type and the version; the EUC table follows directly, which puts the
    // automaton's mark at 110416.
    const size_t after_euc = 8 + empty_euc_bytes().size();
    std::vector<size_t> cuts;
    // The first 16 bytes are four int32 values, type and version of the dictionary and then of the
    // EUC table, and each of them is cut at every byte.
    for (size_t n = 0; n < 16; n++)
        cuts.push_back(n);
    // 4099 is 256 records of 16 bytes plus 3, so successive cuts fall at different places within a
    // record. Cutting at every byte here would mean over 110000 reads.
    for (size_t n = 16; n < after_euc; n += 4099)
        cuts.push_back(n);
    // Every byte of the automaton and the strings; the sub-objects' own bytes more sparsely.
    std::vector<std::u16string> infos;
    for (const entry &e : kEntries)
        infos.push_back(e.info);
    // The 4 is the mark before the automaton. The sum is the offset of the first optional slot.
    const size_t after_strings = after_euc + 4 + fso_bytes().size() + counted_strings(infos).size();
    // The condition selects the step: 1 up to the end of the strings and again close to the end of
    // the file, 7 in between. It is written n + 16 > size because a subtraction of unsigned values
    // could wrap. The full length is not among the cuts, since that file is valid.
    for (size_t n = after_euc; n < bytes.size(); n += n < after_strings || n + 16 > bytes.size() ? 1 : 7)
        cuts.push_back(n);
    for (size_t n : cuts) {
        SCOPED_TRACE(n);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read(bytes.substr(0, n)), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(JMdicTest, TheNewReaderWantsTheOldestLayout)
{
    // One recorder for the whole loop, so the count of 0 after it covers all four first numbers.
    qv_test::ErrorRecorder errors;
    for (int32_t first : {0, 2, 3, 252342356}) {
        SCOPED_TRACE(first);
        EXPECT_EQ(qv_test::read_from_bytes(le32(first) + le32(1), [](FILE *f) { return read_j_mdic_new(f); }),
                  nullptr);
    }
    // A first number other than 1 is refused without a message. Once the 1 has been read, a body
    // that cannot be read does give an error, as the last case shows.
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(qv_test::read_from_bytes(le32(1) + le32(9), [](FILE *f) { return read_j_mdic_new(f); }), nullptr);
    EXPECT_GT(errors.count(), 0u);
}

TEST_F(JMdicTest, LoadingReadsADictionaryFileAndReportsTheOthers)
{
    qv_test::ScratchDir dir;
    const std::string form = written(d);
    // A file on disk has two more numbers in front, 106 and the type, and then the complete
    // written form, which begins with the type again. The foreign file differs from the good one
    // only in the second number, so it is refused although its body could be read.
    const std::string good = dir.write("good.jmd", le32(106) + le32(252342356) + form);
    const std::string foreign = dir.write("foreign.jmd", le32(106) + le32(543) + form);
    // Only the path is made, not the file, so opening it has to fail.
    const std::string missing = dir.at("missing.jmd");

    j_mdic *loaded = load_j_mdic(good.c_str());
    ASSERT_NE(loaded, nullptr);
    expect_same_answers(d, loaded);
    rm_j_mdic(loaded);

    // Created after the good file was loaded, so it records the messages of the two failing loads
    // only.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_j_mdic(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    EXPECT_EQ(load_j_mdic(foreign.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + foreign + ".");
}

}  // namespace
