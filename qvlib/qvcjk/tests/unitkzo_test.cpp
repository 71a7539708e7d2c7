// The UTF-8 character tokenizer: one token per character, malformed bytes one byte each and
// never past the text, its body on an empty shell, its writers on a failing device and the
// release rule of both levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/unitok_support.h"
#include "qvcjk/unitkzo/unitkzo.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using strings = std::vector<std::string>;
using unitok_support::cut;
using unitok_support::CutCase;
using qv_test::le32;

// Gives each test a new shell around a new record. The shell holds the record's one use, so
// TearDown releases the shell alone, under the owner stored in it.
class UnitkzoTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void SetUp() override
    {
        tk_ = unitkzo_to_tokenizer_o(init_unitkzo());
        ASSERT_NE(tk_, nullptr);
    }
    void TearDown() override { rm_tokenizer_o(tk_, tk_->owner); }

    tokenizer_o *tk_ = nullptr;
};

// Offsets count bytes and the end is inclusive: after a two-byte character at 0-1, a four-byte one
// is 2-5. The literal before "a" is split because a hex escape takes in every hex digit that
// follows, and "a" is one.
const CutCase kCuts[] = {
    {"ideographs", "\xE4\xB8\xAD\xE6\x96\x87", {"0-2:\xE4\xB8\xAD", "3-5:\xE6\x96\x87"}},
    {"ASCII is one character a byte", "a b", {"0-0:a", "1-1: ", "2-2:b"}},
    {"three bytes led by 0xEF", "\xEF\xBC\xA1", {"0-2:\xEF\xBC\xA1"}},
    {"two and four bytes", "\xC3\xA9\xF0\x9F\x98\x80", {"0-1:\xC3\xA9", "2-5:\xF0\x9F\x98\x80"}},
    {"continuation bytes", "\x80\xBF" "a", {"0-0:\x80", "1-1:\xBF", "2-2:a"}},
    {"0xF8 to 0xFF", "\xF8\xFC\xFF", {"0-0:\xF8", "1-1:\xFC", "2-2:\xFF"}},
    {"a three-byte lead at the end", "a\xE4\xB8", {"0-0:a", "1-2:\xE4\xB8"}},
    {"a four-byte lead at the end", "\xF0", {"0-0:\xF0"}},
    {"empty", "", {}},
};

TEST_F(UnitkzoTest, GivesEveryCharacterAloneAndEveryBadByteAsOneByte)
{
    // One recorder spans the whole table, so an error raised by any row shows in the count after
    // the loop.
    qv_test::ErrorRecorder errors;
    for (const CutCase &c : kCuts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut(tk_, c.text), c.want);
    }
    EXPECT_EQ(errors.count(), 0u);   // a malformed text never stops the caller
}

TEST(UnitkzoLength, NeverTakesMoreThanTheTextHolds)
{
    // A four-byte character, then more text that it must not take.
    const unsigned char lead[] = {0xF0, 0x9F, 0x98, 0x80, 'a', 'b'};
    // Indexed by the bytes remaining. The lead 0xF0 asks for four, so 0 to 3 remaining give that
    // same number, and 5 or 6 still give 4, leaving 'a' and 'b' for later calls.
    const uint32_t want[] = {0, 1, 2, 3, 4, 4, 4};
    for (size_t remaining = 0; remaining <= sizeof lead; remaining++)
        EXPECT_EQ(utf8_char_length_unitkzo(lead, remaining), want[remaining]) << remaining;
    const unsigned char cut_text[] = {0xE4, 0xB8, 0};
    // This form gets no length and has to stop at the terminator: 0xE4 asks for three bytes, but
    // the zero after 0xB8 limits it to 2.
    EXPECT_EQ(utf8_char_length_in_text_unitkzo(cut_text), 2u);
}

TEST_F(UnitkzoTest, GivesNothingWithoutTextAndOffersNoCase)
{
    token *t = getToken_tokenizer_o(tk_);
    EXPECT_EQ(first_token_tokenizer_o(tk_, t, nullptr), nullptr);
    EXPECT_EQ(next_token_tokenizer_o(tk_, t, nullptr), nullptr);
    // With no case to set, the slot hands back the token it was given, so a caller can go on with
    // the result.
    EXPECT_EQ(tk_->slots.set_case_type(tk_, t), t);
    EXPECT_EQ(tk_->slots.caseSemantic(tk_), nullptr);
    EXPECT_EQ(tk_->slots.casemapping(tk_), nullptr);
    token *copy = getToken_tokenizer_o(tk_);
    ASSERT_NE(first_token_tokenizer_o(tk_, t, "\xE4\xB8\xAD"), nullptr);
    // The destination comes before the source.
    cpToken_tokenizer_o(tk_, copy, t);
    EXPECT_EQ(unitok_support::describe(copy), "0-2:\xE4\xB8\xAD");
    // Tokens are released through the tokenizer, so both go before TearDown releases it.
    rmToken_tokenizer_o(tk_, copy, copy->owner);
    rmToken_tokenizer_o(tk_, t, t->owner);
}

