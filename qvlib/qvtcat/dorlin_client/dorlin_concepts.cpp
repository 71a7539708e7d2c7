// Concept extraction exchange of the categories and concepts server client (see the header).
#include "qvtcat/dorlin_client/dorlin_concepts.h"

#include <cstring>
#include <string>

#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_exchange.h"
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"

namespace {

const char *yes_no(bool yes)
{
    // The command lines carry booleans as the letters Y and N, so callers first reduce their own
    // value to a bool, with != 0 for most settings.
    return yes ? "Y" : "N";
}

// Whether any value of the query that goes into a concept command holds a CR or an LF.
bool has_line_break(const dorlin_client_query *query)
{
    // Each command is one line ended by \n, so a break inside a value would split it into two
    // commands. A query with such a value is refused before anything is sent.
    for (uint32_t i = 0; i < get_number_of_activated_concepts_dorlin_client_query(query); i++)
        if (has_line_break_dorlin_client(get_activated_concept_dorlin_client_query(query, i)) != 0)
            return true;
    for (uint32_t i = 0; i < get_number_of_activated_subtrees_dorlin_client_query(query); i++)
        if (has_line_break_dorlin_client(get_activated_subtree_dorlin_client_query(query, i)) != 0)
            return true;
    for (uint32_t i = 0; i < get_number_of_concept_fields_dorlin_client_query(query); i++)
        if (has_line_break_dorlin_client(get_concept_field_dorlin_client_query(query, i)) != 0)
            return true;
    // Inline concepts and their values are checked even when the inline metadata setting is off
    // and send_xml_fields would skip them.
    for (uint32_t i = 0; i < get_number_of_inline_concepts_dorlin_client_query(query); i++) {
        if (has_line_break_dorlin_client(get_inline_concept_dorlin_client_query(query, i)) != 0)
            return true;
        for (uint32_t j = 0; j < get_number_of_inline_values_dorlin_client_query(query, i); j++)
            if (has_line_break_dorlin_client(get_inline_value_dorlin_client_query(query, i, j)) != 0)
                return true;
    }
    return has_line_break_dorlin_client(get_doc_name_dorlin_client_query(query)) != 0;
}

// The activation lines: one per slot, in slot order.
int send_activations(dorlin_client *client, const char *command, uint32_t count,
                     const char *(*name)(const dorlin_client_query *, uint32_t),
                     int32_t (*value)(const dorlin_client_query *, uint32_t), const dorlin_client_query *query)
{
    // The accessors come in as function pointers so that concepts and subtrees share this loop.
    // With command SET_CONCEPT_ACTIVE, a slot named sales with value 1 goes out as
    // "SET_CONCEPT_ACTIVE sales Y". A count of 0 sends nothing and succeeds. Note the two
    // conventions: the send call reports failure as 0, this function as -1.
    for (uint32_t i = 0; i < count; i++)
        if (sprintf_command_dorlin_client(client, "%s %s %s\n", command, name(query, i), yes_no(value(query, i) != 0)) ==
            0)
            return -1;
    return 0;
}

// The field and inline metadata lines of an XML document.
int send_xml_fields(dorlin_client *client, const dorlin_client_query *query)
{
    const uint32_t fields = get_number_of_concept_fields_dorlin_client_query(query);
    // The field names share one comma-separated line: title and body give "SET_CONCEPTS_FIELD
    // title,body". With no fields the command is left out rather than sent with an empty list.
    if (fields > 0) {
        std::string line;
        for (uint32_t i = 0; i < fields; i++) {
            if (i > 0)
                line += ',';
            line += get_concept_field_dorlin_client_query(query, i);
        }
        if (sprintf_command_dorlin_client(client, "SET_CONCEPTS_FIELD %s\n", line.c_str()) == 0)
            return -1;
    }
    // Inline lines go out only when the setting was made on the query; otherwise the fields alone
    // count as success.
    if (get_insert_meta_inline_set_dorlin_client_query(query) == 0)
        return 0;
    // One line per inline concept, its values joined by commas after a colon: concept c with
    // values x and y gives "SET_CONCEPTS_INLINE_FIELD c:x,y". A concept without values still gets
    // its line, ending at the colon.
    for (uint32_t i = 0; i < get_number_of_inline_concepts_dorlin_client_query(query); i++) {
        std::string values;
        for (uint32_t j = 0; j < get_number_of_inline_values_dorlin_client_query(query, i); j++) {
            if (j > 0)
                values += ',';
            values += get_inline_value_dorlin_client_query(query, i, j);
        }
        if (sprintf_command_dorlin_client(client, "SET_CONCEPTS_INLINE_FIELD %s:%s\n",
                                          get_inline_concept_dorlin_client_query(query, i), values.c_str()) == 0)
            return -1;
    }
    return 0;
}

// Reads the next line, which must begin with prefix; the value after it is returned
// (borrowed from the line buffer), null otherwise.
const char *read_prefixed(dorlin_client *client, const char *prefix)
{
    // A failed read and a line with another prefix both give null, so callers treat them alike.
    // The result points into client->line and must be copied or scanned before the next read. A
    // line that is just the prefix gives an empty string, not null.
    if (read_line_dorlin_client(client) == 0)
        return nullptr;
    const char *line = get_buff_d_string(client->line);
    const size_t length = strlen(prefix);
    return strncmp(line, prefix, length) == 0 ? line + length : nullptr;
}

// The relevancy line as "\tRELEVANCY: %f" scans it: white space, the word, a number.
int scan_relevancy_line(const char *line, float *relevancy)
{
    // The cast keeps bytes above 127 from being passed as negative numbers where char is signed.
    while (c_is_space(static_cast<unsigned char>(*line)))
        line++;
    static constexpr char word[] = "RELEVANCY:";
    if (strncmp(line, word, sizeof word - 1) != 0)
        return -1;
    // sizeof counts the closing NUL, hence the - 1. For "\tRELEVANCY: 0.85" the tab is skipped,
    // ten characters are matched and " 0.85" goes to the number scanner.
    return scan_relevancy_dorlin_reply(line + sizeof word - 1, false, relevancy, nullptr);
}

// One concept's lines after its "RESULT: " line, into concept.
int receive_concept(dorlin_client *client, const dorlin_client_result *result, dorlin_concepts_project *project,
                    uint32_t index, dorlin_matching_concept *found)
{
    const char *value = nullptr;
    // The order of the || operands is the order in which the lines must arrive, and the first one
    // missing or out of place ends the parse. Type and info are copied at once because the next
    // read reuses the line buffer. On any -1 the caller still owns found and has to release it.
    if ((value = read_prefixed(client, "\tTYPE: ")) == nullptr || strcpy_d_string(found->type, value) == 0 ||
        (value = read_prefixed(client, "\tINFO: ")) == nullptr || strcpy_d_string(found->info, value) == 0 ||
        (value = read_prefixed(client, "\tSTART_POS: ")) == nullptr)
        return -1;
    const int64_t start = scan_position_dorlin_reply(value);
    if ((value = read_prefixed(client, "\tEND_POS: ")) == nullptr)
        return -1;
    const int64_t end = scan_position_dorlin_reply(value);
    // Servers before 3.3 are not expected to send a relevancy line. Reading one anyway would
    // consume the line that follows, so found->relevancy is then left as it was.
    if (version_at_least_dorlin_client(client, 3, 3) != 0 &&
        (read_line_dorlin_client(client) == 0 ||
         scan_relevancy_line(get_buff_d_string(client->line), &found->relevancy) != 0))
        return -1;
    // The newer form has to be tested first, since a 3.14 server also passes the 3.10 test. From
    // 3.14 each metadata value has a raw line of its own; from 3.10 up to 3.13 all values share
    // one line; before 3.10 no metadata line is read.
    if (version_at_least_dorlin_client(client, 3, 14) != 0) {
        for (d_string *one : found->values)
            if (read_raw_line_dorlin_client(client) == 0 ||
                memcpy_d_string(one, get_buff_d_string(client->line), last_c_d_string(client->line)) == 0)
                return -1;
    } else if (version_at_least_dorlin_client(client, 3, 10) != 0) {
        if (read_line_dorlin_client(client) == 0)
            return -1;
        const char *line = get_buff_d_string(client->line);
        dorlin_text_span spans[DORLIN_CONCEPT_METADATA_GROUPS];
        // The spans are offsets into line, so nothing may be read from the server until the loop
        // below has copied every value out.
        split_concept_metadata_line_dorlin_reply(line, last_c_d_string(client->line), spans);
        const char *values[DORLIN_NB_METADATA];
        for (uint32_t k = 0; k < DORLIN_NB_METADATA; k++) {
            if (memcpy_d_string(found->values[k], line + spans[k].start, spans[k].length) == 0)
                return -1;
            values[k] = get_buff_d_string(found->values[k]);
        }
        // The index is the position of the concept in this reply, counted from 0. The values
        // passed are borrowed from found.
        if (set_concept_entry_dorlin_concepts_project(project, index, get_buff_d_string(found->type), values) != 0)
            return -1;
    }
    // The whole line must equal END. This also shows that the version branches above consumed the
    // right number of lines.
    if (read_line_dorlin_client(client) == 0 || strcmp(get_buff_d_string(client->line), "END") != 0)
        return -1;
    // The server's positions are checked before they index the document.
    const uint64_t document_length = last_c_d_string(result->document);
    // The end position must also fit in 32 bits, because both positions are narrowed when stored
    // in found.
    if (!positions_inside_dorlin_reply(start, end, document_length) || end > UINT32_MAX)
        return -1;
    found->start = static_cast<uint32_t>(start);
    found->end = static_cast<uint32_t>(end);
    // The phrase is cut from the result's own copy of the document, not taken from the reply. Both
    // positions are inclusive, hence the + 1: start 4 and end 8 copy 5 bytes.
    return memcpy_d_string(found->phrase, get_buff_d_string(result->document) + start,
                           static_cast<uint64_t>(end - start + 1)) == 0
               ? -1
               : 0;
}

}  // namespace

