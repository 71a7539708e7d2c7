// tis_router: the question router the query server turns questions into search queries
// with. It bundles either the question analyser with its synonym dictionary, or the
// question-to-query mapping data; once loaded it is read-only and shared by every worker.
// Each worker owns a tis_engine: everything a conversion writes lives there, so workers
// never lock. The conversion itself (level_1_to_0_tis_router) sits beside this module.
#pragma once

#include <cstdint>
#include <string>

struct qsy;
struct qsy_engine;
struct qsy_result;
struct syndic;
struct tqd;
struct tqd_engine;
struct tcx_engine;
struct tis_action;
struct tis_action_set;
struct lei;
struct qql_query;

struct tis_router {
    int32_t use_count;   // raised by holders beyond the first; 0 after init
    int32_t owner;       // owner tag
    qsy *analyser;       // one use held, or null until a "qsy:" line loads one
    int32_t debug;       // -debug: graphs go into the reply's debug text
    tqd *mapping;        // one use held, or null; when set every question goes through it
};

struct tis_engine {
    int32_t use_count;
    int32_t owner;
    tcx_engine *passage;          // one use held
    qsy_result *analysis;         // one use held: the keyword and synonym results of the last question
    qsy_engine *analyser;         // one use held: its synonym engine serves the router's synonym work
    tis_action_set *actions;      // the matched dictionary entry's actions
    tis_action *scratch_action;   // used while actions are parsed
    tqd_engine *mapping;          // one use held
};

// An empty router: no analyser, no mapping data, debug 0, use count 0; null when no memory.
tis_router *init_tis_router();
// A router built from a configuration file, one directive a line (line ends dropped):
//   "qsy:" DIR ":" NAME  loads the analyser (no second ":" loads nothing);
//   "syndic:" PATH       loads the analyser's synonym dictionary, once an analyser is held;
// anything else is ignored; a later line replaces what an earlier one set. Null after
// "%s: cannot open file\n" when the file cannot be read. A resource that fails to load is
// not stored: the router goes on without it.
tis_router *load_config_tis_router(const char *path);
// Nothing unless owner is the router's; below 2 uses releases analyser and mapping data
// with that owner and frees the router, else lowers the count. Null passes.
void rm_tis_router(tis_router *router, int32_t owner);
// Loads mapping data into the router, replacing what it held: a compiled file, or a
// configuration (a name ending in ".conf") compiled on loading. The data, or null when it
// did not load (the router then holds none).
tqd *set_tqd_tis_router(tis_router *router, const char *path);
// The fact engine of the router's mapping data; null when the router holds none.
lei *get_tqd_question_lei_tis_router(const tis_router *router);

// 1 when the router's mapping data names the concept type ("NAME_") in its concept paths.
int is_known_concept_tis_router(const tis_router *router, const char *name);

// Process-wide, written once while the command line is read, before any worker starts.
void set_allow_inexact_matches_tis_router(int32_t allow);
int32_t get_allow_inexact_matches_tis_router();

// A worker's engine: passage, analysis and mapping engines, analysis result, an empty action
// set and a scratch action; null when a part cannot be made.
tis_engine *init_tis_engine();
// Nothing unless owner is the engine's; at the last use releases every part, else lowers
// the count. Null passes.
void rm_tis_engine(tis_engine *engine, int32_t owner);

// Concept terms carry a trailing "_": a word of "A" to "Z" only (the empty word too) gets
// one appended ("CITY" -> "CITY_"), any other word is written unchanged. 1.
int mark_concept_tis_router(std::string *out, const std::string &word);

// The conversion of one question (level 3) into the query the server evaluates: type 2
// when a query was made, 4 when none was found. Defined with the conversion.
int level_1_to_0_tis_router(qql_query *query, const tis_router *router, tis_engine *engine);
