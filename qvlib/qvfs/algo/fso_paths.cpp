// Path enumeration over the X interface. Every step keeps its cursor in the npath, so
// backtracking resumes a state's transitions where it stopped instead of rescanning them.
#include "qvfs/algo/fso_paths.h"

#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Walks an automaton depth first from a start state and turns the current path into text, with two
// parallel sets of helpers: one over cursors kept in an npath, one over 32-bit handles kept in a
// path_fso. In both, a first call stores the start state and descends along first transitions
// until a state counts as an end; a next call goes deeper from there if it can, and otherwise
// advances the deepest transition that has a successor. The path is the whole memory of the
// search, so it must not be altered between calls and f must stay the same. QV_NONE with length 0
// marks the end, and further next calls stay there.
void *cursor_at(npath *p, uint32_t i) { return p->iters + uint64_t{i} * p->iter_bytes; }

// The slots may answer with a cursor of their own; the path keeps a copy in its place.
void keep_cursor(npath *p, fso *f, uint32_t i, void *answer)
{
    // The copy below takes sizeTransX(f) bytes into a slot of iter_bytes, so iter_bytes must not
    // be smaller than that.
    void *place = cursor_at(p, i);
    // A null answer is kept as live 0, which is what step_down and backtrack test; the bytes of
    // the cursor then mean nothing.
    p->live[i] = answer != nullptr ? 1 : 0;
    // An answer equal to place was advanced where it lies, and memcpy must not be given
    // overlapping blocks.
    if (answer != nullptr && answer != place)
        std::memcpy(place, answer, f->slots.sizeTransX(f));
}

// Without a target, a nonzero type ends a path; with one, only that state does, whether it is
// final or not.
bool reached(fso *f, uint32_t s, uint32_t target)
{
    return target == QV_NONE ? f->slots.stateType(f, s) != 0 : s == target;
}

// To be called once reached() holds. A target answers 0, so callers have to compare with QV_NONE
// and not with zero.
uint32_t answer(fso *f, uint32_t s, uint32_t target)
{
    return target == QV_NONE ? static_cast<uint32_t>(f->slots.stateType(f, s)) : 0;
}

// Length 0 also makes each later next call return QV_NONE at once.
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
    // Entry i + 1 is about to be written, which takes i + 2 entries. With nb_states 3, lengths 0,
    // 1 and 2 may still grow and length 3 may not, so a path has at most 3 transitions and 4
    // states.
    if (i >= f->nb_states || (i + 2 > p->size && adapt_size_npath_fso(p, i + 2) == 0))
        return false;
    // The cursor's address is worked out after the resize above, so it holds even if the arrays
    // have moved.
    keep_cursor(p, f, i, f->slots.firstTransX(f, cursor_at(p, i), p->states[i]));
    if (!p->live[i])
        return false;
    p->states[i + 1] = f->slots.arrStateX(f, cursor_at(p, i));
    // The length goes up last, when transition i and state i + 1 are both in place; a false return
    // therefore leaves the path as long as it was.
    p->length = i + 1;
    return true;
}

// Along first transitions from the last state until a path ends; a dead end ends the walk.
uint32_t descend(npath *p, fso *f, uint32_t target)
{
    // The test follows the step, so the state the descent starts from is not examined. On 0 -> 1
    // -> 2 with only 2 final, two steps are taken and the type of 2 is returned.
    while (step_down(p, f)) {
        const uint32_t s = p->states[p->length];
        if (reached(f, s, target))
            return answer(f, s, target);
    }
    return over(p);
}

uint32_t backtrack(npath *p, fso *f, uint32_t target)
{
    // On the path 0, 1, 2, where state 1 has a second transition to 3, entry 1 moves on to it and
    // states[2] becomes 3, while entry 0 is left alone.
    while (p->length > 0) {
        const uint32_t i = p->length - 1;
        keep_cursor(p, f, i, f->slots.nextTransX(f, cursor_at(p, i)));
        if (!p->live[i]) {
            // Transition i is used up and dropped. The one above it still has its cursor on the
            // transition last taken, so the next round resumes from there.
            p->length = i;
            continue;
        }
        const uint32_t s = f->slots.arrStateX(f, cursor_at(p, i));
        // The length is already i + 1, so this replaces the last state of the path, the one
        // descend would start from.
        p->states[i + 1] = s;
        if (reached(f, s, target))
            return answer(f, s, target);
        return descend(p, f, target);
    }
    return over(p);
}

