// Analyses of a Korean token with a k_mdic: every cut of the token into dictionary words
// whose labels spell a path of the pattern automaton from state 0 to a final state, kept
// when it has the fewest segments (and, when asked, the highest frequency score); the
// unambiguous decomposition over all kept analyses and the lemmatisation of verb and
// adjective forms. Candidate cuts are found over a lattice of (offset, pattern state) nodes,
// so a long ambiguous run costs its number of nodes and edges, not its number of paths.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_ustring;
struct dl_tab;
struct fso;
struct k_mdic;

// At most this many analyses of one token are written; past it the warning "More than 1024
// analyses of one token: only the first 1024 are kept" goes to the library's error hook (an
// ambiguous run of n syllables can hold exponentially many shortest analyses). The kept ones
// are the first found in the order of the pattern's transitions and of increasing word
// length, then written in the order below.
constexpr uint32_t K_MDIC_MAX_ANALYSES = 1024;

// 1 for U+0020 to U+00FF and U+3001 to U+303E, else 0.
int is_separator_kr(uint16_t unit);

// The prefixes of the zero-terminated text that the word automaton accepts: their lengths
// in code units, increasing, stored into lengths from index 0; their number (0 for an empty
// text or a null automaton).
uint32_t prefixes_unicode_fso(dl_tab *lengths, const uint16_t *text, fso *dic);

// The kept analyses of the zero-terminated token, written into the outputs from their first
// entry on, per analysis with segments 0 .. m-1:
//   labels_text: the label names joined by ',', then one 0 unit;
//   label_list: the m label indexes, then 100000001;
//   positions: the m segment start offsets, the token length, then 100000001.
// Fewest segments first; with use_frequencies and frequency data, only those whose summed
// segment frequencies are highest. Ties are all kept, in the order of a path list that grows
// one step per pass: each path extends in place by its first match (transitions in the
// pattern's order, then words by increasing length) and appends a copy per later match;
// copies appended during a pass are extended in that pass too. Returns the number written.
uint32_t analyze_token_k_mdic(d_ustring *labels_text, dl_tab *label_list, dl_tab *positions,
                              const uint16_t *token, const k_mdic *d, int use_frequencies);

// The pieces on which every kept analysis (frequencies used) agrees: start and inclusive end
// offset of each piece, appended pairwise to pieces from index 0; the number of pieces (0
// when the token has no analysis). The three scratch outputs are those of analyze_token_k_mdic.
uint32_t unambiguous_decompose_kmdic(dl_tab *pieces, const uint16_t *token, const k_mdic *d,
                                     d_ustring *labels_text, dl_tab *label_list, dl_tab *positions);

// The lemma of a one-segment verb or adjective token into out ("lemma:LABEL"), result 1; or
// else every analysis ("unit...:LABEL/" per segment, "|" after each analysis), result 0.
int lemmatize_token_k_mdic(d_ustring *out, const uint16_t *token, const k_mdic *d);

// For every non-empty line of the UTF-16 input, each run of non-separator code units, the
// token, and one line per kept analysis ("units:LABEL/" per segment); UTF-16 output in the
// input's byte order. 1, or 0 on a write error or when the input could not be read to its end.
int analyze_file_k_mdic(FILE *out, FILE *in, const k_mdic *d);

// A candidate analysis as a path of the pattern: after step i the pattern state states[i],
// the code-unit offset positions[i] and (for i >= 1) the label labels[i - 1].
struct korean_path {
    int32_t count;        // holders; rm_korean_path frees at 1 or less
    uint32_t length;      // positions held
    dl_tab *states;
    dl_tab *positions;
    dl_tab *labels;
    int32_t active;
    int32_t accepted;
};
korean_path *init_korean_path();   // length 1 at state 0, offset 0; null without memory
void rm_korean_path(korean_path *p);
// A new path with the first n states and positions and the first n - 1 labels of p.
korean_path *create_new_path(const korean_path *p, uint32_t n);
// The debugging print of each step ("Pattern Position: %d  String Position: %d  Pattern
// Label: %d\n") and of the last ("Pattern Position: %d  String_Position: %d\n") on console.
void display_path(const korean_path *p, FILE *console);
