// The character-class tokenizer: cutting by class, the class file, the record and the
// tokenizer file, release, and readers and writers facing damaged streams and failures;
// words lower-cased through a case mapping, and the standard Unicode word tokenizer.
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
#include "qvstd/dl_tab.h"
#include "qvuni/case_mapping.h"
#include "qvuni/unicode_db.h"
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
        tokenizer_o *by = with != nullptr ? with : tk;
        std::vector<std::string> out;
        token *t = getToken_tokenizer_o(by);
        for (token *k = first_token_tokenizer_o(by, t, text); k != nullptr; k = next_token_tokenizer_o(by, t, text))
            out.push_back(std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + f_token_word(k));
        rmToken_tokenizer_o(by, t, 0);
        return out;
    }

    qv_test::ScratchDir dir;
    utkize *record = nullptr;
    tokenizer_o *tk = nullptr;
};

using cuts = std::vector<std::string>;

struct cut_case {
    const char *name;
    const char *text;
    cuts want;
};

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

class UtkizeCuts : public Utkize, public ::testing::WithParamInterface<cut_case> {};

TEST_P(UtkizeCuts, TokensFollowTheClasses)
{
    EXPECT_EQ(cut(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Texts, UtkizeCuts, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<cut_case> &info) { return "case" + std::to_string(info.index); });

TEST_F(Utkize, SearchGivesTheTokenAndTheOffsetAfterIt)
{
    size_t end = 0;
    const char text[] = ", ab.";
    EXPECT_EQ(next_token_utkize(record, text, 0, &end), text + 2);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(next_token_utkize(record, text, 4, &end), text + 4);
    EXPECT_EQ(end, 5u);
    EXPECT_EQ(next_token_utkize(record, text, 5, &end), nullptr);
    EXPECT_EQ(next_token_utkize(record, nullptr, 0, &end), nullptr);
}

TEST_F(Utkize, OnlyStartEndAndTextAreSet)
{
    token *t = getToken_tokenizer_o(tk);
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
    EXPECT_EQ(copy->start, 1);
    EXPECT_EQ(copy->end, 4);
    EXPECT_STREQ(f_token_word(copy), "word");
    rmToken_tokenizer_o(tk, copy, 0);
    // A record never filled does not send the search past the end of an empty text, nor
    // before the text.
    token *fresh = getToken_tokenizer_o(tk);
    EXPECT_EQ(next_token_tokenizer_o(tk, fresh, ""), nullptr);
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
        utkize *record = build_utkize(dir.write("one", std::string(c.line) + "\r\n").c_str());
        ASSERT_NE(record, nullptr);
        uint64_t entries = 0;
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
    for (int i = 0; i < 300; i++)
        classes += "3:0x" + std::to_string(1000 + i) + "\n";
    const std::string path = dir.write("many", classes);
    qv_test::run_fault_loop([&] { return build_utkize(path.c_str()); }, [](utkize *r) { free_utkize(r, 0); });
}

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
    const std::string body = le32(983542574) + le32(1) + mht_bytes({{".", 1}});
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_utkize(record, f), 1); }), body);
    // The kind tag stands in front of the record once more, and the file's version word is 0.
    const std::string path = dir.at("class.tkzo");
    ASSERT_EQ(save_tokenizer_o_utkize(tk, path.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(0) + le32(8872393) + le32(983542574) + body);
    ASSERT_EQ(save_tokenizer_o(dir.at("plain.tkzo").c_str(), tk), 1);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("plain.tkzo")), le32(1) + le32(8872393) + le32(983542574) + body);
    EXPECT_EQ(save_tokenizer_o_utkize(tk, dir.at("no/such/dir").c_str()), 0);
    EXPECT_EQ(save_tokenizer_o(dir.at("no/such/dir").c_str(), tk), 0);
    rm_tokenizer_o(tk, 0);

    for (tokenizer_o *(*load)(const char *) : {load_tokenizer_o, universal_load_tokenizer_o}) {
        tokenizer_o *back = load(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, TKZO_UTKIZE);
        token *t = getToken_tokenizer_o(back);
        ASSERT_NE(first_token_tokenizer_o(back, t, "ab.c"), nullptr);
        ASSERT_NE(next_token_tokenizer_o(back, t, "ab.c"), nullptr);
        EXPECT_STREQ(f_token_word(t), ".");
        rmToken_tokenizer_o(back, t, 0);
        rm_tokenizer_o(back, 0);
    }
}

