// Checksummed files: the sum itself, the stamped layout byte for byte, the three answers
// of the check, and stamping that never damages or double-stamps a file.
#include "qvstd/checksum.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_strings.h"
#include "qvstd/gene.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;
using qv_test::bytes_of_file;
using qv_test::le32;

namespace {

// Builds the expected file image: four bytes of magic, four of sum, then the content. The sum
// comes from the function under test, so this checks only the layout; the literal values in the
// next test check the sum itself.
std::string stamped(const std::string &content)
{
    return le32(QV_CHECKSUM_MAGIC) +
           le32(static_cast<int32_t>(compute_checksum_buff(content.data(), static_cast<uint32_t>(content.size())))) +
           content;
}

// Every name in the directory: no temporary file may be left behind.
uint32_t entries_in(const std::string &directory)
{
    d_strings *files = init_d_strings(4);
    qv_listdir(directory.c_str(), nullptr, files);
    const uint32_t n = get_nb_strings_d_strings(files);
    rm_d_strings(files, 0);
    return n;
}

}  // namespace

// Each byte adds (value + 1) * 347. 'a' is 97, giving 98 * 347 = 34006; 'b' adds 99 * 347 = 34353,
// which makes 68359; 'c' adds 34700, which makes 103059.
TEST(Checksum, SumsEachByteTimes347PlusOneStep)
{
    EXPECT_EQ(compute_checksum_buff("", 0), 0u);
    EXPECT_EQ(compute_checksum_buff("a", 1), 34006u);
    EXPECT_EQ(compute_checksum_buff("ab", 2), 68359u);
    EXPECT_EQ(compute_checksum_buff("abc", 3), 103059u);
    EXPECT_EQ(compute_checksum_buff("abcdef", 3), 103059u);   // the length, not the NUL, ends it
    // High bytes count as 0..255, and the sum wraps at 100000000.
    EXPECT_EQ(compute_checksum_buff("\xFF", 1), 347u * 256u);
    const std::string many(1200, '\xFF');
    // 1200 bytes of 255 add up to 106598400, just past the modulus, so the expected result is
    // 6598400.
    EXPECT_EQ(compute_checksum_buff(many.data(), 1200), (1200ull * 347 * 256) % 100000000);
}

TEST(Checksum, StampedFileHasMagicSumAndContent)
{
    ScratchDir scratch;
    const std::string path = scratch.write("res", "abc");
    qv_make_checksum(path.c_str());
    // The magic is spelled out as bytes here, so a change to the constant or to the byte order
    // fails even though the reader and writer would still agree with each other.
    EXPECT_EQ(bytes_of_file(path), std::string("\x7C\x80\x3F\x48", 4) + le32(103059) + "abc");
    EXPECT_EQ(qv_checksum_filename(path.c_str()), QV_CHECKSUM_MATCH);
    EXPECT_EQ(entries_in(scratch.path()), 1u);
}

TEST(Checksum, CheckTellsMatchMismatchAndAbsence)
{
    ScratchDir scratch;
    const std::string content(70000, 'r');   // longer than one read
    const std::string path = scratch.write("res", content);
    EXPECT_EQ(qv_checksum_filename(path.c_str()), QV_CHECKSUM_ABSENT);
    qv_make_checksum(path.c_str());
    EXPECT_EQ(qv_checksum_filename(path.c_str()), QV_CHECKSUM_MATCH);
    // One content byte changed.
    std::string changed = bytes_of_file(path);
    // Offset 5000 lies in the content, past the 8 header bytes. Going from 'r' to 's' moves the
    // sum by 347, far less than the modulus, so the change cannot cancel out.
    changed[5000] = 's';
    scratch.write("res", changed);
    EXPECT_EQ(qv_checksum_filename(path.c_str()), QV_CHECKSUM_MISMATCH);
    // Short files never count as stamped, even when they begin with the magic.
    struct Case {
        std::string bytes;
        int want;
    };
    // A header needs all 8 bytes. The magic plus "abc" is 7 bytes and counts as unstamped, while
    // the magic plus a zero sum is a complete header over empty content, whose sum is 0, and so
    // matches.
    const Case cases[] = {
        {"", QV_CHECKSUM_ABSENT},
        {le32(QV_CHECKSUM_MAGIC), QV_CHECKSUM_ABSENT},
        {le32(QV_CHECKSUM_MAGIC) + "abc", QV_CHECKSUM_ABSENT},
        {le32(QV_CHECKSUM_MAGIC) + le32(0), QV_CHECKSUM_MATCH},
        {le32(QV_CHECKSUM_MAGIC) + le32(1), QV_CHECKSUM_MISMATCH},
        {le32(QV_CHECKSUM_MAGIC + 1) + le32(0), QV_CHECKSUM_ABSENT},
        {stamped("xyz"), QV_CHECKSUM_MATCH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.size());
        const std::string file = scratch.write("short", c.bytes);
        EXPECT_EQ(qv_checksum_filename(file.c_str()), c.want);
    }
}

