// The word table's refused adds under a request's error trap: a word added to a frozen table,
// or added without its text stored, fails (QV_NONE) with its error and the table is
// unchanged, where without a trap either ends the process.
#include <gtest/gtest.h>

#include <string>

#include "qvix/index/rux_alph.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

TEST(RuxAlphTrappedAdd, RefusedAddsFailWithTheirErrorUnderATrap)
{
    rux_alph *table = init_rux_alph();
    std::string one = "one";
    ASSERT_EQ(get_id_rux_alph(table, one.data(), 1, 0, 1, nullptr), 0u);
    struct Case {
        const char *what;
        bool frozen;
        int store;
        const char *error;
    };
    const Case cases[] = {
        {"an add without storing", false, 0, "lose round trip mapping"},
        {"an add to a frozen table", true, 1, "can't modify serialized alph"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.frozen) {
            ASSERT_EQ(freeze_rux_alph(table), 1);
        }
        std::string word = "two";
        qv_error_trap trap{};
        set_qv_error_trap(&trap);
        const uint32_t id = get_id_rux_alph(table, word.data(), 1, 0, c.store, nullptr);
        unset_qv_error_trap(&trap);
        EXPECT_EQ(id, QV_NONE);
        EXPECT_EQ(trap.nb_errors, 1u);
        EXPECT_STREQ(trap.first, c.error);
        EXPECT_EQ(table->nb_ids, 1u);
        std::string look = "two";
        EXPECT_EQ(get_id_rux_alph(table, look.data(), 0, 0, 0, nullptr), QV_NONE);
    }
    rm_rux_alph(table, 0);
}

}  // namespace
