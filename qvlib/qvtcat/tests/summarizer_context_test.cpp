// Summary options: defaults, the id table and its defaults, the cut-offs, the sentence count
// a run asks for (read without changing the context), release rules and memory failures.
#include "qvtcat/summarizer/summarizer_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"

namespace {

// Sets options on a summary context through its setters and reads them back through getters,
// fields and the sentence count a run would ask for. A context holds defaults, a table of ids with
// three settings each, and cut-offs kept both in a heap, which ranks their values, and in a hash
// table. The holder releases its context even when a fatal assertion leaves the test early. Most
// table checks copy the rows out and compare them whole and in order, so a change to a
// neighbouring row shows up as well. The last tests cover shared ownership and refused
// allocations.
struct context_holder {
    summarizer_context *c = init_summarizer_context();
    ~context_holder() { rm_summarizer_context(c, 0); }
};

// One id's settings, in the order the expected lists below use: {7, 60, 1, QV_NONE} is id 7, limit
// 60, compression on, no sentence count.
struct row {
    int32_t id;
    uint32_t char_length;
    uint32_t word_compress;
    uint32_t sent_length;
};

// Rows come in table order, which is the order in which the ids were first set, not the order of
// their numbers.
std::vector<row> rows_of(const summarizer_context *c)
{
    std::vector<row> rows;
    for (uint32_t r = 0; r < get_nb_ids_summarizer_context(c); r++)
        rows.push_back({get_id_at_summarizer_context(c, r), get_char_length_at_summarizer_context(c, r),
                        get_word_compress_at_summarizer_context(c, r), get_sent_length_at_summarizer_context(c, r)});
    return rows;
}

void expect_rows(const summarizer_context *c, const std::vector<row> &want)
{
    std::vector<row> got = rows_of(c);
    // Fatal, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].char_length, want[i].char_length);
        EXPECT_EQ(got[i].word_compress, want[i].word_compress);
        EXPECT_EQ(got[i].sent_length, want[i].sent_length);
    }
}

TEST(SummarizerContext, NewContextsHoldTheDefaults)
{
    // Both ways of making a context must give the same values, and each returns one that the
    // caller has to release.
    for (summarizer_context *c : {init_summarizer_context(), get_default_context_summarizer(nullptr)}) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->default_char_length, QV_NONE);
        EXPECT_EQ(c->default_word_compress, 0u);
        EXPECT_EQ(c->default_sent_length, QV_NONE);
        EXPECT_EQ(c->with_pos, 0);
        EXPECT_EQ(c->extract_keywords, 0);
        EXPECT_EQ(c->nb_keywords, 0);
        EXPECT_EQ(c->paragraph_summaries, 0);
        EXPECT_FLOAT_EQ(c->special_factor, 2.0f);
        EXPECT_EQ(c->sentence_info, 0);
        EXPECT_EQ(c->sent_percent, 0u);
        EXPECT_EQ(get_nb_ids_summarizer_context(c), 0u);
        EXPECT_EQ(nb_elt_hash_long(c->cutoffs), 0u);
        EXPECT_TRUE(eo_long_info_heap(c->cutoff_heap));
        EXPECT_EQ(get_nb_sentences_summarizer_context(c, 30), 0u);   // nothing asked for
        rm_summarizer_context(c, 0);
    }
}

