// Passage queries: the line form read into a query (terms looked up, unknown ones reported),
// the display, and a query built from the router's products over a small QA index.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/hquery.h"
#include "qvqa/qa_result_concepts.h"
#include "qvqa/qql.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_state.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Records what the library hands to the diagnostic hook while it lives.
struct diag_recorder {
    static std::vector<std::string> &texts()
    {
        static std::vector<std::string> t;
        return t;
    }
    qv_diag_sink previous = get_qv_diag_sink();
    diag_recorder()
    {
        texts().clear();
        set_qv_diag_sink([](uint32_t, const char *text, size_t n) { texts().emplace_back(text, n); });
    }
    ~diag_recorder() { set_qv_diag_sink(previous); }
};

struct query_fixture {
    alph_o *alphabet = nullptr;
    hquery *q = init_hquery();
    query_fixture()
    {
        EXPECT_EQ(register_qvfs_kinds(), 1);
        hash_string *table = init_hash_string(64, 1);
        set_id_mapping_hash_string(table);   // names for the display
        alphabet = hash_string_to_alph_o(table);
        add_count_alph_o(alphabet);
        for (const char *w : {"who", "president", "country", "?", "paris"})
            inAddString_alph_o(alphabet, w);
        set_alphabet_hquery(q, alphabet);
    }
    ~query_fixture()
    {
        rm_hquery(q, 0);
        rm_alph_o(alphabet, 0);
    }
    uint32_t id(const char *w) { return inString_alph_o(alphabet, w, nullptr); }
};

std::string displayed(const hquery *q)
{
    FILE *f = tmpfile();
    EXPECT_EQ(display_hquery(f, q), 1);
    rewind(f);
    std::string text = qv_test::rest_of_stream(f);
    fclose(f);
    return text;
}

TEST(Hquery, FreshQueryHasDefaultsAndClearKeepsThePattern)
{
    query_fixture x;
    ASSERT_NE(x.q, nullptr);
    EXPECT_EQ(x.q->bounds[0], 0);
    EXPECT_EQ(x.q->bounds[1], 2);
    EXPECT_EQ(x.q->bounds[2], 0);
    EXPECT_EQ(x.q->bounds[3], 2);
    EXPECT_NE(x.q->nbool, nullptr);
    ASSERT_NE(x.q->pattern, nullptr);
    EXPECT_EQ(x.q->pattern->automaton, nullptr);
    EXPECT_EQ(displayed(x.q), "HQUERY\nBOUNDS: 0 2 0 2\n0 mandatory terms: \n0 weight terms: \nNO PATTERN\n");

    ASSERT_EQ(preprocess_hquery(x.q, "PLUS_TERMS: who\nDOCS:\nPAT: <who/1/0>\n"), 1);
    clear_hquery(x.q);
    EXPECT_TRUE(x.q->plus_terms.empty());
    EXPECT_EQ(x.q->docs_mode, 0);
    EXPECT_NE(x.q->pattern->automaton, nullptr);
}

