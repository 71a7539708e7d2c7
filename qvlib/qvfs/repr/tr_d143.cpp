// The direct-access transducer: marker choice, first-fit packing of the rows, word-number
// lookups, the file form and the memory image. Every reader (stream and image) checks that
// each transition slot names a base whose 256 slots lie inside the table, so lookups check
// nothing beyond the check bytes.
#include "qvfs/repr/tr_d143.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "qvfs/core/dir_placement.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_checks.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// The lower end of this window goes to first_fit as the start of its search. When a state lands
// above the upper end, both ends move by one step: a base of 2001 turns 0 to 2000 into 300 to
// 2300. Gaps below the new lower end are given up for later states, which costs some slots but
// keeps searches short.
constexpr uint32_t kSearchWindow = 2000;   // first end of the window of candidate bases
constexpr uint32_t kSearchStep = 300;      // what both ends of the window move by
constexpr char kCorrupt[] = "Corrupt TR_D143 transducer: %s\n";
constexpr char kNoMarker[] = "The input automaton should have at least one ASCII character not used.\n";
constexpr char kNoMarkerNumbering[] = "The input FSOBJECT must have at least one unused ASCII character.\n";

// A filled record has one target table, and which pointer is set tells the width. Code that reads
// a target has to make this choice first, as app_trans does once for a whole string.
inline uint32_t target_at(const tr_d143 *tr, uint32_t slot)
{
    return tr->targets32 != nullptr ? tr->targets32[slot] : tr->targets16[slot];
}

// All ones in the width of the table, so the value depends on which table is set. It marks an
// empty slot just where the free letter is also a letter in use; otherwise the check byte is
// enough.
inline uint32_t empty_target(const tr_d143 *tr)
{
    return tr->targets32 != nullptr ? 0xFFFFFFFFu : 0xFFFFu;
}

// Whether the slot, whose check byte is letter, holds a transition on that letter: always
// for a letter that is no marker; for a marker only when it is also a letter in use and the
// slot is not the marker's (see the header).
inline bool transition_slot(const tr_d143 *tr, uint32_t slot, uint8_t letter)
{
    if (letter == tr->free_letter)
        return (tr->marks & TR_D143_FREE_IN_USE) != 0 && target_at(tr, slot) != empty_target(tr);
    if (letter == tr->final_letter)
        return (tr->marks & TR_D143_FINAL_IN_USE) != 0 && tr->output[slot] != TR_D143_FINAL_OUTPUT;
    return true;
}

// The check byte alone does not settle it. When the final letter is also a letter in use, a
// transition on it sits in this same slot, and the output TR_D143_FINAL_OUTPUT tells the two
// apart. The row of base must lie inside the table: the slot is read unchecked.
inline bool is_final(const tr_d143 *tr, uint32_t base)
{
    const uint32_t slot = base + tr->final_letter;
    return tr->check[slot] == tr->final_letter && !transition_slot(tr, slot, tr->final_letter);
}

// Null when every transition slot names a base whose row fits, the markers differ and no
// more states than bases are claimed; else what is wrong.
const char *table_fault(const tr_d143 *tr, char *detail, size_t size)
{
    if (tr->len == 0 && tr->nb_states == 0)
        return nullptr;   // an empty record: lookups find no state
    if (tr->len < TR_D143_ROW) {
        snprintf(detail, size, "%u slots, fewer than one row", tr->len);
        return detail;
    }
    if (tr->free_letter == tr->final_letter || tr->marks > (TR_D143_FREE_IN_USE | TR_D143_FINAL_IN_USE)) {
        snprintf(detail, size, "markers %u and %u with marks %u", tr->free_letter, tr->final_letter, tr->marks);
        return detail;
    }
    // With 300 slots and rows of 256 the last base is 44, whose row ends at slot 299. States have
    // distinct bases, so at most 45 fit here. The subtraction cannot wrap, as shorter tables were
    // refused above.
    const uint32_t last_base = tr->len - TR_D143_ROW;
    if (tr->nb_states > last_base + 1) {
        snprintf(detail, size, "%u states in %u slots", tr->nb_states, tr->len);
        return detail;
    }
    // Final slots are passed over because their target word holds a state type, which may exceed
    // any base. Empty slots are passed over too, as their target leads nowhere.
    for (uint32_t slot = 0; slot < tr->len; slot++)
        if (transition_slot(tr, slot, tr->check[slot]) && target_at(tr, slot) > last_base) {
            snprintf(detail, size, "target %u at slot %u past the %u slots", target_at(tr, slot), slot, tr->len);
            return detail;
        }
    return nullptr;
}

