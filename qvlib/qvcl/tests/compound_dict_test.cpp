// Tests of hash_compounds: lookup by words, malformed lines, work files, records.
#include "qvcl/compound_dict.h"

#include <dirent.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/huf_hash_string.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Builds compound dictionaries from small text sources and checks that lookups give the listed
// numbers, whether the dictionary is fresh, read back from a record or relocated from a mapped
// image. The source and lookup tables here are shared by those tests, so each form must answer
// alike. The fixture writes a source to a scratch directory and builds from it; each test releases
// what it gets. The seven entries below name six distinct compounds, since "new york" comes twice,
// and include a CRLF ending and an empty line.
const char kSource[] =
    "new york,5\n"
    "los angeles,7\r\n"
    "\n"
    "new york city,9\n"
    "single,3\n"
    "zero words,0\n"
    "new york,6\n"   // listed again: the last line's number stays
    "york new,11\n";

struct LookupCase {
    const char *key;
    // Zero is the answer for an absent key as well as for one listed with 0, such as "zero words".
    int32_t want;
};

// Besides the listed compounds, the keys try parts of them ("new", "los"), one word too many, and
// doubled, leading or trailing spaces, which are not skipped. "new york" and "york new" differ, so
// word order counts.
const LookupCase kLookups[] = {
    {"new york", 6},        {"los angeles", 7}, {"new york city", 9}, {"york new", 11},
    {"single", 3},          {"zero words", 0},  {"new", 0},           {"york", 0},
    {"new  york", 0},       {"new york ", 0},   {" new york", 0},     {"new jersey", 0},
    {"new york city x", 0}, {"", 0},            {"los", 0},
};

void expect_lookups(const hash_compounds *dict)
{
    for (const LookupCase &c : kLookups) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(in_hash_compounds(c.key, dict, ' '), c.want);
    }
}

// Lists names in whatever order readdir gives them; a directory that cannot be opened yields an
// empty list.
std::vector<std::string> entries_of(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class CompoundDict : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        set_trace_build_classifier(0);
        set_no_dicnum_trace(1);
    }
    // The caller releases the result with rm_hash_compounds. A second call in one test writes to
    // the same file name, so a dictionary must not need its source once built.
    hash_compounds *build(const std::string &source, char word_separator = ' ')
    {
        return dicnc_complete_hash_compounds(dir.write("compounds.txt", source).c_str(), 10000, word_separator, ',', 1);
    }
    qv_test::ScratchDir dir;
};

TEST_F(CompoundDict, FindsCompoundsByTheirWordsOnly)
{
    hash_compounds *d = build(kSource);
    ASSERT_NE(d, nullptr);
    // A finished build leaves only the frozen form, with editable null.
    EXPECT_EQ(d->editable, nullptr);
    ASSERT_NE(d->frozen, nullptr);
    EXPECT_EQ(d->compounds, 6u);
    expect_lookups(d);
    rm_hash_compounds(d, 0);

    hash_compounds *dashed = build("state-of-the-art,4\nart,1\n", '-');
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(in_hash_compounds("state-of-the-art", dashed, '-'), 4);
    EXPECT_EQ(in_hash_compounds("art", dashed, '-'), 1);
    // The key's own separator splits it: the same words are the same compound.
    EXPECT_EQ(in_hash_compounds("state of the art", dashed, ' '), 4);
    // Split at spaces, this key is the two words "state-of-the" and "art", and the first is not a
    // word of any entry.
    EXPECT_EQ(in_hash_compounds("state-of-the art", dashed, ' '), 0);
    rm_hash_compounds(dashed, 0);
}

TEST_F(CompoundDict, LongCompoundsAreFoundWhole)
{
    std::string words, longer;
    // Gives w0 to w99 with single spaces between them, and none in front of w0.
    for (int i = 0; i < 100; i++)
        words += (i ? " w" : "w") + std::to_string(i);
    hash_compounds *d = build(words + ",42\n");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(in_hash_compounds(words.c_str(), d, ' '), 42);
    EXPECT_EQ(in_hash_compounds((words + " w0").c_str(), d, ' '), 0);
    // Cutting at the last space drops w99, so a 99-word prefix must not count as the compound.
    EXPECT_EQ(in_hash_compounds(words.substr(0, words.rfind(' ')).c_str(), d, ' '), 0);
    rm_hash_compounds(d, 0);
}

TEST_F(CompoundDict, MalformedLinesWarnAndTheBuildGoesOn)
{
    qv_test::ErrorRecorder errors;
    // Three bad lines, one per message: the double space makes an empty word, the second line has
    // no comma, and x2 is not a number. The good line comes last to show that reading went on.
    hash_compounds *d = build("a  b,1\nno number\nc d,x2\ne f,3\n");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(errors.any_starts_with("Empty word in a  b,1."));
    EXPECT_TRUE(errors.any_starts_with("Missing information in no number."));
    EXPECT_TRUE(errors.any_starts_with("The information should be a number in c d,x2."));
    EXPECT_EQ(in_hash_compounds("e f", d, ' '), 3);
    EXPECT_EQ(in_hash_compounds("no number", d, ' '), 0);
    rm_hash_compounds(d, 0);

    EXPECT_EQ(dicnc_complete_hash_compounds(dir.at("absent.txt").c_str(), 10000, ' ', ',', 1), nullptr);
    EXPECT_EQ(errors.last(), dir.at("absent.txt") + ": cannot open file\n");
}

