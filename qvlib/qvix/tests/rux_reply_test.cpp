// The reply text of every request form, byte for byte, and the small text helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_concept_types.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/serve/rux_query.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/tests/rux_reply_fixture.h"
#include "qvqa/qql.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using reply_fixture::Doc;
using reply_fixture::kSiteNews;
using reply_fixture::Reply;

// The URLs of the document blocks of a reply, in order.
std::vector<std::string> urls_of(const std::string &text)
{
    // Works on any text that holds "url=", so a test using it keeps that string out of titles and
    // other fields. The match is case-sensitive, so the "URL=" lines of a QA reply are not picked
    // up. On a last line without a newline the computed length is huge, and substr stops at the
    // end of the text.
    std::vector<std::string> urls;
    for (size_t at = text.find("url="); at != std::string::npos; at = text.find("url=", at + 1))
        urls.push_back(text.substr(at + 4, text.find('\n', at) - at - 4));
    return urls;
}

// Half-open range: numbered(10, 20) gives u10 to u19, and first >= end gives an empty list. The
// names match those that add_numbered gives its documents, so the result compares directly with
// urls_of.
std::vector<std::string> numbered(uint32_t first, uint32_t end)
{
    std::vector<std::string> urls;
    for (uint32_t i = first; i < end; i++)
        urls.push_back("u" + std::to_string(i));
    return urls;
}

TEST(SearchReply, DocumentBlocksAndCountLineAreExact)
{
    // The values are given in the order the block writes them: url, rel, cnt, date, bln, ccd text,
    // info text. An empty ccd still writes a bare "ccd=" line, while a filled one is written as it
    // stands in place of that line. 0.5 and 0.25 are exact in binary, so the six decimals hold no
    // rounding.
    Reply r;
    r.add({"http://a/1", 0.5f, 12, 20240131, "site:news; lang:en", "", "title=One\nlang=en"});
    r.add({"http://a/2", 0.25f, 3, 19991231, "", "ccdline=a b\nccdline=c", "title=Two"});
    // Set apart from the two documents added, to show that the count line comes from nb_doc and
    // not from the number of blocks written.
    r.result->nb_doc = 7;
    EXPECT_EQ(r.search_text(),
              "NB_DOC=7\n"
              "url=http://a/1\nrel=0.500000\ncnt=12\ndate=20240131\nbln=site:news; lang:en\nccd=\n"
              "title=One\nlang=en\n"
              "url=http://a/2\nrel=0.250000\ncnt=3\ndate=19991231\nbln=\nccdline=a b\nccdline=c\n"
              "title=Two\n"
              "OK\n");
}

struct WindowCase {
    const char *name;
    // Documents put in the result, named u0, u1 and so on. The window picks from these, but the
    // count line gives this number whatever the window is.
    uint32_t returned;
    // Ranks from 0, both ends included: 10 to 19 is ten documents.
    uint32_t from, to;
    // When set, the reply starts at rank 0 and ignores from, while to still ends it, so 10 to 19
    // gives the twenty documents u0 to u19.
    int mergeable;
    std::vector<std::string> want;
};

TEST(SearchReply, WindowCoversFromToOfTheDocumentsReturned)
{
    // With 15 documents and ranks 10 to 19 the window stops at the last document, giving u10 to
    // u14. A window wholly past the end, or one with from above to, gives no blocks but still the
    // count line and OK.
    const WindowCase cases[] = {
        {"inside", 25, 10, 19, 0, numbered(10, 20)},
        {"short", 15, 10, 19, 0, numbered(10, 15)},
        {"beyond", 15, 20, 29, 0, {}},
        {"mergeable from rank 0", 25, 10, 19, 1, numbered(0, 20)},
        {"from above to", 25, 12, 3, 0, {}},
        {"to at the largest number", 3, 1, UINT32_MAX, 0, numbered(1, 3)},   // TO+1 taken in 64 bits
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(c.name);
        Reply r;
        r.add_numbered(c.returned);
        r.query->from = c.from;
        r.query->to = c.to;
        r.query->mergeable = c.mergeable;
        const std::string text = r.search_text();
        EXPECT_EQ(urls_of(text), c.want);
        // rfind with start position 0 can match at the very beginning only, so this is a "starts
        // with" check. The trailing newline in the pattern keeps 1 from passing for 15.
        EXPECT_EQ(text.rfind("NB_DOC=" + std::to_string(c.returned) + "\n", 0), 0u);
        // The reply must end in OK even when the window is empty. A text shorter than three
        // characters would make substr throw instead of failing the comparison.
        EXPECT_EQ(text.substr(text.size() - 3), "OK\n");
    }
}

