/*
 * Checks how a file of term entries becomes one matcher made of several sub-matchers, and how that
 * matcher is searched, stored, read back and released. Each entry is split into a class and a
 * cleaned "term,action" text, and the build then numbers action sets class by class through
 * counters that the caller owns. Many tests build through one helper, search a single sub-matcher
 * directly and turn the reported number back into actions with those counters. The storage tests
 * set a global write date, which selects the record version and with it the parts that survive a
 * round trip.
 */
#include "qvtcat/mcatrules/mcat_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_matcher_quest.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"

namespace {

// One split: the line and two switches go in, the class number and the rewritten entry are
// expected out.
struct Entry {
    const char *line;
    int alternate;
    int concepts;
    int cls;
    const char *entry;
};

TEST(McatMatcher, EntryClasses)
{
    // A recognised mark is cut off, so "apple_C,12" gives class 2 and "apple,12". The first
    // wildcard decides: "a?p*" is class 8 but "*a?" is class 3. With alternate spellings on, plain
    // terms move from 1 to 3 and case-marked ones from 2 to 5. "[Person]" is class 4 only while
    // concepts are on. A line without a comma keeps a class but leaves an empty entry.
    const Entry cases[] = {
        {"apple_C,12", 0, 1, 2, "apple,12"},
        {"appl*,7", 0, 1, 3, "appl*,7"},
        {"a?ple,7", 0, 1, 8, "a?ple,7"},
        {"a?p*,7", 0, 1, 8, "a?p*,7"},
        {"*a?,7", 0, 1, 3, "*a?,7"},
        {"c?t_C,7", 0, 1, 9, "c?t,7"},
        {"app*_C,7", 0, 1, 5, "app*,7"},
        {"new  york_L,5", 0, 1, 11, "new  york,5"},
        {"a?b_L,5", 0, 1, 11, "a?b,5"},
        {"FIELDEXIST,4", 0, 1, 6, "FIELDEXIST,4"},
        {"fieldexist,4", 0, 1, 6, "fieldexist,4"},
        {"FieldExist,4", 0, 1, 1, "FieldExist,4"},
        {"FIELDNOTEXIST,4", 0, 1, 7, "FIELDNOTEXIST,4"},
        {"QVNUMGT10.5,3", 0, 1, 10, "QVNUMGT10.5,3"},
        {"qvnumlt2,3", 0, 1, 10, "qvnumlt2,3"},
        {"[Person],9", 0, 1, 4, "[Person],9"},
        {"[Person],9", 0, 0, 1, "[Person],9"},
        {"", 0, 1, 0, ""},
        {"abc", 0, 1, 1, ""},
        {"abc", 1, 1, 3, ""},
        {"a,b,5", 0, 1, 1, "a,b,5"},
        {"x_C,y,5", 0, 1, 2, "x,y,5"},
        {"apple,12", 1, 1, 3, "apple,12"},
        {"apple_C,12", 1, 1, 5, "apple,12"},
    };
    // One buffer serves every case, so each call must replace what the last one left, also when
    // the new entry is empty.
    d_string *entry = init_d_string(32);
    for (const Entry &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(split_entry_mcat_matcher(entry, c.line, c.alternate, c.concepts, nullptr), c.cls);
        EXPECT_STREQ(get_buff_d_string(entry), c.entry);
    }
    // Another wildcard marker replaces "*" altogether.
    EXPECT_EQ(split_entry_mcat_matcher(entry, "ap%,1", 0, 0, "%"), 3);
    // With "%" as the marker, "*" is an ordinary character and the term is plain.
    EXPECT_EQ(split_entry_mcat_matcher(entry, "ap*,1", 0, 0, "%"), 1);
    // The marker is looked for before the case mark.
    EXPECT_EQ(split_entry_mcat_matcher(entry, "ab_C,1", 0, 0, "_"), 3);
    EXPECT_STREQ(get_buff_d_string(entry), "ab_C,1");
    free_d_string(entry);
}

TEST(McatMatcher, QuestionMarkCharacters)
{
    unsigned char table[256];
    quest_char_table_mcat_matcher(table);
    std::string marked;
    for (int c = 0; c < 256; c++)
        if (table[c])
            marked.push_back(static_cast<char>(c));
    // In ascending byte order, as the loop above collects them: 62 digits and letters, then the 61
    // bytes from 192 to 252.
    std::string expected = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (int c = 192; c <= 252; c++)
        expected.push_back(static_cast<char>(c));
    EXPECT_EQ(marked, expected);
    // The cast matters for bytes above 127, which would be negative indexes where char is signed;
    // the plain ones follow the same habit.
    EXPECT_EQ(table[static_cast<unsigned char>('-')], 0);
    EXPECT_EQ(table[static_cast<unsigned char>(' ')], 0);
    EXPECT_EQ(table[253], 0);
}

TEST(McatMatcher, LocalSetsShareEqualSequences)
{
    // The base 40 is added to the numbers that creation returns, so local set 1 is 41 and local
    // set 2 is 42. The two calls further down use local numbers without the base.
    local_action_sets *sets = init_local_action_sets(40);
    const int32_t a[] = {7, 3, static_cast<int32_t>(MCAT_RULES_LIST_END)};
    const int32_t b[] = {7, static_cast<int32_t>(MCAT_RULES_LIST_END)};
    EXPECT_EQ(create_set_local_action_sets(sets, a), 41u);
    EXPECT_EQ(create_set_local_action_sets(sets, b), 42u);
    // Equality is by sequence, so the same {7, 3} gives 41 again. The {3, 7} made below has the
    // same members in another order and counts as new.
    EXPECT_EQ(create_set_local_action_sets(sets, a), 41u);
    // {7} exists already as local set 2, so no set is added.
    EXPECT_EQ(new_local_action_sets(sets, 7), 2u);
    const uint32_t with = add_action_local_action_sets(sets, 2, 3);
    EXPECT_EQ(with, 3u);   // {3, 7}: ascending, a new set
    // 7 is already a member, so the set comes back unchanged.
    EXPECT_EQ(add_action_local_action_sets(sets, with, 7), with);
    free_local_action_sets(sets);
}

// The numbering state of one rule set.
struct Counters {
    uint32_t next_set = 0;
    uint32_t next_position = 0;
    dl_tab *starts = init_dl_tab(4);
    dl_tab *actions = init_dl_tab(4);
    // Holds pointers to the members above, so it must be declared after them. For the same reason,
    // and because the destructor frees both tables, a Counters object must not be copied.
    mcat_action_counters c{&next_set, starts, &next_position, actions};
    ~Counters()
    {
        free_dl_tab(starts);
        free_dl_tab(actions);
    }
    // The starts table gives the set's first place in the shared actions table, and the set runs
    // from there to the end mark. The number counts from 0, so one reported by an fpat must be
    // lowered by 1 first.
    std::vector<int32_t> set(uint32_t n) const
    {
        std::vector<int32_t> out;
        for (uint32_t p = static_cast<uint32_t>(get_at_dl_tab(starts, n));
             get_at_dl_tab(actions, p) != static_cast<int32_t>(MCAT_RULES_LIST_END); p++)
            out.push_back(get_at_dl_tab(actions, p));
        return out;
    }
};

// Readers rebuild the tokenizer through its registered kind.
tokenizer_o *word_tokenizer(const char *charset = "[A-Za-z0-9]")
{
    EXPECT_EQ(register_qvltk_kinds(), 1);
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(charset));
}

