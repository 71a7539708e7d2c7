// Staged outputs: what ends up under the final name, with which mode, and what never stays.
#include "qvstd/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

using qv_test::ScratchDir;
using qv_test::permission_bits;

namespace {

// A file that cannot be opened gives the same empty string as an empty file, so callers compare
// with non-empty text. Opening follows links, so a link's path gives its target's text.
std::string text_of(const std::string &path)
{
    std::string text;
    if (FILE *in = fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, n);
        fclose(in);
    }
    return text;
}

// Names go into a set because readdir promises no order. Hidden names are kept, so a leftover
// staged file shows up in the comparison whatever its name; a directory that cannot be opened
// gives an empty set.
std::set<std::string> entries_of(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *listing = opendir(dir.c_str())) {
        while (const dirent *e = readdir(listing))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(listing);
    }
    return names;
}

// This needs lstat: stat would follow the link and report the target, and would fail on a dangling
// link.
bool is_link(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The process umask for one test, put back after.
class UmaskGuard {
  public:
    // umask returns the former mask while setting the new one, so a single call both saves and
    // sets.
    explicit UmaskGuard(mode_t mask) : old_(umask(mask)) {}
    ~UmaskGuard() { umask(old_); }
    // A copy would put the old mask back a second time, possibly over a mask set in between.
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

  private:
    mode_t old_;
};

// Runs the whole sequence of open, write, finish and place. The && chain stops at the first step
// that fails, so place is not tried after a failed finish, and the local object is destroyed on
// return either way.
bool write_all(const std::string &path, const char *text, qv_staged_file::node how = qv_staged_file::node::follow)
{
    qv_staged_file out;
    return out.open(path.c_str(), how) && fputs(text, out.stream()) >= 0 && out.finish() && out.place();
}

TEST(StagedFile, OutputAppearsWholeUnderItsFinalNameOnlyWhenPlaced)
{
    ScratchDir dir;
    const std::string final_path = dir.write("out.txt", "old\n");
    {
        qv_staged_file out;
        ASSERT_TRUE(out.open(final_path.c_str()));
        EXPECT_STRNE(out.staged_path(), final_path.c_str());
        // rfind with position 0 is a "starts with" test. The staged name is the full final path
        // plus a dot and a suffix, which puts it in the same directory, where entries_of would see
        // it if it stayed.
        EXPECT_EQ(std::string(out.staged_path()).rfind(final_path + ".", 0), 0u);
        fputs("new\n", out.stream());
        ASSERT_TRUE(out.finish());
        // Between finish and place both files exist: the final name still holds the old text,
        // while the staged file already has the complete new text on disk, with nothing left in
        // the stream's buffer.
        EXPECT_EQ(text_of(final_path), "old\n");
        EXPECT_EQ(text_of(out.staged_path()), "new\n");
        ASSERT_TRUE(out.place());
        EXPECT_FALSE(out.place());   // once only
    }
    EXPECT_EQ(text_of(final_path), "new\n");
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"out.txt"});
}

TEST(StagedFile, AbandonedOutputLeavesTheOldFileAndItsMode)
{
    ScratchDir dir;
    const std::string final_path = dir.write("out.txt", "old\n");
    ASSERT_EQ(chmod(final_path.c_str(), 0640), 0);
    {
        // This object goes out of scope with neither finish nor place called, so the destructor
        // alone has to clear the staged file away.
        qv_staged_file out;
        ASSERT_TRUE(out.open(final_path.c_str()));
        fputs("partial", out.stream());
    }
    {
        qv_staged_file out;
        ASSERT_TRUE(out.open(final_path.c_str()));
        fputs("partial", out.stream());
        ASSERT_TRUE(out.finish());
        // Discarding after a successful finish must still win: the later place is refused although
        // the staged text was complete.
        out.discard();
        EXPECT_FALSE(out.place());
    }
    {
        // A write that never reaches the file: not placed, even when asked.
        qv_staged_file out;
        ASSERT_TRUE(out.open(final_path.c_str()));
        fputs("lost", out.stream());
        // The four bytes of "lost" are still in the stream's buffer. Closing the descriptor
        // beneath it makes the later flush fail, which finish has to report.
        close(fileno(out.stream()));
        EXPECT_FALSE(out.finish());
        EXPECT_FALSE(out.place());
    }
    EXPECT_EQ(text_of(final_path), "old\n");
    EXPECT_EQ(permission_bits(final_path), 0640);
    EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{"out.txt"});
}

