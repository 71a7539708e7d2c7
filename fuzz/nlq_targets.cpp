// Fuzz target of the query-expansion record: whatever is accepted must expand a query into
// a non-empty text and write back to a record that reads again. Seeds come from the writer,
// for a package without dictionaries and a word-list extractor of typed concepts.
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/nlq/nlq.h"
#include "qvtcat/nlq/nlq_context.h"
#include "qvtcat/nlq/nlq_query.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtkzo/qvtkzo_kinds.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

const char kList[] = "[N] house\n[NP] red car\n[COMPOUNDS] big apple\n[OTHER] blue\n";
const char kQuery[] = "a red car by the house in the big apple, blue";

void start()
{
    qv_fuzz::quiet_errors();
    set_trace_build_classifier(0);
    register_qvtkzo_kinds();
}

void use_object(const nlq *object)
{
    nlq_context *options = init_nlq_context();
    nlq_engine *engine = init_nlq_engine(object);
    d_string *out = init_d_string(16);
    if (options != nullptr && engine != nullptr && out != nullptr &&
        (match_nlq(out, kQuery, object, options, engine) != 1 || last_c_d_string(out) == 0))
        __builtin_trap();
    free_d_string(out);
    rm_nlq_engine(engine, 0);
    rm_nlq_context(options, 0);
}

}  // namespace

QV_FUZZ_TARGET(nlq)
{
    start();
    MemFile in(data, size);
    nlq *object = read_nlq(in.get());
    if (object == nullptr)
        return 0;
    use_object(object);
    qv_fuzz::reread_or_trap(bytes_written([&](FILE *f) { return write_nlq(f, object) == 1; }), read_nlq, rm_nlq);
    rm_nlq(object, 0);
    return 0;
}

QV_FUZZ_SEEDS(nlq)
{
    start();
    nlq *object = init_nlq();
    if (object == nullptr)
        return;
    object->pkg = init_language_pkg();
    object->extractor = concepts_word_list::make_extractor(kList, sizeof kList - 1);
    if (object->pkg != nullptr && object->extractor != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_nlq(f, object) == 1; }));
    rm_nlq(object, 0);
}
