// Tests of the pattern tagger's matchers: working records, lexical information texts, word
// classification, complex words and the grammar automaton run.
#include "qvtag/htagger/htagger_patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtag/htagger/htagger_patterns_scratch.h"
#include "qvtag/tests/htagger_patterns_test_support.h"
#include "zade/hash_string.h"

namespace {

using htagger_patterns_test::arc;
using htagger_patterns_test::entries_of;
using htagger_patterns_test::make_grammar;
using htagger_patterns_test::make_rules;
using htagger_patterns_test::match;
using htagger_patterns_test::pattern_tagger;

class HtaggerPatternsTest : public testing::Test {
  protected:
    // Runs once, before the first test of the suite, so the tests can rely on the registration
    // whatever their order.
    static void SetUpTestSuite() { htagger_patterns_test::register_kinds(); }
};

// ---------------------------------------------------------------- working records

TEST_F(HtaggerPatternsTest, ClearedMatchInfosKeepTheirRoomAndReadEmpty)
{
    match_infos *m = init_match_infos();
    ASSERT_NE(m, nullptr);
    // Writing at index 250 forces the table to hold at least 251 values. Clearing must then zero
    // the whole of that room and not only the part in use, since a value left behind could be read
    // later as the bound of a match.
    set_at_dl_tab(m->positions, 250, 7);
    set_at_dl_tab(m->priorities, 3, 9);
    strcpy_d_string(m->tag_texts, "NN");
    strcpy_d_string(m->compound_texts, "corvaneN");
    m->nb_lexical = 2;
    m->nb_matches = 5;
    const uint32_t room = m->positions->size;
    clear_match_infos(m);
    EXPECT_EQ(m->positions->size, room);
    // Reads the raw values up to the table's size, so that leftovers beyond the last index written
    // are seen too.
    for (uint32_t i = 0; i < room; i++)
        ASSERT_EQ(m->positions->values[i], 0) << i;
    EXPECT_EQ(get_at_dl_tab(m->priorities, 3), 0);
    EXPECT_EQ(last_c_d_string(m->tag_texts), 0u);
    EXPECT_EQ(last_c_d_string(m->compound_texts), 0u);
    EXPECT_EQ(m->nb_lexical, 0u);
    EXPECT_EQ(m->nb_matches, 0);

    // Shared-object rule: another owner changes nothing, the owner gives back one use.
    m->count = 2;
    rm_match_infos(m, 7);
    EXPECT_EQ(m->count, 2u);
    rm_match_infos(m, 0);
    EXPECT_EQ(m->count, 1u);
    rm_match_infos(m, 0);
}

TEST_F(HtaggerPatternsTest, ClearedHtagInfoKeepsSentencesTokenizerAndLexicon)
{
    tokenizer_o *tk = htagger_patterns_test::make_blank_tokenizer();
    htag_info *info = init_htag_info();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->sentence, nullptr);
    ASSERT_NE(info->complex_sentence, nullptr);
    info->tokenizer = tk;
    // The record takes a use of its own, 1 to 2. Its release below gives back just that one, and
    // the test's own use keeps the tokenizer alive until the last line.
    tk->count++;
    info->lexicon = init_hash_string(10, 1);
    add_string_elt_hash_string(info->lexicon, "x", "x:NN");
    EXPECT_EQ(tokenize_to_sent_info(info->sentence, "a b c", tk), 3u);
    EXPECT_EQ(tokenize_to_sent_info(info->complex_sentence, "a bc", tk), 2u);
    info->nb_words = 3;
    info->nb_complex = 2;
    d_strings_add_str(info->word_tags, "NN");
    d_strings_add_str(info->word_roots, "a");
    d_strings_add_str(info->word_analyses, "a:NN");
    set_at_dl_tab(info->word_priorities, 1, 49999);
    set_at_dl_tab(info->complex_starts, 1, 1);
    // Clearing drops what was found for a sentence, that is counts, tags, roots, analyses,
    // priorities and complex starts, but not the two tokenized sentences. They still hold 3 and 2
    // words afterwards, so whoever reuses the record has to refill or clear them separately.
    clear_htag_info(info);
    EXPECT_EQ(info->nb_words, 0u);
    EXPECT_EQ(info->nb_complex, 0u);
    EXPECT_EQ(get_nb_strings_d_strings(info->word_tags), 0u);
    EXPECT_EQ(get_nb_strings_d_strings(info->word_roots), 0u);
    EXPECT_EQ(get_nb_strings_d_strings(info->word_analyses), 0u);
    EXPECT_EQ(get_at_dl_tab(info->word_priorities, 1), 0);
    EXPECT_EQ(get_at_dl_tab(info->complex_starts, 1), 0);
    EXPECT_EQ(nb_words_sent_info(info->sentence), 3u);
    EXPECT_EQ(nb_words_sent_info(info->complex_sentence), 2u);
    EXPECT_EQ(info->tokenizer, tk);
    ASSERT_NE(info->lexicon, nullptr);

