// The LR parser over grammars built in code: values through actions, errors and their
// texts, conflicts resolved by the table's order, stops requested by actions, binding.
#include "qvltk/ty.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/core/fso.h"
#include "qvltk/tests/ty_test_support.h"
#include "qvltk/ty_stack.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using qvltk_test::build_test_grammar;
using qvltk_test::EnginePtr;
using qvltk_test::GrammarPtr;
using qvltk_test::token_text;

// The user object of the calculator: values live here for the parse.
struct calc {
    // The parser holds pointers to these values while more are added. A deque keeps its elements
    // in place on push_back; a vector could move them and leave those pointers dangling.
    std::deque<long> values;
    long result = 0;
    long *keep(long v)
    {
        values.push_back(v);
        return &values.back();
    }
};

long num(void *v) { return *static_cast<long *>(v); }
// v holds one entry for each symbol on the rule's right side, so in e plus t the operands are
// entries 0 and 2 and the operator's token is entry 1. For 2+3*4 mul first keeps 12, then add
// keeps 14.
void *add(void *u, void **v) { return static_cast<calc *>(u)->keep(num(v[0]) + num(v[2])); }
void *mul(void *u, void **v) { return static_cast<calc *>(u)->keep(num(v[0]) * num(v[2])); }
// Hands on the pointer of the inner expression; no new value is needed because the brackets change
// nothing.
void *paren(void *, void **v) { return v[1]; }
// Entry 0 is a token here, not a number, because d is a terminal; num() on it would read the wrong
// type.
void *digit(void *u, void **v) { return static_cast<calc *>(u)->keep(token_text(v[0])[0] - '0'); }
// Entry 0 is the number so far and entry 1 the next digit's token. For "12" digit gives 1, and
// this gives 1 * 10 + 2 = 12.
void *digits(void *u, void **v) { return static_cast<calc *>(u)->keep(num(v[0]) * 10 + token_text(v[1])[0] - '0'); }
void *accept_calc(void *u, void **v)
{
    // Copied out of the values, so the test can read the result without knowing where the parser
    // kept it.
    static_cast<calc *>(u)->result = num(v[0]);
    return nullptr;
}

GrammarPtr calculator()
{
    // Each token is a pattern and its name; each rule lists its left side first, then the right
    // side. Precedence comes from the layers: times joins f into t before plus can join t into e,
    // so the grammar needs no conflict resolution.
    return build_test_grammar({{"[0-9]", "d"}, {"+", "plus"}, {"*", "times"}, {"(", "lp"}, {")", "rp"}},
                              {{{"e", "e", "plus", "t"}, "add", add},
                               {{"e", "t"}, nullptr, nullptr},
                               {{"t", "t", "times", "f"}, "mul", mul},
                               {{"t", "f"}, nullptr, nullptr},
                               {{"f", "lp", "e", "rp"}, "paren", paren},
                               {{"f", "n"}, nullptr, nullptr},
                               {{"n", "n", "d"}, "digits", digits},
                               {{"n", "d"}, "digit", digit}},
                              accept_calc);
}

TEST(Ty, CalculatorValuesFlowThroughActionsAndRulesWithoutAction)
{
    GrammarPtr g = calculator();
    EnginePtr e(init_ty_engine());
    const struct {
        const char *text;
        long want;
    } cases[] = {{"2+3*4", 14}, {"(1+2)*3", 9}, {" 12 * 3  ", 36}, {"7", 7}, {"((40))+2", 42}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh user object for each text, so a parse that never reached its accept function
        // would show 0 instead of the previous result.
        calc user;
        EXPECT_EQ(parse_str_ty(&user, c.text, g.get(), e.get()), 1);
        EXPECT_EQ(user.result, c.want);
        EXPECT_EQ(get_parse_error_tp_ty(e.get()), TY_PARSE_OK);
        d_string *message = init_d_string(10);
        // A marker text: after a good parse the call must return 0 and leave the caller's string
        // as it was, not empty it.
        strcpy_d_string(message, "unchanged");
        EXPECT_EQ(get_parse_error_message_ty(message, e.get()), 0);
        EXPECT_STREQ(get_buff_d_string(message), "unchanged");
        free_d_string(message);
    }
}

