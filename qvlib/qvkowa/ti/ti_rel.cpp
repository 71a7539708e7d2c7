/*
 * Keeps two side stores for a lattice, typed relations between items and label/item pairs recorded
 * under a key, and answers which spans a sequence of labels covers. Both stores are made on first
 * use by get_ti_rel and get_ti_rules, which also install the hooks through which the lattice
 * clears or frees them. Relations sit in parallel tables indexed by relation id, with per-item
 * lists of ids leading back to them. Pairs sit in one flat table reached through a hash and a slot
 * table. Span answers are memoized in the engine, so a repeated sequence skips the search.
 */
#include "qvkowa/ti/ti_rel.h"

#include <algorithm>
#include <vector>

#include "qvkowa/li/li_engine.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.ti.ti";
// Starting sizes for the flat tables, not limits: put and dl_tab_adapt_size grow them when an
// index passes the end.
constexpr uint32_t kRelRoom = 1000;
constexpr uint32_t kPairRoom = 5000;
constexpr uint32_t kSlotRoom = 100;
// Stands for "no item" in recorded pairs and in get_rel_info_ti, and for "no argument found yet"
// while record_pairs searches.
constexpr uint32_t kNone = 100000000;

// Appends at index, growing the table first; false without memory.
bool put(dl_tab *table, uint32_t index, int32_t value)
{
    if (index >= table->size && !dl_tab_adapt_size(table, index + 1))
        return false;
    return set_at_dl_tab(table, index, value) != nullptr;
}

void free_rel(ti_rel *r)
{
    free_dl_tab(r->rel_start);
    free_dl_tab(r->rel_end);
    free_dl_tab(r->rel_type);
    free_dl_tab(r->start_count);
    free_dl_tab(r->end_count);
    free_dl2_tab(r->start_rels);
    free_dl2_tab(r->end_rels);
    delete r;
}

// The lattice holds its stores behind untyped pointers, so these hooks cast back to the concrete
// type before passing the call on.
void clear_rel_hook(ti *lattice) { clear_ti_rel(static_cast<ti_rel *>(lattice->relations)); }
void reset_item_hook(ti *lattice, uint32_t item) { clear_item_ti_rel(static_cast<ti_rel *>(lattice->relations), item); }
void clear_rules_hook(ti *lattice) { clear_ti_rules(static_cast<ti_rules *>(lattice->rule_pairs)); }

const ti_rel *rel_of(const ti *lattice) { return static_cast<const ti_rel *>(lattice->relations); }

// Copies an item's relation ids into out and closes them with TI_REL_END, hence the room for n +
// 1. An item with relations 4 and 7 gives 4, 7, TI_REL_END and returns 2, so a caller can walk by
// count or up to the end mark.
uint32_t list_rels(dl_tab *out, uint32_t item, const dl_tab *counts, const dl2_tab *lists)
{
    uint32_t n = static_cast<uint32_t>(get_at_dl_tab(counts, item));
    if (!dl_tab_adapt_size(out, n + 1))
        return 0;
    for (uint32_t i = 0; i < n; ++i)
        set_at_dl_tab(out, i, get_at_dl2_tab(lists, item, i));
    set_at_dl_tab(out, n, static_cast<int32_t>(TI_REL_END));
    return n;
}

// The item's count is also the index of the next free cell in its list. The cell is written before
// the count goes up, so a failed write leaves the list as readers saw it.
bool append_rel(dl_tab *counts, dl2_tab *lists, uint32_t item, uint32_t relation)
{
    uint32_t n = static_cast<uint32_t>(get_at_dl_tab(counts, item));
    if (set_at_dl2_tab(lists, item, n, static_cast<int32_t>(relation)) == nullptr)
        return false;
    return put(counts, item, static_cast<int32_t>(n + 1));
}

}  // namespace

// ---------------------------------------------------------------- relations

