// The Japanese mixed path: regions taken as they are, trusted and distrusted longest words,
// local paths, katakana re-segmentation, the katakana segmenter, the engine's life cycle and
// its growth, over small dictionaries made by the test support.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/cjk_segment_codes.h"
#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_mixed_path.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using j_mdic_test::entry;
using qv_test::alloc_calls;
using qv_test::FailNthAllocation;
using frequencies = std::vector<std::pair<std::u16string, uint32_t>>;

// As int32_t these codes can stand beside word(i) in the expected infos, which are compared with
// the values of a dl_tab. word(0) is 2, word(1) is 3 and so on, in the order in which the surfaces
// are listed.
constexpr int32_t kAscii = CJK_SEG_ASCII;
constexpr int32_t kKatakana = CJK_SEG_KATAKANA;
constexpr int32_t kUnknown = CJK_SEG_UNKNOWN;

// Type of entry i of a test dictionary.
constexpr int32_t word(int32_t i) { return i + 2; }

// Gives a view and no copy: the pointer holds only while the string lives and is not changed.
const uint16_t *units(const std::u16string &text) { return reinterpret_cast<const uint16_t *>(text.data()); }
uint32_t size_of(const std::u16string &text) { return static_cast<uint32_t>(text.size()); }

// Each surface gets the same info string, as these tests look at segment ends and types and not at
// analyses. The order of the surfaces matters, since the expected types are counted from it.
std::vector<entry> entries_of(const std::vector<std::u16string> &surfaces)
{
    std::vector<entry> out;
    for (const std::u16string &s : surfaces)
        out.push_back({s, u"x"});
    return out;
}

// Owns one use of a test dictionary for the length of a scope. Copying is deleted because two
// holders would release the same pointer twice.
struct dictionary {
    j_mdic *d;
    // An empty frequency list means no classifier at all, passed as null, and not a classifier
    // without words. Failure to build is reported with EXPECT_NE, since a constructor cannot use
    // the ASSERT forms.
    explicit dictionary(const std::vector<std::u16string> &surfaces, const frequencies &freq = {})
        : d(j_mdic_test::make_j_mdic(entries_of(surfaces),
                                     freq.empty() ? nullptr : j_mdic_test::frequency_classifier(freq)))
    {
        EXPECT_NE(d, nullptr);
    }
    ~dictionary() { rm_j_mdic(d); }
    dictionary(const dictionary &) = delete;
    dictionary &operator=(const dictionary &) = delete;
};

// Owns an engine for one scope. Release depends on the owner number, so the destructor passes the
// engine's own number, whatever a test has set it to; a null engine is released with 0.
struct engine_holder {
    loc_seg_jmdic_engine *engine = init_loc_seg_jmdic_engine();
    engine_holder() { EXPECT_NE(engine, nullptr); }
    ~engine_holder() { rm_loc_seg_jmdic_engine(engine, engine != nullptr ? engine->owner : 0); }
    engine_holder(const engine_holder &) = delete;
    engine_holder &operator=(const engine_holder &) = delete;
};

// Two parallel lists, with infos[i] belonging to the segment that stops at ends[i]. Ends are
// exclusive offsets in UTF-16 units, so each segment starts where the one before it ended: ends 2,
// 5, 7 mean units 0-1, 2-4 and 5-6.
struct segmentation {
    std::vector<int32_t> ends;
    std::vector<int32_t> infos;
    bool operator==(const segmentation &) const = default;
};
// GoogleTest finds this function by its name and argument type and uses it in failure messages.
// One segment ending at 2 with type 2 prints as (2 2).
void PrintTo(const segmentation &s, std::ostream *out)
{
    for (size_t i = 0; i < s.ends.size(); i++)
        *out << "(" << s.ends[i] << " " << s.infos[i] << ")";
}

// Chooses the function under test in run, so that three segmenters with the same kind of output
// share one set-up and one result type.
enum class segmenter { mixed, katakana, whole };

