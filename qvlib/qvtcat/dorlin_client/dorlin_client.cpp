// dorlin_client: the handle of the categories and concepts server client, its servers, the
// connection with its greeting and project lists, and the server's error query. The line
// reading and command writing under every exchange is dorlin_wire.cpp.
#include "qvtcat/dorlin_client/dorlin_client.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/dorlin_client/dorlin_reply_parse.h"
#include "qvtcat/dorlin_client/dorlin_wire.h"

namespace {

const char VERSION_3_5_REQUIRED[] =
    "get_latest_error_message_dorlin_client() requires version 3.5 or above of Dorlin Server";

// ---------------------------------------------------------------- scanning as scanf does
// The few scanf forms of the protocol, read by hand so that numbers out of range fail
// instead of being undefined.

void skip_blanks(const char **at)
{
    while (**at == ' ' || **at == '\t' || **at == '\n' || **at == '\r' || **at == '\f' || **at == '\v')
        (*at)++;
}

// "%d": blanks, an optional sign, at least one digit, within int32_t.
bool scan_int(const char **at, int32_t *value)
{
    skip_blanks(at);
    const char *p = *at;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    if (*p < '0' || *p > '9')
        return false;
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + (*p - '0');
        if (n > static_cast<int64_t>(INT32_MAX) + 1)
            return false;
    }
    if (negative)
        n = -n;
    if (n > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(n);
    *at = p;
    return true;
}

// A literal word of a format: its bytes exactly.
bool scan_word(const char **at, const char *word)
{
    const size_t n = strlen(word);
    if (strncmp(*at, word, n) != 0)
        return false;
    *at += n;
    return true;
}

// "Protocol version %d.%d": both numbers must be there.
bool scan_version(const char *line, int32_t *major, int32_t *minor)
{
    const char *at = line;
    if (!scan_word(&at, "Protocol"))
        return false;
    skip_blanks(&at);   // a blank of a format matches any blanks, none included
    if (!scan_word(&at, "version") || !scan_int(&at, major) || !scan_word(&at, "."))
        return false;
    return scan_int(&at, minor);
}

bool line_is(const dorlin_client *client, const char *text)
{
    return strcmp(line_dorlin_client(client), text) == 0;
}

// Lines up to "OK" (true) or "ERROR" or a failed read (false); others are skipped, as
// long as they add up to no more than DORLIN_MAX_LINE bytes: a server that never stops
// talking is no more an answer than one that is silent.
bool read_until_ok(dorlin_client *client)
{
    uint64_t skipped = 0;
    while (read_line_dorlin_client(client) != 0) {
        if (line_is(client, "OK"))
            return true;
        if (line_is(client, "ERROR"))
            return false;
        skipped += last_c_d_string(client->line) + 1;
        if (skipped > DORLIN_MAX_LINE)
            return false;
    }
    return false;
}

struct project_list_words {
    const char *command;   // with its line feed
    const char *count;     // the count's label, colon included
    const char *current;   // what the line after the names begins with
};

const project_list_words MCAT_LIST = {"LIST_MCAT_PROJECTS\n", "NB_MCAT_PROJECTS:", "CURRENT_MCAT_PROJECT: "};
const project_list_words CONCEPTS_LIST = {"LIST_CONCEPTS_PROJECTS\n", "NB_CONCEPTS_PROJECTS:",
                                          "CURRENT_CONCEPTS_PROJECT: "};
const project_list_words KOWA_LIST = {"LIST_KOWA_PROJECTS\n", "NB_KOWA_PROJECTS:", "CURRENT_KOWA_PROJECT: "};

// One list into names: the command, the count, that many numbered names, the current
// project when there is one, then "OK".
bool fetch_project_list(dorlin_client *client, const project_list_words &words, d_strings *names)
{
    uint32_t count = 0;
    if (sprintf_command_dorlin_client(client, "%s", words.command) == 0 || read_line_dorlin_client(client) == 0 ||
        scan_count_dorlin_reply(line_dorlin_client(client), words.count, &count) != 0)
        return false;
    for (uint32_t i = 0; i < count; i++) {
        if (read_line_dorlin_client(client) == 0)
            return false;
        const char *name = skip_numbering_dorlin_reply(line_dorlin_client(client));
        if (name == nullptr || d_strings_add_str(names, name) == 0)
            return false;
    }
    if (count > 0 && (read_line_dorlin_client(client) == 0 ||
                      strncmp(line_dorlin_client(client), words.current, strlen(words.current)) != 0))
        return false;
    return read_line_dorlin_client(client) != 0 && line_is(client, "OK");
}

// The liveness check of a kept connection: true when the server answered "OK" to PING;
// otherwise the connection is closed.
bool connection_alive(dorlin_client *client)
{
    if (sprintf_command_dorlin_client(client, "PING\n") != 0 && read_until_ok(client))
        return true;
    close_connection_dorlin_client(client);
    return false;
}

// The server of this operation: clock ticks modulo the count, 0 when the clock is unavailable.
uint32_t choose_server(uint32_t nb_servers)
{
    const clock_t ticks = clock();
    return ticks == static_cast<clock_t>(-1) ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(ticks) % nb_servers);
}

