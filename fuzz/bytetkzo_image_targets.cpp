// Fuzz target of the byte tokenizer's memory image: any bytes mapped from a file and rebuilt
// through the tokenizer kinds, each place checked; what rebuilds cuts a text. Seeds: the
// direct images of the default byte tokenizer and of one that also separates on commas.
#include <string>

#include "fuzz_support.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

const char kText[] = "a b,c \xE9\xFF\x01 tail";

void cut_text(tokenizer_o *tk)
{
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return;
    for (token *k = first_token_tokenizer_o(tk, t, kText); k != nullptr; k = next_token_tokenizer_o(tk, t, kText))
        (void)k;
    rmToken_tokenizer_o(tk, t, 0);
}

}  // namespace

QV_FUZZ_TARGET(bytetkzo_image)
{
    register_qvtkzo_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        if (tokenizer_o *tk = offset_pointers_tokenizer_o(map, extent)) {
            cut_text(tk);
            rm_tokenizer_o(tk, -1);
            if (tk->slots.rm_client_shmem != nullptr)
                tk->slots.rm_client_shmem(tk);
        }
    });
}

QV_FUZZ_SEEDS(bytetkzo_image)
{
    register_qvtkzo_kinds();
    for (bool commas : {false, true}) {
        tokenizer_o *tk = init_tokenizer_o_bytetkzo();
        if (tk == nullptr)
            continue;
        if (commas)
            static_cast<bytetkzo *>(tk->object)->separators[','] = 1;
        sink.add(selected(0, bytes_written([tk](FILE *f) {
                              return serialize_to_file_tokenizer_o(f, tk) == mem_tokenizer_o(tk);
                          })));
        rm_tokenizer_o(tk, 0);
    }
}
