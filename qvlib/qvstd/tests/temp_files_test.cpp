// Temporary files and directories: where they go, how they are created, what is handed back.
#include "qvstd/temp_files.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

using qv_test::EnvGuard;
using qv_test::ScratchDir;
using qv_test::is_directory;
using qv_test::permission_bits;

namespace {

// Lets StringPtr free its string at the end of the scope, also when a failing ASSERT leaves the
// test early.
struct FreeString {
    void operator()(d_string *s) const { free_d_string(s); }
};
using StringPtr = std::unique_ptr<d_string, FreeString>;

std::string directory_of(const std::string &path)
{
    // Cuts at the last slash and drops it: "/tmp/qvAb12Cd" gives "/tmp". Without a slash rfind
    // gives npos and the whole path comes back.
    return path.substr(0, path.rfind('/'));
}

std::string base_of(const std::string &path)
{
    // Without a slash npos + 1 wraps to 0, so the whole path is the base name.
    return path.substr(path.rfind('/') + 1);
}

// Gives -1 when stat fails, so a missing file (-1) and an empty one (0) can be told apart. Links
// are followed.
int64_t size_of(const std::string &path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

// Sets every variable the directory choice reads for one test (null unsets).
struct TempEnvironment {
    EnvGuard tmpdir, tmp, temp;
    TempEnvironment(const char *tmpdir_value, const char *tmp_value, const char *temp_value)
        : tmpdir("TMPDIR", tmpdir_value), tmp("TMP", tmp_value), temp("TEMP", temp_value)
    {
    }
};

// Files of the superuser always go to /tmp.
std::string expected_file_directory(const std::string &from_environment)
{
    // The effective id is asked, and the tests compare against this result so that they hold both
    // for the superuser and for anyone else.
    return geteuid() == 0 ? "/tmp" : from_environment;
}

// Removes a temporary file at the end, wherever it landed.
struct RemoveFile {
    std::string path;
    // Needed beside ScratchDir because a superuser's file lands in /tmp, outside the scratch
    // directory. An empty path means no file is known and nothing is unlinked.
    ~RemoveFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

} // namespace

TEST(TempFile, CreatesUniqueEmptyOwnerOnlyFile)
{
    ScratchDir dir;
    TempEnvironment env(dir.path().c_str(), nullptr, nullptr);
    StringPtr first(init_d_string(16)), second(init_d_string(16));
    ASSERT_EQ(qv_tempfile(first.get(), nullptr, nullptr), 0);
    // Built right after the file is made, so that any later failing ASSERT still removes it. It
    // copies the name and does not depend on the d_string afterwards.
    RemoveFile remove_first{get_buff_d_string(first.get())};
    ASSERT_EQ(qv_tempfile(second.get(), nullptr, nullptr), 0);
    RemoveFile remove_second{get_buff_d_string(second.get())};

    const std::string path = get_buff_d_string(first.get());
    EXPECT_EQ(directory_of(path), expected_file_directory(dir.path()));
    const std::string base = base_of(path);
    // "qv" plus six generated characters. Finding the literal "qvXXXXXX" would mean the template
    // was used without being filled in.
    EXPECT_EQ(base.size(), 8U);
    EXPECT_EQ(base.substr(0, 2), "qv");
    EXPECT_NE(base, "qvXXXXXX");
    EXPECT_EQ(permission_bits(path), 0600);
    EXPECT_EQ(size_of(path), 0);
    EXPECT_NE(path, std::string(get_buff_d_string(second.get())));
}

TEST(TempFile, DirectoryIsFirstNonEmptyOfTmpdirTmpTemp)
{
    ScratchDir dir;
    // The cases below hold c_str() pointers into these strings, so the strings must stay alive and
    // unchanged until the loop ends.
    const std::string a = dir.at("a"), b = dir.at("b"), c = dir.at("c"), a_slash = a + "/";
    for (const std::string &sub : {a, b, c})
        ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    struct Case {
        const char *tmpdir, *tmp, *temp;
        std::string want;
    };
    // Each row gives TMPDIR, TMP, TEMP and the directory wanted. An empty value counts as unset:
    // "" for TMPDIR moves on to TMP. With none set the answer is /tmp. For the superuser the
    // wanted directory is replaced by /tmp in every row, so the order is only really exercised by
    // an ordinary user.
    const Case cases[] = {
        {a.c_str(), b.c_str(), c.c_str(), a},
        {nullptr, b.c_str(), c.c_str(), b},
        {nullptr, nullptr, c.c_str(), c},
        {"", b.c_str(), nullptr, b},
        {nullptr, nullptr, nullptr, "/tmp"},
        {a_slash.c_str(), nullptr, nullptr, a},   // no doubled separator
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.want);
        TempEnvironment env(each.tmpdir, each.tmp, each.temp);
        StringPtr name(init_d_string(16));
        ASSERT_EQ(qv_tempfile(name.get(), nullptr, nullptr), 0);
        RemoveFile remove{get_buff_d_string(name.get())};
        EXPECT_EQ(directory_of(remove.path), expected_file_directory(each.want));
        EXPECT_EQ(remove.path.find("//"), std::string::npos);
    }
}

TEST(TempFile, OrdinaryUserFollowsTmpWhileSuperuserUsesSlashTmp)
{
    ScratchDir dir;
    // The scratch directory belongs to the user running the test. Mode 0711 lets the ordinary user
    // in the child pass through it to the directory below without listing it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    const std::string shared = dir.at("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask (0777 under 022 becomes 0755), so the write permission for
    // others has to be set again here.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    TempEnvironment env(nullptr, shared.c_str(), nullptr);

    // An ordinary user's file lies under TMP (the superuser's child drops to one first).
    const int status = qv_test::status_as_ordinary_user([&] {
        StringPtr name(init_d_string(16));
        if (qv_tempfile(name.get(), nullptr, nullptr) != 0)
            return 1;
        const std::string path = get_buff_d_string(name.get());
        remove(path.c_str());
        return directory_of(path) == shared ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1: no file made, 2: not under TMP, -1: no ordinary user";

    // The superuser's own file still goes to /tmp (only a superuser can show it).
    if (geteuid() == 0) {
        StringPtr name(init_d_string(16));
        ASSERT_EQ(qv_tempfile(name.get(), nullptr, nullptr), 0);
        RemoveFile remove{get_buff_d_string(name.get())};
        EXPECT_EQ(directory_of(remove.path), "/tmp");
    }
}

TEST(TempFile, OverlongDirectoryFallsBackToSlashTmp)
{
    // 1001 characters. A path that is too long is passed over for /tmp, whereas a path of normal
    // length that does not exist makes the call fail, as
    // MissingDirectoryFailsAndLeavesOutputsAlone shows.
    const std::string overlong = "/" + std::string(1000, 'd');
    TempEnvironment env(overlong.c_str(), nullptr, nullptr);
    StringPtr name(init_d_string(16));
    ASSERT_EQ(qv_tempfile(name.get(), nullptr, nullptr), 0);
    RemoveFile remove{get_buff_d_string(name.get())};
    EXPECT_EQ(directory_of(remove.path), "/tmp");
}

TEST(TempFile, HandsBackStreamAndDescriptorOfTheSameFile)
{
    ScratchDir dir;
    TempEnvironment env(dir.path().c_str(), nullptr, nullptr);
    StringPtr name(init_d_string(16));
    FILE *stream = nullptr;
    int descriptor = -1;
    ASSERT_EQ(qv_tempfile(name.get(), &stream, &descriptor), 0);
    RemoveFile remove{get_buff_d_string(name.get())};
    ASSERT_NE(stream, nullptr);
    // Stream and number are two views of one open file, so fclose below also closes the
    // descriptor; a separate close would hit a number that is no longer ours. It also flushes,
    // which is why the size is checked only afterwards.
    EXPECT_EQ(fileno(stream), descriptor);
    EXPECT_EQ(fputs("written", stream), 1);
    EXPECT_EQ(fclose(stream), 0);
    EXPECT_EQ(size_of(remove.path), 7);

    // Descriptor only, and no name asked for: the descriptor tells where the file is.
    descriptor = -1;
    ASSERT_EQ(qv_tempfile(nullptr, nullptr, &descriptor), 0);
    ASSERT_GE(descriptor, 0);
    EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "a child the caller starts would inherit the file";
    // readlink adds no terminating NUL. The zeroed buffer and the length one short of its size
    // leave one in place.
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    // Must come before close, as the entry under /proc/self/fd goes away with the descriptor. If
    // readlink fails the path is empty and the guard removes nothing.
    RemoveFile remove_unnamed{readlink(link.c_str(), target, sizeof target - 1) > 0 ? target : ""};
    EXPECT_EQ(base_of(remove_unnamed.path).substr(0, 2), "qv");
    EXPECT_EQ(write(descriptor, "xy", 2), 2);
    EXPECT_EQ(close(descriptor), 0);
    EXPECT_EQ(size_of(remove_unnamed.path), 2);
}

TEST(TempFile, MissingDirectoryFailsAndLeavesOutputsAlone)
{
    // Run as an ordinary user: the superuser always writes to /tmp.
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    TempEnvironment env(dir.at("missing").c_str(), nullptr, nullptr);
    const int status = qv_test::status_as_ordinary_user([] {
        // The outputs start with values the call would not leave by chance: a known name, a null
        // stream, and -7, which is neither a valid descriptor nor the -1 of a failure.
        StringPtr name(strdup_d_string("before"));
        FILE *stream = nullptr;
        int descriptor = -7;
        if (qv_tempfile(name.get(), &stream, &descriptor) != -1)
            return 1;
        if (strcmp(get_buff_d_string(name.get()), "before") != 0)
            return 2;
        return stream == nullptr && descriptor == -7 ? 0 : 3;
    });
    EXPECT_EQ(status, 0) << "1: no failure, 2: the name changed, 3: an output changed, -1: no ordinary user";
}

TEST(TempFile, PrefixFormAppendsSixUniqueCharacters)
{
    ScratchDir dir;
    StringPtr name(init_d_string(16));
    const std::string prefix = dir.at("pre.");
    const char *made = qv_tempfile_prefix(prefix.c_str(), name.get());
    // The returned pointer is the d_string's own buffer, good only until that string is written
    // again. The next line therefore copies it before the failing call at the end reuses name.
    ASSERT_EQ(made, get_buff_d_string(name.get()));
    const std::string path = made;
    EXPECT_EQ(path.size(), prefix.size() + 6);
    EXPECT_EQ(path.substr(0, prefix.size()), prefix);
    EXPECT_EQ(size_of(path), 0);

    // Failure is reported as an empty text, not as null, so callers have to test the first
    // character.
    EXPECT_STREQ(qv_tempfile_prefix(dir.at("missing/pre.").c_str(), name.get()), "");
}

TEST(TempDir, MakesFreshPrivateDirectoriesNamedAfterTheProcess)
{
    ScratchDir dir;
    TempEnvironment env(dir.path().c_str(), nullptr, nullptr);
    // A directory under the bare process id, as a rival could prepare it, is never taken.
    const std::string bare = dir.at(std::to_string(getpid()));
    ASSERT_EQ(mkdir(bare.c_str(), 0777), 0);

    StringPtr first(init_d_string(16)), second(init_d_string(16));
    const std::string one = qv_tempdir(first.get());
    const std::string two = qv_tempdir(second.get());
    for (const std::string &made : {one, two}) {
        SCOPED_TRACE(made);
        // No exception for the superuser here: directories follow the environment for every user,
        // unlike the files above.
        EXPECT_EQ(directory_of(made), dir.path());
        // rfind with position 0 is a starts-with test. The dot matters: for process 42 it accepts
        // "42." plus more but not "421.", nor the bare "42" made above.
        EXPECT_EQ(base_of(made).rfind(std::to_string(getpid()) + ".", 0), 0U);
        EXPECT_NE(made, bare);
        EXPECT_TRUE(is_directory(made));
        EXPECT_EQ(permission_bits(made), 0700);
    }
    EXPECT_NE(one, two);
}

TEST(TempDir, UncreatableDirectoryGivesEmptyText)
{
    ScratchDir dir;
    TempEnvironment env(dir.at("missing").c_str(), nullptr, nullptr);
    // Old text in the string shows that a failure empties the result and does not hand back a name
    // from an earlier call.
    StringPtr name(strdup_d_string("stale"));
    EXPECT_STREQ(qv_tempdir(name.get()), "");
}

TEST(TempDir, PrivateDirectoryUnderAGivenParentHoldsExclusiveFilesAndIsRemovedWhole)
{
    ScratchDir parent;
    StringPtr name(init_d_string(16)), path(init_d_string(16));
    const std::string made = qv_tempdir_in(parent.path().c_str(), name.get());
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(directory_of(made), parent.path());
    EXPECT_EQ(permission_bits(made), 0700);

    FILE *first = qv_fopen_new_in(made.c_str(), "tmp.list.sort", path.get());
    // The file is made with its full path stored in the third argument, which may be null when the
    // caller does not want it, as in the second call.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(get_buff_d_string(path.get())), made + "/tmp.list.sort");
    EXPECT_EQ(permission_bits(get_buff_d_string(path.get())), 0600);
    fputs("x", first);
    fclose(first);
    // A name already there is never opened again: no second writer, no truncation.
    EXPECT_EQ(qv_fopen_new_in(made.c_str(), "tmp.list.sort", nullptr), nullptr);
    // Still the one byte written before: the refused call did not touch the file.
    EXPECT_EQ(size_of(made + "/tmp.list.sort"), 1);
    FILE *second = qv_fopen_new_in(made.c_str(), "other", nullptr, 1);
    ASSERT_NE(second, nullptr);
    fclose(second);
    // A link inside is removed as a link; what it points to stays.
    const std::string outside = parent.at("kept");
    fclose(fopen(outside.c_str(), "w"));
    ASSERT_EQ(symlink(outside.c_str(), (made + "/link").c_str()), 0);

    // The directory now holds two files and a link, so this only succeeds if the contents are
    // removed first.
    EXPECT_EQ(qv_remove_tempdir(made.c_str()), 0);
    EXPECT_FALSE(is_directory(made));
    // 0 means the file is there and empty; -1 would mean the removal went through the link and
    // took its target.
    EXPECT_EQ(size_of(outside), 0);
    // Null counts as nothing to do and succeeds, so a caller can clean up without checking whether
    // a directory was made. A name that no longer exists is a failure.
    EXPECT_EQ(qv_remove_tempdir(nullptr), 0);
    EXPECT_EQ(qv_remove_tempdir(made.c_str()), -1);   // already gone
}

TEST(TempDir, EmptyParentMeansTheEnvironmentsDirectory)
{
    ScratchDir dir;
    TempEnvironment env(dir.path().c_str(), nullptr, nullptr);
    StringPtr name(init_d_string(16));
    const std::string made = qv_tempdir_in("", name.get());
    EXPECT_EQ(directory_of(made), dir.path());
    EXPECT_EQ(qv_remove_tempdir(made.c_str()), 0);
}

TEST(TempDir, FixedNamesOpenNeverThroughALink)
{
    ScratchDir dir;
    StringPtr path(init_d_string(16));
    // Unlike qv_fopen_new_in this one takes an open mode and accepts a name that already exists. A
    // file it creates is still for the owner only.
    FILE *made = qv_fopen_in(dir.path().c_str(), "dicnum.txt", path.get(), "wb");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(get_buff_d_string(path.get())), dir.path() + "/dicnum.txt");
    EXPECT_EQ(permission_bits(get_buff_d_string(path.get())), 0600);
    fputs("old", made);
    fclose(made);
    // A file already there is truncated (a caller's directory keeps its names), then read.
    FILE *again = qv_fopen_in(dir.path().c_str(), "dicnum.txt", nullptr, "w+b");
    ASSERT_NE(again, nullptr);
    fputs("x", again);
    fclose(again);
    // One byte, not three: "old" was cut away before "x" was written.
    EXPECT_EQ(size_of(dir.path() + "/dicnum.txt"), 1);
    FILE *read = qv_fopen_in(dir.path().c_str(), "dicnum.txt", nullptr, "rb");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(fgetc(read), 'x');
    fclose(read);
    EXPECT_EQ(qv_fopen_in(dir.path().c_str(), "none.txt", nullptr, "rb"), nullptr);

    const std::string outside = dir.path() + "/kept";
    FILE *kept = fopen(outside.c_str(), "w");
    ASSERT_NE(kept, nullptr);
    fputs("keep", kept);
    fclose(kept);
    ASSERT_EQ(symlink(outside.c_str(), (dir.path() + "/link").c_str()), 0);
    // The two writing modes matter most: following the link would cut the target to nothing before
    // the caller could notice. The size of 4 afterwards shows that "keep" is intact.
    for (const char *mode : {"rb", "wb", "w+b"})
        EXPECT_EQ(qv_fopen_in(dir.path().c_str(), "link", nullptr, mode), nullptr) << mode;
    EXPECT_EQ(size_of(outside), 4);
}

TEST(TempDirHolder, MakesTheDirectoryOnFirstUseAndRemovesItWithItsFiles)
{
    qv_test::ScratchDir parent;
    qv_test::EnvGuard tmpdir("TMPDIR", parent.path().c_str());
    std::string made;
    {
        qv_tempdir_holder unused;   // never asked: nothing made
    }
    {
        qv_tempdir_holder holder;
        const char *dir = holder.get();
        ASSERT_NE(dir, nullptr);
        // Copied, because the holder's pointer must not be used once the holder is gone, and the
        // path is still needed after the block.
        made = dir;
        EXPECT_EQ(made.rfind(parent.path() + "/", 0), 0u);
        EXPECT_EQ(std::string(holder.get()), made);   // the same directory again
        // A file inside makes sure that the holder's removal also works on a directory that is not
        // empty.
        FILE *file = qv_fopen_new_in(dir, "tmp.rules.txt", nullptr);
        ASSERT_NE(file, nullptr);
        fclose(file);
        EXPECT_TRUE(qv_test::is_directory(made));
    }
    EXPECT_FALSE(qv_test::exists(made));
    // ls -A shows dot names too, so an empty listing proves that neither holder left anything
    // behind, not even the unused one.
    const auto [status, listing] = qv_test::run_shell("ls -A " + parent.path());
    EXPECT_EQ(listing, "");
}
