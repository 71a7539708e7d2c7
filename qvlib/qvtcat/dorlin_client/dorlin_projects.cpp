/*
 * Holds three kinds of exchange: listing the categories or concepts of projects, asking the server
 * to reload its projects, and uploading one project file. The four public listings share one frame
 * that opens the connection, rebuilds the result's project records, switches metadata on and runs
 * listing_dorlin_client for each named project. The number of bracketed groups expected on a
 * listed line is worked out from the server's minor version and must agree with the metadata that
 * was asked for. The upload is a dialogue in three rounds, each of which waits for "OK" before the
 * next is sent.
 */
#include "qvtcat/dorlin_client/dorlin_projects.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"

namespace {

// Six switches in one write. Together with SET_GET_MCAT_METADATA they make the 7 groups that
// listed_groups_dorlin_client expects for minor versions 2 and 3.
constexpr char kMcatMetadataDetails[] =
    "SET_GET_MCAT_UNIQUEID_METADATA Y\nSET_GET_MCAT_COMMENTS_METADATA Y\nSET_GET_MCAT_LINKS_METADATA Y\n"
    "SET_GET_MCAT_AUTHOR_METADATA Y\nSET_GET_MCAT_CDATE_METADATA Y\nSET_GET_MCAT_MDATE_METADATA Y\n";
// Needs no version steps like those for categories: list_projects has already refused servers
// below 3.10 when this is sent.
constexpr char kConceptsMetadata[] =
    "SET_GET_CONCEPTS_METADATA Y\nSET_GET_CONCEPTS_UNIQUEID_METADATA Y\nSET_GET_CONCEPTS_COMMENTS_METADATA Y\n"
    "SET_GET_CONCEPTS_LINKS_METADATA Y\nSET_GET_CONCEPTS_AUTHOR_METADATA Y\nSET_GET_CONCEPTS_CDATE_METADATA Y\n"
    "SET_GET_CONCEPTS_MDATE_METADATA Y\nSET_GET_CONCEPTS_RULESTATUS_METADATA Y\n";
// The size test is strict, so the largest file has 2147483647 bytes, which is the largest 32-bit
// int.
constexpr int64_t kMaxUploadBytes = INT64_C(1) << 31;   // the size goes on the wire as an int

bool is_category_listing(uint32_t listing)
{
    return listing == DORLIN_LIST_CATEGORIES || listing == DORLIN_LIST_CATEGORIES_WITH_METADATA;
}

bool has_metadata(uint32_t listing)
{
    return listing == DORLIN_LIST_CATEGORIES_WITH_METADATA || listing == DORLIN_LIST_CONCEPTS_WITH_METADATA;
}

int write_text(dorlin_client *client, const char *text)
{
    // Writes the text as it is, without the command formatter and without its terminating NUL.
    return write_bytes_dorlin_client(client, text, strlen(text), client->read_timeout);
}

// The metadata commands of a listing (step 5 of the frame).
int ask_metadata(dorlin_client *client, uint32_t listing)
{
    if (listing == DORLIN_LIST_CONCEPTS_WITH_METADATA)
        return write_text(client, kConceptsMetadata);
    // A plain listing has nothing to switch on, and that counts as success. So does another major
    // version: its metadata listing is turned down later, at the first listed item.
    if (listing != DORLIN_LIST_CATEGORIES_WITH_METADATA || client->major_version != 3)
        return 1;
    const int32_t minor = client->minor_version;
    // The steps add up: minor 1 sends the first, 2 and 3 the first two, 4 and later all three.
    // listed_groups_dorlin_client uses the same limits, so a change here needs the same change
    // there, or lines will be split into the wrong number of groups.
    if (minor >= 1 && write_text(client, "SET_GET_MCAT_METADATA Y\n") != 1)
        return 0;
    if (minor >= 2 && write_text(client, kMcatMetadataDetails) != 1)
        return 0;
    if (minor >= 4 && write_text(client, "SET_GET_MCAT_RULESTATUS_METADATA Y\n") != 1)
        return 0;
    return 1;
}

void set_message(d_string *message, const char *text)
{
    // Callers that do not want the text may pass null.
    if (message != nullptr)
        strcpy_d_string(message, text);
}

// Reads lines until "OK": 1; "ERROR" or a failed read: 0. Other lines are skipped, up to
// DORLIN_MAX_LINE bytes of them: a server that talks on without end must not hold the
// caller, as a silent one cannot.
int read_until_ok(dorlin_client *client)
{
    uint64_t skipped = 0;
    // The whole line must equal "OK" or "ERROR"; a feedback line that merely begins with one of
    // them is skipped. The line that ended the wait stays in the line buffer, where the upload
    // picks it up.
    while (read_line_dorlin_client(client) == 1) {
        const char *line = line_dorlin_client(client);
        if (strcmp(line, "OK") == 0)
            return 1;
        if (strcmp(line, "ERROR") == 0)
            return 0;
        skipped += strlen(line) + 1;   // with its line end
        if (skipped > DORLIN_MAX_LINE)
            return 0;
    }
    return 0;
}

// After a refused upload step: the server's one error line, or the client's own text.
void fetch_upload_error(dorlin_client *client, const char *fallback, d_string *message)
{
    // The refusal itself carries no reason, so it is asked for separately. When that fails too,
    // the fallback tells the caller at least which round was refused.
    if (sprintf_command_with_timeout_dorlin_client(client, DORLIN_UPLOAD_WRITE_TIMEOUT, "GET_ERROR\n") == 1 &&
        read_line_dorlin_client(client) == 1)
        set_message(message, line_dorlin_client(client));
    else
        set_message(message, fallback);
}

// The whole file, or false when it does not open, cannot be read, is empty or too large.
bool read_project_file(const char *path, std::vector<char> &bytes)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    bool read = false;
    // The size is taken by seeking to the end, then the file is rewound and read in one go. The
    // limits are tested before the buffer is sized, so neither an error value of -1 nor a huge
    // file reaches resize.
    if (fseeko(file, 0, SEEK_END) == 0) {
        const off_t size = ftello(file);
        if (size > 0 && size < kMaxUploadBytes && fseeko(file, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<size_t>(size));
            // A short read counts as failure, because the size line would otherwise promise more
            // bytes than were really read.
            read = fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        }
    }
    fclose(file);
    return read;
}

