// File status records, shortcuts, and directory creation and removal.
#include "qvstd/file_stat.h"

#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;
using qv_test::exists;
using qv_test::is_directory;
using qv_test::permission_bits;

namespace {

// Checks file status records, size and existence shortcuts, and directory creation and removal
// against real files, links and directories, which each test makes in its own scratch directory.
// Records come from the init functions as raw pointers, so StatPtr holds them and frees them even
// when an ASSERT leaves the test early. Tests whose expected permission bits depend on the
// process-wide creation mask set it through UmaskGuard first. Failures are read from the return
// values, and ErrorRecorder shows whether an error was raised as well.
struct FreeStat {
    // unique_ptr calls its deleter only for a non-null pointer, so an init that returned null
    // never gets here.
    void operator()(qv_file_stat *record) const { free_qv_file_stat(record); }
};
using StatPtr = std::unique_ptr<qv_file_stat, FreeStat>;

// Restores the process's file-creation mask.
class UmaskGuard {
  public:
    // umask installs the new mask and returns the old one, so this single call both sets and
    // saves.
    explicit UmaskGuard(mode_t mask) : previous_(umask(mask)) {}
    // The mask belongs to the whole process: left in place, it would change the permission bits of
    // files made by later tests.
    ~UmaskGuard() { umask(previous_); }
    // A copy would restore the mask a second time from its own destructor.
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

