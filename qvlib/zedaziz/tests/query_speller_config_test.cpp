// Tests of the configuration file that names the parts of a stored query speller: the
// special spellers' settings, the required parts, parts that fail to load, and a built
// speller stored and named by a -speller_config BINDATA line.

#include "zedaziz/query_speller/query_speller_config.h"

#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/tests/query_speller_test_support.h"

namespace {

// Each test has its own folder, filled with the component files before it runs. The helpers return
// pieces of configuration text, each ending in a newline, so that they can be joined in different
// orders.
class QuerySpellerConfigTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { register_speller_test_kinds(); }
    void SetUp() override { qs_test::write_component_files(dir_); }

    // The three required parts, named with their folder.
    std::string required() const
    {
        return "MULTI_SPELLER:" + dir_.at("multi.ms") + "\nTOKENIZER:" + dir_.at("byte.tkz") +
               "\nCASE_SEMANTIC:" + dir_.at("case.txt") + "\n";
    }
    // Selects special speller n and gives it a speller and a first-word trigger. The lines in
    // extra follow the selection and so apply to n as well; they must bring their own newline.
    std::string special(int n, const std::string &extra = "") const
    {
        return "SPECIAL_SPELLER_" + std::to_string(n) + ":\nSPELLER:" + dir_.at("en.ts") +
               "\nFIRST_WORDS_TRIGGER:" + dir_.at("first.fso") + "\n" + extra;
    }
    // Writes the text as the configuration file and loads it; null when the load fails. The caller
    // removes the query speller it gets.
    query_speller *from(const std::string &text)
    {
        return load_from_config_file_query_speller(dir_.write("qs.cfg", text).c_str());
    }

    qv_test::ScratchDir dir_;
};

TEST_F(QuerySpellerConfigTest, MaximumQueryWordsApplyToTheSelectedSpecialSpeller)
{
    qv_test::ErrorRecorder errors;
    // Per-speller lines before any selection are ignored.
    query_speller *qs = from("MAX_QUERY_WORDS:9\nSPELLER:" + dir_.at("absent.ts") + "\nNB_SPECIAL_SPELLERS:2\n" +
                             special(0) + special(1, "MAX_QUERY_WORDS:2\nNEXT_WORDS_TRIGGER:" + dir_.at("next.fso") +
                                                         "\n") +
                             "MAX_WORDS_TRIGGER:6\n" + required());
    ASSERT_NE(qs, nullptr) << errors.last();
    // No error at all also shows that absent.ts, named before any selection, was never opened.
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    ASSERT_EQ(qs->nb_special, 2u);
    // Neither the 9 given before the selection nor the 2 of speller 1 reaches speller 0, which
    // keeps the default.
    EXPECT_EQ(qs->max_query_words[0], QUERY_SPELLER_CONFIG_MAX_WORDS);
    EXPECT_EQ(qs->max_query_words[1], 2u);
    EXPECT_NE(qs->first_triggers[0], nullptr);
    EXPECT_EQ(qs->next_triggers[0], nullptr);
    EXPECT_NE(qs->next_triggers[1], nullptr);
    // This limit belongs to the whole query speller, so it takes effect although it follows the
    // lines of special speller 1.
    EXPECT_EQ(qs->max_words_trigger, 6u);
    EXPECT_EQ(qs->default_context, nullptr);
    rm_query_speller(qs, qs->owner);

    // Selecting a speller again resets it.
    qs = from("NB_SPECIAL_SPELLERS:1\n" + special(0, "MAX_QUERY_WORDS:2\n") + "SPECIAL_SPELLER_0:\nSPELLER:" +
              dir_.at("en.ts") + "\nNEXT_WORDS_TRIGGER:" + dir_.at("next.fso") + "\n" + required());
    ASSERT_NE(qs, nullptr) << errors.last();
    // The second selection drops the limit of 2 and the first-word trigger; only what is named
    // after it counts.
    EXPECT_EQ(qs->max_query_words[0], QUERY_SPELLER_CONFIG_MAX_WORDS);
    EXPECT_EQ(qs->first_triggers[0], nullptr);
    EXPECT_EQ(qs->max_words_trigger, QUERY_SPELLER_MAX_WORDS_TRIGGER);
    rm_query_speller(qs, qs->owner);
}

