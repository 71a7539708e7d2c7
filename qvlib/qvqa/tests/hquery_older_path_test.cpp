// The older passage path end to end: a passage query read from its line form, tested on each
// context of a tiny QA index as a QA-context passage, every match merged at once into the QA
// result through the ht_result, so the answers rank by their scores and keep their passages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_match.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvzp/vbyte.h"
#include "zade/zade_kinds.h"

namespace {

// "Who is president of France?" as the older question analysis writes it: president is
// mandatory, a passage naming scholz weighs 10 more, and the answer is the name before
// "is president of france" (or, captured by the second branch, france itself).
constexpr const char *kPresidentQuery =
    "PLUS_TERMS: president\n"
    "WEIGHT_TERMS: scholz:10\n"
    "PAT: (<macron/0/1>|<scholz/0/1>) <is/1/0> <president/1/0> <of/0/0> <france/1/0> | <of/0/0> <france/2/1>\n"
    "ENDQ\n";

class HqueryOlderPath : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(index_qa_sample::register_loading_kinds(), 1);
    }

    enum word : uint32_t { who, is, president, of, france, macron, scholz, the, leads, germany };

    // What the library reports while a test runs: the query texts it read, nothing else.
    static std::vector<std::string> &reports()
    {
        static std::vector<std::string> texts;
        return texts;
    }

    void SetUp() override
    {
        reports().clear();
        set_qv_diag_sink([](uint32_t, const char *text, size_t n) { reports().emplace_back(text, n); });
        index_qa_sample::sample s;
        s.words = words;
        for (uint32_t w = 0; w < s.words.size(); ++w)
            s.word_map.push_back(w);
        s.docs.push_back({"d0", {{macron, is, president, of, france}, {scholz, is, president, of, france}}});
        s.docs.push_back({"d1", {{the, president, of, france, is, macron}, {macron, is, president, of, france}}});
        s.docs.push_back({"d2", {{scholz, leads, germany}}});
        s.compute();
        qa = index_qa_sample::write_and_load(s, prefix);
        ASSERT_NE(qa, nullptr);
        nb_docs = static_cast<uint32_t>(s.docs.size());
        ASSERT_TRUE(answers != nullptr && ht != nullptr && t != nullptr && e != nullptr);
        ht->result = answers;
        const uint32_t question[] = {who, is, president, of, france};
        ASSERT_EQ(set_question_qa_result(answers, question, 5), 1);
    }
    void TearDown() override
    {
        set_qv_diag_sink(previous_sink);
        for (const std::string &text : reports())
            EXPECT_EQ(text.rfind("RAW INPUT: ", 0), 0u) << text;
        rm_hquery_match_engine(e);
        rm_htext(t, 0);
        rm_ht_result(ht, 0);
        rm_qa_result(answers);
        rm_index_qa(qa);
    }

    hquery *query(const char *text)
    {
        hquery *q = init_hquery();
        EXPECT_NE(q, nullptr);
        set_alphabet_hquery(q, get_alph_index_qa(qa));
        EXPECT_EQ(preprocess_hquery(q, text), 1);
        return q;
    }

    // Runs the passage test on every context of the index as a QA-context passage, with
    // the packed token text and text string its producer gives it; the tests' results.
    std::vector<int> test_every_context(const hquery *q)
    {
        std::vector<int> results;
        dl_tab *read = init_dl_tab(64);
        EXPECT_NE(read, nullptr);
        for (uint32_t d = 0; d < nb_docs; ++d)
            for (uint32_t k = qa->doc_contexts[d]; k < qa->doc_contexts[d + 1]; ++k) {
                const uint32_t n = read_context_index_qa(qa, k, read);
                EXPECT_NE(n, INDEX_QA_NO_WORD);
                std::vector<uint32_t> ids(n);
                std::string text;
                for (uint32_t j = 0; j < n; ++j) {
                    ids[j] = static_cast<uint32_t>(get_at_dl_tab(read, j));
                    text += (j == 0 ? "" : "_") + words[ids[j]];
                }
                EXPECT_EQ(flat_text_to_htext(t, ids.data(), n, nullptr), 1);
                t->doc = static_cast<int32_t>(d);
                t->context = static_cast<int32_t>(k - qa->doc_contexts[d]);
                t->passage1 = static_cast<int32_t>(100 + d);
                t->passage2 = t->context;
                t->passage3 = 7;
                const std::vector<uint8_t> packed = pack(*t);
                t->text = text.c_str();
                t->packed = packed.data();
                t->packed_size = static_cast<uint32_t>(packed.size());
                results.push_back(match_hquery_htext(ht, q, t, e));   // the record copies both
            }
        free_dl_tab(read);
        return results;
    }

    // The packed token text: first number 0, the local alphabet as differences, the tokens
    // as one-byte local indexes.
    static std::vector<uint8_t> pack(const htext &passage)
    {
        std::vector<uint8_t> out;
        auto put = [&out](uint32_t v) {
            unsigned char code[8];
            const uint32_t n = compress_one_long_alpha_byte_32(code, v);
            out.insert(out.end(), code, code + n);
        };
        put(0);
        put(passage.nb_local_terms);
        uint32_t previous = 0;
        for (uint32_t id : passage.local_alphabet) {
            put(id - previous);
            previous = id;
        }
        put(passage.nb_tokens);
        for (uint32_t index : passage.local_index)
            out.push_back(static_cast<uint8_t>(index));
        return out;
    }

    static const char *spell(void *context, uint32_t id)
    {
        const auto *w = static_cast<const std::vector<std::string> *>(context);
        return id < w->size() ? (*w)[id].c_str() : nullptr;
    }

    std::string file_form()
    {
        EXPECT_EQ(sort_qa_result(answers), 1);
        char buf[4096] = {};
        FILE *out = fmemopen(buf, sizeof buf - 1, "w");
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(display_qa_result_alph(out, answers, spell, &words), 1);
        std::fclose(out);
        return buf;
    }

    std::vector<std::string> words = {"who", "is", "president", "of", "france", "macron", "scholz", "the", "leads",
                                      "germany"};
    qv_diag_sink previous_sink = get_qv_diag_sink();
    qv_test::ScratchDir dir;
    std::string prefix = dir.at("qa");
    index_qa *qa = nullptr;
    uint32_t nb_docs = 0;
    qa_result *answers = init_qa_result();
    ht_result *ht = init_ht_result();
    htext *t = init_htext();
    hquery_match_engine *e = init_hquery_match_engine();
};

