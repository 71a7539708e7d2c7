// The byte-table transducer: compilation into runs, the check every reader makes of the
// runs, the applier of strings and files, the intersection with an automaton, the file
// form, the display and the memory image.
#include "qvfs/repr/tr_lt113.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/line_reader.h"
#include "zade/slp.h"

namespace {

constexpr char kCorrupt[] = "Corrupt TR_LT113 transducer: %s\n";

tr_lt113 *new_record()
{
    return static_cast<tr_lt113 *>(qv_alloc0(sizeof(tr_lt113)));
}

// The way to free depends on how the record was made. An owner other than -1 means heap props and
// a heap table, both owned here. An owner of -1 means a relocated image: without a pool the record
// and its props go but never the table, and with a pool nothing is freed, since the pool holds the
// record too.
void free_record(tr_lt113 *tr)
{
    if (tr->owner != -1) {
        free_props(tr->props);
        qv_free(tr->table);
        qv_free(tr);
        return;
    }
    if (!tr->in_region) {   // the table lies in a mapped image
        rm_client_shmem_props(tr->props);
        qv_free(tr);
    }
}

}  // namespace

// Makes an empty transducer with room for size bytes of runs. len, nb_states and nb_trans stay 0
// until the caller fills the table and sets them.
tr_lt113 *init_tr_lt113(uint32_t size)
{
    tr_lt113 *tr = new_record();
    if (tr == nullptr)
        return nullptr;
    tr->props = init_props(2);
    // A size of 0 still asks for one byte, so a null table means that memory ran out.
    tr->table = static_cast<uint8_t *>(qv_alloc0(size != 0 ? size : 1));
    if (tr->props == nullptr || tr->table == nullptr) {
        // A half-made record can go through free_record because its owner is still 0, which takes
        // the heap branch.
        free_record(tr);
        return nullptr;
    }
    return tr;
}

void rm_tr_lt113(tr_lt113 *tr, int32_t owner)
{
    if (tr == nullptr)
        return;
    // Counts 0 and 1 both mean the last use, since a new record starts at 0. With more uses, one
    // is given back only when the caller names the record's own owner.
    if (tr->count < 2)
        free_record(tr);
    else if (tr->owner == owner)
        tr->count--;
}