TEST(SummarizerContext, NewIdsTakeTheDefaultsOfTheOtherSetterAndKnownIdsChangeInPlace)
{
    context_holder h;
    summarizer_context *c = h.c;
    ASSERT_EQ(set_char_length_summarizer_context(c, 7, 60, 1), 1);   // count: default (none)
    ASSERT_EQ(set_sent_length_summarizer_context(c, 3, 2), 1);       // limit and switch: defaults
    // New defaults reach only rows made afterwards: ids 7 and 3 keep QV_NONE where they took the
    // old default, while 9 picks up 500 and 1, and 11 picks up 4.
    set_default_char_length_summarizer_context(c, 500);
    set_default_word_compress_summarizer_context(c, 1);
    set_default_sent_length_summarizer_context(c, 4);
    ASSERT_EQ(set_sent_length_summarizer_context(c, 9, 5), 1);       // made after the new defaults
    // Zeros passed explicitly are stored as zeros and do not stand for the default, hence {11, 0,
    // 0, 4}.
    ASSERT_EQ(set_char_length_summarizer_context(c, 11, 0, 0), 1);
    expect_rows(c, {{7, 60, 1, QV_NONE}, {3, QV_NONE, 0, 2}, {9, 500, 1, 5}, {11, 0, 0, 4}});

    // Known ids keep their row and the fields the setter does not name.
    ASSERT_EQ(set_sent_length_summarizer_context(c, 7, 3), 1);
    ASSERT_EQ(set_char_length_summarizer_context(c, 3, 80, 0), 1);
    expect_rows(c, {{7, 60, 1, 3}, {3, 80, 0, 2}, {9, 500, 1, 5}, {11, 0, 0, 4}});
    // The result is a row index: 9 was the third id set, so it is 2. Since 0 is a valid row, an
    // unknown id gives QV_NONE.
    EXPECT_EQ(find_id_summarizer_context(c, 9), 2u);
    EXPECT_EQ(find_id_summarizer_context(c, 4), QV_NONE);
}

TEST(SummarizerContext, IdTablesGrowPastTheirFirstSizeKeepingEveryRow)
{
    context_holder h;
    std::vector<row> want;
    // The ids run from -20 to 88 in steps of 3, so negative ids are covered, and each row has its
    // own count, so rows mixed up while growing would be noticed.
    for (int32_t id = 0; id < 37; id++) {
        ASSERT_EQ(set_sent_length_summarizer_context(h.c, id * 3 - 20, static_cast<uint32_t>(id)), 1);
        want.push_back({id * 3 - 20, QV_NONE, 0, static_cast<uint32_t>(id)});
    }
    expect_rows(h.c, want);
    EXPECT_EQ(get_nb_sentences_summarizer_context(h.c, 100), 36u);   // the largest count
}

TEST(SummarizerContext, SimpleSettersStoreTheirArgument)
{
    context_holder h;
    summarizer_context *c = h.c;
    set_with_pos_summarizer_context(c, 1);
    set_extract_paragraph_summaries_context(c, 1);
    set_sent_percent_summarizer_context(c, 30);
    get_sentence_info_summarizer_context(c, 1);   // a setter despite its name
    EXPECT_EQ(c->with_pos, 1);
    EXPECT_EQ(c->paragraph_summaries, 1);
    EXPECT_EQ(c->sent_percent, 30u);
    EXPECT_EQ(c->sentence_info, 1);

    // One call sets both fields: a number above zero switches extraction on, and 0 switches it off
    // again.
    set_extract_keywords_summarizer_context(c, 12);
    EXPECT_EQ(c->extract_keywords, 1);
    EXPECT_EQ(c->nb_keywords, 12);
    set_extract_keywords_summarizer_context(c, 0);
    EXPECT_EQ(c->extract_keywords, 0);
    EXPECT_EQ(c->nb_keywords, 0);
}

// How many sentences a run asks for: ids (id, count), cut-offs (value, count), percent, and
// the document's sentence count.
struct count_case {
    const char *name;
    std::vector<std::pair<int32_t, uint32_t>> ids;
    // The value ranks the cut-offs; the count beside the largest value is the answer.
    std::vector<std::pair<uint32_t, uint32_t>> cutoffs;
    // 0 means no percentage, leaving the choice to cut-offs and ids.
    uint32_t percent;
    uint32_t document;
    // Not capped by the document: 250 percent of 3 sentences asks for 8.
    uint32_t want;
};

