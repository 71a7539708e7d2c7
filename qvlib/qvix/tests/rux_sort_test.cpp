// Sorting an index by date and the unindexer, against one oracle: an index sorted by date
// is the index built from scratch with its documents in date order (document table with
// every column, postings, contexts, concordance), passes the index checks, answers queries
// alike and unindexes to the same text. Then the sort's own cases and its refusals.
#include "qvix/maint/rux_sort.h"
#include "qvix/maint/rux_unindex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_result.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_reply.h"
#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/tests/rux_rewrite_fixture.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using builder_test::Doc;
using rewrite_test::Index;

// Title, body, a Boolean field, info fields (a coordinate pair, the sort key), an integer
// field, a date (also an info field: the parser keeps only the elements fields name) and
// access control.
constexpr char kFields[] = "std:title:title\nstd:body:body\nbol:lang\ninfo:note\ninfo:px\ninfo:py\ninfo:rank\n"
                           "int:n\ninfo:d\ndate:d\nauth:acl\nauthtype:k\nwildcard:body\n";

// Keeps the date beside the document, so the expected order can be worked out without parsing the
// XML.
struct Item {
    Doc doc;
    uint32_t date;
};

// n documents with dates from a few values (so equal dates occur), every third restricted.
std::vector<Item> collection(int n)
{
    std::vector<Item> items;
    for (int i = 0; i < n; i++) {
        // 7919 leaves 10 when divided by 11, so the dates run 20200101, 20200111, 20200110 and so
        // on downwards, and repeat after eleven documents. Documents 0 and 11 therefore share a
        // date, and the collection starts out of date order.
        const uint32_t date = 20200101 + static_cast<uint32_t>((i * 7919) % 11);
        std::string xml = "<doc>";
        // Every fifth document has no title, so the documents differ in the fields they hold.
        if (i % 5 != 0)
            xml += "<title>Title " + std::to_string(i % 7) + " of ABC</title>";
        xml += "<body>The common word. Sentence " + std::to_string(i) + " here! Words w" + std::to_string(i % 13) +
               " and common again?</body>";
        xml += std::string("<lang>") + (i % 2 == 0 ? "en" : "fr") + "</lang>";
        xml += "<note>note " + std::to_string(i % 4) + "</note>";
        // The second coordinate is written with a minus sign, so negative values have to survive
        // the rewrite too.
        xml += "<px>" + std::to_string(i) + ".5</px><py>-" + std::to_string(i % 9) + "</py>";
        // The sort key falls as the document number rises, so it follows neither the dates nor a
        // constant; a key left at its old position would show in the column comparison.
        xml += "<rank>" + std::to_string(100 - i) + "</rank><n>" + std::to_string(i * 3) + "</n>";
        // This is the date the index reads; it has to equal the one stored in the Item, or the
        // expected order would not match the index.
        xml += "<d>" + std::to_string(date) + "</d>";
        if (i % 3 == 0)
            xml += "<acl>staff</acl><k>2</k>";
        items.push_back({{"http://example.org/" + std::to_string(i), "xml", xml + "</doc>"}, date});
    }
    return items;
}

std::vector<Doc> docs_of_items(const std::vector<Item> &items)
{
    std::vector<Doc> docs;
    for (const Item &i : items)
        docs.push_back(i.doc);
    return docs;
}

// The sort has to be stable: documents of equal date must keep their collection order here, as the
// index sort keeps it, or the two indexes would differ at every tie. The argument is a copy, so
// the caller's order is untouched.
std::vector<Item> in_date_order(std::vector<Item> items)
{
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.date < b.date; });
    return items;
}

// Returns the whole unindexed text. The result is carried out of the callback in `done`, which
// starts at 0, so a callback that never ran would also fail the check.
std::string unindexed(const rux *index, uint32_t chunk_size = RUX_UNINDEX_CHUNK_SIZE)
{
    int done = 0;
    const std::string text =
        qv_test::bytes_written_by([&](FILE *out) { done = unindex_to_rux(out, index, nullptr, "", chunk_size); });
    EXPECT_EQ(done, 1);
    return text;
}

