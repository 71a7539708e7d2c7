// def_tag: the default dictionary tagger. Each token of a sentence is written for the grammar
// as its analysis items ("root string:tag string" and a blank, the token lattice's form);
// from every token the grammar is walked over the items of the tokens that follow, each
// analysis a branch, and every final state reached after a token offers the items read so
// far to the match selector. The selector's cheapest chain gives the matched tokens their
// analyses; every other token takes its simplest dictionary analysis, or its class.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/sentence_walk.h"
#include "qvcjk/dtagger/token_lattice.h"
#include "qvcjk/match_selector.h"
#include "qvcjk/np_expressions.h"
#include "qvfs/core/fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

const char kNoMemory[] = "Unable to allocate memory for the default dictionary tagging";
// A match covers at most this many tokens (the score stops telling longer ones apart), and
// the walk from one token takes at most this many steps, so that tokens with many analyses
// cannot make a sentence's search explode.
constexpr uint32_t kMaxMatchTokens = 9;
constexpr uint32_t kMaxStepsPerStart = 4096;

struct token_entry {
    int32_t start, end;                 // first and last byte in the whole text
    std::string word;
    std::vector<std::string> roots;     // per analysis, its root string
    std::vector<std::string> tags;      // per analysis, its tag string
    std::vector<std::string> items;     // per analysis, "root string:tag string "
};

// The walk of the grammar over the items of one sentence.
class grammar_walk {
  public:
    grammar_walk(fso *grammar, const std::vector<token_entry> &tokens, uint32_t used, match_selector *selector)
        : f_(grammar), it_(grammar), tokens_(tokens), used_(used), selector_(selector)
    {
    }
    bool usable() const { return it_.ok(); }
    void from(uint32_t s)
    {
        steps_ = 0;
        path_.clear();
        walk(s, s, 0);
    }

  private:
    uint32_t step(uint32_t state, unsigned char letter)
    {
        if (f_->slots.firstTransLetX != nullptr) {
            void *x = f_->slots.firstTransLetX(f_, it_.get(), state, letter, 0);
            return x != nullptr ? f_->slots.arrStateX(f_, x) : QV_NONE;
        }
        for (void *x = it_.first(state); x != nullptr; x = it_.next())
            if (f_->slots.labelX(f_, x, 0) == letter)
                return f_->slots.arrStateX(f_, x);
        return QV_NONE;
    }
    void walk(uint32_t s, uint32_t j, uint32_t state)
    {
        if (j > s && f_->slots.stateType(f_, state) != 0)
            add_match_selector(selector_, s, j, path_.c_str());
        if (j >= used_ || j - s >= kMaxMatchTokens)
            return;
        for (const std::string &item : tokens_[j].items) {
            if (++steps_ > kMaxStepsPerStart)
                return;
            uint32_t g = state;
            for (size_t b = 0; b < item.size() && g != QV_NONE; b++)
                g = step(g, static_cast<unsigned char>(item[b]));
            if (g == QV_NONE)
                continue;
            const size_t kept = path_.size();
            path_ += item;
            walk(s, j + 1, g);
            path_.resize(kept);
        }
    }

    fso *f_;
    fso_trans_iterator it_;
    const std::vector<token_entry> &tokens_;
    uint32_t used_;   // tokens of the sentence
    match_selector *selector_;
    std::string path_;
    uint32_t steps_ = 0;
};

