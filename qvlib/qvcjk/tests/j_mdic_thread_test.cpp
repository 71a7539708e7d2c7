// One Japanese dictionary shared by threads: each thread, with its own output strings and
// tables, gets the analyses, info texts and prefix walks a thread alone gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/j_mdic/j_mdic_lookup.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// The lambda captures the dictionary and the text by reference and only passes them on. What it
// writes to, the three output objects and the answer string, it makes anew on each call, so
// threads share nothing they change.
TEST(JMdicThreads, OneDictionaryServesEveryThreadAlike)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    j_mdic *d = j_mdic_test::make_j_mdic({{u"書いた", u"2く;動詞|連用タ接続"},
                                          {u"書", u"0;名詞|一般,1書く;動詞"},
                                          {u"書いたもの", u"0;名詞"}});
    ASSERT_NE(d, nullptr);
    const std::u16string text = u"書いたものを書いた";
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        d_ustring *out = init_d_ustring(8);
        dl_tab *lengths = init_dl_tab(4);
        dl_tab *infos = init_dl_tab(4);
        const std::vector<uint16_t> units(text.begin(), text.end());
        // Position 0 starts three entries, 書, 書いた and 書いたもの, and position 6 starts 書 and 書いた, so
        // shared and nested prefixes both occur.
        for (uint32_t start = 0; start < units.size(); start++) {
            const uint32_t n = prefixes_in_num_j_mdic_fso_fast(lengths, units.data() + start,
                                                               static_cast<uint32_t>(units.size()) - start, d, infos);
            for (uint32_t i = 0; i < n; i++) {
                std::vector<uint16_t> word(units.begin() + start, units.begin() + start + get_at_dl_tab(lengths, i));
                // The analysis calls take no length, so the copied word needs its own closing
                // zero.
                word.push_back(0);
                morpho_analyze_j_mdic(out, word.data(), d);
                answer += j_mdic_test::utf8_of(std::u16string(
                              reinterpret_cast<const char16_t *>(get_buff_d_ustring(out)), last_c_d_ustring(out))) +
                          "|";
                get_wddicinfo_j_state_ustring(out, word.data(), static_cast<uint32_t>(get_at_dl_tab(infos, i)), d);
                // Of the info text only the length joins the answer, while the analysis before it
                // joins in full.
                answer += std::to_string(last_c_d_ustring(out)) + ";";
            }
        }
        free_dl_tab(lengths);
        free_dl_tab(infos);
        free_d_ustring(out);
        return answer;
    });
    // The dictionary must outlive the lambda's runs, so it goes last.
    rm_j_mdic(d);
}

}  // namespace
