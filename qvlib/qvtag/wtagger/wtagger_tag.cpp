// wtagger_tag: the tagging pipeline of the word tagger and its text forms. Every automaton a
// call builds is borrowed from the caller's tag engine; the sentence lattice's letters go to
// this thread's overlay of the lexicon alphabet, and the tag lattices use the engine's
// extendable copy of it, so the shared tagger is never written.
#include "qvtag/wtagger/wtagger_tag.h"

#include <cstring>

#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_weighted.h"
#include "qvfs/algo/fso_weights.h"
#include "qvfs/alph/alp_overlay.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/sent_info_tags.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/bup_rtn/bup_rtn.h"
#include "qvtag/bup_rtn/bup_rtn_apply.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/tag_result.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

int32_t string_to_english_tag(const char *tag)
{
    if (tag == nullptr)
        return ENGLISH_TAG_OTHER;
    if (strcmp(tag, "V") == 0)
        return ENGLISH_TAG_V;
    if (strcmp(tag, "V3s") == 0)
        return ENGLISH_TAG_V3S;
    if (strcmp(tag, "N") == 0)
        return ENGLISH_TAG_N;
    if (strcmp(tag, "Npl") == 0)
        return ENGLISH_TAG_NPL;
    if (strcmp(tag, "Pro") == 0)
        return ENGLISH_TAG_PRO;
    return ENGLISH_TAG_OTHER;
}

namespace {

// This thread's overlay, integer alphabet and unweighted lexical lattice. The tag engine
// has no place for them and a tagging call runs on one thread from start to end, so one set
// per thread serves every engine the thread uses; the engines' pooled lattices hold their
// own uses of the alphabets.
struct thread_alphabets {
    alph_o *overlay = nullptr;
    alph_o *ints = nullptr;
    fso *lexical = nullptr;   // an AT_L44, as the unweighted readings need; emptied after each call
    fso *flat = nullptr;      // the sentence path over the overlay; emptied after each call
    fso *weighted_flat = nullptr;   // the same over (overlay, integers), for a word grammar
    ~thread_alphabets()
    {
        rm_fsobject(weighted_flat);
        rm_fsobject(flat);
        rm_fsobject(lexical);
        rm_alph_o(overlay, 0);
        rm_alph_o(ints, 0);
    }
    bool ready()
    {
        if (overlay == nullptr && (overlay = init_alp_overlay_alph_o(nullptr)) != nullptr)
            add_count_alph_o(overlay);
        if (ints == nullptr && (ints = new_alp_int_alph_o(ALP_INT_PLAIN)) != nullptr)
            add_count_alph_o(ints);
        if (lexical == nullptr) {
            at_l44 *a = init_at_l44(WDIC_SENTENCE_FIRST_STATES);
            lexical = a != nullptr ? at_l44_to_fsobject(a) : nullptr;
            if (lexical != nullptr)
                lexical->count++;
        }
        if (flat == nullptr && overlay != nullptr && (flat = init_fso_from_model(1, &overlay, 1)) != nullptr)
            flat->count++;
        alph_o *bands[2] = {overlay, ints};
        if (weighted_flat == nullptr && overlay != nullptr && ints != nullptr &&
            (weighted_flat = init_fso_from_model(2, bands, 1)) != nullptr)
            weighted_flat->count++;
        return overlay != nullptr && ints != nullptr && lexical != nullptr && flat != nullptr &&
               weighted_flat != nullptr;
    }
};
thread_local thread_alphabets this_thread;

// The overlay laid over base for one call, and left over nothing at its end so that no
// letter or pointer of the call outlives it.
class call_overlay {
public:
    explicit call_overlay(alph_o *base)
    {
        // Borrowed: the tagger keeps its alphabet alive for the call, and its use count is
        // read by every thread.
        if (this_thread.ready() && borrow_base_alp_overlay(this_thread.overlay, base) == 1)
            overlay_ = this_thread.overlay;
    }
    ~call_overlay()
    {
        if (overlay_ != nullptr)
            rebase_alp_overlay(overlay_, nullptr);
    }
    call_overlay(const call_overlay &) = delete;
    call_overlay &operator=(const call_overlay &) = delete;
    alph_o *get() const { return overlay_; }

private:
    alph_o *overlay_ = nullptr;
};

alph_o *band_alph(fso *f, uint32_t b)
{
    return f != nullptr && f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
}

bool usable(const wtagger *t, const tag_engine *e)
{
    if (QV_FAILED(t != nullptr && t->dictionary != nullptr && t->dictionary->mrph_dic != nullptr &&
                  t->model != nullptr) ||
        QV_FAILED(e != nullptr && e->mrph_engine != nullptr))
        return false;
    if (band_alph(t->model, 0) == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The tag model has no letters");
        return false;
    }
    return true;
}

// Automata borrowed from the engine's pools for one call, all given back when it goes.
struct call_lattices {
    tag_engine *engine;
    fso *flat = nullptr;       // the sentence path (this thread's)
    fso *grammar_input = nullptr;   // the two-band sentence path (this thread's)
    bup_rtn *network = nullptr;   // the grammar's network (with a grammar)
    fso *lexical = nullptr;    // tag alternatives and weights
    fso *applied = nullptr;    // the model's weights over them
    fso *best = nullptr;       // the best path
    lset *set = nullptr;       // the model application's state set