// An automaton without a spaceDim slot counts as having one band.
uint32_t dim_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1; }

// ---- the handle iterator, the same walk over 32-bit handles

uint32_t over(path_fso *p)
{
    p->length = 0;
    return QV_NONE;
}

bool grow(path_fso *p, uint32_t entries)
{
    // The arrays hold capacity + 1 entries, one more than the transitions of the longest path they
    // have room for.
    if (entries <= p->capacity + 1)
        return true;
    // At least doubles, so that long paths reallocate rarely. From capacity 4, asking for 6
    // entries gives 8; from capacity 0, where doubling yields nothing, asking for 2 gives 1.
    const uint32_t capacity = entries - 1 < 2 * p->capacity ? 2 * p->capacity : entries - 1;
    auto *states = static_cast<uint32_t *>(qv_realloc(p->states, 4 * (uint64_t{capacity} + 1)));
    if (states == nullptr)
        return false;
    // Stored before the second reallocation, because the old block may be gone by now. If that one
    // fails, capacity keeps its old value, which both arrays still satisfy.
    p->states = states;
    auto *transitions = static_cast<uint32_t *>(qv_realloc(p->transitions, 4 * (uint64_t{capacity} + 1)));
    if (transitions == nullptr)
        return false;
    p->transitions = transitions;
    p->capacity = capacity;
    return true;
}

bool step_down(path_fso *p, fso *f)
{
    const uint32_t i = p->length;
    if (i >= f->nb_states || !grow(p, i + 2))
        return false;
    const uint32_t h = firstTrans_fsobject(f, p->states[i]);
    // Both 0 and QV_NONE are taken as no transition; backtrack reads its handles the same way.
    if (h == 0 || h == QV_NONE)
        return false;
    p->transitions[i] = h;
    p->states[i + 1] = arrState_fsobject(f, h);
    p->length = i + 1;
    return true;
}

uint32_t descend(path_fso *p, fso *f)
{
    while (step_down(p, f)) {
        const int32_t type = f->slots.stateType(f, p->states[p->length]);
        if (type != 0)
            return static_cast<uint32_t>(type);
    }
    return over(p);
}

uint32_t backtrack(path_fso *p, fso *f)
{
    while (p->length > 0) {
        const uint32_t i = p->length - 1;
        // The stored handle is enough to find its successor, so this walk needs neither cursors
        // nor live flags.
        const uint32_t h = nextTrans_fsobject(f, p->transitions[i]);
        if (h == 0 || h == QV_NONE) {
            p->length = i;
            continue;
        }
        p->transitions[i] = h;
        const uint32_t s = arrState_fsobject(f, h);
        p->states[i + 1] = s;
        const int32_t type = f->slots.stateType(f, s);
        // A state that is not final only leads on to longer paths, so the walk goes down from it
        // before anything is reported.
        return type != 0 ? static_cast<uint32_t>(type) : descend(p, f);
    }
    return over(p);
}

// The text of letter l of band b into scratch; false when the band gives none.
bool letter_text(d_string *scratch, fso *f, uint32_t b, uint32_t l)
{
    alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
    // Cleared before the alphabet is asked, so a false return does not leave the text of an
    // earlier letter behind.
    clear_d_string(scratch);
    return a != nullptr && a->slots.getDString != nullptr && a->slots.getDString(a, scratch, l) == 1;
}

