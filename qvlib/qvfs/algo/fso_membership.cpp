// Membership over the fso slots. The generic walk follows the first matching transition
// only, so it answers exactly for deterministic automata; isin_undet_fso explores every
// alternative. Kinds with a walk of their own are chosen by tag in one place per entry.
#include "qvfs/algo/fso_membership.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

// Atomic so that setting the switch while another thread runs a membership test is not a data
// race; the entry points load it with relaxed order because no other data depends on it.
std::atomic<int> trace_isin_num{0};   // a trace switch, set by the caller

// At least one band: a tuple of no letters would never move along the sequence.
uint32_t dimension_of(fso *f)
{
    const uint32_t dim = f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1;
    return dim > 0 ? dim : 1;
}

// Compares all n letters in band order, so a transition matches only when it agrees on every band:
// (1,2) equals neither (2,1) nor (1,3).
bool same_tuple(const uint32_t *a, const uint32_t *b, uint32_t n)
{
    return memcmp(a, b, n * sizeof(uint32_t)) == 0;
}

// The editable list kinds are walked over their own records: the first transition with the
// letter is followed, and no iterator is made, so a word costs no allocation. A target
// outside the states ends the walk, as it would send the reader outside the table.
uint32_t walk_at_l13(const at_l13 *a, const uint32_t *letters, uint32_t s)
{
    // Together with the target test in the loop this keeps state below nb_states whenever
    // first_cell_at_l13 is asked for a list. An empty automaton fails here even for an empty word.
    if (s >= a->nb_states)
        return QV_NONE;
    uint32_t state = s;
    for (const uint32_t *p = letters; *p != QV_END_OF_LIST; p++) {
        const at_l13_cell *c = first_cell_at_l13(a, state);
        while (c != nullptr && cel_g_13(c) != *p)
            c = c->next;
        // A null cell means that the list ran out without the letter. With nb_states = 3 a target
        // of 2 is followed, while 3 ends the walk before it can be used as an index.
        if (c == nullptr || cel_d_13(c) >= a->nb_states)
            return QV_NONE;
        state = cel_d_13(c);
    }
    return state;
}

// The same walk as for the AT_L13 cells, but over the array of state records: states[state] is
// read directly, so the range tests at the start and on each target must come first.
uint32_t walk_at_l44(const at_l44 *a, const uint32_t *letters, uint32_t s)
{
    if (s >= a->nb_states)
        return QV_NONE;
    uint32_t state = s;
    for (const uint32_t *p = letters; *p != QV_END_OF_LIST; p++) {
        const at_l44_trans *t = a->states[state]->trans;
        while (t != nullptr && t->label != *p)
            t = t->next;
        if (t == nullptr || t->target >= a->nb_states)
            return QV_NONE;
        state = t->target;
    }
    return state;
}