TEST(Ty, TablesWithoutTheirIndexParseAlikeThroughTheTable)
{
    GrammarPtr g = calculator();
    EnginePtr e(init_ty_engine());
    // The order matters, since the index is switched off in the shared grammar and not restored.
    // Both passes expect 9 + 20 = 29 and the same error for the unclosed bracket.
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed);
        if (!indexed)
            g->tables->indexed_states = 0;   // as after the table changed: the parser walks it
        calc user;
        EXPECT_EQ(parse_str_ty(&user, "(1+2)*3+4*5", g.get(), e.get()), 1);
        EXPECT_EQ(user.result, 29);
        EXPECT_EQ(parse_str_ty(&user, "(1+2", g.get(), e.get()), 0);
        EXPECT_STREQ(get_str_at_parse_error_point_ty(e.get()), "Cannot find a terminal grammar rule to apply.  Current string:\n");
    }
}

TEST(Ty, ErrorsGiveTheirStatusAndTheRestOfTheText)
{
    GrammarPtr g = calculator();
    EnginePtr e(init_ty_engine());
    // Status 1 goes with a text the lexer cannot read, also the empty one, and status 2 with a
    // token the grammar cannot place. A null message means that only the status and the rest of
    // the text are checked.
    const struct {
        const char *text;
        uint32_t status;
        const char *error_text;
        const char *message;
    } cases[] = {
        {"2+", 2, "Cannot find a terminal grammar rule to apply.  Current string:\n",
         "Grammar parse error:\n\nCannot find a terminal grammar rule to apply.  Current string:\n"},
        {"2 (3)", 2, "Cannot find a grammar rule to apply.  Current string:\n (3)",
         "Grammar parse error:\n\nCannot find a grammar rule to apply.  Current string:\n (3)"},
        {")", 2, "Cannot find a grammar rule to apply.  Current string:\n)", nullptr},
        {"x+1", 1, "x+1", "Lexer parse error.  Showing string from parse error point:\n\nx+1"},
        {"1+ x", 1, " x", nullptr},
        {"", 1, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        calc user;
        EXPECT_EQ(parse_str_ty(&user, c.text, g.get(), e.get()), 0);
        EXPECT_EQ(get_parse_error_tp_ty(e.get()), c.status);
        // The rest starts right behind the last accepted token, so a blank before the refused one
        // is kept: "2 (3)" gives " (3)" and "1+ x" gives " x".
        EXPECT_STREQ(get_str_at_parse_error_point_ty(e.get()), c.error_text);
        if (c.message != nullptr) {
            d_string *message = init_d_string(10);
            EXPECT_EQ(get_parse_error_message_ty(message, e.get()), 1);
            EXPECT_STREQ(get_buff_d_string(message), c.message);
            free_d_string(message);
        }
    }
    // The engine is clean again for the next parse.
    calc user;
    // The last case failed on this same engine, so status and error text must be reset by the new
    // parse itself.
    EXPECT_EQ(parse_str_ty(&user, "1+1", g.get(), e.get()), 1);
    EXPECT_EQ(user.result, 2);
    EXPECT_STREQ(get_str_at_parse_error_point_ty(e.get()), "");
}

// Conflicts: the table keeps every action; shifting first makes e p e right-associative.
std::string *keep_string(void *u, const std::string &s)
{
    // A deque for the same reason as in calc: the parser holds pointers to earlier strings while
    // new ones are added.
    auto *strings = static_cast<std::deque<std::string> *>(u);
    strings->push_back(s);
    return &strings->back();
}
std::string text_of(void *v) { return *static_cast<std::string *>(v); }
void *leaf(void *u, void **v) { return keep_string(u, token_text(v[0])); }
// The brackets make the shape of the parse visible, which the bare text would not show.
void *pair(void *u, void **v) { return keep_string(u, "(" + text_of(v[0]) + token_text(v[1]) + text_of(v[2]) + ")"); }
// Differs from second_rule only in the prefix, so the result tells which of two rules with the
// same right side was applied.
void *first_rule(void *u, void **v) { return keep_string(u, std::string("first:") + token_text(v[0])); }
void *second_rule(void *u, void **v) { return keep_string(u, std::string("second:") + token_text(v[0])); }
std::string last_result;
void *remember(void *, void **v)
{
    // A copy, since the string behind v[0] belongs to the test's deque.
    last_result = text_of(v[0]);
    return nullptr;
}

TEST(Ty, ShiftWinsAShiftReduceConflictAndTheFirstRuleAReduceReduceConflict)
{
    GrammarPtr ambiguous = build_test_grammar({{"[0-9]", "n"}, {"-", "p"}},
                                              {{{"e", "e", "p", "e"}, "pair", pair}, {{"e", "n"}, "leaf", leaf}}, remember);
    EnginePtr e(init_ty_engine());
    std::deque<std::string> strings;
    // After 1-2 with "-" next, the parser could reduce or shift. Reducing would give "((1-2)-3)";
    // shifting waits for the 3 and gives the expected "(1-(2-3))".
    ASSERT_EQ(parse_str_ty(&strings, "1-2-3", ambiguous.get(), e.get()), 1);
    EXPECT_EQ(last_result, "(1-(2-3))");

    // Both x rules match the single a, so at the end of the text two reductions compete and the
    // one listed first wins.
    GrammarPtr twice = build_test_grammar({{"a", "a"}}, {{{"s", "x"}, nullptr, nullptr},
                                                         {{"x", "a"}, "first", first_rule},
                                                         {{"x", "a"}, "second", second_rule}},
                                          remember);
    ASSERT_EQ(parse_str_ty(&strings, "a", twice.get(), e.get()), 1);
    EXPECT_EQ(last_result, "first:a");
}

// An action that answers none passes on its first symbol's token; a rule without action
// passes on entry 0.
const char *seen_by_top = nullptr;
void *none(void *, void **) { return nullptr; }
void *top(void *, void **v)
{
    // Keeps a pointer, not a copy, so the tests read it while the engine that ran the parse is
    // still alive.
    seen_by_top = token_text(v[0]);
    return nullptr;
}

TEST(Ty, ActionAnsweringNoneAndRuleWithoutActionPassOnTheFirstSymbol)
{
    GrammarPtr g = build_test_grammar({{"a", "a"}, {"b", "b"}},
                                      {{{"s", "x"}, "top", top}, {{"x", "y", "b"}, nullptr, nullptr},
                                       {{"y", "a", "b"}, "none", none}});
    EnginePtr e(init_ty_engine());
    // The a travels up through three rules: y takes it from its first symbol because none answers
    // null, x passes on entry 0, and top sees it as the value of x.
    ASSERT_EQ(parse_str_ty(nullptr, "abb", g.get(), e.get()), 1);
    EXPECT_STREQ(seen_by_top, "a");
}

void *stop(void *, void **)
{
    // The call names no engine: the message has to reach the parse that is running the action. The
    // null returned after it would otherwise just mean that the first symbol's token is passed on.
    set_parse_error_from_callback("stopped by the action");
    return nullptr;
}

TEST(Ty, ActionStopsTheParseAndTheNextParseStartsClean)
{
    // One grammar holds a rule that stops and one that does not, so the same engine can fail on
    // "b" and then succeed on "a".
    GrammarPtr g = build_test_grammar({{"a", "a"}, {"b", "b"}}, {{{"s", "a"}, nullptr, nullptr}, {{"s", "b"}, "stop", stop}});
    EnginePtr e(init_ty_engine());
    EXPECT_EQ(parse_str_ty(nullptr, "b", g.get(), e.get()), 0);
    EXPECT_EQ(get_parse_error_tp_ty(e.get()), TY_PARSE_GRAMMAR);
    EXPECT_STREQ(get_str_at_parse_error_point_ty(e.get()), "stopped by the action");
    EXPECT_EQ(parse_str_ty(nullptr, "a", g.get(), e.get()), 1);
    EXPECT_EQ(get_parse_error_tp_ty(e.get()), TY_PARSE_OK);
}

TEST(Ty, AcceptFunctionMayStopTheParse)
{
    // The whole text fits the grammar here, so the failure comes from the accept function alone
    // and still turns the result into 0.
    GrammarPtr g = build_test_grammar({{"a", "a"}}, {{{"s", "a"}, nullptr, nullptr}}, stop);
    EnginePtr e(init_ty_engine());
    EXPECT_EQ(parse_str_ty(nullptr, "a", g.get(), e.get()), 0);
    EXPECT_STREQ(get_str_at_parse_error_point_ty(e.get()), "stopped by the action");
}

TEST(Ty, CyclicRulesEndInAnErrorInsteadOfTurningForever)
{
    // s ::= s pops one entry and pushes one, so the stack never gets deeper; a limit on depth
    // alone would not end this loop.
    GrammarPtr g = build_test_grammar({{"a", "a"}}, {{{"s", "s"}, nullptr, nullptr}, {{"s", "a"}, nullptr, nullptr}});
    EnginePtr e(init_ty_engine());
    EXPECT_EQ(parse_str_ty(nullptr, "a", g.get(), e.get()), 0);
    EXPECT_EQ(get_parse_error_tp_ty(e.get()), TY_PARSE_GRAMMAR);
}

TEST(Ty, EmptyRuleGivesNoValueEvenOverAnEarlierParsesEntries)
{
    // s ::= a o b; o ::= (empty) | c. The empty o must not show an earlier parse's token.
    GrammarPtr g = build_test_grammar({{"a", "a"}, {"b", "b"}, {"c", "c"}},
                                      {{{"s", "a", "o", "b"}, "top", [](void *, void **v) -> void * {
                                            seen_by_top = v[1] == nullptr ? "none" : token_text(v[1]);
                                            return nullptr;
                                        }},
                                       {{"o"}, nullptr, nullptr},
                                       {{"o", "c"}, nullptr, nullptr}});
    EnginePtr e(init_ty_engine());
    // This parse runs first so that the second stack entry once carried the token c. The parse of
    // "ab" reuses the engine and would show "c" again if the empty rule left the old entry in
    // place.
    ASSERT_EQ(parse_str_ty(nullptr, "acb", g.get(), e.get()), 1);
    EXPECT_STREQ(seen_by_top, "c");
    ASSERT_EQ(parse_str_ty(nullptr, "ab", g.get(), e.get()), 1);
    EXPECT_STREQ(seen_by_top, "none");
}

// A long list is parsed with a handful of token records: each reduction gives back the
// tokens it popped. The tokens rules keep as their values (through a rule without action,
// an action answering none, or an action answering its token) stay readable while
// thousands of records are reused after them.
int list_items = 0;
std::string kept_texts;
// The answer only has to be something other than null. Null would pass on the first symbol's token
// and keep its record in use through the whole list.
void *count_item(void *, void **) { return &list_items; }
// Answers its second token, f, as the rule's value: the parser has to notice that the value is one
// of the popped tokens and not recycle its record.
void *answer_token(void *, void **v) { return v[1]; }
void *read_kept(void *, void **v)
{
    // Runs when the whole text has been reduced, so the three tokens are read after all the b
    // records came and went.
    kept_texts = std::string(token_text(v[0])) + token_text(v[1]) + token_text(v[2]);
    return nullptr;
}

TEST(Ty, ALongListReusesItsTokenRecordsAndKeepsTheTokensRulesHoldAsValues)
{
    // The list rule is left-recursive, so each b is reduced as soon as it is read and the stack
    // stays shallow. Written the other way round, it would hold every b until the end.
    GrammarPtr g = build_test_grammar({{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"e", "e"}, {"f", "f"}},
                                      {{{"s", "x", "y", "z", "l"}, "read_kept", read_kept},
                                       {{"x", "a"}, nullptr, nullptr},
                                       {{"y", "c", "d"}, "none", none},
                                       {{"z", "e", "f"}, "answer_token", answer_token},
                                       {{"l", "l", "b"}, "count_item", count_item},
                                       {{"l", "b"}, "count_item", count_item}});
    EnginePtr e(init_ty_engine());
    const std::string text = "acdef" + std::string(20000, 'b');
    // The second round checks that the records left by the first one are used again.
    for (int parse = 0; parse < 2; parse++) {
        kept_texts.clear();
        ASSERT_EQ(parse_str_ty(nullptr, text.c_str(), g.get(), e.get()), 1);
        // One letter for each way of keeping a token: a through the rule without action, c through
        // none and f through answer_token.
        EXPECT_EQ(kept_texts, "acf");
        // The text has 20005 tokens, so a parser that did not give records back at reductions
        // would go far past this bound.
        EXPECT_LE(e->stack->nb_records, 16u);
    }
}

TEST(Ty, GrammarWithoutTablesRefusesParsingAndTheAcceptCallback)
{
    // Made before the calls, since it has to be in place to catch the error that the accept
    // callback raises.
    qv_test::ErrorRecorder errors;
    ty *g = init_ty();
    EnginePtr e(init_ty_engine());
    EXPECT_EQ(parse_str_ty(nullptr, "a", g, e.get()), 0);
    EXPECT_EQ(set_accept_callback_ty(g, none), 0);
    EXPECT_EQ(errors.last(), "Unable to assign the acceptance callback to ty.");
    // Binding on a grammar without tables, with no names and no functions, has to return without
    // touching either.
    bind_callbacks_ty(g, 0, nullptr, nullptr);
    rm_ty(g, 0);
}

TEST(Ty, BindingByListsReportsUnknownAndUnusedNames)
{
    // The rules carry action names but no functions, so each function has to come from the binding
    // below.
    GrammarPtr g = build_test_grammar({{"a", "a"}, {"b", "b"}},
                                      {{{"s", "x"}, "top", nullptr}, {{"x", "a"}, "none", nullptr}, {{"x", "b"}, "other", nullptr}});
    qv_test::ErrorRecorder errors;
    d_strings *names = init_d_strings(4);
    // Runs parallel to names: the function at an index belongs to the name at that index, and
    // bb_loc_clbk fills both.
    ty_action functions[3] = {};
    bb_loc_clbk(names, functions, 0, "top", top);
    bb_loc_clbk(names, functions, 1, "none", none);
    bb_loc_clbk(names, functions, 2, "spare", stop);
    bind_callbacks_ty(g.get(), 3, names, functions);
    // Two different mismatches: "other" is named by a rule but has no function, and "spare" has a
    // function but no rule. Neither stops the names that do match from being bound.
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.raised()[0].text, "Unable to bind function: \"other\"\n");
    EXPECT_EQ(errors.raised()[1].text, "Could not bind function: \"spare\"\n");
    EnginePtr e(init_ty_engine());
    // Earlier tests set this global too, so it is cleared to prove that top was bound and ran
    // here.
    seen_by_top = nullptr;
    ASSERT_EQ(parse_str_ty(nullptr, "a", g.get(), e.get()), 1);
    EXPECT_STREQ(seen_by_top, "a");

    // Mapping a single name gives 1 when a rule carries it, and 0 with an error otherwise.
    EXPECT_EQ(map_callback_to_name_ty_lri(g->tables, "other", top), 1);
    EXPECT_EQ(map_callback_to_name_ty_lri(g->tables, "nothing", top), 0);
    EXPECT_EQ(errors.last(), "Unable to map callback \"nothing\" to any known name.\n");
    rm_d_strings(names, 0);
}

