// Tests of tlex, the lexer of the grammar toolkit.
#include "qvltk/tlex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvltk/tlex_builder.h"
#include "qvltk/tests/tlex_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/lset.h"

namespace {

using qvltk_test::lex_all;
using qvltk_test::LexerPtr;

// Three states over a small markup: text and tags in state 0, names in a tag (state 1),
// and a quoted value (state 2) whose quotes carry output texts.
tlex_builder *markup_builder()
{
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    EXPECT_EQ(set_state_tlex_builder(b, 0, 0), 1);
    EXPECT_EQ(set_state_tlex_builder(b, 1, 0), 1);
    EXPECT_EQ(set_state_tlex_builder(b, 2, 0), 1);
    EXPECT_EQ(set_symbol_id_tlex_builder(b, "WORD", 7), 1);
    EXPECT_EQ(set_symbol_id_tlex_builder(b, "__ignore", 0), 1);
    EXPECT_EQ(add_regset_tlex_builder(b, 0, "[a-z]", 0, "WORD", work), 1);
    EXPECT_EQ(add_str_tlex_builder(b, 0, "<", 1, "OPEN", nullptr), 1);
    EXPECT_EQ(add_regset_tlex_builder(b, 0, "[ \\n]", 0, "__ignore", work), 1);
    EXPECT_EQ(add_str_tlex_builder(b, 1, "name", 1, "NAME", nullptr), 1);
    EXPECT_EQ(add_str_tlex_builder(b, 1, "n", 1, "N", nullptr), 1);
    EXPECT_EQ(add_str_tlex_builder(b, 1, "\"", 2, "QUOTE", "open"), 1);
    EXPECT_EQ(add_str_tlex_builder(b, 1, ">", 0, "CLOSE", nullptr), 1);
    EXPECT_EQ(add_regset_tlex_builder(b, 1, "[ ]", 1, "__ignore", work), 1);
    EXPECT_EQ(add_regset_tlex_builder(b, 2, "[^\"]", 2, "CHAR", work), 1);
    EXPECT_EQ(add_str_tlex_builder(b, 2, "\"", 1, "QUOTE", "close"), 1);
    return b;
}

LexerPtr markup_lexer()
{
    tlex_builder *b = markup_builder();
    LexerPtr t(compile_tlex_tlex_builder(b));
    rm_tlex_builder(b, 0);
    return t;
}

TEST(Tlex, ReadsLongestMatchesAcrossStatesSkippingIgnoredTokens)
{
    LexerPtr t = markup_lexer();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lex_all(t.get(), "ab <name n\"x\"> c"),
              "a:WORD b:WORD <:OPEN name:NAME n:N \":QUOTE/open x:CHAR \":QUOTE/close >:CLOSE c:WORD");
}

TEST(Tlex, TokenCarriesPositionsCodeAndNextState)
{
    LexerPtr t = markup_lexer();
    tlex_token *token = init_tlex_token();
    tlex_engine *engine = init_tlex_engine();
    ASSERT_EQ(first_token_tlex(token, "  <na", t.get(), engine), 1);
    EXPECT_EQ(get_start_tlex_token(token), 2u);
    EXPECT_EQ(get_end_tlex_token(token), 2u);
    EXPECT_EQ(get_token_type_tlex_token(token), get_token_type_tlex(t.get(), "OPEN"));
    uint32_t start = 0, end = 0, letter = 0, state = 0;
    const char *match = nullptr, *output = nullptr;
    EXPECT_EQ(get_info_tlex_token(token, &start, &end, &letter, &match, &output, &state), 1u);
    EXPECT_EQ(state, 1u);
    EXPECT_STREQ(match, "<");
    EXPECT_STREQ(output, "");
    // "na" is a prefix of "name" only: the longest rule that ends is "n".
    ASSERT_EQ(next_token_tlex(token, t.get(), engine), 1);
    EXPECT_STREQ(get_match_string_tlex_token(token), "n");
    EXPECT_EQ(get_start_tlex_token(token), 3u);
    EXPECT_EQ(next_token_tlex(token, t.get(), engine), 0);   // "a" has no rule in a tag
    EXPECT_EQ(next_token_tlex(token, t.get(), engine), 0);   // and the position stays
    EXPECT_EQ(token->position, 4u);

    // Codes: WORD was given 7.
    ASSERT_EQ(first_token_tlex(token, "w", t.get(), engine), 1);
    EXPECT_EQ(token->code, 7);
    EXPECT_EQ(get_token_type_tlex(t.get(), "NO_SUCH_NAME"), QV_NONE);

    tlex_token *copy = init_tlex_token();
    ASSERT_EQ(cp_tlex_token(copy, token), 1);
    EXPECT_STREQ(get_match_string_tlex_token(copy), "w");
    EXPECT_EQ(copy->code, 7);
    EXPECT_EQ(copy->letter, token->letter);
    rm_tlex_token(copy, 0);
    rm_tlex_token(token, 0);
    rm_tlex_engine(engine, 0);
}

