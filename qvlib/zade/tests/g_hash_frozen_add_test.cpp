// Adding to a frozen generic hash table under a request's error trap: the add fails with
// its error and the table is unchanged, where without a trap it ends the process.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/g_hash_long.h"
#include "zade/g_hash_string.h"
#include "zade/hash_string.h"

namespace {

// The adds run under a fresh trap; its error count and first text.
template <class Add>
std::pair<uint32_t, std::string> trapped(Add add)
{
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    add();
    unset_qv_error_trap(&trap);
    return {trap.nb_errors, trap.first};
}

TEST(GHashFrozenAdd, UnderATrapAnAddToAFrozenTableFailsWithItsError)
{
    g_hash_long *longs = init_g_hash_long(16);
    ASSERT_NE(add_elt_g_hash_long(longs, 3, 30), 0u);
    ASSERT_EQ(freeze_g_hash_long(longs), 1);
    uint32_t added = 1;
    EXPECT_EQ(trapped([&] { added = add_elt_g_hash_long(longs, 7, 70); }),
              std::make_pair(1u, std::string("try to use hash int32_t after freeze!!!")));
    EXPECT_EQ(added, 0u);
    EXPECT_EQ(get_info_g_hash_long(7, longs), QV_NONE);
    EXPECT_EQ(get_info_g_hash_long(3, longs), 30u);
    rm_g_hash_long(longs, 0);

    g_hash_string *strings = init_g_hash_string(16, 0);
    ASSERT_NE(add_elt_g_hash_string(strings, "one", 1), HASH_STRING_ADD_FAILED);
    ASSERT_EQ(freeze_g_hash_string(strings), 1);
    for (int with_value : {0, 1}) {
        SCOPED_TRACE(with_value);
        uint32_t got = 0;
        EXPECT_EQ(trapped([&] {
                      got = with_value != 0 ? add_string_elt_g_hash_string(strings, "two", "2nd")
                                            : add_elt_g_hash_string(strings, "two", 2);
                  }),
                  std::make_pair(1u, std::string("try to use hash string after freeze!!!")));
        EXPECT_EQ(got, HASH_STRING_ADD_FAILED);
    }
    EXPECT_EQ(get_info_g_hash_string("two", strings), QV_NONE);
    EXPECT_EQ(get_info_g_hash_string("one", strings), 1u);
    rm_g_hash_string(strings, 0);
}

}  // namespace
