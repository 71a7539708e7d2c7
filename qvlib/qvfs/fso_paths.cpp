// Path enumeration over the X interface. Every step keeps its cursor in the npath, so
// backtracking resumes a state's transitions where it stopped instead of rescanning them.
#include "qvfs/fso_paths.h"

#include <cstring>

#include "qvfs/fso.h"
#include "qvfs/fso_epsilon.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Cursors lie side by side, iter_bytes apart: with 16 bytes each, step 3 starts at byte 48. The
// product is taken in 64 bits so that a long path can't wrap it.
void *cursor_at(npath *p, uint32_t i) { return p->iters + uint64_t{i} * p->iter_bytes; }

// The slots may answer with a cursor of their own; the path keeps a copy in its place.
void keep_cursor(npath *p, fso *f, uint32_t i, void *answer)
{
    void *place = cursor_at(p, i);
    // A null answer only marks the step as ended. Steps below length are live, which is what lets
    // backtrack and letter_npath_fso use their cursors.
    p->live[i] = answer != nullptr ? 1 : 0;
    if (answer != nullptr && answer != place)
        std::memcpy(place, answer, f->slots.sizeTransX(f));
}

bool reached(fso *f, uint32_t s, uint32_t target)
{
    return target == QV_NONE ? f->slots.stateType(f, s) != 0 : s == target;
}

// The value for a path that has ended: the nonzero state type when any final state will do, 0 when
// a target was asked for. Callers must therefore compare with QV_NONE and not test for zero.
uint32_t answer(fso *f, uint32_t s, uint32_t target)
{
    return target == QV_NONE ? static_cast<uint32_t>(f->slots.stateType(f, s)) : 0;
}

// Length 0 is the mark of a finished enumeration: next_npath_from_to_fso sees it and keeps
// answering QV_NONE.
uint32_t over(npath *p)
{
    p->length = 0;
    return QV_NONE;
}

// Takes the first transition of the last state. False at a state without transitions, at
// the length bound (no path without a cycle is longer than nb_states transitions) and
// without memory.
bool step_down(npath *p, fso *f)
{
    const uint32_t i = p->length;
    // Going from i to i + 1 transitions needs entries up to states[i + 1], hence room for i + 2.
    // With 3 states a path may hold 3 transitions, and a fourth step is refused.
    if (i >= f->nb_states || (i + 2 > p->size && adapt_size_npath_fso(p, i + 2) == 0))
        return false;
    keep_cursor(p, f, i, f->slots.firstTransX(f, cursor_at(p, i), p->states[i]));
    if (!p->live[i])
        return false;
    p->states[i + 1] = f->slots.arrStateX(f, cursor_at(p, i));
    p->length = i + 1;
    return true;
}

// Along first transitions from the last state until a path ends; a dead end ends the walk.
uint32_t descend(npath *p, fso *f, uint32_t target)
{
    // A step is taken before the test, so the start state is not tested by itself and a path found
    // has at least one transition. That leaves length 0 free to mean the end.
    while (step_down(p, f)) {
        const uint32_t s = p->states[p->length];
        if (reached(f, s, target))
            return answer(f, s, target);
    }
    return over(p);
}

// Moves the last step to its next transition. When that step has none left it is dropped and the
// one before it is tried, until length reaches 0.
uint32_t backtrack(npath *p, fso *f, uint32_t target)
{
    while (p->length > 0) {
        const uint32_t i = p->length - 1;
        keep_cursor(p, f, i, f->slots.nextTransX(f, cursor_at(p, i)));
        if (!p->live[i]) {
            p->length = i;
            continue;
        }
        // Here length is already i + 1, so only the end state has to be replaced. It may itself
        // end a path, and must be tested before descend goes further and passes it.
        const uint32_t s = f->slots.arrStateX(f, cursor_at(p, i));
        p->states[i + 1] = s;
        if (reached(f, s, target))
            return answer(f, s, target);
        return descend(p, f, target);
    }
    return over(p);
}

uint32_t dim_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1; }

}  // namespace

uint32_t first_npath_fso(npath *p, fso *f, uint32_t start) { return first_npath_from_to_fso(p, f, start, QV_NONE); }

uint32_t next_npath_fso(npath *p, fso *f) { return next_npath_from_to_fso(p, f, QV_NONE); }

// The cursors kept in p belong to f, so the next calls must be given the same f, and the same
// target to continue the same enumeration.
uint32_t first_npath_from_to_fso(npath *p, fso *f, uint32_t start, uint32_t target)
{
    if (QV_FAILED(p != nullptr && f != nullptr))
        return QV_NONE;
    p->length = 0;
    p->states[0] = start;
    return descend(p, f, target);
}

uint32_t next_npath_from_to_fso(npath *p, fso *f, uint32_t target)
{
    if (QV_FAILED(p != nullptr && f != nullptr) || p->length == 0)
        return QV_NONE;
    // Longer paths through a final state come right after it; a target is never passed.
    if (target == QV_NONE) {
        const uint32_t kept = p->length;
        // A path comes before its extensions: for the words a, ab and b the order is a, ab, b.
        // After ab no step down is possible, so backtrack drops the second step and moves the
        // first from a to b.
        if (step_down(p, f)) {
            const uint32_t s = p->states[p->length];
            return reached(f, s, target) ? answer(f, s, target) : descend(p, f, target);
        }
        p->length = kept;
    }
    return backtrack(p, f, target);
}