// A case mapping whose lower table ends at its last entry and has no upper table.
case_mapping *lower_cases(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs)
{
    uint32_t last = 0;
    for (const auto &[from, to] : pairs)
        last = std::max(last, from);
    auto *cases = static_cast<case_mapping *>(qv_alloc0(sizeof(case_mapping)));
    cases->lower = init_dl_tab(last + 1);
    for (const auto &[from, to] : pairs)
        set_at_dl_tab(cases->lower, from, static_cast<int32_t>(to));
    return cases;
}

// A, E acute, capital sigma, Cyrillic De, I with dot above (to the one-byte i) and A with
// stroke (two bytes to three).
case_mapping *some_lower_cases()
{
    return lower_cases({{'A', 'a'}, {0xC9, 0xE9}, {0x3A3, 0x3C3}, {0x414, 0x434}, {0x130, 'i'}, {0x23A, 0x2C65}});
}

std::string case_mapping_bytes(const case_mapping *cases)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_case_mapping(f, cases), 1); });
}

TEST_F(Utkize, ACaseMappingLowersTheWordsAndKeepsTheirExtent)
{
    set_case_mapping_utkize(record, some_lower_cases());
    EXPECT_EQ(cut("\xC3\x89" "COLE,\xCE\xA3x \xD0\x94\xD0\x94.A\xC4\xB0\xC8\xBA!"),
              (cuts{"0-5:\xC3\xA9" "COLE", "7-9:\xCF\x83x", "11-14:\xD0\xB4\xD0\xB4", "15-15:.",
                    "16-21:ai\xE2\xB1\xA5!"}));
    // Unmapped characters, four-byte ones and the characters past the table stay as written.
    EXPECT_EQ(cut("\xF0\x9F\x98\x80\xE4\xB8\xAD" "a\xEF\xBC\xA1"),
              (cuts{"0-3:\xF0\x9F\x98\x80", "4-6:\xE4\xB8\xAD", "7-10:a\xEF\xBC\xA1"}));
    set_case_mapping_utkize(record, nullptr);   // released; words as written again
    EXPECT_EQ(cut("\xC3\x89" "A"), (cuts{"0-2:\xC3\x89" "A"}));
}

TEST(UtkizeRecord, ARecordWithACaseMappingIsVersionTwoAndReadsBack)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    qv_test::ScratchDir dir;
    utkize *record = build_utkize(dir.write("classes", "1:.\n").c_str());
    case_mapping *cases = lower_cases({{'A', 'a'}, {0xC9, 0xE9}});
    const std::string mapping = case_mapping_bytes(cases);
    EXPECT_EQ(mapping, le32(442112) + le32(0xCA) + std::string(4 * 'A', '\0') + le32('a') +
                           std::string(4 * (0xC9 - 'A' - 1), '\0') + le32(0xE9) + le32(0));
    set_case_mapping_utkize(record, cases);
    tokenizer_o *tk = utkize_to_tokenizer_o(record);
    const std::string body = le32(983542574) + le32(2) + mht_bytes({{".", 1}}) + mapping;
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_utkize(record, f), 1); }), body);
    const std::string path = dir.at("cased.tkzo");
    ASSERT_EQ(save_tokenizer_o_utkize(tk, path.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(0) + le32(8872393) + le32(983542574) + body);
    rm_tokenizer_o(tk, 0);

    for (tokenizer_o *(*load)(const char *) : {load_tokenizer_o, universal_load_tokenizer_o}) {
        tokenizer_o *back = load(path.c_str());
        ASSERT_NE(back, nullptr);
        token *t = getToken_tokenizer_o(back);
        ASSERT_NE(first_token_tokenizer_o(back, t, "\xC3\x89" "tA.b"), nullptr);
        EXPECT_STREQ(f_token_word(t), "\xC3\xA9" "ta");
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
    const bad cases[] = {
        {"wrong type", le32(983542575) + le32(1) + mht_bytes({}), "Unknown type"},
        {"no type", "", "Unknown type"},
        {"version 3", le32(983542574) + le32(3) + mht_bytes({}), "Unknown object version."},
        {"version 2 without its case mapping", le32(983542574) + le32(2) + mht_bytes({}), "Incorrect file type."},
        {"version 2 with a mapping of another type", le32(983542574) + le32(2) + mht_bytes({}) + le32(5136678),
         "Incorrect file type."},
        {"version 2 with a lower table cut short", le32(983542574) + le32(2) + mht_bytes({}) + le32(442112) +
         le32(3) + le32(0), "Truncated table"},
        {"no version", le32(983542574), "Unknown object version."},
        {"table of another type", le32(983542574) + le32(1) + le32(5), "Incorrect file type (5)"},
        {"table cut short", le32(983542574) + le32(1) + mht_bytes({{"a", 1}}).substr(0, 30), "Truncated multi-level hash table"},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_utkize), nullptr);
        EXPECT_EQ(errors.last().rfind(c.message, 0), 0u) << errors.last();
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(le32(983542574) + c.bytes, read_tokenizer_o), nullptr);
        EXPECT_EQ(errors.count(), 1u);
    }
}

