// tree_l44: the file form, the display and the enumerations of words, subjects and verbs.
//
// The reader checks what the queries rely on: child numbers below the node count, child
// lists as long as their counts, region starts that are states of the automaton.
#include <algorithm>
#include <vector>

#include "qvfs/core/body_io.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/tree_l44.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/l_list.h"

namespace {

const char body_name[] = "TREE_L44 body";

// Frees the half-built tree, raises the error and returns null, so a caller can write "return
// corrupt(...)". The arguments are taken by value: numbers the caller reads out of t are copied
// before t is freed. A pointer into the tree would dangle by the time the message is formatted.
template <typename... Args>
tree_l44 *corrupt(tree_l44 *t, const char *format, Args... args)
{
    free_tree_l44(t);
    raise_corrupt_body(body_name, format, args...);
    return nullptr;
}

bool write_list(FILE *file, const l_list *head) { return write_l_list(file, head) == 1; }

// A list in the stored order (count, then values), each value below limit; false after
// the error, with *head holding what was made.
bool read_list(FILE *file, l_list **head, uint32_t limit, plmr *pool, const char *what, uint32_t owner)
{
    // Each qv_file_source lives only for a run of plain words; the helpers that read whole tables
    // or lists work on the same FILE between those runs.
    qv_file_source in(file);
    uint32_t count = 0;
    if (!in.need(4, body_name))
        return false;
    in.u32(&count);
    // The product is made in 64 bits: a count of 0x40000000 would wrap to 0 in 32 bits and pass
    // for an empty list. The check comes before the vector is sized from the count.
    if (!in.need(4ull * count, body_name))
        return false;
    std::vector<uint32_t> values(count);
    for (uint32_t &v : values) {
        in.u32(&v);
        if (v >= limit) {
            raise_corrupt_body(body_name, "%s %u of %u lists %u, not below %u", what, owner, owner, v, limit);
            return false;
        }
    }
    // Elements are added at the head, so the values go in backwards to keep the stored order: 5,
    // 3, 1 on file is added as 1, 3, 5 and reads 5, 3, 1 again.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        add_elt_l_list(head, static_cast<int32_t>(*it), pool);
    return true;
}

// The new table is read before the old one is freed. On failure the slot still holds its old
// table, and the caller can free the whole tree as usual.
bool replace_table(dl_tab **slot, FILE *file)
{
    dl_tab *d = read_dl_tab(file);
    if (d == nullptr)
        return false;
    free_dl_tab(*slot);
    *slot = d;
    return true;
}

void label_text(d_string *text, const tree_l44 *t, uint32_t label)
{
    // The root label is a reserved number and not a letter of the alphabet, so it must be caught
    // before the lookup. Without an automaton there is no alphabet, and other labels give an empty
    // text.
    if (label == TREE_L44_ROOT_LABEL || t->automaton == nullptr) {
        strcpy_d_string(text, label == TREE_L44_ROOT_LABEL ? "__ROOT" : "");
        return;
    }
    label_text_at_l44(t->automaton->alph, text, label);
}

uint32_t start_of(const tree_l44 *t, uint32_t k) { return static_cast<uint32_t>(get_at_dl_tab(t->start, k)); }
uint32_t end_of(const tree_l44 *t, uint32_t k) { return static_cast<uint32_t>(get_at_dl_tab(t->end, k)); }
int32_t word_at(const tree_l44 *t, uint32_t state) { return get_at_dl_tab(t->words, state); }

// Words run from the position of the start state up to, but not including, that of the end state:
// positions 2 and 5 print words 2, 3 and 4, and equal positions print nothing. With a null text
// the offsets are not touched.
void print_words(FILE *file, const tree_l44 *t, uint32_t node, const char *text, const dl_tab *offsets)
{
    if (text == nullptr)
        return;
    for (int32_t w = word_at(t, start_of(t, node)); w < word_at(t, end_of(t, node)); w++)
        fprintf(file, "%s ", text + get_at_dl_tab(offsets, static_cast<uint32_t>(w)));
}

// The last child with the subject label and the last with the verb label; false when one
// is missing.
bool subject_and_verb(const tree_l44 *t, uint32_t node, uint32_t subject, uint32_t verb, uint32_t *s, uint32_t *v)
{
    *s = *v = QV_NONE;
    // One child cannot serve as both: with equal labels the first branch below would take every
    // match and the verb would stay unset.
    if (verb == subject)
        return false;
    // Only direct children count, and a later match overwrites an earlier one. As lists hold the
    // most recently found child first, the child found earliest wins: in 7, 5, 3 with 7 and 3 both
    // subjects, the result is 3.
    for (const l_list *l = t->children[node]; l != nullptr; l = l->next) {
        const uint32_t child = static_cast<uint32_t>(l->value);
        const uint32_t label = static_cast<uint32_t>(get_at_dl_tab(t->label, child));
        if (label == subject)
            *s = child;
        else if (label == verb)
            *v = child;
    }
    return *s != QV_NONE && *v != QV_NONE;
}

// The pair's letters at the given side (0 first, 1 second), TREE_L44_END-ended.
std::vector<uint32_t> side_of(const uint32_t *features, int side)
{
    std::vector<uint32_t> out;
    if (features != nullptr)
        for (const uint32_t *p = features; p[0] != TREE_L44_END && p[1] != TREE_L44_END; p += 2)
            out.push_back(p[side]);
    out.push_back(TREE_L44_END);
    return out;
}

// The two sides are tested separately, so the letters need not come from the same pair: with pairs
// (10, 20) and (11, 21), a subject holding 10 agrees with a verb holding 21. Without any pair
// nothing agrees. The table found is scratch; only the two returned counts matter.
bool agrees(const tree_l44 *t, uint32_t s, uint32_t v, const uint32_t *features)
{
    dl_tab *found = init_dl_tab(4);
    const std::vector<uint32_t> firsts = side_of(features, 0), seconds = side_of(features, 1);
    const bool ok = has_ufeature(found, t, s, firsts.data()) != 0 && has_ufeature(found, t, v, seconds.data()) != 0;
    free_dl_tab(found);
    return ok;
}

void enum_pairs(FILE *file, const tree_l44 *t, const char *text, const dl_tab *offsets, const uint32_t *features,
                bool agreement, uint32_t clause, uint32_t subject, uint32_t verb)
{
    for (uint32_t k = 0; k < t->nb_nodes; k++) {
        uint32_t s = 0, v = 0;
        // The order of the tests matters: s and v are valid node numbers only once
        // subject_and_verb has returned true, and both are used as such below.
        if (static_cast<uint32_t>(get_at_dl_tab(t->label, k)) != clause || !subject_and_verb(t, k, subject, verb, &s, &v))
            continue;
        if (agreement && !agrees(t, s, v, features))
            continue;
        fprintf(file, "(");
        print_words(file, t, s, text, offsets);
        fprintf(file, ") (");
        print_words(file, t, v, text, offsets);
        fprintf(file, ")\n");
    }
}

}  // namespace