// The free and final letters: two bytes no transition uses when there are two. Otherwise
// the one unused byte (if any) marks terminal states and a letter in use fills empty slots;
// with none, the final letter is one that no terminal state uses and no transition carries
// the final-slot output on. False after the error when no letter qualifies.
bool choose_markers(const tr_d143_rows *rows, tr_d143 *tr, const char *no_marker)
{
    bool used[TR_D143_ROW] = {}, unfit_final[TR_D143_ROW] = {};
    for (uint32_t s = 0; s < rows->nb_states; s++)
        for (uint32_t t = rows->starts[s]; t < rows->starts[s + 1]; t++) {
            const uint8_t l = rows->labels[t];
            used[l] = true;
            // A final state with a transition on l would need the slot at base + l twice, for its
            // type and for the transition. A transition that outputs TR_D143_FINAL_OUTPUT would be
            // taken for a final slot. Either rules l out as final letter, though not as free
            // letter.
            if (rows->types[s] != 0 || rows->outputs[t] == TR_D143_FINAL_OUTPUT)
                unfit_final[l] = true;
        }
    std::vector<uint8_t> unused;
    for (uint32_t l = 0; l < TR_D143_ROW; l++)
        if (!used[l])
            unused.push_back(static_cast<uint8_t>(l));
    tr->marks = 0;
    // The two lowest unused bytes are taken: with labels a to z only, 0 becomes the free letter
    // and 1 the final letter. The marks stay 0, so a check byte equal to a marker never means a
    // transition.
    if (unused.size() >= 2) {
        tr->free_letter = unused[0];
        tr->final_letter = unused[1];
        return true;
    }
    if (unused.size() == 1) {
        tr->final_letter = unused[0];
    } else {
        uint32_t l = 0;
        while (l < TR_D143_ROW && unfit_final[l])
            l++;
        if (l == TR_D143_ROW) {
            QV_RAISE(QV_ERR_ERROR, "%s", no_marker);
            return false;
        }
        tr->final_letter = static_cast<uint8_t>(l);
        tr->marks |= TR_D143_FINAL_IN_USE;
    }
    // At most one byte was unused, and it became the final letter, so the byte picked here does
    // carry transitions. The mark makes transition_slot look at the target to tell those from
    // empty slots. Any byte other than the final letter would do.
    tr->free_letter = tr->final_letter == 0 ? 1 : 0;
    tr->marks |= TR_D143_FREE_IN_USE;
    return true;
}

// The zeroed record has count 0, owner 0 and no tables, so rm_tr_d143(tr, 0) can release it at any
// stage of being filled.
tr_d143 *new_record()
{
    return static_cast<tr_d143 *>(qv_alloc0(sizeof(tr_d143)));   // null: the allocator reported it
}