// The state reached from s along letters, or QV_NONE when a position has no match.
uint32_t walk(fso *f, const uint32_t *letters, uint32_t s, bool trace)
{
    // The tag says which structure surface points to, so it has to be tested before the cast.
    // These two kinds skip the slots and the iterator below altogether.
    if (f->type == static_cast<uint32_t>(AT_L13_TYPE))
        return walk_at_l13(static_cast<const at_l13 *>(f->surface), letters, s);
    if (f->type == FSO_AT_L44)
        return walk_at_l44(static_cast<const at_l44 *>(f->surface), letters, s);
    const uint32_t dim = dimension_of(f);
    uint32_t state = s;
    fso_local_labels tuple(dim);
    if (f->slots.firstTransX != nullptr) {
        // One iterator serves the whole walk: each position sets it anew on the current state, so
        // its previous contents are lost at that moment.
        fso_local_iterator t(f);
        if (t.get() == nullptr)
            return QV_NONE;
        // Only the first letter of each tuple is tested for the end mark. With dim = 2 and the
        // letters a b c d END, pos 0 looks at index 0, pos 1 at index 2, and pos 2 finds the mark
        // at index 4.
        for (uint32_t pos = 0; letters[pos * dim] != QV_END_OF_LIST; pos++) {
            const uint32_t *want = letters + pos * dim;
            void *found = nullptr;
            // The look-up by letter takes a single letter, so it can stand in for the scan only
            // when a tuple is one letter wide.
            if (dim == 1 && f->slots.firstTransLetX != nullptr) {
                found = f->slots.firstTransLetX(f, t.get(), state, want[0], 0);
            } else {
                // Several bands, or a kind without the look-up by letter (the lazy ones):
                // the state's transitions in order, the first equal tuple taken.
                if (trace && dim > 1)
                    qv_diag(QV_DIAG_PROGRESS, "[%d,%d]\n", static_cast<int>(state), static_cast<int>(pos));
                for (void *x = f->slots.firstTransX(f, t.get(), state); x != nullptr; x = f->slots.nextTransX(f, x)) {
                    f->slots.labelsX(f, tuple.data(), x);
                    if (same_tuple(tuple.data(), want, dim)) {
                        found = x;
                        break;
                    }
                }
            }
            if (found == nullptr)
                return QV_NONE;
            // found refers to the iterator's current transition, so the target is read here,
            // before the next position moves the iterator.
            state = f->slots.arrStateX(f, found);
        }
        return state;
    }
    // The older interface names transitions by integer handles. Handle 0 ends a state's list,
    // which is why 0 can also mean that nothing was found.
    if (f->slots.firstTrans != nullptr) {
        for (uint32_t pos = 0; letters[pos * dim] != QV_END_OF_LIST; pos++) {
            const uint32_t *want = letters + pos * dim;
            if (trace)
                qv_diag(QV_DIAG_PROGRESS, "[%d,%d]\n", static_cast<int>(state), static_cast<int>(pos));
            uint32_t found = 0;
            for (uint32_t h = FSO_firstTrans(f, state); h != 0; h = FSO_nextTrans(f, h)) {
                f->slots.labels(f, tuple.data(), h);
                if (same_tuple(tuple.data(), want, dim)) {
                    found = h;
                    break;
                }
            }
            if (found == 0)
                return QV_NONE;
            state = f->slots.arrState(f, found);
        }
        return state;
    }
    // Neither interface: the walk ends at once where it started.
    return letters[0] == QV_END_OF_LIST ? state : QV_NONE;
}

// Turns a state into the answer of the membership tests: type 0 marks a state that is not final
// and becomes QV_NONE, as does a walk that broke off, so callers need to test one value only.
uint32_t final_type(fso *f, uint32_t state)
{
    if (state == QV_NONE)
        return QV_NONE;
    const int32_t type = f->slots.stateType(f, state);
    return type != 0 ? static_cast<uint32_t>(type) : QV_NONE;
}

// Letters of a byte word in a stack buffer when short, else on the heap.
template <typename Use>
uint32_t with_word_letters(const char *word, Use use)
{
    const size_t n = strlen(word);
    uint32_t local[100];
    std::vector<uint32_t> heap;
    uint32_t *letters = local;
    // The local buffer has room for 99 bytes and the end mark. A word of 99 bytes still fits, with
    // the mark at index 99; one of 100 goes to the heap.
    if (n >= 100) {
        heap.resize(n + 2);
        letters = heap.data();
    }
    // The cast through unsigned char keeps bytes above 127 in range: byte 0xE9 becomes letter 233,
    // where a signed char would be extended to a huge number.
    for (size_t i = 0; i < n; i++)
        letters[i] = static_cast<unsigned char>(word[i]);
    letters[n] = QV_END_OF_LIST;
    // The letters live only as long as this call, so use must finish with the pointer before it
    // returns and must not store it.
    return use(letters);
}

// The letters of a text, or false when a field is not a letter of its band.
bool letters_of_text(std::vector<uint32_t> *letters, const char *text, fso *f, char band_separator,
                     char field_separator)
{
    const uint32_t dim = dimension_of(f);
    letters->clear();
    alph_o *first = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    // With a one-band byte alphabet the separators have no meaning: a comma in the text is a
    // letter like the others, and no field can be unknown.
    if (dim == 1 && first != nullptr && first->type == ALPH_CHAR) {
        for (const char *p = text; *p != '\0'; p++)
            letters->push_back(static_cast<unsigned char>(*p));
    } else {
        uint32_t band = 0;
        std::string field;
        auto take = [&]() {
            alph_o *alphabet = f->slots.getAlph != nullptr ? f->slots.getAlph(f, band) : nullptr;
            const uint32_t letter = alphabet != nullptr ? inString_alph_o(alphabet, field.c_str(), nullptr) : QV_NONE;
            // The letter is stored before it is judged, so after a failure the list ends with the
            // QV_NONE of the unknown field and has no end mark.
            letters->push_back(letter);
            // Both separators advance the band in the same way. With two bands, separators ',' and
            // ';' and the text "a,b;c,d", the fields go to bands 0, 1, 0, 1.
            band = dim == 0 ? 0 : (band + 1) % dim;
            field.clear();
            return letter != QV_NONE;
        };
        const char *p = text;
        // An empty text has no fields and yields the end mark alone, whereas "a," has two fields,
        // the second of them empty and looked up like the others.
        if (*p != '\0') {
            for (;; p++) {
                // The terminator closes a field just as a separator does; otherwise the last field
                // would be lost. The loop leaves only after that field has been taken.
                if (*p == '\0' || *p == band_separator || *p == field_separator) {
                    if (!take())
                        return false;
                    if (*p == '\0')
                        break;
                } else {
                    field.push_back(*p);
                }
            }
        }
    }
    letters->push_back(QV_END_OF_LIST);
    return true;
}

