// rux_qa_search: question queries, their term query, candidate collection, ranking and the
// merge of component answers.
#include "qvix/qa/rux_qa_search.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvix/query/bsearch_query_expr.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/qa/rux_question_graph.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_bool.h"
#include "qvix/query/vterm_word.h"
#include "qvqa/qa_result.h"
#include "qvqa/qql.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/c_numbers.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_ntree.h"

namespace {

// Atomic because the setter may run while other threads answer questions. process_info_request_rux
// reads it once, so a change takes effect with the next request and not in the middle of one.
std::atomic<uint32_t> max_qa_answer{1000};

constexpr const char *kLowContext = "not enough context level\n";
constexpr int32_t kSentenceLevel = 3;   // contexts are sentences from this level on

// A request attribute through one scratch string; false when the node lacks it.
class attribute_reader {
public:
    attribute_reader() : value_(init_d_string(100)) {}
    ~attribute_reader() { free_d_string(value_); }
    // A copy would hold the same buffer, and both destructors would free it.
    attribute_reader(const attribute_reader &) = delete;
    attribute_reader &operator=(const attribute_reader &) = delete;
    bool get(const dt_ntree_node *node, const char *name)
    {
        return value_ != nullptr && get_info_dt_ntree_node(value_, name, node) != 0;
    }
    const char *text() const { return get_buff_d_string(value_); }

private:
    d_string *value_;
};

// A range bound as atol reads it, held to the int32 range: digits past it mean "as far as
// there is", never a wrapped number.
int32_t range_bound(const char *text)
{
    // "99999999999" gives INT32_MAX, and a large negative number gives INT32_MIN. Users of the
    // result must still take care when adding 1 to it, as sort_in_range_qa_result_xu does.
    const int64_t v = c_atol_saturated(text);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

uint32_t lookup(rux *index, const std::string &word, int normalise, rux_engine *engine)
{
    if (index == nullptr || index->alph == nullptr)
        return QV_NONE;
    // The word table is given a writable, zero-terminated copy, so the caller's string cannot be
    // altered by the call. QV_NONE means the word is unknown or there is no word table, and
    // callers go on without it.
    std::vector<char> buffer(word.begin(), word.end());
    buffer.push_back('\0');
    return get_id_rux_alph(index->alph, buffer.data(), 0, normalise, 0, engine);
}

// Scores rank as unsigned 32-bit values; on equal scores the earlier entry ranks first.
struct ranked {
    uint32_t score;
    uint32_t order;
    // No two entries share an order, so no two are equal. That makes the result of partial_sort,
    // which does not keep equal elements in place, the same on each run.
    bool operator<(const ranked &other) const
    {
        return score != other.score ? score > other.score : order < other.order;
    }
};

// The k best of scores, best first.
std::vector<ranked> best_of(const std::vector<uint32_t> &scores, size_t k)
{
    std::vector<ranked> all;
    all.reserve(scores.size());
    for (size_t i = 0; i < scores.size(); i++)
        all.push_back({scores[i], static_cast<uint32_t>(i)});
    // Scores {5, 9, 9, 2} with k = 2 give entries 1 and 2, in that order. A k beyond the number of
    // scores is cut to it, as partial_sort must not be given a middle past the end. The order
    // field lets the caller get back to the original entry.
    k = std::min(k, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k), all.end());
    all.resize(k);
    return all;
}

rux_context_view context_view(const rux *index)
{
    // Each count is 0 when its array is null, so a reader that checks against the counts does not
    // follow a null pointer. The view borrows the index's arrays and is valid for as long as they
    // are.
    return {index->context_level,
            index->context_offsets != nullptr ? get_nb_docs_rux(index) : 0,
            index->context_offsets,
            index->context_table,
            index->context_table != nullptr ? index->nb_context_table : 0,
            index->ctx,
            index->ctx != nullptr ? index->ctx_length : 0};
}

// Reads a context for the question; false with *error when it cannot be, so that one bad
// request never ends the server.
bool read_context(rux_context *context, uint32_t doc, uint32_t cid, const rux *index, std::string *error)
{
    const rux_context_view view = context_view(index);
    const char *fatal = nullptr;
    const int read = read_context_rux_context(context, doc, cid, &view, &fatal);
    if (read == 1)
        return true;
    // The caller may pass no error string when a context is optional, as fill_shown_doc does. When
    // the reader gives no reason, a general one is put in its place.
    if (error != nullptr)
        *error = fatal != nullptr ? fatal : "corrupted index\n";
    return false;
}

// Whether the request may see vdoc: a document with an access value needs the request's
// decision, and without decisions it is never shown.
bool may_see(rux_constraints *constraints, uint32_t vdoc, const rux *index, int32_t open)
{
    // The open flag lets the request see each document without a lookup. Otherwise a document
    // without an access value is visible to everyone, and one with a value needs a yes from the
    // decisions; missing constraints or missing decisions count as a no.
    if (open != 0)
        return true;
    uint32_t length = 0;
    general_get_auth_rux(&length, index, vdoc);
    if (length == 0)
        return true;
    return constraints != nullptr && constraints->auth != nullptr &&
           authenticate_rux_auth_constraint(constraints->auth, vdoc) != 0;
}

std::string answer_text(const std::vector<uint32_t> &ids, const rux *index)
{
    std::string text;
    if (index == nullptr || index->alph == nullptr)
        return text;
    for (uint32_t id : ids) {
        // The marker ends the answer even if more ids follow. An id without a word is left out
        // without leaving a double space, since a space is added only when text is already there.
        if (id == QA_RESULT_END_OF_IDS)
            break;
        const char *word = get_string_rux_alph(index->alph, id);
        if (word == nullptr)
            continue;
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

// The first line of a text.
std::string first_line(const char *text)
{
    if (text == nullptr)
        return {};
    const char *end = std::strchr(text, '\n');
    return end != nullptr ? std::string(text, end) : std::string(text);
}

void fill_shown_doc(qql_shown_doc *shown, const qa_occurrence &occurrence, rux *index, rux_engine *engine)
{
    // Set first, so a document still shows its score when there is no index to read the rest from.
    shown->score = occurrence.score;
    if (index == nullptr)
        return;
    // The engine's context record is borrowed if it has one; otherwise a record is made for this
    // call and removed below. Only own is passed to the removal, as the engine's record must
    // survive.
    rux_context *context = engine != nullptr && engine->context != nullptr ? engine->context : nullptr;
    rux_context *own = context == nullptr ? init_rux_context() : nullptr;
    rux_context *c = context != nullptr ? context : own;
    d_string *text = init_d_string(100);
    // A context that cannot be read does not fail the answer: the error is not asked for, the
    // context stays unset, and the info and URL are still filled in below.
    if (c != nullptr && text != nullptr && read_context(c, occurrence.doc, occurrence.position, index, nullptr) &&
        to_string_rux_context(text, c, index, engine) != 0)
        shown->context = get_buff_d_string(text);
    free_d_string(text);
    rm_rux_context(own, 0);
    const uint32_t vdoc = general_get_info_id_rux(index, occurrence.doc);
    if (vdoc != QV_NONE) {
        shown->info = general_get_info_rux(index, vdoc);
        shown->url = first_line(general_get_url_rux(index, vdoc));
    }
}

// The node comes from the query's set, and nothing is freed here on failure.
// process_info_request_rux takes vterm 0 of that set as the root, so the order in which nodes are
// made counts: the top one has to be the first.
vterm *new_operator(rux_hquery *hquery, int32_t code)
{
    vterm *v = get_new_vterm_vterm_set(hquery->set, nullptr);
    if (v == nullptr)
        return nullptr;
    v->kind = VTERM_BOOL;
    set_operator_vterm_bool(v->op, code, 0);
    return set_constraints_vterm(v, hquery->constraints) != 0 ? v : nullptr;
}

vterm *new_word(rux_hquery *hquery, uint32_t id)
{
    vterm *v = get_new_vterm_vterm_set(hquery->set, nullptr);
    if (v == nullptr)
        return nullptr;
    v->kind = VTERM_WORD;
    set_term_vterm_word(v->word, id);
    return set_constraints_vterm(v, hquery->constraints) != 0 ? v : nullptr;
}

// One OR per group of known words under sent; a group without a known word lends its OR
// to the next group. false when no memory.
bool add_word_groups(rux_hquery *hquery, vterm *sent, const std::vector<std::vector<std::string>> &groups,
                     rux *index, rux_engine *engine)
{
    // Take the groups {who, zzz}, {qqq} and {paris}, with zzz and qqq unknown. The first OR gets
    // who and is hung under sent. The second stays empty and is kept, and the third group fills it
    // with paris. The result is two ORs and no empty one, which would be a child without any
    // words.
    vterm *pending = nullptr;
    for (const std::vector<std::string> &group : groups) {
        if (pending == nullptr && (pending = new_operator(hquery, VTERM_BOOL_OPERATOR_OR)) == nullptr)
            return false;
        for (const std::string &word : group) {
            const uint32_t id = lookup(index, word, 0, engine);
            if (id == QV_NONE)
                continue;
            vterm *w = new_word(hquery, id);
            if (w == nullptr || add_child_vterm_bool(pending->op, w) == 0)
                return false;
        }
        if (pending->op->nb_children == 0)
            continue;
        if (add_child_vterm_bool(sent->op, pending) == 0)
            return false;
        // The finished OR now belongs under sent, so the next group has to start one of its own.
        pending = nullptr;
    }
    return true;
}

}  // namespace

void set_max_qa_query_rux_qa_query_processing(uint32_t max)
{
    max_qa_answer.store(max);
}

uint32_t get_max_qa_query_rux_qa_query_processing()
{
    return max_qa_answer.load();
}

int extract_htext_rux()
{
    return 0;
}

// ---- Question query ------------------------------------------------------------------------

rux_qa_query *init_rux_qa_query()
{
    auto *query = new (std::nothrow) rux_qa_query{};
    if (query == nullptr)
        return nullptr;
    if ((query->qql = init_qql_query()) == nullptr) {
        delete query;
        return nullptr;
    }
    return query;
}

void clear_rux_qa_query(rux_qa_query *query)
{
    // The inner query is set aside because the assignment below overwrites every member. Without
    // this its record would be lost; it is cleared and reused instead.
    qql_query *qql = query->qql;
    *query = rux_qa_query{};
    query->qql = qql;
    if (qql != nullptr)
        clear_qql_query(qql);
}

void rm_rux_qa_query(rux_qa_query *query, int32_t)
{
    if (query == nullptr)
        return;
    rm_qql_query(query->qql);
    delete query;
}

void set_field_dt_ntree_node_rux_qa_query(rux_qa_query *query, dt_ntree_node *node, dt_ntree *tree)
{
    attribute_reader r;
    if (r.get(node, "FIELD"))
        query->fields.emplace_back(r.text());
    // The node's own field is added before those of its children, and nested field nodes are
    // followed to any depth, so the names end up in reading order.
    for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *name) {
        if (name != nullptr && std::strcmp(name, "field") == 0)
            set_field_dt_ntree_node_rux_qa_query(query, child, tree);
    });
}

