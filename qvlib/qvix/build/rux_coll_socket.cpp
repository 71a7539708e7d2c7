// Socket collection: the listening socket and one connection at a time, the feed's records
// read field by field, and each document parsed into the units of an index build.
#include "qvix/build/rux_coll_socket.h"

#include <algorithm>
#include <new>
#include <poll.h>

#include "qvix/build/coll_context.h"
#include "qvix/build/flatsite_coll.h"
#include "qvix/build/ig_doc.h"
#include "qvix/build/ig_doc_parsers.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Large fields are read in steps, so memory follows the bytes that came rather than the
// length announced.
constexpr size_t kReadStep = 1u << 20;

// Milliseconds of the options as a wait in microseconds; waits past the skt limit are cut
// to the longest finite one.
uint32_t microseconds(int32_t milliseconds)
{
    if (milliseconds <= 0)
        return 0;
    const uint64_t us = static_cast<uint64_t>(milliseconds) * 1000u;
    return static_cast<uint32_t>(std::min<uint64_t>(us, SKT_NO_TIMEOUT - 1));
}

// n bytes, each wait bounded by timeout (SKT_NO_TIMEOUT: plain blocking reads).
bool read_exact(int socket, void *buffer, size_t n, uint32_t timeout)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    size_t got = 0;
    while (got < n) {
        if (timeout != SKT_NO_TIMEOUT) {
            uint32_t budget = timeout;
            if (skt_wait(socket, POLLIN, &budget) != 1)
                return false;
        }
        const int64_t read = skt_read_some(socket, bytes + got, n - got);
        if (read <= 0)
            return false;
        got += static_cast<size_t>(read);
    }
    return true;
}

// One length-prefixed field into s, NUL-terminated.
bool read_field(int socket, d_string *s, uint32_t max_length, uint32_t timeout)
{
    unsigned char word[4];
    if (!read_exact(socket, word, 4, timeout))
        return false;
    const uint32_t length = static_cast<uint32_t>(word[0]) << 24 | static_cast<uint32_t>(word[1]) << 16 |
                            static_cast<uint32_t>(word[2]) << 8 | word[3];
    // All ones leaves no room for the terminator; the cap keeps a peer's word from sizing memory.
    if (length == 0 || length == UINT32_MAX || length > max_length)
        return false;
    clear_d_string(s);
    size_t got = 0;
    while (got < length) {
        const size_t step = std::min<size_t>(length - got, kReadStep);
        if (exp_adjust_size_d_string(s, got + step + 1, 2.0f) != 1)
            return false;
        if (!read_exact(socket, get_buff_d_string(s) + got, step, timeout))
            return false;
        got += step;
    }
    get_buff_d_string(s)[got] = '\0';
    set_last_char_pos_d_string(s, got);
    return true;
}

skt_coll *coll_of(coll_o *coll)
{
    return coll != nullptr && coll->kind == QV_SOCKET_COLL_KIND ? static_cast<skt_coll *>(coll->object) : nullptr;
}

void close_socket(int32_t *socket)
{
    if (*socket >= 0)
        skt_close(*socket);
    *socket = -1;
}

void drop_connection(skt_coll *coll)
{
    close_socket(&coll->socket);
    coll->new_connection = 0;
}

// Listening socket and a connection with its opening byte read: 1, or 0 after an error that
// ends the feed.
int ready_connection(skt_coll *coll)
{
    for (;;) {
        if (coll->socket >= 0 && skt_is_connected(coll->socket) == 0)
            drop_connection(coll);
        if (coll->listen_socket < 0) {
            const int s = skt_listen(coll->listen_address, coll->port);
            if (s < 0) {
                QV_RAISE(QV_ERR_ERROR, "can't open the port");
                return 0;
            }
            coll->listen_socket = s;
        }
        if (coll->socket < 0) {
            const int32_t wait = coll->connected_once ? coll->reconnect_timeout : coll->connect_timeout;
            const int s = skt_accept_with_timeout(coll->listen_socket, microseconds(wait));
            if (s < 0) {
                QV_RAISE(QV_ERR_ERROR, "can't accept");
                return 0;
            }
            coll->socket = s;
            coll->connected_once = 1;
            coll->new_connection = 1;
        }
        if (!coll->new_connection)
            return 1;
        // A client that connects and says nothing is treated as one that stalls in a record.
        unsigned char opening = 0;
        if (!read_exact(coll->socket, &opening, 1, microseconds(coll->reconnect_timeout))) {
            drop_connection(coll);
            continue;
        }
        coll->opening = opening;
        coll->new_connection = 0;
        return 1;
    }
}

