// Hole queries over a real built index given tc windows: the fillers of "of HOLE" with their
// documents, patterns without a gap, the engine's capacities, the answer's order, the text
// form, and records that do not fit their postings.
#include "qvidx/qv_index/qv_index_hole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/tests/hole_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using hole_fixture::built_index;

struct HoleRun {
    hole_result *result = init_hole_result();
    hole_context *context = init_hole_context();
    hole_engine *engine = init_hole_engine();
    ~HoleRun()
    {
        rm_hole_result(result);
        rm_hole_context(context, 0);
        rm_hole_engine(engine, 0);
    }
    // "filler:doc/freq,doc/freq;" per filler.
    std::string answer() const
    {
        std::string out;
        uint32_t next = 0;
        for (uint32_t i = 0; i < result->nb_fillers; i++) {
            out += std::to_string(get_at_dl_tab(result->filler_ids, i)) + ":";
            for (int32_t k = 0; k < get_at_dl_tab(result->doc_counts, i); k++, next++) {
                float f = 0;
                get_df_tab(result->freqs, next, &f);
                out += std::to_string(get_at_dl_tab(result->docs, next)) + "/" + std::to_string(static_cast<int>(f)) + ",";
            }
            out += ";";
        }
        return out;
    }
};

const std::vector<std::string> kHoleCapitals = {"nothing here", "capital of france and capital of france",
                                            "capital of spain", "of hole here"};

TEST(HoleQuery, FillersOfThePatternByDocumentCount)
{
    built_index b(kHoleCapitals);
    ASSERT_NE(b.index, nullptr);
    const std::string france = std::to_string(b.word("france")), spain = std::to_string(b.word("spain"));
    const std::string hole = std::to_string(b.word("hole"));
    struct Case {
        const char *query;
        int count;
        std::string answer;
    } cases[] = {
        // France, met first, comes first, with its two matches in document 1.
        {"of HOLE", 3, france + ":1/2,;" + spain + ":2/1,;" + hole + ":3/1,;"},
        {"capital of HOLE", 2, france + ":1/2,;" + spain + ":2/1,;"},
        {"HOLE of france", 1, std::to_string(b.word("capital")) + ":1/2,;"},
        // Without a gap the filler is the word after the whole pattern; "hole" is a word.
        {"capital of", 2, france + ":1/2,;" + spain + ":2/1,;"},
        {"of hole", 1, std::to_string(b.word("here")) + ":3/1,;"},
        // A word the index does not hold, or no word at all: no answer.
        {"of HOLE paris", 0, ""},
        {"HOLE", 0, ""},
        {"", 0, ""},
        // The window ends before the pattern would.
        {"capital of spain HOLE", 0, ""},
    };
    for (const Case &c : cases) {
        HoleRun run;
        EXPECT_EQ(hole_qv_index(run.result, c.query, b.index, run.context, run.engine), c.count) << c.query;
        EXPECT_EQ(run.answer(), c.answer) << c.query;
    }
}

TEST(HoleQuery, TextFormAndTheStandardQuery)
{
    built_index b(kHoleCapitals);
    b.name_documents();
    d_string *out = init_d_string(16);
    EXPECT_EQ(hole_standard_qv_index(out, "capital of HOLE", b.index), 2);
    const std::string expected = "0: wordid=" + std::to_string(b.word("france")) +
                                 " word=france\n  (0) doc=1 fdt=2.000000 url=u1\n1: wordid=" +
                                 std::to_string(b.word("spain")) + " word=spain\n  (0) doc=2 fdt=1.000000 url=u2\n";
    EXPECT_EQ(get_buff_d_string(out), expected);
    EXPECT_EQ(hole_standard_qv_index(out, "capital of rome", b.index), 0);
    EXPECT_STREQ(get_buff_d_string(out), "");
    free_d_string(out);
}

TEST(HoleQuery, EngineCapacitiesAndKeptAccumulator)
{
    // Twelve documents with twelve different fillers: the eleventh and twelfth are dropped.
    std::vector<std::string> distinct, same;
    for (int i = 0; i < 12; i++) {
        distinct.push_back("of w" + std::string(1, static_cast<char>('a' + i)));
        same.push_back("of x");
    }
    {
        built_index b(distinct);
        HoleRun run;
        EXPECT_EQ(hole_qv_index(run.result, "of HOLE", b.index, run.context, run.engine), 12);
        EXPECT_EQ(run.result->nb_fillers, 10u);
        EXPECT_EQ(get_at_dl_tab(run.result->filler_ids, 0), static_cast<int32_t>(b.word("wa")));
        EXPECT_EQ(get_at_dl_tab(run.result->filler_ids, 9), static_cast<int32_t>(b.word("wj")));
        // The engine keeps its fillers: a second query adds to them.
        EXPECT_EQ(hole_qv_index(run.result, "of HOLE", b.index, run.context, run.engine), 12);
        EXPECT_EQ(get_at_dl_tab(run.result->docs, 0), 0);
        float f = 0;
        get_df_tab(run.result->freqs, 0, &f);
        EXPECT_EQ(f, 2.0f);
    }
    {
        // One filler in every document: the eleventh document ends the scan.
        built_index b(same);
        HoleRun run;
        EXPECT_EQ(hole_qv_index(run.result, "of HOLE", b.index, run.context, run.engine), 11);
        EXPECT_EQ(run.result->nb_fillers, 1u);
        EXPECT_EQ(get_at_dl_tab(run.result->doc_counts, 0), 10);
    }
}

