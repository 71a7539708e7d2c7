// Directories below a root: reached and made without ever passing a symbolic link, through
// openat2 and through the walk alike, what was made undone, and the pinned path that keeps
// leading to the directory opened.
#include "qvstd/dir_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

// Member order matters: dir is built first, so its path exists when fd is opened, and the
// destructor body closes fd before dir is destroyed.
struct Root {
    qv_test::ScratchDir dir;
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ~Root() { close(fd); }
};

// The same inode as path (links not followed).
bool is_dir_of(int fd, const std::string &path)
{
    // lstat looks at the name itself, so a symbolic link at path fails the S_ISDIR test even when
    // it leads to the right directory.
    struct stat a {}, b {};
    return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && S_ISDIR(b.st_mode);
}

// The parameter picks the way paths are resolved: true for openat2, false for the walk. Both must
// give the same results and errno values.
class DirBeneath : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { use_openat2_dir_beneath(GetParam() ? 1 : 0); }
    // The switch belongs to no object and would outlast the test, so openat2 is turned on again
    // for whatever runs next.
    void TearDown() override { use_openat2_dir_beneath(1); }
};

TEST_P(DirBeneath, OpensAndMakesDirectoriesAndUndoesWhatItMade)
{
    Root r;
    ASSERT_EQ(mkdir(r.dir.at("a").c_str(), 0700), 0);
    int32_t made = -1;
    // "a" exists already, so just "b" and "c" are created and made becomes 2. That count is what
    // remove_made_dirs_beneath needs later to undo the work.
    const int fd = open_dir_beneath(r.fd, "a/b/c", 1, 0700, &made);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(is_dir_of(fd, r.dir.at("a/b/c")));
    EXPECT_EQ(qv_test::permission_bits(r.dir.at("a/b")), 0700);
    close(fd);
    // Nothing is missing this time, so made must be overwritten with 0 rather than keep the
    // earlier 2.
    const int again = open_dir_beneath(r.fd, "a/b/c", 1, 0700, &made);
    EXPECT_EQ(made, 0);
    close(again);
    // An empty relative path opens the root itself, and the count may be left out.
    const int root = open_dir_beneath(r.fd, "", 0, 0, nullptr);
    EXPECT_TRUE(is_dir_of(root, r.dir.path()));
    close(root);
    // Two levels go from the end of the path, "c" before "b", since a directory must be empty to
    // be removed; "a" was there before and stays.
    EXPECT_EQ(remove_made_dirs_beneath(r.fd, "a/b/c", 2), 1);
    EXPECT_TRUE(qv_test::is_directory(r.dir.at("a")));
    EXPECT_FALSE(qv_test::exists(r.dir.at("a/b")));
    // Only empty directories go.
    ASSERT_EQ(mkdir(r.dir.at("a/d").c_str(), 0700), 0);
    r.dir.write("a/d/file", "x");
    EXPECT_EQ(remove_made_dirs_beneath(r.fd, "a/d", 1), 0);
    EXPECT_TRUE(qv_test::exists(r.dir.at("a/d/file")));
}

TEST_P(DirBeneath, NeverPassesALinkNorLeavesTheRoot)
{
    Root r;
    qv_test::ScratchDir outside;
    ASSERT_EQ(mkdir(r.dir.at("a").c_str(), 0700), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), r.dir.at("a/out").c_str()), 0);
    ASSERT_EQ(symlink("a", r.dir.at("in").c_str()), 0);   // a link that stays inside is refused too
    r.dir.write("a/file", "x");
    struct Case {
        const char *relative;
        int create;
        int error;
    };
    // A link gives ELOOP as the last name and in the middle of a path. Malformed paths give
    // EINVAL: a leading slash, an empty part, "." or "..", even where "a/../a" would stay below
    // the root.
    const Case cases[] = {
        {"a/out", 0, ELOOP},     {"a/out/x", 1, ELOOP}, {"in", 0, ELOOP},       {"in/new", 1, ELOOP},
        {"a/file", 0, ENOTDIR},  {"a/file/x", 1, ENOTDIR}, {"a/missing", 0, ENOENT}, {"../x", 1, EINVAL},
        {"a/../a", 0, EINVAL},   {"/tmp", 0, EINVAL},   {"a//b", 1, EINVAL},    {"a/./b", 1, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative);
        // Reset so that a value left by the previous case cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(open_dir_beneath(r.fd, c.relative, c.create, 0700, nullptr), -1);
        EXPECT_EQ(errno, c.error);
    }
    // Following the links with create set would have made "x" through "a/out/x" and "a/new"
    // through "in/new".
    EXPECT_FALSE(qv_test::exists(outside.at("x")));
    EXPECT_FALSE(qv_test::exists(r.dir.at("a/new")));
    EXPECT_EQ(is_link_at(r.fd, "in"), 1);
    EXPECT_EQ(is_link_at(r.fd, "a"), 0);
    // A missing name answers 0, just like a real directory.
    EXPECT_EQ(is_link_at(r.fd, "absent"), 0);
}

INSTANTIATE_TEST_SUITE_P(OpenAt2AndWalk, DirBeneath, ::testing::Values(true, false));

// The pinned path goes on naming the directory opened when its own path changes, even when a
// link takes the old name.
TEST(DirBeneathPinned, KeepsLeadingToTheDirectoryOpened)
{
    Root r;
    qv_test::ScratchDir outside;
    ASSERT_EQ(mkdir(r.dir.at("a").c_str(), 0700), 0);
    const int fd = open_dir_beneath(r.fd, "a", 0, 0, nullptr);
    ASSERT_GE(fd, 0);
    char pinned[QV_PINNED_PATH_SIZE];
    // The path is taken while "a" still names the directory, and fd stays open for as long as the
    // path is used.
    ASSERT_EQ(pinned_path_of_dir(fd, pinned), 1);
    ASSERT_EQ(rename(r.dir.at("a").c_str(), r.dir.at("moved").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), r.dir.at("a").c_str()), 0);
    const std::string file = std::string(pinned) + "/made";
    // O_NOFOLLOW concerns just the last name, "made". What leads there is the pinned path, so the
    // file shows which directory that path reaches after the swap.
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    ASSERT_GE(out, 0);
    close(out);
    EXPECT_TRUE(qv_test::exists(r.dir.at("moved/made")));
    EXPECT_FALSE(qv_test::exists(outside.at("made")));
    EXPECT_EQ(sync_dir(fd), 1);
    close(fd);
    EXPECT_EQ(pinned_path_of_dir(-1, pinned), 0);
    EXPECT_EQ(sync_dir(-1), 0);
}

}  // namespace
