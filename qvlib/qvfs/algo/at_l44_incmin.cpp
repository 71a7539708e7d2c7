// Incremental minimal dictionaries by replace or register over sorted words.
#include "qvfs/algo/at_l44_incmin.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

// Builds a minimal acyclic automaton from words that arrive in increasing order. Each builder
// checks a word against the last accepted one and hands it to add_word, which follows the shared
// prefix, settles the branch left behind through rep_or_reg_incmin and appends the remaining
// letters as blank states. Equivalent states are found by their signature bytes in the register,
// and duplicates go to a free list that feeds the next suffix. A failure sets b->failed, which
// stops the reading loops; finish then frees everything, or else settles the last branch and wraps
// the automaton.
incmin_builder *init_incmin_builder()
{
    auto *b = new (std::nothrow) incmin_builder{};
    if (b == nullptr)
        return nullptr;
    fbmr *region = init_fbmr(INCMIN_ROOM, sizeof(at_l44_trans));
    if (region != nullptr) {
        // Once the automaton is made it holds the region; until then the region is ours and has to
        // be removed by hand.
        b->aut = init_with_fbmr_at_l44(INCMIN_ROOM, region);
        if (b->aut == nullptr)
            rm_fbmr(region, 0);
    }
    b->register_table = init_hash_string(INCMIN_ROOM, 0);
    b->signature = init_d_string(100);
    b->freed = init_dl_tab(1000);
    b->free_list = init_dl_tab(10000);
    // add_state_at_l44 gives the new number of states, so 0 means failure and the first state is
    // number 0, where every word begins. A half-made builder is returned with failed set, not as
    // null.
    if (b->aut == nullptr || b->register_table == nullptr || b->signature == nullptr || b->freed == nullptr ||
        b->free_list == nullptr || add_state_at_l44(b->aut) == 0)   // the start state
        b->failed = 1;
    return b;
}

// Frees the tables; the automaton too unless the caller took it (b->aut null).
void free_incmin_builder(incmin_builder *b)
{
    free_at_l44(b->aut);
    if (b->register_table != nullptr)
        free_hash_string(b->register_table);
    free_d_string(b->signature);
    free_dl_tab(b->freed);
    free_dl_tab(b->free_list);
    delete b;
}

// A state for a new suffix letter: the last given back, else a new one. QV_NONE without memory.
uint32_t take_state(incmin_builder *b)
{
    uint32_t s;
    // A state from the list has type 0 and no transitions, so it is as blank as a new one.
    if (b->free_count != 0) {
        s = static_cast<uint32_t>(get_at_dl_tab(b->free_list, --b->free_count));
    } else {
        const uint32_t n = add_state_at_l44(b->aut);
        if (n == 0) {
            b->failed = 1;
            return QV_NONE;
        }
        s = n - 1;
    }
    if (set_at_dl_tab(b->freed, s, 0) == nullptr) {
        b->failed = 1;
        return QV_NONE;
    }
    return s;
}

// Empties s and puts its number on the free list. The cells go back to the region one by one, with
// next read before its cell is freed, and nb_trans is lowered here because fbmr_free is handed
// only the region and the cell.
void give_back_state(incmin_builder *b, uint32_t s)
{
    at_l44_state *state = b->aut->states[s];
    for (at_l44_trans *t = state->trans; t != nullptr;) {
        at_l44_trans *next = t->next;
        fbmr_free(b->aut->fb, t);
        b->aut->nb_trans--;
        t = next;
    }
    state->trans = nullptr;
    state->type = 0;
    if (set_at_dl_tab(b->free_list, b->free_count, static_cast<int32_t>(s)) == nullptr ||
        set_at_dl_tab(b->freed, s, 1) == nullptr) {
        b->failed = 1;   // the state is lost for reuse, nothing worse
        return;
    }
    // Raised only after both writes worked, so a failed write never leaves a bad entry below
    // free_count.
    b->free_count++;
}

// The transition with the greatest label, since the list is ordered by label. Words arrive in
// increasing order, so on the path of the word added last it is the one that leads on along that
// word. Null when s has no transitions.
at_l44_trans *last_trans(const at_l44 *a, uint32_t s)
{
    at_l44_trans *t = a->states[s]->trans;
    if (t != nullptr)
        while (t->next != nullptr)
            t = t->next;
    return t;
}