void free_record(tr_d143 *tr)
{
    if (tr->owner != -1) {
        free_props(tr->props);
        qv_free(tr->check);
        qv_free(tr->output);
        qv_free(tr->targets32);
        qv_free(tr->targets16);
        qv_free(tr);
        return;
    }
    // Owner -1: the tables lie in a mapped image; only the relocated records are ours.
    if (!tr->in_region) {
        rm_client_shmem_props(tr->props);
        qv_free(tr);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

tr_d143 *init_tr_d143()
{
    tr_d143 *tr = new_record();
    if (tr == nullptr)
        return nullptr;
    tr->props = init_props(2);
    if (tr->props == nullptr) {
        qv_free(tr);
        return nullptr;
    }
    return tr;
}

void rm_tr_d143(tr_d143 *tr, int32_t owner)
{
    // A record over a mapped image (owner -1) answers every owner: it belongs to its mapping.
    if (tr == nullptr || (tr->owner != owner && tr->owner != -1))
        return;
    // A new record has count 0, so counts 0 and 1 both mean that the last use is given back.
    if (tr->count < 2)
        free_record(tr);
    else
        tr->count--;
}

// ---------------------------------------------------------------------------------------
// Compilation.

namespace {

// Places each state's row at a base of its own in one shared table. Transition l of a state at
// base b goes to slot b + l with l as its check byte. As bases are distinct, a check byte names
// its owner: with bases 10 and 12, slot 15 holding letter 5 belongs to base 10, and looking up
// letter 3 from base 12 finds 5 there and fails.
tr_d143 *pack(const tr_d143_rows *rows, const struct props *source_props, dl_tab *bases, int wide,
              const char *no_marker)
{
    if (QV_FAILED(rows != nullptr))
        return nullptr;
    const uint32_t n = rows->nb_states;
    // starts has one entry more than there are states, and its last entry is the transition count.
    // It is not read when there are no states.
    const uint32_t nb_trans = n == 0 ? 0 : rows->starts[n];
    bool wide_types = false;
    // A final state's type is stored in a target word, so one type above 0xFFFF forces the 32-bit
    // table for the whole transducer.
    for (uint32_t s = 0; s < n; s++)
        wide_types |= rows->types[s] > 0xFFFFu;
    // Checked before anything is allocated, because the fill below uses targets as indexes into
    // base.
    for (uint32_t t = 0; t < nb_trans; t++)
        if (rows->targets[t] >= n) {
            QV_RAISE(QV_ERR_ERROR, "Transition to state %u of a transducer of %u states\n", rows->targets[t], n);
            return nullptr;
        }

    tr_d143 *tr = init_tr_d143();
    if (tr == nullptr)
        return nullptr;
    if (source_props != nullptr)
        cp_props(tr->props, source_props);
    if (!choose_markers(rows, tr, no_marker)) {
        rm_tr_d143(tr, 0);
        return nullptr;
    }
    const uint8_t final_letter = tr->final_letter;

    std::vector<uint32_t> base(n);
    bit_row occupied, used_bases;
    uint64_t lower = 0, window_end = kSearchWindow, largest = 0;
    std::vector<uint8_t> slots;   // the slots a state needs, relative to its base
    // State 0 has to be placed first, while both bit rows are empty and the lower end is 0:
    // app_trans starts at base 0 and takes that for the initial state.
    for (uint32_t s = 0; s < n; s++) {
        slots.clear();
        for (uint32_t t = rows->starts[s]; t < rows->starts[s + 1]; t++)
            slots.push_back(rows->labels[t]);
        // This cannot raise a false duplicate below: choose_markers picks a final letter that no
        // final state has a transition on.
        if (rows->types[s] != 0)
            slots.push_back(final_letter);
        // Sorting brings equal letters together, which is what adjacent_find needs. Two
        // transitions on one letter would claim the same slot, and the second would overwrite the
        // first.
        std::sort(slots.begin(), slots.end());
        if (std::adjacent_find(slots.begin(), slots.end()) != slots.end()) {
            QV_RAISE(QV_ERR_ERROR, "The transducer has two transitions on letter %u at state %u\n",
                     *std::adjacent_find(slots.begin(), slots.end()), s);
            rm_tr_d143(tr, 0);
            return nullptr;
        }
        const uint64_t j = first_fit(occupied, used_bases, lower, slots);
        base[s] = static_cast<uint32_t>(j);
        // The base is reserved even if the state needs no slot. Two states at one base would pass
        // each other's check bytes, so each would seem to have the transitions of both, even with
        // disjoint letters.
        used_bases.set(j);
        for (uint8_t x : slots)
            occupied.set(j + x);
        largest = std::max(largest, j);
        // The window moves at most one step per state, however far j lies beyond its end.
        if (j > window_end) {
            window_end += kSearchStep;
            lower += kSearchStep;
        }
    }
    // A base must stay below the empty-slot target of its width.
    if (n > 0 && largest + TR_D143_ROW >= UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "The transducer is too large for TR_D143\n");
        rm_tr_d143(tr, 0);
        return nullptr;
    }
    // The table runs to the end of the last row, not to the last filled slot: a largest base of 44
    // gives 300 slots. Any byte added to any base therefore stays inside, and app_trans needs no
    // bounds test.
    tr->len = n == 0 ? 0 : static_cast<uint32_t>(largest + TR_D143_ROW);
    if (n > 0) {
        // The check bytes are filled whole by the memset below, so they are not zeroed here. The
        // other tables are, since slots that no state claims are not all written later.
        tr->check = static_cast<uint8_t *>(qv_alloc(tr->len));
        tr->output = static_cast<uint32_t *>(qv_alloc0(uint64_t{tr->len} * 4));
        if (wide != 0 || wide_types || tr->len > TR_D143_NARROW_MAX)
            tr->targets32 = static_cast<uint32_t *>(qv_alloc0(uint64_t{tr->len} * 4));
        else
            tr->targets16 = static_cast<uint16_t *>(qv_alloc0(uint64_t{tr->len} * 2));
        if (tr->check == nullptr || tr->output == nullptr || (tr->targets32 == nullptr && tr->targets16 == nullptr)) {
            rm_tr_d143(tr, 0);
            return nullptr;
        }
        memset(tr->check, tr->free_letter, tr->len);
        auto set_target = [tr](uint32_t slot, uint32_t value) {
            if (tr->targets32 != nullptr)
                tr->targets32[slot] = value;
            else
                tr->targets16[slot] = static_cast<uint16_t>(value);   // types checked to fit above
        };
        // Must run before the rows are written, which then overwrite their own slots. Afterwards a
        // slot with the free letter as check byte is a transition exactly when its target differs
        // from the empty value.
        if ((tr->marks & TR_D143_FREE_IN_USE) != 0)
            for (uint32_t slot = 0; slot < tr->len; slot++)
                set_target(slot, empty_target(tr));
        for (uint32_t s = 0; s < n; s++) {
            const uint32_t b = base[s];
            // The final slot keeps the state type where a transition keeps its target. Its output
            // is the special value only if the final letter also labels transitions; otherwise the
            // check byte is enough and the output stays 0.
            if (rows->types[s] != 0) {
                tr->check[b + final_letter] = final_letter;
                set_target(b + final_letter, rows->types[s]);
                tr->output[b + final_letter] = (tr->marks & TR_D143_FINAL_IN_USE) != 0 ? TR_D143_FINAL_OUTPUT : 0;
            }
            for (uint32_t t = rows->starts[s]; t < rows->starts[s + 1]; t++) {
                const uint32_t slot = b + rows->labels[t];
                tr->check[slot] = rows->labels[t];
                tr->output[slot] = rows->outputs[t];
                // The target is stored as a base, not as a state number, so a lookup goes on
                // without a second table. For a state at base 10, letter 98 leading to a state at
                // base 44 fills slot 108 with check byte 98 and target 44.
                set_target(slot, base[rows->targets[t]]);
            }
        }
    }
    tr->nb_states = n;
    tr->nb_trans = nb_trans;
    // Gives the caller the base of each state number, which the transducer itself does not keep.
    // If the table cannot grow, the transducer is still returned and the later states are missing
    // from bases.
    if (bases != nullptr)
        for (uint32_t s = 0; s < n; s++)
            if (set_at_dl_tab(bases, s, static_cast<int32_t>(base[s])) == nullptr)
                break;   // the table reported why it could not grow
    return tr;
}

}  // namespace

tr_d143 *pack_tr_d143(const tr_d143_rows *rows, const struct props *source_props, dl_tab *bases, int wide)
{
    return pack(rows, source_props, bases, wide, kNoMarker);
}

namespace {

// Owns the arrays that a tr_d143_rows points into. A view holds bare pointers, so it is good only
// while this object lives and its vectors do not change.
struct owned_rows {
    std::vector<uint32_t> types;
    std::vector<uint32_t> starts;
    std::vector<uint8_t> labels;
    std::vector<uint32_t> outputs;
    std::vector<uint32_t> targets;

    tr_d143_rows view() const
    {
        return {static_cast<uint32_t>(types.size()), types.data(), starts.data(), labels.data(), outputs.data(),
                targets.data()};
    }
};

// Flattens the cell lists, in list order, into one run of transitions. State s owns the entries
// from starts[s] up to starts[s + 1], so the closing entry pushed after the loop is needed even
// for the last state.
owned_rows rows_of_tr_l143(const tr_l143 *tr)
{
    owned_rows rows;
    const uint32_t n = tr->nb_states;
    rows.types.resize(n);
    rows.starts.reserve(uint64_t{n} + 1);
    rows.labels.reserve(tr->nb_trans);
    rows.outputs.reserve(tr->nb_trans);
    rows.targets.reserve(tr->nb_trans);
    for (uint32_t s = 0; s < n; s++) {
        rows.types[s] = get_type_tr_l143(tr, s);
        rows.starts.push_back(static_cast<uint32_t>(rows.labels.size()));
        for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next) {
            rows.labels.push_back(static_cast<uint8_t>(cel_g1_l143(c)));
            rows.outputs.push_back(c->output);
            rows.targets.push_back(cel_d_l143(c));
        }
    }
    rows.starts.push_back(static_cast<uint32_t>(rows.labels.size()));
    return rows;
}

}  // namespace