uint32_t list_length(const dorlin_client *client, const d_strings *names)
{
    return client != nullptr ? get_nb_strings_d_strings(names) : QV_NONE;
}

const char *list_name(const dorlin_client *client, const d_strings *names, uint32_t index)
{
    if (client == nullptr || index >= get_nb_strings_d_strings(names))
        return nullptr;
    return get_at_d_strings(nullptr, names, index);
}

int32_t version_part(dorlin_client *client, bool major)
{
    if (client == nullptr || soft_open_socket_connection_dorlin_client(client) != 0)
        return -1;
    const int32_t value = major ? client->major_version : client->minor_version;
    close_unless_kept_dorlin_client(client);
    return value;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

dorlin_client *init_dorlin_client()
{
    auto *client = static_cast<dorlin_client *>(qv_alloc0(sizeof(dorlin_client)));
    if (client == nullptr)
        return nullptr;
    client->hosts = init_d_strings(16);
    client->ports = init_dl_tab(4);
    client->timeout = DORLIN_DEFAULT_TIMEOUT;
    client->read_timeout = DORLIN_DEFAULT_TIMEOUT;
    client->mcat_projects = init_d_strings(16);
    client->concepts_projects = init_d_strings(16);
    client->kowa_projects = init_d_strings(16);
    client->line = init_d_string(DORLIN_LINE_BUFFER_SIZE);
    client->major_version = DORLIN_DEFAULT_MAJOR;
    client->minor_version = DORLIN_DEFAULT_MINOR;
    client->latest_error = init_d_string(DORLIN_LINE_BUFFER_SIZE);
    client->input = init_d_string(DORLIN_INPUT_SIZE);
    if (client->hosts == nullptr || client->ports == nullptr || client->mcat_projects == nullptr ||
        client->concepts_projects == nullptr || client->kowa_projects == nullptr || client->line == nullptr ||
        client->latest_error == nullptr || client->input == nullptr) {
        free_dorlin_client(client);
        return nullptr;
    }
    return client;
}

int free_dorlin_client(dorlin_client *client)
{
    if (client == nullptr)
        return -1;
    // A kept connection is closed: nothing could use it once the handle is gone.
    if (client->socket > 0)
        close_connection_dorlin_client(client);
    rm_d_strings(client->hosts, 0);
    free_dl_tab(client->ports);
    rm_d_strings(client->mcat_projects, 0);
    rm_d_strings(client->concepts_projects, 0);
    rm_d_strings(client->kowa_projects, 0);
    if (client->line != nullptr)
        clean_d_string(client->line);   // it may have held an upload's password
    free_d_string(client->line);
    free_d_string(client->latest_error);
    free_d_string(client->input);
    qv_free(client);
    return 0;
}

// ---------------------------------------------------------------- servers and settings

int add_server_dorlin_client(dorlin_client *client, const char *host, int32_t port)
{
    if (client == nullptr || host == nullptr || port <= 0)
        return -1;
    if (d_strings_add_str(client->hosts, host) == 0)
        return -1;
    if (set_at_dl_tab(client->ports, client->nb_servers, port) == nullptr) {
        remove_string_d_strings(client->hosts, client->nb_servers);
        return -1;
    }
    client->nb_servers++;
    return 0;
}

int load_config_dorlin_client(dorlin_client *client, const char *path)
{
    if (client == nullptr || path == nullptr)
        return -1;
    file_ptr file(fopen(path, "r"));
    if (file == nullptr)
        return -1;
    char chunk[1024];
    while (fgets(chunk, sizeof chunk, file.get()) != nullptr) {
        // "%128[^:]:%d": 1 to 128 characters other than ':', a colon, a decimal port.
        const char *colon = strchr(chunk, ':');
        const size_t host_length = colon != nullptr ? static_cast<size_t>(colon - chunk) : 0;
        if (host_length == 0 || host_length > 128)
            continue;
        const char *at = colon + 1;
        int32_t port;
        if (!scan_int(&at, &port))
            continue;
        const std::string host(chunk, host_length);
        add_server_dorlin_client(client, host.c_str(), port);   // a port of 0 or below is refused there
    }
    return 0;
}

int set_keep_connection_dorlin_client(dorlin_client *client, int32_t flag)
{
    if (client == nullptr)
        return -1;
    client->keep_connection = flag;
    return 0;
}

int set_timeout_dorlin_client(dorlin_client *client, uint32_t microseconds)
{
    if (client == nullptr || microseconds == 0)
        return -1;
    client->timeout = microseconds;
    return 0;
}

int set_read_timeout_dorlin_client(dorlin_client *client, uint32_t microseconds)
{
    if (client == nullptr || microseconds == 0)
        return -1;
    client->read_timeout = microseconds;
    return 0;
}

// ---------------------------------------------------------------- projects and version

uint32_t get_number_of_mcat_projects_dorlin_client(const dorlin_client *client)
{
    return list_length(client, client != nullptr ? client->mcat_projects : nullptr);
}

uint32_t get_number_of_concepts_projects_dorlin_client(const dorlin_client *client)
{
    return list_length(client, client != nullptr ? client->concepts_projects : nullptr);
}

uint32_t get_number_of_kowa_projects_dorlin_client(const dorlin_client *client)
{
    return list_length(client, client != nullptr ? client->kowa_projects : nullptr);
}

const char *get_mcat_project_dorlin_client(const dorlin_client *client, uint32_t index)
{
    return list_name(client, client != nullptr ? client->mcat_projects : nullptr, index);
}

const char *get_concepts_project_dorlin_client(const dorlin_client *client, uint32_t index)
{
    return list_name(client, client != nullptr ? client->concepts_projects : nullptr, index);
}

const char *get_kowa_project_dorlin_client(const dorlin_client *client, uint32_t index)
{
    return list_name(client, client != nullptr ? client->kowa_projects : nullptr, index);
}

int version_at_least_dorlin_client(const dorlin_client *client, int32_t major, int32_t minor)
{
    if (client == nullptr)
        return 0;
    return client->major_version > major || (client->major_version == major && client->minor_version >= minor) ? 1
                                                                                                                 : 0;
}

int is_version_3_5_dorlin_client(const dorlin_client *client)
{
    return version_at_least_dorlin_client(client, 3, 5);
}

// ---------------------------------------------------------------- connection

int read_greeting_dorlin_client(dorlin_client *client)
{
    if (client == nullptr || client->socket <= 0)
        return -1;
    if (read_line_mode_dorlin_client(client, dorlin_line_mode::chomp, client->timeout) == 0 ||
        !line_is(client, DORLIN_GREETING))
        return -1;
    int32_t major, minor;
    if (read_line_dorlin_client(client) == 0 || !scan_version(line_dorlin_client(client), &major, &minor))
        return -1;
    client->major_version = major;
    client->minor_version = minor;
    if (!read_until_ok(client))
        return -1;
    // The lists are fetched once per client, as long as the server lists a categoriser project.
    if (get_nb_strings_d_strings(client->mcat_projects) > 0)
        return 0;
    clear_d_strings(client->mcat_projects);
    clear_d_strings(client->concepts_projects);
    clear_d_strings(client->kowa_projects);
    if (!fetch_project_list(client, MCAT_LIST, client->mcat_projects) ||
        !fetch_project_list(client, CONCEPTS_LIST, client->concepts_projects))
        return -1;
    if (version_at_least_dorlin_client(client, 3, 7) != 0) {
        if (read_line_dorlin_client(client) == 0 || !line_is(client, "OK") ||
            !fetch_project_list(client, KOWA_LIST, client->kowa_projects))
            return -1;
    }
    return read_until_ok(client) ? 0 : -1;
}

int soft_open_socket_connection_dorlin_client(dorlin_client *client)
{
    if (client == nullptr)
        return -1;
    if (client->socket > 0 && connection_alive(client))
        return 0;
    if (client->nb_servers == 0)
        return -1;
    client->last_server = choose_server(client->nb_servers);
    skt_init();
    const char *host = get_at_d_strings(nullptr, client->hosts, client->last_server);
    // The connect is bounded too (by the greeting's time-out): a server whose backlog is
    // full, or an address that drops the call, must not hold the thread for minutes.
    const int socket = skt_open_with_timeout(host, get_at_dl_tab(client->ports, client->last_server), client->timeout);
    if (socket == 0)
        skt_close(socket);   // descriptor 0 means "no connection" here: never hold it
    client->socket = socket > 0 ? socket : -1;
    client->input_start = client->input_end = 0;
    if (socket <= 0 || skt_is_connected(socket) == 0)
        return fail_dorlin_client(client);
    // Non-blocking while held: every read and write then waits only within its budget.
    if (skt_set_nonblocking(socket, 1) == 0)
        return fail_dorlin_client(client);
    if (read_greeting_dorlin_client(client) != 0)
        return fail_dorlin_client(client);
    return 0;
}

int load_all_projects_dorlin_client(dorlin_client *client)
{
    if (client == nullptr || soft_open_socket_connection_dorlin_client(client) != 0)
        return -1;
    return close_unless_kept_dorlin_client(client);
}

int32_t get_major_version_dorlin_client(dorlin_client *client)
{
    return version_part(client, true);
}

int32_t get_minor_version_dorlin_client(dorlin_client *client)
{
    return version_part(client, false);
}

// ---------------------------------------------------------------- server errors

const char *get_latest_error_message_dorlin_client(dorlin_client *client)
{
    if (client == nullptr)
        return nullptr;
    if (is_version_3_5_dorlin_client(client) == 0) {
        qv_diag_text(QV_DIAG_ERROR, VERSION_3_5_REQUIRED);
        return nullptr;
    }
    return get_buff_d_string(client->latest_error);
}

int get_error_message_from_server_dorlin_client(dorlin_client *client)
{
    if (client == nullptr || is_version_3_5_dorlin_client(client) == 0)
        return 0;
    if (sprintf_command_dorlin_client(client, "GET_ERROR\n") == 0) {
        fail_dorlin_client(client);
        return 0;
    }
    clear_d_string(client->latest_error);
    for (;;) {
        if (read_line_dorlin_client(client) == 0) {
            // The query ends with no error, but the reply is cut: the connection is out of step.
            fail_dorlin_client(client);
            return 0;
        }
        const char *line = line_dorlin_client(client);
        if (strncmp(line, "END_MSG", 7) == 0)
            break;
        if (last_c_d_string(client->latest_error) + strlen(line) > DORLIN_MAX_LINE) {
            fail_dorlin_client(client);   // a text without end is no answer
            return 0;
        }
        fast_strcat_d_string(client->latest_error, line);
    }
    return last_c_d_string(client->latest_error) > 0 ? 1 : 0;
}

int check_server_error_dorlin_client(dorlin_client *client)
{
    if (get_error_message_from_server_dorlin_client(client) == 0)
        return 0;
    qv_diag_text(QV_DIAG_ERROR, get_latest_error_message_dorlin_client(client));
    return -1;
}
