// mdic_bindata: what rebuilding a German-style dictionary with user entries needs (the
// reference word automaton, the code text its numbers refer to, the case table, the
// predefined compounds, the prefix roots and the normaliser), its stream layouts by
// compatibility date and its file. The German builder merges user entries into it; the
// records themselves are made outside the system.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l13;
struct case_semantic;
struct classifier;
struct fso;

constexpr int32_t MDIC_BINDATA_TYPE = 4987283;      // record tag in streams and file headers
constexpr int32_t MDIC_BINDATA_VERSION = 3;          // written for date 0 and from 20051007 on
constexpr int32_t MDIC_BINDATA_NORMALIZER = 543;     // normaliser slot present
constexpr int32_t MDIC_BINDATA_ABSENT = 100000000;   // normaliser slot absent

struct mdic_bindata {
    uint32_t count;                  // use count
    int32_t owner;                   // owner tag
    at_l13 *reference_words;         // a word's type is its code number (from 1)
    struct case_semantic *case_semantic;   // gives the lower-case table, or null
    classifier *predefined_compounds;   // or null
    classifier *prefix_roots;        // or null
    uint32_t reference_codes_size;   // bytes in reference_codes
    char *reference_codes;           // one code list per line; line j is code j + 1
    fso *normalizer;                 // or null
};

// Life cycle.
mdic_bindata *init_mdic_bindata();   // a zeroed record; null without memory
// Nothing unless owner is the record's; with a use count below 2 releases every sub-object
// with that owner and frees the record, otherwise one use less.
void rm_mdic_bindata(mdic_bindata *b, int32_t owner);

// Access; results are borrowed.
at_l13 *get_autref_mdic_bindata(const mdic_bindata *b);
case_semantic *get_case_semantic_mdic_bindata(const mdic_bindata *b);
classifier *get_predef_compounds_mdic_bindata(const mdic_bindata *b);
classifier *get_prefix_roots_mdic_bindata(const mdic_bindata *b);
fso *get_normalizer_mdic_bindata(const mdic_bindata *b);
// The code text (not NUL-terminated), its size through size.
const char *get_ref_codes_mdic_bindata(uint32_t *size, const mdic_bindata *b);

// Streams. The writer picks the version from the compatibility date: 1 below 20050309 (not
// 0), 2 up to 20051006, 3 otherwise. 1, or 0 on a write error or for a record the layout
// cannot hold (no reference automaton; before version 3, no case table or no predefined
// compounds): raised, nothing written then.
int write_mdic_bindata(FILE *file, const mdic_bindata *b);
// A new record, or null after "Unknown file type", "Unknown verison", a truncation or a
// sub-object's own error.
mdic_bindata *read_mdic_bindata(FILE *file);
// File header 1, 4987283, then the record; 1, or 0 (the file is removed then).
int save_mdic_bindata(const char *path, const mdic_bindata *b);
// Null without a message when path cannot be opened or is not a build-data file; null after
// the reader's error otherwise.
mdic_bindata *load_mdic_bindata(const char *path);
