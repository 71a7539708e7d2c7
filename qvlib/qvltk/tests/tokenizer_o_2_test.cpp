// Tokenizers named by the TKIZE_TYPE setting: every form, the default for values that
// name none, and the errors of the files a form names.
#include "qvltk/tokenizer_o_2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvltk/aut_tokenizer.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/aut_tokenizer_test_support.h"
#include "qvstd/lingp_info.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

using qv_test::ErrorRecorder;

namespace {

// Lets the settings be freed on every way out of a test, including the early return of a failed
// ASSERT.
struct SettingsDeleter {
    void operator()(lingp_info *record) const { rm_lingp_info(record, 0); }
};
using SettingsPtr = std::unique_ptr<lingp_info, SettingsDeleter>;

// Joins the tokens with a bar after each, so two tokens read "Hello|wor1d|" and a text without
// tokens gives an empty string.
std::string cuts(tokenizer_o *tk, const char *text)
{
    std::string out;
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        out += std::string(f_token_word(k)) + "|";
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

struct setting_case {
    const char *value;   // null: not set; "@" stands for the scratch folder
    const char *text;
    const char *want;
};

// The digit inside "wor1d" tells the sets apart: with letters and digits it is one token, with
// [a-z] alone it falls into "wor" and "d", and the capital H is lost as well.
const char kText[] = "Hello, wor1d!";
// The space belongs to none of the three classes, so it parts tokens without being one, while a
// comma comes out as a token of its own. The fixture and the grammar file test share this text.
const char kGrammar[] = "ALPHABETIC=[a-zA-Z]\nSEPERATOR=[,!]\nDIGIT=[0-9]\n";

// The rows go from values that fall back to the default, through sets written in the value itself,
// to forms that name a file. A bare "SEPSET" names no separators, so the whole text is one token.
const setting_case kSettings[] = {
    {nullptr, kText, "Hello|wor1d|"},
    {"DEFAULT", kText, "Hello|wor1d|"},
    {"DEFAULTS", kText, "Hello|wor1d|"},          // not the exact word, and no key's prefix
    {"default", kText, "Hello|wor1d|"},
    {"NOTHING_KNOWN", kText, "Hello|wor1d|"},
    {"CHARSET:[a-z]", kText, "ello|wor|d|"},
    {"CHARSET=[^ ]", kText, "Hello,|wor1d!|"},     // any one character follows the key
    {"SEPSET:[ \\t]", "a\tb cat", "a\tb|ca|"},   // the backslash quotes: the letter t separates, not a tab
    {"SEPSET [,!]", kText, "Hello| wor1d|"},
    {"SEPSET:[,] !", kText, "Hello| wor1d!|"},     // the list ends at its bracket
    {"SEPSET:[,\\]!", kText, "Hello| wor1d|"},     // a quoted bracket separates too
    {"SEPSET:[o\\", kText, "Hell|, w|r1d!|"},      // a backslash at the end quotes nothing
    {"SEPSET", kText, "Hello, wor1d!|"},
    {"CHARSETFILE:@/chars", kText, "H|ll|w|r|d|"},
    {"FCHARSET:@/list", kText, "ello|wor|d|"},
    {"CHARSET_UTF8_FILE:@/utf8", "ab, cd", "ab|cd|"},
    {"BINARY:@/byte.tkzo", "a b", "a|b|"},
    {"GRAM:@/gram", "Hello, world", "Hello|,|world|"},
    {"GRAM:@/missing", kText, "Hello|wor1d|"},   // the default, after a warning
};

class SpecifiedTokenizer : public ::testing::TestWithParam<setting_case> {
protected:
    void SetUp() override
    {
        // Registered before the byte tokenizer below is saved and before any case asks for a
        // tokenizer by name.
        ASSERT_EQ(register_qvltk_kinds(), 1);
        // After NOTALPHA the lines name separators, with &32 for the space by its decimal code.
        // Without space, comma, "!", "o", "e" and "1", the sample text leaves "H|ll|w|r|d|".
        dir.write("chars", "NOTALPHA\n&32\n,\n!\no\ne\n1\n");
        // Here the lines name the characters that make up tokens: "H" is not listed, so "Hello"
        // gives "ello", and the "1" splits "wor1d".
        dir.write("list", "e\nl\nd\nw\no\nr\n");
        // 2C and 20 are the hexadecimal codes of comma and space.
        dir.write("utf8", "# comma and space separate\n2C,0\n20,0\n");
        dir.write("gram", kGrammar);
        // Gives the BINARY row a real tokenizer file to load.
        tokenizer_o *byte = init_tokenizer_o_bytetkzo();
        ASSERT_EQ(save_tokenizer_o(dir.at("byte.tkzo").c_str(), byte), 1);
        rm_tokenizer_o(byte, 0);
    }

    // The setting's value with "@" turned into the scratch folder.
    std::string value_of(const char *value) const
    {
        // Only the first "@" is replaced; a value without one comes back unchanged.
        std::string out = value;
        if (const size_t at = out.find('@'); at != std::string::npos)
            out.replace(at, 1, dir.path());
        return out;
    }

    // A new folder for every row, since the fixture is built again for each; SetUp therefore
    // writes all the files each time.
    qv_test::ScratchDir dir;
};

TEST_P(SpecifiedTokenizer, CutsAsTheSettingSays)
{
    const setting_case &c = GetParam();
    SettingsPtr settings(init_lingp_info());
    // For the first row the type is left unset, which is a different case from setting it to
    // "DEFAULT".
    if (c.value != nullptr) {
        ASSERT_EQ(set_tkize_type_lingp_info(settings.get(), value_of(c.value).c_str()), 1);
    }
    // Created after the setting is stored, so the counts below cover only the choice of the
    // tokenizer.
    ErrorRecorder errors;
    tokenizer_o *tk = get_specified_tokenizer_o(settings.get());
    ASSERT_NE(tk, nullptr) << errors.last();
    EXPECT_EQ(cuts(tk, c.text), c.want);
    // Spots the one row that warns by its expanded value. This relies on dir.at giving the folder,
    // a slash and the name, just as "@/missing" expands.
    if (value_of(c.value == nullptr ? "" : c.value) == "GRAM:" + dir.at("missing")) {
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(ErrorRecorder::raised()[0].code, 1u);
        // rfind from position 0 tests for a prefix. The message is checked in two pieces, which
        // leaves whatever stands between the file name and the function name free to change.
        EXPECT_EQ(errors.last().rfind("[qvltk/tokenizer_o_2/tokenizer_o_2,", 0), 0u) << errors.last();
        EXPECT_NE(errors.last().find(",get_specified_tokenizer_o] error 0.\nI can't open " + dir.at("missing") + ".\n"),
                  std::string::npos)
            << errors.last();
    } else {
        EXPECT_EQ(errors.count(), 0u) << errors.last();
    }
    rm_tokenizer_o(tk, 0);
}

// Test names may hold only letters, digits and underscores, so the position in kSettings is used
// and not the value. A row put in the middle renames the cases after it.
INSTANTIATE_TEST_SUITE_P(Values, SpecifiedTokenizer, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<setting_case> &info) { return "case" + std::to_string(info.index); });

// Unlike a missing grammar file, which falls back to the default, a missing file for these forms
// yields no tokenizer.
TEST(SpecifiedTokenizerFiles, MissingFilesGiveNothingAfterTheirError)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string missing = dir.at("missing");
    // The number in the last message is read from the file itself: bytes 4 to 7 of "0123456789"
    // are "4567", or 37363534 in hexadecimal when taken as a little-endian number, which is
    // 926299444.
    const std::pair<std::string, std::string> cases[] = {
        {"CHARSETFILE:" + missing, "Unable to open " + missing + "."},
        {"FCHARSET:" + missing, "Unable to open " + missing + "."},
        {"CHARSET_UTF8_FILE:" + missing, "Unable to open " + missing + "."},
        {"BINARY:" + missing, missing + ": cannot open file\n"},
        {"BINARY:" + dir.write("wrong", "0123456789"), dir.at("wrong") + ": unrecognized file type (926299444)\n"},
    };
    for (const auto &[value, message] : cases) {
        SCOPED_TRACE(value);
        SettingsPtr settings(init_lingp_info());
        ASSERT_EQ(set_tkize_type_lingp_info(settings.get(), value.c_str()), 1);
        ErrorRecorder errors;
        EXPECT_EQ(get_specified_tokenizer_o(settings.get()), nullptr);
        EXPECT_EQ(errors.last(), message);
    }
}

