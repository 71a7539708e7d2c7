// The client's reply reader over outside bytes: any text is read without fault, each block
// it keeps is a run of the reply's lines, the text and the line-reader forms agree, every
// accessor answers over what was read, and the interim-search and ping modes end cleanly.
// Seeded with replies the query server's own writer produces.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "search_reply_seeds.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_reply.h"
#include "qvskt/bsockin.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// Loops go by nb_results and nb_alerts, not by vector size, because the vectors may be longer than
// the counts. The counts are therefore proved to fit first, which is what lets same and
// use_accessors index without checks of their own.
void check_blocks(const rux_client_query_result *result)
{
    if (result->nb_results < 0 || static_cast<size_t>(result->nb_results) > result->documents.size() ||
        result->nb_alerts < 0 || static_cast<size_t>(result->nb_alerts) > result->alert_names.size())
        abort();
    for (int32_t i = 0; i < result->nb_results; i++) {
        const std::string &block = result->documents[static_cast<size_t>(i)];
        // A kept block is made of whole lines, for example "url=a\nrel=1.0\n", so it can be
        // neither empty nor cut before its newline.
        if (block.empty() || block.back() != '\n')
            abort();
    }
}

// Counts are compared first, so the loops below index both results within range. Entries past the
// counts are ignored, and exception is left out because the target checks it separately.
bool same(const rux_client_query_result *a, const rux_client_query_result *b)
{
    if (a->total != b->total || a->nb_results != b->nb_results || a->nb_alerts != b->nb_alerts)
        return false;
    for (int32_t i = 0; i < a->nb_results; i++)
        if (a->documents[static_cast<size_t>(i)] != b->documents[static_cast<size_t>(i)])
            return false;
    for (int32_t i = 0; i < a->nb_alerts; i++)
        if (a->alert_names[static_cast<size_t>(i)] != b->alert_names[static_cast<size_t>(i)] ||
            a->alert_texts[static_cast<size_t>(i)] != b->alert_texts[static_cast<size_t>(i)])
            return false;
    return true;
}

// Runs after check_blocks, whose guarantees the indexing here relies on. The text and list buffers
// are reused from call to call.
void use_accessors(const rux_client_query_result *result)
{
    d_string *text = init_d_string(64);
    d_strings *list = init_d_strings(64);
    dl_tab *counts = init_dl_tab(4);
    if (text != nullptr && list != nullptr && counts != nullptr) {
        // Eight documents are enough to exercise the accessors and keep a reply with many blocks
        // from slowing each run.
        for (int32_t i = 0; i < result->nb_results && i < 8; i++) {
            const int32_t n = enumerate_info_fields_rux_client_query_result(result, i, list);
            if (n % 2 != 0)
                abort();
            // A return of 1 claims the field was found, so the document must hold "url="
            // somewhere. The converse is not checked: a block with that text may still yield no
            // value.
            if (get_info_field_value_rux_client_query_result(result, i, "url", text) == 1 &&
                result->documents[static_cast<size_t>(i)].find("url=") == std::string::npos)
                abort();
        }
        // The empty name is asked for as well; zero terms is a valid answer, a negative count is
        // not.
        for (const char *field : {"lang", "", "site"})
            if (get_ranked_bterms_rux_client_query_result(list, counts, field, result) < 0)
                abort();
        get_alert_rux_client_query_result(text, "BOOLEAN", result);
        (void)get_total_nb_results_var_rux_client_query_result(result);
    }
    rm_d_strings(list, 0);
    free_dl_tab(counts);
    free_d_string(text);
}

}  // namespace

QV_FUZZ_TARGET(client_query_result)
{
    qv_fuzz::quiet_errors();
    rux_client_query_result *result = init_rux_client_query_result();
    rux_client_query_result *again = init_rux_client_query_result();
    skt_line_reader *lines = init_line_reader();
    // If any of the three could not be made, nothing has been parsed yet, so the run just releases
    // what there is and ends.
    if (result == nullptr || again == nullptr || lines == nullptr) {
        rm_rux_client_query_result(result, 0);
        rm_rux_client_query_result(again, 0);
        free_line_reader(lines);
        return 0;
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    // This form takes a length, so it can read any bytes, including CR and NUL, and runs on every
    // input.
    const int ended = parse_lines_rux_client_query_result(result, text.data(), text.size());
    check_blocks(result);
    use_accessors(result);
    // The line reader drops every CR and stops at a NUL; without either both forms agree.
    if (text.find('\r') == std::string::npos && text.find('\0') == std::string::npos) {
        set_string_line_reader(lines, text.c_str());
        const int32_t n = parse_rux_client_query_result(lines, again);
        // Both forms must agree on whether the reply ended properly: n at or above zero goes with
        // ended equal to 1. What was kept must match even when the reply was cut short.
        if ((n >= 0) != (ended == 1) || !same(result, again))
            abort();
        if (n < 0 && again->exception != "SOCKET ERROR")
            abort();
        for (int32_t mode : {RUX_REPLY_ISEARCH, RUX_REPLY_PING}) {
            // Both sides are reset each round: again still holds the previous parse, and the
            // reader has already consumed the text.
            clear_rux_client_query_result(again);
            int32_t version = 0;
            set_string_line_reader(lines, text.c_str());
            read_reply_rux_client_query_result(again, lines, mode, &version);
            check_blocks(again);
            // An interim-search reply carries no documents, so even input full of url= lines must
            // leave the count at zero in this mode.
            if (mode == RUX_REPLY_ISEARCH && again->nb_results != 0)
                abort();
        }
    }
    free_line_reader(lines);
    rm_rux_client_query_result(result, 0);
    rm_rux_client_query_result(again, 0);
    return 0;
}

QV_FUZZ_SEEDS(client_query_result)
{
    qv_fuzz::quiet_errors();
    {
        qv_fuzz::search_reply_seed seed;
        if (seed.ready()) {
            rux_result *r = seed.result;
            // The reply is taken before any document is added; moving this below the add calls
            // would lose the empty-result seed.
            sink.add(seed.reply());   // nothing found
            seed.add("http://a/1", 0.5f, 12, "site:news; lang:en", "title=One\nlang=en");
            seed.add("http://a/2", 0.25f, 3, "", "title=Two");
            // Names and counts are parallel lists: slot 0 holds the term and its count 5, and
            // nb_blnrtns says how many slots are in use.
            compact_set_at_d_strings(r->blnrtn, 0, "xybt-lang-x101x110");
            set_at_dl_tab(r->blnrtn_count, 0, 5);
            r->nb_blnrtns = 1;
            r->alerts = init_rux_query_alert_result();
            add_rux_query_alert_result(r->alerts, "SPELL", "colour");
            sink.add(seed.reply());
        }
    }
    sink.add("NB_DOC=2\nurl=a\nrel=1.0\nurl=b\ncnt=3\nALERT=BOOLEAN\n5,lang:en\n2,lang:fr\nEND_ALERT\nOK\n");
    // The CR here keeps this seed out of the comparison of the two forms; it exercises the
    // length-based parse alone.
    sink.add("NB_DOC=1\nNB_DOC_VAR=0.5\nurl=c\r\n\n");
    // An alert that is never closed, on a last line without a newline.
    sink.add("ALERT=X\nunterminated");
    sink.add("a 3\nb 1\nEND_INFO\n");
    // Shaped for the ping mode, though the target feeds every seed free of CR and NUL through all
    // the modes.
    sink.add("ping_version=2\nOK\n");
}
