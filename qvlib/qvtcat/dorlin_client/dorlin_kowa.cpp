/*
 * Runs the fact exchange as a strict line-by-line dialogue. A query checks its own texts, opens
 * the connection, settles the reply form from the server version, fills the result with the
 * document and the client's projects, sends options and document, and then extracts project by
 * project. The readers below take lines in exactly the order the server writes them, and share the
 * client's one line buffer, so each value is copied before the next read. Helpers that read or
 * write a step give 1 for success, while read_records and the extraction functions give 0, as the
 * result's append functions do.
 */
#include "qvtcat/dorlin_client/dorlin_kowa.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"

namespace {

// A field of a pooled record: made on first use, overwritten after.
int store_field(d_string *&field, const char *text)
{
    // Pooled records come back with the strings of their last use, so the existing d_string is
    // overwritten and not replaced. Both ways give 1 for success.
    if (field == nullptr) {
        field = strdup_d_string(text);
        return field != nullptr ? 1 : 0;
    }
    return strcpy_d_string(field, text);
}

// A named line whose whole value goes into field.
int read_text_field(dorlin_client *client, const char *prefix, d_string *&field)
{
    const char *value = read_named_line_dorlin_client(client, prefix);
    return value != nullptr && store_field(field, value) == 1 ? 1 : 0;
}

int read_position(dorlin_client *client, const char *prefix, uint32_t *start, uint32_t *end)
{
    const char *value = read_named_line_dorlin_client(client, prefix);
    return value != nullptr && scan_position_pair_dorlin_reply(value, start, end) == 1 ? 1 : 0;
}

int read_positions(dorlin_client *client, uint32_t *char_start, uint32_t *char_end, uint32_t *word_start,
                   uint32_t *word_end)
{
    // The character line comes before the word line on the wire, and && keeps that order: the
    // second line is not read when the first is wrong.
    return read_position(client, "\tCHAR_POS: ", char_start, char_end) == 1 &&
                   read_position(client, "\tWORD_POS: ", word_start, word_end) == 1
               ? 1
               : 0;
}

int read_fact(dorlin_client *client, dorlin_matching_kowa *fact, uint32_t form)
{
    // The chain follows the order of the reply lines, so its terms cannot be rearranged. At the
    // first mismatch the rest of the fact is still unread, which is why the caller gives up the
    // connection and does not try the next fact. What follows "RESULT: " is not used.
    if (read_named_line_dorlin_client(client, "RESULT: ") == nullptr ||
        read_positions(client, &fact->char_start, &fact->char_end, &fact->word_start, &fact->word_end) != 1 ||
        read_text_field(client, "\tFACT: ", fact->type) != 1 || read_text_field(client, "\tMATCH: ", fact->match) != 1 ||
        read_text_field(client, "\tCONTEXT: ", fact->context) != 1)
        return 0;
    // Just the 3.15 form has this line. Asking for it in the 3.7 form would swallow the line that
    // precedes the argument count.
    if (form == DORLIN_KOWA_FORM_3_15 && read_text_field(client, "\tFULLPATH: ", fact->type_path) != 1)
        return 0;
    uint32_t nb_args = 0;
    if (read_line_dorlin_client(client) != 1 || read_count_line_dorlin_client(client, "NB_ARGS: ", &nb_args) != 1)
        return 0;   // the line before the count is the server's and is not examined
    for (uint32_t j = 0; j < nb_args; j++) {
        const char *type = read_named_line_dorlin_client(client, "\tARG_TYPE: ");
        if (type == nullptr)
            return 0;
        // The type lives in the line buffer, which the next read overwrites.
        d_string *held = strdup_d_string(type);
        // From here on held must be freed whether or not the argument text arrives, so the outcome
        // is kept in added and tested after the free.
        if (held == nullptr)
            return 0;
        const char *text = read_named_line_dorlin_client(client, "\tARG_STRING: ");
        const int added = text != nullptr && add_argument_dorlin_matching_kowa(fact, get_buff_d_string(held), text) == 0;
        free_d_string(held);
        if (!added)
            return 0;
    }
    // Set after the loop, so a fact whose arguments were cut short does not get the full count.
    fact->nb_args = nb_args;
    return 1;
}

int read_concept(dorlin_client *client, dorlin_matching_kowa *item, uint32_t form)
{
    if (read_named_line_dorlin_client(client, "CONCEPT ") == nullptr ||
        read_positions(client, &item->char_start, &item->char_end, &item->word_start, &item->word_end) != 1 ||
        read_text_field(client, "\tTYPE: ", item->type) != 1 ||
        read_text_field(client, "\tMATCH: ", item->match) != 1)
        return 0;
    // In the 3.7 form a concept ends with its match text; reading on would take the first line of
    // the next concept.
    if (form != DORLIN_KOWA_FORM_3_15)
        return 1;
    // The canonical block is optional and nothing announces it. The next line has to be read to
    // find out, and it cannot be put back, so the other branch examines the same line again as the
    // info line.
    const char *value = read_named_line_dorlin_client(client, "\tCANONICAL: ");
    if (value != nullptr) {
        if (store_field(item->canonical_label, value) != 1 ||
            read_positions(client, &item->canonical_char_start, &item->canonical_char_end,
                           &item->canonical_word_start, &item->canonical_word_end) != 1 ||
            read_text_field(client, "\tINFO: ", item->info) != 1)
            return 0;
    } else {
        // Without a canonical block the line just read is the info line.
        const char *line = line_dorlin_client(client);
        // 7 is the length of the prefix: a tab, the five characters "INFO:" and a blank. Both
        // numbers must follow any change of the prefix.
        if (strncmp(line, "\tINFO: ", 7) != 0 || store_field(item->info, line + 7) != 1)
            return 0;
    }
    return read_text_field(client, "\tFULLPATH: ", item->type_path);
}

// Reads count records of one kind into the project; the record in hand goes back to the
// pool on failure, earlier ones stay.
int read_records(dorlin_client *client, dorlin_client_result *result, dorlin_kowa_project *project, uint32_t form,
                 bool facts)
{
    uint32_t count = 0;
    if (read_count_line_dorlin_client(client, "NB_RESULTS: ", &count) != 1)
        return -1;
    // The count is the server's word, so records are taken one at a time and not reserved in
    // advance; an overstated count ends at the first line that does not fit.
    for (uint32_t i = 0; i < count; i++) {
        dorlin_matching_kowa *record = acquire_matching_kowa_dorlin_client_result(result);
        if (record == nullptr)
            return -1;
        const int read = facts ? read_fact(client, record, form) : read_concept(client, record, form);
        // Reading reports 1 and appending reports 0, hence the two comparisons. Once appended, the
        // record belongs to the project and must not be released here; until then this loop has to
        // hand it back.
        const int appended = read == 1 && (facts ? append_kowa_fact_dorlin_client_result(project, record)
                                                 : append_kowa_concept_dorlin_client_result(project, record)) == 0;
        if (!appended) {
            release_matching_kowa_dorlin_client_result(result, record);
            return -1;
        }
    }
    return 0;
}

int set_flag_command(dorlin_client *client, const char *name, int32_t flag)
{
    return sprintf_command_dorlin_client(client, "%s %s\n", name, flag != 0 ? "Y" : "N");
}

// Steps 4 to 13 of a query: options and document. 1 when all written.
int send_options(dorlin_client *client, const dorlin_client_query *query, const char *text, uint32_t length)
{
    // The document is sent last, after the options that apply to it. The first write that fails
    // stops the sequence, and the caller then closes the connection.
    if (sprintf_command_dorlin_client(client, "FEEDBACK N\n") != 1 ||
        sprintf_command_dorlin_client(client, "SET_DOCUMENT_FORMAT %s\n",
                                      query->document_format == 1 ? "text" : "xml") != 1 ||
        sprintf_command_dorlin_client(client, "SET_DOCUMENT_ENCODING UTF-8\n") != 1)
        return 0;
    const char *name = get_doc_name_dorlin_client_query(query);
    // An absent or empty name sends no command at all, so the server never gets the command word
    // with nothing behind it.
    if (name != nullptr && name[0] != '\0' && sprintf_command_dorlin_client(client, "SET_DOCUMENT_NAME %s\n", name) != 1)
        return 0;
    if (sprintf_command_dorlin_client(client, "SET_KOWA_WORD_CONCORDANCE %d\n", query->kowa_word_concordance) != 1 ||
        sprintf_command_dorlin_client(client, "SET_KOWA_CHAR_CONCORDANCE %d\n", query->kowa_char_concordance) != 1 ||
        sprintf_command_dorlin_client(client, "SET_KOWA_MATCH_TYPE %d\n", static_cast<int>(query->kowa_match_type)) != 1 ||
        sprintf_command_dorlin_client(client, "SET_KOWA_LONGEST_MATCH_TYPE %d\n", query->kowa_longest_match != 0 ? 1 : 0) != 1 ||
        set_flag_command(client, "SET_KOWA_REMOVE_DUPLICATE_PREDICATES", query->kowa_remove_duplicates) != 1 ||
        set_flag_command(client, "SET_KOWA_WITH_CONCORDANCE", query->kowa_with_concordance) != 1)
        return 0;
    // Servers from 3.7 up to 3.14 are not sent this option, whatever the query asks for.
    if (version_at_least_dorlin_client(client, 3, 15) == 1 &&
        set_flag_command(client, "SET_KOWA_OUTPUT_CANONICAL_LABEL", query->kowa_output_canonical_label) != 1)
        return 0;
    return send_document_dorlin_client(client, text, length);
}

}  // namespace

