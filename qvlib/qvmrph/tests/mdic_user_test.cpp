// Tests of the dictionaries with user entries: the configuration file and its settings, the
// loaders behind it, and the compound and normaliser tables added to a dictionary.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "mdic_bindata_test_support.h"
#include "mdic_germanic_build_test_support.h"
#include "qvcl/classifier.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_bindata.h"
#include "qvmrph/mdic/mdic_user.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using bindata_test::entries_of;
using build_test::analyses;
using build_test::mdic_holder;
using qv_test::ErrorRecorder;

// Each test writes build data and a user list into files_, builds a dictionary from them, mostly
// through a configuration text, and checks the analyses it gives. The object and automaton kinds
// are registered once, before any test saves or loads. tmp_ is named as the working directory of
// the builds and must be empty again when a test ends, so a test's own files belong in files_.
class MdicUserTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
    }
    void SetUp() override
    {
        bindata_test::bindata_holder data(bindata_test::make_bindata(bindata_test::marked_parts(), files_));
        bindata_path_ = files_.at("german.bindata");
        ASSERT_EQ(save_mdic_bindata(bindata_path_.c_str(), data.b), 1);
        // kinder stands on two lines, once plain and once with PS, so one word is tested both
        // standing alone and as a factor of a compound. haus is there for its clash with the
        // reference entry.
        user_path_ = files_.write("user.txt", "kinder,kind:X\nkinder,kind:X;PS\nhaus,haus:U\n");
    }
    // Runs after failed builds too, so a load that returns null must also have removed its working
    // files.
    void TearDown() override { EXPECT_EQ(entries_of(tmp_.path()), std::vector<std::string>{}); }

    mdic *from_conf(const std::string &text) { return load_from_conf_mdic(files_.write("conf", text).c_str()); }
    // The extra text goes last and starts on a fresh line, so its first character is the first of
    // a configuration line, which the COMPRESS cases depend on.
    std::string conf_of(const std::string &more = "") const
    {
        return "M_BINDATA:" + bindata_path_ + "\nUSER:" + user_path_ + "\nTMPDIR:" + tmp_.path() + "\n" + more;
    }

    qv_test::ScratchDir files_;
    qv_test::ScratchDir tmp_;
    std::string bindata_path_, user_path_;
};

// The user lines kinder,kind:X (standalone) and kinder,kind:X;PS (first and last factor).
void expect_user_answers(const mdic *md)
{
    EXPECT_EQ(analyses(md, "kinder"), "kind:X");
    EXPECT_EQ(analyses(md, "kinder", 1), "kind:X");
    // The PS line makes kinder a factor only beside another one: the bare "kinder#" is refused,
    // while kinder#tuer and haus#kinder are accepted.
    EXPECT_EQ(isin_mdic("kinder#", md), 0);
    EXPECT_EQ(isin_mdic("kinder#tuer", md), 1);
    EXPECT_EQ(isin_mdic("haus#kinder", md), 1);
    // hauses and b\xe4ume are not in the user list, so their answers show that the reference
    // entries survive the merge. The plain form haus is left out, because its answer depends on
    // "minus".
    EXPECT_EQ(analyses(md, "hauses"), "haus:N.GEN");
    EXPECT_EQ(analyses(md, "b\xe4ume"), "baum:N.PL");
}

TEST_F(MdicUserTest, AConfigurationWithBothPathsBuildsTheDictionary)
{
    ErrorRecorder errors;
    // The comment line and the unknown key must both be skipped without a message, hence the error
    // count of 0 below.
    mdic_holder md(from_conf("# a comment line\n" + conf_of("other: ignored\n")));
    ASSERT_NE(md.md, nullptr) << errors.last();
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    expect_user_answers(md.md);
    EXPECT_EQ(analyses(md.md, "haus"), "haus:N.SG");   // without "minus" the reference stays
    EXPECT_EQ(md.md->germanic, 1);
    EXPECT_EQ(md.md->words->type, FSO_AT_L13);
    EXPECT_NE(md.md->predefined_compounds, nullptr);
    EXPECT_NE(md.md->prefix_roots, nullptr);
    EXPECT_NE(md.md->normalizer, nullptr);
}

