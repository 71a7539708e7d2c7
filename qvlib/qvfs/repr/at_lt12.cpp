// The lattice automaton with 16-bit targets: blocks of cells, typed state values, word
// enumeration, the file body and conversions. The 16-bit fields are checked where they are
// filled, so a lattice that outgrows them is refused instead of silently rewired.
#include "qvfs/repr/at_lt12.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

// Used for the state tables and the cell tables alike. The two grow separately afterwards, which
// is why state_capacity and cell_capacity are separate fields.
constexpr uint32_t kStartCapacity = 5000;
constexpr uint32_t kStartValues = 200;
constexpr char kTooManyStates[] = "AT_LT12 holds at most %u states\n";
constexpr char kCorrupt[] = "Corrupt AT_LT12 automaton: %s\n";
constexpr char kWhat[] = "AT_LT12 automaton";

// Grows *array from old_capacity to at least needed entries (by half at least), the new
// entries zeroed. false when no memory (the array is then unchanged).
template <typename T> bool grow(T **array, uint32_t *capacity, uint64_t needed)
{
    if (needed <= *capacity)
        return true;
    // Growing by half keeps repeated appends cheap: a table of 5000 asked for 5001 entries goes to
    // 7500. The sum is done in 64 bits so that it cannot wrap before the test against UINT32_MAX.
    uint64_t wanted = uint64_t{*capacity} + *capacity / 2;
    if (wanted < needed)
        wanted = needed;
    if (wanted > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT12 table of %llu entries is too large\n", static_cast<unsigned long long>(wanted));
        return false;
    }
    auto *grown = static_cast<T *>(qv_realloc(*array, wanted * sizeof(T)));
    if (grown == nullptr)
        return false;
    // qv_realloc leaves the added part undefined, and the callers count on zeros: a zero
    // first_cell means no transitions, and a zero type index means value slot 0.
    memset(static_cast<void *>(grown + *capacity), 0, (wanted - *capacity) * sizeof(T));
    *array = grown;
    *capacity = static_cast<uint32_t>(wanted);
    return true;
}

template <typename T> T *zeroed(uint32_t n)
{
    // At least one entry is allocated, so a null result means failure and not an empty table.
    return static_cast<T *>(qv_alloc0(uint64_t{n == 0 ? 1 : n} * sizeof(T)));
}

void free_tables(at_lt12 *a)
{
    free_props(a->props);
    qv_free(a->first_cell);
    qv_free(a->labels);
    qv_free(a->targets);
    qv_free(a->type_index);
    qv_free(a->long_values);
    qv_free(a->float_values);
    qv_free(a->byte_types);
    qv_free(a);
}

// The cell arrays hold index: both grow together.
bool hold_cell(at_lt12 *a, uint64_t index)
{
    // labels grows against a local copy, and the field moves only once targets has grown too. If
    // the second growth fails, cell_capacity still gives a size that both arrays have. The second
    // call asks for exactly the capacity the first one reached.
    uint32_t capacity = a->cell_capacity;
    if (!grow(&a->labels, &capacity, index + 1))
        return false;
    if (!grow(&a->targets, &a->cell_capacity, capacity))
        return false;
    return true;
}

void put_cell(at_lt12 *a, uint32_t cell, uint8_t label, uint16_t target)
{
    a->labels[cell] = label;
    a->targets[cell] = target;
}

// First transition cell at or after cell in its chain: terminators are followed through
// their links; 0 when the chain ends.
uint32_t resolve(const at_lt12 *a, uint32_t cell)
{
    // Cell 0 never holds a transition, so 0 can serve both as "no cell" and as the link of the
    // last terminator. The caller may pass a first_cell of 0 as it is.
    while (cell != 0 && a->labels[cell] == a->separator)
        cell = a->targets[cell];
    return cell;
}

bool is_final(const at_lt12 *a, uint32_t s)
{
    // Any non-zero type makes a state final. For float types it is the bit pattern that is tested.
    return state_type_at_lt12(a, s) != 0;
}