// Indexes are built under short names in a scratch directory, saved, and opened again from their
// files, so the tests look at what was stored and not at what the builder or sorter still had in
// memory.
class RuxSort : public default_protocol_fixture::DefaultProtocolTest {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        // The character normalizer is global state, so it is reset before and after each test; one
        // left set would change how the words of the next index are formed.
        set_global_character_normalizer(nullptr);
    }
    void TearDown() override { set_global_character_normalizer(nullptr); }

    // An index is named by a path prefix, and each of its files adds an extension such as ".toc"
    // to it.
    std::string prefix(const std::string &name) const { return dir.at(name); }

    // Builds an index from the documents, saves it under the name and frees it; callers open it
    // again by that name. The builder gets its documents through a callback holding a pointer to
    // the local `source`, which therefore has to live until build_rux has returned.
    void build(const std::string &name, const std::vector<Doc> &docs, int32_t context_level)
    {
        builder_test::Source source{docs};
        builder_test::Builder b = builder_test::make_builder(prefix(name), 0, context_level);
        coll_context *conf = builder_test::configuration(kFields);
        conf->sort_field = "rank=";
        set_int_sorter_coll_context(conf, int_sorter_ig_doc);
        set_x_coord_field_coll_context(conf, "px");
        set_y_coord_field_coll_context(conf, "py");
        set_coll_context_rux_builder(b.get(), conf);
        set_ext_type_rux_builder(b.get(), "xml", "xml");
        // expect_same_columns requires coordinates and term counts to be present, so the build has
        // to ask for both.
        b->has_coords = 1;
        b->save_nb_doc_terms = 1;
        set_callback_coll_callback_rux_builder(b.get(), builder_test::Source::serve, &source);
        rux *index = build_rux(b.get(), nullptr);
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(save_rux(prefix(name).c_str(), index), 0);
        rm_rux(index, 0);
    }

    // Sorts from into to and saves it; true when both worked.
    bool sort_into(const std::string &from, const std::string &to)
    {
        // The input index stays open until the sorted one has been saved and freed, since it is
        // closed only when the method returns.
        Index in(prefix(from));
        if (in.index == nullptr)
            return false;
        rux *sorted = sort_rux(in.index, prefix(to).c_str());
        if (sorted == nullptr)
            return false;
        // The outcome is kept in a variable because the sorted index is freed before returning,
        // whether or not the save worked.
        const bool saved = save_rux(prefix(to).c_str(), sorted) == 0;
        rm_rux(sorted, 0);
        return saved;
    }

    // The reply to a request line, as the server would write it.
    std::string reply(rux *index, const std::string &line)
    {
        rux_query *query = init_rux_query();
        rux_engine *engine = init_rux_engine();
        rux_result *result = init_rux_result();
        rux_router *router = init_rux_router();
        // The router shares the index's word table and field list. Their counts are raised because
        // the router is removed below while the index goes on using both.
        router->alph = index->alph;
        router->alph->count++;
        router->fields = index->fields;
        router->fields->count++;
        // The marker texts keep a request that was refused, or a reply that could not be written,
        // apart from an empty reply; neither contains "url=", which the caller looks for.
        std::string text = "not read";
        if (get_next_query_string_rux_protocol(query, protocol, router, engine, line.c_str(), index) == 1) {
            // The order matters: the search is started, then finished, and only then is the result
            // turned into text.
            start_query_rux(result, query, index, nullptr, nullptr, engine, protocol);
            finish_query_rux(result, query, index, nullptr, engine, protocol);
            d_string *out = init_d_string(100);
            text = write_results_rux_protocol(out, result, index, query, nullptr, engine) == 1 ? get_buff_d_string(out)
                                                                                              : "not written";
            free_d_string(out);
        }
        rm_rux_router(router, 0);
        rm_rux_result(result, 0);
        rm_rux_engine(engine, 0);
        rm_rux_query(query, 0);
        return text;
    }

    qv_test::ScratchDir dir;
};

// Copies a raw column so that two can be compared with ==. A null pointer gives an empty vector,
// so a column missing on one side only is reported as a difference and not read.
template <typename T> std::vector<T> column(const T *values, uint32_t n)
{
    return values == nullptr ? std::vector<T>{} : std::vector<T>(values, values + n);
}