// Calls the chosen segmenter with new tables and copies the result out before freeing them. The
// tables start with room for two values, so a text with more segments also makes them grow.
segmentation run(segmenter which, const std::u16string &text, const j_mdic *d, loc_seg_jmdic_engine *engine)
{
    dl_tab *ends = init_dl_tab(2);
    dl_tab *infos = init_dl_tab(2);
    uint32_t n = 0;
    switch (which) {
    case segmenter::mixed:
        n = segment_mixed_path_j_mdic(ends, infos, units(text), size_of(text), d, engine);
        break;
    case segmenter::katakana:
        n = segment_katakana_mixed_path_j_mdic(ends, infos, units(text), size_of(text), d, engine);
        break;
    // The plain segmenter takes no engine; callers pass null for it and the parameter goes unused
    // here.
    case segmenter::whole:
        n = segment_buff_j_mdic(ends, infos, units(text), size_of(text), d, nullptr);
        break;
    }
    // The returned count sets the length of the copy, so a call that returns 0 gives an empty
    // segmentation.
    segmentation out{std::vector<int32_t>(ends->values, ends->values + n),
                     std::vector<int32_t>(infos->values, infos->values + n)};
    free_dl_tab(infos);
    free_dl_tab(ends);
    return out;
}

// Runs the mixed path on an engine made for this one call. No earlier text can have left anything
// in it, which makes its answer the reference for the tests that reuse, strip or starve an engine.
segmentation mixed(const std::u16string &text, const j_mdic *d)
{
    engine_holder e;
    return run(segmenter::mixed, text, d, e.engine);
}

class JMixedPath : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite builds a dictionary.
    static void SetUpTestSuite() { register_qvfs_kinds(); }
};

// One row of a table test. The types in want depend on the order of words: with {アイ, ウエ, エ本, 本日},
// the word 本日 is entry 3 and has type 5.
struct mixed_case {
    const char *what;
    std::vector<std::u16string> words;
    frequencies freq;
    std::u16string text;
    segmentation want;
};

TEST_F(JMixedPath, RegionsAreTakenAsTheyAreOrSolvedLocally)
{
    // Several rows are pairs that differ in one thing. アイウエ本日 splits into 2, 4, 6, but a カ in the
    // middle, which no entry contains, turns the katakana part into one segment ending at 5. すし
    // with frequencies for す and し alone splits into 1, 2; giving すし itself the frequency 5000
    // keeps it whole.
    const std::vector<mixed_case> cases = {
        {"a katakana run without words is one segment", {u"日本"}, {}, u"カタカナ", {{4}, {kKatakana}}},
        {"a Latin run between words is one unambiguous region",
         {u"日本"}, {}, u"日本abc日本", {{2, 5, 7}, {word(0), kAscii, word(0)}}},
        {"a region covered by a trusted longest word is that word",
         {u"日本", u"日"}, {}, u"日本", {{2}, {word(0)}}},
        {"a chosen katakana run with an unmatched character inside stays whole",
         {u"アイ", u"ウエ", u"エ本", u"本日"}, {}, u"アイカウエ本日", {{5, 7}, {kKatakana, word(3)}}},
        {"a chosen katakana run split cleanly gives its words",
         {u"アイ", u"ウエ", u"エ本", u"本日"}, {}, u"アイウエ本日", {{2, 4, 6}, {word(0), word(1), word(3)}}},
        {"an unlisted two-character hiragana word goes to the local path",
         {u"す", u"すし", u"し"}, {{u"す", 100000}, {u"し", 100000}}, u"すし", {{1, 2}, {word(0), word(2)}}},
        {"a listed hiragana word is trusted although single characters cost less",
         {u"す", u"すし", u"し"}, {{u"す", 100000}, {u"し", 100000}, {u"すし", 5000}}, u"すし", {{2}, {word(1)}}},
        {"an unlisted hiragana word longer than four characters is trusted",
         {u"す", u"すしすしす", u"し"}, {{u"す", 100000}, {u"し", 100000}}, u"すしすしす", {{5}, {word(1)}}},
    };
    for (const mixed_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The dictionary lives for one row, so types and frequencies of one case cannot reach the
        // next.
        dictionary dic(c.words, c.freq);
        EXPECT_EQ(mixed(c.text, dic.d), c.want);
    }
}

