// Search replies read back from a connection the way a front server reads a forwarded
// request's reply: any bytes from a peer that then closes. What was read is written again as
// a reply and read once more, which must give the same documents and Boolean returns.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/query/rux_query_alert.h"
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

constexpr size_t kMaxInput = 1u << 16;   // what one socket pair takes without a reader

// Kept for the process, as a worker keeps its own.
struct Kept {
    rux_engine *engine = nullptr;
    bsockin_engine *readers = nullptr;
    rux_search_query *query = nullptr;
};

const Kept &kept()
{
    static const Kept k = [] {
        qv_fuzz::quiet_errors();
        Kept made;
        made.engine = init_rux_engine();
        made.readers = init_bsockin_engine(4096);
        made.query = init_rux_search_query();
        made.query->from = 0;
        made.query->to = UINT32_MAX - 1;
        return made;
    }();
    return k;
}

// Reads bytes sent by a peer that closes; -1 when no socket pair could be made.
int read_bytes(const std::string &bytes, rux_result *result)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return -1;
    const int size_wanted = static_cast<int>(kMaxInput * 4);
    setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &size_wanted, sizeof size_wanted);
    if (!bytes.empty() && write_n_skt_size_t(ends[1], bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    close(ends[1]);
    rux_server server{};
    server.timeout = 1000;   // the closed peer answers at once
    bsockin *reader = init_bsockin(kept().readers, ends[0]);
    const int r = reader != nullptr
                      ? get_next_result_socket_rux_protocol(result, nullptr, reader, &server, kept().engine, nullptr)
                      : -1;
    if (reader != nullptr)
        free_bsockin(reader);
    close(ends[0]);
    return r;
}

// Lines that begin with "url=" once the reader has dropped every carriage return.
size_t url_lines(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    size_t n = text.rfind("url=", 0) == 0 ? 1 : 0;
    for (size_t at = text.find("\nurl="); at != std::string::npos; at = text.find("\nurl=", at + 1))
        n++;
    return n;
}

void check_same(const rux_result *a, const rux_result *b)
{
    if (a->nb_doc != b->nb_doc || a->nb_doc_returned != b->nb_doc_returned || a->nb_blnrtns != b->nb_blnrtns)
        abort();
    for (uint32_t i = 0; i < a->nb_doc_returned; i++)
        if (strcmp(get_url_rux_result(a, i), get_url_rux_result(b, i)) != 0 ||
            strcmp(get_bln_rux_result(a, i), get_bln_rux_result(b, i)) != 0 ||
            get_date_rux_result(a, i) != get_date_rux_result(b, i) ||
            get_word_count_rux_result(a, i) != get_word_count_rux_result(b, i))
            abort();
    for (uint32_t k = 0; k < a->nb_blnrtns; k++)
        if (strcmp(get_blnrtn_rux_result(a, k), get_blnrtn_rux_result(b, k)) != 0 ||
            get_blnrtn_count_rux_result(a, k) != get_blnrtn_count_rux_result(b, k))
            abort();
}

void add_doc(rux_result *r, const char *url, float wt, uint32_t cnt, uint32_t date, const char *bln, const char *ccd,
             const char *info)
{
    const uint32_t p = r->nb_doc_returned++;
    compact_set_at_d_strings(r->url, p, url);
    set_at_df_tab(r->wt, p, wt);
    set_at_dl_tab(r->word_count, p, static_cast<int32_t>(cnt));
    set_at_dl_tab(r->date, p, static_cast<int32_t>(date));
    compact_set_at_d_strings(r->bln, p, bln);
    compact_set_at_d_strings(r->ccd, p, ccd);
    compact_set_at_d_strings(r->info, p, info);
    r->nb_doc++;
}

std::string written(rux_result *r)
{
    d_string *out = init_d_string(100);
    write_search_results_rux_protocol(out, r, nullptr, kept().query, nullptr, kept().engine);
    std::string text(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return text;
}

}  // namespace

QV_FUZZ_TARGET(search_reply)
{
    const std::string bytes(reinterpret_cast<const char *>(data), std::min(size, kMaxInput));
    rux_result *first = init_rux_result();
    rux_result *again = init_rux_result();
    const int r = first != nullptr && again != nullptr ? read_bytes(bytes, first) : -1;
    if (r == 1 && first->error != 0)
        abort();
    if (r == 0 && first->error != 1)
        abort();
    if (r >= 0 && first->nb_doc_returned > url_lines(bytes))
        abort();
    // A reply that was read whole, written again, reads back the same.
    if (r == 1 && first->global_info == nullptr && first->ping_version < 0) {
        const std::string text = written(first);
        if (text.size() <= kMaxInput) {   // a longer one would wait for a reader that is not there
            const int back = read_bytes(text, again);
            if (back == 0)
                abort();
            if (back == 1)
                check_same(first, again);
        }
    }
    rm_rux_result(first, 0);
    rm_rux_result(again, 0);
    return 0;
}

QV_FUZZ_SEEDS(search_reply)
{
    kept();
    rux_result *r = init_rux_result();
    sink.add(written(r));   // nothing found
    add_doc(r, "http://a/1", 0.5f, 12, 20240131, "site:news; lang:en", "", "title=One\nlang=en");
    add_doc(r, "http://a/2", 0.25f, 3, 19991231, "", "ccdline=a b\nccdline=c", "title=Two");
    compact_set_at_d_strings(r->blnrtn, 0, "xybt-site-x110x101x119x115");
    set_at_dl_tab(r->blnrtn_count, 0, 12);
    compact_set_at_d_strings(r->blnrtn, 1, "site:sport");
    set_at_dl_tab(r->blnrtn_count, 1, 3);
    r->nb_blnrtns = 2;
    r->alerts = init_rux_query_alert_result();
    add_rux_query_alert_result(r->alerts, "SPELL", "colour");
    sink.add(written(r));
    r->ping_version = 2;
    sink.add(written(r) + "OK\n");
    r->ping_version = -1;
    r->global_info = init_rux_global_info_result();
    set_nb_docs_rux_global_info_result(r->global_info, 100);
    set_ft_rux_global_info_result(r->global_info, 5, 0);
    set_ft_rux_global_info_result(r->global_info, 7, 1);
    sink.add(written(r));
    rm_rux_result(r, 0);
    for (const char *text : {"NB_DOC=5\r\nOK\r\n", "NB_DOC=2\nurl=a\nrel=0.5\ncn", "NB_DOC=0\nALERT=BOOLEAN\n12,site\n",
                             "NB_GLOBAL_DOCS=1\nNB_ORS=3\n1\nx\n", "url=a\nurl=b\nbln=x\nccd=y\nrel=nan\ndate=-1\nOK"})
        sink.add(text);
}