TEST(Checksum, EmptyFileStampsToAHeaderAlone)
{
    ScratchDir scratch;
    const std::string path = scratch.write("empty", "");
    qv_make_checksum(path.c_str());
    // Empty content sums to 0, so the result is exactly the 8 header bytes.
    EXPECT_EQ(bytes_of_file(path), le32(QV_CHECKSUM_MAGIC) + le32(0));
    EXPECT_EQ(qv_checksum_filename(path.c_str()), QV_CHECKSUM_MATCH);
}

TEST(Checksum, StampingTwiceLeavesOneHeader)
{
    ScratchDir scratch;
    const std::string path = scratch.write("res", "content");
    qv_make_checksum(path.c_str());
    const std::string once = bytes_of_file(path);
    qv_make_checksum(path.c_str());
    // A second stamp would treat the first header as content and make the file 8 bytes longer.
    EXPECT_EQ(bytes_of_file(path), once);
    EXPECT_EQ(qv_checksum_filename(path.c_str()), QV_CHECKSUM_MATCH);
}

TEST(Checksum, StampingKeepsPermissionsAndFollowsLinks)
{
    ScratchDir scratch;
    const std::string path = scratch.write("res", "abc");
    // chmod is not subject to the umask, so the mode is exactly 0640 and a replacement file
    // created with default permissions would show up below.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string link = scratch.at("link");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    qv_make_checksum(link.c_str());
    struct stat status {};
    // lstat looks at the link itself; stat would follow it and could not tell whether the link had
    // been replaced by a regular file.
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(bytes_of_file(path), stamped("abc"));
    EXPECT_EQ(qv_test::permission_bits(path), 0640);
    // The file and the link, and nothing left over from stamping.
    EXPECT_EQ(entries_in(scratch.path()), 2u);
}

TEST(Checksum, FailuresRaiseAndLeaveTheFileAlone)
{
    ErrorRecorder errors;
    ScratchDir scratch;
    const std::string missing = scratch.at("missing");
    qv_make_checksum(missing.c_str());
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, 0u);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    EXPECT_FALSE(qv_test::exists(missing));

    // A file that cannot be opened gives the same answer as an unstamped one; only the raised
    // error tells the two apart.
    EXPECT_EQ(qv_checksum_filename(missing.c_str()), QV_CHECKSUM_ABSENT);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");

    // No new file can be made beside one whose name is already near the limit: the old
    // file stays as it was.
    const std::string long_name = scratch.write(std::string(250, 'n'), "abc");
    // With the usual limit of 255 bytes for a name, 250 characters leave room for at most five
    // more, so a longer suffix for a neighbouring file is refused.
    qv_make_checksum(long_name.c_str());
    ASSERT_EQ(errors.count(), 3u);
    EXPECT_EQ(errors.last(), "Unable to write " + long_name + ".");
    EXPECT_EQ(bytes_of_file(long_name), "abc");
    EXPECT_EQ(entries_in(scratch.path()), 1u);

}

TEST(Checksum, UnwritableDirectoryLeavesTheFileAlone)
{
    // Run as an ordinary user, so the directory's permissions bind the superuser too.
    ScratchDir scratch;
    // The ordinary user must be able to pass through the scratch directory and read the file, so
    // that the only thing refused is creating a file in "ro".
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.at("ro").c_str(), 0755), 0);
    const std::string path = scratch.write("ro/res", "abc");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Without write permission on the directory no new file can be made in it, though the existing
    // one can still be opened.
    ASSERT_EQ(chmod(scratch.at("ro").c_str(), 0555), 0);
    // The outcome comes back as a number, which the message on the final check explains.
    const int status = qv_test::status_as_ordinary_user([&] {
        ErrorRecorder errors;
        qv_make_checksum(path.c_str());
        if (errors.last() != "Unable to write " + path + ".")
            return 1;
        return bytes_of_file(path) == "abc" ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1: another error or none, 2: the file changed, -1: no ordinary user";
}

TEST(Checksum, SwitchIsOnUntilSet)
{
    EXPECT_EQ(qv_do_checksum, 1);
    set_checksum(0);
    EXPECT_EQ(qv_do_checksum, 0);
    // The switch is global to the process, so it is put back on for the tests that run after this
    // one.
    set_checksum(1);
    EXPECT_EQ(qv_do_checksum, 1);
}
