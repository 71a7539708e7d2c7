// rux_query: one request as the query server works on it.
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_engine_make.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "qvix/qlang/query_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qa/rux_qa_search.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_result_side.h"
#include "qvix/query/rux_search_loops.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_server.h"
#include "qvix/query/vterm.h"
#include "qvmemd/mem.h"
#include "qvqa/qql.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_ntree.h"
#include "zade/hash_string.h"

namespace {

// Raised by convert_reldoc when the first query it composes cannot be built or parsed.
constexpr char kFirstReldocNotParsed[] = "first query for RELDOC is not parsed\n";
constexpr uint32_t kStatRoom = 100;

// Zero until set_get_doc_enabled_rux_query turns it on, and until then get_doc_allowed refuses
// every document request.
std::atomic<int> get_doc_enabled{0};
std::atomic<int> get_doc_root{AT_FDCWD};   // a directory descriptor kept open for the process
// The root's own absolute path, which absolute document addresses must start with; empty
// when the root is the working directory (absolute addresses are then refused).
std::mutex get_doc_root_mutex;
std::string get_doc_root_path;

// A null source empties the target, so a query that is used again does not keep the text of an
// earlier request.
void copy_text(d_string *to, const d_string *from)
{
    strcpy_d_string(to, from != nullptr ? get_buff_d_string(from) : "");
}

std::string text_of(const d_string *s)
{
    return s != nullptr ? std::string(get_buff_d_string(s)) : std::string();
}

// Copies at most n strings and stops earlier when the list is shorter, so the result can have
// fewer than n entries: n = 3 over a list of two gives two. A null list gives an empty vector.
std::vector<std::string> texts_of(const d_strings *v, uint32_t n)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; v != nullptr && i < n && i < get_nb_strings_d_strings(v); i++)
        out.emplace_back(get_at_d_strings(nullptr, v, i));
    return out;
}

// The RELDOC fields of the parsed request, copied out because the first query's parse
// refills the engine's parsed request.
struct reldoc_data {
    std::string prefix, query, query_field, constraints;
    std::vector<std::string> fields, operators, query_fields, ignore_fields, ignore_values;
    std::vector<int32_t> limits;
    int32_t from = 0, to = 0, from_date = 0, to_date = 0;
};

reldoc_data copy_reldoc(const rux_protocol_parsed_obj *parsed)
{
    reldoc_data d;
    // A negative count is taken as 0 before the cast; cast directly, -1 would become 4294967295
    // and the limits loop below would run that far.
    const auto n = static_cast<uint32_t>(parsed->reldoc_nb_entries > 0 ? parsed->reldoc_nb_entries : 0);
    d.prefix = text_of(parsed->reldoc_index_prefix);
    d.query = text_of(parsed->reldoc_query);
    d.query_field = text_of(parsed->reldoc_query_field);
    d.constraints = text_of(parsed->reldoc_constraints);
    d.fields = texts_of(parsed->reldoc_fields, n);
    d.operators = texts_of(parsed->reldoc_operators, n);
    d.query_fields = texts_of(parsed->reldoc_query_fields, n);
    // The limits get exactly n entries while texts_of may return fewer fields, so limits is never
    // shorter than fields. store_reldoc depends on this when it reads limits[i] for each field.
    for (uint32_t i = 0; i < n; i++)
        d.limits.push_back(get_at_dl_tab(parsed->reldoc_limits, i));
    // The number of ignored fields bounds both lists. The values may still come out shorter, and
    // store_reldoc then pairs only as far as the shorter one goes.
    const uint32_t nb_ignore = parsed->ignore_fields != nullptr ? get_nb_strings_d_strings(parsed->ignore_fields) : 0;
    d.ignore_fields = texts_of(parsed->ignore_fields, nb_ignore);
    d.ignore_values = texts_of(parsed->ignore_values, nb_ignore);
    d.from = parsed->reldoc_from;
    d.to = parsed->reldoc_to;
    d.from_date = parsed->reldoc_from_date;
    d.to_date = parsed->reldoc_to_date;
    return d;
}

// Lays the saved fields over a query that already holds the parsed first query. Index i ties a
// field to its limit, operator and query field, so the string lists, which are appended to, must
// start out empty for the positions to agree.
int store_reldoc(rux_search_query *q, const reldoc_data &d)
{
    q->reldoc = 1;
    // The results are gathered with &=, so a failed step does not stop the later ones; the
    // function gives 1 only when each step succeeded.
    int ok = 1;
    for (uint32_t i = 0; i < d.fields.size(); i++) {
        ok &= add_elt_hash_string(q->reldoc_terms, d.fields[i].c_str(), i) != HASH_STRING_ADD_FAILED;
        ok &= set_at_dl_tab(q->reldoc_term_ids, i, d.limits[i]) != nullptr;
        // A missing operator or query field is stored as an empty string rather than skipped,
        // since skipping it would shift the later entries away from their field.
        ok &= d_strings_add_str(q->reldoc_fields, i < d.operators.size() ? d.operators[i].c_str() : "") != 0;
        ok &= d_strings_add_str(q->reldoc_values, i < d.query_fields.size() ? d.query_fields[i].c_str() : "") != 0;
    }
    q->reldoc_nb_entries = static_cast<uint32_t>(d.fields.size());
    ok &= strcpy_d_string(q->reldoc_query, d.query.c_str()) != 0;
    ok &= strcpy_d_string(q->reldoc_query_field, d.query_field.c_str()) != 0;
    ok &= strcpy_d_string(q->reldoc_constraints, d.constraints.c_str()) != 0;
    for (uint32_t i = 0; i < d.ignore_fields.size() && i < d.ignore_values.size(); i++) {
        // Field and value are joined into one key, so field "lang" with value "en" is looked up as
        // "lang:en".
        const std::string key = d.ignore_fields[i] + ":" + d.ignore_values[i];
        ok &= add_elt_hash_string(q->reldoc_ignore, key.c_str(), i) != HASH_STRING_ADD_FAILED;
    }
    q->reldoc_from = d.from;
    q->reldoc_to = d.to;
    q->reldoc_from_date = d.from_date;
    q->reldoc_to_date = d.to_date;
    return ok;
}

