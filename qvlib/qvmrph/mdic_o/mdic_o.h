// mdic_o: the per-language morphological dictionary, one value of any registered kind told
// apart by the 32-bit type word every kind's record opens with. The operations here
// dispatch on that word through the registry of kinds; the kinds themselves (Arabic,
// Korean, Thai, Persian, default) live in their own modules and register at start-up.
// Also the word-list automaton builder, the info-table reader and the automaton walker
// that all kinds share. A loaded dictionary is read-only and may be shared by threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct fso;
struct image_extent;
struct mdic;
struct plmr;

// Type words of the kinds; every other word is served by the default kind.
constexpr int32_t MDIC_O_DEFAULT = 0;      // default root dictionary
constexpr int32_t MDIC_O_ARABIC = 1;       // Arabic root dictionary by levels
constexpr int32_t MDIC_O_KOREAN = 2;       // Korean dictionary by groups
constexpr int32_t MDIC_O_KR_SEG = 3;       // Korean segmenting dictionary
constexpr int32_t MDIC_O_THAI = 4;         // Thai word dictionary
constexpr int32_t MDIC_O_AR_SEG = 5;       // Arabic segmenting dictionary
constexpr int32_t MDIC_O_FA_SEG = 6;       // Persian segmenting dictionary

// The text raised (code 0) when a type word has no kind that serves the operation asked.
constexpr const char *MDIC_O_INVALID_TYPE = "Invalid object type";

// The head of every kind's record; the kind's own fields follow.
struct mdic_o {
    int32_t type;     // the kind's type word
    uint32_t count;   // use count, 0 at creation; raised by each wrapping mdic
};

// The head of a segmenting lookup's result: the type word of the kind that made it.
struct mdic_result_o {
    int32_t type;
};

// A kind's operations. Null: the kind does not offer it (the dispatch then falls back or
// fails as each operation below says).
struct mdic_o_slots {
    void (*free)(mdic_o *d) = nullptr;
    int (*write)(const mdic_o *d, FILE *file) = nullptr;   // the body after the type word; 1, or 0
    uint32_t (*get_roots)(d_strings *roots, d_strings *tags, const char *word, const mdic_o *d) = nullptr;
    uint32_t (*lookup)(mdic_result_o *result, const char *word, const mdic_o *d) = nullptr;
    uint64_t (*mem)(const mdic_o *d) = nullptr;                     // image bytes
    uint64_t (*serialize)(void *place, const mdic_o *d) = nullptr;  // bytes used at place
    mdic *(*init_mdic)(mdic_o *d) = nullptr;                        // a new wrapping mdic
    // Releases a header the kind's relocator made with pool (null: the heap); the image stays.
    void (*free_image)(mdic_o *d, plmr *pool) = nullptr;
    // The kind's segmentation results; null where the kind makes none.
    mdic_result_o *(*init_result)() = nullptr;
    void (*free_result)(mdic_result_o *r) = nullptr;
    void (*clear_result)(mdic_result_o *r) = nullptr;
    uint32_t (*nb_results)(const mdic_result_o *r) = nullptr;
    uint32_t (*nb_segs)(const mdic_result_o *r, uint32_t segmentation) = nullptr;
    char *(*term)(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment) = nullptr;
    char *(*stem)(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment) = nullptr;
    char *(*tag)(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment) = nullptr;
};

// Reads a kind's body after its type word: a new record, or null after the error raised.
using mdic_o_reader = mdic_o *(*)(FILE *file);
// Rebuilds a kind's header over its image; pool is null for heap headers.
using mdic_o_relocator = mdic_o *(*)(void *image, const image_extent *extent, plmr *pool);

struct mdic_o_kind {
    int32_t type;                // its type word
    const char *name;            // for messages; kept, not copied
    mdic_o_reader reader;        // null when the kind is never read
    mdic_o_relocator relocator;  // null when the kind has no image
    mdic_o_slots slots;
};

// ---------------------------------------------------------------- registry
// Start-up only, before threads. 1, also for the same row again; 0 after the error raised
// (the type word has another row, or the table is full).
int register_mdic_o_kind(const mdic_o_kind &kind);

