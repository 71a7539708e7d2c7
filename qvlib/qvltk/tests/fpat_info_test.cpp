// Tests of fpat_info: each entry's information string and number.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::le32;

// Builds information tables from text files of keys and values, writes them to bytes, reads them
// back and checks what each entry number answers. A builder asks a number transducer which entry a
// key is, so a line whose key is no entry adds nothing, and an entry without a line still keeps
// its place. The write date is a shared setting that picks the file layout; DateGuard sets it for
// a scope and puts the old one back.
class DateGuard {
  public:
    // The old date is read in the initialiser, before the body sets the new one; the other order
    // would save the new date and restore nothing.
    explicit DateGuard(int32_t date) : previous_(get_qv_write_time_stamp()) { set_qv_write_time_stamp(date); }
    ~DateGuard() { set_qv_write_time_stamp(previous_); }
    DateGuard(const DateGuard &) = delete;
    DateGuard &operator=(const DateGuard &) = delete;

  private:
    int32_t previous_;
};

// Entry numbers of the sample words: he 0, hers 1, his 2, she 3 (sorted order).
const std::vector<std::string> kWords = {"he", "she", "his", "hers"};

class FpatInfo : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        numbers_ = fpat_test::number_transducer(kWords);
        reversed_numbers_ = fpat_test::number_transducer(fpat_test::reversed_words(kWords));
        out_ = init_d_string(16);
    }
    void TearDown() override
    {
        rm_fsobject(numbers_);
        rm_fsobject(reversed_numbers_);
        free_d_string(out_);
    }

    std::string info(uint32_t entry, const fpat_info *t)
    {
        strcpy_d_string(out_, "untouched");
        return get_info_fpat_info(out_, entry, t) == 1 ? std::string(get_buff_d_string(out_)) : "<none>";
    }

    // Each call overwrites the same file, so a path is good only until the next call and a table
    // has to be built before then.
    std::string entries(const std::string &text) { return dir_.write("entries.txt", text); }

    qv_test::ScratchDir dir_;
    fso *numbers_ = nullptr;
    fso *reversed_numbers_ = nullptr;
    d_string *out_ = nullptr;
};

fpat_info *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_fpat_info(f); });
}

std::string bytes_of(const fpat_info *t)
{
    return qv_test::bytes_written_by([t](FILE *f) { EXPECT_EQ(write_fpat_info(f, t), 1); });
}

TEST_F(FpatInfo, StringBuildsAnswerEachEntryAndNothingForEntriesWithoutALine)
{
    // "his" has no line: it must not borrow another entry's string.
    const std::string path = entries("she,pronoun, feminine\nhers,possessive\nnobody,skipped\nhe,\n");
    for (int compressed : {0, 1}) {
        SCOPED_TRACE(compressed);
        fpat_info *t = build_from_fs_fpat_info(path.c_str(), numbers_, 0, compressed);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->compressed, compressed);
        // One place per entry number, his included; the key nobody is no entry and adds none.
        EXPECT_EQ(t->string_count, 4u);
        EXPECT_EQ(info(3, t), "pronoun, feminine");
        EXPECT_EQ(info(1, t), "possessive");
        EXPECT_EQ(info(0, t), "");
        EXPECT_EQ(info(2, t), "<none>");
        EXPECT_EQ(info(4, t), "<none>");
        EXPECT_STREQ(get_buff_d_string(out_), "untouched");   // a number past the table leaves it
        // And the same after a trip through a file of each layout.
        for (int32_t date : {0, 20021201, 20021101}) {
            SCOPED_TRACE(date);
            DateGuard guard(date);
            fpat_info *back = read_bytes(bytes_of(t));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(info(3, back), "pronoun, feminine");
            EXPECT_EQ(info(2, back), "<none>");
            EXPECT_EQ(info(0, back), "");
            rm_fpat_info(back, 0);
        }
        rm_fpat_info(t, 0);
    }
}