TEST(StagedFile, RewrittenFileKeepsItsModeAndNewFileFollowsTheUmask)
{
    ScratchDir dir;
    // The loop below changes the mask again and again; the guard restores the process's own mask
    // even when an ASSERT leaves the test early.
    UmaskGuard mask(022);
    const struct {
        const char *name;
        int old_mode;   // -1: no file before
        mode_t umask;
        int want;
    } cases[] = {
        {"kept644", 0644, 022, 0644},  {"kept640", 0640, 022, 0640}, {"kept755", 0755, 077, 0755},
        {"kept600", 0600, 000, 0600},  {"new022", -1, 022, 0644},    {"new027", -1, 027, 0640},
        {"new002", -1, 002, 0664},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.at(c.name);
        if (c.old_mode >= 0) {
            dir.write(c.name, "old\n");
            // chmod sets the exact mode, since the mode a file gets on creation depends on the
            // umask in force.
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.old_mode)), 0);
        }
        umask(c.umask);
        EXPECT_EQ(qv_new_file_mode(), 0666u & ~static_cast<unsigned>(c.umask));
        ASSERT_TRUE(write_all(path, "new\n"));
        EXPECT_EQ(permission_bits(path), c.want);
        EXPECT_EQ(text_of(path), "new\n");
    }
    // The last case left the mask at 002.
    umask(022);
    // A link to a file keeps the file's mode, not the umask's.
    const std::string target = dir.write("target.txt", "old\n");
    // Mode 0604 differs from the 0644 that a new file would get under mask 022, so the two
    // outcomes cannot be confused.
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);
    ASSERT_EQ(symlink(target.c_str(), dir.at("target.link").c_str()), 0);
    ASSERT_TRUE(write_all(dir.at("target.link"), "new\n"));
    EXPECT_EQ(permission_bits(target), 0604);
}

TEST(StagedFile, LinksStayAndTheFileBehindIsReplaced)
{
    ScratchDir dir;
    const std::string target = dir.write("target.txt", "old\n");
    const std::string link = dir.at("out.link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(write_all(link, "new\n"));
    EXPECT_TRUE(is_link(link));
    EXPECT_EQ(text_of(target), "new\n");
    // A link to nothing yet is written through in place and stays a link.
    const std::string dangling = dir.at("dangling.link");
    ASSERT_EQ(symlink(dir.at("made.txt").c_str(), dangling.c_str()), 0);
    ASSERT_TRUE(write_all(dangling, "made\n"));
    EXPECT_TRUE(is_link(dangling));
    EXPECT_EQ(text_of(dir.at("made.txt")), "made\n");
    // The exact set of names also shows that neither write left a staged file beside the links.
    EXPECT_EQ(entries_of(dir.path()),
              (std::set<std::string>{"target.txt", "out.link", "dangling.link", "made.txt"}));
}

TEST(StagedFile, ReplacingModePutsAFileWhereTheLinkWas)
{
    ScratchDir dir;
    const std::string victim = dir.write("victim.txt", "keep me\n");
    const std::string link = dir.at("out.config");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    UmaskGuard mask(022);
    ASSERT_TRUE(write_all(link, "new\n", qv_staged_file::node::replace));
    EXPECT_FALSE(is_link(link));
    EXPECT_EQ(text_of(link), "new\n");
    // The mode is that of a new file, 0666 without 022, because the link's target is not consulted
    // in this mode.
    EXPECT_EQ(permission_bits(link), 0644);
    EXPECT_EQ(text_of(victim), "keep me\n");
    // A directory under the name is not replaced: placing fails and nothing stays.
    const std::string blocked = dir.at("blocked");
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    qv_staged_file out;
    // In replace mode opening succeeds even though a directory has the name; the refusal comes at
    // place. The default mode refuses a directory at open, as the pipe test shows.
    ASSERT_TRUE(out.open(blocked.c_str(), qv_staged_file::node::replace));
    EXPECT_TRUE(out.finish());
    EXPECT_FALSE(out.place());
    EXPECT_TRUE(qv_test::is_directory(blocked));
    EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"victim.txt", "out.config", "blocked"}));
}

TEST(StagedFile, PipeIsWrittenInPlaceAndDirectoryRefused)
{
    ScratchDir dir;
    const std::string pipe = dir.at("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The reader end first, so opening for writing does not wait.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        qv_staged_file out;
        ASSERT_TRUE(out.open(pipe.c_str()));
        // For a pipe the staged path is the final path itself: the bytes go straight in and no
        // second name appears.
        EXPECT_STREQ(out.staged_path(), pipe.c_str());
        fputs("through\n", out.stream());
        ASSERT_TRUE(out.finish());
        EXPECT_TRUE(out.place());
    }
    char got[32] = {};
    // "through\n" is 8 bytes. Reading at most 31 into the zeroed buffer keeps a terminating NUL
    // for the string comparison.
    EXPECT_EQ(read(reader, got, sizeof got - 1), 8);
    EXPECT_STREQ(got, "through\n");
    close(reader);
    struct stat st {};
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    // Placing must not have put a regular file where the pipe was.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const std::string blocked = dir.at("blocked");
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    qv_staged_file out;
    EXPECT_FALSE(out.open(blocked.c_str()));
    EXPECT_EQ(out.stream(), nullptr);
    EXPECT_FALSE(out.place());
    // The same object is reused after a refused open, so each failure has to leave it ready for
    // another try. The last try names a parent directory that does not exist.
    EXPECT_FALSE(out.open(""));
    EXPECT_FALSE(out.open(nullptr));
    EXPECT_FALSE(out.open(dir.at("missing/out.txt").c_str()));
    EXPECT_EQ(entries_of(dir.path()), (std::set<std::string>{"pipe", "blocked"}));
}

}   // namespace
