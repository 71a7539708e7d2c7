// Shared-memory segments: creation, attachment by key, ownership and size checks.
#include "qvstd/shmem.h"

#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::RaisedError;
using qv_test::ScratchDir;
using qv_test::exists;

namespace {

// A key no segment holds: ftok of a fresh directory keeps only part of its inode, so a test
// process running beside this one (another checkout, another shard) may hold the same key;
// the next project id is tried then. The segment of the key is detached and removed at the
// end even when an assertion failed.
class SegmentGuard {
  public:
    // The id must lie between 1 and 255. The step id % 255 + 1 goes from 1 to 2 and from 255 back
    // to 1, so 255 tries visit each project id once and never use 0.
    SegmentGuard(const ScratchDir &dir, int id)
    {
        for (int tries = 0; tries < 255; tries++, id = id % 255 + 1) {
            key_ = static_cast<int>(ftok(dir.path().c_str(), id));
            // Size 0 without IPC_CREAT only looks the key up, and a negative result means that no
            // segment has it. A key of -1 means ftok failed, and another id would not help.
            if (key_ == -1 || shmget(key_, 0, 0) < 0)
                break;
        }
        EXPECT_NE(key_, -1);
        // Fails when all the tries ran out and the last key is still taken.
        EXPECT_LT(shmget(key_, 0, 0), 0) << "a segment already exists for the key";
    }
    ~SegmentGuard()
    {
        // Detaching comes first: a segment marked for removal is destroyed only when its last
        // attachment is gone.
        for (const void *address : attached_)
            shmdt(address);
        // Looked up afresh, because the tests create the segment after the guard is built, or may
        // not have created it at all.
        const int id = shmget(key_, 0, 0);
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
    // A copy would detach the same addresses and remove the segment a second time.
    SegmentGuard(const SegmentGuard &) = delete;
    SegmentGuard &operator=(const SegmentGuard &) = delete;

    int key() const { return key_; }
    // Returns its argument with the type unchanged, so it can wrap the attaching call itself. Null
    // is passed through unrecorded, which lets expected failures use it too. Each attachment needs
    // its own call, as one segment may be attached at several addresses.
    template <typename T> T *track(T *address)
    {
        if (address != nullptr)
            attached_.push_back(address);
        return address;
    }
    // The segment's status, for its permissions and owner.
    bool status(shmid_ds *out) const
    {
        // Gives false when the key has no segment or its status cannot be read; out may be used
        // only after true.
        const int id = shmget(key_, 0, 0);
        return id >= 0 && shmctl(id, IPC_STAT, out) == 0;
    }

  private:
    int key_ = -1;
    std::vector<const void *> attached_;
};

} // namespace

TEST(Shmem, CreatedSegmentIsZeroedPrivateAndSharedByKey)
{
    ScratchDir dir;
    SegmentGuard segment(dir, 1);
    constexpr uint64_t size = 10000;
    auto *created = segment.track(static_cast<unsigned char *>(qv_create_shmem(segment.key(), size)));
    ASSERT_NE(created, nullptr);
    for (uint64_t k = 0; k < size; ++k)
        ASSERT_EQ(created[k], 0) << "byte " << k;

    shmid_ds status{};
    ASSERT_TRUE(segment.status(&status));
    // The mask drops the status flags that the system keeps in the same field as the permission
    // bits.
    EXPECT_EQ(status.shm_perm.mode & 0777, 0600U);
    EXPECT_EQ(status.shm_perm.uid, geteuid());

    // Six bytes: the five letters and the NUL that the string comparisons below need.
    memcpy(created, "image", 6);
    created[size - 1] = 0xAB;
    auto *attached = segment.track(static_cast<unsigned char *>(qv_get_shmem(segment.key(), size)));
    ASSERT_NE(attached, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(attached), "image");
    EXPECT_EQ(attached[size - 1], 0xAB);
    attached[1] = 'M';   // read-write attachment: the creator sees it
    EXPECT_EQ(created[1], 'M');

    // Asks for 6 bytes of a 10000-byte segment: a request smaller than the segment is accepted. It
    // reads "iMage" because all three attachments share the same memory.
    const auto *reader = segment.track(static_cast<const unsigned char *>(qv_get_shmem_read_only(segment.key(), 6)));
    ASSERT_NE(reader, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(reader), "iMage");
}

TEST(Shmem, SecondCreationFailsAndKeepsTheFirstSegment)
{
    ScratchDir dir;
    SegmentGuard segment(dir, 2);
    auto *first = segment.track(static_cast<char *>(qv_create_shmem(segment.key(), 64)));
    ASSERT_NE(first, nullptr);
    strcpy(first, "first writer");

    // Set up only after the first creation succeeded, so the one error expected below belongs to
    // the second.
    ErrorRecorder recorder;
    EXPECT_EQ(segment.track(qv_create_shmem(segment.key(), 64)), nullptr);
    ASSERT_EQ(ErrorRecorder::raised().size(), 1U);
    EXPECT_EQ(ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(ErrorRecorder::raised()[0].text, "Cannot create shared memory segment\n");

    // A new attachment by key shows that the failed creation neither replaced nor zeroed the
    // segment.
    const auto *again = segment.track(static_cast<const char *>(qv_get_shmem(segment.key(), 64)));
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again, "first writer");
}

TEST(Shmem, AttachingFailsForMissingOrTooSmallSegments)
{
    ScratchDir dir;
    SegmentGuard segment(dir, 3);
    ErrorRecorder recorder;
    // Nothing has been created for the key yet, so this is the missing-segment case.
    EXPECT_EQ(segment.track(qv_get_shmem(segment.key(), 16)), nullptr);
    ASSERT_NE(segment.track(qv_create_shmem(segment.key(), 4096)), nullptr);
    // One byte more than the segment was created with is refused, while the exact 4096 succeeds
    // below.
    EXPECT_EQ(segment.track(qv_get_shmem(segment.key(), 4097)), nullptr);
    EXPECT_EQ(segment.track(qv_get_shmem_read_only(segment.key(), 1 << 20)), nullptr);
    EXPECT_NE(segment.track(qv_get_shmem(segment.key(), 4096)), nullptr);

    const auto &raised = ErrorRecorder::raised();
    // The missing segment and the two oversized requests raise the same text; the successful calls
    // raise nothing.
    ASSERT_EQ(raised.size(), 3U);
    for (const RaisedError &error : raised)
        EXPECT_EQ(error.text, "Cannot access shared memory segment\n");
}

TEST(Shmem, SegmentOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a segment to another user needs the superuser";
    ScratchDir dir;
    SegmentGuard segment(dir, 4);
    // Created with the system call directly so that its owner can be changed; IPC_EXCL makes sure
    // it is a new segment.
    const int id = shmget(segment.key(), 4096, IPC_CREAT | IPC_EXCL | 0666);
    ASSERT_GE(id, 0);
    shmid_ds status{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &status), 0);
    // The superuser could still attach to this segment as far as the system is concerned, so the
    // refusal has to come from a comparison of the owner.
    status.shm_perm.uid = 65534;
    ASSERT_EQ(shmctl(id, IPC_SET, &status), 0);

