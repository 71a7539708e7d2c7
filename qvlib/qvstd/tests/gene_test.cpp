// Paths and whole files: directory parts, resolution of names from configuration files,
// absolute paths, copies and moves that never lose the source, listing, format guess and
// the accent-aware lower-casing.
#include "qvstd/gene.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

using qv_test::ScratchDir;
using qv_test::bytes_of_file;
using qv_test::exists;

namespace {

// Checks path handling, whole-file copies and moves, directory listing, format guessing and
// lower-casing, mostly through tables of inputs and expected texts. Strings and string lists of
// the library are held by smart pointers, so a test that stops early still frees them. Output
// strings often start with some text, which shows whether a function replaces it, adds to it or
// leaves it alone. File tests work in a scratch directory and, after a failure, compare the source
// byte for byte as well as checking the result.
struct FreeString {
    void operator()(d_string *s) const { free_d_string(s); }
};
using StringPtr = std::unique_ptr<d_string, FreeString>;

struct FreeStrings {
    void operator()(d_strings *v) const { rm_d_strings(v, 0); }
};
using StringsPtr = std::unique_ptr<d_strings, FreeStrings>;

StringPtr make_string(const char *text)
{
    return StringPtr(strdup_d_string(text));
}

std::string text_of(const d_string *s)
{
    // Built from the stored length and not up to the terminator, so a length that disagrees with
    // the text makes a comparison fail.
    return std::string(s->buff, s->length);
}

// The system returns directory entries in no fixed order, so listings are compared sorted.
std::vector<std::string> sorted_strings(const d_strings *v)
{
    std::vector<std::string> all;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(v); i++)
        all.emplace_back(get_at_d_strings(nullptr, v, i));
    std::sort(all.begin(), all.end());
    return all;
}

