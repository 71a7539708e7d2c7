// The text-and-index combination: entries reached by word, its file form and its shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/itext_o.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/tests/text_store_support.h"

namespace {

// Builds a compressed text of three entries and a word index over its bit positions, joins them
// into one object, and checks look-ups, the file form, refusals and use counts. SetUp compresses
// first, because the index rows need the bit positions that compression yields; TearDown releases
// the joined object. entries_of goes from a word to positions and from positions to text, and
// expect_entries compares the result with this table, so a combination read back from bytes is
// held to the same answers as the built one. The on-file switch is turned on only in child
// processes.
const std::vector<std::string> kEntries = {"glad|(adj)|happy|joyful", "happy|(adj)|glad", "joyful|(adj)|glad"};

class TiComboTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        set_no_dicnum_trace(1);   // the automaton builder's progress lines
    }
    void SetUp() override
    {
        const thsrs_test::entry_text e = thsrs_test::make_entry_text(kEntries);
        // The positions come back in entry order and count bits of the coded text, not bytes as
        // the offsets in e do. The index must carry these, since the text is read at them.
        hf_text *text = thsrs_test::compress_entries(dir, e, &bits);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(bits.size(), 3u);
        // glad is in all three entries, happy and joyful in two.
        const std::string source = "glad|" + std::to_string(bits[0]) + "\nglad|" + std::to_string(bits[1]) +
                                   "\nglad|" + std::to_string(bits[2]) + "\nhappy|" + std::to_string(bits[0]) +
                                   "\nhappy|" + std::to_string(bits[1]) + "\njoyful|" + std::to_string(bits[0]) +
                                   "\njoyful|" + std::to_string(bits[2]) + "\n";
        // Seven rows of word and position, grouped by word with positions in entry order, which is
        // also the order of the expected lists: glad gives entries 0, 1 and 2.
        const std::string path = dir.write("words.txt", source);
        index_pf *index = file_multiple_to_index_pf(path.c_str(), '|', dir.path().c_str());
        ASSERT_NE(index, nullptr);
        combined = text_o_and_index_o_to_itext_o(hf_text_to_text_o(text), index_pf_to_index_o(index));
        ASSERT_NE(combined, nullptr);
    }
    void TearDown() override { rm_itext_o(combined); }

    // Each entry of word, read through the combination up to its length.
    static std::vector<std::string> entries_of(itext_o *t, const char *word)
    {
        dl_tab *found = init_dl_tab(2);
        d_string *out = init_d_string(8);
        std::vector<std::string> entries;
        const uint32_t n = positions_itext_o(t, found, word);
        EXPECT_EQ(nb_positions_itext_o(t, word), n);
        for (uint32_t i = 0; i < n; i++) {
            // 200 is more than the whole text of 59 bytes, so a read can run on into later
            // entries. The second position of happy, for example, can give its entry, a newline
            // and the joyful entry; the cut at the first newline leaves one.
            const uint32_t got = get_ds_at_pos_itext_o(t, out, static_cast<uint32_t>(get_at_dl_tab(found, i)), 200);
            std::string s(get_buff_d_string(out), got);
            entries.push_back(s.substr(0, s.find('\n')));
        }
        free_d_string(out);
        free_dl_tab(found);
        return entries;
    }
    static void expect_entries(itext_o *t)
    {
        EXPECT_EQ(entries_of(t, "glad"), kEntries);
        EXPECT_EQ(entries_of(t, "happy"), (std::vector<std::string>{kEntries[0], kEntries[1]}));
        EXPECT_EQ(entries_of(t, "joyful"), (std::vector<std::string>{kEntries[0], kEntries[2]}));
        EXPECT_EQ(entries_of(t, "sad"), std::vector<std::string>{});
    }
    std::string form() const
    {
        return thsrs_test::bytes_written([&](FILE *f) { return write_itext_o(f, combined) == 1; });
    }

    qv_test::ScratchDir dir;
    std::vector<uint32_t> bits;
    // Null until the last step of SetUp. TearDown runs even after a failed assertion in SetUp and
    // then passes on this null.
    itext_o *combined = nullptr;
};

TEST_F(TiComboTest, WordsReachTheirEntries)
{
    EXPECT_EQ(combined->kind, ITEXT_O_T_I_COMBO);
    expect_entries(combined);
}

TEST_F(TiComboTest, WrittenAndReadBackAnswersAlike)
{
    const std::string bytes = form();
    // The fields checked below start at bytes 0, 4, 8 and 12 and take four bytes each, so the form
    // must reach byte 16 before they are read.
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data()), static_cast<int32_t>(ITEXT_O_T_I_COMBO));   // the tag twice
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4), static_cast<int32_t>(ITEXT_O_T_I_COMBO));
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 8), T_I_COMBO_VERSION);
    EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 12), static_cast<int32_t>(TEXT_O_HF_TEXT));
    FILE *in = thsrs_test::stream_of(bytes);
    itext_o *read = read_itext_o(in);
    p_fclose(in);
    ASSERT_NE(read, nullptr);
    expect_entries(read);
    rm_itext_o(read);
}

TEST_F(TiComboTest, TheWriterSurvivesEveryFailingWrite)
{
    qv_test::run_write_failure_loop([&](FILE *s) { return write_itext_o(s, combined) == 1; });
}

