// wdic_sentence: sentence, word-list and lexicon readings automata chained with word
// separators, part-of-speech sets, reduction to boundary labels and transition development.
#include "qvmrph/wdic/wdic_sentence.h"

#include <atomic>
#include <cstring>
#include <string>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_expand.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/alph/alp_overlay.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"

namespace {

constexpr uint32_t SCRATCH_TEXT_ROOM = 200;   // scratch strings made here when no engine lends them
constexpr uint32_t SCRATCH_TABLE_ROOM = 100;

const char kSeparatorText[] = "##";
const char kEmptyWordText[] = "<E>";
const char kUnifyFailed[] = "The automaton's alphabet cannot be made one with the dictionary's\n";

bool usable_wdic(const wdic *w)
{
    if (w == nullptr || w->mrph_dic == nullptr || w->mrph_dic->alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The word dictionary has no compiled dictionary or no alphabet\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- scratch

// The objects one readings automaton is built with: lent by an engine, or made here and
// freed at the end of the call when there is none.
struct readings_scratch {
    mrph_engine *engine = nullptr;   // lender, or null: everything below is owned here
    d_string *text = nullptr;        // scratch string of the template instantiation
    d_string *variant = nullptr;     // case variant of a token, or the copy of a word
    at_lt44 *readings = nullptr;     // the readings of one token or word
    at_lt44 *second = nullptr;       // the readings merged into the first
    dl_tab *weights = nullptr;       // weighted forms: one weight per transition of readings
    dl_tab *second_weights = nullptr;
    dl_tab *merge = nullptr;         // the weighted merge's work table
    // The readings' alphabet: an extendable copy of the dictionary's (the same letters for
    // its strings), so the forms the readings add never write the shared alphabet. The
    // engine's copy when there is an engine, else one made for the call.
    alph_o *alph = nullptr;
    bool own_alph = false;           // made here: the last use given back at the end

    readings_scratch() = default;
    readings_scratch(const readings_scratch &) = delete;
    readings_scratch &operator=(const readings_scratch &) = delete;
    ~readings_scratch() { give_back(); }

    // Every object taken, the readings over a copy of source; false after the memory error
    // (what was taken goes back).
    bool take(mrph_engine *e, alph_o *source, bool weighted)
    {
        engine = e;
        if (e != nullptr) {
            alph = get_alph_cp_mrph_engine(e, source);
            if (alph == nullptr)
                return false;
        } else {
            alph = create_extandable_alph_o(source);
            if (alph == nullptr)
                return false;
            add_count_alph_o(alph);
            own_alph = true;
        }
        if (e != nullptr) {
            text = get_ds_mrph_engine(e);
            variant = get_ds_mrph_engine(e);
            readings = get_at_lt44_mrph_engine(e, alph);
            second = get_at_lt44_mrph_engine(e, alph);
            if (weighted) {
                weights = get_dl_mrph_engine(e);
                second_weights = get_dl_mrph_engine(e);
                merge = get_dl_mrph_engine(e);
            }
        } else {
            text = init_d_string(SCRATCH_TEXT_ROOM);
            variant = init_d_string(SCRATCH_TEXT_ROOM);
            readings = init_at_lt44(100, 1000);
            second = init_at_lt44(100, 1000);
            hold_alph(readings, alph);
            hold_alph(second, alph);
            if (weighted) {
                weights = init_dl_tab(SCRATCH_TABLE_ROOM);
                second_weights = init_dl_tab(SCRATCH_TABLE_ROOM);
                merge = init_dl_tab(SCRATCH_TABLE_ROOM);
            }
        }
        const bool ok = text != nullptr && variant != nullptr && readings != nullptr && second != nullptr &&
                        (!weighted || (weights != nullptr && second_weights != nullptr && merge != nullptr));
        if (!ok)
            give_back();
        return ok;
    }

    // The automata made here hold the readings' alphabet from the start, a use taken only
    // of an unowned one (as their release gives back).
    static void hold_alph(at_lt44 *a, alph_o *alph)
    {
        if (a == nullptr || alph == nullptr)
            return;
        a->alph = alph;
        if (alph->owner == 0)
            add_count_alph_o(alph);
    }

    void give_back()
    {
        if (engine != nullptr) {
            release_ds_mrph_engine(engine, text);
            release_ds_mrph_engine(engine, variant);
            release_at_lt44_mrph_engine(engine, readings);
            release_at_lt44_mrph_engine(engine, second);
            release_dl_mrph_engine(engine, weights);
            release_dl_mrph_engine(engine, second_weights);
            release_dl_mrph_engine(engine, merge);
            release_alph_cp_mrph_engine(engine, alph);
        } else {
            free_d_string(text);
            free_d_string(variant);
            free_at_lt44(readings);
            free_at_lt44(second);
            free_dl_tab(weights);
            free_dl_tab(second_weights);
            free_dl_tab(merge);
        }
        if (own_alph)
            rm_alph_o(alph, 0);   // a target holding the copy keeps its own use
        own_alph = false;
        alph = nullptr;
        engine = nullptr;
        text = variant = nullptr;
        readings = second = nullptr;
        weights = second_weights = merge = nullptr;
    }
};

void hold_alph_of(at_lt44 *a, alph_o *alph)
{
    readings_scratch::hold_alph(a, alph);
}

// A word the readings functions may change (they lower a first capital in place): a copy
// in the scratch's variant string, so callers' texts and alphabet strings stay as they are.
char *word_copy(readings_scratch &s, const char *word)
{
    if (strcpy_d_string(s.variant, word) == 0)
        return nullptr;
    return get_buff_d_string(s.variant);
}

// The readings of token t, or of a bare word, into s.readings (and s.weights when weighted).
// Null after an error.
const at_lt44 *token_readings(readings_scratch &s, token *t, wdic *w, bool weighted)
{
    if (t == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The sentence lacks a token record\n");
        return nullptr;
    }
    if (weighted)
        return token_to_at_lt44_with_weights_wdic(s.readings, s.weights, t, w, s.text, s.variant, s.second,
                                                  s.second_weights, s.merge,
                                                  s.engine != nullptr ? s.engine->general_pool : nullptr);
    return token_to_at_lt44_wdic(s.readings, t, w, s.text, s.variant, s.second);
}

const at_lt44 *word_readings(readings_scratch &s, const char *word, wdic *w, bool weighted)
{
    char *copy = word_copy(s, word);
    if (copy == nullptr)
        return nullptr;
    if (weighted)
        return word_to_at_lt44_with_weights_wdic(s.readings, s.weights, copy, w, s.text);
    return word_to_at_lt44_wdic(s.readings, copy, w, s.text);
}

// ---------------------------------------------------------------- chaining targets

// The unweighted target: an at_l44 edited directly.
struct at_l44_target {
    at_l44 *a;

    uint32_t states() const { return a->nb_states; }
    bool start()
    {
        clear_at_l44(a);
        return add_state_at_l44(a) != 0;
    }
    bool add_states(uint32_t n)
    {
        if (a->nb_states + n > a->capacity)
            adjust_to_size_at_l44(a, a->nb_states + n);
        for (uint32_t i = 0; i < n; i++)
            if (add_state_at_l44(a) == 0)
                return false;
        return true;
    }
    bool add_tr(uint32_t s, uint32_t label, uint32_t, uint32_t target)
    {
        return add_tr_at_l44_ordered(a, s, label, target) != nullptr;
    }
    void finish(alph_o *alph)
    {
        set_type_at_l44(a, a->nb_states - 1, FSO_FINAL);
        set_alph_o_at_l44(a, alph);
        a->props->tree = PROP_UNKNOWN;   // readings may share states: no longer known to be a tree
    }
};

// The weighted target: a two-band fso edited through its slots, band 1 the weight.
struct fso_target {
    fso *f;

    uint32_t states() const { return f->nb_states; }
    bool start()
    {
        f->slots.clear(f);
        return f->slots.addState(f) != QV_NONE;
    }
    bool add_states(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++)
            if (f->slots.addState(f) == QV_NONE)
                return false;
        return true;
    }
    bool add_tr(uint32_t s, uint32_t label, uint32_t weight, uint32_t target)
    {
        const uint32_t L[2] = {label, weight};
        f->slots.addTrans(f, s, L, target);
        return true;
    }
    void finish(alph_o *alph)
    {
        f->slots.setStateType(f, f->nb_states - 1, FSO_FINAL);
        if (f->slots.getAlph != nullptr && f->slots.setAlph != nullptr && alph != nullptr &&
            f->slots.getAlph(f, 0) != alph)
            f->slots.setAlph(f, 0, alph);
    }
};

// The one chaining step of every form: a separator from the target's last state to a new
// state b, then the readings with their state k at b + k (weights, when given, taken in
// transition order). False after an error.
template <class Target>
bool chain_readings(Target &target, const at_lt44 *r, const dl_tab *weights, uint32_t separator)
{
    if (r == nullptr)
        return false;
    const uint32_t m = r->nb_states;
    if (m == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", "A readings automaton without states cannot be chained\n");
        return false;
    }
    const uint32_t b = target.states();
    if (!target.add_states(m) || !target.add_tr(b - 1, separator, 0, b))
        return false;
    uint32_t t = 0;   // transition number, the index of its weight
    for (uint32_t k = 0; k < m; k++)
        for (uint32_t j = r->list_start[k]; r->cells[j] != AT_LT44_END; j += 2, t++) {
            const uint32_t to = r->cells[j + 1];
            if (to >= m) {
                QV_RAISE(QV_ERR_ERROR, "A readings automaton has a target %u past its %u states\n", to, m);
                return false;
            }
            const uint32_t weight = weights != nullptr ? static_cast<uint32_t>(get_at_dl_tab(weights, t)) : 0;
            if (!target.add_tr(b + k, r->cells[j], weight, b + to))
                return false;
        }
    return true;
}

// The chain of n steps, step i's readings from readings_of(i); the last state final.
template <class Target, class Readings>
bool build_chain(Target &target, uint32_t n, const mrph_dic *md, const readings_scratch &s, Readings &&readings_of)
{
    if (!target.start())
        return false;
    for (uint32_t i = 0; i < n; i++)
        if (!chain_readings(target, readings_of(i), s.weights, md->word_separator))
            return false;
    target.finish(s.alph);
    return true;
}

token *token_of(sent_info *si, uint32_t i) { return static_cast<token *>(get_at_dp_tab(si->tokens, i)); }

// The at_l44 under a one-band AT_L44 fso, or null after the error.
at_l44 *at_l44_of(fso *f)
{
    if (f == nullptr || f->type != FSO_AT_L44 || f->surface == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The automaton of type %u cannot receive an unweighted readings automaton\n",
                 f != nullptr ? f->type : 0u);
        return nullptr;
    }
    return static_cast<at_l44 *>(f->surface);
}

// A two-band fso for the weighted forms, or null after the error.
bool weighted_target_ok(fso *f)
{
    if (f == nullptr || f->slots.spaceDim == nullptr || f->slots.spaceDim(f) != 2 || f->slots.addTrans == nullptr ||
        f->slots.addState == nullptr || f->slots.clear == nullptr || f->slots.setStateType == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "A weighted readings automaton needs an editable automaton of two bands\n");
        return false;
    }
    return true;
}

