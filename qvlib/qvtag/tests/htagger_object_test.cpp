// The pattern tagger's record: building the own form, wrapping a rule-based tagger, use
// counts and release, the accessors, and the rules, syntax class and tag map texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/static_hash_string.h"

namespace {

using htagger_test::HtaggerTest;

// The text comes back as a std::string of its own, so it stays valid after the table it came from
// is released.
std::string string_at(const d_strings *v, uint32_t i)
{
    return get_at_d_strings(nullptr, v, i);
}

// "pattern|output|priority" per rule.
std::vector<std::string> rules_of(const htag_rules *r)
{
    // A rule is spread over three parallel tables, and the same index must be used in each. The
    // loop trusts nb_rules alone, so an extra string at the end of one table does not show here.
    std::vector<std::string> out;
    for (int32_t i = 0; i < r->nb_rules; i++)
        out.push_back(string_at(r->patterns, static_cast<uint32_t>(i)) + "|" +
                      string_at(r->outputs, static_cast<uint32_t>(i)) + "|" +
                      std::to_string(get_at_dl_tab(r->priorities, static_cast<uint32_t>(i))));
    return out;
}

// The names of the members of a class, then "END" for the closing mark.
std::string members_of(const htagger *t, const char *name)
{
    dl_tab *out = init_dl_tab(4);
    // The returned count leaves out the closing mark, which sits at index n. The loops therefore
    // run to n inclusive: for a class of two members n is 2, the letters are at 0 and 1, and index
    // 2 gives "END".
    const int n = get_pps_syntax_htagger(out, name, t);
    d_string *text = init_d_string(16);
    std::string s;
    for (int i = 0; i <= n; i++) {
        const auto letter = static_cast<uint32_t>(get_at_dl_tab(out, static_cast<uint32_t>(i)));
        if (letter == HTAGGER_END_OF_CLASS)
            s += "END";
        else if (getDString_alph_o(t->syntax_alph, text, letter) == 1)
            s += std::string("[") + get_buff_d_string(text) + "]";
        else
            s += "?";
    }
    free_d_string(text);
    free_dl_tab(out);
    return s;
}

// One whole file text and the rules it must give, written the way rules_of writes them.
struct RuleCase {
    const char *lines;
    std::vector<std::string> rules;
};

// A rule needs two '$' before its line ends, so "A$B" gives none. The number after the second '$'
// is read but not consumed: in "A$B$5 C$D$7" the priority is 5, and the next pattern starts at
// that same 5, which makes it "5 C". A new line drops such a remainder. As usual with strtol,
// leading blanks are skipped, reading stops at the '\r' after -3, and "x" gives 0.
const RuleCase kRuleCases[] = {
    {"N/V$NN/VB$20\n", {"N/V|NN/VB|20"}},
    {"A$B\n", {}},
    {"A$B$x\n", {"A|B|0"}},
    {"A$B$5 C$D$7\n", {"A|B|5", "5 C|D|7"}},
    {"\n\nA$B$-3\r\n\nC$D$ 4\n", {"A|B|-3", "C|D|4"}},
    {"$$\n", {"||0"}},
    {"A$B$99999999999999999999\n", {"A|B|-1"}},   // strtol's LONG_MAX, cut to 32 bits
};

TEST_F(HtaggerTest, RulesTextGivesOneRulePerEntryInFileOrder)
{
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(c.lines);
        htag_rules *r = load_rules(dir_.write("r.txt", c.lines).c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(rules_of(r), c.rules);
        // The outputs are counted apart from nb_rules, because an output stored for an unfinished
        // entry such as "A$B" would not appear in rules_of.
        EXPECT_EQ(get_nb_strings_d_strings(r->outputs), c.rules.size());
        rm_htag_rules(r, 0);
    }
}

TEST_F(HtaggerTest, RulesFileThatCannotBeOpenedGivesNoneSilently)
{
    qv_test::ErrorRecorder errors;
    // A missing file and a null path both give null with no error raised, so a caller learns of
    // the absence from the result alone. The syntax file behaves differently and does raise an
    // error.
    EXPECT_EQ(load_rules(dir_.at("absent.txt").c_str()), nullptr);
    EXPECT_EQ(load_rules(nullptr), nullptr);
    EXPECT_EQ(errors.count(), 0u);
}

TEST_F(HtaggerTest, RuleTableReleaseFollowsItsOwner)
{
    htag_rules *r = init_htag_rules();
    ASSERT_NE(r, nullptr);
    // Set by hand to stand for two holders. The record must not be read after the release that
    // finds the count at 1.
    r->count = 2;
    rm_htag_rules(r, 7);   // not the owner: nothing
    EXPECT_EQ(r->count, 2u);
    rm_htag_rules(r, 0);
    EXPECT_EQ(r->count, 1u);
    rm_htag_rules(r, 0);   // freed (the sanitizer sees a leak otherwise)
}

// ---------------------------------------------------------------- syntax classes

TEST_F(HtaggerTest, SyntaxClassesShareOneAlphabetWithTheirMembers)
{
    qv_test::ErrorRecorder errors;
    // Class names and members are letters of one alphabet. "NN X" therefore clashes with the
    // member NN of the first line, and "WORD x" with one of the fixed letters. Each clash raises
    // an error, yet the line still takes effect, as the members checked below show. The '/' that
    // ends the "inc" line adds an empty member after A.
    const std::string path = dir_.write("s.txt", "NOUN NN/NNS\n\nNN X\nWORD x\ninc   A/\nLONE\n");
    htagger *t = build_htagger(nullptr, nullptr, nullptr, nullptr, nullptr, path.c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.raised()[0].text, "NN redefined.");
    EXPECT_EQ(errors.raised()[1].text, "WORD redefined.");
    EXPECT_EQ(errors.raised()[0].code, static_cast<uint32_t>(QV_ERR_ERROR));
    ASSERT_NE(t->syntax_alph, nullptr);
    // The tagger holds the only use of the alphabet, however many classes were read into it.
    EXPECT_EQ(t->syntax_alph->count, 1u);
    d_string *text = init_d_string(8);
    // The alphabet's own empty text comes first, then the three fixed letters.
    for (uint32_t letter = 1; letter <= 3; letter++) {
        ASSERT_EQ(getDString_alph_o(t->syntax_alph, text, letter), 1);
        EXPECT_STREQ(get_buff_d_string(text), letter == 1 ? "##" : letter == 2 ? "WORD" : "CAN");
    }
    free_d_string(text);
    EXPECT_EQ(members_of(t, "NOUN"), "[NN][NNS]END");
    EXPECT_EQ(members_of(t, "NN"), "[X]END");       // the later line took the name
    EXPECT_EQ(members_of(t, "WORD"), "[x]END");
    EXPECT_EQ(members_of(t, ""), "[A][]END");       // "inc"; members are not trimmed
    EXPECT_EQ(members_of(t, "LONE"), "[]END");      // no member list: the empty name
    EXPECT_EQ(members_of(t, "ABSENT"), "END");
    // A null name is read like the empty one and gives the same class.
    EXPECT_EQ(members_of(t, nullptr), "[A][]END");
    rm_htagger(t, 0);
}

TEST_F(HtaggerTest, SyntaxFileThatCannotBeOpenedLeavesNoClasses)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    const std::string absent = dir_.at("absent.txt");
    qv_test::ErrorRecorder errors;
    // The return value is 0 and the error names the file, but the classes are replaced only once a
    // file has been opened, so the tagger goes on with those it had.
    EXPECT_EQ(set_syntax_htagger(t, absent.c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".");
    EXPECT_NE(t->syntax_alph, nullptr);   // the classes read before stay
    EXPECT_EQ(members_of(t, "NOUN"), "[NN][NNS]END");
    rm_htagger(t, 0);

    // At building time the same absence does not stop the build: the tagger comes back without an
    // alphabet.
    t = build_htagger(nullptr, nullptr, nullptr, nullptr, nullptr, absent.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->syntax_alph, nullptr);
    dl_tab *out = init_dl_tab(2);
    EXPECT_EQ(get_pps_syntax_htagger(out, "NOUN", t), 0);
    // The closing mark is written even when there are no classes at all, so a reader that runs up
    // to the mark stops at index 0.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(out, 0)), HTAGGER_END_OF_CLASS);
    free_dl_tab(out);
    rm_htagger(t, 0);
}

// ---------------------------------------------------------------- building and accessors

TEST_F(HtaggerTest, BuildingFromTheSixResourcesGivesTheOwnForm)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    // A new tagger starts with no use counted, while its tokenizer already has one, the tagger's
    // own. Whoever wants to hold the tagger has to acquire it.
    EXPECT_EQ(t->count, 0u);
    EXPECT_EQ(t->hntagger, nullptr);
    EXPECT_EQ(t->internal_encoding, 0);
    EXPECT_EQ(get_internal_encoding_htagger(t), 0);
    ASSERT_NE(t->tokenizer, nullptr);
    EXPECT_EQ(t->tokenizer->count, 1u);
    EXPECT_EQ(t->tokenizer->kind, TKZO_AUTOMATON);
    EXPECT_NE(t->mdic, nullptr);
    EXPECT_NE(t->lexical_patterns, nullptr);
    ASSERT_NE(t->grammar, nullptr);
    EXPECT_EQ(t->grammar->nb_states, 7u);
    ASSERT_NE(t->rules, nullptr);
    EXPECT_EQ(rules_of(t->rules),
              (std::vector<std::string>{":DT :NN|DT/NN|20", ":DT :JJ :NN|DT/JJ/NN|30", ":NN :VBZ|NNS/VBZ|40"}));
    EXPECT_EQ(members_of(t, "VERB"), "[VB][VBZ]END");
    EXPECT_EQ(t->output_tags, nullptr);
    // These calls concern the wrapped tagger or what it offers. In the own form they answer null
    // or 0 instead of failing.
    EXPECT_EQ(get_hntagger_htagger(t), nullptr);
    EXPECT_EQ(get_chmap_htagger(t), nullptr);
    EXPECT_EQ(set_stkzo_htagger(t, nullptr), 0);
    rm_htagger(t, 0);
}