// Builds a matcher from entry text in a scratch directory and keeps it with its counters and
// output numbers for the length of a test. The matcher may be null when the entries give no
// searchable part, and the destructor copes with that.
struct Built {
    qv_test::ScratchDir dir;
    Counters counters;
    tokenizer_o *tokenizer;
    uint32_t exists = 0, not_exists = 0, concept_entries = 0;
    mcat_matcher *m = nullptr;
    Built(const std::string &entries, bool with_concepts = false, int alternate = 0,
          const char *charset = "[A-Za-z0-9]")
        : tokenizer(word_tokenizer(charset))
    {
        const qv_test::QuietProgress quiet;
        mcat_matcher_build_options o;
        o.tokenizer = tokenizer;
        o.alternate_spellings = alternate;
        // Declared outside the branch because the options only borrow its characters, which must
        // last until the build returns.
        std::string concepts_file;
        if (with_concepts) {
            concepts_file = concepts_test::save_word_extractor(dir.at("concepts"), {{"Person", "John"}});
            o.concepts_path = concepts_file.c_str();
        }
        m = build_mcat_matcher(dir.write("entries", entries).c_str(), &counters.c, &exists, &not_exists,
                               &concept_entries, o);
        // Counts this helper as a user; the destructor's release gives that use back.
        if (m != nullptr)
            m->use_count++;
        // A use of its own keeps the tokenizer alive until the matcher is gone, and also when no
        // matcher was built. The destructor therefore releases the matcher first.
        tokenizer->count++;
    }
    ~Built()
    {
        rm_mcat_matcher(m, 0);
        rm_tokenizer_o(tokenizer, 0);
    }
};