// A percentage beats everything, then the largest cut-off, then the largest id count. With (10,
// 8), (50, 2) and (20, 6), value 50 wins and the answer is 2, although 8 is the larger count.
// Percentages round to the nearest whole number, halves upwards: 3.5 gives 4 and 2.4 gives 2. The
// last row would come to 1.6e17, far beyond 32 bits, and is held at QV_NONE.
const count_case kCounts[] = {
    {"no id, no cut-off", {}, {}, 0, 30, 0},
    {"largest id count", {{1, 2}, {2, 5}, {3, 4}}, {}, 0, 30, 5},
    {"an id with the default count asks for every sentence", {{1, 2}, {2, QV_NONE}}, {}, 0, 30, QV_NONE},
    {"largest cut-off wins over the ids", {{1, 9}}, {{10, 3}}, 0, 30, 3},
    {"largest cut-off value, not largest count", {}, {{10, 8}, {50, 2}, {20, 6}}, 0, 30, 2},
    {"a cut-off value of 100000000 is a value, not an empty heap", {{1, 9}}, {{5, 4}, {QV_NONE, 1}}, 0, 30, 1},
    {"a cut-off asking for no sentence", {{1, 9}}, {{7, 0}}, 0, 30, 0},
    {"a cut-off asking for every sentence", {{1, 9}}, {{7, QV_NONE}}, 0, 30, QV_NONE - 1},
    {"half of 7 sentences rounds 3.5 up", {{1, 2}}, {}, 50, 7, 4},
    {"percent replaces the cut-off", {}, {{10, 3}}, 20, 12, 2},   // 2.4 -> 2
    {"percent of an empty document", {{1, 2}}, {}, 50, 0, 0},
    {"percent above 100", {}, {}, 250, 3, 8},                      // 7.5 -> 8
    {"percent too large to count", {}, {}, 4000000000u, 4000000000u, QV_NONE},
};

TEST(SummarizerContext, SentenceCountComesFromCutOffIdsAndPercent)
{
    for (const count_case &k : kCounts) {
        SCOPED_TRACE(k.name);
        qv_test::ErrorRecorder errors;
        context_holder h;
        for (const auto &[id, n] : k.ids)
            ASSERT_EQ(set_sent_length_summarizer_context(h.c, id, n), 1);
        for (const auto &[value, n] : k.cutoffs)
            ASSERT_EQ(set_sentence_cutoff_nb_sentence(h.c, value, n), 1);
        set_sent_percent_summarizer_context(h.c, k.percent);
        EXPECT_EQ(get_nb_sentences_summarizer_context(h.c, k.document), k.want);
        // Even the empty document and the oversized percentage are answered without an error being
        // recorded.
        EXPECT_EQ(errors.count(), 0u);
    }
}

// Each run reads the cut-off where it stands: a second run with the same context asks for
// the same number, and nothing of the context changes.
TEST(SummarizerContext, ReadingTheSentenceCountLeavesTheCutOffsInPlace)
{
    context_holder h;
    ASSERT_EQ(set_sent_length_summarizer_context(h.c, 1, 9), 1);
    ASSERT_EQ(set_sentence_cutoff_nb_sentence(h.c, 40, 3), 1);
    ASSERT_EQ(set_sentence_cutoff_nb_sentence(h.c, 10, 5), 1);
    // Value 40 has to win in each round. If reading took it off the heap, the second round would
    // find value 10 and answer 5, and the third would fall back to the id's 9.
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE(run);
        EXPECT_EQ(get_nb_sentences_summarizer_context(h.c, 30), 3u);
        EXPECT_EQ(h.c->cutoff_heap->nb_elts, 2u);
        EXPECT_EQ(nb_elt_hash_long(h.c->cutoffs), 2u);
    }
}