// Walks the table once from offset 0, run by run, and returns null when it is sound, or detail
// filled with the first fault. The applier and the intersection test no bounds while they walk a
// run, so a table from a file or an image must pass here first. transitions is written only on
// success.
const char *table_fault_tr_lt113(const tr_lt113 *tr, char *detail, size_t size, uint32_t *transitions)
{
    const uint32_t len = tr->len;
    const uint8_t *t = tr->table;
    // Marks the offsets where a run begins; these are the only offsets a transition may target.
    std::vector<bool> starts(uint64_t{len} + 1, false);
    std::vector<uint32_t> targets;
    uint32_t runs = 0;
    for (uint32_t o = 0; o < len;) {
        starts[o] = true;
        runs++;
        // The terminal mark counts only as the first byte of a run. Further on, the same value
        // would be taken as the first byte of a transition.
        if (t[o] == TR_LT113_TERMINAL)
            o++;
        for (;;) {
            if (o >= len) {
                snprintf(detail, size, "the run of state %u has no end", runs - 1);
                return detail;
            }
            if (t[o] == TR_LT113_END) {
                o++;
                break;
            }
            // Tested before the target is read, so that a transition cut by the end of the table
            // is never read past len.
            if (len - o < TR_LT113_TRANSITION_BYTES) {
                snprintf(detail, size, "a transition cut at byte %u", o);
                return detail;
            }
            targets.push_back(cel_d_tr_lt113(t + o));
            o += TR_LT113_TRANSITION_BYTES;
        }
    }
    if (runs != tr->nb_states) {
        snprintf(detail, size, "%u runs for %u states", runs, tr->nb_states);
        return detail;
    }
    // Targets wait until the walk is over because a transition may lead forward to a run not yet
    // seen. With runs at 0 and 12, a target of 3 is refused although it lies inside the table.
    for (uint32_t target : targets)
        if (target >= len || !starts[target]) {
            snprintf(detail, size, "target %u is not a run", target);
            return detail;
        }
    if (transitions != nullptr)
        *transitions = static_cast<uint32_t>(targets.size());
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Compilation.

namespace {

// Works in two passes: the first finds the offset of every run and refuses what cannot be encoded,
// the second writes the bytes. Targets are stored as offsets, so all the offsets must be known
// before the first transition is written.
tr_lt113 *compile(const tr_l143 *source, const props *p)
{
    const uint32_t n = source->nb_states;
    // Sizes and conflicts first: nothing is made for a source the runs cannot hold.
    std::vector<uint64_t> offset(n);
    uint64_t size = 0;
    // A run takes 1 byte if the state is final, 5 for each transition and 1 for the end mark. A
    // final state 0 with two transitions takes 1 + 10 + 1 = 12 bytes, so state 1 starts at 12.
    for (uint32_t s = 0; s < n; s++) {
        offset[s] = size;
        // Only the start of a run has to fit the 3-byte target; the last run may extend past that
        // limit.
        if (size > TR_LT113_MAX_OFFSET) {
            QV_RAISE(QV_ERR_ERROR, "Unable to do 3-byte tr_lt113 conversion\n");
            return nullptr;
        }
        size += get_type_tr_l143(source, s) != 0 ? 1 : 0;
        for (const tr_l143_cell *c = first_cell_tr_l143(source, s); c != nullptr; c = c->next) {
            // The walk tells marks from transitions by their first byte, so an input letter equal
            // to either mark would be read as the mark.
            if (cel_g1_l143(c) == TR_LT113_END) {
                QV_RAISE(QV_ERR_ERROR, "Conflict at state %d with END_TRANSI_TR_LT113.\n", static_cast<int>(s));
                return nullptr;
            }
            if (cel_g1_l143(c) == TR_LT113_TERMINAL) {
                QV_RAISE(QV_ERR_ERROR, "Conflict at state %d with IS_TERMINAL_TR_LT113.\n", static_cast<int>(s));
                return nullptr;
            }
            size += TR_LT113_TRANSITION_BYTES;
        }
        size += 1;
    }
    // The last run is not covered by the offset test above, and len is a 32-bit field.
    if (size > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Unable to do 3-byte tr_lt113 conversion\n");
        return nullptr;
    }
    tr_lt113 *tr = init_tr_lt113(static_cast<uint32_t>(size));
    if (tr == nullptr)
        return nullptr;
    uint8_t *out = tr->table;
    // This pass must write exactly the bytes counted above, under the same conditions, because the
    // table was allocated to that size.
    for (uint32_t s = 0; s < n; s++) {
        if (get_type_tr_l143(source, s) != 0)
            *out++ = TR_LT113_TERMINAL;
        // The target state becomes the offset of its run, low byte first: offset 70000 is 0x011170
        // and is written as 0x70, 0x11, 0x01.
        for (const tr_l143_cell *c = first_cell_tr_l143(source, s); c != nullptr; c = c->next) {
            const uint64_t target = offset[cel_d_l143(c)];
            *out++ = static_cast<uint8_t>(cel_g1_l143(c));
            *out++ = static_cast<uint8_t>(c->output);
            *out++ = static_cast<uint8_t>(target);
            *out++ = static_cast<uint8_t>(target >> 8);
            *out++ = static_cast<uint8_t>(target >> 16);
        }
        *out++ = TR_LT113_END;
    }
    tr->len = static_cast<uint32_t>(size);
    cp_props(tr->props, p);
    tr->nb_states = n;
    // The image reader compares this count with the transitions it finds in the runs and refuses
    // the image if they differ.
    tr->nb_trans = source->nb_trans;
    return tr;
}

}  // namespace

// Compiles the source directly when its props already say it is pruned and accessible. Otherwise
// it compiles a pruned copy, so the numbers and offsets of the states may differ from those of the
// source. The source stays the caller's in both cases.
tr_lt113 *tr_l143_2_tr_lt113(tr_l143 *source)
{
    if (QV_FAILED(source != nullptr))
        return nullptr;
    const props *p = source->props;
    if (p->pruned == PROP_YES && p->accessible == PROP_YES)
        return compile(source, p);
    fso *whole = tr_l143_to_fsobject(source);
    if (whole == nullptr)
        return nullptr;
    // The pruned transducer is a separate result, so the wrapper around the source can be dropped
    // before the result is even tested.
    fso *pruned = prune_fso(whole, PRUNE_INTO_RESULT);
    // The wrapper's use goes back here, not through the kind registry a program may lack.
    give_back_surface_use<tr_l143>(source);
    free_fso_record(whole);
    if (pruned == nullptr)
        return nullptr;
    const auto *copy = static_cast<const tr_l143 *>(pruned->surface);
    tr_lt113 *tr = compile(copy, copy->props);
    // compile has its own table and a copy of the props by now, so nothing in tr refers to the
    // pruned object.
    rm_fsobject(pruned);
    return tr;
}

// ---------------------------------------------------------------------------------------
// File form:
//   int32  106, 29          write_file_type
//   props                   write_props
//   int32  nb_states
//   int32  len
//   len    bytes            the runs

int write_tr_lt113(FILE *file, const tr_lt113 *tr)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(tr != nullptr))
        return 0;
    if (write_file_type(file, 106, TR_LT113_TYPE) == 0 || write_props(file, tr->props) == 0)
        return 0;
    qv_file_sink out(file);
    out.u32(tr->nb_states);
    out.u32(tr->len);
    out.bytes(tr->table, tr->len);
    return out.ok ? 1 : 0;
}