void expect_same_columns(const rux_docs *got, const rux_docs *want)
{
    const uint32_t V = want->nb_vdocs;
    // Has to stop the comparison on a mismatch, because the columns of both indexes are then read
    // V entries long.
    ASSERT_EQ(got->nb_vdocs, V);
    EXPECT_EQ(column(got->dates, V), column(want->dates, V));
    EXPECT_EQ(got->has_sort_keys, 1);
    EXPECT_EQ(column(got->sort_keys, V), column(want->sort_keys, V));
    EXPECT_EQ(got->has_term_counts, 1);
    EXPECT_EQ(column(got->term_counts, V), column(want->term_counts, V));
    EXPECT_EQ(got->has_x, 1);
    EXPECT_EQ(column(got->x, V), column(want->x, V));
    EXPECT_EQ(column(got->y, V), column(want->y, V));
    ASSERT_EQ(got->nb_int_fields, want->nb_int_fields);
    // The integer fields lie in one flat array with nb_int_fields values for each virtual
    // document, so the length is the product of the two.
    EXPECT_EQ(column(got->int_fields, V * got->nb_int_fields), column(want->int_fields, V * want->nb_int_fields));
    ASSERT_EQ(got->has_access, 1);
    ASSERT_EQ(want->has_access, 1);
    for (uint32_t v = 0; v < V; v++) {
        // The lengths are asserted before the bytes are read. The offsets themselves are not
        // compared: what matters is that each document reaches its own access text, wherever that
        // lies.
        ASSERT_EQ(got->access_lengths[v], want->access_lengths[v]) << v;
        EXPECT_EQ(std::string(got->access + got->access_offsets[v], got->access_lengths[v]),
                  std::string(want->access + want->access_offsets[v], want->access_lengths[v]));
    }
    EXPECT_EQ(got->sorted_until, want->sorted_until);
    EXPECT_EQ(got->min_date, want->min_date);
    EXPECT_EQ(got->max_date, want->max_date);
}

// Each document's contexts as bytes: equal when the context file and its tables were
// reordered with the documents.
std::vector<std::string> contexts_of(const rux *index)
{
    // Follows two tables: context_offsets gives a document's first entry in context_table, and
    // that entry gives a byte position in ctx. A document's bytes end where the next document's
    // first context starts, or at ctx_length after the last entry. A document without contexts has
    // first equal to last, so it gives an empty string.
    std::vector<std::string> out;
    const uint64_t C = index->nb_context_table;
    for (uint32_t d = 0; d < index->docs->nb_docs; d++) {
        const uint64_t first = index->context_offsets[d];
        const uint64_t last = d + 1 < index->docs->nb_docs ? index->context_offsets[d + 1] : C;
        const uint64_t start = first < C ? index->context_table[first] : index->ctx_length;
        const uint64_t stop = last < C ? index->context_table[last] : index->ctx_length;
        out.emplace_back(reinterpret_cast<const char *>(index->ctx) + start, stop - start);
    }
    return out;
}

// Wide enough to leave nothing out: the largest collection asked has 60 documents, and the dates
// have eight digits.
const std::string kRange = "FROM=0 TO=99 FROMDATE=0 TODATE=99999999 ";
// The requests cover a plain word, a narrower date range, the title field, a Boolean constraint on
// lang and an OR query, so the replies depend on postings, dates and field data together.
const std::vector<std::string> kRequests = {
    "FSEARCH " + kRange + "SORT=3 BLNDISP=0 TYPE=\"body\" QUERY=\"common\" ENDTYPE ENDRQ",
    "FSEARCH " + kRange + "SORT=0 BLNDISP=1 TYPE=\"body\" QUERY=\"w3\" ENDTYPE ENDRQ",
    "FSEARCH FROM=0 TO=99 FROMDATE=20200103 TODATE=20200106 SORT=3 BLNDISP=0 TYPE=\"body\" QUERY=\"common\" ENDTYPE "
    "ENDRQ",
    "FSEARCH " + kRange + "SORT=3 BLNDISP=0 TYPE=\"title\" QUERY=\"abc\" ENDTYPE ENDRQ",
    "FSEARCH " + kRange + "SORT=3 BLNCONSTR={_lang=^en^} BLNDISP=1 TYPE=\"body\" QUERY=\"common\" ENDTYPE ENDRQ",
    "BSEARCH " + kRange + "SORT=3 BLNDISP=1 QUERY={(OR,\"sentence\",\"words\")} ENDRQ",
};

