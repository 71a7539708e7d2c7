// The Unicode sentence tokenizer: sentences cut at final marks, with and without the marks,
// a full stop that ends a sentence only before a space or line end, the cut of a long run,
// and the record's file form with its segmenter (a Chinese dictionary kind), refused when damaged.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/tests/u_segmenter_test_support.h"
#include "qvcjk/u_sentence_tkzo.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

// One sentence as the walk reports it. start and end count UTF-16 units from the start of the
// text, and end is the last unit kept, not the one after it. An empty sentence therefore ends one
// before it starts: "!a" without marks begins with 0 and -1.
struct sentence {
    std::u16string text;
    int32_t start;
    int32_t end;
    bool operator==(const sentence &) const = default;
};

// GoogleTest calls this for a failed comparison. A char stream has no output for UTF-16 strings,
// so the length and positions are shown instead of the text.
void PrintTo(const sentence &s, std::ostream *out)
{
    *out << "{" << s.text.size() << " units, " << s.start << "-" << s.end << "}";
}

// The four pairs of first and next functions under test. The first two take the sentence
// tokenizer; the last two are given null in its place and must cut alike.
enum class walk { plain, with_marks, plain_over_segmenter, with_marks_over_segmenter };

// Walks the whole text with one pair of functions and returns copies of what it found. The same
// token goes into each call, so its text and positions are copied out before the next step.
std::vector<sentence> sentences_of(const std::u16string &text, walk how)
{
    u_sentence_tkzo *tokenizer = build_u_sentence_tkzo(nullptr);
    u_sentence_token *token = get_token_u_sentence_tkzo(tokenizer);
    // The functions get no length: the zero unit that c_str() guarantees marks the end of the
    // text.
    const uint16_t *units = reinterpret_cast<const uint16_t *>(text.c_str());
    auto first = [&]() -> u_sentence_token * {
        switch (how) {
        case walk::plain: return first_token_u_sentence_tkzo(token, units, tokenizer);
        case walk::with_marks: return first_token_u_sentence_tkzo_with_separator(token, units, tokenizer);
        case walk::plain_over_segmenter: return first_u_sentence_token(token, units, nullptr);
        default: return first_u_sentence_token_with_separator(token, units, nullptr);
        }
    };
    auto next = [&]() -> u_sentence_token * {
        switch (how) {
        case walk::plain: return next_token_u_sentence_tkzo(token, units, tokenizer);
        case walk::with_marks: return next_token_u_sentence_tkzo_with_separator(token, units, tokenizer);
        case walk::plain_over_segmenter: return next_u_sentence_token(token, units, nullptr);
        default: return next_u_sentence_token_with_separator(token, units, nullptr);
        }
    };
    std::vector<sentence> found;
    // The bound makes a walk that never reaches null end as a failed comparison instead of a hang.
    for (u_sentence_token *t = first(); t != nullptr && found.size() < 100000; t = next())
        found.push_back({reinterpret_cast<const char16_t *>(get_buff_u_sentence_token(t)),
                         get_start_u_sentence_token(t), get_end_u_sentence_token(t)});
    // The token goes first, because its release still takes the tokenizer.
    rm_token_u_sentence_tkzo(token, tokenizer, 0);
    rm_u_sentence_tkzo(tokenizer, 0);
    return found;
}

// One row of the cutting table: keep_marks chooses the functions that leave the final mark in the
// sentence, and want lists the sentences in text order.
struct cut_case {
    const char *name;
    std::u16string text;
    bool keep_marks;
    std::vector<sentence> want;
};

// In "Hi! You." the mark is unit 2, so the next sentence starts at 3 with the blank: an
// exclamation mark does not take the blank behind it. A full stop does: "A. B" continues at 3, and
// with marks kept the first sentence is "A. ", 0 to 2. The small stop U+FE52 cuts without taking
// the blank, hence " z" at 8 to 9. The stop that closes "You." has no blank behind it and stays in
// the text even when marks are left out.
const cut_case kCuts[] = {
    {"marks left out, the last stop kept before the end", u"Hi! You.", false, {{u"Hi", 0, 1}, {u" You.", 3, 7}}},
    {"marks kept", u"Hi! You.", true, {{u"Hi!", 0, 2}, {u" You.", 3, 7}}},
    {"a stop and its space kept", u"A. B", true, {{u"A. ", 0, 2}, {u"B", 3, 3}}},
    {"a stop and its space left out", u"A. B", false, {{u"A", 0, 0}, {u"B", 3, 3}}},
    {"a decimal point", u"Pi is 3.14 today. Yes", false, {{u"Pi is 3.14 today", 0, 15}, {u"Yes", 18, 20}}},
    {"a stop before a letter", u"a.b", false, {{u"a.b", 0, 2}}},
    {"a stop before a line feed", u"x.\ny", false, {{u"x", 0, 0}, {u"y", 3, 3}}},
    {"a stop before an ideographic space", u"x.\u3000y", true, {{u"x.\u3000", 0, 2}, {u"y", 3, 3}}},
    {"a full-width stop", u"x\uFF0E y", false, {{u"x", 0, 0}, {u"y", 3, 3}}},
    {"the CJK marks", u"\u65E5\u3002\u4E2D\uFF01\u97D3\uFF1F\u6587\uFE52 z", false,
     {{u"\u65E5", 0, 0}, {u"\u4E2D", 2, 2}, {u"\u97D3", 4, 4}, {u"\u6587", 6, 6}, {u" z", 8, 9}}},
    {"a question mark", u"Why?No", false, {{u"Why", 0, 2}, {u"No", 4, 5}}},
    {"a sentence of a mark alone", u"!a", false, {{u"", 0, -1}, {u"a", 1, 1}}},
    {"an empty text", u"", false, {}},
    {"an empty text with marks", u"", true, {}},
};

