// dorlin_client: the client handle of the remote categories and concepts server: its list of
// servers, the choice of one, the connection with its greeting, protocol version and project
// lists, the keep-connection rule and the liveness check of a kept connection, the server's
// error query. The exchanges (categorisation, concepts, facts, listings, upload) live in the
// neighbouring dorlin_*.h modules and talk to the server only through the wire helpers at
// the end of this header. A client belongs to one thread at a time and takes no lock.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "qvstd/qv_defs.h"

struct d_string;
struct d_strings;
struct dl_tab;

constexpr uint32_t DORLIN_DEFAULT_TIMEOUT = 20000000;   // microseconds: 20 s
constexpr uint32_t DORLIN_LINE_BUFFER_SIZE = 256;       // the line buffer at creation
// A reply line longer than this fails its read: a server cannot make the client grow
// without end.
constexpr uint32_t DORLIN_MAX_LINE = 1u << 20;
constexpr uint32_t DORLIN_INPUT_SIZE = 4096;            // bytes taken from the socket at a time
constexpr uint32_t DORLIN_UPLOAD_WRITE_TIMEOUT = 6000000;   // upload commands: 6 s
constexpr int32_t DORLIN_DEFAULT_MAJOR = 3;             // version until the first greeting
constexpr int32_t DORLIN_DEFAULT_MINOR = 15;
constexpr const char DORLIN_GREETING[] = "CORVANE categories/concepts server";

struct dorlin_client {
    uint32_t nb_servers;            // servers added
    d_strings *hosts;               // server hosts, parallel to ports, in order of addition
    dl_tab *ports;
    int32_t keep_connection;        // 0: every public operation closes before returning
    uint32_t timeout;               // connect and greeting time-out, microseconds (20 s at creation)
    uint32_t last_server;           // index of the server last chosen
    int32_t socket;                 // 0 at creation, -1 after a close; > 0 while connected
    d_strings *mcat_projects;       // categoriser projects, as the server listed them
    d_strings *concepts_projects;   // concept projects
    d_strings *kowa_projects;       // rule-language projects; wire number = position + 1
    d_string *line;                 // every reply line is read here, commands formatted here
    int32_t major_version;          // of the last greeting; 3.15 before the first
    int32_t minor_version;
    d_string *latest_error;         // text of the last error query
    // Every read after the greeting: each line must come in full within this many
    // microseconds (20 s at creation), so a silent server fails the operation.
    uint32_t read_timeout;
    // Bytes received and not yet taken by a line reader: [input_start, input_end) of
    // input's buffer. Emptied whenever the connection closes.
    d_string *input;
    uint32_t input_start;
    uint32_t input_end;
};

// ---------------------------------------------------------------- life cycle
// All operations return 0 for success, -1 for failure unless stated; an absent client or
// argument gives -1 (null, QV_NONE for counts) with no other effect.
dorlin_client *init_dorlin_client();   // no servers, keep 0, time-outs 20 s, version 3.15; null without memory
// Frees lists, buffers and the record; a kept connection is closed first.
int free_dorlin_client(dorlin_client *client);

// ---------------------------------------------------------------- servers and settings
// Appends host and port; -1 for an absent host or a port of 0 or below.
int add_server_dorlin_client(dorlin_client *client, const char *host, int32_t port);
// Each chunk of the file (a line, or 1023 characters of a longer one) scanned as
// "%128[^:]:%d" gives a server; other chunks are ignored. -1 only for an absent client or
// path or a file that cannot be opened.
int load_config_dorlin_client(dorlin_client *client, const char *path);
int set_keep_connection_dorlin_client(dorlin_client *client, int32_t flag);
int set_timeout_dorlin_client(dorlin_client *client, uint32_t microseconds);        // greeting; 0 refused
int set_read_timeout_dorlin_client(dorlin_client *client, uint32_t microseconds);   // later reads; 0 refused

// ---------------------------------------------------------------- projects and version
// List lengths, QV_NONE for an absent client; names are borrowed, null past the end.
uint32_t get_number_of_mcat_projects_dorlin_client(const dorlin_client *client);
uint32_t get_number_of_concepts_projects_dorlin_client(const dorlin_client *client);
uint32_t get_number_of_kowa_projects_dorlin_client(const dorlin_client *client);
const char *get_mcat_project_dorlin_client(const dorlin_client *client, uint32_t index);
const char *get_concepts_project_dorlin_client(const dorlin_client *client, uint32_t index);
const char *get_kowa_project_dorlin_client(const dorlin_client *client, uint32_t index);