// The oracle over every context level: sorted equals built in date order.
TEST_F(RuxSort, SortedIndexIsTheIndexBuiltInDateOrderAtEveryContextLevel)
{
    const std::vector<Item> items = collection(60);
    for (int32_t level = 0; level <= RUX_CONTEXT_CASES; level++) {
        SCOPED_TRACE("context level " + std::to_string(level));
        // Each level gets its own names, since all levels share one scratch directory and would
        // otherwise overwrite each other's files.
        const std::string l = std::to_string(level);
        build("orig" + l, docs_of_items(items), level);
        build("want" + l, docs_of_items(in_date_order(items)), level);
        ASSERT_TRUE(sort_into("orig" + l, "sorted" + l));
        // All three are read back from disk: the sorted index, the one built in date order, and
        // the unsorted original, which is needed for its old contexts.
        Index got(prefix("sorted" + l)), want(prefix("want" + l)), orig(prefix("orig" + l));
        ASSERT_NE(got.index, nullptr);
        ASSERT_NE(want.index, nullptr);
        EXPECT_EQ(got.index->context_level, level);
        EXPECT_EQ(rewrite_test::check_findings(got.index), "");
        d_string *url = init_d_string(10);
        uint32_t date = 0;
        EXPECT_EQ(is_date_sorted_rux(url, &date, got.index), 1);
        // The original must not count as sorted; otherwise the comparison would pass with a sort
        // that did nothing.
        EXPECT_EQ(is_date_sorted_rux(url, &date, orig.index), 0);
        free_d_string(url);
        rewrite_test::expect_same_collection(got.index, want.index);
        expect_same_columns(got.index->docs, want.index->docs);
        for (uint32_t d = 0; d < want.index->docs->nb_docs; d++)
            EXPECT_EQ(rewrite_test::text_of(got.index, d), rewrite_test::text_of(want.index, d)) << d;
        if (level >= RUX_CONTEXT_FILE) {
            // Context records hold term ids, which the sort keeps: each document's contexts
            // are those it had before.
            const std::vector<std::string> before = contexts_of(orig.index), after = contexts_of(got.index);
            ASSERT_EQ(after.size(), before.size());
            for (uint32_t v = 0; v < got.index->docs->nb_vdocs; v++) {
                // All URLs of the collection share their first 19 characters, and the number after
                // them is the document's old position. The second sorted document is number 11, so
                // its contexts are looked up from old document 11.
                const uint32_t old_v = static_cast<uint32_t>(std::stoi(get_url_rux_docs(got.index->docs, v) + 19));
                // first_doc has no entry after the last virtual document, so the last range ends
                // at nb_docs.
                const uint32_t end = v + 1 < got.index->docs->nb_vdocs ? got.index->docs->first_doc[v + 1]
                                                                       : got.index->docs->nb_docs;
                for (uint32_t d = got.index->docs->first_doc[v]; d < end; d++)
                    EXPECT_EQ(after[d], before[orig.index->docs->first_doc[old_v] + d - got.index->docs->first_doc[v]]);
            }
            if (level == RUX_CONTEXT_FILE) {
                EXPECT_EQ(qv_test::bytes_written_by([&](FILE *out) { check_to_rux(out, got.index); }), "");
            }
        }
        for (const std::string &request : kRequests) {
            const std::string answer = reply(want.index, request);
            // Two empty or failed replies would be equal to each other, so the expected reply must
            // first show at least one hit.
            EXPECT_NE(answer.find("url="), std::string::npos) << request << "\n" << answer;
            EXPECT_EQ(reply(got.index, request), answer) << request;
        }
        const std::string text = unindexed(want.index);
        EXPECT_EQ(unindexed(got.index), text);
        EXPECT_EQ(unindexed(got.index, 1), text);   // chunk size 1 changes nothing
    }
}