// Every form but the standard reply, chosen in a fixed order from the result and the query.
struct FormCase {
    const char *name;
    // Prepares a fresh Reply for one case. The second argument is what the loop hands in, the
    // document name "doc.xml" relative to the document root, not a directory.
    std::function<void(Reply &, const std::string &dir)> set;
    // "stale" stands for an output buffer the writer left alone, so it is the expected text of the
    // forms that write nothing.
    std::string want;
};

TEST(SearchReply, SpecialFormsReplaceTheStandardReply)
{
    qv_test::ScratchDir dir;
    dir.write("doc.xml", "<doc>\nbody</doc>");
    dir.write("empty.xml", "");
    ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0700), 0);
    // The root is set outside any Reply and so holds for each case of the loop. It needs doc.xml,
    // empty.xml and sub in place by the time the document cases run.
    ASSERT_EQ(set_get_doc_root_rux_query(dir.path().c_str()), 1);
    const std::string doc = "doc.xml";   // documents are named under the document root
    const FormCase cases[] = {
        {"nothing found", [](Reply &, const std::string &) {}, "NB_DOC=0\nOK\n"},
        {"error writes nothing", [](Reply &r, const std::string &) {
             r.add_numbered(2);
             // The documents are there to show that the error wins over them: not even the count
             // line may appear.
             r.result->error = 1;
         },
         "stale"},
        {"ping before all else",
         [](Reply &r, const std::string &) {
             // Both forms are requested at once, and the ping must win. The next case shows that
             // version 0 is a ping too, so a result without a ping has to hold some other value
             // than 0.
             r.result->ping_version = 3;
             r.result->get_doc = 1;
         },
         "ping_version=3\n"},
        {"ping version 0", [](Reply &r, const std::string &) { r.result->ping_version = 0; }, "ping_version=0\n"},
        {"document",
         [](Reply &r, const std::string &path) {
             r.result->get_doc = 1;
             strcpy_d_string(r.result->get_doc_path, path.c_str());
         },
         "<doc>\nbody</doc>\n_END_DOC"},
        {"missing document",
         [](Reply &r, const std::string &path) {
             // A file that cannot be read gives the end mark alone. An empty file that was read
             // gives a newline first, "\n_END_DOC", and that newline is the sole difference
             // between the two replies.
             r.result->get_doc = 1;
             strcpy_d_string(r.result->get_doc_path, (path + ".gone").c_str());
         },
         "_END_DOC"},
        {"document path that is a directory",
         [](Reply &r, const std::string &path) {
             r.result->get_doc = 1;
             strcpy_d_string(r.result->get_doc_path, "sub");
             (void)path;
         },
         "_END_DOC"},
        {"empty document",
         [](Reply &r, const std::string &path) {
             r.result->get_doc = 1;
             strcpy_d_string(r.result->get_doc_path, "empty.xml");
             (void)path;
         },
         "\n_END_DOC"},
        {"global information of components",
         [](Reply &r, const std::string &) {
             r.result->global_info = init_rux_global_info_result();
             // 100 becomes the NB_GLOBAL_DOCS line. The two calls below store 5 at position 0 and
             // 7 at position 1, which gives NB_ORS=2 and then the values in position order. The
             // case after this one sets neither a total nor documents, and falls back to the
             // standard reply.
             set_nb_docs_rux_global_info_result(r.result->global_info, 100);
             set_ft_rux_global_info_result(r.result->global_info, 5, 0);
             set_ft_rux_global_info_result(r.result->global_info, 7, 1);
             r.add_numbered(1);
         },
         "NB_GLOBAL_DOCS=100\nNB_ORS=2\n5\n7\n"},
        {"global information without documents is no such reply",
         [](Reply &r, const std::string &) { r.result->global_info = init_rux_global_info_result(); },
         "NB_DOC=0\nOK\n"},
        {"related-document first query writes nothing",
         [](Reply &r, const std::string &) {
             // The two documents show that the flag on the query suppresses a reply that would
             // otherwise have something to write.
             r.query->reldoc = 1;
             r.add_numbered(2);
         },
         "stale"},
        {"query alerts before OK",
         [](Reply &r, const std::string &) {
             r.result->alerts = init_rux_query_alert_result();
             add_rux_query_alert_result(r.result->alerts, "SPELL", "colour");
         },
         "NB_DOC=0\nALERT=SPELL\ncolour\nEND_ALERT\nOK\n"},
        {"Boolean return without word table keeps stored terms",
         [](Reply &r, const std::string &) {
             // Each pair is written as "count,term" in the order added. Without an index there is
             // no word table to turn the coded term into readable text, so it goes out as stored.
             r.add_blnrtn(kSiteNews, 12);
             r.add_blnrtn("plain", 3);
         },
         std::string("NB_DOC=0\nALERT=BOOLEAN\n12,") + kSiteNews + "\n3,plain\nEND_ALERT\nOK\n"},
        {"Boolean return through the word table",
         [](Reply &r, const std::string &) {
             r.make_index({kSiteNews}, {4});
             r.add_blnrtn(kSiteNews, 12);
             r.add_blnrtn("plain", 3);   // not a coded term: kept as it is
         },
         "NB_DOC=0\nALERT=BOOLEAN\n12,site:news\n3,plain\nEND_ALERT\nOK\n"},
        {"Boolean return through the word table of the index loaded on demand",
         [](Reply &r, const std::string &) {
             r.make_index({kSiteNews}, {4});
             // Moves the index from the fixture to the engine, so that the writer gets no index
             // argument and has to find the word table through demand_index. The loop moves it
             // back after the check.
             r.engine->demand_index = r.index;
             r.index = nullptr;
             r.add_blnrtn(kSiteNews, 1);
         },
         "NB_DOC=0\nALERT=BOOLEAN\n1,site:news\nEND_ALERT\nOK\n"},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new Reply for each case, so flags, alerts and indexes set by one case cannot reach the
        // next.
        Reply r;
        c.set(r, doc);
        EXPECT_EQ(r.search_text(), c.want);
        // Undoes the move made by the demand-index case. The engine's pointer is cleared as well,
        // so that the index has one holder when the Reply is destroyed.
        if (r.engine->demand_index != nullptr) {
            r.index = r.engine->demand_index;   // the fixture frees it
            r.engine->demand_index = nullptr;
        }
    }
    // Takes the root away again, since it would otherwise outlive this test and change how later
    // tests resolve document paths.
    set_get_doc_root_rux_query(nullptr);
}

