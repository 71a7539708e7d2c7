// The dense table of a one-band automaton and the walk over it. Classes are found by
// refining one partition of the bytes state by state with the labels that state reads, so
// a build costs the transitions and the table, never states × 256 comparisons.
#include "qvfs/algo/fso_byte_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

// Kinds whose states are all there before a walk: the lazy ones add states as they are read.
bool has_fixed_states(const fso *f)
{
    return f->type == FSO_AT_L13 || f->type == FSO_AT_DIR_13 || f->type == FSO_AT_L44;
}

struct labelled {
    uint32_t label;
    uint32_t target;
};

// Kinds whose search for a label returns the first transition of the state's list so
// labelled: their list order alone gives the walk's choice.
bool searches_in_list_order(const fso *f) { return f->type == FSO_AT_L13 || f->type == FSO_AT_L44; }

// s's byte labels, each with the target the walk over the slots takes on it (the first
// transition so labelled), in first-seen order.
void byte_moves(std::vector<labelled> &out, fso *f, void *t, uint32_t s)
{
    out.clear();
    uint64_t seen[4] = {0, 0, 0, 0};
    for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x)) {
        const uint32_t l = f->slots.labelX(f, x, 0);
        if (l > 255 || (seen[l >> 6] >> (l & 63) & 1) != 0)
            continue;
        seen[l >> 6] |= uint64_t{1} << (l & 63);
        out.push_back({l, f->slots.arrStateX(f, x)});
    }
    if (searches_in_list_order(f) || f->slots.firstTransLetX == nullptr)
        return;
    // Another kind is asked through its own search, which may pick another of two
    // transitions with one label.
    for (labelled &m : out) {
        void *x = f->slots.firstTransLetX(f, t, s, m.label, 0);
        m.target = x != nullptr ? f->slots.arrStateX(f, x) : QV_NONE;
    }
}

// The (class, target) pairs of one state, each with the class it becomes: open addressing
// over four times the most pairs a state has, stamped so that no state clears it.
struct split_table {
    struct entry {
        uint32_t stamp;
        uint32_t old_class;
        uint32_t target;
        uint32_t new_class;
    };
    entry entries[1024] = {};
    uint32_t stamp = 0;
};

// Refines classes (ids growing, renumbered now and then) so that the bytes of one class reach the
// same target from s. Bytes s does not read keep their class; each (class, target) of the
// others becomes a class of its own.
void refine_classes(uint32_t classes[256], uint32_t &next_id, const std::vector<labelled> &moves, split_table &split)
{
    split.stamp++;
    for (const labelled &m : moves) {
        const uint32_t old_class = classes[m.label];
        uint32_t at = (old_class * 0x9E3779B1u ^ m.target * 0x85EBCA77u) >> 22;
        for (;; at = (at + 1) & 1023) {
            split_table::entry &e = split.entries[at];
            if (e.stamp != split.stamp) {
                e = {split.stamp, old_class, m.target, ++next_id};
                break;
            }
            if (e.old_class == old_class && e.target == m.target)
                break;
        }
        classes[m.label] = split.entries[at].new_class;
    }
}

// Renumbers the classes from 0 in byte order, keeping the partition; the number of classes.
// Each state may add up to 256 ids, so a build renumbers whenever they pass a bound: its
// scratch then stays small whatever the automaton's size.
uint32_t compact_classes(uint32_t classes[256], uint32_t next_id, std::vector<uint32_t> &map)
{
    map.assign(size_t{next_id} + 1, QV_NONE);
    uint32_t n = 0;
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t &id = map[classes[b]];
        if (id == QV_NONE)
            id = n++;
        classes[b] = id;
    }
    return n;
}

constexpr uint32_t CLASS_IDS_BEFORE_COMPACTION = 1u << 16;

// f's table; null with *refused set when f cannot have one, null alone when memory ran out.
fso_byte_table *build_table(fso *f, bool *refused)
{
    *refused = f == nullptr || f->nb_states == 0 || !has_fixed_states(f) || f->slots.getTransX == nullptr ||
               f->slots.firstTransX == nullptr || f->slots.stateType == nullptr ||
               2 * uint64_t{f->nb_states} > FSO_BYTE_TABLE_MAX_CELLS;
    if (*refused)
        return nullptr;
    fso_trans_iterator t(f);
    if (!t.ok())
        return nullptr;
    std::vector<labelled> moves;
    auto split = std::make_unique<split_table>();
    uint32_t classes[256] = {};
    uint32_t next_id = 0;
    std::vector<uint32_t> map;
    for (uint32_t s = 0; s < f->nb_states; s++) {
        byte_moves(moves, f, t.get(), s);
        refine_classes(classes, next_id, moves, *split);
        if (next_id > CLASS_IDS_BEFORE_COMPACTION)
            next_id = compact_classes(classes, next_id, map) - 1;
    }
    const uint32_t nb_classes = compact_classes(classes, next_id, map);
    uint8_t class_of[256];
    for (uint32_t b = 0; b < 256; b++)
        class_of[b] = static_cast<uint8_t>(classes[b]);
    const uint64_t stride = uint64_t{nb_classes} + 1;
    const uint64_t nb_cells = stride * f->nb_states;
    if (nb_cells > FSO_BYTE_TABLE_MAX_CELLS) {
        *refused = true;
        return nullptr;
    }
    auto *table = static_cast<fso_byte_table *>(qv_alloc0(sizeof(fso_byte_table)));
    if (table == nullptr)
        return nullptr;
    table->cells = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * nb_cells));
    if (table->cells == nullptr) {
        qv_free(table);
        return nullptr;
    }
    table->nb_states = f->nb_states;
    table->nb_classes = nb_classes;
    std::memcpy(table->class_of, class_of, sizeof class_of);
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    table->start_anchor = p != nullptr && p->start_anchor != 0 ? 1 : 0;
    table->end_anchor = p != nullptr && p->end_anchor != 0 ? 1 : 0;
    for (uint32_t s = 0; s < f->nb_states; s++) {
        uint32_t *row = table->cells + stride * s;
        row[0] = static_cast<uint32_t>(f->slots.stateType(f, s));
        std::fill(row + 1, row + stride, FSO_BYTE_TABLE_DEAD);
        byte_moves(moves, f, t.get(), s);
        for (const labelled &m : moves)
            if (m.target < f->nb_states)
                row[1 + class_of[m.label]] = static_cast<uint32_t>(stride * m.target);
    }
    return table;
}

}  // namespace