// The d_string is the writer's room; the copy into the caller's buffer is cut to fit.
int strcat_path(d_string *dst, d_string *scratch, const path_fso *p, fso *f, const char *sep, const char *end)
{
    const uint32_t dim = dim_of(f);
    for (uint32_t i = 0; i < p->length; i++) {
        // Written before each transition but the first, so end separates here instead of closing:
        // two transitions of two bands with ":" and "/" give "a:x/b:y", where dsprint_path_fso
        // gives "a:x/b:y/".
        if (i > 0 && fast_strcat_d_string(dst, end) == 0)
            return 0;
        for (uint32_t b = 0; b < dim; b++) {
            clear_d_string(scratch);
            // Without a vlabel slot the letter texts stay empty and only the separators are
            // appended.
            if (f->slots.vlabel != nullptr)
                f->slots.vlabel(scratch, f, p->transitions[i], b);
            if (fast_strcat_d_string(dst, get_buff_d_string(scratch)) == 0)
                return 0;
            if (b + 1 < dim && fast_strcat_d_string(dst, sep) == 0)
                return 0;
        }
    }
    return 1;
}

}  // namespace

path_fso *init_path_fso(uint32_t capacity)
{
    auto *p = static_cast<path_fso *>(qv_alloc0(sizeof(path_fso)));
    if (p == nullptr)
        return nullptr;
    // The extra entry leaves room for the start state even at capacity 0.
    p->states = static_cast<uint32_t *>(qv_alloc0(4 * (uint64_t{capacity} + 1)));
    p->transitions = static_cast<uint32_t *>(qv_alloc0(4 * (uint64_t{capacity} + 1)));
    p->capacity = capacity;
    // free_path_fso also sets p to null, so the return below answers null when either array is
    // missing.
    if (p->states == nullptr || p->transitions == nullptr)
        free_path_fso(&p);
    return p;
}

void free_path_fso(path_fso **path)
{
    if (path == nullptr || *path == nullptr)
        return;
    qv_free((*path)->states);
    qv_free((*path)->transitions);
    qv_free(*path);
    *path = nullptr;
}

uint32_t first_path_fso(path_fso *path, fso *f, uint32_t start)
{
    // The walk keeps old-interface handles; the shell serves them over the X slots.
    if (QV_FAILED(path != nullptr && f != nullptr &&
                  (f->slots.firstTrans != nullptr || f->slots.firstTransX != nullptr)))
        return QV_NONE;
    // Restarting drops the earlier path but keeps its arrays. start has to be a state of f.
    path->length = 0;
    path->states[0] = start;
    return descend(path, f);
}

uint32_t next_path_fso(path_fso *path, fso *f)
{
    // The length is read only once both pointers are known to be there.
    if (QV_FAILED(path != nullptr && f != nullptr) || path->length == 0)
        return QV_NONE;
    const uint32_t kept = path->length;
    // The path just reported is extended first, so a path comes before the longer ones that begin
    // with it.
    if (step_down(path, f)) {
        const int32_t type = f->slots.stateType(f, path->states[path->length]);
        return type != 0 ? static_cast<uint32_t>(type) : descend(path, f);
    }
    // The walk goes back to the path last reported, whose last transition is the first one
    // backtrack advances.
    path->length = kept;
    return backtrack(path, f);
}