ti_rel *init_ti_rel()
{
    auto *r = new (std::nothrow) ti_rel{};
    if (r == nullptr)
        return nullptr;
    r->rel_start = init_dl_tab(kRelRoom);
    r->rel_end = init_dl_tab(kRelRoom);
    r->rel_type = init_dl_tab(kRelRoom);
    r->start_count = init_dl_tab(kRelRoom);
    r->end_count = init_dl_tab(kRelRoom);
    r->start_rels = init_dl2_tab(kRelRoom);
    r->end_rels = init_dl2_tab(kRelRoom);
    if (!r->rel_start || !r->rel_end || !r->rel_type || !r->start_count || !r->end_count || !r->start_rels ||
        !r->end_rels) {
        free_rel(r);
        return nullptr;
    }
    return r;
}

// Acts only for the owner recorded in the store; a call with another owner changes nothing. While
// count is above 1 the call just gives up one share, and the tables are freed when count is 1 or
// less.
void rm_ti_rel(ti_rel *relations, uint32_t owner)
{
    if (relations == nullptr || relations->owner != owner)
        return;
    if (relations->count > 1) {
        --relations->count;
        return;
    }
    free_rel(relations);
}

// Resetting the per-item counts is enough to empty the lists, because readers take their length
// from the counts. The old list cells stay and are overwritten as new relations arrive, with ids
// starting again from 0.
void clear_ti_rel(ti_rel *relations)
{
    if (relations == nullptr)
        return;
    relations->nb_rels = 0;
    clear_dl_tab(relations->start_count);
    clear_dl_tab(relations->end_count);
}

// Empties both lists of one item but keeps the relation rows: get_rel_info_ti still answers for
// those ids, and the item at the other end still lists them. The size checks skip an item beyond
// the tables, which has no count to reset.
void clear_item_ti_rel(ti_rel *relations, uint32_t item)
{
    if (relations == nullptr)
        return;
    if (item < relations->start_count->size)
        set_at_dl_tab(relations->start_count, item, 0);
    if (item < relations->end_count->size)
        set_at_dl_tab(relations->end_count, item, 0);
}

// The store and its hooks are set together, so a lattice that never had a relation carries
// neither. Returns null when memory ran out, leaving the lattice unchanged so that a later call
// can try again.
ti_rel *get_ti_rel(ti *lattice)
{
    if (lattice->relations == nullptr) {
        ti_rel *r = init_ti_rel();
        if (r == nullptr)
            return nullptr;
        r->owner = static_cast<uint32_t>(lattice->owner);
        lattice->relations = r;
        lattice->clear_relations = clear_rel_hook;
        lattice->free_relations = detach_ti_rel;
        lattice->reset_item_relations = reset_item_hook;
    }
    return static_cast<ti_rel *>(lattice->relations);
}

// Also nulls the hooks, so none can run on a freed store; the next get_ti_rel then builds a new
// one.
void detach_ti_rel(ti *lattice)
{
    if (lattice->relations != nullptr)
        free_rel(static_cast<ti_rel *>(lattice->relations));
    lattice->relations = nullptr;
    lattice->clear_relations = nullptr;
    lattice->free_relations = nullptr;
    lattice->reset_item_relations = nullptr;
}

int add_rel_ti(ti *lattice, uint32_t type, uint32_t start, uint32_t end)
{
    // Only items the lattice handed out: a stray id (the none value) would size the per-item
    // tables by it, gigabytes for nothing.
    if (start >= lattice->nb_items || end >= lattice->nb_items)
        return 0;
    ti_rel *r = get_ti_rel(lattice);
    if (r == nullptr)
        return 0;
    // The new id is the current number of relations, and nb_rels goes up last. If writing one of
    // the three rows fails, the id has not been given out and the next call reuses it.
    uint32_t id = r->nb_rels;
    if (!put(r->rel_start, id, static_cast<int32_t>(start)) || !put(r->rel_end, id, static_cast<int32_t>(end)) ||
        !put(r->rel_type, id, static_cast<int32_t>(type)))
        return 0;
    if (!append_rel(r->start_count, r->start_rels, start, id) || !append_rel(r->end_count, r->end_rels, end, id))
        return 0;
    r->nb_rels = id + 1;
    return 1;
}

