// lgrep_call: one linguistic grep call's sentence, lattices and tables, every one borrowed
// from the tag engine and given back when the call object goes. The string forms of lgrep
// and the linguistic grep service (tlgrep_api) drive the same steps: tokenise, read (and
// tag), word positions, meta words, search. Header only so that both share one copy.
#pragma once

#include <algorithm>
#include <cstdint>

#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtcat/tx/word_lattice.h"
#include "zade/alph_o.h"
#include "zade/lset.h"

inline bool usable_lgrep_engine(const tag_engine *e)
{
    return e != nullptr && e->mrph_engine != nullptr && e->p_engine != nullptr;
}

// The weights band of a tagged lattice: one integer alphabet per thread, so that the pool
// keeps one automaton per shape.
struct lgrep_thread_ints {
    alph_o *ints = nullptr;
    ~lgrep_thread_ints()
    {
        if (ints != nullptr)
            rm_alph_o(ints, 0);
    }
    alph_o *get()
    {
        if (ints == nullptr) {
            ints = init_alph_o_from_type(ALPH_INT);
            if (ints != nullptr)
                ints->count++;   // this holder's use
        }
        return ints;
    }
};
inline thread_local lgrep_thread_ints this_thread_ints;

// One grep: its sentence, lattices and tables, all borrowed from the engine and given back
// at the end of the call.
class lgrep_call {
public:
    lgrep_call(tag_engine *e, tokenizer_o *tk) : e_(e), m_(e->mrph_engine), tk_(tk) {}
    lgrep_call(const lgrep_call &) = delete;
    lgrep_call &operator=(const lgrep_call &) = delete;
    ~lgrep_call()
    {
        if (si_ != nullptr)
            release_sent_info_mrph_engine(m_, si_);
        // The readings move the lattice onto the engine's alphabet copy; back on the
        // dictionary's alphabet it fits the next call's request again, so the pool holds one.
        if (lattice_ != nullptr && source_alph_ != nullptr &&
            lattice_->slots.getAlph(lattice_, 0) != source_alph_)
            lattice_->slots.setAlph(lattice_, 0, source_alph_);
        for (fso *f : {relabelled_, tagged_, lattice_})
            if (f != nullptr)
                release_fso_mrph_engine(m_, f);
        if (text_ != nullptr)
            release_ds_mrph_engine(m_, text_);
        for (dl_tab *t : {matches_, word_pos_, boundaries_, degrees_})
            if (t != nullptr)
                release_dl_mrph_engine(m_, t);
        if (stack_ != nullptr)
            release_lstack_p_engine(e_->p_engine, stack_);
        if (set_ != nullptr)
            release_lset_mrph_engine(m_, set_);
        if (layer_ != nullptr)
            release_alph_cp_mrph_engine(m_, layer_);
    }

    // The words of text; 0 when there is none or after an error.
    uint32_t tokenize(const char *text, const wdic *w)
    {
        si_ = get_sent_info_mrph_engine(m_, tk_);
        if (si_ == nullptr || text == nullptr)
            return 0;
        const uint32_t n = tokenize_to_sent_info(si_, text, tk_);
        if (n > 0 && w != nullptr)
            classify_tokens_wdic(si_, tk_, w);
        return n;
    }

    // The readings of the sentence through w.
    bool read(wdic *w)
    {
        lattice_ = create_fso_for_lookup_wdic(w, m_, nullptr);
        source_alph_ = w->mrph_dic->alph;
        return lattice_ != nullptr && sent_info_to_fso_wdic(lattice_, si_, w, m_) != nullptr;
    }

    // The readings tagged by t: the tagged lattice is the one searched.
    bool tag(wtagger *t)
    {
        alph_o *ints = this_thread_ints.get();
        alph_o *labels = lattice_->slots.getAlph(lattice_, 0);
        if (ints == nullptr || labels == nullptr)
            return false;
        alph_o *bands[2] = {labels, ints};
        tagged_ = get_fso_mrph_engine(m_, 2, bands);
        return tagged_ != nullptr && tag_fso_wtagger(tagged_, lattice_, t, e_) != static_cast<int32_t>(QV_NONE);
    }

    // The plain token sequence over the pattern's alphabet, each state's depth its word
    // position. Tokens the alphabet lacks go to the engine's layer over it: the pattern is
    // shared and stays as it was.
    bool sequence(fso *pattern)
    {
        alph_o *alph = pattern->slots.getAlph(pattern, 0);
        if (alph == nullptr)
            return false;
        layer_ = get_alph_cp_mrph_engine(m_, alph);
        if (layer_ == nullptr)
            return false;
        lattice_ = get_fso_mrph_engine(m_, 1, &layer_);
        word_pos_ = get_dl_mrph_engine(m_);
        return lattice_ != nullptr && word_pos_ != nullptr && to_fso_sent_info(lattice_, si_) == 1 &&
               depth_fso(word_pos_, lattice_) != 0;
    }