// Collects a sentence's tokens, then tags it when the sentence ends.
class def_walker : public sentence_walker {
  public:
    def_walker(dtagger_result *result, const def_tagger *tagger, match_selector *selector, d_strings *roots,
               d_strings *tags, dl_tab *starts, dl_tab *lasts, d_strings *infos)
        : result_(result), tagger_(tagger), dic_(get_mdic_o_def_tagger(tagger)), selector_(selector), roots_(roots),
          tags_(tags), starts_(starts), lasts_(lasts), infos_(infos)
    {
    }
    bool token_(const token *t, int32_t start, int32_t end) override
    {
        if (used_ == tokens_.size())
            tokens_.emplace_back();
        token_entry &e = tokens_[used_++];
        e.start = start;
        e.end = end;
        e.word = get_buff_d_string(t->text);
        clear_d_strings(roots_);
        clear_d_strings(tags_);
        const uint32_t n = dic_ != nullptr ? get_roots_mdic_o(roots_, tags_, e.word.c_str(), dic_) : 0;
        // Sized, not cleared: the entry's strings keep their room from sentence to sentence.
        const size_t analyses = n > 0 ? n : 1;
        e.roots.resize(analyses);
        e.tags.resize(analyses);
        e.items.resize(analyses);
        for (uint32_t k = 0; k < n; k++) {
            const char *root = get_at_d_strings(nullptr, roots_, k);
            const char *tag = get_at_d_strings(nullptr, tags_, k);
            e.roots[k].assign(root != nullptr ? root : "");
            e.tags[k].assign(tag != nullptr ? tag : "");
        }
        if (n == 0) {
            unknown_analysis_token_lattice(e.roots[0], e.tags[0], e.word.c_str(), token_class_of_token_dtagger(t));
        }
        for (size_t k = 0; k < analyses; k++) {
            std::string &item = e.items[k];
            item.assign(e.roots[k]);
            item += ':';
            item += e.tags[k];
            item += ' ';
        }
        return true;
    }
    bool sentence_end() override
    {
        const bool ok = tag_sentence();
        used_ = 0;
        return ok;
    }

  private:
    // Per token, the analysis the chain chose for it, or QV_NONE.
    void choose(std::vector<uint32_t> &chosen)
    {
        chosen.assign(used_, QV_NONE);
        if (tagger_->grammar == nullptr)
            return;
        clear_match_selector(selector_);
        grammar_walk walk(tagger_->grammar, tokens_, used_, selector_);
        if (!walk.usable())
            return;
        for (uint32_t s = 0; s < used_; s++)
            walk.from(s);
        const uint32_t steps = get_best_matches_match_selector(starts_, lasts_, infos_, selector_);
        for (uint32_t k = 0; k < steps; k++) {
            const char *info = get_at_d_strings(nullptr, infos_, k);
            if (info == nullptr || info[0] == '\0')
                continue;   // a skip: the token keeps its own analysis
            const uint32_t first = get_at_dl_tab(starts_, k), last = get_at_dl_tab(lasts_, k);
            // The candidate's text is its tokens' items in order: find each token's analysis.
            size_t at = 0;
            const size_t length = strlen(info);
            for (uint32_t j = first; j <= last && j < used_; j++) {
                const token_entry &e = tokens_[j];
                uint32_t found = QV_NONE;
                for (size_t a = 0; a < e.items.size() && found == QV_NONE; a++)
                    if (length - at >= e.items[a].size() && memcmp(info + at, e.items[a].data(), e.items[a].size()) == 0)
                        found = static_cast<uint32_t>(a);
                if (found == QV_NONE) {
                    QV_RAISE(QV_ERR_WARNING, "info mismatched");
                    break;
                }
                chosen[j] = found;
                at += e.items[found].size();
            }
        }
    }
    // The simplest analysis: fewest morphemes, then the shorter root string, then the first.
    static uint32_t simplest(const token_entry &e)
    {
        uint32_t best = 0;
        size_t best_morphemes = 0;
        for (size_t a = 0; a < e.tags.size(); a++) {
            size_t morphemes = 1;
            for (char c : e.tags[a])
                morphemes += c == '/';
            if (a == 0 || morphemes < best_morphemes ||
                (morphemes == best_morphemes && e.roots[a].size() < e.roots[best].size())) {
                best = static_cast<uint32_t>(a);
                best_morphemes = morphemes;
            }
        }
        return best;
    }
    bool add_results(const token_entry &e, uint32_t a)
    {
        const uint32_t nb_roots = split_escaped_string_d_strings(roots_, e.roots[a].c_str(), '/', '\\');
        const uint32_t nb_tags = split_string_d_strings(tags_, e.tags[a].c_str(), '/');
        if (nb_roots != nb_tags || nb_roots == 0) {
            // The dictionary's own data disagrees: the whole strings make one result.
            QV_RAISE(QV_ERR_WARNING, "nb of tags and roots are different");
            return add_dtagger_result(result_, e.start, e.end, e.tags[a].c_str(), e.roots[a].c_str(),
                                      e.word.c_str()) == 1;
        }
        for (uint32_t m = 0; m < nb_roots; m++)
            if (add_dtagger_result(result_, e.start, e.end, get_at_d_strings(nullptr, tags_, m),
                                   get_at_d_strings(nullptr, roots_, m), e.word.c_str()) == 0)
                return false;
        return true;
    }
    bool tag_sentence()
    {
        choose(chosen_);
        for (uint32_t j = 0; j < used_; j++) {
            const token_entry &e = tokens_[j];
            clear_d_strings(roots_);
            clear_d_strings(tags_);
            if (!add_results(e, chosen_[j] != QV_NONE ? chosen_[j] : simplest(e)))
                return false;
        }
        return true;
    }

