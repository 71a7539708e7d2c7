// Token and word automata from a word dictionary: the lookups of a token's case variants in
// the word automaton, the instantiation of the found codes' templates, and the fixed number,
// slash and separator paths. Nothing is allocated here: strings, automata and tables come
// from the caller.
#include "qvmrph/wdic/wdic_token.h"

#include <cctype>
#include <cstring>

#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_apply.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// Turns one token or bare word into a small automaton of its readings, in one of three ways: a
// fixed chain of labels, the template of a dictionary code, or the default reading. Dictionary
// lookups go through code_of, templates through reading, and numbers, slashes and separators
// through fixed_path. token_walk adds the case variants on top, merging several readings into one
// automaton, while token_old and word_readings stop at the first answer. Weighted and plain calls
// share this code, and a null weights table selects the plain form.
const char kCannotAdd[] = "Cannot add the form %s to the alphabet\n";

// The code of a listed text, or QV_NONE. Terminal values are codes + 1.
uint32_t code_of(const wdic *w, const char *text)
{
    // Without a words automaton every text counts as unlisted, so callers fall through to their
    // number, slash or default readings.
    if (w->words == nullptr)
        return QV_NONE;
    const uint32_t found = isin_asword_det_fso(w->words, text);
    // A value of 8 gives code 7. Zero carries no code and is treated as unlisted, which also keeps
    // the subtraction from wrapping.
    return found == QV_NONE || found == 0 ? QV_NONE : found - 1;
}

// One path of labels into a (emptied): state i -> i + 1 for each label, the second label
// doubled by parallel when given. Letters come from the automaton's alphabet (the mrph_dic's
// when it has none); a text it cannot add fails the call.
at_lt44 *fixed_path(at_lt44 *a, dl_tab *weights, wdic *w, const char *const *labels, uint32_t n,
                    const char *parallel)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(w != nullptr) || QV_FAILED(w->mrph_dic != nullptr))
        return nullptr;
    clear_at_lt44(a);
    if (a->alph == nullptr && w->mrph_dic->alph != nullptr) {
        // A use only of an unowned alphabet, the one the automaton's release gives back.
        a->alph = w->mrph_dic->alph;
        if (a->alph->owner == 0)
            add_count_alph_o(a->alph);
    }
    // Room for at most three labels plus the parallel one, which is stored at index n. A longer
    // path needs a larger array.
    uint32_t letters[4];
    // The loop runs one step past the labels to fetch the letter of parallel. Without a parallel,
    // letters[n] stays unset and is not read below.
    for (uint32_t i = 0; i <= n; i++) {
        const char *text = i < n ? labels[i] : parallel;
        if (text == nullptr)
            continue;
        // All letters are obtained before the first state is added, so a text that cannot be added
        // fails the call before any path is started.
        letters[i] = a->alph != nullptr ? inAddString_alph_o(a->alph, text) : QV_NONE;
        if (letters[i] == QV_NONE || letters[i] == AT_LT44_END) {
            QV_RAISE(QV_ERR_ERROR, kCannotAdd, text);
            return nullptr;
        }
    }
    if (adjust_to_size_at_lt44(a, n + 1) == 0)
        return nullptr;
    for (uint32_t i = 0; i < n; i++) {
        // add_tr_at_lt44 is given no source state, so the transition belongs to the state just
        // added. The two calls must stay in this order.
        if (add_state_at_lt44(a) == 0 || add_tr_at_lt44(a, letters[i], i + 1) == 0)
            return nullptr;
        // For "1999" the path is 0 -digit-> 1, 1 -num-> 2 and 1 -year-> 2, then 2 -1999-> 3, with
        // state 3 final. The parallel must be added now, before the next state is opened.
        if (i == 1 && parallel != nullptr && add_tr_at_lt44(a, letters[n], i + 1) == 0)
            return nullptr;
    }
    if (add_state_at_lt44(a) == 0)
        return nullptr;
    a->int_types[n] = FSO_FINAL;
    // The table is sized only once the path is complete, so that nb_transitions includes the
    // parallel label. Each entry is then set to 0.
    if (weights != nullptr) {
        if (dl_tab_adapt_size(weights, a->nb_transitions) == 0)
            return nullptr;
        for (uint32_t t = 0; t < a->nb_transitions; t++)
            set_at_dl_tab(weights, t, 0);
    }
    return a;
}

// A year is spelled as "num" with "year" beside it, so a pattern asking for either label matches.
// Other classes, such as "ord" for "21st", give a single middle label.
at_lt44 *digit_path(at_lt44 *a, dl_tab *weights, const char *text, wdic *w)
{
    const char *cls = number_class_wdic(text);
    const bool year = strcmp(cls, "year") == 0;
    const char *labels[] = {"digit", year ? "num" : cls, text};
    return fixed_path(a, weights, w, labels, 3, year ? "year" : nullptr);
}

