// at_l44: the record, editing with the table's growth policy, the label sequences, state
// sets and the debug output. The body's reader and writer are in at_l44_io.cpp.
#include "qvfs/repr/at_l44.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {

// This bounds the fixed buffer in label_text_at_l44, so a label's text is cut at 999 characters
// plus the NUL. The display also uses it as the starting size of its string.
constexpr uint32_t LABEL_TEXT_SIZE = 1000;   // what the display asks an alphabet for per label

// A new table and record block replace the old ones whole, so a failed allocation leaves
// the automaton as it was.
bool regrow_table_at_l44(at_l44 *a, uint32_t size)
{
    // The size must be at least nb_states, because records past it would be dropped. Record values
    // move to a new block, so any at_l44_state pointer held from before is stale after a regrow,
    // while the transitions stay where they are in the pool or region. State numbers remain valid,
    // which is why the editing functions carry numbers and not record pointers.
    auto *block = static_cast<at_l44_state *>(qv_alloc(sizeof(at_l44_state) * static_cast<uint64_t>(size)));
    auto **table = static_cast<at_l44_state **>(qv_alloc(sizeof(at_l44_state *) * static_cast<uint64_t>(size)));
    // A size of 0 is a legal empty table, so a null from a zero-byte request does not count as a
    // failure.
    if ((block == nullptr || table == nullptr) && size > 0) {
        qv_free(block);
        qv_free(table);
        return false;
    }
    for (uint32_t i = 0; i < size; i++) {
        // Entries past the existing states start as not final and without transitions.
        // at_l13_to_at_l44 relies on this when it fills records before it sets nb_states.
        block[i] = i < a->nb_states ? *a->states[i] : at_l44_state{0, nullptr};
        table[i] = &block[i];
    }
    qv_free(a->state_block);
    qv_free(a->states);
    a->state_block = block;
    a->states = table;
    a->capacity = size;
    return true;
}

}   // namespace

at_l44_trans *new_tr_at_l44(at_l44 *a, uint32_t label, uint32_t target)
{
    // Exactly one of the two sources is in use, depending on whether the automaton was made with a
    // region. Transitions are not given back one by one here: they last until clear_plmr, or until
    // the pool or region itself is released.
    void *place = a->fb != nullptr ? fbmr_alloc(a->fb, sizeof(at_l44_trans)) : plmr_alloc(a->pool, sizeof(at_l44_trans));
    auto *t = static_cast<at_l44_trans *>(place);
    if (t != nullptr)
        *t = at_l44_trans{label, target, nullptr};
    return t;
}