TEST(Hquery, LineFormIsReadWithUnknownTermsReported)
{
    query_fixture x;
    const uint32_t before = nbStrings_alph_o(x.alphabet);
    const char *text = "\r\nPLUS_TERMS:  who, zebra ,president\r\n"
                       "WEIGHT_TERMS: country:0.5,zebra:2, paris : 1.25,broken\n"
                       "DPLUS_TERMS: paris,yak\n"
                       "DWEIGHT_TERMS: who:3\n"
                       "SOMETHING ELSE\n"
                       "DOCS:\n"
                       "PAT: <who/1/0> (<?/0/1>)+\n"
                       "ENDQ\n"
                       "PLUS_TERMS: country\n";
    diag_recorder diag;
    ASSERT_EQ(preprocess_hquery(x.q, text), 1);
    EXPECT_EQ(x.q->plus_terms, (std::vector<uint32_t>{x.id("who"), x.id("president")}));
    EXPECT_EQ(x.q->weight_terms, (std::vector<uint32_t>{x.id("country"), x.id("paris")}));
    EXPECT_EQ(x.q->weights, (std::vector<float>{0.5f, 1.25f}));
    EXPECT_EQ(x.q->dplus_terms, (std::vector<uint32_t>{x.id("paris")}));
    EXPECT_EQ(x.q->dweight_terms, (std::vector<uint32_t>{x.id("who")}));
    EXPECT_EQ(x.q->dweights, (std::vector<float>{3.0f}));
    EXPECT_EQ(x.q->docs_mode, 1);
    EXPECT_EQ(x.q->missing_term, 1);
    ASSERT_NE(x.q->pattern->automaton, nullptr);
    EXPECT_EQ(nbStrings_alph_o(x.alphabet), before);
    ASSERT_EQ(diag_recorder::texts().size(), 3u);
    EXPECT_EQ(diag_recorder::texts()[0], std::string("RAW INPUT: ") + text + "\n");
    EXPECT_EQ(diag_recorder::texts()[1], "TERM_NOT_FOUND: zebra\n");
    EXPECT_EQ(diag_recorder::texts()[2], "TERM_NOT_FOUND_HERE3: yak\n");

    const std::string shown = displayed(x.q);
    EXPECT_EQ(shown.substr(0, shown.find("PATTERN:\n") + 9),
              "HQUERY\nBOUNDS: 0 2 0 2\n2 mandatory terms: who,president\n"
              "2 weight terms: country:0.500000,paris:1.250000\nPATTERN:\n");

    // A new text starts from an empty query; the end of the text ends reading too.
    ASSERT_EQ(preprocess_hquery(x.q, "PLUS_TERMS: paris"), 1);
    EXPECT_EQ(x.q->plus_terms, (std::vector<uint32_t>{x.id("paris")}));
    EXPECT_EQ(x.q->missing_term, 0);
    EXPECT_TRUE(x.q->weight_terms.empty());
}

TEST(Hquery, PatternLineThatDoesNotCompileFailsTheRead)
{
    query_fixture x;
    diag_recorder diag;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(preprocess_hquery(x.q, "PLUS_TERMS: who\nPAT: (<who/1/0>\nENDQ\n"), 0);
    EXPECT_EQ(errors.last(), "Invalid passage pattern: missing ')' at 0");
    EXPECT_EQ(x.q->plus_terms.size(), 1u);
    EXPECT_EQ(x.q->pattern->automaton, nullptr);
    EXPECT_EQ(preprocess_hquery(nullptr, "ENDQ"), 0);
    EXPECT_EQ(preprocess_hquery(x.q, nullptr), 0);
    // Without an alphabet every term is unknown.
    set_alphabet_hquery(x.q, nullptr);
    ASSERT_EQ(preprocess_hquery(x.q, "PLUS_TERMS: who\n"), 1);
    EXPECT_EQ(x.q->missing_term, 1);
}

// ---- From the router's products ------------------------------------------------------------

struct router_fixture {
    qv_test::ScratchDir dir;
    index_qa *qa = nullptr;
    qql_query *query = init_qql_query();
    hquery *q = init_hquery();
    tokenizer_o *tokenizer = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    router_fixture()
    {
        EXPECT_EQ(register_qvidx_kinds(), 1);
        index_qa_sample::sample s = index_qa_sample::small();
        const std::string prefix = dir.at("qa");
        if (s.write_files(prefix))
            qa = load_index_qa(prefix.c_str(), 1);
        EXPECT_NE(qa, nullptr);
        query->text2 = "the Cat sat zebra";
    }
    ~router_fixture()
    {
        rm_hquery(q, 0);
        rm_qql_query(query);
        rm_tokenizer_o(tokenizer, 0);
        rm_index_qa(qa);
    }
    uint32_t word(const char *w) { return word_number_index_qa(qa, w); }
    uint32_t form(const char *w) { return lookup_word_index_qa(qa, w, nullptr); }
    // Per disjunction, its terms.
    std::vector<std::vector<int32_t>> disjunctions()
    {
        std::vector<std::vector<int32_t>> out;
        for (int32_t i = 0; i < q->nbool->nb_members; i++) {
            out.emplace_back();
            const tis_dis_state *d = q->nbool->members[i];
            for (int32_t k = 0; k < d->nb_members; k++)
                out.back().push_back(d->members[k]->term);
        }
        return out;
    }
};