void sync_counts(fso *f, const at_l44 *a)
{
    f->nb_states = a->nb_states;
    f->nb_transitions = a->nb_trans;
}

// Every word of a list of n NUL-terminated words, in order.
struct word_walk {
    const char *next;
    const char *take()
    {
        const char *word = next;
        next += std::strlen(word) + 1;
        return word;
    }
};

bool weighted_dictionary(const wdic *w) { return w->mrph_dic->has_weights != 0; }

// A new fso wrapping a new at_l44 of room WDIC_SENTENCE_FIRST_STATES, or null.
fso *new_at_l44_fso()
{
    at_l44 *a = init_at_l44(WDIC_SENTENCE_FIRST_STATES);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l44_to_fsobject(a);
    if (f == nullptr)
        free_at_l44(a);
    return f;
}

// The readings build writes into the at_l44 under f, or under a new automaton when f is null;
// a new one is released again when build fails (null).
template <typename Build> fso *build_into_at_l44_fso(fso *f, Build build)
{
    fso *target = f != nullptr ? f : new_at_l44_fso();
    at_l44 *a = target != nullptr ? at_l44_of(target) : nullptr;
    const at_l44 *done = a != nullptr ? build(a) : nullptr;
    if (a != nullptr)
        sync_counts(target, a);
    if (done == nullptr) {
        if (f == nullptr)
            rm_fsobject(target);
        return nullptr;
    }
    return target;
}

}   // namespace

