// The plain one-line request protocol: the prefixes of a line, the lower-cased QUERY text split
// into OR terms, the conversion into a FSEARCH with its constraints and terms of weight 1.0,
// the reply window that excludes TO and ends without "OK", and the file reader.
#include "qvix/serve/rux_simple_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/qlang/rux_simple_protocol.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/tests/rux_index_server_fixture.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvtest/qv_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "zade/at_val.h"

namespace {

using vterm_test::TestIndex;

// Renders the terms as "text/kind" joined by ", ", so a row of the table can state both in one
// string. One buffer is refilled for each term and freed at the end.
std::string terms_of(const rux_simple_command *c)
{
    std::string out;
    d_string *t = init_d_string(10);
    for (int32_t i = 0; i < c->nb_terms; i++) {
        get_at_d_strings(t, c->terms, static_cast<uint32_t>(i));
        out += (i ? ", " : "") + std::string(get_buff_d_string(t)) + "/" + std::to_string(get_at_dl_tab(c->kinds, static_cast<uint32_t>(i)));
    }
    free_d_string(t);
    return out;
}

std::string field(const rux_simple_command *c, const char *name)
{
    const char *v = get_info_value_at_val(name, c->fields);
    return v != nullptr ? v : "<none>";
}

TEST(RuxSimpleCommand, LinesParseThroughTheirPrefixes)
{
    // The number after each term's slash is its kind: 0 for a word, 1 for a ^phrase^, 2 for a
    // |group|. An unclosed ^ costs the line all its terms, while an unclosed quote still gives the
    // words up to the end of the line.
    const struct {
        const char *line;
        std::string fsearch, from, to, fromdate, todate, normbool, terms;
        int32_t types;
    } cases[] = {
        {"FSEARCH FROM=0 TO=10 QUERY=\"apple pie\"", "1", "0", "10", "<none>", "<none>", "<none>", "apple/0, pie/0", 0},
        {"FROM=0 TO=10 QUERY=\"apple\"", "<none>", "0", "10", "<none>", "<none>", "<none>", "apple/0", 0},
        {"FSEARCH QUERY=\"Apple PIE\"", "1", "<none>", "<none>", "<none>", "<none>", "<none>", "apple/0, pie/0", 0},
        {"FSEARCH QUERY=\"^big deal^\"", "1", "<none>", "<none>", "<none>", "<none>", "<none>", "big deal/1", 0},
        {"FSEARCH QUERY=\"^big deal\"", "1", "<none>", "<none>", "<none>", "<none>", "<none>", "", 0},
        {"FSEARCH QUERY=\"apple", "1", "<none>", "<none>", "<none>", "<none>", "<none>", "apple/0", 0},
        {"FSEARCH FROM=5 TO=10 FROMDATE=20200101 TODATE=20201231 NORMBOOL=lang:en TYPE=\"title\",\"body\" "
         "QUERY=\"x |y z|\" trailing",
         "1", "5", "10", "20200101", "20201231", "lang:en", "x/0, |y z|/2", 2},
        {"FSEARCH FROM= QUERY=\"a\"", "1", "", "<none>", "<none>", "<none>", "<none>", "a/0", 0},
        // Prefixes out of order are not recognised: everything after is ignored.
        {"FSEARCH TO=3 FROM=1 QUERY=\"a\"", "1", "<none>", "3", "<none>", "<none>", "<none>", "", 0},
        {"nothing known", "<none>", "<none>", "<none>", "<none>", "<none>", "<none>", "", 0},
    };
    // One command object parses all the rows, so a value left from an earlier line would show. The
    // row with TO=10 and two types is followed by one that expects no TO and nb_types 0.
    rux_simple_command *c = init_rux_simple_command();
    for (const auto &k : cases) {
        ASSERT_EQ(parse_line_rux_simple_command(c, k.line), 1);
        EXPECT_EQ(field(c, "FSEARCH"), k.fsearch) << k.line;
        EXPECT_EQ(field(c, "FROM"), k.from) << k.line;
        EXPECT_EQ(field(c, "TO"), k.to) << k.line;
        EXPECT_EQ(field(c, "FROMDATE"), k.fromdate) << k.line;
        EXPECT_EQ(field(c, "TODATE"), k.todate) << k.line;
        EXPECT_EQ(field(c, "NORMBOOL"), k.normbool) << k.line;
        EXPECT_EQ(terms_of(c), k.terms) << k.line;
        EXPECT_EQ(c->nb_types, k.types) << k.line;
    }
    rm_rux_simple_command(c, 0);
}

class RuxSimpleProtocol : public ::testing::Test {
  protected:
    // Three documents with rising dates; "apple" is in the first two and "pie" in the first and
    // third.
    TestIndex index{{{20200101, {{"apple pie"}}}, {20200102, {{"apple"}}}, {20200103, {{"pie"}}}}};
    rux_router *router = rux_index_server_fixture::router_of(index);
    rux_query *query = init_rux_query();
    rux_engine *engine = init_rux_engine();
    rux_protocol_o *protocol = get_protocol_o_rux_simple_protocol();
    void TearDown() override
    {
        rm_rux_query(query, 0);
        rm_rux_engine(engine, 0);
        protocol->rm(protocol, 0);
    }
    // Opens the text as a stream and reads up to `times` requests from it into the same query.
    // Only the last read's result is returned, and the query holds what that read left. The stream
    // is opened for reading, so the cast does not lead to writes into the string.
    int read(const std::string &lines, int times = 1)
    {
        FILE *in = fmemopen(const_cast<char *>(lines.data()), lines.size(), "r");
        int got = 0;
        for (int i = 0; i < times; i++)
            got = protocol->get_next_query_file(query, protocol, router, engine, in, index.get());
        fclose(in);
        return got;
    }
};

TEST_F(RuxSimpleProtocol, TwoWordsBecomeTwoOrTermsOfWeightOne)
{
    // This protocol leaves the client-query and socket readers null, so a caller has to check them
    // before use; the tests here go through the file reader.
    ASSERT_EQ(protocol->get_next_query_rux_client_query, nullptr);
    ASSERT_EQ(protocol->get_next_query_socket, nullptr);
    // The two blank lines before the request are skipped and not taken as empty requests.
    ASSERT_EQ(read("\n\nFSEARCH FROM=0 TO=10 QUERY=\"Apple pie\"\n"), 1);
    const rux_search_query *s = query->search_query;
    EXPECT_EQ(s->kind, RUX_QUERY_FSEARCH);
    EXPECT_EQ(s->from, 0u);
    EXPECT_EQ(s->to, 10u);
    ASSERT_EQ(s->nb_terms, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_FLOAT_EQ(*get_at_df_tab(s->term_weights, i), 1.0f);
        // term_ids holds positions in the query's vterms set, so a term's kind is looked up
        // through its id.
        EXPECT_EQ(get_vterm_vterm_set(s->vterms, static_cast<uint32_t>(get_at_dl_tab(s->term_ids, i)))->kind, VTERM_WORD);
    }
    EXPECT_EQ(s->constraints->nb_fields, 0u);
}

TEST_F(RuxSimpleProtocol, TypesAndDatesConstrainEachLine)
{
    // A read stops after one request, so the second line of this text stays unread. The repeated
    // "body" counts twice, which is why nb_fields is 2 below.
    ASSERT_EQ(read("FSEARCH FROMDATE=20200102 TODATE=20200103 TYPE=\"body\",\"body\" QUERY=\"^apple pie^\"\n"
                   "FSEARCH QUERY=\"apple\"\n"),
              1);
    const rux_search_query *s = query->search_query;
    EXPECT_EQ(s->constraints->nb_fields, 2u);
    EXPECT_EQ(s->constraints->from_date, 20200102u);
    EXPECT_EQ(s->constraints->to_date, 20200103u);
    ASSERT_EQ(s->nb_terms, 1u);
    EXPECT_EQ(get_vterm_vterm_set(s->vterms, static_cast<uint32_t>(get_at_dl_tab(s->term_ids, 0)))->kind, VTERM_PHRASE);
    // The next line has no TYPE: no field constraint is left from the one before.
    ASSERT_EQ(read("FSEARCH QUERY=\"apple\"\n"), 1);
    EXPECT_EQ(query->search_query->constraints->nb_fields, 0u);
    EXPECT_EQ(query->search_query->nb_terms, 1u);
}

TEST_F(RuxSimpleProtocol, LinesWithoutFsearchOrAnOpenMarkGiveEmptyQueries)
{
    // A line that is not a usable request is still consumed and returns 1, with a query of no
    // terms. Only input without any non-blank line returns 0, as the two reads after the loop
    // show.
    for (const char *line : {"QUERY=\"apple\"\n", "FSEARCH QUERY=\"^big deal\"\n", "garbage\n"}) {
        ASSERT_EQ(read(line), 1) << line;
        EXPECT_EQ(query->search_query->nb_terms, 0u) << line;
    }
    EXPECT_EQ(read(""), 0);
    EXPECT_EQ(read("\n\n"), 0);
}

// Each line has the whole term allowance of a request: none is carried from the lines before.
TEST_F(RuxSimpleProtocol, EachLineStartsWithTheWholeTermBound)
{
    qv_test::ErrorRecorder errors;
    engine->limits.max_terms = 3;
    const std::string two = "FSEARCH QUERY=\"apple pie\"\n";
    // Three reads take six terms in total against a limit of 3. The last still gets its two, so
    // the count starts again with each line.
    ASSERT_EQ(read(two + two + two, 3), 1);
    EXPECT_EQ(query->search_query->nb_terms, 2u);
    // Four terms exceed the limit of 3: the read still returns 1, but the query is left empty and
    // the refusal is recorded as an error.
    ASSERT_EQ(read("FSEARCH QUERY=\"apple pie apple pie\"\n" + two, 1), 1);
    EXPECT_EQ(query->search_query->nb_terms, 0u);
    EXPECT_EQ(errors.last(), "Request refused: more than 3 query terms");
    // Without this the count below would include the error of the previous read.
    errors.raised().clear();
    ASSERT_EQ(read("FSEARCH QUERY=\"apple pie apple pie\"\n" + two, 2), 1);
    EXPECT_EQ(query->search_query->nb_terms, 2u);
    EXPECT_EQ(errors.count(), 1u);   // the refused line's only
}

TEST_F(RuxSimpleProtocol, TheReplyExcludesToAndHasNoOk)
{
    rux_result *result = init_rux_result();
    d_string *reply = init_d_string(100);
    // `found` is the number of matches reported and `held` the number of ranks actually stored.
    // Document ids repeat 0, 1, 2, so rank 5 is document 2 and rank 6 is document 0.
    const auto fill = [&](uint32_t found, uint32_t held) {
        result->nb_doc = found;
        result->nb_doc_returned = held;
        for (uint32_t i = 0; i < held; i++) {
            set_at_dl_tab(result->doc_id, i, static_cast<int32_t>(i % 3));
            set_at_df_tab(result->wt, i, 0.5f);
        }
    };
    const auto block = [](int v) { return "url=u" + std::to_string(v) + "\nrel=0.500000\n\n"; };
    query->search_query->from = 5;
    query->search_query->to = 10;
    // Seven results against the window 5 to 10 leave ranks 5 and 6, hence the blocks of documents
    // 2 and 0.
    fill(7, 7);
    write_results_rux_simple_protocol(reply, result, index.get(), query, protocol, engine);
    EXPECT_EQ(std::string(get_buff_d_string(reply)), "NB_DOC=7\n" + block(2) + block(0));
    // Rank 10 is held this time, and it is still left out because TO is exclusive: ranks 5 to 9
    // are written. The same reply buffer is used again, so each call has to replace its text and
    // not append to it.
    fill(20, 11);
    write_results_rux_simple_protocol(reply, result, index.get(), query, protocol, engine);
    std::string five_to_nine = "NB_DOC=20\n";
    for (uint32_t i = 5; i < 10; i++)
        five_to_nine += block(static_cast<int>(i % 3));
    EXPECT_EQ(std::string(get_buff_d_string(reply)), five_to_nine);
    // With ranks 0 to 5 held only rank 5 falls in the window, while NB_DOC still reports the 20
    // found.
    fill(20, 6);   // ranks not held are not written
    write_results_rux_simple_protocol(reply, result, index.get(), query, protocol, engine);
    EXPECT_EQ(std::string(get_buff_d_string(reply)), "NB_DOC=20\n" + block(2));
    free_d_string(reply);
    rm_rux_result(result, 0);
}

}  // namespace