// ---------------------------------------------------------------- connection
// Makes sure a connection is open and greeted: a kept connection answering "OK" to PING is
// reused as it is; otherwise one server is chosen (clock() modulo the count), connected
// within the greeting time-out (each address the host resolves to), its greeting and version read and, while the categoriser list is empty, the three project
// lists fetched. Every exchange starts with it. On failure the connection is closed.
int soft_open_socket_connection_dorlin_client(dorlin_client *client);
// Steps after the connect, on the descriptor in client->socket: the greeting within the
// greeting time-out, the version line, the lines up to "OK" and, while the categoriser list
// is empty, the three project lists refilled. 0, or -1 (the caller closes).
int read_greeting_dorlin_client(dorlin_client *client);
// Opens (fetching the lists when the client has none) and closes unless kept.
int load_all_projects_dorlin_client(dorlin_client *client);
// The greeting's version, -1 when the connection fails; both close unless kept.
int32_t get_major_version_dorlin_client(dorlin_client *client);
int32_t get_minor_version_dorlin_client(dorlin_client *client);
// 1 for a version of 3.5 or later (the error query exists), else 0.
int is_version_3_5_dorlin_client(const dorlin_client *client);
// 1 when the client's version is major.minor or later, else 0.
int version_at_least_dorlin_client(const dorlin_client *client, int32_t major, int32_t minor);

// ---------------------------------------------------------------- server errors
// The latest error text (borrowed, replaced by the next error query) for version 3.5 or
// later; otherwise reports "get_latest_error_message_dorlin_client() requires version 3.5
// or above of Dorlin Server" as an error diagnostic and gives null.
const char *get_latest_error_message_dorlin_client(dorlin_client *client);
// The error query on the open connection: 1 when the server reported an error (its text in
// the latest error), else 0 (also below 3.5, and when the query itself fails).
int get_error_message_from_server_dorlin_client(dorlin_client *client);

// ---------------------------------------------------------------- wire helpers of the exchanges
// The descriptor is non-blocking while the client holds it (the connection sets it so), and
// every read and write waits only within its time-out. Received bytes are buffered in the
// client: read the connection only through these helpers.
// Every read waits at most the read time-out for its whole line; a line longer than
// DORLIN_MAX_LINE, the end of the connection or a time-out gives 0. Both read into
// client->line. 0 also when no connection is open.
// Blank-skipping: NUL, CR and LF before the line are skipped; the next one ends it; never empty.
int read_line_dorlin_client(dorlin_client *client);
// Raw: up to the next LF (not stored); a CR stays; may be empty.
int read_raw_line_dorlin_client(dorlin_client *client);
const char *line_dorlin_client(const dorlin_client *client);   // the last line read (borrowed), "" when none
// Reads one line with the blank-skipping reader; the text after prefix (borrowed from the
// client's line buffer, valid until the next read), or null when the read failed or the
// line does not begin with prefix exactly.
const char *read_named_line_dorlin_client(dorlin_client *client, const char *prefix);
// A count line read and scanned as scan_count_dorlin_reply does: 1 with the count, or 0.
int read_count_line_dorlin_client(dorlin_client *client, const char *prefix, uint32_t *count);

// 1 when text holds a CR or an LF (such a value is never put into a command), else 0.
int has_line_break_dorlin_client(const char *text);
// Formats one command into client->line and writes it, all of it within the read time-out.
// The command must end in one "\n" and hold no other CR or LF: otherwise nothing is sent
// (so no caller value can add a command line). 1 when written, 0 refused or failed.
int sprintf_command_dorlin_client(dorlin_client *client, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// The same with its own write time-out (the upload's DORLIN_UPLOAD_WRITE_TIMEOUT).
int sprintf_command_with_timeout_dorlin_client(dorlin_client *client, uint32_t timeout, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int vsprintf_command_dorlin_client(dorlin_client *client, uint32_t timeout, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));
// Writes n raw bytes within the time-out for all of them: 1, or 0.
int write_bytes_dorlin_client(dorlin_client *client, const void *bytes, uint64_t n, uint32_t timeout);
// "DOCUMENT$ <n>\n" followed by exactly n bytes (no line end), within the read time-out:
// 1, or 0 (n above UINT32_MAX is refused).
int send_document_dorlin_client(dorlin_client *client, const char *bytes, uint64_t n);
// Zero-fills the line buffer's whole capacity: after a command that held a password,
// whether it was sent or refused (the formatted text stays in the line either way).
// Commands are formatted into room made beforehand, so no earlier copy is left behind.
void wipe_line_dorlin_client(dorlin_client *client);

// The error query step of an exchange (3.5 or later): 0 when the server reported no error;
// -1 after reporting the latest error text as an error diagnostic.
int check_server_error_dorlin_client(dorlin_client *client);

// Ending an operation. close_connection_ closes an open socket (it becomes -1) and drops
// unread input. close_unless_kept_ does so when keep-connection is 0 and gives 0: the end of
// a successful public operation. fail_ closes whatever the flag and gives -1: a failure in
// the middle of an exchange leaves the stream out of step, so the connection never serves
// again.
void close_connection_dorlin_client(dorlin_client *client);
int close_unless_kept_dorlin_client(dorlin_client *client);
int fail_dorlin_client(dorlin_client *client);