// The walk's reader: the next feed document parsed into doc.
int read_next_document(ig_doc *doc, void *arg)
{
    auto *coll = static_cast<skt_coll *>(arg);
    for (;;) {
        if (coll->ended || !ready_connection(coll))
            return 0;
        if (coll->opening != SKT_COLL_DOCUMENTS_FOLLOW)
            return 0;   // the sockets stay open: this client asked for no build
        const int record = read_record_skt_coll(coll->socket, coll->uri, coll->content, coll->max_length,
                                                microseconds(coll->reconnect_timeout));
        if (record == SKT_COLL_RECORD_BROKEN) {
            drop_connection(coll);
            continue;
        }
        if (record == SKT_COLL_RECORD_END) {
            drop_connection(coll);
            close_socket(&coll->listen_socket);
            coll->ended = 1;
            return 0;
        }
        // No type travels on the wire: every document is read as the first registered type.
        const coll_context *context = coll->context;
        const coll_extension *first = context->extensions.empty() ? nullptr : &context->extensions.front();
        const auto parser = first != nullptr ? reinterpret_cast<ig_doc_parser>(first->parser) : nullptr;
        if (parser == nullptr)
            return -1;
        const auto *options = static_cast<const options_xml *>(first->parser_options);
        blank_nul_bytes_ig_doc(get_buff_d_string(coll->content), last_c_d_string(coll->content));
        // Plain text is taken into the parse whole rather than held twice until the next record.
        if (!parse_taking_ig_doc(doc, parser, coll->content, options))
            return -1;
        set_url_ig_doc(doc, get_buff_d_string(coll->uri));
        return 1;
    }
}

// The configuration's date and sort-key functions; no end date.
void feed_dates(ig_doc *doc, void *arg)
{
    const coll_context *context = static_cast<skt_coll *>(arg)->context;
    doc->date = context->time_stamp != nullptr ? context->time_stamp(doc) : 0;
    doc->to_date = 0;
    doc->int_sorter = context->int_sorter != nullptr ? context->int_sorter(doc) : 0;
}

}  // namespace

int read_record_skt_coll(int socket, d_string *uri, d_string *content, uint32_t max_length, uint32_t timeout)
{
    if (QV_FAILED(uri != nullptr && content != nullptr))
        return SKT_COLL_RECORD_BROKEN;
    unsigned char kind = 0;
    if (!read_exact(socket, &kind, 1, SKT_NO_TIMEOUT))
        return SKT_COLL_RECORD_BROKEN;
    if (kind == SKT_COLL_END_OF_FEED)
        return SKT_COLL_RECORD_END;
    if (!read_field(socket, uri, max_length, timeout) || !read_field(socket, content, max_length, timeout))
        return SKT_COLL_RECORD_BROKEN;
    return SKT_COLL_RECORD_DOCUMENT;
}

skt_coll *init_skt_coll(int32_t port, int32_t connect_timeout, int32_t reconnect_timeout)
{
    auto *coll = new (std::nothrow) skt_coll{};
    if (coll == nullptr)
        return nullptr;
    coll->listen_socket = -1;
    coll->socket = -1;
    coll->port = port;
    coll->connect_timeout = connect_timeout;
    coll->reconnect_timeout = reconnect_timeout;
    coll->listen_address = SKT_COLL_DEFAULT_ADDRESS;
    coll->max_length = SKT_COLL_DEFAULT_MAX_LENGTH;
    coll->uri = init_d_string(256);
    coll->content = init_d_string(4096);
    if (coll->uri == nullptr || coll->content == nullptr) {
        rm_skt_coll(coll, 0);
        return nullptr;
    }
    return coll;
}

void rm_skt_coll(skt_coll *coll, int32_t owner)
{
    if (coll == nullptr || !release_coll_object(&coll->use_count, coll->owner, owner))
        return;
    // Closed here, not left to the process: a builder that stops early must free the port
    // for the next run and must not keep its client's connection hanging.
    close_socket(&coll->socket);
    close_socket(&coll->listen_socket);
    rm_tokenizer_o(coll->tokenizer, 0);
    free_d_string(coll->uri);
    free_d_string(coll->content);
    delete coll;
}

