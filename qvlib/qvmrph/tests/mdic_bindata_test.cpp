// Tests of the build data: round trips of the three layouts, the bytes of a record without
// its optional objects, the file loader, bad type and version words, every cut of a stored
// record, refused layouts and failing devices.
#include <gtest/gtest.h>

#include <string>

#include "mdic_bindata_test_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvmrph/mdic/mdic_bindata.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

using bindata_test::bindata_holder;
using bindata_test::german_parts;
using bindata_test::make_bindata;
using qv_test::ErrorRecorder;

// Fixture holding the one piece of state the tests share beyond a single record: the process-wide
// write time stamp, which decides the layout write_mdic_bindata produces. A test that sets it must
// put it back to 0, or later writes come out in an old layout.
class MdicBindataTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
    }
    // Repeats the reset made in the test bodies, because a failed ASSERT returns from a body at
    // once and would otherwise carry its date into the next test.
    void TearDown() override { set_qv_write_time_stamp(0); }

    // Gives the bytes of b in the layout in force on the given date; 0 stands for no date and
    // gives version 3. The stamp is back at 0 on return, so direct calls to the writer or to
    // save_mdic_bindata afterwards use the current layout.
    std::string written(const mdic_bindata *b, int32_t date)
    {
        set_qv_write_time_stamp(date);
        std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_mdic_bindata(f, b) == 1; });
        set_qv_write_time_stamp(0);
        return bytes;
    }
    // The caller owns the result and hands it to a bindata_holder; it is null when the bytes are
    // refused.
    static mdic_bindata *read_back(const std::string &bytes)
    {
        return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_mdic_bindata(f); });
    }

    // Holds the saved records and the text files make_bindata builds its classifiers from. Those
    // have fixed names, so a second make_bindata in the same test writes to the same paths.
    qv_test::ScratchDir dir_;
};

struct LayoutCase {
    int32_t date;
    int32_t version;
};
// The dates stand on both sides of each change of layout: 20050308 is the last day of version 1
// and 20050309 the first of version 2, 20051006 the last of version 2 and 20051007 the first of
// version 3.
const LayoutCase kLayouts[] = {
    {20041201, 1}, {20050308, 1}, {20050309, 2}, {20051006, 2}, {20051007, 3}, {20100101, 3}, {0, 3},
};

TEST_F(MdicBindataTest, EveryLayoutReadsBackWhatItHolds)
{
    bindata_holder full(make_bindata(german_parts(), dir_));
    ASSERT_NE(full.b, nullptr);
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.date);
        ErrorRecorder errors;
        const std::string bytes = written(full.b, c.date);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(MDIC_BINDATA_TYPE) + qv_test::le32(c.version));
        bindata_holder back(read_back(bytes));
        // Has to be an ASSERT, as the checks below read through back.b.
        ASSERT_NE(back.b, nullptr) << errors.last();
        EXPECT_EQ(errors.count(), 0u) << errors.last();
        ASSERT_NE(get_autref_mdic_bindata(back.b), nullptr);
        // The record holds one use of its automaton after reading, just as make_bindata counts
        // one, so that releasing the record releases the automaton too.
        EXPECT_EQ(get_autref_mdic_bindata(back.b)->count, 1u);
        EXPECT_EQ(get_autref_mdic_bindata(back.b)->nb_states, full.b->reference_words->nb_states);
        EXPECT_NE(get_case_semantic_mdic_bindata(back.b), nullptr);
        EXPECT_EQ(get_case_semantic_mdic_bindata(back.b)->case_type, CASE_STANDARD);
        EXPECT_NE(get_predef_compounds_mdic_bindata(back.b), nullptr);
        // Only version 3 has room for the prefix roots; versions 2 and 3 for the normaliser.
        EXPECT_EQ(get_prefix_roots_mdic_bindata(back.b) != nullptr, c.version == 3);
        EXPECT_EQ(get_normalizer_mdic_bindata(back.b) != nullptr, c.version >= 2);
        uint32_t size = 0;
        const char *codes = get_ref_codes_mdic_bindata(&size, back.b);
        // The size covers the three lines with their newlines and no closing zero: 7 + 8 + 10 = 25
        // bytes.
        EXPECT_EQ(std::string(codes, size), "0:N.SG\n2:N.GEN\n4aum:N.PL\n");
        // What was read writes the same bytes again under the same date.
        EXPECT_EQ(written(back.b, c.date), bytes);
    }
}