// ---------------------------------------------------------------- dispatch on the dictionary
// By the record's first word; a word without a row of its own uses the default kind's row
// (type word 0). Where even that row is missing or lacks the slot, the error is raised.
void free_mdic_o(mdic_o *d);                       // null passes
int fwrite_mdic_o(mdic_o *d, FILE *file);          // type word, then the body; 1, or 0 after the error
// Type word, then that kind's body (the default kind's for other words); the word read is
// stored in the new record's first word. A new record, or null after the error raised.
mdic_o *fread_mdic_o(FILE *file);
mdic_o *load_mdic_o(const char *path);             // null when the path cannot be opened
// The roots and tags of word, appended to the two tables; the number of analyses.
uint32_t get_roots_mdic_o(d_strings *roots, d_strings *tags, const char *word, const mdic_o *d);
// The distinct segmentations of word into result; 0 and result untouched for kinds without
// segmentation.
uint32_t lookup_mdic_o(mdic_result_o *result, const char *word, const mdic_o *d);

// Image and wrapping: only kinds of their own row offering the slot; any other word raises
// MDIC_O_INVALID_TYPE and gives 0 or null. The default kind has no such dispatch.
uint64_t mem_mdic_o(const mdic_o *d);
uint64_t serialize_mdic_o(void *place, const mdic_o *d);
mdic_o *offset_pointers_mdic_o(void *image, const image_extent *extent);
mdic_o *offset_pointers_mdic_o_with_plmr(void *image, const image_extent *extent, plmr *pool);
// Releases a header from offset_pointers_mdic_o (pool null) or _with_plmr (the same pool)
// and what relocation made for it; the image stays. free_mdic_o is not for such headers: a
// kind's ordinary free would free the image's own arrays. Null passes.
void rm_offset_mdic_o(mdic_o *d, plmr *pool);
mdic *init_mdic_mdic_o(mdic_o *d);

// ---------------------------------------------------------------- dispatch on the result
// By the result's first word; a word whose kind makes no results gives null or 0 and does
// nothing.
mdic_result_o *init_mdic_result_o(int32_t type);   // a new empty result of that kind, or null
void free_mdic_result_o(mdic_result_o *r);
void clear_mdic_result_o(mdic_result_o *r);
uint32_t get_nb_results_mdic_result_o(const mdic_result_o *r);
uint32_t get_nb_segs_mdic_result_o(const mdic_result_o *r, uint32_t segmentation);
// Surface text, stem and tag of one segment, written into buffer (a scratch buffer of the
// result when null for stem and tag); borrowed text, or null.
char *get_term_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment);
char *get_stem_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment);
char *get_tag_mdic_result_o(d_string *buffer, const mdic_result_o *r, uint32_t segmentation, uint32_t segment);

// ---------------------------------------------------------------- shared word tools
// 1 when f offers the operations a walk letter by letter needs (transition iterators, their
// targets and state types); 0 after the error "do not support yet\n" otherwise.
int walkable_fso_mdic_o(const fso *f);
// The minimal word automaton of a text file, one word a line. numbered non-zero: each line is
// word,N and the word's final state has type N+1 (a line without ',' is refused); numbered 0:
// the whole line is the word, type 5. A new automaton, or null when the path cannot be
// opened or the build failed.
fso *build_fso_mdic_o(const char *path, int numbered);
// The file's lines in order, line ends removed; empty when the path cannot be opened. A new
// table, or null without memory. The second argument is accepted and ignored.
d_strings *build_info_mdic_o(const char *path, int unused = 0);
// Walks f over text from start; each final state reached appends its end (position + 1) to
// ends and its type - 1 to infos. A space transition is an optional letter: it is followed
// without using a byte of text; in a cyclic automaton a chain of spaces is cut after as many
// steps as f has states, and past nb_states x (length left + 1) steps each (state, position)
// is walked once, so the walk ends in time bounded by that product (a match may then be met
// more than once). The
// number of matches; 0 after the error raised when f has no transition iterator or start
// lies past the text's end. length is strlen(text) when the caller knows it (a caller
// walking every start of a text passes it, so no call scans the text); SIZE_MAX: measured.
uint32_t match_fso_mdic_o(fso *f, const char *text, uint32_t start, dl_tab *ends, dl_tab *infos,
                          size_t length = SIZE_MAX);
