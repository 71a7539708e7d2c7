// The character-class tokenizer: cutting by class, the class file, the record and the
// tokenizer file, release, and readers and writers facing damaged streams and failures.
#include "qvtkzo/utkize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/mht.h"

using qv_test::ErrorRecorder;
using qv_test::le32;
using qv_test::le64;

namespace {

// Comma and ideographic full stop separate; period and one ideograph stand alone.
const char kClasses[] =
    "# classes\n"
    "3:,\n"
    "3: \n"
    "1:.\n"
    "3:0x3002\n"
    "1:0x4E2D\n"
    "2:x\n";

// Writes kClasses to a scratch file, builds the record from it and wraps it in a tokenizer. From
// then on the tests release only the tokenizer, not the record.
class Utkize : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        record = build_utkize(dir.write("classes", kClasses).c_str());
        ASSERT_NE(record, nullptr);
        tk = utkize_to_tokenizer_o(record);
        ASSERT_NE(tk, nullptr);
    }
    void TearDown() override { rm_tokenizer_o(tk, 0); }

    // Every token of a pass as "start-end:text".
    std::vector<std::string> cut(const char *text, tokenizer_o *with = nullptr)
    {
        // Without a second argument the fixture's own tokenizer cuts.
        tokenizer_o *by = with != nullptr ? with : tk;
        std::vector<std::string> out;
        token *t = getToken_tokenizer_o(by);
        // The same record goes into each call because it carries the position: the next search
        // goes on behind the end stored in it.
        for (token *k = first_token_tokenizer_o(by, t, text); k != nullptr; k = next_token_tokenizer_o(by, t, text))
            out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + f_token_word(k));
        rmToken_tokenizer_o(by, t, 0);
        return out;
    }

    qv_test::ScratchDir dir;
    // Kept for tests that call the record's functions directly; it is not released on its own.
    utkize *record = nullptr;
    tokenizer_o *tk = nullptr;
};

using cuts = std::vector<std::string>;

// A text and the cuts expected from it, in the "start-end:text" form of cut().
struct cut_case {
    const char *name;
    const char *text;
    cuts want;
};

// Offsets count bytes and include the last one: in "a#b\xC3\xA9-c d" the accented letter takes
// bytes 3 and 4, so the first word is 0-6 and "d" stands at 8. Some literals are split, as in
// "\xAD" "cd", because a hex escape would otherwise take the following c and d as more digits.
const cut_case kCuts[] = {
    {"separators drop, the period stands alone", "ab,c.", {"0-1:ab", "3-3:c", "4-4:."}},
    {"only separators", ", ,,", {}},
    {"empty text", "", {}},
    {"unlisted characters join words", "a#b\xC3\xA9-c d", {"0-6:a#b\xC3\xA9-c", "8-8:d"}},
    {"word at the text's end", "  word", {"2-5:word"}},
    {"final alone and separator characters stay out", "ab.", {"0-1:ab", "2-2:."}},
    {"a multi-byte character alone inside a word", "ab\xE4\xB8\xAD" "cd", {"0-1:ab", "2-4:\xE4\xB8\xAD", "5-6:cd"}},
    {"a multi-byte separator", "ab\xE3\x80\x82" "cd\xE3\x80\x82", {"0-1:ab", "5-6:cd"}},
    // Bytes that begin no well-formed character separate, one by one, and swallow nothing.
    {"a sequence cut short by the end", "ab\xE4\xB8", {"0-1:ab"}},
    {"a lead byte that cut short a separator", "x\xE3\x80", {"0-0:x"}},
    {"Latin-1 letters before a blank and inside a word", "caf\xE9 keeper na\xEFve",
     {"0-2:caf", "5-10:keeper", "12-13:na", "15-16:ve"}},
    {"a Latin-1 byte that looks like a continuation", "a\xA0" "b\xAB" "c", {"0-0:a", "2-2:b", "4-4:c"}},
    {"bytes C0, C1, F5 to FF", "a\xC0\xAF" "b\xC1\xBF" "c\xF5\x80\x80\x80" "d\xFE\xFF" "e",
     {"0-0:a", "3-3:b", "6-6:c", "11-11:d", "14-14:e"}},
    {"overlong, surrogate and past 10FFFF", "a\xE0\x80\xAF" "b\xED\xA0\x80" "c\xF4\x90\x80\x80" "d",
     {"0-0:a", "4-4:b", "8-8:c", "13-13:d"}},
    {"the largest characters of each length join words", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
     {"0-9:\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"}},
    {"periods in a row are tokens each", "..a", {"0-0:.", "1-1:.", "2-2:a"}},
};

// Joins the fixture with the table, so each text is cut by a freshly built tokenizer.
class UtkizeCuts : public Utkize, public ::testing::WithParamInterface<cut_case> {};