// Equal dates keep their order; dates compare as unsigned numbers, so one past 2^31 sorts last.
TEST_F(RuxSort, EqualDatesKeepTheirOrderAndDatesCompareUnsigned)
{
    // The first member is the date and the second breaks ties: {5, 9} comes before {5, 10}. Read
    // as a signed number, 0x80000000 would be negative and would wrongly come before 5.
    const rux_date_key low{5, 9}, high{0x80000000u, 0}, same{5, 10};
    EXPECT_EQ(sort_rux_compare(&low, &high), -1);
    EXPECT_EQ(sort_rux_compare(&high, &low), 1);
    EXPECT_EQ(sort_rux_compare(&low, &same), -1);
    EXPECT_EQ(sort_rux_compare(&low, &low), 0);

    build("ix", builder_test::sample_docs(0, 6), 2);
    Index in(prefix("ix"));
    ASSERT_NE(in.index, nullptr);
    const uint32_t dates[] = {7, 0x80000001u, 3, 7, 0x80000000u, 3};
    // The dates are changed only in the opened index's memory, so its saved files keep the dates
    // they were built with; sort_rux has to work from the loaded column.
    for (uint32_t v = 0; v < 6; v++)
        in.index->docs->dates[v] = dates[v];
    rux *sorted = sort_rux(in.index, prefix("sorted").c_str());
    ASSERT_NE(sorted, nullptr);
    // Worked out from the dates above: both 3s (documents 2 and 5), both 7s (0 and 3), then
    // 0x80000000 (4) and 0x80000001 (1), with each pair of equal dates in its old order.
    const char *want[] = {"2", "5", "0", "3", "4", "1"};
    for (uint32_t v = 0; v < 6; v++)
        EXPECT_EQ(std::string(get_url_rux_docs(sorted->docs, v)), std::string("http://example.org/") + want[v]) << v;
    // The first documents of each virtual document stay consecutive and in their old order.
    for (uint32_t v = 0; v < 6; v++) {
        const uint32_t old_v = static_cast<uint32_t>(std::stoi(want[v]));
        // For each new position the old range of first documents is found from the expected URL
        // number; the new range must have the same length and the same field at each step.
        const uint32_t old_first = in.index->docs->first_doc[old_v];
        const uint32_t old_end = old_v + 1 < 6 ? in.index->docs->first_doc[old_v + 1] : in.index->docs->nb_docs;
        const uint32_t end = v + 1 < 6 ? sorted->docs->first_doc[v + 1] : sorted->docs->nb_docs;
        EXPECT_EQ(end - sorted->docs->first_doc[v], old_end - old_first) << v;
        for (uint32_t k = 0; k < old_end - old_first; k++)
            EXPECT_EQ(sorted->docs->field_of_doc[sorted->docs->first_doc[v] + k], in.index->docs->field_of_doc[old_first + k]);
    }
    rm_rux(sorted, 0);
}

// 250 postings of one term: skip pairs before its new postings 0, 100 and 200, each holding the
// previous posting's document and the posting's offset (the checks walk them).
TEST_F(RuxSort, ReversedDatesRebuildSkipPairsAtEveryHundredthPosting)
{
    std::vector<Doc> docs;
    for (int i = 0; i < 250; i++) {
        docs.push_back(builder_test::xml_doc("http://e/" + std::to_string(i), "", "common " + std::to_string(i), ""));
        // The closing "</doc>" is six characters long, so the date element goes in just before it.
        // The dates fall by one with each document.
        docs.back().content.insert(docs.back().content.size() - 6, "<d>" + std::to_string(20000000 - i) + "</d>");
    }
    // All dates differ and fall steadily, so the reversed list is exactly the date order.
    std::vector<Doc> reversed(docs.rbegin(), docs.rend());
    build("ix", docs, 2);
    build("want", reversed, 2);
    ASSERT_TRUE(sort_into("ix", "sorted"));
    Index got(prefix("sorted")), want(prefix("want"));
    ASSERT_NE(got.index, nullptr);
    EXPECT_EQ(rewrite_test::check_findings(got.index), "");
    rewrite_test::expect_same_collection(got.index, want.index);
    std::string word = "common";
    const uint32_t term = get_id_rux_alph(got.index->alph, word.data(), 0, 0, 0, nullptr);
    ASSERT_NE(term, QV_NONE);
    ASSERT_EQ(got.index->term_df[term], 250u);
    const std::vector<rewrite_test::Posting> postings = rewrite_test::postings_of(got.index, "common");
    const uint32_t first_skip = got.index->term_first_skip[term];
    // A term's skip entries end where those of the next term begin; the last term has no successor
    // and ends at nb_skip.
    const uint32_t next_skip = term + 1 < got.index->nb_terms ? got.index->term_first_skip[term + 1] : got.index->nb_skip;
    // 250 postings give pairs before postings 0, 100 and 200, which makes three pairs of two
    // numbers.
    ASSERT_EQ(next_skip - first_skip, 6u);   // three pairs
    // No posting comes before the first, so its pair holds document 0. The second pair, two
    // entries on, holds the document of posting 99.
    EXPECT_EQ(got.index->skip[first_skip], 0u);
    EXPECT_EQ(got.index->skip[first_skip + 2], postings[99].doc);
    EXPECT_EQ(got.index->skip[first_skip + 4], postings[199].doc);
    // The second number of the first pair is where the term's postings begin.
    EXPECT_EQ(got.index->skip[first_skip + 1], got.index->term_toc_offset[term]);
}

