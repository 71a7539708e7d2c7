// The tagger's binary record and file: every layout the compatibility date selects reads
// back to a tagger that answers like the original (less what the layout cannot hold),
// cut and damaged records are refused, and the writer reports every failed write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qvstd/binio.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/tests/hntagger_store_test_support.h"

using namespace hntagger_store_test;

namespace {

// Drives a tagger through write_hntagger into a byte string and back through read_hntagger, then
// compares the two taggers by the text that answers() gives for each. Damage tests edit those
// bytes at known places: the type and version words in the first eight bytes, or the rule count
// and part markers in the last sixteen of a tagger with no optional parts. A refused record yields
// a null pointer, with the reason caught by an ErrorRecorder. A tagger that is read back
// successfully belongs to the test, which releases it with rm_hntagger.
class HntaggerFile : public StoreTest {
  protected:
    static std::string bytes_of(const hntagger *t)
    {
        // The check inside the lambda is non-fatal, so a failed write is reported and the bytes
        // written so far still go back to the caller.
        return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hntagger(f, t), 1); });
    }
    static hntagger *read_back(const std::string &bytes) { return qv_test::read_from_bytes(bytes, read_hntagger); }
};

TEST_F(HntaggerFile, EachDateWritesItsVersionAndReadsBack)
{
    hntagger *t = full_tagger();
    const std::string original = answers(t);
    struct version_case {
        int32_t date;
        int32_t version;
    };
    // Dates sit on both sides of each boundary: 20080409 selects version 4 and the day before
    // selects 3, and likewise 20030731 against 20030730 and 20030625 against 20030624. Date 0,
    // meaning no compatibility date, selects version 4.
    const version_case cases[] = {{0, 4},        {20080409, 4}, {20080408, 3}, {20041227, 3}, {20030731, 3},
                                  {20030730, 2}, {20030625, 2}, {20030624, 1}, {20030611, 1}};
    for (const version_case &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(version_for_date_hntagger(c.date), c.version);
        set_qv_write_time_stamp(c.date);
        qv_test::ErrorRecorder errors;   // the oldest lexical layout drops its concepts, saying so
        const std::string bytes = bytes_of(t);
        // The stamp is global, so it is cleared before the first ASSERT that could leave the test;
        // otherwise later writes would use an old layout.
        set_qv_write_time_stamp(0);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(read_int32_t_from_buffer(bytes.data()), HNTAGGER_TYPE);
        EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4), c.version);
        hntagger *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        // What a layout cannot hold comes back as a default or null: the encoding needs version 3,
        // the sentence tokenizer version 4 and the syntax tables version 2.
        EXPECT_EQ(back->internal_encoding, c.version >= 3 ? 5 : HNTAGGER_DEFAULT_ENCODING);
        EXPECT_EQ(back->sentence_tokenizer != nullptr, c.version == 4);
        EXPECT_EQ(back->syntax_index != nullptr && back->syntax_lists != nullptr, c.version >= 2);
        EXPECT_EQ(back->rule_count, t->rule_count);
        ASSERT_NE(back->lexical, nullptr);
        ASSERT_NE(back->concepts, nullptr);
        if (c.version == 4) {
            EXPECT_EQ(answers(back), original);
        }
        // Tags, roots and offsets hold in every layout: the first line of each text's answer.
        const std::string got = answers(back);
        EXPECT_EQ(got.substr(0, got.find(" | ")), original.substr(0, original.find(" | ")));
        rm_hntagger(back, 0);
    }
}

// Records stored in every layout (the complete fixture written under each layout's date)
// still read back and tag as a fresh build does.
TEST_F(HntaggerFile, StoredRecordsOfEveryLayoutReadBack)
{
    const std::string fresh = answers(full_tagger());
    // Keeps the part of each line before " | " and drops the rest, so "a/X | c\nb/Y | d\n" becomes
    // "a/X\nb/Y\n". Text after the last newline is ignored.
    const auto tagging = [](const std::string &a) {
        std::string lines;
        for (size_t at = 0; at < a.size();) {
            const size_t end = a.find('\n', at);
            if (end == std::string::npos)
                break;
            lines += a.substr(at, a.find(" | ", at) - at) + "\n";
            at = end + 1;
        }
        return lines;
    };
    for (int32_t version = 1; version <= 4; version++) {
        SCOPED_TRACE(version);
        const std::string bytes = qv_test::bytes_of_file(qv_test::source_path(
            "qvlib/qvtag/tests/testdata/hntagger_v" + std::to_string(version) + ".bin"));
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4), version);
        hntagger *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        const std::string got = answers(back);
        EXPECT_EQ(tagging(got), tagging(fresh));
        // Only the newest layout holds every part, so only there must the whole answer match, not
        // just the tagging.
        if (version == 4) {
            EXPECT_EQ(got, fresh);
        }
        rm_hntagger(back, 0);
    }
}