TEST_F(HtaggerTest, GrammarFileOfAnotherTypeLeavesTheGrammarAbsent)
{
    const htagger_test::own_resources r = htagger_test::write_own_resources(dir_);
    // The rules text, the tokenizer's file and a path with no file are each given as the grammar.
    // In every case the build succeeds and only the grammar is null, so code that runs the grammar
    // has to test for it first.
    for (const std::string &grammar : {r.rules, r.tokenizer, dir_.at("absent.fso")}) {
        SCOPED_TRACE(grammar);
        htagger *t = build_htagger(r.tokenizer.c_str(), r.dictionary.c_str(), r.classifier.c_str(), r.rules.c_str(),
                                   grammar.c_str(), r.syntax.c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->grammar, nullptr);
        EXPECT_NE(t->rules, nullptr);
        rm_htagger(t, 0);
    }
}

TEST_F(HtaggerTest, UseCountsDecideWhatReleaseDoes)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    // Three uses are taken, then the count goes 3, 3, 2, 1, 0: the foreign owner takes nothing,
    // rm_htagger with owner 0 takes one, and the two releases take the rest.
    acquire_htagger(t);
    acquire_htagger(t);
    acquire_htagger(t);
    EXPECT_EQ(t->count, 3u);
    rm_htagger(t, 9);   // a foreign owner changes nothing while others hold it
    EXPECT_EQ(t->count, 3u);
    rm_htagger(t, 0);
    EXPECT_EQ(t->count, 2u);
    release_htagger(t);
    release_htagger(t);
    // release_htagger only lowers the count. At 0 the tagger still exists and can be read, which
    // is why rm_htagger is needed in the end to free it.
    EXPECT_EQ(t->count, 0u);
    release_htagger(t);   // never below 0
    EXPECT_EQ(t->count, 0u);
    release_htagger(nullptr);
    acquire_htagger(nullptr);
    rm_htagger(nullptr, 0);
    // The count goes back to 1 so that the next call meets a last use. From there the owner
    // argument no longer protects the tagger, and t must not be touched again.
    acquire_htagger(t);
    rm_htagger(t, 9);   // use count 1: freed, parts included, whatever the owner
}