// Works in two stages: a first query is composed from the prefix, field and text and parsed into
// the same rux_query, then the RELDOC data is stored on top. The order matters, because the parse
// fills query->search_query and store_reldoc adds to what it finds there.
int convert_reldoc(rux_query *query, rux_protocol_parsed_obj *parsed, rux_router *router, rux_protocol_o *protocol,
                   rux_engine *engine, rux *index)
{
    const reldoc_data data = copy_reldoc(parsed);
    d_string *first = init_d_string(RUX_SEARCH_QUERY_ROOM);
    if (first == nullptr)
        return 0;
    // The value is escaped by the composer, so a value cannot reshape the first query.
    int ok = compose_reldoc_query_rux_search_query(first, data.prefix.c_str(), data.query_field.c_str(),
                                                   data.query.c_str());
    // The flag belongs to the outer request, and parsing the composed query can overwrite it. It
    // is put back below whether or not the parse succeeded.
    const uint32_t more = query->more;
    if (ok)
        ok = get_next_query_string_rux_protocol(query, protocol, router, engine, get_buff_d_string(first), index);
    free_d_string(first);
    query->more = more;
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "%s", kFirstReldocNotParsed);
        return 0;
    }
    return store_reldoc(query->search_query, data);
}

// The sorts by relevance. convert_tree uses this to keep or drop global_info_reply, and
// needs_global_information to decide whether a set has to ask its parts twice.
bool sorts_globally(int32_t sort)
{
    return sort == RUX_SORT_REL || sort == RUX_SORT_TYPE_REL || sort == RUX_SORT_COUNT_NEWEST_REL ||
           sort == RUX_SORT_COUNT_OLDEST_REL;
}

