#include "qvtcat/linguistic_rules/rule_term_expansion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/string_pools.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/unicode_db.h"
#include "zade/hash_string.h"

namespace {

// An English package (as the default) and a French one reached through the language table.
struct Packages {
    qv_test::ScratchDir dir;
    language_pkg *en = nullptr;
    language_pkg *fr = nullptr;
    language_pkg_context *en_context = nullptr;
    language_pkg_context *fr_context = nullptr;
    language_pkg_mem_engine *en_engine = nullptr;
    language_pkg_mem_engine *fr_engine = nullptr;
    hash_string *languages = nullptr;
    dp_tab *pkgs = nullptr;
    dp_tab *contexts = nullptr;
    dp_tab *engines = nullptr;
    d_string *out = init_d_string(64);

    Packages()
    {
        en = load_language_pkg(language_pkg_test::write_package(dir, "en.pkg",
                                                                "house:house/N,houses/N\ncar:car/N,cars/N\n"
                                                                "run:run/V,runs/V,ran/V,run/N\nnasa:nasa/N,nasas/N\n"
                                                                "paris:paris/N,PARISES/N\nred:red/A,redder/A\n"
                                                                "\xC3\x85sa:\xC3\x85sa/N,\xC3\xA5sas/N\n"
                                                                "a\xC3\x89:a\xC3\x89/N,A\xC3\x89S/N\n")
                                   .c_str());
        fr = load_language_pkg(language_pkg_test::write_package(dir, "fr.pkg", "maison:maison/N,maisons/N\n", true, 3).c_str());
        // Real packages expand only the tags their options name for their language.
        const std::string options = dir.write("options.txt", "en: N, V, A\nfr: N\n");
        en_context = load_txt_language_pkg_context(options.c_str());
        fr_context = load_txt_language_pkg_context(options.c_str());
        en_engine = init_language_pkg_mem_engine(en);
        fr_engine = init_language_pkg_mem_engine(fr);
        languages = init_hash_string(7, 0);
        add_elt_hash_string(languages, "en", 0);
        add_elt_hash_string(languages, "fr", 1);
        pkgs = init_dp_tab(2);
        contexts = init_dp_tab(2);
        engines = init_dp_tab(2);
        call_set_at_dp_tab(pkgs, 0, en);
        call_set_at_dp_tab(pkgs, 1, fr);
        call_set_at_dp_tab(contexts, 0, en_context);
        call_set_at_dp_tab(contexts, 1, fr_context);
        call_set_at_dp_tab(engines, 0, en_engine);
        call_set_at_dp_tab(engines, 1, fr_engine);
    }
    ~Packages()
    {
        free_d_string(out);
        free_dp_tab(pkgs);
        free_dp_tab(contexts);
        free_dp_tab(engines);
        free_hash_string(languages);
        rm_language_pkg_mem_engine(en_engine, 0);
        rm_language_pkg_mem_engine(fr_engine, 0);
        rm_language_pkg_context(en_context, 0);
        rm_language_pkg_context(fr_context, 0);
        rm_language_pkg(en, 0);
        rm_language_pkg(fr, 0);
    }