// c, whose targets are all final already, registered; or the equivalent registered state,
// c then given back.
uint32_t register_or_replace(incmin_builder *b, uint32_t c)
{
    d_string *sig = b->signature;
    // The signature is the type, then label and target of each transition in list order. A state
    // of type 0 with one transition 97 to state 5 gives the int32 values 0, 97, 5, which are 12
    // bytes. Equal bytes stand for equivalent states only because the targets are settled and the
    // transitions ordered.
    set_last_char_pos_d_string(sig, 0);
    const int32_t type = static_cast<int32_t>(get_type_at_l44(b->aut, c));
    int ok = memcat_d_string(sig, &type, sizeof type);
    for (const at_l44_trans *t = first_trans_at_l44(b->aut, c); t != nullptr && ok; t = t->next) {
        const int32_t pair[2] = {static_cast<int32_t>(t->label), static_cast<int32_t>(t->target)};
        ok = memcat_d_string(sig, pair, sizeof pair);
    }
    if (!ok) {
        b->failed = 1;
        return c;
    }
    // The bytes can contain zeros, so the length goes with them instead of a terminator.
    const auto length = static_cast<uint32_t>(last_c_d_string(sig));
    const uint32_t q = get_info_ws_hash_string(get_buff_d_string(sig), length, b->register_table);
    if (q == QV_NONE) {
        if (add_elt_ws_hash_string(b->register_table, get_buff_d_string(sig), length, c) == HASH_STRING_ADD_FAILED)
            b->failed = 1;
        return c;
    }
    // The caller must redirect its transition to q, since the number c may be handed out again for
    // the next suffix.
    give_back_state(b, c);
    return q;
}

// Adds letters[0 .. n) (n > 0), known to come after every word added so far, with type.
void add_word(incmin_builder *b, const uint32_t *letters, uint32_t n, uint32_t type)
{
    at_l44 *a = b->aut;
    // Follows the word as far as it is already present. The scan may stop at the first label that
    // is not below the letter, because the transitions are ordered.
    uint32_t p = 0, i = 0;
    for (; i < n; i++) {
        const at_l44_trans *t = first_trans_at_l44(a, p);
        while (t != nullptr && t->label < letters[i])
            t = t->next;
        if (t == nullptr || t->label != letters[i])
            break;
        p = t->target;
    }
    // Has to come before the new letters are attached, while the last transition of p still leads
    // into the previous word's branch. With abc and then abd, p is the state after ab, and the
    // state after abc is registered or replaced before d is added.
    rep_or_reg_incmin(b, p);
    for (; i < n && !b->failed; i++) {
        const uint32_t s = take_state(b);
        if (s == QV_NONE || add_tr_at_l44_ordered(a, p, letters[i], s) == nullptr) {
            b->failed = 1;
            return;
        }
        p = s;
    }
    // An accepted word is neither empty nor a prefix of an earlier one, so p is a state just taken
    // and the type of a registered state is not touched.
    if (!b->failed)
        set_type_at_l44(a, p, type);
}

// The order rule shared by every builder: -1 smaller, 0 equal, 1 greater, 2 a proper prefix
// of previous (all as unsigned numbers).
int compare_words(const std::vector<uint32_t> &previous, const uint32_t *word, uint32_t n)
{
    // After 97 98, the word 97 98 99 gives 1, the word 97 gives 2 and the word 97 97 gives -1.
    const size_t common = previous.size() < n ? previous.size() : n;
    for (size_t k = 0; k < common; k++)
        if (word[k] != previous[k])
            return word[k] < previous[k] ? -1 : 1;
    if (n == previous.size())
        return 0;
    return n < previous.size() ? 2 : 1;
}

// Byte words: in order, or the order error and false.
bool bytes_in_order(std::vector<uint32_t> &previous, std::vector<uint32_t> &letters, const char *word, size_t length)
{
    // Read as unsigned bytes, so that 0xE9 becomes 233; through a signed char it would become
    // 4294967273 and upset the order.
    letters.assign(reinterpret_cast<const unsigned char *>(word),
                   reinterpret_cast<const unsigned char *>(word) + length);
    // Only 1 passes, so a repeated word raises the error too, unlike in the builder over letter
    // sequences.
    if (compare_words(previous, letters.data(), static_cast<uint32_t>(letters.size())) != 1) {
        const std::string before(previous.begin(), previous.end());
        QV_RAISE(QV_ERR_ERROR, "List not sorted: %s and %s in the wrong order", before.c_str(),
                 std::string(word, length).c_str());
        return false;
    }
    // The callers pass previous on to add_word. After a refusal it still holds the last accepted
    // word, so one bad word does not disturb the check of the next.
    previous.swap(letters);
    return true;
}

void mark_result(props *p, bool deterministic)
{
    clear_props(p);
    p->acyclic = PROP_YES;
    p->tree = PROP_NO;
    p->subsequential[0] = PROP_YES;
    if (deterministic)
        p->deterministic = PROP_YES;
}

// Finishes the last branch, frees the builder and wraps the automaton (or its AT_L13 copy).
fso *finish(incmin_builder *b, bool as_at_l13, bool deterministic)
{
    // No later word has left the last branch, so it is settled now, from the start state down.
    // Without any words this does nothing.
    if (!b->failed)
        rep_or_reg_incmin(b, 0);
    if (b->failed) {
        free_incmin_builder(b);
        return nullptr;
    }
    at_l44 *a = b->aut;
    b->aut = nullptr;
    free_incmin_builder(b);
    if (!as_at_l13) {
        mark_result(a->props, deterministic);
        fso *f = at_l44_to_fsobject(a);
        if (f == nullptr)
            free_at_l44(a);
        return f;
    }
    at_l13 *l13 = init_at_l13(a->nb_states + 1);
    bool ok = l13 != nullptr;
    // All states are made first, in order, so they keep their numbers and a transition may lead to
    // a higher one.
    for (uint32_t s = 0; ok && s < a->nb_states; s++)
        ok = add_state_atl13(l13) != 0;
    for (uint32_t s = 0; ok && s < a->nb_states; s++) {
        set_type_at_l13(l13, s, get_type_at_l44(a, s));
        at_l13_cell *hint = nullptr;
        // The transitions come in label order, so each goes in after the cell added before it,
        // which hint remembers.
        for (const at_l44_trans *t = first_trans_at_l44(a, s); ok && t != nullptr; t = t->next)
            ok = (hint = add_tr_atl13_ordered_after(l13, s, hint, t->label, t->target)) != nullptr;
    }
    free_at_l44(a);
    if (!ok) {
        free_at_l13(l13);
        return nullptr;
    }
    mark_result(l13->props, deterministic);
    fso *f = at_l13_to_fsobject(l13);
    if (f == nullptr)
        free_at_l13(l13);
    return f;
}

}   // namespace

