// c_lattice: Chinese segmentation by the cheapest path through a lattice of every
// dictionary word, ASCII run and unlisted character of a text (the spcmdic tokenizer kind
// segments this way). The mixed path keeps unambiguous stretches as they are and builds a
// lattice only over ambiguous spans, with the per-thread scratch of a loc_seg_cmdic_engine.
// The dictionary is only read; the greedy segmenter is c_mdic_lookup's c_segment_ustring.
#pragma once

#include <cstdint>

struct c_mdic;
struct d_string;
struct dl_tab;
struct fso;
struct u_classifier_engine;

// Edge table: four int32 per edge, edge i at 4i .. 4i + 3.
constexpr uint32_t C_EDGE_START = 0;    // first character
constexpr uint32_t C_EDGE_END = 1;      // last character (inclusive)
constexpr uint32_t C_EDGE_LENGTH = 2;   // characters
constexpr uint32_t C_EDGE_VALUE = 3;    // entry value, CJK_SEG_ASCII or CJK_SEG_UNKNOWN
constexpr uint32_t C_EDGE_INTS = 4;

// Edge flags: one byte per edge.
constexpr char C_EDGE_BY_LENGTH = 0;      // cost from the length
constexpr char C_EDGE_BY_FREQUENCY = 1;   // cost from the dictionary's frequencies

// Per-thread scratch of the mixed path. Its tables start small and grow to the largest text
// seen (the dictionary walk's first-step index is the dictionary's own). A call on a text no
// larger than one already segmented allocates nothing but what the cheapest-path search
// takes for itself.
struct loc_seg_cmdic_engine {
    int32_t count;          // use count
    int32_t owner;          // owner tag
    fso *graph;             // lattice automaton (one band, integer labels), cleared per span; or null
    dl_tab *edges;          // edges of the text
    dl_tab *span_edges;     // edges of one ambiguous span, rebased to its start
    dl_tab *path;           // boundaries of the cheapest path of a span
    d_string *flags;        // per edge of the text, its C_EDGE_BY_ flag
    d_string *span_flags;   // per edge of the span
    dl_tab *cover;          // per position, the edges covering it without starting there
    dl_tab *start;          // per position, the edges starting there
    dl_tab *span_values;    // the values of the segments of one span
    dl_tab *reach;          // per position, the greatest end + 1 of the edges starting there
    u_classifier_engine *lookups;  // scratch of the frequency list's look-ups
};

// ---------------------------------------------------------------- engine
// A new engine, every table small; null without memory (the allocator has raised it).
loc_seg_cmdic_engine *init_loc_seg_cmdic_engine();
// Release: nothing unless owner matches; with 2 uses or more the count drops; otherwise
// every table, the lattice automaton and the record are freed. Null passes.
void rm_loc_seg_cmdic_engine(loc_seg_cmdic_engine *engine, int32_t owner);

// ---------------------------------------------------------------- lattice
// Texts are NUL-terminated UCS-2; positions count characters from 0.
// The edges of text into edges from index 0 (grown as needed), in generation order; when
// flags is given, one flag byte per edge from index 0 (C_EDGE_BY_FREQUENCY for a dictionary
// word when dic has a frequency list). The number of edges; 0 for an empty text, a null
// argument, or when a table could not grow (the allocator has raised it).
uint32_t matches_in_buff_c_mdic_fso(dl_tab *edges, const uint16_t *text, const c_mdic *dic, d_string *flags);
// The weighted lattice of the first k edges over states 0 .. n: one transition per edge
// from its start to its end + 1, labelled with its cost / 100; state n final (type 5).
// flags may be null (every edge scored by length); text is the text the edge positions
// refer to (read for frequency look-ups). graph is cleared and refilled, or, when null, a
// new one-band automaton with integer labels is made (the caller releases it with
// rm_fsobject). Edges reaching past n are left out. The lattice, or null when none could be made.
fso *edges_to_graph_c_mdic(uint32_t k, const dl_tab *edges, uint32_t n, fso *graph, const d_string *flags,
                           const uint16_t *text, const c_mdic *dic);

// ---------------------------------------------------------------- segmentation
// Results: boundaries[i] the end + 1 of segment i, values[i] its value, from index 0; the
// number of segments. 0 for an empty text, a null argument, a lattice without a path, or
// when memory ran out.
// The whole text's lattice, in graph (cleared) or in a temporary automaton when graph is
// null.
uint32_t segment_buff_c_mdic(dl_tab *boundaries, dl_tab *values, const uint16_t *text, const c_mdic *dic,
                             fso *graph);
// The mixed path through engine's tables: unambiguous spans as they are, a span covered by
// one word from its start as that word, the other spans by their own lattice.
uint32_t segment_mixed_path_c_mdic(dl_tab *boundaries, dl_tab *values, const uint16_t *text, const c_mdic *dic,
                                   loc_seg_cmdic_engine *engine);

// ---------------------------------------------------------------- segment values
// For each of the n path segments (the previous boundary, or 0, to boundaries[i]) the value
// of the first of the edge_count edges, in table order, that starts at that boundary and
// ends just before the next; 0 when no edge does. Into values from index 0.
void get_c_mdic_information(dl_tab *values, const dl_tab *boundaries, const dl_tab *edges, uint32_t edge_count,
                            uint32_t n);
// The same for segments 0 .. last (nothing when last is negative), the first starting at
// first_start rather than 0.
void get_c_mdic_information_2(dl_tab *values, const dl_tab *boundaries, const dl_tab *edges, uint32_t edge_count,
                              int32_t last, int32_t first_start);
