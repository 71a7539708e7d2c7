/*
 * Parses a comma-separated list of bracketed name and value pairs into a reusable set and hands
 * the actions back by index. The set parser cuts the text into items, parses each one into a
 * scratch action and copies the well-formed ones into the set's slots. Clearing a set keeps its
 * slots, so later parses reuse them before allocating more. Records are released by use count, and
 * a release under the wrong owner tag does nothing.
 */
#include "qvqa/tis_action.h"

#include <cstring>
#include <memory>
#include <new>

tis_action *init_tis_action()
{
    return new (std::nothrow) tis_action{0, 0, {}, {}};
}

void rm_tis_action(tis_action *action, int32_t owner)
{
    if (action == nullptr || action->owner != owner)
        return;
    // The count holds the extra uses: at 0 this call frees the action, at 1 it lowers the count
    // and the next call frees.
    if (action->use_count > 0) {
        action->use_count--;
        return;
    }
    delete action;
}

int cp_tis_action(tis_action *dst, const tis_action *src)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    if (dst != src) {
        dst->name = src->name;
        dst->value = src->value;
    }
    return 1;
}

int parse_tis_action(tis_action *action, const char *text)
{
    if (action == nullptr)
        return 0;
    // Emptied before any check, so a reused scratch action never keeps the previous item's strings
    // after a failed parse.
    action->name.clear();
    action->value.clear();
    if (text == nullptr || text[0] != '[')
        return 0;
    const char *name = text + 1;
    // The first ":" splits, so "[a:b:c]" gives name "a" and value "b:c"; text after the first
    // closing "]" is ignored.
    const char *colon = std::strchr(name, ':');
    if (colon == nullptr) {
        action->name.assign(name);
        return 0;
    }
    action->name.assign(name, static_cast<size_t>(colon - name));
    const char *value = colon + 1;
    const char *close = std::strchr(value, ']');
    if (close == nullptr) {
        action->value.assign(value);
        return 0;
    }
    action->value.assign(value, static_cast<size_t>(close - value));
    return 1;
}

tis_action_set *init_tis_action_set()
{
    return new (std::nothrow) tis_action_set{0, 0, 0, 0, {}};
}

void rm_tis_action_set(tis_action_set *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    if (set->use_count > 0) {
        set->use_count--;
        return;
    }
    for (tis_action *action : set->actions)
        rm_tis_action(action, action->owner);   // the slots are the set's own
    delete set;
}

void clear_tis_action_set(tis_action_set *set)
{
    if (set != nullptr)
        set->nb_actions = 0;
}

int add_action_tis_action_set(tis_action_set *set, const tis_action *action)
{
    if (set == nullptr || action == nullptr)
        return 0;
    const size_t k = static_cast<size_t>(set->nb_actions);
    if (k == set->actions.size()) {
        try {
            // Room is reserved before the slot is made, so the push_back below cannot throw and
            // lose it.
            set->actions.reserve(k + 1);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        tis_action *slot = init_tis_action();
        if (slot == nullptr)
            return 0;
        set->actions.push_back(slot);
    }
    try {
        // If the copy fails the count stays put, and the next add reuses this slot.
        cp_tis_action(set->actions[k], action);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    set->nb_actions++;
    if (set->nb_actions > set->max_actions)
        set->max_actions = set->nb_actions;
    return 1;
}

tis_action *get_at_tis_action_set(tis_action *out, int32_t k, const tis_action_set *set)
{
    if (set == nullptr || k < 0 || k >= set->nb_actions)
        return nullptr;
    tis_action *action = set->actions[static_cast<size_t>(k)];
    if (out == nullptr)
        return action;
    return cp_tis_action(out, action) ? out : nullptr;
}

int32_t parse_tis_action_set(tis_action_set *set, const char *text, tis_action *scratch)
{
    if (set == nullptr)
        return 0;
    clear_tis_action_set(set);
    if (text == nullptr || text[0] == '\0')
        return 0;
    // The deleter passes 0 because that is the owner tag init_tis_action sets; another tag would
    // leave the action unreleased.
    std::unique_ptr<tis_action, void (*)(tis_action *)> local(nullptr, [](tis_action *a) { rm_tis_action(a, 0); });
    if (scratch == nullptr) {
        local.reset(init_tis_action());
        scratch = local.get();
        if (scratch == nullptr)
            return 0;
    }
    std::string item;
    int32_t added = 0;
    const char *at = text;
    for (;;) {
        // Commas split without regard to brackets: "[A:x,y]" becomes "[A:x" and "y]", and neither
        // is added.
        const char *comma = std::strchr(at, ',');
        const size_t length = comma != nullptr ? static_cast<size_t>(comma - at) : std::strlen(at);
        try {
            item.assign(at, length);
        } catch (const std::bad_alloc &) {
            return added;
        }
        if (parse_tis_action(scratch, item.c_str()) == 1 && add_action_tis_action_set(set, scratch) == 1)
            added++;
        if (comma == nullptr)
            break;
        at = comma + 1;
    }
    return added;
}
