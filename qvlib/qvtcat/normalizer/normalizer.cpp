// normalizer: building, release, matching, rewriting and the line tools.
#include "qvtcat/normalizer/normalizer.h"

#include <algorithm>
#include <cstring>

#include "qvfs/algo/fso_engine.h"
#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/lgrep/lgrep.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

constexpr char kYearText[] = "_YEAR";

bool usable(const tag_engine *e)
{
    return e != nullptr && e->mrph_engine != nullptr && e->p_engine != nullptr;
}

bool usable(const normalizer *n)
{
    return n != nullptr && n->match_fso != nullptr && n->normalize_fso != nullptr && n->tokenizer != nullptr;
}

// Band 0 and 1 of the transducer take the recogniser's band-0 alphabet, so that a letter
// number names the same token everywhere.
bool unify_bands(fso *match_fso, fso *normalize_fso)
{
    alph_o *alph = match_fso->slots.getAlph != nullptr ? match_fso->slots.getAlph(match_fso, 0) : nullptr;
    return alph != nullptr && unify_alph_o_for_fso(normalize_fso, alph, 0) == 1 &&
           unify_alph_o_for_fso(normalize_fso, alph, 1) == 1;
}

// The automaton with its states in topological order, Huffman-coded, one use taken; null
// after the error of a step.
fso *compact_copy(fso *f)
{
    fso *sorted = init_fso_from_fso_model(f, 1);
    if (sorted == nullptr)
        return nullptr;
    mul_hf *coded = reorder_topo_sort_fso(sorted, f, nullptr) != nullptr ? fso_to_mul_hf(sorted) : nullptr;
    fso *made = coded != nullptr ? mul_hf_to_fsobject(coded) : nullptr;
    if (coded != nullptr && made == nullptr)
        free_mul_hf(coded);
    sorted->slots.rmO(sorted, 0);
    if (made != nullptr)
        made->count++;
    return made;
}

normalizer *new_normalizer(fso *match_fso, fso *normalize_fso, tokenizer_o *tokenizer, uint32_t mark_years)
{
    auto *n = static_cast<normalizer *>(qv_alloc0(sizeof(normalizer)));
    if (n == nullptr)
        return nullptr;
    n->match_fso = match_fso;
    n->normalize_fso = normalize_fso;
    n->tokenizer = tokenizer;
    if (tokenizer->owner == 0)
        tokenizer->count++;
    n->mark_years = mark_years;
    return n;
}

bool parts_usable(fso *match_fso, fso *normalize_fso, tokenizer_o *tokenizer)
{
    return !QV_FAILED(match_fso != nullptr && normalize_fso != nullptr && tokenizer != nullptr);
}

// The letters of f's first path (the first transition of each state up to a final state)
// into letters, their number through nb: one per input token, in token order.
bool first_path_letters(dl_tab *letters, uint32_t *nb, fso *f, fso_engine *pool)
{
    void *cursor = get_transX_fso_engine(pool, f);
    if (cursor == nullptr)
        return false;
    bool reached = false;
    uint32_t s = 0, steps = 0;
    // A path never takes more steps than there are states, so a cycle cannot hold it.
    while (steps < f->nb_states) {
        void *t = f->slots.firstTransX(f, cursor, s);
        if (t == nullptr)
            break;
        if (set_at_dl_tab(letters, steps++, static_cast<int32_t>(f->slots.labelX(f, t, 0))) == nullptr)
            break;
        s = f->slots.arrStateX(f, t);
        if (f->slots.stateType(f, s) != 0) {
            reached = true;
            break;
        }
    }
    release_transX_fso_engine(pool, cursor);
    *nb = steps;
    return reached;
}

// One rewriting: its sentence, automata and tables, all borrowed from the tag engine and
// given back on every way out.
class rewrite_call {
public:
    rewrite_call(const normalizer *n, tag_engine *e) : n_(n), e_(e), m_(e->mrph_engine) {}
    rewrite_call(const rewrite_call &) = delete;
    rewrite_call &operator=(const rewrite_call &) = delete;
    ~rewrite_call()
    {
        if (si_ != nullptr)
            release_sent_info_mrph_engine(m_, si_);
        for (fso *f : {result_, tokens_})
            if (f != nullptr)
                release_fso_mrph_engine(m_, f);
        for (dl_tab *t : {pruned_, letters_})
            if (t != nullptr)
                release_dl_mrph_engine(m_, t);
        for (d_string *s : {text_, word_})
            if (s != nullptr)
                release_ds_mrph_engine(m_, s);
        if (pairs_ != nullptr)
            release_slp_p_engine(e_->p_engine, pairs_);
        if (layer_ != nullptr)
            release_alph_cp_mrph_engine(m_, layer_);
    }

