// Multi-language query stemmer: one query stemmer per language and a word-list language
// identifier. A phrase is stemmed by the stemmer of the language most of its words belong
// to, provided enough of them do; otherwise it is left alone. Read-only once built or read,
// it may serve several threads (each lookup keeps its counters and token to itself).
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct dp_tab;
struct language_id;
struct stemming_queries;
struct stemming_queries_context;

constexpr int32_t MULTI_STEMMING_QUERIES_TYPE = 3982738;   // record type and stand-alone file type
constexpr int32_t MULTI_STEMMING_QUERIES_VERSION = 1;
constexpr uint32_t MULTI_STEMMING_QUERIES_TABLE_SIZE = 100;   // initial size of the two tables
constexpr uint32_t MULTI_STEMMING_QUERIES_COUNTERS = 308;     // languages 0 .. 307 are counted

struct multi_stemming_queries {
    int32_t ref_count;                  // use count; 0 after creation
    int32_t owner;                      // owner tag
    uint32_t nb_stemmers;               // stemmers
    dl_tab *languages;                  // language number of each stemmer
    dp_tab *stemmers;                   // the stemming_queries of each index, one use each
    language_id *language_identifier;   // one use
};

// ---------------------------------------------------------------- life cycle
multi_stemming_queries *init_multi_stemming_queries();   // empty; null without memory
// A new stemmer over n languages: language_names holds n NUL-ended names end to end, stemmers
// n stemmers; each recognised name keeps its stemmer (one more use), an unrecognised one
// raises "Unknown language.\n" (code 0) and is left out. One use of the identifier is taken.
// Null without memory, every part then the caller's with its count as it was.
multi_stemming_queries *build_multi_stemming_queries(uint32_t n, const char *language_names,
                                                     stemming_queries *const *stemmers, language_id *identifier);
// Nothing unless owner matches; below a count of 2 releases every stemmer and the identifier
// and frees the record, else the count drops.
void rm_multi_stemming_queries(multi_stemming_queries *m, int32_t owner);

// ---------------------------------------------------------------- access
// The first stemmer of the language (borrowed), or null.
stemming_queries *get_stqu_multi_stemming_queries(const multi_stemming_queries *m, uint32_t language);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32):
//   3982738, version 1, n, n language numbers,
//   n stemmer records (write_stemming_queries), the identifier (write_language_id).
// A stand-alone file is the file header (version 1, type 3982738) followed by the record.
int write_multi_stemming_queries(FILE *file, const multi_stemming_queries *m);   // 1, or 0 (no identifier, write error)
// Null after "[%s,%d,%s] error 0.\n" + "Unknown file type.\n" / "Unkown version.\n" (code 0),
// a truncation error, or a member reader's error.
multi_stemming_queries *read_multi_stemming_queries(FILE *file);
// Null after "Unable to open %s.\n" or "Unknown file type in %s.\n" (with the location
// prefix, code 0) or the reader's error; the file is closed in every case.
multi_stemming_queries *load_multi_stemming_queries(const char *path);

// ---------------------------------------------------------------- stemming
// The phrase's words are cut by the first stemmer's tokenizer and identified; the language
// named most often (ties: the lowest number) wins when the word count times the context's
// language_ratio does not exceed its count. Its stemmer then fills the five tables as
// stemming_on_phrases does and its item count is returned; otherwise (no context either)
// 0 with the tables untouched.
uint32_t lookup_multi_stemming_queries(dl_tab *starts, dl_tab *ends, dl_tab *markers, dl_tab *text_offsets,
                                       d_string *texts, const char *phrase, const multi_stemming_queries *m,
                                       const stemming_queries_context *context);

// ---------------------------------------------------------------- host entry
extern "C" void qvtex_dll_entry();   // does nothing: for hosts that call an entry on loading