tr_d143 *tr_l143_to_tr_d143(tr_l143 *tr, dl_tab *bases, int wide)
{
    if (QV_FAILED(tr != nullptr))
        return nullptr;
    const struct props *p = tr->props;
    // Absent properties count as unpruned and take the longer path. The input transducer itself is
    // not pruned on either path.
    if (p != nullptr && p->pruned == PROP_YES && p->accessible == PROP_YES) {
        const owned_rows rows = rows_of_tr_l143(tr);
        const tr_d143_rows view = rows.view();
        return pack_tr_d143(&view, p, bases, wide);
    }
    // A pruned copy is compiled instead; it goes once its rows are taken.
    fso *whole = tr_l143_to_fsobject(tr);
    if (whole == nullptr)
        return nullptr;
    fso *pruned = prune_fso(whole, PRUNE_INTO_RESULT);
    // The wrapper's use goes back here, not through the kind registry a program may lack.
    give_back_surface_use<tr_l143>(tr);
    free_fso_record(whole);
    if (pruned == nullptr)
        return nullptr;
    // The rows are copied out and the props copied below, so the pruned object can be released
    // before the packing allocates its own tables.
    const owned_rows rows = rows_of_tr_l143(static_cast<const tr_l143 *>(pruned->surface));
    props *marked = init_props(2);
    if (marked == nullptr) {
        rm_fsobject(pruned);
        return nullptr;
    }
    cp_props(marked, static_cast<const tr_l143 *>(pruned->surface)->props);
    rm_fsobject(pruned);
    // The copied flags may not yet say what the pruning achieved, so both are set by hand; pack
    // copies them into the result.
    marked->pruned = PROP_YES;
    marked->accessible = PROP_YES;
    const tr_d143_rows view = rows.view();
    tr_d143 *d = pack_tr_d143(&view, marked, bases, wide);
    free_props(marked);
    return d;
}