// Both layouts: the class table alone, and with a case mapping behind it.
TEST(UtkizeRecord, EveryTruncationAndAllocationFailureEndsCleanly)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    case_mapping *cases = lower_cases({{'A', 'a'}, {0xC9, 0xE9}});
    const std::string streams[] = {
        le32(983542574) + le32(983542574) + le32(1) + mht_bytes({{".", 1}, {",", 3}, {"\xE4\xB8\xAD", 1}}),
        le32(983542574) + le32(983542574) + le32(2) + mht_bytes({{".", 1}}) + case_mapping_bytes(cases),
    };
    rm_case_mapping(cases, 0);
    for (const std::string &stream : streams) {
        {
            ErrorRecorder errors;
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
}

TEST(UtkizeRecord, WritersReportARefusedDevice)
{
    utkize *record = init_utkize();
    add_mht(record->table, ",", UTKIZE_SEPARATOR, 0);
    add_mht(record->table, "\xE3\x80\x82", UTKIZE_SEPARATOR, 0);
    set_case_mapping_utkize(record, some_lower_cases());
    tokenizer_o *tk = utkize_to_tokenizer_o(record);
    qv_test::run_write_failure_loop([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; });
    qv_test::run_save_failure_loop([&](const std::string &path) { return save_tokenizer_o_utkize(tk, path.c_str()) == 1; });
    rm_tokenizer_o(tk, 0);
}

TEST(UtkizeRecord, ReleaseFreesAtOneUseAndCountsDownForItsOwner)
{
    tokenizer_o *tk = utkize_to_tokenizer_o(init_utkize());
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

// ---------------------------------------------------------------- standard Unicode words

// The installed database of the unicode-data package, read once.
const unicode_db *installed_unicode_db()
{
    static unicode_db *db = load_from_txt_unicode_db("/usr/share/unicode/UnicodeData.txt");
    return db;
}

class UnicodeUtkize : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_NE(get_category_unicode_db('a', installed_unicode_db())[0], '\0') << "no UnicodeData.txt";
        tk_ = utkize_to_tokenizer_o(build_unicode_utkize(installed_unicode_db()));
        ASSERT_NE(tk_, nullptr);
    }
    static void TearDownTestSuite() { rm_tokenizer_o(tk_, 0); }
    static std::vector<std::string> words(const char *text)
    {
        std::vector<std::string> out;
        token *t = getToken_tokenizer_o(tk_);
        for (token *k = first_token_tokenizer_o(tk_, t, text); k != nullptr; k = next_token_tokenizer_o(tk_, t, text))
            out.emplace_back(f_token_word(k));
        rmToken_tokenizer_o(tk_, t, 0);
        return out;
    }
    static tokenizer_o *tk_;
};
tokenizer_o *UnicodeUtkize::tk_ = nullptr;

struct unicode_case {
    const char *name;
    const char *text;
    cuts want;
};

