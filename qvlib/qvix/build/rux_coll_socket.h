// Socket collection: the documents of an index build pushed by another program over one TCP
// connection at a time (the document feed), each parsed into the field documents of the
// build as it arrives. The builder listens on its -port when the build names no other
// source; the sending side is rux_feed_client.h.
//
// Feed over one connection (words are 4-byte unsigned big-endian):
//   opening   1 byte, once after connecting: 0 documents follow; any other value ends the feed
//   document  1 byte 0; URI length (word, above 0); URI bytes; content length (word, above 0);
//             content bytes
//   closing   1 byte 1; the client then closes the connection
// Nothing is sent back. Any record byte other than 1 announces a document.
#pragma once

#include <cstdint>

#include "qvix/build/rux_coll.h"

struct coll_context;
struct d_string;
struct rux_alph;
struct sentence_tkzo;
struct tokenizer_o;

// The record bytes of the feed.
constexpr unsigned char SKT_COLL_DOCUMENTS_FOLLOW = 0;
constexpr unsigned char SKT_COLL_END_OF_FEED = 1;
// Where the collection listens unless told otherwise: the feed is for programs on this host.
constexpr char SKT_COLL_DEFAULT_ADDRESS[] = "127.0.0.1";
// The longest URI or content a record may announce. A larger length is a broken record and
// drops the connection before anything is allocated, so a peer cannot make the builder
// reserve gigabytes with eight bytes.
constexpr uint32_t SKT_COLL_DEFAULT_MAX_LENGTH = 64u << 20;

struct skt_coll {
    int32_t use_count;                   // 0 for one holder
    int32_t owner;
    tokenizer_o *tokenizer;              // one use taken
    sentence_tkzo *sentence_tokenizer;   // borrowed; each document takes its own use
    rux_alph *alph;                      // word table of the build, borrowed
    coll_context *context;               // borrowed
    int32_t listen_socket;               // -1 when not open
    int32_t socket;                      // the connection, -1 when none
    int32_t port;
    int32_t opening;                     // the opening byte of the current connection
    int32_t connect_timeout;             // milliseconds to wait for the first client
    int32_t reconnect_timeout;           // milliseconds to wait for a later one
    int32_t connected_once;              // 0 until a connection was accepted
    // Beyond the feed's own state.
    const char *listen_address;          // SKT_COLL_DEFAULT_ADDRESS; null listens on every address
    uint32_t max_length;                 // SKT_COLL_DEFAULT_MAX_LENGTH
    int32_t ended;                       // the feed closed: every later request finds nothing
    int32_t new_connection;              // accepted, its opening byte not yet read
    d_string *uri;                       // the record's fields, kept for the next record
    d_string *content;
};

// What read_record_skt_coll found on a connection.
constexpr int SKT_COLL_RECORD_DOCUMENT = 1;   // uri and content hold the document
constexpr int SKT_COLL_RECORD_END = 0;        // the closing byte
constexpr int SKT_COLL_RECORD_BROKEN = -1;    // short, empty or over-long: drop the connection

// A record with both sockets -1, nothing accepted yet, the default address and length limit;
// null when memory ran out.
skt_coll *init_skt_coll(int32_t port, int32_t connect_timeout, int32_t reconnect_timeout);
// Nothing under another owner tag; a use count above 1 is lowered; otherwise the tokenizer's
// use is given back and the record freed. The sockets are left as they are: a feed that
// ended early keeps its peer waiting on an open connection rather than reset. Null passes.
void rm_skt_coll(skt_coll *coll, int32_t owner);
// The collection the builder opens for a -build with -port: port and time-outs from the
// configuration, nothing opened until the first document is asked for. A null tokenizer gets
// the flatsite collection's word-character tokenizer; the documents are always ig_doc (the
// line-document switch is not used), a NUL in one parsed as a blank. Null when memory ran out.
coll_o *create_coll_o_skt_coll(coll_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentence_tokenizer,
                               rux_alph *alph, int32_t line_documents);
// The coll_o of kind QV_SOCKET_COLL_KIND over the collection (one more use when its owner
// tag is 0); null when memory ran out.
coll_o *skt_coll_to_coll_o(skt_coll *coll);
// Where the next listening socket is bound; null binds every address. The text must outlive
// the collection.
void set_listen_address_skt_coll(skt_coll *coll, const char *address);

// One record of a connection, from its record byte on: each field read whole into a buffer
// of its length plus one (NUL-terminated). Every wait inside a record is bounded by timeout
// microseconds (SKT_NO_TIMEOUT: none): a peer that stalls in the middle of a record is
// broken, while the wait for the record byte itself is unbounded.
int read_record_skt_coll(int socket, d_string *uri, d_string *content, uint32_t max_length, uint32_t timeout);

// The next field document: the doc_o of init_doc_o_skt_coll loaded with the next unit, or
// null at the end of the feed. Opens the listening socket on the first call ("can't open the
// port", code 0, and null when it cannot) and waits for a client for the connect time-out,
// for the reconnect time-out once one has been served ("can't accept", code 0, and null when
// nobody came). A broken record drops its connection and the next client continues the
// feed; a document whose parse fails is skipped. The documents are parsed by the parser of
// the first registered type, with its options.
doc_o *get_doc_skt_coll(coll_o *coll, doc_o *doc);
doc_o *get_ig_doc_skt_coll(coll_o *coll, doc_o *doc);
// A new ig_doc over the collection's tokenizer with the configuration's type count, the
// sentence tokenizer and the word table.
doc_o *init_doc_o_skt_coll(skt_coll *coll);

// The coll_o slots.
void rmO_skt_coll(coll_o *coll, int32_t owner);
doc_o *initDoc_o_skt_coll(coll_o *coll);
void rmDocO_skt_coll(coll_o *coll, doc_o *doc);
doc_o *firstDoc_skt_coll(coll_o *coll, doc_o *doc);
doc_o *nextDoc_skt_coll(coll_o *coll, doc_o *doc);
tokenizer_o *getTokenizer_skt_coll(coll_o *coll);
coll_context *getContext_skt_coll(coll_o *coll);