    explicit call_lattices(tag_engine *e) : engine(e) {}
    call_lattices(const call_lattices &) = delete;
    call_lattices &operator=(const call_lattices &) = delete;
    ~call_lattices()
    {
        mrph_engine *m = engine->mrph_engine;
        if (flat != nullptr)
            flat->slots.clear(flat);
        if (grammar_input != nullptr)
            grammar_input->slots.clear(grammar_input);
        if (network != nullptr) {
            // The network stays the engine's, which another thread may use next: it keeps no
            // use of this thread's overlay.
            if (network->main != nullptr) {
                network->main->slots.setAlph(network->main, 0, nullptr);
                network->main->slots.setAlph(network->main, 1, nullptr);
            }
            release_rfso_bup_rtn_engine(engine->bup_rtn_engine, network);
        }
        if (lexical == this_thread.lexical) {
            // Emptied and over no alphabet, so that it holds nothing of the engine's.
            lexical->slots.clear(lexical);
            lexical->slots.setAlph(lexical, 0, nullptr);
        } else {
            release_fso_mrph_engine(m, lexical);
        }
        release_fso_mrph_engine(m, applied);
        release_fso_mrph_engine(m, best);
        release_lset_mrph_engine(m, set);
    }
};

// A path of the words of si over letters (band 1 the weight 0), its last state final.
bool two_band_path(fso *f, const sent_info *si, alph_o *letters)
{
    f->slots.clear(f);
    uint32_t s = f->slots.addState(f);
    if (s == QV_NONE)
        return false;
    for (uint32_t i = 0; i < si->nb_words; i++) {
        const uint32_t L[2] = {inAddString_alph_o(letters, si_word(si, i)), 0};
        if (L[0] == QV_NONE)
            return false;
        const uint32_t next = f->slots.addState(f);
        if (next == QV_NONE)
            return false;
        f->slots.addTrans(f, s, L, next);
        s = next;
    }
    f->slots.setStateType(f, s, FSO_FINAL);
    return true;
}

// The sentence lattice: the grammar's network main lattice, or a flat path of the words.
fso *sentence_lattice(call_lattices &c, sent_info *si, wtagger *t, alph_o *overlay)
{
    alph_o *ints = this_thread.ints;
    if (t->grammar != nullptr) {
        if (QV_FAILED(c.engine->bup_rtn_engine != nullptr))
            return nullptr;
        alph_o *bands[2] = {overlay, ints};
        c.network = get_rfso_bup_rtn_engine(c.engine->bup_rtn_engine, 2, bands);
        if (c.network == nullptr || c.network->main == nullptr)
            return nullptr;
        fso *main = c.network->main;
        // A network first made by another caller may stand over other letters.
        if (band_alph(main, 0) != overlay)
            main->slots.setAlph(main, 0, overlay);
        // The sentence path over this thread's letters (band 1 weights 0), so that the
        // network copies no alphabet of the shared grammar.
        c.grammar_input = this_thread.weighted_flat;
        if (!two_band_path(c.grammar_input, si, overlay) ||
            apply_botup_gram_word_buff(c.network, c.grammar_input, t->grammar, c.engine) == 0)
            return nullptr;
        // The dictionary reads a lattice as a chain over the tokens (state i, token i): a
        // unit's path runs through states of its own, which it cannot read. Such a sentence
        // is read word by word, as without a grammar, rather than refused.
        if (c.network->main->nb_states <= si->nb_words + 1)
            return c.network->main;
    }
    c.flat = this_thread.flat;
    if (to_flat_fso_sent_info(c.flat, si) == 0)
        return nullptr;
    return c.flat;
}

// The best tag path of si into c.best; false after an error.
bool best_path(call_lattices &c, sent_info *si, wtagger *t, alph_o *overlay)
{
    mrph_engine *m = c.engine->mrph_engine;
    fso *lattice = sentence_lattice(c, si, t, overlay);
    if (lattice == nullptr)
        return false;
    // The lexical lattice: a weighted one from the engine over its copy of the lexicon
    // alphabet (the one the readings take) and this thread's integers, an unweighted one in
    // this thread's AT_L44. Neither pool key is a shared alphabet, so the pools stay one
    // automaton per shape however many calls run.
    if (t->dictionary->mrph_dic->has_weights != 0) {
        alph_o *copy = get_alph_cp_mrph_engine(m, t->dictionary->mrph_dic->alph);
        if (copy == nullptr)
            return false;
        alph_o *weighted[2] = {copy, this_thread.ints};
        c.lexical = get_fso_mrph_engine(m, 2, weighted);
        release_alph_cp_mrph_engine(m, copy);   // the readings take this copy again
    } else {
        c.lexical = this_thread.lexical;
    }
    if (c.lexical == nullptr || apply_on_lex_fso_wdic(c.lexical, lattice, si, t->dictionary, m) == nullptr)
        return false;
    alph_o *bands[2] = {band_alph(c.lexical, 0), this_thread.ints};
    c.applied = get_fso_mrph_engine(m, 2, bands);
    c.best = get_fso_mrph_engine(m, 2, bands);
    c.set = get_lset_mrph_engine(m);
    if (c.applied == nullptr || c.best == nullptr || c.set == nullptr)
        return false;
    apply_weighted_aut_to_aut_buff(c.applied, c.lexical, t->model, c.set);
    return best_signed_weight_acyclic_fso_buff(c.best, c.applied, 1, 1) != static_cast<int32_t>(QV_NONE);
}

// The best path's tags into the tag list: the word separator starts the next word, every
// other letter is a tag of the current one. The walk is bounded by the path's states.
bool project_results(sent_info_tags *tags, fso *best, uint32_t separator)
{
    clear_sent_info_tags(tags);
    set_alph_sent_info_tags(tags, band_alph(best, 0));
    if (best->nb_states == 0)
        return true;
    fso_trans_iterator it(best);
    if (!it.ok())
        return false;
    uint32_t L[2] = {0, 0};
    uint32_t state = 0, word = 0;
    bool started = false;
    for (uint32_t steps = 0; steps <= best->nb_states && best->slots.stateType(best, state) == 0; steps++) {
        void *tr = it.first(state);
        if (tr == nullptr)
            break;
        best->slots.labelsX(best, L, tr);
        if (L[0] == separator) {
            if (started)
                word++;
            started = true;
            if (emit_word_sep_sent_info_tags(tags, word) == 0)
                return false;
        } else if (started && emit_elt_sent_info_tags(tags, word, L[0]) == 0) {
            return false;
        }
        state = best->slots.arrStateX(best, tr);
    }
    return true;
}

}  // namespace

