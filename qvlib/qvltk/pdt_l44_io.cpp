// pdt_l44 files: the writer and the reader side by side (layout in pdt_l44.h).
//
// The end mark 100000001 closes a state's cells, so an input letter equal to it cannot be
// stored: the writer refuses such a transducer rather than write a file that reads back wrong.
#include <algorithm>

#include "qvfs/core/body_io.h"
#include "qvfs/core/props.h"
#include "qvltk/pdt_l44.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// The writer and the reader go through one layout in the same order: header, properties, four
// counting words, one alphabet entry per band, the cells of each state, the stack bottom. The
// reader checks that enough bytes remain before it takes words, and compares the state count with
// the bytes left before it allocates the state table. From the moment the transducer exists, a
// failure frees it as a whole, so a caller gets a complete object or null.
const char body_name[] = "PDT_L44 body";
constexpr uint64_t STATE_MIN_BYTES = 8;        // a type and the end mark
constexpr uint64_t SPARE_CAPACITY = 10000;     // table entries kept beyond what the states need

// Frees t before raising, so the arguments must not point into t; numbers are fine because they
// are passed by value. Callers pass null while no transducer exists yet. The null result lets a
// caller free, report and return in one statement.
template <typename... Args>
pdt_l44 *corrupt(pdt_l44 *t, const char *format, Args... args)
{
    free_pdt_l44(t);
    raise_corrupt_body(body_name, format, args...);
    return nullptr;
}

// The stored capacity is only a wish, held between the states plus one and the larger of twice
// that and SPARE_CAPACITY. With 5 states a stored 3 becomes 6 and a stored 50000 becomes 10000;
// with 20000 states the ceiling is 40002.
uint32_t table_size_for(uint32_t nb_states, uint32_t stored)
{
    // 64-bit arithmetic, so neither the added one nor the doubling can wrap.
    const uint64_t least = static_cast<uint64_t>(nb_states) + 1;
    const uint64_t most = std::max<uint64_t>(2 * least, SPARE_CAPACITY);
    return static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>(stored, least), std::min<uint64_t>(most, UINT32_MAX)));
}

// Band b's entry: absent, the lowest earlier band holding the same object, or the alphabet.
bool write_band_alph(FILE *file, const pdt_l44 *t, uint32_t b)
{
    qv_file_sink sink(file);
    alph_o *a = t->alph[b];
    if (a == nullptr) {
        sink.u32(PDT_L44_NO_LETTER);
        return sink.ok;
    }
    // Sharing is judged by pointer: two separate alphabets with equal contents are both written
    // out. Naming the band keeps a shared alphabet shared after reading, where a second copy would
    // split it in two.
    for (uint32_t earlier = 0; earlier < b; earlier++)
        if (t->alph[earlier] == a) {
            sink.u32(earlier);
            return sink.ok;
        }
    sink.i32(ALPH_O_MARKER);
    return sink.ok && write_alph_o(file, a) != 0;
}

}   // namespace

int write_pdt_l44(FILE *file, const pdt_l44 *t)
{
    // This pass comes before the first byte is written, so a refusal leaves the file as it was.
    for (uint32_t s = 0; s < t->nb_states; s++)
        for (const pdt_l44_cell *c = t->states[s]->cells; c != nullptr; c = c->next)
            if (c->input == PDT_L44_END_MARK) {
                QV_RAISE(QV_ERR_ERROR,
                         "The cell of state %u to state %u cannot be stored in a PDT_L44 file: its input letter "
                         "equals the end mark %u.\n",
                         s, c->target, PDT_L44_END_MARK);
                return 0;
            }
    if (write_file_type(file, PDT_L44_OBJECT_HEADER, PDT_L44_TYPE) == 0 || write_props(file, t->props) == 0)
        return 0;
    qv_file_sink sink(file);
    sink.u32(t->nb_states);
    sink.u32(t->nb_trans);
    sink.u32(t->capacity);
    // Announces that band entries follow. It is written even when no band has an alphabet, since
    // each band then says so in its own entry.
    sink.i32(ALPH_O_MARKER);
    if (!sink.ok)
        return 0;
    for (uint32_t b = 0; b < PDT_L44_BANDS; b++)
        if (!write_band_alph(file, t, b))
            return 0;
    body_word_writer words(sink);
    for (uint32_t s = 0; s < t->nb_states && sink.ok; s++) {
        words.put(t->states[s]->type);
        for (const pdt_l44_cell *c = t->states[s]->cells; c != nullptr; c = c->next) {
            words.put(c->input);
            words.put(c->output);
            words.put(c->pop);
            words.put(c->push);
            words.put(c->target);
        }
        // A state without cells is just its type and this mark, the 8 bytes that STATE_MIN_BYTES
        // counts on.
        words.put(PDT_L44_END_MARK);
    }
    words.put(t->stack_bottom);
    // Success is judged after the flush, since words may still hold data until then.
    words.flush();
    return sink.ok ? 1 : 0;
}

