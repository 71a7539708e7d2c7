// rux_client_handle: the client side of the query protocol. A handle holds a list of query
// servers, picks one per request in rotation, opens (or, with keep-connection, reuses) a TCP
// connection, sends one request line and reads the reply into a rux_client_query_result. A
// failed exchange answers a negative code (named in rux_client_query_result.h) with its text
// kept in the result:
//   -1 "NO SERVER CONNECTION"  no server, or none accepted a connection
//   -2 "SERVER TIMEOUT"        the request was not written in full within the time-out
//   -3 "SOCKET ERROR"          the reply ended (closed or timed out) before its end line
// Every wait (connect, write, each read) is bounded by the handle's time-out. A handle can
// instead hold an index of its own (in-memory mode) and answer through the query server's
// parser, query run and reply writer, with no socket. A handle belongs to one thread at a
// time and takes no lock; separate handles are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct bsockin;
struct bsockin_engine;
struct d_string;
struct plmr;
struct rux;
struct rux_client_query;
struct rux_client_query_result;
struct rux_engine;
struct rux_protocol_o;
struct rux_router;
struct skt_line_reader;
struct tis_router;

constexpr int32_t RUX_CLIENT_DEFAULT_TIMEOUT = 20000000;   // microseconds
constexpr int32_t RUX_CLIENT_READER_BUFFER = 4096;

struct rux_client_handle {
    int32_t in_memory;                  // 1 after set_in_memory_rux_client_handle
    std::vector<std::string> hosts;     // parallel to ports, in order of addition
    std::vector<int32_t> ports;
    uint32_t nb_servers;
    int32_t last_server;                // -1: none chosen yet
    // One slot per server: -1 and null when closed, an open descriptor with its reader else.
    std::vector<int32_t> sockets;
    std::vector<bsockin *> readers;
    bsockin_engine *reader_pool;        // 4096-byte buffers
    skt_line_reader *line_reader;       // reused for every reply
    int32_t keep_connection;            // 0: every exchange closes its connection
    int32_t timeout;                    // microseconds, 20 s at creation
    // In-memory mode only.
    rux_protocol_o *protocol;
    rux_router *router;
    tis_router *question_router;        // nothing fills it; released with the handle
    rux *index;
    rux_engine *engine;
    plmr *index_pool;                   // holds the index records at mapping level 2
    plmr *alph_pool;                    // holds a mapped word table's header
};

// Life cycle. init_ gives a handle without servers (null when memory ran out). load_ reads
// a servers file, one "host:port" a line (line ends removed, empty lines skipped; a line
// without ':' is a host with port 0); a file that cannot be opened gives a handle without
// servers. rm_ closes every connection and frees the handle (null passes); in-memory mode
// also releases the index and what came with it under owner.
rux_client_handle *init_rux_client_handle();
rux_client_handle *load_rux_client_handle(const char *path);
void rm_rux_client_handle(rux_client_handle *handle, int32_t owner);

// Servers. add_ appends one with no open connection (1; 0 for a null host or no memory).
// The first server's host (borrowed, null when none) and port (0 when none). rm_server_
// closes that server's connection and moves the later ones down; an index past the list
// does nothing. rm_server_by_name_ removes the first server with that host (byte for byte)
// and port.
int add_server_rux_client_handle(rux_client_handle *handle, const char *host, int32_t port);
const char *get_server_rux_client_handle(const rux_client_handle *handle);
int32_t get_server_port_rux_client_handle(const rux_client_handle *handle);
void rm_server_rux_client_handle(rux_client_handle *handle, uint32_t index);
void rm_server_by_name_rux_client_handle(rux_client_handle *handle, const char *host, int32_t port);

// Settings. Keep-connection not 0 keeps a connection open for the next exchange with that
// server after a successful one. The time-out bounds the connection attempt, the write of
// the whole request and each wait for reply data; one below 1 counts as 1 microsecond, so
// that no wait is ever unbounded.
void set_keep_connection_rux_client_handle(rux_client_handle *handle, int32_t keep);
void set_timeout_rux_client_handle(rux_client_handle *handle, int32_t microseconds);

// The index of the server to use next, stored as the last chosen: at first the seconds of
// the current local time modulo the number of servers, then the last index plus one, round
// the list. -1 when there is no server.
int32_t get_next_server_rux_client_handle(rux_client_handle *handle);
// That rule for any list of nb_servers (> 0) servers, last being the one chosen before (-1:
// none yet): for the other index clients that rotate the same way.
uint32_t next_in_rotation_rux_client_handle(int32_t last, uint32_t nb_servers);

// Exchanges: the number of documents in result (0 or more), or -1, -2, -3 with the text in
// the result's exception. The result is emptied first. query renders with
// to_string_rux_client_query (an ISEARCH query reads its reply in interim-search mode);
// raw_ sends the line unchanged. A request holding a CR or LF is never sent: -1 with
// "INVALID REQUEST", in-memory mode included. In-memory mode answers through the handle's
// own index instead.
int32_t query_rux_client_handle(rux_client_query_result *result, rux_client_query *query, rux_client_handle *handle);
int32_t raw_query_rux_client_handle(rux_client_query_result *result, const char *line, rux_client_handle *handle);
// "PING ENDRQ": the server's protocol version from its "ping_version=" line, -1 when the
// reply has none (no exception text then), or -1, -2, -3 as above. -1 in in-memory mode.
int32_t ping_rux_client_handle(rux_client_query_result *result, rux_client_handle *handle);

// "GETDOC <url>": the stored text of one document, each line followed by a line feed, up
// to the line "_END_DOC" into text (emptied first). 1, or 0 when no server answered, the
// write failed, the reply ended or paused past the time-out before "_END_DOC", or the URL
// holds a CR or LF.
int get_doc_from_url_rux_client_handle(d_string *text, const char *url, rux_client_handle *handle);

// Turns the handle into an in-memory handle, once: an engine and the default protocol of
// its own, and the index at prefix loaded (mapping level, word table, mapped word table and
// concordance level as the loader options -mmap, -alph, -salph, -load_ccd; null paths are
// left out). Without a prefix no index is held and each request loads the index it names,
// for that request only. 1 when the handle is in memory; 0 for a handle already in memory,
// or when the engine, the protocol or the named index could not be made (the handle then
// stays a socket handle).
int set_in_memory_rux_client_handle(rux_client_handle *handle, const char *prefix, int32_t mmap_level,
                                    const char *alph_path, const char *salph_path, int32_t load_concordance);

// Writes all n bytes to a connected socket within one budget of timeout microseconds for the
// whole text, so a peer that stops reading cannot hold the writer past it: true when all went.
bool write_bounded_rux_client_handle(int socket, const char *bytes, size_t n, uint32_t timeout);