// A document is read only from under the document root: no link on the way, however it is
// reached, and no path that names its way out.
TEST(SearchReply, DocumentsAreReadOnlyFromUnderTheDocumentRoot)
{
    qv_test::ScratchDir outside;
    // write returns the full path of the file, which serves below both as a link target and as an
    // absolute path asked for directly.
    const std::string secret = outside.write("secret.txt", "secret");
    qv_test::ScratchDir root;
    root.write("open.txt", "open");
    ASSERT_EQ(mkdir(root.at("sub").c_str(), 0700), 0);
    root.write("sub/inner.txt", "inner");
    // Three kinds of link: to a file outside, to a directory outside, and to a file inside. The
    // last shows that links are refused for being links, not for where they lead.
    ASSERT_EQ(symlink(secret.c_str(), root.at("link.txt").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), root.at("away").c_str()), 0);
    ASSERT_EQ(symlink("open.txt", root.at("near.txt").c_str()), 0);   // inside, but a link all the same
    // A FIFO with no writer: a plain blocking open for reading would wait for ever and hang the
    // test.
    ASSERT_EQ(mkfifo(root.at("pipe").c_str(), 0600), 0);
    ASSERT_EQ(set_get_doc_root_rux_query(root.path().c_str()), 1);
    struct Case {
        // A std::string, because several paths are built at run time from the names of the scratch
        // directories.
        std::string path;
        const char *want;
    };
    // A refused path and a missing file give the same "_END_DOC", so a wrong path in this table
    // would pass unnoticed as a refusal. The substr(5) drops a five-character parent such as
    // "/tmp/", which leaves the other scratch directory's own name to follow "../".
    const Case cases[] = {
        {"open.txt", "open\n_END_DOC"},
        {"sub/inner.txt", "inner\n_END_DOC"},
        {"./sub//inner.txt", "inner\n_END_DOC"},
        {"link.txt", "_END_DOC"},
        {"away/secret.txt", "_END_DOC"},
        {"near.txt", "_END_DOC"},
        {"sub/../open.txt", "_END_DOC"},
        {"../" + outside.path().substr(5) + "/secret.txt", "_END_DOC"},
        {secret, "_END_DOC"},
        {root.at("open.txt"), "open\n_END_DOC"},   // absolute, under the root's own path
        {root.at("sub") + "//inner.txt", "inner\n_END_DOC"},
        {root.path() + "/", "_END_DOC"},
        {root.path() + "x/open.txt", "_END_DOC"},   // a sibling that only starts like the root
        {root.at("link.txt"), "_END_DOC"},
        {"pipe", "_END_DOC"},                // opened without blocking, then refused
        {"", "_END_DOC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Reply r;
        r.result->get_doc = 1;
        strcpy_d_string(r.result->get_doc_path, c.path.c_str());
        EXPECT_EQ(r.search_text(), c.want);
    }
    // Without a root, paths are taken under the working directory with the same rules.
    ASSERT_EQ(set_get_doc_root_rux_query(nullptr), 1);
    // The file exists and can be read, but its absolute path does not lie under the working
    // directory, so the reply is the bare end mark.
    Reply r;
    r.result->get_doc = 1;
    strcpy_d_string(r.result->get_doc_path, secret.c_str());
    EXPECT_EQ(r.search_text(), "_END_DOC");
    // Created before the failing call so that it catches that message. A root that cannot be
    // opened makes the setter return 0 and name the directory in the error.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_get_doc_root_rux_query(root.at("missing").c_str()), 0);
    EXPECT_EQ(errors.last(), "can't open the document directory " + root.at("missing"));
}

