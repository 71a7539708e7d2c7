// Narrowing document sets by document type and Boolean terms rather than by words: result
// lists restricted to given types and Boolean terms, the documents that satisfy every Boolean
// group of a query, and the small id operations (sort, intersect, id conversions) they use.
// The index is only read; the tables written are the caller's.
#pragma once

#include <cstdint>

struct d_string;
struct internal_bool_query;
struct qv_index;

// Writes byte 'x' at position d of out (grown and zero-filled as needed) for every document d
// holding a term of each Boolean group 1 .. group_count of query; other bytes are left as they
// were. 0 (also with no group).
int get_bool_docs(d_string *out, const internal_bool_query *query, const qv_index *index);

// Keeps, of the count documents docs (external ids) with their weights, those whose type byte
// is one of types and that carry one of the Boolean terms; writes them (external ids) and their
// weights to out_docs / out_weights (room for count entries) and returns their number. docs is
// converted to internal ids in place (and may be reordered). No term or no type keeps nothing.
uint32_t restrict_query_qv_index(int32_t *out_docs, float *out_weights, int32_t *docs, float *weights,
                                 uint32_t count, const uint32_t *terms, uint32_t nb_terms,
                                 const uint32_t *types, uint32_t nb_types, const qv_index *index);

// Sorts docs ascending, weights (may be null) moving with them.
void sort_docs_qv_index(int32_t *docs, float *weights, uint32_t count);
// The docs (ascending) found among the candidates (ascending), with their weights, into out
// (room for count entries); their number.
uint32_t merge_docs_qv_index(int32_t *out_docs, float *out_weights, const int32_t *docs,
                             const float *weights, uint32_t count, const int32_t *candidates,
                             uint32_t nb_candidates);
// External ids to internal ids in place: the index's table, then its aux index's (given as
// nb_docs + local id); an id neither knows becomes 100000000.
void convert_to_universal_internal_ids_qv_index(int32_t *ids, uint32_t count, const qv_index *index);
// Internal (global) ids to external ids in place.
void convert_to_external_ids_qv_index(int32_t *ids, uint32_t count, const qv_index *index);
