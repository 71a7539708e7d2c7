// thai_tag: building the Thai dictionary tagger, its tagging (each token the first analysis
// of the dictionary, "DEFAULT" when it has none, positions counted in the whole text), its
// noun phrases by expressions, and the files of its rule holder.
#include <cstdio>

#include "qvcjk/dtagger/sentence_walk.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/np_expressions.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

const char kUnknown[] = "DEFAULT";   // the tag of every token the dictionary does not know

class thai_walker : public sentence_walker {
  public:
    thai_walker(dtagger_result *result, const mdic_o *dic, d_strings *roots, d_strings *tags)
        : result_(result), dic_(dic), roots_(roots), tags_(tags)
    {
    }
    bool token_(const token *t, int32_t start, int32_t end) override
    {
        const char *word = get_buff_d_string(t->text);
        clear_d_strings(roots_);
        clear_d_strings(tags_);
        int added;
        if (dic_ == nullptr || get_roots_mdic_o(roots_, tags_, word, dic_) == 0) {
            added = add_dtagger_result(result_, start, end, kUnknown, word, word);
        } else {
            // The first analysis whole, its root also as the word.
            const char *root = get_at_d_strings(nullptr, roots_, 0);
            const char *tag = get_at_d_strings(nullptr, tags_, 0);
            root = root != nullptr ? root : "";
            added = add_dtagger_result(result_, start, end, tag != nullptr ? tag : "", root, root);
        }
        if (added == 0)
            return false;   // memory error raised
        tokens++;
        return true;
    }
    uint32_t tokens = 0;

  private:
    dtagger_result *result_;
    const mdic_o *dic_;
    d_strings *roots_;
    d_strings *tags_;
};

}   // namespace

trule *build_trule(const char *, const char *)
{
    return init_trule();
}

// Rule holder layout: the automaton through its write operation (its own tag first), then the
// string vector as fwrite_d_strings writes it.
int fwrite_trule(const trule *rules, FILE *file)
{
    if (rules == nullptr || file == nullptr)
        return 0;
    if (rules->rule_fso == nullptr) {
        // The layout has no room for a missing automaton: writing nothing beats a body no reader takes.
        QV_RAISE(QV_ERR_ERROR, "A rule holder without rule automaton cannot be written");
        return 0;
    }
    return write_fsobject(rules->rule_fso, file) == 1 && fwrite_d_strings(rules->rule_strings, file) == 1 ? 1 : 0;
}

trule *fread_trule(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    fso *f = read_fsobject(file);
    if (f == nullptr)
        return nullptr;
    d_strings *strings = fread_d_strings(file);
    trule *rules = strings != nullptr ? init_trule() : nullptr;
    if (rules == nullptr) {
        rm_fsobject(f);
        rm_d_strings(strings, 0);
        return nullptr;
    }
    rm_d_strings(rules->rule_strings, 0);
    rules->rule_fso = f;
    rules->rule_strings = strings;
    return rules;
}

thai_tagger *build_thai_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                               const char *rule_argument_1, const char *np_path, const char *rule_argument_2)
{
    if (dic_path == nullptr || tokenizer_path == nullptr || sentence_tokenizer_path == nullptr || np_path == nullptr)
        return nullptr;
    thai_tagger *tagger = init_thai_tagger();
    if (tagger == nullptr)
        return nullptr;
    tagger->mdic = load_mdic(dic_path);
    tagger->tokenizer = tagger->mdic != nullptr ? universal_load_tokenizer_o(tokenizer_path) : nullptr;
    tagger->sentence_tokenizer = tagger->tokenizer != nullptr ? load_sentence_tkzo(sentence_tokenizer_path) : nullptr;
    tagger->rules = tagger->sentence_tokenizer != nullptr ? build_trule(rule_argument_1, rule_argument_2) : nullptr;
    tagger->np_grammar = tagger->rules != nullptr ? build_np_grammar(np_path) : nullptr;
    if (tagger->np_grammar == nullptr) {
        free_thai_tagger(tagger);
        return nullptr;
    }
    return tagger;
}

uint32_t tag_string_thai_tagger(dtagger_result *result, const char *text, const thai_tagger *tagger)
{
    if (result == nullptr || tagger == nullptr || text == nullptr)
        return 0;
    if (set_original_string_dtagger_result(result, text) == 0)
        return 0;
    d_strings *roots = init_d_strings(8);
    d_strings *tags = init_d_strings(8);
    uint32_t tokens = 0;
    if (roots != nullptr && tags != nullptr) {
        thai_walker walker(result, get_mdic_o_thai_tagger(tagger), roots, tags);
        walk_sentences(text, tagger->sentence_tokenizer, tagger->tokenizer, walker);
        tokens = walker.tokens;
    }
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    return tokens;
}

uint32_t extract_np_string_thai_tagger(dtagger_result *result, const char *text, const thai_tagger *tagger)
{
    if (result == nullptr || tagger == nullptr)
        return 0;
    tag_string_thai_tagger(result, text, tagger);
    return extract_np_expressions(result, tagger->np_grammar);
}
