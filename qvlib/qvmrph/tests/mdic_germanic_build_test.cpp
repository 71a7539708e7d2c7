// Tests of the German builder with user entries: the diff of a word and its root, the
// routing of user lines, merged and reused code lists, factors and their loops, "minus",
// compression, an empty user file, and builds that leave their temporary directory as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "germanic_fixture.h"
#include "mdic_bindata_test_support.h"
#include "mdic_germanic_build_test_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_germanic_build.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using bindata_test::entries_of;
using bindata_test::marked_parts;
using build_test::analyses;
using build_test::build_options;
using build_test::build_with_user;
using build_test::mdic_holder;
using qv_test::ErrorRecorder;

class MdicGermanicBuildTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
    }
    void TearDown() override { EXPECT_EQ(entries_of(tmp_.path()), std::vector<std::string>{}); }

    mdic *build(const std::string &user, build_options options = {})
    {
        return build_with_user(files_, tmp_.path(), user, options);
    }
    static std::string file_text(const std::string &path)
    {
        return qv_test::bytes_of_file<std::string>(path);
    }

    qv_test::ScratchDir files_;
    qv_test::ScratchDir tmp_;   // the builds' temporary directory: empty after every build
};

// The words the reference's loop automaton accepts, as the compound search sees them.
std::set<std::string> reference_loop_words(size_t length)
{
    std::vector<std::string> list;
    for (const auto &[word, code] : marked_parts().words)
        list.push_back(word + "," + std::to_string(code - 1));
    germanic_fixture::fso_holder f(germanic_fixture::search_automaton_of(list));
    return germanic_fixture::words_of(f.get(), length, true);
}

TEST_F(MdicGermanicBuildTest, TheDiffRemovesTheWordsEndAndAppendsTheRoots)
{
    struct DiffCase {
        const char *word, *root, *diff;
    };
    const DiffCase cases[] = {
        {"kinder", "kind", "2"}, {"h\xe4user", "haus", "5aus"}, {"haus", "haus", ""},
        {"geh", "gehen", "en"},  {"ging", "gehen", "3ehen"},   {"", "", ""},
    };
    d_string *out = init_d_string(10);
    for (const DiffCase &c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_EQ(compute_diff_root_mdic_builder(out, c.word, c.root), 1);
        EXPECT_STREQ(get_buff_d_string(out), c.diff);
    }
    free_d_string(out);
}

TEST_F(MdicGermanicBuildTest, UserLinesAreRoutedByTheirClasses)
{
    struct RouteCase {
        const char *line;
        const char *a1, *p1, *m1, *s1;
    };
    const RouteCase cases[] = {
        {"kinder,kind:X", "kinder,2:X\n", "", "", ""},
        {"kinder,kind:X;PS", "", "kinder#,2:X\n", "", "!kinder,2:X\n"},
        {"haus,haus:N;AM", "haus,:N\n", "", "!haus#,:N\n", ""},
        {"haus,haus:N;", "", "", "", ""},           // ends with ';': no entry
        {"haus,haus:N;xy", "", "", "", ""},         // no class letter
        {"haus,haus:N;aps", "", "", "", ""},        // lower-case letters are no classes
        {"haus", "", "", "", ""},                   // no ','
        {"haus,haus", "", "", "", ""},              // no ':'
        {"a:b,haus:N", "a:b,3haus:N\n", "", "", ""}, // the ':' is looked for after the ','
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.line);
        qv_test::ScratchDir out;
        mdic_builder *b = init_mdic_builder();
        set_tmpdir_mdic_builder(b, out.path().c_str());
        set_user_filename_mdic_builder(b, files_.write("route.txt", std::string(c.line) + "\n").c_str());
        ASSERT_EQ(route_germanic_with_user_mdic_builder(b), 1);
        EXPECT_EQ(file_text(out.at("tmp.mdic.a1")), c.a1);
        EXPECT_EQ(file_text(out.at("tmp.mdic.p1")), c.p1);
        EXPECT_EQ(file_text(out.at("tmp.mdic.m1")), c.m1);
        EXPECT_EQ(file_text(out.at("tmp.mdic.s1")), c.s1);
        rm_mdic_builder(b, 0);
    }
}

