// The fusion object, its spots and points, the configuration reader and one spot's send.
#include "qvix/client/vqa/vqa.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qvcl/classifier.h"
#include "qvix/client/qa_client.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/client/vqa/vqa_filter.h"
#include "qvix/index/rux.h"
#include "qvltk/nxml.h"
#include "qvltk/ty_nxml_sax.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/os_time.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/utf_convert.h"
#include "zade/dt_engine.h"

namespace {

// Compared with the encoding the configuration sets through str_to_id_qv_encoding; a spot with
// this value gets its request converted from UTF-8.
constexpr int32_t ISO_8859_1 = 3;

// Decimal conversion of the leading digits; none give 0.
int32_t leading_int(const char *text)
{
    return static_cast<int32_t>(strtol(text, nullptr, 10));
}

// All n bytes within timeout microseconds in all. The socket does not block meanwhile, so a
// spot that stops reading a request longer than the socket buffers cannot hold the run.
bool write_within(int socket, const char *text, size_t n, uint32_t timeout)
{
    // When the socket cannot be switched, nothing is written, since a blocking write could outlast
    // the timeout.
    if (skt_set_nonblocking(socket, 1) != 1) return false;
    uint32_t budget = timeout;
    size_t done = 0;
    while (done < n) {
        // The budget goes by address so that all waits draw on the same amount instead of each
        // starting with the full timeout.
        if (skt_wait(socket, SKT_WRITABLE, &budget) != 1) break;
        const int64_t sent = skt_write_some(socket, text + done, n - done);
        // A write may take only part: of 1000 bytes perhaps 600, and the next round offers the
        // other 400. A failure that may be retried goes back to the wait; anything else ends the
        // loop.
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent == 0 || !skt_transfer_may_retry())
            break;
    }
    // Reached on success and failure alike, so the reply is later read from a socket in its usual
    // blocking mode. After a partial write the result is false and the caller has to drop the
    // connection, as the spot holds half a request.
    skt_set_nonblocking(socket, 0);
    return done == n;
}

}   // namespace

vqa *init_vqa()
{
    vqa *v = new (std::nothrow) vqa();
    if (v == nullptr) return nullptr;
    // The reserve only spares early reallocations; more than 100 spots or points may be added.
    v->spots.reserve(100);
    v->points.reserve(100);
    v->fusion = init_vqa_fusion();
    if (v->fusion == nullptr) {
        delete v;
        return nullptr;
    }
    return v;
}

// The vqa owns spots, points, fusion and filter. Spots merely refer to points, and free_vqa_spot
// leaves those alone, so each point is freed once, from the vqa's own list.
void free_vqa(vqa *v)
{
    if (v == nullptr) return;
    for (vqa_spot *s : v->spots) free_vqa_spot(s);
    for (vqa_point *p : v->points) free_vqa_point(p);
    free_vqa_fusion(v->fusion);
    free_vqa_filter(v->filter);
    delete v;
}

// The spot stays owned by the vqa, and its place in the list is the index send_query_vqa_spot
// expects. Null when memory ran out, with the list unchanged.
vqa_spot *get_new_spot_vqa(vqa *v)
{
    vqa_spot *s = init_vqa_spot();
    if (s != nullptr) v->spots.push_back(s);
    return s;
}

// The new point belongs to the vqa but to no spot yet; until add_point_vqa_spot links it, no
// request goes to it.
vqa_point *get_new_point_vqa(vqa *v)
{
    vqa_point *p = init_vqa_point();
    if (p != nullptr) v->points.push_back(p);
    return p;
}

// Any two different indexes count as independent; the vqa itself is not consulted.
int spots_are_independant_vqa(int32_t a, int32_t b, const vqa *)
{
    return a != b ? 1 : 0;
}

// Any value is stored as given; send_query_vqa_spot treats one below 0 as 0.
void set_timeout_vqa(vqa *v, int32_t microseconds)
{
    v->timeout = microseconds;
}

int32_t get_timeout_vqa(const vqa *v)
{
    return v->timeout;
}

vqa_fusion *get_fusion_vqa(vqa *v)
{
    return v->fusion;
}

// The vqa takes over the filter and frees the one it held, so the caller must not free either.
// Null leaves it without a filter.
void set_filter_vqa(vqa *v, vqa_filter *filter)
{
    // Setting the filter held again must not free it under the vqa.
    if (filter == v->filter) return;
    free_vqa_filter(v->filter);
    v->filter = filter;
}

