// Transduction over the slots: sequential walks with one transition iterator per call, and
// the general application by intersection with the string's linear automaton.
#include "qvfs/algo/fso_transduce.h"

#include <cstring>

#include "qvfs/algo/alp4.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/repr/fso_string.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/l_fifo.h"

namespace {

// A null result means the automaton has no alphabet slot or that the slot returned null. The
// string walks read a null alphabet as plain bytes, while the id walk refuses it for its output
// band.
alph_o *alph_of(fso *f, uint32_t b)
{
    return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
}

// Type 0 marks a non-final state. The other values count as final, and the ascii and id walks hand
// them back as their result.
bool is_final(fso *f, uint32_t s)
{
    return f->slots.stateType(f, s) != 0;
}

// The step of the walk on one letter: the first transition on it, or null.
void *step(fso *f, void *t, uint32_t s, uint32_t letter, uint32_t band)
{
    return f->slots.firstTransLetX(f, t, s, letter, band);
}

}  // namespace

// The walk follows a single path, adding the output letter of each step: letters 2, 0 and 5 give
// 7. The table is written only after the final-state test, so a refused text leaves its entry as
// it was.
int sequ_transduce_string_to_long_fso_buff(dl_tab *table, fso *f, uint32_t input_band, uint32_t output_band,
                                           const char *text, int separator, d_string *scratch)
{
    if (QV_FAILED(table != nullptr) || QV_FAILED(f != nullptr) || QV_FAILED(text != nullptr))
        return 0;
    alph_o *input = alph_of(f, input_band);
    const bool bytes = input == nullptr || input->type == ALPH_CHAR;
    fso_trans_iterator t(f);
    if (!t.ok() || f->nb_states == 0)
        return 0;
    uint32_t s = 0, sum = 0;
    if (bytes) {
        // An empty text takes no step here, so it gives 0 when state 0 is final and is refused
        // otherwise.
        for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c != 0; c++) {
            void *x = step(f, t.get(), s, *c, input_band);
            if (x == nullptr)
                return 0;
            // The label and the target are both read from x before the shared iterator serves the
            // next step. The sum is unsigned, so it wraps on overflow.
            sum += f->slots.labelX(f, x, output_band);
            s = f->slots.arrStateX(f, x);
        }
    } else {
        if (QV_FAILED(scratch != nullptr))
            return 0;
        const char *piece = text;
        for (;;) {
            // Separator 0 makes the whole text one piece. With '/', "a/b" gives "a" and "b", while
            // "a/" gives "a" and then an empty piece, which is looked up like the others and must
            // be a letter of the alphabet.
            const char *end = separator != 0 ? strchr(piece, separator) : nullptr;
            const size_t n = end != nullptr ? static_cast<size_t>(end - piece) : strlen(piece);
            if (!strncpy_d_string(scratch, piece, n))
                return 0;
            const uint32_t letter = inString_alph_o(input, get_buff_d_string(scratch), nullptr);
            if (letter == QV_NONE)
                return 0;
            void *x = step(f, t.get(), s, letter, input_band);
            if (x == nullptr)
                return 0;
            sum += f->slots.labelX(f, x, output_band);
            s = f->slots.arrStateX(f, x);
            // The end test comes after the step because the last piece, which no separator
            // follows, must be walked too.
            if (end == nullptr)
                break;
            piece = end + 1;
        }
    }
    if (!is_final(f, s))
        return 0;
    set_at_dl_tab(table, 0, static_cast<int32_t>(sum));
    return 1;
}

uint32_t transduce_string_to_long_fso(const char *text, int separator, fso *f, uint32_t input_band,
                                      uint32_t output_band)
{
    dl_tab *table = init_dl_tab(1);
    d_string *scratch = init_d_string(100);
    uint32_t result = QV_NONE;
    // Both objects are checked before the walk uses them. The table stores the sum as int32_t, and
    // the cast back to uint32_t restores the same bits.
    if (table != nullptr && scratch != nullptr &&
        sequ_transduce_string_to_long_fso_buff(table, f, input_band, output_band, text, separator, scratch) == 1)
        result = static_cast<uint32_t>(get_at_dl_tab(table, 0));
    free_dl_tab(table);
    free_d_string(scratch);
    return result;
}