// The frame shared by the four listings.
int list_projects(dorlin_client *client, const dorlin_client_query *query, dorlin_client_result *result,
                  uint32_t listing, const char *name)
{
    if (client == nullptr || query == nullptr || result == nullptr)
        return -1;
    if (soft_open_socket_connection_dorlin_client(client) != 0)
        return -1;
    const bool categories = is_category_listing(listing);
    // Category listings have no such minimum. The refusal comes before the result is cleared and
    // before a listing command is sent, so both the earlier result and a kept connection remain
    // usable.
    if (!categories && version_at_least_dorlin_client(client, 3, 10) != 1) {
        qv_diag(QV_DIAG_ERROR, "ERROR: %s function requires version 3.10 or later of Dorlin Server\n", name);
        close_unless_kept_dorlin_client(client);
        return -1;
    }
    if (clear_dorlin_client_result(result) != 0)
        return fail_dorlin_client(client);
    const uint32_t nb_projects = categories ? get_number_of_mcat_projects_dorlin_client(client)
                                            : get_number_of_concepts_projects_dorlin_client(client);
    // Every project of the client gets a record, named in the query or not, so that an index in
    // the result is also the project's place in the client's list.
    for (uint32_t i = 0; i < nb_projects; i++) {
        const bool added = categories
                               ? add_mcat_project_dorlin_client_result(result, get_mcat_project_dorlin_client(client, i)) != nullptr
                               : add_concepts_project_dorlin_client_result(
                                     result, get_concepts_project_dorlin_client(client, i)) != nullptr;
        if (!added)
            return fail_dorlin_client(client);
    }
    // The metadata switches go out once, ahead of the project loop, and serve all the projects
    // listed after it.
    if (sprintf_command_dorlin_client(client, "FEEDBACK N\n") != 1 || ask_metadata(client, listing) != 1)
        return fail_dorlin_client(client);
    const uint32_t nb_named = categories ? get_number_of_mcat_projects_dorlin_client_query(query)
                                         : get_number_of_concepts_projects_dorlin_client_query(query);
    for (uint32_t i = 0; i < nb_named; i++) {
        const int current =
            categories ? set_current_mcat_project_dorlin_client_result(result, get_mcat_project_dorlin_client_query(query, i))
                       : set_current_concepts_project_dorlin_client_result(
                             result, get_concepts_project_dorlin_client_query(query, i));
        // A name the client does not have stops the whole listing, not just that project.
        if (current != 0)
            return fail_dorlin_client(client);
        const uint32_t index = categories ? get_current_mcat_index_dorlin_client_result(result)
                                          : get_current_concepts_index_dorlin_client_result(result);
        // Project numbers start at 1 on the wire, so index 0 is sent as 1. The server's choice and
        // the result's current project have to match, since the reply is stored in the latter.
        if (sprintf_command_dorlin_client(client, categories ? "SET_MCAT_PROJECT %u\n" : "SET_CONCEPTS_PROJECT %u\n",
                                          index + 1) != 1 ||
            listing_dorlin_client(client, result, listing) != 0)
            return fail_dorlin_client(client);
    }
    // Without names one listing is made for the result's current project, and no project command
    // is sent.
    if (nb_named == 0 && listing_dorlin_client(client, result, listing) != 0)
        return fail_dorlin_client(client);
    return close_unless_kept_dorlin_client(client);
}

}  // namespace

