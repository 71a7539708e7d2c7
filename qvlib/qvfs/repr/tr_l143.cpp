// tr_l143: the record, editing with the table's growth policy, the body's writer and reader
// side by side, the display and the checks.
#include "qvfs/repr/tr_l143.h"

#include <algorithm>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/body_io.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"

namespace {

// Keeps a two-band transducer as a table of states, each with a linked list of packed cells and
// one rho list per band. Cells and rho nodes come from the transducer's pool and are released with
// it, not one by one. Editing grows the table through regrow_table_tr_l143, and
// add_tr_trl143_ordered keeps a list sorted by input, then output. The writer and reader follow
// the same field order, so a change to one needs its counterpart in the other; the reader keeps
// cells in stored order without sorting them.
const char body_name[] = "TR_L143 body";
// Four words of 4 bytes: the type, the end mark and two zero counts. With CELL_BYTES it gives the
// least a body can occupy, so 1000 states and 500 transitions need at least 16000 + 4000 = 20000
// bytes.
constexpr uint64_t STATE_MIN_BYTES = 16;   // type, end mark and two empty rho lists
constexpr uint64_t CELL_BYTES = 8;         // packed word and output
constexpr uint64_t RECORD_BYTES = 80;      // the record as the memory count reckons it
// With 8-byte pointers: 8 for the table pointer, 16 for the padded entry of type and list head,
// and 8 for each of the two rho heads.
constexpr uint64_t SLOT_BYTES = 40;        // table pointer, entry and two rho heads
// A stored capacity past the states is only growth room: it is honoured up to this many
// slots or twice the states, so one damaged word cannot cost gigabytes.
constexpr uint32_t READ_ROOM_SLOTS = 65536;

// New table, block and rho arrays replace the old ones whole, so a failed allocation leaves
// the transducer as it was. Cells stay where they are in the pool.
bool regrow_table_tr_l143(tr_l143 *tr, uint32_t n)
{
    const uint64_t m = n;
    auto *block = static_cast<tr_l143_state *>(qv_alloc(sizeof(tr_l143_state) * m));
    auto **table = static_cast<tr_l143_state **>(qv_alloc(sizeof(tr_l143_state *) * m));
    auto **rho0 = static_cast<l_list **>(qv_alloc0(sizeof(l_list *) * m));
    auto **rho1 = static_cast<l_list **>(qv_alloc0(sizeof(l_list *) * m));
    // With n = 0 an allocator may return null for an empty request, which is not a failure; a
    // table of no slots is accepted.
    if ((block == nullptr || table == nullptr || rho0 == nullptr || rho1 == nullptr) && n > 0) {
        qv_free(block);
        qv_free(table);
        qv_free(rho0);
        qv_free(rho1);
        return false;
    }
    // Entries at n and beyond are not copied, so callers must not pass fewer slots than there are
    // states in use.
    for (uint32_t i = 0; i < n; i++) {
        const bool old = i < tr->size_tab;
        block[i] = old ? *tr->state[i] : tr_l143_state{0, nullptr};
        // The table must point into the new block, since the old one is freed below. A
        // tr_l143_state pointer kept across a growth is therefore stale, while state numbers stay
        // good.
        table[i] = &block[i];
        rho0[i] = old ? tr->rho[0][i] : nullptr;
        rho1[i] = old ? tr->rho[1][i] : nullptr;
    }
    qv_free(tr->state_block);
    qv_free(tr->state);
    qv_free(tr->rho[0]);
    qv_free(tr->rho[1]);
    tr->state_block = block;
    tr->state = table;
    tr->rho[0] = rho0;
    tr->rho[1] = rho1;
    tr->size_tab = n;
    return true;
}

// The cell is neither hooked into a list nor counted; the caller does both, so a null result
// leaves the lists as they were.
tr_l143_cell *new_cell(tr_l143 *tr, uint32_t input, uint32_t output, uint32_t target, tr_l143_cell *next)
{
    tr_l143_cell *node = nullptr;
    if (add_elt_cell_tr_l143(&node, input, output, target, tr->cell_pool) == nullptr)
        return nullptr;
    node->next = next;
    return node;
}

// Raises the corruption error; always null, for `return corrupt(...)`.
template <typename... Args>
tr_l143 *corrupt(tr_l143 *tr, const char *format, Args... args)
{
    // tr may be null when nothing has been built yet. The message arguments are copies, so freeing
    // the record first does not disturb them.
    free_tr_l143(tr);
    raise_corrupt_body(body_name, format, args...);
    return nullptr;
}

void put_l_list(qv_file_sink &sink, const l_list *head)
{
    uint32_t n = 0;
    for (const l_list *node = head; node != nullptr; node = node->next)
        n++;
    // The count goes first because take_l_list needs it before the nodes: a list of 7 and 9 is
    // stored as 2, 7, 9 and an empty one as 0.
    sink.u32(n);
    for (const l_list *node = head; node != nullptr && sink.ok; node = node->next)
        sink.i32(node->value);
}

// A rho list in stored order, nodes from the pool; false after its error.
bool take_l_list(qv_file_source &in, plmr *pool, l_list **head)
{
    uint32_t n = 0;
    // The count is checked against the remaining bytes before any node is allocated. The product
    // is taken in 64 bits: 1,073,741,824 times 4 would wrap to 0 in 32.
    if (!in.need(4, body_name) || !in.u32(&n) || !in.need(static_cast<uint64_t>(n) * 4, body_name))
        return false;
    l_list **tail = head;
    for (uint32_t i = 0; i < n; i++) {
        auto *node = static_cast<l_list *>(plmr_alloc(pool, sizeof(l_list)));
        // The nodes already linked belong to the pool and go when the caller frees the transducer.
        if (node == nullptr)
            return false;
        in.i32(&node->value);
        node->next = nullptr;
        *tail = node;
        // Keeping the address of the last link appends each node without walking the list.
        tail = &node->next;
    }
    return true;
}

}   // namespace

