// This library's rows in the registry of tokenizer kinds: one line per kind.
#include "qvltk/qvltk_kinds.h"

#include <cstdio>
#include <string>

#include "qvltk/aut_tokenizer.h"
#include "qvltk/aut_tokenizer_io.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/language_id/lang_tokenizer_image.h"
#include "qvfs/core/fso.h"
#include "qvltk/pdt_l44.h"
#include "qvltk/pdt_l44_fso.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Small tokenizers of each kind, for the tests that run every registered kind.
tokenizer_o *sample_automaton(const char *scratch_dir)
{
    const std::string path = std::string(scratch_dir) + "/patterns.txt";
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr)
        return nullptr;
    const bool written = fputs("[A-Za-z']+,2\n[0-9]+,4\n[.:),],5\n", out) >= 0;
    if (fclose(out) != 0 || !written)
        return nullptr;
    aut_tokenizer *at = build_aut_tokenizer(nullptr, path.c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    // The direct-access form of the token automaton, as configurations install it: the one
    // with an image.
    if (tk != nullptr && at->automaton != nullptr) {
        fso *built = at->automaton;
        built->count++;
        postprocess_build_with_trail_aut_tokenzier(tk, built);
    }
    return tk;
}
tokenizer_o *sample_grammar(const char *) { return ascii_gram_tokenizer_o(); }
tokenizer_o *sample_language(const char *)
{
    lang_tokenizer *lt = init_lang_tokenizer(0, nullptr);
    return lt == nullptr ? nullptr : lang_tokenizer_to_tokenizer_o(lt);
}

}  // namespace

int register_qvltk_kinds()
{
    int ok = register_qvtkzo_kinds();
    //                               tag   name   constructor (reads the body)   relocator   sample
    ok &= register_tokenizer_o_kind({TKZO_AUTOMATON, "aut_tokenizer", init_tokenizer_o_aut_tokenizer,
                                     offset_pointersO_aut_tokenizer_with_plmr, {sample_automaton}});
    ok &= register_tokenizer_o_kind(
        {TKZO_GRAMMAR, "gram_tokenizer", init_tokenizer_o_gram_tokenizer, nullptr, {sample_grammar}});
    ok &= register_tokenizer_o_kind(
        {TKZO_LANGUAGE, "lang_tokenizer", init_tokenizer_o_lang_tokenizer,
                                     offset_pointersO_lang_tokenizer_with_plmr, {sample_language}});
    // The pushdown transducer: read back by its tag; no cursor interface and no image, so
    // the tests over every kind leave it to its own.
    ok &= register_fso_kind({FSO_PDT_L44, "PDT_L44", init_fso_pdt_l44, nullptr,
                             {.give_back = give_back_surface_use<pdt_l44>}});
    return ok;
}
