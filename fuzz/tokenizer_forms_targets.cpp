// Fuzz target of the text files cut by tokenizers: any bytes listed in every format, pulled
// through the word spitter, joined and made into a token path, and matched block by block
// with marks and template replacements.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/matcher_o.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_forms.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/word_spitter.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

using qv_fuzz::MemFile;
using qv_fuzz::SeedSink;

namespace {

// A matcher kind that finds every "ab": enough to put marks and replacements anywhere.
int32_t find_ab(matcher_o *, dl_tab *matches, const char *text, void *, uint8_t)
{
    int32_t n = 0;
    for (const char *p = strstr(text, "ab"); p != nullptr; p = strstr(p + 2, "ab")) {
        set_at_dl_tab(matches, 2 * n, static_cast<int32_t>(p - text));
        set_at_dl_tab(matches, 2 * n + 1, static_cast<int32_t>(p - text + 2));
        n++;
    }
    return n;
}

void run_files(const uint8_t *data, size_t size, tokenizer_o *tk, const std::string &templ)
{
    FILE *sink = fopen("/dev/null", "w");
    if (sink == nullptr)
        return;
    for (int32_t format = 0; format <= 6; format++) {
        MemFile in(data, size);
        break_file_tokenizer_o(sink, in.get(), tk, format);
    }
    {
        MemFile in(data, size);
        word_spitter *w = init_word_spitter_from_tokenizer_o_file(tk, in.get());
        if (w != nullptr) {
            for (int pass = 0; pass < 2; pass++) {
                while (spit_word_spitter(w) != nullptr) {
                }
                restart_wsp(w);
            }
            rm_word_spitter(w, 0);
        }
    }
    if (matcher_o *m = init_matcher_o()) {
        m->slots.matchLargeStr = find_ab;
        MemFile marks(data, size), replaced(data, size);
        match_file_matcher_o(sink, marks.get(), m, nullptr);
        match_substitute_file_matcher_o(sink, replaced.get(), m, nullptr, templ.c_str(), 0);
        qv_free(m);
    }
    p_fclose(sink);
}

void run_text(const std::string &text, tokenizer_o *tk)
{
    d_string *out = init_d_string(16);
    dl_tab *starts = init_dl_tab(4), *ends = init_dl_tab(4);
    token *t = getToken_tokenizer_o(tk);
    if (out != nullptr && starts != nullptr && ends != nullptr && t != nullptr) {
        split_words_tokenizer_o(out, starts, ends, text.c_str(), tk, t, '/');
        split_words_with_type_tokenizer_o(out, starts, text.c_str(), tk, t);
    }
    if (t != nullptr)
        rmToken_tokenizer_o(tk, t, 0);
    free_d_string(out);
    free_dl_tab(starts);
    free_dl_tab(ends);

    hash_string *texts = init_hash_string(50, 0);
    if (texts == nullptr || !set_id_mapping_hash_string(texts))
        return;
    alph_o *alphabet = hash_string_to_alph_o(texts);
    if (fso *f = alphabet != nullptr ? init_fso_from_model(1, &alphabet, 1) : nullptr) {
        str_to_flat_fso_tokenizer_o(f, text.c_str(), tk);
        rm_fsobject(f);
    }
}

}  // namespace

QV_FUZZ_TARGET(tokenizer_forms)
{
    register_qvtkzo_kinds();   // start-up of a program with tokenizers; idempotent
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    if (tk == nullptr)
        return 0;
    tk->count = 1;   // the target's own use, past every spitter's
    const std::string text = qv_fuzz::text_of(data, size);
    // The template: the bytes up to the first line end, so that markers come from the input.
    run_files(data, size, tk, text.substr(0, text.find('\n')));
    run_text(text, tk);
    tk->count = 0;
    rm_tokenizer_o(tk, 0);
    return 0;
}

QV_FUZZ_SEEDS(tokenizer_forms)
{
    sink.add("[$1] $2 $\nab cd\n\n  ;;\nabab x-ab\r\nlast ab");
    sink.add(std::string("ab\0ab\n", 6) + std::string(10005, 'a') + "b tail ab");
    sink.add("");
}