// n is the number of slots, not of states: the record starts with no state.
tr_l143 *init_tr_l143(uint32_t n)
{
    // The zeroed record lets free_tr_l143 run on it when a later allocation fails, as the fields
    // not yet set are null.
    auto *tr = static_cast<tr_l143 *>(qv_alloc0(sizeof(tr_l143)));
    if (tr == nullptr)
        return nullptr;
    tr->props = init_props(TR_L143_BANDS);
    tr->cell_pool = init_plmr(TR_L143_CELL_POOL_BLOCK);
    tr->output_kind = TR_L143_OUT_BYTES;
    if (tr->props == nullptr || tr->cell_pool == nullptr || !regrow_table_tr_l143(tr, n)) {
        free_tr_l143(tr);
        return nullptr;
    }
    return tr;
}

// Copies the model's settings and table size but none of its states or transitions. A share of 0
// gives null before anything is allocated.
tr_l143 *init_tr_l143_from_model(const tr_l143 *model, int share)
{
    if (share == 0)
        return nullptr;
    tr_l143 *tr = init_tr_l143(model->size_tab);
    if (tr == nullptr)
        return nullptr;
    cp_props(tr->props, model->props);
    tr->output_kind = model->output_kind;
    tr->out_alph = model->out_alph;
    // Both transducers now point to the same alphabet; without this use, freeing one would take it
    // from the other.
    if (tr->out_alph != nullptr)
        add_count_alph_o(tr->out_alph);
    return tr;
}

void rm_tr_l143(tr_l143 *tr, int32_t owner)
{
    if (tr == nullptr || owner != tr->owner)
        return;
    // A fresh record has count 0, so its first removal frees it, just as at count 1; at 3 the
    // count only drops to 2.
    if (tr->count > 1)
        tr->count--;
    else
        free_tr_l143(tr);
}

void free_tr_l143(tr_l143 *tr)
{
    if (tr == nullptr)
        return;
    // The output alphabet may be shared with the model or other transducers of a file: only
    // this transducer's use goes.
    rm_alph_o(tr->out_alph, 0);
    if (tr->props != nullptr)
        free_props(tr->props);
    // Cells and rho nodes go with the pool, so the lists are never walked here.
    free_plmr(tr->cell_pool);
    // The entries are one block and the table only points into it, hence two frees and none per
    // state.
    qv_free(tr->state_block);
    qv_free(tr->state);
    qv_free(tr->rho[0]);
    qv_free(tr->rho[1]);
    qv_free(tr);
}

// Empties the transducer for reuse: the table keeps its size, and the output kind and alphabet
// stay.
void clear_tr_l143(tr_l143 *tr)
{
    clear_props(tr->props);
    for (uint32_t s = 0; s < tr->nb_states && s < tr->size_tab; s++) {
        *tr->state[s] = tr_l143_state{0, nullptr};
        tr->rho[0][s] = nullptr;
        tr->rho[1][s] = nullptr;
    }
    // This invalidates the cells and rho nodes together, which is why the heads of the states in
    // use are reset with it.
    clear_plmr(tr->cell_pool);
    tr->nb_states = 0;
    tr->nb_trans = 0;
}