// Some bytes of every value, longer than one copy chunk.
std::string sample_content(size_t n)
{
    std::string content(n, '\0');
    // 131 is odd, so 256 bytes in a row take 256 different values: 7, 138, 13 and so on. A lost or
    // shifted stretch would show unless its length were a multiple of 256.
    for (size_t i = 0; i < n; i++)
        content[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return content;
}

// Also false when either path cannot be examined, so a caller should check first that both exist.
bool same_device(const std::string &a, const std::string &b)
{
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Paths

TEST(Gene, AbsolutePathsBeginWithASlash)
{
    EXPECT_EQ(qv_is_absolute_path("/a"), 1);
    EXPECT_EQ(qv_is_absolute_path("/"), 1);
    EXPECT_EQ(qv_is_absolute_path("a/b"), 0);
    EXPECT_EQ(qv_is_absolute_path(""), 0);
    // A drive letter does not make a path absolute here; only a leading slash does.
    EXPECT_EQ(qv_is_absolute_path("C:\\a"), 0);
    EXPECT_EQ(qv_is_absolute_path(nullptr), 0);
}

TEST(Gene, DirectoryOfAPathKeepsTheSlashButNotTheBackslash)
{
    struct Case {
        const char *path;
        const char *want;
    };
    // A slash stays on the directory part and a backslash is dropped: "dir/sub/file" gives
    // "dir/sub/", but "C:\dir\file" gives "C:\dir". Code that appends a name has to put the
    // backslash back itself.
    const Case cases[] = {
        {"dir/sub/file", "dir/sub/"}, {"/a/b/c.txt", "/a/b/"}, {"/c.txt", "/"},     {"C:\\dir\\file", "C:\\dir"},
        {"file", ""},                 {"", ""},                 {"dir/", "dir/"}, {"a\\b/c", "a\\b/"},
    };
    // One string serves all cases, so text left over from a longer earlier result would be seen.
    StringPtr out = make_string("previous text");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(get_path_from_file(out.get(), c.path), c.want);
        EXPECT_EQ(text_of(out.get()), c.want);
    }
}

TEST(Gene, TheFileNameOfAPathFollowsItsLastSeparator)
{
    struct Case {
        const char *path;
        const char *want;
    };
    // Whichever separator comes last decides: "a/b\c.rs" gives "c.rs" and "a\b/c.cl" gives "c.cl".
    // A path that ends in a separator gives an empty name, not null.
    const Case cases[] = {
        {"/tmp/qvtest.ss/en.sp", "en.sp"}, {"a\\b.srs", "b.srs"}, {"a/b\\c.rs", "c.rs"}, {"a\\b/c.cl", "c.cl"},
        {"name.ss", "name.ss"},          {"dir/", ""},              {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(qv_file_name_of_path(c.path), c.want) << c.path;
    EXPECT_EQ(qv_file_name_of_path(nullptr), nullptr);
}

TEST(Gene, BuildsANameBesideAnExistingFile)
{
    struct Case {
        const char *existing;
        const char *name;
        const char *want;
    };
    // The backslash that get_path_from_file drops is present again in the first result. For
    // "f.cfg", which has no directory, no separator is added, since "/x.txt" would point to the
    // root.
    const Case cases[] = {
        {"C:\\dir\\f.cfg", "x.txt", "C:\\dir\\x.txt"},
        {"f.cfg", "x.txt", "x.txt"},
        {"/etc/qv/f.cfg", "x.txt", "/etc/qv/x.txt"},
        {"/f.cfg", "x.txt", "/x.txt"},
        {"conf/f.cfg", "sub/x.txt", "conf/sub/x.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.existing);
        StringPtr out = make_string("old");
        EXPECT_EQ(build_file_with_same_path(out.get(), c.existing, c.name), 1);
        EXPECT_EQ(text_of(out.get()), c.want);
    }
}

TEST(Gene, BuildingFromTheOutputsOwnTextIsSafe)
{
    StringPtr out = make_string("x.txt");
    // The name argument lies in the buffer of the output string. Writing the directory "/res/"
    // first would destroy "x.txt" before it was read.
    EXPECT_EQ(build_file_with_same_path(out.get(), "/res/list.cfg", out->buff), 1);
    EXPECT_EQ(text_of(out.get()), "/res/x.txt");
}

TEST(Gene, BareNamesAreResolvedAgainstTheConfigurationDirectory)
{
    struct Case {
        const char *name;
        const char *directory;
        const char *want;
    };
    // A slash is put between directory and name without looking at the directory's end, so "/res/"
    // gives "/res//x.dat". A name that contains either separator is left as it is.
    const Case cases[] = {
        {"x.dat", "/res", "/res/x.dat"},
        {"x.dat", "/res/", "/res//x.dat"},
        {"x.dat", "conf", "conf/x.dat"},
        {"sub/x.dat", "/res", "sub/x.dat"},
        {"sub\\x.dat", "/res", "sub\\x.dat"},
        {"/abs/x.dat", "/res", "/abs/x.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The name is changed in place, so each case needs a fresh string.
        StringPtr name = make_string(c.name);
        EXPECT_EQ(adjust_path_local(name.get(), c.directory), 1);
        EXPECT_EQ(text_of(name.get()), c.want);
    }
    // A directory far longer than the name's buffer: the string grows.
    const std::string long_directory = "/" + std::string(500, 'd');
    StringPtr name = make_string("f");
    // The result has 503 characters: 501 of the directory, the slash and the name.
    EXPECT_EQ(adjust_path_local(name.get(), long_directory.c_str()), 1);
    EXPECT_EQ(text_of(name.get()), long_directory + "/f");
}

TEST(Gene, MultiLanguageListLinesNameALanguageAndAFile)
{
    struct Case {
        const char *line;
        const char *list_path;
        int result;
        const char *language;
        const char *file;   // "-" when untouched
    };
    // The first colon splits the line, so " en :x:y" gives the language " en ", with its blanks
    // kept, and the file "x:y". A bare file name takes the directory of the list, while one with a
    // separator stays as written. A line without a colon gives 0, with the whole line as the
    // language and the file output untouched.
    const Case cases[] = {
        {"en:english.dat", "/res/list.txt", 1, "en", "/res/english.dat"},
        {"en:/abs/english.dat", "/res/list.txt", 1, "en", "/abs/english.dat"},
        {"en:sub/english.dat", "/res/list.txt", 1, "en", "sub/english.dat"},
        {"en:english.dat", "list.txt", 1, "en", "english.dat"},
        {"en:english.dat", "/list.txt", 1, "en", "/english.dat"},
        {"fr:f.dat", "C:\\res\\list.txt", 1, "fr", "C:\\res\\f.dat"},
        {"fr:f.dat", "\\\\\\srv\\list.txt", 1, "fr", "\\\\\\srv\\f.dat"},
        {"fr:f.dat", "res\\list.txt", 1, "fr", "f.dat"},
        {" en :x:y", "/r/l", 1, " en ", "/r/x:y"},
        {"english.dat", "/res/list.txt", 0, "english.dat", "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        StringPtr language = make_string("");
        StringPtr file = make_string("-");
        EXPECT_EQ(get_language_and_file_multi_ling(language.get(), file.get(), c.line, c.list_path), c.result);
        EXPECT_EQ(text_of(language.get()), c.language);
        EXPECT_EQ(text_of(file.get()), c.file);
    }
}

TEST(Gene, AbsolutePathsResolveDotComponents)
{
    struct Case {
        const char *base;
        const char *relative;
        const char *want;   // null: no result, output untouched
    };
    // A ".." at the root stays there: "../../../x" from "/a/b" ends as "/x". Dot components are
    // resolved only when a separator follows, so a final ".." is kept, and so is a double slash.
    // Backslashes in the relative part come out as slashes, and an absolute second path replaces
    // the base.
    const Case cases[] = {
        {"/a/b/", "../c/./d", "/a/c/d"},
        {"/", "../x", "/x"},
        {"/a/b", "/abs/p", "/abs/p"},
        {"/a/b", nullptr, "/a/b"},
        {"/a/b/", "", "/a/b"},
        {"/a/b", "x//y", "/a/b/x//y"},
        {"/a/b", "..", "/a/b/.."},
        {"/a/b", "..\\c", "/a/c"},
        {"/a/b", ".\\c", "/a/b/c"},
        {"/a/b", "c\\d", "/a/b/c/d"},
        {"/a/b", "../../../x", "/x"},
        {"/a", "../", "/"},
        {"rel", "x", nullptr},
        {"", "x", nullptr},
        {nullptr, "x", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "(null)") + " + " + (c.relative ? c.relative : "(null)"));
        StringPtr out = make_string("untouched");
        const char *result = qv_get_absolute_file_path(out.get(), c.base, c.relative);
        // A base that does not begin with a slash, or is null, gives null and leaves the old
        // output text alone.
        if (c.want == nullptr) {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(text_of(out.get()), "untouched");
        } else {
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(text_of(out.get()), c.want);
        }
    }
}

TEST(Gene, WorkingDirectoryGrowsPastItsFirstBuffer)
{
    ScratchDir scratch;
    // A directory deeper than three steps of the buffer.
    std::string deep = scratch.path();
    // mkdir creates one level at a time, so the path is built in steps of 61 characters until it
    // has at least 400.
    while (deep.size() < 400) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    // Starts at size 0, so the string has to grow to take the path.
    StringPtr out(init_d_string(0));
    const std::string got = qv_getcwd(out.get());
    // The old working directory is restored before the result is compared, so a mismatch cannot
    // leave later tests in the scratch directory.
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(got, deep);
    EXPECT_EQ(out->length, deep.size());
    EXPECT_EQ(qv_getcwd(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------
// Whole files

TEST(Gene, ExistsAndRemoveReportThroughTheirResults)
{
    ScratchDir scratch;
    const std::string file = scratch.write("f", "x");
    EXPECT_EQ(file_exists_gene(file.c_str()), 1);
    EXPECT_EQ(file_exists_gene(scratch.at("missing").c_str()), 0);
    EXPECT_EQ(file_exists_gene(nullptr), 0);
    EXPECT_EQ(remove_file_gene(file.c_str()), 0);
    EXPECT_EQ(file_exists_gene(file.c_str()), 0);
    // The file is already gone, so a second removal reports -1.
    EXPECT_EQ(remove_file_gene(file.c_str()), -1);
}

TEST(Gene, CopyReplacesTheDestinationWithEveryByte)
{
    ScratchDir scratch;
    // 16384 and 16385 lie on and just past a 16 KiB boundary; 40000 is two such blocks and 7232
    // bytes more. Size 0 must still produce an empty file.
    for (size_t size : {size_t{0}, size_t{1}, size_t{16384}, size_t{16385}, size_t{40000}}) {
        SCOPED_TRACE(size);
        const std::string content = sample_content(size);
        const std::string source = scratch.write("source", content);
        // The old destination is longer than any of the sources, so a copy that did not truncate
        // it would leave a tail of 'o' bytes.
        const std::string destination = scratch.write("destination", std::string(50000, 'o'));
        EXPECT_EQ(copy_large_file_gene(source.c_str(), destination.c_str()), 0);
        EXPECT_EQ(bytes_of_file(destination), content);
        EXPECT_EQ(copy_file_gene(source.c_str(), scratch.at("second").c_str()), 0);
        EXPECT_EQ(bytes_of_file(scratch.at("second")), content);
    }
}

TEST(Gene, CopyFailuresAreReportedAndTouchNothingElse)
{
    ScratchDir scratch;
    const std::string content = sample_content(20000);
    const std::string source = scratch.write("source", content);
    // A missing source: nothing created.
    EXPECT_EQ(copy_large_file_gene(scratch.at("missing").c_str(), scratch.at("d1").c_str()), -1);
    EXPECT_FALSE(exists(scratch.at("d1")));
    // A destination that cannot be opened: told on stderr.
    testing::internal::CaptureStderr();
    const std::string unopenable = scratch.at("no/such/dir");
    EXPECT_EQ(copy_large_file_gene(source.c_str(), unopenable.c_str()), -1);
    // Comparing the whole captured text also shows that the message was printed only once.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file " + unopenable + " to write.\n");
    // Copying a file over itself must not truncate it.
    EXPECT_EQ(copy_large_file_gene(source.c_str(), source.c_str()), -1);
    ASSERT_EQ(symlink(source.c_str(), scratch.at("link").c_str()), 0);
    // The link has another name but leads to the same file, so comparing path texts would not
    // catch this case.
    EXPECT_EQ(copy_file_gene(source.c_str(), scratch.at("link").c_str()), -1);
    // Opening the destination for writing would have emptied the source before its first byte was
    // read; the full content shows that this did not happen.
    EXPECT_EQ(bytes_of_file(source), content);
}

TEST(Gene, CopyNoticesWritesThatFail)
{
    ScratchDir scratch;
    const std::string content = sample_content(40000);
    const std::string source = scratch.write("source", content);
    // Keeps the messages of the deliberately failing copies out of the test output.
    testing::internal::CaptureStderr();
    // The copy returns 0 for success, so the lambda compares it with 0 to give the loop a true or
    // false answer.
    EXPECT_EQ(qv_test::run_save_failure_loop([&](const std::string &path) {
                  return copy_large_file_gene(source.c_str(), path.c_str()) == 0;
              }),
              content);
    // A small copy fails only at the flush.
    const std::string small = scratch.write("small", "abc");
    EXPECT_EQ(qv_test::run_save_failure_loop(
                  [&](const std::string &path) { return copy_file_gene(small.c_str(), path.c_str()) == 0; }),
              "abc");
    testing::internal::GetCapturedStderr();
}

TEST(Gene, MoveRenamesWithinOneFileSystem)
{
    ScratchDir scratch;
    const std::string source = scratch.write("source", "content");
    // The destination already exists, so the move has to replace it.
    const std::string destination = scratch.write("destination", "old");
    EXPECT_EQ(move_file_gene(source.c_str(), destination.c_str()), 0);
    EXPECT_FALSE(exists(source));
    EXPECT_EQ(bytes_of_file(destination), "content");
}

TEST(Gene, MoveAcrossFileSystemsLeavesOnlyTheDestination)
{
    ScratchDir scratch;
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/dev/shm/qvtest.XXXXXX";
    // A rename cannot cross file systems, which is what makes the move copy and then delete.
    // mkdtemp stands last, so the directory is created only if the earlier conditions allow the
    // test.
    if (!exists("/dev/shm") || same_device(scratch.path(), "/dev/shm") || mkdtemp(pattern) == nullptr)
        GTEST_SKIP() << "no second file system";
    const std::string other = pattern;
    const std::string content = sample_content(50000);
    const std::string source = scratch.write("source", content);
    const std::string destination = other + "/moved";
    EXPECT_EQ(move_file_gene(source.c_str(), destination.c_str()), 0);
    EXPECT_FALSE(exists(source));
    EXPECT_EQ(bytes_of_file(destination), content);
    // This directory is not under the scratch directory, so the test removes it itself, file first
    // because rmdir takes only an empty directory.
    remove(destination.c_str());
    rmdir(other.c_str());
}

TEST(Gene, FailedMoveKeepsTheSource)
{
    ScratchDir scratch;
    const std::string content = sample_content(20000);
    const std::string source = scratch.write("source", content);
    // The destination cannot be created.
    testing::internal::CaptureStderr();
    EXPECT_EQ(move_file_gene(source.c_str(), scratch.at("no/such/dir").c_str()), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bytes_of_file(source), content);
    // The rename is refused (the source's directory is read-only to an ordinary user), so the
    // move copies, and the copy is cut short: the source stays, no part copy is left.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.at("ro").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(scratch.at("rw").c_str(), 0777), 0);
    // mkdir's mode passes through the creation mask, which under 022 would leave 0755. This sets
    // the bits exactly, so that the ordinary user can create the destination.
    ASSERT_EQ(chmod(scratch.at("rw").c_str(), 0777), 0);
    const std::string locked = scratch.write("ro/source", content);
    ASSERT_EQ(chmod(locked.c_str(), 0644), 0);
    // Done last, because the source had to be written into the directory first.
    ASSERT_EQ(chmod(scratch.at("ro").c_str(), 0555), 0);
    const std::string moved = scratch.at("rw/moved");
    // For 20000 bytes the limits are 0, 1, 10000 and 19999, so the last copy lacks a single byte.
    for (uint64_t limit : {uint64_t{0}, uint64_t{1}, uint64_t{content.size() / 2}, uint64_t{content.size() - 1}}) {
        SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
        const int status = qv_test::status_as_ordinary_user([&] {
            int result;
            {
                // The inner block ends the limit before the results are examined.
                qv_test::FileSizeLimit cap(limit);
                result = move_file_gene(locked.c_str(), moved.c_str());
            }
            if (result != -1)
                return 1;
            // The source is checked first: 2 is reported whenever it changed, and 3 only when it
            // is intact but a destination was left behind.
            return bytes_of_file(locked) == content ? (exists(moved) ? 3 : 0) : 2;
        });
        EXPECT_EQ(status, 0) << "1: success reported, 2: the source changed, 3: a part copy left, -1: no ordinary user";
    }
    // A missing source.
    EXPECT_EQ(move_file_gene(scratch.at("missing").c_str(), scratch.at("d").c_str()), -1);
    EXPECT_FALSE(exists(scratch.at("d")));
}

TEST(Gene, TimeStampIsOneLineOfLocalTime)
{
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    const int written = time_stamp_gene(stream);
    const std::string line = qv_test::bytes_of_stream(stream);
    fclose(stream);
    // The result is the number of characters written, line feed included.
    EXPECT_EQ(written, static_cast<int>(line.size()));
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    ASSERT_EQ(sscanf(line.c_str(), "%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second), 6) << line;
    // Seconds may reach 60 because local time allows for a leap second.
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 2000 && hour >= 0 && hour <= 23 &&
                minute >= 0 && minute <= 59 && second >= 0 && second <= 60)
        << line;
    // Minutes and seconds take two digits, the rest no padding; one line feed ends it.
    char expected[64];
    // The line is rebuilt from the parsed numbers, because sscanf accepts both "5" and "05". Only
    // the comparison of texts shows that minute 5 was written as "05" and hour 9 as "9".
    snprintf(expected, sizeof expected, "%d/%d/%d %d:%02d:%02d\n", month, day, year, hour, minute, second);
    EXPECT_EQ(line, expected);
}

TEST(Gene, FormatIsGuessedFromTheLastExtension)
{
    struct Case {
        const char *name;
        const char *want;
    };
    // Only the text after the last dot counts, without regard to case: "archive.tar.gz" is judged
    // by "gz" and falls back to "txt". An address without a known extension gives "html", yet
    // "a.xml?q" is still recognised as "xml".
    const Case cases[] = {
        {nullptr, "txt"},         {"", "txt"},                {"http://site/", "html"},  {"report.PDF", "pdf"},
        {"README", "txt"},        {"page.sgml", "txt"},       {"letter.docx", "doc"},    {"page.html", "html"},
        {"page.HTM", "html"},     {"a.b/page.xml", "xml"},    {"notes.rtf", "rtf"},      {"archive.tar.gz", "txt"},
        {"name.", "txt"},         {"x.h", "txt"},             {"http://site/a.xml?q", "xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_STREQ(detect_filename_format(c.name), c.want);
    }
}

// ---------------------------------------------------------------------------------------
// Case conversion

TEST(Gene, AccentTableMarksTheAccentedCapitalsOnly)
{
    // The table has one entry for each byte value and belongs to the caller, who gives it back
    // with qv_free.
    unsigned char *table = create_upper_accentuated_table();
    ASSERT_NE(table, nullptr);
    const std::vector<int> marked = {0xC0, 0xC1, 0xC2, 0xC4, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
                                     0xD1, 0xD2, 0xD3, 0xD4, 0xD6, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xEE};
    // Goes through the 256 byte values, so an entry marked by mistake fails just like one that is
    // missing.
    for (int v = 0; v < 256; v++)
        EXPECT_EQ(table[v], std::count(marked.begin(), marked.end(), v) ? 1 : 0) << v;
    qv_free(table);
}

TEST(Gene, LowersCapitalsOnlyWhenNoAccentedCapitalIsThere)
{
    unsigned char *table = create_upper_accentuated_table();
    ASSERT_NE(table, nullptr);
    struct Case {
        const char *source;
        const char *want;
    };
    // One marked byte anywhere switches lowering off for the whole string: the plain T between two
    // accented letters stays a capital.
    const Case cases[] = {
        {"ABC", "abc"},
        {"Hello World", "hello world"},
        {"\xC9T\xC9", "\xC9T\xC9"},       // marked byte: copied unchanged, capitals included
        {"Ab\xEE", "Ab\xEE"},
        {"A\xE9", "a\xE9"},               // a lower-case accent is not marked
        {"abc", "abc"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        char destination[32];
        // Filled with a visible letter, so a missing terminator would show up as extra Z
        // characters in the comparison.
        memset(destination, 'Z', sizeof destination);
        // Returns its destination, as strcpy does.
        EXPECT_EQ(tolower_or_strcpy(destination, c.source, table), destination);
        EXPECT_STREQ(destination, c.want);
        // In place gives the same.
        char in_place[32];
        strcpy(in_place, c.source);
        // Source and destination are the same buffer here, which strcpy itself does not allow.
        tolower_or_strcpy(in_place, in_place, table);
        EXPECT_STREQ(in_place, c.want);
    }
    qv_free(table);
}

// ---------------------------------------------------------------------------------------
// Directory listing

TEST(Gene, ListingSortsEntriesIntoDirectoriesAndFiles)
{
    ScratchDir scratch;
    scratch.write("a.txt", "a");
    scratch.write("b.txt", "b");
    ASSERT_EQ(mkdir(scratch.at("sub").c_str(), 0700), 0);
    // Mode 0 keeps an ordinary user from opening this directory, but its type can still be read
    // through the parent, so it belongs among the directories.
    ASSERT_EQ(mkdir(scratch.at("locked").c_str(), 0), 0);
    // Links are sorted by what they lead to: to_sub counts as a directory, to_a as a file. A
    // dangling link has no target to ask and goes with the files.
    ASSERT_EQ(symlink(scratch.at("sub").c_str(), scratch.at("to_sub").c_str()), 0);
    ASSERT_EQ(symlink(scratch.at("a.txt").c_str(), scratch.at("to_a").c_str()), 0);
    ASSERT_EQ(symlink(scratch.at("gone").c_str(), scratch.at("dangling").c_str()), 0);
    StringsPtr dirs(init_d_strings(4));
    StringsPtr files(init_d_strings(4));
    EXPECT_EQ(qv_listdir(scratch.path().c_str(), dirs.get(), files.get()), 0);
    // The exact lists also show that the entries "." and ".." are left out.
    EXPECT_EQ(sorted_strings(dirs.get()), (std::vector<std::string>{"locked", "sub", "to_sub"}));
    EXPECT_EQ(sorted_strings(files.get()), (std::vector<std::string>{"a.txt", "b.txt", "dangling", "to_a"}));
    // Either vector may be left out.
    StringsPtr only_files(init_d_strings(4));
    EXPECT_EQ(qv_listdir_unicode(scratch.path().c_str(), nullptr, only_files.get()), 0);
    EXPECT_EQ(get_nb_strings_d_strings(only_files.get()), 4u);
}

TEST(Gene, ListingAnEmptyOrMissingDirectory)
{
    ScratchDir scratch;
    StringsPtr dirs(init_d_strings(4));
    StringsPtr files(init_d_strings(4));
    // An entry placed beforehand shows that listing adds to the vectors and does not clear them. A
    // caller that reuses a vector has to empty it first.
    d_strings_add_str(files.get(), "kept");
    EXPECT_EQ(qv_listdir(scratch.path().c_str(), dirs.get(), files.get()), 0);
    EXPECT_EQ(get_nb_strings_d_strings(dirs.get()), 0u);
    EXPECT_EQ(sorted_strings(files.get()), std::vector<std::string>{"kept"});
    // A missing directory is told apart from an empty one by the result: -1 here, 0 above.
    EXPECT_EQ(qv_listdir(scratch.at("missing").c_str(), dirs.get(), files.get()), -1);
    EXPECT_EQ(qv_listdir(nullptr, dirs.get(), files.get()), -1);
}