    rm_htag_info(info, 3);   // not the owner: nothing
    EXPECT_EQ(tk->count, 2u);
    rm_htag_info(info, 0);   // sentences, the tokenizer's use and the lexicon go with it
    EXPECT_EQ(tk->count, 1u);
    rm_tokenizer_o(tk, 0);
}

// ---------------------------------------------------------------- shared services

TEST_F(HtaggerPatternsTest, TagSymbolsOfAnAnalysis)
{
    struct row {
        const char *analysis;
        std::vector<std::string> symbols;
        uint32_t result;
    };
    // In each row the result is one more than the number of symbols: two alternatives give 3, a
    // single one gives 2. An alternative with no ':' and an empty alternative each still give a
    // symbol, the empty one, so symbols stay in step with the alternatives.
    const row rows[] = {
        {"dog:NN,dog:VB", {":NN", ":VB"}, 3},
        {"", {""}, 2},
        {"dog:NN", {":NN"}, 2},
        {"a:b:c", {":b:c"}, 2},      // from the first ':' on
        {"::PN", {":PN"}, 2},        // the alternative's first byte is never the ':'
        {"nocolon,x:JJ", {"", ":JJ"}, 3},
        {"dog:NN,", {":NN", ""}, 3},
    };
    d_string *analysis = init_d_string(20);
    d_string *out = init_d_string(20);
    for (const row &r : rows) {
        SCOPED_TRACE(r.analysis);
        strcpy_d_string(analysis, r.analysis);
        strcpy_d_string(out, "w");
        d_string_add_char(out, '\0');   // symbols are appended after what is there
        EXPECT_EQ(tokenize_parts_of_speech(analysis, out), r.result);
        std::vector<std::string> expect = {"w"};
        expect.insert(expect.end(), r.symbols.begin(), r.symbols.end());
        EXPECT_EQ(entries_of(out), expect);
    }
    free_d_string(analysis);
    free_d_string(out);
}

TEST_F(HtaggerPatternsTest, ComplexPositionsAndCompoundStarts)
{
    htag_info *info = init_htag_info();
    ASSERT_NE(info, nullptr);
    // Words 0..5: complex words '.', words 1-2, word 3, words 4-5.
    info->nb_words = 6;
    info->nb_complex = 4;
    // Each entry is the sentence position where a complex word starts, here 0, 1, 3 and 4. A
    // complex word ends where the next one starts, and the last one ends at nb_words.
    for (int32_t i : {0, 1, 2, 3})
        set_at_dl_tab(info->complex_starts, static_cast<uint32_t>(i), std::vector<int32_t>{0, 1, 3, 4}[i]);
    struct row {
        uint32_t position, complex, first_of_compound;
    };
    // Index 0 belongs to the leading '.', so 0 can also serve as the answer for "none". Position 3
    // starts complex word 2, but the next start is 4, so it spans one word and is no compound.
    // Position 4 starts the last complex word, which runs to the end: 6 - 4 = 2 words, a compound.
    const row rows[] = {
        {0, 0, 0},   // complex word 0 never counts
        {1, 1, 1},
        {2, 0, 0},   // inside a compound
        {3, 2, 0},   // a single word
        {4, 3, 3},   // the last complex word, its position equal to nb_complex
        {5, 0, 0},   // the last word
        {9, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.position);
        EXPECT_EQ(get_complex_position_of_word_at_pos(info, r.position), r.complex);
        EXPECT_EQ(is_first_word_of_compound(info, r.position), r.first_of_compound);
    }
    // The last complex word reaching the end of the sentence is a compound, whatever the
    // table holds past the complex words.
    info->nb_words = 7;
    info->nb_complex = 3;
    // This entry lies past the three complex words and is stale. Once complex word 2 starts at 4,
    // taking the 5 as its end would give 5 - 4 = 1 word. The right end is nb_words, so it spans 7
    // - 4 = 3 words and counts as a compound.
    set_at_dl_tab(info->complex_starts, 3, 5);
    EXPECT_EQ(is_first_word_of_compound(info, 4), 0u);   // no longer a complex start
    set_at_dl_tab(info->complex_starts, 2, 4);
    EXPECT_EQ(is_first_word_of_compound(info, 4), 2u);
    info->nb_words = 5;   // a last complex word of one word
    EXPECT_EQ(is_first_word_of_compound(info, 4), 0u);
    // With no complex words there is no start to find, although the table still holds values from
    // before.
    info->nb_complex = 0;
    EXPECT_EQ(is_first_word_of_compound(info, 1), 0u);
    rm_htag_info(info, 0);
}