// Inverse of the summing walk: n is spent along the path. With weights 0, 3 and 5 and n = 4, the
// transition of weight 3 is taken and n becomes 1; the next state then has to spend that 1. A
// failure after the walk has begun returns null but leaves the letters already appended in out.
char *nb_to_dstring_fso(d_string *out, uint32_t n, fso *f, uint32_t weight_band, uint32_t letter_band)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(f != nullptr))
        return nullptr;
    alph_o *letters = alph_of(f, letter_band);
    if (letters != nullptr && letters->type != ALPH_CHAR) {
        QV_RAISE(QV_ERR_ERROR, "TODO\n");
        return nullptr;
    }
    clear_d_string(out);
    if (f->nb_states == 0)
        return nullptr;
    fso_trans_iterator t(f);
    if (!t.ok())
        return nullptr;
    // A final state ends the walk only once n is 0, since a final state met earlier belongs to a
    // word with a smaller number. With n = 0 and state 0 final, the result is the empty word.
    uint32_t s = 0;
    // A numbering transducer is acyclic: a walk longer than its states is a damaged one.
    for (uint32_t steps = 0; n != 0 || !is_final(f, s); steps++) {
        if (steps > f->nb_states)
            return nullptr;
        void *chosen = nullptr;
        uint32_t weight = 0, letter = 0, target = 0;
        for (void *x = t.first(s); x != nullptr; x = t.next()) {
            const uint32_t w = f->slots.labelX(f, x, weight_band);
            // The last fitting weight in list order wins, not the largest: for n = 4, weights 3
            // then 2 select 2. The weights therefore have to rise along the list for the greatest
            // fitting one to be taken.
            if (chosen == nullptr || (n != 0 && w <= n)) {
                // Weight, letter and target are copied out now because the loop goes on moving the
                // same iterator; afterwards chosen is only tested for null.
                chosen = x;
                weight = w;
                letter = f->slots.labelX(f, x, letter_band);
                target = f->slots.arrStateX(f, x);
            }
            if (n == 0)
                break;   // past the number: first transitions only
        }
        if (chosen == nullptr)
            return nullptr;
        // The first transition is chosen even when its weight is too large, so this test must come
        // before the subtraction, which would otherwise wrap below zero.
        if (n != 0 && weight > n)
            return nullptr;   // no word has this number
        n -= weight;
        if (!d_string_add_char(out, static_cast<int>(letter & 0xFF)))
            return nullptr;
        s = target;
    }
    return get_buff_d_string(out);
}

// The bytes of text serve directly as input letters, whatever alphabet the input band has. The
// result is the type of the last state, so a caller must compare it with QV_NONE rather than test
// it for zero.
uint32_t sequ_transduce_ascii_fso(d_string *out, const char *text, fso *f, uint32_t input_band, uint32_t output_band,
                                  d_string *scratch)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(f != nullptr) || QV_FAILED(text != nullptr))
        return QV_NONE;
    clear_d_string(out);
    alph_o *output = alph_of(f, output_band);
    const uint32_t kind = output != nullptr ? output->type : ALPH_CHAR;
    fso_trans_iterator t(f);
    if (!t.ok() || f->nb_states == 0)
        return QV_NONE;
    uint32_t s = 0, sum = 0;
    bool walked = true;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c != 0; c++) {
        void *x = step(f, t.get(), s, *c, input_band);
        if (x == nullptr) {
            // Leaving the loop instead of returning lets the code below tell a stopped walk from a
            // complete one. For an INT output nothing is printed then, so out stays empty.
            walked = false;
            break;
        }
        const uint32_t letter = f->slots.labelX(f, x, output_band);
        if (kind == ALPH_CHAR) {
            d_string_add_char(out, static_cast<int>(letter & 0xFF));
        } else if (kind == ALPH_INT) {
            sum += letter;
        } else if (scratch != nullptr && getDString_alph_o(output, scratch, letter) == 1) {
            fast_strcat_d_string(out, get_buff_d_string(scratch));
        }
        s = f->slots.arrStateX(f, x);
    }
    // The sum is printed before the final-state test, so a text that ends on a non-final state
    // still leaves its number in out although QV_NONE is returned.
    if (walked && kind == ALPH_INT)
        append_sprintf_d_string(out, "%d", static_cast<int32_t>(sum));
    if (!walked)
        return QV_NONE;
    const int32_t type = f->slots.stateType(f, s);
    return type != 0 ? static_cast<uint32_t>(type) : QV_NONE;
}