TEST_F(HntaggerFile, AbsentPartsWriteTheirMarkers)
{
    hntagger *t = init_hntagger();
    owned_ = t;
    t->dictionary = build_dic(dir_, stage_lexicon(), false);
    set_tkzo_hntagger(t, make_word_tokenizer());
    ASSERT_EQ(set_syntax_hntagger(t, dir_.write("syntax.txt", kSyntaxLines).c_str()), 1);
    dl_tab *lists = t->syntax_lists;
    t->syntax_lists = nullptr;   // one of the two tables alone is written as none
    const std::string bytes = bytes_of(t);
    // Taken while syntax_lists is still detached, so the expected answers come from the same state
    // that was written. The pointer is put back afterwards so that the tagger holds both tables
    // again when it is released.
    const std::string expected = answers(t);
    t->syntax_lists = lists;
    // After the dictionary: rule count 0, then the three absence markers.
    const std::string tail = bytes.substr(bytes.size() - 16);
    EXPECT_EQ(tail, qv_test::le32(0) + qv_test::le32(static_cast<int32_t>(QV_NONE)) +
                        qv_test::le32(static_cast<int32_t>(QV_NONE)) + qv_test::le32(static_cast<int32_t>(QV_NONE)));
    hntagger *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rule_count, 0);
    EXPECT_EQ(back->rule_fso, nullptr);
    EXPECT_EQ(back->lexical, nullptr);
    EXPECT_EQ(back->concepts, nullptr);
    EXPECT_EQ(back->sentence_tokenizer, nullptr);
    EXPECT_EQ(back->syntax_index, nullptr);
    EXPECT_EQ(answers(back), expected);
    rm_hntagger(back, 0);
}

TEST_F(HntaggerFile, EveryCutAndDamagedHeaderIsRefused)
{
    const std::string bytes = bytes_of(full_tagger());
    qv_test::ErrorRecorder errors;
    // Every cut in the record's own words at both ends, and cuts spread through the parts
    // between (whose readers refuse their own cuts in their tests).
    const size_t step = std::max<size_t>(1, bytes.size() / 400);
    // For a 4000-byte record the step is 10: cuts go one by one up to 64, then by tens, then one
    // by one again once past 3936. The full length is left out because that record is valid.
    for (size_t cut = 0; cut < bytes.size(); cut += cut < 64 || cut + 64 > bytes.size() ? 1 : step) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_back(bytes.substr(0, cut)), nullptr);
    }
    struct bad_case {
        size_t offset;
        int32_t value;
        const char *message;
    };
    // Versions 0 and 5 lie just outside the valid range of 1 to 4.
    const bad_case cases[] = {
        {0, 98237484, "Incorrect file type"},
        {4, 0, "Unknown version"},
        {4, 5, "Unknown version"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from an intact copy, so exactly one word is wrong and the message can
        // be tied to it.
        std::string damaged = bytes;
        damaged.replace(c.offset, 4, qv_test::le32(c.value));
        EXPECT_EQ(read_back(damaged), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST_F(HntaggerFile, ABadMarkerOrRuleCountIsRefused)
{
    hntagger *t = init_hntagger();
    owned_ = t;
    t->dictionary = build_dic(dir_, stage_lexicon(), false);
    set_tkzo_hntagger(t, make_word_tokenizer());
    const std::string bytes = bytes_of(t);
    qv_test::ErrorRecorder errors;
    // With no rules and no optional parts the record ends in four 32-bit words, the rule count
    // followed by three markers, so the count starts 16 bytes before the end.
    const size_t rules_at = bytes.size() - 16;
    // The count is tried negative and as 268435456, far more rules than the 12 bytes left after it
    // could hold. Then each of the three marker positions in turn gets a value that is not
    // accepted there.
    for (const auto &[offset, value] : {std::pair<size_t, int32_t>{rules_at, -1}, {rules_at, 1 << 28},
                                        {rules_at + 4, 7}, {rules_at + 8, 23873778}, {rules_at + 12, 2}}) {
        SCOPED_TRACE(offset);
        std::string damaged = bytes;
        damaged.replace(offset, 4, qv_test::le32(value));
        EXPECT_EQ(read_back(damaged), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(HntaggerFile, TheWriterSurvivesEveryFailingWrite)
{
    hntagger *t = full_tagger();
    // The lambda turns the writer's result into a boolean that is true only when it returns 1, so
    // a partial write must not be reported as success.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_hntagger(s, t) == 1; });
}

TEST_F(HntaggerFile, SavedFilesLoadAndBadFilesAreNamed)
{
    hntagger *t = full_tagger();
    // A fatal assertion in a helper only returns from that helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(expect_loaded_alike(t, "tagger.bin"));

    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("missing.bin");
    EXPECT_EQ(load_hntagger(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // Two extra words in front of a good record make the loader see 1 where the type belongs, so
    // the file is refused although a complete record follows.
    const std::string other = dir_.write("other.bin", qv_test::le32(1) + qv_test::le32(42) + bytes_of(t));
    EXPECT_EQ(load_hntagger(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + other + ".");
    // The parent directory does not exist, so opening fails before anything is written and
    // save_hntagger returns 0.
    EXPECT_EQ(save_hntagger(dir_.at("no/dir/t.bin").c_str(), t), 0);
    EXPECT_EQ(errors.last(), dir_.at("no/dir/t.bin") + ": cannot open file for writing\n");
}

}   // namespace