uint32_t state_npath_fso(const npath *p, uint32_t i) { return p->states[i]; }

// The letter is read through the kept cursor and is not stored in the path, so i must be below
// length and f unchanged since the path was found.
uint32_t letter_npath_fso(npath *p, fso *f, uint32_t i, uint32_t b)
{
    return f->slots.labelX(f, cursor_at(p, i), b);
}

int dsprint_npath_fso(d_string *dst, d_string *scratch, npath *p, fso *f, const char *sep, const char *end)
{
    if (QV_FAILED(dst != nullptr && scratch != nullptr && p != nullptr && f != nullptr))
        return 0;
    clear_d_string(dst);
    const uint32_t dim = dim_of(f);
    alph_o *first = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    // One band of bytes gives the plain word, without sep or end. A missing alphabet is treated as
    // bytes, so past this block a single band surely has an alphabet and first can be read.
    if (dim == 1 && (first == nullptr || first->type == ALPH_CHAR)) {
        const uint32_t epsilon = get_epsilon_fso(f, 0);
        for (uint32_t i = 0; i < p->length; i++) {
            const uint32_t l = letter_npath_fso(p, f, i, 0);
            // Epsilon letters add nothing to the word. The formats further down do not skip them.
            if (l == epsilon)
                continue;
            int byte = static_cast<int>(l & 0xff);
            if (first != nullptr) {
                clear_d_string(scratch);
                if (first->slots.getDString == nullptr || first->slots.getDString(first, scratch, l) != 1)
                    continue;
                // The cast keeps bytes above 127 positive: 0xE9 gives 233, not a negative number.
                byte = static_cast<unsigned char>(get_buff_d_string(scratch)[0]);
            }
            if (d_string_add_char(dst, byte) == 0)
                return 0;
        }
        return 1;
    }
    // Integer letters are added up as signed values: 5 and 0xFFFFFFFE, which is -2, print as 3.
    // The sum runs in 64 bits and is cut to 32 when written.
    if (dim == 1 && first->type == ALPH_INT) {
        int64_t sum = 0;
        for (uint32_t i = 0; i < p->length; i++)
            sum += static_cast<int32_t>(letter_npath_fso(p, f, i, 0));
        return append_int_d_string(dst, static_cast<int32_t>(sum));
    }
    for (uint32_t i = 0; i < p->length; i++) {
        for (uint32_t b = 0; b < dim; b++) {
            const uint32_t l = letter_npath_fso(p, f, i, b);
            alph_o *a = b == 0 ? first : f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
            clear_d_string(scratch);
            int ok = 1;
            // A letter its alphabet can't put into text is written as its number, so each band
            // still fills its field.
            if (a != nullptr && a->slots.getDString != nullptr && a->slots.getDString(a, scratch, l) == 1)
                ok = fast_strcat_d_string(dst, get_buff_d_string(scratch));
            else
                ok = append_ulong_d_string(dst, l);
            // The last band is followed by end, on the last step too: two bands with ":" and "/"
            // give a:b/c:d/ for two steps.
            if (ok == 0 || fast_strcat_d_string(dst, b + 1 < dim ? sep : end) == 0)
                return 0;
        }
    }
    return 1;
}

int dlprint_long_proj_npath_fso(dl_tab *table, npath *p, fso *f, uint32_t b)
{
    if (QV_FAILED(table != nullptr && p != nullptr && f != nullptr))
        return 0;
    // One entry more than the letters, for the end mark: letters 7 and 9 take three entries, and
    // an empty path leaves the mark alone.
    if (p->length + 1 > table->size && dl_tab_adapt_size(table, p->length + 1) == 0)
        return 0;
    for (uint32_t i = 0; i < p->length; i++)
        set_at_dl_tab(table, i, static_cast<int32_t>(letter_npath_fso(p, f, i, b)));
    set_at_dl_tab(table, p->length, static_cast<int32_t>(QV_END_OF_LIST));
    return 1;
}

void lst_paths_fso(FILE *file, fso *f)
{
    if (QV_FAILED(file != nullptr && f != nullptr) || f->nb_states == 0)
        return;
    npath *p = init_npath_fso(f, 1000);
    d_string *text = init_d_string(1000);
    d_string *scratch = init_d_string(100);
    if (p != nullptr && text != nullptr && scratch != nullptr) {
        // Both strings are reused for each path, since dsprint_npath_fso clears them itself. A
        // path that can't be printed stops the listing, with the earlier lines already written.
        for (uint32_t found = first_npath_fso(p, f, 0); found != QV_NONE; found = next_npath_fso(p, f)) {
            if (dsprint_npath_fso(text, scratch, p, f, ":", "/") == 0)
                break;
            std::fprintf(file, "%s\n", get_buff_d_string(text));
        }
    }
    free_d_string(scratch);
    free_d_string(text);
    rm_npath_fso(p);
}
