// AT_L13 across threads: several readers on one automaton that nobody edits, each with its
// own iterator, and the pool of reusable automata that every thread keeps for itself.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/at_l13_paths.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Runs four threads at a time over AT_L13 automata: reading one that was finished before they
// started, building private ones from each thread's pool, and asking one record for its alphabet
// together. The words made here go through dictionary_of, which hangs them below state 0, and
// listed reads them back with an iterator of the calling thread. Each thread writes only its own
// slot of a result vector, and the main thread reads the slots after the joins, so the results
// need no lock.
std::vector<std::string> sample_words()
{
    // 7919 and 1000 share no factor, so the 300 words are distinct: w0, w919, w838 and so on. A
    // repeated word could arrive with a second, conflicting type.
    std::vector<std::string> words;
    for (int i = 0; i < 300; i++)
        words.push_back("w" + std::to_string(i * 7919 % 1000));
    return words;
}

at_l13 *dictionary_of(const std::vector<std::string> &words, at_l13 *into)
{
    // The automaton passed in must be empty, so that the state added here is number 0, the root
    // used below.
    if (add_state_atl13(into) == 0)
        return nullptr;
    // Types run from 1 to 50 and avoid 0, which would leave the word's last state not terminal.
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(into, 0, words[i].c_str(), static_cast<uint32_t>(i % 50 + 1));
    return into;
}

// Every word listed by a fresh iterator of the calling thread.
std::vector<std::string> listed(const at_l13 *a)
{
    std::vector<std::string> words;
    path_at_l13 *path = init_path_at_l13(2);
    for (uint32_t r = first_path_at_l13(path, a, 0); r != QV_NONE; r = next_path_at_l13(path, a))
        words.emplace_back(reinterpret_cast<const char *>(path->word_buf));
    free_path_at_l13(path);
    return words;
}

}   // namespace

TEST(AtL13Threads, ReadersShareAnAutomatonThatNobodyEdits)
{
    const std::vector<std::string> words = sample_words();
    at_l13 *a = dictionary_of(words, init_at_l13(0));
    ASSERT_NE(a, nullptr);
    const std::vector<std::string> want = listed(a);
    // Integers rather than bool, because std::vector<bool> packs bits together and threads writing
    // neighbouring slots would race.
    std::vector<int> ok(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++)
        readers.emplace_back([&, t] {
            bool good = listed(a) == want;
            for (const std::string &w : words)
                good = good && isin_at_l13(w.c_str(), a) != QV_NONE;
            // "w" starts every word but is not one itself, so reaching a state is not enough to be
            // found.
            good = good && isin_at_l13("w", a) == QV_NONE;
            ok[t] = good ? 1 : 0;
        });
    for (std::thread &r : readers)
        r.join();
    EXPECT_EQ(ok, std::vector<int>(4, 1));
    free_at_l13(a);
}

TEST(AtL13Threads, EachThreadReusesAutomataOfItsOwnPool)
{
    const std::vector<std::string> words = sample_words();
    std::vector<int> ok(4, 0);
    std::vector<std::thread> builders;
    for (int t = 0; t < 4; t++)
        builders.emplace_back([&, t] {
            bool good = true;
            for (int round = 0; round < 3; round++) {
                at_l13 *a = get_at_l13();
                good = good && a != nullptr && a->count == 0;
                if (!good)
                    break;
                // Marks the automaton as used; until then the pool would hand it out again.
                a->count++;
                good = good && dictionary_of(words, a) != nullptr && listed(a).size() > 0;
                release_at_l13(a);
                good = good && get_at_l13() == a;   // the same one comes back
            }
            ok[t] = good ? 1 : 0;
        });
    for (std::thread &b : builders)
        b.join();
    EXPECT_EQ(ok, std::vector<int>(4, 1));
}

// The byte alphabet is made by the first reader that asks: one is kept, the others go back.
TEST(AtL13Threads, ReadersAskingForTheAlphabetTogetherShareOne)
{
    at_l13 *a = dictionary_of(sample_words(), init_at_l13(0));
    ASSERT_NE(a, nullptr);
    fso *f = at_l13_to_fsobject(a);
    ASSERT_NE(f, nullptr);
    std::vector<alph_o *> seen(4, nullptr);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++)
        readers.emplace_back([&, t] { seen[t] = f->slots.getAlph(f, 0); });
    for (std::thread &r : readers)
        r.join();
    ASSERT_NE(seen[0], nullptr);
    for (alph_o *alphabet : seen)
        EXPECT_EQ(alphabet, seen[0]);
    // The record holds the one use. getAlph gives none to its callers, so the readers have nothing
    // to release.
    EXPECT_EQ(seen[0]->count, 1u);
    rm_fsobject(f);
}