TEST(McatMatcher, SetsAreNumberedInClassOrder)
{
    // One entry of every class, its action the class number.
    Built b("lit  eral_L,11\nQVNUMGT10,10\nFIELDNOTEXIST,7\nFIELDEXIST,6\nQ?est_C,9\nq?est,8\n"
            "[Person],4\nWild*_C,5\nwild*,3\nCase_C,2\nplain,1\n",
            true);
    // With an entry in every class, each sub-matcher must exist. The field existence entries have
    // no part here and show only in the two output numbers below.
    ASSERT_NE(b.m, nullptr);
    EXPECT_NE(b.m->term_clmatcher, nullptr);
    EXPECT_NE(b.m->case_term_clmatcher, nullptr);
    EXPECT_NE(b.m->term_fpat, nullptr);
    EXPECT_NE(b.m->case_term_fpat, nullptr);
    EXPECT_NE(b.m->quest_fpat, nullptr);
    EXPECT_NE(b.m->case_quest_fpat, nullptr);
    ASSERT_NE(b.m->concept_matcher, nullptr);
    EXPECT_NE(b.m->concept_matcher->concept_extractor, nullptr);
    EXPECT_NE(b.m->numeric_matcher, nullptr);
    EXPECT_NE(b.m->literal_fpat, nullptr);
    EXPECT_EQ(b.m->tokenizer, b.tokenizer);
    EXPECT_EQ(b.concept_entries, 1u);
    // Every action equals its entry's class number, so reading the sets in order shows the order
    // in which the classes were numbered, whatever the order of the lines in the file.
    const int32_t order[] = {1, 2, 3, 5, 8, 9, 4, 6, 7, 10, 11};
    ASSERT_EQ(b.counters.next_set, 11u);
    for (uint32_t s = 0; s < 11; s++)
        EXPECT_EQ(b.counters.set(s), std::vector<int32_t>{order[s]}) << s;
    // Places of 6 and 7 in the order above, counted from 0.
    EXPECT_EQ(b.exists, 7u);
    EXPECT_EQ(b.not_exists, 8u);
    // Each of the 11 sets takes two places: its one action and the end mark.
    EXPECT_EQ(b.counters.next_position, 22u);
}

TEST(McatMatcher, OnlyQuestionMarkKeysShareSets)
{
    Built b("c?t,7\nd?g,7\ncat,7\ndog,7\n");
    ASSERT_NE(b.m, nullptr);
    // Plain keys: one set each (cat, dog), then the "?" keys' one shared set.
    ASSERT_EQ(b.counters.next_set, 3u);
    for (uint32_t s = 0; s < 3; s++)
        EXPECT_EQ(b.counters.set(s), std::vector<int32_t>{7});
}

// The information numbers of the entries found in a token string.
std::vector<int32_t> found(fpat *fp, const char *tokens)
{
    dl_tab *occ = init_dl_tab(4), *infos = init_dl_tab(4);
    // Only the infos are kept. An fpat reports a set number plus 1, so set 0 comes back as 1.
    const uint32_t n = match_string_fpat(occ, nullptr, infos, tokens, fp, 0);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; i++)
        out.push_back(get_at_dl_tab(infos, i));
    free_dl_tab(occ);
    free_dl_tab(infos);
    return out;
}