    // The rewriting of text into out; the transducer's count, or 0 with out unchanged.
    int run(d_string *out, const char *text)
    {
        si_ = get_sent_info_mrph_engine(m_, n_->tokenizer);
        if (si_ == nullptr || tokenize_to_sent_info(si_, text, n_->tokenizer) == 0)
            return 0;
        fso *T = n_->normalize_fso;
        alph_o *alph = T->slots.getAlph(T, 0);
        if (alph == nullptr)
            return 0;
        // Tokens the transducer lacks go to the engine's copy of its alphabet: the
        // normaliser is shared and stays as it was.
        layer_ = get_alph_cp_mrph_engine(m_, alph);
        if (layer_ == nullptr)
            return 0;
        tokens_ = get_fso_mrph_engine(m_, 1, &layer_);
        result_ = get_fso_mrph_engine(m_, 1, &layer_);
        pairs_ = get_slp_p_engine(e_->p_engine);
        pruned_ = get_dl_mrph_engine(m_);
        letters_ = get_dl_mrph_engine(m_);
        text_ = get_ds_mrph_engine(m_);
        word_ = get_ds_mrph_engine(m_);
        if (tokens_ == nullptr || result_ == nullptr || pairs_ == nullptr || pruned_ == nullptr ||
            letters_ == nullptr || text_ == nullptr || word_ == nullptr || to_fso_sent_info(tokens_, si_) != 1)
            return 0;
        const inter_band outputs[] = {{0, 1}};   // the result reads the transducer's outputs
        const uint32_t count = inter_match_1_fso(result_, T, tokens_, 0, 0, outputs, pairs_);
        if (count == QV_NONE || count == 0 || prune_fso_buff(nullptr, result_, pruned_, PRUNE_IN_PLACE) != 1 ||
            !first_path_letters(letters_, &nb_letters_, result_, m_->fso_pool) || !spell(letters_))
            return 0;
        // One copy that either succeeds or leaves out as it was.
        if (memcpy_d_string(out, get_buff_d_string(text_), last_c_d_string(text_)) == 0)
            return 0;
        return static_cast<int>(count);
    }

private:
    // The output texts joined into text_; an epsilon output is no text, a "_YEAR" output
    // of a year-marking normaliser the year of its token.
    bool spell(const dl_tab *letters)
    {
        const props *p = n_->normalize_fso->slots.props != nullptr ? n_->normalize_fso->slots.props(n_->normalize_fso)
                                                                   : nullptr;
        const uint32_t epsilon = p != nullptr && p->epsilon != nullptr ? p->epsilon[1] : QV_NONE;
        const uint32_t nb_words = si_->nb_words;
        // Outputs are band-1 letters: spelt by band 1's alphabet, which the layer copies when
        // both bands share one (a built normaliser; a read one may hold two).
        fso *T = n_->normalize_fso;
        alph_o *outputs = T->slots.getAlph(T, 1);
        if (outputs == nullptr || outputs == T->slots.getAlph(T, 0))
            outputs = layer_;
        for (uint32_t k = 0; k < nb_letters_; k++) {
            const auto letter = static_cast<uint32_t>(get_at_dl_tab(letters, k));
            if (letter == epsilon)
                continue;
            if (getDString_alph_o(outputs, word_, letter) != 1)
                return false;
            const char *w = get_buff_d_string(word_);
            bool ok;
            if (n_->mark_years == 1 && k < nb_words && std::strcmp(w, kYearText) == 0)
                ok = fast_strcat_d_string(text_, "[Y:") != 0 && fast_strcat_d_string(text_, si_word(si_, k)) != 0 &&
                     fast_strcat_d_string(text_, "]") != 0;
            else
                ok = memcat_d_string(text_, w, last_c_d_string(word_)) != 0;
            if (!ok)
                return false;
        }
        return true;
    }