// Copies letters into the caller's table when one is given, so it holds them afterwards.
void keep_letters(dl_tab *buffer, const std::vector<uint32_t> &letters)
{
    // The size copied counts the end mark when the text was read completely. The cast only
    // reinterprets the words as signed, without changing their bits.
    if (buffer != nullptr)
        lcpy_from_to_dl_tab(buffer, 0, static_cast<uint32_t>(letters.size()),
                            reinterpret_cast<const int32_t *>(letters.data()));
}

// The walk over an AT_L13's own cells: the first cell with the byte is followed.
uint32_t isin_text_at_l13(const at_l13 *a, const char *text)
{
    // The walk starts in state 0, which must exist before its cells are read or its type is asked
    // for.
    if (a->nb_states == 0)
        return QV_NONE;
    uint32_t state = 0;
    for (const auto *p = reinterpret_cast<const unsigned char *>(text); *p != 0; p++) {
        const at_l13_cell *c = first_cell_at_l13(a, state);
        while (c != nullptr && cel_g_13(c) != *p)
            c = c->next;
        if (c == nullptr || cel_d_13(c) >= a->nb_states)
            return QV_NONE;
        state = cel_d_13(c);
    }
    const uint32_t type = get_type_at_l13(a, state);
    return type != 0 ? type : QV_NONE;
}

const char *buffer_word(const void *buffer)
{
    return buffer != nullptr ? "BUFF" : "NULL";
}

}  // namespace

void set_trace_isin_num_fso(int value)
{
    trace_isin_num.store(value, std::memory_order_relaxed);
}

uint32_t isin_from_state_num_fso(fso *f, const uint32_t *letters, uint32_t s)
{
    if (f->slots.resetXFSO != nullptr)
        f->slots.resetXFSO(f);   // lazy automata start afresh
    // Read once per call, so a setter running in the meantime cannot leave an opening trace line
    // without its closing one.
    const bool trace = trace_isin_num.load(std::memory_order_relaxed) != 0;
    if (trace)
        qv_diag(QV_DIAG_PROGRESS, "*** FUNCTION isin_num_fso ***\n[state,letterpos]:\n");
    const uint32_t state = walk(f, letters, s, trace);
    if (trace)
        qv_diag(QV_DIAG_PROGRESS, "*** END OF FUNCTION ***\n");
    return final_type(f, state);
}

uint32_t isin_num_fso(fso *f, const uint32_t *letters)
{
    return isin_from_state_num_fso(f, letters, 0);
}

uint32_t isin_asword_from_state_det_fso(fso *f, const char *word, uint32_t s)
{
    // This kind reads the bytes of the word itself, so it is chosen before any letters are built.
    // Other kinds go through the letter walk.
    if (f->type == static_cast<uint32_t>(AT_DIR_13_TYPE))
        return isin_from_state_at_dir_13(word, s, static_cast<const at_dir_13 *>(f->surface));
    return with_word_letters(word, [&](const uint32_t *letters) { return isin_from_state_num_fso(f, letters, s); });
}

uint32_t isin_asword_det_fso(fso *f, const char *word)
{
    if (f->type == static_cast<uint32_t>(AT_DIR_13_TYPE))
        return isin_at_dir_13(word, static_cast<const at_dir_13 *>(f->surface));
    return with_word_letters(word, [&](const uint32_t *letters) { return isin_num_fso(f, letters); });
}