TEST_F(FpatInfo, KeysAreLoweredAndReversedKeysReadBackslashCAsAComma)
{
    fpat_info *lowered = build_from_fs_fpat_info_insensitive(entries("SHE,a\nHis,b\n").c_str(), numbers_, 0, 1);
    ASSERT_NE(lowered, nullptr);
    EXPECT_EQ(info(3, lowered), "a");
    EXPECT_EQ(info(2, lowered), "b");
    rm_fpat_info(lowered, 0);

    // The entry "b,a" reversed is "a,b": in the file a comma of a key is written \c.
    fso *numbers = fpat_test::number_transducer({"b,a", "eh"});
    // The key a\cb reads as a,b and backwards is b,a, entry 0; he backwards is eh, entry 1.
    fpat_info *t = build_from_fs_fpat_info(entries("a\\cb,comma\nhe,plain\n").c_str(), numbers, 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info(0, t), "comma");
    EXPECT_EQ(info(1, t), "plain");
    rm_fpat_info(t, 0);
    rm_fsobject(numbers);
}

TEST_F(FpatInfo, NumberBuildsTakeEscapedKeysToTheLastComma)
{
    fso *numbers = fpat_test::number_transducer({"a,b", "t\tab", "x/y", "\\q", "Zz"});
    // Entry numbers in byte order: "Zz" 0, "\q" 1, "a,b" 2, "t\tab" 3, "x/y" 4.
    const std::string path = entries("a,b,12\nt\\tab,-3\nx\\/y,40\n\\q,5\n\\x5Az,6\n");
    // The line a,b,12 splits at its last comma into the key a,b and the number 12. In the other
    // keys \t becomes a tab, \/ a slash and \x5A the letter Z, while \q stays as it is.
    fpat_info *t = build_dicnum_from_fs_fpat_info_actual(path.c_str(), numbers, 0, 0, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->compressed, 0);
    EXPECT_EQ(t->string_offsets, nullptr);
    const int32_t want[] = {6, 5, 12, -3, 40};
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(get_num_info_fpat_info(i, t), want[i]) << i;
    EXPECT_EQ(get_num_info_fpat_info(5, t), static_cast<int32_t>(QV_NONE));
    rm_fpat_info(t, 0);

    // Without escapes the key stops at the first comma; lowered in the insensitive form.
    t = build_dicnum_from_fs_fpat_info_insensitive(entries("SHE,4\nhers,9,1\n").c_str(), numbers_, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(get_num_info_fpat_info(3, t), 4);
    EXPECT_EQ(get_num_info_fpat_info(1, t), 9);
    // The entry his has no line and answers 0, unlike a number past the table, which gives
    // QV_NONE.
    EXPECT_EQ(get_num_info_fpat_info(2, t), 0);
    rm_fpat_info(t, 0);
    t = build_dicnum_from_fs_fpat_info(entries("he,8\n").c_str(), reversed_numbers_, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(get_num_info_fpat_info(0, t), 8);
    rm_fpat_info(t, 0);
    rm_fsobject(numbers);
}

TEST_F(FpatInfo, BuildersReportWhatTheyCannotUse)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("none.txt");
    EXPECT_EQ(build_from_fs_fpat_info(missing.c_str(), numbers_, 0, 0), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    fso *automaton = fpat_test::direct_automaton(kWords);
    EXPECT_EQ(build_dicnum_from_fs_fpat_info(entries("he,1\n").c_str(), automaton, 0), nullptr);
    // One error for the missing file and one for the automaton, which is no number transducer.
    EXPECT_EQ(errors.count(), 2u);
    rm_fsobject(automaton);
}

TEST_F(FpatInfo, ThePlainLayoutHoldsItsFieldsInOrder)
{
    fpat_info *t = fpat_test::info_table({7, -3}, {"ab", ""});
    // The strings take ab and its zero, bytes 0 to 2, then the empty string's zero at 3: hence the
    // offsets 0 and 3 and the end at 4. The length 4 is spelled out because a plain C string would
    // stop at the first zero.
    const std::string want = le32(FPAT_INFO_TYPE) + le32(3) + le32(0) + le32(2) + le32(7) + le32(-3) +
                             le32(FPAT_INFO_STRINGS_MARK) + le32(2) + le32(0) + le32(3) + le32(4) +
                             std::string("ab\0\0", 4);
    EXPECT_TRUE(bytes_of(t) == want);
    // Reads the expected bytes rather than the written ones, so the reader is held to the layout
    // on its own.
    fpat_info *back = read_bytes(want);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(info(0, back), "ab");
    EXPECT_EQ(info(1, back), "");
    EXPECT_EQ(get_num_info_fpat_info(1, back), -3);
    rm_fpat_info(back, 0);
    rm_fpat_info(t, 0);
}

TEST_F(FpatInfo, ATableWrittenForEarly2003HasNoNumbers)
{
    fpat_info *t = fpat_test::info_table({1, 2, 3}, {"a"});
    DateGuard date(20030120);
    const std::string bytes = bytes_of(t);
    // This date gives version 2, which leaves out the three numbers and keeps the strings.
    EXPECT_EQ(bytes.substr(0, 12), le32(FPAT_INFO_TYPE) + le32(2) + le32(0));
    fpat_info *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    // The table read back has no numbers at all, so entries 0 to 2 answer just as 3 does, which
    // was past the end from the start.
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(get_num_info_fpat_info(i, back), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(info(0, back), "a");
    rm_fpat_info(back, 0);
    rm_fpat_info(t, 0);
}

// The first member has no table, so entry 2 is answered by the second. Only the union is removed
// at the end; its members go with it.
TEST_F(FpatInfo, AUnionAnswersFromTheFirstMemberWithATable)
{
    fpat *first = fpat_test::matcher();
    fpat *second = fpat_test::matcher({.info = true});
    fpat *u = fpat_test::union_of({first, second});
    EXPECT_EQ(has_string_info_fpat(u), 1);
    EXPECT_EQ(has_num_info_fpat(u), 1);
    EXPECT_EQ(has_string_info_fpat(first), 0);
    EXPECT_EQ(get_info_fpat(out_, 2, u), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "possessive");
    EXPECT_EQ(get_num_info_fpat(1, u), -3);
    EXPECT_EQ(get_num_info_fpat(1, first), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(get_info_fpat(out_, 0, first), 0);
    rm_fpat(u, 0);
}

TEST_F(FpatInfo, BadTablesAreRefused)
{
    fpat_info *t = build_from_fs_fpat_info(entries("she,a\nhe,b\n").c_str(), numbers_, 0, 1);
    // The count and the array have to agree: 8 bytes hold two 32-bit numbers. The array belongs to
    // the table from here on and is released with it.
    t->num_count = 2;
    t->num_infos = static_cast<int32_t *>(qv_alloc0(8));
    const std::string good = bytes_of(t);
    rm_fpat_info(t, 0);
    struct Case {
        std::string bytes;
        const char *message;
    };
    // Each case spoils one header field: the type, the version, then a number count of 0x7ffffff0
    // with no data behind it, for which just some error is asked.
    for (const Case &c : {Case{le32(7763783) + good.substr(4), "Incorrect file type."},
                          Case{le32(FPAT_INFO_TYPE) + le32(4) + good.substr(8), "Unknown version"},
                          Case{le32(FPAT_INFO_TYPE) + le32(3) + le32(0) + le32(0x7ffffff0), nullptr}}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        ASSERT_GE(errors.count(), 1u);
        if (c.message != nullptr) {
            EXPECT_EQ(errors.last(), c.message);
        }
    }
    // Every proper prefix of a good table, from the empty file on, must give null and an error.
    for (size_t cut = 0; cut < good.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(good.substr(0, cut)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST_F(FpatInfo, WritersReportRefusedWritesAndReadsSurviveRefusedAllocations)
{
    fpat_info *t = build_from_fs_fpat_info(entries("she,a\nhe,bcd\n").c_str(), numbers_, 0, 1);
    for (int32_t date : {0, 20021201, 20021101}) {
        DateGuard guard(date);
        qv_test::run_write_failure_loop([t](FILE *f) { return write_fpat_info(f, t) == 1; });
    }
    const std::string bytes = bytes_of(t);
    rm_fpat_info(t, 0);
    qv_test::ErrorRecorder errors;
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, [](fpat_info *back) { rm_fpat_info(back, 0); });
}

// Owner 0 does not match 3, so the first call changes nothing. Each call with owner 3 takes one
// use off, from 2 to 1 and then to none, and the last one frees the table.
TEST_F(FpatInfo, ReleaseHonoursOwnerAndCount)
{
    fpat_info *t = fpat_test::info_table({1}, {"x"});
    t->owner = 3;
    t->count = 2;
    rm_fpat_info(t, 0);
    EXPECT_EQ(t->count, 2u);
    rm_fpat_info(t, 3);
    EXPECT_EQ(t->count, 1u);
    rm_fpat_info(t, 3);   // freed: the leak checker would say otherwise
}

}  // namespace