TEST(McatMatcher, QuestionMarkStandsForOneCharacterOfItsTable)
{
    Built b("c?t,7\n");
    ASSERT_NE(b.m, nullptr);
    ASSERT_NE(b.m->quest_fpat, nullptr);
    // Set 0, reported as 1; a "?" is one byte of the table, nothing else.
    const std::pair<const char *, bool> cases[] = {
        {"/cat/", true},   {"/cAt/", true}, {"/c5t/", true},  {"/c\xC8t/", true}, {"/c\xFCt/", true},
        {"/c\xFDt/", false}, {"/c-t/", false}, {"/c t/", false}, {"/caat/", false},  {"/ct/", false},
    };
    // 0xC8 is 200 and 0xFC is 252, the last byte in the table; 0xFD is 253 and just misses. "caat"
    // and "ct" show that neither two characters nor none will do, and "cAt" that the key ignores
    // case.
    for (const auto &[text, hit] : cases)
        EXPECT_EQ(found(b.m->quest_fpat, text), hit ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << text;
}

TEST(McatMatcher, LiteralTermsKeepOneSpaceOfARun)
{
    Built b("new  york_L,5\na,b_L,6\n");
    ASSERT_NE(b.m, nullptr);
    ASSERT_NE(b.m->literal_fpat, nullptr);
    // Literal terms are searched in the raw text rather than in tokens, so the strings below have
    // no slashes and the comma in "a,b" counts as a character.
    EXPECT_EQ(b.m->literal_fpat->tokenizer, nullptr);
    EXPECT_EQ(found(b.m->literal_fpat, "in new york now"), std::vector<int32_t>{2});   // set 1
    // "a,b" sorts before "new  york" and gets set 0, reported as 1, though it stands second in the
    // file.
    EXPECT_EQ(found(b.m->literal_fpat, "x a,b"), std::vector<int32_t>{1});
    // The key was written with two spaces, yet one or three in the text match too. At least one is
    // needed, as the next check shows.
    EXPECT_EQ(found(b.m->literal_fpat, "new   york"), std::vector<int32_t>{2});
    EXPECT_TRUE(found(b.m->literal_fpat, "newyork").empty());
}

TEST(McatMatcher, ASpaceRunStaysWhereTheTermHasASpace)
{
    // "x b" and "xyb" end alike; only the first has a space to stretch.
    Built b("x b_L,1\nxyb_L,2\n");
    ASSERT_NE(b.m, nullptr);
    ASSERT_NE(b.m->literal_fpat, nullptr);
    EXPECT_EQ(found(b.m->literal_fpat, "x   b"), std::vector<int32_t>{1});
    EXPECT_EQ(found(b.m->literal_fpat, "xyb"), std::vector<int32_t>{2});
    // The run stands before the shared ending "b" here, and after the shared beginning "x" in the
    // next check. Stretching spaces at either shared point would let one of these texts through.
    EXPECT_TRUE(found(b.m->literal_fpat, "xy  b").empty());
    EXPECT_TRUE(found(b.m->literal_fpat, "x  yb").empty());
}

// The infos of the classifier matcher's matches in text.
std::vector<std::string> infos_of(const clmatcher *cm, const char *text)
{
    dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4);
    d_string *infos = init_d_string(16);
    const uint32_t n = match_string_clmatcher(words, chars, infos, text, 0, cm);
    std::vector<std::string> out;
    // The infos lie one after another in a single buffer. Each is copied into its own string
    // before that buffer is freed.
    clmatcher_info_cursor cursor(infos);
    for (uint32_t i = 0; i < n; i++)
        out.emplace_back(cursor.next());
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
    return out;
}

TEST(McatMatcher, PlainTermsCarryTheirSetNumbers)
{
    Built b("new york,4\nNew York_C,5\n");
    ASSERT_NE(b.m, nullptr);
    ASSERT_NE(b.m->term_clmatcher, nullptr);
    ASSERT_NE(b.m->case_term_clmatcher, nullptr);
    // The classifier matcher carries the set number itself as text, without the added 1 of the
    // fpat parts. The double space and the comma do not stop the match, because words are
    // compared.
    EXPECT_EQ(infos_of(b.m->term_clmatcher, "to new  york, now"), std::vector<std::string>{"0"});
    EXPECT_EQ(infos_of(b.m->case_term_clmatcher, "to New York"), std::vector<std::string>{"1"});
    EXPECT_TRUE(infos_of(b.m->case_term_clmatcher, "to new york").empty());
}

TEST(McatMatcher, AlternateSpellingsBuildNoClassifierMatcher)
{
    Built b("apple,12\napple_C,13\n", false, 1);
    ASSERT_NE(b.m, nullptr);
    // Both terms changed class with the switch on, so they land in the two wildcard patterns and
    // the classifier parts stay empty. The sets still come in class order, 0 and then 1.
    EXPECT_EQ(b.m->term_clmatcher, nullptr);
    EXPECT_EQ(b.m->case_term_clmatcher, nullptr);
    EXPECT_NE(b.m->term_fpat, nullptr);
    EXPECT_NE(b.m->case_term_fpat, nullptr);
    EXPECT_EQ(b.counters.set(0), std::vector<int32_t>{12});
    EXPECT_EQ(b.counters.set(1), std::vector<int32_t>{13});
}

// Group marks are tokens of their own here.
constexpr const char *kMarkCharset = "[A-Za-z0-9\\[\\]\\\\]";

