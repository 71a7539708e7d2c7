// Word lists into MUL_L4 trees, projection, band exchange, the TR_L143 conversion and the
// wrappers over the generic algorithms.
#include "qvfs/algo/mul_l4_build.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_checks.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/algo/fso_sequ.h"
#include "qvfs/algo/fso_transduce_file.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvstd/binio.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"
#include "zade/lset.h"
#include "zade/slp.h"

namespace {

// Splits one chopped line into a path of n letters per tuple; false after the line's error.
enum class line_result { path, malformed, unknown_letter };

// Reads the line left to right, with in_tuple as the band the next letter belongs to; it stays
// below n because the n-th letter must be followed by a tuple separator or the end. With n = 2,
// ':' between letters and ' ' between tuples, "a:b c:d" gives four numbers, while "a", "a:" and
// "a:b:" are malformed. A blank line gives an empty path and counts as well formed. The two
// separators must differ, because a shared one is taken for a letter separator first.
line_result parse_line(const char *line, char letter_sep, char tuple_sep, uint32_t n, alph_o **alphabets,
                       std::vector<uint32_t> *path)
{
    path->clear();
    std::string letter;
    uint32_t in_tuple = 0;
    size_t i = 0;
    for (;;) {
        const char c = line[i];
        if (c == '\0')
            return in_tuple == 0 ? line_result::path : line_result::malformed;   // unfinished tuple
        // Between tuples any run of separators is skipped, so leading, doubled and trailing ones
        // are harmless. This is also what consumes the separator that closed the previous tuple,
        // since i is left standing on it.
        if (in_tuple == 0 && c == tuple_sep) {
            i++;
            continue;
        }
        if (c == letter_sep || c == tuple_sep)
            return line_result::malformed;   // an empty letter
        letter.clear();
        while (line[i] != '\0' && line[i] != letter_sep && line[i] != tuple_sep)
            letter += line[i++];
        // The alphabet is chosen by position in the tuple, so the same text may have different
        // numbers in different bands.
        const uint32_t number = inAddString_alph_o(alphabets[in_tuple], letter.c_str());
        if (number == QV_NONE)
            return line_result::unknown_letter;
        path->push_back(number);
        in_tuple++;
        if (line[i] == letter_sep) {
            if (in_tuple == n)
                return line_result::malformed;   // more letters than bands
            i++;
        } else {
            // Reached on a tuple separator and on the end of the line alike, so a short last tuple
            // is caught here.
            if (in_tuple < n)
                return line_result::malformed;   // the tuple ended early
            in_tuple = 0;
        }
    }
}

// The temporary record of a wrapper; released with the call.
class wrapped_mul_l4 {
public:
    // Puts a generic record around m so that the algorithms written for fso can work on it in
    // place. The record may be null, so callers test get() before use; the automaton stays with
    // the caller when the record goes.
    explicit wrapped_mul_l4(mul_l4 *m) : f_(mul_l4_to_fsobject(m)) {}
    ~wrapped_mul_l4()
    {
        if (f_ != nullptr)
            free_fso_surface(&f_);
    }
    // A copy would release the same record a second time, so copying is ruled out.
    wrapped_mul_l4(const wrapped_mul_l4 &) = delete;
    wrapped_mul_l4 &operator=(const wrapped_mul_l4 &) = delete;
    fso *get() const { return f_; }

private:
    fso *f_;
};

// Raises the error itself, so a caller has just to give up when this is false.
bool band_ok(const mul_l4 *m, uint32_t b)
{
    if (b < m->nb_bands)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Band %u is outside the %u bands of the automaton\n", b, m->nb_bands);
    return false;
}

// The automaton takes its own share of the alphabet, counted before it is stored; a null alphabet
// is stored as it is. Whatever the slot held is overwritten without being released, so this is
// meant for automata just made, as at the calls here.
void keep_alphabet(mul_l4 *m, uint32_t b, alph_o *a)
{
    if (a != nullptr)
        add_count_alph_o(a);
    m->alph[b] = a;
}

// A new automaton of n bands holding m's states and types, every cell of m rewritten by
// make(cell, out) before its ordered insertion.
template <typename Make>
mul_l4 *rebuilt(const mul_l4 *m, uint32_t n, Make make)
{
    mul_l4 *r = init_mul_l4(m->nb_states, n);
    if (r == nullptr)
        return nullptr;
    // State numbers are kept, so transition targets can be copied unchanged. The states come first
    // because the loop below writes into r->state[s]. Alphabets and properties are not touched
    // here.
    for (uint32_t s = 0; s < m->nb_states; s++)
        if (add_state_mul_l4(r) == 0) {
            free_mul_l4(r);
            return nullptr;
        }
    // Holds the n letters of the new cell without a target. The target is read at index
    // m->nb_bands of the old cell, not at n: when 3 bands become 2, it is still at index 3.
    std::vector<uint32_t> cell(n);
    for (uint32_t s = 0; s < m->nb_states; s++) {
        r->state[s]->type = m->state[s]->type;
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next) {
            make(c->cell, cell.data());
            // Rewriting can change the order of the letters, so the old list order cannot be
            // relied on and each transition is placed anew.
            if (add_tr_mul_l4_ordered(r, s, cell.data(), c->cell[m->nb_bands]) == nullptr) {
                free_mul_l4(r);
                return nullptr;
            }
        }
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Word lists.

int add_path_tree_mul_l4(mul_l4 *m, uint32_t start, const uint32_t *path, int32_t type)
{
    if (QV_FAILED(m != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    // An empty path is a success that changes nothing, so a blank line does not make the start
    // state final.
    if (path[0] == MUL_L4_PATH_END)
        return 1;
    const uint32_t n = m->nb_bands;
    uint32_t state = start;
    const uint32_t *tuple = path;
    // Follows the part of the path that already exists. The comparison covers the n letters, 4
    // bytes each, and leaves out the target stored behind them. After "ab" has made states 1 and
    // 2, adding "ac" walks to state 1 and stops at c.
    for (; *tuple != MUL_L4_PATH_END; tuple += n) {
        const mul_l4_node *c = m->state[state]->trans;
        while (c != nullptr && memcmp(c->cell, tuple, 4ULL * n) != 0)
            c = c->next;
        if (c == nullptr)
            break;
        state = c->cell[n];
    }
    // Goes on from the tuple where the walk stopped. In the example above, c gets the new state 3
    // below state 1; if the whole path was found, this loop does nothing.
    for (; *tuple != MUL_L4_PATH_END; tuple += n) {
        // The number the next added state will receive, which lets the transition be entered
        // before its target exists. Nothing may add a state in between.
        const uint32_t next = m->nb_states;
        if (add_tr_mul_l4_ordered(m, state, tuple, next) == nullptr || add_state_mul_l4(m) == 0)
            return 0;
        state = next;
    }
    // The type replaces the earlier one. A repeated path therefore sets the same state again, and
    // a path that is a prefix of an earlier one marks an inner state.
    m->state[state]->type = type;
    return 1;
}

// Refills m with one block of lines as a tree from state 0 and returns the lines consumed,
// rejected ones included, or QV_NONE on failure. Letters are looked up in m->alph, so the
// alphabets must be in m before the call.
uint32_t lst_mul_l4_buff(mul_l4 *m, FILE *stream, char letter_sep, char tuple_sep, uint32_t nb_bands, plmr *scratch,
                         uint32_t max_lines)
{
    if (QV_FAILED(m != nullptr) || QV_FAILED(stream != nullptr) || QV_FAILED(nb_bands == m->nb_bands))
        return QV_NONE;
    // Earlier contents are dropped so that one automaton can serve for block after block; the
    // parsing below counts on m->alph still being set afterwards.
    clear_mul_l4(m);
    if (add_state_mul_l4(m) == 0)
        return QV_NONE;
    // Lines are read whole: a fixed buffer would cut a long line into several paths.
    line_reader line(stream);
    std::vector<uint32_t> path;
    uint32_t lines = 0;
    uint32_t result = 0;
    // The limit is tested before next(), so a full block does not take a line that belongs to the
    // following call.
    while (lines < max_lines && line.next()) {
        // Counted before parsing: messages number lines from 1 within this call, and rejected
        // lines use up the limit too.
        lines++;
        switch (parse_line(line.text(), letter_sep, tuple_sep, nb_bands, m->alph, &path)) {
        case line_result::malformed:
            QV_RAISE(QV_ERR_ERROR, "Line %u has malformed input syntax:\n----\n%s----\n", lines, line.text());
            // Goes on to the next line of the while loop; a rejected line leaves the tree as it
            // was, because nothing is added before the whole line has parsed.
            continue;
        case line_result::unknown_letter:
            QV_RAISE(QV_ERR_ERROR, "The input line does not match the alphabet\n");
            continue;
        case line_result::path:
            break;
        }
        // The tree builder finds the end of a path by this mark, and parse_line does not write it.
        path.push_back(MUL_L4_PATH_END);
        if (add_path_tree_mul_l4(m, 0, path.data(), FSO_FINAL) == 0) {
            result = QV_NONE;
            break;
        }
    }
    if (scratch != nullptr)
        clear_plmr(scratch);
    return result == QV_NONE ? QV_NONE : lines;
}

mul_l4 *lst_mul_l4(FILE *stream, char letter_sep, char tuple_sep, uint32_t nb_bands, alph_o **alphabets,
                   uint32_t max_lines)
{
    if (QV_FAILED(alphabets != nullptr) || QV_FAILED(nb_bands != 0))
        return nullptr;
    mul_l4 *m = init_mul_l4(MUL_L4_LIST_BLOCK, nb_bands);
    if (m == nullptr)
        return nullptr;
    // Must come before the lines are read, since the reader takes its alphabets from m.
    for (uint32_t b = 0; b < nb_bands; b++)
        keep_alphabet(m, b, alphabets[b]);
    plmr *scratch = init_plmr(MUL_L4_LIST_BLOCK);
    const uint32_t read = lst_mul_l4_buff(m, stream, letter_sep, tuple_sep, nb_bands, scratch, max_lines);
    free_plmr(scratch);
    if (read == QV_NONE) {
        free_mul_l4(m);
        return nullptr;
    }
    return m;
}

// ---------------------------------------------------------------------------------------
// Dictionaries.

namespace {

// Every automaton on the merge stack is made here and holds its own share of the alphabets, so
// each can be freed independently.
mul_l4 *new_block_automaton(uint32_t capacity, uint32_t n, alph_o **alphabets)
{
    mul_l4 *m = init_mul_l4(capacity, n);
    if (m != nullptr)
        for (uint32_t b = 0; b < n; b++)
            keep_alphabet(m, b, alphabets[b]);
    return m;
}

// The states reachable from 0, renumbered in their order, into a new automaton: minimisation
// leaves the states it merged away behind, unreachable, and they would count in the result.
mul_l4 *reachable_part(const mul_l4 *m)
{
    // Used twice: first as a visited mark, where anything but QV_NONE means reached, then as the
    // new number of each kept state.
    std::vector<uint32_t> number(m->nb_states, QV_NONE);
    std::vector<uint32_t> queue;
    if (m->nb_states != 0) {
        number[0] = 0;
        queue.push_back(0);
    }
    // The queue grows while it is walked, hence the index: push_back may move the elements and
    // would invalidate iterators.
    for (size_t head = 0; head < queue.size(); head++)
        for (const mul_l4_node *c = m->state[queue[head]]->trans; c != nullptr; c = c->next) {
            const uint32_t t = c->cell[m->nb_bands];
            if (t < m->nb_states && number[t] == QV_NONE) {
                // Zero is merely a mark here; the real numbers follow once the reachable set is
                // known.
                number[t] = 0;
                queue.push_back(t);
            }
        }
    std::vector<uint32_t> kept;
    for (uint32_t s = 0; s < m->nb_states; s++)
        if (number[s] != QV_NONE) {
            // Numbering by increasing old number keeps state 0 at 0. If 0, 2 and 5 are reachable,
            // they become 0, 1 and 2.
            number[s] = static_cast<uint32_t>(kept.size());
            kept.push_back(s);
        }
    // The extra one keeps the capacity above zero even when m has no states.
    mul_l4 *r = init_mul_l4(static_cast<uint32_t>(kept.size()) + 1, m->nb_bands);
    if (r == nullptr)
        return nullptr;
    cp_props(r->props, m->props);
    std::vector<uint32_t> cell(m->nb_bands);
    for (uint32_t b = 0; b < m->nb_bands; b++)
        keep_alphabet(r, b, m->alph[b]);
    for (size_t i = 0; i < kept.size(); i++)
        if (add_state_mul_l4(r) == 0) {
            free_mul_l4(r);
            return nullptr;
        }
    for (size_t i = 0; i < kept.size(); i++) {
        const uint32_t s = kept[i];
        r->state[i]->type = m->state[s]->type;
        for (uint32_t b = 0; b < m->nb_bands; b++)
            for (const l_list *rho = rho_mul_l4(m, s, b); rho != nullptr; rho = rho->next)
                if (add_rho_mul_l4(r, static_cast<uint32_t>(i), b, static_cast<uint32_t>(rho->value)) == 0) {
                    free_mul_l4(r);
                    return nullptr;
                }
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next) {
            // A kept state's targets were marked by the walk above, so number[t] is a valid new
            // number. Targets outside the state table were not walked and are dropped.
            const uint32_t t = c->cell[m->nb_bands];
            if (t >= m->nb_states)
                continue;
            if (add_tr_mul_l4_ordered(r, static_cast<uint32_t>(i), c->cell, number[t]) == nullptr) {
                free_mul_l4(r);
                return nullptr;
            }
        }
    }
    return r;
}

// One merge of the two top slots (below the height h): the union lands in the spare slot
// h, which then takes the lower slot.
bool merge_top(mul_l4 **stack, uint32_t *levels, uint32_t *height, slp *pairs, plmr *work, plmr *scratch,
               uint32_t n, alph_o **alphabets, lset *tuples)
{
    // The height counts the slots in use and must be at least 2, or h - 2 would wrap around. Take
    // slots A, B and an empty one: C = A + B is built in slot 2, then C moves to slot 0, the
    // cleared A to slot 2, and the height becomes 1. The next block reuses B and the next merge
    // reuses A.
    const uint32_t h = *height;
    if (h >= MUL_L4_MERGE_STACK) {
        QV_RAISE(QV_ERR_ERROR, "The merge stack of %u automata is full\n", MUL_L4_MERGE_STACK);
        return false;
    }
    mul_l4 *lower = stack[h - 2], *upper = stack[h - 1];
    // The spare is allocated on the first merge at this height and recycled afterwards.
    if (stack[h] == nullptr &&
        (stack[h] = new_block_automaton(lower->nb_states + upper->nb_states, n, alphabets)) == nullptr)
        return false;
    mul_l4 *spare = stack[h];
    union_mul_l4_buff(spare, lower, upper, pairs);
    // Minimised at once, so that later unions start from a small automaton. The two inputs are
    // cleared after the union has read them.
    gmnm_mul_l4(spare, 0, work, scratch, tuples);
    clear_mul_l4(lower);
    clear_mul_l4(upper);
    stack[h - 2] = spare;
    // Level k stands for 2^(k-1) blocks, as two equal levels make one of the next.
    levels[h - 2]++;
    stack[h] = lower;
    levels[h - 1] = 0;
    *height = h - 1;
    return true;
}

}  // namespace

// Works like carries in a binary counter. Pushing blocks of level 1 gives the levels 1; then 1 1,
// merged to 2; then 2 1; then 2 1 1, merged to 2 2 and on to 3. Automata of like size are merged,
// and few are held at a time.
int red_stack_mul_l4(mul_l4 **stack, uint32_t *levels, uint32_t *height, slp *pairs, plmr *work, plmr *scratch,
                     uint32_t nb_bands, alph_o **alphabets, lset *tuples)
{
    while (*height >= 2 && levels[*height - 1] == levels[*height - 2])
        if (!merge_top(stack, levels, height, pairs, work, scratch, nb_bands, alphabets, tuples))
            return 0;
    return 1;
}

// Merges from the top down whatever the levels are, leaving the union in slot 0. A height of 0 or
// 1 needs no work.
int red_stack_final_mul_l4(mul_l4 **stack, uint32_t *height, slp *pairs, plmr *work, plmr *scratch,
                           uint32_t nb_bands, alph_o **alphabets, lset *tuples)
{
    // merge_top updates levels, but here nothing reads them, so a throwaway table is enough.
    std::vector<uint32_t> levels(MUL_L4_MERGE_STACK, 0);
    while (*height >= 2)
        if (!merge_top(stack, levels.data(), height, pairs, work, scratch, nb_bands, alphabets, tuples))
            return 0;
    return 1;
}

// Builds the dictionary block by block: each block of lines becomes a tree, is minimised and
// pushed, and equal levels are merged at once. After the last block the rest is merged into slot
// 0, and its reachable part is the result. The stream stays open.
mul_l4 *dictrans_mul_l4(FILE *stream, uint32_t lines_per_block, char letter_sep, char tuple_sep, uint32_t nb_bands,
                        alph_o **alphabets)
{
    if (QV_FAILED(stream != nullptr) || QV_FAILED(alphabets != nullptr) || QV_FAILED(nb_bands != 0))
        return nullptr;
    plmr *work = init_plmr(MUL_L4_LIST_BLOCK);
    plmr *scratch = init_plmr(MUL_L4_LIST_BLOCK);
    slp *pairs = init_slp(MUL_L4_BLOCK_CAPACITY);
    lset *tuples = init_lset(MUL_L4_LIST_BLOCK, nb_bands * MUL_L4_LINE_BUFFER);
    // One slot more than the height limit, for the spare that a merge builds into.
    std::vector<mul_l4 *> stack(MUL_L4_MERGE_STACK + 1, nullptr);
    std::vector<uint32_t> levels(MUL_L4_MERGE_STACK + 1, 0);
    // Slot 0 is made in advance, so a stream already at its end still leaves an automaton to
    // minimise and copy.
    bool ok = work != nullptr && scratch != nullptr && pairs != nullptr && tuples != nullptr &&
              (stack[0] = new_block_automaton(MUL_L4_BLOCK_CAPACITY, nb_bands, alphabets)) != nullptr;
    uint32_t height = 0;
    uint64_t total = 0;
    if (ok)
        qv_diag(QV_DIAG_PROGRESS, "0...");
    // The end shows only once a read has met it, so the last block may hold no lines, just a start
    // state. lines_per_block must be at least 1, otherwise no read would bring the loop to its
    // end.
    while (ok && !feof(stream)) {
        if (stack[height] == nullptr &&
            (stack[height] = new_block_automaton(MUL_L4_BLOCK_CAPACITY, nb_bands, alphabets)) == nullptr) {
            ok = false;
            break;
        }
        // An automaton left in this slot by an earlier merge has been cleared and is used again.
        mul_l4 *block = stack[height++];
        ok = lst_mul_l4_buff(block, stream, letter_sep, tuple_sep, nb_bands, work, lines_per_block) != QV_NONE;
        // Progress adds the block size, not the lines read: 1500 lines in blocks of 1000 are
        // reported as 2000.
        total += lines_per_block;
        qv_diag(QV_DIAG_PROGRESS, "%d...", static_cast<int>(total));
        gmnm_mul_l4(block, 0, work, scratch, tuples);
        levels[height - 1] = 1;
        ok = ok && red_stack_mul_l4(stack.data(), levels.data(), &height, pairs, work, scratch, nb_bands, alphabets,
                                    tuples) != 0;
    }
    if (ok && height >= 2)
        ok = red_stack_final_mul_l4(stack.data(), &height, pairs, work, scratch, nb_bands, alphabets, tuples) != 0;
    mul_l4 *result = nullptr;
    if (ok) {
        gmnm_mul_l4(stack[0], 0, work, scratch, tuples);
        // The result is a separate copy, which is why slot 0 can be freed with the others below.
        result = reachable_part(stack[0]);
        if (result != nullptr)
            qv_diag(QV_DIAG_PROGRESS, "done.\n");
    }
    // Runs over the whole stack and not just up to height, because the recycled automata above it
    // need freeing too.
    for (mul_l4 *m : stack)
        free_mul_l4(m);
    free_plmr(work);
    free_plmr(scratch);
    free_slp(pairs);
    free_lset(tuples);
    return result;
}

// ---------------------------------------------------------------------------------------
// Reshaping.

mul_l4 *proj_mul_l4(mul_l4 *m, uint32_t k, const uint32_t *bands)
{
    if (QV_FAILED(m != nullptr) || QV_FAILED(k != 0) || QV_FAILED(bands != nullptr))
        return nullptr;
    // Every index is checked before anything is allocated.
    for (uint32_t i = 0; i < k; i++)
        if (!band_ok(m, bands[i]))
            return nullptr;
    // Bands may be reordered or repeated: with bands {2, 0} the letters x y z become z x.
    // Transitions that differed in a dropped band alone now carry the same letters, so the result
    // may be nondeterministic; it is not minimised here.
    mul_l4 *r = rebuilt(m, k, [&](const uint32_t *from, uint32_t *to) {
        for (uint32_t i = 0; i < k; i++)
            to[i] = from[bands[i]];
    });
    if (r == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < k; i++) {
        keep_alphabet(r, i, m->alph[bands[i]]);
        cp_props_band(r->props, i, m->props, bands[i]);
    }
    cp_props_graph(r->props, m->props);
    return r;
}

mul_l4 *swb_mul_l4(mul_l4 *m, uint32_t a, uint32_t b)
{
    if (QV_FAILED(m != nullptr))
        return nullptr;
    if (a >= m->nb_bands) {
        QV_RAISE(QV_ERR_ERROR, "Argument for first band is %u, but <mul> only has %u bands (dimensions)\n", a,
                 m->nb_bands);
        return nullptr;
    }
    if (b >= m->nb_bands) {
        QV_RAISE(QV_ERR_ERROR, "Argument for second band is %u, but <mul> only has %u bands (dimensions)\n", b,
                 m->nb_bands);
        return nullptr;
    }
    const uint32_t n = m->nb_bands;
    // Both values are read from the old cell, so no temporary is needed, and a == b gives a plain
    // copy.
    mul_l4 *r = rebuilt(m, n, [&](const uint32_t *from, uint32_t *to) {
        memcpy(to, from, 4ULL * n);
        to[a] = from[b];
        to[b] = from[a];
    });
    if (r == nullptr)
        return nullptr;
    // The alphabets must follow their letters: slot a takes b's, slot b takes a's, the others
    // stay.
    for (uint32_t i = 0; i < n; i++)
        keep_alphabet(r, i, m->alph[i == a ? b : i == b ? a : i]);
    return r;
}

tr_l143 *mul_l4_tr_l143(mul_l4 *m, uint32_t input_band, uint32_t output_band)
{
    if (QV_FAILED(m != nullptr))
        return nullptr;
    char text[1000];
    if (input_band >= m->nb_bands || output_band >= m->nb_bands) {
        snprintf(text, sizeof text, "error 1 in file %s on line %d in function mul_l4_tr_l143\n%s", __FILE__,
                 __LINE__, "One of the band is larger or equal to the dimenion of the input");
        pup_exeption(QV_ERR_ERROR, text);
        return nullptr;
    }
    // Input letters must be plain characters, so a band without an alphabet is refused as well.
    const alph_o *input = m->alph[input_band];
    if (input == nullptr || input->type != ALPH_CHAR) {
        snprintf(text, sizeof text, "error 0 in file %s on line %d in function mul_l4_tr_l143\n%s%s", __FILE__,
                 __LINE__, "The alphabet type of the input should be\n", "of type T_ALP_ASCII");
        pup_exeption(QV_ERR_ERROR, text);
        return nullptr;
    }
    tr_l143 *tr = init_tr_l143(m->capacity);
    if (tr == nullptr)
        return nullptr;
    // Without an output alphabet, or with one of another type than those tested, the output kind
    // stays as init_tr_l143 left it.
    if (alph_o *output = m->alph[output_band]; output != nullptr) {
        if (output->type == ALPH_CHAR || output->type == ALPH_INT) {
            tr->output_kind = output->type;
        } else if (output->type == ALPH_DICTIONARY || output->type == static_cast<uint32_t>(ALPH_O_MARKER)) {
            // The transducer's own dictionary form is not built: the band's alphabet object
            // serves for both, so no output letter loses its text.
            tr->output_kind = TR_L143_OUT_ALPH_O;
            add_count_alph_o(output);
            tr->out_alph = output;
        }
    }
    // All states are added first under their old numbers, so types can be set and targets copied
    // without renumbering.
    for (uint32_t s = 0; s < m->nb_states; s++)
        if (add_state_tr_l143(tr) == 0) {
            free_tr_l143(tr);
            return nullptr;
        }
    for (uint32_t s = 0; s < m->nb_states; s++) {
        set_type_tr_l143(tr, s, static_cast<uint32_t>(m->state[s]->type));
        // Rho lists are carried over for states with a nonzero type only.
        if (m->state[s]->type != 0) {
            // The transducer's side 0 is the input and side 1 the output, whatever the band
            // numbers were.
            const uint32_t bands[2] = {input_band, output_band};
            for (uint32_t side = 0; side < 2; side++)
                for (const l_list *r = rho_mul_l4(m, s, bands[side]); r != nullptr; r = r->next)
                    if (add_rho_tr_l143(tr, s, side, static_cast<uint32_t>(r->value)) == 0) {
                        free_tr_l143(tr);
                        return nullptr;
                    }
        }
        for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next)
            if (add_tr_trl143_ordered(tr, s, c->cell[input_band], c->cell[output_band], c->cell[m->nb_bands]) ==
                nullptr) {
                free_tr_l143(tr);
                return nullptr;
            }
    }
    return tr;
}

// ---------------------------------------------------------------------------------------
// Wrappers.

void gmnm_mul_l4(mul_l4 *m, int flag, plmr *work, plmr *scratch, lset *tuples)
{
    // The record refers to m itself, so the minimisation changes the caller's automaton. Without a
    // record m is left as it was.
    wrapped_mul_l4 f(m);
    if (f.get() != nullptr)
        gmnm_fso(f.get(), flag, work, scratch, tuples);
}

void lst_paths_mul_l4(FILE *stream, mul_l4 *m)
{
    wrapped_mul_l4 f(m);
    if (f.get() != nullptr)
        lst_paths_fso(stream, f.get());
}

uint32_t isin_mul_l4(const char *text, mul_l4 *m, char band_separator, char field_separator, dl_tab *buffer)
{
    wrapped_mul_l4 f(m);
    // QV_NONE also stands for a record that could not be made.
    return f.get() != nullptr ? isin_fso(text, f.get(), band_separator, field_separator, buffer) : QV_NONE;
}

uint32_t isin_undet_mul_l4(const char *text, mul_l4 *m, char band_separator, char field_separator, dl_tab *buffer,
                           slp *pairs)
{
    wrapped_mul_l4 f(m);
    return f.get() != nullptr ? isin_undet_fso(text, f.get(), band_separator, field_separator, buffer, pairs)
                              : QV_NONE;
}

int apply_trans_file_mul_l4(FILE *out, FILE *in, mul_l4 *m, uint32_t input_band, int c, int flag)
{
    wrapped_mul_l4 f(m);
    return f.get() != nullptr ? apply_trans_file_fso(out, in, f.get(), input_band, c, flag) : 0;
}

mul_l4 *union_mul_l4(mul_l4 *a, mul_l4 *b)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(b != nullptr))
        return nullptr;
    // The result is made here, not by the generic union, whose model-made result would be
    // a one-band byte automaton of another representation for byte alphabets.
    {
        // These records serve for the compatibility test alone and are released with the block;
        // union_mul_l4_buff makes its own.
        wrapped_mul_l4 fa(a), fb(b);
        if (fa.get() == nullptr || fb.get() == nullptr)
            return nullptr;
        if (a->nb_bands != b->nb_bands || !make_alph_agree_for_union_fso(fa.get(), fb.get())) {
            QV_RAISE(QV_ERR_ERROR, "The alphabets of the objects to be unified are incompatible");
            return nullptr;
        }
    }
    mul_l4 *r = init_mul_l4(a->nb_states + b->nb_states + 1, a->nb_bands);
    if (r == nullptr)
        return nullptr;
    // The alphabets of a will do for both, since the test above found them in agreement.
    for (uint32_t band = 0; band < a->nb_bands; band++)
        keep_alphabet(r, band, a->alph[band]);
    union_mul_l4_buff(r, a, b, nullptr);
    return r;
}