    const normalizer *n_;
    tag_engine *e_;
    mrph_engine *m_;
    sent_info *si_ = nullptr;
    alph_o *layer_ = nullptr;
    fso *tokens_ = nullptr;
    fso *result_ = nullptr;
    slp *pairs_ = nullptr;
    dl_tab *pruned_ = nullptr;
    dl_tab *letters_ = nullptr;
    uint32_t nb_letters_ = 0;
    d_string *text_ = nullptr;
    d_string *word_ = nullptr;
};

bool on_line(int32_t s, int32_t end, uint32_t length)
{
    return s >= 0 && end >= s && static_cast<uint32_t>(end) <= length;
}

// Per start offset the longest end of a match, per end offset its earliest start, over the
// matches of the line only (one off the line judges nothing). A match is kept when it is
// both; identical matches are therefore all kept.
bool kept_matches_tables(dl_tab *longest_end, dl_tab *earliest_start, const dl_tab *matches, uint32_t nb,
                         uint32_t length)
{
    if (dl_tab_adjust_size(longest_end, length + 1) == 0 || dl_tab_adjust_size(earliest_start, length + 1) == 0)
        return false;
    for (uint32_t i = 0; i <= length; i++) {
        set_at_dl_tab(longest_end, i, 0);
        set_at_dl_tab(earliest_start, i, INT32_MAX);
    }
    for (uint32_t k = 0; k < nb; k++) {
        const int32_t s = get_at_dl_tab(matches, 2 * k), end = get_at_dl_tab(matches, 2 * k + 1);
        if (!on_line(s, end, length))
            continue;
        const auto at_s = static_cast<uint32_t>(s), at_end = static_cast<uint32_t>(end);
        if (get_at_dl_tab(longest_end, at_s) < end)
            set_at_dl_tab(longest_end, at_s, end);
        if (get_at_dl_tab(earliest_start, at_end) > s)
            set_at_dl_tab(earliest_start, at_end, s);
    }
    return true;
}

}  // namespace

normalizer *build_normalizer(fso *match_fso, fso *normalize_fso, tokenizer_o *tokenizer, uint32_t mark_years)
{
    if (!parts_usable(match_fso, normalize_fso, tokenizer) || !unify_bands(match_fso, normalize_fso))
        return nullptr;
    fso *match = compact_copy(match_fso);
    fso *normalize = match != nullptr ? compact_copy(normalize_fso) : nullptr;
    normalizer *n = normalize != nullptr ? new_normalizer(match, normalize, tokenizer, mark_years) : nullptr;
    if (n == nullptr) {
        for (fso *f : {match, normalize})
            if (f != nullptr)
                f->slots.rmO(f, 0);
    }
    return n;
}

normalizer *build_normalizer_no_compression(fso *match_fso, fso *normalize_fso, tokenizer_o *tokenizer,
                                            uint32_t mark_years)
{
    if (!parts_usable(match_fso, normalize_fso, tokenizer) || !unify_bands(match_fso, normalize_fso))
        return nullptr;
    normalizer *n = new_normalizer(match_fso, normalize_fso, tokenizer, mark_years);
    if (n != nullptr) {
        match_fso->count++;
        normalize_fso->count++;
    }
    return n;
}

void rm_normalizer(normalizer *n, int32_t owner)
{
    if (n == nullptr || n->owner != owner)
        return;
    if (n->ref_count >= 2) {
        n->ref_count--;
        return;
    }
    for (fso *f : {n->match_fso, n->normalize_fso})
        if (f != nullptr && f->slots.rmO != nullptr)
            f->slots.rmO(f, 0);
    rm_tokenizer_o(n->tokenizer, owner);
    qv_free(n);
}

uint32_t lgrep_str_normalizer(dl_tab *matches, const char *text, const normalizer *n, tag_engine *e)
{
    if (matches == nullptr || text == nullptr || !usable(n) || !usable(e))
        return 0;
    return lgrep_lexical_str(matches, text, n->match_fso, n->tokenizer, e);
}

int normalize_str_normalizer(d_string *out, const char *text, const normalizer *n, tag_engine *e)
{
    if (out == nullptr || text == nullptr || !usable(n) || !usable(e))
        return 0;
    rewrite_call call(n, e);
    return call.run(out, text);
}