// An index already in date order is written again with the same postings and skip pairs.
TEST_F(RuxSort, IndexInDateOrderIsRewrittenUnchanged)
{
    build("ix", builder_test::sample_docs(0, 120), 2);
    ASSERT_TRUE(sort_into("ix", "sorted"));
    // These files are compared byte for byte; the skip pairs are compared after loading, further
    // down.
    EXPECT_EQ(qv_test::bytes_of_file(prefix("sorted.toc")), qv_test::bytes_of_file(prefix("ix.toc")));
    EXPECT_EQ(qv_test::bytes_of_file(prefix("sorted.ctx")), qv_test::bytes_of_file(prefix("ix.ctx")));
    EXPECT_EQ(qv_test::bytes_of_file(prefix("sorted.ccd")), qv_test::bytes_of_file(prefix("ix.ccd")));
    EXPECT_EQ(qv_test::bytes_of_file(prefix("sorted.expo")), qv_test::bytes_of_file(prefix("ix.expo")));
    Index got(prefix("sorted")), in(prefix("ix"));
    ASSERT_NE(got.index, nullptr);
    ASSERT_EQ(got.index->nb_skip, in.index->nb_skip);
    EXPECT_EQ(column(got.index->skip, got.index->nb_skip), column(in.index->skip, in.index->nb_skip));
}

// Refusals come back as null with their message; the old index's files stay whole.
TEST_F(RuxSort, RefusalsReturnAnErrorAndLeaveTheInputWhole)
{
    build("ix", builder_test::sample_docs(0, 20), 2);
    // Taken before any attempt, so that the comparison after the refusals shows that the postings
    // were not touched.
    const std::string toc = qv_test::bytes_of_file(prefix("ix.toc"));
    Index in(prefix("ix"));
    ASSERT_NE(in.index, nullptr);
    // The prefix "alias" is a different string, but its .toc leads to the input's own postings
    // file. Comparing prefixes as text would miss this, and creating the new file would empty the
    // one being read.
    ASSERT_EQ(symlink(prefix("ix.toc").c_str(), prefix("alias.toc").c_str()), 0);
    const struct {
        const char *what;
        std::string new_prefix;
    } same[] = {{"the same prefix", prefix("ix")}, {"a prefix naming the same files", prefix("alias")}, {"no prefix", ""}};
    for (const auto &c : same) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sort_rux(in.index, c.new_prefix.c_str()), nullptr);
    }
    EXPECT_EQ(qv_test::bytes_of_file(prefix("ix.toc")), toc);
    // Apart from its kind this object is all zero, so the refusal has to come before its tables
    // are used.
    rux set{};
    set.kind = RUX_SET;
    EXPECT_EQ(sort_rux(&set, prefix("other").c_str()), nullptr);
    EXPECT_EQ(sort_rux(nullptr, prefix("other").c_str()), nullptr);
    // An index whose word table is missing cannot give the new index one.
    rux_alph *alph = in.index->alph;
    // The table is taken out for one call and put back before `in` closes the index. The check
    // between is an EXPECT, so a failure there does not skip putting it back.
    in.index->alph = nullptr;
    EXPECT_EQ(sort_rux(in.index, prefix("noalph").c_str()), nullptr);
    in.index->alph = alph;
}