TEST(HoleQuery, AccumulatorCountsAndRanks)
{
    hole_accumulator *acc = init_hole_accumulator(2, 2);
    // Key 7 gets documents 1, 1, 2; a third document is refused; a third key is ignored.
    EXPECT_EQ(add_hole_accumulator(7, 1, acc), 1);
    EXPECT_EQ(add_hole_accumulator(7, 1, acc), 1);
    EXPECT_EQ(add_hole_accumulator(7, 2, acc), 1);
    EXPECT_EQ(add_hole_accumulator(7, 3, acc), 0);
    EXPECT_EQ(add_hole_accumulator(7, 2, acc), 1);   // a held value still counts
    EXPECT_EQ(add_hole_accumulator(8, 5, acc), 1);
    EXPECT_EQ(add_hole_accumulator(9, 5, acc), 1);
    EXPECT_EQ(acc->key_count, 2u);
    EXPECT_EQ(acc->counters[0], 2u);
    EXPECT_EQ(acc->counters[1], 2u);
    rm_hole_accumulator(acc);

    // Fillers of document counts 1, 1 and 2 in the order met: third, second, first.
    hole_accumulator *three = init_hole_accumulator(10, 10);
    add_hole_accumulator(100, 4, three);
    add_hole_accumulator(200, 5, three);
    add_hole_accumulator(300, 6, three);
    add_hole_accumulator(300, 8, three);
    add_hole_accumulator(300, 8, three);
    hole_result *r = init_hole_result();
    get_result_hole_accumulator(r, three);
    ASSERT_EQ(r->nb_fillers, 3u);
    EXPECT_EQ(get_at_dl_tab(r->filler_ids, 0), 300);
    EXPECT_EQ(get_at_dl_tab(r->filler_ids, 1), 200);
    EXPECT_EQ(get_at_dl_tab(r->filler_ids, 2), 100);
    // Filler 300's documents by counter: 8 (twice), then 6.
    EXPECT_EQ(get_at_dl_tab(r->docs, 0), 8);
    EXPECT_EQ(get_at_dl_tab(r->docs, 1), 6);
    EXPECT_EQ(get_at_dl_tab(r->docs, 2), 5);
    clear_hole_result(r);
    EXPECT_EQ(r->nb_fillers, 3u);
    EXPECT_EQ(get_at_dl_tab(r->docs, 0), 0);
    rm_hole_result(r);
    rm_hole_accumulator(three);

    struct Case {
        std::vector<uint32_t> values, sorted, order;
    } cases[] = {
        {{1, 1, 2}, {2, 1, 1}, {2, 1, 0}},
        {{3, 1, 3, 2}, {3, 3, 2, 1}, {0, 2, 3, 1}},
        {{5}, {5}, {0}},
        {{}, {}, {}},
    };
    for (Case c : cases) {
        std::vector<uint32_t> order(c.values.size());
        sort_long_array(c.values.data(), static_cast<uint32_t>(c.values.size()), order.data());
        EXPECT_EQ(c.values, c.sorted);
        EXPECT_EQ(order, c.order);
    }
}

TEST(HoleQuery, RecordsThatDoNotFitTheirPostingsFail)
{
    built_index b(kHoleCapitals);
    const uint32_t of = b.word("of");
    const auto first = static_cast<uint32_t>(get_at_dl_tab(b.index->tc_pos, of));
    struct Case {
        const char *what;
        int32_t at;      // offset in the term's records
        int32_t value;
    } cases[] = {
        {"the term is not the window's", 3, 999},
        {"the position lies outside the window", 1, 40},
        {"the record is shorter than its header", 0, 1},
        {"the record runs past the list", 0, 100000},
    };
    for (const Case &c : cases) {
        built_index copy(kHoleCapitals);
        int32_t &slot = copy.tc[first + static_cast<uint32_t>(c.at)];
        slot = c.at == 3 ? slot + c.value : c.value;
        copy.write_tc();
        qv_test::ErrorRecorder errors;
        HoleRun run;
        EXPECT_EQ(hole_qv_index(run.result, "of HOLE", copy.index, run.context, run.engine), -1) << c.what;
        EXPECT_EQ(errors.last(), "data corrupt: term=" + std::to_string(of) + " doc=1") << c.what;
    }
    // An index with an aux index is not supported.
    b.index->has_aux = 1;
    HoleRun run;
    EXPECT_EQ(hole_qv_index(run.result, "of HOLE", b.index, run.context, run.engine), 0);
    b.index->has_aux = 0;
}

TEST(HoleQuery, RankingPutsGapsAndUnusedWordsLast)
{
    built_index b({"a b c", "a b", "a"});
    HoleRun run;
    ASSERT_EQ(preprocess_hole_qv_index(run.engine->hole, "a HOLE c b", b.index, run.context, run.engine), 1);
    internal_hole *h = run.engine->hole;
    ASSERT_EQ(h->nb_terms, 4u);
    const std::vector<int32_t> ranked = {get_at_dl_tab(h->term_ids, 0), get_at_dl_tab(h->term_ids, 1),
                                         get_at_dl_tab(h->term_ids, 2), get_at_dl_tab(h->term_ids, 3)};
    EXPECT_EQ(ranked, (std::vector<int32_t>{static_cast<int32_t>(b.word("c")), static_cast<int32_t>(b.word("b")),
                                            static_cast<int32_t>(b.word("a")), static_cast<int32_t>(HOLE_GAP)}));
    EXPECT_EQ(get_at_dl_tab(h->pattern_ids, 1), static_cast<int32_t>(HOLE_GAP));
    EXPECT_EQ(get_at_dl_tab(h->pattern_ids, 2), static_cast<int32_t>(b.word("c")));
    EXPECT_EQ(get_at_dl_tab(h->term_freqs, 3), static_cast<int32_t>(HOLE_GAP));
    EXPECT_EQ(get_at_dl_tab(h->token_offsets, 4), 10);
}

}  // namespace