// Work files go to a private directory that is gone afterwards; nothing lands beside the
// caller or the source.
TEST_F(CompoundDict, LeavesNoWorkFilesBehind)
{
    qv_test::ScratchDir tmp;
    qv_test::EnvGuard tmpdir("TMPDIR", tmp.path().c_str());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Working from the source's directory makes one listing cover both files left beside the
    // caller and files left beside the source.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    hash_compounds *d = build(kSource);
    // Goes back before the ASSERT below, which would otherwise leave the test, and the whole
    // process, in the scratch directory.
    EXPECT_EQ(chdir(cwd), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"compounds.txt"});
    EXPECT_TRUE(entries_of(tmp.path()).empty());
    rm_hash_compounds(d, 0);
}

TEST_F(CompoundDict, RecordReadsBackAndRefusesDamage)
{
    hash_compounds *d = build(kSource);
    ASSERT_NE(d, nullptr);
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) { return write_hash_compounds(f, d) == 1; });
    hash_compounds *back = qv_test::read_from_bytes(bytes, read_hash_compounds);
    ASSERT_NE(back, nullptr);
    expect_lookups(back);
    rm_hash_compounds(back, 0);

    qv_test::ErrorRecorder errors;
    std::string wrong = bytes;
    // The type number is stored low byte first, so the changed byte shows up in the message:
    // 309249 is 1208 * 256 + 1.
    wrong[0] = 1;
    EXPECT_EQ(qv_test::read_from_bytes(wrong, read_hash_compounds), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect object type (309249)\n");
    std::string version = bytes;
    // The version follows the four bytes of the type.
    version[4] = 2;
    EXPECT_EQ(qv_test::read_from_bytes(version, read_hash_compounds), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (2)\n");
    // Tries every proper prefix, from no bytes to all but the last; each must be refused.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        hash_compounds *part = qv_test::read_from_bytes(bytes.substr(0, cut), read_hash_compounds);
        EXPECT_EQ(part, nullptr) << "cut at " << cut;
        // In the expected case this gets null.
        rm_hash_compounds(part, 0);
    }
    rm_hash_compounds(d, 0);
}

TEST_F(CompoundDict, ImagesMappedElsewhereAnswerAlike)
{
    hash_compounds *d = build(kSource);
    ASSERT_NE(d, nullptr);
    const uint64_t size = mem_hash_compounds(d);
    // 64-bit elements keep the image aligned for its pointers, and the + 1 covers a size that is
    // not a multiple of 8: 20 bytes need 3 elements, where 20 / 8 gives 2.
    std::vector<uint64_t> image(size / 8 + 1, 0);
    ASSERT_EQ(serialize_hash_compounds(image.data(), d), size);
    {
        qv_test::ReadOnlyMapping mapped(image.data(), size);
        ASSERT_NE(mapped.address, nullptr);
        // The third argument is the address the image was serialized at, from which pointers
        // inside it are moved to the mapping. The image written to a file further down uses 0
        // instead.
        const image_extent extent =
            image_extent_of(mapped.address, size, reinterpret_cast<uintptr_t>(image.data()), nullptr);
        hash_compounds *m = offset_pointers_hash_compounds(reinterpret_cast<const hash_compounds *>(mapped.address), &extent);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->owner, -1);
        expect_lookups(m);
        rm_hash_compounds(m, 0);
    }
    {
        FILE *file = tmpfile();
        ASSERT_EQ(serialize_to_file_hash_compounds(file, d), size);
        qv_test::ReadOnlyMapping from_file(file);
        const image_extent extent = image_extent_of(from_file.address, from_file.length, 0, "compounds.img");
        hash_compounds *m = offset_pointers_hash_compounds(reinterpret_cast<const hash_compounds *>(from_file.address), &extent);
        ASSERT_NE(m, nullptr);
        expect_lookups(m);
        rm_hash_compounds(m, 0);
        fclose(file);
    }
    // A cut image is refused at relocation.
    qv_test::ErrorRecorder errors;
    // The cuts leave 16 bytes, half the image, and all but its last 8 bytes. uint64_t{16} gives
    // the list one element type, without which it would not compile.
    for (uint64_t cut : {uint64_t{16}, size / 2, size - 8}) {
        qv_test::ReadOnlyMapping part(image.data(), cut);
        const image_extent extent = image_extent_of(part.address, cut, reinterpret_cast<uintptr_t>(image.data()), nullptr);
        EXPECT_EQ(offset_pointers_hash_compounds(reinterpret_cast<const hash_compounds *>(part.address), &extent), nullptr)
            << cut;
    }
    rm_hash_compounds(d, 0);
}

}  // namespace