TEST(USentenceTkzo, CutsSentencesAtTheirFinalMarks)
{
    for (const cut_case &c : kCuts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sentences_of(c.text, c.keep_marks ? walk::with_marks : walk::plain), c.want);
        // The same row through the functions without a tokenizer: both routes share one expected
        // list.
        EXPECT_EQ(sentences_of(c.text, c.keep_marks ? walk::with_marks_over_segmenter : walk::plain_over_segmenter),
                  c.want);
    }
}

// A run without a final mark is cut once the limit is reached, and no unit is lost or repeated at
// the cut.
TEST(USentenceTkzo, ALongRunIsCutAfterTenThousandUnits)
{
    // With the limit at 10000, the run of 10005 letters gives units 0 to 9999, then the five left
    // at 10000 to 10004. The mark is unit 10005 and "b" is 10006, in both walks.
    const std::u16string text = std::u16string(U_SENTENCE_MAX_UNITS + 5, u'a') + u"!b";
    for (walk how : {walk::plain, walk::with_marks}) {
        const std::vector<sentence> found = sentences_of(text, how);
        ASSERT_EQ(found.size(), 3u);
        EXPECT_EQ(found[0].text.size(), U_SENTENCE_MAX_UNITS);
        EXPECT_EQ(found[0].start, 0);
        EXPECT_EQ(found[0].end, 9999);
        EXPECT_EQ(found[1].start, 10000);   // the next sentence begins at the following unit
        EXPECT_EQ(found[1].text, how == walk::plain ? u"aaaaa" : u"aaaaa!");
        EXPECT_EQ(found[2], (sentence{u"b", 10006, 10006}));
    }
}

// A release counts only when the caller's owner number equals the token's.
TEST(USentenceTkzo, ATokenReleasedByAnotherOwnerStays)
{
    u_sentence_token *token = init_u_sentence_token();
    ASSERT_NE(token, nullptr);
    token->owner = 7;
    rm_u_sentence_token(token, 0);   // not the owner: nothing happens
    // With two uses, a release by the right owner gives back one and the token lives on with a
    // count of 1.
    token->count = 2;
    free_tkz_u_sentence_token(token, 7);
    EXPECT_EQ(token->count, 1);
    rm_u_sentence_token(token, 7);   // freed: the sanitizer sees any leak or double free
}

// ---------------------------------------------------------------- files

class USentenceTkzoFile : public testing::Test {
  protected:
    // The kinds have to be registered before a record is read, since its segmenter is looked up by
    // the tag in the file.
    static void SetUpTestSuite() { ASSERT_TRUE(u_segmenter_test::register_segmenter_kinds()); }

    // The segmenter arrives with a use count of 0 and the tokenizer takes the first use, so
    // releasing the tokenizer is all a test has to do. A tag that make_segmenter does not serve
    // gives null, and so a tokenizer without a segmenter.
    static u_sentence_tkzo *build_with(uint32_t tag)
    {
        u_tokenizer_o *segmenter = u_segmenter_test::make_segmenter(tag);
        return build_u_sentence_tkzo(segmenter);   // its use: the tokenizer releases it
    }
    static std::string bytes_of(const u_sentence_tkzo *tokenizer)
    {
        return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_u_sentence_tkzo(f, tokenizer), 1); });
    }
    // Reads one record from memory. The stream is closed whether or not the record was accepted;
    // the caller owns the tokenizer, or gets null for a refused record.
    static u_sentence_tkzo *read_bytes(const std::string &bytes)
    {
        FILE *in = qv_test::stream_of(bytes);
        u_sentence_tkzo *tokenizer = read_u_sentence_tkzo(in);
        p_fclose(in);
        return tokenizer;
    }
};

