// ar_tag: the shared tagging procedure of the grammar-matching members and the ar and fa
// entry points (ar consolidates through the union, fa never does).
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/grammar_search.h"
#include "qvcjk/dtagger/grammar_tagging.h"
#include "qvcjk/dtagger/sentence_walk.h"
#include "qvcjk/dtagger/token_lattice.h"
#include "qvcjk/np_expressions.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic_result.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kNoMemory[] = "Unable to allocate memory for the grammar tagger";

// The texts of a sentence's tokens lie one after another in one buffer, each ending in a
// null byte: the buffer keeps its room from sentence to sentence, no token allocates.
struct sentence_tokens {
    std::string texts;
    std::vector<size_t> text_at;
    std::vector<const char *> words, classes;
    std::vector<int32_t> starts, ends;

    void clear()
    {
        texts.clear();
        text_at.clear();
        words.clear();
        classes.clear();
        starts.clear();
        ends.clear();
    }
};

// Per-call scratch: nothing of a call survives in the tagger.
struct tagging_scratch {
    d_strings *roots = init_d_strings(8);
    d_strings *tags = init_d_strings(8);
    d_strings *root_parts = init_d_strings(8);
    d_strings *tag_parts = init_d_strings(8);
    d_strings *analyses = init_d_strings(16);
    dl_tab *positions = init_dl_tab(16);
    d_string *buffer = init_d_string(64);
    d_string *stem = init_d_string(64);
    d_string *tag = init_d_string(32);
    mdic_result_o *segments = nullptr;
    grammar_search_scratch *search = init_grammar_search_scratch();
    sentence_tokens tokens;
    std::string roots_text, tags_text, term;

    ~tagging_scratch()
    {
        rm_d_strings(roots, 0);
        rm_d_strings(tags, 0);
        rm_d_strings(root_parts, 0);
        rm_d_strings(tag_parts, 0);
        rm_d_strings(analyses, 0);
        free_dl_tab(positions);
        free_d_string(buffer);
        free_d_string(stem);
        free_d_string(tag);
        free_mdic_result_o(segments);
        free_grammar_search_scratch(search);
    }
    bool ok() const
    {
        return roots != nullptr && tags != nullptr && root_parts != nullptr && tag_parts != nullptr &&
               analyses != nullptr && positions != nullptr && buffer != nullptr && stem != nullptr && tag != nullptr &&
               search != nullptr;
    }
};

struct token_place {
    int32_t start, end;
    const char *word, *word_class;
};

uint32_t count_morphemes(const char *tags)
{
    uint32_t n = 1;
    for (const char *p = tags; *p != '\0'; p++)
        n += *p == '/';
    return n;
}

// One result per morpheme of the root and tag strings; false when their counts differ.
bool add_morphemes(dtagger_result *result, tagging_scratch &w, const token_place &t, const char *roots,
                   const char *tags)
{
    clear_d_strings(w.root_parts);
    clear_d_strings(w.tag_parts);
    const uint32_t nr = split_escaped_string_d_strings(w.root_parts, roots, '/', '\\');
    const uint32_t nt = split_string_d_strings(w.tag_parts, tags, '/');
    if (nr != nt)
        return false;
    for (uint32_t j = 0; j < nr; j++)
        add_dtagger_result(result, t.start, t.end, get_at_d_strings(nullptr, w.tag_parts, j),
                           get_at_d_strings(nullptr, w.root_parts, j), t.word);
    return true;
}

// The chosen analysis text as root string and tag string; false without ":".
bool split_analysis(std::string &roots, std::string &tags, const char *analysis)
{
    const char *colon = strchr(analysis, ':');
    if (colon == nullptr)
        return false;
    roots.assign(analysis, colon);
    tags.assign(colon + 1);
    return true;
}

