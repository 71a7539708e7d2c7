// bup_rtn_apply: matching a word grammar's patterns on a lattice and recording each unit
// as a template path and a sub-automaton; the lattice builders around it and the line
// driver; the template copy and the insertion of one automaton between two states.
#include "qvtag/bup_rtn/bup_rtn_apply.h"

#include <cstring>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_set.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/bup_rtn/bup_rtn.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_forms.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

constexpr uint32_t MOST_BANDS = 16;   // bands add_fso_from_pos_to_pos_fso carries over
constexpr size_t SUB_LETTER_TEXT = 16;   // "ID" and a 32-bit number

alph_o *band_alph(fso *f, uint32_t b)
{
    return f != nullptr && f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
}

int32_t at(const dl_tab *t, uint32_t i) { return get_at_dl_tab(t, i); }

// The borrowed scratch of one application, given back whatever happened.
struct apply_scratch {
    mrph_engine *me;
    dl_tab *pairs = nullptr;        // P: start and end input state of each match
    dl_tab *categories = nullptr;   // K
    dl_tab *ends = nullptr;         // E: end state of each match in the work automaton
    dl_tab *types = nullptr;        // T: end types put aside while one match is copied
    fso *work = nullptr;            // W
    fso *path = nullptr;            // X
    ltk_engine *le;
    slp *set = nullptr;

    apply_scratch(tag_engine *e) : me(e->mrph_engine), le(e->ltk_engine) {}
    ~apply_scratch()
    {
        release_dl_mrph_engine(me, pairs);
        release_dl_mrph_engine(me, categories);
        release_dl_mrph_engine(me, ends);
        release_dl_mrph_engine(me, types);
        release_fso_mrph_engine(me, work);
        release_fso_mrph_engine(me, path);
        if (set != nullptr)
            release_slp_ltk_engine(le, set);
    }
    apply_scratch(const apply_scratch &) = delete;
    apply_scratch &operator=(const apply_scratch &) = delete;
};

// The main lattice made the input, or its development through the grammar's dictionary.
// Both copies hand the main lattice the input's alphabets; band 0 is given its own back, so
// that the unit letters go to the alphabet the caller chose for the network.
bool fill_main(bup_rtn *r, fso *input, botup_gram_word *g, tag_engine *e, alph_o *own)
{
    fso *main = r->main;
    const bool swapped = band_alph(input, 0) != own;
    if (swapped)
        add_count_alph_o(own);   // kept alive while the copy gives main's use back
    bool ok = true;
    if (g->wdic != nullptr) {
        get_fso_engine_dev_tfw *rec = get_tfwe_wdic_tfw_engine(e->wdic_tfw_engine, g->wdic);
        // The buffer stands over the network's letters: one pooled over the dictionary's
        // alphabet would take uses of an alphabet other threads share.
        const bool dict = g->wdic->mrph_dic != nullptr && g->wdic->mrph_dic->alph != nullptr;
        fso *buffer = dict ? get_fso_mrph_engine(e->mrph_engine, 1, &own) : nullptr;
        ok = rec != nullptr && buffer != nullptr &&
             dev_transitions_fso_wdic_buff(main, input, g->wdic, rec, buffer) != nullptr;
        release_fso_mrph_engine(e->mrph_engine, buffer);
        release_tfwe_wdic_tfw_engine(e->wdic_tfw_engine, rec);
    } else {
        cp_fso(main, input);
    }
    if (swapped) {
        if (band_alph(main, 0) != own && main->slots.setAlph != nullptr)
            main->slots.setAlph(main, 0, own);
        rm_alph_o(own, 0);
    }
    return ok;
}

}   // namespace

