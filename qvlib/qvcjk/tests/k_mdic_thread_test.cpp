// One Korean dictionary shared by threads: each thread, with its own outputs, gets the
// analyses, pieces and lemmas a thread alone gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_analysis.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Builds one small dictionary, then runs the same lambda through expect_same_answer_in_threads,
// which compares the strings it returns. The dictionary d is the one object the runs share; the
// text, label, position and piece buffers are made and freed inside the lambda. Results of
// analysis, decomposition and lemmatizing are flattened into one string per run, so a difference
// in a single number shows up as unequal answers.
TEST(KMdicThreads, OneDictionaryServesEveryThreadAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    k_mdic_test::dic_lists s;
    s.labels = {{"NN", {u"학교", u"학", u"아버지", u"아버"}}, {"JK", {u"에", u"가", u"지가"}}, {"VP", {u"먹었다"}}};
    // 아버지가 fits this pattern in two ways, 아버지|가 and 아버|지가, while the NN loop on state 1 lets
    // 학교학교학교학교에 pass as four nouns and a particle.
    s.pattern = {3, {1, 2}, {{0, "NN", 1}, {1, "NN", 1}, {1, "JK", 2}, {0, "VP", 2}}, {}};
    s.verbs = {{u"먹었다", u"먹다"}};
    s.frequencies = {{u"아버지", 3}};
    k_mdic *d = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(d, nullptr);
    const std::vector<std::u16string> tokens = {u"학교에", u"아버지가", u"먹었다", u"학교학교학교학교에"};
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        d_ustring *text = init_d_ustring(8);
        d_ustring *out = init_d_ustring(8);
        dl_tab *labels = init_dl_tab(4);
        dl_tab *positions = init_dl_tab(4);
        dl_tab *pieces = init_dl_tab(4);
        for (const std::u16string &token : tokens) {
            std::vector<uint16_t> t(token.begin(), token.end());
            t.push_back(0);
            for (int flag : {0, 1}) {
                const uint32_t n = analyze_token_k_mdic(text, labels, positions, t.data(), d, flag);
                answer += std::to_string(n) + ":";
                // The positions of all n analyses lie in one list, each run closed by
                // QV_END_OF_LIST, so the loop stops after n end marks; with n at 0 nothing is
                // read.
                for (uint32_t i = 0, ends = 0; ends < n; i++) {
                    const int32_t v = get_at_dl_tab(positions, i);
                    ends += v == static_cast<int32_t>(QV_END_OF_LIST) ? 1 : 0;
                    answer += std::to_string(v) + ",";
                }
            }
            const uint32_t p = unambiguous_decompose_kmdic(pieces, t.data(), d, text, labels, positions);
            // Each piece takes two entries in pieces, hence 2 * p.
            for (uint32_t i = 0; i < 2 * p; i++)
                answer += std::to_string(get_at_dl_tab(pieces, i)) + ";";
            answer += std::to_string(lemmatize_token_k_mdic(out, t.data(), d));
            for (uint32_t i = 0; i < out->length; i++)
                answer += std::to_string(out->buff[i]) + ".";
            answer += "\n";
        }
        free_dl_tab(pieces);
        free_dl_tab(positions);
        free_dl_tab(labels);
        free_d_ustring(out);
        free_d_ustring(text);
        return answer;
    });
    rm_k_mdic(d);
}

}  // namespace