// Reads the TYPE of the "Top/query" node and fills either the search query or the question. A tree
// without that node, or with a type not handled here, gives 1 and leaves the query as it was; 0
// means a conversion or an allocation failed.
int convert_tree(rux_query *query, rux_protocol_parsed_obj *parsed, rux_router *router, rux_protocol_o *protocol,
                 rux_engine *engine, rux *index)
{
    dt_ntree_node *node = get_node_from_path_dt_ntree("Top/query", parsed->tree);
    if (node == nullptr)
        return 1;
    d_string *type = init_d_string(16);
    if (type == nullptr)
        return 0;
    const bool has_type = get_info_dt_ntree_node(type, "TYPE", node) != 0;
    const std::string t = has_type ? get_buff_d_string(type) : "";
    free_d_string(type);
    rux_search_query *q = query->search_query;
    if (t == "FSEARCH" || t == "_FSEARCH" || t == "BSEARCH" || t == "_BSEARCH") {
        // The leading underscore does not matter to find, so "_FSEARCH" and "FSEARCH" give the
        // same kind. The underscore only adds the marks below: "_FSEARCH" sets mergeable and
        // global_info_reply to 1, while "_BSEARCH" sets mergeable to 1 and leaves
        // global_info_reply at 0.
        q->kind = t.find("FSEARCH") != std::string::npos ? RUX_QUERY_FSEARCH : RUX_QUERY_BSEARCH;
        if (t[0] == '_') {
            q->mergeable = 1;
            q->global_info_reply = q->kind == RUX_QUERY_FSEARCH ? 1 : 0;
        }
        const rux_query_parsers parsers = get_parsers_rux_protocol_o(protocol);
        const int ok = dt_ntree_to_rux_search_query(q, node, parsed->tree, router, &parsers, engine, index);
        // Only a sort by relevance asks the components for their global information first; any
        // other forwarded request wants the documents, which a global-information reply would lose.
        if (q->global_info_reply != 0 && !sorts_globally(q->sort))
            q->global_info_reply = 0;
        // The request text is kept because start_remote sends it on to a remote index, and
        // from_rank_zero edits it for segments.
        copy_text(q->request, parsed->request);
        return ok;
    }
    if (t == "QASEARCH") {
        query->kind = RUX_QUERY_KIND_QA;
        rux_qa_query *qa = query->qa_query;
        if (qa == nullptr)
            return 0;
        // The conversion receives the address of this local copy, so if it picks another index the
        // caller's pointer stays unchanged.
        rux *target = index;
        const int ok = dt_ntree_to_rux_qasearch_query(qa, node, parsed->tree, nullptr, protocol, engine, &target);
        try {
            qa->request = text_of(parsed->request);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        return ok;
    }
    return 1;
}

// A concept search is a question over the concept types asked for, its answers limited to
// the first two.
int convert_csearch(rux_query *query, const rux_protocol_parsed_obj *parsed)
{
    // From here on start_query_rux and finish_query_rux follow the question path instead of the
    // search path.
    query->kind = RUX_QUERY_KIND_QA;
    rux_qa_query *qa = query->qa_query;
    if (qa == nullptr)
        return 0;
    qql_query *q = qa->qql;
    try {
        q->concept_search = 1;
        q->concept_set_given = 1;
        q->max_entities = parsed->max_entities;
        q->max_concepts = parsed->max_concepts;
        qa->text = text_of(parsed->csearch_query);
        qa->request = text_of(parsed->request);
        const std::vector<std::string> names = texts_of(
            parsed->concept_set, parsed->concept_set != nullptr ? get_nb_strings_d_strings(parsed->concept_set) : 0);
        // Only the first name is compared: "__default" in front selects all the concept types and
        // the rest of the list is ignored. Otherwise the names are taken as given, even when there
        // are none.
        if (!names.empty() && names[0] == "__default")
            q->all_concept_types = 1;
        else
            q->concept_types = names;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    qa->from_a = 0;
    qa->to_a = 1;
    qa->from_d = 0;
    qa->to_d = 1;
    return 1;
}

// The conversion, start_query_rux and finish_query_rux all resolve their index through here,
// components included, so the index worked on may differ from the pointer passed in.
rux *index_of(rux *index, rux_engine *engine)
{
    return current_index_rux(engine, index);
}

// True only while the query carries no global information. The first pass of start_set runs in
// that state, and a local index then answers with its figures instead of documents when the query
// is also mergeable.
bool needs_global_information(const rux_search_query *q)
{
    return q->kind == RUX_QUERY_FSEARCH && q->nb_global_ft == 0 && sorts_globally(q->sort);
}

// Whether index, or one of its local components, holds url for a document the request may
// see and that is not deleted.
bool holds_visible_url(const rux *index, const char *url, const rux_search_query *q)
{
    if (index == nullptr)
        return false;
    // A set keeps looking after a component says no, so an address hidden or deleted in one
    // component can still be found in another.
    if (index->kind == RUX_SET) {
        for (uint32_t c = 0; index->components != nullptr && c < index->nb_components; c++)
            if (holds_visible_url(index->components[c], url, q))
                return true;
        return false;
    }
    // Only local indexes can vouch for an address; a remote one answers false, as does a local one
    // whose patch marks the address as deleted.
    if (index->kind != RUX_LOCAL || (index->patch != nullptr && is_deleted_url_rux_patch(index->patch, url) != 0))
        return false;
    // A linear scan with an exact, case-sensitive comparison. The first document with this address
    // decides; later ones with the same address in this index are not looked at.
    const uint32_t n = get_nb_vdocs_rux(index);
    for (uint32_t v = 0; v < n; v++)
        if (std::strcmp(general_get_url_rux(index, v), url) == 0)
            return may_see_vdoc_rux_query(q, v, index) != 0;
    return false;
}

// A document may be handed out only under an address the loaded index itself holds; where
// the address may lead is the opener's to check (open_get_doc_rux_query).
bool get_doc_allowed(const char *url, const rux_search_query *q, const rux *index)
{
    // The cheap tests come first, so a switched-off service or an empty address never costs a scan
    // of the index.
    if (get_doc_enabled.load() == 0 || url == nullptr || url[0] == '\0')
        return false;
    return holds_visible_url(index, url, q);
}

// Every segment returns its best documents from rank 0: the number after the first
// " FROM=" becomes 0.
void from_rank_zero(d_string *request)
{
    // For example "... FROM=20 TO=29" becomes "... FROM=0 TO=29". The upper end stays, so each
    // segment returns ranks 0 to 29 and the page can be cut after the results are glued. Starting
    // each segment at 20 would lose documents that rank high in one segment but belong on this
    // page.
    const std::string text = get_buff_d_string(request);
    const size_t at = text.find(" FROM=");
    if (at == std::string::npos)
        return;
    // Six is the length of " FROM=", so this is where the number starts.
    size_t digits = at + 6;
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        end++;
    // Without a digit right after the equals sign there is no number to replace, and the text is
    // left alone; " FROM=-5" is such a case.
    if (end == digits)
        return;
    const std::string out = text.substr(0, digits) + "0" + text.substr(end);
    strcpy_d_string(request, out.c_str());
}

// Starts and finishes in one go, so a remote component's reply is read before the caller moves on.
// run_segment needs this, because the query holds only one segment path at a time.
void run_component(rux_result *result, rux_query *query, rux *component, tis_router *router, rux_server *server,
                   rux_engine *engine, rux_protocol_o *protocol)
{
    start_query_rux(result, query, component, router, server, engine, protocol);
    finish_query_rux(result, query, component, server, engine, protocol);
}

// Segment i of a set searched through its server's component into result, start and finish
// (the request text names the segment). When the set does not list that segment's server
// the result holds nothing but the error.
void run_segment(rux_result *result, uint32_t i, rux_query *query, rux *index, tis_router *router,
                 rux_server *server, rux_engine *engine, rux_protocol_o *protocol)
{
    rux_search_query *q = query->search_query;
    // A negative server number turns into a very large one through the cast, so the single
    // comparison below rejects it together with numbers past the last component.
    const auto server_no = static_cast<uint32_t>(get_at_dl_tab(index->segment_servers, i));
    if (server_no >= index->nb_components || index->segment_paths == nullptr ||
        i >= get_nb_strings_d_strings(index->segment_paths)) {
        clear_rux_result(result);   // nothing of an earlier query may be glued
        result->error = 1;
        return;
    }
    // Has to come before run_component, since the request that is sent out must already name
    // segment i. The query keeps this path until the next segment replaces it.
    set_index_path_rux_search_query(q, get_at_d_strings(nullptr, index->segment_paths, i));
    run_component(result, query, index->components[server_no], router, server, engine, protocol);
}

// Runs up to two passes over the parts. When the sort needs it, the first pass collects and
// combines global information; the second asks for the documents. The partial results stay in the
// engine's result set, where finish_query_rux picks them up and glues them.
void start_set(rux_result *result, rux_query *query, rux *index, tis_router *router, rux_server *server,
               rux_engine *engine, rux_protocol_o *protocol)
{
    rux_search_query *q = query->search_query;
    if (set_mergeable_rux_query(query, engine) == 0) {
        result->error = 1;
        return;
    }
    // Segments take precedence over components. finish_query_rux works out the same number, and
    // the two must agree for it to find the results left here.
    const uint32_t n = index->nb_segments > 0 ? index->nb_segments : index->nb_components;
    if (n == 0)
        return;
    rux_result **sets = get_rux_result_set_rux_engine(engine, n);
    if (sets == nullptr) {
        result->error = 1;
        return;
    }
    if (needs_global_information(q)) {
        if (engine->global_info == nullptr)
            engine->global_info = init_rux_global_info_result();
        if (engine->global_info == nullptr) {
            result->error = 1;
            return;
        }
        // The combined information lives in the engine and outlasts a request, so figures from the
        // previous one have to be cleared before anything is added.
        clear_rux_global_info_result(engine->global_info);
        // Each part answers its global information, not documents, while q has none. The
        // segments are asked one by one: a component's server holds them under their own names.
        for (uint32_t c = 0; c < n; c++) {
            if (index->nb_segments > 0)
                run_segment(sets[c], c, query, index, router, server, engine, protocol);
            else
                run_component(sets[c], query, index->components[c], router, server, engine, protocol);
            DUMMY_accumulate_errors(result, sets[c]);
            if (sets[c]->global_info != nullptr)
                combine_rux_global_info_result(engine->global_info, sets[c]->global_info);
        }
        // Moves the combined figures into q, so that the parts are asked with them in the second
        // pass. start_query_rux clears each partial result again, so nothing of the first pass
        // reaches the glued result.
        if (update_global_information_rux_search_query(q, engine->global_info) == 0) {
            result->error = 1;
            return;
        }
    }
    // Segments are run to the end one after another, because they share the one request text that
    // names the current segment.
    if (index->nb_segments > 0) {
        from_rank_zero(q->request);
        for (uint32_t i = 0; i < index->nb_segments; i++) {
            run_segment(sets[i], i, query, index, router, server, engine, protocol);
            DUMMY_accumulate_errors(result, sets[i]);
        }
    } else {
        // Components are only started here. Remote ones therefore all receive the request before
        // any reply is read, and can work at the same time; finish_query_rux collects them.
        for (uint32_t c = 0; c < n; c++)
            start_query_rux(sets[c], query, index->components[c], router, server, engine, protocol);
    }
    if (index->mapping != nullptr && q->query_text != nullptr) {
        d_string *mapped = init_d_string(RUX_SEARCH_QUERY_ROOM);
        // The check lower-cases the text it is given; the query keeps its own.
        std::string copy = get_buff_d_string(q->query_text);
        // A return of 1 is taken as a mapping found. The mapped text is only reported as a
        // "MAPPING" alert; the search that was started above is not changed by it.
        if (mapped != nullptr && check_query_mapping(mapped, copy.data(), index->mapping) == 1) {
            if (result->alerts == nullptr)
                result->alerts = init_rux_query_alert_result();
            if (result->alerts != nullptr)
                add_rux_query_alert_result(result->alerts, "MAPPING", get_buff_d_string(mapped));
        }
        free_d_string(mapped);
    }
}

// A question over one index. A question this index cannot answer (no sentence contexts, a
// damaged context) fails this request alone: its message goes to the error log and the
// result is marked in error, so the worker closes the connection and goes on serving.
void start_question(rux_result *result, rux_query *query, rux *index, tis_router *router, rux_server *server,
                    rux_engine *engine, rux_protocol_o *protocol)
{
    rux_qa_query *qa = query->qa_query;
    if (qa == nullptr || engine == nullptr) {
        result->error = 1;
        return;
    }
    // The question result is made on first use and kept with the rux_result, so later questions
    // only clear it.
    if (result->qa_result == nullptr && (result->qa_result = init_qql_result()) == nullptr) {
        result->error = 1;
        return;
    }
    clear_qql_result(result->qa_result);
    if (rux_qa_query_to_qql_query(qa, index, engine) == 0) {
        result->error = 1;
        return;
    }
    qql_query *qql = qa->qql;
    // The identifiers end with QA_END_OF_IDS, so finding it in first place means the list is
    // empty. The request then ends without answers and without an error.
    if (qql->ids.empty() || qql->ids[0] == QA_END_OF_IDS)
        return;   // no token: nothing to ask
    // The worker's router engine, made once and kept with the worker's other scratch.
    if (qql->level == QQL_QUESTION && engine->question_router == nullptr &&
        (engine->question_router = init_tis_engine()) == nullptr) {
        result->error = 1;
        return;
    }
    // Only the type the conversion leaves counts: the mapping-data route gives 0 even when it
    // made a graph, and a question it could not map stays a question and gets no answer.
    if (qql->level == QQL_QUESTION)
        level_1_to_0_tis_router(qql, router, engine->question_router);
    if (qql->level != QQL_GRAPH)
        return;
    // The question sees what the request's search would: the same decisions, none when
    // the worker authorises nothing.
    const rux_auth_constraint *auth = query->search_query->constraints->auth;
    const int authorises = auth != nullptr && auth->asked != 0;
    const rux_qa_services services{get_parsers_rux_protocol_o(protocol).bsearch,
                                   server != nullptr ? server->router : nullptr, index,
                                   authorises ? query->search_query->constraints->auth : nullptr,
                                   authorises ? 0 : 1};
    std::string error;
    if (process_qql_query_rux(result->qa_result, qql, index, nullptr, router, &services, engine, &error) == 0) {
        if (!error.empty())
            write_to_error_log_rux("%s", error.c_str());
        result->error = 1;
        return;
    }
    // Reached only after the question was processed; the early returns above leave state
    // untouched.
    result->state = 1;
}

// Sends the request and returns without waiting. The reader left in result->remote_reader carries
// the open connection over to finish_remote_search_query_rux, which reads the reply and closes it.
void start_remote(rux_result *result, rux_query *query, rux *index, rux_engine *engine)
{
    if (engine->socket_readers == nullptr) {
        result->error = 1;
        return;
    }
    const char *host = index->host != nullptr ? get_buff_d_string(index->host) : "";
    const int socket = open_socket(host, index->port);
    result->remote_reader = init_bsockin(engine->socket_readers, socket);
    // Without a reader nothing else holds the socket, so it has to be closed here.
    if (result->remote_reader == nullptr) {
        if (socket >= 0)
            skt_close(socket);
        result->error = 1;
        return;
    }
    // When the connection failed the reader is still kept and no error is set here; the finishing
    // step goes through the protocol's reader as usual and skips the close for a negative socket.
    if (socket < 0)
        return;
    qv_socket_enable_keepalive(socket, 1);
    const char *text = get_buff_d_string(query->search_query->request);
    // The newline ends the request, which travels as a single line.
    const std::string line = std::string(text) + "\n";
    skt_write(socket, line.c_str());
}

}  // namespace

rux_query *init_rux_query()
{
    // The memory is zeroed, so when one of the three parts cannot be made the others are valid or
    // null by the time rm_rux_query receives them.
    auto *query = static_cast<rux_query *>(qv_alloc0(sizeof(rux_query)));
    if (query == nullptr)
        return nullptr;
    query->qa_query = init_rux_qa_query();
    query->search_query = init_rux_search_query();
    query->display = static_cast<rux_display_info *>(qv_alloc0(sizeof(rux_display_info)));
    if (query->qa_query == nullptr || query->search_query == nullptr || query->display == nullptr) {
        rm_rux_query(query, 0);
        return nullptr;
    }
    // clear_rux_query sets the same default, so the two have to be changed together.
    query->display->second = 9;
    return query;
}

void rm_rux_query(rux_query *query, int32_t owner)
{
    if (query == nullptr)
        return;
    rm_rux_qa_query(query->qa_query, owner);
    rm_rux_search_query(query->search_query, owner);
    qv_free(query->display);
    qv_free(query);
}

// Prepares a query for its next request while keeping its allocations. Resetting kind matters: a
// concept search or question sets it to QA, and a following search would otherwise take the
// question path.
void clear_rux_query(rux_query *query)
{
    if (query == nullptr)
        return;
    clear_rux_search_query(query->search_query);
    if (query->qa_query != nullptr)
        clear_rux_qa_query(query->qa_query);
    query->display->first = 0;
    query->display->second = 9;
    query->kind = RUX_QUERY_KIND_SEARCH;
    query->more = 0;
}

// A question answers 0 here; its access decisions are handed to the question engine by
// start_question instead.
int require_authentication_rux_query(const rux_query *query, const rux *index)
{
    if (query == nullptr || query->kind == RUX_QUERY_KIND_QA)
        return 0;
    return require_authentication_rux_search_query(query->search_query, index);
}

int set_mergeable_rux_query(rux_query *query, rux_engine *engine)
{
    return set_mergeable_rux_search_query(query->search_query, engine);
}

// Turns a parsed request into the query, giving 1 on success and 0 on failure. The flags on
// search_query are set here but never reset, so the query must arrive cleared.
int rux_protocol_parsed_obj_to_rux_query(rux_query *query, rux_protocol_parsed_obj *parsed, rux_router *router,
                                         rux_protocol_o *protocol, rux_engine *engine, rux *index)
{
    if (query == nullptr || parsed == nullptr)
        return 0;
    rux_search_query *q = query->search_query;
    query->more = parsed->more != 0 ? 1 : 0;
    int result = 1;
    // The order of these tests is the precedence: a request marked both as ping and as get_doc is
    // treated as a ping. Anything unmarked is read from its tree.
    if (parsed->ping != 0) {
        q->ping = 1;
        copy_text(q->request, parsed->request);
    } else if (parsed->get_doc != 0) {
        q->get_doc = 1;
        copy_text(q->get_doc_url, parsed->url);
    } else if (parsed->isearch != 0) {
        q->isearch = 1;
        copy_text(q->isearch_terms, parsed->isearch_terms);
    } else if (parsed->csearch != 0) {
        result = convert_csearch(query, parsed);
    } else if (parsed->reldoc != 0) {
        result = convert_reldoc(query, parsed, router, protocol, engine, index);
    } else {
        result = convert_tree(query, parsed, router, protocol, engine, index);
    }
    rux *target = index_of(index, engine);
    // Comes after the conversion and only when that gave 1, so it adds to a complete query. The
    // index is resolved first, as the current one may differ from the one passed.
    if (result == 1 && target != nullptr && has_concordance_general_rux(target))
        add_ccd_rux_search_query(q);
    return result;
}

// Any nonzero value is stored as 1, so the getter returns just 0 or 1.
void set_get_doc_enabled_rux_query(int enabled)
{
    get_doc_enabled.store(enabled != 0 ? 1 : 0);
}

int get_get_doc_enabled_rux_query()
{
    return get_doc_enabled.load();
}

// Sets the directory that relative document addresses start from; null goes back to the working
// directory. On failure it returns 0 with the previous root still in force, because nothing is
// replaced until the new descriptor and path are both ready.
int set_get_doc_root_rux_query(const char *directory)
{
    int fd = AT_FDCWD;
    std::string path;
    if (directory != nullptr) {
        fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // realpath gives an absolute path with links resolved, which is the form below_root
        // compares addresses with. The string it allocates must be freed on each way out.
        char *real = fd >= 0 ? realpath(directory, nullptr) : nullptr;
        if (real == nullptr) {
            if (fd >= 0)
                close(fd);
            QV_RAISE(QV_ERR_ERROR, "can't open the document directory %s", directory);
            return 0;
        }
        try {
            path = real;
        } catch (const std::bad_alloc &) {
            std::free(real);
            close(fd);
            return 0;
        }
        std::free(real);
    }
    std::lock_guard<std::mutex> hold(get_doc_root_mutex);
    get_doc_root_path.swap(path);
    const int previous = get_doc_root.exchange(fd);
    // AT_FDCWD is negative, so the working directory is never closed as if it were an opened
    // descriptor.
    if (previous >= 0)
        close(previous);
    return 1;
}

namespace {

// The part of a document address below the root: a relative address as it is, an absolute
// one only when it starts with the root's own path (the rest of it, then). Empty when the
// address lies elsewhere.
std::string below_root(const std::string &address)
{
    if (address.empty() || address[0] != '/')
        return address;
    std::string root;
    {
        std::lock_guard<std::mutex> hold(get_doc_root_mutex);
        // Copied under the lock, so the comparison below works on one consistent string even if
        // the root is changed meanwhile.
        root = get_doc_root_path;
    }
    if (root.empty())
        return std::string();
    // The character after the prefix must be a slash. With root "/srv/docs", "/srv/docs/a/b.txt"
    // passes, while "/srv/docs2/x" has a '2' there and is refused. The root's own path is refused
    // too, as a std::string yields a null character at its end.
    if (root != "/" && (address.compare(0, root.size(), root) != 0 || address[root.size()] != '/'))
        return std::string();
    // All slashes after the root are skipped, so "/srv/docs//a" gives "a". If nothing but slashes
    // follows, the result is empty and the caller refuses it.
    const size_t rest = address.find_first_not_of('/', root == "/" ? 0 : root.size());
    return rest == std::string::npos ? std::string() : address.substr(rest);
}

}  // namespace

// Component by component, each opened relative to the one before and never through a link,
// so neither a link planted in the tree nor a renamed directory can lead outside the root.
int open_get_doc_rux_query(const char *path)
{
    if (path == nullptr)
        return -1;
    const std::string text = below_root(path);
    if (text.empty())
        return -1;
    std::vector<std::string> parts;
    // Splits the path at slashes, dropping empty pieces and single dots: "a//./b.txt" gives "a"
    // and "b.txt".
    for (size_t start = 0; start <= text.size();) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos)
            slash = text.size();
        const std::string part = text.substr(start, slash - start);
        // A parent step is refused wherever it stands, even if the path would end up below the
        // root again, because openat would follow it upwards.
        if (part == "..")
            return -1;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = slash + 1;
    }
    if (parts.empty())
        return -1;
    int dir = get_doc_root.load();
    int owned = -1;   // the directory opened on the way, closed once past it
    int fd = -1;
    for (size_t i = 0; i < parts.size(); i++) {
        const bool last = i + 1 == parts.size();
        // O_NOFOLLOW makes the open fail when the component is a link. O_NONBLOCK on the last one
        // keeps the open from hanging on a named pipe, which the file type test below then turns
        // away.
        const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
        fd = openat(dir, parts[i].c_str(), flags);
        // The parent is closed before the result of openat is tested, so it is released on failure
        // as well. The root itself is never in owned and stays open.
        if (owned >= 0)
            close(owned);
        if (fd < 0)
            return -1;
        if (!last)
            dir = owned = fd;
    }
    struct stat st;
    // Only a regular file is handed out; a directory or device opened as the last component is
    // closed and refused. On success the caller owns the descriptor.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the request may see vdoc, decided as the search's constraints decide it: a worker