vqa_filter *get_filter_vqa(const vqa *v)
{
    return v->filter;
}

// ---------------------------------------------------------------- spots

vqa_spot *init_vqa_spot()
{
    vqa_spot *s = new (std::nothrow) vqa_spot();
    if (s != nullptr) s->points.reserve(100);
    return s;
}

// Points are only forgotten, not freed, because the vqa owns them. Weight, encoding and the filter
// with its engine stay as they were.
void clear_vqa_spot(vqa_spot *s)
{
    s->name.clear();
    s->points.clear();
    s->point_cursor = 0;
    s->source_weights.clear();
    s->source_types.clear();
    s->type_names.clear();
    s->default_source_type.clear();
    s->default_source.clear();
    s->strip_parameters = 0;
}

void free_vqa_spot(vqa_spot *s)
{
    if (s == nullptr) return;
    // Setting a null filter releases the engine and then the filter, in the order
    // set_filter_vqa_spot keeps.
    set_filter_vqa_spot(s, nullptr);
    delete s;
}

void set_filter_vqa_spot(vqa_spot *s, vqa_filter *filter)
{
    // The engine is always the held filter's: free it on that filter before either changes.
    free_engine_vqa_filter(s->filter, s->filter_engine);
    s->filter_engine = nullptr;
    // Giving the filter already held keeps it and only renews its engine; any other filter becomes
    // the spot's own and the old one is freed.
    if (filter != s->filter) free_vqa_filter(s->filter);
    s->filter = filter;
    s->filter_engine = create_engine_vqa_filter(filter);
}

void set_name_vqa_spot(vqa_spot *s, const char *name) { s->name = name != nullptr ? name : ""; }
const char *get_name_vqa_spot(const vqa_spot *s) { return s->name.c_str(); }
void set_weight_vqa_spot(vqa_spot *s, uint32_t weight) { s->weight = weight; }
uint32_t get_weight_vqa_spot(const vqa_spot *s) { return s->weight; }
void set_encoding_vqa_spot(vqa_spot *s, int32_t encoding) { s->encoding = encoding; }
int32_t get_encoding_vqa_spot(const vqa_spot *s) { return s->encoding; }
void set_default_source_type_vqa_spot(vqa_spot *s, const char *type) { s->default_source_type = type != nullptr ? type : ""; }
void set_default_source_vqa_spot(vqa_spot *s, const char *source) { s->default_source = source != nullptr ? source : ""; }
const char *get_default_source_vqa_spot(const vqa_spot *s) { return s->default_source.c_str(); }

// The spot only borrows the point. There is no check for duplicates: a point added twice gets two
// turns in each round.
void add_point_vqa_spot(vqa_spot *s, vqa_point *p)
{
    s->points.push_back(p);
}

// Hands out the points in turn: with three points the calls give 0, 1, 2, 0 and so on. The cursor
// stays in the spot between requests, so successive requests start at different points and share
// the load. Null when the spot has no points.
vqa_point *get_next_point_vqa_spot(vqa_spot *s)
{
    if (s->points.empty()) return nullptr;
    if (s->point_cursor >= s->points.size()) s->point_cursor = 0;
    vqa_point *p = s->points[s->point_cursor];
    s->point_cursor = s->point_cursor + 1 >= s->points.size() ? 0 : s->point_cursor + 1;
    return p;
}

// A later weight for the same source replaces the earlier one, unlike set_source_type_vqa_spot,
// where the first type stays.
void set_source_weight_vqa_spot(vqa_spot *s, const char *source, uint32_t weight)
{
    s->source_weights[source] = weight;
}

uint32_t get_source_weight_vqa_spot(const vqa_spot *s, const char *source)
{
    auto it = s->source_weights.find(source);
    // Only a source never given a weight gets this default; an explicit weight of 0 is returned as
    // 0.
    return it == s->source_weights.end() ? 100000000u : it->second;
}

void set_source_type_vqa_spot(vqa_spot *s, const char *source, const char *type)
{
    if (s->source_types.count(source) != 0) return;
    // The index is taken before the name is appended, so it is the slot the next line fills: the
    // first source gets 0, the second 1. Swapping the two lines would make each source point one
    // past its type.
    s->source_types.emplace(source, static_cast<uint32_t>(s->type_names.size()));
    s->type_names.emplace_back(type);
}

