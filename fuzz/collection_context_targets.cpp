// The collection configuration file read from any bytes: whatever loads is read through
// every reader and written back; that text must load again and never grow. Seeds are
// what display writes for small configurations.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/collection_context/collection_context.h"
#include "qvstd/d_string.h"

using qv_fuzz::bytes_written;

namespace {

std::string displayed(const collection_context *c)
{
    return bytes_written([c](FILE *f) { return display_collection_context(f, c) == 1; });
}

void read_all(const collection_context *c, d_string *out)
{
    for (int32_t t = -1; t <= get_nb_index_field_collection_context(c); t++) {
        get_index_field_collection_context(out, t, c);
        const int32_t fields = get_nb_std_fields_in_type_collection_context(c, t);
        for (int32_t f = -1; f <= fields; f++) {
            get_std_field_in_type_collection_context(out, c, t, f);
            get_default_text_for_type_collection_context(out, c, t, f);
        }
    }
    for (int32_t b = -1; b <= get_nb_bln_fields_collection_context(c); b++) {
        get_bln_field_collection_context(out, c, b);
        get_default_text_for_bln_field_collection_context(out, c, b);
    }
    for (int32_t i = -1; i <= get_nb_info_fields_collection_context(c); i++)
        get_info_field_collection_context(out, c, i);
}

}   // namespace

QV_FUZZ_TARGET(collection_context_config)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size, ".cfg");
    if (!file.ok())
        return 0;
    collection_context *c = load_config_collection_context(file.path());
    if (c == nullptr)
        return 0;
    d_string *out = init_d_string(100);
    if (out != nullptr)
        read_all(c, out);
    free_d_string(out);
    const std::string first = displayed(c);
    rm_collection_context(c, 0);
    // What display wrote must load and write a text no longer than itself. Names the file
    // cannot hold (one ending in a CR the next read takes for the line end, an empty last
    // field) fade one a round, so the text shrinks until it writes itself again.
    std::string text = first;
    for (int round = 0; round < 64; round++) {
        qv_fuzz::TextFile again(text);
        collection_context *back = load_config_collection_context(again.path());
        if (back == nullptr)
            __builtin_trap();
        const std::string next = displayed(back);
        rm_collection_context(back, 0);
        if (next.size() > text.size())
            __builtin_trap();
        if (next == text)
            break;
        text = next;
    }
    return 0;
}

QV_FUZZ_SEEDS(collection_context_config)
{
    qv_fuzz::quiet_errors();
    static const char *const texts[] = {
        "std:article:title,body;DEFAULT=\"no text\"\nbol:section;DEFAULT=\"general\"\ninfo:pdate\n",
        "std:t:\nstd:lonely\nstd:t2:a;junk,b;DEFAULT=\"y\"\r\nbol:b;DEFAULT=\"\"\ninfo:a:b\n# comment\n",
    };
    for (const char *text : texts) {
        qv_fuzz::TextFile file(text);
        collection_context *c = load_config_collection_context(file.path());
        if (c == nullptr)
            continue;
        sink.add(displayed(c));
        rm_collection_context(c, 0);
    }
    collection_context *built = init_collection_context();
    if (built != nullptr) {
        set_index_field_collection_context(built, "news");
        set_info_field_collection_context(built, "url");
        sink.add(displayed(built));
        rm_collection_context(built, 0);
    }
}
