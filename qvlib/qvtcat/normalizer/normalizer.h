// normalizer: finds phrases of one kind in text with a token recogniser and rewrites each
// into its normal form with a token transducer (band 0 input tokens, band 1 output texts),
// with one built-in treatment of years. The pattern data rewrites NORMALIZER matches with
// it, the matcher object kind wraps it, and the line tools grep or rewrite whole streams.
// Files are in normalizer_io.h, memory images in normalizer_image.h.
//
// A built, read or relocated normaliser is read-only: matching never adds to its alphabet
// (tokens it lacks go to the tag engine's alphabet copy), so any number of threads may use
// one normaliser at once, each with its own tag engine.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct fso;
struct tag_engine;
struct tokenizer_o;

constexpr int32_t NORMALIZER_TYPE = 20983843;   // file type and record type code
constexpr int32_t NORMALIZER_VERSION = 1;

struct normalizer {
    uint32_t ref_count;       // use count; 0 after creation and reading
    int32_t owner;            // owner tag; -1 in a record rebuilt over a memory image
    fso *match_fso;           // recogniser over token strings; one use held
    fso *normalize_fso;       // band 0 input tokens, band 1 output strings; one use held
    tokenizer_o *tokenizer;   // cuts every text; one use held unless it lies in an image
    uint32_t reserved;        // 0; kept through files unchanged
    uint32_t mark_years;      // 1: an output "_YEAR" becomes "[Y:" + the input token + "]"
};

// ---------------------------------------------------------------- life cycle
// A new normaliser (count 0, owner 0) holding compact copies of the two automata (states in
// topological order, Huffman-coded); the caller keeps its automata. Band 0 and 1 of
// normalize_fso are first made to use the band-0 alphabet of match_fso, which then must
// not change any more. Null after an argument warning, the compaction's error or without
// memory.
normalizer *build_normalizer(fso *match_fso, fso *normalize_fso, tokenizer_o *tokenizer, uint32_t mark_years);
// The same holding the two automata themselves (one use taken on each).
normalizer *build_normalizer_no_compression(fso *match_fso, fso *normalize_fso, tokenizer_o *tokenizer,
                                            uint32_t mark_years);
// Nothing unless owner equals n's owner tag; below 2 uses the automata (owner 0) and the
// tokenizer (owner) are released and n freed, otherwise the count drops. Null passes. A
// record rebuilt over an image (owner -1) goes with rm_offset_normalizer instead.
void rm_normalizer(normalizer *n, int32_t owner);

// ---------------------------------------------------------------- matching
// Every match of match_fso in text (cut by the tokenizer) as offset pairs in matches, pair
// k at 2k (first byte) and 2k + 1 (one past the last byte). The number of matches; 0 for
// no token, no match or a bad argument. Scratch from e's pools.
uint32_t lgrep_str_normalizer(dl_tab *matches, const char *text, const normalizer *n, tag_engine *e);
// The whole of text rewritten by normalize_fso into out: one output text per input token,
// joined with nothing between them, tokens whose output is band 1's epsilon dropped. The
// positive count of the transducer match; 0 when text gives no token, the transducer
// accepts no reading or a bad argument, out then as it was. Scratch from e's pools.
int normalize_str_normalizer(d_string *out, const char *text, const normalizer *n, tag_engine *e);

// ---------------------------------------------------------------- line tools
// Prints line once on out with every kept match (no other match of its start ends later,
// none of its end starts earlier) shown as "<<", its text, its rewriting and ">>", then a
// newline. Matches outside the line, and pairs past the end of matches, are skipped.
void display_results_normalizer(FILE *out, const char *line, uint32_t nb, dl_tab *matches, const normalizer *n,
                                tag_engine *e);
// Each line of in, of any length and without its line end, matched and printed on out as
// display_results_normalizer does. The total number of matches; 0 when out or in is null.
uint64_t normalize_file_normalizer(FILE *out, FILE *in, const normalizer *n);
// lgrep_lexical_file over match_fso: one keyword-in-context line per longest match on out.
// The number of matches.
uint64_t lgrep_file_normalizer(FILE *out, FILE *in, const normalizer *n);