// that authorises nothing shows everything; otherwise a document with an access value needs
// the request's user and a valid decision for it.
int may_see_vdoc_rux_query(const rux_search_query *q, uint32_t vdoc, const rux *index)
{
    const rux_auth_constraint *auth = q->constraints != nullptr ? q->constraints->auth : nullptr;
    if (auth == nullptr || auth->asked == 0)
        return 1;
    uint32_t length = 0;
    general_get_auth_rux(&length, index, vdoc);
    // A document without an access value is visible to everyone, even when the worker authorises.
    if (length == 0)
        return 1;
    return auth->user_given != 0 && authenticate_rux_auth_constraint(auth, vdoc) != 0 ? 1 : 0;
}

// Copies only nonzero errors, so a good part never wipes out the failure of an earlier one; among
// several failures the last one stays. Returns the target's error after the merge.
uint32_t DUMMY_accumulate_errors(rux_result *target, const rux_result *source)
{
    if (source != nullptr && source->error != 0)
        target->error = source->error;
    return target->error;
}

// First half of answering a request; finish_query_rux is the second and must be called with the
// same result, query and index. A local index is fully searched here, a remote one is only sent
// the request, and a set calls back into this function for its parts.
void start_query_rux(rux_result *result, rux_query *query, rux *index, tis_router *router, rux_server *server,
                     rux_engine *engine, rux_protocol_o *protocol)
{
    if (result == nullptr || query == nullptr)
        return;
    clear_rux_result(result);
    rux_search_query *q = query->search_query;
    index = index_of(index, engine);
    // Document and isearch requests are answered before the index is tested for null, since they
    // are settled here without a search and are not passed on to components.
    if (q->get_doc != 0) {
        // A refused request answers as a document that cannot be opened: "_END_DOC" alone,
        // so a client learns nothing of what lies on the server.
        result->get_doc = 1;
        if (get_doc_allowed(get_buff_d_string(q->get_doc_url), q, index))
            copy_text(result->get_doc_path, q->get_doc_url);
        return;
    }
    if (q->isearch != 0) {
        result->info_request = 1;
        copy_text(result->info_request_words, q->isearch_terms);
        return;
    }
    // Without an index or engine the result stays as cleared, with no error set.
    if (index == nullptr || engine == nullptr)
        return;
    switch (index->kind) {
    case RUX_LOCAL:
        if (query->kind == RUX_QUERY_KIND_QA) {
            start_question(result, query, index, router, server, engine, protocol);
            return;
        }
        if (q->ping != 0) {
            result->ping_version = 1;
            result->state = 1;
        } else if (q->mergeable != 0 && needs_global_information(q)) {
            // This is what start_set meets in its first pass over local parts: the figures come
            // back in global_info and no documents are searched. Once the query carries global
            // information, the same call falls through to the search below.
            if (result->global_info == nullptr)
                result->global_info = init_rux_global_info_result();
            if (result->global_info == nullptr ||
                do_global_information_request_search_query_rux(result->global_info, q, index, engine) == 0)
                result->error = 1;
        } else if (do_search_query_rux(result, q, index, engine) == 0) {
            result->error = 1;
        }
        return;
    case RUX_SET:
        start_set(result, query, index, router, server, engine, protocol);
        return;
    case RUX_REMOTE:
        start_remote(result, query, index, engine);
        return;
    default:
        return;
    }
}