int tag_sent_info_wtagger(sent_info *si, sent_info_tags *tags, wtagger *t, tag_engine *e)
{
    if (QV_FAILED(si != nullptr && tags != nullptr) || !usable(t, e))
        return 0;
    if (si->nb_words == 0)
        return 1;
    call_overlay overlay(band_alph(t->model, 0));
    if (overlay.get() == nullptr)
        return 0;
    call_lattices c(e);
    if (!best_path(c, si, t, overlay.get()) ||
        !project_results(tags, c.best, t->dictionary->mrph_dic->word_separator)) {
        clear_sent_info_tags(tags);
        return 0;
    }
    return 1;
}

namespace {

// text cut into si and tagged into tags (only cleared with clear_only); the word count.
uint32_t tag_text(sent_info *si, sent_info_tags *tags, const char *text, wtagger *t, tag_engine *e, bool clear_only)
{
    tokenizer_o *tk = get_tokenizer_o_wtagger(t);
    if (QV_FAILED(tk != nullptr))
        return 0;
    const uint32_t n = tokenize_to_sent_info(si, text, tk);
    classify_tokens_wdic(si, tk, t->dictionary);
    if (clear_only) {
        clear_sent_info_tags(tags);
        // The engine's copy, never the shared alphabet: its use count is not ours to touch.
        alph_o *copy = get_alph_cp_mrph_engine(e->mrph_engine, t->dictionary->mrph_dic->alph);
        set_alph_sent_info_tags(tags, copy);
        release_alph_cp_mrph_engine(e->mrph_engine, copy);
        return n;
    }
    if (n > 0 && tag_sent_info_wtagger(si, tags, t, e) == 0)
        return 0;
    return n;
}

// Whether tk finds a word in text, without touching any sentence.
bool has_words(const char *text, tokenizer_o *tk)
{
    if (tk->slots.getToken == nullptr || tk->slots.first_token == nullptr)
        return true;   // cannot tell: let the sentence say
    token *probe = tk->slots.getToken(tk);
    if (probe == nullptr)
        return false;
    const bool found = tk->slots.first_token(tk, probe, text) != nullptr;
    if (tk->slots.rmToken != nullptr)
        tk->slots.rmToken(tk, probe, 0);
    else
        rm_token(probe, 0);
    return found;
}

}  // namespace

