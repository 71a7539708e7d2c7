// The client API's one-time start-up called from many threads at once, each thread then
// rendering simple queries with its own parameter query over the shared parser; and searches
// from several threads at once over the shared protocol and server record.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/client/rux_handler.h"
#include "qvix/client/rux_setting.h"
#include "qvix/client/ruxdoc.h"
#include "qvix/client/ruxquery.h"
#include "qvix/client/ruxresult.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace ruxquery_api_thread_test {

// Releases a group of threads together through a spin barrier and checks what each gets back from
// the client API while the others run. The first test lets six threads race into the start-up and
// then render lines; the second builds one index on the main thread and lets four threads search
// it. A thread owns its query, its line buffer or its result, so what they share is the library's
// own state, the atomic counters and a vector with one slot per thread. Workers only count
// failures, and the main thread checks the count after the joins.
TEST(RuxQueryApiThread, StartsOnceAndSharesItsParserBetweenThreads)
{
    constexpr int kThreads = 6;
    std::atomic<int> ready{0}, failures{0};
    std::vector<std::string> lines(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            ready++;
            // Waiting for the last thread lets the calls of init_rux_api compete; without it an
            // early thread could finish the start-up before the next one exists.
            while (ready.load() < kThreads) {
            }
            if (init_rux_api() != 0)
                failures++;
            ruxquery *q = init_ruxquery();
            d_string *line = init_d_string(128);
            set_param_ruxquery(q, "index.prefix", "i");
            set_param_ruxquery(q, "query.type", "fsearch");
            set_param_ruxquery(q, "query.field", "body");
            for (int i = 0; i < 50; i++) {
                // The word carries the thread number, so a mix-up in the shared parser would show:
                // thread 2 asks for w2 and must find _body:"w2" in its own line.
                set_param_ruxquery(q, "query.string", ("w" + std::to_string(t) + " -x").c_str());
                if (to_string_ruxquery(line, q) != 0)
                    failures++;
            }
            // The vector has its full size before the threads start and each thread writes only
            // its own element. The text is copied because the buffer is freed next.
            lines[static_cast<size_t>(t)] = get_buff_d_string(line);
            free_d_string(line);
            free_ruxquery(q);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; t++)
        EXPECT_NE(lines[static_cast<size_t>(t)].find("_body:\"w" + std::to_string(t) + "\""), std::string::npos)
            << lines[static_cast<size_t>(t)];
}

TEST(RuxQueryApiThread, SearchesFromManyThreadsEachFindTheirOwnDocuments)
{
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers{dir.path()};
    ASSERT_EQ(register_qvix_kinds(), 1);
    ASSERT_EQ(init_rux_api(), 0);
    // The setting takes tokenizers by file name, so both are saved to the scratch directory and
    // the objects in memory are released at once.
    const std::string words_file = dir.at("words.tkzo"), sentences_file = dir.at("sent.tkzo");
    tokenizer_o *words = builder_test::word_tokenizer();
    ASSERT_EQ(save_tokenizer_o(words_file.c_str(), words), 1);
    rm_tokenizer_o(words, 0);
    sentence_tkzo *sentences = builder_test::sentence_tokenizer();
    ASSERT_EQ(save_sentence_tkzo(sentences_file.c_str(), sentences), 1);
    rm_sentence_tkzo(sentences, 0);
    rux_setting *setting = init_rux_setting();
    rux_handler *handler = init_rux_handler();
    ASSERT_EQ(set_tokenizer_rux_setting(setting, words_file.c_str()), 0);
    ASSERT_EQ(set_sent_tokenizer_rux_setting(setting, sentences_file.c_str()), 0);
    ASSERT_EQ(add_field_rux_setting(setting, "body", RUX_SETTING_TEXT), 1);
    ASSERT_EQ(set_setting_rux_handler(handler, "t/main", setting), 0) << get_error_rux_handler(handler);
    constexpr int kThreads = 4;
    ruxdoc_list *docs = init_ruxdoc_list();
    for (int t = 0; t < kThreads; t++) {
        ruxdoc *doc = init_ruxdoc();
        // Document 2 gets the body "shared own2": the word shared finds all four documents, own2
        // just this one.
        const std::string url = "http://t/" + std::to_string(t), body = "shared own" + std::to_string(t);
        ASSERT_EQ(set_url_ruxdoc(doc, url.c_str()), 1);
        ASSERT_EQ(set_field_ruxdoc(doc, "body", body.c_str()), 1);
        ASSERT_EQ(add_doc_ruxdoc_list(docs, doc), 1);
    }
    ASSERT_EQ(update_docs_rux_handler(handler, "t/main", docs), 0) << get_error_rux_handler(handler);
    free_ruxdoc_list(docs);

    std::atomic<int> ready{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            ruxquery *q = init_ruxquery();
            ruxresult *result = init_ruxresult();
            ready++;
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < 10; i++) {
                // Every other search finds the document of this thread alone.
                const bool own = i % 2 == 0;
                clear_ruxquery(q);
                set_param_ruxquery(q, "index.prefix", "t/main");
                set_param_ruxquery(q, "query.type", "fsearch");
                set_param_ruxquery(q, "query.field", "body");
                set_param_ruxquery(q, "query.string", own ? ("own" + std::to_string(t)).c_str() : "shared");
                // No range is set, so the default ranks 0 to 9 apply, enough for four documents. A
                // failed search leaves the set empty, and size 0 matches neither expected count,
                // so it is counted as a failure below.
                std::set<std::string> urls;
                if (search_ruxquery(result, q) == 0)
                    for (uint32_t d = 0; d < get_nb_docs_ruxdoc_list(get_docs_ruxresult(result)); d++)
                        urls.insert(get_url_ruxdoc(get_doc_ruxdoc_list(get_docs_ruxresult(result), d)));
                const size_t expected = own ? 1u : static_cast<size_t>(kThreads);
                if (urls.size() != expected || (own && urls.count("http://t/" + std::to_string(t)) != 1))
                    failures++;
            }
            free_ruxresult(result);
            free_ruxquery(q);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    free_rux_handler(handler);
    free_rux_setting(setting);
    set_index_root_rux("");
}

}  // namespace ruxquery_api_thread_test
