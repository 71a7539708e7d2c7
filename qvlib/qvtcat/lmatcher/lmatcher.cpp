// lmatcher: life cycle and matching of the lexical matcher.
#include "qvtcat/lmatcher/lmatcher.h"

#include "qvfs/algo/p_engine.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvltk/sentence_iteration.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/lgrep/lgrep.h"
#include "qvmrph/lex_regex.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

template <typename Record> void hold(Record *r)
{
    if (r->owner == 0)
        r->count++;
}

lmatcher *new_lmatcher(uint32_t kind)
{
    lmatcher *lm = init_lmatcher();
    if (lm != nullptr)
        lm->kind = kind;
    return lm;
}

// Appends the c local matches of the sentence at into positions from *index.
bool append_matches(dl_tab *positions, uint32_t *index, const dl_tab *local, uint32_t c, const sentence_token *at)
{
    if (c == 0)
        return true;
    if (map_local_to_global_sentence_token(positions, *index, get_pointer_dl_tab(local), 2 * c, at) != 1)
        return false;
    *index += 2 * c;
    return true;
}

// The pattern compiled for one call. The compiler adds the labels it meets to the alphabet
// of the lexical syntax and takes uses of it; the matcher's own syntax is shared between
// threads, so the call compiles over a copy of it that lives on the engine's copy of its
// alphabet (same letters, same numbers).
class call_pattern {
public:
    explicit call_pattern(mrph_engine *m) : m_(m) {}
    call_pattern(const call_pattern &) = delete;
    call_pattern &operator=(const call_pattern &) = delete;
    ~call_pattern()
    {
        rm_fsobject(compiled_);
        if (syntax_ != nullptr)
            release_fso_mrph_engine(m_, syntax_);
        if (layer_ != nullptr)
            release_alph_cp_mrph_engine(m_, layer_);
    }

    // The compiled pattern (borrowed for the call), or null after an error.
    fso *compile(fso *ltoi, const char *pattern)
    {
        alph_o *alph = getAlph_fsobject(ltoi, 0);
        if (alph == nullptr || (layer_ = get_alph_cp_mrph_engine(m_, alph)) == nullptr ||
            (syntax_ = get_fso_mrph_engine(m_, 1, &layer_)) == nullptr || !copy_syntax(ltoi))
            return nullptr;
        compiled_ = regex_to_internal(pattern, syntax_);
        if (compiled_ == nullptr)
            return nullptr;
        // Each plain word is entered by "#w": alternatives then leave a state by several "#w"
        // transitions, of which the search follows one only.
        props *p = compiled_->slots.props != nullptr ? compiled_->slots.props(compiled_) : nullptr;
        if (p == nullptr || p->deterministic != PROP_YES) {
            fso *det = det_fsobject(nullptr, compiled_, 1);
            rm_fsobject(compiled_);
            compiled_ = det;
        }
        return compiled_;
    }

private:
    bool copy_syntax(fso *ltoi)
    {
        for (uint32_t s = 0; s < ltoi->nb_states; s++)
            if (addState_fsobject(syntax_) != s)
                return false;
        fso_trans_iterator it(ltoi);
        if (!it.ok())
            return false;
        for (uint32_t s = 0; s < ltoi->nb_states; s++) {
            setStateType_fsobject(syntax_, s, stateType_fsobject(ltoi, s));
            for (void *t = it.first(s); t != nullptr; t = it.next()) {
                const uint32_t letter = ltoi->slots.labelX(ltoi, t, 0);
                addTrans_fsobject(syntax_, s, &letter, ltoi->slots.arrStateX(ltoi, t));
            }
        }
        if (syntax_->slots.orderTrans != nullptr)
            syntax_->slots.orderTrans(syntax_);
        return true;
    }

    mrph_engine *m_;
    alph_o *layer_ = nullptr;
    fso *syntax_ = nullptr;
    fso *compiled_ = nullptr;
};

// Kinds 0 and 1: the call's pattern searched in every sentence's readings.
uint32_t match_with_dictionary(dl_tab *positions, const char *text, const lmatcher *lm, const char *pattern,
                               bool by_lines, tag_engine *e)
{
    tokenizer_o *tk = get_tkzo_lmatcher(lm);
    wdic *w = lm->dictionary;
    if (tk == nullptr || lm->ltoi == nullptr || (lm->tagger == nullptr && w == nullptr))
        return 0;
    call_pattern compiled(e->mrph_engine);
    fso *p = compiled.compile(lm->ltoi, pattern);
    if (p == nullptr)
        return 0;
    dl_tab *local = get_dl_mrph_engine(e->mrph_engine);
    if (local == nullptr)
        return 0;
    uint32_t index = 0, total = 0;
    for_each_sentence_token(text, tk, by_lines, [&](const sentence_token *at) {
        const char *sentence = get_buff_sentence_token(at);
        // The dictionary's own tokenizer with this call's engine: no engine per sentence.
        const uint32_t c = lm->tagger != nullptr ? lgrep_str_with_wtagger(local, sentence, p, lm->tagger, e)
                                                 : lgrep_str(local, sentence, p, w, w->tokenizer, e);
        if (!append_matches(positions, &index, local, c, at))
            return false;
        total += c;
        return true;
    });
    release_dl_mrph_engine(e->mrph_engine, local);
    return total;
}

