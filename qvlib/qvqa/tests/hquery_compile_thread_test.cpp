// Workers compiling passage patterns at once over one shared alphabet: names are only looked
// up, so the alphabet is never written and every worker gets the same automaton.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_compile.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

TEST(HqueryCompileThread, SharedAlphabetIsOnlyRead)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    alph_o *shared = hash_string_to_alph_o(init_hash_string(64, 1));
    // The test's own use of the alphabet, held until the rm_alph_o at the end, after every worker
    // has removed its query.
    add_count_alph_o(shared);
    for (const char *w : {"who", "is", "president", "?"})
        inAddString_alph_o(shared, w);
    // Taken once the four known words are in; the workers' unknown and new names are absent, so a
    // worker inserting one would raise this count.
    const uint32_t before = nbStrings_alph_o(shared);
    constexpr int workers = 4;
    // Each worker writes only the elements at its own w, so the vectors need no lock.
    std::vector<uint32_t> states(workers, 0), transitions(workers, 0);
    std::vector<int> ok(workers, 0);
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});   // the traces of every read
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; w++)
        threads.emplace_back([&, w] {
            hquery *q = init_hquery();
            set_alphabet_hquery(q, shared);
            for (int round = 0; round < 20; round++) {
                // Worker 2 in round 3 reads "unknown2" and "<new3/1/0>?": the mandatory term
                // varies by worker, the pattern only by round.
                const std::string text = "PLUS_TERMS: who,unknown" + std::to_string(w) +
                                         "\nPAT: <who/1/0><is/0/0>(<?/0/1>)+<new" + std::to_string(round) +
                                         "/1/0>?\nENDQ\n";
                ok[w] += preprocess_hquery(q, text.c_str());
            }
            // Describes the last round's pattern, with new19 in every worker, so the sizes can be
            // compared.
            states[w] = q->pattern->automaton->nb_states;
            transitions[w] = nb_transitions_fsobject(q->pattern->automaton);
            rm_hquery(q, 0);
        });
    for (std::thread &t : threads)
        t.join();
    // Put back only after the joins, so no worker is still reporting when the sink changes.
    set_qv_diag_sink(previous);
    for (int w = 0; w < workers; w++) {
        EXPECT_EQ(ok[w], 20);
        EXPECT_EQ(states[w], states[0]);
        EXPECT_EQ(transitions[w], transitions[0]);
    }
    EXPECT_EQ(nbStrings_alph_o(shared), before);
    rm_alph_o(shared, 0);
}

}  // namespace
