// The search half of the client API: parameters rendered as one request line, facets grouped
// as the index returns them, and searches run in process on an index the handler builds and
// changes, checked against a query server on loopback answering from the same index root.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/index/rux_builder_server_lock.h"
#include "qvix/index/rux_engine.h"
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
#include "zade/at_val.h"

namespace ruxquery_test {

// Checks the client query from its rendered text up to searches on indexes built in a scratch
// directory. The rendering tests go through Query, which owns one ruxquery and its line buffer;
// the facet test feeds a list directly. The search tests share SearchScene, where update writes
// documents through the handler and find turns words into a set of URLs. The scene keeps one query
// from one find to the next, so later tests can look into its engine and kept_files to see whether
// the index was loaded again. Each test gives a prefix its setting before the first update.
struct Param {
    const char *name, *value;
};

// Owns both pointers and frees them in the destructor; copying is deleted because two copies would
// free the same objects. The member initialisers run before the constructor body, so the query and
// the buffer exist before init_rux_api is called here.
struct Query {
    ruxquery *q = init_ruxquery();
    d_string *line = init_d_string(256);
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    Query() { EXPECT_EQ(init_rux_api(), 0); }
    ~Query()
    {
        free_ruxquery(q);
        free_d_string(line);
    }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;
    // Returns a copy of the line, so a later render may reuse the buffer. The marker for a refusal
    // cannot be mistaken for a line, since lines begin with BSEARCH or FSEARCH.
    std::string render()
    {
        if (to_string_ruxquery(line, q) != 0)
            return "(refused)";
        return get_buff_d_string(line);
    }
};

TEST(RuxQuery, ParametersRenderAsOneSortedBsearchLine)
{
    // The start shared by the cases on idx/main. The sort expression appears in it though those
    // cases never set one: a new query already carries (cosine).
    const std::string p = "BSEARCH INDEX_PREFIX=\"idx/main\" SORTEXPR={(cosine)} ";
    struct Case {
        const char *what;
        std::vector<Param> params;
        // The whole expected line, or "(refused)" when rendering must fail.
        std::string line;
    } cases[] = {
        {"prefix and expression",
         {{"index.prefix", "idx/main"}, {"query.string", "a AND b"}},
         p + "FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=27 BLNDISP=0 QUERY={a AND b} ENDRQ"},
        {"range.to alone", {{"index.prefix", "idx/main"}, {"range.to", "50"}, {"query.string", "x"}},
         p + "FROM=0 TO=50 FROMDATE=0 TODATE=30000000 SORT=27 BLNDISP=0 QUERY={x} ENDRQ"},
        {"range.from alone", {{"index.prefix", "idx/main"}, {"range.from", "5"}, {"query.string", "x"}},
         p + "FROM=5 TO=100000000 FROMDATE=0 TODATE=30000000 SORT=27 BLNDISP=0 QUERY={x} ENDRQ"},
        {"date.from alone", {{"index.prefix", "idx/main"}, {"date.from", "20200101"}, {"query.string", "x"}},
         p + "FROM=0 TO=9 FROMDATE=20200101 TODATE=99999999 SORT=27 BLNDISP=0 QUERY={x} ENDRQ"},
        {"date.to alone, names in any case",
         {{"Index.Prefix", "idx/main"}, {"DATE.TO", "20201231"}, {"query.string", "x"}},
         p + "FROM=0 TO=9 FROMDATE=0 TODATE=20201231 SORT=27 BLNDISP=0 QUERY={x} ENDRQ"},
        {"a number that is none reads 0", {{"index.prefix", "idx/main"}, {"range.to", "many"}, {"query.string", "x"}},
         p + "FROM=0 TO=0 FROMDATE=0 TODATE=30000000 SORT=27 BLNDISP=0 QUERY={x} ENDRQ"},
        {"the sort expression replaced",
         {{"index.prefix", "i"}, {"sortexpr", "(date)"}, {"query.string", "x"}},
         "BSEARCH INDEX_PREFIX=\"i\" SORTEXPR={(date)} FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=27 BLNDISP=0 "
         "QUERY={x} ENDRQ"},
        {"a simple query restricted to a field",
         {{"index.prefix", "i"}, {"query.type", "FSearch"}, {"query.string", "cats +dogs"}, {"query.field", "body"}},
         "BSEARCH INDEX_PREFIX=\"i\" SORTEXPR={(cosine)} FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=27 BLNDISP=0 "
         "QUERY={(OR,(AND,_body:\"cats\",_body:\"dogs\"),_body:\"dogs\")} ENDRQ"},
        {"another query type takes the text as an expression",
         {{"index.prefix", "i"}, {"query.type", "bsearch"}, {"query.string", "cats +dogs"}},
         "BSEARCH INDEX_PREFIX=\"i\" SORTEXPR={(cosine)} FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=27 BLNDISP=0 "
         "QUERY={cats +dogs} ENDRQ"},
        {"other parameters ignored; without a query string the line stays FSEARCH",
         {{"index.prefix", "i"}, {"colour", "blue"}},
         "FSEARCH INDEX_PREFIX=\"i\" SORTEXPR={(cosine)} FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=27 BLNDISP=0 "
         "ENDRQ"},
        {"a prefix the client query refuses", {{"index.prefix", "a\"b"}}, "(refused)"},
        {"a simple query that does not parse", {{"query.type", "fsearch"}, {"query.string", "\"open"}}, "(refused)"},
    };
    for (const Case &c : cases) {
        // A new query for each case, so no parameter of one case reaches the next.
        Query q;
        // Setting succeeds in every case, even for an unknown name such as colour or the prefix
        // a"b: these refusals come only when the line is rendered.
        for (const Param &param : c.params)
            ASSERT_EQ(set_param_ruxquery(q.q, param.name, param.value), 1) << c.what;
        EXPECT_EQ(q.render(), c.line) << c.what;
        // A refused rendering must leave the buffer empty, not holding a part of a line.
        if (c.line == "(refused)") {
            EXPECT_STREQ(get_buff_d_string(q.line), "") << c.what;
        }
    }
}

TEST(RuxQuery, SetReplacesAddAppendsAndClearKeepsOnlyTheSortExpression)
{
    Query q;
    // The one parameter of a new query is the default sort expression.
    EXPECT_EQ(q.q->nb_params, 1u);
    EXPECT_STREQ(get_param_ruxquery(q.q, "SortExpr"), "(cosine)");
    ASSERT_EQ(add_param_ruxquery(q.q, "label", "lang"), 1);
    // Names compare without regard to case, so LABEL adds a second value to label instead of a
    // second parameter. With sortexpr and index.prefix, which is set twice but kept once, the
    // count comes to 3.
    ASSERT_EQ(add_param_ruxquery(q.q, "LABEL", "kind"), 1);
    ASSERT_EQ(set_param_ruxquery(q.q, "index.prefix", "first"), 1);
    ASSERT_EQ(set_param_ruxquery(q.q, "index.prefix", "second"), 1);
    EXPECT_EQ(q.q->nb_params, 3u);
    // Index 1 is label, the second name the query got after sortexpr; its values stay in the order
    // they were added.
    EXPECT_EQ(q.q->values[1], (std::vector<std::string>{"lang", "kind"}));
    const std::string line = q.render();
    EXPECT_NE(line.find("INDEX_PREFIX=\"second\""), std::string::npos) << line;
    // Each label value gives one BLNRTN entry and one 0 in BLNSORT, so two labels give "0,0".
    EXPECT_NE(line.find("BLNRTN=\"xybt-lang-\",\"xybt-kind-\" BLNSORT=0,0 MAXBLN=20 "), std::string::npos) << line;
    // Rendering again gives the same line: the client query is cleared each time.
    EXPECT_EQ(q.render(), line);

    // Values that would end the request line are refused, the query unchanged.
    EXPECT_EQ(set_param_ruxquery(q.q, "query.string", "a\nBSEARCH x"), 0);
    EXPECT_EQ(add_param_ruxquery(q.q, "label", "lang\r"), 0);
    EXPECT_EQ(set_param_ruxquery(q.q, nullptr, "x"), 0);
    // The count alone would miss a changed value, so the line is rendered again too: none of the
    // three refused calls may leave a trace.
    EXPECT_EQ(q.q->nb_params, 3u);
    EXPECT_EQ(q.render(), line);

    clear_ruxquery(q.q);
    EXPECT_EQ(q.q->nb_params, 1u);
    EXPECT_EQ(get_param_ruxquery(q.q, "label"), nullptr);
    EXPECT_STREQ(get_param_ruxquery(q.q, "sortexpr"), "(cosine)");
}

// A label joins the last facet if the names match and otherwise opens a new one, even when an
// earlier facet has that name. The four labels lang, lang, kind, lang therefore make three facets:
// lang with en and fr, kind with news, and lang again with de.
TEST(RuxFacetList, LabelsGroupWhileTheirNameRepeats)
{
    rux_facet_list *list = init_rux_facet_list();
    const Param labels[] = {{"lang", "en"}, {"lang", "fr"}, {"kind", "news"}, {"lang", "de"}};
    // Weights count up from 1, so each tells which label it came with: fr has 2 and de has 4.
    uint64_t weight = 1;
    for (const Param &l : labels)
        ASSERT_EQ(add_label_rux_facet_list(list, l.name, l.value, weight++), 1);
    // A null name or value is skipped yet still reported as 1. The last facet is lang at this
    // point, so a label wrongly added by the second call would show below, where that facet must
    // still hold one label.
    EXPECT_EQ(add_label_rux_facet_list(list, nullptr, "x", 9), 1);
    EXPECT_EQ(add_label_rux_facet_list(list, "lang", nullptr, 9), 1);
    ASSERT_EQ(get_nb_facets_rux_facet_list(list), 3u);
    EXPECT_STREQ(get_facet_name_rux_facet_list(list, 0), "lang");
    EXPECT_STREQ(get_facet_name_rux_facet_list(list, 1), "kind");
    EXPECT_STREQ(get_facet_name_rux_facet_list(list, 2), "lang");
    // Past the end, names, facets and labels come back as null and a weight as -1, which no label
    // here has.
    EXPECT_EQ(get_facet_name_rux_facet_list(list, 3), nullptr);
    EXPECT_EQ(get_facet_rux_facet_list(list, 3), nullptr);
    rux_facet *first = get_facet_rux_facet_list(list, 0);
    ASSERT_EQ(get_nb_labels_rux_facet(first), 2u);
    EXPECT_STREQ(get_label_rux_facet(first, 0), "en");
    EXPECT_STREQ(get_label_rux_facet(first, 1), "fr");
    EXPECT_EQ(get_label_weight_rux_facet(first, 1), 2);
    EXPECT_EQ(get_label_rux_facet(first, 2), nullptr);
    EXPECT_EQ(get_label_weight_rux_facet(first, 2), -1);
    EXPECT_EQ(get_nb_labels_rux_facet(get_facet_rux_facet_list(list, 2)), 1u);
    EXPECT_EQ(get_label_weight_rux_facet(get_facet_rux_facet_list(list, 2), 0), 4);
    clear_rux_facet_list(list);
    EXPECT_EQ(get_nb_facets_rux_facet_list(list), 0u);
    // A name byte for byte: "Lang" after "lang" is another facet.
    add_label_rux_facet_list(list, "lang", "en", 1);
    add_label_rux_facet_list(list, "Lang", "fr", 1);
    EXPECT_EQ(get_nb_facets_rux_facet_list(list), 2u);
    free_rux_facet_list(list);
}

// ---------------------------------------------------------------- searches on a built index
struct Field {
    const char *name, *value;
};

// Members are made in this order and destroyed in reverse. The scratch directory therefore exists
// before the servers that take its path, and goes last, after the query that may still keep an
// index loaded from it. Copying is deleted because the destructor frees raw pointers.
struct SearchScene {
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers{dir.path()};
    rux_setting *setting = init_rux_setting();
    rux_handler *handler = init_rux_handler();
    ruxresult *result = init_ruxresult();
    Query query;