// A value slot for state (kinds 2 and 3): its own, or the next free one.
template <typename T> void set_value(at_lt12 *a, uint32_t state, T value, T **values, uint32_t *capacity)
{
    // The value table is null unless the automaton was made with the matching kind, so a long
    // value for a float automaton is refused here rather than written through a null pointer.
    if (state >= a->nb_states || *values == nullptr || a->type_index == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT12 value of state %u of %u refused\n", state, a->nb_states);
        return;
    }
    // Slot 0 is never handed out and stays zero, so it stands for the value zero of every state.
    // -0.0f compares equal to zero and goes there as well, so its sign bit does not make the state
    // final.
    if (value == T{0}) {
        a->type_index[state] = 0;   // the old slot stays idle
        return;
    }
    uint32_t slot = a->type_index[state];
    if (slot == 0) {
        // type_index entries are 16 bits wide, so slot numbers end at 65535. A state that already
        // has a slot never gets here: its value is overwritten in place.
        if (a->next_value > UINT16_MAX) {
            QV_RAISE(QV_ERR_ERROR, "AT_LT12 value slot %u does not fit in 16 bits\n", a->next_value);
            return;
        }
        // The table grows one slot ahead, so that next_value stays below the capacity. With 200
        // slots, handing out slot 199 first grows the table to 300.
        if (uint64_t{a->next_value} + 1 >= *capacity && !grow(values, capacity, uint64_t{a->next_value} + 2))
            return;
        slot = a->next_value++;
        a->type_index[state] = static_cast<uint16_t>(slot);
    }
    (*values)[slot] = value;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction and editing.

at_lt12 *init_at_lt12(uint32_t kind)
{
    // Zeroed memory also sets the separator to 0, so label 0 marks the end of a block, and leaves
    // the tables this kind does not use null, which the other functions test for.
    auto *a = static_cast<at_lt12 *>(qv_alloc0(sizeof(at_lt12)));
    if (a == nullptr)
        return nullptr;
    a->props = init_props(1);
    a->first_cell = zeroed<uint32_t>(kStartCapacity);
    a->labels = zeroed<uint8_t>(kStartCapacity);
    a->targets = zeroed<uint16_t>(kStartCapacity);
    a->state_capacity = a->cell_capacity = kStartCapacity;
    // QV_NONE says that no block is open yet. add_tr_at_lt12 needs this to tell the very first
    // block from one that follows another.
    a->last_state = QV_NONE;
    // Cell 0 and value slot 0 are reserved, for "no cell" and for the value zero, so both counters
    // start at 1.
    a->next_cell = 1;
    a->next_value = 1;
    a->type_kind = kind;
    bool ok = a->props != nullptr && a->first_cell != nullptr && a->labels != nullptr && a->targets != nullptr;
    switch (kind) {
    case AT_LT12_BYTE_TYPES:
        a->byte_types = zeroed<uint8_t>(kStartCapacity);
        a->byte_capacity = kStartCapacity;
        ok = ok && a->byte_types != nullptr;
        break;
    case AT_LT12_SHORT_TYPES:
    case AT_LT12_LONG_TYPES:
    case AT_LT12_FLOAT_TYPES:
        a->type_index = zeroed<uint16_t>(kStartCapacity);
        a->type_index_capacity = kStartCapacity;
        ok = ok && a->type_index != nullptr;
        if (kind == AT_LT12_LONG_TYPES) {
            a->long_values = zeroed<int32_t>(kStartValues);
            a->long_capacity = kStartValues;
            ok = ok && a->long_values != nullptr;
        } else if (kind == AT_LT12_FLOAT_TYPES) {
            a->float_values = zeroed<float>(kStartValues);
            a->float_capacity = kStartValues;
            ok = ok && a->float_values != nullptr;
        }
        break;
    default:
        qv_diag(QV_DIAG_ERROR, "Unknown type.\n");
        break;
    }
    if (!ok) {
        free_tables(a);
        return nullptr;
    }
    return a;
}

// Gives the new number of states, not the index: the state just added is the result minus one, and
// 0 means failure.
uint32_t add_state_at_lt12(at_lt12 *a)
{
    if (a->nb_states >= AT_LT12_MAX_STATES) {
        QV_RAISE(QV_ERR_ERROR, kTooManyStates, AT_LT12_MAX_STATES);
        return 0;
    }
    const uint64_t needed = uint64_t{a->nb_states} + 2;   // grown when nb_states + 1 reaches the capacity
    // The tables grow before anything is written or counted. A failure halfway leaves some of them
    // larger but the automaton unchanged, so the call can be repeated.
    if (!grow(&a->first_cell, &a->state_capacity, needed))
        return 0;
    if (a->byte_types != nullptr && !grow(&a->byte_types, &a->byte_capacity, needed))
        return 0;
    if (a->type_index != nullptr && !grow(&a->type_index, &a->type_index_capacity, needed))
        return 0;
    const uint32_t s = a->nb_states;
    // These entries are set even though grown tables are zeroed: clear_at_lt12 leaves the old
    // types in place, and a state added after it would otherwise inherit one.
    a->first_cell[s] = 0;
    if (a->byte_types != nullptr)
        a->byte_types[s] = 0;
    if (a->type_index != nullptr)
        a->type_index[s] = 0;
    return ++a->nb_states;
}

// A state's transitions lie in blocks of consecutive cells, each closed by a separator cell whose
// target is 0 or the next block of the same state. next_cell is the terminator of the last block
// and last_state its owner. Adding 0, 0, 1, 0 as source states gives cells 1 and 2 with terminator
// 3, then cell 4 with terminator 5, then cell 6 with terminator 7, and terminator 3 now links to
// 6.
int add_tr_at_lt12(at_lt12 *a, uint32_t s, uint8_t label, uint32_t target)
{
    // In a cell this label would read as a terminator. The call gives 1, but nothing is stored and
    // nb_transitions does not move.
    if (label == a->separator)
        return 1;
    if (s >= a->nb_states || target >= a->nb_states) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT12 transition %u -> %u: no such state\n", s, target);
        return 0;
    }
    if (target > UINT16_MAX) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT12 target %u does not fit in 16 bits\n", target);
        return 0;
    }
    const auto t16 = static_cast<uint16_t>(target);
    if (a->first_cell[s] == 0) {
        // When another state owns the last block, its terminator at next_cell must survive, so the
        // new block starts one further on. In an empty automaton nothing has to be kept and the
        // block starts at cell 1. first_cell has 32 bits, so a first block is not bound by the
        // 16-bit link limit.
        const uint32_t at = a->next_cell + (a->last_state != QV_NONE && a->last_state != s ? 1 : 0);
        if (!hold_cell(a, uint64_t{at} + 1))
            return 0;
        a->next_cell = at;
        a->last_state = s;
        a->first_cell[s] = at;
        put_cell(a, at, label, t16);
        put_cell(a, ++a->next_cell, a->separator, 0);
    } else if (s == a->last_state) {
        if (!hold_cell(a, uint64_t{a->next_cell} + 1))
            return 0;
        // The last block can still be extended: the new transition overwrites its terminator,
        // whose link is 0, and a fresh terminator follows.
        put_cell(a, a->next_cell, label, t16);
        put_cell(a, ++a->next_cell, a->separator, 0);
    } else {
        // Another block lies behind this state's cells, so they cannot be extended in place. The
        // walk goes to the last terminator of the chain, the one with link 0, and costs more the
        // longer the chain is. Adding transitions grouped by state avoids both the walk and the
        // links.
        uint32_t end = a->first_cell[s];
        for (;;) {
            while (a->labels[end] != a->separator)
                end++;
            if (a->targets[end] == 0)
                break;
            end = a->targets[end];
        }
        const uint32_t block = a->next_cell + 1;
        // The link is stored in the terminator's 16-bit target, so a block that starts beyond the
        // limit could not be reached. This is tested before any cell changes.
        if (block > AT_LT12_MAX_LINK) {
            QV_RAISE(QV_ERR_ERROR, "AT_LT12 block link %u does not fit in 16 bits\n", block);
            return 0;
        }
        if (!hold_cell(a, uint64_t{a->next_cell} + 2))
            return 0;
        a->next_cell = block;
        // The link is written only once the memory is held; a failure before this point leaves the
        // chain ending where it did. The index end stays valid even if the arrays have moved.
        a->targets[end] = static_cast<uint16_t>(block);
        put_cell(a, block, label, t16);
        put_cell(a, ++a->next_cell, a->separator, 0);
        a->last_state = s;
    }
    a->nb_transitions++;
    return 1;
}