TEST_F(MdicUserTest, TheBuiltDictionaryAnswersTheSameAfterBeingStored)
{
    mdic_holder md(from_conf(conf_of()));
    ASSERT_NE(md.md, nullptr);
    const std::string path = files_.at("built.mdic");
    ASSERT_EQ(save_mdic(path.c_str(), md.md), 1);
    mdic_holder back(load_mdic(path.c_str()));
    ASSERT_NE(back.md, nullptr);
    expect_user_answers(back.md);
    EXPECT_EQ(back.md->germanic, 1);
    EXPECT_EQ(back.md->has_bang, md.md->has_bang);
    EXPECT_EQ(back.md->bang_state, md.md->bang_state);
}

TEST_F(MdicUserTest, CompressIsOnForALineBeginningWithIt)
{
    struct CompressCase {
        const char *line;
        uint32_t words_type;
    };
    // The eighth character decides the last case: "COMPRES=" differs from "COMPRESS" there. Lower
    // case and a leading space also fail to match, and the words then stay in the AT_L13 form.
    const CompressCase cases[] = {
        {"COMPRESS=yes\n", FSO_AT_DIR_13},
        {"COMPRESSED\n", FSO_AT_DIR_13},   // only the first eight characters count
        {"COMPRESS\n", FSO_AT_DIR_13},
        {"compress=yes\n", FSO_AT_L13},
        {" COMPRESS=yes\n", FSO_AT_L13},
        {"COMPRES=yes\n", FSO_AT_L13},
    };
    for (const CompressCase &c : cases) {
        SCOPED_TRACE(c.line);
        mdic_holder md(from_conf(conf_of(c.line)));
        ASSERT_NE(md.md, nullptr);
        EXPECT_EQ(md.md->words->type, c.words_type);
        expect_user_answers(md.md);
    }
}

TEST_F(MdicUserTest, AConfigurationWithoutBothPathsBuildsNothing)
{
    ErrorRecorder errors;
    const std::string tmp = "TMPDIR:" + tmp_.path() + "\n";
    // The elements must all be std::string for the list type to be deduced, so the empty
    // configuration is std::string() and not "".
    for (const std::string &conf : {"USER:" + user_path_ + "\n" + tmp, "M_BINDATA:" + bindata_path_ + "\n" + tmp,
                                    tmp, std::string()}) {
        SCOPED_TRACE(conf);
        EXPECT_EQ(from_conf(conf), nullptr);
    }
    // A missing path is reported by the null result alone.
    EXPECT_EQ(errors.count(), 0u) << errors.last();
}

