// Tests of stop-word lists: exact and normalised lookups, run-time words, added word lists,
// the stored record and file, and what a damaged file gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/stopwords/stopwords.h"
#include "qvmrph/tests/stopwords_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Googletest runs this set-up before the tests start and deletes the object itself. Each test can
// therefore build and read lists without registering the kinds again.
class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        set_no_dicnum_trace(1);
    }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

std::string write_text_file(const char *name, const std::string &text)
{
    // The file is written in binary mode, so the line ends reach the reader as given. The caller
    // has to unlink it.
    const std::string path = qv_test::build_path(name);
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

// The shared normaliser with a second reference, the test's own: a list takes its own.
fso *held_lower_casing_normalizer()
{
    fso *f = stopwords_test::lower_casing_normalizer();
    // The creation reference counts as 0, so 1 means two holders. The list drops one in
    // rm_stopwords and the test drops the other with rm_fsobject, in either order.
    f->count = 1;
    return f;
}

// The answers of a list for a fixed set of words, as one string of 0/1.
std::string answers(const stopwords *list, mrph_engine *engine = nullptr)
{
    std::string out;
    // The order of these words gives the digit positions in every expected string below. For
    // example, "10011000000" says that "the", "a" and "an" are listed and the other eight are not.
    for (const char *w : {"the", "The", "THE", "a", "an", "and", "of", "Of", "x1", "", "thee"})
        out += static_cast<char>('0' + isin_stopwords(w, list, engine));
    return out;
}

TEST(Stopwords, TheSimpleListComparesExactBytes)
{
    stopwords *list = init_simple_stopwords();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->reserved, 0);
    EXPECT_EQ(list->words->type, FSO_AT_DIR_13);
    EXPECT_EQ(isin_stopwords("the", list, nullptr), 1);
    EXPECT_EQ(isin_stopwords("The", list, nullptr), 0);
    EXPECT_EQ(answers(list), "10011000000");
    d_string *out = init_d_string(10);
    // Without a normaliser there is nothing to apply, and the call answers 0.
    EXPECT_EQ(apply_normalizer_stopwords(out, "the", list, nullptr), 0);
    free_d_string(out);
    rm_stopwords(list, 0);
}

TEST(Stopwords, RunTimeWordsComeAndGo)
{
    stopwords *list = init_simple_stopwords();
    ASSERT_NE(list, nullptr);
    // The return value is 0 even though the word is taken in, so it is the lookups that show the
    // effect.
    EXPECT_EQ(add_runtime_stopwords(list, "of"), 0);
    EXPECT_EQ(isin_stopwords("of", list, nullptr), 1);
    EXPECT_EQ(isin_no_normalizer_stopwords("of", list), 1);
    EXPECT_EQ(remove_runtime_stopwords(list, "of"), 0);
    EXPECT_EQ(isin_stopwords("of", list, nullptr), 0);
    // A dictionary word added and removed at run time stays listed.
    add_runtime_stopwords(list, "the");
    remove_runtime_stopwords(list, "the");
    EXPECT_EQ(isin_stopwords("the", list, nullptr), 1);
    // Removing a word that was never added must be harmless.
    remove_runtime_stopwords(list, "never-added");
    EXPECT_EQ(add_list_runtime_stopwords(list, "x"), 0);
    EXPECT_EQ(remove_list_runtime_stopwords(list, "x"), 0);
    EXPECT_EQ(remove_stopwords(list, "x"), 0);
    rm_stopwords(list, 0);
}

