// light_concepts: a small concept matcher without grammar or tagging. Each concept is a set
// of exact phrases, matched token by token, and of regular expressions, matched over the raw
// text; one match may stand for several concepts, so every match carries the index of an
// id list (ascending concept numbers). The fact engine keeps these lists in its files and
// applies them to each sentence.
//
// A built or read object is read-only and may be shared by threads, each with its own
// engine and results. The builder is in light_concepts_build.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct dl_tab;
struct fpat;
struct fso;
struct sent_info;
struct static_d_strings;
struct static_dl2_tab;
struct tokenizer_o;

constexpr int32_t LIGHT_CONCEPTS_TYPE = 9283749;   // file type and record type code
constexpr int32_t LIGHT_CONCEPTS_VERSION = 1;
constexpr int32_t LIGHT_CONCEPTS_TOKENIZER_MARK = 8872393;
constexpr int32_t LIGHT_CONCEPTS_FPAT_MARK = 23984738;
constexpr int32_t LIGHT_CONCEPTS_FSO_MARK = 543;
constexpr int32_t LIGHT_CONCEPTS_ABSENT = 100000000;

// Owner tag first, then the use count.
struct light_concepts {
    int32_t owner;
    uint32_t count;
    tokenizer_o *tokenizer;     // one use held; may be null
    uint32_t nb_concepts;
    static_d_strings *names;    // concept number -> name
    uint32_t nb_lists;
    int32_t *list_lengths;      // nb_lists values
    static_dl2_tab *lists;      // row i: the ascending concept numbers of id list i
    fpat *phrases;              // keys "/w1/w2/" with their list index; one use held; or null
    fso *expressions;           // union automaton, final type = list index + 1; or null
};

tokenizer_o *get_tokenizer_light_concepts(const light_concepts *lc);
// Nothing unless owner matches; at a count of 0 or 1 frees the object and releases its
// parts with that owner, else lowers the count. Null passes.
void rm_light_concepts(light_concepts *lc, int32_t owner);

// Files. The record: type code, version, optional tokenizer, phrase matcher and automaton
// (each behind its marker, or 100000000), the names, the list lengths and the lists.
int write_light_concepts(FILE *file, const light_concepts *lc);   // 1, or 0 on a write error
// Use count 0, or null after "Incorrect file type", "Unknown version", a truncated stream
// or a part's own error.
light_concepts *read_light_concepts(FILE *file);
// Null after "Unable to open %s.", "Incorrect file type in %s." or the reader's error.
light_concepts *load_light_concepts(const char *path);
int save_light_concepts(const char *path, const light_concepts *lc);   // header then record; 1 or 0

// Per-thread extraction scratch.
struct light_concepts_engine;
light_concepts_engine *init_light_concepts_engine();
void rm_light_concepts_engine(light_concepts_engine *engine, int32_t owner);   // null passes

// One row per match: concept name, first and last token, start and end character offsets
// (both inclusive, in the text given).
struct light_concepts_results {
    int32_t owner;
    uint32_t count;
    sent_info *sentence;        // the tokenized text
    tokenizer_o *tokenizer;     // the one that cut it, borrowed from the object: release the
                                // results before the last object they were filled from
    uint32_t nb_matches;
    d_strings *names;
    dl_tab *first_token;
    dl_tab *last_token;
    dl_tab *start_offset;
    dl_tab *end_offset;
};
light_concepts_results *init_light_concepts_results();
void clear_light_concepts_results(light_concepts_results *results);
void rm_light_concepts_results(light_concepts_results *results, int32_t owner);   // null passes
// Appends a row; 1, or 0 when memory ran out.
int add_match_light_concepts_results(light_concepts_results *results, const char *name, int32_t first_token,
                                     int32_t last_token, int32_t start, int32_t end);

// Fills results with every concept match of text: phrases first (flag 0 keeps, per end, the
// longest phrase; any other flag reports every one), then expressions, of which a match
// inside a longer match of the same id list is dropped. 1, or 0 after a memory error.
int extract_light_concepts(light_concepts_results *results, const char *text, const light_concepts *lc,
                           light_concepts_engine *engine, int flag);