// Returns a heap record, or null after freeing whatever was read. nb_trans is not in the file: the
// check of the runs counts it.
tr_lt113 *read_tr_lt113(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    static const char what[] = "TR_LT113 transducer";
    {
        qv_file_source in(file);
        if (!in.need(8, what))
            return nullptr;
    }
    if (read_and_check(file, 106, TR_LT113_TYPE) == 0) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type\n");
        return nullptr;
    }
    tr_lt113 *tr = new_record();
    if (tr == nullptr)
        return nullptr;
    tr->props = read_props(file);
    if (tr->props == nullptr) {
        free_record(tr);
        return nullptr;
    }
    qv_file_source in(file);
    uint32_t len = 0;
    // The announced length is checked against what the file holds before a block of that size is
    // allocated.
    if (!in.need(8, what) || !in.u32(&tr->nb_states) || !in.u32(&len) || !in.need(len, what)) {
        free_record(tr);
        return nullptr;
    }
    tr->table = static_cast<uint8_t *>(qv_read_block(in, len));
    // An empty table may come back as null, which is an error only when bytes were expected.
    if (tr->table == nullptr && len != 0) {
        free_record(tr);
        return nullptr;
    }
    tr->len = len;
    char detail[160];
    if (table_fault_tr_lt113(tr, detail, sizeof detail, &tr->nb_trans) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        free_record(tr);
        return nullptr;
    }
    return tr;
}

// ---------------------------------------------------------------------------------------
// Display.

void display_state_tr_lt113(FILE *file, const tr_lt113 *tr, uint32_t offset)
{
    // Offsets here are byte offsets into the table, the same numbers the transitions show as
    // targets.
    if (offset >= tr->len)
        return;
    const uint8_t *t = tr->table;
    uint32_t o = offset;
    fprintf(file, "[%d,", static_cast<int>(offset));
    if (t[o] == TR_LT113_TERMINAL) {
        fprintf(file, "5]:");
        o++;
    } else {
        fprintf(file, "0]:");
    }
    // The bound keeps a full transition inside the table, so a run without an end mark stops the
    // display instead of reading on.
    for (; o + TR_LT113_TRANSITION_BYTES <= tr->len && t[o] != TR_LT113_END; o += TR_LT113_TRANSITION_BYTES) {
        fprintf(file, "-%c,%c->", t[o], t[o + 1]);
        fprintf(file, "%d,", static_cast<int>(cel_d_tr_lt113(t + o)));
    }
    fprintf(file, "\n");
}

void display_tr_lt113(FILE *file, const tr_lt113 *tr)
{
    fprintf(file, "Transducer of type TR_L113\n");
    fprintf(file, "--- PROPERTIES-----------.\n");
    display_props(file, tr->props);
    fprintf(file, "Nb of states\t:\t%d\n", static_cast<int>(tr->nb_states));
    fprintf(file, "Size of transitions\t:\t%d\n", static_cast<int>(tr->len));
    const uint8_t *t = tr->table;
    // Steps over a run just as the check does: the optional mark, whole transitions, then the end
    // mark. A final run at 0 with one transition is 7 bytes long, so the next line starts with [7.
    for (uint32_t o = 0; o < tr->len;) {
        display_state_tr_lt113(file, tr, o);
        if (t[o] == TR_LT113_TERMINAL)
            o++;
        while (o < tr->len && t[o] != TR_LT113_END)
            o += TR_LT113_TRANSITION_BYTES;
        o++;
    }
}