TEST(Stopwords, ANormalizerLowerCasesListedAndLookedUpWords)
{
    const std::string path = write_text_file("stopwords_test_list.txt", "The\nof\nAn\nx1\n");
    fso *norm = held_lower_casing_normalizer();
    // The list ends up holding "the", "of", "an" and "x1". Lookups lower-case their word in the
    // same way, so "THE" and "Of" are found while "a" and "and" are not.
    stopwords *list = build_stopwords(path.c_str(), norm);
    ASSERT_NE(list, nullptr);
    mrph_engine *engine = init_mrph_engine();
    // "x1" is refused by the normaliser: listed and looked up as it is.
    EXPECT_EQ(answers(list, engine), "11101011100");
    // Normalising does not depend on the caller having an engine: null gives the same answers.
    EXPECT_EQ(answers(list, nullptr), "11101011100");
    d_string *out = init_d_string(10);
    EXPECT_EQ(apply_normalizer_stopwords(out, "ThE", list, engine), 1);
    EXPECT_STREQ(get_buff_d_string(out), "the");
    // The 0 tells the caller that the normaliser refused the word because of its digit; the lookup
    // then falls back to the word as written.
    EXPECT_EQ(apply_normalizer_stopwords(out, "x1", list, engine), 0);
    free_d_string(out);
    rm_mrph_engine(engine, 0);

    // Added lines go through the normaliser; those it refuses are dropped.
    const std::string more = write_text_file("stopwords_test_more.txt", "AND\nthee2\n");
    // "AND" is stored as "and". "thee2" is dropped because of its digit, whereas the first build
    // kept "x1" unchanged.
    EXPECT_EQ(add_stopwords(list, more.c_str()), 1);
    EXPECT_EQ(isin_stopwords("And", list, nullptr), 1);
    EXPECT_EQ(isin_no_normalizer_stopwords("thee2", list), 0);
    // Words listed before the addition must still be found afterwards.
    EXPECT_EQ(isin_stopwords("of", list, nullptr), 1);
    rm_stopwords(list, 0);
    // The list has already dropped its reference, so this releases the last one.
    rm_fsobject(norm);
    unlink(path.c_str());
    unlink(more.c_str());
}

TEST(Stopwords, AddedWordListsJoinTheDictionary)
{
    stopwords *list = init_simple_stopwords();
    const std::string more = write_text_file("stopwords_test_add.txt", "of\nand\nthe\n");
    // The simple list already has "the", so the file brings in just "of" and "and": the sixth and
    // seventh digits turn to 1.
    EXPECT_EQ(add_stopwords(list, more.c_str()), 1);
    EXPECT_EQ(list->words->type, FSO_AT_DIR_13);
    EXPECT_EQ(answers(list), "10011110000");
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(add_stopwords(list, qv_test::build_path("stopwords_test_absent.txt").c_str()), 0);
        EXPECT_NE(errors.last().find("Unable to open"), std::string::npos);
    }
    // A failed addition must leave the list as it was.
    EXPECT_EQ(answers(list), "10011110000");
    EXPECT_EQ(build_stopwords(qv_test::build_path("stopwords_test_absent.txt").c_str(), nullptr), nullptr);
    rm_stopwords(list, 0);
    unlink(more.c_str());
}

std::string record_bytes(const stopwords *list)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_stopwords(f, list), 1); });
}

// Gives null when the reader refuses the bytes; otherwise the caller releases the list.
stopwords *read_back(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    stopwords *list = read_stopwords(in);
    fclose(in);
    return list;
}

TEST(StopwordsFile, AListReadBackAnswersAlike)
{
    fso *norm = held_lower_casing_normalizer();
    const std::string path = write_text_file("stopwords_test_norm.txt", "The\nof\n");
    stopwords *with_all = build_stopwords(path.c_str(), norm);
    // This list has a dictionary, a run-time word and a normaliser, while the other one is
    // stripped to the dictionary alone, so both forms of the record are covered.
    add_runtime_stopwords(with_all, "x1");
    stopwords *simple = init_simple_stopwords();
    rm_hash_string(simple->runtime_words, 0);
    // The pointer has to be cleared after the table is freed, since the writer, the lookups and
    // the final release still use this list.
    simple->runtime_words = nullptr;
    // A value other than the default shows that the field is really stored and read.
    simple->reserved = 42;
    for (stopwords *list : {with_all, simple}) {
        const std::string bytes = record_bytes(list);
        stopwords *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(answers(back), answers(list));
        EXPECT_EQ(back->reserved, list->reserved);
        // Writing the copy again must give identical bytes, which catches a difference that the
        // sample words would not show.
        EXPECT_EQ(record_bytes(back), bytes);
        rm_stopwords(back, 0);
    }
    // Without run-time table or normaliser both tags read "absent".
    const std::string bytes = record_bytes(simple);
    // Without this check the offsets below could wrap around on a short record.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + bytes.size() - 8), STOPWORDS_ABSENT_TAG);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + bytes.size() - 4), STOPWORDS_ABSENT_TAG);
    // The record opens with three 32-bit words: type at byte 0, version at 4 and the reserved
    // value at 8.
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data()), STOPWORDS_TYPE);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4), STOPWORDS_VERSION);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 8), 42);

    const std::string saved = qv_test::build_path("stopwords_test_saved.sw");
    ASSERT_EQ(save_stopwords(saved.c_str(), with_all), 1);
    stopwords *loaded = load_stopwords(saved.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(answers(loaded), answers(with_all));
    // This lookup skips the normaliser and so finds the word exactly as it was stored.
    EXPECT_EQ(isin_no_normalizer_stopwords("x1", loaded), 1);   // the run-time word came back
    rm_stopwords(loaded, 0);
    rm_stopwords(with_all, 0);
    rm_stopwords(simple, 0);
    rm_fsobject(norm);
    unlink(path.c_str());
    unlink(saved.c_str());
}