// Follows the last transitions from state to the end of the branch and settles the targets on the
// way back up. state itself is not registered, because it may still get more transitions.
int rep_or_reg_incmin(incmin_builder *b, uint32_t state)
{
    const at_l44 *a = b->aut;
    if (first_trans_at_l44(a, state) == nullptr)
        return 0;
    // Walked without recursion: a word may be as long as memory allows.
    b->chain.clear();
    for (uint32_t s = state; first_trans_at_l44(a, s) != nullptr; s = last_trans(a, s)->target)
        b->chain.push_back(s);
    // Bottom up, because a signature contains target numbers: those must be settled before the
    // state above is looked up. When the target was kept, the assignment changes nothing.
    for (size_t depth = b->chain.size(); depth-- > 0;) {
        at_l44_trans *t = last_trans(a, b->chain[depth]);
        t->target = register_or_replace(b, t->target);
    }
    return 1;
}

fso *txt_incmin_at_l44(const char *path, int as_at_l13)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    d_string *line = init_d_string(1024);
    incmin_builder *b = init_incmin_builder();
    if (line == nullptr || b == nullptr) {
        free_d_string(line);
        if (b != nullptr)
            free_incmin_builder(b);
        fclose(file);
        return nullptr;
    }
    std::vector<uint32_t> previous, letters;
    while (!b->failed && d_string_fgets(line, file) != 0) {
        const char *text = get_buff_d_string(line);
        const auto length = static_cast<size_t>(last_c_d_string(line));
        const void *comma = nullptr;
        // Searched from the end, so a word may contain commas: a,b,7 gives the word a,b and the
        // number 7.
        for (size_t k = length; k > 0 && comma == nullptr; k--)
            if (text[k - 1] == ',')
                comma = text + k - 1;
        if (length == 0 || comma == nullptr)
            continue;
        const size_t word_length = static_cast<const char *>(comma) - text;
        if (!bytes_in_order(previous, letters, text, word_length))
            continue;
        // The number 7 becomes type 8, and the number 0 becomes type 1, apart from the 0 of a
        // blank state.
        const auto type = static_cast<uint32_t>(atol(text + word_length + 1) + 1);
        add_word(b, previous.data(), static_cast<uint32_t>(previous.size()), type);
    }
    free_d_string(line);
    fclose(file);
    return finish(b, as_at_l13 == 1, false);
}

fso *inc_build_from_iterator_at_l44(incmin_next_word next, void *state, int as_at_l13)
{
    incmin_builder *b = init_incmin_builder();
    if (b == nullptr)
        return nullptr;
    std::vector<uint32_t> previous, letters;
    uintptr_t cursor = 0;
    uint32_t number = 0;
    for (const char *word; !b->failed && (word = next(&cursor, &number, state)) != nullptr;) {
        // compare_words never gives 1 for an empty word, so without the first test an empty word
        // would raise the order error.
        if (word[0] == 0 || !bytes_in_order(previous, letters, word, strlen(word)))
            continue;
        add_word(b, previous.data(), static_cast<uint32_t>(previous.size()), number + 1);
    }
    return finish(b, as_at_l13 == 1, true);
}

fso *inc_build_from_long_iterator_at_l44(incmin_next_sequence next, void *state)
{
    incmin_builder *b = init_incmin_builder();
    if (b == nullptr)
        return nullptr;
    std::vector<uint32_t> previous;
    previous.reserve(100);
    uintptr_t cursor = 0;
    uint32_t number = 0;
    for (const uint32_t *word; !b->failed && (word = next(&cursor, &number, state)) != nullptr;) {
        uint32_t n = 0;
        // The mark ends the sequence and so cannot be used as a letter in it.
        while (word[n] != AT_L44_END_MARK)
            n++;
        if (n == 0)
            continue;
        const int order = compare_words(previous, word, n);
        if (order == 0)
            continue;
        if (order != 1) {
            QV_RAISE(QV_ERR_ERROR, "List not sorted");
            continue;
        }
        // A copy, so the order check does not depend on the iterator keeping its buffer unchanged
        // after the next call.
        previous.assign(word, word + n);
        add_word(b, word, n, number + 1);
    }
    return finish(b, false, true);
}