// Every option the node holds is read: the request grammar gathers them all on one node,
// and dropping a BSEARCH_AND would answer beyond what the request allows.
void set_option_dt_ntree_node_rux_qa_query(rux_qa_query *query, dt_ntree_node *node, rux_engine *)
{
    attribute_reader r;
    if (r.get(node, "DATA_SOURCE"))
        query->data_source = r.text();
    if (r.get(node, "CONCEPT_SET")) {
        qql_query *q = query->qql;
        // Set even when the list names nothing known, so the request still counts as one for
        // concepts. The types of an earlier option are dropped and not added to.
        q->concept_set_given = 1;
        q->concept_types.clear();
        const std::string names = r.text();
        if (names == "__default") {
            q->all_concept_types = 1;
        } else {
            size_t start = 0;
            for (;;) {
                const size_t comma = names.find(',', start);
                // At the last name comma is npos, and the huge length that results is cut by
                // substr to what is left. "person,place" gives two names, and "person," gives
                // "person" and an empty one.
                q->concept_types.push_back(names.substr(start, comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
    }
    if (r.get(node, "BSEARCH_AND"))
        query->bsearch_restriction = r.text();
}

int dt_ntree_to_rux_qasearch_query(rux_qa_query *query, dt_ntree_node *node, dt_ntree *tree, tis_router *, void *,
                                   rux_engine *engine, rux **index)
{
    attribute_reader r;
    // A missing attribute leaves the member as it was, so the defaults come from the cleared query
    // record.
    if (r.get(node, "FROM_A"))
        query->from_a = range_bound(r.text());
    if (r.get(node, "TO_A"))
        query->to_a = range_bound(r.text());
    if (r.get(node, "FROM_D"))
        query->from_d = range_bound(r.text());
    if (r.get(node, "TO_D"))
        query->to_d = range_bound(r.text());
    if (r.get(node, "QUERY"))
        query->text = r.text();
    for_each_child_dt_ntree(node, tree, [&](dt_ntree_node *child, const char *name) {
        if (name == nullptr)
            return;
        if (std::strcmp(name, "field") == 0)
            set_field_dt_ntree_node_rux_qa_query(query, child, tree);
        else if (std::strcmp(name, "option") == 0)
            set_option_dt_ntree_node_rux_qa_query(query, child, engine);
    });
    // A null index pointer means that the caller wants no loading. Otherwise an index is loaded
    // when there is none yet or when the server is dynamic; in the second case a failed load
    // refuses the request even though *index is set, and leaves *index as it was.
    if (index != nullptr && (*index == nullptr || get_is_dynamic_vsvr_rux() != 0)) {
        rux *loaded = engine != nullptr && !query->data_source.empty()
                          ? load_index_on_demand_rux(engine, *index, query->data_source.c_str())
                          : nullptr;
        if (loaded == nullptr) {
            write_to_error_log_rux("%s", RUX_QA_NO_INDEX);
            return 0;
        }
        *index = loaded;
    }
    return 1;
}

int rux_qa_query_to_qql_query(rux_qa_query *query, rux *index, rux_engine *engine)
{
    qql_query *q = query->qql;
    q->from_a = query->from_a;
    q->to_a = query->to_a;
    q->from_d = query->from_d;
    q->to_d = query->to_d;
    q->text = query->text;
    q->text2 = query->text;
    set_type_qql_query(q, QQL_QUESTION);
    // The ids are rebuilt from scratch because the record is reused from question to question.
    q->ids.clear();
    tokenizer_o *tk = index != nullptr ? get_tokenizer_o_rux(index) : nullptr;
    if (tk != nullptr) {
        token *t = getToken_tokenizer_o(tk);
        if (t == nullptr)
            return 0;
        for (token *got = first_token_tokenizer_o(tk, t, query->text.c_str()); got != nullptr;
             got = next_token_tokenizer_o(tk, t, query->text.c_str())) {
            // Normalised here, unlike the lookups for term groups and concept names. An unknown
            // word leaves a placeholder and is not dropped, so the ids stay in step with the
            // question's words: three words with the middle one unknown still give three entries.
            const uint32_t id = lookup(index, get_buff_d_string(got->text), 1, engine);
            q->ids.push_back(id == QV_NONE ? RUX_QA_UNKNOWN_WORD : id);
        }
        rmToken_tokenizer_o(tk, t, 0);
    }
    // Added also when there is no tokenizer or no word, so whoever reads the ids up to the marker
    // finds one.
    q->ids.push_back(QA_END_OF_IDS);
    q->bsearch_restriction = query->bsearch_restriction;
    return 1;
}

// ---- Term query ------------------------------------------------------------------------------

rux_hquery *init_rux_hquery()
{
    auto *hquery = new (std::nothrow) rux_hquery{nullptr, init_vterm_set(), init_rux_constraints(), 0};
    if (hquery != nullptr && (hquery->set == nullptr || hquery->constraints == nullptr)) {
        rm_rux_hquery(hquery, 0);
        return nullptr;
    }
    // The decisions are always the request's: none of our own.
    if (hquery != nullptr) {
        free_rux_auth_constraint(hquery->constraints->auth);
        hquery->constraints->auth = nullptr;
    }
    return hquery;
}

void clear_rux_hquery(rux_hquery *hquery)
{
    clear_vterm_set(hquery->set);
    // Clearing constraints clears their decisions, which belong to the request.
    hquery->constraints->auth = nullptr;
    clear_rux_constraints(hquery->constraints);
}

void rm_rux_hquery(rux_hquery *hquery, int32_t owner)
{
    // The decisions are detached before the constraints go, for the same reason as in
    // clear_rux_hquery: they belong to the request and would otherwise be released with them.
    if (hquery == nullptr)
        return;
    rm_vterm_set(hquery->set, owner);
    if (hquery->constraints != nullptr)
        hquery->constraints->auth = nullptr;   // the request's, not ours
    rm_rux_constraints(hquery->constraints, owner);
    delete hquery;
}

int qql0_to_rux_hquery(rux_hquery *hquery, qql_query *query, rux *index, void *, const rux_qa_services *services,
                       rux_engine *engine)
{
    vterm *conjunction = nullptr;
    // The restriction needs both the service's parser and the engine's own parser state. When it
    // is in place the tree is AND(restriction, SENT(OR, OR, ...)); otherwise the SENT node is the
    // root. The AND is made before anything else goes into the set, which puts it at the root's
    // place.
    if (!query->bsearch_restriction.empty() && services != nullptr && services->bsearch_parser != nullptr &&
        engine != nullptr && engine->bsearch_parser != nullptr) {
        conjunction = new_operator(hquery, VTERM_BOOL_OPERATOR_AND);
        if (conjunction == nullptr)
            return 0;
        vterm *restriction = parse_into_vterm2_bsearch_query_expr_parser(
            services->bsearch_parser, engine->bsearch_parser, query->bsearch_restriction.c_str(), hquery->set,
            hquery->constraints, services->router, services->index != nullptr ? services->index : index, engine);
        if (restriction == nullptr || add_child_vterm_bool(conjunction->op, restriction) == 0) {
            clear_vterm_set(hquery->set);   // the question goes on without the restriction
            conjunction = nullptr;
        }
    }
    vterm *sent = new_operator(hquery, VTERM_BOOL_OPERATOR_SENT);
    if (sent == nullptr || (conjunction != nullptr && add_child_vterm_bool(conjunction->op, sent) == 0))
        return 0;
    const tis_fs *graph = query->graph;
    try {
        // The graph's positions supply the word groups unless the question is a concept search or
        // the graph was parsed as an exact or automaton query. Those cases, and a question without
        // a graph, use the normalised Boolean groups instead.
        if (query->concept_search == 0 && graph != nullptr && graph->parsed.kind != FSQ_EXACT &&
            graph->parsed.kind != FSQ_AUTOMATON) {
            if (!add_word_groups(hquery, sent, graph->parsed.positions, index, engine))
                return 0;
        } else if (!add_word_groups(hquery, sent, query->norm_bool, index, engine)) {
            return 0;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // Borrowed: the graph record keeps the automaton for the whole question.
    hquery->pattern = graph != nullptr ? graph->graph : nullptr;
    return 1;
}

// ---- Collecting and ranking -----------------------------------------------------------------

int process_info_request_rux(qa_result *answers, qa_result_concepts *concepts, rux_hquery *hquery, qql_query *query,
                             rux *index, rux_engine *engine, std::string *error)
{
    // Cleared before any return, so the answers of the last question that used this record cannot
    // show up in a request that ends early.
    clear_qa_result(answers);
    vterm *root = get_vterm_vterm_set(hquery->set, 0);
    // A set without a root matches nothing, which counts as success with no answers and not as an
    // error.
    if (root == nullptr)
        return 1;
    if (index->context_level < kSentenceLevel) {
        if (error != nullptr)
            *error = kLowContext;
        return 0;
    }
    // The engine may be null here. In that case own is made, and when that fails the next line
    // would read through the null engine only if own were null, so the two tests have to be
    // changed together.
    rux_context *own = engine == nullptr || engine->context == nullptr ? init_rux_context() : nullptr;
    rux_context *context = own != nullptr ? own : engine->context;
    if (context == nullptr)
        return 0;
    const bool wants_concepts = query->concept_set_given != 0;
    const rux_concept_filter filter{query->all_concept_types, query->concept_mask.data(),
                                    static_cast<uint32_t>(query->concept_mask.size())};
    // Compared after each context's matches are added, so the number of candidates can end above
    // the limit by what the last context brought in.
    const uint32_t max = get_max_qa_query_rux_qa_query_processing();
    int status = 1;
    initiate_vterm(root, index, engine);
    match_pos start{0, 0, 0, 0, 0};
    const match_flags bounds{0, 1, 0, 1, 0};
    // Counts contexts matched, not contexts used: those of documents the request may not see also
    // take a share, which bounds the work for one question.
    for (uint32_t n = 0; n < RUX_QA_MAX_CONTEXTS; n++) {
        match_pos match{0, 0, 0, 0, 0};
        if (next_min_match_vterm(&match, root, index, &start, &bounds, 0, engine) == QV_NONE)
            break;
        // Moved on before the access test, whose continue would otherwise find the same context
        // again on each round. After a match in document 12, context 4, the search goes on from
        // document 12, context 5.
        start = {0, match.doc, 0, match.cid + 1, 0};
        // Stands ahead of the reading, the trace and the extraction, so the text of a document
        // hidden from the request reaches none of them.
        if (!may_see(hquery->constraints, general_get_info_id_rux(index, match.doc), index, hquery->open))
            continue;
        if (!read_context(context, match.doc, match.cid, index, error)) {
            status = 0;
            // Leaves the loop and does not return, so that a context record made for this call is
            // still removed below.
            break;
        }
        if (engine != nullptr && engine->trace_flag != 0 && engine->trace != nullptr) {
            d_string *line = get_context_rux_trace(engine->trace, get_nb_contexts_rux_trace(engine->trace));
            if (line != nullptr)
                to_trace_string_rux_context(line, context, index, engine);
        }
        if (n + 1 < RUX_QA_MAX_CONTEXTS && query->concept_search == 0 && hquery->pattern != nullptr) {
            apply_pattern_rux_context(answers, context, match.doc, match.cid, hquery->pattern, nullptr, index, engine);
            if (answers->nb_candidates >= max)
                break;
        }
        if (wants_concepts && concepts != nullptr)
            extract_concepts_rux_context(concepts, context, match.doc, match.cid, &filter, index, engine);
    }
    rm_rux_context(own, 0);
    return status;
}

void sort_in_range_qa_result_xu(qql_result *result, qa_result *answers, int32_t from_a, int32_t to_a, int32_t from_d,
                                int32_t to_d, rux *index, rux_engine *engine, void *)
{
    result->answers.clear();
    const uint32_t n = answers->nb_candidates;
    std::vector<uint32_t> scores(n);
    uint32_t best = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Scores are kept as signed numbers but rank as unsigned ones, so a score of -1 ranks
        // above every positive one. The merge in finish_qa_rux_result compares the same way and
        // has to stay in step.
        scores[i] = static_cast<uint32_t>(answers->scores[i]);
        best = std::max(best, scores[i]);
    }
    // TO_A is the last answer wanted, TO_D the end of the documents wanted.
    const int32_t count = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    int32_t first = 0, end = 0;
    // The range ends one past its last member while TO_A names the last answer, hence the + 1: 0
    // to 9 asks for ten answers. INT32_MAX is passed as it is because adding 1 would overflow.
    clamp_range_qql(from_a, to_a == INT32_MAX ? INT32_MAX : to_a + 1, count, &first, &end);
    // Ranking stops at end, since later ranks are not shown. The ranks before first are still
    // needed, because an answer's rank is its position in this list.
    const std::vector<ranked> kept = best_of(scores, static_cast<size_t>(end));
    std::vector<qa_occurrence> occurrences;
    for (int32_t rank = first; rank < end; rank++) {
        const ranked &candidate = kept[static_cast<size_t>(rank)];
        qql_answer answer{candidate.order, static_cast<int32_t>(candidate.score), 0,
                          answer_text(answers->ids[candidate.order], index), 0, {}};
        answer.nb_supporting = get_occurrences_qa_result(answers, candidate.order, &occurrences);
        std::vector<uint32_t> doc_scores;
        for (const qa_occurrence &o : occurrences)
            doc_scores.push_back(static_cast<uint32_t>(o.score));
        const size_t found = occurrences.size();
        int32_t first_doc = 0, end_doc = 0;
        // Documents are ranked within their answer by the same rules, but TO_D is already an end
        // and gets no + 1: 0 to 3 asks for three documents.
        clamp_range_qql(from_d, to_d, found > INT32_MAX ? INT32_MAX : static_cast<int32_t>(found), &first_doc, &end_doc);
        const std::vector<ranked> docs = best_of(doc_scores, static_cast<size_t>(end_doc));
        for (size_t d = static_cast<size_t>(first_doc); d < docs.size(); d++) {
            qql_shown_doc shown{};
            // docs holds ranks, and order leads back to the occurrence. Indexing occurrences by d
            // itself would show them unranked.
            fill_shown_doc(&shown, occurrences[docs[d].order], index, engine);
            answer.docs.push_back(std::move(shown));
        }
        result->answers.push_back(std::move(answer));
    }
    result->nb_answers = static_cast<uint32_t>(result->answers.size());
    // The best over all candidates, including those outside the range asked for, so a later page
    // of answers reports the same best score as the first.
    result->best_score = static_cast<int32_t>(best);
    result->nb_candidates = n;
}

int process_qql_query_rux(qql_result *result, qql_query *query, rux *index, void *, tis_router *router,
                          const rux_qa_services *services, rux_engine *engine, std::string *error)
{
    // The term query and the answer record are made once and kept by the engine for later
    // questions, so each use has to clear them first. It also means that one engine can serve one
    // question at a time.
    if (engine->hquery == nullptr && (engine->hquery = init_rux_hquery()) == nullptr)
        return 0;
    if (engine->qa_answers == nullptr && (engine->qa_answers = init_qa_result()) == nullptr)
        return 0;
    rux_hquery *hquery = engine->hquery;
    clear_rux_hquery(hquery);
    // Must follow the clearing, which sets the decisions to null. Without services there are no
    // decisions and open is 0, so may_see admits only documents without an access value.
    hquery->constraints->auth = services != nullptr ? services->auth : nullptr;
    hquery->open = services != nullptr ? services->open : 0;
    tis_fs *graph = query->graph;
    if (graph != nullptr) {
        graph->expanded = 0;
        // Done before the term query is built, which takes the word positions and the automaton
        // from this same graph record. A concept search uses neither for matching and goes without
        // the expansion.
        if (query->concept_search == 0)
            expand_tis_fs_rux(graph, nullptr, index->alph, engine);
    }
    if (qql0_to_rux_hquery(hquery, query, index, nullptr, services, engine) == 0)
        return 0;
    if (router != nullptr && router->debug != 0 && graph != nullptr) {
        d_string *printed = init_d_string(100);
        if (printed != nullptr && hquery->pattern != nullptr) {
            sprint_fso(printed, hquery->pattern);
            result->debug += get_buff_d_string(printed);
        }
        free_d_string(printed);
        result->debug += std::string(49, '-') + "\n" + graph->text;
    }
    if (router != nullptr && router->mapping != nullptr) {
        // Names become a mask indexed by term id, which the filter in process_info_request_rux
        // points into, so it has to be complete before that call. A name unknown to the router or
        // absent from the index is passed over. Id 40 makes the mask at least 41 long, and the sum
        // is taken in size_t so that it cannot wrap.
        for (const std::string &name : query->concept_types) {
            if (is_known_concept_tis_router(router, name.c_str()) == 0)
                continue;
            const uint32_t id = lookup(index, name, 0, engine);
            if (id == QV_NONE)
                continue;
            if (query->concept_mask.size() <= id)
                query->concept_mask.resize(size_t{id} + 1, 0);
            query->concept_mask[id] = 1;
        }
    }
    if (process_info_request_rux(engine->qa_answers, &result->concepts, hquery, query, index, engine, error) == 0)
        return 0;
    sort_in_range_qa_result_xu(result, engine->qa_answers, query->from_a, query->to_a, query->from_d, query->to_d,
                               index, engine, nullptr);
    return 1;
}

// ---- Merging components ---------------------------------------------------------------------------

int finish_qa_rux_result(rux_result *result, const rux_qa_query *query, rux *, rux_engine *)
{
    if (result->qa_result == nullptr && (result->qa_result = init_qql_result()) == nullptr)
        return 0;
    qql_result *merged = result->qa_result;
    clear_qql_result(merged);
    std::vector<const qql_result *> parts;
    for (uint32_t i = 0; i < result->nb_parts; i++) {
        const auto *part = static_cast<const rux_result *>(get_at_dp_tab(result->parts, i));
        // A component that failed or gave no answers record is left out, and the others are merged
        // without it. The pointers are borrowed from the parts, which keep their answers.
        if (part != nullptr && part->state == 1 && part->qa_result != nullptr)
            parts.push_back(part->qa_result);
    }
    // The limit is inclusive, as TO_A is when one index ranks.
    const int64_t limit = query != nullptr ? int64_t{query->to_a} + 1 : INT64_MAX;
    std::vector<size_t> next(parts.size(), 0);
    try {
        while (static_cast<int64_t>(merged->answers.size()) < limit) {
            size_t from = parts.size();
            // Picks the part whose next answer scores highest, relying on each part being sorted
            // best first. The test is a strict greater, so the earlier part wins a tie: parts with
            // scores {90, 40} and {90, 70} merge to 90 of the first, 90 and 70 of the second, then
            // 40.
            for (size_t p = 0; p < parts.size(); p++) {
                if (next[p] >= parts[p]->answers.size())
                    continue;
                if (from == parts.size() || static_cast<uint32_t>(parts[p]->answers[next[p]].score) >
                                                static_cast<uint32_t>(parts[from]->answers[next[from]].score))
                    from = p;
            }
            // No part has an answer left, so the merge ends short of the limit.
            if (from == parts.size())
                break;
            qql_answer answer = parts[from]->answers[next[from]++];
            // Candidate numbers are those of the component that ranked the answer and may repeat
            // across parts, so the answer is numbered anew by its place in the merged list.
            answer.candidate = static_cast<uint32_t>(merged->answers.size());
            // The first answer sets the best score whatever its value, so the cleared record's own
            // value plays no part.
            if (merged->answers.empty() ||
                static_cast<uint32_t>(answer.score) > static_cast<uint32_t>(merged->best_score))
                merged->best_score = answer.score;
            merged->answers.push_back(std::move(answer));
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    merged->nb_answers = static_cast<uint32_t>(merged->answers.size());
    // After a merge this is the number of answers kept, not the sum of what the components
    // considered.
    merged->nb_candidates = merged->nb_answers;
    return 1;
}
