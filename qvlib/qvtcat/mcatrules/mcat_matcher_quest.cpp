/*
 * Builds the phrase matcher for terms with wildcards and lets keys that trigger the same actions
 * share one action list. Sorted "key,action" lines are grouped by key, each group's actions become
 * a local set, and the keys go to two list files, forward and reversed, each turned into an
 * automaton. An expanded wildcard can let one text reach several keys, so both automata are
 * determinised, the reversed one gaining sets of merged actions. The local sets therefore enter
 * the rule set's tables only after the matcher is built. Literal keys skip the sets and
 * determinising, and get space loops instead.
 */
#include "qvtcat/mcatrules/mcat_matcher_quest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/fpat_dicnum.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

void quest_char_table_mcat_matcher(unsigned char table[256])
{
    // The ranges mark 10 + 26 + 26 + 61 = 123 bytes, so one "?" later turns into 123 transitions.
    // Spaces, punctuation and the bytes 253 to 255 stay 0 and are not matched by a "?".
    for (int c = 0; c < 256; c++)
        table[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c <= 252)
                       ? 1
                       : 0;
}

local_action_sets *init_local_action_sets(uint32_t base)
{
    auto *sets = new (std::nothrow) local_action_sets;
    if (sets != nullptr)
        sets->base = base;
    return sets;
}

void free_local_action_sets(local_action_sets *sets) { delete sets; }

namespace {

uint32_t intern(local_action_sets *sets, const std::vector<int32_t> &actions)
{
    // The index offered is the size before the push, so a new sequence's map value and its place
    // in the vector agree; for a known sequence emplace ignores it. Sequences compare element by
    // element, so {3, 7} and {7, 3} are two different sets.
    const auto [it, added] = sets->interned.emplace(actions, static_cast<uint32_t>(sets->sets.size()));
    if (added)
        sets->sets.push_back(actions);
    return it->second;
}

}  // namespace

uint32_t create_set_local_action_sets(local_action_sets *sets, const int32_t *actions)
{
    std::vector<int32_t> seq;
    for (const int32_t *a = actions; *a != static_cast<int32_t>(MCAT_RULES_LIST_END); a++)
        seq.push_back(*a);
    // The base is included here, while new_local_action_sets and add_action_local_action_sets work
    // with index + 1 alone. With a base other than 0 this result is not a valid set argument for
    // the latter.
    return sets->base + intern(sets, seq) + 1;
}

uint32_t new_local_action_sets(local_action_sets *sets, int32_t action) { return intern(sets, {action}) + 1; }

uint32_t add_action_local_action_sets(local_action_sets *sets, uint32_t set, int32_t action)
{
    if (QV_FAILED(set >= 1 && set <= sets->sets.size()))
        return 0;
    // Works on a copy because the stored set may be shared by other keys and must stay as it is.
    // Adding 5 to {2, 9} interns {2, 5, 9} beside it; adding 9 gives back the same set. The search
    // relies on the set being ascending already.
    std::vector<int32_t> seq = sets->sets[set - 1];
    const auto at = std::lower_bound(seq.begin(), seq.end(), action);
    if (at == seq.end() || *at != action)
        seq.insert(at, action);
    return intern(sets, seq) + 1;
}

int store_local_action_sets(local_action_sets *sets, mcat_action_counters *counters)
{
    // The position is counted in a local copy and the rule set's counters move only at the end, so
    // a table that cannot grow leaves both counters unchanged. With base 7 and position 40, the
    // sets {3} and {3, 5} start at 40 and 42, and the counters end at set 9 and position 45.
    uint32_t position = *counters->next_position;
    for (size_t k = 0; k < sets->sets.size(); k++) {
        const uint32_t number = sets->base + static_cast<uint32_t>(k);
        if (set_at_dl_tab(counters->set_starts, number, static_cast<int32_t>(position)) == nullptr)
            return 0;
        for (int32_t a : sets->sets[k])
            if (set_at_dl_tab(counters->actions, position++, a) == nullptr)
                return 0;
        if (set_at_dl_tab(counters->actions, position++, static_cast<int32_t>(MCAT_RULES_LIST_END)) == nullptr)
            return 0;
    }
    *counters->next_set = sets->base + static_cast<uint32_t>(sets->sets.size());
    *counters->next_position = position;
    return 1;
}

