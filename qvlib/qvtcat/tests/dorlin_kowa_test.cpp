// The rule-language fact exchange against the scripted server: the command lines each
// protocol version gets, the 3.7 and 3.15 reply forms parsed into the result, and replies
// cut off, miscounted or malformed failing the query and closing the connection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "qvstd/qv_diag.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_kowa.h"
#include "qvtcat/tests/dorlin_exchange_fixture.h"
#include "qvtcat/tests/dorlin_kowa_replies.h"
#include "qvtcat/tests/fake_dorlin_server.h"

namespace dorlin_kowa_test {

using dorlin_kowa_replies::concepts;
using dorlin_kowa_replies::fact_alice;
using dorlin_kowa_replies::fact_without_args;
using dorlin_kowa_replies::full_reply;

using fake_dorlin_server::session;
using fake_dorlin_server::step;

// Held as an array, not a pointer, so that sizeof counts the text and its terminator: 23 - 1 = 22,
// the number on the DOCUMENT$ line. The scripted positions refer to this text: "Alice" is 0-4,
// "Bob" 10-12 and "Paris" 17-21, and their words are 0, 2 and 4. Changing the text means changing
// those replies too.
constexpr char kDocument[] = "Alice met Bob in Paris";
using dorlin_exchange_fixture::ErrorCapture;
using dorlin_exchange_fixture::kShortWait;
using dorlin_exchange_fixture::wait_for_last_line;

// Sets on the query the values that option_steps() spells out as command lines. The two must
// change together, since the tests compare the lines sent with the scripted ones exactly.
struct Fixture : dorlin_exchange_fixture::Exchange {
    explicit Fixture(int port) : Exchange(port)
    {
        // The length -1 has the client measure the terminated text itself; the script then expects
        // the measured 22 on the DOCUMENT$ line.
        set_document_text_dorlin_client_query(query, kDocument, -1);
        set_doc_name_dorlin_client_query(query, "doc1");
        set_kowa_word_concordance_dorlin_client_query(query, 3);
        set_kowa_char_concordance_dorlin_client_query(query, 40);
        set_kowa_match_type_dorlin_client_query(query, 1);
        set_kowa_longest_match_dorlin_client_query(query, 1);
        set_kowa_remove_duplicates_dorlin_client_query(query, 1);
        // Off while the switches around it are on, so that the script expects one N among the Y
        // and 1 values and a mixed-up option would show.
        set_kowa_use_concordance_dorlin_client_query(query, 0);
        // Set for every version on purpose: a 3.7 or 3.14 session that lacks the line proves that
        // the client dropped it for the version, not because the option was off.
        set_kowa_output_canonical_label_dorlin_client_query(query, 1);
    }
};

// The commands a query sends after the lists, for a version, up to the document.
std::vector<step> option_steps(bool canonical_line)
{
    // The order counts: the sent lines are compared with these as a whole sequence. The empty
    // second member means that the server gives no answer to that line.
    std::vector<step> steps = {{"FEEDBACK N", ""},
                               {"SET_DOCUMENT_FORMAT text", ""},
                               {"SET_DOCUMENT_ENCODING UTF-8", ""},
                               {"SET_DOCUMENT_NAME doc1", ""},
                               {"SET_KOWA_WORD_CONCORDANCE 3", ""},
                               {"SET_KOWA_CHAR_CONCORDANCE 40", ""},
                               {"SET_KOWA_MATCH_TYPE 1", ""},
                               {"SET_KOWA_LONGEST_MATCH_TYPE 1", ""},
                               {"SET_KOWA_REMOVE_DUPLICATE_PREDICATES Y", ""},
                               {"SET_KOWA_WITH_CONCORDANCE N", ""}};
    // From 3.15 on the canonical-label line comes last of the options, directly before the
    // document.
    if (canonical_line)
        steps.push_back({"SET_KOWA_OUTPUT_CANONICAL_LABEL Y", ""});
    steps.push_back({"DOCUMENT$ " + std::to_string(sizeof kDocument - 1), ""});
    return steps;
}

// Keeps the command of each step and drops its reply, which gives the form in which the server
// records what it received.
std::vector<std::string> expects(const std::vector<step> &steps)
{
    std::vector<std::string> lines;
    for (const step &one : steps)
        lines.push_back(one.expect);
    return lines;
}

// The order gives the project numbers, counted from 1: "people" is 1 and "events" is 2, as the
// SET_KOWA_PROJECT lines expect.
const std::vector<std::string> kKowa = {"people", "events"};

// Puts the greeting and the project lists of the given version in front, so that a test scripts
// just what follows the lists.
session kowa_session(int major, int minor, std::vector<step> more)
{
    return fake_dorlin_server::connection(major, minor, {"news"}, {"terms"}, kKowa, std::move(more));
}

struct VersionRow {
    int major, minor;
    bool v315;   // canonical-label line and the 3.15 reply form
};

// Runs one query per version and checks three things in turn: the exact lines sent, the parsed
// facts and concepts, and which project's record received them.
TEST(DorlinKowaTest, EachVersionGetsItsCommandsAndItsReplyForm)
{
    // The rows sit on the borders: 3.7 is the oldest version accepted, 3.14 the last with the old
    // form, 3.15 the first with the new one. 4.0 has a minor below 15, so a check of the minor
    // number alone would give it the old form.
    for (const VersionRow row : {VersionRow{3, 7, false}, VersionRow{3, 14, false}, VersionRow{3, 15, true},
                                 VersionRow{4, 0, true}}) {
        SCOPED_TRACE(std::to_string(row.major) + "." + std::to_string(row.minor));
        std::vector<step> steps = option_steps(row.v315);
        // "events" is the second listed project, and its number has to reach the server before the
        // extraction command.
        steps.push_back({"SET_KOWA_PROJECT 2", ""});
        steps.push_back({"EXTRACT_KOWA_FACTS", full_reply(row.v315)});
        steps.push_back({"GET_ERROR", "END_MSG\n"});
        fake_dorlin_server::server server({kowa_session(row.major, row.minor, steps)});
        Fixture f(server.port());
        add_kowa_project_dorlin_client_query(f.query, "events");
        ASSERT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), 0);
        EXPECT_EQ(f.client->socket, -1);   // not kept
        server.stop();
        std::vector<std::string> sent = server.commands(0);
        const auto lists = fake_dorlin_server::list_steps(row.major, row.minor, {"news"}, {"terms"}, kKowa);
        // Without this check a session that broke off during the lists would make the erase below
        // run past the end of the vector.
        ASSERT_GE(sent.size(), lists.size());
        sent.erase(sent.begin(), sent.begin() + static_cast<long>(lists.size()));
        EXPECT_EQ(sent, expects(steps));
        EXPECT_EQ(server.documents(), std::vector<std::string>{kDocument});