pdt_l44 *read_pdt_l44(FILE *file)
{
    if (!read_object_head(file, body_name, PDT_L44_OBJECT_HEADER, PDT_L44_TYPE))
        return nullptr;
    props *p = read_props(file);
    if (p == nullptr)
        return nullptr;
    // This record replaces the transducer's own properties further down, so it must describe
    // exactly as many bands.
    if (p->dim != PDT_L44_BANDS) {
        const uint32_t dim = p->dim;
        free_props(p);
        return corrupt(nullptr, "property record of %u bands", dim);
    }
    uint32_t nb_states = 0, nb_trans = 0, capacity = 0, marker = 0;
    {
        qv_file_source in(file);
        if (!in.need(16, body_name)) {
            free_props(p);
            return nullptr;
        }
        in.u32(&nb_states);
        in.u32(&nb_trans);   // counted again by the insertions
        in.u32(&capacity);
        in.u32(&marker);
        // A lower bound for what must follow: 1000 states need at least 8004 bytes, 8 for each
        // state and 4 for the stack bottom. Testing it here stops a false count before the state
        // table is allocated. The alphabets are left out of the sum because their size is not
        // known yet.
        if (nb_states >= UINT32_MAX - 2 || !in.need(STATE_MIN_BYTES * nb_states + 4, body_name)) {
            free_props(p);
            if (nb_states >= UINT32_MAX - 2)
                return corrupt(nullptr, "%u states", nb_states);
            return nullptr;
        }
    }
    pdt_l44 *t = init_pdt_l44(table_size_for(nb_states, capacity));
    if (t == nullptr) {
        free_props(p);
        return nullptr;
    }
    // The properties made by init_pdt_l44 give way to those from the file. From here p belongs to
    // t, and the failure paths free t alone.
    free_props(t->props);
    t->props = p;
    if (marker == static_cast<uint32_t>(ALPH_O_MARKER)) {
        for (uint32_t b = 0; b < PDT_L44_BANDS; b++) {
            qv_file_source in(file);
            uint32_t entry = 0;
            if (!in.need(4))
                return corrupt(t, "stream ends at the alphabet of band %u", b);
            in.u32(&entry);
            if (entry == PDT_L44_NO_LETTER)
                continue;
            alph_o *a = nullptr;
            // A small entry names an earlier band, as write_band_alph stores it: entry 0 at band 1
            // takes band 0's object. Band 0 has no earlier band, so there the entry can only be
            // the alphabet marker.
            if (entry < PDT_L44_SAME_BANDS && b > 0) {
                if (entry >= b || (a = t->alph[entry]) == nullptr)
                    return corrupt(t, "band %u shares the alphabet of band %u, which has none", b, entry);
            } else if (entry == static_cast<uint32_t>(ALPH_O_MARKER)) {
                if ((a = read_alph_o(file)) == nullptr) {
                    free_pdt_l44(t);
                    return nullptr;
                }
            } else {
                return corrupt(t, "alphabet entry %u of band %u", entry, b);
            }
            set_alph_pdt_l44(t, b, a);
        }
    } else if (marker != PDT_L44_NO_LETTER) {
        return corrupt(t, "alphabet marker %u", marker);
    }
    qv_file_source in(file);   // measured again: the alphabet readers moved the stream
    for (uint32_t s = 0; s < nb_states; s++) {
        if (add_state_pdt_l44(t) == 0) {
            free_pdt_l44(t);
            return nullptr;
        }
        uint32_t state_type = 0;
        if (!in.need(4))
            return corrupt(t, "stream ends at state %u", s);
        in.u32(&state_type);
        t->states[s]->type = state_type;
        // The last cell of this state's list, null until the first one is in.
        pdt_l44_cell *tail = nullptr;
        for (;;) {
            uint32_t input = 0;
            if (!in.need(4))
                return corrupt(t, "stream ends inside state %u", s);
            in.u32(&input);
            if (input == PDT_L44_END_MARK)
                break;
            // Output, pop, push and target, in the order the writer puts them.
            uint32_t rest[4] = {};
            if (!in.need(16))
                return corrupt(t, "stream ends inside state %u", s);
            for (uint32_t &word : rest)
                in.u32(&word);
            // Compared with the announced count and not with t->nb_states, because a cell may lead
            // to a state that is added later in this loop.
            if (rest[3] >= nb_states)
                return corrupt(t, "cell of state %u to state %u of %u", s, rest[3], nb_states);
            if (t->nb_trans == UINT32_MAX)
                return corrupt(t, "more than %u cells", UINT32_MAX);
            // Cells mostly come sorted: one above the last goes to the end at once, the
            // others through the ordered insertion, so long lists do not read in square time.
            pdt_l44_cell *cell = nullptr;
            // The comparison covers input, output, pop and push but not the target. After a cell
            // with input 5, input 7 is appended here, while input 3 or an equal key goes through
            // the ordered insertion.
            if (tail != nullptr && cell_pdt_l44_cmp(tail, input, rest[0], rest[1], rest[2]) < 0) {
                cell = static_cast<pdt_l44_cell *>(plmr_alloc(t->pool, sizeof(pdt_l44_cell)));
                if (cell != nullptr) {
                    *cell = pdt_l44_cell{rest[3], input, rest[0], rest[1], rest[2], nullptr};
                    tail->next = cell;
                    t->nb_trans++;
                }
            } else {
                cell = add_tr_pdt_l44_ordered(t, s, input, rest[0], rest[1], rest[2], rest[3]);
            }
            if (cell == nullptr) {
                free_pdt_l44(t);
                return nullptr;
            }
            // The insertion may have placed the cell in the middle. After inputs 5 and 9, a 7
            // lands before the 9 and tail must stay on the 9, or the next append would cut the
            // list.
            if (cell->next == nullptr)
                tail = cell;
        }
    }
    if (!in.need(4))
        return corrupt(t, "stream ends before the stack bottom");
    in.u32(&t->stack_bottom);
    return t;
}