    ErrorRecorder recorder;
    EXPECT_EQ(segment.track(qv_get_shmem(segment.key(), 4096)), nullptr);
    EXPECT_EQ(segment.track(qv_get_shmem_read_only(segment.key(), 4096)), nullptr);
    EXPECT_EQ(ErrorRecorder::raised().size(), 2U);
}

// Our own segment that group or others may write could have been filled by anyone: refused.
TEST(Shmem, SegmentOthersMayWriteIsRefused)
{
    ScratchDir dir;
    SegmentGuard segment(dir, 6);
    // Write permission for the group, then for others, then for the owner alone, which is the one
    // accepted. A failure's trace shows the mode in decimal, so 0620 appears as 400.
    for (const int mode : {0620, 0602, 0600}) {
        SCOPED_TRACE(mode);
        // Without IPC_EXCL the later rounds find the segment made in the first. The mode passed
        // here does not change an existing segment, which is why IPC_SET applies it below.
        const int id = shmget(segment.key(), 4096, IPC_CREAT | mode);
        ASSERT_GE(id, 0);
        shmid_ds status{};
        ASSERT_EQ(shmctl(id, IPC_STAT, &status), 0);
        status.shm_perm.mode = static_cast<unsigned short>(mode);
        ASSERT_EQ(shmctl(id, IPC_SET, &status), 0);
        // A new recorder in each round, as the count below is for this mode alone.
        ErrorRecorder recorder;
        const void *reader = segment.track(qv_get_shmem_read_only(segment.key(), 4096));
        EXPECT_EQ(reader != nullptr, mode == 0600);
        EXPECT_EQ(ErrorRecorder::raised().size(), mode == 0600 ? 0U : 1U);
    }
}

TEST(ShmemDeathTest, ReadOnlyAttachmentRefusesWrites)
{
    ScratchDir dir;
    SegmentGuard segment(dir, 5);
    ASSERT_NE(segment.track(qv_create_shmem(segment.key(), 4096)), nullptr);
    const void *reader = segment.track(qv_get_shmem_read_only(segment.key(), 4096));
    ASSERT_NE(reader, nullptr);
    // The volatile access keeps the compiler from dropping a store whose result is never read. The
    // cast removes const only from the type; the mapping stays read-only, so the store faults, in
    // the death test's child process.
    EXPECT_DEATH(*static_cast<volatile char *>(const_cast<void *>(reader)) = 1, "");
}

TEST(Shmem, DetachRefusesWhatIsNotAttached)
{
    ScratchDir dir;
    SegmentGuard segment(dir, 6);
    // Not tracked, because the test detaches the address itself. The guard still removes the
    // segment through its key.
    void *address = qv_create_shmem(segment.key(), 128);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(qv_detach_shmem(address), 0);
    // The address was valid a moment ago; once detached it is refused with -1, just as null is.
    EXPECT_EQ(qv_detach_shmem(address), -1);
    EXPECT_EQ(qv_detach_shmem(nullptr), -1);
}