  private:
    mode_t previous_;
};

mode_t current_umask()
{
    // POSIX has no call that only reads the mask, so it is set to 0 and put back at once. A file
    // created by another thread between the two calls would be made without masking.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

TEST(FileStat, RecordOfRegularFileHoldsTypeSizeModeTimesAndOwner)
{
    ScratchDir dir;
    const std::string file = dir.write("f.txt", "hello");
    // Sets the bits exactly, whatever the creation mask left of them when the file was written.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    // utimes takes the access time first and the modification time second. The two values differ,
    // so getters that were swapped would be noticed.
    const timeval times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(utimes(file.c_str(), times), 0);

    StatPtr record(init_with_filename_qv_file_stat(file.c_str()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(is_a_file_qv_file_stat(record.get()), 1);
    EXPECT_EQ(is_a_directory_qv_file_stat(record.get()), 0);
    EXPECT_EQ(is_a_link_qv_file_stat(record.get()), 0);
    EXPECT_EQ(get_size_qv_file_stat(record.get()), 5);
    EXPECT_EQ(get_permissions_qv_file_stat(record.get()), 0640);
    // The raw mode keeps the file type bits that the permission getter strips: S_IFREG is 0100000,
    // so 0100640 is expected here against 0640 above.
    EXPECT_EQ(get_raw_mode_qv_file_stat(record.get()), static_cast<int32_t>(S_IFREG | 0640));
    EXPECT_EQ(get_atime_qv_file_stat(record.get()), 1000000000);
    EXPECT_EQ(get_mtime_qv_file_stat(record.get()), 1234567890);
    // utimes cannot choose the status change time, which the system sets itself, so only its sign
    // can be checked.
    EXPECT_GT(get_ctime_qv_file_stat(record.get()), 0);

    // A new file takes the effective user id of its creator, and the effective group id unless its
    // directory passes on its own group, so the names are looked up from those ids.
    const passwd *user = getpwuid(geteuid());
    const group *grp = getgrgid(getegid());
    ASSERT_NE(user, nullptr);
    ASSERT_NE(grp, nullptr);
    EXPECT_STREQ(get_user_qv_file_stat(record.get()), user->pw_name);
    EXPECT_STREQ(get_group_qv_file_stat(record.get()), grp->gr_name);
}

TEST(FileStat, OwnerWithoutDatabaseEntryGivesEmptyName)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to an unknown owner needs the superuser";
    ScratchDir dir;
    const std::string file = dir.write("orphan", "");
    // The name checks rely on neither the user nor the group database having an entry for this id.
    ASSERT_EQ(chown(file.c_str(), 4000123, 4000123), 0);
    StatPtr record(init_with_filename_qv_file_stat(file.c_str()));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(get_user_qv_file_stat(record.get()), "");
    EXPECT_STREQ(get_group_qv_file_stat(record.get()), "");
}

TEST(FileStat, LinksAreFollowedButRecognised)
{
    ScratchDir dir;
    const std::string file = dir.write("target", "abc");
    const std::string link = dir.at("link");
    const std::string dangling = dir.at("dangling");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    // symlink does not look at its target, so a link to a missing path is created without error.
    ASSERT_EQ(symlink(dir.at("missing").c_str(), dangling.c_str()), 0);

    EXPECT_EQ(qv_file_exists(link.c_str()), 1);
    EXPECT_EQ(qv_is_symlink(link.c_str()), 1);
    EXPECT_EQ(qv_is_symlink(file.c_str()), 0);
    StatPtr record(init_with_filename_qv_file_stat(link.c_str()));
    ASSERT_NE(record, nullptr);
    // Both flags are 1 for one record: type and size come from the target, while the link flag
    // describes the path itself. The size is therefore 3, for "abc", and not the length of the
    // stored target path.
    EXPECT_EQ(is_a_file_qv_file_stat(record.get()), 1);
    EXPECT_EQ(is_a_link_qv_file_stat(record.get()), 1);
    EXPECT_EQ(get_size_qv_file_stat(record.get()), 3);

    // A dangling link is a link, but cannot be examined.
    EXPECT_EQ(qv_file_exists(dangling.c_str()), 0);
    // -1 means the path could not be examined, which keeps it apart from 0, a path that is not an
    // empty file.
    EXPECT_EQ(qv_is_empty_file(dangling.c_str()), -1);
    EXPECT_EQ(qv_is_symlink(dangling.c_str()), 1);
    EXPECT_EQ(init_with_filename_qv_file_stat(dangling.c_str()), nullptr);
}

TEST(FileStat, ShortcutsTellFilesDirectoriesAndEmptiness)
{
    ScratchDir dir;
    const std::string empty = dir.write("empty", "");
    const std::string full = dir.write("full", "x");
    const std::string sub = dir.at("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const std::string missing = dir.at("missing");

    struct Case {
        std::string path;
        int file, directory, empty;
    };
    // The columns are file, directory, empty. The new directory contains nothing and still gives 0
    // in the last column, since emptiness is asked of files; the missing path gives -1 there.
    const Case cases[] = {
        {empty, 1, 0, 1}, {full, 1, 0, 0}, {sub, 0, 1, 0}, {missing, 0, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(qv_file_exists(c.path.c_str()), c.file);
        EXPECT_EQ(qv_dir_exists(c.path.c_str()), c.directory);
        EXPECT_EQ(qv_is_empty_file(c.path.c_str()), c.empty);
    }
    // A null path counts as absent for both shortcuts.
    EXPECT_EQ(qv_file_exists(nullptr), 0);
    EXPECT_EQ(qv_dir_exists(nullptr), 0);
}

TEST(FileStat, DescriptorAndStreamFormsReadTheOpenFile)
{
    ScratchDir dir;
    const std::string file = dir.write("data", "0123456789");
    FILE *stream = fopen(file.c_str(), "rb");
    ASSERT_NE(stream, nullptr);

    // fileno lends the stream's own descriptor without duplicating it, so the stream stays its
    // owner and the fclose below is the only close.
    StatPtr by_fd(init_with_fd_qv_file_stat(fileno(stream)));
    StatPtr by_fp(init_with_fp_qv_file_stat(stream));
    ASSERT_NE(by_fd, nullptr);
    ASSERT_NE(by_fp, nullptr);
    // The loop borrows raw pointers; by_fd and by_fp still own the records.
    for (const qv_file_stat *record : {by_fd.get(), by_fp.get()}) {
        EXPECT_EQ(is_a_file_qv_file_stat(record), 1);
        // Opening a file follows links, so a descriptor carries no trace of one and the flag has
        // to be 0.
        EXPECT_EQ(is_a_link_qv_file_stat(record), 0);
        EXPECT_EQ(get_size_qv_file_stat(record), 10);
    }
    EXPECT_EQ(qv_get_file_size_fd(fileno(stream)), 10);
    EXPECT_EQ(qv_get_file_size_fp(stream), 10);
    EXPECT_EQ(qv_get_file_size(file.c_str()), 10);
    fclose(stream);

    EXPECT_EQ(init_with_fp_qv_file_stat(nullptr), nullptr);
}

TEST(FileStat, FailedFillLeavesClearedRecordAndRaisesNothing)
{
    ScratchDir dir;
    const std::string file = dir.write("data", "abc");
    ErrorRecorder recorder;
    StatPtr record(init_qv_file_stat());
    ASSERT_NE(record, nullptr);
    // A successful fill comes first, so that the failing one below has old values to clear.
    ASSERT_EQ(set_filename_qv_file_stat(record.get(), file.c_str()), 0);
    // Proves that the record held a user name; without this the later check for an empty one would
    // show nothing.
    ASSERT_STRNE(get_user_qv_file_stat(record.get()), "");

    // The same record is filled again. A caller that ignores the -1 finds zeros and not the type
    // and size of the previous file.
    EXPECT_EQ(set_filename_qv_file_stat(record.get(), dir.at("missing").c_str()), -1);
    EXPECT_EQ(is_a_file_qv_file_stat(record.get()), 0);
    EXPECT_EQ(get_size_qv_file_stat(record.get()), 0);
    EXPECT_EQ(get_raw_mode_qv_file_stat(record.get()), 0);
    EXPECT_EQ(last_c_d_string(record->user), 0U);
    // No open file has descriptor -1, so fstat fails on it.
    EXPECT_EQ(set_fd_qv_file_stat(record.get(), -1), -1);
    EXPECT_EQ(set_filename_qv_file_stat(record.get(), nullptr), -1);
    // The recorder has been active since before the first fill, so this covers the missing path,
    // the bad descriptor and the null name.
    EXPECT_TRUE(ErrorRecorder::raised().empty());
}

TEST(FileStat, SizeShortcutsRaiseTheirMessageAndGiveZero)
{
    ScratchDir dir;
    ErrorRecorder recorder;
    // 0 is also the size of an empty file, so the value alone does not tell a caller that the call
    // failed; the raised message does.
    EXPECT_EQ(qv_get_file_size(dir.at("missing").c_str()), 0);
    EXPECT_EQ(qv_get_file_size_fd(-1), 0);
    EXPECT_EQ(qv_get_file_size_fp(nullptr), 0);
    const auto &raised = ErrorRecorder::raised();
    // One message for each of the three calls, in call order. ASSERT stops here on a wrong count,
    // before the indexing below could run past the end.
    ASSERT_EQ(raised.size(), 3U);
    EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
    EXPECT_EQ(raised[0].text, "stat error\n");
    EXPECT_EQ(raised[1].text, "fstat error\n");
    EXPECT_EQ(raised[2].text, "fstat error\n");
}

TEST(FileStatMkdir, ExactModeDespiteMaskAndMaskLeftAlone)
{
    ScratchDir dir;
    // A plain mkdir with 0777 would give 0750 under this mask, so equality with the requested mode
    // shows that the mask was overcome.
    UmaskGuard mask(027);
    struct Case {
        const char *name;
        uint32_t mode;
    };
    // Plain mkdir would also cut 0705 to 0700, while 0750 has no bit in common with the mask.
    // 01777 adds the sticky bit, which lies above the nine permission bits.
    const Case cases[] = {{"a", 0777}, {"b", 0750}, {"c", 0705}, {"d", 01777}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qv_mkdir2(dir.at(c.name).c_str(), c.mode, 0), 0);
        EXPECT_EQ(permission_bits(dir.at(c.name)), static_cast<int>(c.mode));
    }
    // Other code in the process shares the mask, so it must read the same after the calls as
    // before them.
    EXPECT_EQ(current_umask(), 027U);
}

TEST(FileStatMkdir, RecursiveCreatesEveryAncestorWithTheMode)
{
    ScratchDir dir;
    // Under this mask 0755 would shrink to 0700, for the ancestors as well as for the last
    // directory.
    UmaskGuard mask(077);
    const std::string deep = dir.at("x/y/z");
    EXPECT_EQ(qv_mkdir2(deep.c_str(), 0755, 1), 0);
    for (const char *name : {"x", "x/y", "x/y/z"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(permission_bits(dir.at(name)), 0755);
    }
    // Existing ancestors are fine; a trailing separator still reports the new directory.
    EXPECT_EQ(qv_mkdir2(dir.at("x/y/w/").c_str(), 0700, 1), 0);
    EXPECT_TRUE(is_directory(dir.at("x/y/w")));
    EXPECT_EQ(current_umask(), 077U);
}

TEST(FileStatMkdir, ExistingDirectoryFailsOnlyForMkdir2AndKeepsItsMode)
{
    ScratchDir dir;
    const std::string sub = dir.at("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    // An existing directory is a failure here with or without recursion, so 0 from qv_mkdir2 tells
    // the caller that the directory is new.
    EXPECT_EQ(qv_mkdir2(sub.c_str(), 0777, 0), -1);
    EXPECT_EQ(qv_mkdir2(sub.c_str(), 0777, 1), -1);
    // qv_mkdir gives 0 for an existing directory and, in the next check, for a missing parent as
    // well. Its result therefore does not prove that the directory exists.
    EXPECT_EQ(qv_mkdir(sub.c_str(), 0777, 0), 0);
    EXPECT_EQ(qv_mkdir(dir.at("no/such/parent").c_str(), 0777, 0), 0);
    EXPECT_EQ(permission_bits(sub), 0700);   // never widened: it was not ours
    // With the recursion flag at 0 the missing ancestors were not created either.
    EXPECT_FALSE(exists(dir.at("no")));
}

TEST(FileStatMkdir, Mkdir3SplitsAtBothSeparatorsUnderTheMask)
{
    ScratchDir dir;
    // Unlike qv_mkdir2, this function takes no mode and leaves the mask in force: 0777 without 022
    // is the 0755 expected below.
    UmaskGuard mask(022);
    // To the system a backslash is an ordinary name character, so without the splitting a single
    // directory called "a\b" would be wanted. Here a, a/b and a/b/c appear.
    EXPECT_EQ(qv_mkdir3((dir.path() + "/a\\b/c").c_str(), 1), 0);
    for (const char *name : {"a", "a/b", "a/b/c"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(is_directory(dir.at(name)));
        EXPECT_EQ(permission_bits(dir.at(name)), 0755);
    }
    EXPECT_EQ(qv_mkdir3(dir.at("a").c_str(), 0), -1);
    EXPECT_EQ(qv_mkdir3_unicode(dir.at("u").c_str(), 0), 0);
    EXPECT_TRUE(is_directory(dir.at("u")));
}

TEST(FileStatMkdir, MkdirForFileCreatesOnlyTheDirectories)
{
    ScratchDir dir;
    // No result is looked at, so the test judges the call by what exists afterwards.
    qv_mkdir_for_file(dir.at("d1/d2/f.txt").c_str());
    EXPECT_TRUE(is_directory(dir.at("d1")));
    EXPECT_TRUE(is_directory(dir.at("d1/d2")));
    EXPECT_FALSE(exists(dir.at("d1/d2/f.txt")));

    qv_mkdir_for_file_unicode((dir.path() + "/e1\\e2\\g.txt").c_str());
    EXPECT_TRUE(is_directory(dir.at("e1/e2")));
    EXPECT_FALSE(exists(dir.at("e1/e2/g.txt")));

    // A bare name has no directory part: nothing is created in the working directory.
    char cwd[4096];
    // The working directory is shared by the whole process, so its path is saved for the return
    // below.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative name is resolved here, so anything wrongly created for it would land in the
    // scratch directory, where the last check looks.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    qv_mkdir_for_file("bare.txt");
    // EXPECT and not ASSERT, so the check after it still runs.
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_FALSE(exists(dir.at("bare.txt")));
}

TEST(FileStatRmdir, RecursiveRemovesTreeButNotWhatLinksPointTo)
{
    ScratchDir dir;
    const std::string outside = dir.at("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    dir.write("outside/keep.txt", "keep");

    const std::string tree = dir.at("tree");
    ASSERT_EQ(qv_mkdir2(dir.at("tree/a/b").c_str(), 0700, 1), 0);
    dir.write("tree/top.txt", "1");
    dir.write("tree/a/b/deep.txt", "2");
    // A removal that followed this link would enter the outside directory and delete keep.txt.
    ASSERT_EQ(symlink(outside.c_str(), dir.at("tree/a/to_outside").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("outside/keep.txt").c_str(), dir.at("tree/to_file").c_str()), 0);

    // Without recursion a directory with entries is refused, and the next check shows that none of
    // them was removed on the way.
    EXPECT_EQ(qv_rmdir(tree.c_str(), 0), -1);   // not empty
    EXPECT_TRUE(exists(dir.at("tree/top.txt")));
    EXPECT_EQ(qv_rmdir(tree.c_str(), 1), 0);
    EXPECT_FALSE(exists(tree));
    // Deleting a link removes only the link, so the file that both links lead to is still there.
    EXPECT_TRUE(exists(dir.at("outside/keep.txt")));
}

TEST(FileStatRmdir, LinkGivenAsThePathIsNotEntered)
{
    ScratchDir dir;
    const std::string target = dir.at("target");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    dir.write("target/keep.txt", "keep");
    const std::string link = dir.at("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    // The refusal holds for the path itself as well: even with recursion, a link to a directory is
    // neither followed nor removed.
    EXPECT_EQ(qv_rmdir(link.c_str(), 1), -1);
    EXPECT_TRUE(exists(dir.at("target/keep.txt")));
}

TEST(FileStatRmdir, MissingOrEmptyDirectories)
{
    ScratchDir dir;
    EXPECT_EQ(qv_rmdir(dir.at("missing").c_str(), 0), -1);
    // Recursion does not turn a missing directory into a success.
    EXPECT_EQ(qv_rmdir(dir.at("missing").c_str(), 1), -1);
    EXPECT_EQ(qv_rmdir(nullptr, 1), -1);
    ASSERT_EQ(mkdir(dir.at("empty").c_str(), 0700), 0);
    EXPECT_EQ(qv_rmdir(dir.at("empty").c_str(), 0), 0);
    EXPECT_FALSE(exists(dir.at("empty")));
}

TEST(FileStatRmdir, StopsAtFirstFailureLeavingTheRest)
{
    // Run as an ordinary user: the superuser removes entries of read-only directories.
    ScratchDir dir;
    // The ordinary user must be able to pass through the scratch directory to reach the tree.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(qv_mkdir2(dir.at("tree/locked").c_str(), 0700, 1), 0);
    dir.write("tree/locked/f.txt", "x");
    // The tree itself is open to the ordinary user, so that only the locked directory inside it
    // can stop the removal.
    ASSERT_EQ(chmod(dir.at("tree").c_str(), 0777), 0);
    // Deleting an entry needs write permission on its directory, not on the file. This comes after
    // f.txt is written, since 0555 would also stop an ordinary user from creating it.
    ASSERT_EQ(chmod(dir.at("tree/locked").c_str(), 0555), 0);
    const std::string tree = dir.at("tree");
    // The lambda turns the expected -1 into 0, so that 0 as the overall status means the removal
    // failed as it should.
    EXPECT_EQ(qv_test::status_as_ordinary_user([&] { return qv_rmdir(tree.c_str(), 1) == -1 ? 0 : 1; }), 0);
    EXPECT_TRUE(exists(dir.at("tree/locked/f.txt")));
}