// ---------------------------------------------------------------- editing

uint32_t add_state_tr_l143(tr_l143 *tr)
{
    // The result is the new number of states, not the new state's number: the first call returns 1
    // for state 0, which leaves 0 free to mean failure.
    const uint32_t n = tr->nb_states, c = tr->size_tab;
    // An empty table is handled apart because c - 1 would wrap to the largest uint32_t and the
    // growth test below would never hold.
    if (c == 0) {
        if (!regrow_table_tr_l143(tr, TR_L143_FIRST_TABLE))
            return 0;
    } else if (n >= c - 1) {
        // Growth comes while one slot is still free: with 64 slots, the call that finds 63 states
        // enlarges the table first. A table already at the maximum cannot grow, so the states stop
        // at MAX_TR_L143_STATES - 1, the most read_tr_l143 accepts.
        if (c >= MAX_TR_L143_STATES) {
            QV_RAISE(QV_ERR_ERROR,
                     "The number of states in a single automaton is bounded by MAX_TR_L143_STATES=%u. It is thus "
                     "impossible to add a new state.\n",
                     MAX_TR_L143_STATES);
            return 0;
        }
        // Doubling in 64 bits cannot wrap before the result is capped at the maximum.
        const uint64_t doubled = static_cast<uint64_t>(c) * 2;
        if (!regrow_table_tr_l143(tr, static_cast<uint32_t>(std::min<uint64_t>(doubled, MAX_TR_L143_STATES))))
            return 0;
    }
    *tr->state[n] = tr_l143_state{0, nullptr};
    tr->rho[0][n] = nullptr;
    tr->rho[1][n] = nullptr;
    tr->nb_states = n + 1;
    return tr->nb_states;
}

// Only makes room and adds no state. Since add_state_tr_l143 keeps a slot free, adding 100 states
// without another growth takes a request for 101. Nothing is returned, so a caller who must know
// compares size_tab.
void adjust_to_size_trl143(tr_l143 *tr, uint32_t n)
{
    if (tr->size_tab < n)
        regrow_table_tr_l143(tr, n);   // no memory: reported by the allocator, nothing changed
}

// Inserts a transition in order, or returns the existing cell when input, output and target all
// match, leaving nb_trans unchanged. The list must already be sorted and s must be a slot of the
// table, which is not checked.
tr_l143_cell *add_tr_trl143_ordered(tr_l143 *tr, uint32_t s, uint32_t input, uint32_t output, uint32_t target)
{
    if (!target_fits_tr_l143(target))
        return nullptr;
    // Only the low byte is kept, so input 300 is stored as 44.
    input &= 0xFFu;
    // Holding the address of the head lets the front insertion below replace it. If the first cell
    // is already greater, no equal cell can follow in a sorted list, so no duplicate search is
    // needed.
    tr_l143_cell **head = &tr->state[s]->trans;
    if (*head == nullptr || cell_tr_l143_cmp(*head, input, output) > 0) {
        tr_l143_cell *node = new_cell(tr, input, output, target, *head);
        if (node == nullptr)
            return nullptr;
        *head = node;
        tr->nb_trans++;
        return node;
    }
    // after: the last cell not greater than (input, output); equal cells sit at its end.
    tr_l143_cell *after = *head;
    while (after->next != nullptr && cell_tr_l143_cmp(after->next, input, output) <= 0)
        after = after->next;
    // Cells with the same input and output but other targets may sit anywhere in the run ending at
    // after, so the whole run is compared; a new target goes behind them.
    for (tr_l143_cell *c = *head; c != after->next; c = c->next)
        if (cell_tr_l143_cmp(c, input, output) == 0 && cel_d_l143(c) == target)
            return c;
    tr_l143_cell *node = new_cell(tr, input, output, target, after->next);
    if (node == nullptr)
        return nullptr;
    after->next = node;
    tr->nb_trans++;
    return node;
}

// The target shares its 32-bit word with the input byte: 16,777,216 is the first number that needs
// a bit beyond the low 24.
int target_fits_tr_l143(uint32_t target)
{
    if (target <= TR_L143_MAX_TARGET)
        return 1;
    QV_RAISE(QV_ERR_ERROR, "Target state %u does not fit in the 24 bits of a TR_L143 transition (at most %u).\n",
             target, TR_L143_MAX_TARGET);
    return 0;
}