uint32_t sequ_transduce_ID_IDstar_fso_buff(dl_tab *out, const uint32_t *ids, fso *f, uint32_t input_band,
                                           uint32_t output_band, l_fifo *fifo, dl_tab *scratch)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(ids != nullptr) || QV_FAILED(f != nullptr) ||
        QV_FAILED(fifo != nullptr) || QV_FAILED(scratch != nullptr))
        return QV_NONE;
    uint32_t n = 0;
    auto end = [&]() { set_at_dl_tab(out, n, static_cast<int32_t>(QV_END_OF_LIST)); };
    // The end mark is written before any other check of the transducer, so the later returns leave
    // a properly ended list, even an empty one.
    end();
    alph_o *output = alph_of(f, output_band);
    if (output == nullptr || output->type != ALPH_WORD_SEQUENCE || output->object == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The output band of the transducer must have a word-sequence alphabet\n");
        return QV_NONE;
    }
    auto *sequences = static_cast<alp4 *>(output->object);
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    // Without properties, without defaults, or with a band beyond their dimension, d is QV_NONE
    // and the fallback transition below is switched off.
    const uint32_t d = p != nullptr && p->defaults != nullptr && input_band < p->dim ? p->defaults[input_band] : QV_NONE;
    fso_trans_iterator t(f);
    if (!t.ok() || f->nb_states == 0)
        return QV_NONE;
    // The caller may reuse the fifo, and ids left waiting by an earlier call would otherwise be
    // put into this output.
    clear_l_fifo(fifo);
    uint32_t s = 0;
    for (const uint32_t *id = ids; *id != QV_END_OF_LIST; id++) {
        void *x = step(f, t.get(), s, *id, input_band);
        if (x == nullptr && d != QV_NONE) {
            x = step(f, t.get(), s, d, input_band);
            // The id is queued only when the default transition exists. It may wait over several
            // steps, since the d that stands for it can come from a later transition's sequence.
            if (x != nullptr && !push_l_fifo(fifo, static_cast<int32_t>(*id)))
                return QV_NONE;
        }
        if (x == nullptr)
            return QV_NONE;
        const uint32_t letter = f->slots.labelX(f, x, output_band);
        s = f->slots.arrStateX(f, x);
        if (get_dl_num_alp4(scratch, nullptr, letter, sequences) == QV_NONE)
            continue;   // a letter without a sequence writes nothing
        for (uint32_t i = 0;; i++) {
            uint32_t v = static_cast<uint32_t>(get_at_dl_tab(scratch, i));
            if (v == QV_END_OF_LIST)
                break;
            // Say id 7 took the default transition and the sequence is 12, d, 13: the output is
            // 12, 7, 13. With several ids waiting, the first one read comes out first.
            if (v == d)
                v = static_cast<uint32_t>(pop_l_fifo(fifo));
            if (set_at_dl_tab(out, n++, static_cast<int32_t>(v)) == nullptr)
                return QV_NONE;
            // n already points past the new id, so the end mark moves on by one and the list is
            // ended after every write.
            end();
        }
    }
    const int32_t type = f->slots.stateType(f, s);
    return type != 0 ? static_cast<uint32_t>(type) : QV_NONE;
}

