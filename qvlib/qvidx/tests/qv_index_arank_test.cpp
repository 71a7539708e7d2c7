// Relevance lookup over a real built index: the positions of a term in a document from the
// plain table and the .tocc file, the term, phrase and combined relevance with dictionary
// weights (one term, neighbours, non-neighbours, unknown words), and the cases that would
// divide by zero.
#include "qvidx/qv_index/qv_index_arank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/tests/hole_fixture.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using hole_fixture::built_index;

// Document 0 has ten tokens; "gold" at 7, "mine" at 8, "deep" at 9 in document 1.
const std::vector<std::string> kArankTexts = {"one two three four five six seven gold eight nine",
                                         "a b c d e f g gold mine deep", "mine mine"};

std::vector<int32_t> tocc_values(const dl_tab *t, uint32_t n)
{
    return std::vector<int32_t>(get_pointer_dl_tab(t), get_pointer_dl_tab(t) + n);
}

struct ArankDictionary {
    qv_test::ScratchDir dir;
    classifier *cl = nullptr;
    explicit ArankDictionary(const std::string &lines)
    {
        cl = build_classifier_with_exact_strings(dir.write("reference", lines).c_str(), '/', ',', 0);
    }
    ~ArankDictionary()
    {
        if (cl != nullptr)
            rm_classifier(cl, 0);
    }
};

struct ArankLookup {
    query_engine *engine = init_query_engine();
    query_context *context = init_query_context();
    ~ArankLookup()
    {
        rm_query_engine(engine, nullptr, 0);
        rm_query_context(context, 0);
    }
    // C, with the printed text in printed.
    double run(uint32_t doc, const char *text, qv_index *index, const classifier *cl, std::string &printed)
    {
        FILE *out = tmpfile();
        const double c = lookup_arank_doc_query_qv_index(doc, text, index, engine, cl, context, out);
        rewind(out);
        char buffer[512] = {};
        printed.assign(buffer, fread(buffer, 1, sizeof buffer - 1, out));
        fclose(out);
        return c;
    }
};

std::string arank_printed(double t, double p, double c)
{
    char buffer[200];
    snprintf(buffer, sizeof buffer, "term relevance=%f\nphrase relevance=%f\ncombined relevance=%f\n", t, p, c);
    return buffer;
}

TEST(ArankOccurrences, PositionsFromTheTableAndTheFile)
{
    built_index b(kArankTexts);
    const uint32_t mine = b.word("mine");
    dl_tab *out = init_dl_tab(4);
    EXPECT_EQ(get_tocc_qv_index(out, mine, 1, b.index), 1u);
    EXPECT_EQ(get_at_dl_tab(out, 0), 8);
    EXPECT_EQ(get_tocc_qv_index(out, mine, 2, b.index), 2u);
    EXPECT_EQ(tocc_values(out, 2), (std::vector<int32_t>{0, 1}));
    // A document without the term leaves out as it was.
    set_at_dl_tab(out, 0, 77);
    EXPECT_EQ(get_tocc_qv_index(out, mine, 0, b.index), 0u);
    EXPECT_EQ(get_tocc_qv_index(out, b.index->max_term + 1, 1, b.index), 0u);
    EXPECT_EQ(get_at_dl_tab(out, 0), 77);

    // The same positions from the .tocc file.
    const std::string path = b.dir.at("index.tocc");
    FILE *file = fopen(path.c_str(), "wb");
    for (uint32_t i = 0; i < b.index->tocc->size; i++) {
        const auto u = static_cast<uint32_t>(get_at_dl_tab(b.index->tocc, i));
        const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                        static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
        fwrite(bytes, 1, 4, file);
    }
    fclose(file);
    b.index->tocc_file = fopen(path.c_str(), "rb");
    b.index->tocc_in_file = 1;
    EXPECT_EQ(get_tocc_qv_index(out, mine, 2, b.index), 2u);
    EXPECT_EQ(tocc_values(out, 2), (std::vector<int32_t>{0, 1}));
    // A file cut short is an error, never a read past the data.
    ASSERT_EQ(truncate(path.c_str(), 4), 0);
    qv_test::ErrorRecorder errors;
    set_at_dl_tab(out, 0, 77);
    EXPECT_EQ(get_tocc_qv_index(out, mine, 2, b.index), 0u);
    EXPECT_TRUE(errors.any_starts_with("Term occurrences: the positions of term"));
    EXPECT_EQ(get_at_dl_tab(out, 0), 77);
    free_dl_tab(out);
}

TEST(ArankOccurrences, StoredCountBeyondTheDataIsAnError)
{
    // A posting claiming two billion positions: the table and the file are checked before
    // anything is sized by the count.
    built_index b(kArankTexts);
    const uint32_t mine = b.word("mine");
    const auto at = static_cast<uint32_t>(get_at_dl_tab(b.index->tdpos, mine)) + b.index->td_width;   // document 2
    ASSERT_EQ(get_at_dl_tab(b.index->td, at), 2);
    set_at_dl_tab(b.index->td, at + 1, 0x7fffffff);
    dl_tab *out = init_dl_tab(4);
    set_at_dl_tab(out, 0, 77);
    for (const bool in_file : {false, true}) {
        if (in_file) {
            std::string bytes;
            for (uint32_t i = 0; i < b.index->tocc->size; i++)
                for (int s = 0; s < 32; s += 8)
                    bytes.push_back(static_cast<char>(static_cast<uint32_t>(get_at_dl_tab(b.index->tocc, i)) >> s));
            b.index->tocc_file = fopen(b.dir.write("index.tocc", bytes).c_str(), "rb");
            b.index->tocc_in_file = 1;
        }
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(get_tocc_qv_index(out, mine, 2, b.index), 0u) << in_file;
        EXPECT_TRUE(errors.any_starts_with("Term occurrences: the positions of term")) << in_file;
        EXPECT_EQ(get_at_dl_tab(out, 0), 77);
    }
    free_dl_tab(out);
}