// ---------------------------------------------------------------- sentences

at_l44 *sent_info_to_at_l44_wdic(at_l44 *a, sent_info *si, wdic *w, mrph_engine *e)
{
    if (QV_FAILED(a != nullptr && si != nullptr && e != nullptr) || !usable_wdic(w))
        return nullptr;
    readings_scratch s;
    if (!s.take(e, w->mrph_dic->alph, false))
        return nullptr;
    at_l44_target target{a};
    if (!build_chain(target, si->nb_words, w->mrph_dic, s,
                     [&](uint32_t i) { return token_readings(s, token_of(si, i), w, false); })) {
        clear_at_l44(a);
        return nullptr;
    }
    return a;
}

uint32_t sent_info_to_fso_weight_wdic(fso *f, sent_info *si, wdic *w, mrph_engine *e)
{
    if (QV_FAILED(si != nullptr && e != nullptr) || !usable_wdic(w) || !weighted_target_ok(f))
        return QV_NONE;
    readings_scratch s;
    if (!s.take(e, w->mrph_dic->alph, true))
        return QV_NONE;
    fso_target target{f};
    if (!build_chain(target, si->nb_words, w->mrph_dic, s,
                     [&](uint32_t i) { return token_readings(s, token_of(si, i), w, true); })) {
        f->slots.clear(f);
        return QV_NONE;
    }
    return si->nb_words;
}

