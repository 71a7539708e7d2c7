// The shared lock files of the updater and the scheduler: what a file left on disk means,
// and how a creator takes a dead holder's file over without touching a live or unfinished one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "qvidx/services/lock_file/lock_file.h"
#include "qvtest/qv_test_support.h"

TEST(LockFile, FilesLeftOnDiskAreReadByTheirState)
{
    struct Case {
        const char *content;   // nullptr: no file
        int held;
        bool kept;
    };
    // A whole unlocked line is a dead holder's; a partial one may be a creator between
    // making and locking it, and binds.
    const Case cases[] = {
        {nullptr, 0, false},
        {"locked by scheduler\n", 0, false},
        {"locked by upd", 1, true},
        {"", 1, true},
    };
    for (const Case &c : cases) {
        qv_test::ScratchDir dir;
        const std::string path = dir.at("ev.slock");
        if (c.content != nullptr)
            dir.write("ev.slock", c.content);
        SCOPED_TRACE(c.content == nullptr ? "(none)" : c.content);
        EXPECT_EQ(held_lock_file(path), c.held);
        EXPECT_EQ(qv_test::exists(path), c.kept);
    }
}

TEST(LockFile, CreationTakesOverOnlyADeadHoldersFile)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("ev.ulock");

    dir.write("ev.ulock", "locked by updater\n");
    const int fd = create_lock_file(path, "locked by scheduler\n");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(qv_test::bytes_of_file(path), "locked by scheduler\n");
    close(fd);

    dir.write("ev.ulock", "locked by");
    EXPECT_EQ(create_lock_file(path, "locked by scheduler\n"), -1);
    EXPECT_EQ(qv_test::bytes_of_file(path), "locked by");

    // A file that cannot be made is told apart from one that is held, with its reason.
    errno = 0;
    EXPECT_EQ(create_lock_file(dir.at("nowhere/ev.ulock"), "locked by updater\n"), -2);
    EXPECT_EQ(errno, ENOENT);
}