namespace {

// A copy of f (states and their types) whose transitions on_transition(out, s, label,
// target) adds; null when memory ran out.
template <class Fn>
fso *copy_transitions(fso *f, Fn on_transition)
{
    fso *out = init_fso_from_fso_model(f, 1);
    if (out == nullptr)
        return nullptr;
    // All states are made before any transition, since a transition may lead to a state with a
    // higher number. Each new state must get the number it has in f, because the callbacks use f's
    // targets unchanged.
    for (uint32_t s = 0; s < f->nb_states; s++) {
        if (out->slots.addState(out) != s) {
            rm_fsobject(out);
            return nullptr;
        }
        out->slots.setStateType(out, s, f->slots.stateType(f, s));
    }
    fso_trans_iterator it(f);
    if (!it.ok()) {
        rm_fsobject(out);
        return nullptr;
    }
    uint32_t labels[2] = {0, 0};
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, labels, t);
            on_transition(out, s, labels[0], f->slots.arrStateX(f, t));
        }
    return out;
}

void add_transition(fso *out, uint32_t s, uint32_t label, uint32_t target)
{
    const uint32_t labels[2] = {label, 0};
    out->slots.addTrans(out, s, labels, target);
}

}  // namespace

fso *expand_quest_aut_mcat_matcher(fso *f, const unsigned char table[256])
{
    return copy_transitions(f, [&](fso *out, uint32_t s, uint32_t label, uint32_t target) {
        if (label != static_cast<unsigned char>(FPAT_ECL_WILDCARD)) {
            add_transition(out, s, label, target);
            return;
        }
        for (int byte = 255; byte >= 0; byte--)
            if (table[byte] != 0)
                add_transition(out, s, static_cast<uint32_t>(byte), target);
    });
}

fso *space_normalize_fso_mcat_matcher(fso *f)
{
    // Remembers which states already have their loop, so a state entered by several space
    // transitions gets only one. Final states get none, so spaces after a complete key are not
    // drawn into the match.
    std::vector<bool> looped(f->nb_states, false);
    return copy_transitions(f, [&](fso *out, uint32_t s, uint32_t label, uint32_t target) {
        add_transition(out, s, label, target);
        if (label == ' ' && !looped[target] && f->slots.stateType(f, target) == 0) {
            looped[target] = true;
            add_transition(out, target, ' ', target);
        }
    });
}