int dsprint_path_fso(d_string *dst, d_string *scratch, const path_fso *path, fso *f, const char *sep,
                     const char *end)
{
    // Which label slot is required depends on the interface: label when the handles come from
    // firstTrans, labelX otherwise.
    if (QV_FAILED(dst != nullptr && scratch != nullptr && path != nullptr && f != nullptr &&
                  (f->slots.firstTrans != nullptr ? f->slots.label != nullptr : f->slots.labelX != nullptr)))
        return 0;
    clear_d_string(dst);
    const uint32_t dim = dim_of(f);
    alph_o *first = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    if (dim == 1 && first != nullptr && first->type == ALPH_CHAR) {
        const uint32_t epsilon = get_epsilon_fso(f, 0);
        for (uint32_t i = 0; i < path->length; i++) {
            const uint32_t l = label_fsobject(f, path->transitions[i], 0);
            // A letter is written as the first byte of its text, and one without text is left out.
            // The letters a, epsilon, b give "ab".
            if (l != epsilon && letter_text(scratch, f, 0, l) &&
                d_string_add_char(dst, static_cast<unsigned char>(get_buff_d_string(scratch)[0])) == 0)
                return 0;
        }
        return 1;
    }
    if (dim == 1 && first != nullptr && first->type == ALPH_INT) {
        // Letters are read as signed 32-bit numbers and added in 64 bits: 5 and 0xffffffff add up
        // to 4. Epsilon letters are not left out here.
        int64_t sum = 0;
        for (uint32_t i = 0; i < path->length; i++)
            sum += static_cast<int32_t>(label_fsobject(f, path->transitions[i], 0));
        return append_int_d_string(dst, static_cast<int32_t>(sum));
    }
    for (uint32_t i = 0; i < path->length; i++) {
        for (uint32_t b = 0; b < dim; b++) {
            const uint32_t l = label_fsobject(f, path->transitions[i], b);
            // A letter whose alphabet gives no text is written as its number, so each band still
            // fills its place.
            const int ok = letter_text(scratch, f, b, l) ? fast_strcat_d_string(dst, get_buff_d_string(scratch))
                                                         : append_ulong_d_string(dst, l);
            if (ok == 0 || fast_strcat_d_string(dst, b + 1 < dim ? sep : end) == 0)
                return 0;
        }
    }
    return 1;
}

void fprint_path_fso(FILE *file, const path_fso *path, fso *f, const char *sep, const char *end)
{
    if (QV_FAILED(file != nullptr))
        return;
    d_string *text = init_d_string(100);
    d_string *scratch = init_d_string(100);
    // The text is built in full before anything is written, so a failure prints no partial line.
    if (text != nullptr && scratch != nullptr && dsprint_path_fso(text, scratch, path, f, sep, end) == 1)
        std::fprintf(file, "%s\n", get_buff_d_string(text));
    free_d_string(scratch);
    free_d_string(text);
}

int strcat_path_d_string_fso(d_string *dst, d_string *scratch, const path_fso *path, fso *f, const char *sep,
                             const char *end)
{
    if (QV_FAILED(dst != nullptr && scratch != nullptr && path != nullptr && f != nullptr))
        return 0;
    // dst is not cleared; when this fails, what was appended before the failure stays in it.
    return strcat_path(dst, scratch, path, f, sep, end);
}

int sprint_path_fso(char *buf, uint32_t size, const path_fso *path, fso *f, const char *sep, const char *end)
{
    if (QV_FAILED(buf != nullptr && size > 0 && path != nullptr && f != nullptr))
        return 0;
    // Terminated before anything can fail, so a failure to build the text leaves an empty string
    // in buf.
    buf[0] = 0;
    d_string *text = init_d_string(100);
    d_string *scratch = init_d_string(100);
    int ok = text != nullptr && scratch != nullptr && strcat_path(text, scratch, path, f, sep, end) == 1;
    if (ok) {
        const uint64_t n = last_c_d_string(text);
        // One byte is kept for the NUL. A text of 5 bytes fits size 6; with size 5 its first 4
        // bytes are copied and the answer is 0.
        ok = n < size;
        const uint64_t kept = ok ? n : size - 1;
        std::memcpy(buf, get_buff_d_string(text), kept);
        buf[kept] = 0;
    }
    free_d_string(scratch);
    free_d_string(text);
    return ok ? 1 : 0;
}

uint32_t first_npath_fso(npath *p, fso *f, uint32_t start) { return first_npath_from_to_fso(p, f, start, QV_NONE); }

uint32_t next_npath_fso(npath *p, fso *f) { return next_npath_from_to_fso(p, f, QV_NONE); }

uint32_t first_npath_from_to_fso(npath *p, fso *f, uint32_t start, uint32_t target)
{
    if (QV_FAILED(p != nullptr && f != nullptr))
        return QV_NONE;
    p->length = 0;
    p->states[0] = start;
    // start is not compared with target, so when they are equal a path is found only by coming
    // back to it.
    return descend(p, f, target);
}

