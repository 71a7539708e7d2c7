// The directory walk: depth first, sub-trees before a directory's own files, links not followed.
#include "qvcrawler/dir_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ScratchDir;

// Gives the paths in the order the walk yields them, with strip cut from the front of those that
// begin with it. The result of start_dir_walk is not looked at, so a root that cannot be walked
// shows up as an empty list.
std::vector<std::string> walk_files(dir_walk *walk, const std::string &root, const std::string &strip)
{
    std::vector<std::string> found;
    d_string *path = init_d_string(64);
    start_dir_walk(walk, root.c_str());
    while (next_file_dir_walk(walk)) {
        EXPECT_EQ(get_file_dir_walk(path, walk), 1);
        std::string p = get_buff_d_string(path);
        found.push_back(p.rfind(strip, 0) == 0 ? p.substr(strip.size()) : p);
        // Bounds a walk that would go round through a link: it ends after 101 files and fails the
        // comparison instead of hanging.
        if (found.size() > 100)
            break;
    }
    // Once next_file_dir_walk has returned 0 there is no current file, and the getter has to say
    // so.
    EXPECT_EQ(get_file_dir_walk(path, walk), 0);
    free_d_string(path);
    return found;
}

TEST(DirWalkTest, SubTreesComeBeforeADirectorysOwnFiles)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("b").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.at("a").c_str(), 0700), 0);
    dir.write("z", "z");
    dir.write("b/y", "y");
    dir.write("a/x", "x");
    dir_walk *walk = init_dir_walk();
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk_files(walk, dir.path(), dir.path() + "/"), (std::vector<std::string>{"a/x", "b/y", "z"}));
    free_dir_walk(walk);
}

TEST(DirWalkTest, DeepAndEmptyDirectoriesAndLinks)
{
    ScratchDir dir;
    // mkdir makes one level at a time, so each parent stands before its children in this list.
    for (const char *d : {"e", "e/f", "e/f/g", "empty", "h"})
        ASSERT_EQ(mkdir(dir.at(d).c_str(), 0700), 0);
    dir.write("e/f/g/deep", "1");
    dir.write("e/f/mid", "2");
    dir.write("e/top", "3");
    dir.write("h/2", "4");
    dir.write("h/1", "5");
    // A link to a directory is not followed (it would loop), a link to a file is a file.
    ASSERT_EQ(symlink(dir.path().c_str(), dir.at("h/loop").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("e/top").c_str(), dir.at("h/to_top").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("missing").c_str(), dir.at("h/dangling").c_str()), 0);
    dir_walk *walk = init_dir_walk();
    // Names decide the order among files: h/2 was written before h/1 but comes after it. The link
    // to a file appears under its own name, while the empty directory, the loop and the dangling
    // link add nothing.
    const std::vector<std::string> expect = {"e/f/g/deep", "e/f/mid", "e/top", "h/1", "h/2", "h/to_top"};
    EXPECT_EQ(walk_files(walk, dir.path(), dir.path() + "/"), expect);
    // The same walk object starts again, also in the middle of a walk.
    start_dir_walk(walk, dir.path().c_str());
    // Leaves the walk one file in, so the next start has to drop the pending state to give the
    // whole list again.
    ASSERT_EQ(next_file_dir_walk(walk), 1);
    EXPECT_EQ(walk_files(walk, dir.path(), dir.path() + "/"), expect);
    free_dir_walk(walk);
}

TEST(DirWalkTest, AMissingOrPlainPathHasNoFiles)
{
    ScratchDir dir;
    const std::string file = dir.write("plain", "p");
    dir_walk *walk = init_dir_walk();
    for (const std::string &path : {dir.at("missing"), file, std::string()}) {
        EXPECT_EQ(start_dir_walk(walk, path.c_str()), 0);
        // After a failed start the walk must be at its end, not still in an earlier tree.
        EXPECT_EQ(next_file_dir_walk(walk), 0);
    }
    EXPECT_EQ(start_dir_walk(walk, nullptr), 0);
    EXPECT_EQ(next_file_dir_walk(walk), 0);
    // The four failed starts leave the object usable.
    EXPECT_EQ(start_dir_walk(walk, dir.path().c_str()), 1);
    free_dir_walk(walk);
    free_dir_walk(nullptr);
}

}  // namespace