// Compares two segmenters with each other instead of with a written result. In each text the words
// overlap: 東京 and 京都 share 京 in 東京都, and the longest word has two characters where the text has
// three or four.
TEST_F(JMixedPath, AWholeTextRegionAgreesWithThePlainSegmenter)
{
    // Each text is one ambiguous region that its longest word does not cover: the local
    // path is then the plain segmenter's path.
    const std::vector<std::pair<std::vector<std::u16string>, std::u16string>> cases = {
        {{u"日本", u"本日", u"日"}, u"日本日"},
        {{u"東京", u"京都", u"都", u"東"}, u"東京都"},
        {{u"大阪", u"阪神", u"神戸", u"大"}, u"大阪神戸"},
    };
    for (const auto &[words, text] : cases) {
        SCOPED_TRACE(j_mdic_test::utf8_of(text));
        // The first two words get frequencies, so a classifier is present and both segmenters work
        // with the same word costs.
        dictionary dic(words, {{words[0], 3000}, {words[1], 4000}});
        const segmentation want = run(segmenter::whole, text, dic.d, nullptr);
        // Without this check two empty answers would count as agreement.
        ASSERT_FALSE(want.ends.empty());
        EXPECT_EQ(mixed(text, dic.d), want);
    }
}

TEST_F(JMixedPath, TheKatakanaSegmenterKeepsOnlyCleanSplits)
{
    // In the first row アイ followed by ウ would leave a last piece of one character, so the run
    // stays whole and ends at 3. In the last row カ is also one character long, but it is unmatched
    // text between two words and is kept as an unknown piece from 2 to 3.
    const std::vector<mixed_case> cases = {
        {"a one-character piece after the first makes the run whole",
         {u"アイ", u"イウ", u"ウ"}, {}, u"アイウ", {{3}, {kKatakana}}},
        {"pieces of two characters or more are kept", {u"アイ", u"イウエ", u"ウエ"}, {}, u"アイウエ",
         {{2, 4}, {word(0), word(2)}}},
        {"a region covered by its longest word is that word", {u"アイウ", u"ア", u"イウ"}, {}, u"アイウ",
         {{3}, {word(0)}}},
        {"an unmatched character is an unknown piece", {u"アイ", u"ウエ"}, {}, u"アイカウエ",
         {{2, 3, 5}, {word(0), kUnknown, word(1)}}},
    };
    for (const mixed_case &c : cases) {
        SCOPED_TRACE(c.what);
        dictionary dic(c.words, c.freq);
        engine_holder e;
        EXPECT_EQ(run(segmenter::katakana, c.text, dic.d, e.engine), c.want);
    }
}

// Each call takes a set of valid arguments and spoils one of them: the size, the ends table, the
// text, the dictionary or the engine. A result of 0 can then be put down to that one argument. The
// katakana segmenter is asked with size 0 alone.
TEST_F(JMixedPath, BadArgumentsGiveNoSegments)
{
    dictionary dic({u"日本"});
    engine_holder e;
    dl_tab *ends = init_dl_tab(2);
    dl_tab *infos = init_dl_tab(2);
    const std::u16string text = u"日本";
    EXPECT_EQ(segment_mixed_path_j_mdic(ends, infos, units(text), 0, dic.d, e.engine), 0u);
    EXPECT_EQ(segment_mixed_path_j_mdic(nullptr, infos, units(text), 2, dic.d, e.engine), 0u);
    EXPECT_EQ(segment_mixed_path_j_mdic(ends, infos, nullptr, 2, dic.d, e.engine), 0u);
    EXPECT_EQ(segment_mixed_path_j_mdic(ends, infos, units(text), 2, nullptr, e.engine), 0u);
    EXPECT_EQ(segment_mixed_path_j_mdic(ends, infos, units(text), 2, dic.d, nullptr), 0u);
    EXPECT_EQ(segment_katakana_mixed_path_j_mdic(ends, infos, units(text), 0, dic.d, e.engine), 0u);
    free_dl_tab(infos);
    free_dl_tab(ends);
}