fso *sent_info_to_fso_wdic(fso *f, sent_info *si, wdic *w, mrph_engine *e)
{
    if (!usable_wdic(w))
        return nullptr;
    if (weighted_dictionary(w))
        return sent_info_to_fso_weight_wdic(f, si, w, e) == QV_NONE ? nullptr : f;
    at_l44 *a = at_l44_of(f);
    if (a == nullptr)
        return nullptr;
    clear_at_l44(a);
    const at_l44 *done = sent_info_to_at_l44_wdic(a, si, w, e);
    sync_counts(f, a);
    return done != nullptr ? f : nullptr;
}

fso *create_fso_for_lookup_wdic(wdic *w, mrph_engine *e, alph_o *alph)
{
    if (!usable_wdic(w))
        return nullptr;
    mrph_dic *md = w->mrph_dic;
    alph_o *bands[2] = {alph != nullptr ? alph : md->alph, md->int_alph};
    const uint32_t n = weighted_dictionary(w) ? 2 : 1;
    alph_o *made = nullptr;   // an integer alphabet made for a dictionary built without one
    if (n == 2 && bands[1] == nullptr) {
        made = init_alph_o_from_type(ALPH_INT);
        if (made == nullptr)
            return nullptr;
        bands[1] = made;
    }
    fso *f = e != nullptr ? get_fso_mrph_engine(e, n, bands) : init_fso_from_model(n, bands, 1);
    if (made != nullptr && made->count == 0)
        rm_alph_o(made, 0);   // the automaton holds its own use, or none was made
    return f;
}

// ---------------------------------------------------------------- texts

// A tokenizer without a case-semantics table of its own does not classify its tokens: they
// get their class here, so that the readings try the case variants the dictionary's
// tokenizer prescribes. A digit word is a number, "/" a slash, any other word is upper,
// capitalised or lower by that table. A tokenizer with a table keeps the classes it gave,
// but for the tokens it left unknown.
void classify_tokens_wdic(sent_info *si, tokenizer_o *tk, const wdic *w)
{
    const bool own = tk->slots.caseSemantic != nullptr && tk->slots.caseSemantic(tk) != nullptr;
    const case_semantic *cs = own ? tk->slots.caseSemantic(tk) : nullptr;
    if (cs == nullptr && w->tokenizer != nullptr && w->tokenizer->slots.caseSemantic != nullptr)
        cs = w->tokenizer->slots.caseSemantic(w->tokenizer);
    for (uint32_t i = 0; i < si->nb_words; i++) {
        token *t = token_of(si, i);
        if (t == nullptr || (own && t->case_type != TOKEN_CASE_UNKNOWN))
            continue;
        const char *word = si_word(si, i);
        if (is_word_digit_wdic(word, w))
            t->case_type = CASE_STR_DIGIT;
        else if (std::strcmp(word, "/") == 0)
            t->case_type = CASE_STR_SLASH;
        else   // without any case rules no byte is a capital
            t->case_type = cs != nullptr ? get_case_str_case_semantic(word, cs) : CASE_STR_LOWER;
    }
}

namespace {

// A sentence record of the engine filled with the tokens of text, classified; or null.
sent_info *tokenized(mrph_engine *e, const char *text, tokenizer_o *tk, const wdic *w)
{
    sent_info *si = get_sent_info_mrph_engine(e, tk);
    if (si == nullptr)
        return nullptr;
    tokenize_to_sent_info(si, text, tk);
    classify_tokens_wdic(si, tk, w);
    return si;
}

bool usable_text(const char *text, tokenizer_o *tk)
{
    return !QV_FAILED(text != nullptr && tk != nullptr);
}

}   // namespace

at_l44 *sequence_to_at_l44_wdic(at_l44 *a, uint32_t *nb_tokens, const char *text, tokenizer_o *tk, wdic *w)
{
    if (!usable_text(text, tk) || !usable_wdic(w))
        return nullptr;
    mrph_engine *e = init_mrph_engine();
    if (e == nullptr)
        return nullptr;
    at_l44 *target = a != nullptr ? a : init_at_l44(WDIC_SENTENCE_FIRST_STATES);
    at_l44 *done = nullptr;
    sent_info *si = target != nullptr ? tokenized(e, text, tk, w) : nullptr;
    if (si != nullptr) {
        if (nb_tokens != nullptr)
            *nb_tokens = si->nb_words;
        clear_at_l44(target);
        done = sent_info_to_at_l44_wdic(target, si, w, e);
    }
    rm_mrph_engine(e, e->owner);
    if (done == nullptr && a == nullptr)
        free_at_l44(target);
    return done;
}

