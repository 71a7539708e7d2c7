// unq_commands: the documents of a unique index sent to its builder server (update, delete,
// merge), one connection per command, every wait (connection, write, reply) bounded by the
// time-out in microseconds. The reply of one document's update and of a removal is read until
// the server closes the connection; that of several documents' update and of a merge is one
// line.
#pragma once

#include <cstdint>

// 0 when the server answered "OK"; otherwise the command (or, over several segments, the
// first that failed) was not done:
constexpr int32_t UNQ_NO_SERVER = -1;     // no connection to the server
constexpr int32_t UNQ_NOT_SENT = -2;      // the command was not written in full in time
constexpr int32_t UNQ_NO_REPLY = -3;      // the server closed or went silent without a reply
constexpr int32_t UNQ_REFUSED = -4;       // a reply other than "OK" (an error text, "FULL")
constexpr int32_t UNQ_NOT_RENDERED = -5;  // a prefix or URL that cannot be sent (a line end in it)

// UPDATE_DOCS of one XML document (DOC_TYPE=xml) into the index at prefix.
int32_t send_doc_to_rux_server(const char *xml, const char *host, int32_t port, uint32_t timeout,
                               const char *prefix, const char *url);
// UPDATE_DOCS of count documents, each the first lengths[i] bytes of contents[i].
int32_t send_docs_to_rux_server(int32_t count, const char *const *contents, const char *host, int32_t port,
                                uint32_t timeout, const char *prefix, const int32_t *lengths,
                                const char *const *urls);
// DEL_DOCS of the URL from each segment 0 up to segments (every one is tried).
int32_t remove_doc_from_rux_server(const char *host, int32_t port, uint32_t timeout, const char *prefix,
                                   const char *url, int32_t segments);
// UNION of each segment 0 up to segments (every one is tried).
int32_t commit_docs_to_rux_server(const char *host, int32_t port, uint32_t timeout, const char *prefix,
                                  int32_t segments);
