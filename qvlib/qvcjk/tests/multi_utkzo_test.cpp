// The multi-language Unicode tokenizer table: its configuration grammar, look-ups by name
// and by language number, the Korean fine-grain switch, the character map line, loading
// failures and the owner's release.
#include <gtest/gtest.h>

#include <string>

#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/multi_utkzo/multi_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Writes small configuration files beside saved tokenizers and a saved character map, loads them
// into tables and checks what the look-ups return. The suite saves those files once in a scratch
// directory that its tests share, and each test loads or builds its own table and releases it. A
// name is looked up as written first and by its language second, so several names can lead to one
// tokenizer. Release depends on the thread number given, which has to be that of the table's
// owner.
class MultiUtkzoTest : public qv_test::ChmapFixture {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvcjk_kinds(), 1);
        // The base fixture is set up before the map is saved, because full_ comes from it.
        qv_test::ChmapFixture::SetUpTestSuite();
        files_ = new qv_test::ScratchDir();
        // Two files, so that a test can load two separate tokenizers for the same language.
        for (const char *name : {"korean.utk", "korean2.utk"}) {
            u_tokenizer_o *tk = k_utkzo_support::tokenizer_of(false);
            ASSERT_NE(tk, nullptr);
            ASSERT_EQ(save_u_tokenizer_o(files_->at(name).c_str(), tk), 1);
            // The tokenizer's own owner number is passed, since a release by another number is
            // ignored for tables and the objects follow the same owner scheme.
            rm_u_tokenizer_o(tk, tk->owner);
        }
        ASSERT_EQ(save_chmap(files_->at("map.chm").c_str(), full_), 1);
    }
    static void TearDownTestSuite()
    {
        delete files_;
        qv_test::ChmapFixture::TearDownTestSuite();
    }

    // The configuration text written beside the tokenizer files, loaded by its full path.
    static multi_utkzo *load(const std::string &config)
    {
        // The counter gives every call a file of its own, config0.txt, config1.txt and so on, so
        // no load reads the text of an earlier one.
        static int n = 0;
        const std::string path = files_->write("config" + std::to_string(n++) + ".txt", config);
        return load_config_multi_utkzo(path.c_str());
    }
    static int32_t fine_grain(const u_tokenizer_o *tk)
    {
        const k_mdic *d = get_k_mdic_spkmdic_tokenizer(tk);
        // -1 marks a tokenizer without a Korean dictionary and keeps it apart from a switch that
        // is there and off, which reads 0.
        return d != nullptr ? d->fine_grain : -1;
    }

    static inline qv_test::ScratchDir *files_ = nullptr;
};

TEST_F(MultiUtkzoTest, AKoreanNameAnswersEveryNameOfTheLanguageAndCutsInFineGrain)
{
    multi_utkzo *table = load("ko: korean.utk\n");   // a plain name, beside the configuration
    ASSERT_NE(table, nullptr);
    u_tokenizer_o *tk = get_utkzo_from_name_multi_utkzo(table, "ko");
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "KOREAN"), tk);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "korean"), tk);
    // The test for UTF8_KOREAN reads 0 from the same file, so the 1 comes from loading it under
    // this name and not from what was saved.
    EXPECT_EQ(fine_grain(tk), 1);
    EXPECT_EQ(get_chmap_multi_utkzo(table), nullptr);
    EXPECT_EQ(table->owner, 1);
    EXPECT_EQ(tk->owner, 1);
    rm_multi_utkzo(table, 1);
}

TEST_F(MultiUtkzoTest, TheUtf8KoreanNameDoesNotSwitchToFineGrain)
{
    // The blank before ':' isn't part of the name, the tab and blank after it are skipped, and the
    // path ends at the comma.
    multi_utkzo *table = load("UTF8_KOREAN :\t korean.utk, ignored\n");
    ASSERT_NE(table, nullptr);
    u_tokenizer_o *tk = get_utkzo_from_name_multi_utkzo(table, "UTF8_KOREAN");
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(fine_grain(tk), 0);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "ko"), nullptr);   // another language number
    rm_multi_utkzo(table, 1);
}

