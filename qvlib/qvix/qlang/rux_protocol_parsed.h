// rux_protocol_parsed: the parsed request of the default query protocol. The request
// grammar's actions (rux_request_syntax.h binds them) store the simple commands as flags and
// fields and build a request tree for FSEARCH, BSEARCH and QASEARCH. One record per worker,
// cleared before every parse and read by the query record until the next one; never shared.
#pragma once

#include <cstdint>

#include "qvltk/ty_lri.h"

struct d_string;
struct d_strings;
struct dl_tab;
struct dt_ntree;
struct dt_ntree_node;
struct rux_engine;

constexpr int32_t RUX_PROTOCOL_NOT_GIVEN = 100000000;   // CSEARCH limits left unset
constexpr uint32_t RUX_PROTOCOL_TEXT_ROOM = 100;        // first room of every text and list

struct rux_protocol_parsed_obj {
    d_string *request;             // the whole line, copied after a successful parse
    dt_ntree *tree;                // request tree under "Top"
    d_string *url;                 // GETDOC: the document address
    int32_t get_doc;               // 1 for GETDOC
    d_string *isearch_terms;       // ISEARCH: the TERMS text
    int32_t isearch;               // 1 for ISEARCH
    int32_t csearch;               // 1 for CSEARCH
    int32_t max_entities;          // CSEARCH MAX_ENTITIES, or RUX_PROTOCOL_NOT_GIVEN
    int32_t max_concepts;          // CSEARCH MAX_CONCEPTS, or RUX_PROTOCOL_NOT_GIVEN
    int32_t csearch_query_kind;    // 0 BQUERY, 1 SQUERY
    d_string *csearch_query;       // text of the last BQUERY or SQUERY
    d_strings *concept_set;        // CONCEPT_SET names in request order
    int32_t reldoc;                // 1 for RELDOC
    int32_t reldoc_nb_entries;     // BOOL_FIELD entries
    d_strings *reldoc_fields;      // first part of each entry
    d_strings *reldoc_query_fields;   // fourth part of each entry
    d_strings *reldoc_operators;   // third part of each entry
    dl_tab *reldoc_limits;         // second part of each entry, as a number
    d_string *reldoc_index_prefix; // INDEX_PREFIX
    d_string *reldoc_query;        // QUERY
    d_string *reldoc_query_field;  // QUERY_FIELD
    d_string *reldoc_constraints;  // BLNCONSTR
    d_strings *ignore_fields;      // TERMS_TO_IGNORE names, request order
    d_strings *ignore_values;      // TERMS_TO_IGNORE values, same order
    int32_t reldoc_from;           // RELDOC FROM, TO, FROMDATE, TODATE as numbers
    int32_t reldoc_to;
    int32_t reldoc_from_date;
    int32_t reldoc_to_date;
    int32_t more;                  // 1 when the line began with "MORE "
    int32_t ping;                  // 1 for PING
    d_string *scratch_name;        // the actions' scratch, never read between parses
    d_string *scratch_value;
    rux_engine *engine;            // whose request bounds the list values count against; borrowed, may be null
};

// Life cycle. init_ gives a record holding an empty tree with "Top", or null without memory.
rux_protocol_parsed_obj *init_rux_protocol_parsed_obj();
// Before every parse: new tree with "Top", flags, counts and numbers back to their start
// values, every text and list emptied except the request text.
void clear_rux_protocol_parsed_obj(rux_protocol_parsed_obj *parsed);
void rm_rux_protocol_parsed_obj(rux_protocol_parsed_obj *parsed, int32_t owner);   // null passes
// After a request, once nothing reads the record until the next parse: a request tree whose
// nodes and attribute texts took more than RUX_PROTOCOL_KEEP bytes is replaced by a new
// empty one, and texts
// past RUX_PROTOCOL_KEEP go back to their first room, so one long request does not stay in
// the worker. 1 when anything was given back.
constexpr uint32_t RUX_PROTOCOL_KEEP = 65536;
int give_back_rux_protocol_parsed_obj(rux_protocol_parsed_obj *parsed);

// The grammar's actions, by the name its rules give them.
struct rux_protocol_action {
    const char *name;      // as written between braces in the rules text
    ty_action function;
};
// The whole table (borrowed, static), *count entries.
const rux_protocol_action *get_actions_rux_protocol_parsed_obj(uint32_t *count);

// An action no rule names: an "option" node whose INDEX_PREFIX is the second value's text.
void *set_bsearch_index_prefix_opt_rux_fsearch_protocol_parsed_obj(void *user, void **values);
