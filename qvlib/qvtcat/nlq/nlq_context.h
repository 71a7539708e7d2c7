// Options and per-thread scratch of query expansion. The options hold the operator and
// bracket texts of the Boolean query written and the concept options of the extraction.
// Matching writes the concept options' per-document fields, so options, like an engine,
// serve one thread at a time; both are reused call after call.
#pragma once

#include <cstdint>

struct concepts_context;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct language_pkg;
struct language_pkg_mem_engine;
struct nlq;
struct nlq_internal;

struct nlq_context {
    uint32_t ref_count;                 // use count
    int32_t owner;                      // owner tag
    d_string *or_text;                  // joins the alternatives of a disjunction: " OR "
    d_string *and_text;                 // joins disjunctions: " AND "
    d_string *open_text;                // before a disjunction of several alternatives: "("
    d_string *close_text;               // after it: ")"
    concepts_context *concept_options;  // owned
};

struct nlq_engine {
    uint32_t ref_count;                       // use count
    int32_t owner;                            // owner tag
    concepts_result *result;                  // made without extractor
    concepts_engine *concept_engine;
    nlq_internal *query;                      // the disjunctions of the last call
    language_pkg_mem_engine *pkg_engine;
    const language_pkg *pkg;                  // borrowed: the package pkg_engine is released with
};

// ---------------------------------------------------------------- options
// Default texts; concept options with default priority 10, "N" 11, "NP" 12, "COMPOUNDS" 13,
// "STOP_COMPOUNDS" 14, case-insensitive matching, no analysis. Null without memory.
nlq_context *init_nlq_context();
void rm_nlq_context(nlq_context *options, int32_t owner);   // by owner and count
// "or", "and", "(" or ")" replace the matching text: 0. Any other symbol (or a text that
// could not be stored) changes nothing: 1.
int set_symbol_value_nlq_context(nlq_context *options, const char *symbol, const char *text);

// ---------------------------------------------------------------- engine
// Scratch for matching with object (its package decides the package scratch); null without
// memory. Release it before the object.
nlq_engine *init_nlq_engine(const nlq *object);
void rm_nlq_engine(nlq_engine *engine, int32_t owner);   // by owner and count, with its parts
