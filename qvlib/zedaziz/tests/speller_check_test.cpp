#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/speller_word_state.h"
#include "zedaziz/speller/user_dic.h"

namespace {

at_l13 *tree_of(std::initializer_list<const char *> words)
{
    at_l13 *a = init_at_l13(16);
    add_state_atl13(a);
    for (const char *w : words)
        add_path_tree_atl13(a, 0, w, AT_L13_TERMINAL);
    return a;
}

// The Latin capitals with their small letters; E carries two accented pairs.
accentuated_char *latin_table()
{
    std::string text;
    for (char c = 'A'; c <= 'Z'; c++) {
        text += c;
        text += static_cast<char>(c + 32);
        if (c == 'E')
            text += " \xC9\xE9 \xC8\xE8";
        text += '\n';
    }
    text += "\n";
    FILE *stream = qv_test::stream_of(text);
    accentuated_char *table = read_from_alphabet_file(stream);
    fclose(stream);
    return table;
}

struct speller_options {
    std::initializer_list<const char *> main;
    bool checking = false;                       // a deterministic checking automaton of the same words
    std::initializer_list<const char *> fcheck = {};
    int32_t complete = 0;
    bool accents = false;
};

// A speller over a core made of small word trees; freed with the fixture.
class CheckedSpeller {
  public:
    explicit CheckedSpeller(const speller_options &o)
    {
        sp_ = new_speller();
        EXPECT_NE(sp_, nullptr);
        fso *main = at_l13_to_fsobject(tree_of(o.main));
        fso *checking = o.checking ? at_l13_to_fsobject(tree_of(o.main)) : nullptr;
        at_dir_13 *fcheck = nullptr;
        if (o.fcheck.size() > 0) {
            at_l13 *words = tree_of(o.fcheck);
            fcheck = at_l13_to_at_dir_13(words, nullptr, 0);
            free_at_l13(words);
        }
        gene_map_fso *map = init_gene_map_fso();
        speller_core *core = make_speller_core(main, map, checking, fcheck);
        EXPECT_NE(core, nullptr);
        core->checking_complete = o.complete;
        EXPECT_EQ(set_core_speller(sp_, core), 1);   // the core and the speller hold every use
        if (o.accents)
            sp_->accents = latin_table();
    }
    ~CheckedSpeller() { rm_speller(sp_, sp_->owner); }
    CheckedSpeller(const CheckedSpeller &) = delete;
    CheckedSpeller &operator=(const CheckedSpeller &) = delete;

    speller *get() const { return sp_; }
    int check(const char *word) const
    {
        std::string copy(word);
        const int got = is_word_correct_speller(copy.data(), sp_);
        EXPECT_EQ(copy, word) << "the word is given back as it came";
        return got;
    }

  private:
    speller *sp_ = nullptr;
};

struct CheckCase {
    const char *word;
    int want;
};

void expect_checks(const CheckedSpeller &sp, std::initializer_list<CheckCase> cases)
{
    for (const CheckCase &c : cases)
        EXPECT_EQ(sp.check(c.word), c.want) << c.word;
}

}  // namespace

TEST(SpellerCheck, CaseFunctionsFollowTheTableOrThePosixLocale)
{
    EXPECT_EQ(is_roman_number("XIV"), 1);
    EXPECT_EQ(is_roman_number("MCM"), 0);
    EXPECT_EQ(is_roman_number("xiv"), 0);
    EXPECT_EQ(is_roman_number(""), 1);
    EXPECT_EQ(all_upper("ABC", nullptr), 1);
    EXPECT_EQ(all_upper("AB1", nullptr), 0);
    EXPECT_EQ(all_upper("", nullptr), 1);
    EXPECT_EQ(all_lower("abc", nullptr), 1);
    EXPECT_EQ(all_lower("ab'", nullptr), 0);
    EXPECT_EQ(is_upper('\xC9', nullptr), 0);
    accentuated_char *table = latin_table();
    EXPECT_EQ(is_upper('\xC9', table), 1);
    EXPECT_EQ(all_upper("\xC9T\xC9", table), 1);
    EXPECT_EQ(all_lower("\xE9t\xE9", table), 1);
    d_string *text = init_d_string(2);
    tolower_all_brute(text, "\xC9T\xC9S", table);
    EXPECT_STREQ(get_buff_d_string(text), "\xE9t\xE9s");
    tolower_after_first(text, "\xC9T\xC9S", table);
    EXPECT_STREQ(get_buff_d_string(text), "\xC9t\xE9s");
    tolower_all_brute(text, "ABC\xC9", nullptr);
    EXPECT_STREQ(get_buff_d_string(text), "abc\xC9");
    free_d_string(text);
    rm_accentuated_char(table, 0);
}