TEST(StopwordsFile, WritersReportEveryFailedWrite)
{
    fso *norm = held_lower_casing_normalizer();
    const std::string path = write_text_file("stopwords_test_fail.txt", "The\nof\n");
    stopwords *list = build_stopwords(path.c_str(), norm);
    // With a run-time word and a normaliser, the record has all its parts, so the loop can make a
    // write fail in any of them.
    add_runtime_stopwords(list, "x1");
    qv_test::run_write_failure_loop([&](FILE *s) { return write_stopwords(s, list) == 1; });
    rm_stopwords(list, 0);
    rm_fsobject(norm);
    unlink(path.c_str());
}

TEST(StopwordsFile, DamagedRecordsAndFilesAreRefusedWithAReason)
{
    fso *norm = held_lower_casing_normalizer();
    const std::string path = write_text_file("stopwords_test_damage.txt", "The\nof\n");
    stopwords *list = build_stopwords(path.c_str(), norm);
    add_runtime_stopwords(list, "x1");
    const std::string bytes = record_bytes(list);
    qv_test::ErrorRecorder errors;
    // Every cut short of the whole record is refused.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        // The count is taken anew for each cut, so each refusal must report an error of its own,
        // including the empty stream at cut 0.
        const size_t before = errors.count();
        EXPECT_EQ(read_back(bytes.substr(0, cut)), nullptr);
        EXPECT_GT(errors.count(), before);
    }
    std::string other_version = bytes;
    // Byte 4 is the low byte of the version, so the reader sees version 2.
    other_version[4] = 2;
    EXPECT_EQ(read_back(other_version), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (2)\n");
    std::string bad_tag = record_bytes(list);
    // The run-time tag follows the dictionary; find it by its value.
    const std::string tag("\x99\x02\x80\x00", 4);   // 8389273 little-endian
    // The search starts at 12 to skip the three header words, which could hold the same bytes by
    // chance.
    const size_t at = bad_tag.find(tag, 12);
    ASSERT_NE(at, std::string::npos);
    // Changing the low byte leaves a value that means neither a table nor an absent one.
    bad_tag[at] = 7;
    EXPECT_EQ(read_back(bad_tag), nullptr);
    EXPECT_NE(errors.last().find("Corrupt stop-word list"), std::string::npos);

    // The length is given because the text contains zero bytes. A saved file has one word ahead of
    // the type, so the type read here is the second word, 5.
    const std::string wrong = write_text_file("stopwords_test_wrong.sw", std::string("\x01\0\0\0\x05\0\0\0", 8));
    EXPECT_EQ(load_stopwords(wrong.c_str()), nullptr);
    EXPECT_EQ(errors.last(), wrong + ": incorrect file type (5)\n");
    EXPECT_EQ(load_stopwords(qv_test::build_path("stopwords_test_none.sw").c_str()), nullptr);
    EXPECT_NE(errors.last().find("cannot open file"), std::string::npos);
    rm_stopwords(list, 0);
    rm_fsobject(norm);
    unlink(path.c_str());
    unlink(wrong.c_str());
}

TEST(StopwordsLife, UseCountsAndOwnersGuardTheRelease)
{
    stopwords *list = init_simple_stopwords();
    list->count = 2;
    rm_stopwords(list, 0);
    EXPECT_EQ(list->count, 1u);
    list->owner = 3;
    rm_stopwords(list, 4);
    // The lookup shows that the release by another owner freed nothing.
    EXPECT_EQ(isin_stopwords("a", list, nullptr), 1);
    rm_stopwords(list, 3);
    // Null for both arguments is accepted and answers 0.
    EXPECT_EQ(display_list_stopwords(nullptr, nullptr), 0);
}

}  // namespace