TEST(ArankRelevance, TermPhraseAndCombinedValues)
{
    built_index b(kArankTexts);
    ArankDictionary dict("gold,100\nmine,1000 documents\ndeep,0\n");
    ASSERT_NE(dict.cl, nullptr);
    const double gold = std::log(24649308.0 / 100), mine = std::log(24649308.0 / 1000), deep = std::log(24649308.0);
    EXPECT_DOUBLE_EQ(reference_weight_qv_index("gold", dict.cl, nullptr), gold);
    EXPECT_DOUBLE_EQ(reference_weight_qv_index("mine", dict.cl, nullptr), mine);
    // A frequency of 0, and a word the dictionary lacks, count as 1.
    EXPECT_DOUBLE_EQ(reference_weight_qv_index("deep", dict.cl, nullptr), deep);
    EXPECT_DOUBLE_EQ(reference_weight_qv_index("eight", dict.cl, nullptr), deep);
    // The frequency is the entry's leading decimal digits, nothing a number parser reads further.
    ArankDictionary forms("hex,0x10\nexp,3e2\nsigned,-5\nspaced, 40\n");
    ASSERT_NE(forms.cl, nullptr);
    const struct {
        const char *word;
        double frequency;
    } leading[] = {{"hex", 1}, {"exp", 3}, {"signed", 1}, {"spaced", 40}};
    for (const auto &c : leading)
        EXPECT_DOUBLE_EQ(reference_weight_qv_index(c.word, forms.cl, nullptr), std::log(24649308.0 / c.frequency))
            << c.word;

    struct Case {
        uint32_t doc;
        const char *query;
        double term, phrase, combined;
    } cases[] = {
        // One term: a = 1/2, P = 0, C = T / 2.
        {0, "gold", 0.1, 0, 0.05},
        {2, "gold", 0, 0, 0},
        // Neighbours at 7 and 8 give P = 1 (both shares); at 7 and 9 P = 0.
        {1, "gold mine", 0.1, 1,
         mine / (gold + mine) * (0.1 / 3 + 2.0 / 3) + gold / (gold + mine)},
        {1, "gold deep", 0.1, 0, deep / (gold + deep) * (0.1 / 3) + gold / (gold + deep)},
        // Only terms that occur count; the last of them carries the mix.
        {0, "gold mine", gold / (gold + mine) * 0.1, 0, gold / (gold + mine) * (gold / (gold + mine) * 0.1 / 3)},
        // Words the index lacks are no terms: all three are 0.
        {1, "zinc copper", 0, 0, 0},
    };
    for (const Case &c : cases) {
        ArankLookup lookup;
        std::string printed;
        const double combined = lookup.run(c.doc, c.query, b.index, dict.cl, printed);
        EXPECT_NEAR(combined, c.combined, 1e-12) << c.query << " in " << c.doc;
        if (std::string(c.query) == "zinc copper")
            EXPECT_EQ(printed, "term relevance=0\nphrase relevance=0\ncombined relevance=0\n");
        else
            EXPECT_EQ(printed, arank_printed(c.term, c.phrase, c.combined)) << c.query << " in " << c.doc;
    }
}

TEST(ArankRelevance, NothingToDivideByGivesZero)
{
    built_index b(kArankTexts);
    // Every weight 0 (a word in every reference document), and a document of no tokens.
    ArankDictionary everywhere("gold,24649308\nmine,24649308\n");
    ArankLookup lookup;
    std::string printed;
    EXPECT_EQ(lookup.run(1, "gold mine", b.index, everywhere.cl, printed), 0.0);
    EXPECT_EQ(printed, arank_printed(0, 0, 0));
    set_at_dl_tab(b.index->docs->doc_lengths, 0, 0);
    arank_values v{};
    internal_query *q = lookup.engine->query;
    clear_internal_query(q);
    preprocess_query_qv_index(q, "gold", b.index, lookup.context, lookup.engine);
    const double c = get_arank_values_qv_index(&v, q, b.index, 0, nullptr);
    EXPECT_EQ(v.term, 0.0);
    EXPECT_FALSE(std::isnan(c));
    EXPECT_EQ(c, 0.0);
    // Without a dictionary every word weighs the same.
    EXPECT_NEAR(lookup.run(1, "gold", b.index, nullptr, printed), 0.05, 1e-12);
    // A stream that refuses the text: the failure is raised, the value still comes back.
    for (const char *query : {"gold", "zinc"}) {
        qv_test::FailingStream stream({.fail_call = 1, .later_calls_fail = true});
        qv_test::ErrorRecorder errors;
        EXPECT_NEAR(lookup_arank_doc_query_qv_index(1, query, b.index, lookup.engine, nullptr, lookup.context,
                                                    stream.file()),
                    query[0] == 'g' ? 0.05 : 0, 1e-12);
        EXPECT_TRUE(errors.any_starts_with("Relevance: the values could not be written")) << query;
    }
    // Null output: nothing is printed, the value comes back.
    EXPECT_NEAR(lookup_arank_doc_query_qv_index(1, "gold", b.index, lookup.engine, nullptr, lookup.context, nullptr),
                0.05, 1e-12);
}

}  // namespace
