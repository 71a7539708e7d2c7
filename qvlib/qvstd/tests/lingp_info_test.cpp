// Linguistic-resource settings: which source wins (option, process-wide variable,
// per-language variable), the odd variable names, options without values, the display
// and the release rules.
#include "qvstd/lingp_info.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

using qv_test::EnvGuard;
using qv_test::ErrorRecorder;

namespace {

// The deleter hands rm_lingp_info the record's own owner, so the owner test cannot refuse the
// call. One call frees a record whose count is below 2; a test that raises count to 2 or more has
// to release the extra holds itself. unique_ptr does not run a deleter on null, so a null result
// from lingparg is harmless here.
struct ReleaseRecord {
    void operator()(lingp_info *r) const { rm_lingp_info(r, r->owner); }
};
using RecordPtr = std::unique_ptr<lingp_info, ReleaseRecord>;

// Clears every variable the settings read for the languages the tests use, and sets the
// ones given; everything comes back at the end.
class Environment {
  public:
    Environment() : Environment({}) {}
    // Clearing runs before setting: every name the tests may touch is first removed, so values in
    // the developer's own shell cannot leak into a result, and then the given pairs are put in
    // place. In the other order the clearing would wipe them.
    Environment(std::initializer_list<std::pair<const char *, const char *>> set)
    {
        static const char *const keys[] = {"MDIC", "WDIC", "STEM", "LEX_SYNTAX", "TKIZE_TYPE",
                                           "MACRO_DIR", "OTAGGER", "CASE_SEMANTIC", "WTAGGER"};
        // These three are read without a key built from the table. CASE_SEMANTIC and WTAGGER
        // appear both here and in keys, because their process-wide form has no LINGP_ prefix while
        // the prefixed spelling must be cleared as well.
        std::vector<std::string> names = {"LINGP_LANGUAGE", "CASE_SEMANTIC", "WTAGGER"};
        for (const char *key : keys) {
            names.push_back(std::string("LINGP_") + key);
            // The empty language yields names such as LINGP__MDIC, which
            // NoLanguageReadsNoPerLanguageVariable sets. With 9 keys, one process-wide and four
            // per-language names each, this adds 45 names to the 3 above. A test that uses another
            // language with variables has to add it here.
            for (const char *language : {"fr", "en", "", "FR"})
                names.push_back(std::string("LINGP_") + language + "_" + key);
        }
        for (const std::string &name : names)
            guards_.push_back(std::make_unique<EnvGuard>(name.c_str(), nullptr));
        for (const auto &[name, value] : set)
            guards_.push_back(std::make_unique<EnvGuard>(name, value));
    }
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

  private:
    // The guards hold their variables for as long as this object lives, so a test declares its
    // Environment before it parses and keeps it in scope.
    std::vector<std::unique_ptr<EnvGuard>> guards_;
};

// Tests list only the options; the program name is added here as argument 0. The vector has no
// null after its last argument, unlike the argv of main, so lingparg has to stop by the count
// alone, also when an option without its value comes last.
RecordPtr parse(std::vector<const char *> args)
{
    args.insert(args.begin(), "prog");
    return RecordPtr(lingparg(static_cast<int>(args.size()), const_cast<char **>(args.data())));
}

// Building a std::string from null is undefined, so null becomes a visible mark. This lets unset
// settings be compared by content with EXPECT_EQ and keeps them distinct from empty ones, which
// give "".
std::string text_or_null(const char *text)
{
    return text == nullptr ? "(null)" : text;
}

// display_lingp_info writes to a FILE, so the text goes through a temporary stream and is read
// back before the stream closes.
std::string display(const lingp_info *record)
{
    FILE *stream = tmpfile();
    display_lingp_info(stream, record);
    const std::string text = qv_test::bytes_of_stream(stream);
    fclose(stream);
    return text;
}

}  // namespace

TEST(LingpInfo, NewRecordHasNothingSet)
{
    RecordPtr record(init_lingp_info());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->count, 0u);
    EXPECT_EQ(record->owner, 0);
    // The cast from a counter relies on the lingp_key values running from 0 to LINGP_KEY_COUNT - 1
    // without gaps.
    for (uint32_t key = 0; key < LINGP_KEY_COUNT; key++)
        EXPECT_EQ(get_lingp_info(record.get(), static_cast<lingp_key>(key)), nullptr) << key;
    // Unset settings print no line at all, so only the heading is left.
    EXPECT_EQ(display(record.get()), "LINGP_INFO:\n");
}