TEST(TyStack, PopsTokensOrValuesAndRefusesToPopTheBottomState)
{
    ty_stack *s = init_ty_stack();
    tlex_token *token = init_tlex_token();
    int value = 7;
    void *out[2] = {};
    // State 0 is the bottom entry. Above it a symbol with its token or value alternates with a
    // state, so popping n removes n such pairs.
    ASSERT_EQ(push_ty_stack(s, 0, nullptr, nullptr), 1);
    EXPECT_EQ(pop_n_ty_stack(out, 1, s), 0);
    ASSERT_EQ(push_ty_stack(s, 5, token, nullptr), 1);
    ASSERT_EQ(push_ty_stack(s, 1, nullptr, nullptr), 1);
    ASSERT_EQ(push_ty_stack(s, 6, nullptr, &value), 1);
    ASSERT_EQ(push_ty_stack(s, 2, nullptr, nullptr), 1);
    EXPECT_EQ(top_ty_stack(s), 2u);
    // Only two symbols are above the bottom, so three are refused, and the stack stays as it was:
    // the next call still finds both.
    EXPECT_EQ(pop_n_ty_stack(out, 3, s), 0);
    // The entries come out in the order they were pushed, as an action expects its right side, and
    // the state below them is on top again.
    ASSERT_EQ(pop_n_ty_stack(out, 2, s), 1);
    EXPECT_NE(out[0], nullptr);
    EXPECT_NE(out[0], token);   // a copy, recycled by the stack
    EXPECT_EQ(out[1], &value);
    EXPECT_EQ(top_ty_stack(s), 0u);
    clear_ty_stack(s);
    EXPECT_EQ(top_ty_stack(s), QV_NONE);
    EXPECT_EQ(s->nb_spare, 1u);
    // The stack copied the token when it was pushed, so the caller's own token is still the
    // caller's to remove.
    rm_tlex_token(token, 0);
    rm_ty_stack(s, 0);
}

