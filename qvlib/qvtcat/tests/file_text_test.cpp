// Document text loading, plain text only: any file gives its bytes; what gives nothing.
#include "qvtcat/file_text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Both strings are made with the object and freed by its destructor, so an ASSERT that leaves a
// test early still releases them.
struct Strings {
    d_string *out = init_d_string(10);
    d_string *raw = init_d_string(10);
    ~Strings()
    {
        free_d_string(out);
        free_d_string(raw);
    }
    int load(const std::string &path)
    {
        return get_file_text_and_convert(out, path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, raw);
    }
};

TEST(FileText, EveryFileGivesItsBytesWithTwoNulsAfterTheRaw)
{
    qv_test::ScratchDir dir;
    // The length is given because of the NUL inside: the literal alone would stop after "a
    // <b>&amp;", 10 bytes, and never test what follows it.
    const std::string bytes("a <b>&amp;\0c\n", 13);
    for (const char *name : {"plain", "page.html", "doc.xml", "f.pdf", "f.DOC", "dir.txt"}) {
        SCOPED_TRACE(name);
        Strings s;
        ASSERT_EQ(s.load(dir.write(name, bytes)), FILE_TEXT_CONVERTED);
        EXPECT_EQ(std::string(s.out->buff, s.out->length), bytes);
        // An ASSERT, since the next two lines read buff at the raw length and one past it, which
        // means something only if the length is right.
        ASSERT_EQ(std::string(s.raw->buff, s.raw->length), bytes);
        EXPECT_EQ(s.raw->buff[bytes.size()], '\0');
        EXPECT_EQ(s.raw->buff[bytes.size() + 1], '\0');
    }
}

TEST(FileText, MissingEmptyDirectoryAndPipeGiveNothingAndLeaveTheOutput)
{
    qv_test::ScratchDir dir;
    Strings s;
    strcpy_d_string(s.out, "kept");
    EXPECT_EQ(s.load(dir.at("missing")), FILE_TEXT_NONE);
    EXPECT_EQ(s.load(dir.write("empty", "")), FILE_TEXT_NONE);
    EXPECT_EQ(s.load(dir.path()), FILE_TEXT_NONE);
    ASSERT_EQ(mkfifo(dir.at("pipe").c_str(), 0600), 0);
    EXPECT_EQ(s.load(dir.at("pipe")), FILE_TEXT_NONE);   // not opened: no writer would come
    EXPECT_STREQ(get_buff_d_string(s.out), "kept");
    // Called directly because load takes a std::string, which cannot be made from a null path.
    EXPECT_EQ(get_file_text_and_convert(s.out, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, s.raw),
              FILE_TEXT_NONE);
}

}  // namespace