// Step F: the chosen analysis, else the dictionary's simplest, else the token's class.
void tag_general_token(dtagger_result *result, tagging_scratch &w, const token_place &t, const mdic_o *dic,
                       const char *chosen)
{
    std::string &roots = w.roots_text, &tags = w.tags_text;
    if (chosen != nullptr) {
        if (!split_analysis(roots, tags, chosen))
            QV_RAISE(QV_ERR_WARNING, "wrong format string");
        else if (add_morphemes(result, w, t, roots.c_str(), tags.c_str()))
            return;
        else
            QV_RAISE(QV_ERR_WARNING, "root and tag info mismatch");
    }
    clear_d_strings(w.roots);
    clear_d_strings(w.tags);
    const uint32_t count = dic != nullptr ? get_roots_mdic_o(w.roots, w.tags, t.word, dic) : 0;
    uint32_t best = QV_NONE, best_morphemes = 0;
    size_t best_length = 0;
    for (uint32_t k = 0; k < count; k++) {
        const uint32_t morphemes = count_morphemes(get_at_d_strings(nullptr, w.tags, k));
        const size_t length = strlen(get_at_d_strings(nullptr, w.roots, k));
        if (best == QV_NONE || morphemes < best_morphemes || (morphemes == best_morphemes && length < best_length)) {
            best = k;
            best_morphemes = morphemes;
            best_length = length;
        }
    }
    if (best != QV_NONE) {
        roots = get_at_d_strings(nullptr, w.roots, best);
        tags = get_at_d_strings(nullptr, w.tags, best);
        if (add_morphemes(result, w, t, roots.c_str(), tags.c_str()))
            return;
        QV_RAISE(QV_ERR_WARNING, "nb of tags and roots are different");
    }
    add_dtagger_result(result, t.start, t.end, t.word_class, t.word, t.word);
}

// The segmentation lookup of the dictionary, made on first use; null for a dictionary
// without segmentations.
seg_mdic_result *segments_of(tagging_scratch &w, const mdic_o *dic, const char *word)
{
    if (dic == nullptr || (dic->type != MDIC_O_AR_SEG && dic->type != MDIC_O_KR_SEG && dic->type != MDIC_O_FA_SEG))
        return nullptr;
    if (w.segments == nullptr)
        w.segments = init_mdic_result_o(dic->type);
    if (w.segments == nullptr)
        return nullptr;
    lookup_mdic_o(w.segments, word, dic);
    return reinterpret_cast<seg_mdic_result *>(w.segments);
}

void add_segment(dtagger_result *result, const token_place &t, bool kr, const char *tag, const char *stem,
                 const char *term)
{
    if (kr)
        consolidate_add_kr_tagger_result(result, t.start, t.end, t.word, tag, stem, term);
    else
        add_dtagger_result(result, t.start, t.end, tag, stem, term);
}

// Step G: the dictionary segmentation of the chosen analysis, or of the simplest one.
void tag_consolidated_token(dtagger_result *result, tagging_scratch &w, const token_place &t, const mdic_o *dic,
                            const char *chosen, bool kr)
{
    seg_mdic_result *r = segments_of(w, dic, t.word);
    uint32_t dic_id = QV_NONE;
    const uint32_t count = r != nullptr ? get_nb_dic_results_seg_mdic_result(r) : 0;
    if (chosen != nullptr) {
        for (uint32_t d = 0; d < count && dic_id == QV_NONE; d++) {
            const char *spelt = to_dic_string_seg_mdic_result(w.buffer, r, d);
            if (spelt != nullptr && strcmp(spelt, chosen) == 0)
                dic_id = d;
        }
    } else {
        uint32_t best_segments = 0, best_measure = 0;
        for (uint32_t d = 0; d < count; d++) {
            const uint32_t segments = get_nb_dic_segs_seg_mdic_result(r, d);
            uint32_t measure = 0;
            for (uint32_t j = 0; j < segments; j++) {
                const char *stem = get_dic_stem_seg_mdic_result(w.stem, r, d, j);
                if (kr)
                    measure += kr_segment_root_measure(get_dic_tag_seg_mdic_result(w.tag, r, d, j), stem);
                else
                    measure += static_cast<uint32_t>(strlen(stem != nullptr ? stem : ""));
            }
            if (dic_id == QV_NONE || segments < best_segments ||
                (segments == best_segments && measure < best_measure)) {
                dic_id = d;
                best_segments = segments;
                best_measure = measure;
            }
        }
    }
    const uint32_t id = dic_id != QV_NONE ? dic_id_to_id_seg_mdic_result(r, dic_id) : QV_NONE;
    const uint32_t segments = id != QV_NONE ? get_nb_segs_seg_mdic_result(r, id) : 0;
    if (segments == 0) {
        add_segment(result, t, kr, t.word_class, t.word, t.word);
        return;
    }
    std::string &term = w.term;
    for (uint32_t j = 0; j < segments; j++) {
        const char *got = get_term_seg_mdic_result(w.buffer, r, id, j);
        term = got != nullptr ? got : "";
        const char *stem = get_stem_seg_mdic_result(w.stem, r, id, j);
        const char *tag = get_tag_seg_mdic_result(w.tag, r, id, j);
        add_segment(result, t, kr, tag != nullptr ? tag : "", stem != nullptr ? stem : "", term.c_str());
    }
}