uint32_t listed_groups_dorlin_client(uint32_t listing, int32_t minor)
{
    if (listing == DORLIN_LIST_CONCEPTS_WITH_METADATA)
        return DORLIN_NB_METADATA;
    if (listing != DORLIN_LIST_CATEGORIES_WITH_METADATA || minor <= 0)
        return 0;
    // Minor 1 gives 1 group, 2 and 3 give 7, and 4 or later gives the full set, matching the
    // switches sent by ask_metadata. The major version is not looked at here;
    // listing_dorlin_client tests it.
    return minor == 1 ? 1 : minor < 4 ? 7 : DORLIN_NB_METADATA;
}

// Cuts text in place by writing terminators into it, so name and values point into the caller's
// buffer and last as long as it does. Working from the right lets a name keep its own brackets: "A
// [b] [1]" with one group gives the name "A [b]" and the value "1". On 0 the name is not set, but
// text may already be cut and some values filled.
int split_listed_item_dorlin_client(char *text, uint32_t nb_groups, const char **name, const char **values)
{
    // Null values are accepted when no groups are expected; then the call does no more than trim
    // blanks from the end of the name.
    if (text == nullptr || name == nullptr || (nb_groups > 0 && values == nullptr) || nb_groups > DORLIN_NB_METADATA)
        return 0;
    size_t end = strlen(text);
    // From the right: a "]" closes the next group, the first "[" to its left opens it.
    for (uint32_t g = nb_groups; g-- > 0;) {
        // During the search close and open stand one past the character looked at, so 0 can mean
        // "not found" with an unsigned type; each is then stepped back onto its bracket. In "A
        // [x]" close becomes 4 and open 2, the value starts at 3, and trimming the blank leaves
        // "A".
        size_t close = end;
        while (close > 0 && text[close - 1] != ']')
            close--;
        if (close == 0)
            return 0;
        close--;
        size_t open = close;
        while (open > 0 && text[open - 1] != '[')
            open--;
        if (open == 0)
            return 0;
        open--;
        text[close] = '\0';
        values[g] = text + open + 1;
        end = open;
    }
    // The blanks between the name and its first group are the server's separator.
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        end--;
    text[end] = '\0';
    *name = text;
    return 1;
}

int listing_dorlin_client(dorlin_client *client, dorlin_client_result *result, uint32_t listing)
{
    // The upper limit also guards the command table below, which is indexed by listing.
    if (client == nullptr || result == nullptr || listing > DORLIN_LIST_CONCEPTS_WITH_METADATA)
        return -1;
    // The order of the entries must follow the values of the listing constants.
    static const char *const commands[] = {"LIST_CATEGORIES\n", "LIST_CATEGORIES_WITH_METADATA\n", "LIST_CONCEPTS\n",
                                           "LIST_CONCEPTS_WITH_METADATA\n"};
    const bool categories = is_category_listing(listing);
    dorlin_mcat_project *mcat = categories ? current_mcat_project_dorlin_client_result(result) : nullptr;
    dorlin_concepts_project *concepts = categories ? nullptr : current_concepts_project_dorlin_client_result(result);
    // One of the two is null by design; both are null when the result has no current project of
    // the kind asked for. From here on a non-null mcat stands for a category listing.
    if (mcat == nullptr && concepts == nullptr)
        return fail_dorlin_client(client);
    // Entries of an earlier listing go first, since a shorter new list would otherwise leave old
    // ones behind its end.
    if ((mcat != nullptr ? clear_listing_mcat_project_dorlin_client_result(mcat)
                         : clear_listing_concepts_project_dorlin_client_result(concepts)) != 0)
        return fail_dorlin_client(client);
    uint32_t count = 0;
    if (sprintf_command_dorlin_client(client, "%s", commands[listing]) != 1 ||
        read_count_line_dorlin_client(client, categories ? "NB_CATEGORIES: " : "NB_CONCEPTS: ", &count) != 1)
        return fail_dorlin_client(client);
    const uint32_t nb_groups = listed_groups_dorlin_client(listing, client->minor_version);
    std::string item;   // the line, cut in place by the group split
    for (uint32_t i = 0; i < count; i++) {
        if (read_line_dorlin_client(client) != 1)
            return fail_dorlin_client(client);
        const char *rest = skip_numbering_dorlin_reply(line_dorlin_client(client));
        if (rest == nullptr || (listing == DORLIN_LIST_CATEGORIES_WITH_METADATA && client->major_version != 3))
            return fail_dorlin_client(client);
        // Made anew for each item, so slots past nb_groups are null and nothing is carried over
        // from the line before.
        const char *values[DORLIN_NB_METADATA] = {};
        const char *name = rest;
        if (has_metadata(listing)) {
            // The split needs a buffer it may write to, so the line is copied. The next assign
            // reuses this storage, which is why the entry is stored before the loop goes on.
            item.assign(rest);
            if (split_listed_item_dorlin_client(item.data(), nb_groups, &name, values) != 1)
                return fail_dorlin_client(client);
        }
        // The place in the list is the loop's own count; the number printed on the line was
        // skipped and is not compared with it.
        const int stored = mcat != nullptr ? set_category_entry_dorlin_mcat_project(mcat, i, name, values)
                                           : set_concept_entry_dorlin_concepts_project(concepts, i, name, values);
        if (stored != 0)
            return fail_dorlin_client(client);
    }
    // Asked after the last item, when no line of the list is left unread that could be taken for
    // the answer.
    if (check_server_error_dorlin_client(client) != 0)
        return fail_dorlin_client(client);
    return 0;
}