TEST_F(HtaggerTest, WrappedFormForwardsToItsRuleBasedTagger)
{
    htagger *t = wrapped_tagger();
    ASSERT_NE(t, nullptr);
    hntagger *inner = get_hntagger_htagger(t);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->count, 2u);   // the fixture's and the wrapper's
    // The wrapper's own field stays 0 while the accessor asks the wrapped tagger and gets 5. Code
    // that handles both forms has to go through the accessor.
    EXPECT_EQ(t->internal_encoding, 0);
    EXPECT_EQ(get_internal_encoding_htagger(t), 5);   // the wrapped tagger's
    EXPECT_EQ(get_chmap_htagger(t), nullptr);          // its dictionary has no case semantics
    // Syntax classes are the wrapped tagger's, the empty name standing for "inc".
    dl_tab *mine = init_dl_tab(4), *theirs = init_dl_tab(4);
    for (const char *name : {":NN", ":DT", "zz"}) {
        SCOPED_TRACE(name);
        const int n = get_pps_syntax_htagger(mine, name, t);
        EXPECT_EQ(n, get_pps_syntax_hntagger(theirs, name, inner));
        // The loop includes index n, so the closing marks are compared as well. Letters are
        // compared as numbers, without an alphabet.
        for (int i = 0; i <= n; i++)
            EXPECT_EQ(get_at_dl_tab(mine, static_cast<uint32_t>(i)), get_at_dl_tab(theirs, static_cast<uint32_t>(i)));
    }
    EXPECT_EQ(get_pps_syntax_htagger(mine, "", t), get_pps_syntax_hntagger(theirs, "inc", inner));
    free_dl_tab(mine);
    free_dl_tab(theirs);
    // The tokenizer calls go to the wrapped tagger.
    tokenizer_o *words = hntagger_store_test::make_word_tokenizer();
    // The tokenizer is stored in the wrapped tagger and the wrapper's own field stays null, so the
    // change is seen by everyone who uses that tagger.
    EXPECT_EQ(set_tkzo_htagger(t, words), 1);
    EXPECT_EQ(inner->tokenizer, words);
    EXPECT_EQ(t->tokenizer, nullptr);
    EXPECT_EQ(set_stkzo_htagger(t, nullptr), 0);
    // A character-set tokenizer takes no compounds.
    EXPECT_EQ(add_compounds_buff_to_htagger(t, "new york\n", 9), 0);
    // Freeing the wrapper gives back its one use, 2 to 1, and leaves the wrapped tagger alive.
    // That is why inner may still be read on the next line.
    rm_htagger(t, 0);
    EXPECT_EQ(inner->count, 1u);   // the fixture frees it
}

