// Words and paths of AT_L13 automata: membership, longest prefix, the resumable depth-first
// iterator and word numbering. The iterator walks with its own stacks, without recursion.
#include "qvfs/algo/at_l13_paths.h"

#include <cstring>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/word_count_sweeps.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Reads an automaton by following cells from a state. Lookups follow one word from state 0, while
// the iterator keeps its whole position in path_at_l13, so a walk can stop at a word and resume
// later. first_path_at_l13 starts a walk through descend, next_path_at_l13 continues it from the
// stop and the two stacks, and the print functions read word_buf. Word numbering works apart from
// the iterator: state_card_atl13 must fill the counts before nb_to_word_atl13 can use them to skip
// whole branches.
int trace_isin_at_l13 = 0;   // read by no walk; kept for the callers that set it

constexpr uint32_t LIST_CAPACITY = 1000;
constexpr uint32_t PREFIX_LIST_CAPACITY = 10000;
constexpr uint32_t LISTED_WORD_BYTES = 1000;   // listings cut words at 999 bytes

// QV_NONE here means a stop at a state that is not terminal. path->stop then still holds a state
// number, whereas end_walk sets it to QV_NONE.
uint32_t stop_type(const at_l13 *a, uint32_t s)
{
    const uint32_t type = a->state[s]->type;
    return type != 0 ? type : QV_NONE;
}

// The path stores positions, not cell pointers, so the list is walked again from its head. Gives
// null when the list has no cell at pos.
const at_l13_cell *cell_at(const at_l13 *a, uint32_t s, uint32_t pos)
{
    const at_l13_cell *c = a->state[s]->trans;
    for (; c != nullptr && pos > 0; pos--)
        c = c->next;
    return c;
}

// Room for n path entries and the word's terminator. A path of nb_states cells has been
// round a cycle: the iterator grows no further than that, so a cycle costs a bounded walk.
bool ensure_depth(path_at_l13 *path, const at_l13 *a, uint32_t n)
{
    // n is the highest index about to be written, so equality with max_depth already means one
    // entry too few.
    if (n < path->max_depth)
        return true;
    // The limit counts only once the capacity is used up. With 3 states and capacity 1000, a cycle
    // is followed for 999 cells before the request for index 1000 is refused.
    if (n > a->nb_states)
        return false;
    uint64_t grown = 2 * static_cast<uint64_t>(path->max_depth);
    if (grown <= n)
        grown = static_cast<uint64_t>(n) + 1;
    // The cap still leaves index n usable because n is at most nb_states here. Capacity 1000, n
    // 1000 and 1500 states give 2000 by doubling, cut to 1501.
    if (grown > static_cast<uint64_t>(a->nb_states) + 1)
        grown = static_cast<uint64_t>(a->nb_states) + 1;
    auto *states = static_cast<uint32_t *>(qv_alloc(grown * 4));
    auto *positions = static_cast<uint32_t *>(qv_alloc(grown * 4));
    auto *word = static_cast<unsigned char *>(qv_alloc(grown));
    auto *spare = static_cast<unsigned char *>(qv_alloc0(grown));
    // All four blocks are obtained before an old one is released, so a failure leaves the path
    // with its former buffers and capacity.
    if (states == nullptr || positions == nullptr || word == nullptr || spare == nullptr) {
        qv_free(states);
        qv_free(positions);
        qv_free(word);
        qv_free(spare);
        return false;
    }
    memcpy(states, path->state_stack, 4ULL * path->max_depth);
    memcpy(positions, path->pos_stack, 4ULL * path->max_depth);
    memcpy(word, path->word_buf, path->max_depth);
    qv_free(path->state_stack);
    qv_free(path->pos_stack);
    qv_free(path->word_buf);
    qv_free(path->spare_buf);
    path->state_stack = states;
    path->pos_stack = positions;
    path->word_buf = word;
    path->spare_buf = spare;
    path->max_depth = static_cast<uint32_t>(grown);
    return true;
}