int apply_botup_gram_word_buff(bup_rtn *r, fso *input, botup_gram_word *g, tag_engine *e)
{
    if (QV_FAILED(r != nullptr && r->main != nullptr && input != nullptr && g != nullptr && e != nullptr))
        return 0;
    clear_bup_rtn(r);
    if (g->main == nullptr || g->top == nullptr || g->top->combined == nullptr)
        return 0;
    // The unit letters are named in the network's own band-0 alphabet, never in the
    // grammar's: a loaded or mapped grammar is shared by threads and stays read-only. When
    // the caller made the network over the grammar's alphabet the two are one object.
    alph_o *own = band_alph(r->main, 0);
    if (own == nullptr)
        return 0;
    apply_scratch s(e);
    // The template path is made over the main lattice's own bands and alphabets: an
    // automaton over the grammar's would take uses of its shared alphabets.
    const uint32_t bands = r->main->slots.spaceDim(r->main);
    if (bands == 0 || bands > MOST_BANDS)
        return 0;
    alph_o *path_bands[MOST_BANDS] = {};
    for (uint32_t b = 0; b < bands; b++)
        path_bands[b] = band_alph(r->main, b);
    s.pairs = get_dl_mrph_engine(s.me);
    s.categories = get_dl_mrph_engine(s.me);
    s.ends = get_dl_mrph_engine(s.me);
    s.types = get_dl_mrph_engine(s.me);
    s.work = get_fso_mrph_engine(s.me, 1, &own);
    s.path = get_fso_mrph_engine(s.me, bands, path_bands);
    s.set = get_slp_ltk_engine(s.le);
    if (s.pairs == nullptr || s.categories == nullptr || s.ends == nullptr || s.types == nullptr ||
        s.work == nullptr || s.path == nullptr || s.set == nullptr)
        return 0;
    if (!fill_main(r, input, g, e, own))
        return 0;
    int done = 1;
    fso *w = s.work;
    char text[SUB_LETTER_TEXT];
    // Each round starts past the previous start, so the scan ends with the input's states.
    uint32_t start = 0;
    for (;;) {
        const uint32_t m =
            first_match_from_fso_fso_buff(s.pairs, s.categories, s.ends, w, input, start, g->main, s.set);
        if (m == 0)
            break;
        const uint32_t next = static_cast<uint32_t>(at(s.pairs, 0)) + 1;
        if (next <= start)
            break;   // a match before the start asked for: the scan would not end
        start = next;
        for (uint32_t i = 0; i < m; i++) {
            // The sub-automaton of match i ends only where match i ends.
            for (uint32_t j = 0; j < m; j++)
                if (j != i) {
                    const uint32_t end = static_cast<uint32_t>(at(s.ends, j));
                    set_at_dl_tab(s.types, j, w->slots.stateType(w, end));
                    w->slots.setStateType(w, end, 0);
                }
            const uint32_t n = add_sub_fso_rfso(r, w);
            for (uint32_t j = 0; j < m; j++)
                if (j != i)
                    w->slots.setStateType(w, static_cast<uint32_t>(at(s.ends, j)), at(s.types, j));
            if (n == QV_NONE)
                return 0;
            snprintf(text, sizeof text, "ID%u", n);
            const uint32_t letter = inAddString_alph_o(own, text);
            if (letter == QV_NONE) {
                done = 0;   // an alphabet that takes no letter: the unit cannot be named
                continue;
            }
            // A category without template gets no path: the path of the last unit is not
            // inserted again in its place.
            if (!get_fso_from_id_bugw(s.path, g, static_cast<uint32_t>(at(s.categories, i)), letter))
                continue;
            add_fso_from_pos_to_pos_fso(r->main, s.path, static_cast<uint32_t>(at(s.pairs, 2 * i)),
                                        static_cast<uint32_t>(at(s.pairs, 2 * i + 1)));
        }
    }
    return done;
}

int apply_botup_gram_word(bup_rtn *r, fso *input, botup_gram_word *g)
{
    tag_engine *e = init_tag_engine();
    if (e == nullptr)
        return 0;
    const int done = apply_botup_gram_word_buff(r, input, g, e);
    rm_tag_engine(e, 0);
    return done;
}

namespace {

// A two-band path of words: per word a transition (its letter in alph, 0), the last state
// final. next_word gives each word's text in turn, null after the last. 1, or 0 when a
// letter cannot be had (the path then holds the words before).
template <typename NextWord> int two_band_path(fso *path, alph_o *alph, NextWord next_word)
{
    path->slots.clear(path);
    uint32_t state = path->slots.addState(path);
    for (const char *word = next_word(); word != nullptr; word = next_word()) {
        const uint32_t labels[2] = {inAddString_alph_o(alph, word), 0};
        if (labels[0] == QV_NONE)
            return 0;
        const uint32_t next = path->slots.addState(path);
        path->slots.addTrans(path, state, labels, next);
        state = next;
    }
    path->slots.setStateType(path, state, FSO_FINAL);
    return 1;
}

// The path of a sentence's tokens. The sentence path builder of the tokenizers makes
// one-band paths only, so the two-band one is made here.
int sentence_path(fso *path, const sent_info *si, alph_o *alph)
{
    uint32_t i = 0;
    return two_band_path(path, alph, [&]() -> const char * {
        if (i >= si->nb_words)
            return nullptr;
        const auto *t = static_cast<const token *>(get_at_dp_tab(si->tokens, i++));
        return t != nullptr ? f_token_word(t) : "";
    });
}

// The path of a line cut by tk.
int line_path(fso *path, const char *line, tokenizer_o *tk, alph_o *alph)
{
    held_token t(tk);
    if (t.get() == nullptr)
        return 0;
    bool first = true;
    return two_band_path(path, alph, [&]() -> const char * {
        token *k = first ? first_token_tokenizer_o(tk, t.get(), line) : next_token_tokenizer_o(tk, t.get(), line);
        first = false;
        return k != nullptr ? f_token_word(k) : nullptr;
    });
}

}   // namespace