// Kind 2: the compiled lexical automaton searched in every sentence's tokens.
uint32_t match_with_lexical(dl_tab *positions, const char *text, const lmatcher *lm, tag_engine *e)
{
    if (lm->lexical == nullptr || lm->tokenizer == nullptr)
        return 0;
    dl_tab *local = get_dl_p_engine(e->p_engine);
    if (local == nullptr)
        return 0;
    uint32_t index = 0, total = 0;
    for_each_sentence_token(text, lm->tokenizer, false, [&](const sentence_token *at) {
        const uint32_t c = lgrep_lexical_str(local, get_buff_sentence_token(at), lm->lexical, lm->tokenizer, e);
        if (!append_matches(positions, &index, local, c, at))
            return false;
        total += c;
        return true;
    });
    release_dl_p_engine(e->p_engine, local);
    return total;
}

}  // namespace

lmatcher *init_lmatcher()
{
    return static_cast<lmatcher *>(qv_alloc0(sizeof(lmatcher)));
}

lmatcher *build_lmatcher_from_wtagger(wtagger *t, fso *ltoi)
{
    if (QV_FAILED(t != nullptr && ltoi != nullptr))
        return nullptr;
    lmatcher *lm = new_lmatcher(LMATCHER_OVER_WTAGGER);
    if (lm == nullptr)
        return nullptr;
    lm->tagger = t;
    lm->ltoi = ltoi;
    hold(t);
    hold(ltoi);
    return lm;
}

lmatcher *build_lmatcher_from_wdic(wdic *w, fso *ltoi)
{
    if (QV_FAILED(w != nullptr && ltoi != nullptr))
        return nullptr;
    lmatcher *lm = new_lmatcher(LMATCHER_OVER_WDIC);
    if (lm == nullptr)
        return nullptr;
    lm->dictionary = w;
    lm->ltoi = ltoi;
    hold(w);
    hold(ltoi);
    return lm;
}

lmatcher *build_lmatcher_from_fso_lexical(fso *lexical, tokenizer_o *tk)
{
    if (QV_FAILED(lexical != nullptr && tk != nullptr))
        return nullptr;
    lmatcher *lm = new_lmatcher(LMATCHER_OVER_LEXICAL);
    if (lm == nullptr)
        return nullptr;
    lm->lexical = lexical;
    lm->tokenizer = tk;
    hold(lexical);
    hold(tk);
    return lm;
}

void rm_lmatcher(lmatcher *lm, int32_t owner)
{
    if (!release_owned_use_record(lm, owner))
        return;
    // A use was taken only of the objects without an owner; the others stay their owners'.
    if (lm->tagger != nullptr && lm->tagger->owner == 0)
        rm_wtagger(lm->tagger, 0);
    if (lm->dictionary != nullptr && lm->dictionary->owner == 0)
        rm_wdic(lm->dictionary, 0);
    for (fso *f : {lm->ltoi, lm->lexical})
        if (f != nullptr && f->owner == 0)
            rm_fsobject(f);
    if (lm->tokenizer != nullptr && lm->tokenizer->owner == 0)
        rm_tokenizer_o(lm->tokenizer, 0);
    qv_free(lm);
}

tokenizer_o *get_tkzo_lmatcher(const lmatcher *lm)
{
    if (lm == nullptr)
        return nullptr;
    switch (lm->kind) {
    case LMATCHER_OVER_WTAGGER:
        // A version-2 record may hold the dictionary alone: its tokenizer then cuts.
        if (lm->tagger != nullptr)
            return get_tokenizer_o_wtagger(lm->tagger);
        return lm->dictionary != nullptr ? lm->dictionary->tokenizer : nullptr;
    case LMATCHER_OVER_WDIC:
        return lm->dictionary != nullptr ? lm->dictionary->tokenizer : nullptr;
    case LMATCHER_OVER_LEXICAL:
        return lm->tokenizer;
    default:
        return nullptr;
    }
}

int32_t match_large_str_lmatcher(dl_tab *positions, const char *text, const lmatcher *lm, const char *pattern, void *,
                                 int line_mode)
{
    if (QV_FAILED(positions != nullptr && text != nullptr && lm != nullptr))
        return 0;
    const bool over_dictionary = lm->kind == LMATCHER_OVER_WTAGGER || lm->kind == LMATCHER_OVER_WDIC;
    if (!over_dictionary && lm->kind != LMATCHER_OVER_LEXICAL)
        return 0;
    if (over_dictionary && QV_FAILED(pattern != nullptr))
        return 0;
    tag_engine *e = init_tag_engine();
    if (e == nullptr)
        return 0;
    const uint32_t n = over_dictionary ? match_with_dictionary(positions, text, lm, pattern, line_mode != 0, e)
                                       : match_with_lexical(positions, text, lm, e);
    rm_tag_engine(e, 0);
    return static_cast<int32_t>(n);
}
