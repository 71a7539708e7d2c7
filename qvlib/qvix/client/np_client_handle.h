// np_client_handle: hands single documents to a remote document server, or asks it to
// delete one, in one short TCP exchange per document; the crawler's socket writer holds one
// handle per configured server. Every connect, write and read waits at most the handle's
// time-out. A handle belongs to one thread at a time (the crawler calls it under its lock).
//
// Exchange (integers 4 bytes big-endian; a string its byte count as an integer, then the
// bytes, the count 0 alone for an empty or absent string):
//   client:  1, 512, URL, content     (add)        1, 513, URL     (delete)
//   server:  status; after the status 1, a message string
// Only the status 0 counts as done; the message is read and dropped, never shown.
#pragma once

#include <cstdint>

struct d_string;

constexpr int32_t NP_CLIENT_HELLO = 1;                // opens every request
constexpr int32_t NP_CLIENT_ADD_DOCUMENT = 512;
constexpr int32_t NP_CLIENT_DELETE_DOCUMENT = 513;
constexpr int32_t NP_CLIENT_STATUS_DONE = 0;
constexpr int32_t NP_CLIENT_STATUS_MESSAGE = 1;       // a message string follows
constexpr int32_t NP_CLIENT_DEFAULT_TIMEOUT = 20000000;   // microseconds
// The longest message read before it is dropped; a longer one ends the exchange unread.
constexpr uint32_t NP_CLIENT_MAX_MESSAGE = 1u << 16;

struct np_client_handle {
    d_string *host;      // the server's host, empty at creation
    int32_t port;        // 0 at creation
    int32_t timeout;     // microseconds, NP_CLIENT_DEFAULT_TIMEOUT at creation
};

// Life cycle: init_ gives a handle without a server (null when memory ran out); rm_ frees
// it (null passes).
np_client_handle *init_np_client_handle();
void rm_np_client_handle(np_client_handle *handle);

// The server. set_ makes host (null: none) and port the handle's server, replacing any set
// before. The host is borrowed from the handle until the next set_ or rm_.
void set_server_np_client_handle(np_client_handle *handle, const char *host, int32_t port);
const char *get_server_host_np_client_handle(const np_client_handle *handle);   // "" when none
int32_t get_server_port_np_client_handle(const np_client_handle *handle);
// The bound of every wait, in microseconds; 0 or less makes each wait a poll.
void set_timeout_np_client_handle(np_client_handle *handle, int32_t microseconds);
int32_t get_timeout_np_client_handle(const np_client_handle *handle);

// Exchanges: 1 when the server answered the status 0; 0 when no connection was made (nothing
// is sent then), a write failed, the status did not come within the time-out or came short,
// or the server answered anything else (the status 1 with its message among them). A null
// handle warns "Condition failed: handle != NULL" and gives 0. A null URL or content goes as
// an empty string.
int add_document_np_client_handle(np_client_handle *handle, const char *url, const char *content);
int delete_document_np_client_handle(np_client_handle *handle, const char *url);

// The reply on the wire, both sides. read_ gives the status, having read and dropped the
// message after the status 1 (one of at most NP_CLIENT_MAX_MESSAGE bytes; a longer one is
// left unread), or QV_NONE when the status timed out or came short. write_ sends a status
// and, for the status 1, message (null: empty), each wait bounded by timeout: 1 when all
// went, else 0 (the waits bind only on a socket made non-blocking, as set_timed_wire does).
// A document server answers with it; tests and fuzz seeds use it.
int32_t read_reply_np_client_handle(int socket, uint32_t timeout);
int write_reply_np_client_handle(int socket, int32_t status, const char *message, uint32_t timeout);