// The source's own type comes first, then the spot's default, then null when the default is empty.
// The pointer leads into the spot's strings and must not be used after clear_vqa_spot.
const char *get_source_type_vqa_spot(const vqa_spot *s, const char *source)
{
    auto it = s->source_types.find(source);
    if (it != s->source_types.end()) return s->type_names[it->second].c_str();
    return s->default_source_type.empty() ? nullptr : s->default_source_type.c_str();
}

// ---------------------------------------------------------------- points

vqa_point *init_vqa_point() { return new (std::nothrow) vqa_point(); }
// Every field goes back to its initial value, the socket number included; no socket is closed
// here, so an open one has to be closed before.
void clear_vqa_point(vqa_point *p) { *p = vqa_point(); }
void free_vqa_point(vqa_point *p) { delete p; }

void set_prop_vqa_point(vqa_point *p, const char *host, int32_t port)
{
    p->host = host != nullptr ? host : "";
    p->port = port;
}

// ---------------------------------------------------------------- fusion settings and engine

vqa_fusion *init_vqa_fusion() { return new (std::nothrow) vqa_fusion(); }

void free_vqa_fusion(vqa_fusion *f)
{
    if (f == nullptr) return;
    rm_tokenizer_o(f->tokenizer, 0);
    if (f->normalization != nullptr) rm_classifier(f->normalization, 0);
    delete f;
}

int set_tokenizer_vqa_fusion(vqa_fusion *f, const char *path)
{
    // The new tokenizer is loaded before the old one is released, so a path that fails to load
    // gives 0 and leaves the fusion working with what it had.
    tokenizer_o *tk = universal_load_tokenizer_o_rux(path);
    if (tk == nullptr) return 0;
    rm_tokenizer_o(f->tokenizer, 0);
    f->tokenizer = tk;
    return 1;
}

int set_single_word_normalization_vqa_fusion(vqa_fusion *f, const char *path)
{
    classifier *cl = load_classifier(path);
    // As with the tokenizer, a failed load returns before the classifier in use is touched.
    if (cl == nullptr) return 0;
    if (f->normalization != nullptr) rm_classifier(f->normalization, 0);
    f->normalization = cl;
    return 1;
}

vqa_engine *init_vqa_engine()
{
    vqa_engine *e = new (std::nothrow) vqa_engine();
    if (e == nullptr) return nullptr;
    e->dt = init_dt_engine();
    e->classifier = init_classifier_engine();
    // Either part may be missing here; free_vqa_engine tests each one, so it can also take apart a
    // half-built engine.
    if (e->dt == nullptr || e->classifier == nullptr) {
        free_vqa_engine(e);
        return nullptr;
    }
    return e;
}

void free_vqa_engine(vqa_engine *e)
{
    if (e == nullptr) return;
    if (e->dt != nullptr) rm_dt_engine(e->dt, 0);
    if (e->classifier != nullptr) rm_classifier_engine(e->classifier, 0);
    delete e;
}

// ---------------------------------------------------------------- spot results

vqa_spot_result *init_vqa_spot_result()
{
    vqa_spot_result *r = new (std::nothrow) vqa_spot_result();
    if (r == nullptr) return nullptr;
    r->result = init_qa_client_result();
    // A record without its inner result is not handed out, which lets clear_vqa_spot_result use
    // that result without a test.
    if (r->result == nullptr) {
        delete r;
        return nullptr;
    }
    return r;
}

// The socket number is dropped without a close, so whoever read the reply must have closed it
// first. The inner result is emptied but kept for the next run.
void clear_vqa_spot_result(vqa_spot_result *r)
{
    r->spot_index = 0;
    clear_qa_client_result(r->result);
    r->socket = -1;
    r->send_time = 0;
    r->receive_time = 0;
}

void free_vqa_spot_result(vqa_spot_result *r)
{
    if (r == nullptr) return;
    free_qa_client_result(r->result);
    delete r;
}

// ---------------------------------------------------------------- configuration