    // Word positions and boundaries of the lattice searched.
    bool word_positions(uint32_t separator)
    {
        fso *f = searched();
        word_pos_ = get_dl_mrph_engine(m_);
        boundaries_ = get_dl_mrph_engine(m_);
        degrees_ = get_dl_mrph_engine(m_);
        stack_ = get_lstack_p_engine(e_->p_engine);
        if (word_pos_ == nullptr || boundaries_ == nullptr || degrees_ == nullptr || stack_ == nullptr)
            return false;
        first_added_ = f->nb_states;
        return state_to_word_pos_fso_buff(word_pos_, boundaries_, f, separator, degrees_, stack_, e_) == 1 &&
               mark_boundaries();
    }

    // The meta words, once word_positions has run (semantic words, which add transitions
    // only, may come in between).
    bool add_meta_words()
    {
        return add_simple_words(searched(), boundaries_, word_pos_, si_, e_) != QV_NONE;
    }

    // Word positions, boundaries and meta words of the lattice searched.
    bool add_meta_words(uint32_t separator) { return word_positions(separator) && add_meta_words(); }

    // The pattern searched and every match with a span written into positions: the pairs
    // of lattice states stay in matches(), pair k for span k. The number of spans.
    // With words, pair k of it gets span k's first word and the word after its last.
    uint32_t search(dl_tab *positions, fso *pattern, dl_tab *words = nullptr)
    {
        matches_ = get_dl_mrph_engine(m_);
        set_ = get_lset_mrph_engine(m_);
        if (matches_ == nullptr || set_ == nullptr)
            return 0;
        fso *f = searched();
        pattern = over_lattice_letters(pattern);
        if (pattern == nullptr)
            return 0;
        // Iterators made for the call: the path pool keeps each iterator with the automaton it
        // was made for and frees it through that automaton, and the pattern is the caller's,
        // who may free it while the engine lives on.
        const uint32_t found = match_aut_in_aut_fso_buff(matches_, nullptr, f, pattern, set_, nullptr);
        const uint32_t nb_words = si_->nb_words;
        uint32_t kept = 0;
        for (uint32_t k = 0; k < found; k++) {
            const auto from = static_cast<uint32_t>(get_at_dl_tab(matches_, 2 * k));
            const auto to = static_cast<uint32_t>(get_at_dl_tab(matches_, 2 * k + 1));
            const uint32_t first = first_word(from);
            const auto after = static_cast<uint32_t>(get_at_dl_tab(word_pos_, to));
            // An end before the first word covers nothing; a start past the end word is
            // no span either (a cycle of the lattice can give one).
            if (after == 0 || after > nb_words || first >= after)
                continue;
            if (set_at_dl_tab(positions, 2 * kept, si_start(si_, first)) == nullptr ||
                set_at_dl_tab(positions, 2 * kept + 1, si_end(si_, after - 1) + 1) == nullptr ||
                set_at_dl_tab(matches_, 2 * kept, static_cast<int32_t>(from)) == nullptr ||
                set_at_dl_tab(matches_, 2 * kept + 1, static_cast<int32_t>(to)) == nullptr)
                return kept;
            if (words != nullptr && (set_at_dl_tab(words, 2 * kept, static_cast<int32_t>(first)) == nullptr ||
                                     set_at_dl_tab(words, 2 * kept + 1, static_cast<int32_t>(after)) == nullptr))
                return kept;
            kept++;
        }
        return kept;
    }