int check_concept_query_dorlin_client(const dorlin_client_query *query, const dorlin_client_result *result)
{
    // The null tests come first because the later ones read through both pointers. No client is
    // needed, so a query can be checked without a connection.
    if (query == nullptr || result == nullptr || document_format_dorlin_client(query) == nullptr ||
        check_projects_listed_dorlin_client(result, query->concepts_projects, DORLIN_PREPARE_CONCEPTS) != 0 ||
        has_line_break(query))
        return -1;
    return 0;
}

int concept_extraction_dorlin_client(dorlin_client *client, dorlin_client_result *result)
{
    if (client == nullptr || result == nullptr)
        return -1;
    // Results go to whichever project is current in result, so the caller selects it beforehand.
    // Up to here nothing has been sent, and failures return a plain -1; later ones go through
    // fail_dorlin_client.
    dorlin_concepts_project *project = current_concepts_project_dorlin_client_result(result);
    if (project == nullptr)
        return -1;
    uint32_t count = 0;
    if (sprintf_command_dorlin_client(client, "EXTRACT_CONCEPTS\n") == 0 || read_line_dorlin_client(client) == 0 ||
        scan_count_dorlin_reply(get_buff_d_string(client->line), "NB_RESULTS:", &count) != 0)
        return fail_dorlin_client(client);
    // A count of 0 skips the loop and goes straight to the server error check. The text after
    // "RESULT: " is not used, only the presence of the prefix.
    for (uint32_t i = 0; i < count; i++) {
        if (read_prefixed(client, "RESULT: ") == nullptr)
            return fail_dorlin_client(client);
        dorlin_matching_concept *found = acquire_matching_concept_dorlin_client_result(result);
        if (found == nullptr)
            return fail_dorlin_client(client);
        // Once appended, the concept is the project's. If parsing or appending fails it is still
        // held here and must be released. Concepts appended earlier in the loop are not taken
        // back.
        if (receive_concept(client, result, project, i, found) != 0 ||
            append_matching_concept_dorlin_client_result(project, found) != 0) {
            release_matching_concept_dorlin_client_result(result, found);
            return fail_dorlin_client(client);
        }
    }
    if (check_server_error_dorlin_client(client) != 0)
        return fail_dorlin_client(client);
    return 0;
}