fso *det_aut_mcat_matcher(fso *f, local_action_sets *sets, int merge)
{
    fso *out = init_fso_from_fso_model(f, 1);
    if (out == nullptr || f->nb_states == 0)
        return out;
    // Maps each sorted list of old states to its new state, whose number is also its index in
    // subsets. That vector doubles as the work list: the main loop runs until no subset is left
    // unprocessed.
    std::map<std::vector<uint32_t>, uint32_t> ids;
    std::vector<std::vector<uint32_t>> subsets;
    bool ok = true;
    auto subset = [&](const std::vector<uint32_t> &members) {
        const auto [it, added] = ids.emplace(members, static_cast<uint32_t>(subsets.size()));
        if (added) {
            subsets.push_back(members);
            ok = ok && out->slots.addState(out) == it->second;
        }
        return it->second;
    };
    subset({0});
    fso_trans_iterator it(f);
    if (!it.ok()) {
        rm_fsobject(out);
        return nullptr;
    }
    uint32_t labels[2] = {0, 0};
    for (uint32_t c = 0; ok && c < subsets.size(); c++) {
        // Copied, not referenced: subset() below pushes to subsets, which may move its elements
        // while this one is still in use.
        const std::vector<uint32_t> members = subsets[c];
        std::vector<int32_t> actions;
        bool final = false;
        std::map<uint32_t, std::vector<uint32_t>> targets;
        for (uint32_t m : members) {
            const auto type = static_cast<uint32_t>(f->slots.stateType(f, m));
            if (type != 0) {
                final = true;
                // Undoes the numbering of the key list, where a state's value is its set number
                // plus one. With base 10, the set at index 2 is written as 12, arrives as 13 and
                // gives k = 2 again. A value outside the local sets adds no actions, but the state
                // stays final.
                const uint32_t k = type - sets->base - 1;
                if (type > sets->base && k < sets->sets.size())
                    actions.insert(actions.end(), sets->sets[k].begin(), sets->sets[k].end());
            }
            for (void *t = it.first(m); t != nullptr; t = it.next()) {
                f->slots.labelsX(f, labels, t);
                targets[labels[0]].push_back(f->slots.arrStateX(f, t));
            }
        }
        if (final && merge == 0) {
            out->slots.setStateType(out, c, 5);
        } else if (final) {
            // Sorting and dropping repeats gives equal unions the same sequence, so they intern to
            // one set. If "a?" has {3} and "ab" has {7}, the state reached by "ab" gets {3, 7},
            // while "ac" still reports {3}.
            std::sort(actions.begin(), actions.end());
            actions.erase(std::unique(actions.begin(), actions.end()), actions.end());
            out->slots.setStateType(out, c, static_cast<int32_t>(sets->base + intern(sets, actions) + 1));
        }
        for (auto &[label, to] : targets) {
            // A subset must have one spelling, sorted and without repeats. Otherwise the same
            // states reached in another order would count as a new subset.
            std::sort(to.begin(), to.end());
            to.erase(std::unique(to.begin(), to.end()), to.end());
            add_transition(out, c, label, subset(to));
        }
    }
    if (ok && out->slots.props != nullptr) {
        if (props *p = out->slots.props(out); p != nullptr) {
            p->deterministic = PROP_YES;
            if (p->dim > 0 && p->subsequential != nullptr)
                p->subsequential[0] = PROP_YES;
        }
    }
    if (!ok) {
        rm_fsobject(out);
        return nullptr;
    }
    return out;
}

namespace {

fso *expand_with_table(fso *f)
{
    unsigned char table[256];
    quest_char_table_mcat_matcher(table);
    return expand_quest_aut_mcat_matcher(f, table);
}

// The dictionary of a list file changed by transform and, with sets, determinised (merge as
// det_aut_mcat_matcher takes it): expanded "?" may have made it ambiguous. Null after an error.
fso *changed_dictionary(const std::string &list, uint32_t format, fso *(*transform)(fso *), local_action_sets *sets,
                        int merge)
{
    fso *dictionary = dictionary_of_list_fpat(list.c_str(), format);
    if (dictionary == nullptr)
        return nullptr;
    // The transform returns a separate automaton, so the dictionary is released whether or not the
    // copy succeeded.
    fso *changed = transform(dictionary);
    rm_fsobject(dictionary);
    if (changed == nullptr || sets == nullptr)
        return changed;
    fso *det = det_aut_mcat_matcher(changed, sets, merge);
    rm_fsobject(changed);
    return det;
}

bool write_lines(const std::string &path, const std::vector<std::string> &lines)
{
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path.c_str());
        return false;
    }
    bool ok = true;
    for (const std::string &line : lines)
        ok = ok && fprintf(out, "%s\n", line.c_str()) > 0;
    // The file is closed even after a failed write, and the result of fclose counts too, because
    // buffered output may fail only when it is flushed.
    return fclose(out) == 0 && ok;
}

}  // namespace

