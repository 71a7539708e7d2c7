// Memory images of the speller's word and TeX tokenizers mapped from a file: each relocator
// reads its own kind's image and cuts a few texts, and refuses the other kind's.
#include <string>

#include "fuzz_support.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

// One token is reused for the four texts, and the loop body is empty because the cutting itself is
// the test. The input is passed as a C string, so what follows a NUL byte in it is not cut.
void cut_all(tokenizer_o *tk, const std::string &input)
{
    held_token t(tk);
    if (t.get() == nullptr)
        return;
    for (const char *text : {"", "can't stop \\emph{word} abc2 e.g.x", "'tis a..b \xBFqu\xE9?", input.c_str()})
        for (token *k = first_token_tokenizer_o(tk, t.get(), text); k != nullptr;
             k = next_token_tokenizer_o(tk, t.get(), text))
            (void)k;
}

}  // namespace

QV_FUZZ_TARGET(speller_tokenizer_image)
{
    register_zedaziz_kinds();
    const std::string input = qv_fuzz::text_of(data, size);
    // The 2 is the number of image kinds: 0 picks the word relocator and the other value the TeX
    // one.
    return qv_fuzz::read_mapped_image(data, size, 2, [&](unsigned which, void *map, const image_extent *extent) {
        tokenizer_o *tk = which == 0 ? offset_pointers_speller_tokenizer_with_plmr(map, extent, nullptr)
                                     : offset_pointers_speller_tex_tokenizer(map, extent, nullptr);
        // Null means the relocator refused the image, and there is then nothing to cut or release.
        if (tk != nullptr) {
            cut_all(tk, input);
            // The tokenizer lies in mapped memory, so it is released through its own slot and not
            // by rm_tokenizer_o as the seeds are.
            tk->slots.rm_client_shmem(tk);
        }
    });
}

QV_FUZZ_SEEDS(speller_tokenizer_image)
{
    register_zedaziz_kinds();
    tokenizer_o *word = init_tokenizer_o_speller_tokenizer();
    tokenizer_o *tex = init_tokenizer_o_speller_tex_tokenizer();
    unsigned which = 0;
    for (tokenizer_o *tk : {word, tex}) {
        if (tk != nullptr)
            sink.add(selected(which, bytes_written([tk](FILE *f) {
                                  return serialize_to_file_tokenizer_o(f, tk) == mem_tokenizer_o(tk);
                              })));
        // Advances even when a tokenizer could not be made, so the TeX seed keeps selector 1,
        // which the target's choice of relocator relies on.
        ++which;
    }
    for (tokenizer_o *tk : {word, tex})
        if (tk != nullptr)
            rm_tokenizer_o(tk, 0);
}