TEST(LingpInfo, OptionsBeatProcessWideWhichBeatPerLanguage)
{
    // STEM is set at both levels, so "b" can only come from the process-wide variable; MDIC exists
    // only for fr, so "m" shows that the per-language one is still the fallback.
    Environment env({{"LINGP_LANGUAGE", "fr"}, {"LINGP_fr_STEM", "a"}, {"LINGP_STEM", "b"}, {"LINGP_fr_MDIC", "m"}});
    RecordPtr record = parse({});
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(get_language_lingp_info(record.get()), "fr");
    EXPECT_STREQ(get_stem_lingp_info(record.get()), "b");
    EXPECT_STREQ(get_mdic_lingp_info(record.get()), "m");
    // Same environment as before: "c" now beats both "b" and "a".
    RecordPtr with_option = parse({"-set_stem", "c"});
    EXPECT_STREQ(get_stem_lingp_info(with_option.get()), "c");
}

TEST(LingpInfo, LanguageOptionChoosesThePerLanguageVariables)
{
    // The variable says fr, but the option must win before the per-language names are built;
    // otherwise WDIC would come out as "french".
    Environment env({{"LINGP_LANGUAGE", "fr"}, {"LINGP_fr_WDIC", "french"}, {"LINGP_en_WDIC", "english"},
                     {"LINGP_FR_WDIC", "upper"}});
    // The option is given twice and the last one counts, so LINGP_en_WDIC is read. No
    // LINGP_de_WDIC is set, so stopping at "de" would leave WDIC null.
    RecordPtr record = parse({"-set_language", "de", "-set_language", "en"});
    EXPECT_STREQ(get_language_lingp_info(record.get()), "en");
    EXPECT_STREQ(get_wdic_lingp_info(record.get()), "english");
    // The language is used exactly as set.
    RecordPtr upper = parse({"-set_language", "FR"});
    EXPECT_STREQ(get_wdic_lingp_info(upper.get()), "upper");
}

TEST(LingpInfo, NoLanguageReadsNoPerLanguageVariable)
{
    // This is the name that would result from joining an empty language into the pattern. It must
    // stay unread when no language is set.
    Environment env({{"LINGP__MDIC", "empty language part"}});
    RecordPtr record = parse({});
    EXPECT_EQ(get_language_lingp_info(record.get()), nullptr);
    EXPECT_EQ(get_mdic_lingp_info(record.get()), nullptr);
}

TEST(LingpInfo, EveryVariableFillsItsSetting)
{
    // The two "prefixed" values are decoys: CASE_SEMANTIC and WTAGGER are read under their bare
    // names, so 8 and 9 must appear and "prefixed" must not. Each setting has its own digit, so a
    // mix-up of two settings shows.
    Environment env({{"LINGP_LANGUAGE", "en"},    {"LINGP_MDIC", "1"},    {"LINGP_WDIC", "2"},
                     {"LINGP_STEM", "3"},         {"LINGP_LEX_SYNTAX", "4"}, {"LINGP_TKIZE_TYPE", "5"},
                     {"LINGP_MACRO_DIR", "6"},    {"LINGP_OTAGGER", "7"}, {"CASE_SEMANTIC", "8"},
                     {"WTAGGER", "9"},            {"LINGP_CASE_SEMANTIC", "prefixed"}, {"LINGP_WTAGGER", "prefixed"}});
    RecordPtr record = parse({});
    // The comparison fixes the order of the lines and their labels, among them MACRO DIRECTORY and
    // CASE SEMANTIC, which are written with a space where LEX_SYNTAX and TKIZE_TYPE keep the
    // underscore.
    EXPECT_EQ(display(record.get()), "LINGP_INFO:\n"
                                     "LANGUAGE: en\n"
                                     "MDIC: 1\n"
                                     "WDIC: 2\n"
                                     "STEM: 3\n"
                                     "LEX_SYNTAX: 4\n"
                                     "TKIZE_TYPE: 5\n"
                                     "MACRO DIRECTORY: 6\n"
                                     "OTAGGER: 7\n"
                                     "CASE SEMANTIC: 8\n"
                                     "WTAGGER: 9\n");
}

