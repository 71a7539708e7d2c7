// This library's rows in the registry of tokenizer kinds: one line per kind.
#include "qvtkzo/qvtkzo_kinds.h"

#include "qvfs/algo/qvfs_kinds.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/compose_tkz.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"

namespace {

// Small tokenizers of each kind, for the tests that run every registered kind.
tokenizer_o *sample_charset(const char *) { return charset_tkize_to_tokenizer_o(create_utf8_charset_tkize()); }
tokenizer_o *sample_byte(const char *) { return init_tokenizer_o_bytetkzo(); }
tokenizer_o *sample_utkize(const char *)
{
    utkize *record = init_utkize();
    return record == nullptr ? nullptr : utkize_to_tokenizer_o(record);
}
// Words of letters and digits cut again byte by byte: the composed tokenizer holds the uses.
// Tags and text runs alike, so a sample text cut by it is more than one token.
tokenizer_o *sample_html(const char *) { return init_html_tkzo_o(1); }
tokenizer_o *sample_composed(const char *scratch_dir)
{
    // Both halves have images, so the composed one has too (its relocation is tried).
    tokenizer_o *outer = sample_html(scratch_dir);
    tokenizer_o *inner = sample_charset(scratch_dir);
    tokenizer_o *tk = outer != nullptr && inner != nullptr ? compose_tokenizer_o(outer, inner) : nullptr;
    if (tk == nullptr) {
        rm_tokenizer_o(outer, 0);
        rm_tokenizer_o(inner, 0);
    }
    return tk;
}

}  // namespace

int register_qvtkzo_kinds()
{
    int ok = register_qvfs_kinds();
    //                               tag   name   constructor (reads the body)   relocator   sample
    ok &= register_tokenizer_o_kind({TKZO_CHARSET, "charset_tkize", init_tokenizer_o_charset_tkize,
                                     offset_pointersO_charset_tkize_with_plmr, {sample_charset}});
    ok &= register_tokenizer_o_kind(
        {TKZO_BYTE, "byte", init_tokenizer_o_bytetkzo, offset_pointers_bytetkzo_o, {sample_byte}});
    // Memory only: never in tokenizer files, but its image is relocated.
    ok &= register_tokenizer_o_kind(
        {TKZO_COMPOSED, "composed", nullptr, offset_pointers_compose_tkz_o, {sample_composed}});
    ok &= register_tokenizer_o_kind({TKZO_UTKIZE, "utkize", init_tokenizer_o_utkize, nullptr, {sample_utkize}});
    // Memory only: never in tokenizer files, but its image is relocated.
    ok &= register_tokenizer_o_kind({TKZO_HTML_WORD, "html_tkz", nullptr, offset_pointers_html_tkzo_o, {sample_html}});
    return ok;
}