TEST(SummarizerContext, CutOffsAreListedLargestFirstOnceEachWithTheirLatestCount)
{
    context_holder h;
    const std::pair<uint32_t, uint32_t> set[] = {{20, 6}, {50, 2}, {10, 8}, {20, 7}, {QV_NONE, 1}};
    // Value 20 is set twice, first with 6 and then with 7; the list has to show it once, with 7.
    for (const auto &[value, n] : set)
        ASSERT_EQ(set_sentence_cutoff_nb_sentence(h.c, value, n), 1);
    // Both tables start at size 1 and receive four entries, so the call has to grow them.
    dl_tab *values = init_dl_tab(1);
    dl_tab *counts = init_dl_tab(1);
    ASSERT_EQ(get_cutoffs_summarizer_context(h.c, values, counts), 4u);
    const uint32_t want_values[] = {QV_NONE, 50, 20, 10};
    const uint32_t want_counts[] = {1, 2, 7, 8};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(values, i)), want_values[i]) << i;
        EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(counts, i)), want_counts[i]) << i;
    }
    // Null tables are allowed when just the number of distinct cut-offs is wanted.
    EXPECT_EQ(get_cutoffs_summarizer_context(h.c, nullptr, nullptr), 4u);
    // The heap keeps both entries for value 20, so it holds five where the list shows four;
    // duplicates are skipped while listing, not when set.
    EXPECT_EQ(h.c->cutoff_heap->nb_elts, 5u);   // nothing taken off
    // The value set twice counts with its latest number.
    EXPECT_EQ(get_nb_sentences_summarizer_context(h.c, 30), 1u);
    free_dl_tab(values);
    free_dl_tab(counts);
}

TEST(SummarizerContext, ReleaseFollowsTheOwnerAndUseCount)
{
    summarizer_context *c = init_summarizer_context();
    ASSERT_NE(c, nullptr);
    c->owner = 5;
    c->ref_count = 2;
    // The owner is compared before the use count is touched, so a foreign release does not cost a
    // use.
    rm_summarizer_context(c, 4);   // foreign owner: untouched
    EXPECT_EQ(c->ref_count, 2u);
    rm_summarizer_context(c, 5);   // one use less
    EXPECT_EQ(c->ref_count, 1u);
    // With one use left the context still works, and the added row gives the final release some
    // table content to free.
    ASSERT_EQ(set_sent_length_summarizer_context(c, 1, 2), 1);
    rm_summarizer_context(c, 5);   // the last use frees it (the sanitizer sees any leak)
    rm_summarizer_context(nullptr, 0);
}

TEST(SummarizerContext, EveryRefusedAllocationOfInitGivesNullAndLeaksNothing)
{
    // The caller gets just a null pointer, so when a later allocation is refused, init itself has
    // to free the parts it had already built.
    qv_test::run_fault_loop([] { return init_summarizer_context(); },
                            [](summarizer_context *c) { rm_summarizer_context(c, 0); });
}

// An id added when its tables cannot grow is refused whole: no row is half written and the
// table takes the id once memory is back.
TEST(SummarizerContext, AnIdRefusedForWantOfMemoryLeavesTheTableAsItWas)
{
    // Each of the four allocations made while growing is refused in turn. With the third refused,
    // two have already succeeded, and the table must still read as before.
    for (uint64_t nth = 1; nth <= 4; nth++) {
        SCOPED_TRACE(nth);
        context_holder h;
        std::vector<row> want;
        // Ten ids fill the tables exactly, so the eleventh cannot be added without growing them.
        for (int32_t id = 0; id < 10; id++) {   // the tables' first size
            ASSERT_EQ(set_sent_length_summarizer_context(h.c, id, 1), 1);
            want.push_back({id, QV_NONE, 0, 1});
        }
        int added = 0;
        {
            // The inner block limits the refusal to this one call; the comparison and the retry
            // below allocate normally.
            qv_test::FailNthAllocation failing(nth);
            added = set_char_length_summarizer_context(h.c, 99, 60, 1);
            // Confirms that the chosen allocation was really reached, so the refusal came from the
            // injected failure.
            EXPECT_TRUE(failing.failed());
        }
        EXPECT_EQ(added, 0);
        expect_rows(h.c, want);
        // The same id is accepted on the second try, as a new row at the end, so the refused
        // attempt left nothing behind that blocks it.
        ASSERT_EQ(set_char_length_summarizer_context(h.c, 99, 60, 1), 1);
        want.push_back({99, 60, 1, QV_NONE});
        expect_rows(h.c, want);
    }
}

}  // namespace