// Completes what start_query_rux began: reads the reply of a remote index, or finishes and glues
// the parts of a set. A local index has nothing left to do and returns early.
void finish_query_rux(rux_result *result, rux_query *query, rux *index, rux_server *server, rux_engine *engine,
                      rux_protocol_o *protocol)
{
    if (result == nullptr || query == nullptr)
        return;
    rux_search_query *q = query->search_query;
    if (q->get_doc != 0)
        return;
    index = index_of(index, engine);
    if (index == nullptr || engine == nullptr)
        return;
    if (index->kind == RUX_REMOTE) {
        finish_remote_query_rux(result, query, index, server, engine, protocol);
        return;
    }
    // For an isearch request the components were never asked, so their results must not be glued
    // in.
    if (index->kind != RUX_SET || q->isearch != 0)
        return;
    const uint32_t n = index->nb_segments > 0 ? index->nb_segments : index->nb_components;
    rux_result **sets = get_rux_result_set_rux_engine(engine, n);
    if (sets == nullptr) {
        result->error = 1;
        return;
    }
    // With segments this is skipped, because run_segment has already finished each of them inside
    // start_set.
    if (index->nb_segments == 0)
        for (uint32_t c = 0; c < n; c++) {
            finish_query_rux(sets[c], query, index->components[c], server, engine, protocol);
            DUMMY_accumulate_errors(result, sets[c]);
        }
    // Needs complete parts, so it comes after the loop that reads the components' replies.
    glue_rux_result(result, sets, n);
    if (query->kind == RUX_QUERY_KIND_QA) {
        if (finish_qa_rux_result(result, query->qa_query, index, engine) == 0)
            result->error = 1;
        // Taken off once the parts are glued, because start_query_rux reads this flag to decide
        // whether to answer with global information.
        q->mergeable = 0;
        return;
    }
    if (query->kind != RUX_QUERY_KIND_SEARCH)
        return;
    if (finish_query_alert_rux_result(result, q, index, engine) == 0)
        result->error = 1;
    finish_rux_result(result, q, index, engine);
    // Sampling applies to BSEARCH only and works on the finished result, so it comes after
    // finish_rux_result.
    if (q->time_sampling != RUX_TIME_SAMPLING_NONE && q->kind == RUX_QUERY_BSEARCH)
        finish_time_sampling_rux_result(result);
    q->mergeable = 0;
}

