// Categorisation exchange of the categories and concepts server client (see the header).
#include "qvtcat/dorlin_client/dorlin_categorize.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_concepts.h"
#include "qvtcat/dorlin_client/dorlin_exchange.h"
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"

namespace {

// Callers reduce their own field to the flag, and the tests differ: a value of 2 in
// mcat_longest_match sends N (only 1 counts), while 2 in mcat_use_relevancy_cutoff sends Y.
const char *yes_no(bool yes)
{
    return yes ? "Y" : "N";
}

// The options of a major-3 server, by minor version.
int send_options(dorlin_client *client, const dorlin_client_query *query)
{
    // The groups accumulate: minor 0 sends nothing, minor 2 the first two groups, minor 5 and
    // later all of them. No reply is read in between, and a failure leaves the earlier options
    // sent, so the caller must drop the connection.
    const int32_t minor = client->minor_version;
    // The command writer gives 0 for a refused or failed write, the reverse of this function's own
    // 0 for success.
    if (minor >= 1 && sprintf_command_dorlin_client(client, "SET_GET_MCAT_METADATA Y\n") == 0)
        return -1;
    if (minor >= 2) {
        static const char *const metadata[] = {"UNIQUEID", "COMMENTS", "LINKS", "AUTHOR", "CDATE", "MDATE"};
        // Each name gives its own command, the first being "SET_GET_MCAT_UNIQUEID_METADATA Y".
        for (const char *name : metadata)
            if (sprintf_command_dorlin_client(client, "SET_GET_MCAT_%s_METADATA Y\n", name) == 0)
                return -1;
        if (sprintf_command_dorlin_client(client, "SET_MCAT_LONGEST_MATCH %s\n",
                                          yes_no(query->mcat_longest_match == 1)) == 0)
            return -1;
    }
    if (minor >= 3) {
        // A type of 0 sends no command, which leaves the choice to the server; the cutoff flag
        // below goes out whether it is Y or N.
        if (query->mcat_relevancy_type != 0 &&
            sprintf_command_dorlin_client(client, "SET_MCAT_RELEVANCY_TYPE %d\n",
                                          static_cast<int>(query->mcat_relevancy_type)) == 0)
            return -1;
        if (sprintf_command_dorlin_client(client, "SET_USE_MCAT_RELEVANCY_CUTOFF %s\n",
                                          yes_no(query->mcat_use_relevancy_cutoff > 0)) == 0)
            return -1;
    }
    if (minor >= 4) {
        if (sprintf_command_dorlin_client(client, "SET_GET_MCAT_RULESTATUS_METADATA Y\n") == 0)
            return -1;
        char number[64];
        // A cutoff of 0 or below sends nothing. The text is built in the local buffer, which has
        // to last only until the command is formatted.
        if (query->mcat_default_relevancy_cutoff > 0 &&
            sprintf_command_dorlin_client(
                client, "SET_MCAT_DEFAULT_RELEVANCY_CUTOFF %s\n",
                format_fixed_dorlin_client(query->mcat_default_relevancy_cutoff, number, sizeof number)) == 0)
            return -1;
    }
    if (minor >= 5 && sprintf_command_dorlin_client(client, "SET_SKIP_QUALIFIER_MATCH_POSITIONS %s\n",
                                                    yes_no(query->mcat_skip_qualifier_match_positions != 0)) == 0)
        return -1;
    return 0;
}

// One category of the one-line form (major 3, minor 0 to 13), from the line in hand.
int parse_one_line_category(dorlin_client *client, const dorlin_client_result *result,
                            dorlin_matching_category *category)
{
    // The text is borrowed from the client's line buffer and every offset in parts counts from its
    // start, so nothing may be read from the connection until the positions are parsed.
    const d_string *line = client->line;
    const char *text = get_buff_d_string(line);
    const uint64_t length = last_c_d_string(line);
    dorlin_category_line parts;
    if (split_category_line_dorlin_reply(text, length, category_groups_dorlin_reply(client->minor_version),
                                         &parts) != 0)
        return -1;
    // From minor 3 the relevancy group also holds the count.
    if (scan_relevancy_dorlin_reply(text + parts.groups[0].start, client->minor_version >= 3, &category->relevancy,
                                    &category->count) != 0)
        return -1;
    // The name is a slice inside the line with no terminator of its own, hence a copy by length.
    if (memcpy_d_string(category->name, text + parts.name.start, parts.name.length) == 0)
        return -1;
    // Group 0 was the relevancy, so metadata shifts down by one: with 3 groups, groups 1 and 2
    // fill values 0 and 1, and this loop leaves the later values untouched.
    for (uint32_t k = 1; k < parts.nb_groups; k++)
        if (memcpy_d_string(category->values[k - 1], text + parts.groups[k].start, parts.groups[k].length) == 0)
            return -1;
    // The length passed is that of the document copy held by the result, so the result must be
    // prepared before an exchange runs.
    return parse_match_positions_dorlin_reply(text + parts.positions.start, parts.positions.length,
                                              last_c_d_string(result->document), category);
}

// One category of the multi-line form (3.14 and later): name (in hand), relevancy and
// count, eight raw metadata lines that may be empty, one line of positions.
int parse_multi_line_category(dorlin_client *client, const dorlin_client_result *result,
                              dorlin_matching_category *category)
{
    // The name has to be copied before the next read, which reuses the same line buffer.
    if (strcpy_d_string(category->name, get_buff_d_string(client->line)) == 0)
        return -1;
    if (read_line_dorlin_client(client) == 0 ||
        scan_relevancy_dorlin_reply(get_buff_d_string(client->line), true, &category->relevancy, &category->count) != 0)
        return -1;
    // The raw reader matters here: the other one skips empty lines, so an empty value would take
    // the text of the next line, and the positions line would end up as metadata.
    for (d_string *value : category->values)
        if (read_raw_line_dorlin_client(client) == 0 ||
            memcpy_d_string(value, get_buff_d_string(client->line), last_c_d_string(client->line)) == 0)
            return -1;
    // Back to the blank-skipping reader: the positions line is expected to hold text, as an empty
    // one would be passed over.
    if (read_line_dorlin_client(client) == 0)
        return -1;
    return parse_match_positions_dorlin_reply(get_buff_d_string(client->line), last_c_d_string(client->line),
                                              last_c_d_string(result->document), category);
}

// Reads and keeps the announced categories; -1 at the first that fails (those appended stay).
int receive_categories(dorlin_client *client, dorlin_client_result *result, dorlin_mcat_project *project,
                       uint32_t count)
{
    // One form holds for the whole reply: 3.13 gives one line per category, while 3.14 and also
    // 4.0 give eleven lines (name, relevancy, eight values, positions).
    const bool multi_line = version_at_least_dorlin_client(client, 3, 14) != 0;
    for (uint32_t i = 0; i < count; i++) {
        // The first line of a category is read here for both forms; the parsers start from it in
        // client->line.
        if (read_line_dorlin_client(client) == 0)
            return -1;
        dorlin_matching_category *category = acquire_matching_category_dorlin_client_result(result);
        if (category == nullptr)
            return -1;
        const int parsed = multi_line ? parse_multi_line_category(client, result, category)
                                      : parse_one_line_category(client, result, category);
        // Until the append succeeds the category belongs to this loop and must be released on
        // failure. After it the project holds the category, so the later failure return must not
        // release it.
        if (parsed != 0 || append_matching_category_dorlin_client_result(project, category) != 0) {
            release_matching_category_dorlin_client_result(result, category);
            return -1;
        }
        const char *values[DORLIN_NB_METADATA];
        for (uint32_t k = 0; k < DORLIN_NB_METADATA; k++)
            values[k] = get_buff_d_string(category->values[k]);
        if (set_category_entry_dorlin_mcat_project(project, i, get_buff_d_string(category->name), values) != 0)
            return -1;
    }
    return 0;
}

}  // namespace

