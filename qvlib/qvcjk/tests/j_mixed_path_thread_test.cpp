// One Japanese dictionary, with its frequency list, shared by threads: each thread with its
// own mixed-path engine segments chunk after chunk as a thread alone does.
#include <string>

#include <gtest/gtest.h>

#include "qvcjk/japanese/j_mixed_path.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

TEST(JMixedPathThreads, OneDictionaryServesEveryThreadAlike)
{
    j_mdic *d = j_mdic_test::make_j_mdic(
        {{u"アイ", u"n"}, {u"ウエ", u"n"}, {u"エ本", u"n"}, {u"本日", u"n"}, {u"す", u"n"}, {u"すし", u"n"}, {u"し", u"n"}},
        j_mdic_test::frequency_classifier({{u"本日", 3000}, {u"す", 90000}, {u"し", 90000}}));
    ASSERT_NE(d, nullptr);
    const std::u16string chunks[] = {u"アイウエ本日、すしab cd", u"アイカウエ本日すし", u"カタカナ"};
    qv_test::expect_same_answer_in_threads([&] {
        loc_seg_jmdic_engine *engine = init_loc_seg_jmdic_engine();
        dl_tab *ends = init_dl_tab(1);
        dl_tab *infos = init_dl_tab(1);
        std::string answer;
        for (int round = 0; round < 2; round++) {   // the second round reuses the grown tables
            for (const std::u16string &chunk : chunks) {
                const auto *units = reinterpret_cast<const uint16_t *>(chunk.data());
                const uint32_t m =
                    segment_mixed_path_j_mdic(ends, infos, units, static_cast<uint32_t>(chunk.size()), d, engine);
                for (uint32_t k = 0; k < m; k++)
                    answer +=
                        std::to_string(get_at_dl_tab(ends, k)) + ":" + std::to_string(get_at_dl_tab(infos, k)) + " ";
                answer += "|";
            }
        }
        free_dl_tab(infos);
        free_dl_tab(ends);
        rm_loc_seg_jmdic_engine(engine, 0);
        return answer;
    });
    rm_j_mdic(d);
}

}   // namespace
