// Generalisation maps: a word rewritten letter by letter, each letter's replacement chosen
// by the letters around it. Learned from a text file of aligned pairs (a word and its
// rewritten form, letter under letter) as one context automaton per letter (gene_map),
// and compiled into one compressed automaton with a table of decisions (gene_map_fso) for
// fast application and memory images; the speller's phonetic step uses the compiled form.
// A replacement equal to the map's deletion character removes the letter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct at_l13;
struct d_string;
struct fso;
struct image_extent;
struct plmr;

constexpr int32_t GENE_MAP_TYPE = 34948;        // file type of the learned map
constexpr int32_t GENE_MAP_FSO_TYPE = 34949;    // file type of the compiled map
constexpr int32_t GENE_MAP_VERSION = 106;       // written; readers take any above 100
constexpr int32_t GENE_MAP_PRUNED = 1;          // the only state written and applied
constexpr uint32_t GENE_MAP_DECIDED = 256;      // a pruned state's type: 256 + r when decided, r when not
constexpr uint32_t GENE_MAP_MAX_DECISIONS = 256;  // room of the decision table
constexpr char GENE_MAP_PAD = '$';              // the context's mark of a word edge

struct gene_map {
    int32_t state;          // GENE_MAP_PRUNED once the automata are pruned
    uint32_t count;         // use count
    int32_t owner;
    uint8_t deletion;       // '0' by default
    at_l13 *aut[256];       // the context automaton of each letter byte, null for letters never seen
};

// The record, in the order of its memory image (48 bytes, pointers 8 bytes).
struct gene_map_fso {
    int32_t state;
    uint32_t count;
    int32_t owner;          // -1 over a memory image
    int32_t deletion;       // its low byte is used
    fso *automaton;         // one transition from 0 per letter into its contexts; types index the table
    void *cursor;           // unused: application makes its own cursors, so a record is shared freely
    int32_t *decisions;     // nb_decisions entries (room for GENE_MAP_MAX_DECISIONS when built)
    uint32_t nb_decisions;
};
static_assert(sizeof(gene_map_fso) == 48);
static_assert(offsetof(gene_map_fso, automaton) == 16);
static_assert(offsetof(gene_map_fso, decisions) == 32);

// ------------------------------------------------------------------------- learning
gene_map *init_gene_map();   // state 0, deletion '0', no automaton; null when no memory
// With a use count above 1 the count drops when owner matches; otherwise the map is freed
// with every context automaton.
void rm_gene_map(gene_map *g, int32_t owner);
int assert_struct_gene_map(gene_map *g);   // checks every context automaton; 1
uint64_t mem_gene_map(const gene_map *g);  // 24 and 2048 bytes, raised to 8, and the automata

// The context of position in word (n bytes), nearest letters first, left then right; a side
// that runs past the word gives one pad and stops. n + 1 characters. 1, or 0 when out
// could not grow.
int describe_context(d_string *out, const char *word, uint32_t position, char pad);
// Adds the context path below state 0; the last state added gets type replacement + 1. A
// context already there (the first pair that gives it counts) or empty changes nothing.
// 1, or 0 when memory ran out.
int add_path_with_end(at_l13 *a, const char *context, uint8_t replacement);
// Adds every position's context of word with the byte of rewritten under it. 1; 0 after
// "The rewritten word is shorter than the word:\n----\n  %s\n----\n" (code 0; nothing
// added) or when memory ran out. scratch, when given, holds the contexts.
int add_mapping_to_set(gene_map *g, const char *word, const char *rewritten, d_string *scratch);
// Each context automaton keeps one decision per remaining state (see the record).
void prune_aut_for_gene_map(at_l13 *a);
void prune_gene_map(gene_map *g);   // every automaton, then the state becomes 1
// A new pruned map from the lines of stream ("word rewritten", cut at the first CR or LF,
// empty lines skipped). A line without two words raises "Incorrect syntax:\n----\n  %s\n
// ----\n" and one whose rewritten word is shorter the error above (code 0); both are
// skipped. Null when memory ran out.
gene_map *generalize_map_file(FILE *stream, char deletion);