int transmit_concept_query_receive_result_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                        dorlin_client_result *result)
{
    if (client == nullptr || check_concept_query_dorlin_client(query, result) != 0)
        return -1;   // nothing sent
    const char *format = document_format_dorlin_client(query);
    char number[64];
    // The chain sends its commands in operand order and stops at the first failure. Settings with
    // a "set" flag produce a line only if the query set them, and the XML field lines go out only
    // when the document format value is 0.
    if (sprintf_command_dorlin_client(client, "FEEDBACK N\n") == 0 ||
        (get_all_concepts_activated_set_dorlin_client_query(query) != 0 &&
         sprintf_command_dorlin_client(client, "SET_CONCEPTS_ALL_ACTIVATED %s\n",
                                       yes_no(get_all_concepts_activated_dorlin_client_query(query) != 0)) == 0) ||
        send_activations(client, "SET_CONCEPT_ACTIVE", get_number_of_activated_concepts_dorlin_client_query(query),
                         get_activated_concept_dorlin_client_query, get_activated_concept_value_dorlin_client_query,
                         query) != 0 ||
        send_activations(client, "SET_CONCEPT_SUBTREE_ACTIVE",
                         get_number_of_activated_subtrees_dorlin_client_query(query),
                         get_activated_subtree_dorlin_client_query, get_activated_subtree_value_dorlin_client_query,
                         query) != 0 ||
        (get_match_type_set_dorlin_client_query(query) != 0 &&
         sprintf_command_dorlin_client(client, "SET_CONCEPTS_MATCH_TYPE %d\n",
                                       static_cast<int>(get_match_type_dorlin_client_query(query))) == 0) ||
        sprintf_command_dorlin_client(client, "SET_DOCUMENT_FORMAT %s\n", format) == 0 ||
        (get_document_format_dorlin_client_query(query) == 0 && send_xml_fields(client, query) != 0) ||
        sprintf_command_dorlin_client(client, "SET_DOCUMENT_ENCODING UTF-8\n") == 0)
        return fail_dorlin_client(client);
    // An unnamed document, null or empty, gets no name line.
    const char *doc_name = get_doc_name_dorlin_client_query(query);
    if ((doc_name != nullptr && doc_name[0] != '\0' &&
         sprintf_command_dorlin_client(client, "SET_DOCUMENT_NAME %s\n", doc_name) == 0) ||
        (query->concepts_relevancy_type != 0 &&
         sprintf_command_dorlin_client(client, "SET_CONCEPTS_RELEVANCY_TYPE %d\n",
                                       static_cast<int>(query->concepts_relevancy_type)) == 0))
        return fail_dorlin_client(client);
    // The cut-off lines go by the minor number alone (a 4.1 server gets none).
    if (client->major_version >= 3 && client->minor_version >= 3) {
        // Only the value 1 sends Y; any other sends N. The default cut-off needs minor version 4
        // and a value above 0, so a 3.3 server gets the first line but never the second.
        if (sprintf_command_dorlin_client(client, "SET_USE_CONCEPTS_RELEVANCY_CUTOFF %s\n",
                                          yes_no(query->concepts_use_relevancy_cutoff == 1)) == 0 ||
            (client->minor_version >= 4 && query->concepts_default_relevancy_cutoff > 0 &&
             sprintf_command_dorlin_client(
                 client, "SET_CONCEPT_DEFAULT_RELEVANCY_CUTOFF %s \n",
                 format_fixed_dorlin_client(query->concepts_default_relevancy_cutoff, number, sizeof number)) == 0))
            return fail_dorlin_client(client);
    }
    // The empty entry gives SET_GET_CONCEPTS_METADATA, and "_LINKS" gives
    // SET_GET_CONCEPTS_LINKS_METADATA. The version bound matches the one from which
    // receive_concept reads metadata, so the two must change together.
    if (version_at_least_dorlin_client(client, 3, 10) != 0) {
        static const char *const metadata[] = {"", "_UNIQUEID", "_COMMENTS", "_LINKS",
                                               "_AUTHOR", "_CDATE", "_MDATE", "_RULESTATUS"};
        for (const char *name : metadata)
            if (sprintf_command_dorlin_client(client, "SET_GET_CONCEPTS%s_METADATA Y\n", name) == 0)
                return fail_dorlin_client(client);
    }
    // The document is sent once, after the settings, and serves every extraction below.
    if (send_document_dorlin_client(client, get_document_text_dorlin_client_query(query),
                                    document_length_dorlin_client(query)) == 0)
        return fail_dorlin_client(client);
    const uint32_t named = get_nb_strings_d_strings(query->concepts_projects);
    // With no projects named, a single extraction runs for the project already current in result.
    if (named == 0)
        return concept_extraction_dorlin_client(client, result);
    for (uint32_t i = 0; i < named; i++) {
        // The project is made current before its command because both the number sent and
        // concept_extraction_dorlin_client depend on it. The index counts from 0 and the command
        // from 1, so index 2 sends "SET_CONCEPTS_PROJECT 3".
        if (set_current_concepts_project_dorlin_client_result(
                result, get_at_d_strings(nullptr, query->concepts_projects, i)) != 0 ||
            sprintf_command_dorlin_client(client, "SET_CONCEPTS_PROJECT %u\n",
                                          get_current_concepts_index_dorlin_client_result(result) + 1) == 0)
            return fail_dorlin_client(client);
        // Exchange failures were already passed to fail_dorlin_client inside the extraction, so
        // only -1 is handed on. Projects after the failing one are not tried.
        if (concept_extraction_dorlin_client(client, result) != 0)
            return -1;
    }
    return 0;
}

int concept_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query, dorlin_client_result *result)
{
    // The exchange above is handed over as a callback, with the same prepare constant that
    // check_concept_query_dorlin_client uses for its project check.
    return run_document_query_dorlin_client(client, query, result, DORLIN_PREPARE_CONCEPTS,
                                            transmit_concept_query_receive_result_dorlin_client);
}
