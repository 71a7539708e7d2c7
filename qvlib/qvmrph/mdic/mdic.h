// mdic: the morphological dictionary record (a word automaton whose infos number analysis
// codes, plus the code table and optional tables), the code table morpho_dic, their stream
// layouts by version and their life cycle. Lookups, accents and memory images live beside
// it; the per-language dictionaries live in mdic_o and are only held here.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_dir_13;
struct classifier;
struct fso;
struct mdic_o;
struct plmr;

constexpr int32_t MDIC_TYPE = 90532;            // record tag in streams and file headers
constexpr int32_t MORPHO_DIC_TYPE = 1114343;    // code-table tag in streams
constexpr int32_t MDIC_SLOT_ABSENT = 100000000;
constexpr int32_t MDIC_SLOT_CLASSIFIER = 20398493;
constexpr int32_t MDIC_SLOT_SPLIT_TABLE = 486949;
constexpr int32_t MDIC_SLOT_NORMALIZER = 543;
constexpr int32_t MDIC_SLOT_ACCENT_TABLE = 256;
constexpr int32_t MDIC_VERSION_MIN = 2;
constexpr int32_t MDIC_VERSION_MAX = 11;
constexpr int32_t MDIC_KIND_DATE = 20090514;    // first compatibility date whose layout holds a per-language record

// The analysis-code table. Code n (the automaton's info) selects index n - 1 of each per-code array.
struct morpho_dic {
    uint32_t count;             // use count
    int32_t owner;              // owner tag; -1 over an image
    uint32_t n_codes;           // C
    uint32_t *text_start;       // C offsets in texts
    uint32_t text_size;         // bytes in texts
    char *texts;                // each code's part texts, ',' between parts, NUL after the last
    uint32_t *cut_start;        // C indexes in cuts
    uint32_t n_cuts;
    unsigned char *cuts;        // per part, letters removed from the end of the word
    uint32_t has_prefixes;      // the four prefix arrays are present
    uint32_t *prefix_start;
    uint32_t prefix_size;
    char *prefix_texts;         // per part, the text put before the stem
    uint32_t *prefix_cut_start;
    uint32_t n_prefix_cuts;
    unsigned char *prefix_cuts; // per part, letters removed from the beginning of the word
    uint32_t has_accents;       // the three accent arrays are present
    uint32_t *accent_start;
    uint32_t accent_size;
    char *accents;              // per part an accent code
    char separator;             // always ','
};

struct mdic {
    int32_t kind;                       // 0 plain; otherwise only lang_dic and lower_table count
    mdic_o *lang_dic;                   // the per-language dictionary when kind is non-zero
    uint32_t count;                     // use count
    int32_t owner;                      // owner tag; -1 over an image
    uint64_t image_self;                // in an image: the address it was made at
    void *map_address;                  // the mapping behind a header rebuilt from a file
    uint64_t map_length;
    plmr *image_pool;                   // region of headers rebuilt over an image
    int32_t reserved;                   // stored from version 3, never interpreted
    int32_t germanic;                   // 1 for German compound analysis
    fso *words;                         // deterministic one-band automaton, info = code number
    morpho_dic *codes;
    unsigned char *lower_table;         // 256 bytes, or null (version 2, per-language record)
    classifier *compound_words;
    classifier *predefined_compounds;
    at_dir_13 *split_table;
    classifier *prefix_roots_first;
    classifier *prefix_roots;
    classifier *spelling;
    int32_t prefix_mode;                // codes carry prefix codes
    int32_t accent_mode;                // codes carry accent codes
    unsigned char *accent_table;        // 256-byte remove-accent table, or null
    int32_t utf8;                       // callers speak UTF-8
    int32_t has_bang;                   // the initial state has a transition on '!'
    uint32_t bang_state;                // where it leads, when has_bang
    fso *normalizer;                    // transducer tried on words without analysis, or null
};

// Life cycle.
mdic *init_mdic();   // a zeroed record with the default lower-case table; null without memory
// One use given back: with fewer than 2 uses everything the record owns is freed, the shared
// objects released; otherwise the count drops when owner is the record's owner.
void rm_mdic(mdic *md, int32_t owner);
morpho_dic *init_morpho_dic();   // a zeroed table with separator ','; null without memory
void rm_morpho_dic(morpho_dic *m, int32_t owner);   // as rm_mdic
void free_morpho_dic(morpho_dic *m);   // text_start, cut_start, texts and cuts only
// The table lower-case operations use: the record's, or the default one when it has none
// (a version-2 stream, a per-language record). Borrowed, never null.
const unsigned char *lower_table_mdic(const mdic *md);
const unsigned char *default_lower_table_mdic();   // identity except 'A'-'Z'
// Raises "md->fso is not deterministic (see state %u)\n" (code 0) for a plain dictionary whose
// automaton has two transitions on one letter from one state; 1 when it holds, else 0.
int assert_struct_mdic(mdic *md);
// Sets has_bang and bang_state from the words automaton's '!' transition at its initial state,
// as reading a dictionary does; 0 without memory (a dictionary without its '!' branch would
// answer right factors wrongly), else 1.
int find_bang_mdic(mdic *md);

// Code table access. The part texts of code n (from 1): borrowed, NUL-terminated, null when
// n is outside the table.
const char *code_text_morpho_dic(const morpho_dic *m, uint32_t n);

// Streams. Writers: 1, or 0 on a write error or a record the chosen layout cannot hold
// (a per-language record before compatibility date 20090514, raised, nothing written).
int write_morpho_dic(FILE *file, const morpho_dic *m);
morpho_dic *read_morpho_dic(FILE *file);   // a new table, or null after the error raised
int32_t write_version_mdic(const mdic *md);   // the version write_mdic picks for the current date
int write_mdic(FILE *file, const mdic *md);
mdic *read_mdic(FILE *file);               // a new record, or null after the error raised
int save_mdic(const char *path, const mdic *md);   // file header 1, 90532, then the record
mdic *load_mdic(const char *path);         // null after "%s: cannot open file\n" or a bad header

