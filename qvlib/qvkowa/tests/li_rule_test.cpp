/*
 * Exercises the trigger code table, the trigger printer, and the trigger and rule records through
 * their C functions. The printing tests depend on an alphabet seeded so that a code and its letter
 * are the same number, which lets an operation above the table print as an added term. Nested
 * triggers are held by pointer: clearing or copying a holder leaves them alive, so the tests
 * release each one themselves.
 */
#include "qvkowa/li_build/li_rule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// The builder's trigger alphabet: the names of codes 1 to 67 in order over letter 0.
alph_o *trigger_alphabet()
{
    // Letters are handed out in order of insertion, so the names must go in from code 1 upwards
    // with no gap. A skipped or repeated name would shift the letters after it, and they would no
    // longer equal their codes.
    alph_o *a = new_alp_dic_d143_alph_o(100);
    for (uint32_t code = 1; code < LI_TOP_NB_CODES; code++)
        inAddString_alph_o(a, li_top_to_string(code));
    return a;
}

// Prints into a memory stream. The text and size are dependable only after fclose, so the string
// is built after it, and the buffer the stream allocated is then freed here.
std::string printed(const li_trigger *t, alph_o *a)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    EXPECT_EQ(display_li_trigger_std(out, t, a), 1);
    fclose(out);
    std::string s(text, size);
    free(text);
    return s;
}

std::vector<uint32_t> ops_of(const li_trigger *t)
{
    // The table stores signed 32-bit values. Copying them into an unsigned vector lets the tests
    // compare with unsigned codes, and the nested marker 100000001 fits in both types.
    const int32_t *ops = get_pointer_dl_tab(t->ops);
    return {ops, ops + t->nb_ops};
}

TEST(LiRuleCodes, NamesOfTheTableAndTheTwoWithoutSymbolicName)
{
    const std::vector<std::pair<uint32_t, const char *>> cases = {
        {0, "LI_TOP_EPSILON"},          {7, "LI_TOP_SET_PROG_POINTER"}, {17, "LI_TOP_START_RTN"},
        {29, "LIT_PROGT_CONCEPT_SEQUENCE"}, {32, "Q"},                  {33, "LIT_PROGT_PREDICATE_SEQUENCE_UNIQ"},
        {41, "LI_TOP_REF_EXPORT_MARKER"}, {50, "LI_START_FIELD"},        {57, "LIT_PROGT_INTERNAL_CONCEPT"},
        {64, "LI_TOP_RULE_PARAM_POS"},  {66, "LI_TOP_END_OR_UNLESS_TYPE"}, {67, "O"},
    };
    for (const auto &[code, name] : cases)
        EXPECT_STREQ(li_top_to_string(code), name) << code;
    // The set drops duplicates, so its size equals the number of codes only if no two codes share
    // a name.
    std::set<std::string> names;
    for (uint32_t code = 0; code < LI_TOP_NB_CODES; code++)
        names.insert(li_top_to_string(code));
    EXPECT_EQ(names.size(), LI_TOP_NB_CODES);
}

TEST(LiRuleCodes, CodeBeyondTheTableRaisesAndGivesNull)
{
    // The table ends at 67, so 68 is the first code outside it. The recorder is made anew in each
    // round, so every code has to raise its own error.
    for (uint32_t code : {68u, 1000u, 100000001u}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(li_top_to_string(code), nullptr);
        EXPECT_TRUE(errors.any_contains("Incorrect LI_TOP type")) << code;
        EXPECT_TRUE(errors.any_contains("VXQV.qvkowa.li_build.li_rule")) << code;
    }
}

// Exactly the fourteen openers, and each is closed by the code one above it.
TEST(LiRuleCodes, OperatorsAreTheOpeningCodesOnly)
{
    const std::set<uint32_t> openers = {11, 13, 15, 21, 23, 25, 42, 44, 46, 48, 51, 53, 55, 59};
    // Running to 200 also covers codes beyond the table, which must answer 0.
    for (uint32_t code = 0; code < 200; code++)
        EXPECT_EQ(is_li_operator(code), openers.count(code) ? 1 : 0) << code;
    EXPECT_EQ(is_li_operator(100000001), 0);
    EXPECT_EQ(is_li_operator(LI_TOP_START_RTN), 0);
    for (uint32_t code : openers) {
        std::string open = li_top_to_string(code), close = li_top_to_string(code + 1);
        // For 11, LI_TOP_START_AND becomes LI_TOP_END_AND, which must be the name of 12. An opener
        // without START in its name would make replace throw, because find would return npos.
        open.replace(open.find("START"), 5, "END");
        EXPECT_EQ(open, close) << code;
    }
}

// Terms spelled like a code, "Q" and "O" included, fall on that code's letter.
TEST(LiRuleCodes, AlphabetLettersAreTheCodes)
{
    alph_o *a = trigger_alphabet();
    ASSERT_NE(a, nullptr);
    for (uint32_t code = 1; code < LI_TOP_NB_CODES; code++)
        EXPECT_EQ(inString_alph_o(a, li_top_to_string(code), nullptr), code);
    EXPECT_EQ(inAddString_alph_o(a, "Q"), 32u);
    EXPECT_EQ(inAddString_alph_o(a, "O"), 67u);
    EXPECT_EQ(inAddString_alph_o(a, "LI_TOP_START_AND"), 11u);
    // A string not yet known takes the next free letter, here the first one after the 67 names.
    EXPECT_EQ(inAddString_alph_o(a, "London"), 68u);
    rm_alph_o(a, 0);
}

