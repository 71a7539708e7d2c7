/*
 * Checks the word-level calls of a language package: analyses, equivalents, the tag prefixes that
 * choose which forms count, user-supplied groups, compounds and release by use count. The usual
 * path builds a package from one small lexicon, installs prefixes with add_tags_language_pkg and
 * compares the strings read from a NUL-separated buffer by the returned count. Prefixes and user
 * groups are state of the package and affect later calls with it, so no package is shared between
 * tests.
 */
#include "qvtcat/tlp/language_pkg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvmrph/tests/germanic_mdic_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using language_pkg_test::engine_holder;
using language_pkg_test::make_package;
using language_pkg_test::package_holder;
using language_pkg_test::strings_of;
using strings = std::vector<std::string>;

constexpr char kLexicon[] = "house:house/N,houses/Npl\n"
                            "run:run/V,runs/V,ran/V,running/N\n"
                            "red:red/A,redder/A\n"
                            "light:light/N,lights/Npl,light/A,lighter/A\n";

struct string_holder {
    d_string *s = init_d_string(16);
    ~string_holder() { free_d_string(s); }
};

// The strings are copied out of the buffer before out frees it on return. A count of 0 gives an
// empty list without reading the buffer.
strings equivalents(const char *word, const language_pkg *pkg, language_pkg_mem_engine *engine)
{
    string_holder out;
    const uint32_t n = generate_morpho_equivalent_language_pkg(out.s, word, nullptr, pkg, engine);
    return strings_of(get_buff_d_string(out.s), n);
}