// Works on an open connection and the result's current project. It does not send the metadata
// switches, so they must already be on, as list_projects arranges, for the lines to carry the
// groups expected.
int get_categories_with_metadata_dorlin_client(dorlin_client *client, dorlin_client_result *result)
{
    return listing_dorlin_client(client, result, DORLIN_LIST_CATEGORIES_WITH_METADATA);
}

// The same conditions hold as for the category form: open connection, current project chosen,
// switches sent before.
int get_concepts_with_metadata_dorlin_client(dorlin_client *client, dorlin_client_result *result)
{
    return listing_dorlin_client(client, result, DORLIN_LIST_CONCEPTS_WITH_METADATA);
}

int get_all_categories_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                     dorlin_client_result *result)
{
    return list_projects(client, query, result, DORLIN_LIST_CATEGORIES, "get_all_categories_dorlin_client");
}

int get_all_categories_with_metadata_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                   dorlin_client_result *result)
{
    return list_projects(client, query, result, DORLIN_LIST_CATEGORIES_WITH_METADATA,
                         "get_all_categories_with_metadata_dorlin_client");
}

int get_all_concepts_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                   dorlin_client_result *result)
{
    return list_projects(client, query, result, DORLIN_LIST_CONCEPTS, "get_all_concepts_dorlin_client");
}

int get_all_concepts_with_metadata_dorlin_client(dorlin_client *client, const dorlin_client_query *query,
                                                 dorlin_client_result *result)
{
    return list_projects(client, query, result, DORLIN_LIST_CONCEPTS_WITH_METADATA,
                         "get_all_concepts_with_metadata_dorlin_client");
}

int reload_all_projects_dorlin_client(dorlin_client *client)
{
    if (client == nullptr || soft_open_socket_connection_dorlin_client(client) != 0)
        return -1;
    // Feedback is turned on because the end of the reload is recognised by its "OK" line. On a
    // kept connection it stays on until a listing or fact query sends "FEEDBACK N".
    if (sprintf_command_dorlin_client(client, "FEEDBACK Y\n") != 1 ||
        sprintf_command_dorlin_client(client, "RELOAD_PROJECTS\n") != 1 || read_until_ok(client) != 1 ||
        check_server_error_dorlin_client(client) != 0)
        return fail_dorlin_client(client);
    return close_unless_kept_dorlin_client(client);
}