// Equal neighbours count as ordered, since one input and output may lead to several targets. A
// list of no or one cell is ordered too.
int trans_ordered_at_state_tr_l143(const tr_l143 *tr, uint32_t s)
{
    for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr && c->next != nullptr; c = c->next)
        if (cell_tr_l143_cmp(c->next, cel_g1_l143(c), c->output) < 0)
            return 0;
    return 1;
}

int are_trans_ordered_tr_l143(const tr_l143 *tr)
{
    for (uint32_t s = 0; s < tr->nb_states; s++)
        if (trans_ordered_at_state_tr_l143(tr, s) == 0)
            return 0;
    return 1;
}

// Returns 1 when the letter is in the list afterwards, whether added now or present before, and 0
// for a bad band or a failed allocation. The state number is not checked.
int add_rho_tr_l143(tr_l143 *tr, uint32_t s, uint32_t band, uint32_t letter)
{
    if (band >= TR_L143_BANDS) {
        QV_RAISE(QV_ERR_ERROR, "Band %u of a TR_L143 has no rho list\n", band);
        return 0;
    }
    l_list **head = &tr->rho[band][s];
    const auto value = static_cast<int32_t>(letter);
    // Testing first keeps each letter once in the list.
    if (is_in_llist(value, *head))
        return 1;
    return add_elt_l_list(head, value, tr->cell_pool) != nullptr ? 1 : 0;
}

// ---------------------------------------------------------------- body
// Cells are checked before the first byte: one whose word equals the end mark (input 5 to
// state 16,113,921) would end its state early when read back, so it is refused whole.

int write_tr_l143(FILE *file, const tr_l143 *tr)
{
    // The target fills the low 24 bits and the input the byte above, so the refused cell is 5 *
    // 16,777,216 + 16,113,921 = 100,000,001.
    for (uint32_t s = 0; s < tr->nb_states; s++)
        for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr; c = c->next)
            if (c->word == TR_L143_END_MARK) {
                QV_RAISE(QV_ERR_ERROR,
                         "The transition of state %u with input %u to state %u cannot be stored in a TR_L143 body: "
                         "its cell equals the end mark %u.\n",
                         s, cel_g1_l143(c), cel_d_l143(c), TR_L143_END_MARK);
                return 0;
            }
    // Also decided before any output: the reader expects an alphabet after the ALPH_O kind and
    // refuses the dictionary kind.
    if ((tr->output_kind == TR_L143_OUT_ALPH_O && tr->out_alph == nullptr) ||
        tr->output_kind == TR_L143_OUT_DICTIONARY) {
        QV_RAISE(QV_ERR_ERROR, "The output alphabet of kind %u of this TR_L143 cannot be written.\n",
                 tr->output_kind);
        return 0;
    }
    qv_file_sink sink(file);
    sink.i32(TR_L143_OBJECT_HEADER);
    sink.i32(TR_L143_TYPE);
    if (!sink.ok || !write_props(file, tr->props))
        return 0;
    sink.u32(tr->nb_states);
    sink.u32(tr->nb_trans);
    // The table size is stored so that a reader can restore the growth room, within its own
    // limits.
    sink.u32(tr->size_tab);
    for (uint32_t s = 0; s < tr->nb_states && sink.ok; s++) {
        sink.u32(tr->state[s]->type);
        for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr && sink.ok; c = c->next) {
            sink.u32(c->word);
            sink.u32(c->output);
        }
        // Written even for a state without transitions, as it is the only thing that ends the cell
        // list.
        sink.u32(TR_L143_END_MARK);
        put_l_list(sink, tr->rho[0][s]);
        put_l_list(sink, tr->rho[1][s]);
    }
    sink.u32(tr->output_kind);
    if (!sink.ok)
        return 0;
    if (tr->output_kind == TR_L143_OUT_ALPH_O)
        return write_alph_o(file, tr->out_alph) != 0 ? 1 : 0;
    return 1;
}

