// chinese_utf8_lattice: the word lattice of one sentence for the UTF-8 Chinese dictionary
// tokenizer, its cheapest path, the split of a long word into dictionary parts and the parse
// of decomposition info strings. Nodes are character positions 0..g and every edge goes
// forward, so the cheapest path is found in one pass over the edges in node order, with the
// path a distance-ordered search would settle on (ties to the node settled first). The
// record is per-tokenization scratch: one per token, reused, never shared between threads.
#pragma once

#include <cstdint>
#include <vector>

#include "qvstd/qv_defs.h"

struct chinese_utf8_dictionary;
struct d_string;
struct dl_tab;

constexpr int32_t CHINESE_UTF8_NO_INFO = static_cast<int32_t>(QV_NONE);   // an edge without dictionary info
constexpr int32_t CHINESE_UTF8_COST_WORD = 1;        // a dictionary match
constexpr int32_t CHINESE_UTF8_COST_UNLISTED = 1000; // one character that no single-character match covers
constexpr int32_t CHINESE_UTF8_COST_ASCII = 1;       // a run of uncovered ASCII characters
constexpr int64_t CHINESE_UTF8_UNREACHED = INT64_MAX;   // distance of a node no path reaches

struct chinese_utf8_lattice {
    uint32_t nb_chars;                     // g: characters of the sentence; nodes 0..g
    // Edges by source node: those of node k are first_edge[k] .. first_edge[k + 1] - 1, in
    // the order the search honours for ties. first_edge has g + 2 entries.
    std::vector<int32_t> first_edge;
    std::vector<int32_t> sources;          // node an edge leaves
    std::vector<int32_t> targets;          // node an edge reaches
    std::vector<int64_t> costs;            // its cost
    std::vector<int32_t> infos;            // its info number, CHINESE_UTF8_NO_INFO for none
    // The cheapest path, in text order: segments start..end (inclusive) with their info.
    std::vector<int32_t> path_starts, path_ends, path_infos;
    // Pieces of the last split, in reverse text order.
    std::vector<int32_t> piece_starts, piece_ends, piece_infos;
    // Scratch of the build and the searches.
    d_string *english_text;                // an ASCII stretch handed to the English tokenizer
    d_string *utf8;                        // the sentence in UTF-8
    dl_tab *byte_to_char;                  // character of each UTF-8 byte
    dl_tab *match_positions;               // (first byte, last byte) per match
    dl_tab *match_values;                  // final type per match
    std::vector<int32_t> match_chars;      // (first char, last char, info) per kept match
    std::vector<int32_t> match_count;      // per node, then running starts: the bucket sort
    std::vector<int32_t> match_order;      // kept matches by first character, stable
    std::vector<uint8_t> covered;          // per character: inside a kept match
    std::vector<int64_t> distance;         // per node
    std::vector<int32_t> previous_edge;    // per node: edge it was reached by, -1 none
    std::vector<int32_t> local_first, local_sources, local_targets;   // edges of the word being split
    std::vector<int64_t> local_costs;
    std::vector<int32_t> local_infos;
};

// A new empty lattice; null when memory ran out.
chinese_utf8_lattice *init_chinese_utf8_lattice();
void free_chinese_utf8_lattice(chinese_utf8_lattice *lattice);   // null passes

// The lattice of sentence (g characters, 0 units excluded) over the dictionary's matches:
// for each node k, one edge per kept match starting at k (cost 1, its info), plus an edge to
// k + 1 without info at cost 1000 unless one of those matches is a single character; an
// uncovered ASCII character instead starts one edge (cost 1) over the whole run of uncovered
// ASCII characters. Matches that do not begin on a character's first byte or end on its last
// byte are dropped. 1, or 0 when memory ran out.
int build_chinese_utf8_lattice(chinese_utf8_lattice *lattice, const chinese_utf8_dictionary *dictionary,
                               const uint16_t *sentence, uint32_t g);

// Cheapest path from node 0 over an ordered acyclic graph of nb_nodes nodes, whose edges
// (first_edge: nb_nodes + 1 entries, as in the record) all go forward and cost more than 0. Ties are broken as a
// search that settles nodes by distance, lower node first, and replaces a distance only by a
// strictly smaller one: among equal predecessors the one settled first is kept. distance and
// previous_edge receive nb_nodes entries (CHINESE_UTF8_UNREACHED and -1 where no path goes).
// Time linear in nodes and edges.
void cheapest_path_ordered_graph(uint32_t nb_nodes, const int32_t *first_edge, const int32_t *targets,
                                 const int64_t *costs, int64_t *distance, int32_t *previous_edge);

// The cheapest path of the built lattice into path_starts/ends/infos, in text order: the
// number of segments (0 for an empty sentence, or when memory ran out).
uint32_t cheapest_path_chinese_utf8_lattice(chinese_utf8_lattice *lattice);

// The cheapest split of characters first..last of the lattice's sentence: over the edges
// leaving nodes first..last that stay inside the word, an edge over one character costing
// twice its lattice cost and a longer one its lattice cost times its length less one.
// Walking back from the word's end, each edge of two characters or more with an info becomes
// a piece; the first other edge ends the walk and the rest of the word becomes a last piece
// without info (CHINESE_UTF8_NO_INFO). Pieces go into piece_starts/ends/infos (sentence
// positions) in reverse text order; their number (0 when first > last or memory ran out).
uint32_t break_compound_chinese_utf8_dictionary(chinese_utf8_lattice *lattice, uint32_t first, uint32_t last);

// Decomposition info strings "n1/.../nk|info1/.../infok" (see chinese_utf8_dictionary.h).
// Messages of the malformed ones.
extern const char CHINESE_UTF8_MISS_SEPARATOR[];   // "wrong format, miss / or |"
extern const char CHINESE_UTF8_MISS_BAR[];         // "wrong format, miss ,"
extern const char CHINESE_UTF8_NB_NOT_MATCH[];     // "nb not match"
// Parses info: lengths into lengths, the part infos (as offset, length pairs into info) into
// parts. Null when well formed, else the message of the fault. A length above 1,000,000
// reads as a missing separator.
const char *parse_decomposition_chinese_utf8(const char *info, std::vector<uint32_t> &lengths,
                                             std::vector<uint32_t> &parts);