// ---------------------------------------------------------------------------------------
// Application.

apply_tr_lt113 *alloc_apply_tr_lt113(uint32_t paths, uint32_t width)
{
    // A width of at least 2 is also what keeps the unsigned width - 2 in the applier from wrapping
    // round.
    if (paths == 0 || width < 2 || width > TR_LT113_MAX_WIDTH) {
        QV_RAISE(QV_ERR_ERROR,
                 "The applier of a TR_LT113 needs 1 path or more and a width from 2 to 256 (%u paths, width %u)\n",
                 paths, width);
        return nullptr;
    }
    auto *a = static_cast<apply_tr_lt113 *>(qv_alloc0(sizeof(apply_tr_lt113)));
    if (a == nullptr)
        return nullptr;
    a->paths = paths;
    a->width = width;
    a->state = static_cast<uint32_t *>(qv_alloc0(uint64_t{paths} * 4));
    a->position = static_cast<uint32_t *>(qv_alloc0(uint64_t{paths} * 4));
    a->length = static_cast<uint32_t *>(qv_alloc0(uint64_t{paths} * 4));
    a->epsilons = static_cast<uint32_t *>(qv_alloc0(uint64_t{paths} * 4));
    a->active = static_cast<uint8_t *>(qv_alloc0(paths));
    a->accepted = static_cast<uint8_t *>(qv_alloc0(paths));
    a->current = static_cast<uint32_t *>(qv_alloc0(uint64_t{paths} * 4));
    a->next = static_cast<uint32_t *>(qv_alloc0(uint64_t{paths} * 4));
    a->outputs = static_cast<char **>(qv_alloc0(uint64_t{paths} * sizeof(char *)));
    bool made = a->state != nullptr && a->position != nullptr && a->length != nullptr && a->epsilons != nullptr &&
                a->active != nullptr && a->accepted != nullptr && a->current != nullptr && a->next != nullptr &&
                a->outputs != nullptr;
    // The loop stops at the first failed buffer; the later entries stay null, and
    // free_apply_tr_lt113 accepts such a half-made applier.
    for (uint32_t p = 0; made && p < paths; p++)
        made = (a->outputs[p] = static_cast<char *>(qv_alloc0(width))) != nullptr;
    if (!made)
        free_apply_tr_lt113(&a);
    return a;
}

// Frees the applier with its output buffers and clears the caller's pointer, so strings returned
// by an earlier application die with it.
void free_apply_tr_lt113(apply_tr_lt113 **applier)
{
    apply_tr_lt113 *a = *applier;
    if (a == nullptr)
        return;
    if (a->outputs != nullptr)
        for (uint32_t p = 0; p < a->paths; p++)
            qv_free(a->outputs[p]);
    qv_free(a->outputs);
    qv_free(a->state);
    qv_free(a->position);
    qv_free(a->length);
    qv_free(a->epsilons);
    qv_free(a->active);
    qv_free(a->accepted);
    qv_free(a->current);
    qv_free(a->next);
    qv_free(a);
    *applier = nullptr;
}