TEST(SpellerCheck, TheOrderOfTriesDecides)
{
    for (bool checking : {false, true}) {
        SCOPED_TRACE(checking);
        CheckedSpeller sp({.main = {"house", "paris", "Paris", "nato", "x"}, .checking = checking});
        expect_checks(sp, {
                              {"house", 1}, {"hous", 0},  {"houses", 0}, {"XIV", 1},    {"MCM", 0},
                              {"House", 1},   // capitalised, its lower-case form known
                              {"HOUSE", 1},   // all capitals, lower case known
                              {"PARIS", 1},   // all capitals
                              {"NATO", 1},    {"hOUSE", 0}, {"\xC9t\xE9", 0}, {"X", 1},
                          });
        EXPECT_EQ(is_word_correct_as_is_speller("House", sp.get()), 0);
        EXPECT_EQ(is_word_correct_as_is_speller("house", sp.get()), 1);
    }
    CheckedSpeller capital({.main = {"Paris"}});
    expect_checks(capital, {{"PARIS", 1}, {"paris", 0}, {"Paris", 1}});   // 5: capitalised form
}

TEST(SpellerCheck, TheOutrightListAloneDecidesWhenComplete)
{
    CheckedSpeller sp({.main = {"house", "garden"}, .fcheck = {"tree", "rome"}, .complete = 1});
    // The automata are not consulted, Roman numbers are, and case forms of the list's words.
    expect_checks(sp, {{"tree", 1}, {"TREE", 1}, {"Rome", 1}, {"house", 0}, {"House", 0}, {"XIV", 1}, {"MCM", 0}});
    std::string ignored = "zork";
    ignore_word_speller(sp.get(), ignored.data());
    EXPECT_EQ(sp.check("zork"), 1);
    EXPECT_EQ(sp.check("Zork"), 0);   // no case variants with a complete list

    CheckedSpeller partial({.main = {"house"}, .fcheck = {"tree"}, .complete = 0});
    expect_checks(partial, {{"tree", 1}, {"house", 1}, {"House", 1}, {"TREE", 1}});
}

TEST(SpellerCheck, UserDictionariesAndTheIgnoreListTakePart)
{
    for (int32_t complete : {0, 1}) {
        SCOPED_TRACE(complete);
        CheckedSpeller sp({.main = {"house"}, .fcheck = {"tree"}, .complete = complete});
        EXPECT_EQ(sp.check("qvlib"), 0);
        // One active dictionary: the set walks its automaton as its union.
        user_dic_set *set = sp.get()->user_dics;
        set->union_fso = at_l13_to_fsobject(tree_of({"qvlib"}));
        set->union_fso->count++;
        set->nb_active = 1;
        EXPECT_EQ(sp.check("qvlib"), 0);   // not until the context says dictionaries take part
        sp.get()->context->uses_user_dic = 1;
        EXPECT_EQ(sp.check("qvlib"), 1);
        std::string ignored = "zork";
        ignore_word_speller(sp.get(), ignored.data());
        EXPECT_EQ(sp.check("zork"), 1);
        EXPECT_EQ(sp.check("Qvlib"), complete == 0 ? 1 : 0);   // 5 (a) asks the user dictionaries too
    }
}

TEST(SpellerCheck, AccentTablesLetUnaccentedCapitalsMatch)
{
    CheckedSpeller sp({.main = {"\xC9L\xC8VE", "\xC9t\xE9", "\xE9""cole", "ville"}, .accents = true});
    expect_checks(sp, {
                          {"ELEVE", 1},        // accented capitals in the dictionary (mode 0)
                          {"ETE", 1},          // capitalised, accented small letters (mode 0)
                          {"Ecole", 1},        // first letter only (mode 1)
                          {"ECOLE", 1},
                          {"\xC9""COLE", 1},   // an accented capital: its lower-case form
                          {"Ville", 1},
                          {"VILLE", 1},
                          {"EVILLE", 0},
                          {"Eleve", 0},        // mode 1 varies the first letter only
                          {"\xC9l\xE8ve", 0},
                      });
}