void set_long_type_at_lt12(at_lt12 *a, uint32_t state, int32_t value)
{
    set_value(a, state, value, &a->long_values, &a->long_capacity);
}

void set_float_type_at_lt12(at_lt12 *a, uint32_t state, float value)
{
    set_value(a, state, value, &a->float_values, &a->float_capacity);
}

// Gives the type as 32 bits whatever the kind, and 0 for a state that does not exist. For the
// short kind the index entry is itself the type; for the long and float kinds it names a value
// slot.
uint32_t state_type_at_lt12(const at_lt12 *a, uint32_t s)
{
    if (s >= a->nb_states)
        return 0;
    switch (a->type_kind) {
    case AT_LT12_BYTE_TYPES:
        return a->byte_types[s];
    case AT_LT12_SHORT_TYPES:
        return a->type_index[s];
    case AT_LT12_LONG_TYPES:
        return static_cast<uint32_t>(a->long_values[a->type_index[s]]);
    case AT_LT12_FLOAT_TYPES: {
        uint32_t bits;
        // The bits are copied, not converted: 1.0f comes out as 0x3F800000, not as 1. A caller who
        // wants the number must copy the bits back into a float.
        memcpy(&bits, &a->float_values[a->type_index[s]], sizeof bits);
        return bits;
    }
    default:
        return 0;
    }
}

int compare_fake_cell_at_lt12(const void *x, const void *y)
{
    const auto lx = *static_cast<const uint8_t *>(x), ly = *static_cast<const uint8_t *>(y);
    return lx < ly ? -1 : lx > ly ? 1 : 0;
}

// Each state's cells are copied out up to the first terminator, sorted by label and written back
// to the same places, so first_cell and the terminator stay valid. Cells in further linked blocks
// keep their places.
void order_transitions_at_lt12(at_lt12 *a)
{
    std::vector<std::pair<uint8_t, uint16_t>> block;
    for (uint32_t s = 0; s < a->nb_states; s++) {
        const uint32_t first = a->first_cell[s];
        if (first == 0)
            continue;
        block.clear();
        for (uint32_t c = first; a->labels[c] != a->separator; c++)
            block.emplace_back(a->labels[c], a->targets[c]);
        if (block.size() < 2)
            continue;
        // Most blocks hold a few cells: an insertion sort orders them alike (stable) and,
        // unlike stable_sort, asks for no buffer per state.
        if (block.size() <= 16) {
            // The strict comparison never swaps equal labels, which is what keeps this sort stable
            // like the one for longer blocks.
            for (size_t i = 1; i < block.size(); i++)
                for (size_t j = i; j > 0 && compare_fake_cell_at_lt12(&block[j - 1].first, &block[j].first) > 0; j--)
                    std::swap(block[j - 1], block[j]);
        } else {
            std::stable_sort(block.begin(), block.end(), [](const auto &x, const auto &y) {
                return compare_fake_cell_at_lt12(&x.first, &y.first) < 0;
            });
        }
        for (size_t i = 0; i < block.size(); i++)
            put_cell(a, first + static_cast<uint32_t>(i), block[i].first, block[i].second);
    }
}

