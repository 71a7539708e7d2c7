// Word automata from a compiled dictionary: a code's template copied cell for cell into a
// table automaton, then the word and its derived forms written into the label words the
// code's position lists name.
#include "qvmrph/mrph_dic/mrph_dic_apply.h"

#include <cstring>

#include "qvfs/alph/alp_overlay.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvzp/bit_vector.h"
#include "zade/alph_o.h"

namespace {

const char kTooManyRemoved[] = "The number of letter to be removed (%d) is larger than the length of the word : %s";
const char kCannotAdd[] = "Cannot add the form %s to the alphabet\n";
const char kCorrupt[] = "Corrupt mrph_dic template of code %u: %s\n";

// Installs md's alphabet in a, releasing what a held, unless a already holds it. As the
// automaton's own release does, a use is held only of an alphabet nobody owns: a shared,
// owned alphabet's count is never written from here.
void install_alph(at_lt44 *a, alph_o *alph)
{
    if (a->alph == alph)
        return;
    if (a->alph != nullptr && a->alph->owner == 0)
        rm_alph_o(a->alph, 0);
    a->alph = alph;
    if (alph != nullptr && alph->owner == 0)
        add_count_alph_o(alph);
}

// An alphabet numbering md's letters alike that takes the forms in md's place.
bool keeps_forms_apart(alph_o *alph, alph_o *shared)
{
    if (alph == nullptr)
        return false;
    const uint32_t kind = get_object_type_alph_o(alph);
    return kind == ALPH_HASH_ALPH || (kind == ALPH_OVERLAY && base_alp_overlay(alph) == shared);
}

// Copies the template of code into a (emptied): its cells then mirror the code's part of
// trans word for word. Each added transition reports its index in trans to on_transition.
// 1, or 0 after a raised error.
template <typename OnTransition>
int copy_template(at_lt44 *a, uint32_t code, const mrph_dic *md, OnTransition on_transition)
{
    const uint32_t n = md->code_states[code];
    uint32_t p = md->code_trans_start[code];
    clear_at_lt44(a);
    if (n == 0) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, code, "no state");
        return 0;
    }
    if (adjust_to_size_at_lt44(a, n) == 0)
        return 0;
    for (uint32_t s = 0; s < n; s++) {
        if (add_state_at_lt44(a) == 0)
            return 0;
        for (;; p += 2) {
            if (p >= md->n_trans) {
                QV_RAISE(QV_ERR_ERROR, kCorrupt, code, "a state list runs past the table");
                return 0;
            }
            if (md->trans[p] == MRPH_DIC_END)
                break;
            if (p + 1 >= md->n_trans || md->trans[p + 1] >= n) {
                QV_RAISE(QV_ERR_ERROR, kCorrupt, code, "a target outside the template");
                return 0;
            }
            if (add_tr_at_lt44(a, md->trans[p], md->trans[p + 1]) == 0 || on_transition(p) == 0)
                return 0;
        }
        p++;
    }
    a->int_types[n - 1] = FSO_FINAL;
    return 1;
}

// Writes letter into every label word of a listed in the list at list[0..] (relative
// indexes ended by MRPH_DIC_END, bounded by end).
void write_positions(at_lt44 *a, const uint32_t *list, const uint32_t *end, uint32_t letter)
{
    for (; list < end && *list != MRPH_DIC_END; list++)
        if (*list < a->cells_used && a->cells[*list] != AT_LT44_END)
            a->cells[*list] = letter;
}

// The form a rule derives: the word without its last k bytes (k the rule's leading digits),
// then the rest of the rule. 1 with the form in out; 0 after a raised error.
int derive_form(d_string *out, const char *word, const char *rule)
{
    uint64_t k = 0;
    const char *suffix = rule;
    for (; *suffix >= '0' && *suffix <= '9'; suffix++)
        if (k <= UINT32_MAX)
            k = k * 10 + static_cast<uint64_t>(*suffix - '0');
    const uint64_t length = strlen(word);
    if (k > length) {
        QV_RAISE(QV_ERR_ERROR, kTooManyRemoved, k > INT32_MAX ? INT32_MAX : static_cast<int>(k), word);
        return 0;
    }
    return memcpy_d_string(out, word, length - k) != 0 && memcat_d_string(out, suffix, strlen(suffix)) != 0;
}

// The letter of text in a's alphabet, added when the alphabet allows it; QV_NONE after the
// raised error.
uint32_t letter_of(at_lt44 *a, const char *text)
{
    const uint32_t letter = a->alph != nullptr ? inAddString_alph_o(a->alph, text) : QV_NONE;
    if (letter == QV_NONE || letter == MRPH_DIC_END)
        QV_RAISE(QV_ERR_ERROR, kCannotAdd, text);
    return letter == MRPH_DIC_END ? QV_NONE : letter;
}