// A stack holding a long list has as many token records as it shifted tokens; trimming gives
// back what passed the kept room and keeps what an ordinary parse uses, records and all.
TEST(TyStack, TrimmingGivesBackWhatALongParseGrewAndKeepsWhatAShortOneUses)
{
    ty_stack *s = init_ty_stack();
    tlex_token *token = init_tlex_token();
    const std::string long_text(100000, 'x');
    ASSERT_EQ(strcpy_d_string(token->match, long_text.c_str()), 1);
    ASSERT_EQ(push_ty_stack(s, 0, nullptr, nullptr), 1);
    // The first three entries copy a text of 100000 characters and the others an empty one, so
    // both limits are exceeded: the number of records and the size of single texts.
    for (uint32_t k = 0; k < 10 * TY_STACK_KEEP; k++) {
        if (k == 3)
            clear_d_string(token->match);   // a few long texts among many short ones
        ASSERT_EQ(push_ty_stack(s, 5, token, nullptr), 1);
    }
    // The result is 1 when something was given back. Trimming also empties the stack, so it
    // belongs between parses.
    EXPECT_EQ(trim_ty_stack(s), 1);
    EXPECT_EQ(s->depth, 0u);
    EXPECT_LE(s->capacity, TY_STACK_KEEP);
    EXPECT_LE(s->nb_spare, TY_STACK_KEEP);
    EXPECT_LE(s->room_spare, TY_STACK_KEEP);
    EXPECT_LE(s->room_records, TY_STACK_KEEP);
    // The count of spare records alone would not show it if one of the kept records still held the
    // long text.
    for (uint32_t k = 0; k < s->nb_spare; k++)
        EXPECT_LE(s->spare[k]->match->capacity, TY_STACK_KEEP_TEXT);
    // The stack still works after it, and a short parse's room and records stay.
    ASSERT_EQ(push_ty_stack(s, 0, nullptr, nullptr), 1);
    for (int k = 0; k < 20; k++)
        ASSERT_EQ(push_ty_stack(s, 5, token, nullptr), 1);
    const uint32_t capacity = s->capacity;
    const uint32_t records = s->nb_records;
    // Remembered by address, to see later that this very record was kept and not replaced by a new
    // one.
    tlex_token *first = s->records[0];
    // Nothing exceeds the limits now, so the result is 0, the capacity stays and all records
    // become spare ones.
    EXPECT_EQ(trim_ty_stack(s), 0);
    EXPECT_EQ(s->capacity, capacity);
    EXPECT_EQ(s->nb_spare, records);
    EXPECT_NE(std::find(s->spare, s->spare + s->nb_spare, first), s->spare + s->nb_spare);
    rm_tlex_token(token, 0);
    rm_ty_stack(s, 0);
}

}   // namespace

