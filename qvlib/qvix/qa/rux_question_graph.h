// rux_question_graph: a question's graph specification expanded into the automaton the
// question-answering search walks over each sentence: three bands, the word id of the
// index's word table, the weight (float bits) and an integer (1 marks an output or concept
// letter). Building reads the word table only: words it does not hold get scratch ids of
// the graph record, which no sentence of the index can match, so a shared index is never
// written while it is searched.
#pragma once

#include <cstdint>

struct fsq_parsed;
struct rux_alph;
struct rux_engine;
struct tis_fs;

constexpr uint32_t RUX_QUESTION_GRAPH_BANDS = 3;
constexpr uint32_t RUX_QUESTION_SCRATCH_ID = 200000000;   // first id of a word the index lacks
constexpr int32_t RUX_QUESTION_FINAL = 5;                 // type of an accepting state
constexpr float RUX_QUESTION_HEAVY_WEIGHT = 10000.0f;     // a word that must be there

// Builds the graph of the record's specification once per question: nothing when already
// expanded; a specification that does not parse leaves the graph empty and not expanded.
// unused is not read. 1.
int expand_tis_fs_rux(tis_fs *graph, void *unused, rux_alph *table, rux_engine *engine);

// The three builders write graph->graph (made when missing, emptied first).
// An "FSO[" text: states in order, transitions on words the table does not hold dropped;
// a text without "FSO[NB_STATES=" leaves the graph empty. 0.
int build_pure_fso_tis_fs_rux(tis_fs *graph, rux_alph *table, void *unused, const char *text, rux_engine *engine);
// The alternatives of an exact form as a tree from state 0, with the substitutions of
// its rules, minimised and pruned. 1.
int build_exact_graph_tis_fs_rux(tis_fs *graph, rux_alph *table, const fsq_parsed *parsed, rux_engine *engine);
// A scrambled form: groups in order, non-concept groups optional, gaps before the last
// concept group. 1, or 0 after an inconsistent group, a group of unknown words or no
// concept at all (reported to the error log; the graph is built all the same).
int build_scrambled_graph_tis_fs_rux(tis_fs *graph, rux_alph *table, const fsq_parsed *parsed, rux_engine *engine);

// The word of a band-0 letter of a graph built over table: the table's word, a scratch
// word of the record, or null.
const char *get_word_rux_question_graph(const tis_fs *graph, const rux_alph *table, uint32_t id);
