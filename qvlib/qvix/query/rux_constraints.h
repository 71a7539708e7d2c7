// rux_constraints: the per-document filters of a request besides its terms: fields, date
// range, NORMBOOL groups, NBTERM exclusions, a TYPE group's local Boolean terms, a maximum
// distance from a location, an integer-field constraint tree and the authentication
// constraint. The search query owns one set; every term iterator keeps its own copy and
// asks apply_rux_constraints for each document it reaches.
#pragma once

#include <cstdint>

#include "qvix/query/rux_int_constraint.h"

struct d_string;
struct dl_tab;
struct dl2_tab;
struct dp_tab;
struct hash_long;
struct rux;
struct rux_alph;
struct rux_engine;
struct rux_router;
struct dt_ntree;
struct dt_ntree_node;

struct rux_constraints_stat {
    uint32_t rejected;   // documents refused by a test other than the date test
};

// Filled by the result authorisation; read here.
struct rux_auth_constraint {
    int32_t count;          // further holders
    int32_t asked;          // set once per worker when the server has a result authenticator
    hash_long *server_slots;   // server id -> slot, room 1000
    dl_tab *server_ids;
    uint32_t nb_slots;
    dp_tab *requests;       // d_string * per slot
    dl_tab *request_lengths;
    dl_tab *doc_counts;
    dl2_tab *docs;          // documents asked for, per slot
    d_string *decisions;    // one byte per virtual document, 1 = allowed; room 100000 once the first is set, else null
    int32_t valid;          // decisions valid
    int32_t user_given;     // the request carries a user access value (SESSION_KEY)
};

struct rux_constraints {
    uint32_t nb_fields;
    dl_tab *fields;              // standard field ids of which a document must have one; none: any
    uint32_t nb_local_bool;
    dl_tab *local_bool;          // BTERM term ids of a TYPE group
    uint32_t from_date;          // FROMDATE, 0 after clearing
    uint32_t to_date;            // TODATE, 100000000 after clearing
    uint32_t nb_normbool;
    dl_tab *normbool_terms;      // sorted by term id
    dl_tab *normbool_groups;     // group number of each entry
    uint32_t nb_normbool_groups;
    uint32_t nb_nbterms;
    dl_tab *nbterms;             // sorted
    rux_constraints_stat *stat;
    float loc_x, loc_y, loc_z;
    int32_t has_loc_x, has_loc_y, has_loc_z;
    float max_dist2;             // maximum distance squared
    int32_t has_max_dist;
    int32_t plane_distance;      // 0 great-circle, non-zero plane
    float last_dist2;            // squared distance of the last document tested, 0 when none
    rux_int_constraint *int_constraint;   // or null; from the worker's pool
    rux_auth_constraint *auth;   // shared by reference between a set and its copies
};

// Life cycle.
rux_constraints *init_rux_constraints();          // empty; dates 0..100000000; null when no memory
// The same without an authentication record of its own (auth null): a query term's, which
// shares the request's through copy_rux_constraints.
rux_constraints *init_term_rux_constraints();
// A term's constraints back to what init_term_rux_constraints gives, tables kept: lists
// emptied, dates cleared, the integer tree given back and the shared authentication record
// let go (its use count lowered), never cleared: it is the request's.
void clear_term_rux_constraints(rux_constraints *set);
void rm_rux_constraints(rux_constraints *set, int32_t owner);   // null passes
void clear_rux_constraints(rux_constraints *set);
// Copies lists, dates, counts, statistics, location and flags; clones the integer tree from
// the same pool; shares the source's authentication constraint. 1, or 0 when memory ran out.
int copy_rux_constraints(rux_constraints *target, const rux_constraints *source);

// Fields (a field id of 100000000 is stored like any other).
int add_field_constraint_rux_constraints(rux_constraints *set, uint32_t field);
int set_field_constraint_rux_constraints(rux_constraints *set, uint32_t field);

