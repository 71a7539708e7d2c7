// qql: a question as the question router hands it to an index (qql_query), and the answers
// an index gives back (qql_result). This is the least the query server needs of them: the
// fields its question-answering search reads and writes. Parsing questions, the router's
// mapping between levels and the replies' own writers belong to the question-answering
// library that will own these records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvqa/qa_result_concepts.h"

struct tis_fs;

constexpr int32_t QQL_QUESTION = 3;   // a question as asked
constexpr int32_t QQL_GRAPH = 2;      // word groups and a graph specification

struct qql_query {
    int32_t level;
    int32_t from_a, to_a;                     // answer range
    int32_t from_d, to_d;                     // document range
    std::string text, text2;                  // the question, twice
    std::vector<uint32_t> ids;                // its word ids, ended by QA_END_OF_IDS
    std::vector<std::vector<std::string>> norm_bool;   // groups of alternative words
    tis_fs *graph;                            // owned
    int32_t concept_set_given;
    int32_t all_concept_types;
    std::vector<std::string> concept_types;
    int32_t concept_search;
    int32_t max_entities;
    int32_t max_concepts;
    std::vector<unsigned char> concept_mask;  // one byte per word id
    std::string bsearch_restriction;
};

qql_query *init_qql_query();   // null when no memory
void clear_qql_query(qql_query *query);   // everything empty; the graph record kept, not expanded
void rm_qql_query(qql_query *query);      // null passes
void set_type_qql_query(qql_query *query, int32_t level);

struct qql_shown_doc {
    int32_t score;
    std::string info;
    std::string url;
    std::string context;
};

struct qql_answer {
    uint32_t candidate;
    int32_t score;
    int32_t zero;
    std::string text;
    uint32_t nb_supporting;               // documents in which the answer was found
    std::vector<qql_shown_doc> docs;      // those shown, best first
};

struct qql_result {
    uint32_t nb_answers;
    uint32_t nb_candidates;               // total answer candidates
    int32_t best_score;
    std::vector<qql_answer> answers;      // best first
    std::string debug;
    qa_result_concepts concepts;
};

qql_result *init_qql_result();   // null when no memory
void clear_qql_result(qql_result *result);
void rm_qql_result(qql_result *result);   // null passes

// The question router, as far as an index's search reads it. Until the router's question
// analyser exists, a question is mapped through a plain table: its words become one group
// each, and the graph of the first template whose question it is becomes its graph.
struct tis_template {
    std::string question;   // compared after lower-casing and dropping what is not a letter or digit
    std::string graph;      // graph text ("EXACT[...", "SCRAMBLE[...", "FSO[...")
};

struct tis_router {
    int32_t debug;                                  // -debug: graphs go into the result's debug text
    int32_t has_templates;                          // question-template data was loaded
    std::vector<std::string> concept_types;         // concept type names the templates know
    std::vector<tis_template> templates;
};

// Maps a level-3 question to level 2: its words (lower-cased letters and digits) become the
// normalised groups, one word each, and a template's graph the question graph (none when no
// template knows the question). question_engine is not read. 1; 0 for a query not at
// level 3 or when memory ran out (the query is then left as it was).
int level_1_to_0_tis_router(qql_query *query, const tis_router *router, void *question_engine);
