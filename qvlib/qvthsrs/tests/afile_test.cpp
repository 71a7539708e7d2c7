// The plain-file text: bytes at offsets, through its shell too.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/afile.h"
#include "qvthsrs/tests/text_store_support.h"

namespace {

// Reads a scratch file through the plain-file text's text_o shell at offsets inside, at and past
// its end, then tries a file that does not exist. The shell has no rmO slot, so each test frees
// the afile itself, and the first one frees the shell's record before it.
TEST(Afile, ReadsBytesAtOffsets)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("plain.txt", "0123456789abcdef");
    afile *file = filename_to_afile(path.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->stream, nullptr);
    EXPECT_STREQ(get_buff_d_string(file->path), path.c_str());
    text_o *shell = afile_to_text_o(file);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->kind, TEXT_O_AFILE);
    EXPECT_EQ(shell->slots.writeO, nullptr);
    EXPECT_EQ(shell->slots.rmO, nullptr);
    struct Case {
        uint32_t offset, length;
        const char *bytes;
    };
    // The file has 16 bytes: 100 bytes asked at offset 12 give the 4 that remain, while offset 16,
    // just at the end, and 1000 give none.
    for (const Case &c : {Case{0, 4, "0123"}, Case{10, 3, "abc"}, Case{12, 100, "cdef"}, Case{16, 5, ""},
                          Case{1000, 5, ""}, Case{3, 0, ""}}) {
        EXPECT_EQ(thsrs_test::text_at(shell, c.offset, c.length), c.bytes) << c.offset;
        // Read at the offset: the stream stays at its start for every reader.
        EXPECT_EQ(ftello(file->stream), 0) << c.offset;
    }
    free_text_o_record(shell);
    free_afile(file);
}

TEST(Afile, AMissingFileIsNamedAndReadsNothing)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("none.txt");
    qv_test::ErrorRecorder errors;
    afile *file = filename_to_afile(path.c_str());
    ASSERT_NE(file, nullptr);
    // A failed open still returns a record, with a null stream; the stream, not the pointer, tells
    // whether the file is there, and the record must still be freed.
    EXPECT_EQ(file->stream, nullptr);
    EXPECT_EQ(errors.last(), "I can't open " + path + ".");
    d_string *out = init_d_string(4);
    EXPECT_EQ(get_d_string_at_afile(file, out, 0, 10), 0u);
    EXPECT_STREQ(get_buff_d_string(out), "");
    free_d_string(out);
    free_afile(file);
}

}   // namespace
