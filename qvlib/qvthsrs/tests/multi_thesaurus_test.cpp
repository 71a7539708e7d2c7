// The thesaurus table: the language list and the named configuration with their skipped
// lines and file names, look-ups by language and by name, entries added by name, loads that
// fail part way, and the owner and use-count rule of its release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/multi_thesaurus.h"
#include "qvthsrs/tests/multi_thesaurus_support.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/lingp_language.h"

using multi_thesaurus_test::answer_of;

namespace {

// Checks thesaurus tables from their text configurations to look-ups and release. Before each test
// the fixture fills a new scratch directory with three thesaurus files and two user word files, so
// a configuration written beside them can name them without a directory. The tests then load a
// table by language or by name, query it through answer_of and hand it back to rm_multi_thesaurus
// under its own owner. Two arrays of cases drive the line formats, and an ErrorRecorder shows
// whether a bad line was skipped silently or made the load fail.
class MultiThesaurus : public ::testing::Test {
  protected:
    void SetUp() override
    {
        multi_thesaurus_test::thesaurus_file(dir_, "en.th", "peace,piece,calm\nwar,conflict\n");
        multi_thesaurus_test::thesaurus_file(dir_, "fr.th", "paix,calme\n");
        multi_thesaurus_test::thesaurus_file(dir_, "other.th", "sea,ocean\n");
        // User words are plain text, with ":" or "," after the head. The "\r\n" ending must not
        // reach the answer: "sky" gives "1:air".
        dir_.write("en_user.txt", "sky:air\r\n");
        dir_.write("de_user.txt", "himmel,luft\n");
    }
    qv_test::ScratchDir dir_;
};

// ---------------------------------------------------------------- language list

TEST_F(MultiThesaurus, ALanguageListHandsOutTheThesaurusOfEachLanguage)
{
    qv_test::ErrorRecorder errors;
    // Four of the ten lines make an entry: "en", "fr", "de" and the second "en". The others,
    // including the one behind "#" and the two "it" lines, are passed over without an error. The
    // third item of the "de" line names a file that does not exist, and it is not opened either.
    const std::string list = dir_.write("list.txt",
                                        "# es:other.th\r\n"
                                        "en:en.th,en_user.txt\r\n"
                                        "klingon:other.th\n"   // no such language: skipped, no error
                                        "fr:fr.th\n"
                                        "no colon at all\n"
                                        "it:\n"                // names no file
                                        "it:,\n"
                                        "de:,de_user.txt,ignored\n"
                                        "en:other.th\n"        // a second English entry: the first answers
                                        "\n");
    multi_thesaurus *mt = load_txt_multi_thesaurus(list.c_str());
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    // The repeated language is counted although look-ups never reach it. The order rule is the
    // reverse of the one for names, where the last entry answers.
    EXPECT_EQ(mt->nb_entries, 4u);
    EXPECT_EQ(mt->named, 0u);
    const thesaurus *en = get_thsrs_multi_thesaurus(mt, language_str_to_id("en"));
    EXPECT_EQ(answer_of(en, "peace"), "2:piece,calm");
    // The user words of a line join the thesaurus of the same line, so one pointer answers both
    // "peace" from en.th and "sky" from en_user.txt.
    EXPECT_EQ(answer_of(en, "sky"), "1:air");
    EXPECT_EQ(answer_of(get_thsrs_multi_thesaurus(mt, language_str_to_id("fr")), "paix"), "1:calme");
    // With nothing before the "," the entry is made from its user words alone.
    EXPECT_EQ(answer_of(get_thsrs_multi_thesaurus(mt, language_str_to_id("de")), "himmel"), "1:luft");
    EXPECT_EQ(get_thsrs_multi_thesaurus(mt, language_str_to_id("es")), nullptr);
    EXPECT_EQ(get_thsrs_multi_thesaurus(mt, language_str_to_id("it")), nullptr);
    EXPECT_EQ(get_thsrs_multi_thesaurus(mt, LINGP_UNKNOWN_LANGUAGE), nullptr);
    // Names mean nothing to a table loaded by language.
    for (const char *name : {"en", "english", "fr", ""})
        EXPECT_EQ(get_thsrs_from_name_multi_thesaurus(mt, name), nullptr) << name;
    // Passing the table's own owner makes the release take effect; under another owner the call
    // would leave the table allocated.
    rm_multi_thesaurus(mt, mt->owner);
}

// One line of a language list, the path of the list it stands in, and the expected split. A want
// of 0 means that the line has no ":"; the whole line then lands in language and both file names
// stay empty.
struct ListLineCase {
    const char *line;
    const char *config_path;
    int want;
    const char *language;
    const char *thesaurus_file;
    const char *user_file;
};

// A bare file name gets the directory of the list: "a.th" in "/cfg/list.txt" becomes "/cfg/a.th".
// That directory ends at a "/" if the path has one. Otherwise a "\" counts only when it is the
// third character, as in "c:\cfg\list.txt" and "..\list.txt", so "cfg\list.txt" adds nothing. A
// name with a "/" or "\" of its own is kept as written.
const ListLineCase kListLines[] = {
    {"en:a.th,u.txt", "/cfg/list.txt", 1, "en", "/cfg/a.th", "/cfg/u.txt"},
    {"en:a.th,u.txt,more", "/cfg/list.txt", 1, "en", "/cfg/a.th", "/cfg/u.txt"},
    {"en:a.th", "list.txt", 1, "en", "a.th", ""},                      // no directory: as written
    {"en:,u.txt", "/cfg/list.txt", 1, "en", "", "/cfg/u.txt"},          // "," at once: no thesaurus
    {"en:", "/cfg/list.txt", 1, "en", "", ""},
    {"en:sub/a.th,/abs/u.txt", "/cfg/list.txt", 1, "en", "sub/a.th", "/abs/u.txt"},
    {"en:sub\\a.th", "/cfg/list.txt", 1, "en", "sub\\a.th", ""},        // a "\" keeps the name too
    {"en:a.th", "/list.txt", 1, "en", "/a.th", ""},
    {"en:a.th", "c:\\cfg\\list.txt", 1, "en", "c:\\cfg\\a.th", ""},   // drive form
    {"en:a.th", "..\\list.txt", 1, "en", "..\\a.th", ""},              // "\" third
    {"en:a.th", "cfg\\list.txt", 1, "en", "a.th", ""},                 // neither: as written
    {"en:a.th", "c:\\cfg/list.txt", 1, "en", "c:\\cfg/a.th", ""},     // a "/" wins
    {"en:a.th", nullptr, 1, "en", "a.th", ""},
    {":a.th", "list.txt", 1, "", "a.th", ""},
    {"en:a:b.th", "list.txt", 1, "en", "a:b.th", ""},                  // only the first ":" splits
    {"english a.th", "/cfg/list.txt", 0, "english a.th", "", ""},
    {"", "/cfg/list.txt", 0, "", "", ""},
};

TEST(MultiThesaurusLines, ALanguageListLineSplitsIntoLanguageAndFiles)
{
    d_string *language = init_d_string(8);
    d_string *thesaurus_file = init_d_string(8);
    d_string *user_file = init_d_string(8);
    for (const ListLineCase &c : kListLines) {
        SCOPED_TRACE(std::string(c.line) + " in " + (c.config_path != nullptr ? c.config_path : "(null)"));
        // The three strings serve all cases, so the file names are emptied to keep an earlier
        // result from passing for this one. The language is not emptied: the last case expects ""
        // right after "english a.th", so the call has to rewrite it even when it returns 0.
        strcpy_d_string(thesaurus_file, "");
        strcpy_d_string(user_file, "");
        EXPECT_EQ(get_language_and_files_multi_ling(language, thesaurus_file, user_file, c.line, c.config_path),
                  c.want);
        EXPECT_STREQ(get_buff_d_string(language), c.language);
        EXPECT_STREQ(get_buff_d_string(thesaurus_file), c.thesaurus_file);
        EXPECT_STREQ(get_buff_d_string(user_file), c.user_file);
    }
    free_d_string(language);
    free_d_string(thesaurus_file);
    free_d_string(user_file);
}

TEST(MultiThesaurusLines, SpacesAndTabsAreSkipped)
{
    for (const char *text : {"x", " x", "\t \tx", "  "}) {
        SCOPED_TRACE(text);
        const char *after = skip_spaces_multi_thesaurus(text);
        EXPECT_TRUE(*after == 'x' || *after == '\0');
        // The offset of the returned pointer must match the first character that is neither space
        // nor tab: 3 for "\t \tx". A text of blanks alone has no such character, and the pointer
        // then stands on the terminating zero.
        EXPECT_EQ(std::string(text).find_first_not_of(" \t"), *after == '\0' ? std::string::npos
                                                                               : static_cast<size_t>(after - text));
    }
}

// ---------------------------------------------------------------- named configuration

struct NamedCase {
    const char *line;
    const char *name;   // the entry to ask for, or null when the line makes none
    // Null together with name, since a line without an entry leaves nothing to ask.
    const char *word;
    // The form is that of answer_of; "0:old" stands for a word the entry does not hold, such as
    // "peace" among the German user words.
    const char *want;
};

// Commas and blanks both end an item, and empty items are dropped. A later item replaces an
// earlier one of its kind and is not merged with it: after
// "USER=en_user.txt,USER=de_user.txt,fr.th" the entry knows "himmel" and "paix" but no longer
// "sky".
const NamedCase kNamedLines[] = {
    {"main:en.th", "main", "peace", "2:piece,calm"},
    {"  main\t : \ten.th , USER=en_user.txt", "main", "sky", "1:air"},
    {"main:en.th,USER=en_user.txt\r", "main", "peace", "2:piece,calm"},
    {"users:USER=de_user.txt", "users", "himmel", "1:luft"},   // user words alone
    {"users:USER=de_user.txt", "users", "peace", "0:old"},
    {"last:en.th,other.th", "last", "sea", "1:ocean"},          // the last thesaurus counts
    {"last:en.th other.th", "last", "sea", "1:ocean"},          // a space ends an item too
    {"last:USER=en_user.txt,USER=de_user.txt,fr.th", "last", "himmel", "1:luft"},
    {"last:USER=en_user.txt,USER=de_user.txt,fr.th", "last", "sky", "0:old"},
    {"last:USER=en_user.txt,USER=de_user.txt,fr.th", "last", "paix", "1:calme"},
    {"mixed:,, en.th,,", "mixed", "war", "1:conflict"},
    {"# main:en.th", nullptr, nullptr, nullptr},
    {"main en.th", nullptr, nullptr, nullptr},                  // no ":"
    {"main", nullptr, nullptr, nullptr},
    {"empty:", nullptr, nullptr, nullptr},                      // names no file
    {"empty: USER=", nullptr, nullptr, nullptr},
    {":en.th", nullptr, nullptr, nullptr},                      // no name
    {"", nullptr, nullptr, nullptr},
};

TEST_F(MultiThesaurus, ANamedLineMakesItsEntryFromItsItems)
{
    qv_test::ErrorRecorder errors;
    for (const NamedCase &c : kNamedLines) {
        SCOPED_TRACE(c.line);
        const std::string config = dir_.write("named.cfg", std::string(c.line) + "\n");
        multi_thesaurus *mt = load_config_multi_thesaurus(config.c_str());
        // A configuration whose only line is skipped still gives a table, an empty one. Null is
        // kept for files that cannot be opened and entries that fail to load.
        ASSERT_NE(mt, nullptr);
        EXPECT_EQ(errors.count(), 0u) << errors.last();
        if (c.name == nullptr) {
            EXPECT_EQ(mt->nb_entries, 0u);
            // "main" is the name to try because several of the skipped lines contain it; a line
            // wrongly accepted would answer here.
            EXPECT_EQ(get_thsrs_from_name_multi_thesaurus(mt, "main"), nullptr);
        } else {
            EXPECT_EQ(mt->nb_entries, 1u);
            EXPECT_EQ(answer_of(get_thsrs_from_name_multi_thesaurus(mt, c.name), c.word), c.want);
        }
        rm_multi_thesaurus(mt, mt->owner);
    }
}

TEST_F(MultiThesaurus, ANamedConfigurationHandsOutEntriesByNameOnly)
{
    const std::string config = dir_.write("named.cfg",
                                          "# thesauri by name\r\n"
                                          "main: en.th, USER=en_user.txt\r\n"
                                          "french: fr.th\r\n"
                                          "users: USER=de_user.txt\r\n"
                                          "\r\n");
    multi_thesaurus *mt = load_config_multi_thesaurus(config.c_str());
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(mt->nb_entries, 3u);
    // The flag tells the two kinds of table apart: 1 here, 0 after load_txt_multi_thesaurus.
    EXPECT_EQ(mt->named, 1u);
    EXPECT_EQ(answer_of(get_thsrs_from_name_multi_thesaurus(mt, "main"), "sky"), "1:air");
    EXPECT_EQ(answer_of(get_thsrs_from_name_multi_thesaurus(mt, "french"), "paix"), "1:calme");
    EXPECT_EQ(answer_of(get_thsrs_from_name_multi_thesaurus(mt, "users"), "himmel"), "1:luft");
    // Look-up compares the whole name, case included. Blanks around a name are dropped when the
    // configuration is read but not here, so "main " finds nothing.
    for (const char *name : {"absent", "MAIN", "", "main "})
        EXPECT_EQ(get_thsrs_from_name_multi_thesaurus(mt, name), nullptr) << name;
    // Entries added by name carry no language.
    EXPECT_EQ(get_thsrs_multi_thesaurus(mt, language_str_to_id("en")), nullptr);
    // The unknown language must not match either, or it would hand out an entry that merely has no
    // language.
    EXPECT_EQ(get_thsrs_multi_thesaurus(mt, LINGP_UNKNOWN_LANGUAGE), nullptr);
    rm_multi_thesaurus(mt, mt->owner);
}

TEST_F(MultiThesaurus, NamesWithADirectoryOrAbsoluteAreReadAsWritten)
{
    // The file lives outside the directory of the configurations, so putting that directory before
    // the absolute path would make the load fail.
    qv_test::ScratchDir elsewhere;
    const std::string absolute = multi_thesaurus_test::thesaurus_file(elsewhere, "abs.th", "far,away\n");
    const std::string config = dir_.write("named.cfg", "abs:" + absolute + "\n");
    const std::string list = dir_.write("list.txt", "en:" + absolute + "\n");
    multi_thesaurus *named = load_config_multi_thesaurus(config.c_str());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(answer_of(get_thsrs_from_name_multi_thesaurus(named, "abs"), "far"), "1:away");
    rm_multi_thesaurus(named, named->owner);
    multi_thesaurus *listed = load_txt_multi_thesaurus(list.c_str());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(answer_of(get_thsrs_multi_thesaurus(listed, language_str_to_id("en")), "far"), "1:away");
    rm_multi_thesaurus(listed, listed->owner);
}

// ---------------------------------------------------------------- failures

TEST_F(MultiThesaurus, AConfigurationThatDoesNotOpenGivesNull)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("missing.cfg");
    EXPECT_EQ(load_txt_multi_thesaurus(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    EXPECT_EQ(load_config_multi_thesaurus(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // Each failed open reports exactly one message, so two loads give two.
    EXPECT_EQ(errors.count(), 2u);
}

// Each configuration loads some entries before the failing one: the partial table must go
// (the sanitizer sees any leak) and the result is null.
TEST_F(MultiThesaurus, AnEntryThatFailsToLoadGivesNullAndFreesTheTable)
{
    // The flag named picks the loader, text is the whole configuration, and error is the last
    // message the load must leave.
    struct FailCase {
        bool named;
        std::string text;
        std::string error;
    };
    // Both loaders meet a missing thesaurus file and a missing user file, which report in
    // different words. In the second case the failure comes inside an entry whose en.th was
    // already named. The last case gives a user word file without "USER=", so it is read as a
    // thesaurus and refused for its type.
    const std::vector<FailCase> cases = {
        {false, "en:en.th\nfr:missing.th\nde:,de_user.txt\n", "I can't open " + dir_.at("missing.th") + "."},
        {false, "en:en.th,missing.txt\n", "Unable to open " + dir_.at("missing.txt") + "."},
        {true, "main:en.th\nbad: missing.th\n", "I can't open " + dir_.at("missing.th") + "."},
        {true, "main:en.th\nbad: USER=missing.txt\n", "Unable to open " + dir_.at("missing.txt") + "."},
        {true, "main:en.th\nbad: en_user.txt\n", "Unknown file type."},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.text);
        // A new recorder for each case keeps last() from returning the message of the case before.
        qv_test::ErrorRecorder errors;
        const std::string path = dir_.write("fail.cfg", c.text);
        multi_thesaurus *mt = c.named ? load_config_multi_thesaurus(path.c_str()) : load_txt_multi_thesaurus(path.c_str());
        EXPECT_EQ(mt, nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
}

// ---------------------------------------------------------------- entries and release

TEST_F(MultiThesaurus, ANameGivenAgainAnswersWithItsLastEntry)
{
    multi_thesaurus *mt = init_multi_thesaurus();
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(mt->named, 0u);
    // A new table has no name index yet, and the look-up below must cope with that and return
    // null.
    EXPECT_EQ(mt->names, nullptr);
    EXPECT_EQ(get_thsrs_from_name_multi_thesaurus(mt, "a"), nullptr);
    // With null in place of a base thesaurus, the result holds the user words alone.
    thesaurus *first = load_extended_thesaurus(nullptr, dir_.at("en_user.txt").c_str());
    thesaurus *second = load_extended_thesaurus(nullptr, dir_.at("de_user.txt").c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(add_key_data_multi_thesaurus(mt, "a", first), 1);
    EXPECT_EQ(mt->named, 1u);
    // Pointers are compared, not answers: the table hands out the very thesaurus it was given, not
    // a copy.
    EXPECT_EQ(get_thsrs_from_name_multi_thesaurus(mt, "a"), first);
    EXPECT_EQ(add_key_data_multi_thesaurus(mt, "a", second), 1);
    EXPECT_EQ(mt->nb_entries, 2u);
    EXPECT_EQ(get_thsrs_from_name_multi_thesaurus(mt, "a"), second);
    {
        qv_test::ErrorRecorder errors;
        // A null name, thesaurus or table is refused with 0 and adds no entry. Using first again
        // is harmless to ownership, since it already belongs to the table and the refused calls
        // take nothing.
        EXPECT_EQ(add_key_data_multi_thesaurus(mt, nullptr, first), 0);
        EXPECT_EQ(add_key_data_multi_thesaurus(mt, "b", nullptr), 0);
        EXPECT_EQ(add_key_data_multi_thesaurus(nullptr, "b", first), 0);
    }
    EXPECT_EQ(mt->nb_entries, 2u);
    // Both entries are the table's: the release frees the one no name reaches too.
    rm_multi_thesaurus(mt, 0);
}

TEST_F(MultiThesaurus, TheReleaseHonoursTheOwnerAndTheUseCount)
{
    multi_thesaurus *mt = init_multi_thesaurus();
    ASSERT_NE(mt, nullptr);
    // The thesaurus is passed on without keeping a pointer, because the table frees it on release.
    ASSERT_EQ(add_key_data_multi_thesaurus(mt, "users", load_extended_thesaurus(nullptr, dir_.at("de_user.txt").c_str())),
              1);
    mt->owner = 7;
    // The count goes 2, 2, 1, 1 and then the table is freed, as the releases come from owners 0,
    // 7, 3 and 7. Only a matching owner lowers it.
    mt->count = 2;
    rm_multi_thesaurus(mt, 0);   // not the owner: nothing happens
    EXPECT_EQ(mt->count, 2);
    rm_multi_thesaurus(mt, 7);   // one use given back
    EXPECT_EQ(mt->count, 1);
    // Giving back one of two uses must leave the entries intact for the remaining user.
    EXPECT_EQ(answer_of(get_thsrs_from_name_multi_thesaurus(mt, "users"), "himmel"), "1:luft");
    rm_multi_thesaurus(mt, 3);
    EXPECT_EQ(mt->count, 1);
    rm_multi_thesaurus(mt, 7);   // the last use: freed (the sanitizer sees a leak otherwise)
    // A null table is accepted and ignored.
    rm_multi_thesaurus(nullptr, 0);
}

}  // namespace