// Empties the automaton but keeps its tables at their present size. The type tables are not
// cleared: add_state_at_lt12 resets a state's entry when it is added, and the value slots are
// handed out again from 1.
void clear_at_lt12(at_lt12 *a)
{
    clear_props(a->props);
    memset(a->first_cell, 0, uint64_t{a->state_capacity} * sizeof(uint32_t));
    memset(a->labels, 0, a->cell_capacity);
    memset(a->targets, 0, uint64_t{a->cell_capacity} * sizeof(uint16_t));
    a->nb_states = 0;
    a->nb_transitions = 0;
    a->last_state = QV_NONE;
    a->next_cell = 1;
    a->next_value = 1;
}

void rm_at_lt12(at_lt12 *a, int32_t owner)
{
    if (a == nullptr)
        return;
    // A count of 0, as in a new automaton, and a count of 1 both mean the last use, and then the
    // owner is not looked at. With more uses, a call with another owner changes nothing.
    if (a->count < 2)
        free_tables(a);
    else if (a->owner == owner)
        a->count--;
}

uint64_t mem_at_lt12(const at_lt12 *a)
{
    // Each cell takes 3 bytes, one for the label and two for the target, and each state 4 for
    // first_cell. A new automaton with long types gives 15000 + 20000 + 10000 + 800 = 45800 bytes
    // beside its properties. The at_lt12 record itself is not counted.
    uint64_t bytes = mem_props(a->props) + 3 * uint64_t{a->cell_capacity} + 4 * uint64_t{a->state_capacity};
    if (a->type_index != nullptr)
        bytes += 2 * uint64_t{a->type_index_capacity};
    if (a->long_values != nullptr)
        bytes += 4 * uint64_t{a->long_capacity};
    if (a->float_values != nullptr)
        bytes += 4 * uint64_t{a->float_capacity};
    if (a->byte_types != nullptr)
        bytes += a->byte_capacity;
    return bytes;
}

uint32_t next_cell_in_chain_at_lt12(const at_lt12 *a, uint32_t cell)
{
    // cell must be a transition, not a terminator. Every block ends with a terminator, so cell + 1
    // always exists and either is the next transition or leads to the next block.
    return resolve(a, cell + 1);
}

// ---------------------------------------------------------------------------------------
// Path enumeration.

path_at_lt12 *init_path_at_lt12(uint32_t capacity)
{
    auto *p = static_cast<path_at_lt12 *>(qv_alloc0(sizeof(path_at_lt12)));
    if (p == nullptr)
        return nullptr;
    // A capacity of 0 would make the call return at once with no arrays, and clear_path_at_lt12
    // writes letters[0] without a test. Hence the minimum of 1.
    if (adapt_size_path_at_lt12(p, capacity == 0 ? 1 : capacity) == 0) {
        free_path_at_lt12(p);
        return nullptr;
    }
    return p;
}

void clear_path_at_lt12(path_at_lt12 *p)
{
    p->length = 0;
    p->letters[0] = 0;
}

void free_path_at_lt12(path_at_lt12 *p)
{
    if (p == nullptr)
        return;
    qv_free(p->states);
    qv_free(p->cells);
    qv_free(p->letters);
    qv_free(p);
}

uint64_t mem_path_at_lt12(const path_at_lt12 *p)
{
    return 32 + 10 * uint64_t{p->capacity};
}

// Makes room for needed steps and half as many again, so 10 gives 15. The letters get one byte
// more for the closing zero.
int adapt_size_path_at_lt12(path_at_lt12 *p, uint32_t needed)
{
    if (needed <= p->capacity)
        return 1;
    const uint64_t wanted = uint64_t{needed} + needed / 2;
    auto *states = static_cast<uint16_t *>(qv_realloc(p->states, wanted * sizeof(uint16_t)));
    if (states == nullptr)
        return 0;
    // Each pointer is stored as soon as its array has moved, because the old address is then no
    // longer valid. The capacity changes last, so after a failure it is still true of all three
    // arrays.
    p->states = states;
    auto *cells = static_cast<uint32_t *>(qv_realloc(p->cells, wanted * sizeof(uint32_t)));
    if (cells == nullptr)
        return 0;
    p->cells = cells;
    auto *letters = static_cast<char *>(qv_realloc(p->letters, wanted + 1));
    if (letters == nullptr)
        return 0;
    if (p->capacity == 0)
        letters[0] = 0;
    p->letters = letters;
    p->capacity = static_cast<uint32_t>(wanted);
    return 1;
}