int categorize_dorlin_client(dorlin_client *client, dorlin_client_result *result)
{
    if (client == nullptr || result == nullptr)
        return -1;
    // Looked up before the command goes out, so without a current project nothing is sent and the
    // connection is left as it was.
    dorlin_mcat_project *project = current_mcat_project_dorlin_client_result(result);
    if (project == nullptr)
        return -1;
    uint32_t count = 0;
    // The tests run left to right and stop at the first failure. By then part of the reply may be
    // unread, so the connection is closed even when it is meant to be kept.
    if (sprintf_command_dorlin_client(client, "CATEGORIZE\n") == 0 || read_line_dorlin_client(client) == 0 ||
        scan_count_dorlin_reply(get_buff_d_string(client->line), "NB_CATEGORIES:", &count) != 0 ||
        // Servers before major 3 answer in a form this client does not read: their reply is
        // refused as a whole, so even one of no category is no success.
        client->major_version < 3 || receive_categories(client, result, project, count) != 0)
        return fail_dorlin_client(client);
    // This query uses the same stream, so it can come only after the last category line has been
    // read.
    if (check_server_error_dorlin_client(client) != 0)
        return fail_dorlin_client(client);
    return 0;
}

int transmit_categorize_query_receive_result_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                           dorlin_client_result *result)
{
    if (client == nullptr || query == nullptr || result == nullptr)
        return -1;
    // Refusals that need nothing from the server come before anything is sent.
    const char *format = document_format_dorlin_client(query);
    if (format == nullptr || check_projects_listed_dorlin_client(result, query->mcat_projects, DORLIN_PREPARE_MCAT) != 0)
        return -1;
    // Only major 3 gets the option commands. An older server still receives the document and is
    // refused later, when its count line has been read.
    if (sprintf_command_dorlin_client(client, "FEEDBACK N\n") == 0 ||
        (client->major_version == 3 && send_options(client, query) != 0) ||
        send_document_dorlin_client(client, get_document_text_dorlin_client_query(query),
                                    document_length_dorlin_client(query)) == 0 ||
        sprintf_command_dorlin_client(client, "SET_DOCUMENT_FORMAT %s\n", format) == 0 ||
        sprintf_command_dorlin_client(client, "SET_GET_MATCH_POSITIONS %s\n",
                                      yes_no(query->retrieve_match_positions != 0)) == 0)
        return fail_dorlin_client(client);
    // The options and the document are sent once; each project named after that costs only a
    // selection and a CATEGORIZE.
    const uint32_t named = get_nb_strings_d_strings(query->mcat_projects);
    // With no project named, one exchange runs for the result's current project and no selection
    // is sent.
    if (named == 0)
        return categorize_dorlin_client(client, result);
    for (uint32_t i = 0; i < named; i++) {
        // The selection is made on both sides: the result's current project decides where
        // categories are stored, and the server counts from 1, so index 0 is sent as 1.
        if (set_current_mcat_project_dorlin_client_result(result,
                                                          get_at_d_strings(nullptr, query->mcat_projects, i)) != 0 ||
            sprintf_command_dorlin_client(client, "SET_MCAT_PROJECT %u\n",
                                          get_current_mcat_index_dorlin_client_result(result) + 1) == 0)
            return fail_dorlin_client(client);
        // A failed exchange has already closed the connection; categories received for earlier
        // projects stay in the result.
        if (categorize_dorlin_client(client, result) != 0)
            return -1;
    }
    return 0;
}