// The reference answer comes from an engine that still has its graph, so the test shows that the
// missing graph changes where the search works and not what it finds.
TEST_F(JMixedPath, AnEngineWithoutGraphUsesATemporaryOne)
{
    dictionary dic({u"アイ", u"ウエ", u"エ本", u"本日"});
    const std::u16string text = u"アイウエ本日";
    const segmentation want = mixed(text, dic.d);
    engine_holder e;
    rm_fsobject(e.engine->graph);   // taken away before the first search, as the header asks
    // Cleared at once, because the pointer would otherwise still name the removed graph during the
    // search and in the release at the end of the scope.
    e.engine->graph = nullptr;
    EXPECT_EQ(run(segmenter::mixed, text, dic.d, e.engine), want);
    // The second call shows that the first left the engine in a state that can be used again.
    EXPECT_EQ(run(segmenter::mixed, text, dic.d, e.engine), want);
    // The temporary graph is not kept: after two searches the engine has neither a graph nor a
    // cursor.
    EXPECT_EQ(e.engine->graph, nullptr);
    EXPECT_EQ(e.engine->cursor, nullptr);
}

// Follows the use count through the releases: 2 stays 2 for owner 3, falls to 1 for owner 7, and
// the next release by owner 7 ends the engine. No engine_holder is used, since its destructor
// would add one release more.
TEST_F(JMixedPath, ReleaseHonoursTheOwnerAndTheUseCount)
{
    dictionary dic({u"日本"});
    loc_seg_jmdic_engine *engine = init_loc_seg_jmdic_engine();
    ASSERT_NE(engine, nullptr);
    engine->owner = 7;
    engine->count = 2;
    rm_loc_seg_jmdic_engine(engine, 3);   // not the owner: nothing happens
    EXPECT_EQ(engine->count, 2);
    rm_loc_seg_jmdic_engine(engine, 7);   // one use less, still usable
    EXPECT_EQ(engine->count, 1);
    // Segmenting here proves that the remaining use is a working engine and not merely a count
    // that reads 1.
    EXPECT_EQ(run(segmenter::mixed, u"日本abc", dic.d, engine), (segmentation{{2, 5}, {word(0), kAscii}}));
    rm_loc_seg_jmdic_engine(engine, 7);   // freed (the sanitizer sees any leak)
    // Releasing a null engine must do nothing.
    rm_loc_seg_jmdic_engine(nullptr, 0);
}

// Each text is segmented twice, on the shared engine and on a new one, and the answers must match.
// A difference would mean that something of an earlier text was still read.
TEST_F(JMixedPath, AReusedEngineAnswersAsAFreshOne)
{
    dictionary dic({u"アイ", u"ウエ", u"エ本", u"本日", u"日本", u"日"});
    engine_holder e;
    std::u16string longer;
    // The repeated piece has 11 units, so 300 rounds make 3300.
    for (int i = 0; i < 300; i++)
        longer += u"アイウエ本日abc日本";
    // The longest text comes first, so the short ones run in tables that are far larger than they
    // need and hold old values. The cut at 37 units is three full rounds, 33 units, and アイウエ.
    const std::vector<std::u16string> texts = {longer, u"日本", u"アイカウエ本日", longer.substr(0, 37), u"カ"};
    for (const std::u16string &text : texts) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(run(segmenter::mixed, text, dic.d, e.engine), mixed(text, dic.d));
    }
}

// Segments text once (the engine grows), then counts the allocations of one more call.
uint64_t allocations_once_grown(const std::u16string &text, const j_mdic *d, loc_seg_jmdic_engine *engine)
{
    // This call does the growing and also gives the segment count that the counted call must
    // repeat.
    const segmentation first = run(segmenter::mixed, text, d, engine);
    // A segment covers at least one unit, so there are never more segments than units. With this
    // starting size the output tables need not grow, and what is counted comes from the segmenter
    // and its engine.
    dl_tab *ends = init_dl_tab(static_cast<uint32_t>(text.size()));
    dl_tab *infos = init_dl_tab(static_cast<uint32_t>(text.size()));
    uint64_t calls = 0;
    {
        // The argument 0 names no call, as the calls to fail are numbered from 1, so this object
        // counts and lets everything succeed.
        FailNthAllocation counting(0);
        EXPECT_EQ(segment_mixed_path_j_mdic(ends, infos, units(text), size_of(text), d, engine),
                  first.ends.size());
        // The count is read while the counting object still lives.
        calls = alloc_calls();
    }
    free_dl_tab(infos);
    free_dl_tab(ends);
    return calls;
}

