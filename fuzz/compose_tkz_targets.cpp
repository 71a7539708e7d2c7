// Fuzz target of the composed tokenizer's memory image (the HTML word tokenizer is one): any
// bytes mapped from a file and rebuilt, outer and inner through the tokenizer kinds, each
// place checked; what rebuilds cuts a page. Seeds: the direct images of the HTML word
// tokenizer and of a composition of two character-set tokenizers.
#include <string>

#include "fuzz_support.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/compose_tkz.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

const char kPage[] = "<html><p>Caf\xE9 &amp; <b>bar</b>, one two</p><!-- x --> tail words</html>";

void cut_page(tokenizer_o *tk)
{
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return;
    for (token *k = first_token_tokenizer_o(tk, t, kPage); k != nullptr; k = next_token_tokenizer_o(tk, t, kPage))
        (void)k;
    rmToken_tokenizer_o(tk, t, 0);
}

}  // namespace

QV_FUZZ_TARGET(compose_tkz_image)
{
    register_qvtkzo_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        if (tokenizer_o *tk = offset_pointers_tokenizer_o(map, extent)) {
            cut_page(tk);
            rm_tokenizer_o(tk, -1);
            if (tk->slots.rm_client_shmem != nullptr)
                tk->slots.rm_client_shmem(tk);
        }
    });
}

QV_FUZZ_SEEDS(compose_tkz_image)
{
    register_qvtkzo_kinds();
    tokenizer_o *made[] = {
        init_word_html_tkz(0),
        compose_tokenizer_o(charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z ]")),
                            charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]"))),
    };
    for (tokenizer_o *tk : made) {
        if (tk == nullptr)
            continue;
        sink.add(selected(0, bytes_written([tk](FILE *f) {
                              return serialize_to_file_tokenizer_o(f, tk) == mem_tokenizer_o(tk);
                          })));
        rm_tokenizer_o(tk, 0);
    }
}
