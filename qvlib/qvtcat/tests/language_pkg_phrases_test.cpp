// Noun phrases, proper names and tag-pattern phrases over a tiny hand-made package.
#include "qvtcat/tlp/language_pkg_phrases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvmrph/mdic/mdic.h"
#include "qvtcat/tests/language_pkg_phrases_fixture.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using Phrases = std::vector<std::pair<int32_t, std::string>>;
using Texts = std::vector<std::string>;

// Splits n NUL-terminated strings that lie back to back, as the extractors write them: each step
// goes past a text and its NUL, so in "old car\0big red apples\0" the second starts at byte 8.
// With n of 0 nothing is read, so out may still hold only fill bytes.
Texts texts_of(const char *out, uint32_t n)
{
    Texts texts;
    for (uint32_t i = 0; i < n; i++) {
        texts.emplace_back(out);
        out += texts.back().size() + 1;
    }
    return texts;
}

constexpr char kUnwritten = '\x7f';

class Phrase : public phrases_test::PhrasesFixture {
  protected:
    Phrases extract(const char *text, const std::vector<int32_t> &requested, uint32_t capacity = sizeof(out_),
                    uint32_t kinds_capacity = kKinds)
    {
        // Both arrays are refilled in full whatever capacity is passed on, so a write beyond a
        // small capacity lands in the array's own tail and shows up; -7 is a kind that no test
        // requests.
        memset(out_, kUnwritten, sizeof(out_));
        std::fill(std::begin(kinds_), std::end(kinds_), -7);
        const uint32_t n = phrase_extract(out_, capacity, kinds_, kinds_capacity, text, requested.data(),
                                          static_cast<uint32_t>(requested.size()), pkg_, engine_);
        Phrases found;
        const Texts texts = texts_of(out_, n);
        for (uint32_t i = 0; i < n; i++)
            found.emplace_back(kinds_[i], texts[i]);
        return found;
    }
    // Whether every byte from capacity on (and every kind from kinds_capacity on) was left alone.
    bool untouched_past(uint32_t capacity, uint32_t kinds_capacity = kKinds) const
    {
        // A capacity of 0 asks for more than an empty result: not even a terminating NUL may have
        // been written. The default kinds_capacity skips the kinds.
        for (uint32_t i = capacity; i < sizeof(out_); i++)
            if (out_[i] != kUnwritten)
                return false;
        for (uint32_t i = kinds_capacity; i < kKinds; i++)
            if (kinds_[i] != -7)
                return false;
        return true;
    }
    Texts grammar(uint32_t (*extractor)(char *, uint32_t, const char *, const language_pkg *,
                                        language_pkg_mem_engine *),
                  const char *text, uint32_t capacity = sizeof(out_))
    {
        memset(out_, kUnwritten, sizeof(out_));
        return texts_of(out_, extractor(out_, capacity, text, pkg_, engine_));
    }

    static constexpr uint32_t kKinds = 192;
    char out_[2048];
    int32_t kinds_[kKinds];
};

