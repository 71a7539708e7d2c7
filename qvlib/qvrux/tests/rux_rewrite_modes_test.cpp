// The -sort and -unindex run modes: what they refuse, with status 1 and a message, before or
// instead of rewriting anything; and a sort and an unindexing that succeed.
#include "qvrux/rux_rewrite_modes.h"

#include <gtest/gtest.h>

#include <string>

#include "qvix/maint/rux_unindex.h"
#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

struct Options {
    at_val *map = init_at_val();
    Options(std::initializer_list<std::pair<const char *, const char *>> pairs)
    {
        for (const auto &[k, v] : pairs)
            set_info_at_val(map, k, v);
    }
    ~Options() { rm_at_val(map, 0); }
};

TEST(RuxRewriteModes, RefusalsEndWithStatusOneAndAMessage)
{
    qv_test::ScratchDir dir;
    const std::string missing = dir.at("none");
    const struct {
        const char *what;
        bool sort;
        Options options;
        const char *message;
    } cases[] = {
        {"sort without prefix", true, {{"-sort", ""}, {"-new_prefix", "x"}}, "-prefix"},
        {"sort without new prefix", true, {{"-sort", ""}, {"-prefix", missing.c_str()}}, "-new_prefix"},
        {"sort of no index", true, {{"-sort", ""}, {"-prefix", missing.c_str()}, {"-new_prefix", "x"}}, "Could not load"},
        {"unindex without prefix", false, {{"-unindex", ""}}, "-prefix"},
        {"unindex with chunk size 0", false, {{"-unindex", ""}, {"-prefix", missing.c_str()}, {"-chunk_size", "0"}},
         "chunk size"},
        {"unindex with a chunk size past 32 bits", false,
         {{"-unindex", ""}, {"-prefix", missing.c_str()}, {"-chunk_size", "4294967296"}}, "chunk size"},
        {"unindex of no index", false, {{"-unindex", ""}, {"-prefix", missing.c_str()}}, "Could not load"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const int status = c.sort ? run_sort_mode_rux(c.options.map) : run_unindex_mode_rux(c.options.map, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

using RuxRewriteModesRun = rewrite_test::RewriteTest;

// -sort leaves a loadable index with every document, -unindex prints the documents' text;
// both end with status 0.
TEST_F(RuxRewriteModesRun, SortAndUnindexSucceedWithStatusZero)
{
    build("ix", builder_test::sample_docs(0, 6));
    const std::string from = prefix("ix"), to = prefix("sorted");
    Options sort{{"-sort", ""}, {"-prefix", from.c_str()}, {"-new_prefix", to.c_str()}};
    EXPECT_EQ(run_sort_mode_rux(sort.map), 0);
    {
        rewrite_test::Index in(from), sorted(to);
        ASSERT_NE(sorted.index, nullptr);
        ASSERT_NE(in.index, nullptr);
        EXPECT_EQ(sorted.index->docs->nb_vdocs, in.index->docs->nb_vdocs);
        rewrite_test::expect_same_collection(sorted.index, in.index);   // sample dates are all equal
    }
    Options unindex{{"-unindex", ""}, {"-prefix", to.c_str()}};
    testing::internal::CaptureStdout();
    const int status = run_unindex_mode_rux(unindex.map, nullptr);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    std::string expected;
    {
        rewrite_test::Index sorted(to);
        ASSERT_NE(sorted.index, nullptr);
        expected = qv_test::bytes_written_by(
            [&](FILE *out) { EXPECT_EQ(unindex_to_rux(out, sorted.index, nullptr, "", RUX_UNINDEX_CHUNK_SIZE), 1); });
    }
    EXPECT_NE(text.find("url:"), std::string::npos) << text;
    EXPECT_EQ(text, expected);
}

}  // namespace