void finish_remote_query_rux(rux_result *result, rux_query *query, rux *index, rux_server *server,
                             rux_engine *engine, rux_protocol_o *protocol)
{
    finish_remote_search_query_rux(result, query, index, server, engine, protocol);
}

void finish_remote_search_query_rux(rux_result *result, rux_query *, rux *, rux_server *server, rux_engine *engine,
                                    rux_protocol_o *protocol)
{
    bsockin *reader = result->remote_reader;
    // There is no reader when the request was never sent, or when this reply was already finished.
    if (reader == nullptr)
        return;
    if (protocol != nullptr && protocol->get_next_result_socket != nullptr)
        protocol->get_next_result_socket(result, protocol, reader, server, engine, nullptr);
    else
        result->error = 1;   // nobody can read the reply
    // The socket has to be taken from the reader before free_bsockin; it is closed here
    // separately.
    const int socket = get_skt_bsockin(reader);
    if (socket >= 0) {
        qv_socket_enable_keepalive(socket, 0);
        skt_close(socket);
    }
    free_bsockin(reader);
    // Set to null so that a second finish returns at once instead of using the freed reader.
    result->remote_reader = nullptr;
}

rux_query_stat *init_rux_query_stat()
{
    auto *stat = static_cast<rux_query_stat *>(qv_alloc0(sizeof(rux_query_stat)));
    if (stat == nullptr)
        return nullptr;
    stat->stats = init_dp_tab(kStatRoom);
    if (stat->stats == nullptr) {
        qv_free(stat);
        return nullptr;
    }
    return stat;
}