namespace {

int started = 0;
int resets = 0;
// Counts its calls and answers the address of the counter, which serves as the instance data; that
// address is the same however often it runs.
void *start_data(ty_lri *) { return &++started; }
void reset_data(void *) { resets++; }

TEST(Ty, InstanceDataIsMadeOnceThenResetOnEachLaterUse)
{
    GrammarPtr g = build_test_grammar({{"a", "a"}}, {{{"s", "a"}, nullptr, nullptr}});
    EnginePtr e(init_ty_engine());
    EXPECT_EQ(get_idata_ty_engine(e.get(), g->tables), nullptr);   // no start function
    g->tables->start = start_data;
    g->tables->reset = reset_data;
    // The null answer given before must not be remembered. Of the three calls from here on, the
    // first starts the data and the other two reset it, hence 1 and 2.
    void *first = get_idata_ty_engine(e.get(), g->tables);
    EXPECT_EQ(get_idata_ty_engine(e.get(), g->tables), first);
    EXPECT_EQ(get_idata_ty_engine(e.get(), g->tables), first);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(resets, 2);
}

}   // namespace

namespace {

TEST(Ty, DamagedTableThatPushesEmptyRulesForeverEndsInAnError)
{
    // s ::= e a; e ::= (empty). Pointing state 0's goto on e back at state 0 makes it reduce
    // the empty rule on "a" again and again, each time one entry deeper.
    GrammarPtr g = build_test_grammar({{"a", "a"}}, {{{"s", "e", "a"}, nullptr, nullptr}, {{"e"}, nullptr, nullptr}});
    fso *table = g->tables->table;
    // Table labels are numbers, so the symbol's name is looked up in the alphabet of label 0
    // first.
    const uint32_t e_letter = inString_alph_o(table->slots.getAlph(table, 0), "e", nullptr);
    bool redirected = false;
    {
        fso_trans_iterator it(table);
        for (void *c = it.first(0); c != nullptr; c = it.next()) {
            // Label 0 is the symbol and label 1 the kind of entry; only the goto is redirected,
            // and the reduction of the empty rule stays in place.
            if (table->slots.labelX(table, c, 0) == e_letter && table->slots.labelX(table, c, 1) == TY_LRI_GOTO) {
                table->slots.chgArrStateX(table, c, 0);
                redirected = true;
            }
        }
    }
    // Without this check a table laid out differently would stay undamaged, and the test would not
    // try what it is meant to.
    ASSERT_TRUE(redirected);
    // The parser may use the index instead of the table, so the index is rebuilt for the change to
    // take effect.
    ASSERT_EQ(index_actions_ty_lri(g->tables), 1);
    EnginePtr e(init_ty_engine());
    // Unlike the cyclic rule above, each reduction here pushes without popping, so the stack
    // itself grows until the parse is ended.
    EXPECT_EQ(parse_str_ty(nullptr, "a", g.get(), e.get()), 0);
    EXPECT_EQ(get_parse_error_tp_ty(e.get()), TY_PARSE_GRAMMAR);
}

}   // namespace