// Keeps one engine and one result table across several searches, so state left by an earlier text
// would show in a later result. The recorder is declared first so that it is in place before the
// engine is made and goes last.
struct SpellingMatch {
    qv_test::ErrorRecorder errors;
    mcat_engine *engine = init_mcat_engine();   // init_mcat may not have run: the engine still comes
    dl_tab *occ = init_dl_tab(4);
    ~SpellingMatch()
    {
        free_dl_tab(occ);
        rm_mcat_engine(engine, 0);
    }
    // The token number each match starts at.
    std::vector<int32_t> starts(const mcat_matcher *m, const char *text)
    {
        // Each match fills two places in the table, and the first is a state of the search. The
        // engine's own map turns that state into a token number, so it is read straight after the
        // match, before the engine is used again.
        const uint32_t n = match_fso_mcat_matcher(text, m, engine, occ);
        std::vector<int32_t> out;
        for (uint32_t k = 0; k < n; k++)
            out.push_back(get_at_dl_tab(engine->token_of_state, static_cast<uint32_t>(get_at_dl_tab(occ, 2 * k))));
        // The order in which matches are found is not part of the check.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Words between [A] and [\A] are alternatives for one place in the text, and a match may pass
// through any one of them. A match through an alternative is reported at the group's first word:
// "colour" is token 4 in the first text, yet the result names token 3.
TEST(McatMatcher, AlternateSpellingsAreMatchedOnEveryPath)
{
    Built b("colour,1\nbig house,2\n", false, 1, kMarkCharset);
    ASSERT_NE(b.m, nullptr);
    SpellingMatch s;
    ASSERT_NE(s.engine, nullptr);
    // Tokens numbered from 1, the marks included; a match names the token it starts at.
    EXPECT_EQ(s.starts(b.m, "the [A] color colour [\\A] of a big house"), (std::vector<int32_t>{3, 8}));
    // Counting tokens: the 1, [A] 2, colour 3, [\A] 4, big 5. The second match begins after the
    // group has closed.
    EXPECT_EQ(s.starts(b.m, "the [A] colour [\\A] big house"), (std::vector<int32_t>{3, 5}));
    // The match enters the group by "big" at token 3, passes over "large" and ends outside on
    // "house".
    EXPECT_EQ(s.starts(b.m, "a [A] big large [\\A] house"), (std::vector<int32_t>{3}));
    // Outside a group "color" is just another word, so it does not stand for "colour".
    EXPECT_TRUE(s.starts(b.m, "the color of a big").empty());
    EXPECT_TRUE(s.starts(b.m, "[A] [\\A] colours").empty());
    EXPECT_EQ(s.starts(b.m, "[A] [\\A] colour [A] big"), (std::vector<int32_t>{3}));   // unclosed group
    EXPECT_FALSE(s.errors.any_contains("alternate spellings"));
}

TEST(McatMatcher, AlternateSpellingsNeedAMatcherBuiltForThem)
{
    Built plain("colour,1\n", false, 0, kMarkCharset);
    ASSERT_NE(plain.m, nullptr);
    SpellingMatch s;
    // The term is plainly in the text, but a matcher built without the switch has it in a
    // classifier part, so the call reports an error and finds nothing.
    EXPECT_EQ(match_fso_mcat_matcher("colour", plain.m, s.engine, s.occ), 0u);
    EXPECT_TRUE(s.errors.any_contains("MCO file was compiled without the option for alternate spellings\n"));

    // Set up before the build, so it catches messages from the build and from the search alike.
    qv_test::ErrorRecorder concept_errors;
    Built concepts("colour,1\n[Person],2\n", true, 1, kMarkCharset);
    ASSERT_NE(concepts.m, nullptr);
    ASSERT_NE(concepts.m->concept_matcher, nullptr);
    // The concept entry costs only a message; the ordinary term beside it is still found.
    EXPECT_EQ(match_fso_mcat_matcher("[A] colour color [\\A]", concepts.m, s.engine, s.occ), 1u);
    EXPECT_TRUE(concept_errors.any_contains("Unable to apply concept matching with alternate spellings\n"));
}

TEST(McatMatcher, OverlappingQuestionMarkKeysReportEveryAction)
{
    Built b("c?t,7\nca?,9\nca?,12\n");
    ASSERT_NE(b.m, nullptr);
    // The actions of the one set reported for a text, ascending.
    auto actions = [&](const char *text) {
        const std::vector<int32_t> sets = found(b.m->quest_fpat, text);
        // Not exactly one reported set is turned into -1, which no expected list contains, so the
        // comparison fails instead of reading a wrong set.
        if (sets.size() != 1)
            return std::vector<int32_t>{-1};
        std::vector<int32_t> a = b.counters.set(static_cast<uint32_t>(sets[0] - 1));
        std::sort(a.begin(), a.end());
        return a;
    };
    // "cat" fits c?t with 7 and ca? with 9 and 12. The pattern reports one set per match, so the
    // build must have made a joined set for this overlap.
    EXPECT_EQ(actions("/cat/"), (std::vector<int32_t>{7, 9, 12}));   // both keys
    EXPECT_EQ(actions("/cut/"), (std::vector<int32_t>{7}));
    EXPECT_EQ(actions("/cab/"), (std::vector<int32_t>{9, 12}));
}

TEST(McatMatcher, ActionsKeepTheOrderOfTheSortedLines)
{
    Built b("apple,3\napple,12\n");
    ASSERT_NE(b.m, nullptr);
    ASSERT_EQ(b.counters.next_set, 1u);
    // Lines are sorted as text, where "apple,12" comes before "apple,3" because 1 is below 3. The
    // actions keep that order, not the numeric one.
    EXPECT_EQ(b.counters.set(0), (std::vector<int32_t>{12, 3}));
}

TEST(McatMatcher, FieldExistenceAloneGivesNoMatcher)
{
    Built b("FIELDEXIST,12\nFIELDEXIST,3\nfieldexist,3\n");
    EXPECT_EQ(b.m, nullptr);
    // The set is made and its number handed out even though no matcher comes back, so callers must
    // read these outputs when the result is null as well.
    EXPECT_EQ(b.exists, 0u);
    EXPECT_EQ(b.not_exists, MCAT_RULES_NONE);
    // Unlike plain terms, these actions are in numeric order, both letter cases share one set, and
    // the repeated 3 is kept.
    EXPECT_EQ(b.counters.set(0), (std::vector<int32_t>{3, 3, 12}));
}

TEST(McatMatcher, ConceptsWithoutExtractorAreReported)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    Counters counters;
    tokenizer_o *tk = word_tokenizer();
    mcat_matcher_build_options o;
    o.tokenizer = tk;
    o.concepts_path = "/nonexistent/concepts.txt";
    uint32_t e = 0, n = 0, c = 0;
    mcat_matcher *m =
        build_mcat_matcher(dir.write("entries", "[Person],1\n").c_str(), &counters.c, &e, &n, &c, o);
    // A missing extractor is reported but does not stop the build.
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(errors.any_contains("No concepts specified, yet some rules are using concepts\n"));
    EXPECT_EQ(m->tokenizer, tk);
    // The test took no use of the tokenizer for itself, so it goes with the matcher and needs no
    // release here.
    rm_mcat_matcher(m, 0);
}

TEST(McatMatcher, EntriesWithoutATermGiveNoMatcher)
{
    // Each class gets a file but no key: no sub-matcher, no set, no crash. (A lone "?" is a
    // term: any one-character token.)
    for (const char *entries : {"abc\n", ",5\n", "*,5\n", "_L,5\n", "_C,5\n", "*_C,5\n", "abc\n*,5\n_L,5\n"}) {
        SCOPED_TRACE(entries);
        qv_test::ErrorRecorder errors;
        Built b(entries);
        EXPECT_EQ(b.m, nullptr);
        // No set number may be used up by a class whose entries all turn out empty.
        EXPECT_EQ(b.counters.next_set, 0u);
    }
}

TEST(McatMatcher, MissingEntryFileGivesNothing)
{
    Counters counters;
    tokenizer_o *tk = word_tokenizer();
    mcat_matcher_build_options o;
    o.tokenizer = tk;
    uint32_t e = 0, n = 0, c = 0;
    EXPECT_EQ(build_mcat_matcher("/nonexistent/entries", &counters.c, &e, &n, &c, o), nullptr);
    // The caller's 0 was overwritten although the file could not be opened, so 0 can't be mistaken
    // for a real set number.
    EXPECT_EQ(e, MCAT_RULES_NONE);
    EXPECT_EQ(counters.next_set, 0u);
    // With no matcher to take it over, the tokenizer is still the test's to release.
    rm_tokenizer_o(tk, 0);
}

std::string stored(const mcat_matcher *m, int32_t date, int ignore_concepts = 0)
{
    // The stamp is global to the process and decides the record version. It is put back afterwards
    // so that other writes keep theirs.
    const int32_t previous = get_qv_write_time_stamp();
    set_qv_write_time_stamp(date);
    std::string bytes =
        qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mcat_matcher_real(s, m, ignore_concepts), 1); });
    set_qv_write_time_stamp(previous);
    return bytes;
}

