// chinese_synonym: the synonyms and the other written forms (simplified, traditional) of a
// Chinese word in UTF-8, from up to six string lists: general synonyms and the two
// conversion lists, each with a customer version consulted first. Offered to embedding
// hosts; read-only once built and shared between threads, each bringing its own context
// and result (chinese_synonym_result.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/chinese/chinese_synonym_result.h"

struct classifier;

constexpr int32_t CHINESE_SYNONYM_VERSION = 1;

// The lists, in file order.
enum chinese_synonym_list : uint32_t {
    CHINESE_SYNONYM_LIST = 0,            // word -> "syn:class;syn:class..."
    CHINESE_SYNONYM_CUSTOMER_LIST,       // the same, consulted first
    CHINESE_SYNONYM_FROM_SIMPLIFIED,     // simplified word or character -> its traditional form
    CHINESE_SYNONYM_FROM_TRADITIONAL,    // traditional word or character -> its simplified form
    CHINESE_SYNONYM_CUSTOMER_FROM_SIMPLIFIED,    // consulted before the simplified list
    CHINESE_SYNONYM_CUSTOMER_FROM_TRADITIONAL,   // consulted before the traditional list
    CHINESE_SYNONYM_LISTS
};

struct chinese_synonym {
    int32_t count;                              // references
    int32_t owner;
    classifier *lists[CHINESE_SYNONYM_LISTS];   // each optional (null)
};

// Life cycle. init: every list absent; null when memory is short. rm frees the lists and the
// record when owner matches and at most one reference is held, else drops one; null passes.
chinese_synonym *init_chinese_synonym();
void rm_chinese_synonym(chinese_synonym *synonym, int32_t owner);

// Builds from "key,info" text files (build_classifier_with_strings, '/' and ',' in pattern
// mode) and saves to output. Without existing: the synonym, simplified and traditional lists
// from the three files; with existing (a saved object): its lists, with the three customer
// lists built from the files instead. A null file leaves its list out (or as it was). 1; 0
// when a file does not build, existing does not load or output cannot be written.
int build_chinese_synonym(const char *output, const char *existing, const char *synonyms,
                          const char *from_simplified, const char *from_traditional);

// Files (little-endian): int32 version 1, then for each list in order an int32 presence flag
// (1 present, 0 absent) and, when present, the list (write_classifier).
int write_chinese_synonym(FILE *file, const chinese_synonym *synonym);   // 1, or 0 on a write error
// 0 when not created or written (a partly written file is removed).
int save_chinese_synonym(const char *path, const chinese_synonym *synonym);
// New object, or null for a version other than 1 ("Unknown version\n") or a list that does
// not read. A list is read only when its flag is exactly 1.
chinese_synonym *read_chinese_synonym(FILE *file);
chinese_synonym *read_chinese_synonym_v1(FILE *file);   // after the version
chinese_synonym *load_chinese_synonym(const char *path);   // null when it cannot be opened

// Look-up: clears result and fills it with the word's synonyms and, unless the word is
// ASCII, its other written forms, by the context's input and enabled classes. The number of
// answers.
uint32_t lookup_chinese_synonym(chinese_synonym_result *result, const char *word, const chinese_synonym *synonym,
                                chinese_synonym_context *context);

// The steps of the look-up over one list, with the context's input class and enabled classes.
// Whole-word conversion: non-zero when the list holds the word.
int simplified_to_traditional_chinese_synonym(chinese_synonym_result *result, const char *word, const classifier *list,
                                              classifier_engine *engine, dt_engine *pools,
                                              const chinese_synonym_context *context);
// Character by character, unlisted characters copied; the result is added even when nothing
// changed; an absent list copies every character. 1; 0 when memory is short.
int fallback_simplified_to_traditional_chinese_synonym(chinese_synonym_result *result, const char *word,
                                                       const classifier *list, classifier_engine *engine,
                                                       dt_engine *pools, const chinese_synonym_context *context);
// The word's synonyms from a synonym list: non-zero when listed. An item without ':' (an
// empty one too) empties the whole result and the word counts as not listed.
int normalization_chinese_synonym(chinese_synonym_result *result, const char *word, const classifier *list,
                                  classifier_engine *engine, dt_engine *pools, const chinese_synonym_context *context);
