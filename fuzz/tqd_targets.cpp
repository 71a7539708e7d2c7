// Mapping data from outside bytes: the body after the file header, seeded with a small
// record's own bytes and a cut copy of them.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/fso_fsif.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvqa/tqd/tqd.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/zade_kinds.h"

using qv_fuzz::bytes_written;

namespace {

void registered()
{
    // The static local's initializer runs once per process, so the three registrations happen on
    // the first call and later calls from the target or the seeds do nothing.
    static const bool done = [] {
        register_zade_kinds();
        register_qvtkzo_kinds();
        register_qvfs_kinds();
        return true;
    }();
    (void)done;
}

}  // namespace

QV_FUZZ_TARGET(tqd_file)
{
    registered();
    qv_fuzz::MemFile in(data, size);
    if (in.get() == nullptr)
        return 0;
    tqd *mapping = read_tqd(in.get());
    if (mapping == nullptr)
        return 0;
    std::string text;
    // All three lookups ask for "capital", the one name the seed record is built with, so an
    // unchanged seed leads them to a stored entry and not just to a failed search.
    get_query_string_template_tqd(&text, "capital", mapping);
    get_constraint_template_tqd(&text, "capital", mapping);
    get_template_tqd("capital", mapping);
    rm_tqd(mapping, mapping->owner);
    return 0;
}

QV_FUZZ_SEEDS(tqd_file)
{
    registered();
    lei *engine = init_lei();
    if (engine == nullptr)
        return;
    engine->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    add_count_tokenizer_o(engine->tokenizer);
    hash_string *queries = init_hash_string(5, 1);
    hash_string *limits = init_hash_string(5, 1);
    add_string_elt_hash_string(queries, "capital", "(capital|CAPITAL)&$CITY");
    add_string_elt_hash_string(limits, "capital", "country=$COUNTRY");
    // The arc line carries the label $CITY, the same variable the query template names, and leads
    // to state 1.
    qv_fuzz::TextFile automaton_text("#! fsif 1.0\nDIM: 3\nALPHABETS: STRING INT INT\nSTATE TYPE: INT\n"
                                     "STATES: 2\n[0,0]:- \"$CITY\",0,0 ->1\n[1,5]:\n");
    FILE *in = std::fopen(automaton_text.path(), "rb");
    fso *automaton = in != nullptr ? read_fsif(in, nullptr) : nullptr;
    if (in != nullptr)
        std::fclose(in);
    const char *names[] = {"capital"};
    fso *automata[] = {automaton};
    const char *paths[] = {"PLACE/CITY"};
    // Building needs an automaton that was read. The two counts of 1 are the lengths of names and
    // automata, and of paths, and must change with those arrays.
    tqd *mapping = automaton != nullptr
                       ? build_tqd_from_components(engine, queries, limits, names, automata, 1, paths, 1)
                       : nullptr;
    if (mapping != nullptr) {
        const std::string bytes = bytes_written([mapping](FILE *f) { return write_tqd(f, mapping) == 1; });
        sink.add(bytes);
        // The cut copy ends in mid-record: 301 bytes would give one of 150.
        sink.add(bytes.substr(0, bytes.size() / 2));
    }
    // The record holds the only use of the engine and the automaton it took.
    if (mapping != nullptr) {
        rm_tqd(mapping, 0);
    } else {
        // Without a mapping nothing has taken the engine or the automaton, so both are released
        // here. The two string tables are freed below in either case.
        rm_fsobject(automaton);
        rm_lei(engine, 0);
    }
    free_hash_string(queries);
    free_hash_string(limits);
}