// Numbers the words by giving each transition the count of words that come before it at its state;
// the sum along a path is the word's number. For the words a, ab and b the states have 3, 2 and 1
// words ahead. From the start a outputs 0 and b outputs 2, and b after a outputs 1, so the numbers
// are 0, 1 and 2.
tr_d143 *order_fso_tr_d143(fso *automaton, dl_tab *bases, int wide)
{
    if (QV_FAILED(automaton != nullptr))
        return nullptr;
    const uint32_t n = automaton->nb_states;
    dl_tab *cards = init_dl_tab(n);
    if (cards == nullptr)
        return nullptr;
    // The counts are needed for all states before any output is set, and they are finite only
    // without cycles.
    if (state_card_fso(cards, automaton) == 0) {
        free_dl_tab(cards);
        return nullptr;   // the cycle was reported
    }
    owned_rows rows;
    rows.types.resize(n);
    rows.starts.reserve(uint64_t{n} + 1);
    fso_trans_iterator it(automaton);
    if (!it.ok()) {
        free_dl_tab(cards);
        return nullptr;
    }
    bool foreign_letter = false;
    for (uint32_t s = 0; s < n; s++) {
        const int32_t type = automaton->slots.stateType(automaton, s);
        rows.types[s] = static_cast<uint32_t>(type);
        rows.starts.push_back(static_cast<uint32_t>(rows.labels.size()));
        // At a final state the word that ends there comes first, so its transitions start counting
        // at 1 instead of 0.
        uint32_t running = type != 0 ? 1 : 0;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            const uint32_t letter = automaton->slots.labelX(automaton, t, 0);
            const uint32_t target = automaton->slots.arrStateX(automaton, t);
            // The walk goes on after a letter above 255, and the error is raised once after the
            // loop. The rows are then incomplete, but they are dropped unpacked.
            if (letter >= TR_D143_ROW) {
                foreign_letter = true;
                continue;
            }
            rows.labels.push_back(static_cast<uint8_t>(letter));
            rows.outputs.push_back(running);
            rows.targets.push_back(target);
            running += static_cast<uint32_t>(get_at_dl_tab(cards, target));
        }
    }
    rows.starts.push_back(static_cast<uint32_t>(rows.labels.size()));
    free_dl_tab(cards);
    if (foreign_letter) {
        QV_RAISE(QV_ERR_ERROR, "The automaton has letters that are not bytes: it cannot be numbered into TR_D143\n");
        return nullptr;
    }
    props *p = init_props(2);
    if (p == nullptr)
        return nullptr;
    // A kind without a props slot, or one that returns null, leaves the fresh record as init_props
    // made it. The output flags are set after the copy so that they describe the new numbering and
    // not the source.
    if (struct props *source = automaton->slots.props != nullptr ? automaton->slots.props(automaton) : nullptr)
        cp_props_graph(p, source);
    p->output_space = 1;
    p->functional = 1;
    p->ambiguous_transducer = 0;
    p->subsequential[0] = 1;
    const tr_d143_rows view = rows.view();
    tr_d143 *d = pack(&view, p, bases, wide, kNoMarkerNumbering);
    free_props(p);
    return d;
}

