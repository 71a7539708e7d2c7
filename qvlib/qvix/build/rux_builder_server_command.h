// rux_builder_server_command: one document command for an index-building server (add,
// update or delete documents, delete by query, merge, delete an index, stop), its line-based
// wire text, the parser that reads it from a socket or a file, the writers, the one-word
// replies, and the client that sends one command per connection. The parser and writers
// touch only the record, so each thread owning its record needs no lock.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct rux_engine;

// Command kinds, as the record stores them.
constexpr int32_t RUX_BSC_NONE = 0;
constexpr int32_t RUX_BSC_ADD_DOCS = 1;
constexpr int32_t RUX_BSC_DEL_DOCS = 2;
constexpr int32_t RUX_BSC_DEL_DOCS_BY_QUERY = 3;
constexpr int32_t RUX_BSC_UPDATE_DOCS = 4;
constexpr int32_t RUX_BSC_UNION = 5;
constexpr int32_t RUX_BSC_DEL_INDEX = 6;
constexpr int32_t RUX_BSC_STOP = 7;

// The keys of the wire text, matched as prefixes of exactly their length, and the last line.
constexpr char RUX_BSC_KEY_INDEX_PREFIX[] = "INDEX_PREFIX=";
constexpr char RUX_BSC_KEY_NB_DOCS[] = "NB_DOCS=";
constexpr char RUX_BSC_KEY_DOC_URL[] = "DOC_URL=";
constexpr char RUX_BSC_KEY_DOC_TYPE[] = "DOC_TYPE=";
constexpr char RUX_BSC_KEY_DOC_LEN[] = "DOC_LEN=";
constexpr char RUX_BSC_END_LINE[] = "END_COMMAND\n";

// Reply words, written without a line end before the server closes the connection.
extern const char RUX_BS_REPLY_OK[];                 // "OK"
extern const char RUX_BS_REPLY_FULL[];               // "FULL"
extern const char RUX_BS_REPLY_PROTOCOL_ERROR[];     // "ERROR in protocol"
extern const char RUX_BS_REPLY_COMMAND_ERROR[];      // "ERROR in do the command"
extern const char RUX_VBS_REPLY_ERROR[];             // "ERROR", the virtual server's only failure word

// A line of the wire text longer than this is refused as a protocol error, so a peer that
// never sends a line end cannot make the reader grow without bound.
constexpr uint32_t RUX_BSC_MAX_LINE = 1u << 20;
// The largest DOC_LEN the wire format can carry.
constexpr uint32_t RUX_BSC_MAX_DOC_LEN = 2147483647u;
// What one command may hold unless the server sets other limits: a peer's numbers are
// checked against these before anything is read for them, and a command past one of them
// is a protocol error.
constexpr uint32_t RUX_BSC_DEFAULT_MAX_DOC_LEN = 64u << 20;           // one body: 64 MiB
constexpr uint32_t RUX_BSC_DEFAULT_MAX_NB_DOCS = 100000;              // NB_DOCS
constexpr uint64_t RUX_BSC_DEFAULT_MAX_COMMAND_BYTES = 256ull << 20;  // URLs, types and bodies: 256 MiB

struct rux_builder_server_command {
    int32_t kind;             // RUX_BSC_*
    d_string *index_prefix;   // path prefix of the index; empty for STOP
    uint32_t nb_docs;         // entries in urls, types and contents
    d_strings *urls;          // one URL per document (ADD, UPDATE, DEL_DOCS)
    d_strings *types;         // one document type per document (ADD, UPDATE)
    d_strings *contents;      // one body per document (ADD, UPDATE); a NUL read in one is a blank
    d_string *query;          // the query line of DEL_DOCS_BY_QUERY
    d_string *line;           // the parser's scratch line
    d_string *body;           // the parser's scratch body
    uint32_t max_doc_len;     // limits of what the parser accepts; kept by clear_
    uint32_t max_nb_docs;
    uint64_t max_command_bytes;
};

// The command line of a kind ("COMMAND=ADD_DOCS" ...); null for kind 0 and unknown kinds.
const char *line_of_kind_rux_builder_server_command(int32_t kind);