const unicode_case kUnicodeTexts[] = {
    {"Latin capitals with accents", "\xC3\x89" "cole \xC3\xA9" "cole \xC3\x85ngstr\xC3\x96m",
     {"\xC3\xA9" "cole", "\xC3\xA9" "cole", "\xC3\xA5ngstr\xC3\xB6m"}},
    {"Greek", "\xCE\x91\xCE\x92\xCE\x93 \xCE\xB1\xCE\xB2\xCE\xB3",
     {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\xB1\xCE\xB2\xCE\xB3"}},
    {"Cyrillic", "\xD0\x9C\xD0\xBE\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
     {"\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"}},
    {"ASCII capitals are the index's case rule's", "Lighthouse KEEPER", {"Lighthouse", "KEEPER"}},
    {"em and en dashes", "word\xE2\x80\x94" "dash 1\xE2\x80\x93" "2", {"word", "dash", "1", "2"}},
    {"curly quotes", "\xE2\x80\x9Cquoted\xE2\x80\x9D it\xE2\x80\x99s", {"quoted", "it", "s"}},
    {"the replacement character", "bad\xEF\xBF\xBD" "char", {"bad", "char"}},
    {"blanks, line ends, no-break and ideographic spaces", "a\tb\rc\nd\xC2\xA0" "e\xE3\x80\x80" "f",
     {"a", "b", "c", "d", "e", "f"}},
    {"ASCII punctuation and symbols", "a.b,c;d(e)f'g\"h_i/j+k=l$m",
     {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}},
    {"other symbols", "5\xE2\x82\xAC \xC2\xA9x \xE2\x86\x92y", {"5", "x", "y"}},
    {"Boolean terms and hyphenated words stay whole", "xybt-topic-harbour well-known",
     {"xybt-topic-harbour", "well-known"}},
    {"digits of every script", "\xD9\xA3\xD9\xA4 42", {"\xD9\xA3\xD9\xA4", "42"}},
    {"combining marks join their letter", "e\xCC\x81t\xC3\xA9", {"e\xCC\x81t\xC3\xA9"}},
    {"ideographs and syllables of the ranges", "\xE4\xB8\xAD\xE6\x96\x87 \xED\x95\x9C",
     {"\xE4\xB8\xAD\xE6\x96\x87", "\xED\x95\x9C"}},
    {"ideographic full stop", "\xE4\xB8\xAD\xE3\x80\x82\xE6\x96\x87", {"\xE4\xB8\xAD", "\xE6\x96\x87"}},
    {"a soft hyphen and a byte order mark", "\xEF\xBB\xBFsoft\xC2\xAD" "ware", {"soft", "ware"}},
    {"bytes that begin no character", "caf\xE9 na\xEFve", {"caf", "na", "ve"}},
};

TEST_F(UnicodeUtkize, CutsAtUnicodePunctuationAndLowersEveryScript)
{
    for (const unicode_case &c : kUnicodeTexts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(words(c.text), c.want);
    }
}

// What a tokenizer file carries for it: the separators and the lower table alone, read back
// to the same words.
TEST_F(UnicodeUtkize, ItsFileReadsBackToTheSameWords)
{
    const utkize *record = static_cast<const utkize *>(tk_->object);
    ASSERT_NE(record->cases, nullptr);
    EXPECT_EQ(record->cases->upper, nullptr);
    EXPECT_EQ(get_lower_case_mapping(record->cases, 0xC9), 0xE9);
    EXPECT_EQ(get_lower_case_mapping(record->cases, 'A'), 0);
    EXPECT_EQ(get_mht(record->table, "-"), 0u);
    EXPECT_EQ(get_mht(record->table, "\xE2\x80\x94"), UTKIZE_SEPARATOR);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("unicode.tkzo");
    ASSERT_EQ(save_tokenizer_o_utkize(tk_, path.c_str()), 1);
    tokenizer_o *back = universal_load_tokenizer_o(path.c_str());
    ASSERT_NE(back, nullptr);
    for (const unicode_case &c : kUnicodeTexts) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> got;
        token *t = getToken_tokenizer_o(back);
        for (token *k = first_token_tokenizer_o(back, t, c.text); k != nullptr;
             k = next_token_tokenizer_o(back, t, c.text))
            got.emplace_back(f_token_word(k));
        rmToken_tokenizer_o(back, t, 0);
        EXPECT_EQ(got, c.want);
    }
    rm_tokenizer_o(back, 0);
}

TEST(UnicodeUtkizeBuild, AllocationFailuresLeakNothing)
{
    ASSERT_NE(installed_unicode_db(), nullptr);
    qv_test::run_sampled_fault_loop([] { return build_unicode_utkize(installed_unicode_db()); },
                                    [](utkize *r) { free_utkize(r, 0); });
}

}  // namespace