void rm_rux_query_stat(rux_query_stat *stat, int32_t owner)
{
    if (stat == nullptr)
        return;
    // Entries past the count may exist too (made on demand); none may leak.
    const uint32_t n = stat->stats->size;
    for (uint32_t i = 0; i < n; i++)
        rm_vterm_stat(static_cast<vterm_stat *>(get_at_dp_tab(stat->stats, i)), owner);
    free_dp_tab(stat->stats);
    qv_free(stat);
}

// Empties the entries in use and sets the count to 0, but keeps them allocated so that
// get_vterm_stat_rux_query_stat can hand them out again.
void clear_stat_rux_query_stat(rux_query_stat *stat)
{
    if (stat == nullptr)
        return;
    for (uint32_t i = 0; i < stat->nb_stats; i++) {
        auto *s = static_cast<vterm_stat *>(get_at_dp_tab(stat->stats, i));
        if (s != nullptr)
            clear_vterm_stat(s);
    }
    stat->nb_stats = 0;
}

// Returns entry i, making it on first use. The count nb_stats is not raised here, so a caller that
// wants the entry cleared later must count it itself.
vterm_stat *get_vterm_stat_rux_query_stat(rux_query_stat *stat, uint32_t i)
{
    if (stat == nullptr)
        return nullptr;
    auto *s = static_cast<vterm_stat *>(get_at_dp_tab(stat->stats, i));
    if (s != nullptr)
        return s;
    s = init_vterm_stat();
    if (s == nullptr)
        return nullptr;
    call_set_at_dp_tab(stat->stats, i, s);
    // Reading the entry back shows whether the table really took it. If not, nobody else holds it,
    // so it is freed and the caller gets null.
    if (get_at_dp_tab(stat->stats, i) != s) {
        rm_vterm_stat(s, 0);
        return nullptr;
    }
    return s;
}
