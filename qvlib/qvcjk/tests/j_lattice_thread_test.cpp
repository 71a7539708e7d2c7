// One Japanese dictionary, with its frequency list, shared by threads: each thread with its
// own tables and graph segments a text as a thread alone does.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvfs/core/fso.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

TEST(JLatticeThreads, OneDictionaryServesEveryThreadAlike)
{
    j_mdic *d = j_mdic_test::make_j_mdic(
        {{u"日本", u"n"}, {u"本語", u"n"}, {u"カタ", u"n"}, {u"語", u"n"}},
        j_mdic_test::frequency_classifier({{u"日本", 3000}, {u"本語", 4000}}));
    ASSERT_NE(d, nullptr);
    const std::u16string text = u"日本の本語とカタカナ、ab cd（かな）三十五ＡＢ日本語";
    qv_test::expect_same_answer_in_threads([&] {
        dl_tab *ends = init_dl_tab(1);
        dl_tab *infos = init_dl_tab(1);
        fso *graph = edges_to_graph_j_mdic(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
        std::string answer;
        for (int round = 0; round < 2; round++) {   // the second round reuses the graph
            const uint32_t m = segment_buff_j_mdic(ends, infos, reinterpret_cast<const uint16_t *>(text.data()),
                                                   static_cast<uint32_t>(text.size()), d, round == 0 ? nullptr : graph);
            for (uint32_t k = 0; k < m; k++)
                answer += std::to_string(get_at_dl_tab(ends, k)) + ":" + std::to_string(get_at_dl_tab(infos, k)) + " ";
            answer += "|";
        }
        rm_fsobject(graph);
        free_dl_tab(infos);
        free_dl_tab(ends);
        return answer;
    });
    rm_j_mdic(d);
}

}   // namespace
