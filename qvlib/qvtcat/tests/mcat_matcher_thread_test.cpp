// Threads matching one built term matcher at once (its "?" and literal phrase matchers on
// token strings, its wildcard phrase matcher on alternate-spelling lattices), each with its
// own scratch engine, agree with a lone thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"

namespace {

// Runs one built matcher over a few short texts, first in a lone thread and then in four at once,
// and compares the reports as strings. The threads share the matcher through a pointer to const,
// while run_all makes its scratch engine and result tables anew in each call. The matcher is
// released only after all four are joined.
const char *const kTexts[] = {"the [A] color colour [\\A] of a big house", "c4t and cat in new   york",
                              "[A] big large [\\A] house", "", "/cat/ /cut/ /c-t/"};

// Every report over every text, as one string.
std::string run_all(const mcat_matcher *m)
{
    // The engine and both tables live through all 20 rounds, so whatever one text leaves in them
    // is still there when the next is matched.
    mcat_engine engine{};
    engine.token_of_state = init_dl_tab(16);
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    std::string out;
    for (int round = 0; round < 20; round++)
        for (const char *text : kTexts) {
            uint32_t n = match_fso_mcat_matcher(text, m, &engine, occ);
            // An occurrence takes two slots, so 3 hits are read from slots 0 to 5.
            for (uint32_t k = 0; k < 2 * n; k++)
                out += std::to_string(get_at_dl_tab(occ, k)) + ",";
            out += std::to_string(get_at_dl_tab(engine.token_of_state, 0)) + ";";
            for (fpat *fp : {m->quest_fpat, m->literal_fpat}) {
                n = match_string_fpat(occ, nullptr, infos, text, fp, 0);
                for (uint32_t k = 0; k < n; k++)
                    out += std::to_string(get_at_dl_tab(infos, k)) + ",";
                out += ";";
            }
            out += "|";
        }
    free_dl_tab(occ);
    free_dl_tab(infos);
    free_dl_tab(engine.token_of_state);
    return out;
}

TEST(McatMatcherThreads, OneBuiltMatcherGivesEveryThreadTheSameHits)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    uint32_t next_set = 0, next_position = 0, exists = 0, not_exists = 0, concept_entries = 0;
    dl_tab *starts = init_dl_tab(4), *actions = init_dl_tab(4);
    mcat_action_counters counters{&next_set, starts, &next_position, actions};
    // Brackets and the backslash belong to the set, so "[A]" and "[\A]" stay whole tokens.
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9\\[\\]\\\\]"));
    mcat_matcher_build_options o;
    o.tokenizer = tk;
    o.alternate_spellings = 1;
    mcat_matcher *m = nullptr;
    {
        const qv_test::QuietProgress quiet;
        m = build_mcat_matcher(
            dir.write("entries", "colour,1\nbig house,2\nc?t,3\nca?,4\nnew  york_L,5\n").c_str(), &counters,
            &exists, &not_exists, &concept_entries, o);
    }
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->term_fpat, nullptr);
    // run_all passes this and literal_fpat on unchecked, so a missing one has to end the test
    // here.
    ASSERT_NE(m->quest_fpat, nullptr);
    ASSERT_NE(m->literal_fpat, nullptr);
    m->use_count++;
    const std::string alone = run_all(m);
    // Sized before a thread starts: each one holds a reference to its own element, which a growing
    // vector could move.
    std::vector<std::string> seen(4);
    std::vector<std::thread> pool;
    for (std::string &s : seen)
        pool.emplace_back([&s, m] { s = run_all(m); });
    // Joining puts each thread's write before the reads below and ends its use of m before the
    // release.
    for (std::thread &thread : pool)
        thread.join();
    for (const std::string &s : seen)
        EXPECT_EQ(s, alone);
    rm_mcat_matcher(m, 0);
    free_dl_tab(starts);
    free_dl_tab(actions);
}

}  // namespace
