// tlgrep_data: the linguistic grep data's life cycle, its build from a grammar file and dash
// gluing of its tokenizer.
#include "qvtcat/tlgrep_api/tlgrep_data.h"

#include <cstdio>

#include "qvcl/clmatcher.h"
#include "qvfs/core/fso.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/rtn.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tx/tx_automata.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Callers match the location line of the build's error: the module as they know it and the
// line it has always carried.
constexpr const char kModule[] = "qvtcat/tlgrep_api/tlgrep_data";
constexpr int kUnableToOpenLine = 94;

void rm_fso_tlgrep(fso *automaton, int32_t owner)
{
    if (automaton != nullptr && automaton->slots.rmO != nullptr)
        automaton->slots.rmO(automaton, owner);
}

// The parts the data holds, released with owner.
void release_parts_tlgrep(tlgrep_data *data, int32_t owner)
{
    if (data->tx_data != nullptr) {
        rm_tx_data(data->tx_data, owner);
        data->tx_data = nullptr;
        return;
    }
    release_held_tx(data->tagger, rm_wtagger, owner);
    rm_fso_tlgrep(data->lex_syntax, owner);
    rm_fso_tlgrep(data->pattern, owner);
    release_held_tx(data->rtn, rm_rtn, owner);
    release_held_tx(data->semantic_matcher, rm_clmatcher, owner);
    data->tagger = nullptr;
    data->lex_syntax = data->pattern = nullptr;
    data->rtn = nullptr;
    data->semantic_matcher = nullptr;
}

}  // namespace

tlgrep_data *init_tlgrep_data()
{
    return static_cast<tlgrep_data *>(qv_alloc0(sizeof(tlgrep_data)));
}

void rm_tlgrep_data(tlgrep_data *data, int32_t owner)
{
    if (data == nullptr || data->owner != owner)
        return;
    if (data->ref_count >= 2) {
        data->ref_count--;
        return;
    }
    release_parts_tlgrep(data, owner);
    qv_free(data);
}

tlgrep_data *build_tlgrep_data(wtagger *tagger, fso *lex_syntax, clmatcher *semantic_matcher,
                               const char *grammar_path, const char *root)
{
    if (QV_FAILED(tagger != nullptr && tagger->dictionary != nullptr && tagger->dictionary->mrph_dic != nullptr &&
                  lex_syntax != nullptr && grammar_path != nullptr && root != nullptr))
        return nullptr;
    FILE *probe = fopen(grammar_path, "r");
    if (probe == nullptr) {
        QV_RAISE_AT(kModule, kUnableToOpenLine, "build_tlgrep_data", "Unable to open %s.\n", grammar_path);
        return nullptr;
    }
    p_fclose(probe);
    rtn *network = nullptr;
    fso *pattern = nullptr;
    // The network's and the automaton's letters are unified with the tagger's tag alphabet:
    // the lattices of a text are over that alphabet (or a per-thread copy of it).
    builds_rtn_and_fso(&network, &pattern, tagger->dictionary->mrph_dic->alph, lex_syntax, grammar_path, root);
    if (network == nullptr || pattern == nullptr)
        return nullptr;
    tlgrep_data *data = init_tlgrep_data();
    if (data == nullptr) {
        rm_fsobject(pattern);
        rm_rtn(network, 0);
        return nullptr;
    }
    data->tagger = tagger;
    tagger->count++;
    data->lex_syntax = lex_syntax;
    lex_syntax->count++;
    if (semantic_matcher != nullptr) {
        data->semantic_matcher = semantic_matcher;
        inc_refcount_clmatcher(semantic_matcher);
    }
    data->rtn = network;
    network->count++;
    data->pattern = pattern;
    pattern->count++;
    return data;
}

void set_glue_dashes_tlgrep_data(tlgrep_data *data)
{
    if (data == nullptr)
        return;
    const wtagger *tagger = data->tx_data != nullptr ? data->tx_data->wtagger : data->tagger;
    tokenizer_o *tk = tagger != nullptr ? get_tokenizer_o_wtagger(tagger) : nullptr;
    if (tk == nullptr)
        return;
    if (tk->kind != TKZO_GRAMMAR || tk->object == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Dashes and HTML modification cannot be applied on this type of tokenization\n");
        return;
    }
    set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(tk->object));
}

int load_from_pieces_tlgrep_data()
{
    return 0;
}

void rm_lgrep_data() {}