TEST(SearchReply, GlobalInformationOfTheQueryWhenAskedForIt)
{
    // Here the flag is on the query, not a global_info object on the result. The test fixes the
    // form alone: the text starts with NB_GLOBAL_DOCS= and holds no OK anywhere. The number itself
    // is not checked.
    Reply r;
    r.query->global_info_reply = 1;
    r.query->global_nb_docs = 40;
    r.add_numbered(3);
    const std::string text = r.search_text();
    EXPECT_EQ(text.rfind("NB_GLOBAL_DOCS=", 0), 0u) << text;
    EXPECT_EQ(text.find("OK"), std::string::npos);
}

TEST(SearchReply, TermCountsOfAnInfoRequest)
{
    struct Case {
        const char *words;
        const char *want;
    };
    const Case cases[] = {
        {"a,b", "a,3\nb,5\nEND_INFO\n"},
        {"a,zzz", "a,3\nzzz,0\nEND_INFO\n"},
        {",a,,b,", ",0\na,3\n,0\nb,5\nEND_INFO\n"},   // empty terms kept, a final comma adds nothing
        {"", "END_INFO\n"},
        {"A", "A,3\n"
              "END_INFO\n"},   // looked up by the case rule of query terms, written as asked
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words);
        Reply r;
        // Words and counts pair by position: a has 3 and b has 5. A word not in the table, such as
        // zzz, is written with 0 and not dropped, so the asker gets a line for each term.
        r.make_index({"a", "b"}, {3, 5});
        r.result->info_request = 1;
        strcpy_d_string(r.result->info_request_words, c.words);
        EXPECT_EQ(r.search_text(), c.want);
    }
    Reply none;   // no index at all: every count is 0
    none.result->info_request = 1;
    strcpy_d_string(none.result->info_request_words, "a,b");
    EXPECT_EQ(none.search_text(), "a,0\nb,0\nEND_INFO\n");
}