// An unknown id, or a lattice without relations, sets all three outputs to kNone and returns 0, so
// they never keep stale values.
int get_rel_info_ti(uint32_t *start, uint32_t *end, uint32_t *type, uint32_t relation, const ti *lattice)
{
    const ti_rel *r = rel_of(lattice);
    if (r == nullptr || relation >= r->nb_rels) {
        *start = *end = *type = kNone;
        return 0;
    }
    *start = static_cast<uint32_t>(get_at_dl_tab(r->rel_start, relation));
    *end = static_cast<uint32_t>(get_at_dl_tab(r->rel_end, relation));
    *type = static_cast<uint32_t>(get_at_dl_tab(r->rel_type, relation));
    return 1;
}

uint32_t get_rel_start_at_ti(dl_tab *out, uint32_t item, const ti *lattice)
{
    const ti_rel *r = rel_of(lattice);
    // A lattice without relations still gets the end mark, so a caller walking up to TI_REL_END
    // stops at once.
    if (r == nullptr) {
        put(out, 0, static_cast<int32_t>(TI_REL_END));
        return 0;
    }
    return list_rels(out, item, r->start_count, r->start_rels);
}

uint32_t get_rel_end_at_ti(dl_tab *out, uint32_t item, const ti *lattice)
{
    const ti_rel *r = rel_of(lattice);
    if (r == nullptr) {
        put(out, 0, static_cast<int32_t>(TI_REL_END));
        return 0;
    }
    return list_rels(out, item, r->end_count, r->end_rels);
}

// Removes the items from which relations lead to the given item, not the item itself unless it
// starts one of them. Having no relations counts as success.
int remove_rel_ti(ti *lattice, uint32_t item, li_engine *)
{
    const ti_rel *r = rel_of(lattice);
    if (r == nullptr)
        return 1;
    // Copied first: removing items never touches relations, but keeps the walk plain.
    uint32_t n = static_cast<uint32_t>(get_at_dl_tab(r->end_count, item));
    std::vector<uint32_t> starts;
    starts.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        starts.push_back(static_cast<uint32_t>(
            get_at_dl_tab(r->rel_start, static_cast<uint32_t>(get_at_dl2_tab(r->end_rels, item, i)))));
    for (uint32_t s : starts)
        remove_item_ti(lattice, s);
    return 1;
}

// The returned pointer is into out, so it is valid only until out is changed or destroyed.
const char *id_to_std_ti_tel_tp(std::string *out, uint32_t type)
{
    *out = type == TI_REL_PREDICATE_ARG ? "TI_REL_PREDICATE_ARG" : "UNKNOWN TYPE";
    return out->c_str();
}

// ---------------------------------------------------------------- rule pairs

ti_rules *init_ti_rules()
{
    auto *r = new (std::nothrow) ti_rules{};
    if (r == nullptr)
        return nullptr;
    r->keys = init_hash_long(11);
    r->pairs = init_dl_tab(kPairRoom);
    r->slots = init_dl_tab(kSlotRoom);
    if (!r->keys || !r->pairs || !r->slots) {
        free_ti_rules(r);
        return nullptr;
    }
    return r;
}

void free_ti_rules(ti_rules *rules)
{
    if (rules == nullptr)
        return;
    free_hash_long(rules->keys);
    free_dl_tab(rules->pairs);
    free_dl_tab(rules->slots);
    delete rules;
}

void rm_ti_rules(ti_rules *rules, uint32_t owner)
{
    if (rules == nullptr || rules->owner != owner)
        return;
    if (rules->count > 1) {
        --rules->count;
        return;
    }
    free_ti_rules(rules);
}

// The hash has to be emptied along with the lengths: a key left in it would point at a slot that
// is about to be reused for another key. The tables keep their size for the next round.
void clear_ti_rules(ti_rules *rules)
{
    if (rules == nullptr)
        return;
    clear_hash_long(rules->keys);
    rules->pairs_length = 0;
    rules->slots_length = 0;
}