// Collects a sentence's tokens (positions in the whole text), then tags the sentence.
class grammar_walker : public sentence_walker {
  public:
    grammar_walker(dtagger_result *result, tagging_scratch &w, const grammar_tagger_parts &parts, const mdic_o *dic,
                   grammar_tagging how)
        : result_(result), w_(w), parts_(parts), dic_(dic), how_(how)
    {
        w_.tokens.clear();
    }
    bool token_(const token *t, int32_t start, int32_t end) override
    {
        sentence_tokens &out = w_.tokens;
        const char *text = get_buff_d_string(t->text);
        out.text_at.push_back(out.texts.size());
        out.texts.append(text != nullptr ? text : "");
        out.texts.push_back('\0');
        out.classes.push_back(token_class_of_token_dtagger(t));
        out.starts.push_back(start);
        out.ends.push_back(end);
        return true;
    }
    bool sentence_end() override
    {
        sentence_tokens &tokens = w_.tokens;
        // Pointers into the buffer only once it has stopped growing.
        for (const size_t at : tokens.text_at)
            tokens.words.push_back(tokens.texts.data() + at);
        tag_sentence();
        tokens.clear();
        return true;
    }

  private:
    void tag_sentence()
    {
        const sentence_tokens &tokens = w_.tokens;
        const auto n = static_cast<uint32_t>(tokens.words.size());
        if (n == 0)
            return;
        const std::unique_ptr<fso, void (*)(fso *)> owned(
            init_token_lattice(tokens.words.data(), tokens.classes.data(), n, dic_), rm_fsobject);
        fso *lattice = owned.get();
        const uint32_t chosen = lattice != nullptr && parts_.grammar != nullptr
                                    ? match_token_lattice_grammar(w_.positions, w_.analyses, lattice, n,
                                                                  parts_.grammar, parts_.trace, w_.search)
                                    : 0;
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; i++) {
            const token_place place{tokens.starts[i], tokens.ends[i], tokens.words[i], tokens.classes[i]};
            const char *analysis = nullptr;
            if (k < chosen && static_cast<uint32_t>(get_at_dl_tab(w_.positions, k)) == i)
                analysis = get_at_d_strings(nullptr, w_.analyses, k++);
            if (how_ == grammar_tagging::general)
                tag_general_token(result_, w_, place, dic_, analysis);
            else
                tag_consolidated_token(result_, w_, place, dic_, analysis, how_ == grammar_tagging::consolidated_kr);
        }
    }

    dtagger_result *result_;
    tagging_scratch &w_;
    const grammar_tagger_parts &parts_;
    const mdic_o *dic_;
    grammar_tagging how_;
};

}   // namespace