coll_o *create_coll_o_skt_coll(coll_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentence_tokenizer,
                               rux_alph *alph, int32_t)
{
    if (QV_FAILED(context != nullptr))
        return nullptr;
    skt_coll *coll = init_skt_coll(context->port, context->connect_timeout, context->reconnect_timeout);
    if (coll == nullptr)
        return nullptr;
    if (tokenizer == nullptr) {
        tokenizer = default_tokenizer_flatsite_coll();
        if (tokenizer == nullptr) {
            rm_skt_coll(coll, 0);
            return nullptr;
        }
    } else {
        // A new tokenizer counts 0 for its one holder: that use is made explicit first.
        if (tokenizer->count == 0)
            add_count_tokenizer_o(tokenizer);
        add_count_tokenizer_o(tokenizer);
    }
    coll->tokenizer = tokenizer;
    coll->sentence_tokenizer = sentence_tokenizer;
    coll->alph = alph;
    coll->context = context;
    coll_o *object = skt_coll_to_coll_o(coll);
    if (object == nullptr)
        rm_skt_coll(coll, 0);
    return object;
}

coll_o *skt_coll_to_coll_o(skt_coll *coll)
{
    if (QV_FAILED(coll != nullptr))
        return nullptr;
    coll_o *object = init_coll_o();
    if (object == nullptr)
        return nullptr;
    take_coll_object(&coll->use_count, coll->owner);
    object->kind = QV_SOCKET_COLL_KIND;
    object->object = coll;
    object->rmO = rmO_skt_coll;
    object->initDoc_o = initDoc_o_skt_coll;
    object->rmDocO = rmDocO_skt_coll;
    object->firstDoc = firstDoc_skt_coll;
    object->nextDoc = nextDoc_skt_coll;
    object->getTokenizer = getTokenizer_skt_coll;
    object->getContext = getContext_skt_coll;
    return object;
}

void set_listen_address_skt_coll(skt_coll *coll, const char *address)
{
    if (coll != nullptr)
        coll->listen_address = address;
}

doc_o *init_doc_o_skt_coll(skt_coll *coll)
{
    if (QV_FAILED(coll != nullptr))
        return nullptr;
    ig_doc *doc = init_ig_doc(coll->tokenizer);
    if (doc == nullptr)
        return nullptr;
    doc->type_count = static_cast<uint32_t>(get_nb_index_field_coll_context(coll->context));
    doc->alph = coll->alph;
    doc_o *object = nullptr;
    if (coll->sentence_tokenizer == nullptr || set_sentence_tokenizer_ig_doc(doc, coll->sentence_tokenizer))
        object = ig_doc_to_doc_o(doc);
    if (object == nullptr)
        rm_ig_doc(doc, 0);
    return object;
}

doc_o *get_ig_doc_skt_coll(coll_o *coll, doc_o *doc)
{
    skt_coll *feed = coll_of(coll);
    if (QV_FAILED(feed != nullptr && doc != nullptr && doc->kind == QV_IG_DOC_KIND))
        return nullptr;
    ig_doc_source source;
    source.read_next = read_next_document;
    source.after_parse = feed_dates;
    source.after_parse_as_configured = 1;
    source.arg = feed;
    return next_unit_ig_doc(static_cast<ig_doc *>(doc->object), feed->context, &source) == 1 ? doc : nullptr;
}

doc_o *get_doc_skt_coll(coll_o *coll, doc_o *doc)
{
    return get_ig_doc_skt_coll(coll, doc);
}

void rmO_skt_coll(coll_o *coll, int32_t owner)
{
    if (coll == nullptr)
        return;
    rm_skt_coll(coll_of(coll), owner);
    free_coll_o(coll);
}

doc_o *initDoc_o_skt_coll(coll_o *coll)
{
    return init_doc_o_skt_coll(coll_of(coll));
}

void rmDocO_skt_coll(coll_o *coll, doc_o *doc)
{
    rmDocO_coll_o(coll, doc);
}

doc_o *firstDoc_skt_coll(coll_o *coll, doc_o *doc)
{
    return get_doc_skt_coll(coll, doc);
}

doc_o *nextDoc_skt_coll(coll_o *coll, doc_o *doc)
{
    return get_doc_skt_coll(coll, doc);
}

tokenizer_o *getTokenizer_skt_coll(coll_o *coll)
{
    skt_coll *feed = coll_of(coll);
    return feed != nullptr ? feed->tokenizer : nullptr;
}

coll_context *getContext_skt_coll(coll_o *coll)
{
    skt_coll *feed = coll_of(coll);
    return feed != nullptr ? feed->context : nullptr;
}
