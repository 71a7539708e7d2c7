// This library's rows in the registry of tokenizer kinds: one line per kind.
#include "qvcl/qvcl_kinds.h"

#include <cstdio>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A small phrase matcher over a letters-and-digits tokenizer, for the tests that run every
// registered kind; the matcher holds the tokenizer's use.
tokenizer_o *sample_matcher(const char *scratch_dir)
{
    const std::string path = std::string(scratch_dir) + "/phrases.txt";
    FILE *out = fopen(path.c_str(), "w");
    if (out == nullptr)
        return nullptr;
    const bool written = fputs("new york,NY\nbig apple,NYC\nyork,Y\n", out) >= 0;
    if (fclose(out) != 0 || !written)
        return nullptr;
    tokenizer_o *words = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    d_string *message = init_d_string(100);
    clmatcher *cm = words != nullptr && message != nullptr ? build_synonym_list(path.c_str(), 1, words, message) : nullptr;
    free_d_string(message);
    tokenizer_o *tk = cm != nullptr ? clmatcher_to_tokenizer_o(cm) : nullptr;
    if (tk == nullptr && cm != nullptr)
        rm_clmatcher(cm, cm->owner);
    else if (cm == nullptr)
        rm_tokenizer_o(words, 0);
    return tk;
}

}  // namespace

int register_qvcl_kinds()
{
    int ok = register_qvltk_kinds();
    //                               tag   name   constructor (reads the body)   relocator (no image)   sample
    ok &= register_tokenizer_o_kind(
        {TKZO_PHRASE_MATCHER, "clmatcher", init_tokenizer_o_clmatcher_tkize, nullptr, {sample_matcher}});
    return ok;
}