// Follows up to a->paths paths through the runs at once, one step each per round, and returns how
// many accepted. Their strings come first in *outputs; they belong to the applier and last until
// its next use. The text ends at NUL, newline or carriage return. Band 1 reads the first letter of
// a transition and writes the second, band 2 does the reverse, and another band reads the second
// and writes nothing.
uint32_t apply_tr_lt113_buff(char ***outputs, const char *string, const tr_lt113 *tr, apply_tr_lt113 *a, uint32_t band,
                             int)
{
    const auto *s = reinterpret_cast<const unsigned char *>(string);
    const uint8_t *t = tr->table;
    const uint32_t epsilon = tr->props->epsilon != nullptr ? tr->props->epsilon[0] : QV_NONE;
    // Letters taken from the table or the text lie between 0 and 255, so -1 matches none of them.
    const int e = epsilon < 256 ? static_cast<int>(epsilon) : -1;   // -1: no letter is epsilon
    const uint32_t width = a->width;
    // Offsets of the letter read and the letter written within a transition's five bytes.
    const uint32_t read_at = band == 1 ? 0 : 1;
    const bool writes = band == 1 || band == 2;
    const uint32_t write_at = band == 1 ? 1 : 0;
    // Both flags decide which slots are free, so marks left by an earlier string would take paths
    // away from this one.
    memset(a->active, 0, a->paths);
    memset(a->accepted, 0, a->paths);
    *outputs = a->outputs;
    if (tr->len == 0)
        return 0;
    // Path 0 starts alone in the run at offset 0, which is the initial state.
    a->state[0] = 0;
    a->position[0] = 0;
    a->length[0] = 0;
    a->epsilons[0] = 0;
    a->active[0] = 1;
    a->current[0] = 0;
    uint32_t current = 1;
    // Moves path q over the transition at x from p's place; false when q is dropped.
    auto move = [&](uint32_t q, const uint8_t *x, uint32_t state, uint32_t position, uint32_t length,
                    uint32_t epsilons, bool real) {
        a->state[q] = cel_d_tr_lt113(x);
        a->position[q] = position;
        a->length[q] = length;
        // Counts the epsilon moves in a row; reading a letter starts the count again.
        a->epsilons[q] = real ? 0 : epsilons + 1;
        (void)state;
        const int written = x[write_at];
        if (writes && written != e) {
            // With a width of 4, letters go in at lengths 0, 1 and 2 and the fourth is refused,
            // leaving the last byte for the NUL.
            if (length + 1 >= width)
                return false;   // no room left for the letter and the NUL
            a->outputs[q][a->length[q]++] = static_cast<char>(written);
        }
        if (real) {
            if (position >= width - 2)   // the input may not pass width - 2 letters
                return false;
            a->position[q]++;
        } else if (a->epsilons[q] > width) {
            return false;   // an epsilon cycle: it never reads further
        }
        return true;
    };
    // Each round moves the paths in current by one transition and gathers the survivors in next. A
    // slot enters next at most once a round, so next never outgrows its paths entries.
    while (current > 0) {
        uint32_t next = 0;
        for (uint32_t i = 0; i < current; i++) {
            const uint32_t p = a->current[i];
            // Epsilon letters in the text itself are skipped. An epsilon of 0 must not enter this
            // loop, as it would match the NUL and run on past the text.
            while (e > 0 && s[a->position[p]] == e)   // never past the NUL
                a->position[p]++;
            const int c = s[a->position[p]];
            uint32_t o = a->state[p];
            if (c == 0 || c == '\n' || c == '\r') {
                // An accepted path gives up active but keeps accepted, so its slot and its string
                // are not reused by later branches.
                if (t[o] == TR_LT113_TERMINAL) {
                    a->outputs[p][a->length[p]] = 0;
                    a->accepted[p] = 1;
                }
                a->active[p] = 0;
                continue;
            }
            // The first matching transition moves p in place and overwrites its fields. The later
            // ones must branch from where p stood, hence these copies.
            const uint32_t state = o, position = a->position[p], length = a->length[p], epsilons = a->epsilons[p];
            if (t[o] == TR_LT113_TERMINAL)
                o++;
            bool continued = false;
            for (; t[o] != TR_LT113_END; o += TR_LT113_TRANSITION_BYTES) {
                const int r = t[o + read_at];
                if (r != c && r != e)
                    continue;
                if (!continued) {
                    continued = true;
                    if (move(p, t + o, state, position, length, epsilons, r == c))
                        a->next[next++] = p;
                    else
                        a->active[p] = 0;
                    continue;
                }
                // Further matches need a slot that is neither running nor accepted. That can be
                // p's own slot if its first move was dropped.
                uint32_t q = 0;
                while (q < a->paths && (a->active[q] || a->accepted[q]))
                    q++;
                if (q == a->paths)
                    break;   // no free path: the remaining continuations are given up
                // Only the first length letters are shared. What p's own move may have written
                // after them belongs to another branch.
                memcpy(a->outputs[q], a->outputs[p], length);
                a->active[q] = 1;
                if (move(q, t + o, state, position, length, epsilons, r == c))
                    a->next[next++] = q;
                else
                    a->active[q] = 0;
            }
            if (!continued)
                a->active[p] = 0;
        }
        std::swap(a->current, a->next);
        current = next;
    }
    uint32_t found = 0;
    for (uint32_t p = 0; p < a->paths; p++)
        if (a->accepted[p]) {
            // Swaps pointers rather than text, so each buffer stays owned once. If paths 0 and 2
            // accepted, the second swap brings the string of path 2 to place 1.
            std::swap(a->outputs[found], a->outputs[p]);
            found++;
        }
    return found;
}

