// The search reply of 1,000 documents (URL, Boolean text, one concordance line and three
// information lines each, then a Boolean alert): written into a reused reply string, and
// read back by a front server through a buffered socket reader from a peer thread. Both in
// bytes of reply text per second.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/serve/rux_reply_reader.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_server.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// Times both ends of the search reply protocol on one made-up result. The writing benchmark
// formats that result into the same string again and again. The reading benchmark formats it once,
// then sends the text through a new socket pair in each iteration and parses it into a result it
// keeps. Both report throughput from the length of the reply text.
constexpr uint32_t kDocs = 1000;

// Owns the objects a reply is written from, filled once outside the timed loops.
struct reply_set {
    rux_engine *engine = init_rux_engine();
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();
    d_string *reply = init_d_string(1000);

    reply_set()
    {
        query->from = 0;
        // The range includes its last position, so 0 to 999 asks for all 1000 documents.
        query->to = kDocs - 1;
        for (uint32_t p = 0; p < kDocs; p++) {
            const std::string n = std::to_string(p);
            compact_set_at_d_strings(result->url, p, ("http://news.example.com/2024/01/story-" + n + ".html").c_str());
            // Weights fall as 1, 1/2, 1/3, so the documents are already in rank order.
            set_at_df_tab(result->wt, p, 1.0f / static_cast<float>(p + 1));
            set_at_dl_tab(result->word_count, p, static_cast<int32_t>(300 + p));
            set_at_dl_tab(result->date, p, 20240101);
            compact_set_at_d_strings(result->bln, p, "site:news.example.com; lang:en; section:world");
            compact_set_at_d_strings(result->ccd, p, "... the minister said on Tuesday that the talks ...");
            compact_set_at_d_strings(result->info, p,
                                     ("title=Story " + n + "\nauthor=Desk\nsummary=A short summary line.").c_str());
        }
        result->nb_doc_returned = kDocs;
        result->nb_doc = 25 * kDocs;
        // Value k and its count share an index, and counts fall from 100 to 81. nb_blnrtns must
        // match the number filled in.
        for (uint32_t k = 0; k < 20; k++) {
            compact_set_at_d_strings(result->blnrtn, k, ("site:host" + std::to_string(k) + ".example.com").c_str());
            set_at_dl_tab(result->blnrtn_count, k, static_cast<int32_t>(100 - k));
        }
        result->nb_blnrtns = 20;
    }
    ~reply_set()
    {
        free_d_string(reply);
        rm_rux_result(result, 0);
        rm_rux_search_query(query, 0);
        rm_rux_engine(engine, 0);
    }
};

void BM_WriteSearchReply(benchmark::State &state)
{
    reply_set s;
    for (auto _ : state) {
        write_search_results_rux_protocol(s.reply, s.result, nullptr, s.query, nullptr, s.engine);
        benchmark::DoNotOptimize(get_buff_d_string(s.reply));
    }
    // The length after the last iteration stands for each of them, since the inputs do not change
    // in the loop.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(last_c_d_string(s.reply)));
}
BENCHMARK(BM_WriteSearchReply);

void BM_ReadSearchReply(benchmark::State &state)
{
    reply_set s;
    write_search_results_rux_protocol(s.reply, s.result, nullptr, s.query, nullptr, s.engine);
    // A copy with its own length, so the peer thread does not depend on the reply string.
    const std::string text(get_buff_d_string(s.reply), last_c_d_string(s.reply));
    rux_result *read = init_rux_result();
    bsockin_engine *pool = init_bsockin_engine(4096);
    rux_server server{};
    server.timeout = 30000000;
    for (auto _ : state) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
            state.SkipWithError("no socket pair");
            break;
        }
        // The writer needs its own thread: a reply larger than the socket's buffers would block it
        // until someone reads. Closing its end then marks the end of the data. Starting and
        // joining the thread is part of the measured time.
        std::thread peer([&] {
            write_n_skt_size_t(ends[1], text.data(), text.size());
            close(ends[1]);
        });
        bsockin *reader = init_bsockin(pool, ends[0]);
        // A failed read does not leave the loop here, so the join and the clean-up below still
        // run; destroying a joinable std::thread would end the program.
        if (get_next_result_socket_rux_protocol(read, nullptr, reader, &server, s.engine, nullptr) != 1)
            state.SkipWithError("reply not read");
        peer.join();
        free_bsockin(reader);
        close(ends[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    // Freed after the loop, when each reader made from this pool is already gone.
    free_bsockin_engine(pool);
    rm_rux_result(read, 0);
}
BENCHMARK(BM_ReadSearchReply);

}  // namespace