// Same scheme as get_ti_rel, but with no per-item hook: resetting a single item does not touch the
// recorded pairs.
ti_rules *get_ti_rules(ti *lattice)
{
    if (lattice->rule_pairs == nullptr) {
        ti_rules *r = init_ti_rules();
        if (r == nullptr)
            return nullptr;
        r->owner = static_cast<uint32_t>(lattice->owner);
        lattice->rule_pairs = r;
        lattice->clear_rule_pairs = clear_rules_hook;
        lattice->free_rule_pairs = detach_ti_rules;
    }
    return static_cast<ti_rules *>(lattice->rule_pairs);
}

void detach_ti_rules(ti *lattice)
{
    free_ti_rules(static_cast<ti_rules *>(lattice->rule_pairs));
    lattice->rule_pairs = nullptr;
    lattice->clear_rule_pairs = nullptr;
    lattice->free_rule_pairs = nullptr;
}

// A slot is two cells, the key's number of pairs and the index in pairs where its run begins; the
// hash maps the key to the first cell. Pairs are two cells as well, label then item, so a run of n
// pairs takes 2 * n cells.
int add_lbl_item_id_pair_ti_rules(ti_rules *rules, uint32_t key, uint32_t label, uint32_t item)
{
    uint32_t slot = get_info_hash_long(static_cast<int32_t>(key), rules->keys);
    auto place = static_cast<uint32_t>(rules->pairs_length);
    // Room is taken before the key is registered, so running out of memory cannot leave a new key
    // whose slot has no pair.
    if (!dl_tab_adapt_size(rules->pairs, place + 2))
        return 0;
    if (slot == QV_NONE) {
        slot = static_cast<uint32_t>(rules->slots_length);
        if (!dl_tab_adapt_size(rules->slots, slot + 2))
            return 0;
        set_at_dl_tab(rules->slots, slot, 1);
        set_at_dl_tab(rules->slots, slot + 1, static_cast<int32_t>(place));
        rules->slots_length += 2;
        add_elt_hash_long(rules->keys, static_cast<int32_t>(key), slot);
    } else {
        // A key met again after another key's pairs: its run moves to the end of the store,
        // so a slot's pairs stay together instead of reading the other key's.
        auto n = static_cast<uint32_t>(get_at_dl_tab(rules->slots, slot));
        auto first = static_cast<uint32_t>(get_at_dl_tab(rules->slots, slot + 1));
        // The run can grow in place only if it ends where the store ends. Say key A has 2 pairs in
        // cells 0 to 3 and key B one in 4 and 5: a third pair for A finds 0 + 4 != 6, copies the
        // run to cells 6 to 9 and writes the new pair at 10 and 11. Cells 0 to 3 then belong to no
        // slot until the store is cleared.
        if (first + 2 * n != place) {
            if (!dl_tab_adapt_size(rules->pairs, place + 2 * n + 2))
                return 0;
            for (uint32_t i = 0; i < 2 * n; ++i)
                set_at_dl_tab(rules->pairs, place + i, get_at_dl_tab(rules->pairs, first + i));
            set_at_dl_tab(rules->slots, slot + 1, static_cast<int32_t>(place));
            place += 2 * n;
            rules->pairs_length += static_cast<int32_t>(2 * n);
        }
        add_at_dl_tab(rules->slots, slot, 1);
    }
    set_at_dl_tab(rules->pairs, place, static_cast<int32_t>(label));
    set_at_dl_tab(rules->pairs, place + 1, static_cast<int32_t>(item));
    rules->pairs_length += 2;
    return 1;
}

// The pointer leads into the store itself, with label and item alternating, and the result counts
// pairs, so 2 * result values may be read. Use it before adding more pairs: an addition may grow
// the table or move the key's run. An unknown key gives null and 0.
uint32_t get_pairs_ti_rules(const int32_t **pairs, const ti_rules *rules, uint32_t key)
{
    *pairs = nullptr;
    if (rules == nullptr)
        return 0;
    uint32_t slot = get_info_hash_long(static_cast<int32_t>(key), rules->keys);
    if (slot == QV_NONE)
        return 0;
    *pairs = get_pointer_dl_tab(rules->pairs) + get_at_dl_tab(rules->slots, slot + 1);
    return static_cast<uint32_t>(get_at_dl_tab(rules->slots, slot));
}

