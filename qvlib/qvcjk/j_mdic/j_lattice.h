// j_lattice: Japanese segmentation by the cheapest path over a lattice of candidate segments
// (dictionary words, runs of one character class, single unlisted characters): the edge
// table and its builders, the cost model that turns it into a position graph, the path's
// segment infos and the plain segmenter. The Chinese lattice reuses the edge table. Nothing
// here keeps state between calls; the dictionary is only read, so threads may share it.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fso;
struct j_mdic;
struct u_classifier_engine;

// Edge table: four int32 per edge, edge i at 4i .. 4i + 3: start (first character), end
// (last character, inclusive), length in characters, info (a dictionary state type, or one
// of the CJK_SEG_ class numbers of cjk_segment_codes.h). Edge flags: one byte per edge, 1 for a
// dictionary word of a dictionary with a frequency classifier (its cost comes from there).
constexpr uint32_t J_EDGE_WIDTH = 4;
constexpr uint32_t J_EDGES_PER_CHAR = 2;           // initial edge room per text character; tables grow past it
constexpr uint32_t J_KATAKANA_CLEARED_EDGES = 100; // entries the katakana lattice zeroes first

// Costs of the position graph.
constexpr uint32_t J_COST_UNLISTED = 20000;   // no frequency: any unflagged edge, or a word at position 0
constexpr uint32_t J_COST_WORD = 10000;       // a flagged word absent from the frequency list
constexpr uint32_t J_COST_RUN_PENALTY = 10000;   // added to a katakana run or unknown edge
constexpr int32_t J_GRAPH_FINAL = 5;          // type of the last position's state

// Stores edge index of the table; 1, or 0 when the table could not grow (nothing stored).
int add_to_edges(dl_tab *edges, int32_t start, int32_t end, int32_t length, int32_t info, uint32_t index);

// A caller's scratch for the dictionary walks of a lattice builder, kept from call to call so
// that a grown table is reused; both borrowed, both needed (else the builder makes its own).
struct j_lattice_words {
    dl_tab *lengths;
    dl_tab *infos;
};

// Lattice builders over text[0 .. length - 1] (UCS-2). Edges from index 0, in start order;
// flags (may be null) get one byte per edge. The number of edges; 0 for an empty text, a
// dictionary without automaton, or when memory ran out.
// The current lattice: a run of characters below 256 is one ASCII edge; from every other
// position the dictionary words beginning there, an unknown single character when no word
// of one character is listed there (before the position's other edges), and the class run
// opened there (katakana, full-width Latin, numeral, hiragana after U+FF08) unless the
// longest word there is longer, or as long and a dictionary word.
uint32_t matches_in_buff_j_mdic_fso(dl_tab *edges, const uint16_t *text, uint32_t length, const j_mdic *d,
                                    d_string *flags);
uint32_t matches_in_buff_j_mdic_fso(dl_tab *edges, const uint16_t *text, uint32_t length, const j_mdic *d,
                                    d_string *flags, const j_lattice_words *words);
// Katakana runs: every word from every position, an unknown character where none begins.
// Zeroes the first 100 edge entries first.
uint32_t matches_in_katakana_buff_j_mdic_fso(dl_tab *edges, const uint16_t *text, uint32_t length,
                                             const j_mdic *d, d_string *flags);
uint32_t matches_in_katakana_buff_j_mdic_fso(dl_tab *edges, const uint16_t *text, uint32_t length,
                                             const j_mdic *d, d_string *flags, const j_lattice_words *words);
// The older lattice: ASCII runs stop at digits, which open numeral runs (also continued by
// ",", "-", ".", "/"); hiragana opens no run; a katakana position with a word gets no run
// edge; the other class edges are always added.
uint32_t matches_in_buff_j_mdic_fso_2(dl_tab *edges, const uint16_t *text, uint32_t length, const j_mdic *d,
                                      d_string *flags);

// The position graph of nb_edges edges over a text of length characters: states 0 .. length,
// one transition per edge from its start to end + 1 labelled by its cost, the last state of
// type J_GRAPH_FINAL. Into graph (cleared first) when given, else into a new one-band
// integer automaton the caller releases with rm_fsobject. Edges outside the text are left
// out. flags may be null (every edge unflagged). The graph, or null when memory ran out.
// The frequency look-ups use lookups when given (a caller's engine kept between calls),
// else an engine made for the call.
fso *edges_to_graph_j_mdic(uint32_t nb_edges, const dl_tab *edges, uint32_t length, fso *graph,
                           const d_string *flags, const uint16_t *text, const j_mdic *d);
fso *edges_to_graph_j_mdic(uint32_t nb_edges, const dl_tab *edges, uint32_t length, fso *graph,
                           const d_string *flags, const uint16_t *text, const j_mdic *d,
                           u_classifier_engine *lookups);

// For each of the nb_path path states in order, into infos from index 0: the info of the
// first edge (table order) from the previous path state (first_start for the first) to it,
// or QV_NONE when no edge makes that step. The number written (nb_path), 0 without memory.
uint32_t get_j_mdic_information(dl_tab *infos, const dl_tab *path, uint32_t nb_path, const dl_tab *edges,
                                uint32_t nb_edges, int32_t first_start);

// Segments text[0 .. length - 1]: the exclusive end of each segment into ends and its info
// into infos, from index 0. The graph is built in graph when given (it survives the call).
// The number of segments; 0 for an empty text or when memory ran out.
uint32_t segment_buff_j_mdic(dl_tab *ends, dl_tab *infos, const uint16_t *text, uint32_t length, const j_mdic *d,
                             fso *graph);