        // The facts and concepts land in the named project's record.
        EXPECT_STREQ(get_current_kowa_project_dorlin_client_result(f.result), "events");
        // An ASSERT and not an EXPECT, because the lines below read facts 0 and 1 by index.
        ASSERT_EQ(get_nb_kowa_facts_dorlin_client_result(f.result), 2u);
        EXPECT_STREQ(get_kowa_fact_type_dorlin_client_result(f.result, 0), "Meeting");
        // The reply carries a backslash followed by the letter t; the result must hold a real tab,
        // so the client undoes the escape.
        EXPECT_STREQ(get_kowa_fact_match_string_dorlin_client_result(f.result, 0), "Alice\tmet");
        EXPECT_STREQ(get_kowa_fact_context_dorlin_client_result(f.result, 0), "Alice met Bob");
        // The old form has no path line, and the getter then gives an empty string, not null.
        EXPECT_STREQ(get_kowa_fact_type_path_dorlin_client_result(f.result, 0), row.v315 ? "/events/Meeting" : "");
        // The end position is inclusive: "Alice" is five characters long and ends at 4.
        EXPECT_EQ(get_kowa_fact_char_end_dorlin_client_result(f.result, 0), 4u);
        ASSERT_EQ(get_kowa_fact_nb_args_dorlin_client_result(f.result, 0), 2u);
        EXPECT_STREQ(get_kowa_fact_arg_type_dorlin_client_result(f.result, 0, 1), "whom");
        EXPECT_STREQ(get_kowa_fact_arg_str_dorlin_client_result(f.result, 0, 1), "Bob");
        // No argument lines after "NB_ARGS: 0": the concept count came next.
        EXPECT_EQ(get_kowa_fact_nb_args_dorlin_client_result(f.result, 1), 0u);
        EXPECT_EQ(get_kowa_fact_char_start_dorlin_client_result(f.result, 1), 17u);
        EXPECT_EQ(get_kowa_fact_word_start_dorlin_client_result(f.result, 1), 4u);
        ASSERT_EQ(get_nb_kowa_concepts_dorlin_client_result(f.result), row.v315 ? 2u : 1u);
        EXPECT_STREQ(get_kowa_concept_type_dorlin_client_result(f.result, 0), "Name");
        EXPECT_STREQ(get_kowa_concept_match_string_dorlin_client_result(f.result, 0), "Bob");
        // Still the position of the match. The canonical block repeats the name CHAR_POS with
        // 30-35, and those numbers must go to the canonical fields without overwriting 10-12.
        EXPECT_EQ(get_kowa_concept_char_start_dorlin_client_result(f.result, 0), 10u);
        EXPECT_EQ(get_kowa_concept_word_end_dorlin_client_result(f.result, 0), 2u);
        if (row.v315) {
            EXPECT_STREQ(get_kowa_concept_canonical_string_dorlin_client_result(f.result, 0), "Robert");
            EXPECT_EQ(get_kowa_concept_canonical_char_start_dorlin_client_result(f.result, 0), 30u);
            EXPECT_EQ(get_kowa_concept_canonical_char_end_dorlin_client_result(f.result, 0), 35u);
            EXPECT_STREQ(get_kowa_concept_info_string_dorlin_client_result(f.result, 0), "first name");
            EXPECT_STREQ(get_kowa_concept_type_path_dorlin_client_result(f.result, 0), "/people/Name");
            // Without a canonical block: positions 0 and an empty label.
            EXPECT_STREQ(get_kowa_concept_canonical_string_dorlin_client_result(f.result, 1), "");
            EXPECT_EQ(get_kowa_concept_canonical_char_start_dorlin_client_result(f.result, 1), 0u);
            EXPECT_EQ(get_kowa_concept_canonical_char_end_dorlin_client_result(f.result, 1), 0u);
            // This concept goes from its MATCH line straight to INFO, so the reader has to tell
            // from the line's name whether a canonical block follows.
            EXPECT_STREQ(get_kowa_concept_info_string_dorlin_client_result(f.result, 1), "capital");
        }
        // The other project's record stays empty.
        ASSERT_EQ(set_current_kowa_project_dorlin_client_result(f.result, "people"), 0);
        EXPECT_EQ(get_nb_kowa_facts_dorlin_client_result(f.result), 0u);
    }
}

