// Query texts split into OR terms by the simple protocol's three splitters, as a request's
// QUERY text and an operator term's inside reach them.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/qlang/rux_simple_protocol.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

using splitter = uint32_t (*)(d_strings *, dl_tab *, const char *);

// Every stored term is non-empty and of a known kind.
void split_and_check(splitter split, const std::string &text)
{
    d_strings *terms = init_d_strings(10);
    dl_tab *kinds = init_dl_tab(10);
    if (terms != nullptr && kinds != nullptr) {
        const uint32_t n = split(terms, kinds, text.c_str());
        for (uint32_t i = 0; i < n; i++) {
            const int32_t kind = get_at_dl_tab(kinds, i);
            if (get_at_d_strings(nullptr, terms, i)[0] == '\0' || kind < RUX_SIMPLE_TERM_WORD ||
                kind > RUX_SIMPLE_TERM_OPERATOR)
                abort();
        }
    }
    rm_d_strings(terms, 0);
    free_dl_tab(kinds);
}

}   // namespace

QV_FUZZ_TARGET(simple_or_terms)
{
    const std::string text = qv_fuzz::text_of(data, size);
    split_and_check(get_or_terms_rux_simple_protocol, text);
    split_and_check(get_simple_or_terms_rux_simple_protocol, text);
    split_and_check(get_or_terms_rux_simple_protocol_without_bool, text);
    return 0;
}

QV_FUZZ_SEEDS(simple_or_terms)
{
    for (const char *text : {"apple ^big deal^ |x y|", "&a !b! &", "+apple -pie x \"big deal\"", "^new york^ x",
                             "apple ^big deal", "co-op re-use"})
        sink.add(text);
}