TEST_F(MdicUserTest, MissingFilesGiveNull)
{
    ErrorRecorder errors;
    const std::string missing_conf = files_.at("no.conf");
    EXPECT_EQ(load_from_conf_mdic(missing_conf.c_str()), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Unable to open configuration file " + missing_conf + ".");
    EXPECT_EQ(errors.raised().front().code, 0u);
    // Build data that cannot be loaded: null and no further message.
    errors.raised().clear();
    EXPECT_EQ(load_with_user_mdic(files_.at("none.bindata").c_str(), user_path_.c_str(), tmp_.path().c_str(), 0),
              nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    // A user file that cannot be opened is the builder's error.
    const std::string no_user = files_.at("none.txt");
    EXPECT_EQ(load_with_user_mdic(bindata_path_.c_str(), no_user.c_str(), tmp_.path().c_str(), 0), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + no_user + ".");
}

TEST_F(MdicUserTest, TheLaterOfTwoLinesWinsAndValuesStartRightAfterTheKey)
{
    // Every key comes twice, first with an unusable path and then, from conf_of, with a good one.
    // Were the first M_BINDATA or USER line to win, the load would give null.
    mdic_holder md(from_conf("M_BINDATA:" + files_.at("none.bindata") + "\nUSER:" + files_.at("none.txt") +
                             "\nTMPDIR:/nonexistent\n" + conf_of()));
    ASSERT_NE(md.md, nullptr);
    expect_user_answers(md.md);
    ErrorRecorder errors;
    // "USER: path" names the path " path", which does not exist.
    EXPECT_EQ(from_conf("M_BINDATA:" + bindata_path_ + "\nUSER: " + user_path_ + "\nTMPDIR:" + tmp_.path() + "\n"),
              nullptr);
    // Two spaces are expected: one belongs to the message, the other is the first character of the
    // path.
    EXPECT_EQ(errors.last(), "Unable to open  " + user_path_ + ".");
}

TEST_F(MdicUserTest, WithoutTmpdirTheBuildWorksInTheCurrentDirectory)
{
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The configuration, build data and user list are opened after this change of directory, so
    // the paths from files_ must not be relative. Working files left behind here would be found by
    // TearDown.
    ASSERT_EQ(chdir(tmp_.path().c_str()), 0);
    mdic *md = from_conf("M_BINDATA:" + bindata_path_ + "\nUSER:" + user_path_ + "\n");
    // The directory belongs to the whole process, so it is restored before the result is checked;
    // a failed check would otherwise leave later tests in tmp_.
    ASSERT_EQ(chdir(previous), 0);
    mdic_holder holder(md);
    ASSERT_NE(md, nullptr);
    expect_user_answers(md);
}

TEST_F(MdicUserTest, MinusReplacesTheReferenceEntriesOfUserWords)
{
    mdic_holder md(load_with_user_dic_mdic(bindata_path_.c_str(), user_path_.c_str(), tmp_.path().c_str(), 1, 1));
    ASSERT_NE(md.md, nullptr);
    EXPECT_EQ(analyses(md.md, "haus"), "haus:U");
    // Replacement goes by word form, not by lemma: haus loses N.SG, but hauses keeps haus:N.GEN.
    expect_user_answers(md.md);
}

TEST_F(MdicUserTest, PredefinedCompoundsAreReplacedWhenTheListBuilds)
{
    mdic_holder md(from_conf(conf_of()));
    ASSERT_NE(md.md, nullptr);
    EXPECT_EQ(add_predefined_compounds_mdic(md.md, files_.write("c.txt", "kindergarten,kinder#garten\n").c_str()), 1);
    ASSERT_NE(md.md->predefined_compounds, nullptr);
    EXPECT_EQ(md.md->predefined_compounds->top.count, 1);
    d_string *info = init_d_string(50);
    // The lookup after this one differs from kindergarten only in characters 7, 8, 10 and 11.
    EXPECT_EQ(lookup_string_entry_classifier(info, "kindergarten", ',', md.md->predefined_compounds, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(info), "kinder#garten");
    // Alike on every character a thinned key keeps, but another word.
    EXPECT_EQ(lookup_string_entry_classifier(info, "kinderXXrXXn", ',', md.md->predefined_compounds, nullptr), 0);
    free_d_string(info);
    // A list that cannot be read keeps the table there is.
    ErrorRecorder errors;
    classifier *kept = md.md->predefined_compounds;
    // The result is 1 even for an unreadable list, so only the unchanged pointer shows that
    // nothing was replaced.
    EXPECT_EQ(add_predefined_compounds_mdic(md.md, files_.at("none.txt").c_str()), 1);
    EXPECT_EQ(md.md->predefined_compounds, kept);
}

TEST_F(MdicUserTest, ANormaliserIsInstalledOnlyFromAReadableFile)
{
    mdic_holder md(from_conf(conf_of()));
    ASSERT_NE(md.md, nullptr);
    FILE *in = qv_test::stream_of("strasse\nweiss\n");
    fso *f = at_l13_to_fsobject(lst_atl13(in, 0, ',', 10));
    fclose(in);
    const std::string path = files_.at("norm.fso");
    ASSERT_EQ(save_fso(path.c_str(), f), 1);
    // Read before rm_fsobject, since f may not be used afterwards.
    const uint32_t states = f->nb_states;
    rm_fsobject(f);
    EXPECT_EQ(add_normalizer_mdic(md.md, path.c_str()), 1);
    ASSERT_NE(md.md->normalizer, nullptr);
    EXPECT_EQ(md.md->normalizer->count, 1u);
    EXPECT_EQ(md.md->normalizer->nb_states, states);
    ErrorRecorder errors;
    fso *kept = md.md->normalizer;
    // Unlike the compound list, an unreadable normaliser file gives 0; the installed one stays in
    // place.
    EXPECT_EQ(add_normalizer_mdic(md.md, files_.at("none.fso").c_str()), 0);
    EXPECT_EQ(md.md->normalizer, kept);
}

}  // namespace
