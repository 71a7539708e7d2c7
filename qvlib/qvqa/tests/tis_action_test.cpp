/*
 * Checks how bracketed actions such as [T:AFF] are read, singly and in comma-separated lists, and
 * when their records are released. The same record or set is parsed into repeatedly, so each call
 * has to replace what the previous one left. A set's slots are read either into a caller's record
 * or, with null, in place. Records are released under owner 0.
 */
#include <gtest/gtest.h>

#include "qvqa/tis_action.h"

namespace {

struct ActionCase {
    const char *text;
    int result;
    const char *name;
    const char *value;
};

TEST(TisAction, ParsesOneActionAndKeepsIncompleteForms)
{
    // The first colon ends the name and the first closing bracket after it ends the value, so
    // later colons belong to the value and text after the bracket is ignored.
    const ActionCase cases[] = {
        {"[T:AFF]", 1, "T", "AFF"},
        {"[T:AFF", 0, "T", "AFF"},      // no closing bracket: stored, not accepted
        {"T:AFF", 0, "", ""},           // no opening bracket
        {"[TAFF]", 0, "TAFF]", ""},     // no colon: the name runs to the end
        {"[:]", 1, "", ""},
        {"[A:B]tail", 1, "A", "B"},
        {"[A:x:y]", 1, "A", "x:y"},
        {"", 0, "", ""},
    };
    tis_action *action = init_tis_action();
    ASSERT_NE(action, nullptr);
    for (const ActionCase &c : cases) {
        // Both fields are filled beforehand, so a refused text that failed to blank them would
        // show "old".
        action->name = "old";
        action->value = "old";
        EXPECT_EQ(parse_tis_action(action, c.text), c.result) << c.text;
        EXPECT_EQ(action->name, c.name) << c.text;
        EXPECT_EQ(action->value, c.value) << c.text;
    }
    EXPECT_EQ(parse_tis_action(action, nullptr), 0);
    rm_tis_action(action, 0);
}

TEST(TisAction, ParsesListsSkippingEmptyAndBadItems)
{
    tis_action_set *set = init_tis_action_set();
    ASSERT_NE(set, nullptr);
    struct {
        const char *text;
        // In the last row only the first item counts: the second lacks its opening bracket and the
        // third its closing one.
        int32_t count;
    } cases[] = {{"[A:AFF],[B:X]", 2}, {"[A:AFF],,[B:X]", 2}, {"", 0}, {",", 0}, {"[A:AFF],B:X,[C:Y", 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(parse_tis_action_set(set, c.text, nullptr), c.count) << c.text;
        EXPECT_EQ(set->nb_actions, c.count) << c.text;
    }
    ASSERT_EQ(parse_tis_action_set(set, "[A:AFF],,[B:X]", nullptr), 2);
    tis_action *copy = init_tis_action();
    // Given a record, the lookup fills it and returns that same pointer.
    EXPECT_EQ(get_at_tis_action_set(copy, 1, set), copy);
    EXPECT_EQ(copy->name, "B");
    EXPECT_EQ(copy->value, "X");
    EXPECT_EQ(get_at_tis_action_set(nullptr, 0, set)->value, "AFF");
    EXPECT_EQ(get_at_tis_action_set(nullptr, 2, set), nullptr);   // slot not in use
    EXPECT_EQ(get_at_tis_action_set(nullptr, -1, set), nullptr);
    // Emptying keeps the slots for reuse; the highest count stays.
    EXPECT_EQ(parse_tis_action_set(set, "[Z:1]", copy), 1);
    EXPECT_EQ(set->max_actions, 2);
    EXPECT_EQ(set->actions.size(), 2u);
    EXPECT_EQ(get_at_tis_action_set(nullptr, 0, set)->name, "Z");
    // Slot 1 still exists, but lookups go by the count in use, so its old contents stay out of
    // reach.
    EXPECT_EQ(get_at_tis_action_set(nullptr, 1, set), nullptr);
    rm_tis_action(copy, 0);
    rm_tis_action_set(set, 0);
}

// Only the owner releases: another owner's release leaves the record and its slots alone.
TEST(TisAction, OnlyTheOwnerReleases)
{
    tis_action *action = init_tis_action();
    tis_action_set *set = init_tis_action_set();
    ASSERT_NE(action, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(parse_tis_action(action, "[T:AFF]"), 1);
    // The record belongs to owner 0, so a release under 7 must change nothing; reading it
    // afterwards is valid only for that reason.
    rm_tis_action(action, 7);
    EXPECT_EQ(action->value, "AFF");
    ASSERT_EQ(add_action_tis_action_set(set, action), 1);
    rm_tis_action_set(set, 7);
    ASSERT_NE(get_at_tis_action_set(nullptr, 0, set), nullptr);
    EXPECT_EQ(get_at_tis_action_set(nullptr, 0, set)->name, "T");
    rm_tis_action(action, 0);
    rm_tis_action_set(set, 0);
}

}  // namespace
