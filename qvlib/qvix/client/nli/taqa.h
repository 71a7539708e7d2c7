// taqa: turns a question into a Boolean query, a conjunction of disjunctions of terms each
// with a minimum number of occurrences. The terms come from a query normaliser when one is
// set, otherwise from a concept extractor's phrase concepts plus the remaining words.
// A taqa is read-only once set up and shared between threads; each thread translates with
// its own taqa_engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct dt_engine;
struct query_normalizer;
struct query_normalizer_engine;
struct query_normalizer_result;

struct taqa {
    concepts *extractor;                 // one use held, or null
    query_normalizer *normalizer;        // owned, or null; takes precedence
};

struct taqa_engine {
    concepts_context *concept_context;   // a copy of the extractor's saved context, or null
    concepts_engine *concept_engine;
    concepts_result *concept_result;
    query_normalizer_engine *normalizer_engine;
    query_normalizer_result *normalizer_result;
    dt_engine *pool;
};

using taqa_disjunction = std::vector<std::string>;

struct taqa_search_query {
    std::vector<taqa_disjunction> disjunctions;
    std::vector<int32_t> minoc;   // per disjunction, 1 when added
};

// Life cycle; constructors give null without memory.
taqa *init_taqa();
void set_concepts_taqa(taqa *t, concepts *extractor);                 // takes a use
void set_query_normalizer_taqa(taqa *t, query_normalizer *normalizer);  // takes ownership
void free_taqa(taqa *t);   // frees the normaliser, releases the extractor; null passes

taqa_engine *init_taqa_engine(const taqa *t);
void free_taqa_engine(taqa_engine *engine);

taqa_search_query *init_taqa_search_query();
void clear_taqa_search_query(taqa_search_query *q);
void free_taqa_search_query(taqa_search_query *q);

void add_disjunction_taqa_search_query(taqa_search_query *q);
// Appends to the last disjunction (one is added first when there is none).
void add_component_taqa_search_query(taqa_search_query *q, const char *text);
// The first disjunction whose first component equals text byte for byte, or -1.
int32_t component_exists_taqa_search_query(const taqa_search_query *q, const char *text);
void increment_nth_minoc_taqa_search_query(taqa_search_query *q, int32_t n);   // out of range: nothing
int32_t get_nth_minoc_taqa_search_query(const taqa_search_query *q, int32_t n); // out of range: 0
int32_t nb_disjunctions_taqa_search_query(const taqa_search_query *q);
// Borrowed until the query changes; null out of range.
const taqa_disjunction *nth_disjunction_taqa_search_query(const taqa_search_query *q, int32_t n);

// Fills q from the question; phrases_only keeps the concept extractor's phrases alone.
// 0; -1 when an argument is null or memory ran out (q then holds what was added).
int question_to_query_taqa(const char *question, const taqa *t, taqa_engine *engine, taqa_search_query *q,
                           int phrases_only);

// out becomes "(AND" + one term per disjunction + ")" over the field; the filter term
// ",_G:^V^" comes last when both filter_field and filter_value are given. Inside a term the
// bytes \ " { } * ^ go behind a backslash, so a term reads back as written. 1, 0 on null arguments.
int to_bsearch_string_taqa_search_query(const taqa_search_query *q, const char *field, d_string *out);
int to_bsearch_string_with_filter_taqa_search_query(const taqa_search_query *q, const char *field,
                                                    const char *filter_field, const char *filter_value,
                                                    d_string *out);