TEST_F(HtaggerTest, SettingTheTokenizerReleasesTheOldOne)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    tokenizer_o *old = t->tokenizer;
    // A null tokenizer is refused before anything is released, so the tagger keeps the one it has.
    EXPECT_EQ(set_tkzo_htagger(t, nullptr), 0);
    EXPECT_EQ(t->tokenizer, old);
    // The tokenizer passed in is the one already held, with a single use. Releasing the old one
    // before storing the new one would free it and leave the tagger pointing at freed memory.
    EXPECT_EQ(set_tkzo_htagger(t, old), 1);   // the one held: kept, its use too
    EXPECT_EQ(old->count, 1u);
    tokenizer_o *words = hntagger_store_test::make_word_tokenizer();
    // This releases the last use of the old tokenizer, so old must not be read from here on.
    EXPECT_EQ(set_tkzo_htagger(t, words), 1);
    EXPECT_EQ(t->tokenizer, words);
    EXPECT_EQ(words->count, 1u);
    EXPECT_EQ(set_tkzo_htagger(nullptr, words), 0);
    // Compounds go only to an automaton tokenizer.
    EXPECT_EQ(add_compounds_buff_to_htagger(t, "new york\n", 9), 0);
    rm_htagger(t, 0);
}

TEST_F(HtaggerTest, CompoundsGoToTheAutomatonTokenizer)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    // The buffer's length counts, not a NUL.
    const char buffer[] = "New York\nsomething after";
    // "New York" and its newline make 9 bytes, so the length ends the buffer just before
    // "something after", which is not read as a compound.
    EXPECT_EQ(add_compounds_buff_to_htagger(t, buffer, 9), 1);
    EXPECT_EQ(add_compounds_to_htagger(t, dir_.write("compounds.txt", "Los Angeles\n").c_str()), 1);
    // A file that cannot be opened and a null tagger both answer 0, the value also given for a
    // tokenizer that takes no compounds.
    EXPECT_EQ(add_compounds_to_htagger(t, dir_.at("absent.txt").c_str()), 0);
    EXPECT_EQ(add_compounds_buff_to_htagger(nullptr, buffer, 9), 0);
    rm_htagger(t, 0);
}