TEST(SearchReply, TimeSamplingCellsGiveTheirDateKeys)
{
    struct Case {
        uint32_t unit;
        uint32_t cell;
        int32_t count;
        const char *line;
    };
    // A month cell is year*12+month with months 1 to 12, and its key is year*100+month: 25 is
    // 2*12+1 and gives 201. Cell 12 must become month 12 of year 0, not month 0 of year 1. A day
    // cell adds 31 days a month: 400 is 12*31+28 and gives 1228. With unit 3 the cell is its own
    // key.
    const Case cases[] = {
        {2, 25, 3, "201: 3\n"},      // year 2, month 1
        {2, 12, 1, "12: 1\n"},       // year 0, month 12
        {1, 400, 2, "1228: 2\n"},    // year 0, month 12, day 28
        {1, 32, 1, "101: 1\n"},      // the first day
        {3, 2024, 5, "2024: 5\n"},
        {2, 7, 0, ""},               // empty cells are left out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Reply r;
        r.query->time_sampling = 1;
        r.result->time_sampling_unit = c.unit;
        // The count covers cells 0 up to the one filled, so cell 25 needs 26. The cells below it
        // were never set and must not produce lines.
        r.result->nb_time_samples = c.cell + 1;
        set_at_dl_tab(r.result->time_samples, c.cell, c.count);
        EXPECT_EQ(r.search_text(), std::string("NB_DOC=0\nALERT=TIMESAMPLING\n") + c.line + "END_ALERT\nOK\n");
    }
    Reply off;   // cells without the query asking: no section
    off.result->nb_time_samples = 26;
    set_at_dl_tab(off.result->time_samples, 25, 3);
    EXPECT_EQ(off.search_text(), "NB_DOC=0\nOK\n");
}

// Types place > city; words 0..6 in the word table, 5 of them coded Boolean terms.
struct ConceptReply : Reply {
    // Holds concepts.txt for the type builder. The second path given to the builder, none.alph, is
    // never written here.
    qv_test::ScratchDir dir;
    rux_concept_types *types = nullptr;
    // Looked up by name, so the tests do not depend on the order in which the builder numbers the
    // types.
    uint32_t place = 0, city = 0;