namespace {

// Stable merge sort of a list: equal labels keep their order, as add_tr_at_l44_ordered
// and the reader leave them.
at_l44_trans *sort_list_at_l44(at_l44_trans *list)
{
    if (list == nullptr || list->next == nullptr)
        return list;
    // fast starts one node ahead so that a list of two splits into one and one. Were it to start
    // at list, slow would move to the second node, the second half would be empty, and the
    // recursion would not end. With three nodes the halves are 2 and 1, with four they are 2 and
    // 2.
    at_l44_trans *slow = list, *fast = list->next;
    while (fast != nullptr && fast->next != nullptr) {
        slow = slow->next;
        fast = fast->next->next;
    }
    at_l44_trans *second = slow->next;
    slow->next = nullptr;
    at_l44_trans *x = sort_list_at_l44(list), *y = sort_list_at_l44(second);
    at_l44_trans *head = nullptr, **tail = &head;
    while (x != nullptr && y != nullptr) {
        // y is taken only when strictly smaller. On a tie x goes first, and x holds the earlier
        // half, which is what makes the sort stable.
        at_l44_trans **taken = compare_cell_at_l44(y, x) < 0 ? &y : &x;
        *tail = *taken;
        // tail points into the node just taken before the half advances past it. The advance reads
        // that node's next while it is still intact, and the following round, or the final append
        // of the remaining half, overwrites it.
        tail = &(*taken)->next;
        *taken = (*taken)->next;
    }
    *tail = x != nullptr ? x : y;
    return head;
}

// The pieces of text between separators, in order. Adjacent separators, or a leading one,
// give an empty piece; a trailing one gives none. With skip_empty no piece is empty.
std::vector<std::string> pieces_of(const char *text, char separator, bool skip_empty)
{
    // For "a//b/" with separator '/', the pieces are "a", "" and "b", or "a" and "b" with
    // skip_empty. An empty text gives no piece at all.
    std::vector<std::string> pieces;
    const char *p = text;
    while (*p != '\0') {
        const char *end = strchr(p, separator);
        if (end == nullptr)
            end = p + strlen(p);
        if (!skip_empty || end > p)
            pieces.emplace_back(p, end);
        // Stepping over a separator that ends the text lands on the NUL and stops the loop, which
        // is why a trailing separator adds no empty piece.
        p = *end == separator ? end + 1 : end;
    }
    return pieces;
}

// a becomes the linear automaton of the letters, its last state final.
void linear_at_l44(at_l44 *a, const std::vector<uint32_t> &letters)
{
    // Clearing first makes the numbering predictable: the first state added is 0, so letter i runs
    // from state i to state i + 1. Two letters give states 0, 1 and 2 with state 2 final, and no
    // letters give a single state that is both start and final. If memory runs out on the way, the
    // return comes before any state is marked final.
    clear_at_l44(a);
    if (add_state_at_l44(a) == 0)
        return;
    for (uint32_t i = 0; i < letters.size(); i++)
        if (add_state_at_l44(a) == 0 || add_tr_at_l44_ordered(a, i, letters[i], i + 1) == nullptr)
            return;
    a->states[a->nb_states - 1]->type = AT_L44_TERMINAL;
}

void release_alph_at_l44(alph_o *alph, int32_t owner)
{
    // The owner passed is the automaton's own tag, so an alphabet held by an automaton is released
    // under the same tag as the automaton.
    if (alph != nullptr)
        rm_alph_o(alph, owner);
}

}   // namespace

// ---------------------------------------------------------------- life cycle

at_l44 *init_with_fbmr_at_l44(uint32_t capacity, fbmr *fb)
{
    // The zeroed record matters: regrow_table_at_l44 frees the old block and table, which are null
    // here, and free_at_l44 can take apart a record whose construction stopped half way.
    auto *a = static_cast<at_l44 *>(qv_alloc0(sizeof(at_l44)));
    if (a == nullptr)
        return nullptr;
    a->props = init_props(1);
    a->fb = fb;
    if (fb == nullptr)
        a->pool = init_plmr(AT_L44_POOL_BLOCK);
    if (a->props == nullptr || (fb == nullptr && a->pool == nullptr) || !regrow_table_at_l44(a, capacity)) {
        a->fb = nullptr;   // the caller keeps its region when nothing was made
        free_at_l44(a);
        return nullptr;
    }
    a->props->tree = PROP_YES;
    return a;
}

at_l44 *init_at_l44(uint32_t capacity) { return init_with_fbmr_at_l44(capacity, nullptr); }

void clear_at_l44(at_l44 *a)
{
    // The records are reset while nb_states still tells how many there are, and their lists must
    // be dropped because clearing the pool takes away the nodes they point to. Any at_l44_trans
    // pointer into the pool that a caller kept is invalid afterwards.
    clear_props(a->props);
    for (uint32_t s = 0; s < a->nb_states; s++)
        *a->states[s] = at_l44_state{0, nullptr};
    if (a->pool != nullptr)
        clear_plmr(a->pool);
    a->nb_states = 0;
    a->nb_trans = 0;
}

void rm_at_l44(at_l44 *a, int32_t owner)
{
    if (a == nullptr || owner != a->owner)
        return;
    // A count of 0, as on creation, and a count of 1 both mean the last use, so the automaton is
    // freed. A count of 3 only drops to 2.
    if (a->count > 1) {
        a->count--;
        return;
    }
    free_at_l44(a);
}