at_lt44 *slash_path(at_lt44 *a, dl_tab *weights, const char *text, wdic *w)
{
    const char *labels[] = {"slash", text};
    return fixed_path(a, weights, w, labels, 2, nullptr);
}

at_lt44 *separator_path(at_lt44 *a, dl_tab *weights, const char *text, wdic *w)
{
    const char *labels[] = {"sep", text};
    return fixed_path(a, weights, w, labels, 2, nullptr);
}

// The reading of code over text, weighted when weights is given.
at_lt44 *reading(at_lt44 *a, dl_tab *weights, uint32_t code, const char *text, wdic *w, d_string *scratch)
{
    if (QV_FAILED(w != nullptr) || QV_FAILED(w->mrph_dic != nullptr))
        return nullptr;
    return weights != nullptr ? mcode_at_lt44_and_weights_mrph_dic(a, weights, code, text, w->mrph_dic, scratch)
                              : mcode_at_lt44_mrph_dic(a, code, text, w->mrph_dic, scratch);
}

// The case-variant walk over one token and its weighted counterpart (weights null: plain).
struct token_walk {
    // Receives the group's first reading directly; later ones are merged into it.
    at_lt44 *a;
    dl_tab *weights;
    wdic *w;
    d_string *text;
    // Rewritten for each case direction tried, so it holds the text of the latest attempt.
    d_string *variant;
    at_lt44 *second;
    // Null together with weights in a plain walk, which makes reading() choose the unweighted
    // template for second as well.
    dl_tab *second_weights;
    dl_tab *scratch_weights;
    void *engine;

    // Adds the reading of code over word: into a when it is the group's first, else through
    // second merged into a. 1, or 0 after an error.
    int add(bool first, uint32_t code, const char *word)
    {
        // The first flag must be true only while a holds no reading yet, because this branch
        // builds straight into a instead of merging.
        if (first)
            return reading(a, weights, code, word, w, text) != nullptr;
        if (reading(second, second_weights, code, word, w, text) == nullptr)
            return 0;
        return weights != nullptr
                   ? union_add_simple_with_weights_at_lt44(a, weights, second, second_weights, scratch_weights)
                   : union_add_simple_at_lt44(a, second);
    }

    bool holds_pn() const
    {
        // The lookup does not add "PN" to the alphabet. If the alphabet lacks it, no transition of
        // a can carry it and the answer is false.
        const uint32_t pn = a->alph != nullptr ? inString_alph_o(a->alph, "PN", engine) : QV_NONE;
        return pn != QV_NONE && first_trans_let_at_lt44(a, 0, pn) != nullptr;
    }

