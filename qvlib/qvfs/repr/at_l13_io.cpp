// at_l13 files: the body's writer and reader side by side, and the saved-file forms.
//
// Body layout (little-endian int32 words):
//   106, 24                      object header (only the type word is checked)
//   props                        its own stream form, 106, 89 first
//   nb_states, nb_trans, size_tab
//   per state: type, one packed cell per transition in list order, 100000001
//
// The end mark is also the cell of label 5 to state 16,113,921: an automaton holding that
// cell is refused by the writer rather than written into a body that reads back wrong.
#include <algorithm>
#include <cstring>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/body_io.h"
#include "qvfs/core/props.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char body_name[] = "AT_L13 body";
constexpr uint64_t STATE_MIN_BYTES = 8;   // a type and the end mark
constexpr uint64_t CELL_BYTES = 4;

// Raises the corruption error; always null, for `return corrupt(...)`.
template <typename... Args>
at_l13 *corrupt(at_l13 *a, const char *format, Args... args)
{
    free_at_l13(a);
    raise_corrupt_body(body_name, format, args...);
    return nullptr;
}

// The table is made with the stored size, so a body read and written again is the same.
// Spare room costs 24 bytes an entry that no byte of the stream vouches for, so it is kept
// up to twice the states or kSpareEntries, whichever is more: every table grown by doubling
// and every modest preset fits, and a damaged size word of a tiny body cannot take hundreds
// of megabytes. A size below the state count (no writer makes one) is raised to hold every
// state and one spare entry.
constexpr uint32_t kSpareEntries = 1u << 20;

uint32_t table_size_to_read(uint32_t nb_states, uint32_t stored)
{
    const uint64_t room = std::max<uint64_t>(2 * (uint64_t{nb_states} + 1), kSpareEntries);
    const uint64_t size = std::min<uint64_t>({stored, room, AT_L13_MAX_STATES - 1});
    return size >= nb_states ? static_cast<uint32_t>(size) : nb_states + 1;
}

}   // namespace

int write_at_l13(FILE *file, const at_l13 *a)
{
    // Checked before the first byte, so a refused automaton leaves no half body behind.
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            if (c->cell == AT_L13_END_MARK) {
                QV_RAISE(QV_ERR_ERROR,
                         "The transition of state %u labelled %u to state %u cannot be stored in an AT_L13 body: "
                         "its cell equals the end mark %u.\n",
                         s, cel_g_13(c), cel_d_13(c), AT_L13_END_MARK);
                return 0;
            }
    qv_file_sink sink(file);
    sink.i32(AT_L13_OBJECT_HEADER);
    sink.i32(AT_L13_TYPE);
    if (!sink.ok || !write_props(file, a->props))
        return 0;
    sink.u32(a->nb_states);
    sink.u32(a->nb_trans);
    sink.u32(a->size_tab);
    body_word_writer words(sink);
    for (uint32_t s = 0; s < a->nb_states && sink.ok; s++) {
        words.put(a->state[s]->type);
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            words.put(c->cell);
        words.put(AT_L13_END_MARK);
    }
    words.flush();
    return sink.ok ? 1 : 0;
}

at_l13 *read_at_l13(FILE *file)
{
    qv_file_source head(file);
    if (!read_body_head(head, body_name, AT_L13_TYPE))
        return nullptr;
    props *p = read_props(file);
    if (p == nullptr)
        return nullptr;
    auto fail = [p]() -> at_l13 * {
        free_props(p);
        return nullptr;
    };
    qv_file_source in(file);   // measured again: the props reader moved the stream
    uint32_t nb_states = 0, nb_trans = 0, size_tab = 0;
    if (!in.need(12, body_name))
        return fail();
    in.u32(&nb_states);
    in.u32(&nb_trans);
    in.u32(&size_tab);
    if (nb_states > AT_L13_MAX_STATES) {
        QV_RAISE(QV_ERR_ERROR, "nb_states doesn't fit on three bytes, please use AT_L44 instead.");
        return fail();
    }
    if (p->dim != 1) {
        const uint32_t dim = p->dim;
        free_props(p);
        return corrupt(nullptr, "property record of %u bands", dim);
    }
    // Counts come from the file: check them against what is left before allocating.
    if (!in.need(STATE_MIN_BYTES * nb_states + CELL_BYTES * nb_trans, body_name))
        return fail();
    at_l13 *a = new_at_l13(table_size_to_read(nb_states, size_tab));
    if (a == nullptr)
        return fail();
    free_props(a->props);
    a->props = p;
    uint64_t cells = 0;
    for (uint32_t s = 0; s < nb_states; s++) {
        uint32_t state_type = 0;
        if (!in.need(4, body_name))
            return corrupt(a, "stream ends at state %u", s);
        in.u32(&state_type);
        a->state[s]->type = state_type;
        at_l13_cell **tail = &a->state[s]->trans;
        for (;;) {
            uint32_t word = 0;
            if (!in.need(4, body_name))
                return corrupt(a, "stream ends inside state %u", s);
            in.u32(&word);
            if (word == AT_L13_END_MARK)
                break;
            if ((word & 0xFFFFFFu) >= nb_states)
                return corrupt(a, "transition of state %u to state %u of %u", s, word & 0xFFFFFFu, nb_states);
            if (++cells > nb_trans)
                return corrupt(a, "more transitions than the %u announced", nb_trans);
            auto *node = static_cast<at_l13_cell *>(plmr_alloc(a->cell_pool, sizeof(at_l13_cell)));
            if (node == nullptr) {
                free_at_l13(a);
                return nullptr;
            }
            node->cell = word;
            node->next = nullptr;
            *tail = node;
            tail = &node->next;
        }
    }
    if (cells != nb_trans)
        return corrupt(a, "%llu transitions where %u were announced", static_cast<unsigned long long>(cells), nb_trans);
    a->nb_states = nb_states;
    a->nb_trans = nb_trans;
    return a;
}

int save_at_l13(const char *path, const at_l13 *a)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return 0;
    }
    const bool ok = write_file_type(file, AT_L13_OBJECT_HEADER, AT_L13_TYPE) != 0 && write_at_l13(file, a) != 0;
    const bool closed = p_fclose(file) == 0;
    return ok && closed ? 1 : 0;
}

at_l13 *load_at_l13(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type) || !qv_try_read_int32_t(file, &type) || type != AT_L13_TYPE) {
        p_fclose(file);
        QV_RAISE(QV_ERR_ERROR, "%s: incorrect file type\n", path);
        return nullptr;
    }
    at_l13 *a = read_at_l13(file);
    p_fclose(file);
    return a;
}