TEST(HqueryRouter, ExactGraphTakesTheBooleanEntries)
{
    router_fixture x;
    x.query->graph->parsed.kind = FSQ_EXACT;
    x.query->norm_bool = {{"Cat", "dog"}, {"the", "zebra"}, {"Paris"}};
    x.query->graph->graph = mul_l4_to_fsobject(init_mul_l4(MUL_L4_FIRST_CAPACITY, 3));   // the expanded graph
    fso *graph = x.query->graph->graph;
    ASSERT_EQ(qql0_to_hquery(x.q, x.query, x.qa, x.tokenizer), 1);
    const auto d = x.disjunctions();
    ASSERT_EQ(d.size(), 2u);   // the stop word and the unknown word give no disjunction
    EXPECT_EQ(d[0], (std::vector<int32_t>{int32_t(x.form("cat")), int32_t(x.form("dog"))}));
    EXPECT_EQ(d[1], (std::vector<int32_t>{int32_t(x.form("paris"))}));
    EXPECT_EQ(x.q->bool_form, 1);
    EXPECT_EQ(x.q->pattern->automaton, graph);
    EXPECT_EQ(x.query->ids, (std::vector<uint32_t>{x.word("the"), x.word("Cat"), x.word("sat"), INDEX_QA_NO_WORD,
                                                   QA_END_OF_IDS}));
    // A second question starts from a fresh Boolean state.
    x.query->norm_bool = {{"sat"}};
    ASSERT_EQ(qql0_to_hquery(x.q, x.query, x.qa, x.tokenizer), 1);
    EXPECT_EQ(x.disjunctions(), (std::vector<std::vector<int32_t>>{{int32_t(x.form("sat"))}}));
    // The query's use of the graph outlives the router's.
    rm_fsobject(x.query->graph->graph);
    x.query->graph->graph = nullptr;
    EXPECT_EQ(x.q->pattern->automaton, graph);
}

TEST(HqueryRouter, PositionsNeedOneKindEachAndAConcept)
{
    router_fixture x;
    x.query->graph->parsed.kind = FSQ_SCRAMBLED;
    using positions = std::vector<std::vector<std::string>>;
    struct row {
        positions words;
        int result;
        const char *message;   // null: none
        std::vector<std::vector<int32_t>> disjunctions;
    };
    const int32_t cat = int32_t(x.form("cat")), dog = int32_t(x.form("dog")), sat = int32_t(x.form("sat"));
    const row rows[] = {
        {{{"Cat", "dog", "zebra"}, {"LOC_"}, {"the"}, {"sat"}}, 1, nullptr, {{cat, dog}, {sat}}},
        {{{"cat"}, {"LOC_", "sat"}}, 0, "Inconsistent term types: sat 0\n", {}},
        {{{"LOC_"}, {"zebra", "yak"}}, 0, "No exemplars of term found: zebra\n", {}},
        {{{"cat"}, {"the"}}, 0, "No concept found\n", {}},
        {{}, 0, "No concept found\n", {}},
    };
    for (const row &r : rows) {
        x.query->graph->parsed.positions = r.words;
        diag_recorder diag;
        EXPECT_EQ(qql0_to_hquery(x.q, x.query, x.qa, x.tokenizer), r.result);
        if (r.message != nullptr) {
            ASSERT_EQ(diag_recorder::texts().size(), 1u);
            EXPECT_EQ(diag_recorder::texts()[0], r.message);
        } else {
            EXPECT_TRUE(diag_recorder::texts().empty());
            EXPECT_EQ(x.disjunctions(), r.disjunctions);
        }
    }
    EXPECT_EQ(qql0_to_hquery(x.q, x.query, nullptr, x.tokenizer), 0);
}

}  // namespace