tr_l143 *read_tr_l143(FILE *file)
{
    qv_file_source head(file);
    if (!read_body_head(head, body_name, TR_L143_TYPE))
        return nullptr;
    // p belongs to this function until it is installed in the transducer, so the exits before that
    // free it.
    props *p = read_props(file);
    if (p == nullptr)
        return nullptr;
    if (p->dim != TR_L143_BANDS) {
        // The dimension is saved for the message because the record is freed before it is raised.
        const uint32_t dim = p->dim;
        free_props(p);
        return corrupt(nullptr, "property record of %u bands", dim);
    }
    qv_file_source in(file);   // measured again: the props reader moved the stream
    uint32_t nb_states = 0, nb_trans = 0, capacity = 0;
    if (!in.need(12, body_name)) {
        free_props(p);
        return nullptr;
    }
    in.u32(&nb_states);
    in.u32(&nb_trans);
    in.u32(&capacity);
    // Counts come from the file: check them against what is left before allocating.
    if (nb_states >= MAX_TR_L143_STATES ||
        !in.need(STATE_MIN_BYTES * nb_states + CELL_BYTES * nb_trans, body_name)) {
        free_props(p);
        // Two failures share this exit: a short stream was already reported by need, while too
        // many states still need their error.
        if (nb_states >= MAX_TR_L143_STATES)
            return corrupt(nullptr, "%u states", nb_states);
        return nullptr;
    }
    // A capacity below the states would not hold them: the table always has a free slot.
    const uint64_t room = std::max<uint64_t>(READ_ROOM_SLOTS, 2 * (static_cast<uint64_t>(nb_states) + 1));
    // With 10 states and a stored capacity of 1,000,000,000 the table gets 65536 slots; with a
    // stored capacity of 0 it gets 11, the states and one free slot.
    const uint64_t slots = std::max<uint64_t>(nb_states + 1ull, std::min<uint64_t>(capacity, room));
    tr_l143 *tr = init_tr_l143(static_cast<uint32_t>(std::min<uint64_t>(slots, MAX_TR_L143_STATES)));
    if (tr == nullptr) {
        free_props(p);
        return nullptr;
    }
    // init_tr_l143 made an empty property record of its own, which the one read replaces.
    free_props(tr->props);
    tr->props = p;
    uint64_t cells = 0;
    // nb_states stays 0 until the whole loop has succeeded; freeing does not depend on it, so an
    // early exit releases everything read so far.
    for (uint32_t s = 0; s < nb_states; s++) {
        uint32_t state_type = 0;
        if (!in.need(4, body_name) || !in.u32(&state_type))
            return corrupt(tr, "stream ends at state %u", s);
        tr->state[s]->type = state_type;
        tr_l143_cell **tail = &tr->state[s]->trans;
        for (;;) {
            uint32_t word = 0, output = 0;
            // The word is read alone first, because an end mark has no output after it.
            if (!in.need(4, body_name) || !in.u32(&word))
                return corrupt(tr, "stream ends inside state %u", s);
            if (word == TR_L143_END_MARK)
                break;
            if (!in.need(4, body_name) || !in.u32(&output))
                return corrupt(tr, "stream ends inside state %u", s);
            // Refusing targets outside the states lets later code index the table by a cell's
            // target.
            if ((word & 0xFFFFFFu) >= nb_states)
                return corrupt(tr, "transition of state %u to state %u of %u", s, word & 0xFFFFFFu, nb_states);
            // Stops at the first surplus cell, before allocating it: with 3 announced, the fourth
            // ends the read.
            if (++cells > nb_trans)
                return corrupt(tr, "more transitions than the %u announced", nb_trans);
            tr_l143_cell *node = new_cell(tr, 0, output, 0, nullptr);
            if (node == nullptr) {
                free_tr_l143(tr);
                return nullptr;
            }
            // The stored word already packs input and target, so it replaces the zeros given to
            // new_cell.
            node->word = word;
            *tail = node;
            tail = &node->next;
        }
        for (uint32_t band = 0; band < TR_L143_BANDS; band++)
            if (!take_l_list(in, tr->cell_pool, &tr->rho[band][s])) {
                free_tr_l143(tr);
                return nullptr;
            }
    }
    // A surplus was refused inside the loop, so this catches a body with fewer cells than
    // announced.
    if (cells != nb_trans)
        return corrupt(tr, "%llu transitions where %u were announced", static_cast<unsigned long long>(cells), nb_trans);
    tr->nb_states = nb_states;
    tr->nb_trans = nb_trans;
    uint32_t kind = 0;
    if (!in.need(4, body_name) || !in.u32(&kind)) {
        free_tr_l143(tr);
        return nullptr;
    }
    // Any kind other than the dictionary is kept as read; display_states_tr_l143 shows no cells
    // for one it does not know.
    tr->output_kind = kind;
    if (kind == TR_L143_OUT_DICTIONARY)
        return corrupt(tr, "dictionary output alphabets (kind %u) are not available", kind);
    if (kind == TR_L143_OUT_ALPH_O) {
        // The stream's alphabet is shared by every reader of it: this transducer takes one use.
        alph_o *alphabet = read_alph_o(file);
        if (alphabet == nullptr) {
            free_tr_l143(tr);
            return nullptr;
        }
        add_count_alph_o(alphabet);
        tr->out_alph = alphabet;
    }
    return tr;
}

