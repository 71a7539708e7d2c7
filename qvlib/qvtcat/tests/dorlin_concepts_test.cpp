// Concept extraction over the scripted categories and concepts server: the command lines
// of every protocol version, the XML field and inline lines, the concept forms by version,
// positions checked against the document, values that would add a command line, and
// replies that are cut, miscounted, too long or never come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorlin_exchange_fixture.h"
#include "fake_dorlin_server.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_concepts.h"

namespace {

using namespace dorlin_exchange_fixture;
using fake_dorlin_server::connection;
using fake_dorlin_server::server;
using fake_dorlin_server::session;
using fake_dorlin_server::session_end;
using strings = std::vector<std::string>;

// The request of options_query() before its version-dependent lines.
const strings kHead = {"FEEDBACK N",
                       "SET_CONCEPTS_ALL_ACTIVATED Y",
                       "SET_CONCEPT_ACTIVE C1 Y",
                       "SET_CONCEPT_ACTIVE C2 N",
                       "SET_CONCEPT_SUBTREE_ACTIVE S Y",
                       "SET_CONCEPTS_MATCH_TYPE 2",
                       "SET_DOCUMENT_FORMAT text",
                       "SET_DOCUMENT_ENCODING UTF-8",
                       "SET_DOCUMENT_NAME doc1",
                       "SET_CONCEPTS_RELEVANCY_TYPE 1"};
// Kept apart from the default cut-off because version 3.3 gets this line without the other.
const strings kUseCutoff = {"SET_USE_CONCEPTS_RELEVANCY_CUTOFF Y"};
// The 0.25f of options_query() printed with six decimals; 0.25 is exact in binary, so no rounding
// digits appear.
const strings kDefaultCutoff = {"SET_CONCEPT_DEFAULT_RELEVANCY_CUTOFF 0.250000 "};   // the blank is sent
// options_query() sets nothing for these eight lines: the version alone brings them in. Their
// order counts, since the tests compare the whole command list.
const strings kMetadata = {"SET_GET_CONCEPTS_METADATA Y",         "SET_GET_CONCEPTS_UNIQUEID_METADATA Y",
                           "SET_GET_CONCEPTS_COMMENTS_METADATA Y", "SET_GET_CONCEPTS_LINKS_METADATA Y",
                           "SET_GET_CONCEPTS_AUTHOR_METADATA Y",   "SET_GET_CONCEPTS_CDATE_METADATA Y",
                           "SET_GET_CONCEPTS_MDATE_METADATA Y",    "SET_GET_CONCEPTS_RULESTATUS_METADATA Y"};

// Cut-off lines go by the minor number alone: 4.1 gets none, 4.5 both.
const VersionRow kVersions[] = {
    {2, 9, {}, false},
    {3, 2, {}, false},
    {3, 3, kUseCutoff, false},
    {3, 4, kUseCutoff + kDefaultCutoff, false},
    {3, 5, kUseCutoff + kDefaultCutoff, true},
    {3, 7, kUseCutoff + kDefaultCutoff, true},
    {3, 9, kUseCutoff + kDefaultCutoff, true},
    {3, 10, kUseCutoff + kDefaultCutoff + kMetadata, true},
    {3, 13, kUseCutoff + kDefaultCutoff + kMetadata, true},
    {3, 14, kUseCutoff + kDefaultCutoff + kMetadata, true},
    {3, 15, kUseCutoff + kDefaultCutoff + kMetadata, true},
    {4, 1, kMetadata, true},
    {4, 5, kUseCutoff + kDefaultCutoff + kMetadata, true},
};

// A version without a row in kVersions adds a test failure and falls back to the first row, so a
// test that uses a new version needs a row for it first.
const VersionRow &row_of(int major, int minor) { return find_row(kVersions, major, minor); }

// Sets each option that kHead and the cut-off lines show, and names no project and no document
// format. A value changed here has to change in those constants too. The caller frees the query.
dorlin_client_query *options_query()
{
    dorlin_client_query *query = query_of();
    activate_all_concepts_dorlin_client_query(query, 1);
    activate_concept_dorlin_client_query(query, "C1", 1);
    activate_concept_dorlin_client_query(query, "C2", 0);
    activate_subtree_concept_dorlin_client_query(query, "S", 1);
    set_match_type_dorlin_client_query(query, 2);
    set_doc_name_dorlin_client_query(query, "doc1");
    set_conceps_relevancy_type_dorlin_client_query(query, 1);
    set_concepts_use_relevancy_cutoff_dorlin_client_query(query, 1);
    set_concepts_default_relevancy_cutoff_dorlin_client_query(query, 0.25f);
    return query;
}

// The request of options_query() at that version, for the project numbered project (0:
// none named), then "EXTRACT_CONCEPTS" answered with reply and, with with_error, the
// error query when the version has it.
std::vector<step> request_steps(int major, int minor, const std::string &reply, int project = 0,
                                bool with_error = true)
{
    const VersionRow &row = row_of(major, minor);
    // The 13 is the byte length of kDocument, and the version's own options go between the common
    // lines and the document.
    strings lines = kHead + row.options + strings{"DOCUMENT$ 13"};
    // The project line comes after the document and carries the project's place in the server's
    // concepts list, counted from 1, not its name.
    if (project > 0)
        lines.push_back("SET_CONCEPTS_PROJECT " + std::to_string(project));
    // The option and document lines get no answer, so the first reply the client reads after its
    // lists is the one to the extraction.
    std::vector<step> steps = silent_steps(lines);
    steps.push_back({"EXTRACT_CONCEPTS", reply});
    // Versions below 3.5 have no error query. Tests whose reply already makes the client give up
    // pass with_error as false, because the query is then never sent.
    if (with_error && row.error_query)
        steps.push_back(no_error());
    return steps;
}

// The second list holds the concept projects: K2 is number 2 there, and K1, the first, is the one
// used when the query names none.
session concept_session(int major, int minor, const std::string &reply, int project = 0, bool with_error = true)
{
    return connection(major, minor, {"A"}, {"K1", "K2"}, {"R"}, request_steps(major, minor, reply, project, with_error));
}

// Runs one extraction on a server of its own and gives back the return code with the lines
// received on the first connection. Query and result stay with the caller, who can read the result
// after the client is gone. With keep set, the client is asked to hold its connection open after
// the call.
Outcome extract_on(std::vector<session> script, const dorlin_client_query *query, dorlin_client_result *result,
                   uint32_t read_timeout = 5000000, bool keep = false)
{
    server fake(std::move(script));
    dorlin_client *client = client_on(fake, read_timeout);
    set_keep_connection_dorlin_client(client, keep ? 1 : 0);
    const int rc = concept_query_dorlin_client(client, query, result);
    if (rc != 0) {
        // Has to be checked here, while the client still exists, since the caller never sees it.
        EXPECT_LE(client->socket, 0);   // a failure never leaves a connection behind
    }
    free_dorlin_client(client);
    fake.stop();
    return {rc, fake.commands(0)};
}

TEST(DorlinConcepts, EachVersionGetsItsCommandLines)
{
    for (const VersionRow &row : kVersions) {
        SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor));
        dorlin_client_query *query = options_query();
        add_concepts_project_dorlin_client_query(query, "K2");
        dorlin_client_result *result = init_dorlin_client_result();
        const std::vector<step> request = request_steps(row.major, row.minor, "NB_RESULTS: 0\n", 2);
        const Outcome run = extract_on({concept_session(row.major, row.minor, "NB_RESULTS: 0\n", 2)}, query, result);
        EXPECT_EQ(run.rc, 0);
        EXPECT_EQ(run.commands, list_commands(row.major, row.minor) + steps_commands(request));
        // The project used is recorded in the result even when no concept matched.
        EXPECT_STREQ(get_current_concepts_project_dorlin_client_result(result), "K2");
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

// Format 0 is XML and 1 is text; the same fields and inline values are set for both, and with text
// they are left out without an error. Version 3.2 keeps the request short, with no cut-off or
// metadata lines and no error query.
TEST(DorlinConcepts, XmlDocumentsSendTheirFieldsAndInlineValues)
{
    for (const int format : {0, 1}) {
        SCOPED_TRACE(format);
        dorlin_client_query *query = query_of();
        set_document_format_dorlin_client_query(query, format);
        add_concept_field_dorlin_client_query(query, "title");
        add_concept_field_dorlin_client_query(query, "body");
        set_insert_meta_inline_concepts_dorlin_client_query(query, "C", "x");
        set_insert_meta_inline_concepts_dorlin_client_query(query, "D", "z");
        // Set after D on purpose: values are grouped by concept in the order the concepts first
        // came, so this one joins x in "C:x,y", ahead of "D:z".
        set_insert_meta_inline_concepts_dorlin_client_query(query, "C", "y");
        dorlin_client_result *result = init_dorlin_client_result();
        const strings lines =
            format == 0 ? strings{"FEEDBACK N", "SET_DOCUMENT_FORMAT xml", "SET_CONCEPTS_FIELD title,body",
                                  "SET_CONCEPTS_INLINE_FIELD C:x,y", "SET_CONCEPTS_INLINE_FIELD D:z",
                                  "SET_DOCUMENT_ENCODING UTF-8", "DOCUMENT$ 13"}
                        : strings{"FEEDBACK N", "SET_DOCUMENT_FORMAT text", "SET_DOCUMENT_ENCODING UTF-8",
                                  "DOCUMENT$ 13"};
        std::vector<step> steps = silent_steps(lines);
        steps.push_back({"EXTRACT_CONCEPTS", "NB_RESULTS: 0\n"});
        // The query names no project, so no project line is expected although the server lists K1.
        const Outcome run = extract_on({connection(3, 2, {}, {"K1"}, {}, steps)}, query, result);
        EXPECT_EQ(run.rc, 0);
        EXPECT_EQ(run.commands, list_commands(3, 2) + steps_commands(steps));
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

// One reply and what the getters must return for its single concept. The entries of values follow
// the order of the getter table in the test below.
struct ConceptReply {
    int major, minor;
    std::string reply;   // after "EXTRACT_CONCEPTS"
    uint32_t start, end;
    std::string phrase;
    float relevancy;
    strings values;      // metadata as the getters give them
};

// The lines shared by most of the replies, left open so that a row can add its version's lines and
// the END. Both positions are inclusive: 2 to 4 of "0123456789ABC" is "234".
const std::string kOpen = "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: Digits\n\tINFO: in\n\tSTART_POS: 2\n\tEND_POS: 4\n";
// Eight entries, one for each metadata getter: a version that sends no metadata gives empty
// strings.
const strings kNoValues = {"", "", "", "", "", "", "", ""};

// In the 3.14 row the empty second line is an empty unique id, not the end of the values, and the
// backslash and t sent in the third come back as a tab. In the last row "12abc" reads as 12, which
// is also the highest position allowed, so the phrase is the document's final byte.
const ConceptReply kConceptReplies[] = {
    // Before 3.3 no relevancy line.
    {3, 2, kOpen + "END\n", 2, 4, "234", 0.0f, kNoValues},
    {3, 3, kOpen + "\tRELEVANCY: 0.5\nEND\n", 2, 4, "234", 0.5f, kNoValues},
    // 3.10 to 3.13: one line of bracket groups, the rightmost the rule status.
    {3, 13, kOpen + "\tRELEVANCY: 1.5\n[m][u][c][l][a][cd][md][rs]\nEND\n", 2, 4, "234", 1.5f,
     {"m", "u", "c", "l", "a", "cd", "md", "rs"}},
    // From 3.14 eight raw lines that may be empty; values are unescaped.
    {3, 14, kOpen + "\tRELEVANCY: 2\nm\n\nc\\tx\nl\na\ncd\nmd\nrs\nEND\n", 2, 4, "234", 2.0f,
     {"m", "", "c\tx", "l", "a", "cd", "md", "rs"}},
    {4, 1, kOpen + "\tRELEVANCY: 2\n\n\n\n\n\n\n\n\nEND\n", 2, 4, "234", 2.0f, kNoValues},
    // A position reads as atol does.
    {3, 2, "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: T\n\tINFO: \n\tSTART_POS: 12abc\n\tEND_POS: 12\nEND\n", 12, 12, "C", 0.0f,
     kNoValues},
};

// Each reply holds exactly one concept, read back through index 0. The query names no project, so
// the result must report K1, the first listed.
TEST(DorlinConcepts, RepliesAreReadInTheFormOfTheirVersion)
{
    for (const ConceptReply &c : kConceptReplies) {
        SCOPED_TRACE(c.reply);
        dorlin_client_query *query = options_query();
        dorlin_client_result *result = init_dorlin_client_result();
        const Outcome run = extract_on({concept_session(c.major, c.minor, c.reply)}, query, result);
        // Stops the test at once, because the getters below would otherwise read a result that was
        // never filled.
        ASSERT_EQ(run.rc, 0);
        EXPECT_STREQ(get_current_concepts_project_dorlin_client_result(result), "K1");
        ASSERT_EQ(get_number_of_matching_concepts_dorlin_client_result(result), 1u);
        EXPECT_EQ(get_concept_start_dorlin_client_result(result, 0), c.start);
        EXPECT_EQ(get_concept_end_dorlin_client_result(result, 0), c.end);
        // The reply carries only positions, so the phrase has to be cut out of the query's
        // document.
        EXPECT_EQ(get_matching_concept_phrase_dorlin_client_result(result, 0), c.phrase);
        EXPECT_FLOAT_EQ(get_concept_relevancy_dorlin_client_result(result, 0), c.relevancy);
        // In the order of ConceptReply::values; a getter moved here without its values would be
        // compared with the wrong field.
        const char *(*const getters[])(dorlin_client_result *, uint32_t) = {
            get_matching_concept_metadata_dorlin_client_result,
            get_matching_concept_metadata_uniqueid_dorlin_client_result,
            get_matching_concept_metadata_comments_dorlin_client_result,
            get_matching_concept_metadata_links_dorlin_client_result,
            get_matching_concept_metadata_author_dorlin_client_result,
            get_matching_concept_metadata_cdate_dorlin_client_result,
            get_matching_concept_metadata_mdate_dorlin_client_result,
            get_matching_concept_metadata_rulestatus_dorlin_client_result,
        };
        for (uint32_t k = 0; k < 8; k++)
            EXPECT_EQ(getters[k](result, 0), c.values[k]) << "value " << k;
        // Only the bracket-line versions also list the concept under its type.
        const bool listed = c.major == 3 && c.minor >= 10 && c.minor <= 13;
        // Of the rows above only the 3.13 one meets the condition; the others must leave this
        // second list empty while the matching concept is still there.
        EXPECT_EQ(get_number_of_concepts_dorlin_client_result(result), listed ? 1u : 0u);
        if (listed) {
            EXPECT_STREQ(get_concepts_name_dorlin_client_result(result, 0), "Digits");
            EXPECT_STREQ(get_concepts_metadata_rulestatus_dorlin_client_result(result, 0), "rs");
        }
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

// The label names the row in a failure message, as the replies themselves look much alike.
struct BadReply {
    const char *what;
    int major, minor;
    std::string reply;
};

// A well-formed start of a concept, so that each row using it goes wrong only in what follows.
const std::string kConcept = "RESULT: 1\n\tTYPE: T\n\tINFO: i\n";

// The bounds are tight: the document has 13 bytes, so an end of 13 is already one past the last
// position, 12. The huge end does not fit the 32-bit positions of the result. In the row without
// END the count is satisfied, yet the concept is refused because another line stands where its END
// belongs.
const BadReply kBadReplies[] = {
    {"start after end", 3, 2, "NB_RESULTS: 1\n" + kConcept + "\tSTART_POS: 5\n\tEND_POS: 4\nEND\n"},
    {"end at the document length", 3, 2, "NB_RESULTS: 1\n" + kConcept + "\tSTART_POS: 5\n\tEND_POS: 13\nEND\n"},
    {"negative start", 3, 2, "NB_RESULTS: 1\n" + kConcept + "\tSTART_POS: -1\n\tEND_POS: 4\nEND\n"},
    {"huge end", 3, 2, "NB_RESULTS: 1\n" + kConcept + "\tSTART_POS: 0\n\tEND_POS: 99999999999\nEND\n"},
    {"type line missing", 3, 2, "NB_RESULTS: 1\nRESULT: 1\n\tINFO: i\n\tSTART_POS: 1\n\tEND_POS: 2\nEND\n"},
    {"END missing", 3, 2, "NB_RESULTS: 1\n" + kConcept + "\tSTART_POS: 1\n\tEND_POS: 2\nRESULT: 2\n"},
    {"relevancy unreadable", 3, 3, "NB_RESULTS: 1\n" + kConcept + "\tSTART_POS: 1\n\tEND_POS: 2\n\tRELEVANCY: x\nEND\n"},
    {"cut after the count", 3, 2, "NB_RESULTS: 2\n"},
    {"fewer concepts than counted", 3, 2, "NB_RESULTS: 2\n" + kConcept + "\tSTART_POS: 1\n\tEND_POS: 2\nEND\n"},
    {"cut inside the metadata", 3, 14, "NB_RESULTS: 1\n" + kConcept + "\tSTART_POS: 1\n\tEND_POS: 2\n\tRELEVANCY: 1\nm\n"},
    {"count unreadable", 3, 2, "NB_RESULTS:\n"},
    {"line over the buffer", 3, 2, "NB_RESULTS: 1\n" + std::string(DORLIN_MAX_LINE + 16, 'R') + "\n"},
};

// Runs with the connection kept, so the socket check in extract_on() shows that a failed exchange
// closes even a connection the client was told to hold.
TEST(DorlinConcepts, BadRepliesFailAndCloseTheConnection)
{
    for (const BadReply &c : kBadReplies) {
        SCOPED_TRACE(c.what);
        dorlin_client_query *query = options_query();
        dorlin_client_result *result = init_dorlin_client_result();
        // No error query is scripted: the client has to fail on the reply itself, before it would
        // ask for one.
        const Outcome run = extract_on({concept_session(c.major, c.minor, c.reply, 0, false)}, query, result, 5000000,
                                       true);
        EXPECT_EQ(run.rc, -1);
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

// A line break inside a value would end its command early and make the rest a command of its own,
// as "SET_X Y" in the first row would be. The server is scripted for the full request, so it is
// the client that has to stop.
TEST(DorlinConcepts, ValuesWithLineBreaksAreRefusedBeforeAnythingIsSent)
{
    // The query is in text format, where fields and inline values are not sent, yet a line break
    // in them is still refused. A lone carriage return counts as a line break as well. The project
    // and format rows hold no break: one names a project the server does not list, the other a
    // format that is neither 0 nor 1.
    const Refusal refusals[] = {
        {"concept name", [](dorlin_client_query *q) { activate_concept_dorlin_client_query(q, "C\nSET_X Y", 1); }},
        {"subtree name", [](dorlin_client_query *q) { activate_subtree_concept_dorlin_client_query(q, "S\r", 1); }},
        {"field", [](dorlin_client_query *q) { add_concept_field_dorlin_client_query(q, "f\n"); }},
        {"inline concept", [](dorlin_client_query *q) { set_insert_meta_inline_concepts_dorlin_client_query(q, "C\n", "v"); }},
        {"inline value", [](dorlin_client_query *q) { set_insert_meta_inline_concepts_dorlin_client_query(q, "C", "v\r\n"); }},
        {"document name", [](dorlin_client_query *q) { set_doc_name_dorlin_client_query(q, "doc\nEXTRACT_CONCEPTS"); }},
        {"unlisted project", [](dorlin_client_query *q) { add_concepts_project_dorlin_client_query(q, "Nope"); }},
        {"unknown format", [](dorlin_client_query *q) { set_document_format_dorlin_client_query(q, 7); }},
    };
    for (const Refusal &c : refusals) {
        SCOPED_TRACE(c.what);
        dorlin_client_query *query = options_query();
        // Applied on top of a complete, valid query, so this one setting is the only cause of the
        // refusal.
        c.set(query);
        dorlin_client_result *result = init_dorlin_client_result();
        const Outcome run = extract_on({concept_session(3, 15, "NB_RESULTS: 0\n")}, query, result);
        EXPECT_EQ(run.rc, -1);
        // The project lists are still fetched, as an unlisted project can only be told from them;
        // after those three commands nothing of the request may follow, not even the options that
        // were valid.
        EXPECT_EQ(run.commands, list_commands(3, 15));
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

// The server holds the connection open after its partial reply, so no end of stream can wake the
// client: only the read timeout of 300000 microseconds, 0.3 seconds, ends the call.
TEST(DorlinConcepts, ASilentServerFailsWithinTheReadWait)
{
    dorlin_client_query *query = options_query();
    dorlin_client_result *result = init_dorlin_client_result();
    // The concept's lines stop after its type: the client waits for the next, which never comes.
    std::vector<step> steps = request_steps(3, 15, "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: T\n", 0, false);
    const Outcome run = extract_on({connection(3, 15, {}, {"K1"}, {}, steps, session_end::hold)}, query, result,
                                   kShortWait);
    EXPECT_EQ(run.rc, -1);
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

// The extraction reply itself is well formed and counts no concepts; the failure shows only in the
// answer to the error query, which must turn the call into an error.
TEST(DorlinConcepts, AServerErrorFailsWithItsText)
{
    dorlin_client_query *query = options_query();
    dorlin_client_result *result = init_dorlin_client_result();
    std::vector<step> steps = request_steps(3, 15, "NB_RESULTS: 0\n");
    // The last step is the error query only because version 3.15 has one; for a version below 3.5
    // this would replace the extraction step instead.
    steps.back() = server_error("No such project");
    // Created before the exchange, since it collects only what is reported while it lives and
    // starts from an empty text.
    ErrorCapture errors;
    const Outcome run = extract_on({connection(3, 15, {}, {"K1"}, {}, steps)}, query, result);
    EXPECT_EQ(run.rc, -1);
    // The captured parts are joined into one string, so an exact match also means that no other
    // error was reported.
    EXPECT_EQ(errors.text(), "No such project");
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

}  // namespace