uint32_t tag_string_wtagger(tag_result *r, const char *text, wtagger *t, tag_engine *e)
{
    if (QV_FAILED(r != nullptr && text != nullptr) || !usable(t, e))
        return 0;
    tokenizer_o *tk = get_tokenizer_o_wtagger(t);
    if (QV_FAILED(tk != nullptr))
        return 0;
    // A text without words leaves the result as the last tagging left it.
    if (!has_words(text, tk))
        return 0;
    const uint32_t n = tokenize_to_sent_info(r->sentence, text, tk);
    if (n == 0)
        return 0;
    classify_tokens_wdic(r->sentence, tk, t->dictionary);
    if (tag_sent_info_wtagger(r->sentence, r->tags, t, e) == 0 ||
        update_string_tags_sent_info_tags(r->tags, r->sentence, 0) == 0)
        return 0;
    r->english_done = 0;
    return n;
}

uint32_t tag_str_wtagger(sent_info *si, sent_info_tags *tags, const char *text, wtagger *t, tag_engine *e,
                         int clear_only)
{
    if (QV_FAILED(si != nullptr && tags != nullptr && text != nullptr) || !usable(t, e))
        return 0;
    return tag_text(si, tags, text, t, e, clear_only != 0);
}

uint32_t tag_simple_wtagger(dl_tab *positions, d_string *first, d_string *second, const char *text, wtagger *t,
                            tag_engine *e)
{
    if (QV_FAILED(positions != nullptr && first != nullptr && second != nullptr && text != nullptr) || !usable(t, e))
        return 0;
    tokenizer_o *tk = get_tokenizer_o_wtagger(t);
    if (QV_FAILED(tk != nullptr))
        return 0;
    mrph_engine *m = e->mrph_engine;
    sent_info *si = get_sent_info_mrph_engine(m, tk);
    sent_info_tags *tags = init_sent_info_tags();
    d_string *letter = get_ds_mrph_engine(m);
    uint32_t n = 0;
    bool ok = si != nullptr && tags != nullptr && letter != nullptr;
    if (ok) {
        n = tag_text(si, tags, text, t, e, false);
        ok = n > 0 || si->nb_words == 0;
    }
    for (uint32_t k = 0; ok && k < n; k++) {
        ok = set_at_dl_tab(positions, 2 * k, si_start(si, k)) != nullptr &&
             set_at_dl_tab(positions, 2 * k + 1, si_end(si, k)) != nullptr;
        const uint32_t nb = nb_elts_sent_info_tags(k, tags);
        for (uint32_t i = 0; ok && i < 2 && i < nb; i++) {
            d_string *out = i == 0 ? first : second;
            ok = getDString_alph_o(tags->alph, letter, get_elt_sent_info_tags(k, i, tags)) == 1 &&
                 fast_strcat_d_string(out, get_buff_d_string(letter)) != 0 && d_string_add_char(out, '\n') != 0;
        }
    }
    if (ok)
        ok = d_string_add_char(first, '\n') != 0 && d_string_add_char(second, '\n') != 0;
    release_ds_mrph_engine(m, letter);
    rm_sent_info_tags(tags, 0);
    release_sent_info_mrph_engine(m, si);
    return ok ? n : 0;
}