// The record is three 32-bit words (file type, version 2, the segmenter's kind tag) followed by
// the segmenter's own bytes.
TEST_F(USentenceTkzoFile, WritesItsLayoutAndReadsItBack)
{
    for (uint32_t tag : {U_SEGMENTER_CHINESE}) {
        u_sentence_tkzo *tokenizer = build_with(tag);
        ASSERT_NE(tokenizer, nullptr);
        EXPECT_EQ(tokenizer->segmenter->count, 1);
        const std::string bytes = bytes_of(tokenizer);
        u_tokenizer_o *held = tokenizer->segmenter;
        // The segmenter writes itself alone here, so the test can build the expected record
        // without knowing the layout of the body.
        const std::string body = qv_test::bytes_written_by([&](FILE *f) { return held->slots.write(f, held); });
        EXPECT_EQ(bytes, qv_test::le32(3245044) + qv_test::le32(2) + qv_test::le32(static_cast<int32_t>(tag)) + body);
        u_sentence_tkzo *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->segmenter, nullptr);
        EXPECT_EQ(back->segmenter->type, static_cast<int32_t>(tag));
        EXPECT_EQ(back->segmenter->count, 1);
        // Comparing the cut shows that the dictionary came back, not just the kind. Each ideograph
        // is an entry of its own in the test dictionary, so the last two come out as separate
        // words, and the blank in the text gives no word.
        EXPECT_EQ(u_segmenter_test::words_cut(back->segmenter, u"ab 12\u65E5\u672C"), u"ab 12 \u65E5 \u672C");
        rm_u_sentence_tkzo(back, 0);
        rm_u_sentence_tkzo(tokenizer, 0);
    }
}

// In version 1 the body follows the version word directly. With no tag to go by, the reader has to
// take it as a Japanese segmenter.
TEST_F(USentenceTkzoFile, VersionOneHoldsAJapaneseSegmenterWithoutItsKind)
{
    j_mdic *d = j_mdic_test::make_j_mdic({{u"\u65E5\u672C", u"n"}});
    ASSERT_NE(d, nullptr);
    u_tokenizer_o *japanese = jmdic_to_u_tokenizer_o(d);
    ASSERT_NE(japanese, nullptr);
    const std::string body = qv_test::bytes_written_by([&](FILE *f) { return japanese->slots.write(f, japanese); });
    // Only its bytes were needed; the record below is put together by hand from them.
    japanese->slots.rm(japanese, 0);
    u_sentence_tkzo *back = read_bytes(qv_test::le32(3245044) + qv_test::le32(1) + body);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->segmenter, nullptr);
    EXPECT_EQ(back->segmenter->type, static_cast<int32_t>(U_SEGMENTER_JAPANESE));
    // Here the two ideographs are one dictionary entry and stay one word, unlike in the Chinese
    // test above.
    EXPECT_EQ(u_segmenter_test::words_cut(back->segmenter, u"x1\u65E5\u672C"), u"x1 \u65E5\u672C");
    rm_u_sentence_tkzo(back, 0);
}

// Without a segmenter, 100000000 stands where the kind tag would be and no body follows, so the
// whole record is 12 bytes.
TEST_F(USentenceTkzoFile, ATokenizerWithoutSegmenterReadsBackWithout)
{
    u_sentence_tkzo *tokenizer = build_u_sentence_tkzo(nullptr);
    const std::string bytes = bytes_of(tokenizer);
    EXPECT_EQ(bytes, qv_test::le32(3245044) + qv_test::le32(2) + qv_test::le32(100000000));
    u_sentence_tkzo *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->segmenter, nullptr);
    rm_u_sentence_tkzo(back, 0);
    rm_u_sentence_tkzo(tokenizer, 0);
}

// A tokenizer can be built over a Korean segmenter, but not written. The writer checks the kind
// before its first byte, so the stream is still at position 0 after the refusal.
TEST_F(USentenceTkzoFile, ASegmenterTheReaderCannotTakeIsNotWritten)
{
    qv_test::ErrorRecorder errors;
    u_tokenizer_o *korean = k_utkzo_support::tokenizer_of(false);
    ASSERT_NE(korean, nullptr);
    u_sentence_tkzo *tokenizer = build_u_sentence_tkzo(korean);
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(write_u_sentence_tkzo(out, tokenizer), 0);
    EXPECT_EQ(errors.last(), "utkzo type not supported.\n");
    EXPECT_EQ(ftell(out), 0);
    p_fclose(out);
    rm_u_sentence_tkzo(tokenizer, 0);
}