// From cur at the path's depth: take first cells while the state has some and is not
// terminal (the first step also below a terminal state when below_terminal is set).
// Gives the number of cells taken; the stop is stored.
uint32_t descend(path_at_l13 *path, const at_l13 *a, uint32_t cur, bool below_terminal)
{
    uint32_t taken = 0;
    // A terminal state ends the descent because its own word must be delivered before longer ones.
    // below_terminal lifts this for the first step only, when that word has already been
    // delivered. If "a" and "ab" are words, the first descent stops after "a" and the next one
    // takes b.
    while (a->state[cur]->trans != nullptr && (a->state[cur]->type == 0 || (below_terminal && taken == 0))) {
        // Asking for depth + 1 before writing keeps room for the terminator after the new label. A
        // refusal leaves cur as the stop, with the path still consistent.
        if (!ensure_depth(path, a, path->depth + 1))
            break;
        const at_l13_cell *c = a->state[cur]->trans;
        path->state_stack[path->depth] = cur;
        path->pos_stack[path->depth] = 0;
        path->word_buf[path->depth] = static_cast<unsigned char>(cel_g_13(c));
        path->depth++;
        taken++;
        cur = cel_d_13(c);
    }
    path->word_buf[path->depth] = 0;
    path->stop = cur;
    return taken;
}

// Leaves the path in a state where further calls of next_path_at_l13 come straight back here and
// give QV_NONE again.
uint32_t end_walk(path_at_l13 *path)
{
    path->depth = 0;
    path->word_buf[0] = 0;
    path->stop = QV_NONE;
    return QV_NONE;
}

}   // namespace

uint32_t isin_at_l13(const char *word, const at_l13 *a)
{
    if (a->nb_states == 0)
        return QV_NONE;
    uint32_t cur = 0;
    for (const auto *p = reinterpret_cast<const unsigned char *>(word); *p != 0; p++) {
        // Only the first cell with the byte is followed. If a list holds the same label twice, the
        // later cell is not tried.
        const at_l13_cell *c = a->state[cur]->trans;
        while (c != nullptr && cel_g_13(c) != *p)
            c = c->next;
        if (c == nullptr)
            return QV_NONE;
        cur = cel_d_13(c);
    }
    // The empty word takes no step, so it is accepted exactly when state 0 is terminal.
    return stop_type(a, cur);
}

int *set_trace_isin_at_l13(int value)
{
    trace_isin_at_l13 = value;
    return &trace_isin_at_l13;
}

uint32_t longest_prefix_atl13(const char *text, const at_l13 *a, uint32_t *len, uint32_t *s)
{
    *len = 0;
    *s = 0;
    if (a->nb_states == 0)
        return QV_NONE;
    uint32_t cur = 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    for (uint32_t i = 0;; i++) {
        // The end tests are skipped for i = 0, so a leading NUL or LF is looked up as a label like
        // any other byte.
        if (i > 0 && (bytes[i] == 0 || bytes[i] == '\n'))
            break;
        const at_l13_cell *c = a->state[cur]->trans;
        while (c != nullptr && cel_g_13(c) != bytes[i])
            c = c->next;
        // len and cur still describe the last byte that matched: text "abz" against the single
        // word "abc" gives length 2 and the state after "ab".
        if (c == nullptr)
            break;
        cur = cel_d_13(c);
        *len = i + 1;
    }
    *s = cur;
    // This is the raw type, 0 when the state is not terminal, unlike isin_at_l13, which turns 0
    // into QV_NONE.
    return a->state[cur]->type;
}

path_at_l13 *init_path_at_l13(uint32_t n)
{
    auto *path = static_cast<path_at_l13 *>(qv_alloc0(sizeof(path_at_l13)));
    if (path == nullptr)
        return nullptr;
    const uint32_t capacity = n > 0 ? n : 1;   // the terminator of the empty word needs a byte
    path->state_stack = static_cast<uint32_t *>(qv_alloc0(4ULL * capacity));
    path->pos_stack = static_cast<uint32_t *>(qv_alloc0(4ULL * capacity));
    path->word_buf = static_cast<unsigned char *>(qv_alloc0(capacity));
    path->spare_buf = static_cast<unsigned char *>(qv_alloc0(capacity));
    path->max_depth = capacity;
    // Without a first_path_at_l13 call the walk counts as over, so next_path_at_l13 gives QV_NONE.
    path->stop = QV_NONE;
    // The record was allocated zeroed and all four pointers are assigned before this test, so
    // free_path_at_l13 can release a partly built path.
    if (path->state_stack == nullptr || path->pos_stack == nullptr || path->word_buf == nullptr ||
        path->spare_buf == nullptr) {
        free_path_at_l13(path);
        return nullptr;
    }
    return path;
}

void free_path_at_l13(path_at_l13 *path)
{
    if (path == nullptr)
        return;
    qv_free(path->state_stack);
    qv_free(path->pos_stack);
    qv_free(path->word_buf);
    qv_free(path->spare_buf);
    qv_free(path);
}