void free_at_l44(at_l44 *a)
{
    if (a == nullptr)
        return;
    // Only the automaton's use goes: an alphabet is often shared with other automata.
    release_alph_at_l44(a->alph, a->owner);
    // props can be null when construction failed before or at init_props.
    if (a->props != nullptr)
        free_props(a->props);
    free_plmr(a->pool);
    if (a->fb != nullptr)
        rm_fbmr(a->fb, 0);
    qv_free(a->state_block);
    qv_free(a->states);
    qv_free(a);
}

void set_alph_o_at_l44(at_l44 *a, alph_o *alph)
{
    // Without this test, setting the same alphabet again would release the automaton's use first,
    // and might destroy the alphabet that is about to be stored.
    if (alph == a->alph)
        return;
    release_alph_at_l44(a->alph, a->owner);
    a->alph = alph;
    if (alph != nullptr && alph->owner == 0)
        add_count_alph_o(alph);   // atomic: the alphabet may be a shared model's
}

// ---------------------------------------------------------------- editing

uint32_t add_state_at_l44(at_l44 *a)
{
    if (a->nb_states == UINT32_MAX - 1) {
        QV_RAISE(QV_ERR_ERROR, "An AT_L44 holds at most %u states.\n", UINT32_MAX - 1);
        return 0;
    }
    // The table grows one state early, keeping a spare entry: with capacity 10, adding the tenth
    // state (nb_states is 9) doubles it to 20. Doubling keeps the total copying proportional to
    // the number of states.
    if (a->nb_states + 1 >= a->capacity) {
        const uint64_t doubled = a->capacity == 0 ? AT_L44_FIRST_CAPACITY : 2 * static_cast<uint64_t>(a->capacity);
        adjust_to_size_at_l44(a, static_cast<uint32_t>(doubled < UINT32_MAX ? doubled : UINT32_MAX));
        // adjust_to_size_at_l44 returns nothing, so success is read from the capacity. If the
        // growth failed but the spare entry is still free, the state is added there, and only a
        // really full table gives 0.
        if (a->nb_states >= a->capacity)
            return 0;   // no memory: reported by the allocator
    }
    *a->states[a->nb_states] = at_l44_state{0, nullptr};
    // The count is returned, not the state's number: the new state is the result minus 1. This is
    // what leaves 0 free to mean failure.
    return ++a->nb_states;
}

void adjust_to_size_at_l44(at_l44 *a, uint32_t size)
{
    if (size < a->nb_states) {
        qv_diag(QV_DIAG_WARNING, "WARNING adjust_to_size_atl13 0.\n");
        qv_diag(QV_DIAG_ERROR, "I can't make the size of the automaton smaller than the number of states + 1.\n");
        return;
    }
    // The table never shrinks. A smaller size that still holds every state is accepted and does
    // nothing.
    if (size <= a->capacity)
        return;
    regrow_table_at_l44(a, size);
}

int compare_cell_at_l44(const void *x, const void *y)
{
    // Unsigned, as insertion orders them: a signed difference would put labels 2^31 apart
    // the wrong way round and disagree with every list built by add_tr_at_l44_ordered.
    const uint32_t l = static_cast<const at_l44_trans *>(x)->label, r = static_cast<const at_l44_trans *>(y)->label;
    return l < r ? -1 : (l > r ? 1 : 0);
}

at_l44_trans *add_tr_at_l44_ordered(at_l44 *a, uint32_t s, uint32_t label, uint32_t target)
{
    at_l44_trans *t = new_tr_at_l44(a, label, target);
    if (t == nullptr)
        return nullptr;
    // link is the address of the pointer to change, so inserting at the head, in the middle or at
    // the end is the same operation. The list must already be sorted, since the walk stops at the
    // first greater label. Adding 5 to 3, 5, 5, 9 places it after the second 5.
    at_l44_trans **link = &a->states[s]->trans;
    while (*link != nullptr && (*link)->label <= label)
        link = &(*link)->next;
    t->next = *link;
    *link = t;
    a->nb_trans++;
    return t;
}