uint32_t sequence_to_fso_weight_wdic(fso *f, const char *text, tokenizer_o *tk, wdic *w)
{
    if (!usable_text(text, tk) || !usable_wdic(w))
        return QV_NONE;
    mrph_engine *e = init_mrph_engine();
    if (e == nullptr)
        return QV_NONE;
    sent_info *si = tokenized(e, text, tk, w);
    const uint32_t n = si != nullptr ? sent_info_to_fso_weight_wdic(f, si, w, e) : QV_NONE;
    rm_mrph_engine(e, e->owner);
    return n;
}

fso *sequence_to_fso_wdic(fso *f, uint32_t *nb_tokens, const char *text, tokenizer_o *tk, wdic *w)
{
    if (!usable_text(text, tk) || !usable_wdic(w))
        return nullptr;
    if (weighted_dictionary(w)) {
        fso *target = f != nullptr ? f : create_fso_for_lookup_wdic(w, nullptr, nullptr);
        if (target == nullptr)
            return nullptr;
        const uint32_t n = sequence_to_fso_weight_wdic(target, text, tk, w);
        if (n == QV_NONE) {
            if (f == nullptr)
                rm_fsobject(target);
            return nullptr;
        }
        if (nb_tokens != nullptr)
            *nb_tokens = n;
        return target;
    }
    return build_into_at_l44_fso(f, [&](at_l44 *a) { return sequence_to_at_l44_wdic(a, nb_tokens, text, tk, w); });
}

int display_sequence_to_fso_wdic(FILE *file, const char *text, tokenizer_o *tk, wdic *w)
{
    if (QV_FAILED(file != nullptr))
        return 0;
    fso *f = sequence_to_fso_wdic(nullptr, nullptr, text, tk, w);
    if (f == nullptr)
        return 0;
    display_fso(file, f, 1);
    rm_fsobject(f);
    return 1;
}

int display_sequence_to_fso_wdic_std(const char *text, tokenizer_o *tk, wdic *w)
{
    return display_sequence_to_fso_wdic(qv_diag_stream(QV_DIAG_OUTPUT), text, tk, w);
}

// ---------------------------------------------------------------- word lists

at_l44 *word_list_to_at_l44_wdic(at_l44 *a, const char *words, uint32_t n, wdic *w, d_string *scratch,
                                 at_lt44 *readings)
{
    if (QV_FAILED(words != nullptr || n == 0) || !usable_wdic(w))
        return nullptr;
    readings_scratch s;
    if (!s.take(nullptr, w->mrph_dic->alph, false))
        return nullptr;
    // Given objects serve instead of the ones just made (those stay for the word copy).
    d_string *own_text = s.text;
    at_lt44 *own_readings = s.readings;
    if (scratch != nullptr)
        s.text = scratch;
    if (readings != nullptr) {
        // The caller's automaton reads over the call's copy too, unless it holds a copy of
        // its own: its forms then never go into the shared alphabet.
        if (readings->alph == nullptr || get_object_type_alph_o(readings->alph) != ALPH_HASH_ALPH) {
            if (readings->alph != nullptr && readings->alph->owner == 0)
                rm_alph_o(readings->alph, 0);
            readings->alph = nullptr;
            hold_alph_of(readings, s.alph);
        }
        s.readings = readings;
    }
    at_l44 *target_a = a != nullptr ? a : init_at_l44(WDIC_SENTENCE_FIRST_STATES);
    bool ok = target_a != nullptr;
    if (ok) {
        at_l44_target target{target_a};
        word_walk walk{words};
        ok = build_chain(target, n, w->mrph_dic, s, [&](uint32_t) { return word_readings(s, walk.take(), w, false); });
        if (!ok)
            clear_at_l44(target_a);
    }
    s.text = own_text;
    s.readings = own_readings;
    if (!ok) {
        if (a == nullptr)
            free_at_l44(target_a);
        return nullptr;
    }
    return target_a;
}