TEST_F(MultiUtkzoTest, OnlyAHashFirstMakesAComment)
{
    // Blanks before '#': "#" is a name without ':' (ignored), "#x" a name with one (loaded).
    multi_utkzo *table = load("# ko: missing.utk\n  # ko: missing.utk\n\t#x: korean.utk\n\n   \n");
    // A line that was taken for an entry with missing.utk would have failed the whole load, so a
    // table here shows that both such lines were passed over.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->nb_tokenizers, 1u);
    EXPECT_NE(get_utkzo_from_name_multi_utkzo(table, "#x"), nullptr);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "ko"), nullptr);
    rm_multi_utkzo(table, 1);
}

TEST_F(MultiUtkzoTest, ACharacterMapAloneMakesATable)
{
    multi_utkzo *table = load("CHMAP:  " + files_->at("map.chm") + "\n");
    ASSERT_NE(table, nullptr);
    EXPECT_NE(get_chmap_multi_utkzo(table), nullptr);
    // No tokenizer is counted, yet the load succeeds: a character map is enough of an entry, while
    // a configuration with no entry at all gives null.
    EXPECT_EQ(table->nb_tokenizers, 0u);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "ko"), nullptr);
    rm_multi_utkzo(table, 1);
}

TEST_F(MultiUtkzoTest, UnknownNamesGiveNothing)
{
    // One entry is a plain name, looked for beside the configuration, the other a full path.
    multi_utkzo *table = load("ko: korean.utk\nmine: " + files_->at("korean2.utk") + "\n");
    ASSERT_NE(table, nullptr);
    EXPECT_NE(get_utkzo_from_name_multi_utkzo(table, "mine"), nullptr);   // a path used as written
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "nosuch"), nullptr);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "english"), nullptr);   // a language not in the table
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, nullptr), nullptr);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(nullptr, "ko"), nullptr);
    rm_multi_utkzo(table, 1);
}

TEST_F(MultiUtkzoTest, ALaterEntryTakesTheIndexAndTheEarlierIsStillReleased)
{
    multi_utkzo *table = load("ko: korean.utk\nKOREAN: korean2.utk\n");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->nb_tokenizers, 2u);
    // Both entries stand for the same language. "ko" and "KOREAN" each match an entry's name as
    // written and get that entry's tokenizer; "korean" matches neither spelling and goes by the
    // language.
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "ko"), table->tokenizers[0]);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "KOREAN"), table->tokenizers[1]);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "korean"), table->tokenizers[1]);   // by number: the later
    rm_multi_utkzo(table, 1);
}

TEST_F(MultiUtkzoTest, AFailedLoadGivesNothingAndKeepsNothing)
{
    struct Case {
        const char *name;
        std::string config;
        const char *error;
    };
    // In the first three cases the korean.utk line loads before the second line fails, so the
    // failure has to release a tokenizer that is already in the table. The fourth case has no
    // entry and gives null without raising an error.
    const Case cases[] = {
        {"a tokenizer that does not load", "ko: korean.utk\nja: missing.utk\n", "cannot open file"},
        {"a character map that does not load", "ko: korean.utk\nCHMAP: " + files_->at("missing.chm") + "\n",
         "missing.chm"},
        {"a file that is no tokenizer", "ko: korean.utk\nth: map.chm\n", "incorrect file type"},
        {"no entry", "# nothing\n  no colon here\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that an error of an earlier case can't satisfy the check for
        // this one.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load(c.config), nullptr);   // the sanitizer sees anything kept
        if (c.error != nullptr)
            EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
        else
            EXPECT_EQ(errors.count(), 0u);
    }
    qv_test::ErrorRecorder errors;
    const std::string nowhere = files_->at("no-such-config.txt");
    EXPECT_EQ(load_config_multi_utkzo(nowhere.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + nowhere + ".\n");
}

TEST_F(MultiUtkzoTest, OnlyAPlainFileNameIsTakenFromTheConfigurationDirectory)
{
    // A backslash in the configuration's own name leaves its directory at the last '/'.
    const std::string config = files_->write("back\\slash.txt", "ko: korean.utk\n");
    multi_utkzo *table = load_config_multi_utkzo(config.c_str());
    ASSERT_NE(table, nullptr);
    EXPECT_NE(get_utkzo_from_name_multi_utkzo(table, "ko"), nullptr);
    rm_multi_utkzo(table, 1);
    // A tokenizer path holding a backslash or a '/' is used as written, not beside the file.
    for (const char *written : {"sub\\korean.utk", "sub/korean.utk"}) {
        SCOPED_TRACE(written);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load(std::string("ko: ") + written + "\n"), nullptr);
        EXPECT_TRUE(errors.any_contains(std::string(written) + ": cannot open file")) << errors.last();
        // The scratch directory is missing from every message, which shows that the path was
        // opened as written and not joined to the configuration's directory.
        EXPECT_FALSE(errors.any_contains(files_->path())) << errors.last();
    }
}

TEST_F(MultiUtkzoTest, OnlyTheOwnerThreadReleases)
{
    multi_utkzo *table = load("ko: korean.utk\n");
    ASSERT_NE(table, nullptr);
    // Stands for a second holder. A release by the owner then lowers the count from 2 to 1 and
    // keeps the table; the table goes with the release that follows at count 1.
    table->count = 2;
    rm_multi_utkzo(table, 0);   // not the owner: nothing
    EXPECT_EQ(table->count, 2);
    rm_multi_utkzo(table, 1);
    EXPECT_EQ(table->count, 1);
    set_threadid_mutkzo(table, 7);
    // The new owner number is handed on to the tokenizers in the table too.
    EXPECT_EQ(table->tokenizers[0]->owner, 7);
    rm_multi_utkzo(table, 1);   // no longer the owner
    // The table still answers, so the release with the old number 1 did nothing. The next call,
    // with 7, is the one that frees it.
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "ko"), table->tokenizers[0]);
    rm_multi_utkzo(table, 7);
}