uint32_t tag_grammar_tagger(dtagger_result *result, const char *text, const grammar_tagger_parts &parts,
                            grammar_tagging how)
{
    if (result == nullptr)
        return 0;
    if (text == nullptr || set_original_string_dtagger_result(result, text) == 0 || parts.tokenizer == nullptr)
        return result->nb_results;
    const mdic_o *dic = parts.dic != nullptr ? parts.dic->lang_dic : nullptr;
    try {
        tagging_scratch w;
        // Without its scratch the allocator has reported the refusal; the call ends with what it has.
        if (w.ok()) {
            grammar_walker walker(result, w, parts, dic, how);
            walk_sentences(text, parts.sentence_tokenizer, parts.tokenizer, walker);
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
    }
    return result->nb_results;
}

int build_grammar_tagger_parts(mdic **dic, tokenizer_o **tokenizer, sentence_tkzo **sentence_tokenizer,
                               fso **grammar, fso **np_grammar, const char *dic_path, const char *tokenizer_path,
                               const char *sentence_tokenizer_path, const char *grammar_path, const char *np_path)
{
    // A part built while memory was refused may be a part of itself: the build then fails.
    const uint64_t refused = qv_refused_allocations();
    *dic = dic_path != nullptr ? load_mdic(dic_path) : nullptr;
    *tokenizer = *dic != nullptr && tokenizer_path != nullptr ? universal_load_tokenizer_o(tokenizer_path) : nullptr;
    *sentence_tokenizer = *tokenizer != nullptr && sentence_tokenizer_path != nullptr
                              ? load_sentence_tkzo(sentence_tokenizer_path)
                              : nullptr;
    *grammar = nullptr;
    *np_grammar = nullptr;
    if (*sentence_tokenizer != nullptr) {
        fso *list = grammar_path != nullptr ? build_fso_mdic_o(grammar_path, 0) : nullptr;
        if (list == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Unable to build the grammar list %s", grammar_path != nullptr ? grammar_path : "");
        } else if (list->type == FSO_AT_L13) {
            *grammar = at_l13_fso_to_at_dir_13_fso(list);
            rm_fsobject(list);
        } else {
            *grammar = list;
        }
    }
    if (*grammar != nullptr)
        *np_grammar = build_np_grammar(np_path);
    if (*np_grammar != nullptr && qv_refused_allocations() == refused)
        return 1;
    // The members' free releases whatever is present; the caller frees its record.
    return 0;
}

// ---------------------------------------------------------------- ar and fa

namespace {

grammar_tagger_parts parts_of(const ar_tagger *t, int32_t trace)
{
    return {t->mdic, t->tokenizer, t->sentence_tokenizer, t->grammar, trace};
}
grammar_tagger_parts parts_of(const fa_tagger *t, int32_t trace)
{
    return {t->mdic, t->tokenizer, t->sentence_tokenizer, t->grammar, trace};
}

template <class T> T *build_member(T *tagger, void (*free_member)(T *), const char *dic_path,
                                   const char *tokenizer_path, const char *sentence_tokenizer_path,
                                   const char *grammar_path, const char *np_path)
{
    if (tagger == nullptr)
        return nullptr;
    if (build_grammar_tagger_parts(&tagger->mdic, &tagger->tokenizer, &tagger->sentence_tokenizer, &tagger->grammar,
                                   &tagger->np_grammar, dic_path, tokenizer_path, sentence_tokenizer_path,
                                   grammar_path, np_path) == 0) {
        free_member(tagger);
        return nullptr;
    }
    return tagger;
}

}   // namespace

ar_tagger *build_ar_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                           const char *grammar_path, const char *np_path)
{
    return build_member(init_ar_tagger(), free_ar_tagger, dic_path, tokenizer_path, sentence_tokenizer_path,
                        grammar_path, np_path);
}

fa_tagger *build_fa_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                           const char *grammar_path, const char *np_path)
{
    return build_member(init_fa_tagger(), free_fa_tagger, dic_path, tokenizer_path, sentence_tokenizer_path,
                        grammar_path, np_path);
}

uint32_t match_token_with_grammar_ar_tagger(dl_tab *positions, d_strings *analyses, fso *lattice, uint32_t n,
                                            fso *grammar)
{
    return match_token_lattice_grammar(positions, analyses, lattice, n, grammar, get_debug_mode_ar_tagger());
}

uint32_t tag_string_ar_tagger(dtagger_result *result, const char *text, const ar_tagger *tagger)
{
    if (tagger == nullptr)
        return result != nullptr ? result->nb_results : 0;
    return tag_grammar_tagger(result, text, parts_of(tagger, get_debug_mode_ar_tagger()), grammar_tagging::general);
}

uint32_t consolidate_tag_string_ar_tagger(dtagger_result *result, const char *text, const ar_tagger *tagger)
{
    if (tagger == nullptr)
        return result != nullptr ? result->nb_results : 0;
    return tag_grammar_tagger(result, text, parts_of(tagger, get_debug_mode_ar_tagger()),
                              grammar_tagging::consolidated_ar);
}

uint32_t tag_string_fa_tagger(dtagger_result *result, const char *text, const fa_tagger *tagger)
{
    if (tagger == nullptr)
        return result != nullptr ? result->nb_results : 0;
    return tag_grammar_tagger(result, text, parts_of(tagger, get_debug_mode_fa_tagger()), grammar_tagging::general);
}

uint32_t extract_np_string_ar_tagger(dtagger_result *result, const char *text, const ar_tagger *tagger)
{
    if (tagger == nullptr || result == nullptr)
        return result != nullptr ? result->nb_nps : 0;
    tag_string_ar_tagger(result, text, tagger);
    return extract_np_expressions(result, tagger->np_grammar);
}

uint32_t extract_np_string_fa_tagger(dtagger_result *result, const char *text, const fa_tagger *tagger)
{
    if (tagger == nullptr || result == nullptr)
        return result != nullptr ? result->nb_nps : 0;
    tag_string_fa_tagger(result, text, tagger);
    return extract_np_expressions(result, tagger->np_grammar);
}
