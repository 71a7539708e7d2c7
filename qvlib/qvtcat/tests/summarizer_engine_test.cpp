// Summary scratch: what a new engine holds, the keyword alphabet made once and kept, release
// rules and memory failures.
#include "qvtcat/summarizer/summarizer_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

struct engine_holder {
    summarizer_engine *e = init_summarizer_engine();
    ~engine_holder() { rm_summarizer_engine(e, 0); }
};

std::string text_of(alph_o *alphabet, uint32_t number)
{
    d_string *s = init_d_string(16);
    std::string text = getDString_alph_o(alphabet, s, number) == 1 ? get_buff_d_string(s) : "<none>";
    free_d_string(s);
    return text;
}

TEST(SummarizerEngine, NewEngineHoldsEveryMemberButTheKeywordAlphabet)
{
    engine_holder h;
    summarizer_engine *e = h.e;
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->pool, nullptr);
    EXPECT_NE(e->tag_engine, nullptr);
    EXPECT_NE(e->ltk_engine, nullptr);
    EXPECT_NE(e->p_engine, nullptr);
    EXPECT_NE(e->htagger_engine, nullptr);
    EXPECT_NE(e->summary_texts, nullptr);
    EXPECT_NE(e->old_concepts, nullptr);
    EXPECT_NE(e->selection_heap, nullptr);
    EXPECT_NE(e->ucs2, nullptr);
    EXPECT_NE(e->first_mentions, nullptr);
    EXPECT_NE(e->sentence_concepts, nullptr);
    EXPECT_NE(e->tx_engine, nullptr);
    EXPECT_NE(e->tx_result, nullptr);
    ASSERT_NE(e->tx_context, nullptr);
    EXPECT_EQ(e->tx_context->showanalysis, 0);   // name patterns need positions only
    EXPECT_EQ(e->tx_context->tagging, 0);
    EXPECT_EQ(e->keywords, nullptr);
    EXPECT_EQ(nb_elt_hash_string(e->first_mentions), 0u);
}

// Keyword numbers go on from one run to the next on the same engine, and texts come back
// from their numbers.
TEST(SummarizerEngine, KeywordAlphabetIsMadeOnceAndKeepsItsNumbers)
{
    engine_holder h;
    alph_o *first = keyword_alphabet_summarizer_engine(h.e);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(inAddString_alph_o(first, "summary"), 0u);
    EXPECT_EQ(inAddString_alph_o(first, "sentence"), 1u);

    alph_o *second = keyword_alphabet_summarizer_engine(h.e);   // a later run
    ASSERT_EQ(second, first);
    EXPECT_EQ(inAddString_alph_o(second, "sentence"), 1u);
    EXPECT_EQ(inAddString_alph_o(second, "weight"), 2u);
    EXPECT_EQ(nbStrings_alph_o(second), 3u);
    EXPECT_EQ(text_of(second, 0), "summary");
    EXPECT_EQ(text_of(second, 2), "weight");
    EXPECT_EQ(inString_alph_o(second, "absent", nullptr), QV_NONE);

    // A fresh engine starts again from 0.
    engine_holder other;
    alph_o *fresh = keyword_alphabet_summarizer_engine(other.e);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(inAddString_alph_o(fresh, "weight"), 0u);
}

TEST(SummarizerEngine, ReleaseFollowsTheOwnerAndUseCount)
{
    summarizer_engine *e = init_summarizer_engine();
    ASSERT_NE(e, nullptr);
    ASSERT_NE(keyword_alphabet_summarizer_engine(e), nullptr);
    d_strings_add_str(e->summary_texts, "A sentence.");
    e->owner = 3;
    e->ref_count = 2;
    rm_summarizer_engine(e, 2);   // foreign owner: untouched
    EXPECT_EQ(e->ref_count, 2u);
    rm_summarizer_engine(e, 3);
    EXPECT_EQ(e->ref_count, 1u);
    rm_summarizer_engine(e, 3);   // every member goes with it, the alphabet too (the sanitizer sees leaks)
    rm_summarizer_engine(nullptr, 0);
}

// The engine's members make some 1,600 allocations: the first ones (the record and the
// first members) are refused one by one, the rest at a stride that lands in every member.
TEST(SummarizerEngine, RefusedAllocationsOfInitGiveNullAndLeakNothing)
{
    auto make = [] { return init_summarizer_engine(); };
    auto release = [](summarizer_engine *e) { rm_summarizer_engine(e, 0); };
    uint64_t nth = 1;
    while (nth < 5000 && qv_test::fault_run(make, release, nth))
        nth += nth < 24 ? 1 : 41;
    EXPECT_LT(nth, 5000u);   // some run completed
}

TEST(SummarizerEngine, KeywordAlphabetRefusedForWantOfMemoryIsMadeAtTheNextCall)
{
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        engine_holder h;
        ASSERT_NE(h.e, nullptr);
        alph_o *alphabet = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            alphabet = keyword_alphabet_summarizer_engine(h.e);
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_NE(alphabet, nullptr);
            break;
        }
        EXPECT_EQ(alphabet, nullptr);
        EXPECT_EQ(h.e->keywords, nullptr);
        alphabet = keyword_alphabet_summarizer_engine(h.e);
        ASSERT_NE(alphabet, nullptr);
        EXPECT_EQ(inAddString_alph_o(alphabet, "again"), 0u);
        ASSERT_LT(nth, 50u);
    }
}

}  // namespace
