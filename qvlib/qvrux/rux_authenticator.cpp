// rux_authenticator: one exchange (grouping, request bytes, reply checks, decisions) and
// our own transport for its POSTs, over the HTTP client.
#include "qvrux/rux_authenticator.h"

#include <cstring>

#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/query/rux_result.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_long.h"

namespace {

constexpr uint64_t kTokenBuffer = 1000;
// Returned by group_of in place of a row number, so it must stay a value no real group reaches.
constexpr uint32_t kNoGroup = 0xFFFFFFFFu;

// The high byte goes first whatever the host's byte order: 258 becomes 00 00 01 02. get_word reads
// the same order, so the two must change together.
void put_word(unsigned char *at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

uint32_t get_word(const char *at)
{
    // The unsigned view matters where char is signed: a byte such as 0xFF would otherwise widen to
    // a negative number and spoil the higher bytes.
    const auto *b = reinterpret_cast<const unsigned char *>(at);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
}

int append_word(d_string *s, uint32_t value)
{
    unsigned char bytes[4];
    put_word(bytes, value);
    return memcat_d_string(s, bytes, 4);
}

// Our own HTTP client. No TLS connection is passed: an https server counts as unreachable.
int32_t post_http_auth_transport(const rux_authenticator *authenticator, const char *url, const char *body,
                                 uint32_t length, d_string *reply)
{
    // status stays 0 until a transfer has run, so a failed allocation or a refused URL reads as
    // "unable to connect" in the report.
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    int32_t status = 0;
    if (request != nullptr && response != nullptr && set_url_request_http(request, url)) {
        set_method_request_http(request, HTTP_POST);
        set_timeout_request_http(request, authenticator->timeout);
        set_content_type_headers_http(get_headers_request_http(request), "application/octet-stream");
        set_content_request_http(request, body, length);
        const char *proxy = get_buff_d_string(authenticator->proxy);
        status = http_transfer(request, response, nullptr, proxy[0] != '\0' ? proxy : nullptr);
        uint64_t n = 0;
        const char *bytes = get_content_and_length_response_http(response, &n);
        // A reply that could not be copied turns the status back to 0; otherwise the caller would
        // take a 200 together with an incomplete reply.
        if (status != 0 && !memcpy_d_string(reply, bytes != nullptr ? bytes : "", bytes != nullptr ? n : 0))
            status = 0;
    }
    free_request_http(request);
    free_response_http(response);
    return status;
}

void report_http_auth_transport(int32_t status)
{
    if (status == 0)
        write_to_error_log_rux("Fail to authenticate, unable to connect authorization server\n");
    else
        write_to_error_log_rux("Fail to authenticate, authorization server return %d\n", status);
}

// An id is plain decimal digits, small enough to index the URL table.
bool read_id(const char *text, size_t n, uint32_t *id)
{
    // Five digits reach at most 99999, so the sum below cannot overflow before it is compared with
    // the highest id. Leading zeros pass: "007" is 7. *id is written on success only.
    if (n == 0 || n > 5)
        return false;
    uint32_t value = 0;
    for (size_t i = 0; i < n; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    if (value > RUX_AUTH_MAX_SERVER_ID)
        return false;
    *id = value;
    return true;
}

bool clean_url(const char *text, size_t n)
{
    if (n == 0)
        return false;
    // The cast lets bytes from 0x80 up pass where char is signed; without it they would compare as
    // below 0x20. Spaces are not refused because the caller has already cut the text at them.
    for (size_t i = 0; i < n; i++)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7f)
            return false;
    return true;
}

// The id of the one server with a URL, or -1 when there is none or more than one.
int32_t only_server_of(const rux_authenticator *a)
{
    int32_t only = -1;
    const uint32_t n = get_nb_strings_d_strings(a->urls);
    for (uint32_t id = 0; id < n && id <= RUX_AUTH_MAX_SERVER_ID; id++) {
        const char *url = get_at_d_strings(nullptr, a->urls, id);
        if (url == nullptr || url[0] == '\0')
            continue;
        // With URLs at ids 0 and 3 the answer is -1; with one at 3 alone it is 3. Empty places in
        // the table do not count as servers.
        if (only >= 0)
            return -1;
        only = static_cast<int32_t>(id);
    }
    return only;
}

// The group of a server id, made on its first document. kNoGroup when memory ran out.
uint32_t group_of(rux_auth_constraint *auth, int32_t server)
{
    const uint32_t known = get_info_hash_long(server, auth->server_slots);
    if (known != QV_NONE)
        return known;
    // The new group takes the next free row, and nb_slots rises only once the tables hold it. A
    // failure therefore leaves the row number free for a later server.
    const uint32_t group = auth->nb_slots;
    d_string *tokens = init_d_string(kTokenBuffer);
    if (tokens == nullptr || add_elt_hash_long(auth->server_slots, server, group) == 0 ||
        set_at_dl_tab(auth->server_ids, group, server) == nullptr ||
        call_set_at_dp_tab(auth->requests, group, tokens) == nullptr) {
        free_d_string(tokens);
        // The key has to go again, or the next document of this server would find a group number
        // whose row was not completed.
        rm_key_hash_long(auth->server_slots, server);
        return kNoGroup;
    }
    // add_document uses the count as the next free column, so a new group has to start from 0.
    set_at_dl_tab(auth->request_lengths, group, 0);
    set_at_dl_tab(auth->doc_counts, group, 0);
    auth->nb_slots++;
    return group;
}

// Appends one record, a length word and then the token bytes, and notes the document in the same
// position. Token "ab" takes 6 bytes: 00 00 00 02 and the two letters. The reply is matched by
// this position alone, so the records and the docs row must stay in step.
bool add_document(rux_auth_constraint *auth, uint32_t group, uint32_t vdoc, const char *token)
{
    auto *tokens = static_cast<d_string *>(get_at_dp_tab(auth->requests, group));
    const uint32_t count = static_cast<uint32_t>(get_at_dl_tab(auth->doc_counts, group));
    const size_t length = strlen(token);
    const uint64_t before = last_c_d_string(tokens);
    if (length > 0xFFFFFFFFu - 4 || !append_word(tokens, static_cast<uint32_t>(length)) ||
        !memcat_d_string(tokens, token, length) ||
        set_at_dl2_tab(auth->docs, group, count, static_cast<int32_t>(vdoc)) == nullptr) {
        // Cuts off a half-written record; the server would otherwise read the next token's length
        // from the wrong place.
        set_last_char_pos_d_string(tokens, before);
        return false;
    }
    set_at_dl_tab(auth->request_lengths, group, static_cast<int32_t>(last_c_d_string(tokens)));
    set_at_dl_tab(auth->doc_counts, group, static_cast<int32_t>(count + 1));
    return true;
}

}  // namespace

// release is left null too; free_rux_authenticator and add_param_rux_authenticator test these
// optional entries before calling them, while post and report are called untested.
const rux_auth_transport RUX_AUTH_HTTP_TRANSPORT = {
    .post = post_http_auth_transport,
    .report = report_http_auth_transport,   // no addParam: our client takes no parameters
};

rux_authenticator *init_plain_rux_authenticator()
{
    auto *a = static_cast<rux_authenticator *>(qv_alloc0(sizeof(rux_authenticator)));
    if (a == nullptr)
        return nullptr;
    a->urls = init_d_strings(100);
    a->proxy = init_d_string(100);
    // Set before the allocation check, because free_rux_authenticator reads the transport on the
    // failure path too.
    a->transport = &RUX_AUTH_HTTP_TRANSPORT;
    if (a->urls == nullptr || a->proxy == nullptr) {
        free_rux_authenticator(a);
        return nullptr;
    }
    return a;
}

void free_rux_authenticator(rux_authenticator *authenticator)
{
    if (authenticator == nullptr)
        return;
    // The transport is released first, while the URLs and the proxy it may still look at exist.
    if (authenticator->transport->release != nullptr)
        authenticator->transport->release(authenticator);
    rm_d_strings(authenticator->urls, 0);
    free_d_string(authenticator->proxy);
    qv_free(authenticator);
}

// Empties the URL table and the proxy but keeps the transport, the timeout and the public_type0
// setting.
void clear_rux_authenticator(rux_authenticator *authenticator)
{
    if (authenticator == nullptr)
        return;
    clear_d_strings(authenticator->urls);
    clear_d_string(authenticator->proxy);
}

rux_authenticator *from_string_plain_rux_authenticator(const char *servers)
{
    if (servers == nullptr || servers[0] == '\0')
        return nullptr;
    rux_authenticator *a = init_plain_rux_authenticator();
    if (a == nullptr)
        return nullptr;
    const char *at = servers;
    d_string *url = init_d_string(128);
    bool ok = url != nullptr;
    while (ok && *at != '\0') {
        const size_t id_length = strcspn(at, " ");
        uint32_t id = 0;
        // An id must be followed by a space, so "3" alone fails here. "3 " gets past this test and
        // fails in clean_url, its URL being empty; a doubled space after the id fails the same
        // way.
        if (at[id_length] != ' ' || !read_id(at, id_length, &id)) {
            ok = false;
            break;
        }
        at += id_length + 1;
        const size_t url_length = strcspn(at, " ");
        ok = clean_url(at, url_length) && memcpy_d_string(url, at, url_length) &&
             set_at_d_strings(a->urls, id, get_buff_d_string(url));
        at += url_length;
        if (*at == ' ')
            at++;   // a trailing one ends the table like the NUL
    }
    free_d_string(url);
    if (!ok) {
        free_rux_authenticator(a);
        return nullptr;
    }
    return a;
}

int add_param_rux_authenticator(rux_authenticator *authenticator, const char *name, const char *value)
{
    if (authenticator == nullptr || name == nullptr || value == nullptr)
        return 0;
    // A transport without parameters accepts and drops them, so the caller sees success; 0 is left
    // for null arguments or a transport that refuses.
    if (authenticator->transport->addParam == nullptr)
        return 1;
    return authenticator->transport->addParam(authenticator, name, value);
}

int set_proxy_rux_authenticator(rux_authenticator *authenticator, const char *proxy)
{
    // Null is stored as an empty string, which post_http_auth_transport takes as no proxy.
    return strcpy_d_string(authenticator->proxy, proxy != nullptr ? proxy : "");
}

void set_timeout_rux_authenticator(rux_authenticator *authenticator, int32_t seconds)
{
    authenticator->timeout = seconds;
}

void set_public_type0_rux_authenticator(rux_authenticator *authenticator, int32_t on)
{
    authenticator->public_type0 = on != 0 ? 1 : 0;
}

// The body is a zero word, the user's length and bytes, the document count, then the token
// records. User "bob" with one token "ab" gives 4 + 4 + 3 + 4 + 6 = 21 bytes. On 0 the body may be
// partly built and must not be sent.
int build_request_rux_authenticator(d_string *body, const char *user, uint32_t nb_docs, const char *tokens,
                                    uint64_t tokens_length)
{
    const size_t user_length = strlen(user);
    clear_d_string(body);
    // The token records contain zero bytes in their length words, so they are copied by
    // tokens_length and not as a C string.
    return user_length <= 0xFFFFFFFFu && append_word(body, 0) &&
           append_word(body, static_cast<uint32_t>(user_length)) && memcat_d_string(body, user, user_length) &&
           append_word(body, nb_docs) && memcat_d_string(body, tokens, tokens_length);
}

int build_url_rux_authenticator(d_string *out, const char *url, const char *user)
{
    static const char kHex[] = "0123456789ABCDEF";
    const size_t n = strlen(url);
    const bool with_user = n > 0 && url[n - 1] == '*';
    if (!memcpy_d_string(out, url, with_user ? n - 1 : n))
        return 0;
    if (!with_user)
        return 1;
    // Only unreserved bytes go as they are: the user can neither leave the path nor add
    // a query, a fragment or a second line.
    for (const char *c = user; *c != '\0'; c++) {
        const auto b = static_cast<unsigned char>(*c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                           b == '.' || b == '_' || b == '~';
        const char escaped[3] = {'%', kHex[b >> 4], kHex[b & 15]};
        if (!(plain ? d_string_add_char(out, b) : memcat_d_string(out, escaped, 3)))
            return 0;
    }
    return 1;
}

// The reply must hold exactly one word per document asked about, in the order add_document stored
// them. For 3 documents that is 12 bytes; any other length drops the whole reply, since its words
// could not be matched reliably.
uint32_t read_reply_rux_authenticator(rux_auth_constraint *auth, uint32_t group, const char *reply,
                                      uint64_t length)
{
    const auto n = static_cast<uint32_t>(get_at_dl_tab(auth->doc_counts, group));
    if (reply == nullptr || n == 0 || length != 4ull * n)
        return 0;
    uint32_t allowed = 0;
    for (uint32_t j = 0; j < n; j++) {
        // Only the value 1 allows: the words 1, 0, 2 let the first document through and record no
        // decision for the other two.
        if (get_word(reply + 4ull * j) != 1)
            continue;
        const auto vdoc = static_cast<uint32_t>(get_at_dl2_tab(auth->docs, group, j));
        if (set_decision_rux_auth_constraint(auth, vdoc, 1))
            allowed++;
    }
    return allowed;
}

// Works in two passes: the first sorts the result's documents into one group per server, the
// second sends one request per group and turns the replies into decisions. Returns how many
// documents were allowed. Refusal is the default, so a failure on the way only leaves documents
// without a decision.
uint32_t authenticate_rux_authenticator(rux_authenticator *authenticator, rux_auth_constraint *auth,
                                        const char *user, rux_result *result)
{
    if (auth == nullptr)   // its decisions table is made by the first decision
        return 0;
    // Runs before any test of the user, result or authenticator, so that decisions and groups of
    // an earlier exchange cannot carry over into this one.
    clear_rux_auth_constraint(auth);
    if (user == nullptr)
        user = "";
    uint32_t allowed = 0;
    const uint32_t entries = result != nullptr ? get_nb_doc_returned_rux_result(result) : 0;
    const int32_t only_server = authenticator != nullptr ? only_server_of(authenticator) : -1;
    for (uint32_t i = 0; i < entries; i++) {
        const auto vdoc = static_cast<uint32_t>(get_at_dl_tab(result->doc_id, i));
        int32_t server = get_at_dl_tab(result->auth_value, i);
        const char *token = result->auth != nullptr ? get_at_d_strings(nullptr, result->auth, i) : nullptr;
        // An index without stored types cannot say which server to ask: with one server
        // there is only one answer; with several, guessing would show a document on the
        // word of a server not responsible for it.
        if (server == RUX_AUTH_TYPE_NOT_STORED)
            server = only_server;
        // Without an authenticator no group is made, which is why the sending loop can use it
        // untested.
        if (server < 0 || authenticator == nullptr)
            continue;   // garbled or nobody to ask: refused
        // Comes after the only server was filled in, so documents without a stored type also count
        // as public when server 0 is the only one configured.
        if (server == 0 && authenticator->public_type0 != 0) {
            allowed += set_decision_rux_auth_constraint(auth, vdoc, 1) != 0 ? 1 : 0;
            continue;
        }
        const uint32_t group = group_of(auth, server);
        // A document that cannot be asked about stays refused.
        if (group != kNoGroup)
            add_document(auth, group, vdoc, token != nullptr ? token : "");
    }

    d_string *url = init_d_string(128);
    d_string *body = init_d_string(100);
    d_string *reply = init_d_string(100);
    for (uint32_t g = 0; url != nullptr && body != nullptr && reply != nullptr && g < auth->nb_slots; g++) {
        const auto n = static_cast<uint32_t>(get_at_dl_tab(auth->doc_counts, g));
        const int32_t server = get_at_dl_tab(auth->server_ids, g);
        const char *target = get_at_d_strings(nullptr, authenticator->urls, static_cast<uint32_t>(server));
        // Covers an id that the index names but the URL table lacks: its documents are not asked
        // about, and the other groups still are.
        if (n == 0 || target == nullptr || target[0] == '\0')
            continue;
        const auto *tokens = static_cast<const d_string *>(get_at_dp_tab(auth->requests, g));
        if (!build_url_rux_authenticator(url, target, user) ||
            !build_request_rux_authenticator(body, user, n, get_buff_d_string(tokens), last_c_d_string(tokens)) ||
            last_c_d_string(body) > 0xFFFFFFFFu)
            continue;
        // The buffer is shared by the groups, so a transport that writes nothing must not leave
        // the previous server's reply to be read as this one's.
        clear_d_string(reply);
        const int32_t status = authenticator->transport->post(authenticator, get_buff_d_string(url),
                                                              get_buff_d_string(body),
                                                              static_cast<uint32_t>(last_c_d_string(body)), reply);
        // Neither the URL (it may hold the user) nor the body is written here.
        if (status == RUX_AUTH_NOT_SENT)
            continue;
        if (status != 200)
            authenticator->transport->report(status);
        else
            allowed += read_reply_rux_authenticator(auth, g, get_buff_d_string(reply), last_c_d_string(reply));
    }
    free_d_string(url);
    free_d_string(body);
    free_d_string(reply);
    // Set even when some servers failed: the exchange is over, and documents without a decision
    // count as refused.
    auth->valid = 1;
    return allowed;
}