namespace {

TEST(Ty, DamagedTableWithoutTheGotoAfterAReductionEndsTheParse)
{
    GrammarPtr g = build_test_grammar({{"a", "a"}}, {{{"s", "x"}, nullptr, nullptr}, {{"x", "a"}, nullptr, nullptr}});
    fso *table = g->tables->table;
    const uint32_t x_letter = inString_alph_o(table->slots.getAlph(table, 0), "x", nullptr);
    {
        fso_trans_iterator it(table);
        // Reading a and reducing it to x still works and uncovers state 0 again; the lookup of x
        // there then finds no entry.
        for (void *c = it.first(0); c != nullptr; c = it.next())
            if (table->slots.labelX(table, c, 0) == x_letter)
                table->slots.chgLabelX(table, c, 0, QV_NONE - 1);   // the goto on x is gone
    }
    ASSERT_EQ(index_actions_ty_lri(g->tables), 1);
    qv_test::ErrorRecorder errors;
    EnginePtr e(init_ty_engine());
    EXPECT_EQ(parse_str_ty(nullptr, "a", g.get(), e.get()), 0);
    EXPECT_EQ(get_parse_error_tp_ty(e.get()), TY_PARSE_GRAMMAR);
    // The damage is raised as an error of its own besides the grammar status, so a broken table
    // can be told from a wrong text.
    EXPECT_EQ(errors.last(), "Missing LRI state transition\n");
}

}   // namespace
