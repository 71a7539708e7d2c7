// This library's rows in the registry of tokenizer kinds: one line per kind.
#include "qvcl/qvcl_kinds.h"

#include "qvcl/clmatcher.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/tokenizer_o.h"

int register_qvcl_kinds()
{
    int ok = register_qvltk_kinds();
    //                               tag   name   constructor (reads the body)   relocator (no image)
    ok &= register_tokenizer_o_kind({TKZO_PHRASE_MATCHER, "clmatcher", init_tokenizer_o_clmatcher_tkize, nullptr});
    return ok;
}