// ---------------------------------------------------------------------------------------
// Lookups.

namespace {

// Follows the string from base 0 and adds up the outputs. It is compiled once for each target
// width, so the choice of table stays out of the loop. Ordinary letters need just the check byte;
// the closer test is left to the two markers. The string ends at its first zero byte, so letter 0
// cannot be followed here.
template <typename Target>
uint32_t app_trans(uint32_t *type, const unsigned char *s, const tr_d143 *tr, const Target *targets)
{
    const uint8_t *check = tr->check;
    const uint32_t *output = tr->output;
    const uint8_t f = tr->free_letter, e = tr->final_letter;
    uint32_t b = 0, sum = 0;
    for (; *s != 0; s++) {
        // The bytes are unsigned: as signed chars, those from 128 up would index before the base.
        const uint8_t c = *s;
        const uint32_t slot = b + c;
        if (check[slot] != c)
            return QV_NONE;
        if ((c == f || c == e) && !transition_slot(tr, slot, c))
            return QV_NONE;
        sum += output[slot];
        b = targets[slot];
    }
    // The type is written only if the string ends in a final state. Otherwise the caller's value
    // stays and the sum is returned all the same, so a caller that must know should set its
    // variable beforehand.
    if (type != nullptr && is_final(tr, b))
        *type = targets[b + e];
    return sum;
}

inline bool has_row(const tr_d143 *tr, uint32_t base)
{
    // The length is tested first, since the subtraction would wrap for a table shorter than a row.
    // With 300 slots, bases 0 to 44 pass.
    return tr->len >= TR_D143_ROW && base <= tr->len - TR_D143_ROW;
}

}  // namespace

uint32_t app_trans_tr_d143(uint32_t *type, const char *string, const tr_d143 *tr)
{
    if (tr->len == 0)
        return QV_NONE;   // an empty record has no initial state
    const auto *s = reinterpret_cast<const unsigned char *>(string);
    return tr->targets32 != nullptr ? app_trans(type, s, tr, tr->targets32) : app_trans(type, s, tr, tr->targets16);
}

uint32_t state_type_tr_d143(const tr_d143 *tr, uint32_t base)
{
    // Here the base comes from the caller, not from a checked target, so its row is tested before
    // is_final reads it. The answer 0 stands both for a state that is not final and for a base
    // outside the table.
    if (!has_row(tr, base) || !is_final(tr, base))
        return 0;
    return target_at(tr, base + tr->final_letter);
}

// Returns the slot number, the handle by which target_tr_d143 finds the next base. A letter of 256
// or more is refused, because it would land in slots beyond the row.
uint32_t transition_tr_d143(const tr_d143 *tr, uint32_t base, uint32_t letter)
{
    if (!has_row(tr, base) || letter >= TR_D143_ROW)
        return QV_NONE;
    const uint32_t slot = base + letter;
    return tr->check[slot] == letter && transition_slot(tr, slot, static_cast<uint8_t>(letter)) ? slot : QV_NONE;
}

uint32_t target_tr_d143(const tr_d143 *tr, uint32_t slot)
{
    // The slot is not checked: it should be one that transition_tr_d143 returned. On a final slot
    // this would give the state type instead of a base.
    return target_at(tr, slot);
}

// ---------------------------------------------------------------------------------------
// File form (little-endian int32 unless said):
//   int32  164, 1                   type, version
//   props                           write_props
//   int32  free letter | marks << 8
//   int32  final letter
//   int32  nb_states, nb_trans
//   int32  len
//   len    check bytes
//   len    uint32 output letters
//   int32  width                    1: len uint32 targets follow; 2: len uint16 targets

int write_tr_d143(FILE *file, const tr_d143 *tr)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(tr != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(TR_D143_TYPE);
    out.i32(TR_D143_VERSION);
    if (!out.ok || write_props(file, tr->props) == 0)
        return 0;
    // The marks share a word with the free letter, above its 8 bits: letter 5 with marks 1 is
    // written as 261.
    out.u32(tr->free_letter | uint32_t{tr->marks} << 8);
    out.u32(tr->final_letter);
    out.u32(tr->nb_states);
    out.u32(tr->nb_trans);
    out.u32(tr->len);
    out.bytes(tr->check, tr->len);
    out.words(tr->output, tr->len);
    // An empty record has neither table. It takes this branch and is written as width 32 with no
    // targets.
    if (tr->targets16 == nullptr) {
        out.i32(TR_D143_WIDTH_32);
        out.words(tr->targets32, tr->len);
    } else {
        out.i32(TR_D143_WIDTH_16);
        std::vector<unsigned char> chunk;
        chunk.reserve(8192);
        for (uint32_t i = 0; i < tr->len && out.ok; i++) {
            chunk.push_back(static_cast<unsigned char>(tr->targets16[i]));
            chunk.push_back(static_cast<unsigned char>(tr->targets16[i] >> 8));
            // Each round adds two bytes, so the size meets 8192 exactly, after 4096 targets. The
            // second test writes out the shorter last chunk.
            if (chunk.size() == 8192 || i + 1 == tr->len) {
                out.bytes(chunk.data(), chunk.size());
                chunk.clear();
            }
        }
    }
    return out.ok ? 1 : 0;
}

