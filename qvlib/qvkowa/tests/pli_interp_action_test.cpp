/*
 * Checks the action, which collects the constants, variables and names of one statement, and the
 * set that hands actions out and takes them back for reuse. Constants and variables get addresses
 * from separate counters, and clearing resets an action without giving up the object. The holders
 * free what they make with owner 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qvkowa/pli/pli_interp.h"
#include "qvstd/d_string.h"

namespace {

struct action_holder {
    pli_interp_action *action = init_pli_interp_action();
    ~action_holder() { rm_pli_interp_action(action, 0); }
};

struct set_holder {
    pli_interp_action_set *set = init_pli_interp_action_set();
    ~set_holder() { rm_pli_interp_action_set(set, 0); }
};

TEST(PliInterpAction, ConstantsAreAddressedFromTheActionBase)
{
    action_holder h;
    h.action->const_base = 12;
    const int32_t five = 5;
    // Addresses count from const_base, while offsets in const_buffer count from 0. The int takes
    // 12 to 15, so "ab" with its terminator starts at 16, which is buffer offset 4.
    EXPECT_EQ(add_const_var_pli_interp_action(h.action, &five, 4), 12u);
    EXPECT_EQ(add_const_var_pli_interp_action(h.action, "ab", 3), 16u);
    EXPECT_EQ(h.action->const_length, 7u);
    EXPECT_EQ(memcmp(get_buff_d_string(h.action->const_buffer) + 4, "ab", 3), 0);
}

TEST(PliInterpAction, NamedVariablesTakeConsecutiveAddressesAndNamesAreUnique)
{
    action_holder h;
    int32_t a = -1;
    int32_t b = -1;
    int32_t again = -1;
    EXPECT_EQ(add_named_variable_pli_interp_action(&a, h.action, 1, 4, "a"), 1);
    EXPECT_EQ(add_named_variable_pli_interp_action(&b, h.action, 1, 4, "b"), 1);
    EXPECT_EQ(add_named_variable_pli_interp_action(&again, h.action, 1, 4, "a"), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(h.action->nb_named_vars, 2u);
    EXPECT_EQ(h.action->frame_size, 8u);   // the refused name took no room

    // An unnamed variable draws on the same addresses as the named ones: it starts at 8, after a
    // and b, and its 8 bytes move the next address to 16.
    int32_t temp = -1;
    add_var_pli_interp_action(&temp, h.action, 8);
    EXPECT_EQ(temp, 8);
    EXPECT_EQ(h.action->next_var_address, 16u);

    int32_t type = 0;
    int32_t size = 0;
    int32_t address = 0;
    EXPECT_EQ(get_variable_pli_interp_action(&type, &size, &address, h.action, "b"), 1);
    EXPECT_EQ(address, 4);
    EXPECT_EQ(get_variable_pli_interp_action(&type, &size, &address, h.action, "c"), 0);

    // Cleared, the action forgets its names: a cleared action is reused for the next statement.
    clear_pli_interp_action(h.action);
    EXPECT_EQ(get_variable_pli_interp_action(&type, &size, &address, h.action, "b"), 0);
    EXPECT_EQ(h.action->visible, 1);
    EXPECT_EQ(h.action->frame_size, 0u);
}

TEST(PliInterpAction, SetReusesClearedActionsUncommitted)
{
    set_holder h;
    pli_interp_action *first = get_new_action_pli_interp_action_set(h.set);
    pli_interp_action *second = get_new_action_pli_interp_action_set(h.set);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    // Dirty the first action's commit byte and its function flag, to see that both are reset
    // before the action is used again.
    get_buff_d_string(h.set->committed)[0] = 1;
    first->is_function = 1;
    EXPECT_EQ(h.set->nb_used, 2u);

    clear_pli_interp_action_set(h.set);
    EXPECT_EQ(h.set->nb_used, 0u);
    EXPECT_EQ(get_new_action_pli_interp_action_set(h.set), first);
    EXPECT_EQ(first->is_function, 0);
    EXPECT_EQ(get_buff_d_string(h.set->committed)[0], 0);
    // Handing out a cleared action creates nothing, so the count stays at 2.
    EXPECT_EQ(h.set->nb_created, 2u);
}

}   // namespace