// Unites a and b into target. The caller may lend pairs to save an allocation per call, as the
// merge stack does, and keeps it; with null a private one is made and freed here.
void union_mul_l4_buff(mul_l4 *target, mul_l4 *a, mul_l4 *b, slp *pairs)
{
    // Sized at two entries per state of both inputs, with a floor of 2 for empty ones: 3 and 4
    // states give 14.
    slp *own = pairs == nullptr ? init_slp(std::max<uint32_t>(2 * (a->nb_states + b->nb_states), 2)) : nullptr;
    wrapped_mul_l4 fc(target), fa(a), fb(b);
    if (fc.get() != nullptr && fa.get() != nullptr && fb.get() != nullptr && (pairs != nullptr || own != nullptr))
        union_fso_buff(fc.get(), fa.get(), fb.get(), pairs != nullptr ? pairs : own);
    if (own != nullptr)
        free_slp(own);
}

int check_min_mul_l4(uint32_t *pos, uint32_t *other, mul_l4 *m)
{
    // The slots changed below belong to this temporary record, so the change ends with the call.
    wrapped_mul_l4 f(m);
    if (f.get() == nullptr)
        return 0;
    // The check prefers the handle interface, whose MUL_L4 slots never end a walk (their
    // "no transition" is 100000000, not 0): the record offers only the cursor interface.
    f.get()->slots.firstTrans = nullptr;
    f.get()->slots.nextTrans = nullptr;
    return check_min_fsobject(pos, other, f.get());
}

mul_l4 *sequ_mul_l4(mul_l4 *m, uint32_t band)
{
    // Declared outside the block because it must outlive the record around m.
    fso *result = nullptr;
    {
        wrapped_mul_l4 f(m);
        if (f.get() == nullptr)
            return nullptr;
        result = sequ_fso(f.get(), band);
    }
    if (result == nullptr)
        return nullptr;
    // The type must be known before the surface is cast. An object of another type is removed
    // through its own slot, as its free function is not known here.
    if (result->type != FSO_MUL_L4) {
        QV_RAISE(QV_ERR_ERROR, "unexpected object type (%u)\n", result->type);
        result->slots.rmO(result, 0);
        return nullptr;
    }
    // The surface has to be taken out first, since the record holding it is released next.
    auto *sequential = static_cast<mul_l4 *>(result->surface);
    free_fso_surface(&result);   // the record only: the automaton is the caller's
    return sequential;
}

int apply_trans_string_mul_l4(mul_l4 *, const char *, FILE *)
{
    return 0;
}

int apply_trans_string_file_mul_l4(mul_l4 *, FILE *, FILE *)
{
    return 0;
}