int tag_file_wtagger(FILE *out, FILE *in, wtagger *t)
{
    if (QV_FAILED(out != nullptr && in != nullptr))
        return 0;
    tag_engine *e = init_tag_engine();
    if (e == nullptr || !usable(t, e)) {
        rm_tag_engine(e, 0);
        return 0;
    }
    tokenizer_o *tk = get_tokenizer_o_wtagger(t);
    sent_info *si = tk != nullptr ? get_sent_info_mrph_engine(e->mrph_engine, tk) : nullptr;
    sent_info_tags *tags = init_sent_info_tags();
    bool ok = si != nullptr && tags != nullptr;
    char line[WTAGGER_LINE_MAX + 1];
    while (ok && fgets(line, sizeof line, in) != nullptr) {
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        const uint32_t words = tag_text(si, tags, line, t, e, false);
        if (words == 0 && si->nb_words > 0) {
            ok = false;
            break;
        }
        display_sent_info_tags(out, si, tags, e->mrph_engine);
    }
    if (ferror(in) != 0 || ferror(out) != 0)
        ok = false;
    rm_sent_info_tags(tags, 0);
    if (si != nullptr)
        release_sent_info_mrph_engine(e->mrph_engine, si);
    rm_tag_engine(e, 0);
    return ok ? 1 : 0;
}

int32_t tag_fso_wtagger(fso *output, fso *input, wtagger *t, tag_engine *e)
{
    constexpr int32_t failed = static_cast<int32_t>(QV_NONE);
    if (QV_FAILED(output != nullptr && input != nullptr) || !usable(t, e))
        return failed;
    mrph_engine *m = e->mrph_engine;
    if (!this_thread.ready())
        return failed;
    alph_o *bands[2] = {band_alph(input, 0), this_thread.ints};
    if (bands[0] == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The lattice to tag has no letters");
        return failed;
    }
    fso *applied = get_fso_mrph_engine(m, 2, bands);
    lset *set = get_lset_mrph_engine(m);
    int32_t best = failed;
    if (applied != nullptr && set != nullptr) {
        apply_weighted_aut_to_aut_buff(applied, input, t->model, set);
        best = best_signed_weight_acyclic_fso_buff(output, applied, 1, 1);
    }
    release_lset_mrph_engine(m, set);
    release_fso_mrph_engine(m, applied);
    return best;
}