TEST(Tlex, TextWhoseFirstBytesMatchNothingGivesNoToken)
{
    LexerPtr t = markup_lexer();
    EXPECT_EQ(lex_all(t.get(), "ABC"), "");
    EXPECT_EQ(lex_all(t.get(), ""), "");
    EXPECT_EQ(lex_all(t.get(), "ab>"), "a:WORD b:WORD");
}

TEST(Tlex, DisplaysTokenOnOneLine)
{
    LexerPtr t = markup_lexer();
    tlex_token *token = init_tlex_token();
    ASSERT_EQ(first_token_tlex(token, "<\"", t.get(), nullptr), 1);
    ASSERT_EQ(next_token_tlex(token, t.get(), nullptr), 1);
    const std::string line =
        qv_test::bytes_written_by([&](FILE *f) { display_tlex_token(f, token, t.get()); return true; });
    EXPECT_EQ(line, "[1,1] \" (id=QUOTE) (out=open) (state=2)\n");
    rm_tlex_token(token, 0);
}

// A byte equal to the direct-access form's filler or final mark has no transition: its
// free cells hold the filler, so a walk that compared it like any byte would take one.
TEST(Tlex, DirectWalkStopsAtFillerAndMarkBytes)
{
    LexerPtr t = markup_lexer();
    const fso *f = get_matcher_tlex(t.get(), 0);
    ASSERT_EQ(f->type, FSO_AT_DIR_13);
    const auto *a = static_cast<const at_dir_13 *>(f->surface);
    ASSERT_NE(a->final_mark, 0);   // the filler may be the text's own end, the mark never is
    for (const uint8_t byte : {a->filler, a->final_mark}) {
        SCOPED_TRACE(static_cast<int>(byte));
        if (byte == 0)
            continue;
        EXPECT_EQ(lex_all(t.get(), std::string(1, static_cast<char>(byte))), "");
        EXPECT_EQ(lex_all(t.get(), "a" + std::string(1, static_cast<char>(byte)) + "b"), "a:WORD");
    }
}

// Rules that use every byte but NUL leave the direct-access form one free byte for both
// free cells and final states: a non-final state placed where its final cell is free must
// not read as a match of type 0. Here "ba" is such a state: its transitions on bytes 2 to
// 255 place it past the start's row, on a base whose own cell nothing else takes.
TEST(Tlex, StateUsingEveryByteStillReadsLongestMatches)
{
    qv_test::ErrorRecorder errors;   // the compiler warns that only one byte is free
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(b, 0, 0);
    add_regset_tlex_builder(b, 0, "[\\x01-\\xff]", 0, "BYTE", work);
    for (unsigned x = 2; x < 256; x++) {
        const char triple[4] = {'b', 'a', static_cast<char>(x), '\0'};
        add_str_tlex_builder(b, 0, triple, 0, "TRIPLE", nullptr);
    }
    LexerPtr t(compile_tlex_tlex_builder(b));
    rm_tlex_builder(b, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lex_all(t.get(), "ba"), "b:BYTE a:BYTE");
    EXPECT_EQ(lex_all(t.get(), "bab\xff"), "bab:TRIPLE \xff:BYTE");
}

TEST(TlexBuilder, RefusesStatesOutOfOrderAndUnknownKinds)
{
    qv_test::ErrorRecorder errors;
    tlex_builder *b = init_tlex_builder();
    EXPECT_EQ(set_state_tlex_builder(b, 0, 0), 1);
    EXPECT_EQ(set_state_tlex_builder(b, 0, 0), 0);
    EXPECT_EQ(errors.last(), "TLEX_BUILDER_STATE already exists (id = 0)\n");
    EXPECT_EQ(set_state_tlex_builder(b, 1, 3), 0);
    EXPECT_EQ(errors.last(), "Unknown state type (3)\n");
    EXPECT_EQ(b->nb_states, 1u);
    EXPECT_EQ(set_state_tlex_builder(b, 5, 0), 0);
    EXPECT_EQ(b->nb_states, 1u);
    EXPECT_EQ(add_str_tlex_builder(b, 4, "x", 0, "X", nullptr), 0);
    rm_tlex_builder(b, 0);
}

