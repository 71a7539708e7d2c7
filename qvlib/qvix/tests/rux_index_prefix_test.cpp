// Network-named index prefixes stay under the index root.
#include <string>

#include <gtest/gtest.h>

#include "qvix/rux_index_prefix.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

struct PrefixCase {
    const char *root;
    const char *prefix;
    const char *expected;   // null: refused
};

class RuxIndexPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(RuxIndexPrefix, ResolvesOnlyUnderTheRoot)
{
    const PrefixCase &c = GetParam();
    d_string *out = strdup_d_string("left over");
    qv_test::ErrorRecorder errors;
    const int ok = resolve_index_prefix_rux_builder_server(out, c.root, c.prefix);
    if (c.expected != nullptr) {
        EXPECT_EQ(ok, 1);
        EXPECT_STREQ(get_buff_d_string(out), c.expected);
        EXPECT_EQ(errors.count(), 0u);
    } else {
        EXPECT_EQ(ok, 0);
        EXPECT_STREQ(get_buff_d_string(out), "");   // never a half-made path
        EXPECT_EQ(errors.count(), 1u);
    }
    free_d_string(out);
}

const std::string long_prefix(RUX_INDEX_PREFIX_MAX + 1, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, RuxIndexPrefix,
    testing::Values(PrefixCase{"/srv/ix", "news", "/srv/ix/news"}, PrefixCase{"/srv/ix/", "a/b/main", "/srv/ix/a/b/main"},
                    PrefixCase{"/", "main", "/main"}, PrefixCase{"/srv/ix", "..x/x..", "/srv/ix/..x/x.."},
                    PrefixCase{"/srv/ix", "/etc/passwd", nullptr}, PrefixCase{"/srv/ix", "../ix2/news", nullptr},
                    PrefixCase{"/srv/ix", "a/../../b", nullptr}, PrefixCase{"/srv/ix", "a/..", nullptr},
                    PrefixCase{"/srv/ix", "./a", nullptr}, PrefixCase{"/srv/ix", "a//b", nullptr},
                    PrefixCase{"/srv/ix", "a/", nullptr}, PrefixCase{"/srv/ix", "", nullptr},
                    PrefixCase{"/srv/ix", nullptr, nullptr}, PrefixCase{"/srv/ix", "a\\..\\b", nullptr},
                    PrefixCase{"/srv/ix", "a\nb", nullptr}, PrefixCase{"/srv/ix", long_prefix.c_str(), nullptr},
                    PrefixCase{"", "news", nullptr}, PrefixCase{nullptr, "news", nullptr},
                    PrefixCase{"srv/ix", "news", nullptr}));

}  // namespace
