// stopwords: a list of words to ignore. A compact dictionary automaton of the words of a
// word-list file, a table of words added at run time, and an optional normalising
// transducer that both the listed words and the words looked up go through. The sentiment
// statistics build one, add words at run time and store it inside their own files.
// Lookups take no lock; run-time changes are made while no lookup runs.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct fso;
struct hash_string;
struct mrph_engine;

constexpr int32_t STOPWORDS_TYPE = 23987383;         // type code of the record and of the file
constexpr int32_t STOPWORDS_VERSION = 1;
constexpr int32_t STOPWORDS_RUNTIME_TAG = 8389273;   // a run-time table follows
constexpr int32_t STOPWORDS_NORMALIZER_TAG = 543;    // a normaliser follows
constexpr int32_t STOPWORDS_ABSENT_TAG = 100000000;  // the part is absent
constexpr uint32_t STOPWORDS_RUNTIME_BUCKETS = 8096;
constexpr char STOPWORDS_FIELD_SEPARATOR = ',';
constexpr uint32_t STOPWORDS_BLOCK_LINES = 65536;
constexpr uint32_t STOPWORDS_LINE_FORMAT = 2;        // the whole line is the word, one common type

struct stopwords {
    uint64_t count;               // use count
    uint64_t owner;               // owner tag
    int32_t reserved;             // stored and read back; 0 in every list built here
    fso *words;                   // the listed words, compact direct-access form; one reference
    hash_string *runtime_words;   // words added at run time (info 1), or null; one reference
    fso *normalizer;              // sequential transducer from band 0 to band 1, or null; one reference
};

// ---------------------------------------------------------------- building
// A new list of the lines of the word-list file at path, each passed through normalizer
// first when one is given (a line it does not accept is listed as it is). Null, without a
// message, when the file cannot be opened; null when no dictionary could be made.
stopwords *build_stopwords(const char *path, fso *normalizer);
// The same over an open stream (read to its end, not closed).
stopwords *build_from_stream_stopwords(FILE *file, fso *normalizer);
stopwords *init_simple_stopwords();   // "a", "an" and "the", no normaliser; null without memory
// Adds the lines of a word-list file (with a normaliser only the lines it accepts,
// transduced). 1 when the list's dictionary was replaced by the enlarged one, else 0 (after
// "Unable to open %s." when the file cannot be opened).
int add_stopwords(stopwords *list, const char *path);
// Nothing unless owner matches; above a count of 1 the count drops; otherwise every part is
// released and the record freed. Null passes.
void rm_stopwords(stopwords *list, int32_t owner);

// ---------------------------------------------------------------- run-time words
int add_runtime_stopwords(stopwords *list, const char *word);      // 0; listed at once
int remove_runtime_stopwords(stopwords *list, const char *word);   // 0; dictionary words stay
int add_list_runtime_stopwords(stopwords *list, const char *path);      // does nothing: 0
int remove_list_runtime_stopwords(stopwords *list, const char *path);   // does nothing: 0
int remove_stopwords(stopwords *list, const char *path);                // does nothing: 0

// ---------------------------------------------------------------- lookups
// 1 when word, normalised when the list has a normaliser that accepts it, is listed; else 0.
// Scratch strings come from engine (a string of its own when engine is null).
int isin_stopwords(const char *word, const stopwords *list, mrph_engine *engine);
int isin_no_normalizer_stopwords(const char *word, const stopwords *list);   // the exact bytes
// 1 when the list has a normaliser and it accepts word (the result in out), else 0.
int apply_normalizer_stopwords(d_string *out, const char *word, const stopwords *list, mrph_engine *engine);

// ---------------------------------------------------------------- files
// The stored record: type, version, reserved, the dictionary, then the run-time table and
// the normaliser each after its tag (or STOPWORDS_ABSENT_TAG). 1, or 0 on a write error.
int write_stopwords(FILE *file, const stopwords *list);
// A new list, or null after "Unknown version (%u)\n", a truncated or corrupt record, or
// the error of a part's reader.
stopwords *read_stopwords(FILE *file);
// The file: the file header (version 1, STOPWORDS_TYPE), then the record. 1, or 0 after
// "%s: cannot open file\n" or a write error.
int save_stopwords(const char *path, const stopwords *list);
// Null after "%s: cannot open file\n", "%s: incorrect file type (%u)\n" or the record's error.
stopwords *load_stopwords(const char *path);

// ---------------------------------------------------------------- output forms
int display_list_stopwords(FILE *file, const stopwords *list);   // prints nothing: 0
int display_list_std_stopwords(const stopwords *list);           // the same on the output stream
