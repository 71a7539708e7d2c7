// mul_l4 files: the body's writer and its two readers (alphabets stored plainly or with
// compressed dictionaries). Layout in mul_l4.h.
#include <cstring>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/body_io.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/core/props.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"

namespace {

const char body_name[] = "MUL_L4 body";
// The stored capacity is kept, so what is read writes the same body, unless its empty
// records past the states exceed both this many records beyond the state count (growth
// doubles) and the byte budget below (builders start with room of their own, such as 10000
// states): a capacity that large is nothing the body vouches for, and is not allocated.
constexpr uint64_t CAPACITY_SLACK = 16;
constexpr uint64_t CAPACITY_BUDGET = 16ULL << 20;   // bytes of empty state tables

bool capacity_vouched(uint64_t nb_states, uint64_t capacity, uint64_t nb_bands)
{
    const uint64_t extra = capacity - nb_states;
    const uint64_t record_bytes = sizeof(mul_l4_state) + sizeof(mul_l4_state *) + nb_bands * sizeof(l_list *);
    return extra <= nb_states + CAPACITY_SLACK || extra <= CAPACITY_BUDGET / record_bytes;
}

// Raises the corruption error; always null, for `return corrupt(...)`.
template <typename... Args>
mul_l4 *corrupt(mul_l4 *m, const char *format, Args... args)
{
    free_mul_l4(m);
    raise_corrupt_body(body_name, format, args...);
    return nullptr;
}

// A new cell after tail, which ends its list.
mul_l4_node *append_cell(mul_l4 *m, mul_l4_node *tail, const uint32_t *cell)
{
    const uint64_t bytes = 4ULL * (m->nb_bands + 1);
    auto *node = static_cast<mul_l4_node *>(plmr_alloc(m->pool, sizeof(mul_l4_node)));
    auto *copy = static_cast<uint32_t *>(plmr_alloc(m->pool, bytes));
    if (node == nullptr || copy == nullptr)
        return nullptr;
    memcpy(copy, cell, bytes);
    node->cell = copy;
    node->next = nullptr;
    tail->next = node;
    m->nb_trans++;
    return node;
}

mul_l4 *read_body(FILE *file, alph_o *(*read_alphabet)(FILE *))
{
    qv_file_source head(file);
    if (!read_body_head(head, body_name, MUL_L4_TYPE))
        return nullptr;
    uint32_t nb_trans = 0, nb_bands = 0, nb_states = 0, capacity = 0;
    if (!head.need(16, body_name))
        return nullptr;
    head.u32(&nb_trans);
    head.u32(&nb_bands);
    head.u32(&nb_states);
    head.u32(&capacity);
    if (nb_bands == 0 || nb_bands > MUL_L4_MAX_BANDS)
        return corrupt(nullptr, "%u bands", nb_bands);
    if (capacity < nb_states)
        return corrupt(nullptr, "%u states in a capacity of %u", nb_states, capacity);
    // Each state takes its type, a rho count per band and a cell count; each band at least
    // an alphabet reference (marker, version, cookie flag and cookie).
    const uint64_t state_min = 8 + 4ULL * nb_bands;
    if (!head.need(16ULL * nb_bands + state_min * nb_states, body_name))
        return nullptr;
    if (!capacity_vouched(nb_states, capacity, nb_bands))
        capacity = nb_states + 1;
    mul_l4 *m = init_mul_l4(capacity, nb_bands);
    if (m == nullptr)
        return nullptr;
    for (uint32_t b = 0; b < nb_bands; b++) {
        alph_o *alphabet = read_alphabet(file);
        if (alphabet == nullptr) {
            free_mul_l4(m);
            return nullptr;
        }
        add_count_alph_o(alphabet);
        m->alph[b] = alphabet;
    }
    props *p = read_props(file);
    if (p == nullptr) {
        free_mul_l4(m);
        return nullptr;
    }
    free_props(m->props);
    m->props = p;
    if (p->dim != nb_bands)
        return corrupt(m, "property record of %u bands in an automaton of %u", p->dim, nb_bands);

    qv_file_source in(file);   // measured again: the alphabet and props readers moved the stream
    if (!in.need(state_min * nb_states, body_name)) {
        free_mul_l4(m);
        return nullptr;
    }
    m->nb_states = nb_states;
    const uint64_t cell_bytes = 4ULL * (nb_bands + 1);
    std::vector<uint32_t> cell(nb_bands + 1);
    for (uint32_t s = 0; s < nb_states; s++) {
        int32_t state_type = 0;
        if (!in.need(4, body_name))
            return corrupt(m, "stream ends at state %u", s);
        in.i32(&state_type);
        m->state[s]->type = state_type;
        for (uint32_t b = 0; b < nb_bands; b++) {
            uint32_t letters = 0;
            if (!in.need(4, body_name))
                return corrupt(m, "stream ends in the rho lists of state %u", s);
            in.u32(&letters);
            if (!in.need(4ULL * letters, body_name))
                return corrupt(m, "rho list of %u letters at state %u", letters, s);
            // Stored front to back: appended in that order.
            l_list **tail = &m->rho[b][s];
            for (uint32_t i = 0; i < letters; i++) {
                auto *node = static_cast<l_list *>(plmr_alloc(m->pool, sizeof(l_list)));
                if (node == nullptr) {
                    free_mul_l4(m);
                    return nullptr;
                }
                in.i32(&node->value);
                node->next = nullptr;
                *tail = node;
                tail = &node->next;
            }
        }
        uint32_t cells = 0;
        if (!in.need(4, body_name))
            return corrupt(m, "stream ends at the cells of state %u", s);
        in.u32(&cells);
        if (!in.need(cell_bytes * cells, body_name))
            return corrupt(m, "%u cells at state %u", cells, s);
        mul_l4_node *tail = nullptr;
        for (uint32_t i = 0; i < cells; i++) {
            for (uint32_t &word : cell)
                in.u32(&word);
            if (cell[nb_bands] >= nb_states)
                return corrupt(m, "transition of state %u to state %u of %u", s, cell[nb_bands], nb_states);
            // Cells mostly come sorted: one above the last goes to the end at once, the
            // others through the ordered insertion, so long lists do not read in square time.
            mul_l4_node *node = tail != nullptr && cell_mul_l4_cmp(tail->cell, cell.data(), nb_bands) < 0
                ? append_cell(m, tail, cell.data())
                : add_tr_mul_l4_ordered(m, s, cell.data(), cell[nb_bands]);
            if (node == nullptr) {
                free_mul_l4(m);
                return nullptr;
            }
            if (node->next == nullptr)
                tail = node;
        }
    }
    (void)nb_trans;   // recounted by the insertions
    return m;
}

}   // namespace