namespace {

// State carried from one element callback to the next. Value is a single buffer that each
// attribute lookup refills, so a text must be used or copied before the next lookup.
struct config_reader {
    vqa *v;
    vqa_spot *spot = nullptr;   // the most recent vqa-spot
    d_string *value;
};

// The attribute's value in reader.value: true when present.
bool attribute(config_reader *r, d_strings *attributes, uint32_t n, const char *name)
{
    return get_attribute_value_nxml_sax(attributes, n, name, r->value) == 1;
}

const char *value_of(const config_reader *r)
{
    return get_buff_d_string(r->value);
}

// Only element starts are listened to, so nesting is not checked: a vqa-point or vqa-source
// belongs to the last vqa-spot begun before it. Absent attributes leave the initial settings, and
// unknown elements are passed over.
void begin_element_config(const char *name, d_strings *attributes, uint32_t n, void *user)
{
    auto *r = static_cast<config_reader *>(user);
    if (strcmp(name, "vqa-config") == 0) {
        if (attribute(r, attributes, n, "answer-quality-threshold"))
            r->v->answer_quality_threshold = leading_int(value_of(r));
        if (attribute(r, attributes, n, "strip-params"))
            r->v->strip_parameters = strcmp(value_of(r), "true") == 0 ? 1 : 0;
        // Without it a run waits for no spot; microseconds, as set_timeout_vqa takes them.
        if (attribute(r, attributes, n, "timeout")) r->v->timeout = leading_int(value_of(r));
        if (attribute(r, attributes, n, "filter")) set_filter_vqa(r->v, load_vqa_filter(value_of(r)));
    } else if (strcmp(name, "vqa-spot") == 0) {
        vqa_spot *s = get_new_spot_vqa(r->v);
        if (s == nullptr) return;
        r->spot = s;
        if (attribute(r, attributes, n, "id")) set_name_vqa_spot(s, value_of(r));
        if (attribute(r, attributes, n, "weight")) set_weight_vqa_spot(s, static_cast<uint32_t>(leading_int(value_of(r))));
        if (attribute(r, attributes, n, "encoding")) set_encoding_vqa_spot(s, str_to_id_qv_encoding(value_of(r)));
        if (attribute(r, attributes, n, "type")) set_default_source_type_vqa_spot(s, value_of(r));
        if (attribute(r, attributes, n, "source")) set_default_source_vqa_spot(s, value_of(r));
        if (attribute(r, attributes, n, "strip-params")) s->strip_parameters = strcmp(value_of(r), "true") == 0 ? 1 : 0;
        if (attribute(r, attributes, n, "filter")) set_filter_vqa_spot(s, load_vqa_filter(value_of(r)));
    } else if (strcmp(name, "vqa-point") == 0) {
        // Before any vqa-spot there is no spot to take it: ignored.
        if (r->spot == nullptr || !attribute(r, attributes, n, "port")) return;
        // The port is converted before the host is looked up, because that lookup overwrites the
        // shared buffer. Both must be present before a point is created, so none is left in the
        // vqa without an address.
        const int32_t port = leading_int(value_of(r));
        if (!attribute(r, attributes, n, "host")) return;
        vqa_point *p = get_new_point_vqa(r->v);
        if (p == nullptr) return;
        set_prop_vqa_point(p, value_of(r), port);
        add_point_vqa_spot(r->spot, p);
    } else if (strcmp(name, "vqa-source") == 0) {
        if (r->spot == nullptr || !attribute(r, attributes, n, "id")) return;
        // A copy is needed: the lookups of weight and type below reuse the buffer the id stands
        // in.
        const std::string source = value_of(r);
        if (attribute(r, attributes, n, "weight"))
            set_source_weight_vqa_spot(r->spot, source.c_str(), static_cast<uint32_t>(leading_int(value_of(r))));
        if (attribute(r, attributes, n, "type")) set_source_type_vqa_spot(r->spot, source.c_str(), value_of(r));
    }
}

}   // namespace

vqa *load_from_config_vqa(const char *path)
{
    if (path == nullptr) return nullptr;
    vqa *v = init_vqa();
    nxml_engine *engine = init_nxml_engine();
    nxml_sax_listener *listener =
        construct_nxml_sax_listener(nullptr, nullptr, nullptr, nullptr, begin_element_config, nullptr, nullptr, nullptr);
    d_string *value = init_d_string(100);
    int parsed = 0;
    // The four parts are tested together and released together below, so a failure of any one of
    // them skips the parse and ends in the same clean-up.
    if (v != nullptr && engine != nullptr && listener != nullptr && value != nullptr) {
        config_reader reader{v, nullptr, value};
        parsed = parse_doc_from_file_nxml_sax(path, listener, engine, &reader);
    }
    free_d_string(value);
    rm_nxml_sax_listener(listener, 0);
    rm_nxml_engine(engine, 0);
    // A file that fails halfway may already have added spots and points; the whole vqa is freed,
    // so the caller gets either a complete configuration or null.
    if (parsed != 1) {
        free_vqa(v);
        return nullptr;
    }
    return v;
}