// Kind 4 is the whole noun group, and a narrower kind such as 1 (adjective, singular noun) comes
// only together with it and right after it: {1} alone gives nothing for "red apple", while {1, 4}
// gives 4 and then 1. Between groups and names the request decides: {4, 3, 1} puts the name last
// although "john" opens the text.
TEST_F(Phrase, TagPatternsGiveTheirKindsInRequestOrder)
{
    struct {
        const char *text;
        std::vector<int32_t> requested;
        Phrases expected;
    } cases[] = {
        {"big red apples", {4, 9}, {{4, "big red apples"}, {9, "big red apples"}}},
        {"big red apples", {9}, {}},   // three-word kinds come only with the noun group
        {"red apple", {1}, {}},
        {"red apple", {4, 1}, {{4, "red apple"}, {1, "red apple"}}},
        {"red apple", {1, 4}, {{4, "red apple"}, {1, "red apple"}}},
        {"big red", {4, 1, 5, 8}, {}},   // no noun at the end
        {"car apple", {4, 2, 6}, {{4, "car apple"}, {2, "car apple"}}},
        {"cars apple", {4, 2}, {{4, "cars apple"}, {2, "cars apple"}}},
        {"red apples", {4, 1, 5}, {{4, "red apples"}, {5, "red apples"}}},
        {"car apples", {6, 4, 2}, {{4, "car apples"}, {6, "car apples"}}},
        {"big red apple", {4, 9, 8, 1}, {{4, "big red apple"}, {8, "big red apple"}}},
        {"old big red apple", {4, 8, 1}, {{4, "old big red apple"}}},
        {"john smith sees paris", {3}, {{3, "john smith"}, {3, "paris"}}},
        {"john sees red apple", {4, 3, 1}, {{4, "red apple"}, {1, "red apple"}, {3, "john"}}},
        {"red apple sees old cars", {4}, {{4, "red apple"}, {4, "old cars"}}},
        {"cars and apples cars", {7}, {{7, "cars and apples cars"}}},
        {"Cars and apple car", {7}, {{7, "Cars and apple car"}}},
        // "android" only begins with "and": no conjunction, no whole-text phrase.
        {"cars android apples cars", {7}, {}},
        {"cars and apples", {7}, {}},
        {"cars and john cars", {7}, {}},
        {"red apple", {0, 10, -1, 42}, {}},
        {"", {3, 4, 7}, {}},
        {"sees and sees", {3, 4, 7}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(extract(c.text, c.requested), c.expected) << c.text;
}

// The 37 bytes compared are 20 letters and spaces plus a NUL, 4 plus a NUL, and the 11 of the last
// phrase without its NUL. The explicit lengths are needed because a string built from a plain char
// pointer would stop at the first NUL.
TEST_F(Phrase, DoubleQuotesLeaveThePhrasesWritten)
{
    // The tokenizer ends the sentence at the quote; the whole-text phrase still holds it.
    const char *text = "cars and apples cars\"";
    EXPECT_EQ(extract(text, {7, 4}), (Phrases{{7, "cars and apples cars"}, {4, "cars"}, {4, "apples cars"}}));
    // The phrases stay contiguous after the shortened one.
    EXPECT_EQ(std::string(out_, 37), std::string("cars and apples cars\0cars\0apples cars\0", 37));
}

// The sizes follow from the 14 letters and spaces of "big red apples": with its NUL it takes 15
// bytes, and the spare byte makes 16 the least capacity for one copy and 2 * 15 + 1 = 31 for two.
TEST_F(Phrase, TheCapacityIsNeverPassed)
{
    EXPECT_EQ(extract("big red apples", {4, 9}, 1), Phrases{});
    EXPECT_TRUE(untouched_past(0));
    EXPECT_EQ(extract("big red apples", {4, 9}, 0), Phrases{});
    EXPECT_TRUE(untouched_past(0));
    // A phrase fits only with a byte to spare after its NUL.
    EXPECT_EQ(extract("big red apples", {4, 9}, 15), Phrases{});
    EXPECT_EQ(extract("big red apples", {4, 9}, 16), (Phrases{{4, "big red apples"}}));
    EXPECT_TRUE(untouched_past(16));
    EXPECT_EQ(extract("big red apples", {4, 9}, 31), (Phrases{{4, "big red apples"}, {9, "big red apples"}}));
    // A phrase that does not fit is skipped; a shorter one after it may still be written.
    EXPECT_EQ(extract("john smith sees paris", {3}, 11), (Phrases{{3, "paris"}}));
    EXPECT_TRUE(untouched_past(11));
    EXPECT_EQ(extract("john smith sees paris", {3}, 12), (Phrases{{3, "john smith"}}));
    // The kinds array has its own capacity.
    EXPECT_EQ(extract("big red apples", {4, 9}, sizeof(out_), 1), (Phrases{{4, "big red apples"}}));
    // A phrase without a slot for its kind must leave no text behind either: the second copy would
    // have started at byte 15, and from byte 16 on the fill is intact.
    EXPECT_TRUE(untouched_past(16, 1));
    EXPECT_EQ(extract("big red apples", {4, 9}, sizeof(out_), 0), Phrases{});
    EXPECT_TRUE(untouched_past(0, 0));
}

// Matches inside a longer one are dropped: the grammar also accepts "apples" and "red apples" by
// themselves, yet only "big red apples" comes out. Matching ignores case, but the phrase is copied
// as the text spells it, as "Old Car" shows.
TEST_F(Phrase, GrammarsKeepTheirLongestMatches)
{
    EXPECT_EQ(grammar(np_extract_language_pkg, "big red apples"), Texts{"big red apples"});
    EXPECT_EQ(grammar(np_extract_language_pkg, "old car sees big red apples"), (Texts{"old car", "big red apples"}));
    EXPECT_EQ(grammar(np_extract_language_pkg, "Old Car"), Texts{"Old Car"});
    EXPECT_EQ(grammar(np_extract_language_pkg, "sees and"), Texts{});
    EXPECT_EQ(grammar(np_extract_language_pkg, ""), Texts{});
    EXPECT_EQ(grammar(pn_extract_language_pkg, "john smith sees paris"), (Texts{"john smith", "paris"}));
    // Three names in a row: the grammar knows pairs, so the two overlapping pairs are kept.
    EXPECT_EQ(grammar(pn_extract_language_pkg, "john smith paris"), (Texts{"john smith", "smith paris"}));
    EXPECT_EQ(grammar(pn_extract_language_pkg, "big red apples"), Texts{});
}

TEST_F(Phrase, GrammarPhrasesThatDoNotFitAreLeftOutWhole)
{
    // Unlike phrase_extract, the grammar extractors need no spare byte: 8 + 15 = 23 bytes are
    // enough for both phrases, and 22 lose the second one whole.
    const char *text = "old car sees big red apples";   // "old car\0big red apples\0": 23 bytes
    EXPECT_EQ(grammar(np_extract_language_pkg, text, 23), (Texts{"old car", "big red apples"}));
    EXPECT_TRUE(untouched_past(23));
    EXPECT_EQ(grammar(np_extract_language_pkg, text, 22), Texts{"old car"});
    EXPECT_TRUE(untouched_past(22));
    EXPECT_EQ(grammar(np_extract_language_pkg, "big red apples sees car", 6), Texts{"car"});
    EXPECT_TRUE(untouched_past(6));
    EXPECT_EQ(grammar(np_extract_language_pkg, text, 0), Texts{});
    EXPECT_TRUE(untouched_past(0));
}

TEST_F(Phrase, WithoutTaggerOrGrammarNothingIsFound)
{
    wtagger *tagger = pkg_->tagger;
    pkg_->tagger = nullptr;
    EXPECT_EQ(extract("big red apples", {4, 9}), Phrases{});
    EXPECT_EQ(grammar(np_extract_language_pkg, "big red apples"), Texts{});
    EXPECT_EQ(grammar(pn_extract_language_pkg, "john smith"), Texts{});
    // Each field is put back because TearDown releases the tagger and the grammars through pkg_.
    // The checks in between are EXPECT, not ASSERT, so a failed one cannot return before the field
    // is restored.
    pkg_->tagger = tagger;
    fso *np = pkg_->np_grammar;
    pkg_->np_grammar = nullptr;
    EXPECT_EQ(grammar(np_extract_language_pkg, "big red apples"), Texts{});
    pkg_->np_grammar = np;
    EXPECT_TRUE(untouched_past(0));

    const int32_t requested[] = {4};
    // Null text, package and engine in turn. The calls are direct because the helpers always pass
    // the fixture's own package and engine.
    EXPECT_EQ(phrase_extract(out_, sizeof(out_), kinds_, kKinds, nullptr, requested, 1, pkg_, engine_), 0u);
    EXPECT_EQ(phrase_extract(out_, sizeof(out_), kinds_, kKinds, "red apple", requested, 1, nullptr, engine_), 0u);
    EXPECT_EQ(phrase_extract(out_, sizeof(out_), kinds_, kKinds, "red apple", requested, 1, pkg_, nullptr), 0u);
    EXPECT_EQ(np_extract_language_pkg(out_, sizeof(out_), nullptr, pkg_, engine_), 0u);
    EXPECT_EQ(pn_extract_language_pkg(out_, sizeof(out_), "john", pkg_, nullptr), 0u);
}

// A package from the builder, whose grammars are compacted over the tag alphabet, finds what
// the hand-filled one finds.
TEST_F(Phrase, ABuiltPackageFindsTheSamePhrases)
{
    wtagger *tagger = phrases_test::make_lexicon_tagger();
    ASSERT_NE(tagger, nullptr);
    alph_o *alph = tagger->dictionary->mrph_dic->alph;
    fso *np = phrases_test::np_grammar_of(alph);
    fso *pn = phrases_test::pn_grammar_of(alph);
    mdic *analysis = language_pkg_test::analysis_dic_of(language_pkg_test::parse_lexicon("apple:apple/N\n"));
    ASSERT_NE(analysis, nullptr);
    language_pkg *built = build_language_pkg(tagger, nullptr, analysis, 2, np, pn, nullptr, nullptr);
    ASSERT_NE(built, nullptr);
    // The builder leaves the grammars to the caller, which frees them before any extraction, so
    // the package must not depend on them any more. The tagger and the dictionary stay with the
    // package, which is why it got a tagger of its own and not the fixture's.
    rm_fsobject(np);
    rm_fsobject(pn);
    EXPECT_EQ(built->adj_tag, pkg_->adj_tag);
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(built);
    ASSERT_NE(engine, nullptr);
    // A build looks no plural tag up, so the noun groups here end in a singular noun.
    const char *text = "john smith sees big red apple";
    char out[128];
    int32_t kinds[8];
    const int32_t requested[] = {3, 4, 8};
    const uint32_t n = phrase_extract(out, sizeof(out), kinds, 8, text, requested, 3, built, engine);
    EXPECT_EQ(texts_of(out, n), (Texts{"john smith", "big red apple", "big red apple"}));
    EXPECT_EQ(std::vector<int32_t>(kinds, kinds + n), (std::vector<int32_t>{3, 4, 8}));
    EXPECT_EQ(texts_of(out, np_extract_language_pkg(out, sizeof(out), text, built, engine)), Texts{"big red apple"});
    EXPECT_EQ(texts_of(out, pn_extract_language_pkg(out, sizeof(out), text, built, engine)), Texts{"john smith"});
    rm_language_pkg_mem_engine(engine, built);
    rm_language_pkg(built, 0);
}

}  // namespace

// Whether every item of part comes in whole, in the order of all.
template <class Items>
bool in_order_within(const Items &part, const Items &all)
{
    // Taking the first match for each item is enough to decide this, and stepping past it keeps
    // one item of all from serving twice: {a, c} is within {a, b, c}, but {c, a} and {a, a} are
    // not.
    size_t at = 0;
    for (const auto &p : part) {
        while (at < all.size() && all[at] != p)
            at++;
        if (at == all.size())
            return false;
        at++;
    }
    return true;
}

// Memory running out on the way gives fewer phrases, never another phrase or kind: a fresh
// engine makes every table the calls need.
TEST_F(Phrase, RefusedMemoryGivesFewerPhrasesNeverOthers)
{
    // Each repeat gives a name, a noun group as kind 4 and the same group as kind 9, so 12 repeats
    // make 36 phrases, and 12 for the noun grammar.
    std::string text;
    for (int i = 0; i < 12; i++)
        text += "john sees big red apples ";
    const std::vector<int32_t> requested = {3, 4, 9};
    const Phrases all = extract(text.c_str(), requested);
    ASSERT_EQ(all.size(), 36u);
    const Texts all_np = grammar(np_extract_language_pkg, text.c_str());
    ASSERT_EQ(all_np.size(), 12u);
    qv_test::ErrorRecorder errors;   // the refusals' reports return instead of ending the run
    // The helpers work on engine_, so the fixture's engine is set aside while fresh ones take its
    // place, and comes back at the end for TearDown to release.
    language_pkg_mem_engine *warm = engine_;
    bool failed = true;
    // Each pass refuses a later allocation, until nth is past the last one the calls make and
    // nothing is refused; the limit only keeps a run that goes on failing from being endless.
    for (uint64_t nth = 1; failed && nth < 20000; nth++) {
        engine_ = init_language_pkg_mem_engine(pkg_);
        ASSERT_NE(engine_, nullptr);
        Phrases found;
        Texts np;
        {
            qv_test::FailNthAllocation refuse(nth);
            found = extract(text.c_str(), requested);
            np = grammar(np_extract_language_pkg, text.c_str());
            failed = refuse.failed();
        }
        rm_language_pkg_mem_engine(engine_, pkg_);
        ASSERT_TRUE(in_order_within(found, all)) << "allocation " << nth;
        ASSERT_TRUE(in_order_within(np, all_np)) << "allocation " << nth;
        if (!failed) {
            EXPECT_EQ(found, all);
            EXPECT_EQ(np, all_np);
        }
    }
    // Fails when the loop stopped at its limit, in which case the complete pass never ran.
    EXPECT_FALSE(failed);
    engine_ = warm;
}