namespace {

tr_d143 *refuse_read(tr_d143 *tr)
{
    rm_tr_d143(tr, 0);
    return nullptr;
}

// len little-endian values of width bytes into a new array of T; null after the errors.
template <typename T> T *read_values(qv_file_source &in, uint32_t len, unsigned width)
{
    const uint64_t bytes = uint64_t{len} * width;
    auto *raw = static_cast<unsigned char *>(qv_read_block(in, bytes));
    if (len != 0 && raw == nullptr)
        return nullptr;
    // A length of 0 still allocates one element, so that a null result means failure in every case
    // and the reader can test for it.
    auto *values = static_cast<T *>(qv_alloc(len != 0 ? uint64_t{len} * sizeof(T) : sizeof(T)));
    if (values != nullptr)
        for (uint32_t i = 0; i < len; i++)
            values[i] = static_cast<T>(qv_decode_le(raw + uint64_t{i} * width, width));
    qv_free(raw);
    return values;
}

}  // namespace

tr_d143 *read_tr_d143(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    static const char what[] = "TR_D143 transducer";
    int32_t type = 0, version = 0;
    {
        // This source is confined to its own block: read_props moves the stream afterwards, so a
        // new source is made for what follows.
        qv_file_source in(file);
        if (!in.need(8, what) || !in.i32(&type) || !in.i32(&version))
            return nullptr;   // the truncation error is raised
    }
    if (type != TR_D143_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown data type.");
        return nullptr;
    }
    if (version != TR_D143_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    tr_d143 *tr = new_record();
    if (tr == nullptr)
        return nullptr;
    tr->props = read_props(file);
    if (tr->props == nullptr)
        return refuse_read(tr);   // the props reader raised its error

    qv_file_source in(file);
    uint32_t free_word = 0, final_word = 0, len = 0;
    if (!in.need(20, what) || !in.u32(&free_word) || !in.u32(&final_word) || !in.u32(&tr->nb_states) ||
        !in.u32(&tr->nb_trans) || !in.u32(&len))
        return refuse_read(tr);
    // Tested on the whole words before they are cut down to bytes, so that stray high bits are
    // refused and not silently dropped.
    if (free_word >> 8 > (TR_D143_FREE_IN_USE | TR_D143_FINAL_IN_USE) || final_word > 0xFF) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "marker letters out of range");
        return refuse_read(tr);
    }
    tr->free_letter = static_cast<uint8_t>(free_word);
    tr->marks = static_cast<uint8_t>(free_word >> 8);
    tr->final_letter = static_cast<uint8_t>(final_word);
    // Asks for one check byte and four output bytes per slot, plus the width word, before anything
    // of size len is allocated. For 300 slots that is 1504 bytes. A damaged length is thus caught
    // early, and the 64-bit product cannot wrap.
    if (!in.need(uint64_t{len} * 5 + 4, what))
        return refuse_read(tr);
    tr->check = static_cast<uint8_t *>(qv_read_block(in, len));
    if (len != 0 && tr->check == nullptr)
        return refuse_read(tr);
    tr->output = read_values<uint32_t>(in, len, 4);
    if (tr->output == nullptr)
        return refuse_read(tr);
    tr->len = len;
    int32_t width = 0;
    if (!in.need(4, what) || !in.i32(&width))
        return refuse_read(tr);
    if (width != TR_D143_WIDTH_32 && width != TR_D143_WIDTH_16) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "unknown target width");
        return refuse_read(tr);
    }
    // The stored width is a code and not a byte count: code 1 means 4 bytes per target, code 2
    // means 2.
    const unsigned bytes = width == TR_D143_WIDTH_32 ? 4 : 2;
    if (!in.need(uint64_t{len} * bytes, what))
        return refuse_read(tr);
    if (width == TR_D143_WIDTH_32)
        tr->targets32 = read_values<uint32_t>(in, len, 4);
    else
        tr->targets16 = read_values<uint16_t>(in, len, 2);
    if (tr->targets32 == nullptr && tr->targets16 == nullptr)
        return refuse_read(tr);
    char detail[160];
    // One scan here pays for the unchecked indexing in app_trans, so it must come before the
    // record is handed out.
    if (table_fault(tr, detail, sizeof detail) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        return refuse_read(tr);
    }
    return tr;
}