    at_lt44 *run(const token *t)
    {
        if (QV_FAILED(a != nullptr) || QV_FAILED(t != nullptr) || QV_FAILED(w != nullptr) ||
            QV_FAILED(w->mrph_dic != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(variant != nullptr) ||
            QV_FAILED(second != nullptr))
            return nullptr;
        const char *word = t->text != nullptr ? get_buff_d_string(t->text) : "";
        // These three kinds return before any dictionary lookup, so a listed number still gets its
        // fixed path here, whereas token_old tries the dictionary first.
        switch (t->case_type) {
        case CASE_STR_DIGIT: return digit_path(a, weights, word, w);
        case CASE_STR_SLASH: return slash_path(a, weights, word, w);
        case 5: return separator_path(a, weights, word, w);
        default: break;
        }
        clear_at_lt44(a);
        const case_semantic *cs = nullptr;
        // Without a tokenizer or case semantics the direction list stays null, the loop is skipped
        // and the token ends at the default reading, or first at the dash rule in a weighted walk.
        if (w->tokenizer != nullptr && w->tokenizer->slots.caseSemantic != nullptr)
            cs = w->tokenizer->slots.caseSemantic(w->tokenizer);
        const int32_t *list = cs != nullptr ? get_case_directions_case_semantic(cs, t->case_type, t->word_start != 0)
                                            : nullptr;
        // The bound must come from the same table the list was taken from, chosen by word_start,
        // so that a list without its end mark still stops at the end of that table.
        const int32_t *end = nullptr;
        if (list != nullptr)
            end = t->word_start != 0 ? cs->other_data + cs->other_size : cs->first_data + cs->first_size;
        const uint32_t pn_code = w->mrph_dic->pn_code;
        // found means a already holds a reading; opens is true until the current group has handled
        // its first direction.
        bool found = false, opens = true;
        for (const int32_t *p = list; p != nullptr && p < end && *p != CASE_STR_END_SEQUENCE; p++) {
            // Groups are fallbacks for one another: the first group with a reading ends the walk.
            // Within a group all successes are kept, so if "Apple" and "apple" are both listed and
            // both tried, the second is merged into the first.
            if (*p == CASE_STR_END_SUBSEQUENCE) {
                if (found)
                    return a;
                opens = true;
                continue;
            }
            if (*p == CASE_STR_PN && (opens || found)) {
                // Opening its group, the proper-noun reading is made over the token's own text;
                // after a success, over the variant that succeeded.
                if (pn_code != MRPH_DIC_NONE && !(found && holds_pn())) {
                    // Reached only when the dictionary has a proper-noun code and a does not
                    // already start with "PN", which avoids giving the token that reading twice.
                    if (add(!found, pn_code, opens ? word : get_buff_d_string(variant)) == 0)
                        return nullptr;
                    // A proper-noun reading counts as a success, so later readings are merged and
                    // the following groups are not tried.
                    found = true;
                }
                opens = false;
                continue;
            }
            opens = false;
            // Each variant is derived from the token's own text, not from the previous variant, so
            // the outcome of one direction does not affect the next.
            if (change_type_accentuated_char(variant, *p, word, t->case_type, cs->table) == 0)
                return nullptr;
            const uint32_t code = code_of(w, get_buff_d_string(variant));
            // An unlisted variant is not an error; the walk goes on to the next direction.
            if (code == QV_NONE)
                continue;
            if (add(!found, code, get_buff_d_string(variant)) == 0)
                return nullptr;
            found = true;
        }
        if (found)
            return a;   // a list cut short of its closing 8
        // Weighted walks only. For an unlisted "well-known" the code of "known" is looked up and
        // instantiated over the whole text; a plain walk goes straight to the default reading.
        if (weights != nullptr && t->dash_glued != 0) {
            const char *dash = strrchr(word, '-');
            const uint32_t code = dash != nullptr ? code_of(w, dash + 1) : QV_NONE;
            if (code != QV_NONE)
                return reading(a, weights, code, word, w, text);
        }
        return reading(a, weights, MRPH_DIC_NONE, word, w, text);
    }
};

at_lt44 *token_old(at_lt44 *a, dl_tab *weights, const token *t, wdic *w, d_string *text)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(t != nullptr) || QV_FAILED(w != nullptr))
        return nullptr;
    const char *word = t->text != nullptr ? get_buff_d_string(t->text) : "";
    // The dictionary comes first, so a listed number or "/" gets its own code's template, and the
    // fixed paths serve only unlisted texts.
    const uint32_t code = code_of(w, word);
    if (code != QV_NONE)
        return reading(a, weights, code, word, w, text);
    if (is_word_digit_wdic(word, w))
        return digit_path(a, weights, word, w);
    if (strcmp(word, "/") == 0)
        return slash_path(a, weights, word, w);
    return reading(a, weights, MRPH_DIC_NONE, word, w, text);
}

at_lt44 *word_readings(at_lt44 *a, dl_tab *weights, char *word, wdic *w, d_string *text)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(word != nullptr) || QV_FAILED(w != nullptr))
        return nullptr;
    uint32_t code = code_of(w, word);
    if (code != QV_NONE)
        return reading(a, weights, code, word, w, text);
    // The cast matters because isupper and tolower are undefined for negative char values, which
    // bytes above 127 can have.
    const unsigned char first = static_cast<unsigned char>(word[0]);
    // Every way through this branch returns, so the number and slash tests below see only words
    // that do not open with a capital.
    if (isupper(first)) {
        // The caller's buffer is edited in place: for "House" with only "house" listed, the
        // reading is made over "house" and the buffer stays that way.
        word[0] = static_cast<char>(tolower(first));
        code = code_of(w, word);
        if (code != QV_NONE)
            return reading(a, weights, code, word, w, text);   // the word keeps its lowered letter
        word[0] = static_cast<char>(first);
        return reading(a, weights, MRPH_DIC_NONE, word, w, text);
    }
    if (is_word_digit_wdic(word, w))
        return digit_path(a, weights, word, w);
    if (strcmp(word, "/") == 0)
        return slash_path(a, weights, word, w);
    return reading(a, weights, MRPH_DIC_NONE, word, w, text);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