    ConceptReply()
    {
        // The position in this list is the term number that term_counts uses. In the replies below
        // term 4 comes out as city:rome and term 5 as city:paris, while w6 and w1 stay as they
        // are.
        make_index({"w0", "w1", "w2", "w3", "xybt-city-x114x111x109x101", "xybt-city-x112x97x114x105x115", "w6"},
                   {});
        types = build_rux_concept_types(dir.write("concepts.txt", "place:city\n").c_str(), dir.at("none.alph").c_str());
        index->concept_types = types;
        place = get_concept_type_id_rux_concept_types(types, "place");
        city = get_concept_type_id_rux_concept_types(types, "city");
        query->concept_return = city;
        // Taking the larger id plus one makes both ids valid positions, whichever of the two types
        // was numbered first.
        result->nb_concept_types = std::max(place, city) + 1;
        set_at_dl_tab(result->concept_type_counts, place, 1);   // counted once: not listed
        // Written as 4 in the reply: the stored type count is one above the number shown. That is
        // also why the 1 stored for place gives no line.
        set_at_dl_tab(result->concept_type_counts, city, 5);
    }
    ~ConceptReply()
    {
        // The types belong to this struct and the index just borrows them. This body runs before
        // the base destructor, so the pointer is cleared first and the index never holds removed
        // types.
        index->concept_types = nullptr;
        rm_rux_concept_types(types, 0);
    }
    void term_counts(const std::vector<int32_t> &counts)
    {
        // Position t in the list is the count of term t, and the length sets how many terms the
        // writer looks at.
        result->nb_concept_terms = static_cast<uint32_t>(counts.size());
        for (size_t t = 0; t < counts.size(); t++)
            set_at_dl_tab(result->concept_term_counts, static_cast<uint32_t>(t), counts[t]);
    }
};

TEST(SearchReply, ConceptAlertListsTypesThenTopTerms)
{
    struct Case {
        int32_t bound;
        const char *terms;
    };
    // The counts used are {0, 2, 0, 0, 7, 9, 7}, so the order is term 5 with 9, terms 4 and 6 with
    // 7, then term 1 with 2. A bound of 2 cuts between the tied terms and keeps term 4. A large
    // bound lists the four non-zero terms, and a bound of 0 leaves just the type line.
    const Case cases[] = {
        {2, "9,city:paris\n7,city:rome\n"},                  // ties: the lower term first
        {100000000, "9,city:paris\n7,city:rome\n7,w6\n2,w1\n"},
        {0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bound);
        ConceptReply r;
        ASSERT_NE(r.types, nullptr);
        r.query->nb_concept_return = c.bound;
        r.term_counts({0, 2, 0, 0, 7, 9, 7});
        // Asked of the types instead of spelled out, so the test does not fix how the full name of
        // a type below another is written.
        const std::string city_name = get_full_concept_type_rux_concept_types(r.types, r.city);
        EXPECT_EQ(r.search_text(),
                  "NB_DOC=0\nALERT=CONCEPT\n4," + city_name + "\n" + c.terms + "END_ALERT\nOK\n");
    }
}

TEST(SearchReply, ConceptAlertOnlyWhenAskedOverAnIndexWithTypes)
{
    ConceptReply none_asked;
    none_asked.query->concept_return = QV_NONE;
    EXPECT_EQ(none_asked.search_text(), "NB_DOC=0\nOK\n");
    ConceptReply nothing_counted;
    // The stored counts remain in the table, but with a length of 0 none are looked at, and the
    // whole section disappears instead of being written empty.
    nothing_counted.result->nb_concept_types = 0;
    EXPECT_EQ(nothing_counted.search_text(), "NB_DOC=0\nOK\n");
}

TEST(SearchReply, TopTermWithoutTextRaisesWrong)
{
    ConceptReply r;
    r.query->nb_concept_return = 5;
    // Ten counts with the 4 in last place, while the word table ends at term 6. The bound of 5
    // leaves room for this term, so the writer must try to find its text.
    r.term_counts({0, 0, 0, 0, 0, 0, 0, 0, 0, 4});   // term 9 is not in the word table
    qv_test::ErrorRecorder errors;
    r.search_text();
    EXPECT_EQ(errors.last(), "wrong");
}