int write_mul_l4(FILE *file, mul_l4 *m)
{
    // Bands without alphabet get an integer one first, which the automaton keeps: a reader
    // must find an alphabet record for every band.
    for (uint32_t b = 0; b < m->nb_bands; b++)
        if (m->alph[b] == nullptr) {
            alph_o *alphabet = new_alp_int_alph_o(ALP_INT_PLAIN);
            if (alphabet == nullptr)
                return 0;
            add_count_alph_o(alphabet);
            m->alph[b] = alphabet;
        }
    if (write_file_type(file, MUL_L4_OBJECT_HEADER, MUL_L4_TYPE) == 0)
        return 0;
    qv_file_sink sink(file);
    sink.u32(m->nb_trans);
    sink.u32(m->nb_bands);
    sink.u32(m->nb_states);
    sink.u32(m->capacity);
    if (!sink.ok)
        return 0;
    for (uint32_t b = 0; b < m->nb_bands; b++)
        if (write_alph_o(file, m->alph[b]) == 0)
            return 0;
    if (write_props(file, m->props) == 0)
        return 0;
    std::vector<uint32_t> words;
    for (uint32_t s = 0; s < m->nb_states && sink.ok; s++) {
        words.clear();
        words.push_back(static_cast<uint32_t>(m->state[s]->type));
        for (uint32_t b = 0; b < m->nb_bands; b++) {
            const size_t at = words.size();
            words.push_back(0);
            for (const l_list *r = m->rho[b][s]; r != nullptr; r = r->next) {
                words.push_back(static_cast<uint32_t>(r->value));
                words[at]++;
            }
        }
        const size_t at = words.size();
        words.push_back(0);
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next) {
            words.insert(words.end(), c->cell, c->cell + m->nb_bands + 1);
            words[at]++;
        }
        sink.words(words.data(), words.size());
    }
    return sink.ok ? 1 : 0;
}

mul_l4 *read_mul_l4(FILE *file) { return read_body(file, read_alph_o); }

// A wrong type is refused like any other damaged body.
mul_l4 *read_mul_l4_compress(FILE *file) { return read_body(file, fsz_read_alph_o); }