// A word that is missing gets the same message as one with a wrong value: an empty stream reads as
// a wrong type, and a record ending after its type as an unknown version.
TEST_F(USentenceTkzoFile, DamagedRecordsAreRefusedWithTheirMessage)
{
    struct bad_case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    const std::string head = qv_test::le32(3245044);
    const bad_case cases[] = {
        {"wrong type", qv_test::le32(3245045) + qv_test::le32(2), "Incorrect file type\n"},
        {"no type", "", "Incorrect file type\n"},
        {"unknown version", head + qv_test::le32(3), "Unknown version\n"},
        {"no version", head, "Unknown version\n"},
        {"a Korean segmenter", head + qv_test::le32(2) + qv_test::le32(923874) + qv_test::le32(0),
         "utkzo type not supported.\n"},
        {"no kind", head + qv_test::le32(2), "utkzo type not supported.\n"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that last() cannot return the message of the case
        // before.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
}

// Each proper prefix is tried, from no bytes up to all but the last; the full record is left out
// because it is valid.
TEST_F(USentenceTkzoFile, EveryTruncationIsRefused)
{
    u_sentence_tkzo *tokenizer = build_with(U_SEGMENTER_CHINESE);
    const std::string bytes = bytes_of(tokenizer);
    qv_test::ErrorRecorder errors;
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        // The recorder lives across the whole loop, so a new message shows only as a rise in the
        // count.
        const size_t before = errors.count();
        EXPECT_EQ(read_bytes(bytes.substr(0, n)), nullptr);
        // The record's own three words; the segmenter's body is its kind's reader's to report.
        if (n < 12) {
            EXPECT_GT(errors.count(), before) << "a cut record is refused with a message";
        }
    }
    rm_u_sentence_tkzo(tokenizer, 0);
}

// Covers the two allocating entry points, reading a record and making a bare token. Each is given
// with the function that releases what it made.
TEST_F(USentenceTkzoFile, ARefusedAllocationGivesNoTokenizerAndLeaksNothing)
{
    u_sentence_tkzo *tokenizer = build_with(U_SEGMENTER_CHINESE);
    const std::string bytes = bytes_of(tokenizer);
    // The bytes are all the loop needs, so the tokenizer that made them is gone before allocations
    // begin to fail.
    rm_u_sentence_tkzo(tokenizer, 0);
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, [](u_sentence_tkzo *t) { rm_u_sentence_tkzo(t, 0); });
    qv_test::run_fault_loop([] { return init_u_sentence_token(); }, [](u_sentence_token *t) { rm_u_sentence_token(t, 0); });
}

TEST_F(USentenceTkzoFile, TheWriterSurvivesEveryFailingWrite)
{
    u_sentence_tkzo *tokenizer = build_with(U_SEGMENTER_CHINESE);
    // Success is the writer's return of 1; a write that failed must not be reported as that.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_u_sentence_tkzo(s, tokenizer) == 1; });
    rm_u_sentence_tkzo(tokenizer, 0);
}

// A saved file loads with its segmenter's kind. The messages of the loader name the path, unlike
// those for a record read from a stream.
TEST_F(USentenceTkzoFile, SavedFilesLoadBackAndOthersAreRefused)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/sentences.ustkzo";
    u_sentence_tkzo *tokenizer = build_with(U_SEGMENTER_CHINESE);
    ASSERT_EQ(save_u_sentence_tkzo(path.c_str(), tokenizer), 1);
    u_sentence_tkzo *back = load_u_sentence_tkzo(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->segmenter->type, static_cast<int32_t>(U_SEGMENTER_CHINESE));
    rm_u_sentence_tkzo(back, 0);
    rm_u_sentence_tkzo(tokenizer, 0);

    qv_test::ErrorRecorder errors;
    const std::string missing = dir.path() + "/missing";
    EXPECT_EQ(load_u_sentence_tkzo(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    const std::string other = dir.path() + "/other";
    FILE *out = fopen(other.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // A file that opens properly but starts with another type number, so the refusal comes from
    // the type check and not from the opening.
    write_file_type(out, 1, 8872393);
    p_fclose(out);
    EXPECT_EQ(load_u_sentence_tkzo(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + other + ".\n");
}

// Saving must take back what it has begun: by the time the body fails, the file exists and already
// holds 12 bytes.
TEST_F(USentenceTkzoFile, AFailedSaveLeavesNoFile)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/cut.ustkzo";
    u_sentence_tkzo *tokenizer = build_with(U_SEGMENTER_CHINESE);
    // The header and the kind tag are written before the segmenter's body fails.
    tokenizer->segmenter->slots.write = [](FILE *, u_tokenizer_o *) { return 0; };
    EXPECT_EQ(save_u_sentence_tkzo(path.c_str(), tokenizer), 0);
    // Opening for reading does not create a file, so null here means that save removed it.
    FILE *left = fopen(path.c_str(), "rb");
    EXPECT_EQ(left, nullptr);
    if (left != nullptr)
        p_fclose(left);
    // Only the write slot was replaced, so the segmenter is still released in the usual way.
    rm_u_sentence_tkzo(tokenizer, 0);
}

}   // namespace
