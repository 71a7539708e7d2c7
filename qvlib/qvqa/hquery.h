// hquery: a passage query, what an answer passage must hold and what an answer looks like:
// mandatory terms, weighted terms (each kept apart for documents), a documents-mode flag
// and a weighted pattern over terms. It is read from a small line form (preprocess_hquery)
// or built from the question router's products (qql0_to_hquery). A query belongs to one
// worker and is cleared and refilled per question; its alphabet and pattern are only read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qvqa/hquery_compile.h"

struct alph_o;
struct index_qa;
struct qql_query;
struct tis_state_nrmbool;
struct tokenizer_o;

constexpr int32_t HQUERY_DEFAULT_BOUNDS[4] = {0, 2, 0, 2};

struct hquery {
    int32_t count;                         // use count
    int32_t owner;
    hquery_pattern *pattern;               // owned; its automaton null until compiled or taken
    int32_t bool_form;                     // 1: built from the router's products
    tis_state_nrmbool *nbool;              // one use held
    alph_o *alphabet;                      // terms to ids; one use held, or null
    int32_t missing_term;                  // 1: a mandatory term of the text form was unknown
    std::vector<uint32_t> plus_terms;      // mandatory terms
    std::vector<uint32_t> weight_terms;    // weighted terms and their weights
    std::vector<float> weights;
    std::vector<uint32_t> dplus_terms;     // the same for documents
    std::vector<uint32_t> dweight_terms;
    std::vector<float> dweights;
    int32_t docs_mode;                     // 1 after "DOCS:": answers are documents
    int32_t bounds[4];                     // shown by display_hquery, read by no match
};

// Tables with room for 100 entries, an empty pattern holder and a new Boolean state; null
// when no memory.
hquery *init_hquery();
// The last use frees the tables and gives back the alphabet, the pattern and the Boolean
// state; with more uses the count drops when owner matches. Null passes.
void rm_hquery(hquery *q, int32_t owner);
// Missing-term flag, the four term lists and the documents mode emptied; the pattern, the
// Boolean state, the Boolean-form flag and the alphabet are kept.
void clear_hquery(hquery *q);
// Makes alphabet the query's (one use taken; the previous one given back). Null empties it.
void set_alphabet_hquery(hquery *q, alph_o *alphabet);

// "HQUERY", the bounds, the mandatory and weight terms by name, then the pattern automaton
// or "NO PATTERN". 1, or 0 on a write error or a null file or query.
int display_hquery(FILE *file, const hquery *q);

// Reads the line form into q (cleared first): "ENDQ", "DOCS:", "PLUS_TERMS:", "WEIGHT_TERMS:",
// "DPLUS_TERMS:", "DWEIGHT_TERMS:" and "PAT:" lines, terms looked up (never added) in the
// query's alphabet. The text is reported to the diagnostic hook as "RAW INPUT: %s\n", and each
// unknown mandatory term as "TERM_NOT_FOUND: %s\n" (documents: "TERM_NOT_FOUND_HERE3: %s\n"),
// setting the missing-term flag. 1; 0 for a null query or text, or when a "PAT:" line did
// not compile (the error raised; the lines before it are kept).
int preprocess_hquery(hquery *q, const char *text);

// Builds q from the router's products in query: the Boolean state from the normalised
// Boolean form (an exact graph) or from the graph's positions, the Boolean-form flag, the
// router graph's automaton as the pattern (one use), and the question's word ids stored in
// query->ids through tokenizer (ended by QA_END_OF_IDS; a word the index lacks gives
// INDEX_QA_NO_WORD). Words are only looked up in the shared index. 1; 0 after the
// diagnostic "Inconsistent term types: %s %d\n", "No exemplars of term found: %s\n" or
// "No concept found\n", or for a missing argument or no memory.
int qql0_to_hquery(hquery *q, qql_query *query, const index_qa *index, tokenizer_o *tokenizer);