int apply_on_sent_info_bugw(bup_rtn *r, sent_info *si, botup_gram_word *g, tag_engine *e)
{
    if (QV_FAILED(r != nullptr && r->main != nullptr && si != nullptr && g != nullptr && e != nullptr))
        return 0;
    clear_bup_rtn(r);
    // Token letters go to the network's alphabets too (see apply_botup_gram_word_buff).
    alph_o *bands[2] = {band_alph(r->main, 0), band_alph(r->main, 1)};
    if (bands[0] == nullptr || bands[1] == nullptr)
        return 0;
    fso *lattice = get_fso_mrph_engine(e->mrph_engine, 2, bands);
    if (lattice == nullptr)
        return 0;
    const int done = sentence_path(lattice, si, bands[0]) != 0 && apply_botup_gram_word_buff(r, lattice, g, e) != 0;
    release_fso_mrph_engine(e->mrph_engine, lattice);
    return done ? 1 : 0;
}

int apply_on_str_bugw_buff(bup_rtn *r, const char *text, tokenizer_o *tk, botup_gram_word *g, tag_engine *e)
{
    if (QV_FAILED(r != nullptr && r->main != nullptr && text != nullptr && tk != nullptr && g != nullptr &&
                  e != nullptr))
        return 0;
    alph_o *own = band_alph(r->main, 0);
    if (own == nullptr)
        return 0;
    fso *lattice = get_fso_mrph_engine(e->mrph_engine, 1, &own);
    if (lattice == nullptr)
        return 0;
    const int done = str_to_flat_fso_tokenizer_o(lattice, text, tk) != 0 && apply_botup_gram_word_buff(r, lattice, g, e) != 0;
    release_fso_mrph_engine(e->mrph_engine, lattice);
    return done ? 1 : 0;
}

int apply_on_text_bugw(FILE *out, FILE *in, botup_gram_word *g, tokenizer_o *tk, int mode)
{
    if (QV_FAILED(out != nullptr && in != nullptr && g != nullptr && g->alph != nullptr && tk != nullptr))
        return 0;
    alph_o *integers = new_alp_int_alph_o(ALP_INT_PLAIN);
    if (integers == nullptr)
        return 0;
    add_count_alph_o(integers);   // the call's own use, given back after the automata's
    alph_o *bands[2] = {g->alph, integers};
    fso *path = init_fso_from_model(2, bands, 1);
    fso *main = init_fso_from_model(2, bands, 1);
    bup_rtn *r = main != nullptr ? init_bup_rtn_from_fso(main) : nullptr;
    tag_engine *e = init_tag_engine();
    int done = path != nullptr && r != nullptr && e != nullptr ? 1 : 0;
    char line[BUGW_LINE_MAX + 1];
    while (done && fgets(line, sizeof line, in) != nullptr) {
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        if (!line_path(path, line, tk, g->alph) || !apply_botup_gram_word_buff(r, path, g, e)) {
            done = 0;
            break;
        }
        if (mode == 0)
            done = write_bup_rtn(out, r);
        else if (mode == 1)
            display_bup_rtn(out, r);
    }
    rm_tag_engine(e, 0);
    rm_bup_rtn(r, 0);
    if (r == nullptr && main != nullptr)
        main->slots.rmO(main, 0);
    if (path != nullptr)
        path->slots.rmO(path, 0);
    rm_alph_o(integers, 0);
    return done;
}