fso *word_list_to_fso_weight_wdic(fso *f, const char *words, uint32_t n, wdic *w)
{
    if (QV_FAILED(words != nullptr || n == 0) || !usable_wdic(w) || !weighted_target_ok(f))
        return nullptr;
    readings_scratch s;
    if (!s.take(nullptr, w->mrph_dic->alph, true))
        return nullptr;
    fso_target target{f};
    word_walk walk{words};
    if (!build_chain(target, n, w->mrph_dic, s, [&](uint32_t) { return word_readings(s, walk.take(), w, true); })) {
        f->slots.clear(f);
        return nullptr;
    }
    return f;
}

fso *word_list_to_fso_wdic(fso *f, const char *words, uint32_t n, wdic *w)
{
    if (!usable_wdic(w))
        return nullptr;
    if (weighted_dictionary(w)) {
        fso *target = f != nullptr ? f : create_fso_for_lookup_wdic(w, nullptr, nullptr);
        if (target == nullptr)
            return nullptr;
        if (word_list_to_fso_weight_wdic(target, words, n, w) == nullptr) {
            if (f == nullptr)
                rm_fsobject(target);
            return nullptr;
        }
        return target;
    }
    return build_into_at_l44_fso(f, [&](at_l44 *a) { return word_list_to_at_l44_wdic(a, words, n, w, nullptr, nullptr); });
}

at_l44 *word_to_at_l44_wdic(const char *word, wdic *w)
{
    if (QV_FAILED(word != nullptr))
        return nullptr;
    return word_list_to_at_l44_wdic(nullptr, word, 1, w, nullptr, nullptr);
}

fso *word_to_fso_weight_wdic(fso *f, const char *word, wdic *w)
{
    if (QV_FAILED(word != nullptr))
        return nullptr;
    return word_list_to_fso_weight_wdic(f, word, 1, w);
}

int display_word_wdic(FILE *file, const char *word, wdic *w)
{
    if (QV_FAILED(file != nullptr && word != nullptr))
        return 0;
    fso *f = word_list_to_fso_wdic(nullptr, word, 1, w);
    if (f == nullptr)
        return 0;
    display_fso(file, f, 1);
    rm_fsobject(f);
    return 1;
}

int display_word_wdic_std(const char *word, wdic *w)
{
    return display_word_wdic(qv_diag_stream(QV_DIAG_OUTPUT), word, w);
}

// ---------------------------------------------------------------- lexicon

namespace {

// Each transition of lex's state i chains token i's readings; a state with transitions at
// or past the last token is refused before anything is built.
template <class Target>
bool chain_lexicon(Target &target, fso *lex, sent_info *si, wdic *w, readings_scratch &s, bool weighted)
{
    fso_trans_iterator it(lex);
    if (!it.ok())
        return false;
    for (uint32_t i = si->nb_words; i < lex->nb_states; i++)
        if (it.first(i) != nullptr) {
            QV_RAISE(QV_ERR_ERROR, "The lexicon automaton has transitions from state %u but the sentence has %u tokens\n",
                     i, si->nb_words);
            return false;
        }
    if (!target.start())
        return false;
    const mrph_dic *md = w->mrph_dic;
    for (uint32_t i = 0; i < lex->nb_states && i < si->nb_words; i++)
        for (void *t = it.first(i); t != nullptr; t = it.next())
            if (!chain_readings(target, token_readings(s, token_of(si, i), w, weighted), s.weights,
                                md->word_separator))
                return false;
    target.finish(s.alph);
    return true;
}

}   // namespace

fso *apply_on_lex_fso_wdic(fso *result, fso *lex, sent_info *si, wdic *w, mrph_engine *e)
{
    if (QV_FAILED(result != nullptr && lex != nullptr && si != nullptr && e != nullptr) || !usable_wdic(w))
        return nullptr;
    if (lex->slots.getTransX == nullptr || lex->slots.firstTransX == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The lexicon automaton of type %u cannot be walked\n", lex->type);
        return nullptr;
    }
    const bool weighted = weighted_dictionary(w);
    readings_scratch s;
    if (!s.take(e, w->mrph_dic->alph, weighted))
        return nullptr;
    if (weighted) {
        if (!weighted_target_ok(result))
            return nullptr;
        fso_target target{result};
        if (!chain_lexicon(target, lex, si, w, s, true)) {
            result->slots.clear(result);
            return nullptr;
        }
        return result;
    }
    at_l44 *a = at_l44_of(result);
    if (a == nullptr)
        return nullptr;
    at_l44_target target{a};
    const bool ok = chain_lexicon(target, lex, si, w, s, false);
    if (!ok)
        clear_at_l44(a);
    sync_counts(result, a);
    return ok ? result : nullptr;
}

// ---------------------------------------------------------------- part-of-speech sets

