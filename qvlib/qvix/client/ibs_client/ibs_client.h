// ibs_client: pushes index-building work to a remote index build service over one TCP
// connection: the index to work on, documents to add, replace or delete, commits, and the
// building resources and settings. The stream only goes one way: the client writes
// messages and never reads a reply, so a return value says what was written, not what the
// service made of it. A client belongs to one thread at a time.
//
// Wire form: every integer is 4 bytes big-endian; a string is its byte count as an
// integer followed by the bytes, no terminating zero. A message is its code, then its
// arguments:
//   1     greeting, sent once on connecting     (none)
//   256   update index (open or create)         name
//   257   delete index                          name
//   258   commit minor / 259 commit major       (none)
//   512   update document                       URI (the integer 0 alone when empty), document
//   513   delete document                       URI
//   1024  fields configuration                  bytes
//   1025  tokenizer / 1026 sentence tokenizer   file bytes
//   1027  maximum info / 1028 concordance level / 1029 tqx mode / 1033 context level   integer
//   1030  Boolean term separator                separator
//   1031  integer sorter                        sorter name
//   1032  character normaliser                  file bytes
#pragma once

#include <cstdint>

constexpr int32_t IBS_GREETING = 1;
constexpr int32_t IBS_UPDATE_INDEX = 256;
constexpr int32_t IBS_DELETE_INDEX = 257;
constexpr int32_t IBS_COMMIT_MINOR = 258;
constexpr int32_t IBS_COMMIT_MAJOR = 259;
constexpr int32_t IBS_UPDATE_DOCUMENT = 512;
constexpr int32_t IBS_DELETE_DOCUMENT = 513;
constexpr int32_t IBS_SET_FIELDS_CONFIG = 1024;
constexpr int32_t IBS_SET_TOKENIZER = 1025;
constexpr int32_t IBS_SET_SENTENCE_TOKENIZER = 1026;
constexpr int32_t IBS_SET_MAX_INFO = 1027;
constexpr int32_t IBS_SET_CCD_LEVEL = 1028;
constexpr int32_t IBS_SET_TQX_MODE = 1029;
constexpr int32_t IBS_SET_BOOLEAN_TERM_SEPARATOR = 1030;
constexpr int32_t IBS_SET_INT_SORTER = 1031;   // the one code the string settings left free
constexpr int32_t IBS_SET_CHARACTER_NORMALIZER = 1032;
constexpr int32_t IBS_SET_CTX_LEVEL = 1033;
// Bounds the connection attempt and each wait for the service to take more bytes.
constexpr uint32_t IBS_CLIENT_TIMEOUT = 20000000;   // microseconds

struct ibs_client {
    int32_t connection_to_ibs;   // the socket to the service, closed by free_ibs_client
    int32_t active;              // 1 at creation
    uint32_t timeout;            // microseconds, IBS_CLIENT_TIMEOUT at creation
};

// Life cycle. init_ connects to host:port and sends the greeting: the new client, or null
// when the host is null or empty ("Condition failed: (host != NULL) && *host"), the port is
// not positive ("Condition failed: port > 0"), nothing connected, or the greeting could not
// be written. free_ closes the connection and frees the client (a null client warns
// "Condition failed: client != NULL").
ibs_client *init_ibs_client(const char *host, int32_t port);
void free_ibs_client(ibs_client *client);

// Messages. Each returns the result of its last write: the bytes it wrote (4 for an
// integer or a count alone, the length for a string's bytes), or -1 when a write failed or
// the service stopped taking bytes within the time-out (a partial message may then be on
// the connection: the service can no longer trust the stream). A refused precondition sends
// nothing, warns "Condition failed: " and the condition, and gives -1; the conditions, in
// the order they are checked:
//   "client != NULL", then "skt_is_connected(client->connection_to_ibs)"   every message
//   "(name != NULL) && *name"                  index messages
//   "(uri != NULL) && *uri"                    delete document
//   "(document != NULL) && document_length"    update document
//   "bytes != NULL", then "length"             resource uploads
//   "(separator != NULL) && *separator", "(sorter != NULL) && *sorter"
//   "length <= INT32_MAX"                      a string or upload too long to count
// create_ sends a delete-index and then an update-index message for the name.
int32_t ibs_client_update_index(ibs_client *client, const char *name);
int32_t ibs_client_delete_index(ibs_client *client, const char *name);
int32_t ibs_client_create_index(ibs_client *client, const char *name);
int32_t ibs_client_commit_minor(ibs_client *client);
int32_t ibs_client_commit_major(ibs_client *client);
// A null or empty URI goes as the integer 0 alone.
int32_t ibs_client_update_document(ibs_client *client, const char *uri, const char *document, uint32_t document_length);
int32_t ibs_client_delete_document(ibs_client *client, const char *uri);
int32_t ibs_client_set_fields_config(ibs_client *client, const char *bytes, uint32_t length);
int32_t ibs_client_set_tokenizer(ibs_client *client, const char *bytes, uint32_t length);
int32_t ibs_client_set_sentence_tokenizer(ibs_client *client, const char *bytes, uint32_t length);
int32_t ibs_client_set_character_normalizer(ibs_client *client, const char *bytes, uint32_t length);
int32_t ibs_client_set_max_info(ibs_client *client, int32_t value);
int32_t ibs_client_set_ccd_level(ibs_client *client, int32_t value);
int32_t ibs_client_set_ctx_level(ibs_client *client, int32_t value);
int32_t ibs_client_set_tqx_mode(ibs_client *client, int32_t value);
int32_t ibs_client_set_boolean_term_separator(ibs_client *client, const char *separator);
int32_t ibs_client_set_int_sorter(ibs_client *client, const char *sorter);
