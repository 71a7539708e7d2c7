// The client's request line: every part in its order, and the values and combinations the
// setters refuse because the server would reject the line they make.
#include "qvix/serve/rux_client_query.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

// Checks the request line that a client query renders, text for text, after sequences of setter
// calls. One test compares whole lines against a table of cases, one makes calls that must be
// refused and compares the line before and after, and one changes the process-wide default
// protocol and also reads the query's fields directly. Rendering goes through rendered(), which
// returns the line as a string, or through the same steps written out in the first test's loop.
// Warnings collects raised texts in one static list, since its handler is a plain function, so
// only one instance should live at a time.
std::string rendered(const rux_client_query *q)
{
    // The buffer starts out filled, so a renderer that appended instead of replacing would leave
    // "stale" at the front and fail the comparison.
    d_string *line = strdup_d_string("stale");
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so
    // compiles only in a void function.
    EXPECT_EQ(to_string_rux_client_query(line, q), 1);
    // The text is copied before the line is freed, so the result does not depend on the d_string's
    // lifetime.
    std::string text = get_buff_d_string(line);
    free_d_string(line);
    return text;
}

// The warnings raised while it lives.
struct Warnings {
    // A function-local static, because keep() receives no object and needs somewhere to put the
    // text. The list outlives each Warnings object, which is why the constructor empties it.
    static std::vector<std::string> &texts()
    {
        static std::vector<std::string> t;
        return t;
    }
    // Other codes are dropped, so the count checked by the refusal test is a count of warnings
    // alone. The text is copied into a std::string, so the caller's buffer may go away after the
    // call.
    static void keep(uint32_t code, const char *text)
    {
        if (code == QV_ERR_WARNING)
            texts().emplace_back(text);
    }
    // Empties the list before installing the handler, so texts kept by an earlier case cannot
    // count towards this one.
    Warnings()
    {
        texts().clear();
        set_pcatch(keep);
    }
    // Runs also when a failed ASSERT leaves the test early, so the handler does not stay installed
    // for later tests.
    ~Warnings() { unset_pcatch(); }
    // A copy's destructor would take the handler out while the original still relied on it.
    Warnings(const Warnings &) = delete;
    Warnings &operator=(const Warnings &) = delete;
};

// One row of the table: set works on a fresh query and want is the complete line, so spacing,
// order and defaults are compared too. The function may hold references to the test's local
// arrays, so a row must not outlive the test body.
struct RenderCase {
    const char *what;
    std::function<void(rux_client_query *)> set;
    std::string want;
};