TEST(TlexBuilder, LiteralEndingOnAnotherRuleIsRefusedAndTheSameRuleAgainIsKept)
{
    qv_test::ErrorRecorder errors;
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(b, 0, 0);
    ASSERT_EQ(add_str_tlex_builder(b, 0, "ab", 0, "AB", nullptr), 1);
    EXPECT_EQ(add_str_tlex_builder(b, 0, "ab", 0, "AB", nullptr), 1);
    EXPECT_EQ(errors.count(), 0u);
    struct conflict {
        const char *name;
        uint32_t next;
        const char *output;
    };
    const uint32_t letters = nbStrings_alph_o(b->alphabet);
    for (const conflict &c : {conflict{"OTHER", 0, nullptr}, conflict{"AB", 1, nullptr}, conflict{"AB", 0, "x"}}) {
        EXPECT_EQ(add_str_tlex_builder(b, 0, "ab", c.next, c.name, c.output), 0);
        EXPECT_EQ(errors.last(), "The automaton contains a path labeled \"ab\", associated with a terminal state of "
                                 "type 1, which is incompatible with the new one (2).\n");
    }
    // Refused rules enter no final type, name or output text.
    EXPECT_EQ(nb_elts_lset(b->triples), 1u);
    EXPECT_EQ(nbStrings_alph_o(b->alphabet), letters);
    EXPECT_EQ(get_info_hash_string("x", b->output_index), QV_NONE);
    // A class member that a literal already ends on with another token is refused too.
    EXPECT_EQ(add_str_tlex_builder(b, 0, "c", 0, "C", nullptr), 1);
    EXPECT_EQ(add_regset_tlex_builder(b, 0, "[b-d]", 0, "CLASS", work), 0);
    LexerPtr t(compile_tlex_tlex_builder(b));
    rm_tlex_builder(b, 0);
    EXPECT_EQ(lex_all(t.get(), "abcbd"), "ab:AB c:C b:CLASS d:CLASS");
}

TEST(TlexBuilder, EmptyLiteralAddsNothing)
{
    tlex_builder *b = init_tlex_builder();
    set_state_tlex_builder(b, 0, 0);
    EXPECT_EQ(add_str_tlex_builder(b, 0, "", 0, "E", nullptr), 1);
    EXPECT_EQ(get_type_at_l13(get_automaton_tlex_builder(b, 0), 0), 0u);
    LexerPtr t(compile_tlex_tlex_builder(b));
    rm_tlex_builder(b, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lex_all(t.get(), "x"), "");
}

TEST(TlexBuilder, NamesTextAndIgnoreAndInternsFinalTypes)
{
    tlex_builder *b = init_tlex_builder();
    EXPECT_EQ(get_token_type_tlex_builder(b, "__DEFAULT"), 1u);
    EXPECT_EQ(get_token_type_tlex_builder(b, "__text"), b->text_letter);
    EXPECT_EQ(b->ignore_letter, 0u);
    EXPECT_EQ(set_symbol_id_tlex_builder(b, "__ignore", 3), 1);
    EXPECT_EQ(b->ignore_letter, get_token_type_tlex_builder(b, "__ignore"));
    const uint32_t a = get_state_type_tlex_builder(b, 0, 5, nullptr);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(get_state_type_tlex_builder(b, 0, 5, nullptr), a);
    EXPECT_EQ(get_state_type_tlex_builder(b, 0, 5, "NO_OUTPUT"), a);   // the name of output 0
    const uint32_t out = get_state_type_tlex_builder(b, 0, 5, "x");
    EXPECT_EQ(out, 2u);
    EXPECT_EQ(get_state_type_tlex_builder(b, 0, 5, "x"), out);
    EXPECT_EQ(get_state_type_tlex_builder(b, 1, 5, "x"), 3u);
    LexerPtr t(compile_tlex_tlex_builder(b));
    rm_tlex_builder(b, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nb_types, 4u);
    EXPECT_EQ(t->output_indices[3], 1u);
    EXPECT_EQ(t->next_states[3], 1u);
    EXPECT_STREQ(t->texts + t->output_offsets[1], "x");
    ASSERT_NE(t->codes, nullptr);
    EXPECT_EQ(t->codes[t->ignore_letter], 3);
}

// Empty matches: a final start state stands for a rule that matches the empty string.
class EmptyMatch : public ::testing::Test {
protected:
    // State 0: "a" -> A; state 1: "b" -> B, and an empty rule of the given token and next state.
    LexerPtr build(const char *empty_name, uint32_t empty_next)
    {
        tlex_builder *b = init_tlex_builder();
        set_state_tlex_builder(b, 0, 0);
        set_state_tlex_builder(b, 1, 0);
        set_state_tlex_builder(b, 2, 0);
        set_symbol_id_tlex_builder(b, "__ignore", 0);
        add_str_tlex_builder(b, 0, "a", 1, "A", nullptr);
        add_str_tlex_builder(b, 1, "b", 1, "B", nullptr);
        add_str_tlex_builder(b, 2, "c", 2, "C", nullptr);
        const uint32_t type =
            get_state_type_tlex_builder(b, empty_next, get_token_type_tlex_builder(b, empty_name), nullptr);
        set_type_at_l13(get_automaton_tlex_builder(b, 1), 0, type);
        LexerPtr t(compile_tlex_tlex_builder(b));
        rm_tlex_builder(b, 0);
        return t;
    }
};