TEST(SpecifiedTokenizerLanguage, OnlyRussianHasATokenizer)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    for (const char *value : {"LANGUAGE:russian", "LANGUAGE=RU"}) {
        SCOPED_TRACE(value);
        SettingsPtr settings(init_lingp_info());
        ASSERT_EQ(set_tkize_type_lingp_info(settings.get(), value), 1);
        tokenizer_o *tk = get_specified_tokenizer_o(settings.get());
        ASSERT_NE(tk, nullptr);
        EXPECT_EQ(tk->kind, TKZO_LANGUAGE);
        rm_tokenizer_o(tk, 0);
    }
    // These give null with no error recorded, so a caller can't count on a message to explain a
    // missing tokenizer.
    for (const char *value : {"LANGUAGE:english", "LANGUAGE:nonsense", "LANGUAGE"}) {
        SCOPED_TRACE(value);
        SettingsPtr settings(init_lingp_info());
        ASSERT_EQ(set_tkize_type_lingp_info(settings.get(), value), 1);
        ErrorRecorder errors;
        EXPECT_EQ(get_specified_tokenizer_o(settings.get()), nullptr);
        EXPECT_EQ(errors.count(), 0u);
    }
}

// The language kind through the tokenizer files: the same cuts after loading and saving again.
TEST(LanguageTokenizerFile, SavesAndLoadsThroughBothLoaders)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    tokenizer_o *tk = create_russian_tokenizer_o();
    ASSERT_NE(tk, nullptr);
    const std::string path = dir.at("lang.tkzo");
    ASSERT_EQ(save_tokenizer_o(path.c_str(), tk), 1);
    const char text[] = "Privet, mir! 42";
    const std::string want = cuts(tk, text);
    // With no tokens on either side the comparisons below would pass and prove nothing.
    EXPECT_FALSE(want.empty());
    // Freed before loading, so the loaded tokenizers have to stand on the file alone.
    rm_tokenizer_o(tk, 0);
    const std::string file = qv_test::bytes_of_file(path);
    // The head of the file is three little-endian 32-bit numbers. The first two are the same in
    // all three file tests, and the third differs with the kind.
    EXPECT_EQ(file.substr(0, 12), qv_test::le32(1) + qv_test::le32(8872393) + qv_test::le32(8265028));
    // Both loaders share one signature, so the same steps can run through a function pointer.
    for (auto load : {load_tokenizer_o, universal_load_tokenizer_o}) {
        tokenizer_o *back = load(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(cuts(back, text), want);
        // Saved again, it loads and cuts the same.
        ASSERT_EQ(save_tokenizer_o(dir.at("again").c_str(), back), 1);
        rm_tokenizer_o(back, 0);
        tokenizer_o *again = load(dir.at("again").c_str());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(cuts(again, text), want);
        rm_tokenizer_o(again, 0);
    }
}