TEST_F(MdicBindataTest, ARecordWithoutOptionalObjectsWritesThreeZeroWords)
{
    bindata_test::bindata_parts parts = german_parts();
    parts.case_table = false;
    parts.compounds.clear();
    parts.prefix_roots.clear();
    parts.normalizer.clear();
    bindata_holder bare(make_bindata(parts, dir_));
    // The automaton is written on its own to learn its bytes and length, so the test depends on
    // the record's layout and not on the automaton's stored form.
    const std::string automaton =
        qv_test::bytes_written_by([&](FILE *f) { return write_at_l13(f, bare.b->reference_words) == 1; });
    const std::string codes = "0:N.SG\n2:N.GEN\n4aum:N.PL\n";
    // Three of the four optional objects are announced by words in front of the codes, where 0
    // means none. The fourth comes after the codes, and its absence is marked by
    // MDIC_BINDATA_ABSENT instead.
    const std::string want = qv_test::le32(MDIC_BINDATA_TYPE) + qv_test::le32(3) + automaton + qv_test::le32(0) +
                             qv_test::le32(0) + qv_test::le32(0) + qv_test::le32(static_cast<int32_t>(codes.size())) +
                             codes + qv_test::le32(MDIC_BINDATA_ABSENT);
    EXPECT_EQ(written(bare.b, 0), want);
    bindata_holder back(read_back(want));
    ASSERT_NE(back.b, nullptr);
    EXPECT_EQ(back.b->case_semantic, nullptr);
    EXPECT_EQ(back.b->predefined_compounds, nullptr);
    EXPECT_EQ(back.b->prefix_roots, nullptr);
    EXPECT_EQ(back.b->normalizer, nullptr);
}

TEST_F(MdicBindataTest, AnyNonZeroPresenceWordAnnouncesTheObject)
{
    bindata_holder full(make_bindata(german_parts(), dir_));
    std::string bytes = written(full.b, 0);
    const std::string automaton =
        qv_test::bytes_written_by([&](FILE *f) { return write_at_l13(f, full.b->reference_words) == 1; });
    // The case table's presence word follows the two head words (8 bytes) and the automaton. A
    // reader accepting only 1 or positive values would skip the table and take its first bytes for
    // the next field.
    bytes.replace(8 + automaton.size(), 4, qv_test::le32(-7));
    bindata_holder back(read_back(bytes));
    ASSERT_NE(back.b, nullptr);
    EXPECT_NE(back.b->case_semantic, nullptr);
}

// A case table the record cannot read fails the record, rather than the rest being read
// from inside the table.
TEST_F(MdicBindataTest, ACaseTableOfAnUnknownVersionFailsTheRecord)
{
    bindata_holder full(make_bindata(german_parts(), dir_));
    std::string bytes = written(full.b, 0);
    const std::string automaton =
        qv_test::bytes_written_by([&](FILE *f) { return write_at_l13(f, full.b->reference_words) == 1; });
    // The last 4 bytes step over the presence word, to the start of the table itself.
    const size_t table = 8 + automaton.size() + 4;
    // Proves the offset right before the following word, the table's version, is overwritten; a
    // wrong offset would damage something else and the test could pass for another reason.
    ASSERT_EQ(bytes.substr(table, 4), qv_test::le32(230983));
    bytes.replace(table + 4, 4, qv_test::le32(4));
    ErrorRecorder errors;
    bindata_holder back(read_back(bytes));
    EXPECT_EQ(back.b, nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unknown version.")) << errors.last();
}

TEST_F(MdicBindataTest, BadTypeAndVersionWordsAreRefused)
{
    bindata_holder full(make_bindata(german_parts(), dir_));
    const std::string bytes = written(full.b, 0);
    struct BadCase {
        std::string head;
        const char *message;
    };
    // The versions tried are the direct neighbours of the valid range 1 to 3, and a negative one.
    const BadCase cases[] = {
        {qv_test::le32(90532) + qv_test::le32(3), "Unknown file type"},
        {qv_test::le32(MDIC_BINDATA_TYPE) + qv_test::le32(0), "Unknown verison"},
        {qv_test::le32(MDIC_BINDATA_TYPE) + qv_test::le32(4), "Unknown verison"},
        {qv_test::le32(MDIC_BINDATA_TYPE) + qv_test::le32(-1), "Unknown verison"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.message);
        ErrorRecorder errors;
        // The body stays that of a good version 3 record, so only the replaced head can cause the
        // refusal.
        EXPECT_EQ(read_back(c.head + bytes.substr(8)), nullptr);
        EXPECT_EQ(errors.last(), c.message);
        EXPECT_EQ(errors.raised().front().code, 0u);
    }
}

TEST_F(MdicBindataTest, EveryCutOfAStoredRecordIsRefused)
{
    bindata_holder full(make_bindata(german_parts(), dir_));
    // One date for each layout: versions 1, 2 and 3 in this order.
    for (int32_t date : {20041201, 20050601, 0}) {
        SCOPED_TRACE(date);
        const std::string bytes = written(full.b, date);
        // Runs from no bytes at all to one byte short; the whole record is left out because it
        // must load.
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            SCOPED_TRACE(cut);
            ErrorRecorder errors;
            // Over memory: thousands of cuts through temporary files would be slow.
            FILE *in = fmemopen(const_cast<char *>(bytes.data()), cut, "rb");
            mdic_bindata *b = in != nullptr ? read_mdic_bindata(in) : nullptr;
            if (in != nullptr)
                p_fclose(in);
            EXPECT_EQ(b, nullptr);
            EXPECT_GT(errors.count(), 0u);
            // Null when the test passes; a cut accepted by mistake is released here and does not
            // leak as well.
            rm_mdic_bindata(b, 0);
        }
    }
}