int kowa_extraction_with_form_dorlin_client(dorlin_client *client, dorlin_client_result *result, uint32_t form)
{
    if (client == nullptr || result == nullptr)
        return -1;
    dorlin_kowa_project *project = current_kowa_project_dorlin_client_result(result);
    // The server answers one command with two counted lists, facts and then concepts, so the two
    // calls cannot change places. The error query comes after both, when the stream stands at the
    // end of the reply.
    if (project == nullptr || sprintf_command_dorlin_client(client, "EXTRACT_KOWA_FACTS\n") != 1 ||
        read_records(client, result, project, form, true) != 0 || read_records(client, result, project, form, false) != 0 ||
        check_server_error_dorlin_client(client) != 0)
        return fail_dorlin_client(client);
    return 0;
}

int kowa_extraction_dorlin_client(dorlin_client *client, dorlin_client_result *result)
{
    return kowa_extraction_with_form_dorlin_client(client, result, DORLIN_KOWA_FORM_3_15);
}

int kowa_extraction_dorlin_client_old(dorlin_client *client, dorlin_client_result *result)
{
    return kowa_extraction_with_form_dorlin_client(client, result, DORLIN_KOWA_FORM_3_7);
}

int kowa_query_dorlin_client(dorlin_client *client, const dorlin_client_query *query, dorlin_client_result *result)
{
    if (client == nullptr || query == nullptr || result == nullptr)
        return -1;
    // Caller texts are checked before the connection is touched, so a refused value sends
    // nothing at all.
    const char *doc_name = get_doc_name_dorlin_client_query(query);
    // The name is the one caller text that goes into a command line; the other options are
    // numbers, flags or fixed words. Refusing other formats here also means that send_options may
    // take any value but 1 as "xml".
    if (has_line_break_dorlin_client(doc_name) == 1 ||
        (query->document_format != 0 && query->document_format != 1))
        return -1;
    if (soft_open_socket_connection_dorlin_client(client) != 0)
        return -1;
    // Refused before the result is cleared and before an option is sent, so the caller keeps the
    // earlier result and a kept connection can serve the next query.
    if (version_at_least_dorlin_client(client, 3, 7) != 1) {
        qv_diag(QV_DIAG_ERROR,
                "kowa_query_dorlin_client(): this method is only supported from protocol version 3.7 of Dorlin Server\n");
        close_unless_kept_dorlin_client(client);
        return -1;
    }
    // Chosen once and used for each project of the query: version 3.9 gives the 3.7 form, 3.15 and
    // later the 3.15 form.
    const uint32_t form = version_at_least_dorlin_client(client, 3, 15) == 1 ? DORLIN_KOWA_FORM_3_15 : DORLIN_KOWA_FORM_3_7;
    if (clear_dorlin_client_result(result) != 0)
        return fail_dorlin_client(client);
    const char *text = get_document_text_dorlin_client_query(query);
    const uint64_t stored = get_document_length_dorlin_client_query(query);
    // The document goes up to its first NUL; positions refer to what was sent.
    const uint64_t length = text != nullptr ? strnlen(text, stored) : 0;
    // The length test stands before the cast to 32 bits in the send_options call; without it a
    // longer document would be announced with a wrapped length.
    if (length > UINT32_MAX || set_document_text_dorlin_client_result(result, text != nullptr ? text : "", length) != 0)
        return fail_dorlin_client(client);
    // All projects of the client are added, not just those the query names, because the position
    // in this list is what gives a project its number on the wire.
    for (uint32_t i = 0; i < get_number_of_kowa_projects_dorlin_client(client); i++)
        if (add_kowa_project_dorlin_client_result(result, get_kowa_project_dorlin_client(client, i)) == nullptr)
            return fail_dorlin_client(client);
    if (send_options(client, query, text != nullptr ? text : "", static_cast<uint32_t>(length)) != 1)
        return fail_dorlin_client(client);
    const uint32_t nb_named = get_number_of_kowa_projects_dorlin_client_query(query);
    for (uint32_t i = 0; i < nb_named; i++) {
        // A name that is not among the client's projects ends the query, even when earlier
        // projects were read without trouble.
        if (set_current_kowa_project_dorlin_client_result(result, get_kowa_project_dorlin_client_query(query, i)) != 0)
            return fail_dorlin_client(client);
        const uint32_t index = get_current_kowa_index_dorlin_client_result(result);
        // The index counts from 0 and the server from 1: the client's second project has index 1
        // and is sent as "SET_KOWA_PROJECT 2". The project has to be chosen on both sides, in the
        // result for storing and on the server for extracting.
        if (sprintf_command_dorlin_client(client, "SET_KOWA_PROJECT %u\n", index + 1) != 1 ||
            kowa_extraction_with_form_dorlin_client(client, result, form) != 0)
            return fail_dorlin_client(client);
    }
    // With no names no SET_KOWA_PROJECT is sent, and the result's current project is used as it
    // stands after the records were added.
    if (nb_named == 0 && kowa_extraction_with_form_dorlin_client(client, result, form) != 0)
        return fail_dorlin_client(client);
    return close_unless_kept_dorlin_client(client);
}