namespace {

uint32_t end_state(const path_at_lt12 *p, const at_lt12 *a, uint32_t start)
{
    // The path stores the state each step leaves from, so the state it arrives at comes from the
    // last cell. An empty path has no cell, hence the start argument.
    return p->length == 0 ? start : a->targets[p->cells[p->length - 1]];
}

// Records the step through cell from s; false when no memory or when the path outgrows the
// states, which only a cycle allows (an endless descent otherwise).
bool push_step(path_at_lt12 *p, const at_lt12 *a, uint32_t s, uint32_t cell)
{
    // A path of n steps passes through n + 1 states, so without a cycle an automaton of 3 states
    // has paths of at most 2 steps. The test lets a third step through and refuses a fourth.
    if (p->length >= a->nb_states) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT12 path longer than its %u states: the automaton has a cycle\n", a->nb_states);
        return false;
    }
    if (adapt_size_path_at_lt12(p, p->length + 1) == 0)
        return false;
    p->states[p->length] = static_cast<uint16_t>(s);
    p->cells[p->length] = cell;
    p->letters[p->length] = static_cast<char>(a->labels[cell]);
    p->length++;
    return true;
}

// Follows first transitions from s until a final state or one without transitions.
bool descend(path_at_lt12 *p, const at_lt12 *a, uint32_t s)
{
    // Stops at the first final state, so a word is given before the longer words that begin with
    // it; next_path_at_lt12 goes on from there.
    while (!is_final(a, s)) {
        const uint32_t cell = resolve(a, a->first_cell[s]);
        if (cell == 0)
            break;
        if (!push_step(p, a, s, cell))
            return false;
        s = a->targets[cell];
    }
    return true;
}

// Closes the string and gives the type of the state reached. QV_NONE comes back in two cases: a
// failed walk, where the path is emptied, and a walk that stopped at a state without transitions
// that is not final, where the path is kept.
uint32_t finish(path_at_lt12 *p, const at_lt12 *a, uint32_t start, uint32_t *end, bool ok)
{
    if (!ok) {
        clear_path_at_lt12(p);
        return QV_NONE;
    }
    p->letters[p->length] = 0;
    const uint32_t s = end_state(p, a, start);
    if (!is_final(a, s))
        return QV_NONE;
    if (end != nullptr)
        *end = s;
    return state_type_at_lt12(a, s);
}

}  // namespace

uint32_t first_path_at_lt12(path_at_lt12 *p, const at_lt12 *a, uint32_t start, uint32_t *end)
{
    p->length = 0;
    if (start >= a->nb_states) {
        p->letters[0] = 0;
        return QV_NONE;
    }
    // If the start state is itself final, the path is empty and its type is the result.
    return finish(p, a, start, end, descend(p, a, start));
}

// Walks the automaton depth first: it extends the present word if it can, else turns to the next
// sibling of the deepest step that has one. If 0 goes to 1 by a and to 3 by b, 1 goes to 2 by b,
// and 1, 2 and 3 are final, the words come as a, ab, b. The automaton must not change between
// calls, because the path holds cell numbers.
uint32_t next_path_at_lt12(path_at_lt12 *p, const at_lt12 *a)
{
    // An empty path has no last cell to go on from, and the start state is not recorded in it.
    if (p->length == 0)
        return QV_NONE;
    const uint32_t s = end_state(p, a, 0);
    const uint32_t extension = resolve(a, a->first_cell[s]);
    if (extension != 0) {
        const bool ok = push_step(p, a, s, extension) && descend(p, a, a->targets[extension]);
        return finish(p, a, 0, nullptr, ok);
    }
    // The test reads i before lowering it, so the unsigned index runs from length - 1 down to 0
    // without wrapping.
    for (uint32_t i = p->length; i-- > 0;) {
        const uint32_t sibling = next_cell_in_chain_at_lt12(a, p->cells[i]);
        if (sibling == 0)
            continue;
        // The sibling leaves from the same state, so states[i] stays right. Setting the length to
        // i + 1 drops the deeper steps before descending again.
        p->cells[i] = sibling;
        p->letters[i] = static_cast<char>(a->labels[sibling]);
        p->length = i + 1;
        return finish(p, a, 0, nullptr, descend(p, a, a->targets[sibling]));
    }
    clear_path_at_lt12(p);
    return QV_NONE;
}

void dsprint_path_at_lt12(d_string *s, const path_at_lt12 *p, const at_lt12 *a)
{
    const uint32_t epsilon = a->props->epsilon[0];
    clear_d_string(s);
    // The casts matter where char is signed: label 200 is stored as -56 and would match neither
    // the epsilon value nor the intended character.
    for (uint32_t i = 0; i < p->length; i++)
        if (static_cast<uint8_t>(p->letters[i]) != epsilon)
            d_string_add_char(s, static_cast<uint8_t>(p->letters[i]));
}