// Every file the sort makes that cannot be created stops it with a message naming the file.
TEST_F(RuxSort, FilesThatCannotBeCreatedStopTheSortNamingThem)
{
    build("ix", builder_test::sample_docs(0, 30), 2);
    for (const char *ext : {".alph", ".toc", ".ccd", ".ctx", ".expo"}) {
        SCOPED_TRACE(ext);
        // `ext + 1` drops the dot, so each extension gets a prefix of its own, such as
        // "blockedtoc".
        const std::string name = std::string("blocked") + (ext + 1);
        // A directory standing at the file's path makes creating the file fail, whatever rights
        // the test runs with.
        ASSERT_EQ(mkdir((prefix(name) + ext).c_str(), 0755), 0);
        Index in(prefix("ix"));
        ASSERT_NE(in.index, nullptr);
        testing::internal::CaptureStderr();
        rux *sorted = sort_rux(in.index, prefix(name).c_str());
        // The capture is ended before the checks, so that their own messages are not swallowed by
        // it.
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sorted, nullptr);
        rm_rux(sorted, 0);
        EXPECT_NE(log.find(prefix(name) + ext), std::string::npos) << log;
    }
}

// A failed sort leaves no partial file set: a stale P.idx beside new .alph and .toc would load
// with tables not matching the postings, words given to the wrong documents.
TEST_F(RuxSort, AFailedSortLeavesNoFileSetBehind)
{
    build("ix", builder_test::sample_docs(0, 30), 2);
    // Only five documents, numbered from 40, so this set's tables cannot fit the postings of the
    // 30 documents sorted below.
    build("stale", builder_test::sample_docs(40, 45), 2);
    for (const char *ext : {".idx", ".alph", ".ccd", ".ctx", ".expo", ".cn"}) {
        const std::string from = prefix("stale") + ext;
        // Not every index has all of these files, so those that are absent are passed over; the
        // assertion after the loop makes sure that a stale .idx really is in place.
        if (access(from.c_str(), F_OK) == 0) {
            ASSERT_EQ(rename(from.c_str(), (prefix("new") + ext).c_str()), 0) << ext;
        }
    }
    ASSERT_EQ(access((prefix("new") + ".idx").c_str(), F_OK), 0);
    ASSERT_EQ(mkdir((prefix("new") + ".toc").c_str(), 0755), 0);   // the postings cannot be created
    Index in(prefix("ix"));
    ASSERT_NE(in.index, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sort_and_save_rux(in.index, prefix("new").c_str()), 0);
    testing::internal::GetCapturedStderr();
    // Every extension listed for an index is checked, so files that lay there before the sort must
    // be gone as well as those the sort wrote itself.
    for (const std::string &ext : extensions_in_rux_index_files(0)) {
        SCOPED_TRACE(ext);
        EXPECT_NE(access((prefix("new") + ext).c_str(), F_OK), 0);
    }
}

// Each file of the sorted set cut short on a full device (a link to /dev/full) fails the sort
// with a line naming that file, never a silent success, and leaves no set behind.
TEST_F(RuxSort, EachFileCutShortFailsTheSortNamingIt)
{
    build("ix", builder_test::sample_docs(0, 30), 2);
    for (const char *ext : {".alph", ".toc", ".ccd", ".ctx", ".expo", ".idx"}) {
        SCOPED_TRACE(ext);
        const std::string to = prefix(std::string("cut") + (ext + 1));
        // The link lets the file be opened, and the failure comes only when its bytes are written
        // out, possibly as late as the close. This differs from the directory case above, where
        // creation itself fails.
        ASSERT_EQ(symlink("/dev/full", (to + ext).c_str()), 0);
        Index in(prefix("ix"));
        ASSERT_NE(in.index, nullptr);
        qv_test::ErrorRecorder errors;
        testing::internal::CaptureStderr();
        const int sorted = sort_and_save_rux(in.index, to.c_str());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sorted, 0);
        // The message may come through stderr or through the recorded errors, so either one may
        // name the file.
        EXPECT_TRUE(log.find(to + ext) != std::string::npos || errors.any_contains(to + ext)) << log << errors.last();
        EXPECT_NE(access((to + ".alph").c_str(), F_OK), 0);
        // access follows links and the device exists, so this fails only if the link itself has
        // been removed.
        EXPECT_NE(access((to + ext).c_str(), F_OK), 0);
    }
}

// ---------------------------------------------------------------- the unindexer

