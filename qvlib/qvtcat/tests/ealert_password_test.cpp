// Salted password hashes and their check.
#include "qvtcat/alerts/ealert_password.h"

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"

namespace {

TEST(EalertPassword, HashAndCheck)
{
    d_string *a = init_d_string(10);
    d_string *b = init_d_string(10);
    ASSERT_EQ(hash_password_ealert(a, "correct horse"), 1);
    ASSERT_EQ(hash_password_ealert(b, "correct horse"), 1);
    std::string ha = a->buff, hb = b->buff;
    EXPECT_EQ(ha.find("correct"), std::string::npos);
    EXPECT_NE(ha, hb) << "each hash has a salt of its own";
    EXPECT_EQ(is_password_hash_ealert(ha.c_str()), 1);
    EXPECT_EQ(is_password_hash_ealert("correct horse"), 0);

    EXPECT_EQ(check_password_ealert("correct horse", ha.c_str()), 1);
    EXPECT_EQ(check_password_ealert("correct horse", hb.c_str()), 1);
    EXPECT_EQ(check_password_ealert("correct horsf", ha.c_str()), 0);
    EXPECT_EQ(check_password_ealert("", ha.c_str()), 0);
    // Stored values that are no hash never match, not even themselves.
    for (const char *stored : {"", "correct horse", "$y$", "*0", "$y$j9T$"})
        EXPECT_EQ(check_password_ealert(stored, stored), 0) << stored;
    EXPECT_EQ(check_password_ealert(nullptr, ha.c_str()), 0);

    // An empty password still hashes (an account may be given one later).
    ASSERT_EQ(hash_password_ealert(a, ""), 1);
    EXPECT_EQ(check_password_ealert("", a->buff), 1);
    free_d_string(a);
    free_d_string(b);
}

}   // namespace