uint32_t sent_info_to_pps_set_wdic(dl_tab *starts, dl_tab *lists, sent_info *si, wdic *w)
{
    if (QV_FAILED(starts != nullptr && lists != nullptr && si != nullptr) || !usable_wdic(w))
        return QV_NONE;
    if (w->words == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The word dictionary has no word automaton\n");
        return QV_NONE;
    }
    const mrph_dic *md = w->mrph_dic;
    clear_dl_tab(starts);
    clear_dl_tab(lists);
    uint32_t end = 0;   // next free index of lists
    auto push = [&](uint32_t value) { return set_at_dl_tab(lists, end++, static_cast<int32_t>(value)) != nullptr; };
    for (uint32_t t = 0; t < si->nb_words; t++) {
        if (set_at_dl_tab(starts, t, static_cast<int32_t>(end)) == nullptr)
            return QV_NONE;
        const uint32_t found = isin_asword_det_fso(w->words, si_word(si, t));
        const uint32_t code = found == QV_NONE || found == 0 ? QV_NONE : found - 1;
        if (code != QV_NONE && code >= md->n_codes) {
            QV_RAISE(QV_ERR_ERROR, "The word %s has the code %u past the %u codes of its dictionary\n",
                     si_word(si, t), code, md->n_codes);
            return QV_NONE;
        }
        if (code == QV_NONE) {
            if (!push(QV_NONE) || !push(QV_END_OF_LIST))
                return QV_NONE;
            continue;
        }
        // Labels of the template's first state: (label, target) pairs up to the end marker.
        for (uint32_t j = md->code_trans_start[code]; j + 1 < md->n_trans && md->trans[j] != MRPH_DIC_END; j += 2)
            if (!push(md->trans[j]))
                return QV_NONE;
        if (!push(QV_END_OF_LIST))
            return QV_NONE;
    }
    return si->nb_words;
}

// ---------------------------------------------------------------- reduction

fso *reduce_morph_entry(fso *dst, fso *src, int in_place)
{
    if (QV_FAILED(src != nullptr))
        return nullptr;
    fso *f = src;
    if (in_place == 0) {
        f = dst != nullptr ? dst : init_fso_from_fso_model(src, 1);
        if (f == nullptr)
            return nullptr;
        cp_fso(f, src);   // src's alphabets, states, transitions and props
    }
    if (f->slots.getTransX == nullptr || f->slots.chgLabelX == nullptr || f->slots.props == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The automaton of type %u cannot be reduced in place\n", f->type);
        if (f != src && f != dst)
            rm_fsobject(f);
        return nullptr;
    }
    alph_o *alph = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    const uint32_t boundary = alph != nullptr ? inString_alph_o(alph, kSeparatorText, nullptr) : QV_NONE;
    props *p = f->slots.props(f);
    const uint32_t n = f->nb_states;
    // Marked: final, or left by a "##" transition. Labels into unmarked states become the
    // empty word.
    std::string marked(n, '\0');
    uint32_t highest = 0;   // the largest label, for a private empty word when none is declared
    {
        fso_trans_iterator it(f);
        if (!it.ok())
            return nullptr;
        for (uint32_t s = 0; s < n; s++) {
            if (f->slots.stateType(f, s) != 0)
                marked[s] = 1;
            for (void *t = it.first(s); t != nullptr; t = it.next()) {
                const uint32_t label = f->slots.labelX(f, t, 0);
                if (label == boundary)
                    marked[s] = 1;
                if (label > highest && label != QV_NONE)
                    highest = label;
            }
        }
    }
    // The empty word: the declared one, else "<E>" when the alphabet knows it, else a letter
    // no transition carries. The shared alphabet is never written to.
    uint32_t empty = p->epsilon[0];
    const bool declared = empty != QV_NONE;
    if (!declared) {
        empty = alph != nullptr ? inString_alph_o(alph, kEmptyWordText, nullptr) : QV_NONE;
        if (empty == QV_NONE)
            empty = highest + 1;
        p->epsilon[0] = empty;
    }
    p->epsilon_transitions = PROP_YES;
    {
        fso_trans_iterator it(f);
        if (!it.ok())
            return nullptr;
        for (uint32_t s = 0; s < n; s++)
            for (void *t = it.first(s); t != nullptr; t = it.next())
                if (marked[f->slots.arrStateX(f, t)] == 0)
                    f->slots.chgLabelX(f, t, 0, empty);
    }
    supp_epsi_simple_fsobject(f, nullptr);
    if (!declared)
        p->epsilon[0] = QV_NONE;   // a private letter is not left behind as the band's empty word
    return f;
}

// ---------------------------------------------------------------- development

int is_rec_dev_tfw(const char *, void *) { return 1; }