// Gives null for a refused record; otherwise the caller must release the matcher.
mcat_matcher *read_back(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    mcat_matcher *m = read_mcat_matcher(in);
    p_fclose(in);
    return m;
}

int32_t word_at(const std::string &bytes, size_t at)
{
    return read_int32_t_from_buffer(bytes.data() + at);
}

// The field existence entries are left out because they add no part to the matcher and so nothing
// to a record.
const char kAllClasses[] = "lit  eral_L,11\nQVNUMGT10,10\nQ?est_C,9\nq?est,8\n[Person],4\nWild*_C,5\nwild*,3\n"
                           "Case_C,2\nplain,1\n";

TEST(McatMatcher, EveryVersionRoundTrips)
{
    Built b(kAllClasses, true);
    ASSERT_NE(b.m, nullptr);
    struct Row {
        int32_t date;
        int32_t version;
    };
    // The rows sit on both sides of each changeover, so a comparison off by one day would show. A
    // stamp of 0 selects the newest version.
    for (const Row row : {Row{20030106, 4}, Row{20030107, 5}, Row{20040219, 5}, Row{20040220, 6},
                          Row{20040908, 6}, Row{20040909, 7}, Row{0, 7}}) {
        SCOPED_TRACE(row.date);
        const std::string bytes = stored(b.m, row.date);
        ASSERT_GE(bytes.size(), 8u);
        // A record opens with two words of four bytes: the object type, then the version.
        EXPECT_EQ(word_at(bytes, 0), MCAT_MATCHER_TYPE);
        EXPECT_EQ(word_at(bytes, 4), row.version);
        mcat_matcher *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_NE(back->tokenizer, nullptr);
        EXPECT_NE(back->term_clmatcher, nullptr);
        EXPECT_NE(back->case_term_clmatcher, nullptr);
        EXPECT_NE(back->term_fpat, nullptr);
        EXPECT_NE(back->case_term_fpat, nullptr);
        // Parts that a version has no place for are dropped in writing without an error: "?" keys
        // need version 5, numbers 6 and literal terms 7.
        EXPECT_EQ(back->quest_fpat != nullptr, row.version >= 5);
        EXPECT_EQ(back->case_quest_fpat != nullptr, row.version >= 5);
        ASSERT_NE(back->concept_matcher, nullptr);
        EXPECT_NE(back->concept_matcher->concept_extractor, nullptr);
        EXPECT_EQ(back->numeric_matcher != nullptr, row.version >= 6);
        EXPECT_EQ(back->literal_fpat != nullptr, row.version >= 7);
        // Writing the reduced matcher again under the same stamp must give the very same bytes, so
        // nothing more is lost on a second trip.
        EXPECT_EQ(stored(back, row.date), bytes);
        rm_mcat_matcher(back, 0);
    }
    // Without the extractor, except in version 4, which always carries it.
    mcat_matcher *bare = read_back(stored(b.m, 0, 1));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->concept_matcher->concept_extractor, nullptr);
    rm_mcat_matcher(bare, 0);
    mcat_matcher *old = read_back(stored(b.m, 20030101, 1));
    ASSERT_NE(old, nullptr);
    EXPECT_NE(old->concept_matcher->concept_extractor, nullptr);
    rm_mcat_matcher(old, 0);
}

