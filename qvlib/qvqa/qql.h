// qql: a question as the question router hands it to an index (qql_query), and the answers
// an index gives back (qql_result). This is the least the query server needs of them: the
// fields its question-answering search reads and writes. Parsing questions, the router's
// mapping between levels and the replies' own writers belong to the question-answering
// library that will own these records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qvqa/qa_result_concepts.h"

struct tis_fs;

constexpr int32_t QQL_QUESTION = 3;   // a question as asked
constexpr int32_t QQL_GRAPH = 2;      // word groups and a graph specification
constexpr int32_t QQL_INVALID = 1;    // sticky: nothing changes it once set
constexpr int32_t QQL_NO_ANALYSIS = 4;   // the router found no analysis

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
    int32_t max_entities = 20;                // concept values kept by the concept ranking
    int32_t max_concepts = 10;                // concept types kept
    std::vector<unsigned char> concept_mask;  // one byte per word id
    std::string bsearch_restriction;
};

qql_query *init_qql_query();   // null when no memory
void clear_qql_query(qql_query *query);   // everything empty; the graph record kept, not expanded
void rm_qql_query(qql_query *query);      // null passes
// 1 is sticky; 1 and 3 are always taken, 2 unless the query is at 3; other values ignored.
void set_type_qql_query(qql_query *query, int32_t level);

// ---------------------------------------------------------------- the query as text
constexpr int32_t QQL_LINE_GSEARCH = 1;
constexpr int32_t QQL_LINE_ANSWER_RANGE = 2;
constexpr int32_t QQL_LINE_DOC_RANGE = 3;

struct qql_line {
    int32_t kind;          // 0 for ENDQ or nothing parsed
    std::string text;      // GSEARCH: all after "GSEARCH:", blanks kept
    int32_t first, second;
};

// One line (no newline). 1 when valid; ENDQ sets *end_flag (end_flag may be null).
int parse_line_qql_query(qql_line *line, const char *text, size_t length, int32_t *end_flag);
int parse_line_qql_query(qql_line *line, const char *text, int32_t *end_flag);   // NUL-ended
// Every line up to ENDQ: 1 when all valid and nothing follows ENDQ (text after it sets type 1).
int parse_qql_query(qql_query *query, const char *text, size_t length);
int parse_qql_query(qql_query *query, const char *text);

// Caps on a query read by the readers below; past one, the read fails.
constexpr size_t QQL_MAX_LINE = 64 * 1024;
constexpr size_t QQL_MAX_QUERY = 1024 * 1024;
constexpr int QQL_NO_SOCKET = 100000000;

// Lines up to one beginning with "ENDQ" (kept) or the end, each followed by "\n", into *out.
// 1 when a line was read, 0 when none, -1 when a line or the whole passed a cap (out then
// empty; a socket is answered "ERROR query line too long\n" or "ERROR query too large\n").
int get_tcx_query(std::string *out, FILE *file);
int get_skt_tcx_query(std::string *out, FILE *file, int socket);   // the file when given, else socket (not 0)

// [first, end) clamped to [0, count), computed without overflow; *lo <= *hi always.
void clamp_range_qql(int32_t first, int32_t end, int32_t count, int32_t *lo, int32_t *hi);
// The reply's relevancy level 0-5 of a relevancy against the best; 0 when the best or the
// relevancy is 0 or below. The _xu form gives 5 only from 1000000 on, else at most 4.
int32_t relevancy_level_qql(int32_t relevancy, int32_t best);
int32_t relevancy_level_xu_qql(int32_t relevancy, int32_t best);

// ---------------------------------------------------------------- normalised Boolean form
using qql_nbool = std::vector<std::vector<std::string>>;   // entries of alternatives
// k = 0 starts entry e (e + 1 entries, one string); k > 0 grows the entry to k + 1 strings.
// 1, or 0 when e or k is negative or e is past the next entry.
int add_equi_qql_query_nbool(qql_nbool *b, int32_t entry, int32_t k, const std::string &text);
void to_string_qql_query_nbool(std::string *out, const qql_nbool &b);
int display_qql_query_nbool(FILE *file, const qql_nbool &b);   // 1, or 0 on a write error

struct qql_shown_doc {
    int32_t score;
    std::string info;
    std::string url;
    std::string context;
    int32_t doc_id = 0;                   // the document table's record for the text forms
    int32_t context_no = 0;               // context number within the document
};

struct qql_answer {
    uint32_t candidate;
    int32_t score;
    int32_t zero;
    std::string text;
    uint32_t nb_supporting;               // documents in which the answer was found
    std::vector<qql_shown_doc> docs;      // those shown, best first
    std::vector<uint32_t> terms{};        // the answer's word ids (an end marker may close them)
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


// ---------------------------------------------------------------- the reply's text forms
// What the text forms read of a question-answering index (index_qa_to_qql_index_view in
// qql_index_qa.h makes one over a passage index). Missing accessors read as empty.
struct qql_index_view {
    std::function<std::string(uint32_t id)> word;      // a word id's text; empty when unknown
    std::function<uint32_t(uint32_t id)> folded;       // its case-folded id
    // The words of a document's context; false when the index has none.
    std::function<bool(int32_t doc, int32_t context, std::vector<uint32_t> *words)> context_words;
    std::function<std::string(int32_t doc)> info;      // a document's info text
    std::function<std::string(int32_t doc)> url;       // the document table's URL (older form)
    std::function<int32_t(int32_t doc)> date;          // the document table's date (older form)
    std::string url_prefix;
};

constexpr uint32_t QQL_END_OF_TERMS = 100000001;
constexpr uint32_t QQL_FIRST_MARKER = 100000004;   // concept terms and skip markers from here on

// The reply built whole, then written to the socket (unless QQL_NO_SOCKET or 0) and to file
// (when given). 1, or 0 when memory ran out or a write failed. A URL prefix is reported
// through the diagnostic hook as "PATH: %s\n".
int display_skt_qql_result(FILE *file, const qql_result *r, const qql_index_view *index, int socket);
int display_skt_qql_result_xu(FILE *file, const qql_result *r, const qql_index_view *index, int socket);
int old_display_skt_qql_result(FILE *file, const qql_result *r, const qql_index_view *index, int socket);
int display_qql_result(FILE *file, const qql_result *r, const qql_index_view *index);
int display_qql_result_xu(FILE *file, const qql_result *r, const qql_index_view *index);
// The reply's text of either newer form, as the two above write it.
int to_string_qql_result(std::string *out, const qql_result *r, const qql_index_view *index, int xu);
