// One query speller shared by four threads: each makes its own contexts from the speller's
// default context, chooses keys and reaches the keyed spellers, and keeps an engine of its
// own; what every thread sees is what one thread sees alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/tests/query_speller_test_support.h"

namespace {

// Repeats the same key choices on one loaded query speller, first alone and then in four threads,
// and compares the lines of text they give. Each call has its own engine and key string and makes
// a new context for every key, so the threads have just the speller in common. They are joined
// before their results are read and before the speller is released.
std::vector<std::string> answers(const query_speller *qs, int rounds)
{
    std::vector<std::string> out;
    query_speller_engine *engine = init_query_speller_engine(qs);
    d_string *key = init_d_string(8);
    for (int round = 0; round < rounds; round++)
        for (const char *k : {"en", "fr", "de"}) {
            query_speller_context *c = create_default_context_query_speller(qs);
            const int active = set_active_key_query_speller_context(c, k, qs);
            get_active_key_query_speller_context(c, qs, key);
            // The scratch string is borrowed from the engine and must go back to it before the
            // engine is released.
            d_string *scratch = get_ds_query_speller_engine(engine);
            strcpy_d_string(scratch, k);
            out.push_back(std::to_string(active) + " " + get_buff_d_string(key) + " " +
                          std::to_string(get_speller_for_lang_query_speller(qs, k) != nullptr) + " " +
                          std::to_string(c->nb_languages) + " " + get_buff_d_string(scratch));
            release_ds_query_speller_engine(engine, scratch);
            rm_query_speller_context(c, 0);
        }
    free_d_string(key);
    rm_query_speller_engine(engine, qs, 0);
    return out;
}

TEST(QuerySpellerThreadTest, ThreadsShareOneSpellerWithContextsAndEnginesOfTheirOwn)
{
    register_speller_test_kinds();
    qv_test::ScratchDir dir;
    query_speller *stored = qs_test::assembled(
        1, false, load_from_config_file_query_speller_context(dir.write("context.cfg", "LANGUAGES:en,fr\n").c_str()));
    qs_test::write_query_speller_file(dir, "qs.bin", stored);
    rm_query_speller(stored, 0);
    qs_test::write_thread_speller_file(dir, "en.ts");
    query_speller *qs = load_txt_query_speller(dir.write("speller.cfg", "BINDATA=qs.bin\nen:en.ts\nfr:en.ts\n").c_str());
    ASSERT_NE(qs, nullptr);

    const std::vector<std::string> alone = answers(qs, 3);
    ASSERT_EQ(alone.size(), 9u);
    EXPECT_EQ(alone[0], "1 en 1 2 en");
    // "de" has no line in the configuration: choosing it gives 0, the active key stays empty
    // (hence the two blanks), no speller is found, and the context still counts its two languages.
    EXPECT_EQ(alone[2], "0  0 2 de");
    // Sized before any thread starts, so the elements never move and each thread writes to its
    // own.
    std::vector<std::vector<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (auto &s : seen)
        threads.emplace_back([&s, qs] { s = answers(qs, 3); });
    for (std::thread &t : threads)
        t.join();
    for (const auto &s : seen)
        EXPECT_EQ(s, alone);
    rm_query_speller(qs, qs->owner);
}

}   // namespace