// The grammar kind through the tokenizer files: the same bytes saved again, the same cuts,
// through both loaders; files cut short are refused.
TEST(GrammarTokenizerFile, SavesAndLoadsThroughBothLoaders)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    SettingsPtr settings(init_lingp_info());
    // The grammar tokenizer is made through the GRAM setting, so this also shows that the setting
    // yields the grammar kind and not the default.
    ASSERT_EQ(set_tkize_type_lingp_info(settings.get(), ("GRAM:" + dir.write("gram", kGrammar)).c_str()), 1);
    tokenizer_o *tk = get_specified_tokenizer_o(settings.get());
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, TKZO_GRAMMAR);
    const std::string path = dir.at("gram.tkzo");
    ASSERT_EQ(save_tokenizer_o(path.c_str(), tk), 1);
    const std::string want = cuts(tk, "Hello, world 42!");
    rm_tokenizer_o(tk, 0);
    const std::string file = qv_test::bytes_of_file(path);
    EXPECT_EQ(file.substr(0, 12), qv_test::le32(1) + qv_test::le32(8872393) + qv_test::le32(243359));
    for (auto load : {load_tokenizer_o, universal_load_tokenizer_o}) {
        tokenizer_o *back = load(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(cuts(back, "Hello, world 42!"), want);
        ASSERT_EQ(save_tokenizer_o(dir.at("again").c_str(), back), 1);
        // Stricter than comparing cuts: saving what was loaded must give the very same file.
        EXPECT_EQ(qv_test::bytes_of_file(dir.at("again")), file);
        rm_tokenizer_o(back, 0);
    }
    ErrorRecorder errors;
    // Tries every proper prefix, from the empty file to one byte short. The full length is left
    // out because it loads.
    for (size_t cut = 0; cut < file.size(); cut++) {
        SCOPED_TRACE(cut);
        const std::string short_path = dir.write("cut.tkzo", file.substr(0, cut));
        // Cleared on each round, or an error from an earlier cut would satisfy the count below.
        errors.raised().clear();
        EXPECT_EQ(universal_load_tokenizer_o(short_path.c_str()), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

// The automaton kind through the tokenizer files: the same cuts through both loaders.
TEST(AutomatonTokenizerFile, SavesAndLoadsThroughBothLoaders)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    // One rule a line, a pattern and its number. Letters, digits and punctuation are runs, so
    // "42!" is meant to fall into a number and a mark.
    aut_tokenizer *at = aut_test::build(dir, {"[a-z]+,2\n[0-9]+,4\n[.,!]+,5\n"});
    ASSERT_NE(at, nullptr);
    tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(at);
    ASSERT_NE(tk, nullptr);
    const std::string path = dir.at("aut.tkzo");
    ASSERT_EQ(save_tokenizer_o(path.c_str(), tk), 1);
    const char text[] = "hello, world 42!";
    const std::string want = cuts(tk, text);
    EXPECT_FALSE(want.empty());
    rm_tokenizer_o(tk, 0);
    const std::string file = qv_test::bytes_of_file(path);
    EXPECT_EQ(file.substr(0, 12), qv_test::le32(1) + qv_test::le32(8872393) + qv_test::le32(TKZO_AUTOMATON));
    for (auto load : {load_tokenizer_o, universal_load_tokenizer_o}) {
        tokenizer_o *back = load(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, TKZO_AUTOMATON);
        EXPECT_EQ(cuts(back, text), want);
        rm_tokenizer_o(back, 0);
    }
}

}  // namespace
