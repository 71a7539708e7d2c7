// Network-named index prefixes stay under the index root, by their name and by the
// directories they lead through.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "qvix/index/rux_index_prefix.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Root and prefix reach the resolver unchanged, null included, and expected picks the half of the
// test that runs. A string means result 1, exactly that path and no error; null means result 0, an
// emptied output and exactly one recorded error.
struct PrefixCase {
    const char *root;
    const char *prefix;
    const char *expected;   // null: refused
};

class RuxIndexPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(RuxIndexPrefix, ResolvesOnlyUnderTheRoot)
{
    const PrefixCase &c = GetParam();
    // Starts filled, so a refusal has to clear it: a resolver that returned early would leave this
    // text and fail the comparison with "".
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

// One character over the limit, so only its length can refuse it. The case table keeps just the
// c_str() pointer, so the string needs static lifetime.
const std::string long_prefix(RUX_INDEX_PREFIX_MAX + 1, 'a');

// Dots count only as a whole component: "..x/x.." passes while "a/.." is refused, though it would
// lead no higher than the root. A trailing slash on the root is not doubled, and a root that is
// empty, null or relative refuses even a plain name.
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

namespace {

// An index's place: made on demand below the root, named two ways, refused behind a link,
// and undone when the command that made it fails.
TEST(RuxIndexPlace, OpensBelowTheRootWithoutPassingALink)
{
    qv_test::ScratchDir root, outside;
    rux_index_place *place = init_rux_index_place();
    ASSERT_NE(place, nullptr);
    // Cleared first, because a successful call need not reset errno and an old value could pass
    // for this one.
    errno = 0;
    EXPECT_EQ(open_rux_index_place(place, root.path().c_str(), "a/b/main", 0), 0);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(open_rux_index_place(place, root.path().c_str(), "a/b/main", 1), 1);
    // Counts the directories created, a and a/b; main is only the stem of the file names.
    EXPECT_EQ(place->made, 2);
    EXPECT_EQ(std::string(get_buff_d_string(place->name)), root.path() + "/a/b/main");
    const std::string files = get_buff_d_string(place->files);
    // The second name leads through an open descriptor, so it is good only while that descriptor
    // stays open.
    EXPECT_EQ(files.rfind("/proc/self/fd/", 0), 0u) << files;
    EXPECT_EQ(files.substr(files.size() - 5), "/main");
    EXPECT_TRUE(qv_test::is_directory(root.at("a/b")));
    EXPECT_EQ(unmake_rux_index_place(place, root.path().c_str(), "a/b/main"), 1);
    EXPECT_FALSE(qv_test::exists(root.at("a")));
    close_rux_index_place(place);

    // Links: on the way, and among the index's own names (another index's are its own).
    ASSERT_EQ(symlink(outside.path().c_str(), root.at("out").c_str()), 0);
    ASSERT_EQ(mkdir(root.at("ix").c_str(), 0700), 0);
    // The target does not exist: the link itself is refused, whatever it points to.
    ASSERT_EQ(symlink(outside.at("x").c_str(), root.at("ix/main.sidx").c_str()), 0);
    ASSERT_EQ(symlink(outside.at("y").c_str(), root.at("ix/mainly.sidx").c_str()), 0);
    for (const char *prefix : {"out/main", "out/new/main", "ix/main"}) {
        SCOPED_TRACE(prefix);
        errno = 0;
        EXPECT_EQ(open_rux_index_place(place, root.path().c_str(), prefix, 1), 0);
        EXPECT_EQ(errno, ELOOP);
        // A refusal leaves no directory open, so the same place can be used for the next prefix.
        EXPECT_EQ(place->dir, -1);
    }
    // Creation was asked for, so a walk that followed "out" would have made this directory.
    EXPECT_FALSE(qv_test::exists(outside.at("new")));
    // The links in ix carry other stems and do not matter here; ix already existed, so nothing was
    // made.
    EXPECT_EQ(open_rux_index_place(place, root.path().c_str(), "ix/other", 0), 1);
    EXPECT_EQ(place->made, 0);

    // As the builder server reports it.
    {
        qv_test::ErrorRecorder errors;
        // Three results: -1 for a missing place, without an error, 0 for a refusal, with one, and
        // 1 for an opened place.
        EXPECT_EQ(open_checked_rux_index_place(place, root.path().c_str(), "none/main", 0), -1);
        EXPECT_EQ(errors.count(), 0u);
        EXPECT_EQ(open_checked_rux_index_place(place, root.path().c_str(), "out/main", 0), 0);
        EXPECT_TRUE(errors.any_contains("symbolic link"));
        EXPECT_EQ(open_checked_rux_index_place(place, root.path().c_str(), "../main", 1), 0);
        EXPECT_TRUE(errors.any_starts_with("index prefix refused"));
    }
    free_rux_index_place(place);
    qv_test::run_fault_loop([] { return init_rux_index_place(); }, [](rux_index_place *p) { free_rux_index_place(p); });
}

}  // namespace
