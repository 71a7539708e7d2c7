// tqd: question-to-query mapping data. A fact engine extracts a fact from a question; the
// fact's predicate selects a query-string template, a constraint template and an automaton
// template into which the router substitutes the fact's arguments. Compiled from a text
// configuration, stored in one file (type 29874938, versions 1 to 3), read-only once loaded
// and shared by every worker; each worker owns a tqd_engine and its trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qvqa/qql.h"

struct classifier_engine;
struct d_string;
struct d_strings;
struct dp_tab;
struct dt_engine;
struct fso;
struct hash_string;
struct lei;
struct lei_context;
struct lei_engine;
struct lei_result;
struct static_hash_string;
struct stree;
struct tokenizer_o;

constexpr int32_t TQD_FILE_TYPE = 29874938;   // file header type and object type
constexpr int32_t TQD_VERSION = 3;            // written; 1 and 2 are still read
constexpr uint32_t TQD_TEMPLATE_ROOM = 100;   // templates a new record has room for
// Templates a stored file may announce: each takes at least its 4-byte kind tag, and the
// count is also weighed against the bytes left.
constexpr int32_t TQD_MAX_TEMPLATES = 1 << 20;

// Fields in file order; the concept-name set is derived, never stored.
struct tqd {
    int32_t count;                             // use count
    int32_t owner;                             // owner tag
    lei *question_lei;                         // the fact engine, one use held
    static_hash_string *query_strings;         // predicate -> query-string template; one use held
    static_hash_string *constraints;           // predicate -> constraint template, or null (files 1, 2)
    int32_t nb_templates;
    dp_tab *templates;                         // fso by number, one use each
    static_hash_string *template_index;        // predicate -> template number; one use held
    stree *concept_tree;                       // concept paths, or null
    hash_string *concept_names;                // "NAME_" of every path with "/", info 1; or null
};

// The conversion trace of one engine: the substituted query string then "\n\n" and the
// Boolean form's display text, and the FSO text of the question's automaton.
struct tqd_trace {
    std::string query_string;
    std::string fsq;
};

// Per worker, never shared. Owner tag first, then use count.
struct tqd_engine {
    int32_t owner;
    int32_t count;
    dt_engine *pool;                           // scratch strings
    struct classifier_engine *classifiers;
    struct lei_result *facts;                  // the fact engine's result
    struct lei_engine *fact_scratch;
    struct lei_context *fact_options;          // created in mode 2
    fso *scratch;                              // made from the first template it receives
    int32_t trace_on;                          // 0: the trace is not written
    tqd_trace *trace;
    const lei *used_lei;                       // borrowed: the fact engine the scratch served, for its release
};

// ---------------------------------------------------------------- life cycle
tqd *init_tqd();   // empty, room for TQD_TEMPLATE_ROOM templates; null when no memory
// Nothing unless owner equals the tag; with 2 uses or more one is dropped; otherwise every
// part is released with that owner and the record freed. Null passes.
void rm_tqd(tqd *data, int32_t owner);
void add_use_tqd(tqd *data);   // a holder (a router) takes one use; null passes

// ---------------------------------------------------------------- assembly
int set_tqd_lei(tqd *data, lei *engine);   // ignores null; takes one use; 1
// The map frozen (a hash_string of predicate -> template text in string infos). 1, or 0
// when no memory (the record keeps what it had).
int set_tqd_question_to_query_mapping(tqd *data, const hash_string *map);
int set_tqd_question_to_constraint_mapping(tqd *data, const hash_string *map);
// The n automata numbered 0 .. n-1 (one use taken of each) and names[k] -> k. 1, or 0 when
// no memory.
int set_tqd_fso_mapping(tqd *data, const char *const *names, fso *const *automata, int32_t n);
// The tree emptied or created, then every path added. 1, or 0 when no memory.
int set_tqd_concept_tree(tqd *data, const char *const *paths, int32_t n_paths);
// A new record from the parts (query_map required, constraint_map may be null, no tree for
// n_paths 0); null when no memory.
tqd *build_tqd_from_components(lei *engine, const hash_string *query_map, const hash_string *constraint_map,
                               const char *const *names, fso *const *automata, int32_t n,
                               const char *const *paths, int32_t n_paths);
// The non-empty lines of the file in order into out; their number (0 when it does not open).
int32_t load_concept_paths(d_strings *out, const char *path);

// ---------------------------------------------------------------- configuration
// Lines KEY ":" VALUE with LEI_QUESTION, QUESTION_TO_QUERY_STRING,
// QUESTION_TO_QUERY_CONSTRAINT, QUESTION_TO_FSO_TEMPLATE (required) and BUILD_CONCEPTS_TREE.
// Null without message when the file does not open or a required key is missing; null after
// "%s: fact engine did not load\n" when LEI_QUESTION names no loadable fact engine. Template
// files are binary automata or FSIF text.
tqd *load_from_config_tqd(const char *config_path);
// The configuration compiled and saved (header, then write_tqd) at out_path: 1, else 0.
int build_from_config_tqd(const char *out_path, const char *config_path);

// ---------------------------------------------------------------- files
// The body after the file header, in version 3; 1, or 0 on a write error or a record
// without fact engine.
int write_tqd(FILE *file, tqd *data);
// Version 1, 2 or 3: null after "Unknown version (%u)\n", a corruption message or the
// parts' own errors; null also for a record without fact engine.
tqd *read_tqd(FILE *file);
// Null after "%s: cannot open file\n" or "%s: incorrect file type (%u)\n", or read_tqd's.
tqd *load_tqd(const char *path);
int save_tqd(const char *path, tqd *data);   // header and body; 1, or 0 when it cannot be written

// ---------------------------------------------------------------- access
tokenizer_o *get_tokenizer_tqd(const tqd *data);   // the fact engine's, borrowed; null without
// The template text of a predicate in the query-string or constraint table (empty and 0 when
// absent); 1 when present.
int get_query_string_template_tqd(std::string *out, const char *predicate, const tqd *data);
int get_constraint_template_tqd(std::string *out, const char *predicate, const tqd *data);
fso *get_template_tqd(const char *predicate, const tqd *data);   // borrowed; null when none

// ---------------------------------------------------------------- engine and trace
tqd_engine *init_tqd_engine();   // null when no memory
void rm_tqd_engine(tqd_engine *engine, int32_t owner);   // owner check, use count; null passes
tqd_trace *init_tqd_trace();
void rm_tqd_trace(tqd_trace *trace);   // frees at once; null passes
void clear_tqd_trace(tqd_trace *trace);
const char *get_query_string_tqd_trace(const tqd_trace *trace);   // borrowed; "" for null
const char *get_fsq_tqd_trace(const tqd_trace *trace);            // borrowed; "" for null
int fsq_string_to_fso_tqd(fso *automaton, const char *text);      // empties the automaton; 0

// ---------------------------------------------------------------- conversion helpers
// The Boolean form of a substituted query-string template into query->norm_bool: "(" A "|"
// B ")" gives one entry of alternatives taken verbatim, "&" moves to the next entry, any
// other run up to "&" gives one entry per token of the fact engine's tokenizer (A-Z only or
// empty: "_" appended, else lower-cased), concept terms also joining the query's concept
// types when both concept flags are set. A text that ends inside a group ends the build. 1.
int build_norm_bool_tqd(qql_query *query, const char *text, const tqd *data, tqd_engine *engine);
// As substitute_args_in_string_lei.
int substitute_predicate_in_query_search_qa_OBSOLETE(d_string *out, const char *text, uint32_t fact,
                                                     const lei_result *result, const lei *engine,
                                                     dt_engine *pool);