void display_results_normalizer(FILE *out, const char *line, uint32_t nb, dl_tab *matches, const normalizer *n,
                                tag_engine *e)
{
    if (out == nullptr || line == nullptr)
        return;
    const auto length = static_cast<uint32_t>(std::strlen(line));
    // Pairs past the table's end are none: reading them would judge and mark (0, 0) spans.
    if (matches != nullptr)
        nb = std::min(nb, matches->size / 2);
    if (nb == 0 || matches == nullptr || !usable(n) || !usable(e)) {
        fprintf(out, "%s\n", line);
        return;
    }
    mrph_engine *m = e->mrph_engine;
    dl_tab *longest_end = get_dl_mrph_engine(m);
    dl_tab *earliest_start = get_dl_mrph_engine(m);
    dl_tab *map = get_dl_mrph_engine(m);
    d_string *shown = get_ds_mrph_engine(m);
    d_string *piece = get_ds_mrph_engine(m);
    d_string *rewritten = get_ds_mrph_engine(m);
    bool ok = longest_end != nullptr && earliest_start != nullptr && map != nullptr && shown != nullptr &&
              piece != nullptr && rewritten != nullptr && memcpy_d_string(shown, line, length) != 0 &&
              dl_tab_adjust_size(map, length + 1) != 0 &&
              kept_matches_tables(longest_end, earliest_start, matches, nb, length);
    if (ok) {
        for (uint32_t i = 0; i <= length; i++)
            set_at_dl_tab(map, i, static_cast<int32_t>(i));
        for (uint32_t k = 0; k < nb && ok; k++) {
            const int32_t s = get_at_dl_tab(matches, 2 * k), end = get_at_dl_tab(matches, 2 * k + 1);
            if (!on_line(s, end, length) || get_at_dl_tab(longest_end, static_cast<uint32_t>(s)) > end ||
                get_at_dl_tab(earliest_start, static_cast<uint32_t>(end)) < s)
                continue;   // not a span of this line, or a longer one covers it
            clear_d_string(rewritten);
            ok = memcpy_d_string(piece, line + s, static_cast<uint64_t>(end - s)) != 0;
            if (ok)
                normalize_str_normalizer(rewritten, get_buff_d_string(piece), n, e);
            ok = ok && insert_mark_d_string(shown, map, static_cast<uint32_t>(s), "<<") == 1 &&
                 fast_strcat_d_string(rewritten, ">>") != 0 &&
                 insert_mark_d_string(shown, map, static_cast<uint32_t>(end), get_buff_d_string(rewritten)) == 1;
        }
    }
    // Without the room for its marks the line is still printed, as it is.
    fprintf(out, "%s\n", ok ? get_buff_d_string(shown) : line);
    for (d_string *s : {rewritten, piece, shown})
        if (s != nullptr)
            release_ds_mrph_engine(m, s);
    for (dl_tab *t : {map, earliest_start, longest_end})
        if (t != nullptr)
            release_dl_mrph_engine(m, t);
}

uint64_t normalize_file_normalizer(FILE *out, FILE *in, const normalizer *n)
{
    if (QV_FAILED(out != nullptr && in != nullptr) || !usable(n))
        return 0;
    tag_engine *e = init_tag_engine();
    dl_tab *matches = e != nullptr ? get_dl_mrph_engine(e->mrph_engine) : nullptr;
    uint64_t total = 0;
    if (matches != nullptr) {
        // Lines of any length: a long line is still one line, never cut into pieces.
        line_reader lines(in);
        while (lines.next()) {
            const uint32_t nb = lgrep_str_normalizer(matches, lines.text(), n, e);
            display_results_normalizer(out, lines.text(), nb, matches, n, e);
            total += nb;
        }
        release_dl_mrph_engine(e->mrph_engine, matches);
    }
    rm_tag_engine(e, 0);
    return total;
}

uint64_t lgrep_file_normalizer(FILE *out, FILE *in, const normalizer *n)
{
    if (QV_FAILED(in != nullptr) || !usable(n))
        return 0;
    display_context *context = init_display_context(1, QV_NONE, QV_NONE, nullptr, nullptr);
    if (context == nullptr)
        return 0;
    context->longest = 1;
    const uint64_t total = lgrep_lexical_file(out, in, n->match_fso, n->tokenizer, context);
    rm_display_grep_context(context);
    return total;
}