fpat *keyed_fpat_mcat_matcher(const std::string &base, const std::vector<std::pair<std::string, uint32_t>> &keys,
                              local_action_sets *merged)
{
    // The absence of local sets is what selects literal treatment, for both the transform and the
    // determinising below.
    const bool literal = merged == nullptr;
    std::vector<std::string> forward, backward;
    for (const auto &[key, set] : keys) {
        forward.push_back(key);
        std::string back(key.size() + 1, '\0');
        reverse_entry_fpat(back.data(), key.data(), key.size());
        // Drops the extra byte of the buffer before the number is appended. A zero byte left there
        // would end the line early in write_lines, which prints it as a C string, and the set
        // number would be lost.
        back.resize(key.size());
        backward.push_back(back + "," + std::to_string(set));
    }
    const std::string forward_list = base + ".m4.tmp", backward_list = base + ".m5.tmp";
    if (!write_lines(forward_list, forward) || !write_lines(backward_list, backward))
        return nullptr;
    fso *(*transform)(fso *) = literal ? space_normalize_fso_mcat_matcher : expand_with_table;
    // The forward list has no numbers, so this automaton only tells whether a key matches. It is
    // determinised without merging; the reversed one, built from the numbered list, tells which
    // set applies.
    fso *f = changed_dictionary(forward_list, DICT_WORD, transform, merged, 0);
    if (f == nullptr)
        return nullptr;
    gmnm_fso(f, 1, nullptr, nullptr, nullptr);
    fpat *fp = forward_matcher_of_dictionary_fpat(f, 0, 0);
    if (fp == nullptr)
        return nullptr;
    fso *r = changed_dictionary(backward_list, DICT_WORD_NUMBER, transform, merged, 1);
    fso *reversed = r != nullptr ? reversed_of_dictionary_fpat(r, 0, 0) : nullptr;
    if (reversed == nullptr) {
        rm_fpat(fp, 0);
        return nullptr;
    }
    reversed->count++;
    fp->reversed = reversed;
    return fp;
}

fpat *build_fpat_action_sets_mcat_matcher(mcat_action_counters *counters, const char *sorted_input)
{
    FILE *in = fopen(sorted_input, "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", sorted_input);
        return nullptr;
    }
    local_action_sets *sets = init_local_action_sets(*counters->next_set);
    d_string *line = init_d_string(1024);
    if (sets == nullptr || line == nullptr) {
        fclose(in);
        free_local_action_sets(sets);
        free_d_string(line);
        return nullptr;
    }
    // Groups of equal keys, in file order; each key's entry names its (shared) set.
    std::vector<std::pair<std::string, uint32_t>> keys;
    std::string key;
    std::vector<int32_t> actions;
    // Turns the collected lines of one key into an entry. It does nothing while no action has been
    // collected, which covers the call before the first key and the final call on an input without
    // usable lines.
    auto close_group = [&] {
        if (!actions.empty())
            keys.emplace_back(key, intern(sets, actions));
        actions.clear();
    };
    while (d_string_fgets(line, in) == 1) {
        const char *text = get_buff_d_string(line);
        const char *comma = strchr(text, ',');
        if (text[0] == '\0' || comma == nullptr || comma == text)
            continue;
        const std::string this_key(text, static_cast<size_t>(comma - text));
        // Only neighbouring lines are compared, so the input must be sorted by key for a key to
        // form a single group. The lines "ab,3", "ab,7", "cd,3", "cd,7" and "x,3" give the sets
        // {3, 7} and {3}, with "ab" and "cd" sharing the first.
        if (this_key != key || actions.empty()) {
            close_group();
            key = this_key;
        }
        actions.push_back(static_cast<int32_t>(atol(comma + 1)));
    }
    close_group();
    fclose(in);
    free_d_string(line);

    // Interning gave plain indexes; the key list needs set numbers, from which
    // det_aut_mcat_matcher subtracts the base again.
    for (auto &key : keys)
        key.second += sets->base;
    // An input without usable lines also gives null, with no error raised here and the rule set's
    // counters unchanged.
    fpat *fp = keys.empty() ? nullptr : keyed_fpat_mcat_matcher(sorted_input, keys, sets);
    if (fp != nullptr && !store_local_action_sets(sets, counters)) {
        rm_fpat(fp, 0);
        fp = nullptr;
    }
    free_local_action_sets(sets);
    return fp;
}