TEST_F(MdicGermanicBuildTest, UserAndReferenceWordsAreLookedUp)
{
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        ErrorRecorder errors;
        build_test::mdic_holder md(build(build_test::kUserEntries, {.compress = compress}));
        ASSERT_NE(md.md, nullptr) << errors.last();
        EXPECT_EQ(errors.count(), 0u) << errors.last();
        build_test::expect_answers(md.md);
        EXPECT_EQ(md.md->germanic, 1);
        // The reference's three code lists, then "2:N.PL" and "2:N.PL,:V.INF"; ":N.SG" is reused.
        ASSERT_NE(md.md->codes, nullptr);
        EXPECT_EQ(md.md->codes->n_codes, 5u);
        EXPECT_NE(md.md->predefined_compounds, nullptr);
        EXPECT_NE(md.md->prefix_roots, nullptr);
        EXPECT_NE(md.md->normalizer, nullptr);
        EXPECT_EQ(md.md->words->type, compress ? FSO_AT_DIR_13 : FSO_AT_L13);
    }
}

// A first factor ends in '#', which leads to the '!' branch where the last factors start:
// one walk reads a whole compound.
TEST_F(MdicGermanicBuildTest, FactorsCarryTheirMarksAndTheLoops)
{
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        build_test::mdic_holder md(build("kinder,kind:N.PL;PS\nwagen,wagen:N;M\n", {.compress = compress}));
        ASSERT_NE(md.md, nullptr);
        EXPECT_EQ(analyses(md.md, "kinder"), "");   // not a standalone word
        EXPECT_EQ(isin_mdic("kinder#", md.md), 0);
        EXPECT_EQ(analyses(md.md, "kinder", 1), "kind:N.PL");
        EXPECT_EQ(isin_mdic("!kinder", md.md), 1);
        EXPECT_EQ(isin_mdic("kinder#tuer", md.md), 1);            // user first, reference last factor
        EXPECT_EQ(isin_mdic("haus#kinder", md.md), 1);            // reference first, user last factor
        EXPECT_EQ(isin_mdic("haus#wagen#kinder", md.md), 1);      // a middle factor between them
        EXPECT_EQ(isin_mdic("haus#wagen", md.md), 0);             // a middle factor ends nothing
    }
}

TEST_F(MdicGermanicBuildTest, MinusLetsUserEntriesReplaceTheReferences)
{
    {
        build_test::mdic_holder md(build("haus,haus:X.Y\n"));
        ASSERT_NE(md.md, nullptr);
        EXPECT_EQ(analyses(md.md, "haus"), "haus:N.SG");
    }
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        build_test::mdic_holder md(build("haus,haus:X.Y\n", {.compress = compress, .minus = true}));
        ASSERT_NE(md.md, nullptr);
        EXPECT_EQ(analyses(md.md, "haus"), "haus:X.Y");
        EXPECT_EQ(analyses(md.md, "hauses"), "haus:N.GEN");   // the others stay
        EXPECT_EQ(analyses(md.md, "haus", 1), "haus:N.SG");   // "!haus" is another word
    }
}

TEST_F(MdicGermanicBuildTest, AnEmptyUserFileAcceptsTheReferenceWordsWithTheirLoops)
{
    const std::set<std::string> want = reference_loop_words(14);
    ASSERT_FALSE(want.empty());
    // Lines that make no entry leave the same dictionary as an empty file.
    for (const char *user : {"", "haus,haus:N;\nhaus,haus:N;xy\nnocomma\nno,colon\n"}) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(user) + (compress ? " compressed" : ""));
            build_test::mdic_holder md(build(user, {.compress = compress}));
            ASSERT_NE(md.md, nullptr);
            EXPECT_EQ(germanic_fixture::words_of(md.md->words, 14, true), want);
            EXPECT_EQ(md.md->codes->n_codes, 3u);
        }
    }
}

TEST_F(MdicGermanicBuildTest, WithoutUserOrGermanicNothingIsBuilt)
{
    ErrorRecorder errors;
    EXPECT_EQ(build(build_test::kUserEntries, {.germanic = false}), nullptr);
    mdic_builder *b = init_mdic_builder();
    set_tmpdir_mdic_builder(b, tmp_.path().c_str());
    set_bindata_mdic_builder(b, bindata_test::make_bindata(marked_parts(), files_));
    add_attribute_mdic_builder(b, "germanic");
    EXPECT_EQ(has_attribute_mdic_builder("user", b), 0);
    EXPECT_EQ(build_mdic(b, 0, 0), nullptr);
    rm_mdic_builder(b, 0);
    EXPECT_EQ(errors.count(), 0u);
}