// Applies the transducer to each line of in with one applier used again and again. A line without
// any result writes OUT; with flag set, each result follows its input and a comma. Returns 1 only
// if all the writes succeeded.
int apply_tr_lt113_to_file(FILE *out, FILE *in, const tr_lt113 *tr, uint32_t band, int flag)
{
    apply_tr_lt113 *a = alloc_apply_tr_lt113(TR_LT113_FILE_PATHS, TR_LT113_FILE_WIDTH);
    if (a == nullptr)
        return 0;
    line_reader line(in);   // whole lines: a cut line would be applied as two
    bool ok = true;
    while (ok && line.next()) {
        char **outputs = nullptr;
        const uint32_t count = apply_tr_lt113_buff(&outputs, line.text(), tr, a, band, 0);
        if (count == 0)
            ok = fputs("OUT\n", out) >= 0;
        for (uint32_t i = 0; ok && i < count; i++)
            ok = (flag ? fprintf(out, "%s,%s\n", line.text(), outputs[i]) : fprintf(out, "%s\n", outputs[i])) >= 0;
    }
    free_apply_tr_lt113(&a);
    // Flushing here makes an error still held in the stream's buffer count as a failure.
    return ok && fflush(out) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// The automaton through the transducer.

int inter_apply_tr_lt113_at_l13_tr_l143_B(tr_l143 *result, const tr_lt113 *tr, const at_l13 *automaton, slp *pairs)
{
    const uint32_t epsilon = tr->props->epsilon != nullptr ? tr->props->epsilon[0] : QV_NONE;
    // Without a declared epsilon, the letter 0 plays that part.
    const uint32_t e = epsilon == QV_NONE ? 0 : epsilon;
    const uint8_t *t = tr->table;
    // Both are emptied together because pair number k must be state number k of the result
    // throughout.
    clear_tr_l143(result);
    clear_slp(pairs);
    if (automaton->nb_states == 0 || tr->len == 0)
        return 0;
    int reached = 0;
    // The result state of a pair: its number in the set, added to the result when new.
    bool failed = false;
    // Returns the number of the pair made of automaton state q and run offset o. A growing element
    // count shows the pair is new, and only then is a state added.
    auto state_of = [&](uint32_t q, uint32_t o) {
        const uint32_t before = nb_elts_slp(pairs);
        const uint32_t k = in_add_slp(pairs, static_cast<int32_t>(q), static_cast<int32_t>(o));
        if (k == QV_NONE || (nb_elts_slp(pairs) != before && add_state_tr_l143(result) == 0))
            failed = true;
        return k;
    };
    // The initial pair gets number 0, so the initial state of the result is 0 as well.
    state_of(0, 0);
    // The set of pairs is also the work queue: targets found below are added at its end, and the
    // loop ends once no new pair appears. Only pairs reachable from the start are built.
    for (uint32_t k = 0; !failed && k < nb_elts_slp(pairs); k++) {
        int32_t q = 0, o = 0;
        get_pair_slp(&q, &o, k, pairs);
        uint32_t run = static_cast<uint32_t>(o);
        if (t[run] == TR_LT113_TERMINAL) {
            // A pair is final only when both its sides are.
            if (get_type_at_l13(automaton, static_cast<uint32_t>(q)) != 0) {
                set_type_tr_l143(result, k, TR_L143_TERMINAL);
                reached = 1;
            }
            run++;
        }
        // Here both sides advance on the same letter. Transitions reading epsilon are left to the
        // loop below.
        for (const at_l13_cell *c = first_cell_at_l13(automaton, static_cast<uint32_t>(q)); !failed && c != nullptr;
             c = c->next)
            for (uint32_t x = run; !failed && t[x] != TR_LT113_END; x += TR_LT113_TRANSITION_BYTES) {
                if (cel_g_13(c) != t[x] || t[x] == e)
                    continue;
                const uint32_t target = state_of(cel_d_13(c), cel_d_tr_lt113(t + x));
                if (!failed && add_tr_trl143_ordered(result, k, t[x], t[x + 1], target) == nullptr)
                    failed = true;
            }
        // On epsilon the transducer moves alone, so the target pair keeps the automaton state q.
        for (uint32_t x = run; !failed && t[x] != TR_LT113_END; x += TR_LT113_TRANSITION_BYTES)
            if (t[x] == e) {
                const uint32_t target = state_of(static_cast<uint32_t>(q), cel_d_tr_lt113(t + x));
                if (!failed && add_tr_trl143_ordered(result, k, e, t[x + 1], target) == nullptr)
                    failed = true;
            }
    }
    // Returns 1 if some reached pair is final. 0 stands both for a result without a final state
    // and for a failure, which may leave result partly filled.
    return failed ? 0 : reached;
}

// Does the same with a set of pairs of its own, for callers that do not keep one to reuse.
int inter_apply_tr_lt113_at_l13_tr_l143(tr_l143 *result, const tr_lt113 *tr, const at_l13 *automaton)
{
    slp *pairs = init_slp(tr->nb_states > 0 ? tr->nb_states : 1);
    if (pairs == nullptr)
        return 0;
    const int reached = inter_apply_tr_lt113_at_l13_tr_l143_B(result, tr, automaton, pairs);
    free_slp(pairs);
    return reached;
}

// ---------------------------------------------------------------------------------------
// Memory image: the record, the props image, then the table, each at a multiple of 8.

namespace {

uint64_t table_bytes(const tr_lt113 *tr)
{
    return tr->len;
}

// The order of this list is the order of the parts in the image, and the writers, the size and the
// relocation all go by it.
const image_field<tr_lt113> kImageFields[] = {
    image_props_field<tr_lt113>(offsetof(tr_lt113, props)),
    image_array<tr_lt113>(offsetof(tr_lt113, table), table_bytes),
};

// Sets the plain fields of the stored record. The owner and in_region of a rebuilt transducer are
// set by the relocation, not taken from here.
void fill_record(tr_lt113 *record, const tr_lt113 *tr)
{
    record->count = tr->count;
    record->nb_states = tr->nb_states;
    record->nb_trans = tr->nb_trans;
    record->len = tr->len;
}

}  // namespace

uint64_t mem_tr_lt113(const tr_lt113 *tr)
{
    return mem_image_fields(tr, kImageFields);
}

uint64_t serialize_tr_lt113(void *buffer, const tr_lt113 *tr)
{
    return serialize_image_fields(buffer, tr, kImageFields, {fill_record});
}

uint64_t serialize_to_file_tr_lt113(FILE *file, const tr_lt113 *tr)
{
    return serialize_to_file_image_fields(file, tr, kImageFields, {fill_record});
}

tr_lt113 *offset_pointers_tr_lt113_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    tr_lt113 record;
    // The way out for a refused image: without a pool the relocated props are given back, with one
    // they stay in the pool.
    auto refuse = [&record, pool]() -> tr_lt113 * {
        if (pool == nullptr)
            rm_client_shmem_props(record.props);
        return nullptr;
    };
    if (!relocate_image_record(extent, static_cast<const tr_lt113 *>(image), &record, pool, kImageFields))
        return refuse();
    char detail[160];
    uint32_t transitions = 0;
    // The contents of an image get the same check as a file before a record is made. A null table
    // is accepted only with len 0.
    if (record.props == nullptr || (record.len != 0 && record.table == nullptr) ||
        table_fault_tr_lt113(&record, detail, sizeof detail, &transitions) != nullptr ||
        transitions != record.nb_trans) {
        image_corrupt(extent);
        return refuse();
    }
    auto *tr =
        static_cast<tr_lt113 *>(pool != nullptr ? plmr_alloc(pool, sizeof(tr_lt113)) : qv_alloc(sizeof(tr_lt113)));
    if (tr == nullptr)
        return refuse();
    // The copy takes over the props and the table pointer of record, so refuse must not be called
    // after this.
    memcpy(static_cast<void *>(tr), &record, sizeof record);
    tr->count = 0;
    // An owner of -1 tells free_record that the table is not its own. The table stays in the
    // image, which must therefore outlive the transducer.
    tr->owner = -1;
    tr->in_region = pool != nullptr ? 1 : 0;
    return tr;
}

tr_lt113 *offset_pointers_tr_lt113(const void *image, const image_extent *extent)
{
    return offset_pointers_tr_lt113_with_plmr(image, extent, nullptr);
}
