// Body preparation of concept extraction over outside text. The first byte picks the format
// (text, HTML, XML), all_fields, ignore_html and the formatting and ticker lists; the rest is
// the document. Whatever the markup, the body keeps the input's length, every byte it keeps
// at its own offset, zones inside the text and ticker regions inside the text.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_body.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

QV_FUZZ_TARGET(concepts_body)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t length = strlen(input.c_str());
    concepts_context options{};
    options.format = flags & 3;   // 3: an unknown format, an empty body
    options.all_fields = (flags >> 2) & 1;
    options.ignore_html = (flags >> 3) & 1;
    options.use_formatting_tags = (flags >> 4) & 1;
    options.use_disable_ticker_tags = (flags >> 5) & 1;
    options.fields = init_hash_string(251, 0);
    options.formatting_tags = init_hash_string(251, 0);
    options.disable_ticker_tags = init_hash_string(251, 0);
    set_id_mapping_hash_string(options.fields);
    for (const char *field : {"t", "title", "body"}) {
        add_if_absent_hash_string_id(field, options.fields);
        options.nb_fields++;
    }
    add_elt_hash_string(options.formatting_tags, "b", 1);
    add_elt_hash_string(options.disable_ticker_tags, "k", 1);
    concepts_engine engine{};
    engine.pool = init_dt_engine();
    engine.zone_positions = init_dl_tab(8);
    d_string *body = init_d_string(16);
    if (parse_body_for_concepts(body, input.c_str(), &options, &engine) == 1) {
        const char *out = get_buff_d_string(body);
        if (options.format != 3 && last_c_d_string(body) != length)
            __builtin_trap();   // the body must keep the input's length
        for (size_t i = 0; i < length && options.format == 2; i++)
            if (out[i] != ' ' && out[i] != '`' && out[i] != input[i])
                __builtin_trap();   // a byte moved
        for (uint32_t zone = 0; zone < options.nb_fields; zone++) {
            uint32_t start = 0, end = 0;
            get_zone_concepts_body(&start, &end, &engine, zone);
            if ((start == QV_NONE) != (end == QV_NONE) || (start != QV_NONE && (start > end || end >= length)))
                __builtin_trap();
        }
        for (uint32_t k = 0; k < options.nb_disable_ticker_positions; k++) {
            const int32_t start = get_at_dl_tab(options.disable_ticker_positions, 2 * k);
            const int32_t end = get_at_dl_tab(options.disable_ticker_positions, 2 * k + 1);
            if (start < 0 || end < 0 || static_cast<size_t>(start) >= length || static_cast<size_t>(end) >= length)
                __builtin_trap();   // regions lie inside the text
        }
    }
    free_d_string(body);
    free_dl_tab(engine.zone_positions);
    rm_dt_engine(engine.pool, 0);
    free_hash_string(options.fields);
    free_hash_string(options.formatting_tags);
    free_hash_string(options.disable_ticker_tags);
    free_dl_tab(options.disable_ticker_positions);
    return 0;
}

QV_FUZZ_SEEDS(concepts_body)
{
    for (const char *text : {"\x00new york", "\x01<p>New <b>York</b></p><script>x</script>",
                             "\x06" "a<b>c</b>d<![CDATA[<y>]]>z<!-- c -->", "\x02<d><t a=\"1\">Hi</t><u>x</u></d>",
                             "\x3a<t>a<k>b<k>c</k>d <b>e</b><i>f</i><![CDATA[q]]></t><title>T</title>",
                             "\x02<t>open", "\x06<t>ab</t><body>x<c"})
        sink.add(std::string(text, strlen(text + 1) + 1));
}