// ---------------------------------------------------------------- one spot's exchange

int send_query_vqa_spot(vqa_spot_result *r, const qa_client_request *request, vqa *v, int32_t index, vqa_engine *)
{
    // Cleared before any return, because the socket is what tells the caller whether a request
    // went out. A return of 0 with the socket still -1 means that the request was not sendable or
    // that no point took it; -1 covers a bad index, a filter's refusal and lack of memory.
    r->socket = -1;
    if (index < 0 || static_cast<size_t>(index) >= v->spots.size()) {
        QV_RAISE(QV_ERR_ERROR, "corrupt data");
        return -1;
    }
    vqa_spot *s = v->spots[static_cast<size_t>(index)];
    if (s->filter != nullptr &&
        should_accept_vqa_filter(s->filter, get_question_qa_client_request(request), -1, s->filter_engine) != 1)
        return -1;
    d_string *line = init_d_string(256);
    if (line == nullptr) return -1;
    // A request that cannot travel as one line (it holds a line end) is not sent.
    if (get_raw_qa_client_request(request, line) != 1) {
        free_d_string(line);
        return 0;
    }
    if (s->encoding == ISO_8859_1) {
        d_string *converted = init_d_string(last_c_d_string(line));
        if (converted != nullptr) {
            utf8_to_iso_8859_1_d_string(converted, get_buff_d_string(line));
            free_d_string(line);
            line = converted;
        }
    }
    // The line end is added last, after the check for embedded line ends and after the conversion,
    // and completes the request.
    strcat_d_string(line, "\n");
    // A negative timeout cast directly would become a huge one: -1 would turn into 4294967295
    // microseconds, over an hour.
    const uint32_t timeout = v->timeout > 0 ? static_cast<uint32_t>(v->timeout) : 0;
    // Each entry is tried at most once, beginning where the last request left the cursor. Opening
    // and writing each get the full timeout, so three failing points at 200000 microseconds may
    // take about 1.2 seconds.
    for (size_t attempt = 0; attempt < s->points.size(); attempt++) {
        vqa_point *p = get_next_point_vqa_spot(s);
        p->socket = open_socket_with_timeout(p->host.c_str(), p->port, timeout);
        if (p->socket < 0) continue;
        // Taken after the connection is open and before the write, and overwritten on each
        // attempt, so it ends up belonging to the last point that was reached.
        r->send_time = qv_get_current_time();
        if (write_within(p->socket, get_buff_d_string(line), last_c_d_string(line), timeout)) {
            // The connection stays open for the reply, and point and result now hold the same
            // number. The reader takes it from the result.
            r->socket = p->socket;
            break;
        }
        // Part of the request may have gone out, so this connection cannot be used again; the next
        // point gets the whole line from its start.
        skt_close(p->socket);
        p->socket = -1;
    }
    free_d_string(line);
    return 0;
}

int get_result_from_socket_vqa_spot_result(vqa_spot_result *r, int socket, uint32_t timeout, vqa_engine *)
{
    // Emptied first, so that answers of an earlier reply do not remain even when the buffer below
    // cannot be had.
    clear_qa_client_result(r->result);
    d_string *text = init_d_string(1024);
    if (text == nullptr) return 0;
    // One budget for the whole reply: a spot trickling bytes cannot stretch the run, and one
    // sending without end is cut at the QA clients' reply cap and parsed as far as it came.
    skt_read_fully_up_to(text, socket, timeout, QA_CLIENT_MAX_REPLY);
    const int parsed = parse_qa_client_result(r->result, get_buff_d_string(text));
    free_d_string(text);
    // The parser reports success as 0, while this function returns 1 for a parsed reply and 0 for
    // a failure. The socket is left open for the caller to close.
    return parsed == 0 ? 1 : 0;
}