int categorize_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                   dorlin_client_result *result)
{
    return run_document_query_dorlin_client(client, query, result, DORLIN_PREPARE_MCAT,
                                            transmit_categorize_query_receive_result_dorlin_client);
}

int categorize_and_extract_concept_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                       dorlin_client_result *result)
{
    // A failed open has closed its own connection, so a plain -1 is enough.
    if (client == nullptr || query == nullptr || result == nullptr ||
        soft_open_socket_connection_dorlin_client(client) != 0)
        return -1;
    if (prepare_result_dorlin_client(client, query, result, DORLIN_PREPARE_MCAT | DORLIN_PREPARE_CONCEPTS) != 0)
        return fail_dorlin_client(client);
    // The project lists fetched from the server decide which halves run, not the query. With both
    // lists empty only the final error query remains, and the operation can still succeed.
    const bool categorize = get_nb_strings_d_strings(client->mcat_projects) > 0;
    const bool concepts = get_nb_strings_d_strings(client->concepts_projects) > 0;
    // The concept half's refusals are known before the categorisation is sent.
    if (concepts && check_concept_query_dorlin_client(query, result) != 0) {
        // No exchange has begun, so the stream is in step and a kept connection can stay open. The
        // call gives 0, hence the separate -1.
        close_unless_kept_dorlin_client(client);
        return -1;
    }
    // Concepts are requested only after the categorisation succeeded or was not needed.
    if ((categorize && transmit_categorize_query_receive_result_dorlin_client(client, query, result) != 0) ||
        (concepts && transmit_concept_query_receive_result_dorlin_client(client, query, result) != 0)) {
        // A failure in mid-exchange has closed the connection already; this covers refusals made
        // before anything was sent, which leave it open.
        close_unless_kept_dorlin_client(client);
        return -1;
    }
    if (check_server_error_dorlin_client(client) != 0)
        return fail_dorlin_client(client);
    // Gives 0, which is also the result of the whole operation.
    return close_unless_kept_dorlin_client(client);
}