void display_path_at_lt12(FILE *file, const at_lt12 *a)
{
    // push_step lets no path grow beyond nb_states steps, so the buffers need not grow during the
    // listing.
    path_at_lt12 *p = init_path_at_lt12(a->nb_states);
    if (p == nullptr)
        return;
    for (uint32_t type = first_path_at_lt12(p, a, 0, nullptr); type != QV_NONE; type = next_path_at_lt12(p, a))
        fprintf(file, "%s\n", p->letters);
    free_path_at_lt12(p);
}

// Checks each step against the automaton: its cell must lie in the chain of its state, its letter
// must match, and the next step must leave from the state it arrives at. It goes on after an
// error, so that one call reports them all. An empty path gives 1 without any check.
int is_path_in_at_lt12(const path_at_lt12 *p, const at_lt12 *a)
{
    int ok = 1;
    bool last_found = false;
    for (uint32_t i = 0; i < p->length; i++) {
        last_found = false;
        const uint32_t s = p->states[i], cell = p->cells[i];
        uint32_t c = s < a->nb_states ? resolve(a, a->first_cell[s]) : 0;
        while (c != 0 && c != cell)
            c = next_cell_in_chain_at_lt12(a, c);
        if (c == 0) {
            QV_RAISE(QV_ERR_ERROR, "No transition %u at state %u\n", cell, s);
            ok = 0;
            // The cell was not found in the chain, so it may lie outside the tables; the tests
            // below, which read through it, must be skipped.
            continue;
        }
        last_found = true;
        if (a->labels[cell] != static_cast<uint8_t>(p->letters[i])) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect label: %c != %c\n", a->labels[cell], p->letters[i]);
            ok = 0;
        }
        if (i + 1 < p->length && p->states[i + 1] != a->targets[cell]) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect arrival state (%u)\n", static_cast<uint32_t>(p->states[i + 1]));
            ok = 0;
        }
    }
    // last_found is about the last step alone. It guards the read of that step's target, which is
    // meaningful only if its cell belongs to the automaton.
    if (last_found && !is_final(a, a->targets[p->cells[p->length - 1]])) {
        QV_RAISE(QV_ERR_ERROR, "The last state is not terminal.\n");
        ok = 0;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------
// Files: see the header for the body.

int write_at_lt12(FILE *file, const at_lt12 *a)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(a != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(AT_LT12_TYPE);
    out.u32(a->nb_states);
    out.u32(a->nb_transitions);
    if (!out.ok || write_props(file, a->props) == 0)
        return 0;
    out.u32(a->state_capacity);
    out.words(a->first_cell, a->state_capacity);
    out.u32(a->last_state);
    out.u32(a->next_cell);
    out.u8(a->separator);
    out.u32(a->cell_capacity);
    out.bytes(a->labels, a->cell_capacity);
    std::vector<unsigned char> wide;
    // Writes 16-bit values low byte first on any machine: 0x1234 goes out as 34 12. The buffer is
    // shared between calls to save an allocation.
    auto put16 = [&](const uint16_t *values, uint32_t n) {
        wide.resize(2 * uint64_t{n});
        for (uint32_t i = 0; i < n; i++) {
            wide[2 * i] = static_cast<unsigned char>(values[i]);
            wide[2 * i + 1] = static_cast<unsigned char>(values[i] >> 8);
        }
        out.bytes(wide.data(), wide.size());
    };
    put16(a->targets, a->cell_capacity);
    out.u32(a->type_kind);
    switch (a->type_kind) {
    case AT_LT12_BYTE_TYPES:
        out.u32(a->byte_capacity);
        out.bytes(a->byte_types, a->byte_capacity);
        break;
    case AT_LT12_SHORT_TYPES:
    case AT_LT12_LONG_TYPES:
    case AT_LT12_FLOAT_TYPES:
        out.u32(a->type_index_capacity);
        put16(a->type_index, a->type_index_capacity);
        // Only the long and float kinds have value slots, so next_value is stored for them alone.
        if (a->type_kind == AT_LT12_LONG_TYPES) {
            out.u32(a->next_value);
            out.u32(a->long_capacity);
            out.words(a->long_values, a->long_capacity);
        } else if (a->type_kind == AT_LT12_FLOAT_TYPES) {
            out.u32(a->next_value);
            out.u32(a->float_capacity);
            out.words(reinterpret_cast<const uint32_t *>(a->float_values), a->float_capacity);
        }
        break;
    default:
        break;
    }
    return out.ok ? 1 : 0;
}

namespace {

// n values of width bytes each into a new table of n entries (one at least).
template <typename T> bool read_table(qv_file_source &in, uint32_t n, T **into)
{
    *into = nullptr;
    // The count comes from the file, so it is held against what the stream still has before memory
    // is asked for.
    if (!in.need(uint64_t{n} * sizeof(T), kWhat))
        return false;
    *into = zeroed<T>(n);
    if (*into == nullptr)
        return false;
    if (n == 0)
        return true;
    auto *raw = static_cast<unsigned char *>(qv_read_block(in, uint64_t{n} * sizeof(T)));
    // The table stays in *into on failure. As a field of the automaton being read, it is freed
    // with it by refuse_read.
    if (raw == nullptr)
        return false;
    for (uint32_t i = 0; i < n; i++) {
        const uint64_t bits = qv_decode_le(raw + sizeof(T) * uint64_t{i}, sizeof(T));
        if constexpr (std::is_same_v<T, float>) {
            // The file holds the bit pattern of the float; a plain cast from the integer would
            // turn the pattern into a number.
            const auto word = static_cast<uint32_t>(bits);
            memcpy(&(*into)[i], &word, sizeof word);
        } else {
            (*into)[i] = static_cast<T>(bits);
        }
    }
    qv_free(raw);
    return true;
}

// Null when walks, lookups and edits stay inside the tables, else what is wrong.
const char *table_fault(const at_lt12 *a, char *detail, size_t size)
{
    // The walks and edits index the tables without testing, so whatever they rely on must be
    // established here. The caller supplies the buffer in which the message is built.
    if (a->nb_states > a->state_capacity || a->nb_states > AT_LT12_MAX_STATES) {
        snprintf(detail, size, "%u states in a table of %u", a->nb_states, a->state_capacity);
        return detail;
    }
    // next_cell must name an existing cell, because the next transition added may be written
    // there. The chain check below also uses this as its bound.
    if (a->next_cell >= a->cell_capacity || (a->last_state != QV_NONE && a->last_state >= a->nb_states)) {
        snprintf(detail, size, "last block at cell %u of state %u past the tables", a->next_cell, a->last_state);
        return detail;
    }
    // A kind other than the four known ones has no type table, so the number of states is compared
    // with itself and passes.
    const uint32_t kind_table = a->type_kind == AT_LT12_BYTE_TYPES ? a->byte_capacity
                                : a->type_kind <= AT_LT12_FLOAT_TYPES ? a->type_index_capacity
                                                                      : a->nb_states;
    if (kind_table < a->nb_states) {
        snprintf(detail, size, "%u state types for %u states", kind_table, a->nb_states);
        return detail;
    }
    const uint32_t values = a->type_kind == AT_LT12_LONG_TYPES    ? a->long_capacity
                            : a->type_kind == AT_LT12_FLOAT_TYPES ? a->float_capacity
                                                                  : 0;
    if (values != 0 || a->type_kind == AT_LT12_LONG_TYPES || a->type_kind == AT_LT12_FLOAT_TYPES) {
        // A next_value of 0 would hand out the slot reserved for zero. One equal to the capacity
        // is allowed, since set_value grows the table before it uses that slot.
        if (a->next_value == 0 || a->next_value > values) {
            snprintf(detail, size, "next value slot %u of %u", a->next_value, values);
            return detail;
        }
        for (uint32_t s = 0; s < a->type_index_capacity; s++)
            if (a->type_index[s] >= values) {
                snprintf(detail, size, "state %u names value slot %u of %u", s, a->type_index[s], values);
                return detail;
            }
    }
    // Every chain stays in the cells, ends, and shares no cell with another.
    std::vector<bool> seen(a->cell_capacity, false);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        uint32_t c = a->first_cell[s];
        while (c != 0) {
            // As next_cell is below the capacity, the first test also keeps c inside seen and
            // labels. The second catches loops as well as shared cells. Each cell is marked once
            // at most, so even a damaged file cannot make the walk endless.
            if (c > a->next_cell || seen[c]) {   // every block ever opened ends by next_cell
                snprintf(detail, size, "the cells of state %u run past the last block or into another chain", s);
                return detail;
            }
            seen[c] = true;
            if (a->labels[c] == a->separator) {
                // The link of a terminator is followed without a test here, since the loop checks
                // it on its next turn. A link of 0 ends the chain.
                c = a->targets[c];
                continue;
            }
            if (a->targets[c] >= a->nb_states) {
                snprintf(detail, size, "target %u at cell %u of an automaton of %u states", a->targets[c], c,
                         a->nb_states);
                return detail;
            }
            c++;
        }
    }
    return nullptr;
}

at_lt12 *refuse_read(at_lt12 *a)
{
    free_tables(a);
    return nullptr;
}

}  // namespace