TEST(LiRulePrinter, OperandsBareLongEndNamedAndLineEnd)
{
    alph_o *a = trigger_alphabet();
    // This is the first term added after the names, so its letter is 68, as the OP_68 printed
    // below shows.
    const uint32_t term = inAddString_alph_o(a, "Paris");
    li_trigger *t = init_li_trigger();
    li_trigger *nested = init_li_trigger();
    // 7 takes the following value as its operand, so 29 prints as a bare number although it is
    // also a code with a name. The 10 after it is read as an operation again.
    for (uint32_t l : {7u, 29u, 10u})
        push_op_li_trigger(t, l);
    EXPECT_EQ(printed(t, a), "LI_TOP_SET_PROG_POINTER/OP_7 29 LI_TOP_PUSH_STACK/OP_10 \n");

    clear_li_trigger(t);
    for (uint32_t l : {32u, 67u, term, 8u, 3u})
        push_op_li_trigger(t, l);
    // Pushing a trigger appends the marker 100000001 to the operations, which prints as LONG_END.
    // Before it, 3 stays bare as the operand of 8.
    push_trigger_li_trigger(t, nested);
    EXPECT_EQ(printed(t, a), "Q/OP_32 O/OP_67 Paris/OP_68 LI_TOP_SET_WEIGHT/OP_8 3 LONG_END/OP_100000001 \n");

    clear_li_trigger(t);
    EXPECT_EQ(printed(t, a), "\n");

    // The stream fails from its first call on, so the printer has to report the failed write by
    // returning 0.
    qv_test::FailingStream full({.fail_call = 1, .later_calls_fail = true});
    push_op_li_trigger(t, 2);
    EXPECT_EQ(display_li_trigger_std(full.file(), t, a), 0);
    rm_li_trigger(nested, 0);
    rm_li_trigger(t, 0);
    rm_alph_o(a, 0);
}

TEST(LiTrigger, NestedPlacesAndExactCopy)
{
    li_trigger *a = init_li_trigger(), *b = init_li_trigger(), *inner1 = init_li_trigger(),
               *inner2 = init_li_trigger();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_ops, 0u);
    EXPECT_EQ(a->count, 0u);
    EXPECT_EQ(a->owner, 0u);
    push_op_li_trigger(a, 11);
    // Each nested trigger leaves a marker among the operations and its pointer in the nested
    // table, both in push order: the first marker belongs to entry 0, the second to entry 1.
    push_trigger_li_trigger(a, inner1);
    push_trigger_li_trigger(a, inner2);
    push_op_li_trigger(a, 12);
    EXPECT_EQ(ops_of(a), (std::vector<uint32_t>{11, 100000001, 100000001, 12}));
    ASSERT_EQ(a->nb_nested, 2u);
    EXPECT_EQ(get_at_dp_tab(a->nested, 0), inner1);
    EXPECT_EQ(get_at_dp_tab(a->nested, 1), inner2);

    // A used target, cleared, becomes the source's exact copy.
    for (uint32_t i = 0; i < 150; i++)   // past the first capacity
        push_op_li_trigger(b, 70 + i);
    // The target holds its own future source here. Clearing the target must drop that pointer
    // without releasing the trigger, since it is copied from next.
    push_trigger_li_trigger(b, a);
    clear_li_trigger(b);
    EXPECT_EQ(cp_trigger_li_trigger(b, a), 1);
    EXPECT_EQ(ops_of(b), ops_of(a));
    // The copy shares the nested pointers and does not duplicate the inner triggers, so the loop
    // at the end releases each of the four triggers once.
    ASSERT_EQ(b->nb_nested, 2u);
    EXPECT_EQ(get_at_dp_tab(b->nested, 0), inner1);
    EXPECT_EQ(get_at_dp_tab(b->nested, 1), inner2);

    // From an empty source into a cleared target: still empty.
    clear_li_trigger(b);
    clear_li_trigger(inner1);
    EXPECT_EQ(cp_trigger_li_trigger(b, inner1), 1);
    EXPECT_EQ(b->nb_ops, 0u);
    EXPECT_EQ(b->nb_nested, 0u);

    // Many operations: the table grows past its first capacity.
    clear_li_trigger(b);
    for (uint32_t i = 0; i < 500; i++)
        push_op_li_trigger(b, i);
    EXPECT_EQ(b->nb_ops, 500u);
    EXPECT_EQ(ops_of(b)[499], 499u);
    for (li_trigger *t : {a, b, inner1, inner2})
        rm_li_trigger(t, 0);
}

TEST(LiTrigger, ReleaseHonoursOwnerAndCount)
{
    li_trigger *t = init_li_trigger();
    // A new trigger has owner 0 and count 0, so the other tests free theirs with a single release
    // by owner 0. With count 2, the matching owner has to release twice.
    t->owner = 7;
    t->count = 2;
    rm_li_trigger(t, 3);   // another owner: untouched
    EXPECT_EQ(t->count, 2u);
    rm_li_trigger(t, 7);
    EXPECT_EQ(t->count, 1u);
    rm_li_trigger(t, 7);   // freed (ASan reports a leak otherwise)
}

TEST(LiRuleRecord, StartsEmptyAndClearsItsTrigger)
{
    li_rule *r = init_li_rule();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->trigger, nullptr);
    // Clearing a rule that has no trigger is accepted and succeeds.
    EXPECT_EQ(clear_li_rule(r), 1);
    r->trigger = init_li_trigger();
    push_op_li_trigger(r->trigger, 2);
    EXPECT_EQ(clear_li_rule(r), 1);
    // Clearing empties the trigger but keeps it attached, so the pointer is still valid here.
    EXPECT_EQ(r->trigger->nb_ops, 0u);
    // The trigger goes first because the rule holds the only pointer to it.
    rm_li_trigger(r->trigger, 0);
    rm_li_rule(r);
}

}  // namespace
