// The client's request line: the parts a plain search renders, in their order, and the
// line read back by the default protocol into the query it describes.
#include "qvix/serve/rux_client_query.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qvstd/d_string.h"

namespace {

struct RenderCase {
    const char *what;
    std::function<void(rux_client_query *)> set;
    std::string want;
};

TEST(ClientQuery, RendersTheRequestLineOfItsParts)
{
    const char *const text_field[] = {"text"};
    const char *const two_fields[] = {"title", "body"};
    const char *const terms[] = {"lang:en", "lang:  ", "site"};
    const RenderCase cases[] = {
        {"one field group",
         [&](rux_client_query *q) { add_query_rux_client_query(q, "a b", text_field, 1, nullptr, 0, 1); },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"text\" QUERY=\"a b\" WEIGHT=1 "
         "ENDTYPE ENDRQ"},
        {"after a clear the last date differs",
         [&](rux_client_query *q) {
             clear_query_rux_client_query(q);
             add_query_rux_client_query(q, "a b", text_field, 1, nullptr, 0, 1);
         },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=0 BLNDISP=0 TYPE=\"text\" QUERY=\"a b\" WEIGHT=1 "
         "ENDTYPE ENDRQ"},
        {"quotes become carets in QUERY, stay in SQUERY; terms that give nothing are skipped",
         [&](rux_client_query *q) {
             add_query_rux_client_query(q, "say \"hi\"", two_fields, 2, terms, 3, 2);
             add_squery_rux_client_query(q, "say \"hi\"", nullptr, 0, nullptr, 0, 1);
         },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"title\",\"body\" QUERY=\"say ^hi^\" "
         "BTERM=\"xybt-lang-x101x110\" WEIGHT=2 ENDTYPE  SQUERY={say \"hi\"} WEIGHT=1 ENDTYPE ENDRQ"},
        {"Boolean expression with time sampling, prefix, range and sort",
         [&](rux_client_query *q) {
             set_bsearch_rux_client_query(q, "x AND y");
             set_time_sampling_rux_client_query(q, 2);
             set_index_prefix_rux_client_query(q, "news");
             set_range_rux_client_query(q, 10, 19);
             set_date_range_rux_client_query(q, 20200101, 20201231);
             set_ranking_rux_client_query(q, 6);
             set_ranking_field_rux_client_query(q, "PRICE");
             set_boolean_display_rux_client_query(q, 1);
         },
         "BSEARCH INDEX_PREFIX=\"news\" FROM=10 TO=19 FROMDATE=20200101 TODATE=20201231 SORT=6 STFD=PRICE BLNDISP=1 "
         "QUERY={x AND y} TIMESAMPLING ENDRQ"},
        {"the older form quotes the expression",
         [&](rux_client_query *q) {
             set_protocol_rux_client_query(q, 0);
             set_bsearch_rux_client_query(q, "x");
         },
         "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 QUERY=\"x\" ENDRQ"},
        {"interim terms", [&](rux_client_query *q) { set_isearch_terms_rux_client_query(q, "a,b"); },
         "ISEARCH TERMS=\"a,b\" ENDRQ"},
        {"a field group after another kind starts afresh",
         [&](rux_client_query *q) {
             set_bsearch_rux_client_query(q, "x");
             add_query_rux_client_query(q, "a", text_field, 1, nullptr, 0, 1);
         },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"text\" QUERY=\"a\" WEIGHT=1 ENDTYPE "
         "ENDRQ"},
    };
    for (const RenderCase &c : cases) {
        SCOPED_TRACE(c.what);
        rux_client_query *q = init_rux_client_query();
        ASSERT_NE(q, nullptr);
        c.set(q);
        d_string *line = strdup_d_string("stale");
        ASSERT_EQ(to_string_rux_client_query(line, q), 1);
        EXPECT_EQ(std::string(get_buff_d_string(line)), c.want);
        free_d_string(line);
        rm_rux_client_query(q);
    }
}

}  // namespace
