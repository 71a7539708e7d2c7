// tqx_client: a client of the annotation server. It sends the server a field
// configuration, compiled pattern data and a tokenizer as length-prefixed byte blocks, then
// documents, and reads each annotated document back. Integers are 32-bit big-endian words.
// Every wait of the client is bounded by its time-out, so a silent server ends the call.
#pragma once

#include <cstdint>

struct d_string;

constexpr int32_t TQX_CLIENT_TIMEOUT = 20000000;            // microseconds, at creation
constexpr uint32_t TQX_CLIENT_MAX_ANSWER = 256u << 20;      // bytes an annotated document may announce
constexpr int32_t TQX_OPEN = 1;
constexpr int32_t TQX_ANNOTATE = 1;
constexpr int32_t TQX_CLOSE = 0;
constexpr int32_t TQX_SHUTDOWN = 2;
constexpr int32_t TQX_FIELDS_CONFIG = 64;
constexpr int32_t TQX_PATTERN_DATA = 65;
constexpr int32_t TQX_TOKENIZER_DATA = 66;

struct tqx_client {
    int32_t connection_to_tqx;   // socket descriptor
    int32_t ready;               // 1 once made
    int32_t timeout;             // microseconds: connecting, each write, reading an answer
};

// Each operation checks its conditions first: a failed one raises the warning
// "Condition failed: <condition>" and the call sends nothing (0 or null).
// Null when the host cannot be reached; otherwise connected and the word 1 sent.
tqx_client *init_tqx_client(const char *host, int32_t port);
void set_timeout_tqx_client(tqx_client *client, int32_t microseconds);
// The three data blocks, passed through unread: 1 when the whole message was written.
int tqx_client_set_fields_config_data(tqx_client *client, const char *bytes, uint32_t length);
int tqx_client_set_tx_data(tqx_client *client, const char *bytes, uint32_t length);
int tqx_client_set_tokenizer_data(tqx_client *client, const char *bytes, uint32_t length);
// The annotated document into out (its length set): 1, or 0 when a write failed, the answer's
// length word did not come in full or announced more than TQX_CLIENT_MAX_ANSWER, or fewer
// bytes came than announced (out then holds none of them), or out could not hold them. Each
// failure after a request went out closes the connection.
int tqx_client_annotate_document(tqx_client *client, const char *uri, const char *bytes, uint32_t length,
                                 d_string *out);
int close_tqx_client(tqx_client *client);      // the word 0; 1 when written
int shutdown_tqx_client(tqx_client *client);   // the word 2; 1 when written
void free_tqx_client(tqx_client *client);      // closes a connected socket