void add_path_tree_at_l44(at_l44 *a, uint32_t start, const uint32_t *labels, uint32_t type)
{
    // First the longest prefix already in the automaton is followed, then new states are made for
    // the rest. With "ab" present, adding "acd" reuses the transition of "a" and creates two
    // states. The search compares for equality along the whole list, so it does not need sorted
    // lists, and among equal labels it takes the first.
    uint32_t current = start;
    size_t i = 0;
    for (; labels[i] != AT_L44_END_MARK; i++) {
        const at_l44_trans *t = a->states[current]->trans;
        while (t != nullptr && t->label != labels[i])
            t = t->next;
        if (t == nullptr)
            break;
        current = t->target;
    }
    // Labels remain, so the path leaves the existing tree at current. A fresh branch cannot meet
    // an older type, so no compatibility check is needed on this side.
    if (labels[i] != AT_L44_END_MARK) {
        for (; labels[i] != AT_L44_END_MARK; i++) {
            // The count before the call is the number the new state will get.
            const uint32_t target = a->nb_states;
            if (add_state_at_l44(a) == 0)
                return;   // reported; the branch stays cut short, its end not final
            if (add_tr_at_l44_ordered(a, current, labels[i], target) == nullptr) {
                // The state just added is the last one and no transition leads to it, so lowering
                // the count removes it. add_state_at_l44 resets the record when the number is used
                // again.
                a->nb_states--;
                return;
            }
            current = target;
        }
        // The type is set only once the whole branch exists, so a branch cut short by lack of
        // memory never makes a shorter sequence final.
        a->states[current]->type = type;
        return;
    }
    if (i == 0)
        return;   // an empty sequence says nothing about start
    // The whole sequence was already present. A type of 0 means it was only a prefix of longer
    // paths, and it becomes final now. The same type again is a harmless duplicate, while 7
    // against 9 is refused and 7 stays.
    const uint32_t old = a->states[current]->type;
    if (old == 0) {
        a->states[current]->type = type;
    } else if (old != type) {
        // Without an alphabet the labels have no text, so the message names only the first one by
        // number.
        if (a->alph == nullptr) {
            QV_RAISE(QV_ERR_ERROR,
                     "The automaton already contains a path labeled %u, but the number associated to the terminal "
                     "number (%u) is incompatible with the new one (%u).\n",
                     labels[0], old, type);
            return;
        }
        d_string *path = init_d_string(64);
        d_string *letter = init_d_string(16);
        // The path is spelled for the message with a slash after each letter, as in "a/b/". A
        // letter the alphabet cannot give back leaves just its slash, and if the strings could not
        // be made the path is shown empty.
        for (size_t j = 0; labels[j] != AT_L44_END_MARK && path != nullptr && letter != nullptr; j++) {
            clear_d_string(letter);
            if (getDString_alph_o(a->alph, letter, labels[j]) == 1)
                strcat_d_string(path, get_buff_d_string(letter));
            strcat_d_string(path, "/");
        }
        QV_RAISE(QV_ERR_ERROR,
                 "The automaton already contains a path labeled \"%s\", but the number associated to the terminal "
                 "number (%u) is incompatible with the new one (%u).\n",
                 path != nullptr ? get_buff_d_string(path) : "", old, type);
        free_d_string(path);
        free_d_string(letter);
    }
}

void add_ustr_at_l44(at_l44 *a, uint32_t start, const uint16_t *text, uint32_t type)
{
    // Each 16-bit unit becomes one label. Such a label is at most 65535, so it can never be
    // mistaken for the end mark that is appended.
    std::vector<uint32_t> labels;
    for (const uint16_t *u = text; *u != 0; u++)
        labels.push_back(*u);
    labels.push_back(AT_L44_END_MARK);
    add_path_tree_at_l44(a, start, labels.data(), type);
}