// NORMBOOL value read up to its first blank: "," joins terms of one group, "|" starts the
// next; groups continue after those already held. A term the word table lacks is left out
// but its group still counts, so no document passes it. Entries end sorted. 1, or 0 when
// memory ran out.
int add_bool_constraint_rux_constraints(rux_constraints *set, const char *text, rux_alph *alph, rux_engine *engine);
// The request tree's NORMBOOL chain: each node (and its descendants) carrying BOOL_TERM and
// BOOL_TERM_AND adds the term (100000000 when unknown) to group BOOL_TERM_AND. 1, or 0.
int set_normbool_dt_ntree_node_rux_constraints(rux_constraints *set, dt_ntree_node *node, dt_ntree *tree,
                                               rux_router *router, rux_engine *engine);
// Each node (and descendant) carrying a known BTERM adds it to the local Boolean terms.
int set_local_bool_dt_ntree_node_rux_constraints(rux_constraints *set, dt_ntree_node *node, dt_ntree *tree,
                                                 rux_router *router, rux_engine *engine);
// A known term joins the NBTERM terms (kept sorted); an unknown one is left out. 1, or 0.
int add_nbterm_rux_constraints(rux_constraints *set, const char *term, rux_router *router, rux_engine *engine);
void sort_normbool_rux_constraints(rux_constraints *set);   // by term id, groups follow their terms
void sort_nbterms_rux_constraints(rux_constraints *set);

// Location and maximum distance (stored squared) of MAX_DIST_FROM_LOC.
void set_location_rux_constraints(rux_constraints *set, float x, float y);
void set_max_distance_rux_constraints(rux_constraints *set, float distance);

// 1 when the document passes, 0 when it fails. direction 0 forward, 1 backward.
// *past_range becomes 1 when no later document (in that direction) before the index's
// date-sorted boundary can pass the date range. A distance test without coordinates or
// location raises an error (code 0) and fails the document.
int apply_rux_constraints(int32_t *past_range, int32_t direction, rux_constraints *set,
                          uint32_t doc, int32_t accept_all, const rux *index, rux_engine *engine);
// 1 when the virtual document's integer fields satisfy the tree (null passes).
int apply_rux_int_constraints(const rux_int_constraint *constraint, uint32_t vdoc, const rux *index);

// Statistics.
rux_constraints_stat *init_rux_constraints_stat();   // null when no memory
void rm_rux_constraints_stat(rux_constraints_stat *stat, int32_t owner);
void clear_rux_constraints_stat(rux_constraints_stat *stat);
void copy_rux_constraints_stat(rux_constraints_stat *target, const rux_constraints_stat *source);

// Authentication. Every holder but the last lowers the use count through free_.
rux_auth_constraint *init_rux_auth_constraint();   // no decisions; null when no memory
// Empties every table and frees the request buffers; decisions become not valid. The
// asked flag stays: it belongs to the worker, not to one request.
void clear_rux_auth_constraint(rux_auth_constraint *auth);
void free_rux_auth_constraint(rux_auth_constraint *auth);   // null passes
// Whether the request carries a user access value (user non-null and non-empty). Without
// one, a document with an access value never passes: a request that cannot be authorised
// sees only unrestricted documents. Kept across clear_rux_auth_constraint (the authorisation
// passes clear decisions, not the request); clear_rux_constraints forgets it.
void set_user_rux_auth_constraint(rux_auth_constraint *auth, const char *user);
// Records one decision (1 allowed, 0 denied) for vdoc; 1, or 0 when no memory.
int set_decision_rux_auth_constraint(rux_auth_constraint *auth, uint32_t vdoc, int allowed);
// 1 only when decisions are valid and vdoc's decision allows it. Without valid decisions
// nothing is admitted: a document with an access value is never shown unchecked.
int authenticate_rux_auth_constraint(const rux_auth_constraint *auth, uint32_t vdoc);
// 1 when vdoc of index may be shown: it has no access string, or the constraints' decisions
// allow it.
int general_authenticate_rux(rux_constraints *constraints, uint32_t vdoc, const rux *index);