TEST_P(UtkizeCuts, TokensFollowTheClasses)
{
    EXPECT_EQ(cut(GetParam().text), GetParam().want);
}

// Tests are named by index, "case0", "case1" and so on, since the descriptions hold blanks and
// commas, which test names do not allow. Adding a case in the middle shifts the names after it.
INSTANTIATE_TEST_SUITE_P(Texts, UtkizeCuts, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<cut_case> &info) { return "case" + std::to_string(info.index); });

TEST_F(Utkize, SearchGivesTheTokenAndTheOffsetAfterIt)
{
    size_t end = 0;
    const char text[] = ", ab.";
    // From 0 the comma and the blank are skipped, "ab" begins at byte 2 and the offset returned is
    // 4, one past its end. A token record would store the inclusive 3.
    EXPECT_EQ(next_token_utkize(record, text, 0, &end), text + 2);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(next_token_utkize(record, text, 4, &end), text + 4);
    EXPECT_EQ(end, 5u);
    // Starting at the terminator gives null, which is how a pass ends; a null text gives the same
    // answer.
    EXPECT_EQ(next_token_utkize(record, text, 5, &end), nullptr);
    EXPECT_EQ(next_token_utkize(record, nullptr, 0, &end), nullptr);
}

TEST_F(Utkize, OnlyStartEndAndTextAreSet)
{
    token *t = getToken_tokenizer_o(tk);
    // Values chosen to be recognisable, so that a search that resets one of these fields is caught
    // by the expectations below.
    t->type = TOKEN_URL;
    t->word_start = 7;
    t->case_type = 3;
    t->progress = 11;
    ASSERT_NE(first_token_tokenizer_o(tk, t, ",word"), nullptr);
    EXPECT_EQ(t->type, TOKEN_URL);
    EXPECT_EQ(t->word_start, 7);
    EXPECT_EQ(t->case_type, 3);
    EXPECT_EQ(t->progress, 11);
    token *copy = getToken_tokenizer_o(tk);
    cpToken_tokenizer_o(tk, copy, t);
    // ",word" starts at byte 1 behind the separator and ends at 4; the copy must carry the offsets
    // and the text alike.
    EXPECT_EQ(copy->start, 1);
    EXPECT_EQ(copy->end, 4);
    EXPECT_STREQ(f_token_word(copy), "word");
    rmToken_tokenizer_o(tk, copy, 0);
    // A record never filled does not send the search past the end of an empty text, nor
    // before the text.
    token *fresh = getToken_tokenizer_o(tk);
    EXPECT_EQ(next_token_tokenizer_o(tk, fresh, ""), nullptr);
    // Going on behind this end would mean reading before the first byte, so the search must refuse
    // although "ab" holds a word.
    fresh->end = -4;
    EXPECT_EQ(next_token_tokenizer_o(tk, fresh, "ab"), nullptr);
    rmToken_tokenizer_o(tk, fresh, 0);
    rmToken_tokenizer_o(tk, t, 0);
}

struct class_line {
    const char *line;
    const char *key;    // the character stored, or null when the line stores nothing
    uint64_t cls;
};

// The value after the colon is a literal text or, after "0x", a code point stored as UTF-8: 0xE9
// becomes C3 A9. Surrogates, values above 0x10FFFF, and 0xFFFF and 0x10FFFF themselves store
// nothing, while 0xFFFE and 0x10FFFE do. 0x1000000000041 has 0x41 in its low 32 bits and would
// pass for "A" if the number were cut to that width. "0y" and a lone "0" are ordinary text.
const class_line kLines[] = {
    {"2:0xE9", "\xC3\xA9", 2},
    {"2:0xe9", "\xC3\xA9", 2},
    {"1:0x41", "A", 1},
    {"3:0x7FF", "\xDF\xBF", 3},
    {"3:0xFFFE", "\xEF\xBF\xBE", 3},
    {"1:0x1F600", "\xF0\x9F\x98\x80", 1},
    {"2:0x10FFFE", "\xF4\x8F\xBF\xBE", 2},
    {"2:0xD800", nullptr, 0},
    {"2:0xDFFF", nullptr, 0},
    {"2:0xFFFF", nullptr, 0},
    {"2:0x10FFFF", nullptr, 0},
    {"2:0x110000", nullptr, 0},
    {"2:0x1000000000041", nullptr, 0},
    {"2:0x", nullptr, 0},
    {"3:", nullptr, 0},
    {"4:z", nullptr, 0},
    {"0:z", nullptr, 0},
    {"1z", nullptr, 0},
    {"3:abc", "abc", 3},
    {"3:0", "0", 3},
    {"1:0y", "0y", 1},
    {"1: ", " ", 1},
};

