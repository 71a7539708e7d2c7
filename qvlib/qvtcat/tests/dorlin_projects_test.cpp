// Listings, reload and upload against the scripted server: the metadata commands and
// bracket groups of each version, the exact lines and bytes of an upload, its messages, the
// refusal of line breaks in its values and the wiping of its password.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_projects.h"
#include "qvtcat/tests/dorlin_exchange_fixture.h"
#include "qvtcat/tests/fake_dorlin_server.h"

namespace dorlin_projects_test {

using fake_dorlin_server::session;
using fake_dorlin_server::step;

using Fixture = dorlin_exchange_fixture::Exchange;
using dorlin_exchange_fixture::DiagCapture;
using dorlin_exchange_fixture::kShortWait;
using dorlin_exchange_fixture::wait_for_last_line;
// Longer than any later line, so that a buffer left unwiped keeps part of it.
constexpr char kPassword[] = "s3cret-Pw-for-the-upload-42";

// The position counted from 1 is the number in SET_MCAT_PROJECT: "sports" is 2. For the concepts
// below, "terms" is 1 and "names" is 2.
const std::vector<std::string> kMcat = {"news", "sports"};
const std::vector<std::string> kConcepts = {"terms", "names"};

// Starts the session with the greeting and the lists of all three project kinds. What the test
// passes in begins after them, which is also where after_lists() cuts.
session server_session(int major, int minor, std::vector<step> more,
                       fake_dorlin_server::session_end end = fake_dorlin_server::session_end::close)
{
    return fake_dorlin_server::connection(major, minor, kMcat, kConcepts, {"rules"}, std::move(more), end);
}

// The lines sent after the greeting's project lists.
std::vector<std::string> after_lists(fake_dorlin_server::server &server, int major, int minor)
{
    // Stops the server before reading its record. A test that needs the client's last line to have
    // arrived must wait for it first, as the upload test does for "BYE".
    server.stop();
    std::vector<std::string> sent = server.commands(0);
    const size_t lists = fake_dorlin_server::list_steps(major, minor, kMcat, kConcepts, {"rules"}).size();
    // A session that ended within the lists gives an empty vector; erasing that many lines from a
    // shorter record would run past its end.
    if (sent.size() < lists)
        return {};
    sent.erase(sent.begin(), sent.begin() + static_cast<long>(lists));
    return sent;
}

// Takes the text before each line break, so "A\nB\n" gives "A" and "B". Text after the last break
// is dropped, and an empty string gives no lines, which the 3.0 row of the metadata test relies
// on.
std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    return lines;
}

// The six commands that 3.2 adds to the plain metadata one. Their order is that of the bracket
// groups after the first: unique id, comments, links, author, creation date, modification date.
const char kMcatDetails[] =
    "SET_GET_MCAT_UNIQUEID_METADATA Y\nSET_GET_MCAT_COMMENTS_METADATA Y\nSET_GET_MCAT_LINKS_METADATA Y\n"
    "SET_GET_MCAT_AUTHOR_METADATA Y\nSET_GET_MCAT_CDATE_METADATA Y\nSET_GET_MCAT_MDATE_METADATA Y\n";
// Eight commands for eight groups, with the rule status last. Concepts have no smaller set for
// earlier versions, since their listings begin with 3.10.
const char kConceptsMetadata[] =
    "SET_GET_CONCEPTS_METADATA Y\nSET_GET_CONCEPTS_UNIQUEID_METADATA Y\nSET_GET_CONCEPTS_COMMENTS_METADATA Y\n"
    "SET_GET_CONCEPTS_LINKS_METADATA Y\nSET_GET_CONCEPTS_AUTHOR_METADATA Y\nSET_GET_CONCEPTS_CDATE_METADATA Y\n"
    "SET_GET_CONCEPTS_MDATE_METADATA Y\nSET_GET_CONCEPTS_RULESTATUS_METADATA Y\n";