TEST_F(TiComboTest, DamagedFormsAreRefusedWithTheirMessage)
{
    const std::string bytes = form();
    struct Case {
        // Byte offset of a four-byte field in the written form: 0 and 4 are the two tags, 8 the
        // version, 12 the kind of the text.
        size_t at;
        int32_t value;
        const char *message;
    };
    const Case cases[] = {
        {0, 5, "Unknown object type."},
        {4, 5, "Unknown type."},
        {8, 2, "Incorrect version."},
        {12, 4, "Unknown object type: the link between read_fsobject andfso->read might be missing. You should probably "
                "update thefunction read_fsobject"},
    };
    for (const Case &c : cases) {
        std::string bad = bytes;
        write_int32_t_to_buffer(bad.data() + c.at, c.value);
        qv_test::ErrorRecorder errors;
        FILE *in = thsrs_test::stream_of(bad);
        EXPECT_EQ(read_itext_o(in), nullptr);
        p_fclose(in);
        EXPECT_EQ(errors.last(), c.message);
    }
    // Lengths 0, 3, 6 and so on, all short of the full form. A step of 3 against four-byte fields
    // makes cuts fall inside fields as well as between them.
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        qv_test::ErrorRecorder errors;
        FILE *in = thsrs_test::stream_of(bytes.substr(0, cut));
        itext_o *read = read_itext_o(in);
        EXPECT_EQ(read, nullptr) << cut;
        rm_itext_o(read);
        p_fclose(in);
    }
}

TEST_F(TiComboTest, UsesAreCountedAndTheImageIsRefused)
{
    t_i_combo *combo = static_cast<t_i_combo *>(combined->object);
    EXPECT_EQ(combo->count, 1);
    EXPECT_EQ(combo->text->count, 1);
    EXPECT_EQ(combo->index->count, 1);
    // Wraps the same combination in another shell, which raises its count from 1 to 2. Removing
    // that shell takes the count back to 1 and leaves the text and index in place for the first.
    itext_o *second = t_i_combo_to_itext_o(combo);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(combo->count, 2);
    rm_itext_o(second);   // frees the second shell only
    EXPECT_EQ(combo->count, 1);
    expect_entries(combined);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(serialize_to_file_itext_o(nullptr, combined), 0);
    EXPECT_EQ(errors.last(), "NOT IMPLEMENTED");
}

TEST_F(TiComboTest, AJoiningRefusedForMemoryLeavesTheUsesAsTheyWere)
{
    // The text and index of the fixture are held once each; a refused joining must leave
    // them so, and a joining made must hold one more use of each.
    t_i_combo *combo = static_cast<t_i_combo *>(combined->object);
    bool completed = false;
    // Round nth refuses the nth allocation. If joining took two, rounds 1 and 2 would return null
    // and round 3 would succeed with nothing refused, which ends the loop.
    for (uint64_t nth = 1; nth < 10 && !completed; nth++) {
        itext_o *joined = nullptr;
        bool failed = false;
        {
            // The guard lives only in this block, so the checks and the release below allocate
            // normally; failed() has to be read before it goes.
            qv_test::FailNthAllocation failing(nth);
            joined = text_o_and_index_o_to_itext_o(combo->text, combo->index);
            failed = failing.failed();
        }
        SCOPED_TRACE(nth);
        if (joined == nullptr) {
            EXPECT_TRUE(failed);
            EXPECT_EQ(combo->text->count, 1);
            EXPECT_EQ(combo->index->count, 1);
            continue;
        }
        EXPECT_EQ(combo->text->count, 2);
        EXPECT_EQ(combo->index->count, 2);
        rm_itext_o(joined);
        EXPECT_EQ(combo->text->count, 1);
        EXPECT_EQ(combo->index->count, 1);
        // A joining that succeeds although an allocation was refused does not end the loop, since
        // a later allocation may still be untried.
        completed = !failed;
    }
    EXPECT_TRUE(completed);
    expect_entries(combined);
}

}   // namespace

namespace {

// A child turns the on-file switch on (nothing turns it off): a combination whose index is
// damaged gives the stream back to its caller, who closes it once.
TEST_F(TiComboTest, AFailedReadLeavesTheStreamToItsCallerWithTheTextOnFile)
{
    std::string bytes = form();
    const size_t index_tag = bytes.size() - 1;   // damage the index's last table
    bytes.resize(index_tag);
    EXPECT_EXIT(
        {
            set_hf_text_onfile();
            qv_test::ErrorRecorder errors;
            FILE *in = thsrs_test::stream_of(bytes);
            itext_o *read = read_itext_o(in);
            const bool refused = read == nullptr;
            p_fclose(in);   // still the caller's
            _exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    std::string whole = form();
    // Expectations that fail in the child are not counted in this process, so the child folds
    // HasFailure into its exit status: 0 only if the read succeeded and the answers matched.
    EXPECT_EXIT(
        {
            set_hf_text_onfile();
            FILE *in = thsrs_test::stream_of(whole);
            itext_o *read = read_itext_o(in);   // takes the stream
            bool same = read != nullptr;
            if (same)
                expect_entries(read);
            rm_itext_o(read);
            _exit(same && !testing::Test::HasFailure() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}   // namespace
