// rux_qa_search: the question-answering road over one index. A question request is read
// into a question query, turned into a QQL query, mapped down by the question router, and
// then searched: a sentence-level term query finds the contexts where the question's words
// meet, the question graph is walked over each to collect answer candidates, and the
// candidates are ranked into answers with their best supporting documents. Results of
// several components are merged by answer score. Documents the request may not see are
// never read, exactly as for a ranked search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct bsearch_query_expr_parser;
struct dt_ntree;
struct dt_ntree_node;
struct fso;
struct qa_result;
struct qa_result_concepts;
struct qql_query;
struct qql_result;
struct rux;
struct rux_auth_constraint;
struct rux_constraints;
struct rux_engine;
struct rux_result;
struct rux_router;
struct tis_router;
struct vterm_set;

constexpr uint32_t RUX_QA_MAX_CONTEXTS = 1000;     // contexts read per question
constexpr uint32_t RUX_QA_UNKNOWN_WORD = 100000000;
constexpr const char *RUX_QA_NO_INDEX = "can't load index for this query\n";

struct rux_qa_query {
    std::string request;               // the request line
    int32_t from_a, to_a;              // answer range
    int32_t from_d, to_d;              // document range
    std::vector<std::string> fields;   // last field first, as the tree holds them
    std::string text;                  // the question
    qql_query *qql;                    // owned
    std::string data_source;           // DATA_SOURCE: an index prefix
    std::string bsearch_restriction;   // BSEARCH_AND
};

// What the search takes from the query server: the BSEARCH expression parser, the router
// and loaded index it parses against, and the request's authorisation decisions (shared).
// A document with an access value is answered only when its decision allows it, unless
// the worker authorises nothing at all (open), as a ranked search shows it then.
struct rux_qa_services {
    bsearch_query_expr_parser *bsearch_parser;
    rux_router *router;
    rux *index;
    rux_auth_constraint *auth;
    int32_t open;   // 1: the worker has no authenticator, every document may be answered
};

struct rux_hquery {
    fso *pattern;                  // the question graph, one use held; null when none
    vterm_set *set;                // owned; its first iterator is the root
    rux_constraints *constraints;  // owned; its authorisation shared with the request's
    int32_t open;                  // the worker authorises nothing: every document may be read
};

// Process-wide: answer candidates collected per question (1000 at start).
void set_max_qa_query_rux_qa_query_processing(uint32_t max);
uint32_t get_max_qa_query_rux_qa_query_processing();

// Question query. init_ gives null when no memory; rm_ frees; null passes.
rux_qa_query *init_rux_qa_query();
void clear_rux_qa_query(rux_qa_query *query);
void rm_rux_qa_query(rux_qa_query *query, int32_t owner);

// Reads a QASEARCH "query" node. 1; 0 after RUX_QA_NO_INDEX on the error log when the
// index the request names cannot be loaded. *index becomes the index to search.
int dt_ntree_to_rux_qasearch_query(rux_qa_query *query, dt_ntree_node *node, dt_ntree *tree, tis_router *router,
                                   void *protocol, rux_engine *engine, rux **index);
void set_field_dt_ntree_node_rux_qa_query(rux_qa_query *query, dt_ntree_node *node, dt_ntree *tree);
void set_option_dt_ntree_node_rux_qa_query(rux_qa_query *query, dt_ntree_node *node, rux_engine *engine);

// Ranges, texts, level 3, the question's word ids (looked up only; RUX_QA_UNKNOWN_WORD for
// a word the index lacks) and the restriction into the QQL query. 1, or 0 when no memory.
int rux_qa_query_to_qql_query(rux_qa_query *query, rux *index, rux_engine *engine);

// Term query. init_ gives null when no memory.
rux_hquery *init_rux_hquery();
void clear_rux_hquery(rux_hquery *hquery);   // iterators and constraints; the pattern stays
void rm_rux_hquery(rux_hquery *hquery, int32_t owner);
// The SENT query of the question's word groups (under an AND with the BSEARCH restriction
// when it parses) and the question graph as pattern. 1, or 0 when no memory.
int qql0_to_rux_hquery(rux_hquery *hquery, qql_query *query, rux *index, void *unused, const rux_qa_services *services,
                       rux_engine *engine);

// Searches a level-2 question into result. 1; 0 after an error that ends this request
// only (an index without sentence contexts, a damaged context), with its message in
// *error when given.
int process_qql_query_rux(qql_result *result, qql_query *query, rux *index, void *unused, tis_router *router,
                          const rux_qa_services *services, rux_engine *engine, std::string *error = nullptr);
// Collects candidates context by context. 1, or 0 with *error as above.
int process_info_request_rux(qa_result *answers, qa_result_concepts *concepts, rux_hquery *hquery, qql_query *query,
                             rux *index, rux_engine *engine, std::string *error = nullptr);
// Ranks the candidates into answers FROM_A..TO_A, each with its documents FROM_D..TO_D.
// index may be null: texts, URLs and infos are then empty.
void sort_in_range_qa_result_xu(qql_result *result, qa_result *answers, int32_t from_a, int32_t to_a, int32_t from_d,
                                int32_t to_d, rux *index, rux_engine *engine, void *question_engine);
// Merges the answers of the glued parts in state 1 into result's own, by answer score, at
// most the question's TO_A + 1 of them. 1, or 0 when no memory.
int finish_qa_rux_result(rux_result *result, const rux_qa_query *query, rux *index, rux_engine *engine);

int extract_htext_rux();   // 0