    fso *searched() const { return tagged_ != nullptr ? tagged_ : lattice_; }
    const dl_tab *matches() const { return matches_; }
    dl_tab *matches() { return matches_; }
    void plain_sequence() { plain_ = true; }
    const sent_info *sentence() const { return si_; }
    const dl_tab *word_pos() const { return word_pos_; }
    const dl_tab *boundaries() const { return boundaries_; }

private:
    // The search compares letters by number. A pattern compiled for one call over an
    // engine's extendable copy of an alphabet (the lexical matcher's) may hold letters that
    // copy added, whose numbers mean other texts in the lattice: it meets the lattice
    // through its letters' texts, as a copy over the lattice's alphabet without the
    // transitions whose text the lattice lacks, since no lattice letter could match them.
    // Every other pattern (stored grammars and the like) is searched as it is, as before.
    // The pattern itself, the copy, or null after an error.
    fso *over_lattice_letters(fso *pattern)
    {
        fso *f = searched();
        alph_o *from = pattern->slots.getAlph(pattern, 0);
        alph_o *to = f->slots.getAlph(f, 0);
        if (from == nullptr || to == nullptr || from == to || from->source == nullptr || layer_ != nullptr ||
            spaceDim_fsobject(pattern) != 1)
            return pattern;
        relabelled_ = get_fso_mrph_engine(m_, 1, &to);
        text_ = get_ds_mrph_engine(m_);
        if (relabelled_ == nullptr || text_ == nullptr)
            return nullptr;
        auto letter_of = [&](uint32_t letter, bool add) {
            if (getDString_alph_o(from, text_, letter) != 1)
                return QV_NONE;
            // The lattice's alphabet is this engine's copy unless it is the shared source.
            return add && to != source_alph_ ? inAddString_alph_o(to, get_buff_d_string(text_))
                                             : inString_alph_o(to, get_buff_d_string(text_), nullptr);
        };
        for (uint32_t s = 0; s < pattern->nb_states; s++)
            if (addState_fsobject(relabelled_) != s)
                return nullptr;
        fso_trans_iterator it(pattern);
        if (!it.ok())
            return nullptr;
        for (uint32_t s = 0; s < pattern->nb_states; s++) {
            setStateType_fsobject(relabelled_, s, stateType_fsobject(pattern, s));
            for (void *t = it.first(s); t != nullptr; t = it.next()) {
                const uint32_t letter = letter_of(pattern->slots.labelX(pattern, t, 0), false);
                if (letter != QV_NONE)
                    addTrans_fsobject(relabelled_, s, &letter, pattern->slots.arrStateX(pattern, t));
            }
        }
        if (relabelled_->slots.orderTrans != nullptr)
            relabelled_->slots.orderTrans(relabelled_);
        // The default letter stands for any lattice letter: it needs a number of its own.
        props *p = pattern->slots.props != nullptr ? pattern->slots.props(pattern) : nullptr;
        props *q = relabelled_->slots.props != nullptr ? relabelled_->slots.props(relabelled_) : nullptr;
        if (p != nullptr && q != nullptr && p->defaults != nullptr && q->defaults != nullptr &&
            p->defaults[0] != QV_NONE) {
            q->defaults[0] = letter_of(p->defaults[0], true);
            q->default_band = q->defaults[0] != QV_NONE ? 0 : QV_NONE;
        }
        return relabelled_;
    }

    // The walk's degree table is free once the walk is done: it now flags, per state of the
    // lattice before its meta words, whether the state is a word boundary.
    bool mark_boundaries()
    {
        if (first_added_ > 0 && dl_tab_adjust_size(degrees_, first_added_) == 0)
            return false;
        std::fill_n(get_pointer_dl_tab(degrees_), first_added_, 0);
        for (uint32_t i = 0; i < boundaries_->size; i++) {
            const int32_t b = get_at_dl_tab(boundaries_, i);
            if (b == WORD_BOUNDARY_END)
                break;
            if (b >= 0 && static_cast<uint32_t>(b) < first_added_)
                set_at_dl_tab(degrees_, static_cast<uint32_t>(b), 1);
        }
        return true;
    }

    // The word a match starting at state s begins with. A word boundary (a state with a
    // separator transition) and a meta word's state stand before word position(s); any
    // other state of a word lattice lies inside the word its separator opened, one lower.
    uint32_t first_word(uint32_t s) const
    {
        const auto at = static_cast<uint32_t>(get_at_dl_tab(word_pos_, s));
        if (plain_ || s >= first_added_ || at == 0 || get_at_dl_tab(degrees_, s) == 1)
            return at;
        return at - 1;
    }

    tag_engine *e_;
    mrph_engine *m_;
    tokenizer_o *tk_;
    sent_info *si_ = nullptr;
    fso *lattice_ = nullptr;
    fso *tagged_ = nullptr;
    fso *relabelled_ = nullptr;       // a foreign pattern over the lattice's letters
    d_string *text_ = nullptr;
    alph_o *source_alph_ = nullptr;   // the band-0 alphabet lattice_ was asked for
    alph_o *layer_ = nullptr;         // the plain sequence's letters over the pattern's
    dl_tab *word_pos_ = nullptr;
    dl_tab *boundaries_ = nullptr;
    dl_tab *degrees_ = nullptr;
    dl_tab *matches_ = nullptr;
    lstack *stack_ = nullptr;
    lset *set_ = nullptr;
    uint32_t first_added_ = QV_NONE;
    bool plain_ = false;
};