const char *number_class_wdic(const char *text)
{
    if (text == nullptr)
        return "inc";
    const size_t n = strlen(text);
    // Three bytes are the least that leave something before the suffix, as in "1st". Only the
    // ending is compared, so what comes before it need not be a digit.
    if (n >= 3) {
        const char *tail = text + n - 2;
        if (strcmp(tail, "st") == 0 || strcmp(tail, "nd") == 0 || strcmp(tail, "rd") == 0 || strcmp(tail, "th") == 0)
            return "ord";
    }
    // Matches the shapes "90's", "'90s" and "90s". The tens character itself is not checked. The
    // length tests come first, so the indexes stay inside the text.
    if ((n == 4 && ((text[1] == '0' && text[2] == '\'' && text[3] == 's') ||
                    (text[0] == '\'' && text[2] == '0' && text[3] == 's'))) ||
        (n == 3 && text[1] == '0' && text[2] == 's'))
        return "decade";
    // Must precede the loop: with no bytes to read, digits would stay true and value 0, and an
    // empty text would be classed as a year.
    if (n == 0)
        return "inc";
    bool digits = true, digits_commas = true;
    uint32_t value = 0;
    for (size_t i = 0; i < n; i++) {
        if (!is_digit(text[i])) {
            digits = false;
            if (text[i] != ',')
                digits_commas = false;
        } else if (value <= 3000) {
            // Growth stops once the value passes 3000, so it never exceeds 30009 and a very long
            // digit string cannot overflow it.
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        }
    }
    // "1999" and "3000" are years; "3001" and "1,999" are "num", and "3.5" is "inc" because of the
    // point.
    if (digits && value <= 3000)
        return "year";
    return digits_commas ? "num" : "inc";
}

int is_word_digit_wdic(const char *word, const wdic *)
{
    if (word == nullptr)
        return 0;
    // word[1] is read only after an apostrophe in word[0], so at worst it is the terminating NUL.
    return is_digit(word[0]) || (word[0] == '\'' && is_digit(word[1])) ? 1 : 0;
}

uint32_t default_code_for_case_wdic()
{
    return WDIC_DEFAULT_CODE;
}

at_lt44 *digit_at_lt44_wdic(at_lt44 *a, const char *text, wdic *w, d_string *)
{
    // A null text has to be stopped here: number_class_wdic would answer "inc" for it, and
    // fixed_path would skip the null label and leave its letter unset.
    return QV_FAILED(text != nullptr) ? nullptr : digit_path(a, nullptr, text, w);
}

at_lt44 *slash_at_lt44_wdic(at_lt44 *a, const char *text, wdic *w, d_string *)
{
    return QV_FAILED(text != nullptr) ? nullptr : slash_path(a, nullptr, text, w);
}

at_lt44 *separator_at_lt44_wdic(at_lt44 *a, const char *text, wdic *w, d_string *)
{
    return QV_FAILED(text != nullptr) ? nullptr : separator_path(a, nullptr, text, w);
}

at_lt44 *token_to_at_lt44_wdic(at_lt44 *a, const token *t, wdic *w, d_string *text, d_string *variant,
                               at_lt44 *second)
{
    // The initialisers follow the field order of token_walk, so the nulls stand for weights,
    // second_weights, scratch_weights and engine. Reordering the fields means changing both
    // callers.
    token_walk walk{a, nullptr, w, text, variant, second, nullptr, nullptr, nullptr};
    return walk.run(t);
}

at_lt44 *token_to_at_lt44_with_weights_wdic(at_lt44 *a, dl_tab *weights, const token *t, wdic *w, d_string *text,
                                            d_string *variant, at_lt44 *second, dl_tab *second_weights,
                                            dl_tab *scratch_weights, void *engine)
{
    // A null weights table would otherwise quietly select the plain walk. The remaining pointers
    // are checked in run.
    if (QV_FAILED(weights != nullptr) || QV_FAILED(second_weights != nullptr) || QV_FAILED(scratch_weights != nullptr))
        return nullptr;
    token_walk walk{a, weights, w, text, variant, second, second_weights, scratch_weights, engine};
    return walk.run(t);
}

at_lt44 *token_to_at_lt44_wdic_old(at_lt44 *a, const token *t, wdic *w, d_string *text)
{
    return token_old(a, nullptr, t, w, text);
}

at_lt44 *token_to_at_lt44_with_weights_wdic_old(at_lt44 *a, dl_tab *weights, const token *t, wdic *w,
                                                d_string *text)
{
    // Refused here because token_old takes a null table as a request for the unweighted reading.
    return QV_FAILED(weights != nullptr) ? nullptr : token_old(a, weights, t, w, text);
}

at_lt44 *word_to_at_lt44_wdic(at_lt44 *a, char *word, wdic *w, d_string *text)
{
    return word_readings(a, nullptr, word, w, text);
}

at_lt44 *word_to_at_lt44_with_weights_wdic(at_lt44 *a, dl_tab *weights, char *word, wdic *w, d_string *text)
{
    return QV_FAILED(weights != nullptr) ? nullptr : word_readings(a, weights, word, w, text);
}
