// Categorisation over the scripted categories and concepts server: the command lines of
// every protocol version, the one-line and multi-line category forms, positions, projects,
// the error query, and replies that are cut, miscounted, too long or never come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dorlin_exchange_fixture.h"
#include "fake_dorlin_server.h"
#include "qvtcat/dorlin_client/dorlin_categorize.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"

namespace {

using namespace dorlin_exchange_fixture;
using fake_dorlin_server::connection;
using fake_dorlin_server::server;
using fake_dorlin_server::session;
using fake_dorlin_server::session_end;
using strings = std::vector<std::string>;

// The options of major 3, step by step of the minor version, for the query of options_query().
const strings kMinor1 = {"SET_GET_MCAT_METADATA Y"};
const strings kMinor2 = {"SET_GET_MCAT_UNIQUEID_METADATA Y", "SET_GET_MCAT_COMMENTS_METADATA Y",
                         "SET_GET_MCAT_LINKS_METADATA Y",    "SET_GET_MCAT_AUTHOR_METADATA Y",
                         "SET_GET_MCAT_CDATE_METADATA Y",    "SET_GET_MCAT_MDATE_METADATA Y",
                         "SET_MCAT_LONGEST_MATCH Y"};
// The type line depends on the query: a relevancy type of 0 drops it and leaves the cut-off switch
// alone, as RelevancyTypeZeroSendsOnlyTheCutOffSwitch checks.
const strings kMinor3 = {"SET_MCAT_RELEVANCY_TYPE 2", "SET_USE_MCAT_RELEVANCY_CUTOFF Y"};
// The rule status is the eighth metadata value, so one-line replies have eight groups from here
// on. The cut-off is written with six decimals, so 0.5f must appear as 0.500000.
const strings kMinor4 = {"SET_GET_MCAT_RULESTATUS_METADATA Y", "SET_MCAT_DEFAULT_RELEVANCY_CUTOFF 0.500000"};
// The Y comes from the skip-qualifier flag that options_query() sets to 1.
const strings kMinor5 = {"SET_SKIP_QUALIFIER_MATCH_POSITIONS Y"};
// The order of the sum is the order on the wire, because the tests compare whole command lists. It
// adds up to 13 lines: 1 + 7 + 2 + 2 + 1.
const strings kAllOptions = kMinor1 + kMinor2 + kMinor3 + kMinor4 + kMinor5;

// One row per version row of the protocol: options only for major 3, by minor; 4.x none.
const VersionRow kVersions[] = {
    {2, 9, {}, false},
    {3, 0, {}, false},
    {3, 1, kMinor1, false},
    {3, 2, kMinor1 + kMinor2, false},
    {3, 3, kMinor1 + kMinor2 + kMinor3, false},
    {3, 4, kMinor1 + kMinor2 + kMinor3 + kMinor4, false},
    {3, 5, kAllOptions, true},
    {3, 7, kAllOptions, true},
    {3, 9, kAllOptions, true},
    {3, 12, kAllOptions, true},
    {3, 14, kAllOptions, true},
    {3, 15, kAllOptions, true},
    {4, 2, {}, true},
};

// The options and the error query of a scripted request are both read from this row. A test or
// reply table that names a new version therefore needs a row in kVersions as well.
const VersionRow &row_of(int major, int minor) { return find_row(kVersions, major, minor); }

// Every option set away from its default, so each one shows in the command lines.
dorlin_client_query *options_query()
{
    // The query from query_of() already holds the 13-byte document that the default line
    // "DOCUMENT$ 13" announces; a test that replaces the text must pass its own document line to
    // request_steps().
    dorlin_client_query *query = query_of();
    set_mcat_relevancy_type_dorlin_client_query(query, 2);
    set_mcat_use_relevancy_cutoff_dorlin_client_query(query, 1);
    // 0.5 has an exact binary form, so the decimals in the expected command line carry no rounding
    // noise.
    set_mcat_default_relevancy_cutoff_dorlin_client_query(query, 0.5f);
    set_mcat_skip_qualifier_match_positions_dorlin_client_query(query, 1);
    // This becomes "SET_GET_MATCH_POSITIONS Y", which belongs to the fixed part of the request and
    // goes to 2.9 and 4.2 as well, not just to the versions with options.
    set_retrieve_match_positions_dorlin_client_query(query, 1);
    return query;
}

// The request of options_query() at that version, for the project numbered project (0: none
// named), then "CATEGORIZE" answered with reply and the error query when the version has it.
std::vector<step> request_steps(int major, int minor, const std::string &reply, int project = 0,
                                const std::string &document_line = "DOCUMENT$ 13")
{
    // Both the option lines and the closing error query depend on this row; the remaining lines
    // are the same for all versions.
    const VersionRow &row = row_of(major, minor);
    // The options go before the document, the format and the positions switch after it. At 3.1
    // this gives "FEEDBACK N", "SET_GET_MCAT_METADATA Y", "DOCUMENT$ 13", "SET_DOCUMENT_FORMAT
    // text" and "SET_GET_MATCH_POSITIONS Y".
    strings lines = strings{"FEEDBACK N"} + row.options +
                    strings{document_line, "SET_DOCUMENT_FORMAT text", "SET_GET_MATCH_POSITIONS Y"};
    // Projects are numbered from 1 in the order the server lists them, so 0 is free to mean that
    // no project is selected.
    if (project > 0)
        lines.push_back("SET_MCAT_PROJECT " + std::to_string(project));
    std::vector<step> steps = silent_steps(lines);
    steps.push_back({"CATEGORIZE", reply});
    // The error query has to stay the last step: several tests remove it with pop_back() or
    // replace it through back().
    if (row.error_query)
        steps.push_back(no_error());
    return steps;
}

// with_error false leaves the error query out: after a reply that fails, the server then
// ends the session instead of waiting for it.
session categorize_session(int major, int minor, const std::string &reply, int project = 0, bool with_error = true)
{
    std::vector<step> steps = request_steps(major, minor, reply, project);
    // The version check matters. At 3.2, for example, there is no error query, and an unguarded
    // pop_back() would remove the "CATEGORIZE" step itself.
    if (!with_error && row_of(major, minor).error_query)
        steps.pop_back();
    // A is listed first and B second, so a query naming B must send "SET_MCAT_PROJECT 2", and a
    // query naming no project ends up with A as its current one.
    return connection(major, minor, {"A", "B"}, {"K"}, {"R"}, steps);
}

// Runs one categorisation against a fresh server and client and returns the code with the command
// lines of the first connection. The query and the result stay with the caller, who reads the
// result afterwards and frees both.
Outcome categorize_on(std::vector<session> script, dorlin_client_query *query, dorlin_client_result *result,
                  uint32_t read_timeout = 5000000)
{
    server fake(std::move(script));
    dorlin_client *client = client_on(fake, read_timeout);
    const int rc = categorize_query_dorlin_client(client, query, result);
    free_dorlin_client(client);
    // The client is freed and the server stopped before the commands are read, so the log is taken
    // after the exchange has ended.
    fake.stop();
    return {rc, fake.commands(0)};
}

// Runs the same fully optioned query against each protocol row, so a line sent too early or too
// late for a minor version shows up as a difference between two command lists.
TEST(DorlinCategorize, EachVersionGetsItsCommandLines)
{
    for (const VersionRow &row : kVersions) {
        SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor));
        dorlin_client_query *query = options_query();
        add_mcat_project_dorlin_client_query(query, "B");
        dorlin_client_result *result = init_dorlin_client_result();
        // One call builds the expected request and an equal one inside categorize_session() builds
        // the script. The 2 is the number of project B in the list {"A", "B"}.
        const std::vector<step> request = request_steps(row.major, row.minor, "NB_CATEGORIES: 0\n", 2);
        const Outcome run = categorize_on({categorize_session(row.major, row.minor, "NB_CATEGORIES: 0\n", 2)}, query,
                                      result);
        // A server before major 3 gets the request, but its reply is refused, even one of no category.
        EXPECT_EQ(run.rc, row.major < 3 ? -1 : 0);
        // The list commands come first: the client asks for the server's lists before the request,
        // and needs them to turn the name "B" into its number.
        EXPECT_EQ(run.commands, list_commands(row.major, row.minor) + steps_commands(request));
        // Holds for the 2.9 row too: the project is already current in the result although the
        // reply is then refused.
        EXPECT_STREQ(get_current_mcat_project_dorlin_client_result(result), "B");
        EXPECT_EQ(get_number_of_matching_categories_dorlin_client_result(result), 0u);
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

TEST(DorlinCategorize, RelevancyTypeZeroSendsOnlyTheCutOffSwitch)
{
    // This query comes straight from query_of(), without the settings of options_query(), so the
    // cut-off switch and the positions switch are both expected as N.
    dorlin_client_query *query = query_of();
    set_mcat_relevancy_type_dorlin_client_query(query, 0);
    dorlin_client_result *result = init_dorlin_client_result();
    // Version 3.3 would normally send the two lines of kMinor3. With type 0 the first disappears,
    // and the second stays with the value N.
    const strings lines = strings{"FEEDBACK N"} + kMinor1 + kMinor2 +
                          strings{"SET_USE_MCAT_RELEVANCY_CUTOFF N", "DOCUMENT$ 13", "SET_DOCUMENT_FORMAT text",
                                  "SET_GET_MATCH_POSITIONS N"};
    const Outcome run = categorize_on({connection(3, 3, {"A"}, {}, {},
                                              silent_steps(lines) + std::vector<step>{{"CATEGORIZE",
                                                                                       "NB_CATEGORIES: 0\n"}})},
                                  query, result);
    EXPECT_EQ(run.rc, 0);
    // The list ends with "CATEGORIZE" because 3.3 has no error query.
    EXPECT_EQ(run.commands, list_commands(3, 3) + lines + strings{"CATEGORIZE"});
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

// A well-formed reply with one category, and what the result must hold after reading it. The
// values need eight entries, and the phrases one entry for each pair of matches, because the test
// indexes them that way.
struct CategoryReply {
    int major, minor;
    std::string reply;   // after "CATEGORIZE"
    std::string name;
    // The number before the comma of the relevancy field: "0.75,2" gives 0.75. The number after it
    // is not held against the pairs, since that row lists the single pair 12-12 and must still
    // succeed.
    float relevancy;
    strings values;      // the eight metadata values
    std::vector<std::pair<uint32_t, uint32_t>> matches;
    strings phrases;
};

// Used where the version sends no metadata at all (3.0) and where it sends eight empty lines
// (4.2); both must read as empty strings, not as null.
const strings kNoValues = {"", "", "", "", "", "", "", ""};

const CategoryReply kCategoryReplies[] = {
    {3, 2, "NB_CATEGORIES: 1\nSports [0.5][m][u][c][l][a][cd][md] 3-7,10-12\n", "Sports", 0.5f,
     {"m", "u", "c", "l", "a", "cd", "md", ""}, {{3, 7}, {10, 12}}, {"34567", "ABC"}},
    {3, 0, "NB_CATEGORIES: 1\nA [b] c [0.9]\n", "A [b] c", 0.9f, kNoValues, {}, {}},
    {3, 1, "NB_CATEGORIES: 1\nN [0.3][meta data] 0-0\n", "N", 0.3f, {"meta data", "", "", "", "", "", "", ""},
     {{0, 0}}, {"0"}},
    {3, 4, "NB_CATEGORIES: 1\nX Y [0.75,2][m][u][c][l][a][cd][md][rs] 12-12\n", "X Y", 0.75f,
     {"m", "u", "c", "l", "a", "cd", "md", "rs"}, {{12, 12}}, {"C"}},
    {3, 12, "NB_CATEGORIES: 1\nZ [1,0][][][][][][][][done]\n", "Z", 1.0f, {"", "", "", "", "", "", "", "done"}, {}, {}},
    // The multi-line form: eight raw lines that may be empty, a CR before the LF kept.
    {3, 14, "NB_CATEGORIES: 1\nSports\n0.5,2\nm\r\n\nc\nl\na\ncd\nmd\nrs\n3-7,10-12\n", "Sports", 0.5f,
     {"m\r", "", "c", "l", "a", "cd", "md", "rs"}, {{3, 7}, {10, 12}}, {"34567", "ABC"}},
    {4, 2, "NB_CATEGORIES: 1\nWorld [news]\n2.5,1\n\n\n\n\n\n\n\n\nnone\n", "World [news]", 2.5f, kNoValues, {}, {}},
};

TEST(DorlinCategorize, RepliesAreReadInTheFormOfTheirVersion)
{
    for (const CategoryReply &c : kCategoryReplies) {
        SCOPED_TRACE(c.reply);
        dorlin_client_query *query = options_query();
        dorlin_client_result *result = init_dorlin_client_result();
        const Outcome run = categorize_on({categorize_session(c.major, c.minor, c.reply)}, query, result);
        // A fatal check, because the reads that follow make sense only for a reply that was
        // accepted.
        ASSERT_EQ(run.rc, 0);
        // The query names no project and the script contains no "SET_MCAT_PROJECT" line, so the
        // first project listed is the current one.
        EXPECT_STREQ(get_current_mcat_project_dorlin_client_result(result), "A");
        ASSERT_EQ(get_number_of_matching_categories_dorlin_client_result(result), 1u);
        EXPECT_EQ(get_matching_category_name_dorlin_client_result(result, 0), c.name);
        EXPECT_FLOAT_EQ(get_matching_category_relevance_dorlin_client_result(result, 0), c.relevancy);
        // The order of this table must match the order of CategoryReply::values, since both are
        // indexed by the same k: index 0 is the plain metadata and index 7 the rule status.
        const char *(*const getters[])(const dorlin_client_result *, uint32_t) = {
            get_matching_category_metadata_dorlin_client_result,
            get_matching_category_metadata_uniqueid_dorlin_client_result,
            get_matching_category_metadata_comments_dorlin_client_result,
            get_matching_category_metadata_links_dorlin_client_result,
            get_matching_category_metadata_author_dorlin_client_result,
            get_matching_category_metadata_cdate_dorlin_client_result,
            get_matching_category_metadata_mdate_dorlin_client_result,
            get_matching_category_metadata_rulestatus_dorlin_client_result,
        };
        for (uint32_t k = 0; k < 8; k++)
            EXPECT_EQ(getters[k](result, 0), c.values[k]) << "value " << k;
        // The listed entry at index 0 carries the same name and values.
        EXPECT_EQ(get_category_name_dorlin_client_result(result, 0), c.name);
        EXPECT_EQ(get_category_metadata_rulestatus_dorlin_client_result(result, 0), c.values[7]);
        ASSERT_EQ(get_number_of_matches_dorlin_client_result(result, 0), c.matches.size());
        for (uint32_t j = 0; j < c.matches.size(); j++) {
            // Both ends of a pair count as part of the match: 3-7 covers five characters and gives
            // "34567", and 0-0 gives the single character "0".
            EXPECT_EQ(get_match_start_position_dorlin_client_result(result, 0, j), c.matches[j].first);
            EXPECT_EQ(get_match_end_position_dorlin_client_result(result, 0, j), c.matches[j].second);
            EXPECT_EQ(get_category_match_phrase_dorlin_client_result(result, 0, j), c.phrases[j]);
        }
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

TEST(DorlinCategorize, EachNamedProjectIsRunAndTheLastStaysCurrent)
{
    dorlin_client_query *query = options_query();
    add_mcat_project_dorlin_client_query(query, "A");
    add_mcat_project_dorlin_client_query(query, "B");
    dorlin_client_result *result = init_dorlin_client_result();
    // This request already ends with an error query, so the client is expected to ask for errors
    // after the reply of project A, before it moves on to B.
    std::vector<step> steps = request_steps(3, 15, "NB_CATEGORIES: 1\nFirst\n1,0\n\n\n\n\n\n\n\n\nx\n", 1);
    // For the second project just the selection and "CATEGORIZE" are sent; the options and the
    // document are not repeated.
    steps.push_back({"SET_MCAT_PROJECT 2", ""});
    // Each category takes eleven lines: name, relevancy with count, eight metadata lines and the
    // positions. The "x" stands in the positions line and holds no pair.
    steps.push_back({"CATEGORIZE", "NB_CATEGORIES: 2\nSecond\n2,0\n\n\n\n\n\n\n\n\nx\nThird\n3,0\n\n\n\n\n\n\n\n\nx\n"});
    steps.push_back(no_error());
    const Outcome run = categorize_on({connection(3, 15, {"A", "B"}, {}, {}, steps)}, query, result);
    ASSERT_EQ(run.rc, 0);
    EXPECT_STREQ(get_current_mcat_project_dorlin_client_result(result), "B");
    ASSERT_EQ(get_number_of_matching_categories_dorlin_client_result(result), 2u);
    EXPECT_STREQ(get_matching_category_name_dorlin_client_result(result, 1), "Third");
    // Switching the current project back shows that the results are kept per project: A still has
    // its one category after B stored two.
    ASSERT_EQ(set_current_mcat_project_dorlin_client_result(result, "A"), 0);
    ASSERT_EQ(get_number_of_matching_categories_dorlin_client_result(result), 1u);
    EXPECT_STREQ(get_matching_category_name_dorlin_client_result(result, 0), "First");
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

// Replies that must fail the categorisation (3.14 multi-line form unless said).
struct BadReply {
    // The label shown when a row fails; the reply text alone would not say which rule it breaks.
    const char *what;
    int major, minor;
    std::string reply;
};

// A complete, valid metadata block. Rows that use it break at the place they are meant to test and
// not for lack of metadata.
const std::string kMeta8 = "m\nu\nc\nl\na\ncd\nmd\nrs\n";

// Each row breaks one rule. The document has 13 characters, so 12 is the last position and 10-13
// is refused. "[0.5]" without a count is good at 3.2 but refused at 3.3, and one metadata group is
// too few at 3.2, which expects seven.
const BadReply kBadReplies[] = {
    {"cut after the count", 3, 14, "NB_CATEGORIES: 1\n"},
    {"fewer categories than counted", 3, 14, "NB_CATEGORIES: 2\nOne\n1,0\n" + kMeta8 + "1-2\n"},
    {"cut inside the metadata", 3, 14, "NB_CATEGORIES: 1\nOne\n1,0\nm\nu\n"},
    {"count unreadable", 3, 14, "NB_CATEGORIES: many\n"},
    {"another count line", 3, 14, "NB_RESULTS: 0\n"},
    {"relevancy without count", 3, 14, "NB_CATEGORIES: 1\nOne\n1\n" + kMeta8 + "1-2\n"},
    {"pair out of order", 3, 14, "NB_CATEGORIES: 1\nOne\n1,0\n" + kMeta8 + "8-5\n"},
    {"pair at the document length", 3, 14, "NB_CATEGORIES: 1\nOne\n1,0\n" + kMeta8 + "3-7,10-13\n"},
    {"line over the buffer", 3, 14, "NB_CATEGORIES: 1\n" + std::string(DORLIN_MAX_LINE + 16, 'a') + "\n"},
    {"one-line form with too few groups", 3, 2, "NB_CATEGORIES: 1\nSports [0.5][m] 1-2\n"},
    {"one-line relevancy without count", 3, 3, "NB_CATEGORIES: 1\nS [0.5][m][u][c][l][a][cd][md]\n"},
    {"one-line form without groups", 3, 0, "NB_CATEGORIES: 1\nSports 1-2\n"},
    {"major below 3", 2, 9, "NB_CATEGORIES: 1\nSports [0.5]\n"},
    {"major below 3, no category", 2, 9, "NB_CATEGORIES: 0\n"},
};

TEST(DorlinCategorize, BadRepliesFailAndCloseTheConnection)
{
    for (const BadReply &c : kBadReplies) {
        SCOPED_TRACE(c.what);
        dorlin_client_query *query = options_query();
        dorlin_client_result *result = init_dorlin_client_result();
        // The error query is left out of the script because the client stops at the bad reply and
        // does not send it.
        server fake({categorize_session(c.major, c.minor, c.reply, 0, false)});
        dorlin_client *client = client_on(fake);
        // Keeping the connection is switched on so that the closed socket checked below can be put
        // down to the failure and not to the ordinary end of a query.
        set_keep_connection_dorlin_client(client, 1);
        EXPECT_EQ(categorize_query_dorlin_client(client, query, result), -1);
        EXPECT_LE(client->socket, 0);   // closed even though kept: the stream is out of step
        free_dorlin_client(client);
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

TEST(DorlinCategorize, AFailedKeptConnectionIsNeverReusedOnAStaleOk)
{
    // The first reply breaks off with a line "OK" that a PING would take for a live answer.
    std::vector<step> first = request_steps(3, 15, "NB_CATEGORIES: 1\nOne\nbroken\nOK\n");
    first.pop_back();   // no error query: the exchange fails before it
    // The second session has no list commands, since the client still holds the lists it read over
    // the first connection.
    session second = {fake_dorlin_server::greeting(3, 15), request_steps(3, 15, "NB_CATEGORIES: 0\n")};
    // The first session is held open, so the server does not end it: if the old connection is
    // given up, it is the client that does so. "broken" fails as a relevancy and leaves "OK"
    // unread on that stream.
    server fake({connection(3, 15, {"A"}, {}, {}, first, session_end::hold), second});
    dorlin_client *client = client_on(fake);
    set_keep_connection_dorlin_client(client, 1);
    dorlin_client_query *query = options_query();
    dorlin_client_result *result = init_dorlin_client_result();
    EXPECT_EQ(categorize_query_dorlin_client(client, query, result), -1);
    // The same client, query and result work again at once; the failure costs a new connection and
    // nothing more.
    EXPECT_EQ(categorize_query_dorlin_client(client, query, result), 0);
    free_dorlin_client(client);
    fake.stop();
    EXPECT_EQ(fake.connections(), 2);
    for (const std::string &line : fake.commands(0))
        EXPECT_NE(line, "PING");
    // Lists are kept from the first connection; the second carries only the request.
    EXPECT_EQ(fake.commands(1), steps_commands(second.steps));
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

TEST(DorlinCategorize, AKeptConnectionServesTheNextQueryAfterPing)
{
    const std::string reply = "NB_CATEGORIES: 2\nOne\n1,0\n\n\n\n\n\n\n\n\n0-1\nTwo\n2,0\n\n\n\n\n\n\n\n\nx\n";
    std::vector<step> steps = request_steps(3, 15, reply);
    // The reply to "PING" starts with an unrelated line, and the client is expected to read past
    // it to the "OK".
    steps.push_back({"PING", "stale\nOK\n"});
    // The second request repeats all the options and the document. Just the greeting and the list
    // commands are saved by keeping the connection.
    for (const step &one : request_steps(3, 15, reply))
        steps.push_back(one);
    server fake({connection(3, 15, {"A"}, {}, {}, steps)});
    dorlin_client *client = client_on(fake);
    set_keep_connection_dorlin_client(client, 1);
    dorlin_client_query *query = options_query();
    dorlin_client_result *result = init_dorlin_client_result();
    EXPECT_EQ(categorize_query_dorlin_client(client, query, result), 0);
    EXPECT_GT(client->socket, 0);
    // Taken after the first run, when the two category records exist, so that an equal number
    // after the second run proves that none were added.
    const uint32_t made = get_number_of_made_records_dorlin_client_result(result, DORLIN_POOL_CATEGORIES);
    EXPECT_EQ(categorize_query_dorlin_client(client, query, result), 0);
    // The second document reuses the category records of the first.
    EXPECT_EQ(get_number_of_made_records_dorlin_client_result(result, DORLIN_POOL_CATEGORIES), made);
    // Two and not four: the second run replaces the categories of the first.
    EXPECT_EQ(get_number_of_matching_categories_dorlin_client_result(result), 2u);
    free_dorlin_client(client);
    fake.stop();
    EXPECT_EQ(fake.connections(), 1);
    EXPECT_EQ(fake.commands(0), list_commands(3, 15) + steps_commands(steps));
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

TEST(DorlinCategorize, ASilentServerFailsWithinTheReadWait)
{
    // An empty reply makes the server take "CATEGORIZE" and say nothing.
    std::vector<step> steps = request_steps(3, 15, "");
    steps.pop_back();   // the client waits for the count, which never comes
    dorlin_client_query *query = options_query();
    dorlin_client_result *result = init_dorlin_client_result();
    // The session is held open, so the client sees no end of stream and can give up only through
    // its read timeout, shortened here to keep the test quick.
    const Outcome run = categorize_on({connection(3, 15, {"A"}, {}, {}, steps, session_end::hold)}, query, result,
                                  kShortWait);
    EXPECT_EQ(run.rc, -1);
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

TEST(DorlinCategorize, AServerErrorFailsWithItsText)
{
    std::vector<step> steps = request_steps(3, 5, "NB_CATEGORIES: 0\n");
    // The reply to "CATEGORIZE" is valid, so the answer to the error query alone makes the call
    // fail. Replacing back() works because 3.5 has an error query as its last step.
    steps.back() = server_error("Project not loaded");
    dorlin_client_query *query = options_query();
    dorlin_client_result *result = init_dorlin_client_result();
    server fake({connection(3, 5, {"A"}, {}, {}, steps)});
    dorlin_client *client = client_on(fake);
    {
        // The capture lives only in this block. The text is therefore checked twice: as the error
        // raised during the call, and below as the message kept by the client.
        ErrorCapture errors;
        EXPECT_EQ(categorize_query_dorlin_client(client, query, result), -1);
        EXPECT_EQ(errors.text(), "Project not loaded");
    }
    EXPECT_STREQ(get_latest_error_message_dorlin_client(client), "Project not loaded");
    free_dorlin_client(client);
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

TEST(DorlinCategorize, RefusalsComeBeforeAnythingIsSent)
{
    // Z is in neither place of the list {"A", "B"}. The format 2 is accepted by its setter, so the
    // refusal has to come from the exchange.
    const Refusal refusals[] = {
        {"a project the server did not list", [](dorlin_client_query *q) { add_mcat_project_dorlin_client_query(q, "Z"); }},
        {"an unknown document format", [](dorlin_client_query *q) { set_document_format_dorlin_client_query(q, 2); }},
    };
    for (const Refusal &c : refusals) {
        SCOPED_TRACE(c.what);
        dorlin_client_query *query = options_query();
        c.set(query);
        dorlin_client_result *result = init_dorlin_client_result();
        const Outcome run = categorize_on({categorize_session(3, 15, "NB_CATEGORIES: 0\n")}, query, result);
        EXPECT_EQ(run.rc, -1);
        // The lists are still fetched, as project names are checked against them, but not even
        // "FEEDBACK N" follows.
        EXPECT_EQ(run.commands, list_commands(3, 15));
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
    }
}

TEST(DorlinCategorize, TheDocumentIsSentUpToItsFirstNul)
{
    dorlin_client_query *query = options_query();
    // The length 7 covers all of "abc", the NUL and "def", so the query holds more bytes than are
    // sent: the announced length must be 3.
    set_document_text_dorlin_client_query(query, "abc\0def", 7);
    dorlin_client_result *result = init_dorlin_client_result();
    server fake({connection(3, 15, {"A"}, {}, {}, request_steps(3, 15, "NB_CATEGORIES: 0\n", 0, "DOCUMENT$ 3"))});
    dorlin_client *client = client_on(fake);
    EXPECT_EQ(categorize_query_dorlin_client(client, query, result), 0);
    free_dorlin_client(client);
    fake.stop();
    // This comparison sees every byte the server received. The one on the result below stops at a
    // NUL and could not reveal a longer text.
    EXPECT_EQ(fake.documents(), strings{"abc"});
    EXPECT_STREQ(get_document_text_dorlin_client_result(result), "abc");
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

TEST(DorlinCategorize, CombinedQueryCategorisesThenExtractsOnOneConnection)
{
    dorlin_client_query *query = options_query();
    dorlin_client_result *result = init_dorlin_client_result();
    std::vector<step> steps = request_steps(3, 5, "NB_CATEGORIES: 1\nSports [0.5,1][m][u][c][l][a][cd][md][rs] 0-1\n");
    // The concept half sends its own settings and the document a second time, now with the format
    // before the document and an encoding line.
    for (const step &one :
         silent_steps({"FEEDBACK N", "SET_DOCUMENT_FORMAT text", "SET_DOCUMENT_ENCODING UTF-8",
                       "SET_USE_CONCEPTS_RELEVANCY_CUTOFF N", "DOCUMENT$ 13"}))
        steps.push_back(one);
    steps.push_back({"EXTRACT_CONCEPTS",
                     "NB_RESULTS: 1\nRESULT: 1\n\tTYPE: Digit\n\tINFO: i\n\tSTART_POS: 2\n\tEND_POS: 3\n"
                     "\tRELEVANCY: 0.25\nEND\n"});
    steps.push_back(no_error());
    // A successful combined run at 3.5 asks for errors three times: after the categories, after
    // the concepts and at the end.
    steps.push_back(no_error());   // once more after both halves
    server fake({connection(3, 5, {"A"}, {"K"}, {}, steps)});
    dorlin_client *client = client_on(fake);
    ASSERT_EQ(categorize_and_extract_concept_query_dorlin_client(client, query, result), 0);
    // Keeping the connection was not requested, so it is closed after success too.
    EXPECT_LE(client->socket, 0);
    free_dorlin_client(client);
    fake.stop();
    EXPECT_EQ(fake.commands(0), list_commands(3, 5) + steps_commands(steps));
    EXPECT_STREQ(get_matching_category_name_dorlin_client_result(result, 0), "Sports");
    ASSERT_EQ(get_number_of_matching_concepts_dorlin_client_result(result), 1u);
    // The reply gives just positions; the phrase is cut from the document, where 2 to 3 is "23".
    EXPECT_STREQ(get_matching_concept_phrase_dorlin_client_result(result, 0), "23");
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

TEST(DorlinCategorize, CombinedQueryRefusesABadConceptValueBeforeCategorising)
{
    dorlin_client_query *query = options_query();
    // The name holds a line feed and would reach the server as two command lines, so it cannot be
    // sent as one concept value.
    activate_concept_dorlin_client_query(query, "C\nSET_CONCEPTS_ALL_ACTIVATED N", 1);
    dorlin_client_result *result = init_dorlin_client_result();
    // The script would answer the category half, so an early stop must be the client's decision.
    server fake({connection(3, 15, {"A"}, {"K"}, {}, request_steps(3, 15, "NB_CATEGORIES: 0\n"))});
    dorlin_client *client = client_on(fake);
    EXPECT_EQ(categorize_and_extract_concept_query_dorlin_client(client, query, result), -1);
    free_dorlin_client(client);
    fake.stop();
    // The concept values are checked before the first half starts; otherwise the category request
    // would show up here.
    EXPECT_EQ(fake.commands(0), list_commands(3, 15));
    free_dorlin_client_result(result);
    free_dorlin_client_query(query);
}

}  // namespace