TEST_F(HtaggerPatternsTest, LookupWithTheFirstByteLowered)
{
    pattern_tagger p(nullptr, nullptr);
    d_string *out = init_d_string(20);
    // A writable array, because the lookup takes a plain char pointer. The word must read the same
    // afterwards, both when it is found and when it is not.
    char word[] = "Dog";
    EXPECT_NE(lookup_word_mdic_lower(p.tagger, out, word, p.engine->mrph_engine), 0);
    EXPECT_EQ(std::string(get_buff_d_string(out)), "dog:NN");
    EXPECT_STREQ(word, "Dog");
    char usa[] = "USA";   // looked up as "uSA"
    EXPECT_EQ(lookup_word_mdic_lower(p.tagger, out, usa, p.engine->mrph_engine), 0);
    EXPECT_STREQ(usa, "USA");
    free_d_string(out);
}

// ---------------------------------------------------------------- lexical patterns

TEST_F(HtaggerPatternsTest, LexicalInformationGivesTagsPriorityAndCompound)
{
    // After the comma an entry holds the tags, then optionally the priority and the compound text.
    // A "-" as priority gives 50000, while a missing or empty one gives 0. The compound text is
    // all that follows the second ':', so "x:y" stays whole.
    pattern_tagger p(nullptr, make_rules({}),
                     "new/york,NN/NN:-:corvaneN\nfast,JJ:12\ndog,NN\ncity,NN:7:x:y\nbark,VB:\n");
    char text[] = "./New/York/fast/DOG/city/bark";
    // The sentence is one text with '/' between words, and it is lowered in place, so the caller's
    // buffer changes. The '.' is word 0, which puts New at 1 and York at 2.
    ASSERT_EQ(match_lexical_htag(p.tagger, text, p.engine), 5u);
    EXPECT_STREQ(text, "./new/york/fast/dog/city/bark");
    // Filled in by hand because the lexical step is called directly here, and the matches are read
    // up to this count.
    p.m()->nb_matches = 5;
    EXPECT_EQ(p.matches(), (std::vector<match>{{1, 2, "NN/NN", 50000},
                                               {3, 3, "JJ", 12},
                                               {4, 4, "NN", 0},
                                               {5, 5, "NN", 7},
                                               {6, 6, "VB", 0}}));
    // Every match has an entry here, empty when the line names no compound. The index of a match
    // thus also finds its compound text.
    EXPECT_EQ(entries_of(p.m()->compound_texts), (std::vector<std::string>{"corvaneN", "", "", "x:y", ""}));
    EXPECT_EQ(p.m()->nb_lexical, 5u);

    char none[] = "./xyzzy";
    EXPECT_EQ(match_lexical_htag(p.tagger, none, p.engine), 0u);
    // Nothing was cleared between the two calls, so the matcher itself must empty the texts of the
    // five earlier matches, even when it finds none.
    EXPECT_EQ(last_c_d_string(p.m()->tag_texts), 0u);
}

// ---------------------------------------------------------------- word classification