// ---------------------------------------------------------------------- applying
// The word rewritten into out (a letter without automaton gives '#'; with keep 0 a
// deletion character is left out); 1, or 0 when out could not grow. scratch as above.
int apply_to_string_gene_map(d_string *out, const char *word, const gene_map *g, int keep, d_string *scratch);
int apply_to_string_gene_map_fso(d_string *out, const char *word, const gene_map_fso *g, int keep, d_string *scratch);
// Every non-empty line of in (cut at its first CR or LF) rewritten, "%s\n" each.
void apply_to_file_gene_map(FILE *out, FILE *in, const gene_map *g, int keep);
void apply_to_file_gene_map_fso(FILE *out, FILE *in, const gene_map_fso *g, int keep);
// Each line of pairs: "[1] %s\n" when the map rewrites the word (keep 1) into the second
// word, else "[0] %s\n"; a line without two words raises the syntax error.
void compare_with_map_file_gene_map(FILE *out, FILE *in, const gene_map *g);

// ------------------------------------------------------------------------ files
// Layout (little-endian int32 unless said): 34948, 106, deletion (byte), state; when the
// state is 1, per letter byte in order with an automaton: letter, the AT_L13 body; then
// 100000000. The writer reports each automaton's size on standard error.
int write_gene_map(FILE *file, const gene_map *g);   // 1, or 0 on a write error
// A new map, or null after "Incorrect file type (%u)\n", "Unknown file version (%u)\n",
// "Corrupt generalisation map: %s" (a letter outside a byte or given twice), the
// truncation error or the automaton reader's error (code 0).
gene_map *read_gene_map(FILE *file);

// --------------------------------------------------------------------- compiling
// The distinct state types of every context automaton in increasing order into table
// (room for GENE_MAP_MAX_DECISIONS); their number, or QV_NONE after "Sorry I can't handle
// mappings with more characters than half the ASCII (128)." (code 0) at the 256th.
uint32_t compute_new_state_types_gene_map(int32_t *table, const gene_map *g);
// One AT_L13 holding every context automaton below state 0, each state's type replaced by
// its index in table (entry 0 is 0; then each new decision, at most 254 of them), minimised;
// the entries in *count. Null after "Sorry, I can only handle mappings with <= 128
// different characters." (code 0) for a 255th decision, or when memory ran out.
at_l13 *put_all_aut_in_one_gene_map(int32_t *table, uint32_t *count, const gene_map *g);
// A new compiled map (a MUL_HF automaton); null after the errors above or when memory ran out.
gene_map_fso *gene_map_to_gene_map_fso(const gene_map *g);
// Replaces each state type of f by the index of its first equal entry of the table
// (types without one are left). 1, or 0 when f cannot change types.
int fits_state_type_ascii_gene_map_fso(fso *f, const gene_map_fso *g);

gene_map_fso *init_gene_map_fso();   // state 0, deletion 100000000, no automaton, empty table of 256
void rm_gene_map_fso(gene_map_fso *g, int32_t owner);
int assert_struct_gene_map_fso(gene_map_fso *g);   // the generic check of the automaton; 1

// Layout (little-endian int32): 34949, 106, deletion, state; a state other than 1 raises
// "The structure cannot be saved in that state." (code 0) and ends there; then 543 and the
// automaton through its write slot (tag first), or 100000000; the entry count; the entries.
int write_gene_map_fso(FILE *file, const gene_map_fso *g);   // 1, or 0 on a write error or that error
// A new record, or null after "Incorrect input type.", "Unknown file version.",
// "I can't read the object in that state." (the record read so far is freed), "Corrupt
// generalisation map: %s" (more than 256 entries, a state type that names no entry, an
// automaton that is not one band), the truncation error or the automaton's own (code 0).
gene_map_fso *read_gene_map_fso(FILE *file);

// Memory image: the 48-byte record (cursor 0), then at multiples of 8 the automaton's fso
// image and the table.
uint64_t mem_gene_map_fso(const gene_map_fso *g);
uint64_t serialize_gene_map_fso(void *buffer, const gene_map_fso *g);            // the bytes used
uint64_t serialize_to_file_gene_map_fso(FILE *file, const gene_map_fso *g);     // bytes written, 0 on failure
// A new record (owner -1, from pool when given) over the image's table and the relocated
// automaton; null after "%s: corrupt image\n" (the checks of the reader included) or when
// no memory.
gene_map_fso *offset_pointers_gene_map_fso_with_plmr(const void *image, const image_extent *extent, plmr *pool);
gene_map_fso *offset_pointers_gene_map_fso(const void *image, const image_extent *extent);