namespace {

// The pairs of one made item. length_of(k) and label_at(k, j) give the expected argument
// label sequences, nb_expected of them.
template <typename Length, typename Label>
int record_pairs(ti *lattice, uint32_t key, uint32_t nb_args, const uint32_t *starts, const uint32_t *lengths,
                 const uint32_t *items, uint32_t nb_expected, Length length_of, Label label_at)
{
    // Each argument needs an expected sequence of its own to be matched with, so fewer sequences
    // than arguments is raised as an error before anything is recorded. Zero sequences is a
    // separate case, handled below.
    if (nb_expected > 0 && nb_expected < nb_args) {
        QV_RAISE_AT(kModule, __LINE__, "add_lbl_item_id_pairs_ti_rules", "invalid matched arguments");
        return 1;
    }
    ti_rules *rules = get_ti_rules(lattice);
    if (rules == nullptr)
        return 0;
    // With nothing expected, the items are recorded in argument order under their own labels, and
    // ids the lattice does not know are skipped.
    if (nb_expected == 0) {
        for (uint32_t a = 0; a < nb_args; ++a)
            for (uint32_t j = 0; j < lengths[a]; ++j) {
                const ti_item *item = get_item_at_ti(lattice, items[starts[a] + j]);
                if (item != nullptr && !add_lbl_item_id_pair_ti_rules(rules, key, item->label, item->id))
                    return 0;
            }
        return 1;
    }
    // Each expected sequence takes the first unused argument with the same length and labels. With
    // expected (5) and (7, 8) and arguments (7, 8) and (5), the first sequence takes the second
    // argument and the other takes the first. Marking arguments as used makes two equal sequences
    // take two different arguments.
    std::vector<uint8_t> used(nb_args, 0);
    for (uint32_t k = 0; k < nb_expected; ++k) {
        uint32_t n = length_of(k);
        uint32_t found = kNone;
        for (uint32_t a = 0; a < nb_args && found == kNone; ++a) {
            if (used[a] || lengths[a] != n)
                continue;
            bool fits = true;
            for (uint32_t j = 0; j < n && fits; ++j) {
                const ti_item *item = get_item_at_ti(lattice, items[starts[a] + j]);
                fits = item != nullptr && item->label == label_at(k, j);
            }
            if (fits)
                found = a;
        }
        if (found != kNone)
            used[found] = 1;
        // Pairs follow the expected order, not the argument order. An unmatched sequence still
        // records its labels, with kNone as item, so the number of pairs and their positions
        // depend only on what was expected.
        for (uint32_t j = 0; j < n; ++j) {
            uint32_t item = found == kNone ? kNone : items[starts[found] + j];
            if (!add_lbl_item_id_pair_ti_rules(rules, key, label_at(k, j), item))
                return 0;
        }
    }
    return 1;
}

}  // namespace

int add_lbl_item_id_pairs_expected_ti_rules(ti *lattice, uint32_t key, uint32_t nb_args, const uint32_t *starts,
                                            const uint32_t *lengths, const uint32_t *items, uint32_t nb_expected,
                                            const uint32_t *expected_lengths, const uint32_t *expected_labels)
{
    // The expected labels lie end to end in one array, and first holds where each sequence begins:
    // lengths 2, 1, 3 give 0, 2, 3. With nb_expected 0 neither expected array is read, so both may
    // be null.
    std::vector<uint32_t> first(nb_expected);
    for (uint32_t k = 1; k < nb_expected; ++k)
        first[k] = first[k - 1] + expected_lengths[k - 1];
    return record_pairs(
        lattice, key, nb_args, starts, lengths, items, nb_expected, [&](uint32_t k) { return expected_lengths[k]; },
        [&](uint32_t k, uint32_t j) { return expected_labels[first[k] + j]; });
}