// Binary mode keeps the bytes exactly as given, so that the file size equals bytes.size(), the
// number an upload must announce. An existing file of that name is overwritten; the caller removes
// the file.
std::string project_file(const char *name, const std::string &bytes)
{
    const std::string path = testing::TempDir() + name;
    FILE *file = fopen(path.c_str(), "wb");
    if (file != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    return path;
}

// Whether any six bytes of text are still somewhere in the string's whole capacity.
bool buffer_holds(const d_string *s, const char *text)
{
    // Slides a window of six bytes over the text, because a later, shorter line may have
    // overwritten the start of the password and left its tail. The search covers the capacity, not
    // the length, as such remains lie behind the terminator. A text of fewer than six characters
    // is reported as not held.
    for (size_t at = 0; at + 6 <= strlen(text); at++)
        if (memmem(s->buff, s->capacity, text + at, 6) != nullptr)
            return true;
    return false;
}

// Checks per minor version which metadata commands precede the listing and how many bracket groups
// are split off an item: none for 3.0, one for 3.1, seven for 3.2 and eight for 3.4.
TEST(DorlinProjectsTest, CategoryMetadataFollowsTheMinorVersion)
{
    struct Row {
        int minor;
        std::string metadata_commands;   // what the listing asks for, before LIST_
        std::string item;                // one listed line
        // Its size is the number of groups the version gives, so the comparison loop at the end
        // stops there and leaves the remaining getters unchecked.
        std::vector<std::string> values;   // the values that line gives, from metadata on
    };
    // In the 3.13 row the eight groups are counted from the right, so "[x]" is a ninth bracket and
    // stays in the name "World [x] news". The two spaces before the first group are trimmed, and
    // the empty second group gives an empty unique id.
    const std::vector<Row> rows = {
        {0, "", "1. World news", {}},
        {1, "SET_GET_MCAT_METADATA Y\n", "1. World news [m]", {"m"}},
        {2, std::string("SET_GET_MCAT_METADATA Y\n") + kMcatDetails, "1. World news [m][u][c][l][a][cd][md]",
         {"m", "u", "c", "l", "a", "cd", "md"}},
        {4, std::string("SET_GET_MCAT_METADATA Y\n") + kMcatDetails + "SET_GET_MCAT_RULESTATUS_METADATA Y\n",
         "1. World news [m][u][c][l][a][cd][md][ok]", {"m", "u", "c", "l", "a", "cd", "md", "ok"}},
        // Brackets left of the groups belong to the name; a group may be empty.
        {13, std::string("SET_GET_MCAT_METADATA Y\n") + kMcatDetails + "SET_GET_MCAT_RULESTATUS_METADATA Y\n",
         "1. World [x] news  [m][][c][l][a][cd][md][ok]", {"m", "", "c", "l", "a", "cd", "md", "ok"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE("3." + std::to_string(row.minor));
        std::vector<step> steps = {{"FEEDBACK N", ""}};
        for (const std::string &line : split_lines(row.metadata_commands))
            steps.push_back({line, ""});
        // The project line comes after the metadata commands and directly before the listing;
        // "sports" is number 2.
        steps.push_back({"SET_MCAT_PROJECT 2", ""});
        // Listings are followed by an error query from 3.5 on. The rows up to 3.4 must not send
        // one, and the exact comparison below would show an extra line.
        const bool with_error_query = row.minor >= 5;
        steps.push_back({"LIST_CATEGORIES_WITH_METADATA", "NB_CATEGORIES: 1\n" + row.item + "\n"});
        if (with_error_query)
            steps.push_back({"GET_ERROR", "END_MSG\n"});
        fake_dorlin_server::server server({server_session(3, row.minor, steps)});
        Fixture f(server.port());
        add_mcat_project_dorlin_client_query(f.query, "sports");
        ASSERT_EQ(get_all_categories_with_metadata_dorlin_client(f.client, f.query, f.result), 0);
        std::vector<std::string> wanted;
        for (const step &one : steps)
            wanted.push_back(one.expect);
        EXPECT_EQ(after_lists(server, 3, row.minor), wanted);
        EXPECT_STREQ(get_current_mcat_project_dorlin_client_result(f.result), "sports");
        ASSERT_EQ(get_number_of_categories_dorlin_client_result(f.result), 1u);
        EXPECT_STREQ(get_category_name_dorlin_client_result(f.result, 0), row.minor == 13 ? "World [x] news" : "World news");
        // The getters stand in the order of the groups, so that got[k] belongs to values[k]. Keep
        // that order when a group is added.
        const char *got[] = {get_category_metadata_dorlin_client_result(f.result, 0),
                             get_category_metadata_uniqueid_dorlin_client_result(f.result, 0),
                             get_category_metadata_comments_dorlin_client_result(f.result, 0),
                             get_category_metadata_links_dorlin_client_result(f.result, 0),
                             get_category_metadata_author_dorlin_client_result(f.result, 0),
                             get_category_metadata_cdate_dorlin_client_result(f.result, 0),
                             get_category_metadata_mdate_dorlin_client_result(f.result, 0),
                             get_category_metadata_rulestatus_dorlin_client_result(f.result, 0)};
        for (size_t k = 0; k < row.values.size(); k++)
            EXPECT_STREQ(got[k], row.values[k].c_str()) << k;
    }
}

// Plain listings split off no bracket groups. The first block lists twice over one connection; the
// second lists two named projects and checks which record each went to.
TEST(DorlinProjectsTest, PlainListingsAndTheCurrentProject)
{
    // Categories of the server's current project into the first record; a zero count goes
    // straight to the error query.
    {
        // The item lines vary in form: a missing space after the dot, a leading space, several
        // spaces before the name and a number 10 in third place. All of it is stripped, and the
        // number is not checked against the position. "Sport [x]" keeps its bracket because a
        // plain listing has no groups.
        std::vector<step> steps = {{"FEEDBACK N", ""},
                                   {"LIST_CATEGORIES", "NB_CATEGORIES: 3\n1. Economy\n2.Sport [x]\n 10.   Arts\n"},
                                   {"GET_ERROR", "END_MSG\n"},
                                   {"PING", "OK\n"},
                                   {"FEEDBACK N", ""},
                                   {"LIST_CATEGORIES", "NB_CATEGORIES: 0\n"},
                                   {"GET_ERROR", "END_MSG\n"}};
        fake_dorlin_server::server server({server_session(3, 15, steps)});
        Fixture f(server.port());
        // Both listings belong to one session, so the connection must stay open; the PING in the
        // script is the check made before it is used again.
        set_keep_connection_dorlin_client(f.client, 1);
        ASSERT_EQ(get_all_categories_dorlin_client(f.client, f.query, f.result), 0);
        EXPECT_STREQ(get_current_mcat_project_dorlin_client_result(f.result), "news");
        ASSERT_EQ(get_number_of_categories_dorlin_client_result(f.result), 3u);
        EXPECT_STREQ(get_category_name_dorlin_client_result(f.result, 0), "Economy");
        EXPECT_STREQ(get_category_name_dorlin_client_result(f.result, 1), "Sport [x]");
        EXPECT_STREQ(get_category_name_dorlin_client_result(f.result, 2), "Arts");
        EXPECT_EQ(get_number_of_mcat_projects_dorlin_client_result(f.result), 2u);
        ASSERT_EQ(get_all_categories_dorlin_client(f.client, f.query, f.result), 0);
        // The record held three categories from the first listing, so 0 shows that the old ones
        // were cleared and not just that nothing was added.
        EXPECT_EQ(get_number_of_categories_dorlin_client_result(f.result), 0u);
    }
    // Concepts of two named projects, in order, each into its record.
    {
        // The query names "names" before "terms", and the projects run in that order, 2 and then
        // 1, not in the order of the server's list.
        std::vector<step> steps = {{"FEEDBACK N", ""},
                                   {"SET_CONCEPTS_PROJECT 2", ""},
                                   {"LIST_CONCEPTS", "NB_CONCEPTS: 1\n1. Alice\n"},
                                   {"GET_ERROR", "END_MSG\n"},
                                   {"SET_CONCEPTS_PROJECT 1", ""},
                                   {"LIST_CONCEPTS", "NB_CONCEPTS: 2\n1. tax\n2. vat\n"},
                                   {"GET_ERROR", "END_MSG\n"}};
        fake_dorlin_server::server server({server_session(3, 10, steps)});
        Fixture f(server.port());
        add_concepts_project_dorlin_client_query(f.query, "names");
        add_concepts_project_dorlin_client_query(f.query, "terms");
        ASSERT_EQ(get_all_concepts_dorlin_client(f.client, f.query, f.result), 0);
        // No project has been selected yet: the record of the last one listed, "terms" with its
        // two concepts, is still the current one.
        EXPECT_EQ(get_number_of_concepts_dorlin_client_result(f.result), 2u);
        ASSERT_EQ(set_current_concepts_project_dorlin_client_result(f.result, "names"), 0);
        ASSERT_EQ(get_number_of_concepts_dorlin_client_result(f.result), 1u);
        EXPECT_STREQ(get_concepts_name_dorlin_client_result(f.result, 0), "Alice");
    }
}

// The first block reads a 3.10 listing with all eight groups; the loop after it checks that 3.9 is
// refused by both concept listings.
TEST(DorlinProjectsTest, ConceptMetadataNeeds310AndEightGroups)
{
    {
        std::vector<step> steps = {{"FEEDBACK N", ""}};
        for (const std::string &line : split_lines(kConceptsMetadata))
            steps.push_back({line, ""});
        // Alice's comment carries a backslash and a t, which must come back as a tab. Bob's line
        // has nine brackets: the eight empty ones on the right are the groups, and "[x]" is part
        // of the name.
        steps.push_back({"LIST_CONCEPTS_WITH_METADATA",
                         "NB_CONCEPTS: 2\n1. Alice [meta][id7][a\\tcomment][http://x][bob][2020][2021][valid]\n"
                         "2. Bob [x] [][][][][][][][]\n"});
        steps.push_back({"GET_ERROR", "END_MSG\n"});
        fake_dorlin_server::server server({server_session(3, 10, steps)});
        Fixture f(server.port());
        ASSERT_EQ(get_all_concepts_with_metadata_dorlin_client(f.client, f.query, f.result), 0);
        ASSERT_EQ(get_number_of_concepts_dorlin_client_result(f.result), 2u);
        EXPECT_STREQ(get_concepts_name_dorlin_client_result(f.result, 0), "Alice");
        EXPECT_STREQ(get_concepts_metadata_dorlin_client_result(f.result, 0), "meta");
        EXPECT_STREQ(get_concepts_metadata_uniqueid_dorlin_client_result(f.result, 0), "id7");
        EXPECT_STREQ(get_concepts_metadata_comments_dorlin_client_result(f.result, 0), "a\tcomment");
        EXPECT_STREQ(get_concepts_metadata_links_dorlin_client_result(f.result, 0), "http://x");
        EXPECT_STREQ(get_concepts_metadata_rulestatus_dorlin_client_result(f.result, 0), "valid");
        EXPECT_STREQ(get_concepts_name_dorlin_client_result(f.result, 1), "Bob [x]");
        // An empty group gives an empty string, not null.
        EXPECT_STREQ(get_concepts_metadata_dorlin_client_result(f.result, 1), "");
        std::vector<std::string> wanted;
        for (const step &one : steps)
            wanted.push_back(one.expect);
        EXPECT_EQ(after_lists(server, 3, 10), wanted);
    }
    // A 3.9 server: each concept listing reports its own text; the result is not cleared.
    for (const bool metadata : {false, true}) {
        fake_dorlin_server::server server({server_session(3, 9, {})});
        Fixture f(server.port());
        // A marker that would be lost if the refused listing had cleared the result before looking
        // at the version.
        set_document_text_dorlin_client_result(f.result, "kept", 4);
        DiagCapture diag(true);
        EXPECT_EQ(metadata ? get_all_concepts_with_metadata_dorlin_client(f.client, f.query, f.result)
                           : get_all_concepts_dorlin_client(f.client, f.query, f.result),
                  -1);
        // The whole text is compared, so each entry must report under its own function name and
        // just once.
        EXPECT_EQ(DiagCapture::text(), metadata ? "ERROR: get_all_concepts_with_metadata_dorlin_client function "
                                                  "requires version 3.10 or later of Dorlin Server\n"
                                                : "ERROR: get_all_concepts_dorlin_client function requires version "
                                                  "3.10 or later of Dorlin Server\n");
        EXPECT_STREQ(get_document_text_dorlin_client_result(f.result), "kept");
        // The version is known after the greeting, so the client does connect and fetch the lists,
        // but sends no command beyond them.
        EXPECT_EQ(after_lists(server, 3, 9), std::vector<std::string>{});
    }
}

// Malformed or cut listings must return -1 and close the connection, even one set to be kept. The
// part after the loop covers a 4.0 server, an unlisted project and a null client.
TEST(DorlinProjectsTest, BadListingsFailAndClose)
{
    struct Case {
        const char *what;
        int major, minor;
        bool metadata;
        std::string reply;
    };
    // The 3.4 row has seven groups where eight are due. The last row shows how 4.0 differs from
    // 3.0: both get no metadata commands, but the bare item "1. a" fails here, while 3.0 accepts
    // an item without groups.
    const std::vector<Case> cases = {
        {"cut after the count", 3, 15, false, "NB_CATEGORIES: 2\n1. a\n"},
        {"no numbering", 3, 15, false, "NB_CATEGORIES: 1\nEconomy\n"},
        {"count that is no number", 3, 15, false, "NB_CATEGORIES: x\n"},
        {"wrong count line", 3, 15, false, "NB_CONCEPTS: 1\n1. a\n"},
        {"fewer groups than the version's", 3, 4, true, "NB_CATEGORIES: 1\n1. a [m][u][c][l][a][cd][md]\n"},
        {"a group without its close", 3, 1, true, "NB_CATEGORIES: 1\n1. a [m\n"},
        {"a group without its open", 3, 1, true, "NB_CATEGORIES: 1\n1. a m]\n"},
        {"a category item from major 4", 4, 0, true, "NB_CATEGORIES: 1\n1. a\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<step> steps = {{"FEEDBACK N", ""}};
        // Rebuilds the commands the client sends for the row's version. The major number is tested
        // as well, since 4.0 gets none of them.
        if (c.metadata && c.minor >= 1 && c.major == 3)
            steps.push_back({"SET_GET_MCAT_METADATA Y", ""});
        if (c.metadata && c.minor >= 2 && c.major == 3)
            for (const std::string &line : split_lines(kMcatDetails))
                steps.push_back({line, ""});
        if (c.metadata && c.minor >= 4 && c.major == 3)
            steps.push_back({"SET_GET_MCAT_RULESTATUS_METADATA Y", ""});
        // No error query is scripted after the bad reply: the client is expected to close without
        // asking for more.
        steps.push_back({c.metadata ? "LIST_CATEGORIES_WITH_METADATA" : "LIST_CATEGORIES", c.reply});
        fake_dorlin_server::server server({server_session(c.major, c.minor, steps)});
        Fixture f(server.port());
        set_keep_connection_dorlin_client(f.client, 1);
        EXPECT_EQ(c.metadata ? get_all_categories_with_metadata_dorlin_client(f.client, f.query, f.result)
                             : get_all_categories_dorlin_client(f.client, f.query, f.result),
                  -1);
        EXPECT_EQ(f.client->socket, -1);
    }
    // A 4.x server with no categories lists none, without metadata commands.
    fake_dorlin_server::server server(
        {server_session(4, 0, {{"FEEDBACK N", ""}, {"LIST_CATEGORIES_WITH_METADATA", "NB_CATEGORIES: 0\n"},
                               {"GET_ERROR", "END_MSG\n"}}),
         session{fake_dorlin_server::greeting(4, 0), {{"FEEDBACK N", ""}}}});
    // The connection is not kept, so the two listings below use one scripted session each, the 4.0
    // one with a zero count first.
    Fixture f(server.port());
    EXPECT_EQ(get_all_categories_with_metadata_dorlin_client(f.client, f.query, f.result), 0);
    // An unlisted name fails before its listing.
    add_mcat_project_dorlin_client_query(f.query, "weather");
    EXPECT_EQ(get_all_categories_dorlin_client(f.client, f.query, f.result), -1);
    // Index 1 is the second connection. FEEDBACK N is the last line there, so the name was
    // rejected before a project or listing command went out.
    EXPECT_TRUE(wait_for_last_line(server, 1, "FEEDBACK N"));
    EXPECT_EQ(get_all_categories_dorlin_client(nullptr, f.query, f.result), -1);
}

// Tests the splitter without a server. It takes the wanted number of groups from the right end of
// the line, and what is left, with trailing spaces removed, is the name.
TEST(DorlinProjectsTest, SplitListedItemTable)
{
    struct Case {
        const char *line;
        uint32_t groups;
        int ok;
        const char *name;
        const char *last;   // the last group's value
    };
    // The name may be empty, as in "[a]" with one group, but a missing group fails the line, as in
    // "[a]" with two. For "A [x]] [y]" the last group is "y", and the doubled bracket ends the
    // group before it, so the name is still "A".
    const Case cases[] = {
        {"Name", 0, 1, "Name", nullptr},
        {"Name  ", 0, 1, "Name", nullptr},
        {"Name [a]", 1, 1, "Name", "a"},
        {"Name[a]", 1, 1, "Name", "a"},
        {"[a]", 1, 1, "", "a"},
        {"A [b] c [x][y]", 2, 1, "A [b] c", "y"},
        {"A [x]] [y]", 2, 1, "A", "y"},   // a stray "]" stays inside its group
        {"[a]", 2, 0, nullptr, nullptr},
        {"a]", 1, 0, nullptr, nullptr},
        {"", 1, 0, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The splitter takes writable text, so the literal is copied first. The copy has to live
        // until the name and values have been compared.
        std::string text = c.line;
        const char *name = nullptr;
        const char *values[DORLIN_NB_METADATA] = {};
        ASSERT_EQ(split_listed_item_dorlin_client(text.data(), c.groups, &name, values), c.ok);
        if (c.ok == 1) {
            EXPECT_STREQ(name, c.name);
            // Rows with no groups have null here; without this test, groups - 1 would wrap around
            // and index far outside the array.
            if (c.last != nullptr) {
                EXPECT_STREQ(values[c.groups - 1], c.last);
            }
        }
    }
    // For categories the count depends on the minor version, here one plain group and six details
    // for 3.3. For concepts it is 8 whatever the minor, and for a plain listing 0.
    EXPECT_EQ(listed_groups_dorlin_client(DORLIN_LIST_CATEGORIES_WITH_METADATA, 3), 7u);
    EXPECT_EQ(listed_groups_dorlin_client(DORLIN_LIST_CONCEPTS_WITH_METADATA, 0), 8u);
    EXPECT_EQ(listed_groups_dorlin_client(DORLIN_LIST_CATEGORIES, 13), 0u);
}

// A reload skips the server's lines until "OK" and then, from 3.5 on, asks for the error. Lines
// without an "OK", a reported error or too much text before the "OK" make it fail.
TEST(DorlinProjectsTest, ReloadByVersion)
{
    {
        fake_dorlin_server::server server({server_session(3, 15, {{"FEEDBACK Y", ""},
                                                                   {"RELOAD_PROJECTS", "Reloading\nOK\n"},
                                                                   {"GET_ERROR", "END_MSG\n"}})});
        Fixture f(server.port());
        EXPECT_EQ(reload_all_projects_dorlin_client(f.client), 0);
        EXPECT_EQ(after_lists(server, 3, 15), (std::vector<std::string>{"FEEDBACK Y", "RELOAD_PROJECTS", "GET_ERROR"}));
    }
    {
        // 3.4: no error query after the "OK".
        fake_dorlin_server::server server({server_session(3, 4, {{"FEEDBACK Y", ""}, {"RELOAD_PROJECTS", "OK\n"}})});
        Fixture f(server.port());
        EXPECT_EQ(reload_all_projects_dorlin_client(f.client), 0);
        EXPECT_EQ(after_lists(server, 3, 4), (std::vector<std::string>{"FEEDBACK Y", "RELOAD_PROJECTS"}));
    }
    // A server that never stops talking before its "OK" is no answer: past as many bytes of
    // skipped lines as the longest line, the reload fails instead of reading on.
    std::string chatty;
    // Adds lines of 24 bytes until the text is longer than the limit, so the "OK" appended later
    // lies beyond what the reload may skip.
    while (chatty.size() <= DORLIN_MAX_LINE)
        chatty += "Reloading project 12345\n";
    // Four ways to fail: an "ERROR" line and a progress line with no "OK" behind them, an "OK"
    // whose error query then reports a problem, and an "OK" that comes too late.
    for (const std::string &reply : {std::string("ERROR\n"), std::string("Reloading\n"), std::string("OK\n"),
                                    chatty + "OK\n"}) {
        SCOPED_TRACE(reply.substr(0, 20));
        std::vector<step> steps = {{"FEEDBACK Y", ""}, {"RELOAD_PROJECTS", reply}};
        if (reply == "OK\n")
            steps.push_back({"GET_ERROR", "rules did not compile\nEND_MSG\n"});
        if (reply.size() > DORLIN_MAX_LINE)
            steps.push_back({"GET_ERROR", "END_MSG\n"});   // no error: only the length fails it
        fake_dorlin_server::server server({server_session(3, 15, steps)});
        Fixture f(server.port());
        set_keep_connection_dorlin_client(f.client, 1);
        DiagCapture diag(true);
        EXPECT_EQ(reload_all_projects_dorlin_client(f.client), -1);
        // Just the text the server returns to the error query is reported; the other three replies
        // fail without a diagnostic.
        EXPECT_EQ(DiagCapture::text(), reply == "OK\n" ? "rules did not compile" : "");
        EXPECT_EQ(f.client->socket, -1);
    }
    EXPECT_EQ(reload_all_projects_dorlin_client(nullptr), -1);
}

// Follows the upload as a dialogue: the client waits for an "OK" after the password, after the
// type and after the data, and says BYE at the end. The row types cover the three project kinds.
TEST(DorlinProjectsTest, UploadSendsExactlyTheGivenValuesAndWipesThePassword)
{
    // 15 bytes, so the size line must read "15". The space after \x01 is needed, since B is a hex
    // digit and would otherwise become part of the escape. The final line break lets the server,
    // which records lines, see the data as one line; the script therefore expects it without that
    // byte.
    const std::string bytes = "PROJECT\x01 BYTES\n";
    const std::string path = project_file("dorlin_upload.bin", bytes);
    struct Row {
        int minor;
        const char *type;
    };
    // 3.9 is the lowest version that takes T_KOWA, as the refusal test shows with 3.8; the T_MCAT
    // row confirms that 3.8 still accepts the other kind.
    for (const Row row : {Row{9, "T_KOWA"}, Row{8, "T_MCAT"}, Row{15, "T_CONCEPTS"}}) {
        SCOPED_TRACE(row.type);
        const std::vector<step> steps = {{"UPDATE_PROJECT", ""},
                                         {"editor", ""},
                                         {kPassword, "OK\n"},
                                         {"sports", ""},
                                         {row.type, "Checking\nOK\n"},
                                         {std::to_string(bytes.size()), ""},
                                         {bytes.substr(0, bytes.size() - 1), "OK\n"}};
        fake_dorlin_server::server server({server_session(3, row.minor, steps)});
        Fixture f(server.port());
        d_string *message = init_d_string(16);
        DiagCapture diag(true);
        ASSERT_EQ(update_project_dorlin_client(f.client, "editor", kPassword, "sports", row.type, path.c_str(), message), 0);
        // BYE gets no answer, so the call may return before the server has read it. Without this
        // wait, after_lists() could stop the server too early and miss the line.
        EXPECT_TRUE(wait_for_last_line(server, 0, "BYE"));
        EXPECT_STREQ(get_buff_d_string(message), "OK");
        // Looks at the client's line buffer after the upload, where the password was once written;
        // not even six of its bytes in a row may remain.
        EXPECT_FALSE(buffer_holds(f.client->line, kPassword));
        EXPECT_EQ(DiagCapture::text().find(kPassword), std::string::npos);
        std::vector<std::string> wanted;
        for (const step &one : steps)
            wanted.push_back(one.expect);
        // BYE is not among the scripted steps, so it is added to the expected lines by hand.
        wanted.push_back("BYE");
        EXPECT_EQ(after_lists(server, 3, row.minor), wanted);
        free_d_string(message);
    }
    remove(path.c_str());
}

TEST(DorlinProjectsTest, UploadOnAKeptConnectionSaysNoBye)
{
    const std::string path = project_file("dorlin_kept.bin", "abc\n");
    // The file "abc\n" has 4 bytes, which gives the size line "4" and the data line "abc". The
    // PING at the end belongs to the liveness check made after the upload.
    const std::vector<step> steps = {{"UPDATE_PROJECT", ""}, {"editor", ""},   {kPassword, "OK\n"}, {"sports", ""},
                                     {"T_MCAT", "OK\n"},    {"4", ""},        {"abc", "OK\n"},     {"PING", "OK\n"}};
    fake_dorlin_server::server server({server_session(3, 15, steps)});
    Fixture f(server.port());
    set_keep_connection_dorlin_client(f.client, 1);
    d_string *message = init_d_string(16);
    ASSERT_EQ(update_project_dorlin_client(f.client, "editor", kPassword, "sports", "T_MCAT", path.c_str(), message), 0);
    EXPECT_STREQ(get_buff_d_string(message), "OK");
    EXPECT_GT(f.client->socket, 0);
    // The kept connection answers the next operation's liveness check.
    EXPECT_EQ(soft_open_socket_connection_dorlin_client(f.client), 0);
    // PING being last, with the upload's data before it in the script, shows that no BYE ended the
    // kept connection.
    EXPECT_EQ(after_lists(server, 3, 15).back(), "PING");
    free_d_string(message);
    remove(path.c_str());
}

// The refusals go from early to late: bad values before connecting, then a version, an empty file
// and an oversized file after the lists, and last a port where nothing listens. Each one must set
// its own message.
TEST(DorlinProjectsTest, UploadRefusals)
{
    const std::string path = project_file("dorlin_refused.bin", "abc\n");
    const std::string empty = project_file("dorlin_empty.bin", "");
    d_string *message = init_d_string(16);
    struct Value {
        const char *user, *password, *name, *type, *file;
    };
    // Absent, empty or line-breaking values: refused before any connection.
    {
        fake_dorlin_server::server server({server_session(3, 15, {})});
        Fixture f(server.port());
        // Every row spoils one value and leaves the others good, so that each check is seen by
        // itself. A lone carriage return counts as a line break too, and a null value is refused
        // like an empty one.
        for (const Value v : {Value{"ed\nitor", kPassword, "sports", "T_MCAT", path.c_str()},
                              Value{"editor", "pw\r", "sports", "T_MCAT", path.c_str()},
                              Value{"editor", kPassword, "spo\nBYE", "T_MCAT", path.c_str()},
                              Value{"editor", kPassword, "sports", "T_MCAT\n", path.c_str()},
                              Value{"", kPassword, "sports", "T_MCAT", path.c_str()},
                              Value{"editor", nullptr, "sports", "T_MCAT", path.c_str()},
                              Value{"editor", kPassword, "sports", "T_MCAT", ""}}) {
            EXPECT_EQ(update_project_dorlin_client(f.client, v.user, v.password, v.name, v.type, v.file, message), -1);
            EXPECT_STREQ(get_buff_d_string(message), "The user info or project info is invalid.");
        }
        // The same text passed as type and file is still checked as the type it also is.
        const char *both = "T_MCAT\nBYE";
        EXPECT_EQ(update_project_dorlin_client(f.client, "editor", kPassword, "sports", both, both, message), -1);
        EXPECT_STREQ(get_buff_d_string(message), "The user info or project info is invalid.");
        // Holds for all the calls above together: not one of them reached the server.
        EXPECT_EQ(server.connections(), 0);
        EXPECT_EQ(update_project_dorlin_client(nullptr, "editor", kPassword, "sports", "T_MCAT", path.c_str(), message), -1);
        // The message is filled in even when there is no client to work with.
        EXPECT_STREQ(get_buff_d_string(message), "The Client is NULL.");
    }
    // A 3.8 server gets no upload line for rule-language binaries; an empty file sends none either.
    {
        fake_dorlin_server::server server({server_session(3, 8, {})});
        Fixture f(server.port());
        // The connection is made first, because the version in the message comes from the server's
        // greeting.
        EXPECT_EQ(update_project_dorlin_client(f.client, "editor", kPassword, "rules", "T_KOWA", path.c_str(), message), -1);
        EXPECT_STREQ(get_buff_d_string(message),
                     "Uploading LI binaries requires Dorlin Server version 3.9 or later (current version is 3.8).");
        EXPECT_EQ(after_lists(server, 3, 8), std::vector<std::string>{});
    }
    {
        fake_dorlin_server::server server({server_session(3, 15, {})});
        Fixture f(server.port());
        EXPECT_EQ(update_project_dorlin_client(f.client, "editor", kPassword, "rules", "T_MCAT", empty.c_str(), message), -1);
        // An empty file gets the same message as one that cannot be opened, although it exists.
        EXPECT_EQ(std::string(get_buff_d_string(message)), "Can't open file :" + empty + ".");
        EXPECT_EQ(after_lists(server, 3, 15), std::vector<std::string>{});
    }
    {
        // Sizes from 2 GiB on do not fit the size line: refused before anything is read or sent.
        const std::string huge = testing::TempDir() + "dorlin_huge.bin";
        FILE *file = fopen(huge.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // 1 << 31 is 2147483648, one more than the largest signed 32-bit number, so this is the
        // smallest size that must be refused.
        ASSERT_EQ(ftruncate(fileno(file), INT64_C(1) << 31), 0);   // sparse: no disk taken
        fclose(file);
        fake_dorlin_server::server server({server_session(3, 15, {})});
        Fixture f(server.port());
        EXPECT_EQ(update_project_dorlin_client(f.client, "editor", kPassword, "rules", "T_MCAT", huge.c_str(), message), -1);
        EXPECT_EQ(std::string(get_buff_d_string(message)), "Can't open file :" + huge + ".");
        EXPECT_EQ(after_lists(server, 3, 15), std::vector<std::string>{});
        remove(huge.c_str());
    }
    {
        Fixture f(fake_dorlin_server::closed_port());
        EXPECT_EQ(update_project_dorlin_client(f.client, "editor", kPassword, "rules", "T_MCAT", path.c_str(), message), -1);
        // The leading space is part of the message.
        EXPECT_STREQ(get_buff_d_string(message), " Connect to server failed.");
    }
    free_d_string(message);
    remove(path.c_str());
    remove(empty.c_str());
}

// At each of the three points where the client waits for an "OK" the server refuses twice: once
// with a detail line from GET_ERROR, and once without, where a fixed text names the stage that
// failed.
TEST(DorlinProjectsTest, UploadRefusedByTheServerGivesItsLine)
{
    const std::string path = project_file("dorlin_server_refused.bin", "abc\n");
    const std::vector<step> user = {{"UPDATE_PROJECT", ""}, {"editor", ""}};
    struct Case {
        const char *what;
        std::vector<step> steps;
        const char *message;
    };
    // Takes both lists by value, so the shared opening steps stay unchanged and the added ones can
    // be moved to the end of the copy.
    auto with = [](std::vector<step> steps, std::vector<step> more) {
        for (step &one : more)
            steps.push_back(std::move(one));
        return steps;
    };
    // Just the first line of the error reply becomes the message: "more" is left out, and the
    // replies without END_MSG are enough. In the rows without detail the server either says
    // "ERROR" and scripts no error query, or gives no answer to the line at all.
    const std::vector<Case> cases = {
        {"credentials", with(user, {{kPassword, "ERROR\n"}, {"GET_ERROR", "Bad user or password\nmore\nEND_MSG\n"}}),
         "Bad user or password"},
        {"credentials, no detail", with(user, {{kPassword, "ERROR\n"}}),
         "Error sending user information to Dorlin Server: unable to retrieve detailed error information."},
        {"project", with(user, {{kPassword, "OK\n"}, {"sports", ""}, {"T_MCAT", "ERROR\n"}, {"GET_ERROR", "No such project\n"}}),
         "No such project"},
        {"project, no detail", with(user, {{kPassword, "OK\n"}, {"sports", ""}, {"T_MCAT", ""}}),
         "Error sending project information to Dorlin Server: unable to retrieve detailed error information."},
        {"data", with(user, {{kPassword, "OK\n"}, {"sports", ""}, {"T_MCAT", "OK\n"}, {"4", ""}, {"abc", "ERROR\n"},
                             {"GET_ERROR", "Disk full\n"}}),
         "Disk full"},
        {"data, no detail", with(user, {{kPassword, "OK\n"}, {"sports", ""}, {"T_MCAT", "OK\n"}, {"4", ""}, {"abc", ""}}),
         "Error sending data to Dorlin Server: unable to retrieve detailed error information."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake_dorlin_server::server server({server_session(3, 15, c.steps)});
        Fixture f(server.port());
        // Asks for the connection to be kept, so that the closed socket checked below is due to
        // the refusal.
        set_keep_connection_dorlin_client(f.client, 1);
        d_string *message = init_d_string(16);
        DiagCapture diag(true);
        EXPECT_EQ(update_project_dorlin_client(f.client, "editor", kPassword, "sports", "T_MCAT", path.c_str(), message), -1);
        EXPECT_STREQ(get_buff_d_string(message), c.message);
        EXPECT_EQ(f.client->socket, -1);   // the rest of the error reply is unread: never reused
        // The password must be wiped on the failing paths too, including the one where the server
        // rejects it.
        EXPECT_FALSE(buffer_holds(f.client->line, kPassword));
        EXPECT_EQ(DiagCapture::text().find(kPassword), std::string::npos);
        free_d_string(message);
    }
    remove(path.c_str());
}

}  // namespace dorlin_projects_test