// With no project added to the query, no SET_KOWA_PROJECT line goes out, and the facts land in the
// record of the first listed project, "people".
TEST(DorlinKowaTest, NoProjectNamedRunsTheFirstWithoutAProjectLine)
{
    std::vector<step> steps = option_steps(false);
    steps.push_back({"EXTRACT_KOWA_FACTS", full_reply(false)});
    steps.push_back({"GET_ERROR", "END_MSG\n"});
    fake_dorlin_server::server server({kowa_session(3, 14, steps)});
    Fixture f(server.port());
    set_keep_connection_dorlin_client(f.client, 1);
    ASSERT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), 0);
    EXPECT_GT(f.client->socket, 0);   // kept
    EXPECT_STREQ(get_current_kowa_project_dorlin_client_result(f.result), "people");
    EXPECT_EQ(get_nb_kowa_facts_dorlin_client_result(f.result), 2u);
    // The std::string on the right makes this a comparison of text; two plain char pointers would
    // be compared by address.
    EXPECT_EQ(get_kowa_project_dorlin_client_result(f.result, 1), std::string("events"));
}

// Covers the refusals by how far the client gets: an old version is known only after connecting,
// while bad query values and null arguments fail without a connection.
TEST(DorlinKowaTest, OldServersAndBadValuesAreRefusedBeforeAnyCommand)
{
    {
        // 3.6: reported, nothing sent after the lists, the result untouched.
        fake_dorlin_server::server server({kowa_session(3, 6, {})});
        Fixture f(server.port());
        // A marker: if the refused query had cleared the result first, this text would be gone at
        // the end of the block.
        set_document_text_dorlin_client_result(f.result, "kept", 4);
        ErrorCapture errors;
        EXPECT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), -1);
        EXPECT_NE(ErrorCapture::text().find("kowa_query_dorlin_client()"), std::string::npos);
        EXPECT_NE(ErrorCapture::text().find("3.7"), std::string::npos);
        EXPECT_STREQ(get_document_text_dorlin_client_result(f.result), "kept");
        server.stop();
        EXPECT_EQ(server.commands(0), expects(fake_dorlin_server::list_steps(3, 6, {"news"}, {"terms"}, {})));
    }
    {
        // A line break in the document name, or a format other than text or XML: no connection at all.
        fake_dorlin_server::server server({kowa_session(3, 15, {})});
        Fixture f(server.port());
        // Commands are separated by line breaks, so this name, sent as it stands, would reach the
        // server as two lines, the second a command of its own.
        set_doc_name_dorlin_client_query(f.query, "doc\nEXTRACT_KOWA_FACTS");
        EXPECT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), -1);
        // Puts a valid name back, so that the document format set next is the sole reason for the
        // second refusal.
        set_doc_name_dorlin_client_query(f.query, "doc1");
        f.query->document_format = 7;
        EXPECT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), -1);
        EXPECT_EQ(server.connections(), 0);
    }
    EXPECT_EQ(kowa_query_dorlin_client(nullptr, nullptr, nullptr), -1);
}

