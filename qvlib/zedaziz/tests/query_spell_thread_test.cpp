// One query speller over the English speller data shared by four threads, each with its
// own context, engine and result as the index server's workers have: what every thread
// finds is what one thread finds alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/shared_uses.h"
#include "zedaziz/query_speller/query_spell.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/query_spell_support.h"
#include "zedaziz/tests/query_speller_image_support.h"
#include "zedaziz/tests/speller_kinds_support.h"

namespace {

// The queries take different ways through the speller: plain misspellings, the special speller's
// trigger word, a word that differs only in case, a correct query and one with dots.
const char *const kQueries[] = {"activ anglr acid", "find0 activ", "aCID", "active angler", "j.r. anglr"};

// Spells every query for the given number of rounds with a context, engine and result of its own,
// so that threads calling it share only qs. If one of these cannot be created, the list comes back
// empty.
std::vector<std::string> answers(const query_speller *qs, int rounds)
{
    std::vector<std::string> out;
    query_speller_context *c = create_default_context_query_speller(qs);
    query_speller_engine *e = init_query_speller_engine(qs);
    query_speller_result *r = init_query_speller_result();
    d_string *s = init_d_string(20);
    if (c != nullptr && e != nullptr && r != nullptr && s != nullptr)
        for (int round = 0; round < rounds; round++)
            for (const char *q : kQueries) {
                // Set before each query because spelling can change the context's active
                // languages; an answer must not depend on the query before it.
                set_active_key_query_speller_context(c, "en", qs);
                out.push_back(q + qs_image_test::spelled(q, qs, c, e, r, s));
            }
    free_d_string(s);
    rm_query_speller_result(r, 0);
    rm_query_speller_engine(e, qs, e != nullptr ? e->owner : 0);
    rm_query_speller_context(c, c != nullptr ? c->owner : 0);
    return out;
}

TEST(QuerySpellThreads, FourWorkersSpellAsOneDoes)
{
    speller_test::register_speller_test_kinds();
    thread_speller *en = qspell_test::english_thread_speller();
    ASSERT_NE(en, nullptr);
    take_shared_use(en->count);
    query_speller *qs = qspell_test::english_query_speller(en, true);
    ASSERT_NE(qs, nullptr);
    const std::vector<std::string> alone = answers(qs, 1);
    ASSERT_EQ(alone.size(), std::size(kQueries));
    // Sized before the threads start: each worker assigns to its own element and the outer vector
    // is never resized while they run.
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < seen.size(); t++)
        workers.emplace_back([&, t] { seen[t] = answers(qs, 1); });
    // The answers may be read, and the query speller removed, only after every worker has
    // finished.
    for (std::thread &w : workers)
        w.join();
    for (const std::vector<std::string> &got : seen)
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i], alone[i % alone.size()]);
    rm_query_speller(qs, qs->owner);
    rm_thread_speller(en, en->owner);
}

}  // namespace
