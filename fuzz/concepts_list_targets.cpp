// Fuzz target of the word-list concept extractor: the bytes as its record and as a word
// list. Whatever is accepted must match a text with every span inside it and write back
// to the record it was read from. Seeds come from the writer.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcl/huf_hash_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_list.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

// Weak stand-ins while the options module is not linked in; its definitions take precedence.
__attribute__((weak)) void rm_concepts_context(concepts_context *, int32_t) {}
__attribute__((weak)) int activate_concepts_context(concepts_context *, const char *, int32_t) { return 1; }

namespace {

const char kList[] = "New York\n[ORG/COMPANY] Acme Corp\n[PLACE] new york\n  PERSON  \n\n[] x\n";
const char kText[] = "I love New York, said the person from acme corp.";

void start()
{
    qv_fuzz::quiet_errors();
    set_trace_build_classifier(0);
}

void use_extractor(const concepts *c)
{
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    if (engine != nullptr && result != nullptr && context != nullptr) {
        match_analyze_tx_new(result, kText, get_tx_concepts(c), context, engine, nullptr);
        for (uint32_t i = 0; i < get_nb_matches_tx_result(result); i++) {
            const int32_t first = get_char_start_tx_result(i, result), last = get_char_end_tx_result(i, result);
            if (first < 0 || last < first || static_cast<size_t>(last) >= strlen(kText))
                __builtin_trap();
        }
    }
    rm_tx_context(context, 0);
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
}

}  // namespace

QV_FUZZ_TARGET(concepts_list)
{
    start();
    {
        MemFile in(data, size);
        if (concepts *c = read_concepts(in.get())) {
            use_extractor(c);
            // the record read is the record written back
            const std::string again = bytes_written([&](FILE *f) { return write_concepts(f, c) == 1; });
            if (again.size() > size || memcmp(again.data(), data, again.size()) != 0)
                __builtin_trap();
            rm_concepts(c, 0);
        }
    }
    if (concepts *c = list_to_concepts(reinterpret_cast<const char *>(data), size)) {
        use_extractor(c);
        qv_fuzz::reread_or_trap(bytes_written([&](FILE *f) { return write_concepts(f, c) == 1; }), read_concepts,
                                rm_concepts);
        rm_concepts(c, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(concepts_list)
{
    start();
    concepts *c = list_to_concepts(kList, sizeof kList - 1);
    sink.add(bytes_written([&](FILE *f) { return write_concepts(f, c) == 1; }));
    rm_concepts(c, 0);
    sink.add(std::string(kList));
}
