// j_mixed_path: Japanese segmentation that solves only the ambiguous regions of a chunk's
// lattice by a local cheapest path. A region covered by one segment is taken as it is, a
// region covered exactly by its longest word is taken as that word unless the word is a
// katakana run or a short unlisted hiragana word, and katakana runs chosen by a local path are
// split again into dictionary words when the split is clean. The tables live in a reusable
// loc_seg_jmdic_engine, one per thread; the dictionary is only read, so threads may share it.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fso;
struct j_mdic;
struct shortest_path_scratch;
struct u_classifier_engine;

// Per-thread scratch. Its tables start small and grow to the largest chunk seen, so once
// grown a call allocates nothing of its own. Each call overwrites the tables; results are
// the caller's.
struct loc_seg_jmdic_engine {
    int32_t count;              // use count
    int32_t owner;              // owner thread
    fso *graph;                 // position graph (one band, integer labels), cleared per region; or null
    dl_tab *edges;              // edges of the chunk (four int32 each, j_lattice.h)
    dl_tab *local_edges;        // edges of one ambiguous region, rebased to its start
    dl_tab *local_path;         // states of the region's cheapest path
    d_string *flags;            // per edge of the chunk, its flag byte
    d_string *local_flags;      // per edge of the region
    dl_tab *continuations;      // per position, the edges covering it without starting there
    dl_tab *starts;             // per position, the edges starting there
    dl_tab *local_infos;        // infos of the region's path segments
    dl_tab *furthest;           // per position, the largest end + 1 of the edges starting there
    u_classifier_engine *lookups;     // scratch of the frequency look-ups
    dl_tab *word_lengths;             // the lattice builders' dictionary walks
    dl_tab *word_infos;
    shortest_path_scratch *search;    // the cheapest-path searches' arrays
    void *cursor;                     // a transition iterator of graph, made at its first search:
                                      // a caller may take graph away only before that
    dl_tab *katakana_ends;            // a katakana run's split, relative to the run
    dl_tab *katakana_infos;
    loc_seg_jmdic_engine *katakana;   // tables of the katakana segmenter (its graph is this one's)
};

// A new engine with an empty graph and small tables; null without memory (the allocator has
// raised it).
loc_seg_jmdic_engine *init_loc_seg_jmdic_engine();
// Release: nothing unless thread is the owner; with 2 uses or more the count drops;
// otherwise every table, the graph and the record are freed. Null passes.
void rm_loc_seg_jmdic_engine(loc_seg_jmdic_engine *engine, int32_t thread);

// Results of both segmenters: ends[i] the exclusive end of segment i (characters from the
// text's start) and infos[i] its info (a dictionary state type or a CJK_SEG_ class), from
// index 0. The number of segments; 0 for an empty text, a null argument or when memory ran
// out. When the engine has no graph a temporary one serves the call.

// text[0 .. length - 1] (UCS-2): the lattice of matches_in_buff_j_mdic_fso cut into
// regions; a chunk that is one katakana run without words is one CJK_SEG_KATAKANA segment.
uint32_t segment_mixed_path_j_mdic(dl_tab *ends, dl_tab *infos, const uint16_t *text, uint32_t length,
                                   const j_mdic *d, loc_seg_jmdic_engine *engine);
// A katakana run text[0 .. length - 1] over the lattice of matches_in_katakana_buff_j_mdic_fso:
// a region covered by its longest word is that word; when a local path has a segment other
// than the first shorter than two characters, the whole run is one CJK_SEG_KATAKANA segment.
uint32_t segment_katakana_mixed_path_j_mdic(dl_tab *ends, dl_tab *infos, const uint16_t *text, uint32_t length,
                                            const j_mdic *d, loc_seg_jmdic_engine *engine);
