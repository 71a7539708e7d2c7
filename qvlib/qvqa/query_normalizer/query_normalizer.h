// query_normalizer: turns a free-text question into a list of elements, each a set of
// alternative terms, for the QA services and the conversation server. Noise phrases are
// dropped, recognised concepts give the alternatives of their rule, other words their
// dictionary normal form or themselves, punctuation goes. Every component is optional. A
// loaded normaliser is read only and shared; each thread brings its own engine and result.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic_ext;
struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct d2_strings;
struct dl_tab;
struct dt_engine;
struct mdic;
struct mrph_engine;

constexpr int32_t QUERY_NORMALIZER_TYPE = 821523;              // record and file type
constexpr int32_t QUERY_NORMALIZER_VERSION_PLAIN = 1;          // no case folder
constexpr int32_t QUERY_NORMALIZER_VERSION_FOLDER = 2;         // with a case folder
constexpr int32_t QUERY_NORMALIZER_CONCEPTS_MARK = 3254093;    // a concept extractor follows
constexpr int32_t QUERY_NORMALIZER_MDIC_MARK = 90532;          // a morphological dictionary follows
constexpr int32_t QUERY_NORMALIZER_FOLDER_MARK = 29347923;     // a case folder follows
constexpr int32_t QUERY_NORMALIZER_ABSENT = 100000000;         // the component is absent

struct query_normalizer {
    concepts *extractor;         // one use held, or null
    mdic *dictionary;            // one use held, or null
    case_semantic_ext *folder;   // one use held, or null
};

// Per thread. The concept parts belong to the extractor whose serial they carry and are
// made again when the engine meets another one.
struct query_normalizer_engine {
    dt_engine *pool;                     // scratch strings and tables
    mrph_engine *morphology;
    uint64_t extractor_serial;           // serial of the extractor the parts below were made for, 0: none
    concepts_engine *concept_engine;
    concepts_context *concept_context;   // a copy of the extractor's saved context
    concepts_result *concept_result;
};

struct query_normalizer_result {
    int32_t count;           // holders; 1 after creation
    d_string *original;      // the source text
    int32_t nb_elements;
    dl_tab *nb_terms;        // per element, its number of terms
    d2_strings *terms;       // row = element, column = alternative
};

// ---------------------------------------------------------------- life cycle
query_normalizer *init_query_normalizer();   // every component absent; null when memory ran out
// Store the component (null clears it), giving back the one held before, and take one use
// of it when its owner tag is 0.
void set_concepts_query_normalizer(query_normalizer *n, concepts *extractor);
void set_mdic_query_normalizer(query_normalizer *n, mdic *dictionary);
void set_case_folder_query_normalizer(query_normalizer *n, case_semantic_ext *folder);
void load_query_normalizer_from_components(query_normalizer *n, concepts *extractor, mdic *dictionary);
// Gives back the uses of the three components (owner 0) and frees the normaliser. Null passes.
void free_query_normalizer(query_normalizer *n, int32_t owner);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32 words):
//   821523                                  type
//   1 or 2                                  version: 2 exactly when a case folder is present
//   3254093 + concept extractor | 100000000
//   90532 + morphological dictionary | 100000000
//   version 2: 29347923 + case folder (which opens with its own 29347923, 1)
// 1, or 0 on a write error or a component its writer refused.
int write_query_normalizer(FILE *file, const query_normalizer *n);
// A new normaliser, or null after "Incorrect file type", "Unknown version", "Concepts not
// loaded correctly", "mdic not loaded correctly" or "case folder not loaded correctly"
// (code 0); what was read is released then.
query_normalizer *read_query_normalizer(FILE *file);
// The file header (version 1, type 821523) then the record; null, silently, when the file
// does not open or its header names another type; the reader's errors otherwise.
query_normalizer *load_query_normalizer(const char *path);
// Writes the header and the record; 1, or 0 when the file cannot be written.
int save_query_normalizer(const char *path, const query_normalizer *n);

// ---------------------------------------------------------------- engines
// An engine for normalisers over the extractor (which may be null); null when memory ran out.
query_normalizer_engine *init_query_normalizer_engine(const concepts *extractor);
void free_query_normalizer_engine(query_normalizer_engine *engine);   // null passes

// ---------------------------------------------------------------- results
query_normalizer_result *init_query_normalizer_result();   // null when memory ran out
void ref_query_normalizer_result(query_normalizer_result *r);    // one more holder
void free_query_normalizer_result(query_normalizer_result *r);   // one holder less; the last frees
void clear_query_normalizer_result(query_normalizer_result *r);  // no source text, 0 elements
int set_original_query_normalizer_result(query_normalizer_result *r, const char *text);   // 1, 0 without memory
// The index of a new element with 0 terms, or -1 when memory ran out.
int32_t add_element_query_normalizer_result(query_normalizer_result *r);
// Appends a term to element e; 1, or 0 for an unknown element or when memory ran out.
int add_term_query_normalizer_result(query_normalizer_result *r, int32_t e, const char *term);
// Readers. Strings are borrowed until the result changes.
const char *get_original_query_normalizer_result(const query_normalizer_result *r);    // "" when none
int32_t get_nb_elements_query_normalizer_result(const query_normalizer_result *r);
int32_t get_element_nb_terms_query_normalizer_result(const query_normalizer_result *r, int32_t e);   // 0 when unknown
// Term k of element e, or null out of range.
const char *get_element_term_query_normalizer_result(const query_normalizer_result *r, int32_t e, int32_t k);

// ---------------------------------------------------------------- normalising
// Fills r from text (cleared first): concept elements in the extractor's order, then the
// words no concept covers, in text order. 1, or 0 when an argument is null or memory ran out.
int normalize_query_normalizer(query_normalizer_result *r, const query_normalizer *n,
                               query_normalizer_engine *engine, const char *text);
