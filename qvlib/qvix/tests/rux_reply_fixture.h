// A result set, its search query, an engine and a small index with a word table, filled by
// hand the way a finished search leaves them, for the reply writer and reader tests.
#pragma once

#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace reply_fixture {

struct Doc {
    std::string url;
    float wt;
    uint32_t cnt;
    uint32_t date;
    std::string bln;
    std::string ccd;
    std::string info;
};

// "site:news" as the index stores it.
inline const char kSiteNews[] = "xybt-site-x110x101x119x115";

struct Reply {
    rux_engine *engine = init_rux_engine();
    rux_search_query *query = init_rux_search_query();
    rux_result *result = init_rux_result();
    rux *index = nullptr;

    Reply()
    {
        query->from = 0;
        query->to = 9;
    }
    ~Reply()
    {
        rm_rux_result(result, 0);
        rm_rux_search_query(query, 0);
        rm_rux(index, 0);
        rm_rux_engine(engine, 0);
    }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;

    // An index whose word table holds words in id order, word i found in df[i] documents.
    void make_index(const std::vector<std::string> &words, const std::vector<uint32_t> &df)
    {
        index = init_rux();
        index->alph = init_rux_alph();
        for (const std::string &w : words) {
            std::string key = w;
            get_id_rux_alph(index->alph, key.data(), 1, 0, 1, nullptr);
        }
        index->nb_terms = static_cast<uint32_t>(df.size());
        index->term_df = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (df.size() + 1)));
        for (size_t i = 0; i < df.size(); i++)
            index->term_df[i] = df[i];
    }

    void add(const Doc &d)
    {
        const uint32_t p = result->nb_doc_returned++;
        compact_set_at_d_strings(result->url, p, d.url.c_str());
        set_at_df_tab(result->wt, p, d.wt);
        set_at_dl_tab(result->word_count, p, static_cast<int32_t>(d.cnt));
        set_at_dl_tab(result->date, p, static_cast<int32_t>(d.date));
        compact_set_at_d_strings(result->bln, p, d.bln.c_str());
        compact_set_at_d_strings(result->ccd, p, d.ccd.c_str());
        compact_set_at_d_strings(result->info, p, d.info.c_str());
        result->nb_doc++;
        result->state = 1;
    }

    // n documents "u0".."u<n-1>", each with one info line.
    void add_numbered(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++)
            add({"u" + std::to_string(i), 1.0f / static_cast<float>(i + 1), i, 20240101 + i, "", "",
                 "n=" + std::to_string(i)});
    }

    void add_blnrtn(const char *term, uint32_t count)
    {
        compact_set_at_d_strings(result->blnrtn, result->nb_blnrtns, term);
        set_at_dl_tab(result->blnrtn_count, result->nb_blnrtns, static_cast<int32_t>(count));
        result->nb_blnrtns++;
    }

    // The search reply written over a stale text; "stale" when nothing was written.
    std::string search_text(int *returned = nullptr)
    {
        d_string *out = strdup_d_string("stale");
        const int r = write_search_results_rux_protocol(out, result, index, query, nullptr, engine);
        if (returned != nullptr)
            *returned = r;
        std::string s(get_buff_d_string(out), last_c_d_string(out));
        free_d_string(out);
        return s;
    }
};

}  // namespace reply_fixture