TEST_F(MultiUtkzoTest, AddsPastItsFirstRoomAndSwitchesOnlyTheKoreanKind)
{
    multi_utkzo *table = init_multi_utkzo();
    ASSERT_NE(table, nullptr);
    // Stored under "ko", the name that turns on fine grain for a Korean tokenizer; for this kind
    // the add still has to succeed and change nothing.
    u_tokenizer_o *other = init_u_tokenizer_o();   // a kind without the switch
    ASSERT_EQ(add_key_data_multi_cjk(table, "ko", other), 1);
    // Starts at 1 because the "ko" entry is the first, so the total is 2 * MULTI_UTKZO_ROOM + 5
    // and the table has to grow. The tokenizers made here are handed over to the table, and its
    // release frees them.
    for (uint32_t i = 1; i < 2 * MULTI_UTKZO_ROOM + 5; i++)
        ASSERT_EQ(add_key_data_multi_cjk(table, ("name" + std::to_string(i)).c_str(), init_u_tokenizer_o()), 1);
    EXPECT_EQ(table->nb_tokenizers, 2 * MULTI_UTKZO_ROOM + 5);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "KOREAN"), other);
    // The last name added is "name" followed by 2 * MULTI_UTKZO_ROOM + 4, so name204 exists if the
    // room is at least 100.
    EXPECT_NE(get_utkzo_from_name_multi_utkzo(table, "name204"), nullptr);
    EXPECT_EQ(add_key_data_multi_cjk(table, "x", nullptr), 0);
    rm_multi_utkzo(table, table->owner);
}

TEST_F(MultiUtkzoTest, OneTokenizerUnderTwoNamesIsReleasedOnce)
{
    multi_utkzo *table = init_multi_utkzo();
    ASSERT_NE(table, nullptr);
    u_tokenizer_o *tk = init_u_tokenizer_o();
    ASSERT_EQ(add_key_data_multi_cjk(table, "ko", tk), 1);
    ASSERT_EQ(add_key_data_multi_cjk(table, "mine", tk), 1);
    EXPECT_EQ(get_utkzo_from_name_multi_utkzo(table, "mine"), get_utkzo_from_name_multi_utkzo(table, "KOREAN"));
    rm_multi_utkzo(table, table->owner);   // the sanitizer sees a second release
}

TEST(MultiUtkzo, SkipsBlanksAndTabsOnly)
{
    // Returns a pointer to the first character that is neither blank nor tab. A line break stops
    // it, and an empty string comes back empty.
    EXPECT_STREQ(skip_spaces_mcjk(" \t x "), "x ");
    EXPECT_STREQ(skip_spaces_mcjk("\nx"), "\nx");
    EXPECT_STREQ(skip_spaces_mcjk(""), "");
}

}  // namespace