// ---------------------------------------------------------------- files

int write_tree_l44(FILE *file, const tree_l44 *t)
{
    if (write_file_type(file, TREE_L44_OBJECT_HEADER, TREE_L44_TYPE) == 0)
        return 0;
    at_l44 *empty = t->automaton == nullptr ? init_at_l44(1) : nullptr;
    const int written = write_at_l44(file, t->automaton != nullptr ? t->automaton : empty);
    free_at_l44(empty);
    if (written == 0)
        return 0;
    const uint32_t nb_states = t->automaton != nullptr ? t->automaton->nb_states : 0;
    qv_file_sink sink(file);
    sink.i32(t->first);
    sink.u32(t->nb_nodes);
    // The sink keeps its failure in ok, which is tested before another writer takes over the file.
    if (!sink.ok)
        return 0;
    // This order is the file format; read_tree_l44 fills its slots in the same sequence.
    for (const dl_tab *d : {t->start, t->end, t->label, t->nb_children})
        if (write_dl_tab(file, d) == 0)
            return 0;
    sink.u32(t->children_capacity);
    if (!sink.ok)
        return 0;
    // One list is written per node, an empty one when the node lies beyond the child array,
    // because the reader expects exactly nb_nodes lists.
    for (uint32_t k = 0; k < t->nb_nodes; k++)
        if (!write_list(file, k < t->children_capacity ? t->children[k] : nullptr))
            return 0;
    if (write_dl_tab(file, t->forward) == 0 || write_dl_tab(file, t->backward) == 0)
        return 0;
    // The number of lists written is the number of states, not regions_capacity; states beyond the
    // capacity get an empty list.
    sink.u32(nb_states);
    if (!sink.ok)
        return 0;
    for (uint32_t s = 0; s < nb_states; s++)
        if (!write_list(file, s < t->regions_capacity ? t->regions[s] : nullptr))
            return 0;
    sink.i32(t->second);
    if (!sink.ok)
        return 0;
    return write_dl_tab(file, t->words) != 0 ? 1 : 0;
}