// Each entry costs 4 + 4 bytes in the stacks and 1 + 1 in the byte buffers; capacity 1000 gives
// 10040.
uint64_t mem_path_at_l13(const path_at_l13 *path) { return 10ULL * path->max_depth + 40; }
int assert_struct_path_at_l13(const path_at_l13 *) { return 1; }

uint32_t first_path_at_l13(path_at_l13 *path, const at_l13 *a, uint32_t s)
{
    path->depth = 0;
    if (s >= a->nb_states)
        return end_walk(path);
    // With below_terminal false, a terminal s stops at once and yields the empty word; its longer
    // words come from next_path_at_l13.
    descend(path, a, s, false);
    return stop_type(a, path->stop);
}

uint32_t next_path_at_l13(path_at_l13 *path, const at_l13 *a)
{
    if (path->stop == QV_NONE)
        return end_walk(path);
    // Below the stop first: it is terminal (or where a cycle was cut) and may have cells.
    if (path->depth == 0 || a->state[path->stop]->trans != nullptr) {
        // When nothing could be taken, for instance where a cycle was cut, depth and stop are
        // unchanged and the search goes on by backing up.
        if (descend(path, a, path->stop, true) > 0)
            return stop_type(a, path->stop);
    }
    // Then the deepest level whose taken cell has a following one.
    while (path->depth > 0) {
        const uint32_t level = path->depth - 1;
        const at_l13_cell *taken = cell_at(a, path->state_stack[level], path->pos_stack[level]);
        if (taken != nullptr && taken->next != nullptr) {
            const at_l13_cell *c = taken->next;
            // The position moves together with the label, so cell_at finds this cell when the
            // level is visited again. depth stays at level + 1, which keeps the shared prefix:
            // after "ab", the sibling c rewrites level 1 to give "ac", and descend continues from
            // there.
            path->pos_stack[level]++;
            path->word_buf[level] = static_cast<unsigned char>(cel_g_13(c));
            descend(path, a, cel_d_13(c), false);
            return stop_type(a, path->stop);
        }
        // This level has no cell left, so its label is dropped and the level above is tried.
        path->depth--;
    }
    return end_walk(path);
}

void print_path_at_l13(FILE *file, const path_at_l13 *path, const at_l13 *a)
{
    const uint32_t epsilon = a->props->epsilon[0];
    if (epsilon == QV_NONE) {
        fprintf(file, "%s\n", reinterpret_cast<const char *>(path->word_buf));
        return;
    }
    // This branch goes by depth rather than by the terminator, so a label of 0 is written too,
    // unless it is the epsilon letter.
    for (uint32_t i = 0; i < path->depth; i++)
        if (path->word_buf[i] != epsilon)
            fputc(path->word_buf[i], file);
    fputc('\n', file);
}

void sprint_path_at_l13(char *buf, const path_at_l13 *path, const at_l13 *a)
{
    const uint32_t epsilon = a->props->epsilon[0];
    if (epsilon == QV_NONE) {
        memcpy(buf, path->word_buf, path->depth);
        buf[path->depth] = '\n';
        buf[path->depth + 1] = '\0';
        return;
    }
    uint32_t out = 0;
    for (uint32_t i = 0; i < path->depth; i++)
        if (path->word_buf[i] != epsilon)
            buf[out++] = static_cast<char>(path->word_buf[i]);
    buf[out] = '\0';
}

int dsprint_path_at_l13(d_string *dst, const path_at_l13 *path, const at_l13 *a)
{
    // Room for depth bytes is enough for both branches, since leaving out epsilon bytes can only
    // shorten the word.
    if (!d_string_adapt_size(dst, path->depth))
        return 0;
    const uint32_t epsilon = a->props->epsilon[0];
    if (epsilon == QV_NONE)
        return ncpy_d_string(dst, reinterpret_cast<const char *>(path->word_buf), path->depth);
    char *out = get_buff_d_string(dst);
    uint32_t n = 0;
    for (uint32_t i = 0; i < path->depth; i++)
        if (path->word_buf[i] != epsilon)
            out[n++] = static_cast<char>(path->word_buf[i]);
    out[n] = '\0';
    // The bytes were written straight into the buffer, so the string must be told its new length:
    // three labels with one epsilon among them give n = 2.
    set_last_char_pos_d_string(dst, n);
    return 1;
}

void lst_words_at_l13(FILE *file, const at_l13 *a)
{
    path_at_l13 *path = init_path_at_l13(LIST_CAPACITY);
    if (path == nullptr)
        return;
    for (uint32_t r = first_path_at_l13(path, a, 0); r != QV_NONE; r = next_path_at_l13(path, a))
        print_path_at_l13(file, path, a);
    free_path_at_l13(path);
}