TEST(SearchReplyDeathTest, MissingBooleanReturnValueEndsTheProcess)
{
    // EXPECT_EXIT runs the writer in a child process, so the exit does not end the test program,
    // and the message is matched against the child's stderr. The DeathTest suffix makes GoogleTest
    // run this suite ahead of the ordinary ones.
    Reply r;
    r.add_blnrtn(kSiteNews, 2);
    r.result->nb_blnrtns = 2;   // the second value was never stored
    EXPECT_EXIT(r.search_text(), ::testing::ExitedWithCode(1), "error, index corrupt");
}

TEST(Reply, QueryKindChoosesTheWriter)
{
    Reply r;
    r.add_numbered(1);
    qql_result *qa = init_qql_result();
    qa->nb_candidates = 0;
    rux_query query{nullptr, r.query, RUX_QUERY_KIND_SEARCH, nullptr, 0};
    d_string *out = strdup_d_string("stale");
    EXPECT_EQ(write_results_rux_protocol(out, r.result, nullptr, &query, nullptr, r.engine), 1);
    EXPECT_EQ(urls_of(get_buff_d_string(out)), numbered(0, 1));
    // The same buffer is used again and still holds the search reply. The exact comparison below
    // shows that the QA writer replaces it and does not append.
    query.kind = RUX_QUERY_KIND_QA;
    r.result->qa_result = qa;
    EXPECT_EQ(write_results_rux_protocol(out, r.result, nullptr, &query, nullptr, r.engine), 1);
    EXPECT_STREQ(get_buff_d_string(out), "NB_ANSWERS 0 0\n");
    // Neither of the two known kinds: the call returns 0 and must leave the buffer as it was.
    query.kind = 2;
    strcpy_d_string(out, "stale");
    EXPECT_EQ(write_results_rux_protocol(out, r.result, nullptr, &query, nullptr, r.engine), 0);
    EXPECT_STREQ(get_buff_d_string(out), "stale");
    // The answer object belongs to this test, so it is detached before being removed and the Reply
    // is not left pointing at it.
    r.result->qa_result = nullptr;
    rm_qql_result(qa);
    free_d_string(out);
}

TEST(QaReply, RelevanceLevelsFollowTheBestScore)
{
    struct Case {
        uint32_t score, best;
        int level;
    };
    // With a best score of 3600 the steps fall at the squares of sixths: 100, 400, 900 and 1600
    // are 1/36, 4/36, 9/36 and 16/36 of it, so 1599 is level 3 and 1600 level 4. Being the best
    // gives no more than 4. Level 5 depends on the score itself, as 2000000 reaches it with a best
    // of 0, a value that must not break the division.
    const Case cases[] = {
        {3600, 3600, 4}, {900, 3600, 3}, {400, 3600, 2}, {100, 3600, 1}, {99, 3600, 0}, {0, 3600, 0},
        {1000000, 3600, 5}, {2000000, 0, 5}, {10, 0, 0}, {1599, 3600, 3}, {1600, 3600, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.score) + "/" + std::to_string(c.best));
        EXPECT_EQ(qa_relevance_level_rux_protocol(c.score, c.best), c.level);
    }
}

