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
#include "qvzp/vbyte.h"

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
    // A result reused for a query without an answer, or over corrupt records, comes back empty.
    hole_result *reused = init_hole_result();
    for (const char *query : {"capital of rome", "capital of HOLE"}) {
        hole_engine *first = init_hole_engine(), *second = init_hole_engine();
        EXPECT_EQ(hole_qv_index(reused, "of HOLE", b.index, nullptr, first), 3);
        EXPECT_EQ(reused->nb_fillers, 3u);
        if (query[11] == 'H') {
            b.tc[static_cast<uint32_t>(get_at_dl_tab(b.index->tc_pos, b.word("capital"))) + 1] = 40;
            b.write_tc();
        }
        qv_test::ErrorRecorder errors;
        EXPECT_LE(hole_qv_index(reused, query, b.index, nullptr, second), 0) << query;
        EXPECT_EQ(reused->nb_fillers, 0u) << query;
        rm_hole_engine(first, 0);
        rm_hole_engine(second, 0);
    }
    rm_hole_result(reused);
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

namespace {

void put_int32(std::string &bytes, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int s = 0; s < 32; s += 8)
        bytes.push_back(static_cast<char>(u >> s));
}

// An index that keeps its texts: terms 1 capital, 2 of, 3 france, 4 spain, 5 and; two
// documents per text file; the text file of document 4 is missing.
struct kept_texts_index {
    qv_test::ScratchDir dir;
    qv_index index{};
    index_type kind{};
    std::string prefix = dir.at("idx");

    kept_texts_index()
    {
        const std::vector<std::vector<int32_t>> docs = {
            {1, 2, 3, 5, 1, 2, 3}, {5, 1}, {1, 2, 4}, {5}, {2, 5}};
        std::vector<std::vector<int32_t>> lists(6);
        std::string tocc;
        std::string texts[3];
        index.txtpos = init_dl_tab(8);
        for (uint32_t d = 0; d < docs.size(); d++) {
            set_at_dl_tab(index.txtpos, d, static_cast<int32_t>(texts[d / 2].size() / 4));
            for (const int32_t t : docs[d])
                put_int32(texts[d / 2], t);
        }
        for (int32_t t = 1; t <= 5; t++)
            for (uint32_t d = 0; d < docs.size(); d++) {
                std::vector<uint32_t> at;
                for (uint32_t x = 0; x < docs[d].size(); x++)
                    if (docs[d][x] == t)
                        at.push_back(x);
                if (at.empty())
                    continue;
                lists[t].insert(lists[t].end(), {static_cast<int32_t>(d), static_cast<int32_t>(at.size()),
                                                 static_cast<int32_t>(tocc.size())});
                uint32_t last = 0;
                for (const uint32_t x : at) {
                    unsigned char code[8];
                    tocc.append(reinterpret_cast<char *>(code),
                                compress_one_long_alpha_byte_32(code, x - last));
                    last = x;
                }
            }
        dir.write("idx.txt.0", texts[0]);
        dir.write("idx.txt.1", texts[1]);
        index.tocc_file = fopen(dir.write("idx.tocc", tocc).c_str(), "rb");
        index.td_width = 3;
        index.max_term = 5;
        index.ft = init_dl_tab(6);
        index.tdpos = init_dl_tab(6);
        std::vector<int32_t> plain;
        for (uint32_t t = 0; t < 6; t++) {
            set_at_dl_tab(index.ft, t, static_cast<int32_t>(lists[t].size() / 3));
            set_at_dl_tab(index.tdpos, t, static_cast<int32_t>(plain.size()));
            plain.insert(plain.end(), lists[t].begin(), lists[t].end());
        }
        index.td = init_dl_tab(static_cast<uint32_t>(plain.size()));
        lcpy_from_to_dl_tab(index.td, 0, static_cast<uint32_t>(plain.size()), plain.data());
        index.td_size = static_cast<uint32_t>(plain.size() / 3);
        kind.keep_texts = 1;
        kind.docs_per_text_file = 2;
        index.index_type = &kind;
        index.prefix = prefix.data();
    }
    ~kept_texts_index()
    {
        for (dl_tab *t : {index.txtpos, index.ft, index.tdpos, index.td})
            free_dl_tab(t);
        fclose(index.tocc_file);
    }
};

void set_terms(internal_hole *h, const std::vector<int32_t> &ranked, const std::vector<int32_t> &pattern)
{
    h->nb_terms = static_cast<uint32_t>(pattern.size());
    for (uint32_t i = 0; i < pattern.size(); i++) {
        set_at_dl_tab(h->term_ids, i, ranked[i]);
        set_at_dl_tab(h->pattern_ids, i, pattern[i]);
    }
}

TEST(HoleQuery, OlderMatchOverKeptTexts)
{
    const auto gap = static_cast<int32_t>(HOLE_GAP);
    struct Case {
        std::vector<int32_t> ranked, pattern;
        int count;
        std::string answer;
    } cases[] = {
        // "of HOLE": document 4's text file is missing and passed over; the count is of's ft.
        {{2, gap}, {2, gap}, 3, "3:0/2,;4:2/1,;"},
        // "capital of HOLE": capital's postings drop document 4 before any file is read.
        {{2, 1, gap}, {1, 2, gap}, 3, "3:0/2,;4:2/1,;"},
        // No gap: the word after the pattern. The texts are read as one stream, so after the
        // last word of document 2 comes the first of document 3.
        {{4, 2}, {2, 4}, 1, "5:2/1,;"},
        {{1, 2}, {1, 2}, 3, "3:0/2,;4:2/1,;"},
        {{gap}, {gap}, 0, ""},
    };
    for (const Case &c : cases) {
        kept_texts_index k;
        HoleRun run;
        set_terms(run.engine->hole, c.ranked, c.pattern);
        EXPECT_EQ(hole_simple_qv_index_old(run.result, run.engine->hole, &k.index, 0, run.engine), c.count);
        EXPECT_EQ(run.answer(), c.answer);
    }
}

TEST(HoleQuery, OlderMatchReadsNoMoreThanTheOccurrenceFile)
{
    // of's posting in document 0 claims two billion positions: the decoding runs to the end
    // of the .tocc file and stops there.
    kept_texts_index k;
    const auto at = static_cast<uint32_t>(get_at_dl_tab(k.index.tdpos, 2));
    ASSERT_EQ(get_at_dl_tab(k.index.td, at), 0);
    set_at_dl_tab(k.index.td, at + 1, 0x7fffffff);
    HoleRun run;
    set_terms(run.engine->hole, {2, static_cast<int32_t>(HOLE_GAP)}, {2, static_cast<int32_t>(HOLE_GAP)});
    EXPECT_EQ(hole_simple_qv_index_old(run.result, run.engine->hole, &k.index, 0, run.engine), 3);
}

}  // namespace