TEST_F(RuxSort, UnindexPrintsFieldsInNameOrderEachTextBeforeItsTokens)
{
    const std::vector<Doc> docs = {
        builder_test::xml_doc("http://a/", "Head", "Body words.", "en"),
        {"http://b/", "xml", "<doc><body>Only body</body><lang>de</lang><lang>fr</lang><note>x</note><note></note>"
                             "<d>20240102</d></doc>"},
    };
    build("ix", docs, 2);
    Index in(prefix("ix"));
    ASSERT_NE(in.index, nullptr);
    const std::string text = unindexed(in.index);
    // Cut off before the second document, so the searches below cannot find a match in the wrong
    // one.
    const std::string first = text.substr(0, text.find("url:http://b/"));
    // The 24 characters are the URL line (14), "date:0" with its newline (7) and "int" (3). The
    // date is 0 because this document has no date element.
    EXPECT_EQ(first.substr(0, 24), "url:http://a/\ndate:0\nint");
    // body before lang before n before title; text then tokens.
    const size_t body = first.find("field:body\nccd:"), lang = first.find("field:lang\nboolean:en\n"),
                 n = first.find("field:n\nint:0\n"), title = first.find("field:title\nccd:");
    // Each position is asserted first, because npos is the largest value: a missing title would
    // otherwise pass as coming after n.
    ASSERT_NE(body, std::string::npos) << first;
    ASSERT_NE(lang, std::string::npos) << first;
    ASSERT_NE(n, std::string::npos) << first;
    ASSERT_NE(title, std::string::npos) << first;
    EXPECT_LT(body, lang);
    EXPECT_LT(lang, n);
    EXPECT_LT(n, title);
    // The tokens appear lower-cased, without punctuation, and numbered from 0 within the field:
    // "Body words." gives body and words.
    EXPECT_NE(first.find("token:0:body\ntoken:1:words\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("token:" + std::string("0:xybt")), std::string::npos);
    EXPECT_EQ(first.find("stbt-"), std::string::npos);   // standard Boolean terms are never tokens
    const std::string second = text.substr(text.find("url:http://b/"));
    EXPECT_NE(second.find("date:20240102\n"), std::string::npos) << second;
    // A field with two values prints its name once and then both values in document order.
    EXPECT_NE(second.find("field:lang\nboolean:de\nboolean:fr\n"), std::string::npos) << second;
    EXPECT_NE(second.find("field:note\ninfo:x\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("info:\n"), std::string::npos) << second;   // an empty value prints nothing
    EXPECT_EQ(unindexed(in.index, 1), text);
}

TEST_F(RuxSort, UnindexWithoutConcordanceAndItsRefusals)
{
    build("ix", builder_test::sample_docs(0, 3), 2);
    Index in(prefix("ix"));
    ASSERT_NE(in.index, nullptr);
    const int32_t had = in.index->has_concordance;
    // Switching the flag off in the opened index is enough to make the unindexer leave out the ccd
    // lines; the old value is put back before the index is used again.
    in.index->has_concordance = 0;
    EXPECT_EQ(unindexed(in.index).find("ccd:"), std::string::npos);
    in.index->has_concordance = had;
    testing::internal::CaptureStderr();
    // A chunk size of 0 is refused before any output, so the stream must stay empty.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(unindex_to_rux(out, in.index, nullptr, "", 0), 0); }),
              "");
    rux set{};
    set.kind = RUX_SET;
    // An index of kind RUX_SET is refused too. Both refusals fall within one capture, and only the
    // message about the chunk size is checked.
    EXPECT_EQ(unindex_to_rux(stdout, &set, nullptr, "", 1), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("chunk size"), std::string::npos) << log;
}

TEST_F(RuxSort, UnindexReportsAStreamThatRefusesItsText)
{
    build("ix", builder_test::sample_docs(0, 5), 2);
    Index in(prefix("ix"));
    ASSERT_NE(in.index, nullptr);
    testing::internal::CaptureStderr();
    // The callback reports success only when the unindexer returns 1, so a refused write must come
    // back as another value. The whole text, made with chunks of 2, must equal the one made with
    // the default size.
    const std::string whole = qv_test::run_write_failure_loop(
        [&](FILE *out) { return unindex_to_rux(out, in.index, nullptr, "", 2) == 1; }, 64);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(whole, unindexed(in.index));
}

}  // namespace