    dtagger_result *result_;
    const def_tagger *tagger_;
    const mdic_o *dic_;
    match_selector *selector_;
    d_strings *roots_;
    d_strings *tags_;
    dl_tab *starts_;
    dl_tab *lasts_;
    d_strings *infos_;
    std::vector<token_entry> tokens_;   // reused from sentence to sentence
    std::vector<uint32_t> chosen_;      // per token, its chosen analysis or QV_NONE
    uint32_t used_ = 0;
};

}   // namespace

def_tagger *build_def_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                             const char *expression_path)
{
    if (dic_path == nullptr || tokenizer_path == nullptr || sentence_tokenizer_path == nullptr ||
        expression_path == nullptr)
        return nullptr;
    def_tagger *tagger = init_def_tagger();
    if (tagger == nullptr)
        return nullptr;
    tagger->mdic = load_mdic(dic_path);
    tagger->tokenizer = tagger->mdic != nullptr ? universal_load_tokenizer_o(tokenizer_path) : nullptr;
    tagger->sentence_tokenizer = tagger->tokenizer != nullptr ? load_sentence_tkzo(sentence_tokenizer_path) : nullptr;
    // The expressions compile as the noun-phrase grammars do: groups match, a bad line is
    // refused with its error instead of ending the program.
    tagger->grammar = tagger->sentence_tokenizer != nullptr ? build_np_grammar(expression_path) : nullptr;
    if (tagger->grammar == nullptr) {
        free_def_tagger(tagger);
        return nullptr;
    }
    return tagger;
}

uint32_t tag_string_def_tagger(dtagger_result *result, const char *text, const def_tagger *tagger)
{
    if (result == nullptr)
        return 0;
    if (tagger == nullptr || text == nullptr || set_original_string_dtagger_result(result, text) == 0)
        return result->nb_results;
    match_selector *selector = init_match_selector();
    d_strings *roots = init_d_strings(8);
    d_strings *tags = init_d_strings(8);
    dl_tab *starts = init_dl_tab(16);
    dl_tab *lasts = init_dl_tab(16);
    d_strings *infos = init_d_strings(16);
    if (selector != nullptr && roots != nullptr && tags != nullptr && starts != nullptr && lasts != nullptr &&
        infos != nullptr) {
        try {
            def_walker walker(result, tagger, selector, roots, tags, starts, lasts, infos);
            walk_sentences(text, tagger->sentence_tokenizer, tagger->tokenizer, walker);
        } catch (const std::bad_alloc &) {
            QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
        }
    }
    free_match_selector(selector);
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    free_dl_tab(starts);
    free_dl_tab(lasts);
    rm_d_strings(infos, 0);
    return result->nb_results;
}

uint32_t extract_np_string_def_tagger(dtagger_result *, const char *, const def_tagger *)
{
    return 0;
}