// ---------------------------------------------------------------- display

namespace {

void display_states_tr_l143(FILE *file, const tr_l143 *tr)
{
    const uint32_t kind = tr->output_kind;
    if (kind != TR_L143_OUT_BYTES && kind != TR_L143_OUT_INTEGERS && kind != TR_L143_OUT_ALPH_O)
        return;   // dictionary and unknown kinds: no letters to show
    // One buffer serves all output names. If it cannot be allocated, the cells are still printed,
    // with empty names.
    d_string *text = kind == TR_L143_OUT_ALPH_O ? init_d_string(100) : nullptr;
    for (uint32_t s = 0; s < tr->nb_states; s++) {
        fprintf(file, "[%d,%d]:", static_cast<int>(s), static_cast<int>(tr->state[s]->type));
        for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr; c = c->next) {
            const int input = static_cast<int>(cel_g1_l143(c));
            const int target = static_cast<int>(cel_d_l143(c));
            if (kind == TR_L143_OUT_INTEGERS) {
                fprintf(file, "-%c,%d->%d,", input, static_cast<int>(c->output), target);
            } else if (kind == TR_L143_OUT_BYTES) {
                // %c prints only the low byte of the output, so 353 shows as the letter a (97).
                fprintf(file, "-%c,%c->%d,", input, static_cast<int>(c->output), target);
            } else {
                const bool named = text != nullptr && tr->out_alph != nullptr &&
                    getDString_alph_o(tr->out_alph, text, c->output) == 1;
                fprintf(file, "-%c,%s->%d,", input, named ? get_buff_d_string(text) : "", target);
            }
        }
        fprintf(file, "\n");
    }
    if (text != nullptr)
        free_d_string(text);
}

}   // namespace

// Level 0 shows everything, 1 the counts and states, 2 the counts alone and 3 the properties
// alone.
void display_tr_l143(FILE *file, const tr_l143 *tr, int level)
{
    fprintf(file, "TRANSDUCER OF TYPE TR_L143.\n\n");
    if (level == 0 || level == 3) {
        fprintf(file, "--- PROPERTIES-----------.\n");
        display_props(file, tr->props);
        if (level == 3)
            return;
    }
    fprintf(file, "\nNUMBER OF STATES  : %d.\n", static_cast<int>(tr->nb_states));
    fprintf(file, "SIZE OF STATE TAB : %d.\n", static_cast<int>(tr->size_tab));
    fprintf(file, "NUMBER OF TRANSITIONS : %d.\n", static_cast<int>(tr->nb_trans));
    if (level >= 2)
        return;
    fprintf(file, "---  STATES  -----------.\n");
    fprintf(file, "(%d : NOT TERMINAL; %d : TERMINAL)\n", 0, static_cast<int>(TR_L143_TERMINAL));
    display_states_tr_l143(file, tr);
}

void display_tr_l143_std(const tr_l143 *tr) { display_tr_l143(qv_diag_stream(QV_DIAG_OUTPUT), tr, 1); }

// ---------------------------------------------------------------- checks

uint64_t mem_tr_l143(const tr_l143 *tr)
{
    // Reckoned from the table size, not the states in use: 64 slots give 80 + 40 * 64 = 2640 bytes
    // before the properties and the pool, which accounts for cells and rho nodes.
    uint64_t bytes = RECORD_BYTES + SLOT_BYTES * tr->size_tab + mem_props(tr->props) + mem_plmr(tr->cell_pool);
    // Kinds without a memory image have no size to report.
    if (tr->out_alph != nullptr && tr->out_alph->slots.memO != nullptr)
        bytes += mem_alph_o(tr->out_alph);
    return bytes;
}

// Covers the property record and the output alphabet only; the order of the cells is a separate
// question for are_trans_ordered_tr_l143.
int assert_specific_tr_l143(const tr_l143 *tr)
{
    assert_struct_props(tr->props);
    if (tr->out_alph != nullptr)
        assert_struct_alph_o(tr->out_alph);
    return 1;
}
