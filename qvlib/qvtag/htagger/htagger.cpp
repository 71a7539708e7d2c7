// htagger: the pattern tagger's life cycle and accessors. The wrapped form forwards to its
// rule-based tagger; the own form is assembled here from its six text resources. Rules and
// tag maps are htagger_rules.cpp, syntax classes htagger_syntax.cpp, files htagger_file.cpp.
#include "qvtag/htagger/htagger.h"

#include <string>

#include "qvcl/case_semantic_ext.h"
#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/aut_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shared_uses.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/static_hash_string.h"

namespace {

constexpr int32_t kSavedAutomaton = 543;   // file header type of a saved fso

// The grammar automaton of a file saved with its header, or null for any other file.
fso *load_grammar(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    int32_t version = 0;
    fso *grammar = read_file_type(file, &version) == kSavedAutomaton ? read_fsobject(file) : nullptr;
    p_fclose(file);
    return grammar;
}

}   // namespace

htagger *build_htagger(const char *tokenizer_path, const char *dictionary_path, const char *classifier_path,
                       const char *rules_path, const char *grammar_path, const char *syntax_path)
{
    auto *t = static_cast<htagger *>(qv_alloc0(sizeof(htagger)));
    if (t == nullptr)
        return nullptr;
    if (tokenizer_path != nullptr && (t->tokenizer = load_tokenizer_o(tokenizer_path)) != nullptr)
        t->tokenizer->count++;
    t->mdic = dictionary_path != nullptr ? load_mdic(dictionary_path) : nullptr;
    t->lexical_patterns = classifier_path != nullptr ? load_classifier(classifier_path) : nullptr;
    t->rules = rules_path != nullptr ? load_rules(rules_path) : nullptr;
    t->grammar = load_grammar(grammar_path);
    if (syntax_path != nullptr)
        set_syntax_htagger(t, syntax_path);
    return t;
}

htagger *hntagger_to_htagger(hntagger *tagger)
{
    if (QV_FAILED(tagger != nullptr))
        return nullptr;
    auto *t = static_cast<htagger *>(qv_alloc0(sizeof(htagger)));
    if (t == nullptr)
        return nullptr;
    t->hntagger = tagger;
    tagger->count++;
    return t;
}

// The parts took their uses under the tagger's owner tag, so they are given back under it
// too: a last use dropped by another owner still frees everything.
void rm_htagger(htagger *t, int32_t owner)
{
    if (t == nullptr)
        return;
    // Engines on several threads hold uses of one tagger.
    if (!drop_shared_use(t->count, owner == t->owner))
        return;
    const int32_t own = t->owner;
    if (t->hntagger != nullptr) {
        rm_hntagger(t->hntagger, own);
    } else {
        rm_mdic(t->mdic, own);
        rm_classifier(t->lexical_patterns, own);
        rm_tokenizer_o(t->tokenizer, own);
        rm_fsobject(t->grammar);
        rm_htag_rules(t->rules, own);
        if (t->syntax_alph != nullptr)
            rm_alph_o(t->syntax_alph, 0);
        free_dl_tab(t->class_starts);
        free_dl_tab(t->class_members);
    }
    if (t->output_tags != nullptr)
        rm_static_hash_string(t->output_tags, own);
    qv_free(t);
}

void acquire_htagger(htagger *t)
{
    if (t != nullptr)
        take_shared_use(t->count);
}

void release_htagger(htagger *t)
{
    if (t != nullptr && t->count > 0)
        t->count--;
}

int32_t get_internal_encoding_htagger(const htagger *t)
{
    if (t == nullptr)
        return 0;
    return t->hntagger != nullptr ? get_internal_encoding_hntagger(t->hntagger) : t->internal_encoding;
}

const chmap *get_chmap_htagger(const htagger *t)
{
    if (t == nullptr || t->hntagger == nullptr || t->hntagger->dictionary == nullptr)
        return nullptr;
    const case_semantic_ext *cs = t->hntagger->dictionary->case_semantics;
    return cs != nullptr ? cs->map : nullptr;
}

hntagger *get_hntagger_htagger(const htagger *t)
{
    return t != nullptr ? t->hntagger : nullptr;
}

namespace {

aut_tokenizer *automaton_tokenizer(const htagger *t)
{
    if (t->tokenizer == nullptr || t->tokenizer->kind != TKZO_AUTOMATON)
        return nullptr;
    return static_cast<aut_tokenizer *>(t->tokenizer->object);
}

}   // namespace

int add_compounds_to_htagger(htagger *t, const char *path)
{
    if (t == nullptr)
        return 0;
    if (t->hntagger != nullptr)
        return add_compounds_to_hntagger(t->hntagger, path);
    aut_tokenizer *at = automaton_tokenizer(t);
    return at != nullptr ? add_compounds_aut_tokenizer(at, path) : 0;
}

int add_compounds_buff_to_htagger(htagger *t, const char *buffer, size_t length)
{
    if (t == nullptr || buffer == nullptr)
        return 0;
    // The compound readers take a NUL-ended text; the caller's buffer need not have one.
    const std::string text(buffer, length);
    if (t->hntagger != nullptr)
        return add_compounds_buff_to_hntagger(t->hntagger, text.c_str());
    aut_tokenizer *at = automaton_tokenizer(t);
    return at != nullptr ? add_compounds_buff_aut_tokenizer(at, text.c_str()) : 0;
}

int set_tkzo_htagger(htagger *t, tokenizer_o *tokenizer)
{
    if (t == nullptr)
        return 0;
    if (t->hntagger != nullptr)
        return set_tkzo_hntagger(t->hntagger, tokenizer);
    if (tokenizer == nullptr)
        return 0;
    // The tokenizer already held keeps its use: releasing it first could free it.
    if (tokenizer == t->tokenizer)
        return 1;
    if (t->tokenizer != nullptr)
        rm_tokenizer_o(t->tokenizer, t->owner);
    t->tokenizer = tokenizer;
    if (tokenizer->owner == t->owner)
        tokenizer->count++;
    return 1;
}

int set_stkzo_htagger(htagger *t, sentence_tkzo *sentence_tokenizer)
{
    if (t == nullptr || t->hntagger == nullptr)
        return 0;
    return set_stkzo_hntagger(t->hntagger, sentence_tokenizer);
}