namespace {

// Member k of set copied into out (emptied) as states 0, 1, ... with their types and
// transitions, out keeping its own alphabets: the member's letters are the grammar's, which
// out's extend. Labels of bands out has and the member has not are 0. 1, or 0 when k is
// absent, or after "Corrupt fso set: %s\n" for a block whose transitions leave it.
int copy_member_keeping_alphabets(fso *out, const fso_set *set, uint32_t k)
{
    fso *f = set->combined;
    if (f == nullptr || k >= set->length || set->sizes[k] == 0)
        return 0;
    const uint32_t in_bands = f->slots.spaceDim(f), out_bands = out->slots.spaceDim(out);
    if (in_bands > MOST_BANDS || out_bands > MOST_BANDS)
        return 0;
    fso_trans_iterator it(f);
    if (!it.ok())
        return 0;
    // The transition of state 0 labelled k leads to the member's block; state 0 has one
    // per category, so the letter lookup is used where the representation has one.
    uint32_t c = 0;
    if (f->slots.firstTransLetX != nullptr) {
        if (void *t = f->slots.firstTransLetX(f, it.get(), 0, k, 0))
            c = f->slots.arrStateX(f, t);
    } else {
        for (void *t = it.first(0); t != nullptr && c == 0; t = it.next())
            if (f->slots.labelX(f, t, 0) == k)
                c = f->slots.arrStateX(f, t);
    }
    const uint32_t size = set->sizes[k];
    if (c == 0)
        return 0;
    if (uint64_t{c} + size > f->nb_states) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt fso set: %s\n", "a member's block outside the automaton");
        return 0;
    }
    out->slots.clear(out);
    for (uint32_t j = 0; j < size; j++) {
        const uint32_t added = out->slots.addState(out);
        out->slots.setStateType(out, added, f->slots.stateType(f, c + j));
    }
    uint32_t labels[MOST_BANDS] = {};
    for (uint32_t j = 0; j < size; j++)
        for (void *t = it.first(c + j); t != nullptr; t = it.next()) {
            const uint32_t target = f->slots.arrStateX(f, t);
            if (target < c || target - c >= size) {
                QV_RAISE(QV_ERR_ERROR, "Corrupt fso set: %s\n", "a transition leaving its member's block");
                return 0;
            }
            f->slots.labelsX(f, labels, t);
            out->slots.addTrans(out, j, labels, target - c);
        }
    return 1;
}

}   // namespace

int get_fso_from_id_bugw(fso *out, botup_gram_word *g, uint32_t category, uint32_t letter)
{
    if (QV_FAILED(out != nullptr && g != nullptr))
        return 0;
    if (out->slots.clear == nullptr || out->slots.addState == nullptr || out->slots.addTrans == nullptr ||
        out->slots.chgLabelX == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "<fso> of type %u lacks the %s slot needed by %s\n", out->type, "chgLabelX",
                 "get_fso_from_id_bugw");
        return 0;
    }
    if (g->top == nullptr || !copy_member_keeping_alphabets(out, g->top, category))
        return 0;
    const uint32_t id = static_cast<uint32_t>(g->id_letter);
    fso_trans_iterator it(out);
    if (!it.ok())
        return 0;
    for (uint32_t s = 0; s < out->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next())
            if (out->slots.labelX(out, t, 0) == id)
                out->slots.chgLabelX(out, t, 0, letter);
    return 1;
}

int add_fso_from_pos_to_pos_fso(fso *dst, fso *src, uint32_t from, uint32_t to)
{
    if (QV_FAILED(dst != nullptr && src != nullptr))
        return 0;
    if (dst->slots.addState == nullptr || dst->slots.addTrans == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "<fso> of type %u lacks the %s slot needed by %s\n", dst->type, "addTrans",
                 "add_fso_from_pos_to_pos_fso");
        return 0;
    }
    const uint32_t bands = src->slots.spaceDim(src);
    if (bands > MOST_BANDS || dst->slots.spaceDim(dst) > MOST_BANDS) {
        QV_RAISE(QV_ERR_ERROR, "Cannot insert an fso of %u bands (%u at most)\n", bands, MOST_BANDS);
        return 0;
    }
    const uint32_t base = dst->nb_states;
    const uint32_t states = src->nb_states;
    // State s of src is state base + s - 1 of dst. States are made up to the last one that
    // is not final, so that every target exists even when a final state comes earlier; a
    // final state's own number then stays unused.
    uint32_t last = 0;
    for (uint32_t s = 1; s < states; s++)
        if (src->slots.stateType(src, s) == 0)
            last = s;
    for (uint32_t s = 1; s <= last; s++)
        dst->slots.addState(dst);
    auto mapped = [&](uint32_t s) {
        if (s == 0)
            return from;
        return src->slots.stateType(src, s) != 0 ? to : base + s - 1;
    };
    fso_trans_iterator it(src);
    if (!it.ok())
        return 0;
    uint32_t labels[MOST_BANDS] = {};
    for (uint32_t s = 0; s < states; s++) {
        if (src->slots.stateType(src, s) != 0)
            continue;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            src->slots.labelsX(src, labels, t);
            dst->slots.addTrans(dst, mapped(s), labels, mapped(src->slots.arrStateX(src, t)));
        }
    }
    return 1;
}