tree_l44 *read_tree_l44(FILE *file)
{
    if (!read_object_head(file, body_name, TREE_L44_OBJECT_HEADER, TREE_L44_TYPE))
        return nullptr;
    at_l44 *a = read_at_l44(file);
    if (a == nullptr)
        return nullptr;
    const uint32_t nb_states = a->nb_states;
    tree_l44 *t = init_tree_l44(std::max<uint32_t>(nb_states, 1));
    // From here the tree owns the automaton, so each failure below needs only free_tree_l44.
    t->automaton = a;
    uint32_t nb_nodes = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, body_name)) {
            free_tree_l44(t);
            return nullptr;
        }
        in.i32(&t->first);
        in.u32(&nb_nodes);
    }
    for (dl_tab **slot : {&t->start, &t->end, &t->label, &t->nb_children})
        if (!replace_table(slot, file)) {
            free_tree_l44(t);
            return nullptr;
        }
    {
        qv_file_source in(file);
        uint32_t capacity = 0;   // the stored one is not trusted: the lists are sized here
        // Each node's list takes at least its 4-byte count, so 10 nodes need 44 bytes with the
        // capacity word. This ties nb_nodes to the length of the file before an array is sized
        // from it.
        if (!in.need(4, body_name) || !in.need(4 + 4ull * nb_nodes, body_name)) {
            free_tree_l44(t);
            return nullptr;
        }
        in.u32(&capacity);
    }
    // Room for every node the stream announced (it holds a list for each).
    const uint32_t lists = std::max<uint32_t>({nb_states, nb_nodes, 1});
    delete[] t->children;
    // The parentheses set every head to null, which read_list needs since it adds in front of what
    // is there.
    t->children = new l_list *[lists]();
    t->children_capacity = lists;
    for (uint32_t k = 0; k < nb_nodes; k++) {
        if (!read_list(file, &t->children[k], nb_nodes, t->pool, "node", k)) {
            free_tree_l44(t);
            return nullptr;
        }
        uint32_t length = 0;
        for (const l_list *l = t->children[k]; l != nullptr; l = l->next)
            length++;
        // The count is stored apart from the list, so the two could differ; a negative count
        // becomes a huge unsigned number and does not match.
        if (length != static_cast<uint32_t>(get_at_dl_tab(t->nb_children, k)))
            return corrupt(t, "node %u has %u children and a count of %d", k, length, get_at_dl_tab(t->nb_children, k));
        // Start and end serve as indexes into the per-state tables. The test is skipped when there
        // are no states, where even state 0 would be refused.
        if (nb_states != 0 && (start_of(t, k) >= nb_states || end_of(t, k) >= nb_states))
            return corrupt(t, "node %u spans states %u to %u of %u", k, start_of(t, k), end_of(t, k), nb_states);
    }
    // The node count is set only once every node has passed its checks.
    t->nb_nodes = nb_nodes;
    if (!replace_table(&t->forward, file) || !replace_table(&t->backward, file)) {
        free_tree_l44(t);
        return nullptr;
    }
    uint32_t nb_regions = 0;
    {
        qv_file_source in(file);
        if (!in.need(4, body_name)) {
            free_tree_l44(t);
            return nullptr;
        }
        in.u32(&nb_regions);
        // Fewer lists than states are accepted; more would run past the states the tree was
        // created for.
        if (nb_regions > nb_states)
            return corrupt(t, "%u region lists for %u states", nb_regions, nb_states);
    }
    for (uint32_t s = 0; s < nb_regions; s++)
        if (!read_list(file, &t->regions[s], nb_states, t->pool, "state", s)) {
            free_tree_l44(t);
            return nullptr;
        }
    {
        qv_file_source in(file);
        if (!in.need(4, body_name)) {
            free_tree_l44(t);
            return nullptr;
        }
        in.i32(&t->second);
    }
    if (!replace_table(&t->words, file)) {
        free_tree_l44(t);
        return nullptr;
    }
    return t;
}

