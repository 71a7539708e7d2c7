// The router file P.rtr, seeded by its writer. Whatever the reader accepts must answer
// lookups, write itself back and read back with the same members.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_router.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Gives the router's parts in one stream: word table, field mapping, tokenizer. The target feeds
// these bytes straight back to read_rux_router, so the order here must stay the one that reader
// takes. The && chain stops at the first part that fails to write.
std::string router_bytes(rux_router *router)
{
    return bytes_written([&](FILE *f) {
        return write_rux_alph(router->alph, f) == 1 && write_field_mapping(f, router->fields) == 1 &&
            write_tokenizer_o(router->tokenizer, f) == 1;
    });
}

}  // namespace

QV_FUZZ_TARGET(rux_router)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    MemFile in(data, size);
    rux_router *router = read_rux_router(in.get());
    if (router == nullptr)
        return 0;
    // A writable array, since the lookup takes a non-const char pointer. "w1" and "title" are both
    // present in the larger seed, so the lookups can hit as well as miss.
    char word[] = "w1";
    (void)get_id_rux_alph(router->alph, word, 0, 0, 0, nullptr);
    (void)get_std_field_id_field_mapping("title", router->fields);
    const std::string again = router_bytes(router);
    MemFile back_in(reinterpret_cast<const uint8_t *>(again.data()), again.size());
    rux_router *back = read_rux_router(back_in.get());
    // The null test comes first, as the later tests follow back's pointers. Only the number of
    // ids, the number of standard fields and the tokenizer kind are compared, not the words or
    // field names themselves.
    if (back == nullptr || back->alph->nb_ids != router->alph->nb_ids ||
        back->fields->nb_std_fields != router->fields->nb_std_fields || back->tokenizer->kind != router->tokenizer->kind)
        abort();
    rm_rux_router(back, 0);
    rm_rux_router(router, 0);
    return 0;
}

QV_FUZZ_SEEDS(rux_router)
{
    register_qvltk_kinds();
    // Two seeds: one router with no words or fields, and one with w0, w1, w2 and the fields title
    // and price.
    for (int words : {0, 3}) {
        rux *index = init_rux();
        index->alph = init_rux_alph();
        for (int i = 0; i < words; i++) {
            std::string w = "w" + std::to_string(i);
            get_id_rux_alph(index->alph, w.data(), 1, 0, 1, nullptr);
        }
        index->fields = init_field_mapping();
        if (words > 0) {
            add_std_field_field_mapping(index->fields, "title");
            add_int_field_field_mapping(index->fields, "price");
        }
        index->tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
        // Storing the pointer does not touch count, so the index's hold on the tokenizer is
        // recorded by hand before rm_rux gets the index.
        index->tokenizer->count++;
        qv_fuzz::TempFile file(nullptr, 0, ".rtr");
        if (file.ok() && build_from_rux_rux_router(file.path(), index) == 1) {
            std::string bytes;
            if (FILE *f = std::fopen(file.path(), "rb")) {
                char chunk[4096];
                // A read of 0 ends the loop, at the end of the file or on an error. A file of 5000
                // bytes arrives as 4096, then 904, then 0.
                for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
                    bytes.append(chunk, n);
                p_fclose_rux(f);
            }
            sink.add(bytes);
        }
        rm_rux(index, 0);
    }
}
