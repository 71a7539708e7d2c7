// Seeds of the targets that read query-server replies, written by the server's own reply
// writer over a result the seed fills document by document.
#pragma once

#include <cstdint>
#include <string>

#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_reply.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace qv_fuzz {

// An empty result of the first ten documents with the engine and query its writer needs.
struct search_reply_seed {
    rux_engine *engine = init_rux_engine();
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();

    search_reply_seed()
    {
        if (query != nullptr) {
            query->from = 0;
            query->to = 9;
        }
    }
    ~search_reply_seed()
    {
        rm_rux_result(result, 0);
        rm_rux_search_query(query, 0);
        rm_rux_engine(engine, 0);
    }
    search_reply_seed(const search_reply_seed &) = delete;
    search_reply_seed &operator=(const search_reply_seed &) = delete;

    bool ready() const { return engine != nullptr && query != nullptr && result != nullptr; }

    // One more document as the index hands it over.
    void add(const char *url, float weight, uint32_t word_count, const char *bln, const char *info)
    {
        const uint32_t p = result->nb_doc_returned++;
        compact_set_at_d_strings(result->url, p, url);
        set_at_df_tab(result->wt, p, weight);
        set_at_dl_tab(result->word_count, p, static_cast<int32_t>(word_count));
        set_at_dl_tab(result->date, p, 20240131);
        compact_set_at_d_strings(result->bln, p, bln);
        compact_set_at_d_strings(result->ccd, p, "");
        compact_set_at_d_strings(result->info, p, info);
        result->nb_doc++;
    }

    // The reply the server writes for the result as it stands.
    std::string reply() const
    {
        d_string *out = init_d_string(100);
        if (out == nullptr)
            return {};
        write_search_results_rux_protocol(out, result, nullptr, query, nullptr, engine);
        std::string text(get_buff_d_string(out), last_c_d_string(out));
        free_d_string(out);
        return text;
    }
};

}  // namespace qv_fuzz