// Each reply goes wrong at a different point of the 3.15 form. The query must return -1, close the
// socket, keep the facts completed before that point and give the half-read one back to its pool.
TEST(DorlinKowaTest, BrokenRepliesFailAndCloseTheConnection)
{
    const std::string good_fact = fact_alice(true);
    struct Case {
        const char *what;
        std::string reply;
        // Facts are stored one by one as they are completed: with two announced and one delivered,
        // the delivered one stays and this is 1.
        uint32_t facts_kept;   // facts in the result after the failure
    };
    // 4294967296 is 2 to the power of 32 and would become 0 if cut to 32 bits, which would pass
    // for an empty list; hence its own row. In "wrong line name" a TYPE line stands where FACT is
    // due, and in "concept without info" FULLPATH stands where INFO is due.
    const std::vector<Case> cases = {
        {"cut after the count", "NB_RESULTS: 1\n", 0},
        {"fewer facts than counted", "NB_RESULTS: 2\n" + good_fact, 1},
        {"arguments stop after a type", "NB_RESULTS: 2\n" + good_fact +
                                            "RESULT: 2\n\tCHAR_POS: 1-2\n\tWORD_POS: 0-0\n\tFACT: F\n\tMATCH: m\n"
                                            "\tCONTEXT: c\n\tFULLPATH: /F\n\t--\nNB_ARGS: 1\n\tARG_TYPE: t\n",
         1},
        {"position with one number", "NB_RESULTS: 1\nRESULT: 1\n\tCHAR_POS: 4\n", 0},
        {"position that is no number", "NB_RESULTS: 1\nRESULT: 1\n\tCHAR_POS: -1-4\n", 0},
        {"wrong line name", "NB_RESULTS: 1\nRESULT: 1\n\tCHAR_POS: 0-4\n\tWORD_POS: 0-0\n\tTYPE: x\n", 0},
        {"count that is no number", "NB_RESULTS: many\n", 0},
        {"count past 32 bits", "NB_RESULTS: 4294967296\n", 0},
        {"no concept count", "NB_RESULTS: 1\n" + good_fact, 1},
        {"concept without info", "NB_RESULTS: 0\nNB_RESULTS: 1\nCONCEPT 1\n\tCHAR_POS: 1-2\n\tWORD_POS: 0-0\n"
                                 "\tTYPE: T\n\tMATCH: m\n\tFULLPATH: /T\n",
         0},
        {"canonical block cut", "NB_RESULTS: 0\nNB_RESULTS: 1\nCONCEPT 1\n\tCHAR_POS: 1-2\n\tWORD_POS: 0-0\n"
                                "\tTYPE: T\n\tMATCH: m\n\tCANONICAL: c\n\tCHAR_POS: 1-2\n",
         0},
        {"line over the largest", "NB_RESULTS: 1\nRESULT: " + std::string(DORLIN_MAX_LINE + 10, 'x') + "\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<step> steps = option_steps(true);
        // No GET_ERROR step follows, because the client gives up on the reply itself and closes
        // instead of asking for the error.
        steps.push_back({"EXTRACT_KOWA_FACTS", c.reply});
        fake_dorlin_server::server server({kowa_session(3, 15, steps)});
        Fixture f(server.port());
        set_keep_connection_dorlin_client(f.client, 1);   // a failure closes even a kept connection
        EXPECT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), -1);
        EXPECT_EQ(f.client->socket, -1);
        EXPECT_EQ(get_nb_kowa_facts_dorlin_client_result(f.result), c.facts_kept);
        // The failed record went back to its pool: records made = in use + free.
        EXPECT_EQ(get_number_of_made_records_dorlin_client_result(f.result, DORLIN_POOL_MATCHING_KOWA),
                  c.facts_kept + get_number_of_free_records_dorlin_client_result(f.result, DORLIN_POOL_MATCHING_KOWA));
    }
}

