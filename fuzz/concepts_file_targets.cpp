// Fuzz target of the concept extractor's record: the bytes as one or two records of any
// version. Whatever is accepted must answer its name getters, extract over a text with
// every span inside it, and write back to a record that reads again. Seeds come from the
// writer, in every version, for an extractor with pattern data and one written twice.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtkzo/qvtkzo_kinds.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

const char kList[] = "New York\n[ORG/COMPANY] Acme Corp\n[PLACE] new york\n  PERSON  \n";
const char kText[] = "I love New York, said the person from acme corp.";

void start()
{
    qv_fuzz::quiet_errors();
    set_trace_build_classifier(0);
    register_qvtkzo_kinds();
}

void use_extractor(const concepts *c)
{
    d_string *name = init_d_string(16);
    for (uint32_t id = 0; name != nullptr && id <= get_nb_concepts(c); id++) {
        get_str_concepts(name, id, c);
        get_full_str_concepts(name, id, c);
    }
    free_d_string(name);
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(c);
    if (options != nullptr && engine != nullptr && result != nullptr && c->hntagger == nullptr) {
        extract_concepts(result, kText, c, options, engine);
        for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
            uint32_t first = 0, last = 0;
            get_pos_concepts_result(&first, &last, i, result);
            if (last < first || last >= strlen(kText))
                __builtin_trap();
        }
    }
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
    rm_concepts_context(options, 0);
}

}  // namespace

QV_FUZZ_TARGET(concepts_file)
{
    start();
    MemFile in(data, size);
    concepts *first = read_concepts(in.get());
    if (first == nullptr)
        return 0;
    concepts *second = read_concepts(in.get());   // perhaps a reference to the first
    for (concepts *c : {first, second}) {
        if (c == nullptr)
            continue;
        use_extractor(c);
        qv_fuzz::reread_or_trap(bytes_written([&](FILE *f) { return write_concepts(f, c) == 1; }), read_concepts,
                                rm_concepts);
    }
    rm_concepts(second, 0);
    rm_concepts(first, 0);
    return 0;
}

QV_FUZZ_SEEDS(concepts_file)
{
    start();
    concepts *c = concepts_word_list::make_extractor(kList, sizeof kList - 1);
    if (c == nullptr)
        return;
    for (int32_t version = 1; version <= CONCEPTS_VERSION; version++)
        sink.add(bytes_written([&](FILE *f) { return write_version_concepts(f, c, version) == 1; }));
    sink.add(bytes_written([&](FILE *f) {
        return write_version_concepts(f, c, CONCEPTS_VERSION) == 1 && write_version_concepts(f, c, CONCEPTS_VERSION) == 1;
    }));
    rm_concepts(c, 0);
}