    // With the English defaults.
    std::string expand(const char *rule, int explicit_only = 0, int noun = 0, const unicode_db *db = nullptr)
    {
        EXPECT_EQ(get_boolean_rule_morpho_expansions(out, rule, languages, pkgs, contexts, engines, nullptr,
                                                     explicit_only, noun, en, en_context, en_engine, db),
                  1);
        return get_buff_d_string(out);
    }
    // Through the language table only.
    std::string expand_by_table(const char *rule, ds_engine *strings = nullptr)
    {
        EXPECT_EQ(get_boolean_rule_morpho_expansions(out, rule, languages, pkgs, contexts, engines, strings, 0, 0,
                                                     nullptr, nullptr, nullptr, nullptr),
                  1);
        return get_buff_d_string(out);
    }
};

struct Case {
    const char *rule;
    const char *expected;
};

TEST(RuleTermExpansion, TermsFieldPrefixesAndMarkers)
{
    Packages p;
    ASSERT_NE(p.en, nullptr);
    const std::vector<Case> cases = {
        {"(AND,\"house@N:en_C\")", "(AND,(OR,\"house_C\",\"houses_C\"))"},
        {"(AND,_title:\"house@N\",_title:1)", "(AND,(OR,_title:\"house\",_title:\"houses\"),_title:1)"},
        {"(OR,_body:0,\"car\")", "(OR,_body:0,(OR,\"car\",\"cars\"))"},
        // The marker's part of speech restricts the forms.
        {"(AND,\"run@V\")", "(AND,(OR,\"run\",\"runs\",\"ran\"))"},
        {"(AND,\"run@n\")", "(AND,(OR,\"run\"))"},
        // A two-word term keeps its head before every form of its last word.
        {"(AND,\"red car@N\")", "(AND,(OR,\"red car\",\"red cars\"))"},
        {"(AND,\"red bike@N\")", "(AND,(OR,\"red bike\"))"},
        // "_Q" is carried; with "_C" too only "_C" stays.
        {"(AND,\"car@_Q\")", "(AND,(OR,\"car_Q\",\"cars_Q\"))"},
        {"(AND,\"house@_C_Q\")", "(AND,(OR,\"house_C\",\"houses_C\"))"},
        // A tail after a marked term runs through the colon before "," "(" or the end.
        {"(AND,\"car@N\":3:x:,\"house\")", "(AND,(OR,\"car\":3:x:,\"cars\":3:x:),(OR,\"house\",\"houses\"))"},
        // An "@" that is no marker belongs to the term, which still gets a tail.
        {"(AND,\"a@b car\":t:,\"z\")", "(AND,(OR,\"a@b car\":t:,\"a@b cars\":t:),(OR,\"z\"))"},
        // A term starting with "@" is never expanded.
        {"(AND,\"@house\",\"@car@N\")", "(AND,\"@house\",\"@car\")"},
        // Escaped quotes stay inside the term; line breaks after commas are kept.
        {"(AND,\r\n\"\\\"say\\\" car\")", "(AND,\r\n(OR,\"\\\"say\\\" car\",\"\\\"say\\\" cars\"))"},
        // Outside what the language accepts: copied, never read past the end.
        {"(AND,_title", "(AND,_title"},
        {"(AND,_title:\"car", "(AND,_title:\"car"},
        {"(AND,_date:>2020,\"car\")", "(AND,_date:>2020,(OR,\"car\",\"cars\"))"},
        {"(AND,\"car@N:e", "(AND,\"car@N:e"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p.expand(c.rule), c.expected) << c.rule;
}

// A rule that ends right after a marked term, or inside its tail, keeps that term.
TEST(RuleTermExpansion, LastTermOfTheTextIsKept)
{
    Packages p;
    EXPECT_EQ(p.expand("\"car@N\""), "(OR,\"car\",\"cars\")");
    EXPECT_EQ(p.expand("\"car@N\":1:2"), "(OR,\"car\":1:2,\"cars\":1:2)");
}

TEST(RuleTermExpansion, SwitchesAndResourceChoice)
{
    Packages p;
    // Explicit only: unmarked terms stay; marked ones still expand.
    EXPECT_EQ(p.expand("(AND,\"car\",\"house@\")", 1), "(AND,\"car\",(OR,\"house\",\"houses\"))");
    // The noun switch restricts every term to nouns.
    EXPECT_EQ(p.expand("(AND,\"run\")", 0, 1), "(AND,(OR,\"run\"))");
    // The language of the marker picks the package; an unknown one falls back.
    EXPECT_EQ(p.expand("(AND,\"maison@:fr\")"), "(AND,(OR,\"maison\",\"maisons\"))");
    EXPECT_EQ(p.expand("(AND,\"car@:de\")"), "(AND,(OR,\"car\",\"cars\"))");
    // Without defaults the "en" entry of the table serves.
    EXPECT_EQ(p.expand_by_table("(AND,\"car\",\"maison@N:fr\")"),
              "(AND,(OR,\"car\",\"cars\"),(OR,\"maison\",\"maisons\"))");
    // No resources at all: copied with the case and carried suffixes, marker dropped.
    EXPECT_EQ(get_boolean_rule_morpho_expansions(p.out, "(AND,\"car@N:fr_C\",\"x\")", nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr),
              1);
    EXPECT_STREQ(get_buff_d_string(p.out), "(AND,\"car_C\",\"x\")");
    // A language found in the table but a missing table: not expanded.
    EXPECT_EQ(get_boolean_rule_morpho_expansions(p.out, "(AND,\"maison@:fr\")", p.languages, p.pkgs, nullptr,
                                                 p.engines, nullptr, 0, 0, p.en, p.en_context, p.en_engine, nullptr),
              1);
    EXPECT_STREQ(get_buff_d_string(p.out), "(AND,\"maison\")");
}

TEST(RuleTermExpansion, StringPoolGetsItsStringsBack)
{
    Packages p;
    ds_engine *pool = init_ds_engine();
    ASSERT_NE(pool, nullptr);
    for (int round = 0; round < 3; round++)
        EXPECT_EQ(p.expand_by_table("(AND,\"car\",_t:\"house@N\")", pool),
                  "(AND,(OR,\"car\",\"cars\"),(OR,_t:\"house\",_t:\"houses\"))");
    rm_ds_engine(pool, 0);
}

TEST(RuleTermExpansion, CaseFollowingForms)
{
    Packages p;
    const std::vector<Case> cases = {
        {"(AND,\"NASA@_C\")", "(AND,(OR,\"NASA_C\",\"NASAS_C\"))"},
        {"(AND,\"Paris@_C\")", "(AND,(OR,\"Paris_C\",\"Parises_C\"))"},
        {"(AND,\"house@_C\")", "(AND,(OR,\"house_C\",\"houses_C\"))"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p.expand(c.rule), c.expected) << c.rule;
    // Without a database bytes beyond ASCII keep their value, so UTF-8 stays whole.
    // (The package lists the lemma among its own forms.)
    EXPECT_EQ(p.expand("(AND,\"a\xC3\x89@_C\")"), "(AND,(OR,\"A\xC3\x89_C\",\"A\xC3\x89s_C\"))");
    // A database of the Latin letters with their case mappings.
    std::string lines;
    char line[96];
    for (unsigned c = 0x41; c <= 0xDE; c++) {
        if ((c > 0x5A && c < 0xC0) || c == 0xD7)
            continue;
        snprintf(line, sizeof line, "%04X;CAPITAL;Lu;0;L;;;;;N;;;;%04X;\n", c, c + 0x20);
        lines += line;
        snprintf(line, sizeof line, "%04X;SMALL;Ll;0;L;;;;;N;;;%04X;;%04X\n", c + 0x20, c, c);
        lines += line;
    }
    qv_test::ScratchDir dir;
    unicode_db *db = load_from_txt_unicode_db(dir.write("UnicodeData.txt", lines).c_str());
    ASSERT_NE(db, nullptr);
    for (const Case &c : cases)
        EXPECT_EQ(p.expand(c.rule, 0, 0, db), c.expected) << c.rule;
    // Letters beyond ASCII follow the database.
    EXPECT_EQ(p.expand("(AND,\"\xC3\x85SA@_C\")", 0, 0, db), "(AND,(OR,\"\xC3\x85SA_C\",\"\xC3\x85SAS_C\"))");
    EXPECT_EQ(get_case_type_unicode_word(reinterpret_cast<const uint16_t *>(u"\u00C5S"), db), 1);
    EXPECT_EQ(get_case_type_unicode_word(reinterpret_cast<const uint16_t *>(u"\u00E5s"), db), 0);
    EXPECT_EQ(get_case_type_unicode_word(reinterpret_cast<const uint16_t *>(u"\u00C5s"), db), 2);
    rm_unicode_db(db, 0);
}

TEST(RuleTermExpansion, CaseTypeOfAWord)
{
    const std::vector<std::pair<std::u16string, int>> cases = {
        {u"NASA", 1}, {u"house", 0}, {u"Paris", 2}, {u"A", 2}, {u"", 2}, {u"1st", 2}, {u"aB", 2},
    };
    for (const auto &[word, type] : cases)
        EXPECT_EQ(get_case_type_unicode_word(reinterpret_cast<const uint16_t *>(word.c_str()), nullptr), type);
    EXPECT_EQ(get_case_type_unicode_word(nullptr, nullptr), 2);
}

TEST(RuleCleanUp, BooleanRulesAndLines)
{
    const std::vector<Case> cases = {
        {"  (AND, \"red car\" ,\r\n\t\"x\")", "(AND,\"red car\",\"x\")"},
        {"(OR,\"a\r\nb\",\"\",\"c\")", "(OR,\"a  b\",\"c\")"},
        {"(NOTINSENT, \"a \\\" b\" , \"c d\")", "(NOTINSENT,\"a \\\" b\",\"c d\")"},
        {"(ORDDIST,\"a \\\\\" , \"b\")", "(ORDDIST,\"a \\\\\",\"b\")"},
        {"first line\r\n\r\n   second line\n\n", "first line\nsecond line"},
        {"\n\n  one", "one"},
    };
    d_string *out = init_d_string(8);
    ASSERT_NE(out, nullptr);
    for (const Case &c : cases) {
        EXPECT_TRUE(clean_up_rules(out, c.rule)) << c.rule;
        EXPECT_STREQ(get_buff_d_string(out), c.expected) << c.rule;
    }
    for (const char *empty : {"", " \r\n\t", "(AND,\"\""})
        EXPECT_EQ(clean_up_rules(out, empty), std::string(empty) == "(AND,\"\"") << empty;
    EXPECT_FALSE(clean_up_rules(out, nullptr));
    free_d_string(out);
}

}  // namespace

namespace {

// Memory running out gives 0 (or the whole answer), never a crash or a leak.
TEST(RuleTermExpansion, FailedAllocationsGiveZeroOrTheWholeRule)
{
    Packages p;
    const std::string expected = p.expand("(AND,_t:\"red car@N_C\",\"NASA@_C\")");
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool failed = false;
        int result = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            result = get_boolean_rule_morpho_expansions(p.out, "(AND,_t:\"red car@N_C\",\"NASA@_C\")", p.languages,
                                                        p.pkgs, p.contexts, p.engines, nullptr, 0, 0, p.en,
                                                        p.en_context, p.en_engine, nullptr);
            failed = failing.failed();
        }
        if (result == 1)
            EXPECT_EQ(get_buff_d_string(p.out), expected);
        else
            EXPECT_TRUE(failed);
        if (!failed)
            break;
    }
}

}  // namespace