    // Prepares the setting but no index: the tokenizers go to files because the setting takes file
    // names, then the fields are declared. A test still has to call set_setting_rux_handler for
    // its prefix before it adds documents.
    SearchScene()
    {
        EXPECT_EQ(register_qvix_kinds(), 1);
        const std::string words_file = dir.at("words.tkzo"), sentences_file = dir.at("sent.tkzo");
        tokenizer_o *words = builder_test::word_tokenizer();
        EXPECT_EQ(save_tokenizer_o(words_file.c_str(), words), 1);
        rm_tokenizer_o(words, 0);
        sentence_tkzo *sentences = builder_test::sentence_tokenizer();
        EXPECT_EQ(save_sentence_tkzo(sentences_file.c_str(), sentences), 1);
        rm_sentence_tkzo(sentences, 0);
        EXPECT_EQ(set_tokenizer_rux_setting(setting, words_file.c_str()), 0);
        EXPECT_EQ(set_sent_tokenizer_rux_setting(setting, sentences_file.c_str()), 0);
        EXPECT_EQ(add_field_rux_setting(setting, "title", RUX_SETTING_TEXT), 1);
        EXPECT_EQ(add_field_rux_setting(setting, "body", RUX_SETTING_TEXT), 1);
        // The labels that the facet test asks for come from this Boolean field.
        EXPECT_EQ(add_field_rux_setting(setting, "lang", RUX_SETTING_BOOLEAN), 1);
    }
    // Frees only the raw pointers; the query, the servers and the directory follow as members once
    // this body has run.
    ~SearchScene()
    {
        free_ruxresult(result);
        free_rux_handler(handler);
        free_rux_setting(setting);
        set_index_root_rux("");
    }
    SearchScene(const SearchScene &) = delete;
    SearchScene &operator=(const SearchScene &) = delete;