TEST_F(UnitkzoTest, ItsBodyReadsBackOnAnEmptyShell)
{
    const std::string bytes = qv_test::bytes_written_by([this](FILE *f) { return write_tokenizer_o(tk_, f) == 1; });
    // Sixteen bytes: the tag three times, then version 1. A general reader uses up the first tag
    // to choose the kind, which is why the shell below is given the bytes from offset 4.
    EXPECT_EQ(bytes, le32(30922345) + le32(30922345) + le32(30922345) + le32(1));
    // Neither general reader takes the kind: it is read on a shell of its own.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bytes, [](FILE *f) { return universal_read_tokenizer_o(f); }), nullptr);
    EXPECT_TRUE(errors.any_contains("Unknown tokenizer type."));
    tokenizer_o *shell = init_tokenizer_o_unitkzo();
    EXPECT_NE(qv_test::read_from_bytes(bytes.substr(4), [shell](FILE *f) { return read_tokenizer_o_unitkzo(shell, f); }),
              nullptr);
    ASSERT_NE(get_unitkzo(shell), nullptr);
    // The shell is the only holder of the record it has just read.
    EXPECT_EQ(get_unitkzo(shell)->count, 1);
    EXPECT_EQ(cut(shell, "a\xE4\xB8\xAD"), strings({"0-0:a", "1-3:\xE4\xB8\xAD"}));
    rm_tokenizer_o(shell, shell->owner);
}

TEST_F(UnitkzoTest, RefusesABadTypeOrVersionAndEveryCut)
{
    struct Bad {
        std::string body;   // what the read slot reads
        const char *error;
    };
    // A body is tag, tag, version. The first three rows spoil one field each, and the last two end
    // early: a number that is not there is reported as 0, so an empty body fails on its type and a
    // body of two tags on its version.
    const Bad bad[] = {
        {le32(30922345) + le32(12) + le32(1), "Incorrect file type (12)\n"},
        {le32(30922345) + le32(30922345) + le32(3), "Unknown version (3)\n"},
        {le32(58886189) + le32(30922345) + le32(1), "Incorrect file type (58886189)\n"},
        {"", "Incorrect file type (0)\n"},
        {le32(30922345) + le32(30922345), "Unknown version (0)\n"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.error);
        qv_test::ErrorRecorder errors;
        tokenizer_o *shell = init_tokenizer_o_unitkzo();
        EXPECT_EQ(qv_test::read_from_bytes(b.body, [shell](FILE *f) { return read_tokenizer_o_unitkzo(shell, f); }),
                  nullptr);
        EXPECT_EQ(errors.last(), b.error);
        // A refused read returns null but leaves the shell with the caller, who still has to
        // release it.
        rm_tokenizer_o(shell, shell->owner);
    }
}

TEST_F(UnitkzoTest, TheWriterSurvivesEveryFailingWrite)
{
    qv_test::run_write_failure_loop([this](FILE *f) { return write_tokenizer_o(tk_, f) == 1; });
    tokenizer_o *empty = init_tokenizer_o_unitkzo();
    // A shell without a record must not write even its tag, or a file would hold a header with no
    // body behind it.
    EXPECT_EQ(qv_test::bytes_written_by([empty](FILE *f) { return write_tokenizer_o(empty, f) == 1; }), "");
    rm_tokenizer_o(empty, empty->owner);
}

TEST_F(UnitkzoTest, OnlyTheOwnerReleasesAndTheLastUseFreesBothLevels)
{
    unitkzo *record = init_unitkzo();
    tokenizer_o *tk = unitkzo_to_tokenizer_o(record);
    EXPECT_EQ(record->count, 1);
    add_count_tokenizer_o(tk);
    add_count_tokenizer_o(tk);
    // The count is 2 here, since the shell started at 0 and was added to twice.
    rm_tokenizer_o(tk, 4);   // another owner: nothing
    EXPECT_EQ(tk->count, 2);
    rm_tokenizer_o(tk, tk->owner);
    // The owner's release above took the count from 2 to 1. This one names another owner and must
    // leave it at 1.
    rm_tokenizer_o(tk, 4);
    EXPECT_EQ(tk->count, 1);
    EXPECT_EQ(cut(tk, "ab"), strings({"0-0:a", "1-1:b"}));
    // Raises the record to 2, so it outlives the shell and its count can be read after the shell
    // is gone.
    record->count++;                 // held elsewhere as well
    rm_tokenizer_o(tk, tk->owner);   // the shell goes; the record loses its use
    EXPECT_EQ(record->count, 1);
    rm_unitkzo(record, 4);
    EXPECT_EQ(record->count, 1);
    // The last use, given up under the right owner, frees the record.
    rm_unitkzo(record, record->owner);
}

}  // namespace
