// One Chinese dictionary shared by threads, each with its own segmentation engine: every
// thread cuts the same texts as a thread alone, with and without frequencies.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/chinese/c_lattice.h"
#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// 一 丁 丂 七 丄 as the words' letters.
const char *const kWords[] = {"\xe4\xb8\x80\xe4\xb8\x81", "\xe4\xb8\x81\xe4\xb8\x82", "\xe4\xb8\x82\xe4\xb8\x83",
                              "\xe4\xb8\x80", "\xe4\xb8\x83\xe4\xb8\x84"};

// Flattens every result into one string, so two threads agree exactly when their strings match.
// The engine and both tables are created per call; only the dictionary is shared, through a const
// pointer.
std::string segment_all(const c_mdic *dic)
{
    // The words overlap here: in the first text, 一丁, 丁丂 and 丂七 compete for the same letters. The
    // third mixes in letters that no word holds.
    const std::u16string texts[] = {u"\u4e00\u4e01\u4e02\u4e03", u"ab \u4e00\u4e01\u4e02\u4e03\u4e04 cd",
                                    u"\u4e09\u4e02\u4e0a\u4e00\u4e01", u""};
    loc_seg_cmdic_engine *engine = init_loc_seg_cmdic_engine();
    dl_tab *boundaries = init_dl_tab(8);
    dl_tab *values = init_dl_tab(8);
    std::string answer;
    // Later rounds reuse the same engine and tables, so anything carried over from earlier cuts
    // shows in the answer too.
    for (int round = 0; round < 3; round++)
        for (const std::u16string &text : texts) {
            const auto *units = reinterpret_cast<const uint16_t *>(text.c_str());
            for (int way = 0; way < 2; way++) {
                const uint32_t n = way == 0 ? segment_mixed_path_c_mdic(boundaries, values, units, dic, engine)
                                            : segment_buff_c_mdic(boundaries, values, units, dic, nullptr);
                for (uint32_t i = 0; i < n; i++)
                    answer += std::to_string(get_at_dl_tab(boundaries, i)) + ":" +
                              std::to_string(get_at_dl_tab(values, i)) + " ";
                // Written even when n is 0, so an empty result keeps its place: 3 rounds x 4 texts
                // x 2 ways give 24 bars.
                answer += "|";
            }
        }
    free_dl_tab(boundaries);
    free_dl_tab(values);
    rm_loc_seg_cmdic_engine(engine, 0);
    return answer;
}

TEST(CLatticeThreads, OneDictionaryServesEveryEngineAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    std::vector<qv_cmdic::entry> entries;
    uint32_t frequency = 700;
    // Frequencies run 1600, 2500, up to 5200. The shared "1n" makes a single info string, so each
    // word's value is 2.
    for (const char *word : kWords)
        entries.push_back({word, "1n", frequency += 900});
    for (const qv_cmdic::options with : {qv_cmdic::options{}, qv_cmdic::options{.freq_list = true},
                                         qv_cmdic::options{.freq_list = true, .freq_automaton = true}}) {
        c_mdic *dic = qv_cmdic::make_c_mdic(entries, with);
        ASSERT_NE(dic, nullptr);
        // The lambda holds dic by reference, so the threads must be done before the removal below.
        qv_test::expect_same_answer_in_threads([&] { return segment_all(dic); });
        rm_c_mdic(dic, 0);
    }
}

}  // namespace