uint32_t next_npath_from_to_fso(npath *p, fso *f, uint32_t target)
{
    if (QV_FAILED(p != nullptr && f != nullptr) || p->length == 0)
        return QV_NONE;
    // Longer paths through a final state come right after it; a target is never passed.
    if (target == QV_NONE) {
        const uint32_t kept = p->length;
        if (step_down(p, f)) {
            const uint32_t s = p->states[p->length];
            return reached(f, s, target) ? answer(f, s, target) : descend(p, f, target);
        }
        p->length = kept;
    }
    return backtrack(p, f, target);
}

uint32_t state_npath_fso(const npath *p, uint32_t i) { return p->states[i]; }

uint32_t letter_npath_fso(npath *p, fso *f, uint32_t i, uint32_t b)
{
    // From length on, an entry may hold an exhausted cursor or one left over from an earlier path.
    return f->slots.labelX(f, cursor_at(p, i), b);
}

int dsprint_npath_fso(d_string *dst, d_string *scratch, npath *p, fso *f, const char *sep, const char *end)
{
    if (QV_FAILED(dst != nullptr && scratch != nullptr && p != nullptr && f != nullptr && f->slots.labelX != nullptr))
        return 0;
    clear_d_string(dst);
    const uint32_t dim = dim_of(f);
    alph_o *first = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    if (dim == 1 && (first == nullptr || first->type == ALPH_CHAR)) {
        const uint32_t epsilon = get_epsilon_fso(f, 0);
        for (uint32_t i = 0; i < p->length; i++) {
            const uint32_t l = letter_npath_fso(p, f, i, 0);
            if (l == epsilon)
                continue;
            // Without an alphabet the low eight bits are the byte: letter 0x141 is written as
            // 0x41.
            int byte = static_cast<int>(l & 0xff);
            if (first != nullptr) {
                clear_d_string(scratch);
                if (first->slots.getDString == nullptr || first->slots.getDString(first, scratch, l) != 1)
                    continue;
                byte = static_cast<unsigned char>(get_buff_d_string(scratch)[0]);
            }
            if (d_string_add_char(dst, byte) == 0)
                return 0;
        }
        return 1;
    }
    // first cannot be null here, since a single band without an alphabet has returned above.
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
            if (a != nullptr && a->slots.getDString != nullptr && a->slots.getDString(a, scratch, l) == 1)
                ok = fast_strcat_d_string(dst, get_buff_d_string(scratch));
            else
                ok = append_ulong_d_string(dst, l);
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
    // One entry more than the path has transitions, for the end mark; a path of length 0 gives the
    // mark alone.
    if (p->length + 1 > table->size && dl_tab_adapt_size(table, p->length + 1) == 0)
        return 0;
    for (uint32_t i = 0; i < p->length; i++)
        set_at_dl_tab(table, i, static_cast<int32_t>(letter_npath_fso(p, f, i, b)));
    set_at_dl_tab(table, p->length, static_cast<int32_t>(QV_END_OF_LIST));
    return 1;
}

void lst_paths_fso(FILE *file, fso *f)
{
    // The walk starts from state 0, which an automaton without states does not have.
    if (QV_FAILED(file != nullptr && f != nullptr) || f->nb_states == 0)
        return;
    npath *p = init_npath_fso(f, 1000);
    d_string *text = init_d_string(1000);
    d_string *scratch = init_d_string(100);
    if (p != nullptr && text != nullptr && scratch != nullptr) {
        for (uint32_t found = first_npath_fso(p, f, 0); found != QV_NONE; found = next_npath_fso(p, f)) {
            // Running out of memory ends the listing; the lines already written stay.
            if (dsprint_npath_fso(text, scratch, p, f, ":", "/") == 0)
                break;
            std::fprintf(file, "%s\n", get_buff_d_string(text));
        }
    }
    free_d_string(scratch);
    free_d_string(text);
    rm_npath_fso(p);
}