fso_byte_table *init_fso_byte_table(fso *f)
{
    bool refused = false;
    try {
        return build_table(f, &refused);
    } catch (const std::bad_alloc &) {
        return nullptr;   // the scratch of the build: nothing of it is kept
    }
}

void free_fso_byte_table(fso_byte_table *table)
{
    if (table == nullptr)
        return;
    qv_free(table->cells);
    qv_free(table);
}

fso_byte_tables *init_fso_byte_tables() { return static_cast<fso_byte_tables *>(qv_alloc0(sizeof(fso_byte_tables))); }

void rm_fso_byte_tables(fso_byte_tables *cache, int32_t owner)
{
    if (cache == nullptr || cache->owner != owner)
        return;
    for (fso_byte_tables_slot &slot : cache->slots)
        free_fso_byte_table(slot.table);
    qv_free(cache);
}

const fso_byte_table *get_fso_byte_tables(fso_byte_tables *cache, fso *f)
{
    if (cache == nullptr || f == nullptr)
        return nullptr;
    cache->clock++;
    fso_byte_tables_slot *oldest = &cache->slots[0];
    for (fso_byte_tables_slot &slot : cache->slots) {
        if (slot.f == f && slot.serial == f->serial && slot.nb_states == f->nb_states &&
            slot.nb_transitions == f->nb_transitions) {
            slot.used = cache->clock;
            return slot.table;
        }
        if (slot.f == nullptr || slot.used < oldest->used)
            oldest = &slot;
        if (slot.f == nullptr)
            break;
    }
    bool refused = false;
    fso_byte_table *table = nullptr;
    try {
        table = build_table(f, &refused);
    } catch (const std::bad_alloc &) {
    }
    // A refusal is kept (an automaton that can have no table is not tried every call); a
    // build that ran out of memory is tried again next time.
    if (table == nullptr && !refused)
        return nullptr;
    free_fso_byte_table(oldest->table);
    *oldest = {f, f->serial, f->nb_states, f->nb_transitions, cache->clock, table};
    return table;
}

uint32_t match_string_fso_byte_table(dl_tab *positions, dl_tab *values, const char *text,
                                     const fso_byte_table *table, uint32_t mode, bool lower)
{
    if (table == nullptr || text == nullptr || mode > MATCH_SHORTEST)
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    const uint64_t len = std::strlen(text);
    if (len == 0)
        return 0;
    // Lower-casing folds into the classes once per call, never per byte.
    uint8_t lowered[256];
    const uint8_t *class_of = table->class_of;
    if (lower) {
        for (uint32_t b = 0; b < 256; b++)
            lowered[b] = table->class_of[static_cast<unsigned char>(tolower(static_cast<int>(b)))];
        class_of = lowered;
    }
    const uint8_t start_class = table->class_of[2];
    const uint8_t end_class = table->class_of[3];
    const uint64_t off = table->start_anchor;
    const uint64_t n = len + off + table->end_anchor;
    const uint32_t *cells = table->cells;
    uint32_t count = 0;
    // Caller coordinates as the slot walk gives them: a match's start, and its last byte
    // when the next letter is at k (start - 1 when only anchors were read).
    auto start_of = [off](uint64_t i) { return i > off ? static_cast<int64_t>(i - off) : int64_t{0}; };
    auto last_of = [off, len, &start_of](uint64_t i, uint64_t k) {
        const int64_t last =
            std::min(static_cast<int64_t>(k) - 1 - static_cast<int64_t>(off), static_cast<int64_t>(len) - 1);
        return std::max(last, start_of(i) - 1);
    };
    auto add = [&](int64_t start, int64_t end, int32_t value) {
        if (positions != nullptr &&
            (set_at_dl_tab(positions, 2 * count, static_cast<int32_t>(start)) == nullptr ||
             set_at_dl_tab(positions, 2 * count + 1, static_cast<int32_t>(end)) == nullptr))
            return false;
        if (values != nullptr && set_at_dl_tab(values, count, value) == nullptr)
            return false;
        count++;
        return true;
    };
    for (uint64_t i = 0; i < n; i++) {
        uint32_t row = 0;
        bool have_best = false;
        int64_t best_end = 0;
        int32_t best_value = 0;
        for (uint64_t k = i; k < n;) {
            const uint8_t c = k < off ? start_class : k - off < len ? class_of[bytes[k - off]] : end_class;
            const uint32_t next = cells[row + 1 + c];
            if (next == FSO_BYTE_TABLE_DEAD)
                break;
            row = next;
            k++;
            const auto v = static_cast<int32_t>(cells[row]);
            if (v == 0)
                continue;
            if (mode == MATCH_LONGEST) {
                have_best = true;
                best_end = last_of(i, k);
                best_value = v;
                continue;
            }
            if (!add(start_of(i), last_of(i, k), v))
                return count;
            if (mode == MATCH_SHORTEST)
                break;
        }
        if (have_best && !add(start_of(i), best_end, best_value))
            return count;
    }
    return count;
}