TEST(ClientQuery, RendersTheRequestLineOfItsParts)
{
    // These arrays stand before the table because its lambdas capture them by reference and run
    // later, in the loop.
    const char *const text_field[] = {"text"};
    const char *const two_fields[] = {"title", "body"};
    // Only the first gives a BTERM: the second has a blank value and the third has no colon. In
    // "xybt-lang-x101x110" each byte of the value is an x and its decimal code, so e is 101 and n
    // is 110.
    const char *const terms[] = {"lang:en", "lang:  ", "site"};
    const RenderCase cases[] = {
        {"one field group",
         [&](rux_client_query *q) { add_query_rux_client_query(q, "a b", text_field, 1, nullptr, 0, 1); },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"text\" QUERY=\"a b\" WEIGHT=1 "
         "ENDTYPE ENDRQ"},
        {"after a clear the last date differs",
         [&](rux_client_query *q) {
             // Clearing gives TODATE=30000000 where a new query has 99999999, so the two starting
             // states are not interchangeable. The group is added after the clear so that there is
             // something to render.
             clear_query_rux_client_query(q);
             add_query_rux_client_query(q, "a b", text_field, 1, nullptr, 0, 1);
         },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=0 BLNDISP=0 TYPE=\"text\" QUERY=\"a b\" WEIGHT=1 "
         "ENDTYPE ENDRQ"},
        {"quotes become carets in QUERY, stay in SQUERY; terms that give nothing are skipped",
         [&](rux_client_query *q) {
             // The last argument is the group's weight and the one before it counts the terms.
             // QUERY stands between double quotes, which is why the inner ones are replaced.
             add_query_rux_client_query(q, "say \"hi\"", two_fields, 2, terms, 3, 2);
             // A second group joins the first instead of replacing it. With no fields TYPE is left
             // out, and its place shows as the second space before SQUERY. Braces delimit this
             // value, so its quotes can stay.
             add_squery_rux_client_query(q, "say \"hi\"", nullptr, 0, nullptr, 0, 1);
         },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"title\",\"body\" QUERY=\"say ^hi^\" "
         "BTERM=\"xybt-lang-x101x110\" WEIGHT=2 ENDTYPE  SQUERY={say \"hi\"} WEIGHT=1 ENDTYPE ENDRQ"},
        {"Boolean expression with time sampling, prefix, range and sort",
         [&](rux_client_query *q) {
             // The calls are deliberately not in line order: the prefix is set third yet written
             // first, and the sampling is set second yet written last. The order of the line
             // belongs to the renderer, not to the caller.
             set_bsearch_rux_client_query(q, "x AND y");
             set_time_sampling_rux_client_query(q, 2);
             set_index_prefix_rux_client_query(q, "news");
             set_range_rux_client_query(q, 10, 19);
             set_date_range_rux_client_query(q, 20200101, 20201231);
             set_ranking_rux_client_query(q, 6);
             // STFD appears only once a ranking field is set; the lines of the other cases have
             // SORT without it.
             set_ranking_field_rux_client_query(q, "PRICE");
             set_boolean_display_rux_client_query(q, 1);
         },
         "BSEARCH INDEX_PREFIX=\"news\" FROM=10 TO=19 FROMDATE=20200101 TODATE=20201231 SORT=6 STFD=PRICE BLNDISP=1 "
         "QUERY={x AND y} TIMESAMPLING ENDRQ"},
        {"interim terms", [&](rux_client_query *q) { set_isearch_terms_rux_client_query(q, "a,b"); },
         "ISEARCH TERMS=\"a,b\" ENDRQ"},
        {"a field group after another kind starts afresh",
         [&](rux_client_query *q) {
             // The expression is gone from the expected line: adding a field group turns the query
             // back into an FSEARCH and drops what the BSEARCH held.
             set_bsearch_rux_client_query(q, "x");
             add_query_rux_client_query(q, "a", text_field, 1, nullptr, 0, 1);
         },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"text\" QUERY=\"a\" WEIGHT=1 ENDTYPE "
         "ENDRQ"},
        {"every FSEARCH option in its place",
         [&](rux_client_query *q) {
             // The line is rendered after this lambda has returned, so the case can hold only if
             // the setters keep no pointer to these arrays.
             const char *const lang_en[] = {"lang:en"};
             const char *const lang[] = {"lang", "lang"}, *const en_fr[] = {"en", "fr"};
             const char *const site_kind[] = {"site", "kind"}, *const a_none[] = {"a", ""};
             const char *const returned[] = {"lang", nullptr, "site"};
             const char *const lang1[] = {"lang"}, *const de[] = {"de"};
             const char *const site1[] = {"site"}, *const b[] = {"b"};
             set_index_prefix_rux_client_query(q, "news");
             set_sortexpr_rux_client_query(q, "price");
             set_concept_return_rux_client_query(q, "person,place", 5);
             // No y coordinate is set, and the line has LOC_X and LOC_Z without a LOC_Y. Floats
             // are written with six decimals, so 1.5 becomes 1.500000.
             set_loc_x_coord_rux_client_query(q, 1.5F);
             set_loc_z_coord_rux_client_query(q, 2);
             set_max_dist_from_loc_rux_client_query(q, 10);
             // One weight besides the cosine is nonzero, so REL is written, and then with all five
             // parts, zeros included.
             set_relevancy_distribution_rux_client_query(q, 1, 2, 0, 0, 0);
             // Calls add up in the order made: these two give "title:3 body:1".
             set_field_weight_rux_client_query(q, "title", 3);
             set_field_weight_rux_client_query(q, "body", 1);
             // RUX_CLIENT_NOT_SET leaves its option out of the line altogether, whereas a zero
             // would be a value. Only three CCD options are expected for the four arguments.
             set_concordance_display_rux_client_query(q, 1, 80, RUX_CLIENT_NOT_SET, 2);
             // Pairs of one call are joined by commas and the calls by a bar. Here en and fr give
             // x101x110 and x102x114 on the left of the bar.
             add_norm_bool_rux_client_query(q, 2, lang, en_fr);
             // An empty group adds nothing, not even a separator: the expected NORMBOOL has a
             // single bar, between the groups before and after this one.
             add_norm_bool_rux_client_query(q, 0, nullptr, nullptr);
             // An empty value is kept here and gives "xybt-kind-" with nothing after the hyphen,
             // unlike a blank BTERM value, which is skipped.
             add_norm_bool_rux_client_query(q, 2, site_kind, a_none);
             set_boolean_constraint_rux_client_query(q, "a AND b");
             // The null entry is left out, so three entries give two names and two zero sorts.
             // Names written through this setter end in a hyphen; those of the setters that take
             // sorts do not.
             set_boolean_return_rux_client_query(q, returned, 3, 20);
             // A second call adds to the first. The quoted terms stand back to back with no
             // separator, while protocol 0 writes them bare with a comma between, as the last test
             // shows.
             set_not_bool_rux_client_query(q, 1, lang1, de);
             set_not_bool_rux_client_query(q, 1, site1, b);
             add_query_rux_client_query(q, "a", text_field, 1, lang_en, 1, 1);
         },
         "FSEARCH INDEX_PREFIX=\"news\" SORTEXPR={price} CONCEPT_RETURN=\"person,place\" NB_CONCEPT_RETURN=5 "
         "LOC_X=1.500000 LOC_Z=2.000000 MAX_DIST_FROM_LOC=10.000000 "
         "REL=COSINE:1,PROXIMITY:2,POSITION:0,DENSITY:0,FRESHNESS:0 FIELD_WEIGHTS=\"title:3 body:1\" "
         "CCD_DISP=1 CCD_LINE_WIDTH=80 CCD_MAX_LINES_PER_WORD=2 FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 "
         "NORMBOOL=xybt-lang-x101x110,xybt-lang-x102x114|xybt-site-x97,xybt-kind- BLNCONSTR={a AND b} BLNDISP=0 "
         "BLNRTN=\"xybt-lang-\",\"xybt-site-\" BLNSORT=0,0 MAXBLN=20 NBTERM=\"xybt-lang-x100x101\"\"xybt-site-x98\" "
         "TYPE=\"text\" QUERY=\"a\" BTERM=\"xybt-lang-x101x110\" WEIGHT=1 ENDTYPE ENDRQ"},
        {"cosine alone renders no REL; a location without a distance renders nothing",
         [&](rux_client_query *q) {
             // The four other weights are zero, so REL is left out and the 4 does not show up
             // anywhere.
             set_relevancy_distribution_rux_client_query(q, 4, 0, 0, 0, 0);
             set_loc_x_coord_rux_client_query(q, 1);
             add_query_rux_client_query(q, "a", text_field, 1, nullptr, 0, 1);
         },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"text\" QUERY=\"a\" WEIGHT=1 ENDTYPE "
         "ENDRQ"},
        {"Boolean return with sorts, then with balances (the last call holds)",
         [&](rux_client_query *q) {
             const char *const fields[] = {"lang", "site"};
             // Sorts and balances are matched to the fields by index, so each table needs an entry
             // for every field, null ones included.
             dl_tab *sorts = init_dl_tab(2);
             set_at_dl_tab(sorts, 0, 2);
             set_at_dl_tab(sorts, 1, 1);
             df_tab *balances = init_df_tab(2);
             set_at_df_tab(balances, 0, 0.5F);
             set_at_df_tab(balances, 1, 1);
             // Rendered inside the case because the next call replaces this setting. Without
             // balances the line has no BLNFBAL.
             set_boolean_return_with_sorting_rux_client_query(q, fields, sorts, 2, 5);
             EXPECT_EQ(rendered(q), "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 "
                                    "BLNRTN=\"xybt-lang\",\"xybt-site\" BLNSORT=2,1 MAXBLN=5 ENDRQ");
             // A null field takes its sort and its balance out with it.
             const char *const with_null[] = {"lang", nullptr, "site"};
             // The nines sit at the null field's index, so a 9 in the line would show that the
             // tables had slipped against the fields.
             dl_tab *sorts3 = init_dl_tab(3);
             set_at_dl_tab(sorts3, 0, 2);
             set_at_dl_tab(sorts3, 1, 9);
             set_at_dl_tab(sorts3, 2, 1);
             df_tab *balances3 = init_df_tab(3);
             set_at_df_tab(balances3, 0, 0.5F);
             set_at_df_tab(balances3, 1, 9);
             set_at_df_tab(balances3, 2, 1);
             set_boolean_return_with_sorting_and_f_balance_rux_client_query(q, with_null, sorts3, balances3, 3, 7);
             EXPECT_EQ(rendered(q), "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 "
                                    "BLNRTN=\"xybt-lang\",\"xybt-site\" BLNSORT=2,1 BLNFBAL=0.500000,1.000000 MAXBLN=7 ENDRQ");
             // The caller still owns the tables after the call. Those of the last call are freed
             // too before the loop renders, so the query must not depend on them.
             free_dl_tab(sorts3);
             free_df_tab(balances3);
             set_boolean_return_with_sorting_and_f_balance_rux_client_query(q, fields, sorts, balances, 2, 7);
             free_dl_tab(sorts);
             free_df_tab(balances);
         },
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 "
         "BLNRTN=\"xybt-lang\",\"xybt-site\" BLNSORT=2,1 BLNFBAL=0.500000,1.000000 MAXBLN=7 ENDRQ"},
        {"BSEARCH terms, sampling by day and the patch dump after the expression",
         [&](rux_client_query *q) {
             // The blank term is skipped, as in a field group. The not-terms are passed last but
             // written first, NBTERM before BTERM.
             const char *const terms[] = {"lang:en", "lang:  "};
             const char *const not_terms[] = {"site:b"};
             set_bsearch_rux_client_query(q, "x");
             set_bsearch_boolean_rux_client_query(q, terms, 2, not_terms, 1);
             // 1 gives TIMESAMPLINGBYDAY, where 2 gives plain TIMESAMPLING.
             set_time_sampling_rux_client_query(q, 1);
             set_patch_dump_rux_client_query(q, "body", "w");
         },
         "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 NBTERM=\"xybt-site-x98\" "
         "BTERM=\"xybt-lang-x101x110\" QUERY={x} TIMESAMPLINGBYDAY DUMP_FIELD=\"body\" DUMP_TERM=\"w\" ENDRQ"},
        {"braces and escapes the server reads whole are kept",
         [&](rux_client_query *q) {
             // An escaped brace does not count as the closing one, so the value passes and is
             // written with its backslash.
             EXPECT_EQ(set_boolean_constraint_rux_client_query(q, "a\\}b"), 1);
             // One inner pair of braces is accepted along with an escaped one; a second level of
             // nesting is refused in the next test.
             EXPECT_EQ(add_squery_rux_client_query(q, "{a b} \\} c", text_field, 1, nullptr, 0, 1), 1);
             EXPECT_EQ(rendered(q), "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNCONSTR={a\\}b} "
                                    "BLNDISP=0 TYPE=\"text\" SQUERY={{a b} \\} c} WEIGHT=1 ENDTYPE ENDRQ");
             // The change of kind drops the SQUERY group but keeps the constraint, so BLNCONSTR
             // appears in both expected lines.
             EXPECT_EQ(set_bsearch_rux_client_query(q, "x {y} \\{"), 1);
         },
         "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNCONSTR={a\\}b} BLNDISP=0 QUERY={x {y} \\{} ENDRQ"},
        {"BSEARCH terms without not-terms; FSEARCH leaves them out",
         [&](rux_client_query *q) {
             const char *const terms[] = {"lang:en"};
             // The terms are stored whatever the kind, but only a BSEARCH writes them, so they
             // first show after the expression is set.
             set_bsearch_boolean_rux_client_query(q, terms, 1, nullptr, 0);
             EXPECT_EQ(rendered(q), "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 ENDRQ");
             set_bsearch_rux_client_query(q, "x");
         },
         "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 BTERM=\"xybt-lang-x101x110\" QUERY={x} "
         "ENDRQ"},
    };
    for (const RenderCase &c : cases) {
        // All cases fail at the same few lines, so the trace is what names the case in a failure
        // message.
        SCOPED_TRACE(c.what);
        // A new query for each case, so no setting carries over and unset options show their
        // defaults.
        rux_client_query *q = init_rux_client_query();
        ASSERT_NE(q, nullptr);
        c.set(q);
        d_string *line = strdup_d_string("stale");
        // Fatal, so a failed rendering ends the test before its buffer is compared.
        ASSERT_EQ(to_string_rux_client_query(line, q), 1);
        EXPECT_EQ(std::string(get_buff_d_string(line)), c.want);
        free_d_string(line);
        rm_rux_client_query(q);
    }
}