uint32_t isin_det_fso(const char *text, fso *f, char band_separator, char field_separator, dl_tab *buffer)
{
    if (plog != 0)
        qv_diag(QV_DIAG_PROGRESS, "** isin_det_fso(\"%s\",FSO(dim:%d,states:%d),%c,%c,%s) **\n", text,
                static_cast<int>(dimension_of(f)), static_cast<int>(f->nb_states), band_separator, field_separator,
                buffer_word(buffer));
    if (f->type == static_cast<uint32_t>(AT_L13_TYPE))
        return isin_text_at_l13(static_cast<const at_l13 *>(f->surface), text);
    std::vector<uint32_t> letters;
    const bool known = letters_of_text(&letters, text, f, band_separator, field_separator);
    // Done before the test of known, so that the caller's table also shows the letters of a text
    // that failed, up to the unknown field.
    keep_letters(buffer, letters);
    if (!known)
        return QV_NONE;
    return isin_num_fso(f, letters.data());
}

uint32_t isin_undet_fso(const char *text, fso *f, char band_separator, char field_separator, dl_tab *buffer,
                        slp *pairs)
{
    if (plog != 0)
        qv_diag(QV_DIAG_PROGRESS, "** isin_undet_fso(\"%s\",FSO(dim:%d,states:%d),%c,%c,%s,%s)\n", text,
                static_cast<int>(dimension_of(f)), static_cast<int>(f->nb_states), band_separator, field_separator,
                buffer_word(buffer), pairs != nullptr ? "SLP" : "NULL");
    std::vector<uint32_t> letters;
    const bool known = letters_of_text(&letters, text, f, band_separator, field_separator);
    keep_letters(buffer, letters);
    if (!known)
        return 0;   // no linear automaton can be made of the text
    if (f->slots.firstTransX == nullptr || f->slots.stateType == nullptr)
        return QV_NONE;
    if (f->slots.resetXFSO != nullptr)
        f->slots.resetXFSO(f);
    const uint32_t dim = dimension_of(f);
    // The end mark is left out of the count: "ab" on one band gives three letters with the mark,
    // hence 2 positions, and a pair at position 2 has read the whole text.
    const uint32_t positions = static_cast<uint32_t>((letters.size() - 1) / (dim > 0 ? dim : 1));
    // A caller's table is reused and still holds the explored pairs afterwards; a table made here
    // is freed before returning.
    slp *seen = pairs;
    if (seen != nullptr)
        clear_slp(seen);
    else
        seen = init_slp(1024);
    if (seen == nullptr)
        return QV_NONE;
    uint32_t answer = QV_NONE;
    std::vector<uint32_t> tuple(dim > 0 ? dim : 1);
    {
        fso_trans_iterator t(f);
        // A pair left out could hide the first final state met: no answer then.
        bool stored = in_add_slp(seen, 0, 0) != QV_NONE;
        // Pairs are numbered in the order they are met, so their ids form the queue.
        for (uint32_t id = 0; stored && id < nb_elts_slp(seen) && t.get() != nullptr; id++) {
            int32_t state = 0, pos = 0;
            get_pair_slp(&state, &pos, id, seen);
            // The pairs come out in breadth-first order, so those at the end of the text follow
            // all shorter ones. For "a" with moves from 0 to 1 and to 2, the ids are (0,0), (1,1),
            // (2,1); if only 2 is final, id 1 is passed over and id 2 answers.
            if (static_cast<uint32_t>(pos) == positions) {
                const int32_t type = f->slots.stateType(f, static_cast<uint32_t>(state));
                if (type != 0) {
                    answer = static_cast<uint32_t>(type);
                    break;
                }
                continue;
            }
            const uint32_t *want = letters.data() + static_cast<uint64_t>(pos) * dim;
            // The iterator can be shared by all pairs because a pair's transitions are used up
            // before the next id is taken. New pairs go to the end of seen, which lengthens the
            // outer loop while it runs; as pairs are interned, a loop in the automaton cannot keep
            // it going.
            for (void *x = f->slots.firstTransX(f, t.get(), static_cast<uint32_t>(state)); stored && x != nullptr;
                 x = f->slots.nextTransX(f, x)) {
                f->slots.labelsX(f, tuple.data(), x);
                if (same_tuple(tuple.data(), want, dim) &&
                    in_add_slp(seen, static_cast<int32_t>(f->slots.arrStateX(f, x)), pos + 1) == QV_NONE)
                    stored = false;
            }
        }
    }
    // Runs on the success and the failure path alike, since the loops above leave by break or by
    // their conditions and not by return.
    if (pairs == nullptr)
        free_slp(seen);
    return answer;
}