TEST(UtkizeClassFile, EachLineStoresItsCharacterOrNothing)
{
    qv_test::ScratchDir dir;
    for (const class_line &c : kLines) {
        SCOPED_TRACE(c.line);
        // The line ends in a carriage return and a line feed, so neither may get into the key;
        // "3:" must still count as empty, and "1: " must keep its blank.
        utkize *record = build_utkize(dir.write("one", std::string(c.line) + "\r\n").c_str());
        ASSERT_NE(record, nullptr);
        uint64_t entries = 0;
        // Entries are spread over the levels of the table, so the total is their sum. Checking it,
        // and not just the lookup, also catches a line that stored some other key.
        for (int level = MHT_FIRST_LEVEL; level <= MHT_LAST_LEVEL; level++)
            entries += record->table->counts[level];
        EXPECT_EQ(entries, c.key != nullptr ? 1u : 0u);
        if (c.key != nullptr) {
            EXPECT_EQ(get_mht(record->table, c.key), c.cls);
        }
        free_utkize(record, 0);
    }
}

TEST(UtkizeClassFile, FirstClassOfACharacterStaysAndMissingFilesAreRefused)
{
    qv_test::ScratchDir dir;
    // The second line for "a" gives class 3, but the first one's 1 must stay. The empty line
    // between is passed over.
    utkize *record = build_utkize(dir.write("twice", "1:a\n3:a\n\n2:b").c_str());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(get_mht(record->table, "a"), 1u);
    EXPECT_EQ(get_mht(record->table, "b"), 2u);   // a last line without its line feed counts
    free_utkize(record, 0);

    ErrorRecorder errors;
    const std::string missing = dir.at("missing");
    EXPECT_EQ(build_utkize(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

TEST(UtkizeClassFile, AllocationFailuresLeakNothing)
{
    qv_test::ScratchDir dir;
    std::string classes;
    // The decimal digits are read as hexadecimal, so the lines run from 0x1000 to 0x1299 and give
    // 300 different characters.
    for (int i = 0; i < 300; i++)
        classes += "3:0x" + std::to_string(1000 + i) + "\n";
    const std::string path = dir.write("many", classes);
    // The builder is repeated with allocations failing; the second function releases a record that
    // was completed.
    qv_test::run_fault_loop([&] { return build_utkize(path.c_str()); }, [](utkize *r) { free_utkize(r, 0); });
}

// Builds the expected bytes of a table: type word, version 1 and a 64-bit count, 16 bytes
// together, then for each entry the value, the key length with its terminator, and the key. {".",
// 1} adds 8 + 8 + 2 bytes, 34 in all. Entries are written in the order given.
std::string mht_bytes(std::initializer_list<std::pair<const char *, uint64_t>> entries)
{
    std::string bytes = le32(232495845) + le32(1) + le64(static_cast<int64_t>(entries.size()));
    for (const auto &[key, value] : entries)
        bytes += le64(static_cast<int64_t>(value)) + le64(static_cast<int64_t>(strlen(key) + 1)) + key + '\0';
    return bytes;
}

TEST(UtkizeRecord, TokenizerFileBytesAndTheTwoLoaders)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    qv_test::ScratchDir dir;
    utkize *record = build_utkize(dir.write("classes", "1:.\n").c_str());
    tokenizer_o *tk = utkize_to_tokenizer_o(record);
    // The record's own bytes: type word, version 1, then the table. Both file forms below end in
    // exactly these.
    const std::string body = le32(983542574) + le32(1) + mht_bytes({{".", 1}});
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_utkize(record, f), 1); }), body);
    // The kind tag stands in front of the record once more, and the file's version word is 0.
    const std::string path = dir.at("class.tkzo");
    ASSERT_EQ(save_tokenizer_o_utkize(tk, path.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(0) + le32(8872393) + le32(983542574) + body);
    ASSERT_EQ(save_tokenizer_o(dir.at("plain.tkzo").c_str(), tk), 1);
    // The general writer differs only in the first word, 1 instead of 0.
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("plain.tkzo")), le32(1) + le32(8872393) + le32(983542574) + body);
    EXPECT_EQ(save_tokenizer_o_utkize(tk, dir.at("no/such/dir").c_str()), 0);
    EXPECT_EQ(save_tokenizer_o(dir.at("no/such/dir").c_str(), tk), 0);
    // Released before loading, so what follows depends on the file alone.
    rm_tokenizer_o(tk, 0);

    // Both loaders must accept the file whose version word is 0 and arrive at the same kind.
    for (tokenizer_o *(*load)(const char *) : {load_tokenizer_o, universal_load_tokenizer_o}) {
        tokenizer_o *back = load(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, TKZO_UTKIZE);
        token *t = getToken_tokenizer_o(back);
        ASSERT_NE(first_token_tokenizer_o(back, t, "ab.c"), nullptr);
        // "ab.c" gives "ab" first and the period second, which shows that the class table came
        // back with the record.
        ASSERT_NE(next_token_tokenizer_o(back, t, "ab.c"), nullptr);
        EXPECT_STREQ(f_token_word(t), ".");
        rmToken_tokenizer_o(back, t, 0);
        rm_tokenizer_o(back, 0);
    }
}

