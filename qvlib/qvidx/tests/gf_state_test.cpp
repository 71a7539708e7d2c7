// The directory walker: depth-first order, several start directories, the cursor rules, and
// links: a link to a directory is never descended (so a loop cannot trap the walk), a link
// to a file is a file, a dangling link is left out.
#include "qvidx/gf_collection/gf_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// The walker starts before its first file, so next_gf_state has to succeed before a name can be
// read. The limit of 100 files turns an endless walk into a failed comparison instead of a hung
// test. The state stays with the caller.
std::vector<std::string> walk(gf_state *state)
{
    std::vector<std::string> out;
    d_string *path = init_d_string(100);
    while (next_gf_state(state) != 0 && out.size() < 100) {
        EXPECT_EQ(get_filename_gf_state(path, state), 1);
        out.push_back(get_buff_d_string(path));
    }
    free_d_string(path);
    return out;
}

std::vector<std::string> walk_from(const std::string &root)
{
    gf_state *state = init_gf_state();
    // Creation is expected to succeed for a missing directory too, since the test for missing
    // directories comes through here; such a root shows only as an empty walk.
    EXPECT_EQ(create_initial_gf_state(state, root.c_str()), 1);
    std::vector<std::string> out = walk(state);
    free_gf_state(state);
    return out;
}

// r holds 1.txt and s; s holds 2.txt.
std::string make_r(const qv_test::ScratchDir &dir, const std::string &name = "r")
{
    const std::string r = dir.at(name);
    EXPECT_EQ(mkdir(r.c_str(), 0755), 0);
    EXPECT_EQ(mkdir((r + "/s").c_str(), 0755), 0);
    dir.write(name + "/1.txt", "one");
    dir.write(name + "/s/2.txt", "two");
    return r;
}

TEST(GfState, SubdirectoryFilesComeBeforeTheDirectorysOwn)
{
    qv_test::ScratchDir dir;
    const std::string r = make_r(dir);
    EXPECT_EQ(walk_from(r), (std::vector<std::string>{r + "/s/2.txt", r + "/1.txt"}));
}

// The walk goes down through b to c before it returns any file, and a/1 comes last, once
// everything below a is done. The directories b and b/empty hold no files of their own and add
// nothing.
TEST(GfState, DeepTreeIsWalkedDeepestFirst)
{
    qv_test::ScratchDir dir;
    const std::string a = dir.at("a");
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((a + "/b").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((a + "/b/c").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((a + "/b/empty").c_str(), 0755), 0);
    dir.write("a/1", "");
    dir.write("a/b/c/3", "");
    const std::vector<std::string> got = walk_from(a);
    EXPECT_EQ(got, (std::vector<std::string>{a + "/b/c/3", a + "/1"}));
}

// The directory added last, q, is walked completely, its subdirectory first, before r is started.
TEST(GfState, SeveralStartDirectoriesAreWalkedLastFirst)
{
    qv_test::ScratchDir dir;
    const std::string r = make_r(dir, "r");
    const std::string q = make_r(dir, "q");
    d_strings *paths = init_d_strings(10);
    d_strings_add_str(paths, r.c_str());
    d_strings_add_str(paths, q.c_str());
    gf_state *state = init_gf_state();
    ASSERT_EQ(create_multi_initial_gf_state(state, paths), 1);
    EXPECT_EQ(walk(state), (std::vector<std::string>{q + "/s/2.txt", q + "/1.txt", r + "/s/2.txt", r + "/1.txt"}));
    free_gf_state(state);
    rm_d_strings(paths, 0);
}

TEST(GfState, LinkLoopToAnAncestorIsNotFollowed)
{
    qv_test::ScratchDir dir;
    const std::string r = make_r(dir);
    ASSERT_EQ(symlink(r.c_str(), (r + "/s/up").c_str()), 0);          // r/s/up -> r
    ASSERT_EQ(symlink("1.txt", (r + "/s/linked.txt").c_str()) , 0);   // dangling: relative to s
    // The absolute target makes this link resolve from inside s, unlike the relative one above, so
    // it is returned under the link's own path.
    ASSERT_EQ(symlink((r + "/1.txt").c_str(), (r + "/s/one.txt").c_str()), 0);
    std::vector<std::string> got = walk_from(r);
    ASSERT_EQ(got.size(), 3u);   // ends, and neither "up" nor the dangling link is returned
    // The order of entries within one directory is up to the file system, so only the two files of
    // s are sorted. The third place is left alone because r's own file must come after them.
    std::sort(got.begin(), got.begin() + 2);
    EXPECT_EQ(got[0], r + "/s/2.txt");
    EXPECT_EQ(got[1], r + "/s/one.txt");
    EXPECT_EQ(got[2], r + "/1.txt");
}

TEST(GfState, MissingOrEmptyDirectoryGivesNoFile)
{
    qv_test::ScratchDir dir;
    EXPECT_TRUE(walk_from(dir.at("none")).empty());
    EXPECT_TRUE(walk_from(dir.path()).empty());
    gf_state *state = init_gf_state();
    EXPECT_EQ(next_gf_state(state), 0);   // nothing pushed
    free_gf_state(state);
}

// The directory r holds two files, 1.txt and 3.txt, and one subdirectory, s, which gives the
// counts and the cursor limits checked below.
TEST(GfState, CursorsStartAtNoneAndStopAtTheLastEntry)
{
    qv_test::ScratchDir dir;
    const std::string r = make_r(dir);
    dir.write("r/3.txt", "");
    gf_dir *entry = init_with_path_gf_dir(r.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->file_cursor, QV_NONE);
    d_string *out = init_d_string(10);
    EXPECT_EQ(get_filename_gf_dir(out, entry), 0);   // no file visited yet
    compile_gf_dir(entry);
    // A second listing that was not ignored would double the counts to four files and two
    // directories.
    compile_gf_dir(entry);   // listed once
    EXPECT_EQ(entry->listed, 1);
    EXPECT_EQ(entry->nb_files, 2u);
    EXPECT_EQ(entry->nb_dirs, 1u);
    // The cursor goes from QV_NONE to 0 and then to 1; the third call returns 0 without moving it,
    // so the last file's name can still be read.
    EXPECT_EQ(next_file_gf_dir(entry), 1);
    EXPECT_EQ(entry->file_cursor, 0u);
    EXPECT_EQ(next_file_gf_dir(entry), 1);
    EXPECT_EQ(next_file_gf_dir(entry), 0);
    EXPECT_EQ(entry->file_cursor, 1u);   // stays on the last
    EXPECT_EQ(get_filename_gf_dir(out, entry), 1);
    // Either file may be listed last, so only the leading directory path is compared; rfind with
    // position 0 tests for a prefix.
    EXPECT_EQ(std::string(get_buff_d_string(out)).rfind(r + "/", 0), 0u);
    EXPECT_EQ(next_dir_gf_dir(entry), 1);
    EXPECT_EQ(next_dir_gf_dir(entry), 0);
    // A null entry counts as having no further directory, and the free functions below accept null
    // as well.
    EXPECT_EQ(next_dir_gf_dir(nullptr), 0);
    free_d_string(out);
    free_gf_dir(entry);
    free_gf_dir(nullptr);
    free_gf_state(nullptr);
}

}  // namespace