TEST(LingpInfo, EveryOptionFillsItsSetting)
{
    // With every variable cleared, a value can only come from an option.
    Environment env;
    RecordPtr record = parse({"-set_mdic", "m", "-set_wdic", "w", "-set_stem", "s", "-set_lex_syntax", "l",
                              "-set_tkize_type", "DEFAULT", "-set_macro_dir", "d", "-set_otagger", "o",
                              "-set_case_semantic", "c", "-set_wtagger", "t", "-set_language", "en"});
    // Listed in the order of the lingp_key values, not of the arguments: the language stands first
    // here although its option is passed last. A new or moved key must be matched here.
    const char *want[LINGP_KEY_COUNT] = {"en", "m", "w", "s", "l", "DEFAULT", "d", "o", "c", "t"};
    for (uint32_t key = 0; key < LINGP_KEY_COUNT; key++)
        EXPECT_EQ(text_or_null(get_lingp_info(record.get(), static_cast<lingp_key>(key))), want[key]) << key;
    // The named getters are checked apart from get_lingp_info; since all values differ, a getter
    // bound to the wrong key fails.
    EXPECT_STREQ(get_tkize_type_lingp_info(record.get()), "DEFAULT");
    EXPECT_STREQ(get_macro_dir_lingp_info(record.get()), "d");
    EXPECT_STREQ(get_otagger_lingp_info(record.get()), "o");
    EXPECT_STREQ(get_case_semantic_lingp_info(record.get()), "c");
    EXPECT_STREQ(get_wtagger_lingp_info(record.get()), "t");
    EXPECT_STREQ(get_lex_syntax_lingp_info(record.get()), "l");
}

TEST(LingpInfo, OptionScanningRules)
{
    Environment env;
    // A null wdic or stem means that the setting must stay unset.
    struct Case {
        std::vector<const char *> args;
        const char *wdic;
        const char *stem;
    };
    // In the first case "-set_stem" is taken as the value of "-set_wdic" and is then still
    // recognized as an option of its own, which takes "x". The scan therefore moves on by one
    // argument after an option, not past its value. The last case shows that words which are no
    // option are passed over, before and after a real one.
    const Case cases[] = {
        {{"-set_wdic", "-set_stem", "x"}, "-set_stem", "x"},   // the value is examined in turn
        {{"-set_stem", "a", "-set_stem", "b"}, nullptr, "b"},   // the last one wins
        {{"-SET_STEM", "a", "--set_stem", "b", "-set_stem=c"}, nullptr, nullptr},   // whole, case-sensitive
        {{"stray", "-set_wdic", "w", "more"}, "w", nullptr},
    };
    for (const Case &c : cases) {
        RecordPtr record = parse(c.args);
        EXPECT_EQ(text_or_null(get_wdic_lingp_info(record.get())), text_or_null(c.wdic));
        EXPECT_EQ(text_or_null(get_stem_lingp_info(record.get())), text_or_null(c.stem));
    }
}

TEST(LingpInfo, ArgumentVectorIsLeftUnchanged)
{
    Environment env;
    std::vector<const char *> args = {"prog", "-set_mdic", "m", "-other", "x"};
    // Comparing these vectors compares pointers, so the check catches arguments that were moved,
    // removed or replaced, but not a change to the characters they point to.
    const std::vector<const char *> before = args;
    RecordPtr record(lingparg(static_cast<int>(args.size()), const_cast<char **>(args.data())));
    EXPECT_EQ(args, before);
    // The record holds copies.
    EXPECT_NE(get_mdic_lingp_info(record.get()), args[2]);
}

TEST(LingpInfo, OptionWithoutValueRaisesAndEndsThatPass)
{
    Environment env({{"LINGP_STEM", "b"}});
    ErrorRecorder errors;
    // The pair "-set_wdic w" is stored before the scan meets "-set_mdic" at the end. The error is
    // raised once, with code 0, and the caller still gets a record holding what was read so far.
    RecordPtr record = parse({"-set_wdic", "w", "-set_mdic"});
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, 0u);
    EXPECT_EQ(errors.last(), "-set_mdic takes an extra argument.");
    EXPECT_EQ(get_mdic_lingp_info(record.get()), nullptr);
    EXPECT_STREQ(get_wdic_lingp_info(record.get()), "w");

    // A missing language value still lets the variables and the other options through.
    RecordPtr language = parse({"-set_tkize_type", "DEFAULT", "-set_language"});
    // The recorder keeps counting over both parses, so 2 means that this parse raised exactly one
    // error.
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.last(), "-set_language takes an extra argument.");
    EXPECT_EQ(get_language_lingp_info(language.get()), nullptr);
    EXPECT_STREQ(get_stem_lingp_info(language.get()), "b");
    EXPECT_STREQ(get_tkize_type_lingp_info(language.get()), "DEFAULT");
}