// Steps 5 and 6: the derived forms and the word into their label words. A form that cannot
// be made or added leaves its label words with the template's placeholder.
int fill_forms(at_lt44 *a, uint32_t code, const char *word, const mrph_dic *md, d_string *scratch)
{
    const uint32_t rules = md->code_n_can != nullptr ? md->code_n_can[code] : 0;
    const uint32_t *pos_end = md->can_pos + md->n_can_pos;
    for (uint32_t j = 0; j < rules; j++) {
        const uint32_t rule = md->code_can_start[code] + j;
        const uint32_t list_index = md->code_can_pos_start[code] + j;
        if (rule >= md->n_can || list_index >= md->n_can || md->can_pos_start[list_index] >= md->n_can_pos ||
            md->can_offsets[rule] >= md->can_pool_len) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, code, "a rule outside its tables");
            return 0;
        }
        const uint32_t *list = md->can_pos + md->can_pos_start[list_index];
        if (*list == MRPH_DIC_END)
            continue;
        if (derive_form(scratch, word, md->can_pool + md->can_offsets[rule]) == 0)
            continue;
        const uint32_t letter = letter_of(a, get_buff_d_string(scratch));
        if (letter != QV_NONE)
            write_positions(a, list, pos_end, letter);
    }
    if (md->word_pos != nullptr && md->code_word_pos_start[code] < md->n_word_pos) {
        const uint32_t letter = letter_of(a, word);
        if (letter != QV_NONE)
            write_positions(a, md->word_pos + md->code_word_pos_start[code], md->word_pos + md->n_word_pos, letter);
    }
    return 1;
}

// The common walk of both forms; on_transition sees each transition's index in trans.
template <typename OnTransition>
at_lt44 *apply(at_lt44 *a, uint32_t code, const char *word, mrph_dic *md, d_string *scratch,
               OnTransition on_transition)
{
    if (QV_FAILED(md != nullptr) || QV_FAILED(word != nullptr))
        return nullptr;
    if (code == MRPH_DIC_NONE)
        code = md->default_code;
    if (code >= md->n_codes) {
        QV_RAISE(QV_ERR_ERROR, "Unknown inflection code (%u)\n", code);
        return nullptr;
    }
    at_lt44 *made = nullptr;
    if (a == nullptr && (a = made = init_at_lt44(MRPH_DIC_APPLY_STATES, MRPH_DIC_APPLY_CELLS)) == nullptr)
        return nullptr;
    d_string *own = nullptr;
    if (scratch == nullptr && (scratch = own = init_d_string(MRPH_DIC_APPLY_SCRATCH)) == nullptr) {
        rm_at_lt44(made, 0);
        return nullptr;
    }
    // An extendable copy (an engine's, over md's alphabet) or a call's overlay of md's
    // alphabet stays: the forms go into it and the shared alphabet is never written by
    // readers of several threads.
    if (!keeps_forms_apart(a->alph, md->alph))
        install_alph(a, md->alph);
    const int ok = copy_template(a, code, md, on_transition) != 0 && fill_forms(a, code, word, md, scratch) != 0;
    free_d_string(own);
    if (!ok) {
        if (made != nullptr)
            rm_at_lt44(made, 0);
        else
            clear_at_lt44(a);
        return nullptr;
    }
    return a;
}

}  // namespace

at_lt44 *mcode_at_lt44_mrph_dic(at_lt44 *a, uint32_t code, const char *word, mrph_dic *md, d_string *scratch)
{
    return apply(a, code, word, md, scratch, [](uint32_t) { return 1; });
}

at_lt44 *mcode_at_lt44_and_weights_mrph_dic(at_lt44 *a, dl_tab *weights, uint32_t code, const char *word,
                                           mrph_dic *md, d_string *scratch)
{
    if (QV_FAILED(weights != nullptr) || QV_FAILED(md != nullptr))
        return nullptr;
    const uint32_t c = code == MRPH_DIC_NONE ? md->default_code : code;
    const bool weighted = md->has_weights != 0 && md->weighted != nullptr && md->weights != nullptr &&
                          md->code_weight_start != nullptr && c < md->n_codes;
    uint32_t next_weight = weighted ? md->code_weight_start[c] : 0;
    uint32_t t = 0;
    if (c < md->n_codes && dl_tab_adapt_size(weights, md->code_states[c] + 1) == 0)
        return nullptr;
    return apply(a, code, word, md, scratch, [&](uint32_t word_index) {
        int32_t value = 0;
        if (weighted && bit_at_bv(md->weighted, word_index) != 0)
            value = next_weight < md->n_weights ? static_cast<int32_t>(md->weights[next_weight++]) : 0;
        if (dl_tab_adapt_size(weights, t + 1) == 0 || set_at_dl_tab(weights, t, value) == nullptr)
            return 0;
        t++;
        return 1;
    });
}