TEST(SpellerCheck, TheStateCapEndsNonDeterministicWalks)
{
    // Without a checking automaton the walk pushes one pair per letter here: a word of ten
    // letters needs ten pushes, so a cap of ten (maxstates 11) stops it one short.
    CheckedSpeller sp({.main = {"abcdefghij"}});
    speller_context *context = sp.get()->context;
    context->maxstates = 12;
    EXPECT_EQ(sp.check("abcdefghij"), 1);
    context->maxstates = 11;
    EXPECT_EQ(sp.check("abcdefghij"), 0);
    context->maxstates = 0;
    EXPECT_EQ(sp.check("abcdefghij"), 0);
    context->maxstates = SPELLER_DEFAULT_MAXSTATES;
    EXPECT_EQ(sp.check("abcdefghij"), 1);

    // Two ways after every letter: far more reachable pairs than the cap.
    at_l13 *branching = init_at_l13(4);
    add_state_atl13(branching);
    add_state_atl13(branching);
    add_state_atl13(branching);
    for (uint32_t s = 0; s < 3; ++s) {
        add_tr_atl13_ordered(branching, s, 'a', 1);
        add_tr_atl13_ordered(branching, s, 'a', 2);
    }
    set_type_at_l13(branching, 2, AT_L13_TERMINAL);
    fso *main = at_l13_to_fsobject(branching);
    gene_map_fso *map = init_gene_map_fso();
    speller_core *core = make_speller_core(main, map, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    speller *wide = new_speller();
    ASSERT_EQ(set_core_speller(wide, core), 1);
    const std::string longest(200, 'a');
    std::string word = longest;
    wide->context->maxstates = 100;
    EXPECT_EQ(is_word_correct_speller(word.data(), wide), 0);
    wide->context->maxstates = 50;
    std::string shorter = "aa";
    EXPECT_EQ(is_word_correct_speller(shorter.data(), wide), 1);
    rm_speller(wide, wide->owner);
}

TEST(SpellerCheck, ALentWordEngineIsRefused)
{
    CheckedSpeller sp({.main = {"house"}});
    qv_test::ErrorRecorder errors;
    ASSERT_NE(get_speller_word_engine(sp.get()), nullptr);
    EXPECT_EQ(sp.check("house"), 0);
    EXPECT_EQ(errors.count(), 1u);
    release_speller_word_engine(sp.get());
    EXPECT_EQ(sp.check("house"), 1);
}

TEST(SpellerCheck, AWalkKeepsEveryPairItsCapAllows)
{
    // b, then 30000 ways by a of which only the middle one goes on by c: three times the
    // pairs a new word engine's queue holds, all well under the default cap.
    constexpr uint32_t ways = 30000;
    at_l13 *wide = init_at_l13(ways + 4);
    for (uint32_t s = 0; s < ways + 3; ++s)
        add_state_atl13(wide);
    add_tr_atl13_ordered(wide, 0, 'b', 1);
    at_l13_cell *last = nullptr;
    for (uint32_t i = 0; i < ways; ++i)
        last = add_tr_atl13_ordered_after(wide, 1, last, 'a', 2 + i);
    const uint32_t final_state = ways + 2;
    add_tr_atl13_ordered(wide, 2 + ways / 2, 'c', final_state);
    set_type_at_l13(wide, final_state, AT_L13_TERMINAL);
    fso *main = at_l13_to_fsobject(wide);
    speller_core *core = make_speller_core(main, init_gene_map_fso(), nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    speller *sp = new_speller();
    ASSERT_EQ(set_core_speller(sp, core), 1);
    ASSERT_LT(sp->word_engine->queue.capacity, ways);
    std::string word = "bac";
    EXPECT_EQ(is_word_correct_speller(word.data(), sp), 1);
    EXPECT_EQ(is_word_correct_as_is_speller("bac", sp), 1);

    // The user-dictionary walk, on a speller whose engine has never walked.
    speller *fresh = new_speller();
    ASSERT_NE(fresh, nullptr);
    ASSERT_LT(fresh->word_engine->queue.capacity, ways);
    EXPECT_EQ(walk_word_nondet_speller("bac", main, 0, fresh->word_engine, walk_cap_speller_context(fresh->context)), 1);
    EXPECT_EQ(walk_word_nondet_speller("bad", main, 0, fresh->word_engine, walk_cap_speller_context(fresh->context)), 0);

    // The queue grows with the pairs, not to the cap: a huge stored cap costs nothing.
    fresh->context->maxstates = UINT32_MAX;
    EXPECT_EQ(walk_word_nondet_speller("bac", main, 0, fresh->word_engine, walk_cap_speller_context(fresh->context)), 1);
    EXPECT_LT(fresh->word_engine->queue.capacity, 4 * ways);
    sp->context->maxstates = UINT32_MAX;
    EXPECT_EQ(is_word_correct_speller(word.data(), sp), 1);
    EXPECT_LT(sp->word_engine->queue.capacity, 4 * ways);
    rm_speller(fresh, fresh->owner);
    rm_speller(sp, sp->owner);
}