TEST_F(HqueryOlderPath, AnswersRankByTheirScoresWithTheirPassages)
{
    hquery *q = query(kPresidentQuery);
    // Contexts in order: d0/0, d0/1, d1/0 (its match, france, stops before the end), d1/1,
    // d2/0 (no president).
    EXPECT_EQ(test_every_context(q), (std::vector<int>{1, 1, 0, 1, 0}));
    // france lies inside the question; scholz, found once but with the weight term's 10,
    // outranks macron, found twice: 10000 + 3000 - 5 against 2 * (3000 - 5).
    EXPECT_EQ(file_form(), "QA_RESULT, 2 OUTPUTS\n"
                           "\n[0 WEIGHT=12995] (scholz)\n"
                           "\tTCX 0 100 1 0 5 7 scholz is president of france scholz_is_president_of_france\n\n"
                           "\n[1 WEIGHT=5990] (macron)\n"
                           "\tTCX 1 101 1 0 5 7 macron is president of france macron_is_president_of_france\n\n"
                           "\tTCX 0 100 0 0 5 7 macron is president of france macron_is_president_of_france\n\n"
                           "ENDR\n");
    // Each match left the ht_result once merged; the last passage's test cleared it.
    EXPECT_TRUE(ht->output.empty());
    EXPECT_EQ(ht->score, 0.0f);

    // Documents mode: the documents answer, each passage adding its best score once; the
    // france match of d1/0 counts there (1998: weight 2, two positions).
    clear_qa_result(answers);
    rm_hquery(q, 0);
    q = query((std::string("DOCS:\n") + kPresidentQuery).c_str());
    EXPECT_EQ(test_every_context(q), (std::vector<int>{1, 1, 0, 1, 0}));
    EXPECT_EQ(answers->documents_mode, 1);
    EXPECT_EQ(file_form(), "QA_RESULT, 2 OUTPUTS\n"
                           "\n[0 WEIGHT=15990] (0)\n"
                           "\tTCX 0 100 1 0 5 7 scholz is president of france scholz_is_president_of_france\n\n"
                           "\tTCX 0 100 0 0 5 7 macron is president of france macron_is_president_of_france\n\n"
                           "\n[1 WEIGHT=4993] (1)\n"
                           "\tTCX 1 101 1 0 5 7 macron is president of france macron_is_president_of_france\n\n"
                           "\tTCX 1 101 0 2 4 7 the president of france is macron the_president_of_france_is_macron\n\n"
                           "ENDR\n");
    rm_hquery(q, 0);
}

// Two matches of one passage, merged one after the other: both carry the passage's pattern
// score, though merging clears the ht_result between them.
TEST_F(HqueryOlderPath, EveryMatchOfAPassageCarriesItsPatternScore)
{
    hquery *q = query("WEIGHT_TERMS: is:0.5\nPAT: <macron/1/1> <is/0/0> | <scholz/1/1> <is/0/0>\nENDQ\n");
    const std::vector<uint32_t> passage = {macron, is, scholz, is};
    ASSERT_EQ(flat_text_to_htext(t, passage.data(), 4, nullptr), 1);
    t->doc = 4;
    // No engine: the table is read for the call.
    EXPECT_EQ(match_hquery_htext(ht, q, t), 1);
    ASSERT_EQ(answers->nb_candidates, 2u);
    EXPECT_EQ(answers->ids[0], (std::vector<uint32_t>{macron, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(answers->ids[1], (std::vector<uint32_t>{scholz, QA_RESULT_END_OF_IDS}));
    // 500 + 1000 - 2 each.
    EXPECT_EQ(answers->weights, (std::vector<int64_t>{1498, 1498}));
    // The pattern score stays in the ht_result for the passage's next match.
    EXPECT_EQ(ht->score, 0.5f);

    // A query without a pattern finds nothing and merges nothing.
    hquery *bare = query("WEIGHT_TERMS: is:0.5\nENDQ\n");
    EXPECT_EQ(match_hquery_htext(ht, bare, t, e), 0);
    EXPECT_EQ(answers->nb_candidates, 2u);
    rm_hquery(bare, 0);
    rm_hquery(q, 0);
}

}  // namespace