// Lays out each value as four bytes, lowest first, so 12 becomes 0C 00 00 00. The cast to unsigned
// keeps the shifts well defined for negative values.
std::string words(std::initializer_list<int32_t> values)
{
    std::string out;
    for (int32_t v : values)
        for (int i = 0; i < 4; i++)
            out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    return out;
}

TEST(McatMatcher, OldestVersionsAreReadAndNeverWrittenWithoutTokenizer)
{
    const int32_t none = MCAT_MATCHER_ABSENT;
    // Version 1 has three part places after the two header words and version 2 has four, all
    // marked absent here. Neither has a place for a tokenizer.
    mcat_matcher *v1 = read_back(words({MCAT_MATCHER_TYPE, 1, none, none, none}));
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(v1->tokenizer, nullptr);
    mcat_matcher *v2 = read_back(words({MCAT_MATCHER_TYPE, 2, none, none, none, none}));
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->concept_matcher, nullptr);
    // Nothing to take a tokenizer from: an error, never a record the reader would refuse.
    for (int32_t date : {0, 20030101}) {
        qv_test::ErrorRecorder errors;
        // Given no failure to produce, this stream merely takes the bytes, so the 0 below comes
        // from the missing tokenizer.
        qv_test::FailingStream sink;
        EXPECT_EQ(write_version_mcat_matcher(sink.file(), v1, version_for_date_mcat_matcher(date), 0), 0);
        EXPECT_TRUE(errors.any_starts_with("Term matcher without tokenizer cannot be written in version"));
    }
    rm_mcat_matcher(v1, 0);
    rm_mcat_matcher(v2, 0);

    // A version 3 record carries the tokenizer.
    Built b("plain,1\n");
    ASSERT_NE(b.m, nullptr);
    const std::string v7 = stored(b.m, 0);
    // Cuts off the 8 header bytes in front and, at the back, the absent marks of the eight unused
    // parts, four bytes each. What remains can be set under a version 3 header, followed by that
    // version's three other parts.
    const std::string body = v7.substr(8, v7.size() - 8 - 4 * 8);   // tokenizer and term classifier
    mcat_matcher *v3 = read_back(words({MCAT_MATCHER_TYPE, 3}) + body + words({none, none, none}));
    ASSERT_NE(v3, nullptr);
    EXPECT_NE(v3->tokenizer, nullptr);
    EXPECT_NE(v3->term_clmatcher, nullptr);
    rm_mcat_matcher(v3, 0);
}