// ---------------------------------------------------------------- output

void display_tree_l44(FILE *file, const tree_l44 *t, int mode)
{
    fprintf(file, "TREE_L44 :tree based on a parenthesized automaton of type AT_L44\n");
    fprintf(file, "Nb of nodes : %d\n", static_cast<int>(t->nb_nodes));
    fprintf(file, "Nodes:\n");
    d_string *text = init_d_string(32);
    for (uint32_t k = 0; k < t->nb_nodes; k++) {
        label_text(text, t, static_cast<uint32_t>(get_at_dl_tab(t->label, k)));
        // A leaf from state 8 to state 12 with words 3 to 5 and label X prints as "[Node 2, W3-W5
        // (8,12), X] (0 children):".
        fprintf(file, "[Node %d, W%d-W%d (%d,%d), %s] (%d children):", static_cast<int>(k), word_at(t, start_of(t, k)),
                word_at(t, end_of(t, k)), static_cast<int>(start_of(t, k)), static_cast<int>(end_of(t, k)),
                get_buff_d_string(text), get_at_dl_tab(t->nb_children, k));
        for (const l_list *l = k < t->children_capacity ? t->children[k] : nullptr; l != nullptr; l = l->next)
            fprintf(file, "->%d,", l->value);
        fprintf(file, "\n");
    }
    free_d_string(text);
    if (t->automaton != nullptr)
        display_at_l44(file, t->automaton, mode);
}

void display_tree_l44_std(const tree_l44 *t, int mode) { display_tree_l44(qv_diag_stream(QV_DIAG_OUTPUT), t, mode); }

void enum_uchild_tree_l44(FILE *file, const tree_l44 *t, const char *text, const dl_tab *word_offsets)
{
    d_string *label = init_d_string(32);
    for (uint32_t k = 0; k < t->nb_nodes; k++) {
        label_text(label, t, static_cast<uint32_t>(get_at_dl_tab(t->label, k)));
        fprintf(file, "[Node%d %s] :\"", static_cast<int>(k), get_buff_d_string(label));
        print_words(file, t, k, text, word_offsets);
        fprintf(file, "\"\n");
        for (const l_list *l = t->children[k]; l != nullptr; l = l->next)
            fprintf(file, "->%d,", l->value);
        fprintf(file, "\n");
    }
    free_d_string(label);
}

void enum_subverb_tree_l44(FILE *file, const tree_l44 *t, const char *text, const dl_tab *word_offsets,
                           uint32_t clause, uint32_t subject, uint32_t verb)
{
    // The features can be null here because agreement is off and they are never looked at.
    enum_pairs(file, t, text, word_offsets, nullptr, false, clause, subject, verb);
}

void enum_subverb_agree_tree_l44(FILE *file, const tree_l44 *t, const char *text, const dl_tab *word_offsets,
                                 const uint32_t *features, uint32_t clause, uint32_t subject, uint32_t verb)
{
    enum_pairs(file, t, text, word_offsets, features, true, clause, subject, verb);
}

uint32_t enumpos_subverb_agree_tree_l44(dl_tab *positions, const tree_l44 *t, const uint32_t *features,
                                        uint32_t clause, uint32_t subject, uint32_t verb)
{
    uint32_t count = 0;
    for (uint32_t k = 0; k < t->nb_nodes; k++) {
        uint32_t s = 0, v = 0;
        if (static_cast<uint32_t>(get_at_dl_tab(t->label, k)) != clause || !subject_and_verb(t, k, subject, verb, &s, &v) ||
            !agrees(t, s, v, features))
            continue;
        // Pair n fills entries 4n to 4n + 3, so the third pair goes to 8 to 11. End positions are
        // exclusive: a subject of words 0 and 1 followed by a verb of word 2 gives 0, 2, 2, 3.
        // Entries after the last pair are left as they were, so the caller must go by the returned
        // count.
        uint32_t at = 4 * count;
        for (uint32_t state : {start_of(t, s), end_of(t, s), start_of(t, v), end_of(t, v)})
            set_at_dl_tab(positions, at++, word_at(t, state));
        count++;
    }
    return count;
}