TEST_F(HtaggerPatternsTest, WordsAreClassifiedByDictionaryShapeAndCase)
{
    pattern_tagger p(nullptr, nullptr);
    p.info()->lexicon = init_hash_string(10, 1);
    add_string_elt_hash_string(p.info()->lexicon, "zork", "zork:UH");
    add_string_elt_hash_string(p.info()->lexicon, ".", ".:XX");   // never asked for '.'
    EXPECT_EQ(p.run("3.5 1,000 ,5 , Paris xyzzy can dog USA The ! 12. zork"), 0u);
    struct row {
        uint32_t word;
        const char *analysis, *tag;
        int32_t priority;
    };
    // The priority shows how the tag was reached. A single analysis from the dictionary or the
    // lexicon gives 49999, a class read off the word's shape or capital gives 1, and several
    // analyses give an empty tag with 0, as for "can". ",5" begins with a comma and is not taken
    // as a number, while "12." is. "The" is found once its first byte is lowered, so it is a DT
    // and not a PN.
    const row rows[] = {
        {0, ".:sep", "sep", 1},
        {1, "3.5:digit", "digit", 1},
        {2, "1,000:digit", "digit", 1},
        {3, ",5:inc", "inc", 1},
        {4, ",:sep", "sep", 1},
        {5, "Paris:PN", "PN", 1},
        {6, "xyzzy:inc", "inc", 1},
        {7, "can:MD,can:NN", "", 0},
        {8, "dog:NN", "NN", 49999},
        {9, "USA:PN", "PN", 1},   // "uSA" is not "usa"
        {10, "the:DT", "DT", 49999},
        {11, "!:sep", "sep", 1},
        {12, "12.:digit", "digit", 1},
        {13, "zork:UH", "UH", 49999},
    };
    // Thirteen words of input plus the '.' that run puts in front as word 0.
    ASSERT_EQ(p.info()->nb_words, 14u);
    for (const row &r : rows) {
        SCOPED_TRACE(r.word);
        EXPECT_EQ(p.word_analysis(r.word), r.analysis);
        EXPECT_EQ(p.word_tag(r.word), r.tag);
        EXPECT_EQ(p.word_priority(r.word), r.priority);
    }
    EXPECT_EQ(p.info()->nb_complex, 0u);
}

// ---------------------------------------------------------------- the automaton run

TEST_F(HtaggerPatternsTest, TagRuleMatchesItsWords)
{
    // The first list gives a type for each state: 0 is not final, and k names rule k, counted from
    // 1. The arcs read from, symbol, to. For "the dog", :DT leads from state 0 to 1 and :NN on to
    // state 2, whose type 1 picks the first rule, with priority 77.
    pattern_tagger p(make_grammar({0, 0, 1}, {{0, ":DT", 1}, {1, ":NN", 2}}), make_rules({{"DT/NN", 77}}));
    EXPECT_EQ(p.run("the dog"), 1u);
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{1, 2, "DT/NN", 77}}));
    // Without compounds the run needs no complex sentence.
    clear_match_infos(p.m());
    EXPECT_EQ(match_grammatical_patterns_with_string(p.tagger, p.engine, p.m(), nullptr), 1u);
    EXPECT_EQ(p.run("dog the"), 0u);
}

TEST_F(HtaggerPatternsTest, FinalStatesNamingNoRuleMatchNothing)
{
    // Types 2 and -1 name no rule of a one-rule table; type 1 still matches.
    pattern_tagger p(make_grammar({0, 0, 2, -1, 1}, {{0, ":DT", 1}, {1, ":NN", 2}, {1, ":JJ", 3}, {0, ":NN", 4}}),
                     make_rules({{"DT/NN", 77}}));
    // From "the", the path :DT :NN ends in state 2, whose type 2 is beyond the table, so it adds
    // nothing. From "dog", :NN leads to state 4, whose type 1 is the only rule, which gives the
    // match on word 2 alone.
    EXPECT_EQ(p.run("the dog"), 1u);
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{2, 2, "DT/NN", 77}}));
}

TEST_F(HtaggerPatternsTest, PathsReachingTheSameStateAlikeGiveOneMatch)
{
    // Two equal alternatives, and two symbols leading to the same state: one match each time.
    pattern_tagger p(make_grammar({0, 0, 1}, {{0, ":DT", 1}, {0, "the", 1}, {1, ":NN", 2}}),
                     make_rules({{"DT/NN", 8}}));
    p.info()->lexicon = init_hash_string(10, 1);
    // "the" reaches state 1 by its tag and by its own text, and "cat" offers :NN twice. That makes
    // 2 x 2 = 4 paths over the same words to the same final state, and they must count as one
    // match.
    add_string_elt_hash_string(p.info()->lexicon, "cat", "cat:NN,cat:NN");
    EXPECT_EQ(p.run("the cat"), 1u);
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{1, 2, "DT/NN", 8}}));
}

TEST_F(HtaggerPatternsTest, CompoundMatchNeverStartsBeforeTheSentence)
{
    // More output tags than complex words before the compound's end: the first position
    // stays at 0 instead of going below it.
    pattern_tagger p(make_grammar({0, 1}, {{0, ":N", 1}}), make_rules({{"A/B/C", 1}}), "new/york,NP:-:corvaneN\n");
    EXPECT_EQ(p.run("new york"), 1u);
    // For a match that ends in a compound, the first position is the complex index of the end,
    // less the number of output tags, plus 1. Here that is 1 - 3 + 1 = -1, which is held at 0. The
    // last position is still that of a word, 2 for "york".
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{0, 2, "A/B/C", 1}}));
}