fso *get_fso_dev_tfw(fso *buffer, const char *label, fso *, void *record)
{
    auto *rec = static_cast<get_fso_engine_dev_tfw *>(record);
    if (QV_FAILED(buffer != nullptr && label != nullptr && rec != nullptr) || !usable_wdic(rec->wdic))
        return nullptr;
    wdic *w = rec->wdic;
    // The readings functions may lower a first capital: they get a copy, not the alphabet's text.
    std::string copy(label);
    if (word_to_at_lt44_wdic(rec->at, copy.data(), w, rec->text) == nullptr)
        return nullptr;
    if (buffer->type == FSO_AT_L44) {
        at_l44_target target{static_cast<at_l44 *>(buffer->surface)};
        const bool ok = target.start() && chain_readings(target, rec->at, nullptr, w->mrph_dic->word_separator);
        // The readings' alphabet: a call's overlay stays the call's, and a shared
        // dictionary's count is not written for a scratch automaton.
        if (ok)
            target.finish(rec->at != nullptr && rec->at->alph != nullptr ? rec->at->alph : w->mrph_dic->alph);
        sync_counts(buffer, target.a);
        return ok ? buffer : nullptr;
    }
    fso_target target{buffer};
    if (!target.start() || !chain_readings(target, rec->at, nullptr, w->mrph_dic->word_separator))
        return nullptr;
    target.finish(nullptr);
    return buffer;
}

fso *dev_transitions_fso_wdic_buff(fso *result, fso *f, wdic *w, get_fso_engine_dev_tfw *rec, fso *buffer)
{
    if (QV_FAILED(result != nullptr && f != nullptr && rec != nullptr && buffer != nullptr) || !usable_wdic(w))
        return nullptr;
    if (QV_FAILED(rec->at != nullptr))
        return nullptr;
    alph_o *dict = w->mrph_dic->alph;
    // A lattice over an overlay of the dictionary's alphabet already numbers the base's
    // letters alike: the forms the development adds go to that overlay, so a dictionary
    // shared by threads is never written. Any other lattice is made one with the dictionary.
    alph_o *own = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    const bool overlay = own != nullptr && own != dict && get_object_type_alph_o(own) == ALPH_OVERLAY &&
                         base_alp_overlay(own) == dict;
    alph_o *letters = overlay ? own : dict;
    if (!overlay && unify_alph_o_for_fso(f, dict, 0) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kUnifyFailed);
        return nullptr;
    }
    // The record's readings add their forms to the overlay for this call only; the record
    // is this thread's, and the caller keeps the overlay alive meanwhile (no use taken).
    alph_o *readings_alph = rec->at->alph;
    rec->at->alph = letters;
    fso *done = rtn_onelevel_fso_buff(result, f, is_rec_dev_tfw, get_fso_dev_tfw, buffer, rec);
    rec->at->alph = readings_alph;
    if (done == nullptr)
        return nullptr;
    // Every label of the result is a letter of that alphabet, whatever the result held before.
    if (result->slots.getAlph != nullptr && result->slots.setAlph != nullptr && result->slots.getAlph(result, 0) != letters)
        result->slots.setAlph(result, 0, letters);
    return result;
}

fso *dev_transitions_fso_wdic(fso *f, wdic *w)
{
    if (QV_FAILED(f != nullptr) || !usable_wdic(w))
        return nullptr;
    alph_o *alph = w->mrph_dic->alph;
    if (unify_alph_o_for_fso(f, alph, 0) == 0) {   // before the result takes f's alphabets
        QV_RAISE(QV_ERR_ERROR, "%s", kUnifyFailed);
        return nullptr;
    }
    // One use for the call, given back by hand: the record's release lowers the count again,
    // and rm_wdic at a count of 1 would free the caller's dictionary. A dictionary with an
    // owner is shared by threads: its count is never written (nor does the record count it).
    const bool counted = w->owner == 0;
    if (counted)
        take_shared_use(w->count);
    fso *result = init_fso_from_fso_model(f, 1);
    fso *buffer = init_fso_from_model(1, &alph, 1);
    get_fso_engine_dev_tfw *rec = init_get_fso_engine_dev_tfw(w);
    fso *done = nullptr;
    if (result != nullptr && buffer != nullptr && rec != nullptr)
        done = dev_transitions_fso_wdic_buff(result, f, w, rec, buffer);
    rm_get_fso_engine_dev_tfw(rec, 0);
    rm_fsobject(buffer);
    if (done == nullptr)
        rm_fsobject(result);
    if (counted)
        std::atomic_ref<int32_t>(w->count).fetch_sub(1, std::memory_order_acq_rel);
    return done;
}