// An empty record, every string and list sized for 100 entries, with the default limits;
// null when memory ran out.
rux_builder_server_command *init_rux_builder_server_command();
void clear_rux_builder_server_command(rux_builder_server_command *command);   // kind 0, count 0, all emptied
void free_rux_builder_server_command(rux_builder_server_command *command);    // null passes
void set_command_rux_builder_server_command(rux_builder_server_command *command, int32_t kind);
// The parser's limits; a 0 keeps the default of that limit. A DOC_LEN, NB_DOCS or total of
// stored URL, type and body bytes past them fails the read.
void set_limits_rux_builder_server_command(rux_builder_server_command *command, uint32_t max_doc_len,
                                           uint32_t max_nb_docs, uint64_t max_command_bytes);
int set_index_prefix_rux_builder_server_command(rux_builder_server_command *command, const char *prefix);  // 1, 0 when memory ran out

// Reads one command into the emptied record (rux_builder_server_command_reader.cpp): from the
// file when one is given, else from the socket, each socket line and each wait inside a body
// bounded by timeout microseconds (SKT_NO_TIMEOUT: no limit). 1 for a complete, well-formed
// command; 0 otherwise (a negative socket without a file, a malformed, truncated or timed-out
// command), the record then partly filled (its line holds the line that failed). Numbers
// (NB_DOCS, DOC_LEN) are decimal digits only; a NUL in a line is refused, one in a body is
// kept as a blank. The engine
// is the caller's per-thread engine; the record's own scratch strings serve the parser, so it
// may be null.
int read_rux_builder_server_command(rux_builder_server_command *command, int socket, uint32_t timeout, FILE *file,
                                    rux_engine *engine);

// The command's wire text into text (replaced), by kind; kind 0 and unknown kinds give the
// empty text. 1; 0 when text could not grow, when a prefix, URL, type or query holds a
// line end (it would be read as further lines), or for an empty query.
int to_string_rux_builder_server_command(d_string *text, const rux_builder_server_command *command);
int to_string_add_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command);
int to_string_update_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command);
int to_string_del_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command);
int to_string_del_docs_by_query_rux_builder_server_command(d_string *text, const rux_builder_server_command *command);
int to_string_union_rux_builder_server_command(d_string *text, const rux_builder_server_command *command);
int to_string_del_index_rux_builder_server_command(d_string *text, const rux_builder_server_command *command);
int to_string_stop_rux_builder_server_command(d_string *text, const rux_builder_server_command *command);

// ---------------------------------------------------------------- client
// One builder server. Each call opens one connection: connect (no connection time-out),
// write the command, read the reply until the server closes, close.
struct rux_builder_server_client {
    d_string *host;
    int32_t port;
    // How long the client waits for the reply, in microseconds; SKT_NO_TIMEOUT (the start
    // value) waits as long as the command runs, since a merge may take long.
    uint32_t reply_timeout;
};

rux_builder_server_client *init_rux_builder_server_client();   // null when memory ran out
int add_server_rux_builder_server_client(rux_builder_server_client *client, const char *host, int32_t port);  // 1, 0 when memory ran out
void set_reply_timeout_rux_builder_server_client(rux_builder_server_client *client, uint32_t timeout);
void free_rux_builder_server_client(rux_builder_server_client *client);   // null passes

// Each returns 0 for the reply "OK", -2 for "FULL" and -1 for anything else: no
// connection, a failed write, no reply or any other reply. The lists give their first n
// entries.
int add_docs_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *const *urls,
                                       const char *const *types, const char *const *contents, int32_t n);
int update_docs_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *const *urls,
                                          const char *const *types, const char *const *contents, int32_t n);
int del_docs_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *const *urls,
                                       int32_t n);
int del_docs_by_query_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *query);
int union_rux_builder_server_client(rux_builder_server_client *client, const char *prefix);
int del_index_rux_builder_server_client(rux_builder_server_client *client, const char *prefix);
int stop_rux_builder_server_client(rux_builder_server_client *client);
// Sends a filled record and gives the reply's value as above.
int send_rux_builder_server_client(rux_builder_server_client *client, const rux_builder_server_command *command);