void add_path_string_at_l44(at_l44 *a, uint32_t start, const char *text, char separator, uint32_t type)
{
    if (a->alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The automaton has no alphabet to turn \"%s\" into letters.\n", text);
        return;
    }
    // Empty pieces are kept, so "a//b" gives three letters, the middle one from the empty string.
    // The letters are looked up or added before the path is tried, so they stay in the alphabet
    // even when add_path_tree_at_l44 then refuses the path.
    std::vector<uint32_t> labels;
    for (const std::string &piece : pieces_of(text, separator, false))
        labels.push_back(inAddString_alph_o(a->alph, piece.c_str()));
    labels.push_back(AT_L44_END_MARK);
    add_path_tree_at_l44(a, start, labels.data(), type);
}

void line_to_at_l44(at_l44 *a, const char *line, char separator, char *buffer)
{
    if (a->alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The automaton has no alphabet to turn \"%s\" into letters.\n", line);
        return;
    }
    std::vector<uint32_t> letters;
    for (const std::string &piece : pieces_of(line, separator, true)) {
        // The copy includes the NUL. buffer is overwritten by each piece and holds the last one on
        // return.
        memcpy(buffer, piece.c_str(), piece.size() + 1);
        letters.push_back(inAddString_alph_o(a->alph, buffer));
    }
    linear_at_l44(a, letters);
}

at_l44 *string_to_at_l44(at_l44 *a, const char *text, char separator, alph_o *alph)
{
    const bool made = a == nullptr;
    if (made && (a = init_at_l44(1000)) == nullptr)
        return nullptr;
    // When the alphabet is already the automaton's own, nothing is released or replaced. Otherwise
    // the old one is released here, as linear_at_l44 and the clear it does leave alph alone.
    if (a->alph != alph) {
        release_alph_at_l44(a->alph, a->owner);
        a->alph = alph;   // the caller's use passes to the automaton
    }
    std::vector<uint32_t> letters;
    for (const std::string &piece : pieces_of(text, separator, false))
        letters.push_back(inAddString_alph_o(alph, piece.c_str()));
    linear_at_l44(a, letters);
    return a;
}

void order_transitions_at_l44(at_l44 *a)
{
    // Only next pointers change: no transition is allocated or moved, so pointers to transitions
    // remain valid and the counts stay the same.
    for (uint32_t s = 0; s < a->nb_states; s++)
        a->states[s]->trans = sort_list_at_l44(a->states[s]->trans);
}

int make_alph_agree_at_l44(at_l44 *a, alph_o *alph)
{
    alph_o *old = a->alph;
    // Relabelling needs both alphabets to translate between letters and strings, so other kinds
    // are left untouched. The result is 0 in every case and does not tell whether anything was
    // relabelled.
    if (alph == nullptr || old == nullptr || alph == old || alph->type != ALPH_DICTIONARY ||
        old->type != ALPH_DICTIONARY)
        return 0;
    d_string *text = init_d_string(64);
    if (text == nullptr)
        return 0;
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next) {
            clear_d_string(text);
            getDString_alph_o(old, text, t->label);
            // The string is the bridge between the two numberings: if label 7 is "cat" in the old
            // alphabet and "cat" is 2 in the new one, 7 becomes 2. A string the new alphabet lacks
            // is added to it.
            t->label = inAddString_alph_o(alph, get_buff_d_string(text));
        }
    free_d_string(text);
    a->alph = alph;
    if (alph->owner == 0)
        add_count_alph_o(alph);
    // The old alphabet is released last because the loop reads every label's text from it.
    release_alph_at_l44(old, a->owner);
    return 0;
}