void lst_words_with_pref_atl13(FILE *file, const char *prefix, const at_l13 *a)
{
    uint32_t len = 0, s = 0;
    // A prefix that is only partly followed still lists words. With "car" and "carts" in the
    // automaton, "card" is followed for 3 bytes, and both words are printed.
    longest_prefix_atl13(prefix, a, &len, &s);
    if (len == 0)
        return;
    path_at_l13 *path = init_path_at_l13(PREFIX_LIST_CAPACITY);
    if (path == nullptr)
        return;
    const int shown = static_cast<int>(len < LISTED_WORD_BYTES - 1 ? len : LISTED_WORD_BYTES - 1);
    // The walk starts at s, so word_buf holds only what follows the prefix. The limit of 999 bytes
    // applies to the prefix part, not to this ending.
    for (uint32_t r = first_path_at_l13(path, a, s); r != QV_NONE; r = next_path_at_l13(path, a))
        fprintf(file, "%.*s%s\n", shown, prefix, reinterpret_cast<const char *>(path->word_buf));
    free_path_at_l13(path);
}

int state_card_atl13(uint32_t *card, const at_l13 *a)
{
    std::vector<uint8_t> done;
    // The count of a state includes its own word when it is terminal. The second function hands
    // each target to visit and stops as soon as visit returns false.
    const uint32_t stuck = count_words_by_sweeps(
        card, a->nb_states, done, [a](uint32_t s) { return a->state[s]->type != 0; },
        [a](uint32_t s, auto visit) {
            for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
                if (!visit(cel_d_13(c)))
                    return;
        });
    if (stuck == QV_NONE)
        return 1;
    raise_uncountable_cycle(stuck);
    return 0;
}

uint32_t card_atl13(const at_l13 *a)
{
    if (a->nb_states == 0)
        return 0;
    std::vector<uint32_t> card(a->nb_states, 0);
    if (!state_card_atl13(card.data(), a))
        return 0;
    return card[0];
}

namespace {

// Word number n into buf of capacity bytes (the word cut to capacity - 1).
void nb_to_word_bounded(char *buf, uint64_t capacity, uint32_t n, const at_l13 *a, const uint32_t *card)
{
    // Ranks start at 1 and are held in 64 bits, so the largest 32-bit n does not wrap to 0.
    const uint64_t rank = static_cast<uint64_t>(n) + 1;
    uint64_t count = 0, pos = 0;
    uint32_t cur = 0;
    while (a->nb_states > 0) {
        // count is the number of words already passed in word order. The increment belongs to the
        // test: a terminal state's own word precedes those through its cells.
        if (a->state[cur]->type != 0 && ++count == rank)
            break;
        const at_l13_cell *c = a->state[cur]->trans;
        // A cell whose whole branch ends before the wanted rank is skipped by its count. For the
        // words a, ab, b and n = 2, the rank is 3: branch a holds 2 words and is skipped, then b
        // is taken and its terminal state brings count to 3.
        while (c != nullptr && count + card[cel_d_13(c)] < rank) {
            count += card[cel_d_13(c)];
            c = c->next;
        }
        if (c == nullptr)
            break;   // n is not below the number of words
        // Once buf is full the walk goes on without storing, which always leaves a byte for the
        // terminator.
        if (pos + 1 < capacity)
            buf[pos++] = static_cast<char>(cel_g_13(c));
        cur = cel_d_13(c);
    }
    buf[pos] = '\0';
}

}   // namespace

void nb_to_word_atl13(char *buf, uint32_t n, const at_l13 *a, const uint32_t *card)
{
    // This capacity switches cutting off, so buf must hold the longest word that can be asked for,
    // plus its terminator.
    nb_to_word_bounded(buf, UINT64_MAX, n, a, card);
}

void lst_words_from_to(FILE *file, const at_l13 *a, uint32_t from, uint32_t to)
{
    if (from > to || a->nb_states == 0)
        return;
    std::vector<uint32_t> card(a->nb_states, 0);
    if (!state_card_atl13(card.data(), a))
        return;
    char word[LISTED_WORD_BYTES];
    // The counter is 64 bits wide because to is inclusive: with to at the 32-bit maximum, a 32-bit
    // counter would wrap and stay within the bound.
    for (uint64_t n = from; n <= to && n < card[0]; n++) {
        nb_to_word_bounded(word, sizeof word, static_cast<uint32_t>(n), a, card.data());
        fprintf(file, "%s\n", word);
    }
}