TEST(DorlinKowaTest, ServerErrorsUnlistedProjectsAndSilenceFail)
{
    {
        // The counts of zero make the reply itself well formed, so the failure can come just from
        // the line that GET_ERROR returns before END_MSG.
        std::vector<step> steps = option_steps(true);
        steps.push_back({"EXTRACT_KOWA_FACTS", "NB_RESULTS: 0\nNB_RESULTS: 0\n"});
        steps.push_back({"GET_ERROR", "project not loaded\nEND_MSG\n"});
        fake_dorlin_server::server server({kowa_session(3, 15, steps)});
        Fixture f(server.port());
        ErrorCapture errors;
        EXPECT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), -1);
        // The message is expected twice: stored in the client, here, and in the reported error
        // text below.
        EXPECT_STREQ(get_latest_error_message_dorlin_client(f.client), "project not loaded");
        EXPECT_NE(ErrorCapture::text().find("project not loaded"), std::string::npos);
    }
    {
        // A listed project runs, then an unlisted name fails the query; the first one's facts stay.
        std::vector<step> steps = option_steps(true);
        steps.push_back({"SET_KOWA_PROJECT 1", ""});
        steps.push_back({"EXTRACT_KOWA_FACTS", full_reply(true)});
        steps.push_back({"GET_ERROR", "END_MSG\n"});
        fake_dorlin_server::server server({kowa_session(3, 15, steps)});
        Fixture f(server.port());
        add_kowa_project_dorlin_client_query(f.query, "people");
        add_kowa_project_dorlin_client_query(f.query, "unknown");
        EXPECT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), -1);
        EXPECT_STREQ(get_current_kowa_project_dorlin_client_result(f.result), "people");
        EXPECT_EQ(get_nb_kowa_facts_dorlin_client_result(f.result), 2u);
        server.stop();
        // The last line is the first project's error query: for the unlisted name neither a
        // project line nor an extraction was sent.
        EXPECT_EQ(server.commands(0).back(), "GET_ERROR");
    }
    {
        // The unknown name comes first: nothing after the document.
        fake_dorlin_server::server server({kowa_session(3, 15, option_steps(true))});
        Fixture f(server.port());
        add_kowa_project_dorlin_client_query(f.query, "unknown");
        EXPECT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), -1);
        // Project names are looked up after the options and the document have gone out, so the
        // DOCUMENT$ line with its 22 is the last one the server sees.
        EXPECT_TRUE(wait_for_last_line(server, 0, "DOCUMENT$ " + std::to_string(sizeof kDocument - 1)));
    }
    {
        // A server that stops answering mid-reply fails within the read time-out.
        std::vector<step> steps = option_steps(true);
        steps.push_back({"EXTRACT_KOWA_FACTS", "NB_RESULTS: 1\nRESULT: 1\n"});
        // The hold ending keeps the connection open after the cut reply. With a closed connection
        // the read would end at once, and the time-out would not be tested.
        fake_dorlin_server::server server(
            {fake_dorlin_server::connection(3, 15, {"news"}, {"terms"}, kKowa, steps, fake_dorlin_server::session_end::hold)});
        Fixture f(server.port());
        EXPECT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), -1);
        EXPECT_EQ(f.client->socket, -1);
    }
}

// The entry called decides which form is read, not the server's version: the old entry accepts the
// 3.7 form from this 3.15 server, and the new entry rejects it.
TEST(DorlinKowaTest, ExtractionEntriesReadTheirOwnForm)
{
    // The two public extraction entries on a connection the query left open.
    std::vector<step> steps = option_steps(true);
    steps.push_back({"EXTRACT_KOWA_FACTS", full_reply(true)});
    steps.push_back({"GET_ERROR", "END_MSG\n"});
    steps.push_back({"EXTRACT_KOWA_FACTS", full_reply(false)});
    steps.push_back({"GET_ERROR", "END_MSG\n"});
    steps.push_back({"EXTRACT_KOWA_FACTS", full_reply(false)});   // read as 3.15: FULLPATH missing
    fake_dorlin_server::server server({kowa_session(3, 15, steps)});
    Fixture f(server.port());
    // Needed for the calls below, which work on the open connection and send no greeting, options
    // or document of their own.
    set_keep_connection_dorlin_client(f.client, 1);
    ASSERT_EQ(kowa_query_dorlin_client(f.client, f.query, f.result), 0);
    ASSERT_EQ(kowa_extraction_dorlin_client_old(f.client, f.result), 0);
    // The query gave 2 facts and the second extraction 2 more; the entry adds to the record
    // without clearing it, hence 4.
    EXPECT_EQ(get_nb_kowa_facts_dorlin_client_result(f.result), 4u);   // appended to the current record
    EXPECT_EQ(kowa_extraction_dorlin_client(f.client, f.result), -1);
    EXPECT_EQ(f.client->socket, -1);
    EXPECT_EQ(kowa_extraction_dorlin_client(nullptr, f.result), -1);
}

}  // namespace dorlin_kowa_test