TEST_F(EmptyMatch, GivesAnEmptyTokenWhenNothingLongerMatches)
{
    LexerPtr t = build("E", 2);
    tlex_token *token = init_tlex_token();
    ASSERT_EQ(first_token_tlex(token, "abbc", t.get(), nullptr), 1);
    ASSERT_EQ(next_token_tlex(token, t.get(), nullptr), 1);
    EXPECT_STREQ(get_match_string_tlex_token(token), "b");
    ASSERT_EQ(next_token_tlex(token, t.get(), nullptr), 1);
    ASSERT_EQ(next_token_tlex(token, t.get(), nullptr), 1);
    EXPECT_STREQ(get_match_string_tlex_token(token), "");
    EXPECT_EQ(token->length, 0u);
    EXPECT_EQ(get_start_tlex_token(token), 3u);
    EXPECT_EQ(get_end_tlex_token(token), 2u);
    EXPECT_EQ(token->state, 2u);
    ASSERT_EQ(next_token_tlex(token, t.get(), nullptr), 1);
    EXPECT_STREQ(get_match_string_tlex_token(token), "c");
    rm_tlex_token(token, 0);
}

TEST_F(EmptyMatch, NeverAtTheStartOfTheText)
{
    LexerPtr t = build("E", 2);
    tlex_token *token = init_tlex_token();
    // Start in state 1 at position 0: the empty rule does not count there.
    token->text = token->read = "c";
    token->state = 1;
    EXPECT_EQ(next_token_tlex(token, t.get(), nullptr), 0);
    rm_tlex_token(token, 0);
}

TEST_F(EmptyMatch, IgnoredMovesToItsStateWithoutConsuming)
{
    LexerPtr t = build("__ignore", 2);
    EXPECT_EQ(lex_all(t.get(), "abcc"), "a:A b:B c:C c:C");
}

TEST_F(EmptyMatch, IgnoredIntoTheSameStateEndsTheRead)
{
    LexerPtr t = build("__ignore", 1);
    EXPECT_EQ(lex_all(t.get(), "abc"), "a:A b:B");
}

// A cycle of empty ignored matches through two states would never move: the read ends.
TEST(Tlex, CycleOfEmptyIgnoredMatchesEnds)
{
    tlex_builder *b = init_tlex_builder();
    set_state_tlex_builder(b, 0, 0);
    set_state_tlex_builder(b, 1, 0);
    set_state_tlex_builder(b, 2, 0);
    set_symbol_id_tlex_builder(b, "__ignore", 0);
    const uint32_t ignore = get_token_type_tlex_builder(b, "__ignore");
    add_str_tlex_builder(b, 0, "a", 1, "A", nullptr);
    set_type_at_l13(get_automaton_tlex_builder(b, 1), 0, get_state_type_tlex_builder(b, 2, ignore, nullptr));
    set_type_at_l13(get_automaton_tlex_builder(b, 2), 0, get_state_type_tlex_builder(b, 1, ignore, nullptr));
    LexerPtr t(compile_tlex_tlex_builder(b));
    rm_tlex_builder(b, 0);
    EXPECT_EQ(lex_all(t.get(), "ax"), "a:A");
}

// Automata read from files may be of any representation: the slot walk reads them.
TEST(Tlex, ReadsStatesOfOtherRepresentationsThroughTheirSlots)
{
    tlex_builder *b = markup_builder();
    LexerPtr t(compile_tlex_tlex_builder(b));
    const std::string text = "ab <name n\"x\"> c";
    const std::string expected = lex_all(t.get(), text);
    for (uint32_t i = 0; i < t->nb_states; i++) {
        rm_fsobject(t->states[i]->automaton);
        t->states[i]->automaton = at_l13_to_fsobject(duplicate_at_l13(get_automaton_tlex_builder(b, i)));
    }
    rm_tlex_builder(b, 0);
    EXPECT_EQ(get_matcher_tlex(t.get(), 0)->type, static_cast<uint32_t>(FSO_AT_L13));
    EXPECT_EQ(lex_all(t.get(), text), expected);
}

}  // namespace