TEST(UtkizeRecord, BadRecordsAreRefused)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    struct bad {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // Each row damages one field and leaves what stands before it intact, so the message shows
    // which check stopped the reader. The 30 bytes kept of the 34-byte table end inside the key
    // length.
    const bad cases[] = {
        {"wrong type", le32(983542575) + le32(1) + mht_bytes({}), "Unknown type"},
        {"no type", "", "Unknown type"},
        {"version 2", le32(983542574) + le32(2) + mht_bytes({}), "Unknown object version."},
        {"no version", le32(983542574), "Unknown object version."},
        {"table of another type", le32(983542574) + le32(1) + le32(5), "Incorrect file type (5)"},
        {"table cut short", le32(983542574) + le32(1) + mht_bytes({{"a", 1}}).substr(0, 30), "Truncated multi-level hash table"},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_utkize), nullptr);
        EXPECT_EQ(errors.last().rfind(c.message, 0), 0u) << errors.last();
        // Cleared so that the count below covers only the second reader.
        errors.raised().clear();
        // The general reader takes one more tag in front, then meets the same damaged bytes. It
        // must report once, not once more at its own level.
        EXPECT_EQ(qv_test::read_from_bytes(le32(983542574) + c.bytes, read_tokenizer_o), nullptr);
        EXPECT_EQ(errors.count(), 1u);
    }
}

TEST(UtkizeRecord, EveryTruncationAndAllocationFailureEndsCleanly)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    // The first word is the kind tag and the second the record's type; they have the same value.
    // With the three entries the stream is 84 bytes long.
    const std::string stream =
        le32(983542574) + le32(983542574) + le32(1) + mht_bytes({{".", 1}, {",", 3}, {"\xE4\xB8\xAD", 1}});
    {
        ErrorRecorder errors;
        // Tries each proper prefix, from 0 to 83 bytes. The full stream is left to the fault loop
        // below, where it has to succeed.
        for (size_t cut = 0; cut < stream.size(); cut++) {
            SCOPED_TRACE(cut);
            errors.raised().clear();
            EXPECT_EQ(qv_test::read_from_bytes(stream.substr(0, cut), read_tokenizer_o), nullptr);
            EXPECT_EQ(errors.count(), 1u);
        }
    }
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(stream, read_tokenizer_o); },
                            [](tokenizer_o *tk) { rm_tokenizer_o(tk, 0); });
}

TEST(UtkizeRecord, WritersReportARefusedDevice)
{
    // Filled directly through the table, without a class file; the wrapper then takes the record
    // over.
    utkize *record = init_utkize();
    add_mht(record->table, ",", UTKIZE_SEPARATOR, 0);
    add_mht(record->table, "\xE3\x80\x82", UTKIZE_SEPARATOR, 0);
    tokenizer_o *tk = utkize_to_tokenizer_o(record);
    // The first loop hands the writer an open stream; the second hands over a path, so opening and
    // closing belong to the saving function.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; });
    qv_test::run_save_failure_loop([&](const std::string &path) { return save_tokenizer_o_utkize(tk, path.c_str()) == 1; });
    rm_tokenizer_o(tk, 0);
}

TEST(UtkizeRecord, ReleaseFreesAtOneUseAndCountsDownForItsOwner)
{
    tokenizer_o *tk = utkize_to_tokenizer_o(init_utkize());
    // Count and owner are set by hand to follow the steps: owner 6 leaves 3, then owner 5 brings
    // it to 2 and to 1.
    tk->count = 3;
    tk->owner = 5;
    rm_tokenizer_o(tk, 6);   // not the owner: nothing
    EXPECT_EQ(tk->count, 3);
    rm_tokenizer_o(tk, 5);
    EXPECT_EQ(tk->count, 2);
    rm_tokenizer_o(tk, 5);
    EXPECT_EQ(tk->count, 1);
    rm_tokenizer_o(tk, 6);   // one use left: freed whatever the owner (the sanitizer sees a leak otherwise)

    // An object never given a record cuts nothing and is released cleanly.
    tokenizer_o *empty = init_tokenizer_o_utkize();
    token *t = getToken_tokenizer_o(empty);
    EXPECT_EQ(first_token_tokenizer_o(empty, t, "text"), nullptr);
    rmToken_tokenizer_o(empty, t, 0);
    rm_tokenizer_o(empty, 0);
}

}  // namespace