// Uploads one file in three rounds: command, user and password; then project name and type; then
// the size and the bytes. Arguments, version and file are all checked before the first command, so
// those refusals leave a kept connection in step, while a failure after that goes through
// fail_dorlin_client. The message receives the reason for a refusal or the server's closing line.
int update_project_dorlin_client(dorlin_client *client, const char *user, const char *password,
                                 const char *project_name, const char *project_type, const char *path,
                                 d_string *message)
{
    if (client == nullptr) {
        set_message(message, "The Client is NULL.");
        return -1;
    }
    // Each value but the path goes on a line of its own: one holding a line end would add a
    // command. Checked by place, not by pointer, so a type that is also the path is checked.
    const char *const values[] = {user, password, project_name, project_type, path};
    // The path is exempt from the line-end test because it stands last, so a new value that goes
    // on the wire must be put before it.
    for (size_t i = 0; i < std::size(values); i++)
        if (values[i] == nullptr || values[i][0] == '\0' ||
            (i + 1 < std::size(values) && has_line_break_dorlin_client(values[i]) == 1)) {
            set_message(message, "The user info or project info is invalid.");
            return -1;
        }
    if (soft_open_socket_connection_dorlin_client(client) != 0) {
        set_message(message, " Connect to server failed.");
        return -1;
    }
    // Just the type "T_KOWA" needs 3.9; other types go on to older servers as well.
    if (version_at_least_dorlin_client(client, 3, 9) != 1 && strcmp(project_type, "T_KOWA") == 0) {
        char text[160];
        snprintf(text, sizeof text,
                 "Uploading LI binaries requires Dorlin Server version 3.9 or later (current version is %d.%d).",
                 client->major_version, client->minor_version);
        set_message(message, text);
        close_unless_kept_dorlin_client(client);
        return -1;
    }
    std::vector<char> bytes;
    // The whole file is in memory before the dialogue starts, so an unreadable one cannot leave
    // the server waiting in the middle of an upload.
    if (!read_project_file(path, bytes)) {
        std::string text = "Can't open file :";
        text.append(path).append(".");
        set_message(message, text.c_str());
        close_unless_kept_dorlin_client(client);
        return -1;
    }
    constexpr uint32_t timeout = DORLIN_UPLOAD_WRITE_TIMEOUT;
    // The password is formatted in the line buffer: wipe it whether or not the write went,
    // and size the buffer first so that no growth leaves a partial copy in freed memory.
    if (d_string_adapt_size(client->line, strlen(user) + strlen(password) + 32) == 0) {
        set_message(message, "Socket error.");
        return fail_dorlin_client(client);
    }
    const int sent_user = sprintf_command_with_timeout_dorlin_client(client, timeout, "UPDATE_PROJECT\n") == 1 &&
                          sprintf_command_with_timeout_dorlin_client(client, timeout, "%s\n", user) == 1 &&
                          sprintf_command_with_timeout_dorlin_client(client, timeout, "%s\n", password) == 1;
    // Has to stand before the first reply is read, because the server's lines arrive in the same
    // buffer and may be copied into message.
    wipe_line_dorlin_client(client);
    if (!sent_user) {
        set_message(message, "Socket error.");
        return fail_dorlin_client(client);
    }
    if (read_until_ok(client) != 1) {
        fetch_upload_error(client,
                           "Error sending user information to Dorlin Server: unable to retrieve detailed error information.",
                           message);
        return fail_dorlin_client(client);
    }
    if (sprintf_command_with_timeout_dorlin_client(client, timeout, "%s\n", project_name) != 1 ||
        sprintf_command_with_timeout_dorlin_client(client, timeout, "%s\n", project_type) != 1) {
        set_message(message, "Socket error.");
        return fail_dorlin_client(client);
    }
    if (read_until_ok(client) != 1) {
        fetch_upload_error(
            client, "Error sending project information to Dorlin Server: unable to retrieve detailed error information.",
            message);
        return fail_dorlin_client(client);
    }
    // The size line tells the server how many raw bytes follow; no line end is added after them.
    // The cast keeps the value because read_project_file has limited the size.
    if (sprintf_command_with_timeout_dorlin_client(client, timeout, "%d\n", static_cast<int>(bytes.size())) != 1 ||
        write_bytes_dorlin_client(client, bytes.data(), bytes.size(), timeout) != 1) {
        set_message(message, "Socket error.");
        return fail_dorlin_client(client);
    }
    bytes = std::vector<char>();   // freed before the last replies
    if (read_until_ok(client) != 1) {
        fetch_upload_error(client, "Error sending data to Dorlin Server: unable to retrieve detailed error information.",
                           message);
        return fail_dorlin_client(client);
    }
    // The buffer still holds the "OK" that ended the wait. It is copied before "BYE", as
    // formatting a command overwrites the buffer.
    set_message(message, line_dorlin_client(client));
    if (client->keep_connection == 0 && sprintf_command_dorlin_client(client, "BYE\n") != 1)
        return fail_dorlin_client(client);
    return close_unless_kept_dorlin_client(client);
}