at_lt12 *read_at_lt12(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0;
    uint32_t nb_states = 0, nb_transitions = 0;
    {
        qv_file_source in(file);
        if (!in.need(4, kWhat) || !in.i32(&type))
            return nullptr;
        if (type != AT_LT12_TYPE) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
            return nullptr;
        }
        if (!in.need(8, kWhat) || !in.u32(&nb_states) || !in.u32(&nb_transitions))
            return nullptr;
    }
    // The zeroed record lets refuse_read be called at any later point: tables not read yet are
    // null.
    auto *a = static_cast<at_lt12 *>(qv_alloc0(sizeof(at_lt12)));
    if (a == nullptr)
        return nullptr;
    a->nb_states = nb_states;
    a->nb_transitions = nb_transitions;
    a->props = read_props(file);
    if (a->props == nullptr)
        return refuse_read(a);
    // read_props took its part straight from the file, so a new source is opened behind it. The
    // first one was closed by its scope.
    qv_file_source in(file);
    if (!in.need(4, kWhat) || !in.u32(&a->state_capacity) || !read_table(in, a->state_capacity, &a->first_cell))
        return refuse_read(a);
    // The 13 bytes are last_state, next_cell and the cell capacity at 4 each, and 1 for the
    // separator. The separator comes from the file and need not be 0.
    if (!in.need(13, kWhat) || !in.u32(&a->last_state) || !in.u32(&a->next_cell) || !in.u8(&a->separator) ||
        !in.u32(&a->cell_capacity))
        return refuse_read(a);
    if (!read_table(in, a->cell_capacity, &a->labels) || !read_table(in, a->cell_capacity, &a->targets))
        return refuse_read(a);
    if (!in.need(4, kWhat) || !in.u32(&a->type_kind))
        return refuse_read(a);
    switch (a->type_kind) {
    case AT_LT12_BYTE_TYPES:
        if (!in.need(4, kWhat) || !in.u32(&a->byte_capacity) || !read_table(in, a->byte_capacity, &a->byte_types))
            return refuse_read(a);
        break;
    case AT_LT12_SHORT_TYPES:
    case AT_LT12_LONG_TYPES:
    case AT_LT12_FLOAT_TYPES:
        if (!in.need(4, kWhat) || !in.u32(&a->type_index_capacity) ||
            !read_table(in, a->type_index_capacity, &a->type_index))
            return refuse_read(a);
        if (a->type_kind == AT_LT12_LONG_TYPES &&
            (!in.need(8, kWhat) || !in.u32(&a->next_value) || !in.u32(&a->long_capacity) ||
             !read_table(in, a->long_capacity, &a->long_values)))
            return refuse_read(a);
        if (a->type_kind == AT_LT12_FLOAT_TYPES &&
            (!in.need(8, kWhat) || !in.u32(&a->next_value) || !in.u32(&a->float_capacity) ||
             !read_table(in, a->float_capacity, &a->float_values)))
            return refuse_read(a);
        break;
    default:
        break;   // no type table follows
    }
    char detail[160];
    if (table_fault(a, detail, sizeof detail) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        return refuse_read(a);
    }
    return a;
}