uint32_t isin_fso(const char *text, fso *f, char band_separator, char field_separator, dl_tab *buffer)
{
    if (plog != 0)
        qv_diag(QV_DIAG_PROGRESS, "** isin_fso(\"%s\",FSO(dim:%d,states:%d),%c,%c,%s) **\n", text,
                static_cast<int>(dimension_of(f)), static_cast<int>(f->nb_states), band_separator, field_separator,
                buffer_word(buffer));
    const struct props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    // Only an explicit PROP_NO pays for the search among alternatives; an automaton without props,
    // or whose determinism is unknown, takes the first-match walk.
    if (p != nullptr && p->deterministic == PROP_NO)
        return isin_undet_fso(text, f, band_separator, field_separator, buffer, nullptr);
    return isin_det_fso(text, f, band_separator, field_separator, buffer);
}

uint32_t get_prefixes_asword_det_fso(dl_tab *lengths, dl_tab *values, fso *f, const char *word, uint32_t length)
{
    uint32_t found = 0, state = 0;
    // The bound is inclusive because there is one more prefix than there are bytes: for length 2
    // the lengths 0, 1 and 2 are tested, and the empty prefix counts when state 0 is final.
    for (uint32_t j = 0; j <= length; j++) {
        const int32_t type = f->slots.stateType(f, state);
        if (type != 0) {
            set_at_dl_tab(lengths, found, static_cast<int32_t>(j));
            set_at_dl_tab(values, found, type);
            found++;
        }
        // Leaves before word[length] is read, so the word needs no terminator.
        if (j == length)
            break;
        const uint32_t letters[2] = {static_cast<unsigned char>(word[j]), QV_END_OF_LIST};
        // Goes one byte further from the state already reached instead of restarting from 0. walk
        // is called directly, so resetXFSO is not run between bytes, when state must keep its
        // meaning.
        state = walk(f, letters, state, false);
        // Once the walk breaks off, no longer prefix can be accepted; the entries already written
        // stand.
        if (state == QV_NONE)
            break;
    }
    return found;
}

// Compares each transition of a state with those after it, which covers every pair once at a cost
// quadratic in the state's transitions. state is written only when the answer is 0.
int is_det_fso(fso *f, uint32_t *state)
{
    const uint32_t dim = dimension_of(f);
    std::vector<uint32_t> a(dim > 0 ? dim : 1), b(dim > 0 ? dim : 1);
    if (f->slots.firstTransX != nullptr) {
        const uint32_t size = f->slots.sizeTransX(f);
        fso_trans_iterator first(f), second(f);
        if (first.get() == nullptr || second.get() == nullptr)
            return 1;
        for (uint32_t s = 0; s < f->nb_states; s++)
            for (void *x = f->slots.firstTransX(f, first.get(), s); x != nullptr; x = f->slots.nextTransX(f, x)) {
                f->slots.labelsX(f, a.data(), x);
                // The second iterator becomes a copy of the first at its current transition, so
                // the inner loop starts just behind it and can advance without disturbing the
                // outer one. size is the record size the object itself reports.
                memcpy(second.get(), x, size);
                for (void *y = f->slots.nextTransX(f, second.get()); y != nullptr; y = f->slots.nextTransX(f, y)) {
                    f->slots.labelsX(f, b.data(), y);
                    if (same_tuple(a.data(), b.data(), dim)) {
                        *state = s;
                        return 0;
                    }
                }
            }
        return 1;
    }
    if (f->slots.firstTrans != nullptr)
        for (uint32_t s = 0; s < f->nb_states; s++)
            for (uint32_t h = FSO_firstTrans(f, s); h != 0; h = FSO_nextTrans(f, h)) {
                f->slots.labels(f, a.data(), h);
                // Handles are plain integers, so the inner scan simply goes on from h and needs no
                // copied record.
                for (uint32_t k = FSO_nextTrans(f, h); k != 0; k = FSO_nextTrans(f, k)) {
                    f->slots.labels(f, b.data(), k);
                    if (same_tuple(a.data(), b.data(), dim)) {
                        *state = s;
                        return 0;
                    }
                }
            }
    return 1;
}