at_l44 *at_l13_to_at_l44(const at_l13 *source)
{
    at_l44 *a = init_at_l44(source->nb_states + 1);
    if (a == nullptr)
        return nullptr;
    cp_props(a->props, source->props);
    for (uint32_t s = 0; s < source->nb_states; s++) {
        a->states[s]->type = source->state[s]->type;
        // Appending through tail keeps the source's list order, without the search that
        // add_tr_at_l44_ordered would make for each transition.
        at_l44_trans **tail = &a->states[s]->trans;
        for (const at_l13_cell *c = source->state[s]->trans; c != nullptr; c = c->next) {
            at_l44_trans *t = new_tr_at_l44(a, cel_g_13(c), cel_d_13(c));
            if (t == nullptr) {
                free_at_l44(a);
                return nullptr;
            }
            *tail = t;
            tail = &t->next;
            a->nb_trans++;
        }
    }
    // The count is set once all the lists are complete. The earlier failure path does not depend
    // on it, since free_at_l44 releases whole blocks and does not walk the states.
    a->nb_states = source->nb_states;
    return a;
}

// ---------------------------------------------------------------- state sets

namespace {

uint32_t number_kept(dl_tab *table, const std::vector<char> &kept)
{
    const auto n = static_cast<uint32_t>(kept.size());
    // The table must hold an entry for every state before any is set. A failure gives 0, the same
    // result as when no state is kept.
    if (n > 0 && !dl_tab_adjust_size(table, n))
        return 0;
    uint32_t rank = 0;
    // Only kept states use up a rank: kept values 1, 0, 1 give the entries 0, QV_NONE, 1 and the
    // result 2. Ranks therefore have no gaps and follow state order.
    for (uint32_t s = 0; s < n; s++)
        set_at_dl_tab(table, s, static_cast<int32_t>(kept[s] ? rank++ : QV_NONE));
    return rank;
}

}   // namespace

uint32_t acc_states_at_l44(dl_tab *table, const at_l44 *a)
{
    // Reachability does not depend on the order of visits: a stack gives the same set in one pass.
    std::vector<char> seen(a->nb_states, 0);
    std::vector<uint32_t> stack;
    if (a->nb_states > 0) {
        seen[0] = 1;
        stack.push_back(0);
    }
    while (!stack.empty()) {
        const uint32_t s = stack.back();
        stack.pop_back();
        for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next)
            if (t->target < a->nb_states && !seen[t->target]) {
                // A state is marked when it is pushed, not when it is popped, so it enters the
                // stack at most once even if many transitions lead to it.
                seen[t->target] = 1;
                stack.push_back(t->target);
            }
    }
    return number_kept(table, seen);
}

uint32_t coacc_states_at_l44(dl_tab *table, const at_l44 *a)
{
    // The passes over the states settle a state as not co-accessible once it is not final
    // and every target is settled so; what they never settle (a final state reachable, or a
    // cycle on every way out) is kept. Counting each state's unsettled transitions gives
    // that same fixed point in one sweep of the reversed transitions, where repeated passes
    // could take one pass per state.
    const uint32_t n = a->nb_states;
    // open[s] counts the transitions of s whose targets are not settled yet. first will index the
    // reversed transitions: the sources leading to state t lie in sources from first[t] up to, but
    // not including, first[t + 1]. Counting at t + 1 lets the running sum turn the counts into
    // start positions. With 0 to 1, 0 to 2 and 1 to 2, first becomes 0, 0, 1, 3.
    std::vector<uint32_t> open(n, 0), first(static_cast<size_t>(n) + 1, 0);
    for (uint32_t s = 0; s < n; s++)
        for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next)
            if (t->target < n) {
                open[s]++;
                first[t->target + 1]++;
            }
    for (uint32_t s = 0; s < n; s++)
        first[s + 1] += first[s];
    // fill is a moving copy of the start positions, so that first still holds the bounds when the
    // sweep reads them.
    std::vector<uint32_t> sources(first[n]), fill(first.begin(), first.end() - 1);
    for (uint32_t s = 0; s < n; s++)
        for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next)
            if (t->target < n)
                sources[fill[t->target]++] = s;
    std::vector<char> kept(n, 1);
    std::vector<uint32_t> settled;
    // The sweep starts from the dead ends: states that are not final and have no transition to an
    // existing state.
    for (uint32_t s = 0; s < n; s++)
        if (open[s] == 0 && a->states[s]->type == 0) {
            kept[s] = 0;
            settled.push_back(s);
        }
    while (!settled.empty()) {
        const uint32_t s = settled.back();
        settled.pop_back();
        for (uint32_t i = first[s]; i < first[s + 1]; i++) {
            const uint32_t from = sources[i];
            // Parallel transitions were counted once each and appear once each in sources, so open
            // reaches 0 exactly when the last of them is settled. In a cycle each state waits for
            // the next, so none reaches 0 and all are kept. A final state is never settled, which
            // also protects everything that leads to it.
            if (--open[from] == 0 && kept[from] && a->states[from]->type == 0) {
                kept[from] = 0;
                settled.push_back(from);
            }
        }
    }
    return number_kept(table, kept);
}

