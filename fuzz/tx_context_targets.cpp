// Match options from outside bytes: the binary record and the pattern priority file. Seeds
// come from the record's writer over small contexts and from priority lines of each
// operator; whatever the reader takes must write back into bytes it reads again, and every
// matrix the priority lines leave must stay within the set and its own inverse.
#include <string>

#include "fuzz_support.h"
#include "qvtcat/tx/tx_context.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

constexpr uint32_t nb_sample_patterns = 4;

hash_string *sample_pattern_ids()
{
    hash_string *ids = init_hash_string(31, 0);
    if (ids == nullptr)
        return nullptr;
    add_elt_hash_string(ids, "A", 0);
    add_elt_hash_string(ids, "B", 1);
    add_elt_hash_string(ids, "Person_name", 2);
    add_elt_hash_string(ids, "D", 3);
    add_elt_hash_string(ids, "Stale", 77);   // an id the set does not have
    return ids;
}

int32_t inverse_of(int32_t code)
{
    static const int32_t inverse[] = {0, 1, 4, 5, 2, 3};
    return code >= 0 && code <= 5 ? inverse[code] : -1;
}

}  // namespace

QV_FUZZ_TARGET(tx_context)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    tx_context *c = read_tx_context(in.get());
    if (c == nullptr)
        return 0;
    for (uint32_t nb : {0u, 1u, 2u, 4u, c->priority_count})
        for (uint32_t a = 0; a < 3; a++)
            (void)get_priority_relation_tx_context(c, nb, a, 2 - a);
    const std::string again = bytes_written([&](FILE *f) { return write_tx_context(f, c) == 1; });
    qv_fuzz::reread_or_trap(again, read_tx_context, rm_tx_context);
    rm_tx_context(c, 0);
    return 0;
}

QV_FUZZ_SEEDS(tx_context)
{
    qv_fuzz::quiet_errors();
    tx_context *plain = init_tx_context();
    if (plain != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_tx_context(f, plain) == 1; }));
    rm_tx_context(plain, 0);
    const int32_t priorities[] = {3, 1, 2};
    tx_context *ranked = get_from_data_tx_context(1, priorities, 3);
    if (ranked != nullptr)
        sink.add(bytes_written([&](FILE *f) { return write_tx_context(f, ranked) == 1; }));
    rm_tx_context(ranked, 0);
}

QV_FUZZ_TARGET(tx_priority_file)
{
    qv_fuzz::quiet_errors();
    hash_string *ids = sample_pattern_ids();
    tx_context *c = init_tx_context();
    MemFile in(data, size);
    if (ids != nullptr && c != nullptr && read_pattern_priorities_tx_context(c, in.get(), ids, nb_sample_patterns)) {
        if (c->priority_count != nb_sample_patterns * nb_sample_patterns)
            __builtin_trap();
        for (uint32_t a = 0; a < nb_sample_patterns; a++)
            for (uint32_t b = 0; b < nb_sample_patterns; b++) {
                const int32_t code = get_priority_relation_tx_context(c, nb_sample_patterns, a, b);
                if (inverse_of(code) != get_priority_relation_tx_context(c, nb_sample_patterns, b, a))
                    __builtin_trap();
            }
    }
    rm_tx_context(c, 0);
    free_hash_string(ids);
    return 0;
}

QV_FUZZ_SEEDS(tx_priority_file)
{
    sink.add("A<<B\nA > D\nPerson_name ~ B\n");
    sink.add("B >> A\r\nD<Person_name\n A<<B\nA2 > Stale\n");
    sink.add("A\n~\n<<B\n");
}