    std::string error() const { return get_error_rux_handler(handler); }

    // Sends all the documents in one call and returns its status unchecked, so that the calling
    // test can assert on it and print error(). A document whose URL is already in the index
    // replaces the old one. The list is freed before returning, whatever the status.
    int update(const std::string &prefix, const std::vector<std::pair<std::string, std::vector<Field>>> &docs)
    {
        ruxdoc_list *list = init_ruxdoc_list();
        for (const auto &[url, fields] : docs) {
            ruxdoc *doc = init_ruxdoc();
            EXPECT_EQ(set_url_ruxdoc(doc, url.c_str()), 1);
            for (const Field &f : fields)
                EXPECT_EQ(set_field_ruxdoc(doc, f.name, f.value), 1);
            EXPECT_EQ(add_doc_ruxdoc_list(list, doc), 1);
        }
        const int status = update_docs_rux_handler(handler, prefix.c_str(), list);
        free_ruxdoc_list(list);
        return status;
    }

    // The URLs a simple query on the body finds in prefix, or {"(failed)"}.
    std::set<std::string> find(const std::string &prefix, const std::string &words)
    {
        // Clearing first drops what a test or an earlier find left in the query, such as a label,
        // but the query object stays and with it the index it has loaded.
        clear_ruxquery(query.q);
        set_param_ruxquery(query.q, "query.type", "fsearch");
        set_param_ruxquery(query.q, "query.field", "body");
        set_param_ruxquery(query.q, "query.string", words.c_str());
        // Ranks 0 to 99 in place of the default 0 to 9, so that the documents returned are all the
        // matches of these small indexes and can be compared with the total.
        set_param_ruxquery(query.q, "range.to", "99");
        // The prefix goes in as an argument here, so index.prefix is not set. A search that finds
        // nothing gives an empty set, which differs from the failure marker.
        if (search_rux_handler(result, handler, prefix.c_str(), query.q) != 0)
            return {"(failed)"};
        std::set<std::string> urls;
        const ruxdoc_list *docs = get_docs_ruxresult(result);
        for (uint32_t i = 0; i < get_nb_docs_ruxdoc_list(docs); i++)
            urls.insert(get_url_ruxdoc(get_doc_ruxdoc_list(docs, i)));
        // Equal sizes mean that no URL came twice and no match fell outside the ranks asked for.
        EXPECT_EQ(urls.size(), get_nb_total_results_ruxresult(result));
        return urls;
    }
};

using Urls = std::set<std::string>;

TEST(RuxQuerySearch, FollowsTheIndexThroughEveryHandlerOperation)
{
    SearchScene s;
    bs_test::QueryServer server;
    const std::string p = "idx/news";
    ASSERT_EQ(set_setting_rux_handler(s.handler, p.c_str(), s.setting), 0) << s.error();
    // The word common is in all three documents and counts them; cats and dogs tell them apart,
    // each being in two.
    ASSERT_EQ(s.update(p, {{"http://a/1", {{"title", "One"}, {"body", "common cats"}, {"lang", "en"}}},
                           {"http://a/2", {{"title", "Two"}, {"body", "common dogs"}, {"lang", "fr"}}},
                           {"http://a/3", {{"title", "Three"}, {"body", "common cats dogs"}, {"lang", "en"}}}}),
              0)
        << s.error();
    EXPECT_EQ(s.find(p, "common"), (Urls{"http://a/1", "http://a/2", "http://a/3"}));
    EXPECT_EQ(s.find(p, "cats"), (Urls{"http://a/1", "http://a/3"}));
    // The server reads the same files through its own code path, so its count confirms what the
    // search in process found.
    EXPECT_EQ(server.count(p, "common"), 3);

    // Each change on disk is what the next search answers: the index is never kept stale.
    ASSERT_EQ(s.update(p, {{"http://a/2", {{"title", "Two"}, {"body", "common birds"}}}}), 0) << s.error();
    // The update replaced document 2 under its URL: dogs went with the old body, which leaves only
    // document 3 for that word.
    EXPECT_EQ(s.find(p, "dogs"), (Urls{"http://a/3"}));
    EXPECT_EQ(s.find(p, "birds"), (Urls{"http://a/2"}));
    const char *gone[] = {"http://a/1"};
    ASSERT_EQ(del_docs_rux_handler(s.handler, p.c_str(), gone, 1), 0) << s.error();
    EXPECT_EQ(s.find(p, "cats"), (Urls{"http://a/3"}));

    // Delete by a parameter query: what that query finds goes.
    Query doomed;
    // No index.prefix is set here, since the delete call below takes the prefix as an argument.
    set_param_ruxquery(doomed.q, "query.type", "fsearch");
    set_param_ruxquery(doomed.q, "query.field", "body");
    set_param_ruxquery(doomed.q, "query.string", "cats");
    set_param_ruxquery(doomed.q, "range.to", "99");
    // Documents 2 and 3 are left at this point and only 3 contains cats, so common must find
    // document 2 alone afterwards.
    ASSERT_EQ(del_docs_by_query_rux_handler(s.handler, p.c_str(), doomed.q), 0) << s.error();
    EXPECT_EQ(s.find(p, "common"), (Urls{"http://a/2"}));

    // Optimizing may rewrite the index but must not change an answer, neither in process nor from
    // the server.
    ASSERT_EQ(optimize_index_rux_handler(s.handler, p.c_str()), 0) << s.error();
    EXPECT_EQ(s.find(p, "common"), (Urls{"http://a/2"}));
    EXPECT_EQ(server.count(p, "common"), 1);

    ASSERT_EQ(del_index_rux_handler(s.handler, p.c_str()), 0) << s.error();
    // Once the index is deleted a search fails instead of finding nothing, and the total of 1 from
    // the last good search must not survive in the result.
    EXPECT_EQ(s.find(p, "common"), (Urls{"(failed)"}));
    EXPECT_EQ(get_nb_total_results_ruxresult(s.result), 0u);
}

TEST(RuxQuerySearch, DocumentsCarryTheirFieldsAndLabelsBecomeFacets)
{
    SearchScene s;
    const std::string p = "facets";
    ASSERT_EQ(set_setting_rux_handler(s.handler, p.c_str(), s.setting), 0) << s.error();
    ASSERT_EQ(s.update(p, {{"http://a/1", {{"title", "One"}, {"body", "common cats"}, {"lang", "en"}}},
                           {"http://a/2", {{"title", "Two"}, {"body", "common dogs"}, {"lang", "fr"}}},
                           {"http://a/3", {{"title", "Three"}, {"body", "common cats dogs"}, {"lang", "en"}}}}),
              0)
        << s.error();
    ruxquery *q = s.query.q;
    // search_ruxquery has no prefix argument, so here the index must be named in the parameters,
    // unlike in find.
    set_param_ruxquery(q, "index.prefix", p.c_str());
    set_param_ruxquery(q, "query.type", "fsearch");
    set_param_ruxquery(q, "query.field", "body");
    set_param_ruxquery(q, "query.string", "common");
    // Only ranks 0 and 1 are asked for, fewer than the three matches. This separates the documents
    // returned, which are two, from the total and the facet weights, which cover all three.
    set_param_ruxquery(q, "range.to", "1");
    set_param_ruxquery(q, "label", "lang");
    ASSERT_EQ(search_ruxquery(s.result, q), 0);
    EXPECT_EQ(get_nb_total_results_ruxresult(s.result), 3u);
    const ruxdoc_list *docs = get_docs_ruxresult(s.result);
    ASSERT_EQ(get_nb_docs_ruxdoc_list(docs), 2u);   // ranks 0 and 1
    const ruxdoc *doc = get_doc_ruxdoc_list(docs, 0);
    // These four fields come first in this order in a returned document; others may follow, hence
    // the check for at least four.
    const char *first[] = {"url", "ccd", "date", "rel"};
    ASSERT_GE(get_nb_fields_ruxdoc(doc), 4u);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_STREQ(get_field_name_ruxdoc(doc, i), first[i]);
    EXPECT_STREQ(get_field_by_name_ruxdoc(doc, "url"), get_url_ruxdoc(doc));
    const std::string rel = get_field_by_name_ruxdoc(doc, "rel");
    EXPECT_NE(rel.find('.'), std::string::npos) << rel;   // "%f"

    const rux_facet_list *facets = get_facets_ruxresult(s.result);
    ASSERT_EQ(get_nb_facets_rux_facet_list(facets), 1u);
    EXPECT_STREQ(get_facet_name_rux_facet_list(facets, 0), "lang");
    const rux_facet *lang = get_facet_rux_facet_list(facets, 0);
    // A set, because the order of the labels within the facet is not part of what is checked.
    std::set<std::pair<std::string, int64_t>> counted;
    for (uint32_t i = 0; i < get_nb_labels_rux_facet(lang); i++)
        counted.emplace(get_label_rux_facet(lang, i), get_label_weight_rux_facet(lang, i));
    // Documents 1 and 3 give en its 2 and document 2 gives fr its 1, though only two of the three
    // were returned.
    EXPECT_EQ(counted, (std::set<std::pair<std::string, int64_t>>{{"en", 2}, {"fr", 1}}));

    // A query the Boolean grammar rejects: -1, and the result of the last search is gone.
    set_param_ruxquery(q, "query.type", "bsearch");
    set_param_ruxquery(q, "query.string", "(AND,");
    EXPECT_EQ(search_ruxquery(s.result, q), -1);
    EXPECT_EQ(get_nb_total_results_ruxresult(s.result), 0u);
    EXPECT_EQ(get_nb_docs_ruxdoc_list(get_docs_ruxresult(s.result)), 0u);
    EXPECT_EQ(get_nb_facets_rux_facet_list(get_facets_ruxresult(s.result)), 0u);
}

// The query keeps the index it loaded while nothing of it changes on disk, never holding its
// lock between searches; what a builder server on loopback changes is answered at once.
TEST(RuxQuerySearch, KeepsTheIndexOnlyWhileItsFilesStayTheSame)
{
    SearchScene s;
    ASSERT_EQ(set_setting_rux_handler(s.handler, "kept/main", s.setting), 0) << s.error();
    ASSERT_EQ(set_setting_rux_handler(s.handler, "kept/other", s.setting), 0) << s.error();
    // Both indexes contain common but under different URLs, so an answer taken from the wrong
    // index shows at once.
    ASSERT_EQ(s.update("kept/main", {{"http://a/1", {{"body", "common local"}}}}), 0) << s.error();
    ASSERT_EQ(s.update("kept/other", {{"http://b/1", {{"body", "common elsewhere"}}}}), 0) << s.error();

    EXPECT_EQ(s.find("kept/main", "common"), (Urls{"http://a/1"}));
    // Remembered only to compare addresses. The object belongs to the query's engine, so it must
    // not be used through this pointer after a later search.
    const rux *kept = s.query.q->engine->demand_index;
    ASSERT_NE(kept, nullptr);
    // Between searches a builder could take the write lock at once.
    d_string *name = init_d_string(64);
    ASSERT_EQ(get_rux_lock_filename(name, s.dir.at("kept/main").c_str()), 1);
    // Taking the write lock while the query still has its index loaded shows that the search gave
    // its own lock back. It is released before the next find, which needs the lock again.
    file_rwlock *writer = write_lock_rux_builder_server_lock(get_buff_d_string(name), 0);
    EXPECT_NE(writer, nullptr);
    unlock_write_lock_rux_builder_server_lock(writer);
    free_d_string(name);
    EXPECT_EQ(s.find("kept/main", "local"), (Urls{"http://a/1"}));
    EXPECT_EQ(s.query.q->engine->demand_index, kept);   // nothing changed: not loaded again

    // Another index, then back: each answers its own documents.
    EXPECT_EQ(s.find("kept/other", "common"), (Urls{"http://b/1"}));
    // Returning to the first prefix must not answer from the index loaded in between.
    EXPECT_EQ(s.find("kept/main", "common"), (Urls{"http://a/1"}));

    // The builder for the server starts from the options in kept/main.sb, which the handler's
    // calls on this prefix left beside the index.
    at_val *options = load_at_val(s.dir.at("kept/main.sb").c_str());
    ASSERT_NE(options, nullptr);
    builder_test::Builder shared(make_rux_builder(nullptr, options));
    rm_at_val(options, 0);
    ASSERT_NE(shared, nullptr);
    const bs_test::Options server_options;
    // The server borrows the builder through a plain pointer. Being declared later it is destroyed
    // first, so the builder outlives it.
    bs_test::RunningServer builder(shared.get(), server_options.map);
    rux_builder_server_client *client = init_rux_builder_server_client();
    add_server_rux_builder_server_client(client, "127.0.0.1", builder.port());
    // Parallel arrays with one entry per document; the last argument of the call is their length.
    // The new body shares common with document 1, while remote is its own word.
    const char *urls[] = {"http://a/2"}, *types[] = {"xml"},
               *contents[] = {"<RUXXML><body><![CDATA[common remote]]></body></RUXXML>"};
    ASSERT_EQ(add_docs_rux_builder_server_client(client, "kept/main", urls, types, contents, 1), 0);
    // Neither the handler nor the query is told about the addition; the search must notice it from
    // the files on disk.
    EXPECT_EQ(s.find("kept/main", "common"), (Urls{"http://a/1", "http://a/2"}));
    const char *gone[] = {"http://a/1"};
    ASSERT_EQ(del_docs_rux_builder_server_client(client, "kept/main", gone, 1), 0);
    EXPECT_EQ(s.find("kept/main", "common"), (Urls{"http://a/2"}));
    // The union may change the files but not the answers. Document 2, added through the server,
    // must still be found by both of its words.
    ASSERT_EQ(union_rux_builder_server_client(client, "kept/main"), 0);
    EXPECT_EQ(s.find("kept/main", "common"), (Urls{"http://a/2"}));
    EXPECT_EQ(s.find("kept/main", "remote"), (Urls{"http://a/2"}));
    free_rux_builder_server_client(client);
}

// A file of the index that appears or disappears, with every other file as it was, is a
// change too: the index is loaded again and its files taken anew.
TEST(RuxQuerySearch, AnIndexFileAddedOrRemovedLoadsTheIndexAgain)
{
    SearchScene s;
    ASSERT_EQ(set_setting_rux_handler(s.handler, "listed/main", s.setting), 0) << s.error();
    ASSERT_EQ(s.update("listed/main", {{"http://a/1", {{"body", "common"}}}}), 0) << s.error();
    // Copies the names into a set of its own, so a later search can replace kept_files without
    // touching the sets already taken. The names carry no directory: main.extra, not
    // listed/main.extra.
    auto kept_names = [&] {
        std::set<std::string> names;
        for (const ruxquery_file &f : s.query.q->kept_files)
            names.insert(f.name);
        return names;
    };
    EXPECT_EQ(s.find("listed/main", "common"), (Urls{"http://a/1"}));
    const std::set<std::string> first = kept_names();
    ASSERT_FALSE(first.empty());
    // The extra name must be absent at first, or its presence after the next search would prove
    // nothing.
    EXPECT_EQ(first.count("main.extra"), 0u);

    const std::string extra = s.dir.at("listed/main.extra");
    // Opening for writing and closing at once creates an empty file, so the listing changes while
    // the index files themselves stay as they were.
    FILE *file = std::fopen(extra.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(s.find("listed/main", "common"), (Urls{"http://a/1"}));
    EXPECT_EQ(kept_names().count("main.extra"), 1u);

    ASSERT_EQ(std::remove(extra.c_str()), 0);
    EXPECT_EQ(s.find("listed/main", "common"), (Urls{"http://a/1"}));
    // The whole set is compared, so the extra name must be gone and no other name lost or added.
    EXPECT_EQ(kept_names(), first);
}

TEST(RuxQuerySearch, RefusesIndexNamesOutsideTheRootAndMissingIndexes)
{
    SearchScene s;
    // The name a/../../up starts below the root but climbs out: a, back to the root, then one
    // level above it. The last name is well formed and simply has no index. All of them must give
    // the same -1.
    const char *names[] = {"", "/etc/passwd", "../up", "a/../../up", "missing"};
    for (const char *name : names) {
        // Each round starts from a cleared query, so the prefix of the previous name cannot stand
        // in for one that is refused.
        clear_ruxquery(s.query.q);
        set_param_ruxquery(s.query.q, "query.string", "x");
        set_param_ruxquery(s.query.q, "index.prefix", name);
        EXPECT_EQ(search_ruxquery(s.result, s.query.q), -1) << name;
    }
    clear_ruxquery(s.query.q);   // no prefix at all
    EXPECT_EQ(search_ruxquery(s.result, s.query.q), -1);
    EXPECT_EQ(search_rux_handler(s.result, s.handler, "a\nb", s.query.q), -1);
}

}  // namespace ruxquery_test
