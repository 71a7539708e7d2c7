// A read trigger automaton is shared by the walks of several threads: lookups and
// transition steps use the caller's cursor only.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvkowa/li/li_trigset.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Builds a 64-state automaton, writes it to a temporary file, reads it back, and has several
// threads walk every state of that one reloaded copy, expecting equal answers. The cursors are
// local to each call, so the threads share only the automaton.
TEST(LiTrigsetThreads, SharedAutomatonAnswersEveryThreadAlike)
{
    at_l44 *a = init_at_l44(64);
    for (int i = 0; i < 64; i++)
        add_state_at_l44(a);
    for (uint32_t s = 0; s < 63; s++) {
        // Letters go in ascending order per state: 2 to 6 first, then 68 to 107. State 5 gets
        // letter 2 to state 6 and letter 103 to state 1.
        add_tr_at_l44_ordered(a, s, 2 + s % 5, s + 1);
        add_tr_at_l44_ordered(a, s, 68 + (s * 7) % 40, (s * 13) % 64);
    }
    fso *f = at_l44_to_fsobject(a);
    li_trigset *built = build_from_fso_li_trigset(f);
    free_fso_surface(&f);
    free_at_l44(a);
    ASSERT_NE(built, nullptr);
    FILE *file = tmpfile();
    ASSERT_EQ(write_li_trigset(file, built), 1);
    rewind(file);
    li_trigset *t = read_li_trigset(file);
    fclose(file);
    rm_li_trigset(built, 0);
    ASSERT_NE(t, nullptr);

    qv_test::expect_same_answer_in_threads([t] {
        std::string answer;
        for (uint32_t s = 0; s < t->n; s++) {
            li_trigset_cursor c{};
            for (int more = first_trans_li_trigset(t, &c, s); more == 1; more = next_trans_li_trigset(t, &c)) {
                // A separate cursor keeps this lookup from disturbing the enumeration in c.
                li_trigset_cursor found{};
                if (first_trans_with_let_li_trigset(t, &found, s, c.letter) == 1)
                    answer += std::to_string(found.target) + ",";
            }
            answer += state_has_rtn_li(t, s) ? "R;" : ";";
        }
        return answer;
    });
    // The lambda copied only the pointer, so the automaton must outlive the threads' walks.
    rm_li_trigset(t, 0);
}

}  // namespace