TEST_F(HtaggerPatternsTest, WordSymbolsStartAMatchAtEveryOccurrence)
{
    pattern_tagger p(make_grammar({0, 0, 1, 2}, {{0, "the", 1}, {1, ":NN", 2}, {0, "uSA", 3}}),
                     make_rules({{"X/NN", 3}, {"NP", 9}}));
    // A word is offered with its first byte lowered, so "The" meets the arc "the" and "USA" the
    // arc "uSA". The final "usa" differs from "uSA" and starts nothing.
    EXPECT_EQ(p.run("The dog saw the dog USA usa"), 3u);
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{1, 2, "X/NN", 3}, {4, 5, "X/NN", 3}, {6, 6, "NP", 9}}));
    EXPECT_EQ(entries_of(p.m()->tag_texts), (std::vector<std::string>{"X/NN", "X/NN", "NP"}));
}

TEST_F(HtaggerPatternsTest, CompoundTextChoosesTheCompoundSymbol)
{
    struct row {
        const char *compound;
        const char *output;
    };
    // The compound text picks the symbol: corvaneN gives :N, corvaneNpl gives :Npl, and anything
    // else gives :PN. Each symbol ends in a state with a rule of its own, so the output tag tells
    // which one was offered.
    const row rows[] = {{"corvaneN", "N"}, {"corvaneNpl", "Npl"}, {"corvaneX", "PN"}, {"x:y", "PN"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.compound);
        pattern_tagger p(make_grammar({0, 1, 2, 3}, {{0, ":N", 1}, {0, ":Npl", 2}, {0, ":PN", 3}}),
                         make_rules({{"N", 1}, {"Npl", 2}, {"PN", 3}}),
                         std::string("new/york,NN/NN:-:") + r.compound + "\n");
        EXPECT_EQ(p.run("new york"), 1u);
        EXPECT_EQ(p.info()->nb_complex, 2u);
        EXPECT_EQ(get_at_dl_tab(p.info()->complex_starts, 1), 1);
        EXPECT_EQ(p.grammatical().at(0).tags, r.output);
        EXPECT_EQ(p.grammatical().at(0).first, 1);
        EXPECT_EQ(p.grammatical().at(0).last, 2);
    }
}

TEST_F(HtaggerPatternsTest, CompoundMatchCarriesAComplexWordPosition)
{
    // DT followed by a compound; the second compound lies after an earlier one, so complex
    // indices and word positions differ there.
    pattern_tagger p(make_grammar({0, 0, 1}, {{0, ":DT", 1}, {1, ":N", 2}}), make_rules({{"DT/NP", 40}}),
                     "new/york,NP/NP:-:corvaneN\n");
    EXPECT_EQ(p.run("the new york the new york dog"), 2u);
    EXPECT_EQ(p.info()->nb_complex, 6u);
    // The second starts at complex word 3, the word at position 4.
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{1, 3, "DT/NP", 40}, {3, 6, "DT/NP", 40}}));
    std::vector<std::string> complex;
    for (uint32_t w = 0; w < nb_words_sent_info(p.info()->complex_sentence); w++)
        complex.emplace_back(si_word(p.info()->complex_sentence, w));
    EXPECT_EQ(complex, (std::vector<std::string>{".", "the", "corvaneN", "the", "corvaneN", "dog"}));
    // Lexical entries first, then the grammatical ones, one entry per match.
    EXPECT_EQ(entries_of(p.m()->tag_texts), (std::vector<std::string>{"NP/NP", "NP/NP", "DT/NP", "DT/NP"}));
}

TEST_F(HtaggerPatternsTest, ACompoundStartingAtThePositionEqualToTheComplexCountStillForms)
{
    // ". the new york the new york": five complex words, the second compound at position 5
    // (complex word 3).
    pattern_tagger p(make_grammar({0, 0, 1}, {{0, ":DT", 1}, {1, ":N", 2}}), make_rules({{"DT/NP", 40}}),
                     "new/york,NP/NP:-:corvaneN\n");
    // The sentence has 7 words and its complex words start at 0, 1, 2, 4 and 5. The last one spans
    // 7 - 5 = 2 words. A test that let through only positions below the complex count, which is
    // also 5, would lose the second match.
    EXPECT_EQ(p.run("the new york the new york"), 2u);
    EXPECT_EQ(p.info()->nb_complex, 5u);
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{1, 3, "DT/NP", 40}, {3, 6, "DT/NP", 40}}));
}