TEST_F(MdicGermanicBuildTest, AMissingUserFileIsReportedAndLeavesNothingBehind)
{
    ErrorRecorder errors;
    mdic_builder *b = init_mdic_builder();
    set_tmpdir_mdic_builder(b, tmp_.path().c_str());
    set_bindata_mdic_builder(b, bindata_test::make_bindata(marked_parts(), files_));
    const std::string missing = files_.at("missing.txt");
    set_user_filename_mdic_builder(b, missing.c_str());
    add_attribute_mdic_builder(b, "germanic");
    EXPECT_EQ(build_mdic(b, 0, 0), nullptr);
    rm_mdic_builder(b, 0);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

TEST_F(MdicGermanicBuildTest, ATemporaryDirectoryThatCannotBeUsedIsReported)
{
    ErrorRecorder errors;
    const std::string nowhere = tmp_.at("no/such/dir");
    build_test::mdic_holder md(build_with_user(files_, nowhere, build_test::kUserEntries));
    EXPECT_EQ(md.md, nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + nowhere + ".");
}

// Every build makes its files in a private directory of its own and removes it: builds that
// share a temporary directory never meet, and files already there are not touched.
TEST_F(MdicGermanicBuildTest, BuildsSharingADirectoryLeaveItAsItWas)
{
    const std::string mine = files_.write("keep", "x");
    qv_test::ScratchDir shared;
    shared.write("tmp.mdic.a1", "someone else's\n");
    shared.write("tmp.mdic.cod3", "1\n2\n:Q\n");
    const std::vector<std::string> before = entries_of(shared.path());
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        build_test::mdic_holder md(build_with_user(files_, shared.path(), build_test::kUserEntries));
        ASSERT_NE(md.md, nullptr);
        build_test::expect_answers(md.md);
        EXPECT_EQ(entries_of(shared.path()), before);
    }
    EXPECT_EQ(file_text(shared.at("tmp.mdic.a1")), "someone else's\n");
    EXPECT_EQ(file_text(shared.at("tmp.mdic.cod3")), "1\n2\n:Q\n");
    EXPECT_EQ(file_text(mine), "x");
}

// Memory refused at any point of a build gives null or, where a step gets by without it, a
// dictionary that answers right; nothing leaks and the temporary directory is left empty
// (checked after the test).
TEST_F(MdicGermanicBuildTest, ABuildWithoutMemoryFailsCleanly)
{
    mdic_builder *b = init_mdic_builder();
    set_tmpdir_mdic_builder(b, tmp_.path().c_str());
    set_bindata_mdic_builder(b, bindata_test::make_bindata(marked_parts(), files_));
    set_user_filename_mdic_builder(b, files_.write("user.txt", build_test::kUserEntries).c_str());
    add_attribute_mdic_builder(b, "germanic");
    // Attributes add up: plain, then compressed, then compressed with "minus".
    for (const char *attribute : {"", "compress", "minus"}) {
        SCOPED_TRACE(*attribute != 0 ? attribute : "plain");
        if (*attribute != 0)
            add_attribute_mdic_builder(b, attribute);
        ErrorRecorder errors;
        uint64_t total = 0;
        {
            qv_test::FailNthAllocation counting(0);
            mdic_holder md(build_mdic(b, 0, 0));
            ASSERT_NE(md.md, nullptr);
            total = qv_test::alloc_calls();
        }
        const uint64_t step = std::max<uint64_t>(1, total / 96);
        for (uint64_t nth = 1; nth <= total; nth += nth < 40 ? 1 : step) {
            SCOPED_TRACE(nth);
            mdic *md = nullptr;
            {
                qv_test::FailNthAllocation failing(nth);
                md = build_mdic(b, 0, 0);
            }
            mdic_holder holder(md);
            if (md != nullptr)
                build_test::expect_answers(md);
            EXPECT_EQ(entries_of(tmp_.path()), std::vector<std::string>{});
        }
    }
    rm_mdic_builder(b, 0);
}

TEST_F(MdicGermanicBuildTest, TheBuilderCountsItsUses)
{
    mdic_builder *b = init_mdic_builder();
    mdic_bindata *data = bindata_test::make_bindata(marked_parts(), files_);
    set_bindata_mdic_builder(b, data);
    EXPECT_EQ(data->count, 1u);
    b->count = 2;
    rm_mdic_builder(b, 5);   // another owner: nothing
    EXPECT_EQ(b->count, 2u);
    rm_mdic_builder(b, 0);
    EXPECT_EQ(b->count, 1u);
    rm_mdic_builder(b, 0);   // freed, the build data with it (the sanitizers see a leak otherwise)
}

}  // namespace