// ---------------------------------------------------------------- tag map

TEST_F(HtaggerTest, TagMapAttachesOutputNamesToALoadedTagger)
{
    htagger *t = own_tagger();
    ASSERT_NE(t, nullptr);
    const std::string path = dir_.at("own.htg");
    // The tag map call loads its tagger from a file, so one is saved first and the tagger in
    // memory is dropped.
    ASSERT_EQ(save_htagger(path.c_str(), t), 1);
    rm_htagger(t, 0);

    t = load_tagmap_htagger(path.c_str(), dir_.write("map.txt", htagger_test::kTagMapLines).c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->output_tags, nullptr);
    // The three keys are NN, VB and the empty name, all looked up below. The line without an equal
    // sign adds no key.
    EXPECT_EQ(t->output_tags->nb_keys, 3u);
    d_string *out = init_d_string(8);
    struct Pair {
        const char *name;
        const char *output;   // null: absent
    };
    for (const Pair &p : {Pair{"NN", "N"}, Pair{"VB", "V"}, Pair{"", "NN"}, Pair{"no equal sign", nullptr},
                          Pair{"DT", nullptr}}) {
        SCOPED_TRACE(p.name);
        // The result has to be tested before out is read: on QV_NONE the string may still hold the
        // output of the pair before.
        const uint32_t info = get_string_static_hash_string(out, p.name, t->output_tags);
        if (p.output == nullptr) {
            EXPECT_EQ(info, QV_NONE);
        } else {
            ASSERT_NE(info, QV_NONE);
            EXPECT_STREQ(get_buff_d_string(out), p.output);
        }
    }
    free_d_string(out);
    rm_htagger(t, 0);

    qv_test::ErrorRecorder errors;
    const std::string absent_map = dir_.at("absent.map");
    // A missing map raises an error but does not cost the caller the tagger, which comes back
    // without output names. A missing tagger file, tried last, gives null.
    t = load_tagmap_htagger(path.c_str(), absent_map.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(errors.last(), "Couldn't open " + absent_map);
    EXPECT_EQ(t->output_tags, nullptr);
    rm_htagger(t, 0);
    EXPECT_EQ(load_tagmap_htagger(dir_.at("absent.htg").c_str(), absent_map.c_str()), nullptr);
}

}   // namespace