uint32_t sequ_transduce_ID_IDstar_fso_(dl_tab *out, const uint32_t *ids, fso *f, uint32_t input_band,
                                       uint32_t output_band)
{
    l_fifo *fifo = init_with_max_elt_l_fifo(QV_NONE);
    dl_tab *scratch = init_dl_tab(16);
    uint32_t result = QV_NONE;
    if (fifo != nullptr && scratch != nullptr)
        result = sequ_transduce_ID_IDstar_fso_buff(out, ids, f, input_band, output_band, fifo, scratch);
    free_l_fifo(fifo);
    free_dl_tab(scratch);
    return result;
}

// ---------------------------------------------------------------------------------------
// General application: the string's linear automaton intersected with the input band.

namespace {

// The linear automaton of text over the input alphabet: bytes for a CHAR band, else the
// pieces between ':' or separator as letters. The alphabet is only lent to it.
fso *string_automaton(alph_o *letters, const char *text, int separator)
{
    return string_to_fso_buff(nullptr, text, ':', static_cast<char>(separator), 1, &letters, nullptr);
}

// Owns one automaton and releases it at the end of the scope, so the early returns of
// transduce_string_fso need no clean-up. Copying is deleted because two holders would release the
// same automaton twice.
struct fso_holder {
    fso *f;
    explicit fso_holder(fso *made) : f(made) {}
    ~fso_holder() { rm_fsobject(f); }
    fso_holder(const fso_holder &) = delete;
    fso_holder &operator=(const fso_holder &) = delete;
};

}  // namespace

uint32_t transduce_string_fso(d_string *out, fso *f, uint32_t input_band, const char *text, int separator)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(f != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(input_band < 2))
        return 0;
    // Emptied before any work, so a later return of 0 ahead of the printing leaves an empty out.
    strcpy_d_string(out, "");
    // Picks the other of two bands, 0 for 1 and 1 for 0, which is why input_band must be below 2.
    const uint32_t output_band = 1 - input_band;
    alph_o *output = alph_of(f, output_band);
    fso_holder line(string_automaton(alph_of(f, input_band), text, separator));
    fso_holder matched(init_fso_from_model(1, &output, 1));
    fso_holder useful(init_fso_from_model(1, &output, 1));
    if (line.f == nullptr || matched.f == nullptr || useful.f == nullptr)
        return 0;
    epsicpy_fso(matched.f, 0, f, output_band);
    const inter_band keep[] = {{0, output_band}};
    if (inter_match_1_fso(matched.f, f, line.f, input_band, 0, keep, nullptr) == QV_NONE)
        return 0;
    // Paths are listed from the reduced automaton, so branches of the intersection that cannot
    // reach a final state are not printed as outputs.
    if (reduc_coacc_fso_buff(useful.f, matched.f, nullptr, 0) != 1)
        return 0;
    path_fso *path = init_path_fso(1000);
    d_string *one = init_d_string(100);
    d_string *scratch = init_d_string(100);
    uint32_t outputs = 0;
    if (path != nullptr && one != nullptr && scratch != nullptr)
        for (uint32_t r = first_path_fso(path, useful.f, 0); r != QV_NONE; r = next_path_fso(path, useful.f)) {
            // A line counts only once its text and its newline are both in out. A failure stops
            // the listing, and the lines written before it stay in out and in the count.
            if (!dsprint_path_fso(one, scratch, path, useful.f, ":", ".") || !fast_strcat_d_string(out, get_buff_d_string(one)) ||
                !d_string_add_char(out, '\n'))
                break;
            outputs++;
        }
    free_path_fso(&path);
    free_d_string(one);
    free_d_string(scratch);
    return outputs;
}