// The text joins 400 pieces made of a word, a Latin run and a comma, so the engine handles many
// regions and none has overlapping words to weigh against each other.
TEST_F(JMixedPath, AGrownEngineAllocatesNothingWhereNoRegionNeedsALocalPath)
{
    dictionary dic({u"日本", u"日"});
    engine_holder e;
    std::u16string text;
    for (int i = 0; i < 400; i++)
        text += u"日本abc、";
    EXPECT_EQ(allocations_once_grown(text, dic.d, e.engine), 0u);
}

// Here the pieces hold overlapping words, アイ, ウエ, エ本 and 本日 in the first half and 日本, 本日 and 日本 in
// 日本日, so the local search runs many times in one call.
TEST_F(JMixedPath, AGrownEngineSolvesRegionsWithoutAllocating)
{
    dictionary dic({u"アイ", u"ウエ", u"エ本", u"本日", u"日本", u"本"}, {{u"日本", 3000}, {u"本日", 4000}});
    engine_holder e;
    std::u16string text;
    for (int i = 0; i < 200; i++)
        text += u"アイウエ本日、日本日";
    // The lattice's walks, its cost look-ups and the cheapest-path searches work in the
    // engine's scratch too: nothing is allocated, also on an engine grown by a longer chunk.
    EXPECT_EQ(allocations_once_grown(text, dic.d, e.engine), 0u);
    // This engine first sees the text doubled. The helper then runs the single text on it twice
    // and counts the second run, which shows that a larger engine is not rebuilt to fit a smaller
    // text.
    engine_holder other;
    run(segmenter::mixed, text + text, dic.d, other.engine);
    EXPECT_EQ(allocations_once_grown(text, dic.d, other.engine), 0u);
}

// Repeats the whole sequence, from making the engine to releasing it, and lets allocation 1 fail,
// then allocation 2 and so on. The loop ends at the first round in which nothing failed, because
// the sequence then made fewer allocations than nth.
TEST_F(JMixedPath, EveryFailedAllocationGivesNoSegmentsOrTheRightOnes)
{
    dictionary dic({u"アイ", u"ウエ", u"エ本", u"本日", u"日本", u"本"}, {{u"日本", 3000}});
    const std::u16string text = u"アイウエ本日abc日本日アイカウエ本日";
    const segmentation want = mixed(text, dic.d);
    ASSERT_FALSE(want.ends.empty());
    bool completed = false;
    for (uint64_t nth = 1; nth < 2000 && !completed; nth++) {
        SCOPED_TRACE(nth);
        segmentation got;
        bool failed = false;
        {
            FailNthAllocation failing(nth);
            loc_seg_jmdic_engine *engine = init_loc_seg_jmdic_engine();
            dl_tab *ends = init_dl_tab(2);
            dl_tab *infos = init_dl_tab(2);
            // Any of the three may be missing when its own allocation failed; got then stays
            // empty, which counts as a valid outcome. The frees below run in either case, so null
            // reaches them too.
            if (engine != nullptr && ends != nullptr && infos != nullptr) {
                const uint32_t n = segment_mixed_path_j_mdic(ends, infos, units(text), size_of(text), dic.d, engine);
                got = {std::vector<int32_t>(ends->values, ends->values + n),
                       std::vector<int32_t>(infos->values, infos->values + n)};
            }
            free_dl_tab(infos);
            free_dl_tab(ends);
            rm_loc_seg_jmdic_engine(engine, 0);
            // Read before the scope closes, since the object that knows whether a call failed ends
            // there.
            failed = failing.failed();
        }
        if (!failed) {
            // With no failed allocation the answer must be exactly the reference.
            EXPECT_EQ(got, want);
            completed = true;
        } else if (!got.ends.empty()) {
            // A frequency look-up short of memory reads as an absent word; any answer given
            // still covers the text in rising ends.
            EXPECT_EQ(got.ends.back(), static_cast<int32_t>(text.size()));
        }
    }
    // The loop also stops at its limit of 2000. Without this check a sequence that never got
    // through without a failure would pass unnoticed.
    EXPECT_TRUE(completed);
}

}  // namespace