// Each row leaves out or spoils one thing and keeps the rest valid, so the expected message can
// only come from that one. The load must then give null, not a query speller with a part lacking.
TEST_F(QuerySpellerConfigTest, MissingOrFailingPartsGiveNull)
{
    const std::string multi = "MULTI_SPELLER:" + dir_.at("multi.ms") + "\n";
    const std::string tokenizer = "TOKENIZER:" + dir_.at("byte.tkz") + "\n";
    const std::string cases = "CASE_SEMANTIC:" + dir_.at("case.txt") + "\n";
    struct Case {
        std::string text;
        std::string error;   // a part of some error raised
    };
    const Case table[] = {
        {tokenizer + cases + "NB_SPECIAL_SPELLERS:1\n" + special(0), "No MULTI_SPELLER was specified\n"},
        {multi + cases, "No TOKENIZER was specified\n"},
        {multi + tokenizer, "No CASE_SEMANTIC was specified\n"},
        {"NB_SPECIAL_SPELLERS:2\n" + special(0) + required(), "No speller was specified for SPECIAL_SPELLER_1\n"},
        {"NB_SPECIAL_SPELLERS:1\nSPECIAL_SPELLER_0:\nSPELLER:" + dir_.at("en.ts") + "\n" + required(),
         "No FIRST and NEXT_WORDS_TRIGGER were specified for SPECIAL_SPELLER_0\n"},
        {"SPECIAL_SPELLER_-1:\n" + required(), "Invalid special speller number"},
        {"NB_SPECIAL_SPELLERS:99999999\n" + required(), "Invalid special speller number"},
        // Every part named must load.
        {"NB_SPECIAL_SPELLERS:1\nSPECIAL_SPELLER_0:\nSPELLER:" + dir_.at("absent.ts") + "\nFIRST_WORDS_TRIGGER:" +
             dir_.at("first.fso") + "\n" + required(),
         "absent.ts"},
        {"NB_SPECIAL_SPELLERS:1\n" + special(0, "NEXT_WORDS_TRIGGER:" + dir_.at("absent.fso") + "\n") + required(),
         "absent.fso"},
        {"MULTI_SPELLER:" + dir_.at("absent.ms") + "\n" + tokenizer + cases, "absent.ms"},
        {multi + "TOKENIZER:" + dir_.at("case.txt") + "\n" + cases, "case.txt"},
        {multi + tokenizer + "CASE_SEMANTIC:" + dir_.at("absent.txt") + "\n", "absent.txt"},
        {required() + "DEFAULT_CONTEXT:" + dir_.at("absent.cfg") + "\n", "absent.cfg"},
    };
    for (const Case &c : table) {
        // A new recorder for each row, so an error of an earlier row cannot satisfy this one.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(from(c.text), nullptr) << c.text;
        // Searches all the errors raised, since a part that fails to load may be followed by
        // further messages.
        EXPECT_TRUE(errors.any_contains(c.error)) << c.text << " gave " << errors.last();
    }
    qv_test::ErrorRecorder errors;
    const std::string absent = dir_.at("absent.cfg");
    EXPECT_EQ(load_from_config_file_query_speller(absent.c_str()), nullptr);
    EXPECT_EQ(errors.last(), absent + ": cannot open file\n");
}

// Follows one query speller through its whole life: built from a text configuration, saved as a
// binary file, and loaded again as the BINDATA of another configuration that adds a key.
TEST_F(QuerySpellerConfigTest, UnknownCommandsWarnAndABuiltSpellerServesABindataLine)
{
    dir_.write("context.cfg", "LANGUAGES:en\n");
    qv_test::ErrorRecorder errors;
    query_speller *qs = from("OTHER:1\nlower case is ignored\n" + required() + "DEFAULT_CONTEXT:" +
                             dir_.at("context.cfg") + "\n");
    ASSERT_NE(qs, nullptr) << errors.last();
    // The unknown command in capitals warns once and does not stop the load; the line in lower
    // case raises nothing.
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Unknown command \"OTHER:1\"\n");
    ASSERT_NE(qs->default_context, nullptr);
    ASSERT_EQ(save_query_speller(dir_.at("qs.bin").c_str(), qs), 1);
    rm_query_speller(qs, qs->owner);

    qs_test::write_thread_speller_file(dir_, "fr.ts");
    // The files are named without a folder and found beside speller.cfg.
    query_speller *loaded = load_txt_query_speller(dir_.write("speller.cfg", "BINDATA=qs.bin\nfr:fr.ts\n").c_str());
    ASSERT_NE(loaded, nullptr) << errors.last();
    ASSERT_NE(loaded->default_context, nullptr);
    // The one language of context.cfg has survived the save and the load.
    EXPECT_EQ(loaded->default_context->nb_languages, 1u);
    EXPECT_NE(get_speller_for_lang_query_speller(loaded, "fr"), nullptr);
    rm_query_speller(loaded, loaded->owner);
}

}   // namespace