// ---------------------------------------------------------------- checks and display

void label_text_at_l44(alph_o *alph, d_string *text, uint32_t label)
{
    clear_d_string(text);
    if (alph->slots.getString != nullptr) {
        char buffer[LABEL_TEXT_SIZE] = {};
        alph->slots.getString(alph, buffer, LABEL_TEXT_SIZE, label);
        // The buffer starts zeroed and its last byte is forced to NUL, so the copy below ends
        // within it whatever the slot wrote inside its limit. An alphabet with neither slot leaves
        // the text empty.
        buffer[LABEL_TEXT_SIZE - 1] = '\0';
        strcpy_d_string(text, buffer);
    } else if (alph->slots.getDString != nullptr) {
        // Kinds that keep their texts in a table answer only through the dynamic string.
        alph->slots.getDString(alph, text, label);
    }
}

int assert_specific_at_l44(const at_l44 *a)
{
    assert_struct_props(a->props);
    // An automaton built on a region has no pool to check.
    if (a->pool != nullptr)
        assert_struct_plmr(a->pool);
    return 1;
}

void display_at_l44(FILE *file, const at_l44 *a, int level)
{
    fprintf(file, "AUTOMATON OF TYPE AT_L44.\n\n");
    if (level == 0 || level == 3) {
        fprintf(file, "--- PROPERTIES-----------.\n");
        display_props(file, a->props);
    }
    // Level 3 stops after the properties. Levels 0, 1 and 2 go on to the counts, and only 0 and 1
    // go on to the states.
    if (level > 2)
        return;
    fprintf(file, "\nNUMBER OF STATES  : %d.\n", static_cast<int>(a->nb_states));
    fprintf(file, "SIZE OF STATE TAB : %d.\n", static_cast<int>(a->capacity));
    fprintf(file, "NUMBER OF TRANSITIONS : %d.\n", static_cast<int>(a->nb_trans));
    if (level != 0 && level != 1)
        return;
    fprintf(file, "---  STATES  -----------.\n");
    // Without an alphabet, or when the string cannot be made, labels are printed as numbers. The
    // one string is reused for all labels, as label_text_at_l44 empties it first.
    d_string *text = a->alph != nullptr ? init_d_string(LABEL_TEXT_SIZE) : nullptr;
    for (uint32_t s = 0; s < a->nb_states; s++) {
        fprintf(file, "[%d,%d]:", static_cast<int>(s), static_cast<int>(a->states[s]->type));
        for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next) {
            if (text != nullptr) {
                label_text_at_l44(a->alph, text, t->label);
                fprintf(file, "-%s->%d,", get_buff_d_string(text), static_cast<int>(t->target));
            } else {
                fprintf(file, "-%d->%d,", static_cast<int>(t->label), static_cast<int>(t->target));
            }
        }
        fprintf(file, "\n");
    }
    free_d_string(text);
}

void display_at_l44_std(const at_l44 *a, int level) { display_at_l44(qv_diag_stream(QV_DIAG_OUTPUT), a, level); }
