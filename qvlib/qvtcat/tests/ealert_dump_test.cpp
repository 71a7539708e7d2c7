// Splitting a transaction dump into parts of whole users.
#include "qvtcat/alerts/ealert_dump.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string user_line(const char *id, const char *what = "ADD_USER")
{
    return std::string("EA_") + what + ": STRINGID=\"" + id + "\" PASSWD=\"pw\" ENDRQ\n";
}

struct DumpFixture : ::testing::Test {
    ScratchDir dir;
    std::string parts = dir.at("parts");
    std::string list_path = dir.at("list");
    FILE *list = std::fopen(list_path.c_str(), "wb");
    DumpFixture() { mkdir(parts.c_str(), 0700); }
    ~DumpFixture() override { std::fclose(list); }
    std::string part(int n) const { return read_all(parts + "/db.part" + std::to_string(n)); }
    std::string listed() const
    {
        std::fflush(list);
        return read_all(list_path);
    }
};

TEST_F(DumpFixture, EveryPartHoldsItsFullShare)
{
    std::string dump = dir.write("dump", user_line("u1") + user_line("u2") + "\n" + user_line("u3") +
                                             user_line("u1", "ADD_RULE") + "no user on this line\n");
    ASSERT_EQ(split_dbdump(list, dump.c_str(), 2, parts.c_str()), 1);
    // Descending order; the first part takes two users like the others.
    EXPECT_EQ(part(0), user_line("u3") + user_line("u2"));
    EXPECT_EQ(part(1), user_line("u1") + user_line("u1", "ADD_RULE"));
    EXPECT_EQ(listed(), parts + "/db.part0\n" + parts + "/db.part1\n");
    struct stat st{};
    ASSERT_EQ(stat((parts + "/db.part0").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "parts hold passwords";
}

TEST_F(DumpFixture, IdsThatLookLikeKeywordsOrPrefixes)
{
    // An id holding "EA_" or a space followed by more text must neither cut its own lines
    // nor let another user's lines in between.
    std::string dump = dir.write("dump", user_line("u EA_x") + user_line("u") + user_line("u", "ADD_RULE") +
                                             user_line("u EA_x", "ADD_RULE"));
    ASSERT_EQ(split_dbdump(list, dump.c_str(), 1, parts.c_str()), 1);
    EXPECT_EQ(part(0), user_line("u") + user_line("u", "ADD_RULE"));
    EXPECT_EQ(part(1), user_line("u EA_x") + user_line("u EA_x", "ADD_RULE"));
}

TEST_F(DumpFixture, ExistingPartsBecomeOwnerOnlyAndWorkFilesGo)
{
    std::string old = dir.write("parts/db.part0", "old\n");
    chmod(old.c_str(), 0644);
    std::string tmp = dir.at("tmp");
    mkdir(tmp.c_str(), 0700);
    const char *saved = std::getenv("TMPDIR");
    std::string saved_value = saved == nullptr ? "" : saved;
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string dump = dir.write("dump", user_line("u1"));
    int ok = split_dbdump(list, dump.c_str(), 5, parts.c_str());
    if (saved == nullptr)
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved_value.c_str(), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(part(0), user_line("u1"));
    struct stat st{};
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(rmdir(tmp.c_str()), 0) << "the private work directory was left behind";
}

TEST_F(DumpFixture, Refusals)
{
    ErrorRecorder errors;
    std::string dump = dir.write("dump", user_line("u1"));
    EXPECT_EQ(split_dbdump(list, dir.at("missing").c_str(), 2, parts.c_str()), 0);
    EXPECT_TRUE(errors.any_starts_with("Unable to open ")) << errors.last();
    EXPECT_EQ(split_dbdump(list, dump.c_str(), 0, parts.c_str()), 0);
    EXPECT_TRUE(errors.any_starts_with("Incorrect number of users per part")) << errors.last();
    EXPECT_EQ(split_dbdump(list, dump.c_str(), 2, dir.at("no/such").c_str()), 0);
    EXPECT_TRUE(errors.any_starts_with("Unable to open ")) << errors.last();
    EXPECT_EQ(listed(), "");
}

TEST_F(DumpFixture, ListWriteFailuresAreReported)
{
    std::string dump = dir.write("dump", user_line("u1") + user_line("u2") + user_line("u3"));
    std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) {
        return split_dbdump(f, dump.c_str(), 1, parts.c_str()) == 1;
    });
    EXPECT_EQ(bytes, parts + "/db.part0\n" + parts + "/db.part1\n" + parts + "/db.part2\n");
}

}   // namespace