TEST(LanguagePkgWords, AnalysesAreOneStringEach)
{
    package_holder p(make_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    string_holder out;
    const uint32_t n = morpho_analyze(out.s, "light", p.pkg->analysis_dic);
    EXPECT_EQ(strings_of(get_buff_d_string(out.s), n), (strings{"light:N", "light:A"}));
    EXPECT_EQ(morpho_analyze(out.s, "unknown", p.pkg->analysis_dic), 0u);
    EXPECT_EQ(morpho_analyze(out.s, "light", nullptr), 0u);
}

// The buffer is cut to whole analyses and nothing is written past its capacity.
TEST(LanguagePkgWords, AnalysesIntoABufferStayWithinItsCapacity)
{
    package_holder p(make_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    engine_holder engine;
    // sizeof counts the terminating NUL, so each analysis takes 8 bytes and both take 16. At 15
    // the second no longer fits and is dropped whole; at 7 nothing fits.
    const size_t whole = sizeof("light:N") + sizeof("light:A");
    struct capacity_case {
        uint32_t capacity;
        strings want;
    };
    const capacity_case cases[] = {
        {static_cast<uint32_t>(whole), {"light:N", "light:A"}},
        {static_cast<uint32_t>(whole - 1), {"light:N"}},
        {static_cast<uint32_t>(sizeof("light:N")), {"light:N"}},
        {static_cast<uint32_t>(sizeof("light:N") - 1), {}},
        {1, {}},
    };
    for (const capacity_case &c : cases) {
        SCOPED_TRACE(c.capacity);
        // Eight marker bytes follow the capacity, so a write just past it shows as a changed '#'.
        std::vector<char> buffer(c.capacity + 8, '#');
        const uint32_t n = morpho_analyze_tlp(buffer.data(), c.capacity, "light", p.pkg, engine.get());
        EXPECT_EQ(strings_of(buffer.data(), n), c.want);
        for (size_t i = c.capacity; i < buffer.size(); i++)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " written past the capacity";
    }
    // With capacity 0 there is no room even for a terminating NUL, so the byte has to stay as it
    // was.
    char untouched = '#';
    EXPECT_EQ(morpho_analyze_tlp(&untouched, 0, "light", p.pkg, engine.get()), 0u);
    EXPECT_EQ(untouched, '#');
}

TEST(LanguagePkgWords, EquivalentsFollowTheTagPrefixes)
{
    package_holder p(make_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    engine_holder engine;
    ASSERT_EQ(add_tags_language_pkg(p.pkg, "Nouns,\t Verbs"), 1);
    struct word_case {
        const char *word;
        strings want;
    };
    // ran also brings running, whose N tag is accepted, while light leaves out lighter, whose A is
    // not. red is a known word, so it does not fall back to itself as the unknown zebra does.
    const word_case cases[] = {
        {"houses", {"house", "houses"}},   // N accepts Npl too
        {"HOUSE", {"house", "houses"}},    // lower-cased through the case table first
        {"ran", {"run", "runs", "ran", "running"}},
        {"light", {"light", "lights"}},    // two analyses of one lemma: each form once
        {"red", {}},                       // known, but no expandable tag
        {"zebra", {"zebra"}},              // unknown and no compound: itself
        {"Zebra", {"zebra"}},
    };
    for (const word_case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(equivalents(c.word, p.pkg, engine.get()), c.want);
    }
    // The new list replaces the old one: A is accepted now and N no longer is, so houses, still a
    // known word, gives nothing.
    ASSERT_EQ(add_tags_language_pkg(p.pkg, "Adjectives"), 1);
    EXPECT_EQ(p.pkg->nb_expand_tags, 1);
    EXPECT_EQ(equivalents("redder", p.pkg, engine.get()), (strings{"red", "redder"}));
    EXPECT_EQ(equivalents("houses", p.pkg, engine.get()), (strings{}));
}

// Without the table the dictionary route gives nothing, even for houses with Nouns accepted, and
// an unknown word is not returned as itself. The user group is found all the same.
TEST(LanguagePkgWords, WithoutCaseTableOnlyUserEquivalentsAnswer)
{
    qv_test::ScratchDir dir;
    package_holder p(make_package(kLexicon, false));
    ASSERT_NE(p.pkg, nullptr);
    engine_holder engine;
    add_tags_language_pkg(p.pkg, "Nouns");
    EXPECT_EQ(equivalents("houses", p.pkg, engine.get()), (strings{}));
    EXPECT_EQ(equivalents("zebra", p.pkg, engine.get()), (strings{}));
    ASSERT_EQ(add_user_language_pkg(p.pkg, dir.write("user.txt", "zebra:zebras\n").c_str()), 1);
    EXPECT_EQ(equivalents("zebras", p.pkg, engine.get()), (strings{"zebra", "zebras"}));
}

// "Nouns" and "Verbs" are reduced to N and V. A tag passes if it starts with such a prefix, as Npl
// does, or with the prefix's letter in lower case, as noun does. PN fails because its N is not at
// the start.
TEST(LanguagePkgWords, TagPrefixesMatchByPrefixOrLowerInitial)
{
    package_holder p(make_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    EXPECT_EQ(should_expand_tag_language_pkg("N", p.pkg), 0);   // no prefixes yet
    add_tags_language_pkg(p.pkg, "Nouns, Verbs");
    ASSERT_EQ(p.pkg->nb_expand_tags, 2);
    const std::pair<const char *, int> cases[] = {
        {"N", 1}, {"Npl", 1}, {"noun", 1}, {"n", 1}, {"V", 1}, {"V3s", 1}, {"verb", 1}, {"A", 0}, {"PN", 0}, {"", 0},
    };
    for (const auto &[tag, want] : cases) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(should_expand_tag_language_pkg(tag, p.pkg), want);
    }
    // Other items stay as written and the list replaces the previous one.
    add_tags_language_pkg(p.pkg, "Pro, Adjectives");
    // Pro is taken literally and accepts Pron; Adjectives becomes A, since the full word could not
    // be a prefix of Adj.
    EXPECT_EQ(p.pkg->nb_expand_tags, 2);
    EXPECT_EQ(should_expand_tag_language_pkg("Pron", p.pkg), 1);
    EXPECT_EQ(should_expand_tag_language_pkg("Adj", p.pkg), 1);
    EXPECT_EQ(should_expand_tag_language_pkg("N", p.pkg), 0);
}

TEST(LanguagePkgWords, UserEquivalentsGiveTheWholeGroupAndTheLastLineWins)
{
    qv_test::ScratchDir dir;
    package_holder p(make_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    engine_holder engine;
    add_tags_language_pkg(p.pkg, "Nouns");
    // auto stands in two groups. Its own lookup gives the later one, but car and automobile still
    // give the first group, auto included. A line without a colon, or with nothing after it, does
    // not stop the following lines from being read.
    const std::string path = dir.write("user.txt", "car:auto,automobile\r\n"
                                                   "no colon here\n"
                                                   "empty:\n"
                                                   "auto:motorcar\n"
                                                   "House:home\n");
    ASSERT_EQ(add_user_language_pkg(p.pkg, path.c_str()), 1);
    struct word_case {
        const char *word;
        strings want;
    };
    // House keeps its capital as an entry, so the lower-cased query house misses it and gets its
    // dictionary forms.
    const word_case cases[] = {
        {"car", {"car", "auto", "automobile"}},   // no analysis needed; the CR is gone
        {"automobile", {"car", "auto", "automobile"}},
        {"auto", {"auto", "motorcar"}},           // a member of two lines keeps the last
        {"CAR", {"car", "auto", "automobile"}},   // looked up lower-cased
        {"empty", {"empty"}},                     // nothing after the colon adds nothing
        {"house", {"house", "houses"}},           // entries are matched lower-cased only
    };
    for (const word_case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(equivalents(c.word, p.pkg, engine.get()), c.want);
    }
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.path() + "/missing.txt";
    EXPECT_EQ(add_user_language_pkg(p.pkg, missing.c_str()), 0);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    // The failed load leaves the groups read earlier in place.
    EXPECT_EQ(equivalents("car", p.pkg, engine.get()), (strings{"car", "auto", "automobile"}));
}

TEST(LanguagePkgWords, LanguageNameComesFromItsNumber)
{
    package_holder p(make_package(kLexicon, true, 2));
    ASSERT_NE(p.pkg, nullptr);
    char name[64];
    EXPECT_STREQ(get_language_language_pkg(name, p.pkg), "ENGLISH");
}

TEST(LanguagePkgWords, UseCountsDecideRelease)
{
    package_holder p(make_package(kLexicon));
    ASSERT_NE(p.pkg, nullptr);
    p.pkg->ref_count = 2;
    p.pkg->owner = 7;
    rm_language_pkg(p.pkg, 0);   // another owner: nothing
    EXPECT_EQ(p.pkg->ref_count, 2);
    rm_language_pkg(p.pkg, 7);
    EXPECT_EQ(p.pkg->ref_count, 1);
    // The owner goes back to 0 so that the holder's rm_language_pkg(pkg, 0) matches and drops the
    // last use; with 7 left in place that call would do nothing and the package would leak.
    p.pkg->owner = 0;
}

// Callers that could not load their package still call with it.
TEST(LanguagePkgWords, NoPackageAnswersNothing)
{
    string_holder out;
    // The x shows that morpho_analyze_tlp writes an empty string even without a package, so a
    // caller can still read the buffer.
    char buffer[8] = "x";
    EXPECT_EQ(generate_morpho_equivalent_language_pkg(out.s, "car", nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(morpho_analyze_tlp(buffer, sizeof buffer, "car", nullptr, nullptr), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(should_expand_tag_language_pkg("N", nullptr), 0);
    uint32_t starts[1], ends[1];
    EXPECT_EQ(tag_string(buffer, sizeof buffer, starts, ends, 1, "car", nullptr, nullptr), 0u);
    EXPECT_EQ(get_compounds_language_pkg(nullptr, nullptr, nullptr, "car", nullptr), 0u);
}

TEST(LanguagePkgWords, BuildNeedsTheAnalysisDictionary)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_language_pkg(nullptr, nullptr, nullptr, 2, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_GE(errors.count(), 1u);
}

// A compound without an analysis of its own: the factors before the last stay as written,
// the last one's lemma gives the forms.
TEST(LanguagePkgWords, CompoundsTakeTheFormsOfTheirLastFactor)
{
    mdic *analysis = germanic_test::make_germanic_mdic();
    ASSERT_NE(analysis, nullptr);
    // The forms of tor are tor and tore, so haustor, split before tor, gives haus + tor and haus +
    // tore.
    mdic *generation = mdic_test::make_mdic({{"tor", 1}}, mdic_test::code_file({"0:N.M,0e:N.PL"}));
    ASSERT_NE(generation, nullptr);
    package_holder p(build_language_pkg(nullptr, generation, analysis, 4, nullptr, nullptr,
                                        language_pkg_test::latin_case(), nullptr));
    ASSERT_NE(p.pkg, nullptr);
    engine_holder engine;
    add_tags_language_pkg(p.pkg, "Nouns");
    string_holder out;
    // The whole word must have no analysis, or the forms could come from a plain lookup and the
    // split would go untested.
    const uint32_t own = morpho_analyze(out.s, "haustor", analysis);
    ASSERT_EQ(own, 0u) << "the dictionary analyses the compound itself";
    EXPECT_EQ(equivalents("haustor", p.pkg, engine.get()), (strings{"haustor", "haustore"}));
    EXPECT_EQ(equivalents("Haustor", p.pkg, engine.get()), (strings{"haustor", "haustore"}));
    // A compound whose last factor has no analysis is itself.
    EXPECT_EQ(equivalents("xyzzy", p.pkg, engine.get()), (strings{"xyzzy"}));
}

}  // namespace