int save_at_lt12(const char *path, const at_lt12 *a)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(a != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path);
        return 0;
    }
    // The body begins with the type as well, so a saved file holds it twice: load_at_lt12 checks
    // the first, read_at_lt12 the second.
    int ok = write_file_type(file, 106, AT_LT12_TYPE) != 0 && write_at_lt12(file, a) != 0;
    // Buffered data may reach the disk only at this point, so a full disk can first show as a
    // failed close.
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

at_lt12 *load_at_lt12(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    const int32_t type = read_file_type(file, nullptr);
    at_lt12 *a = nullptr;
    if (type != AT_LT12_TYPE)
        QV_RAISE(QV_ERR_ERROR, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        a = read_at_lt12(file);
    fclose(file);
    return a;
}

// ---------------------------------------------------------------------------------------
// Conversions.

at_lt12 *at_l13_to_at_lt12(const at_l13 *l13)
{
    if (QV_FAILED(l13 != nullptr))
        return nullptr;
    if (l13->nb_states > AT_LT12_MAX_STATES) {
        QV_RAISE(QV_ERR_ERROR, kTooManyStates, AT_LT12_MAX_STATES);
        return nullptr;
    }
    // The long kind keeps the 32 bits of the source's type, which the byte and short kinds would
    // cut.
    at_lt12 *a = init_at_lt12(AT_LT12_LONG_TYPES);
    if (a == nullptr)
        return nullptr;
    if (l13->props != nullptr)
        cp_props(a->props, l13->props);
    // All states are added before any transition, because add_tr_at_lt12 refuses a target that
    // does not exist yet.
    for (uint32_t s = 0; s < l13->nb_states; s++) {
        if (add_state_at_lt12(a) == 0) {
            rm_at_lt12(a, 0);
            return nullptr;
        }
        set_long_type_at_lt12(a, s, static_cast<int32_t>(get_type_at_l13(l13, s)));
    }
    // Going state by state puts all transitions of a state into a single block. No linked block is
    // ever needed, so the 16-bit limit on links does not restrict the conversion.
    for (uint32_t s = 0; s < l13->nb_states; s++)
        for (const at_l13_cell *c = first_cell_at_l13(l13, s); c != nullptr; c = c->next)
            if (add_tr_at_lt12(a, s, static_cast<uint8_t>(cel_g_13(c)), cel_d_13(c)) == 0) {
                // The new automaton has a count of 0, so this call frees it with everything
                // converted so far.
                rm_at_lt12(a, 0);
                return nullptr;
            }
    return a;
}