// ---------------------------------------------------------------------------------------
// Memory image: the record, the props image, then the tables of the field list, each at
// the next multiple of 8. The record is written from a zeroed copy: only scalars kept.

namespace {

uint64_t check_bytes(const tr_d143 *tr)
{
    return tr->len;
}
uint64_t word_bytes(const tr_d143 *tr)
{
    return uint64_t{tr->len} * 4;
}
uint64_t half_bytes(const tr_d143 *tr)
{
    return uint64_t{tr->len} * 2;
}

// Sizing, writing and relocating all walk this list, which keeps them in step. The order of the
// entries is the order in the image, so moving one changes the layout.
const image_field<tr_d143> kImageFields[] = {
    image_props_field<tr_d143>(offsetof(tr_d143, props)),
    image_array<tr_d143>(offsetof(tr_d143, check), check_bytes),
    image_array<tr_d143>(offsetof(tr_d143, output), word_bytes),
    image_array<tr_d143>(offsetof(tr_d143, targets32), word_bytes),
    image_array<tr_d143>(offsetof(tr_d143, targets16), half_bytes),
};

// The owner and in_region are left out because they depend on where the image is opened;
// relocation sets both itself.
void fill_record(tr_d143 *record, const tr_d143 *tr)
{
    record->count = tr->count;
    record->free_letter = tr->free_letter;
    record->final_letter = tr->final_letter;
    record->marks = tr->marks;
    record->nb_states = tr->nb_states;
    record->nb_trans = tr->nb_trans;
    record->len = tr->len;
}

}  // namespace

uint64_t mem_tr_d143(const tr_d143 *tr)
{
    return mem_image_fields(tr, kImageFields);
}

uint64_t serialize_tr_d143(void *buffer, const tr_d143 *tr)
{
    return serialize_image_fields(buffer, tr, kImageFields, {fill_record});
}

uint64_t serialize_to_file_tr_d143(FILE *file, const tr_d143 *tr)
{
    return serialize_to_file_image_fields(file, tr, kImageFields, {fill_record});
}

// Builds a small record of its own over the image, while the tables stay where they are. The image
// must therefore outlive the result. The checks run on a local copy, and memory for the result is
// taken only once they have passed.
tr_d143 *offset_pointers_tr_d143_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    tr_d143 record;
    // The props relocator reports its own refusal; a props copy made before a refusal is
    // left in the record.
    auto refuse = [&record, pool]() -> tr_d143 * {
        if (pool == nullptr)
            rm_client_shmem_props(record.props);
        return nullptr;
    };
    if (!relocate_image_record(extent, static_cast<const tr_d143 *>(image), &record, pool, kImageFields))
        return refuse();
    char detail[160];
    // The comparison of the two null tests demands exactly one target table. An image without
    // slots needs no tables at all.
    const bool tables = record.len == 0 || (record.check != nullptr && record.output != nullptr &&
                                            (record.targets32 == nullptr) != (record.targets16 == nullptr));
    // The order matters: table_fault reads the tables, so it may run only after they are known to
    // be present.
    if (!tables || record.props == nullptr || table_fault(&record, detail, sizeof detail) != nullptr) {
        image_corrupt(extent);
        return refuse();
    }
    auto *tr = static_cast<tr_d143 *>(pool != nullptr ? plmr_alloc(pool, sizeof(tr_d143)) : qv_alloc(sizeof(tr_d143)));
    if (tr == nullptr)
        return refuse();
    memcpy(static_cast<void *>(tr), &record, sizeof record);
    // The stored count belongs to the uses of the object that was written, so it starts again at
    // 0. Owner -1 makes free_record leave the tables alone, and in_region makes it leave a pooled
    // record to its pool.
    tr->count = 0;
    tr->owner = -1;
    tr->in_region = pool != nullptr ? 1 : 0;
    return tr;
}

tr_d143 *offset_pointers_tr_d143(const void *image, const image_extent *extent)
{
    // Without a pool the record comes from the heap, so it has to be given back through
    // rm_tr_d143.
    return offset_pointers_tr_d143_with_plmr(image, extent, nullptr);
}
