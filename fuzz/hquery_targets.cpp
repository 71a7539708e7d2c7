// Passage queries from outside text: the text read as a query's line form, and the text
// compiled as a pattern on its own, over one small alphabet that neither may grow.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_compile.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Sends one text down two routes into the same pattern holder: first the query reader, then the
// pattern compiler on the whole text. After each route the automaton's size, labels and target
// states are checked, and return codes must agree with what was left in the holder. Both routes
// share one alphabet, whose letter count must be the same at the end as at the start. A broken
// condition traps, which the fuzzer sees as a crash.
alph_o *small_alphabet()
{
    alph_o *a = hash_string_to_alph_o(init_hash_string(16, 1));
    add_count_alph_o(a);
    for (const char *w : {"who", "is", "president", "of", "?"})
        inAddString_alph_o(a, w);
    return a;
}

// A compiled pattern keeps to its limits and only letters the alphabet holds.
void check_pattern(const hquery_pattern *holder, alph_o *a)
{
    fso *f = holder->automaton;
    if (f == nullptr)
        return;
    // Having no pattern is shown by a null automaton, so one with 0 states is an error too.
    if (f->nb_states == 0 || f->nb_states > HQUERY_MAX_STATES)
        __builtin_trap();
    fso_trans_iterator cursor(f);
    uint32_t labels[HQUERY_PATTERN_BANDS];
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = cursor.first(s); t != nullptr; t = cursor.next()) {
            f->slots.labelsX(f, labels, t);
            // Letters and states count from 0: with 3 states, targets 0 to 2 pass and 3 traps.
            if (labels[0] >= nbStrings_alph_o(a) || f->slots.arrStateX(f, t) >= f->nb_states)
                __builtin_trap();
        }
}

}  // namespace

QV_FUZZ_TARGET(hquery)
{
    register_qvfs_kinds();
    // The sink is shared by the process, so the old one is kept and put back at the end; in
    // between, messages about malformed text are dropped.
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    const std::string text = qv_fuzz::text_of(data, size);
    alph_o *a = small_alphabet();
    const uint32_t letters = nbStrings_alph_o(a);
    hquery *q = init_hquery();
    set_alphabet_hquery(q, a);
    const int read = preprocess_hquery(q, text.c_str());
    if (read != 0 && read != 1)
        __builtin_trap();
    check_pattern(q->pattern, a);
    const int compiled = compile_hquery_pattern(q->pattern, text.c_str(), a);
    // Result and holder must agree: 1 comes with an automaton, any other result with null. An
    // automaton left by preprocess_hquery must therefore not survive a failed compile.
    if (compiled == 1 ? q->pattern->automaton == nullptr : q->pattern->automaton != nullptr)
        __builtin_trap();
    check_pattern(q->pattern, a);
    if (nbStrings_alph_o(a) != letters)
        __builtin_trap();
    rm_hquery(q, 0);
    rm_alph_o(a, 0);
    set_qv_diag_sink(previous);
    return 0;
}

QV_FUZZ_SEEDS(hquery)
{
    // Besides well-formed patterns there are unbalanced and empty groups, a star with nothing
    // before it, a missing field and numbers too large for 32 bits. The last one fixes the third
    // letter from the end, so on letters alone a deterministic automaton needs 2^3 = 8 states.
    for (const char *seed : {"<a/1/0><b/0.5/1>", "(<a/1/0>|<b/0.5/1>)*<c/0/0>", "<a/1/0>+ <b/0.5/1>?",
                             "( <a/1/0> | <c/0/0> <b/0.5/1> )+", "((<a/1/0>)?)(<b/0.5/1>|<c/0/0>)*<?/0/0>",
                             "<who/1/0> < is / 0.25 / 3 >", "<zebra/1/0>|<who/1/0>", "x<who/1/0>|<is/1/0>",
                             "<a/99999999999999/99999999999999>", "(<who/1/0>", "<who/1/0>)", "*<who/1/0>",
                             "<a/1>", "</1/0>", "()", "((((<who/1/0>))))",
                             "(<who/1/0>|<is/1/0>)*<who/1/0>(<who/1/0>|<is/1/0>)(<who/1/0>|<is/1/0>)"})
        sink.add(std::string(seed));
    sink.add(std::string("PLUS_TERMS: who, zebra\nWEIGHT_TERMS: is:0.5,of:2\nDPLUS_TERMS: yak\n"
                         "DWEIGHT_TERMS: who:3\nDOCS:\nPAT: <who/1/0> (<?/0/1>)+\nENDQ\n"));
    sink.add(std::string("\r\nPAT: (<who/1/0>\nENDQ"));
}
