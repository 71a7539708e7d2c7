// Paths in a category directory: which names may become components, directories made and
// opened below the root only, and files opened there without following links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "qvtcat/tdir/tdir_paths.h"
#include "qvtest/qv_test_support.h"

namespace {

using mcat_test::read_whole_file;

// Checks names as plain strings first, then the same rules on real scratch trees. Directory calls
// take a root path and a topic; open_topic_dir_at_tdir returns a descriptor, and the file calls
// take that descriptor with a bare name, so it must stay open until they are done. The tests close
// it themselves.
TEST(TdirPaths, ComponentsAndTopicsThatAreRefused)
{
    struct Case {
        std::string topic;
        int safe;
    };
    // Only the exact components "." and ".." are refused for their dots, so "..." and "..a" pass.
    const Case cases[] = {
        {"Top", 1}, {"Top/Arts/Music", 1}, {"Top/Arts/Music@", 1}, {"Top/Arts/Dance_Shows", 1},
        {"", 0}, {"/Top", 0}, {"Top/", 0}, {"Top//Arts", 0}, {".", 0}, {"Top/..", 0},
        {"../Top", 0}, {"Top/./Arts", 0}, {"Top\\Arts", 0}, {"Top/A\trts", 0}, {"Top/A\nrts", 0},
        {"Top/\x7f", 0}, {"...", 1}, {"..a", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_safe_topic_tdir(c.topic.c_str()), c.safe) << c.topic;
    // The explicit length of 3 takes the check past the NUL; read as a C string this would be just
    // "a", an acceptable name.
    EXPECT_EQ(is_safe_component_tdir("a\0b", 3), 0);
    EXPECT_EQ(is_safe_component_tdir("a/b", 3), 0);
    EXPECT_EQ(is_safe_topic_tdir(nullptr), 0);
}

TEST(TdirPaths, CreateSubdirMakesEveryLevelAndRefusesUnsafeIdentifiers)
{
    qv_test::ScratchDir root;
    EXPECT_EQ(create_subdir(root.path().c_str(), "Top/Arts/Music"), 1);
    struct stat st {};
    EXPECT_EQ(stat(root.at("Top/Arts/Music").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(create_subdir(root.path().c_str(), "Top/Arts/Music"), 1);   // already there
    EXPECT_EQ(create_subdir(root.path().c_str(), "Top/../../escaped"), 0);
    EXPECT_EQ(create_subdir(root.path().c_str(), "/tmp/escaped"), 0);
    EXPECT_NE(stat((root.path() + "/../escaped").c_str(), &st), 0);
    // A file where a directory should be.
    root.write("Top/Arts/plain", "x");
    // "plain" is a regular file, so no level can be made below it.
    EXPECT_EQ(create_subdir(root.path().c_str(), "Top/Arts/plain/Sub"), 0);
    // Levels are made below the root only; a root that is missing is not created.
    EXPECT_EQ(create_subdir((root.path() + "/missing_root").c_str(), "Top"), 0);
}

TEST(TdirPaths, SymbolicLinksAreNotFollowed)
{
    qv_test::ScratchDir root;
    qv_test::ScratchDir outside;
    ASSERT_EQ(create_subdir(root.path().c_str(), "Top"), 1);
    ASSERT_EQ(symlink(outside.path().c_str(), root.at("Top/Arts").c_str()), 0);
    EXPECT_EQ(create_subdir(root.path().c_str(), "Top/Arts/Music"), 0);
    EXPECT_LT(open_topic_dir_at_tdir(root.path().c_str(), "Top/Arts", 0), 0);
    struct stat st {};
    EXPECT_NE(stat(outside.at("Music").c_str(), &st), 0);

    // A link in place of a file: neither read nor written through.
    const std::string target = outside.write("target", "secret");
    ASSERT_EQ(symlink(target.c_str(), root.at("Top/index.html").c_str()), 0);
    const int dir = open_topic_dir_at_tdir(root.path().c_str(), "Top", 0);
    ASSERT_GE(dir, 0);
    // Cleared so that the ELOOP below can only come from the next call. It is what open reports
    // for a link in the last place under O_NOFOLLOW.
    errno = 0;
    EXPECT_EQ(fopen_in_tdir(dir, "index.html", "w", 0644), nullptr);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(fopen_in_tdir(dir, "index.html", "r", 0644), nullptr);
    // The link's target does exist, but the link itself does not count as a file.
    EXPECT_EQ(file_exists_in_tdir(dir, "index.html"), 0);
    EXPECT_EQ(read_whole_file(target), "secret");
    close(dir);
}

TEST(TdirPaths, FilesAreReplacedAppendedAndReadInTheTopicDirectory)
{
    qv_test::ScratchDir root;
    // The root is empty, so the final 1 has to make both levels before opening the last one.
    const int dir = open_topic_dir_at_tdir(root.path().c_str(), "Top/Arts", 1);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(file_exists_in_tdir(dir, "rule.txt"), 0);
    FILE *out = fopen_in_tdir(dir, "rule.txt", "w", 0600);
    ASSERT_NE(out, nullptr);
    fputs("first long text\n", out);
    fclose(out);
    struct stat st {};
    ASSERT_EQ(stat(root.at("Top/Arts/rule.txt").c_str(), &st), 0);
    // 0600 has no group or other bits, and a umask can only take bits away, so this holds under
    // whatever umask the tests run with.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // The second text is shorter on purpose: without truncation the tail of the first would remain
    // after "b".
    out = fopen_in_tdir(dir, "rule.txt", "w", 0600);
    ASSERT_NE(out, nullptr);
    fputs("b\n", out);
    fclose(out);
    out = fopen_in_tdir(dir, "rule.txt", "a", 0600);
    ASSERT_NE(out, nullptr);
    fputs("c\n", out);
    fclose(out);
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/rule.txt")), "b\nc\n");
    EXPECT_EQ(file_exists_in_tdir(dir, "rule.txt"), 1);

    // Names and modes that are not taken; a directory or a FIFO is not a file to open.
    EXPECT_EQ(fopen_in_tdir(dir, "../rule.txt", "w", 0600), nullptr);
    // "r+" is a valid mode for plain fopen but is not accepted here.
    EXPECT_EQ(fopen_in_tdir(dir, "rule.txt", "r+", 0600), nullptr);
    ASSERT_EQ(mkdir(root.at("Top/Arts/sub").c_str(), 0700), 0);
    EXPECT_EQ(fopen_in_tdir(dir, "sub", "r", 0600), nullptr);
    EXPECT_EQ(file_exists_in_tdir(dir, "sub"), 0);
    ASSERT_EQ(mkfifo(root.at("Top/Arts/fifo").c_str(), 0600), 0);
    // The FIFO has no writer, so a plain blocking open for reading would hang the test instead of
    // returning.
    EXPECT_EQ(fopen_in_tdir(dir, "fifo", "r", 0600), nullptr);
    close(dir);
}

}  // namespace