TEST_F(MdicBindataTest, SavedFilesLoadAndOtherFilesGiveNullSilently)
{
    bindata_holder full(make_bindata(german_parts(), dir_));
    const std::string path = dir_.at("g.bindata");
    ASSERT_EQ(save_mdic_bindata(path.c_str(), full.b), 1);
    {
        bindata_holder back(load_mdic_bindata(path.c_str()));
        ASSERT_NE(back.b, nullptr);
        // Prefix roots exist only in version 3, so this also shows that saving without a date uses
        // the current layout.
        EXPECT_NE(back.b->prefix_roots, nullptr);
    }
    ErrorRecorder errors;
    EXPECT_EQ(load_mdic_bindata(dir_.at("missing.bindata").c_str()), nullptr);
    // The loader stays silent on a foreign first word, whereas read_mdic_bindata raises "Unknown
    // file type" for one.
    EXPECT_EQ(load_mdic_bindata(dir_.write("other", qv_test::le32(1) + qv_test::le32(90532)).c_str()), nullptr);
    EXPECT_EQ(load_mdic_bindata(dir_.write("empty", "").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
}

// Versions 1 and 2 have no presence words: a record without its case table or its compounds
// would be read back with the following bytes taken for them.
TEST_F(MdicBindataTest, OldLayoutsRefuseARecordTheyCannotHold)
{
    struct RefusedCase {
        bool case_table;
        bool compounds;
        bool words;
        int32_t date;
    };
    // Missing objects are tried under versions 1 and 2. Missing reference words are refused under
    // version 3 as well, since the automaton has no presence word in any layout.
    const RefusedCase cases[] = {
        {false, true, true, 20041201}, {true, false, true, 20041201}, {false, false, true, 20050601},
        {true, false, true, 20050601}, {true, true, false, 20041201}, {true, true, false, 0},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.date) + (c.case_table ? " case" : "") + (c.compounds ? " compounds" : "") +
                     (c.words ? " words" : ""));
        bindata_test::bindata_parts parts = german_parts();
        parts.case_table = c.case_table;
        if (!c.compounds)
            parts.compounds.clear();
        bindata_holder b(make_bindata(parts, dir_));
        if (!c.words) {
            // Gives back the use make_bindata took; the pointer is then cleared so that the holder
            // does not release the automaton again.
            rm_at_l13(b.b->reference_words, 0);
            b.b->reference_words = nullptr;
        }
        ErrorRecorder errors;
        set_qv_write_time_stamp(c.date);
        FILE *out = tmpfile();
        EXPECT_EQ(write_mdic_bindata(out, b.b), 0);
        // The refusal must come before the first byte is written, or the stream would be left with
        // the start of a broken record.
        EXPECT_EQ(qv_test::bytes_of_stream(out), "");
        fclose(out);
        set_qv_write_time_stamp(0);
        // Exactly one error, even for the case that lacks both the table and the compounds. The
        // ASSERT also guards front() below.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised().front().code, 0u);
    }
    // The current layout holds such a record.
    bindata_test::bindata_parts parts = german_parts();
    parts.case_table = false;
    parts.compounds.clear();
    bindata_holder b(make_bindata(parts, dir_));
    EXPECT_NE(written(b.b, 0), "");
}

TEST_F(MdicBindataTest, TheWriterSurvivesEveryFailingWrite)
{
    bindata_holder full(make_bindata(german_parts(), dir_));
    // Version 1 stores neither prefix roots nor normaliser and version 3 stores both, so the
    // failures reach the writes of each object.
    for (int32_t date : {20041201, 0}) {
        SCOPED_TRACE(date);
        // Set around the whole loop, so that each attempt writes the same layout.
        set_qv_write_time_stamp(date);
        qv_test::run_write_failure_loop([&](FILE *s) { return write_mdic_bindata(s, full.b) == 1; });
        set_qv_write_time_stamp(0);
    }
}

TEST_F(MdicBindataTest, UsesAndOwnersDecideTheRelease)
{
    // Kept in a plain pointer: the test makes the last release itself, and a bindata_holder would
    // release the record a second time.
    mdic_bindata *b = make_bindata(german_parts(), dir_);
    b->owner = 7;
    b->count = 2;
    rm_mdic_bindata(b, 0);   // another owner: nothing
    EXPECT_EQ(b->count, 2u);
    rm_mdic_bindata(b, 7);
    EXPECT_EQ(b->count, 1u);
    b->owner = 0;            // the sub-objects were made with owner 0
    rm_mdic_bindata(b, 0);   // freed; the sanitizers see a leak otherwise
}

}  // namespace