// Takes the expected sequences from the engine; without an engine, or with either array unset, the
// items are recorded just as they were matched.
int add_lbl_item_id_pairs_ti_rules(ti *lattice, uint32_t key, uint32_t nb_args, const uint32_t *starts,
                                   const uint32_t *lengths, const uint32_t *items, li_engine *engine)
{
    if (engine == nullptr || engine->expected_lengths == nullptr || engine->expected_labels == nullptr)
        return add_lbl_item_id_pairs_expected_ti_rules(lattice, key, nb_args, starts, lengths, items, 0, nullptr,
                                                       nullptr);
    return add_lbl_item_id_pairs_expected_ti_rules(lattice, key, nb_args, starts, lengths, items,
                                                   engine->nb_expected, engine->expected_lengths,
                                                   engine->expected_labels);
}

// ---------------------------------------------------------------- label sequences

uint32_t get_all_seq_pos_labels_ti(dl_tab *out, uint32_t n, const uint32_t *labels, ti *lattice, li_engine *engine)
{
    if (n == 0)
        return 0;
    // The "#" after each label keeps sequences apart: labels 1, 23 give "1#23#" and labels 12, 3
    // give "12#3#", which would both be "123" without it.
    std::string key;
    for (uint32_t m = 0; m < n; ++m)
        key += std::to_string(labels[m]) + "#";
    uint32_t index = get_info_hash_string(key.c_str(), engine->label_seq);
    if (index != QV_NONE) {
        // A stored answer is its number of values followed by the values, and label_seq_starts
        // gives the cell holding that number.
        auto place = static_cast<uint32_t>(get_at_dl_tab(engine->label_seq_starts, index));
        auto count = static_cast<uint32_t>(get_at_dl_tab(engine->label_seq_spans, place));
        if (!dl_tab_adapt_size(out, count))
            return 0;
        for (uint32_t i = 0; i < count; ++i)
            set_at_dl_tab(out, i, get_at_dl_tab(engine->label_seq_spans, place + 1 + i));
        return count;
    }
    // For each item with the first label, ends holds the positions where a chain from it can stop
    // so far. Each step looks at the items listed at those positions and keeps the ends of those
    // with the next label. An item from 0 to 1, followed at 1 by matching items ending at 2 and 3,
    // yields the spans 0, 2 and 0, 3. An empty set ends the walk early and adds no span.
    std::vector<uint32_t> spans, ends, next;
    if (labels[0] < lattice->label_items.size())
        for (uint32_t x : lattice->label_items[labels[0]]) {
            const ti_item *first = get_item_at_ti(lattice, x);
            ends.assign(1, first->end);
            for (uint32_t m = 1; m < n && !ends.empty(); ++m) {
                next.clear();
                for (uint32_t e : ends)
                    if (e < lattice->position_items.size())
                        for (uint32_t y : lattice->position_items[e]) {
                            const ti_item *item = get_item_at_ti(lattice, y);
                            // An end set holds each end once: two paths meeting at one end
                            // would otherwise double every later step (2^n ends over plain words).
                            if (item->label == labels[m] &&
                                std::find(next.begin(), next.end(), item->end) == next.end())
                                next.push_back(item->end);
                        }
                ends.swap(next);
            }
            for (uint32_t e : ends) {
                spans.push_back(first->start);
                spans.push_back(e);
            }
        }
    auto count = static_cast<uint32_t>(spans.size());
    uint32_t place = engine->nb_label_seq_items;
    index = engine->nb_label_seq;
    // Writing to place + count, the last cell this answer needs, grows the table once for the
    // whole answer. Both growths come before the hash and the counters change, so a failure leaves
    // the memo without a half-written entry.
    if (!dl_tab_adapt_size(out, count) || !put(engine->label_seq_spans, place + count, 0) ||
        !put(engine->label_seq_starts, index, static_cast<int32_t>(place)))
        return 0;
    set_at_dl_tab(engine->label_seq_spans, place, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        set_at_dl_tab(engine->label_seq_spans, place + 1 + i, static_cast<int32_t>(spans[i]));
        set_at_dl_tab(out, i, static_cast<int32_t>(spans[i]));
    }
    add_elt_hash_string(engine->label_seq, key.c_str(), index);
    engine->nb_label_seq = index + 1;
    // The next answer begins after the number and its values: with place 0 and 4 values, at cell
    // 5.
    engine->nb_label_seq_items = place + 1 + count;
    return count;
}