TEST(QaReply, AnswersWithTheirDocumentsAndDebugText)
{
    Reply r;
    qql_result *qa = init_qql_result();
    r.result->qa_result = qa;
    qa->nb_candidates = 7;
    qa->best_score = 360;
    // The stored answer is lower case, but the reply shows PARIS, the spelling found in the first
    // document's context. Its score equals the best, giving REL=4. The 12 is the second number of
    // the NB_DOCS line, next to the 2 documents listed.
    qql_answer paris{4, 360, 0, "paris", 12, {}};
    // The URL is cut at its first newline, so "more" must not reach the reply. The documents are
    // added before the answer is pushed, because push_back copies it.
    paris.docs.push_back({55, "title=France\n", "http://f/1\nmore", "The capital is PARIS, France."});
    paris.docs.push_back({20, "title=Trip\n", "http://f/2", "paris in spring"});
    qa->answers.push_back(paris);
    // 40 of a best score of 360 is 1/9, the same share as 400 of 3600, hence REL=2.
    qa->answers.push_back({9, 40, 0, "lyon", 1, {}});   // no document to find its written form in
    // Kept in a variable because the reply with debug text must be this same body with a block in
    // front.
    const std::string body = "NB_ANSWERS 2 7\n"
                             "ANSWER 4\nANS=PARIS\nREL=4\nNB_DOCS 2 12"
                             "\nDOC 0\nID=0\nDOC_REL=55\nURL=http://f/1\ntitle=France\n"
                             "CONTEXT=The capital is PARIS, France.\nEND_DOC"
                             "\nDOC 1\nID=1\nDOC_REL=20\nURL=http://f/2\ntitle=Trip\nCONTEXT=paris in spring\nEND_DOC"
                             "\nEND_ANSWER\n"
                             "ANSWER 9\nANS=lyon\nREL=2\nNB_DOCS 0 1\nEND_ANSWER\n";
    d_string *out = strdup_d_string("stale");
    EXPECT_EQ(write_qa_results_rux_protocol(out, r.result, nullptr, nullptr, nullptr, r.engine), 1);
    EXPECT_EQ(std::string(get_buff_d_string(out)), body);
    qa->debug = "router: 2 paths";
    write_qa_results_rux_protocol(out, r.result, nullptr, nullptr, nullptr, r.engine);
    EXPECT_EQ(std::string(get_buff_d_string(out)),
              "__START_DEBUG_INFO\n\nrouter: 2 paths\n\n__END_DEBUG_INFO\n" + body);
    r.result->qa_result = nullptr;
    rm_qql_result(qa);
    free_d_string(out);
}

TEST(ReplyText, CaseInsensitiveSearchForALowerCasePattern)
{
    struct Case {
        const char *text, *pattern;
        long at;   // -1: not found
    };
    // Unlike strstr, an empty pattern is not found. In "aaab" the try at 0 matches "aa" and then
    // fails, and the search must go on from position 1, not from where it failed.
    const Case cases[] = {
        {"The Capital", "capital", 4}, {"abc", "abc", 0}, {"ABCABC", "cab", 2}, {"abc", "abcd", -1},
        {"", "a", -1},                 {"abc", "", -1},   {"abc", "B", -1},     // the pattern is not lowered
        {"aaab", "aab", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + "/" + c.pattern);
        const char *found = my_case_insensitive_strstr(c.text, c.pattern);
        EXPECT_EQ(found == nullptr ? -1 : found - c.text, c.at);
    }
}

TEST(ReplyText, InfoFieldByNameTakesTheFirstWholeNameLine)
{
    struct Case {
        const char *info, *name;
        // The return value expected: 0 when the field is found, 1 when it is not. It is what tells
        // an empty field from a missing one, as both leave the value empty.
        int found;
        const char *value;
    };
    // A name counts just at the start of a line and directly before "=", so the "lang=" inside the
    // title line is no match. The value runs to the newline or, on a last line without one, to the
    // end of the text.
    const Case cases[] = {
        {"title=One\nlang=en\n", "lang", 0, "en"},
        {"title=One\nlang=en", "lang", 0, "en"},
        {"language=fr\nlang=en\n", "lang", 0, "en"},   // a longer name is another field
        {"lang=\n", "lang", 0, ""},
        {"a=1\nlang=en\nlang=fr\n", "lang", 0, "en"},
        {"title=lang=en\n", "lang", 1, ""},
        {"", "lang", 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        d_string *value = strdup_d_string("");
        EXPECT_EQ(_get_info_field_value_by_name(c.info, c.name, value), c.found);
        EXPECT_STREQ(get_buff_d_string(value), c.value);
        // With no place to put the value the call is a plain test for presence, and the answer
        // must be the same.
        EXPECT_EQ(_get_info_field_value_by_name(c.info, c.name, nullptr), c.found);
        free_d_string(value);
    }
}

}  // namespace