TEST(LingpInfo, EmptyValuesAreSet)
{
    // Empty is a value, not an absence: the getters give "" rather than null, and the display
    // prints the label with nothing after it. An empty argument after an option is likewise its
    // value and raises no complaint about a missing one.
    Environment env({{"LINGP_MDIC", ""}});
    RecordPtr record = parse({"-set_otagger", ""});
    EXPECT_STREQ(get_mdic_lingp_info(record.get()), "");
    EXPECT_STREQ(get_otagger_lingp_info(record.get()), "");
    EXPECT_EQ(display(record.get()), "LINGP_INFO:\nMDIC: \nOTAGGER: \n");
}

TEST(LingpInfo, SettersCopyAndIgnoreNull)
{
    RecordPtr record(init_lingp_info());
    // Null stores nothing, yet the setter still returns 1, so the return value does not tell
    // whether the setting changed.
    EXPECT_EQ(set_stem_lingp_info(record.get(), nullptr), 1);
    EXPECT_EQ(get_stem_lingp_info(record.get()), nullptr);
    std::string value = "first";
    set_stem_lingp_info(record.get(), value.c_str());
    // A record that kept the pointer instead of a copy would no longer read "first" after this
    // assignment.
    value = "changed";
    EXPECT_STREQ(get_stem_lingp_info(record.get()), "first");
    // Far longer than "first", so the replaced value cannot simply be written over the old one's
    // room.
    const std::string long_value(500, 'v');
    set_stem_lingp_info(record.get(), long_value.c_str());
    EXPECT_EQ(get_stem_lingp_info(record.get()), long_value);
    // Null leaves the earlier value in place; it does not clear the setting.
    set_stem_lingp_info(record.get(), nullptr);
    EXPECT_EQ(get_stem_lingp_info(record.get()), long_value);
}

TEST(LingpInfo, ReleaseFollowsTheCountFirstOrder)
{
    // Held as a raw pointer because the test releases the record itself; a RecordPtr would release
    // it a second time.
    lingp_info *record = init_lingp_info();
    set_mdic_lingp_info(record, "m");
    record->owner = 7;
    record->count = 2;
    rm_lingp_info(record, 8);   // another owner: nothing
    EXPECT_EQ(record->count, 2u);
    // The owner matches, but with a count of 2 the call only drops it to 1, so the record may
    // still be read on the next line. After the call that follows, it must not be touched.
    rm_lingp_info(record, 7);
    EXPECT_EQ(record->count, 1u);
    rm_lingp_info(record, 8);   // count below 2: freed whatever the owner
    rm_lingp_info(init_lingp_info(), 3);   // a new record (count 0) goes at once
    rm_lingp_info(nullptr, 0);
}

TEST(LingpInfo, OutOfMemoryGivesNoRecordAndLeaksNothing)
{
    // The three values arrive by different ways: STEM through the language and its variable, MDIC
    // by option, WTAGGER by its bare variable. Losing any one to a failed allocation would show in
    // the checks below.
    Environment env({{"LINGP_LANGUAGE", "fr"}, {"LINGP_fr_STEM", "a"}, {"WTAGGER", "t"}});
    std::vector<const char *> args = {"prog", "-set_mdic", "m", "-set_language", "fr"};
    // The first callable makes the record and the second checks and releases it, as it gets a raw
    // pointer. The same args serve every run, which relies on lingparg leaving them unchanged.
    qv_test::run_fault_loop([&] { return lingparg(static_cast<int>(args.size()), const_cast<char **>(args.data())); },
                            [](lingp_info *r) {
                                EXPECT_STREQ(get_stem_lingp_info(r), "a");
                                EXPECT_STREQ(get_mdic_lingp_info(r), "m");
                                EXPECT_STREQ(get_wtagger_lingp_info(r), "t");
                                rm_lingp_info(r, 0);
                            });
}