TEST(McatMatcher, BadRecordsAreRefused)
{
    struct Row {
        std::string bytes;
        const char *error;
    };
    const int32_t none = MCAT_MATCHER_ABSENT;
    // Type 12 is not a matcher, and versions 8 and 0 lie just outside the known 1 to 7. The last
    // two rows have 77 where a part or an absent mark belongs, and one word too few.
    const Row rows[] = {
        {words({12, 1}), "Incorrect object type (12)\n"},
        {words({MCAT_MATCHER_TYPE, 8}), "Unknown version (8)\n"},
        {words({MCAT_MATCHER_TYPE, 0}), "Unknown version (0)\n"},
        {words({MCAT_MATCHER_TYPE, 1, 77, none, none}), "Corrupt term matcher record\n"},
        {words({MCAT_MATCHER_TYPE, 1, none, none}), "Corrupt term matcher record\n"},
    };
    for (const Row &row : rows) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(row.bytes), nullptr);
        EXPECT_TRUE(errors.any_contains(row.error)) << row.error << " got " << errors.last();
    }
    // Every cut of a whole record is refused without a crash.
    Built b(kAllClasses, true);
    ASSERT_NE(b.m, nullptr);
    const std::string bytes = stored(b.m, 0);
    // Steps by one byte through the first 16 and then by a growing stride, which tries the start
    // of the record closely without testing each length of a long one.
    for (size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 16) {
        qv_test::ErrorRecorder errors;
        mcat_matcher *m = read_back(bytes.substr(0, cut));
        EXPECT_EQ(m, nullptr) << cut;
        // Does nothing for the expected null; should a cut record be accepted, it keeps a leak
        // from hiding the failed check.
        rm_mcat_matcher(m, 0);
    }
}

TEST(McatMatcher, FailedWritesAreReported)
{
    Built b(kAllClasses, true);
    ASSERT_NE(b.m, nullptr);
    // A first run on a sound stream counts the write calls, so the loop below can fail each of
    // them in turn. One write whose result went unchecked would show as a returned 1.
    uint64_t calls = 0;
    {
        qv_test::FailingStream sound;
        EXPECT_EQ(write_mcat_matcher(sound.file(), b.m), 1);
        calls = sound.write_calls();
    }
    // Without any counted call the loop would run zero times and pass for nothing.
    ASSERT_GT(calls, 0u);
    for (uint64_t call = 1; call <= calls; call++) {
        qv_test::FailingStream stream(qv_test::StreamFault{call, true});
        EXPECT_EQ(write_mcat_matcher(stream.file(), b.m), 0) << call;
    }
}

TEST(McatMatcher, ReleaseHonoursOwnerAndUses)
{
    mcat_matcher *m = init_mcat_matcher();
    ASSERT_NE(m, nullptr);
    m->owner = 5;
    m->use_count = 2;
    // The owner given does not match, so the call must leave the count at 2. The next one, under
    // 5, brings it to 1.
    rm_mcat_matcher(m, 4);
    EXPECT_EQ(m->use_count, 2);
    rm_mcat_matcher(m, 5);
    EXPECT_EQ(m->use_count, 1);
    rm_mcat_matcher(m, 5);   // the last use: freed (the sanitizer sees a leak otherwise)
    // Releasing null is allowed, and the Built destructor relies on it.
    rm_mcat_matcher(nullptr, 0);
}

}  // namespace