TEST_F(HtaggerPatternsTest, PathsThroughACompoundGoOnAfterIt)
{
    // A compound then a word: the match begun before the compound keeps its reckoning.
    pattern_tagger p(make_grammar({0, 0, 1}, {{0, ":N", 1}, {1, ":NN", 2}}), make_rules({{"NP/NN", 5}}),
                     "new/york,NP:-:corvaneN\n");
    // The compound at word 2 is taken as one symbol, :N, and the path then goes on at word 4, past
    // "york". "dog" closes it there with :NN.
    EXPECT_EQ(p.run("the new york dog"), 1u);
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{2, 4, "NP/NN", 5}}));
}

TEST_F(HtaggerPatternsTest, OnlyTheOuterOfNestedCompoundsFormsAComplexWord)
{
    pattern_tagger p(make_grammar({0, 1}, {{0, ":Npl", 1}}), make_rules({{"NPS", 2}}));
    // run is bypassed so that the lexical matches can be put in an order of the test's choosing.
    // Both records therefore have to be cleared here, and the leading '.' has to be written into
    // the text.
    clear_match_infos(p.m());
    clear_htag_info(p.info());
    p.info()->nb_words = tokenize_to_sent_info(p.info()->sentence, ". new york city", p.tagger->tokenizer);
    // The inner compound comes first in match order.
    match_infos *m = p.m();
    // First and last word of each match in turn: 2 to 3 for "york city", then 1 to 3 for the whole
    // name. Taking the first one met would build the complex word from the inner pair.
    const int32_t bounds[] = {2, 3, 1, 3};
    for (uint32_t i = 0; i < 4; i++)
        set_at_dl_tab(m->positions, i, bounds[i]);
    htagger_scratch::append_entry(m->tag_texts, "NN", 2);
    htagger_scratch::append_entry(m->tag_texts, "NP", 2);
    htagger_scratch::append_entry(m->compound_texts, "corvaneN", 8);
    htagger_scratch::append_entry(m->compound_texts, "corvaneNpl", 10);
    m->nb_lexical = 2;
    // The run adds its complex words to this sentence, so it has to start empty.
    clear_sent_info(p.info()->complex_sentence);
    EXPECT_EQ(match_grammatical_patterns_with_string(p.tagger, p.engine, m, p.info()->complex_sentence), 1u);
    // Two lexical matches and the one just found, set by hand since the automaton run was called
    // directly.
    m->nb_matches = 3;
    EXPECT_EQ(p.info()->nb_complex, 2u);
    EXPECT_EQ(get_at_dl_tab(p.info()->complex_starts, 1), 1);
    ASSERT_EQ(nb_words_sent_info(p.info()->complex_sentence), 2u);
    EXPECT_STREQ(si_word(p.info()->complex_sentence, 1), "corvaneNpl");
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{1, 3, "NPS", 2}}));
}

TEST_F(HtaggerPatternsTest, AmbiguousWordsOverALoopingRuleStayLinear)
{
    // Every 'fast' offers two symbols that both loop: without keeping equal pairs once the
    // working list would double at every word.
    pattern_tagger p(make_grammar({0, 0, 1}, {{0, "the", 1}, {1, ":JJ", 1}, {1, ":NN", 1}, {1, ":VB", 2}}),
                     make_rules({{"DT/JJ/VB", 4}}));
    // The positions are 1 for "the", 2 to 3001 for the 3000 repeats and 3002 for "bark". The
    // output has only three tags for this whole stretch: with no compound at its end, the match
    // keeps its true first word and does not count back from the number of tags.
    std::string text = "the";
    for (int i = 0; i < 3000; i++)
        text += " fast";
    text += " bark";
    EXPECT_EQ(p.run(text), 1u);
    EXPECT_EQ(p.grammatical(), (std::vector<match>{{1, 3002, "DT/JJ/VB", 4}}));
}

TEST_F(HtaggerPatternsTest, WithoutGrammarWordsAreStillClassified)
{
    pattern_tagger p(nullptr, nullptr, "new/york,NP:-:corvaneN\n");
    // No grammar means no grammatical match, but the lexical compound is still found and the
    // complex words are still built.
    EXPECT_EQ(p.run("new york dog"), 0u);
    EXPECT_EQ(p.word_tag(3), "NN");
    EXPECT_EQ(p.info()->nb_complex, 3u);   // '.', the compound, 'dog'
}

}  // namespace
