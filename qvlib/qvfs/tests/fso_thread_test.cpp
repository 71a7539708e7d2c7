// Loaded automata are read by several threads at once, each with its own iterators; the
// old-interface shims may be called from several threads first thing.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

TEST(FsoThreads, LoadedAutomatonIsWalkedConcurrently)
{
    at_l13 *a = init_at_l13(4);
    add_state_atl13(a);
    for (const char *word : {"a", "ab", "abc", "b", "bcd"})
        add_path_tree_atl13(a, 0, word, 5);
    fso *saved = at_l13_to_fsobject(a);
    const std::string bytes = qv_test::bytes_written_by([saved](FILE *file) { return write_fsobject(saved, file) == 1; });
    free_fso_surface(&saved);
    free_at_l13(a);
    FILE *in = qv_test::stream_of(bytes);
    fso *f = read_fsobject(in);
    p_fclose(in);
    ASSERT_NE(f, nullptr);

    // The warnings may come from any thread: counted, not recorded.
    static std::atomic<int> warnings{0};
    const qv_error_handler previous = get_pcatch();
    set_pcatch([](uint32_t, const char *) { warnings++; });
    std::vector<uint32_t> counts(4), old_counts(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < counts.size(); i++)
        threads.emplace_back([f, &counts, &old_counts, i] {
            counts[i] = nb_transitions_fsobject(f);
            for (uint32_t s = 0; s < f->nb_states; s++)
                for (uint32_t h = FSO_firstTrans(f, s); h != 0; h = FSO_nextTrans(f, h))
                    old_counts[i]++;
        });
    for (std::thread &t : threads)
        t.join();
    set_pcatch(previous);
    for (size_t i = 0; i < counts.size(); i++) {
        EXPECT_EQ(counts[i], f->nb_transitions);
        EXPECT_EQ(old_counts[i], f->nb_transitions);
    }
    EXPECT_EQ(warnings.load(), 2);   // once per shim, whichever thread came first
    rm_fsobject(f);
}

}  // namespace
