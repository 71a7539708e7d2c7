// This library's rows in the registry of tokenizer kinds: one line per kind.
#include "qvltk/qvltk_kinds.h"

#include "qvltk/aut_tokenizer.h"
#include "qvltk/aut_tokenizer_io.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

int register_qvltk_kinds()
{
    int ok = register_qvtkzo_kinds();
    //                               tag   name   constructor (reads the body)   relocator
    ok &= register_tokenizer_o_kind({TKZO_AUTOMATON, "aut_tokenizer", init_tokenizer_o_aut_tokenizer,
                                     offset_pointersO_aut_tokenizer_with_plmr});
    ok &= register_tokenizer_o_kind({TKZO_GRAMMAR, "gram_tokenizer", init_tokenizer_o_gram_tokenizer, nullptr});
    ok &= register_tokenizer_o_kind({TKZO_LANGUAGE, "lang_tokenizer", init_tokenizer_o_lang_tokenizer, nullptr});
    return ok;
}