// Each refusal leaves the query as it was and says why; the accepted neighbours still work.
TEST(ClientQuery, RefusesWhatWouldBreakTheRequestLine)
{
    const char *const text_field[] = {"text"};
    // A carriage return alone is refused just like a line feed alone, and both are tried.
    const char *const cr_field[] = {"te\rxt"};
    const char *const lf_term[] = {"lang:en\nFSEARCH"};
    // The line end is in the field name and the value is plain, so these rows show that names are
    // checked as well as values.
    const char *const lang[] = {"lang\n"}, *const en[] = {"en"};
    // set returns the setter's own result, which must be 0. The warning is compared whole,
    // including the setter's name in front, so renaming a setter means changing its rows.
    struct Refusal {
        const char *what;
        std::function<int(rux_client_query *)> set;
        const char *warning;
    };
    const Refusal refusals[] = {
        {"prefix with a quote", [](rux_client_query *q) { return set_index_prefix_rux_client_query(q, "a\" SORT=1"); },
         "set_index_prefix_rux_client_query: the index prefix holds a quote or a control character"},
        {"prefix with a line feed", [](rux_client_query *q) { return set_index_prefix_rux_client_query(q, "a\nb"); },
         "set_index_prefix_rux_client_query: the index prefix holds a quote or a control character"},
        {"sort expression", [](rux_client_query *q) { return set_sortexpr_rux_client_query(q, "a\r\nPING"); },
         "set_sortexpr_rux_client_query: a request value holds a line end"},
        {"ranking field", [](rux_client_query *q) { return set_ranking_field_rux_client_query(q, "f\n"); },
         "set_ranking_field_rux_client_query: a request value holds a line end"},
        {"query text", [&](rux_client_query *q) { return add_query_rux_client_query(q, "a\nb", text_field, 1, nullptr, 0, 1); },
         "add_query_rux_client_query: a request value holds a line end"},
        {"field name", [&](rux_client_query *q) { return add_squery_rux_client_query(q, "a", cr_field, 1, nullptr, 0, 1); },
         "add_squery_rux_client_query: a request value holds a line end"},
        {"Boolean term", [&](rux_client_query *q) { return add_query_rux_client_query(q, "a", text_field, 1, lf_term, 1, 1); },
         "add_query_rux_client_query: a request value holds a line end"},
        {"expression", [](rux_client_query *q) { return set_bsearch_rux_client_query(q, "x\nENDRQ"); },
         "set_bsearch_rux_client_query: a request value holds a line end"},
        {"interim terms", [](rux_client_query *q) { return set_isearch_terms_rux_client_query(q, "a\r"); },
         "set_isearch_terms_rux_client_query: a request value holds a line end"},
        {"constraint", [](rux_client_query *q) { return set_boolean_constraint_rux_client_query(q, "\n"); },
         "set_boolean_constraint_rux_client_query: a request value holds a line end"},
        {"concepts", [](rux_client_query *q) { return set_concept_return_rux_client_query(q, "p\n", 1); },
         "set_concept_return_rux_client_query: a request value holds a line end"},
        {"field weight", [](rux_client_query *q) { return set_field_weight_rux_client_query(q, "t\n", 1); },
         "set_field_weight_rux_client_query: a request value holds a line end"},
        {"patch dump", [](rux_client_query *q) { return set_patch_dump_rux_client_query(q, "f", "t\n"); },
         "set_patch_dump_rux_client_query: a request value holds a line end"},
        {"NORMBOOL field", [&](rux_client_query *q) { return add_norm_bool_rux_client_query(q, 1, lang, en); },
         "add_norm_bool_rux_client_query: a request value holds a line end"},
        {"not-term field", [&](rux_client_query *q) { return set_not_bool_rux_client_query(q, 1, lang, en); },
         "set_not_bool_rux_client_query: a request value holds a line end"},
        {"Boolean-return field", [&](rux_client_query *q) { return set_boolean_return_rux_client_query(q, lang, 1, 3); },
         "set_boolean_return_rux_client_query: a request value holds a line end"},
        // Values the server would stop reading early, the rest standing as more options.
        {"sort expression naming another index",
         [](rux_client_query *q) {
             // The brace after (cosine) would end SORTEXPR, and the rest would read as options.
             // The open brace near the end would pair with the one the renderer adds, leaving a
             // line that is still well formed.
             return set_sortexpr_rux_client_query(q, "(cosine)} INDEX_PREFIX=\"other\" INTCONSTR={x");
         },
         "set_sortexpr_rux_client_query: a request value would close its quotes or braces early"},
        {"simple query adding a field group",
         [&](rux_client_query *q) {
             return add_squery_rux_client_query(q, "a} WEIGHT=1 ENDTYPE TYPE=\"secret\" SQUERY={b", text_field, 1,
                                                nullptr, 0, 1);
         },
         "add_squery_rux_client_query: a request value would close its quotes or braces early"},
        {"simple query ending in a backslash",
         [&](rux_client_query *q) { return add_squery_rux_client_query(q, "a\\", text_field, 1, nullptr, 0, 1); },
         "add_squery_rux_client_query: a request value would close its quotes or braces early"},
        {"simple query with two levels of braces",
         [&](rux_client_query *q) { return add_squery_rux_client_query(q, "{a{b}}", text_field, 1, nullptr, 0, 1); },
         "add_squery_rux_client_query: a request value would close its quotes or braces early"},
        {"field name with a quote",
         [](rux_client_query *q) {
             // Field names stand in double quotes and are refused when they hold one, while quotes
             // in the query text are turned into carets.
             const char *const quoted[] = {"text\" INDEX_PREFIX=\"other"};
             return add_query_rux_client_query(q, "a", quoted, 1, nullptr, 0, 1);
         },
         "add_query_rux_client_query: a request value would close its quotes or braces early"},
        {"expression closing its braces",
         [](rux_client_query *q) { return set_bsearch_rux_client_query(q, "x} DUMP_FIELD=\"f\" DUMP_TERM=\"t\" QUERY={y"); },
         "set_bsearch_rux_client_query: a request value would close its quotes or braces early"},
        {"constraint closing its braces",
         [](rux_client_query *q) { return set_boolean_constraint_rux_client_query(q, "a} BLNDISP=1"); },
         "set_boolean_constraint_rux_client_query: a request value would close its quotes or braces early"},
        {"concepts closing their quotes",
         [](rux_client_query *q) { return set_concept_return_rux_client_query(q, "p\" INDEX_PREFIX=\"other", 1); },
         "set_concept_return_rux_client_query: a request value would close its quotes or braces early"},
        {"field weight closing its quotes",
         [](rux_client_query *q) { return set_field_weight_rux_client_query(q, "t\" INDEX_PREFIX=\"other", 1); },
         "set_field_weight_rux_client_query: a request value would close its quotes or braces early"},
        {"patch dump closing its quotes",
         [](rux_client_query *q) { return set_patch_dump_rux_client_query(q, "f", "t\" SESSION_KEY=\"k"); },
         "set_patch_dump_rux_client_query: a request value would close its quotes or braces early"},
        {"time sampling by year", [](rux_client_query *q) { return set_time_sampling_rux_client_query(q, 3); },
         "set_time_sampling_rux_client_query: the server takes no time sampling 3"},
        {"unknown time sampling", [](rux_client_query *q) { return set_time_sampling_rux_client_query(q, -1); },
         "set_time_sampling_rux_client_query: the server takes no time sampling -1"},
        {"a BSEARCH in protocol 0",
         [](rux_client_query *q) {
             // Protocol 0 is accepted here because the query is still an FSEARCH; the expression
             // after it is what gets refused. The next row makes the same pair of calls in the
             // other order, so neither order gets through.
             EXPECT_EQ(set_protocol_rux_client_query(q, 0), 1);
             return set_bsearch_rux_client_query(q, "x");
         },
         "set_bsearch_rux_client_query: the server takes no BSEARCH in protocol 0"},
        {"protocol 0 for a BSEARCH",
         [](rux_client_query *q) {
             EXPECT_EQ(set_bsearch_rux_client_query(q, "x"), 1);
             return set_protocol_rux_client_query(q, 0);
         },
         "set_protocol_rux_client_query: the server takes no BSEARCH in protocol 0"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        rux_client_query *q = init_rux_client_query();
        ASSERT_NE(q, nullptr);
        // Gives the query content to lose, so that the comparison after the refusal means
        // something.
        add_query_rux_client_query(q, "kept", text_field, 1, nullptr, 0, 1);
        set_time_sampling_rux_client_query(q, 2);
        // Starts after the setup calls, so only the refused call and the two renderings around it
        // can add to the list.
        Warnings warnings;
        const std::string before = rendered(q);
        EXPECT_EQ(r.set(q), 0);
        const std::string after = rendered(q);
        // The refused value never reaches the line, whichever kind the query had.
        EXPECT_EQ(after.find_first_of("\r\n"), std::string::npos);
        // The two rows with BSEARCH in their label first make a change that is accepted, so their
        // line may differ afterwards. The label decides this: using that word in another row's
        // label would switch off its comparison.
        if (std::string(r.what).find("BSEARCH") == std::string::npos) {
            EXPECT_EQ(after, before);
        }
        // Fatal, because the next line indexes the list. A refusal that warned twice fails here
        // too.
        ASSERT_EQ(Warnings::texts().size(), 1U);
        EXPECT_EQ(Warnings::texts()[0], r.warning);
        rm_rux_client_query(q);
    }
}

// The process default protocol reaches new and cleared queries: protocol 0 writes not-terms
// bare and takes the dump option, which only a BSEARCH would carry.
TEST(ClientQuery, DefaultProtocolReachesNewAndClearedQueries)
{
    const char *const fields[] = {"lang", "site"}, *const values[] = {"de", "b"};
    // The default is read when the query is made: q keeps protocol 0 although the default changes
    // again right after. That second call stands before the ASSERT, so a failure there cannot
    // leave protocol 0 to later tests.
    set_default_protocol_rux_client_query(0);
    rux_client_query *q = init_rux_client_query();
    set_default_protocol_rux_client_query(1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->protocol, 0);
    set_not_bool_rux_client_query(q, 2, fields, values);
    // The field and value are kept joined by a colon, "lang:de", not in the encoded form used for
    // the not-terms. The option is stored even though this query is an FSEARCH, whose line does
    // not show it.
    EXPECT_EQ(set_bsearch_dump_bool_rux_client_query(q, "lang", "de", "out.txt"), 1);
    EXPECT_EQ(q->dump_flag, 1);
    EXPECT_EQ(q->dump_text, "lang:de");
    EXPECT_EQ(rendered(q), "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 "
                           "NBTERM=xybt-lang-x100x101,xybt-site-x98 ENDRQ");
    // Clearing reads the default again, which is now 1, and resets the dump flag.
    clear_query_rux_client_query(q);
    EXPECT_EQ(q->protocol, 1);
    EXPECT_EQ(q->dump_flag, 0);
    // The call still returns 1 here, so only the flag tells whether the option was taken.
    EXPECT_EQ(set_bsearch_dump_bool_rux_client_query(q, "lang", "de", "out.txt"), 1);
    EXPECT_EQ(q->dump_flag, 0);   // the current form has no dump option
    rm_rux_client_query(q);
}

}  // namespace
