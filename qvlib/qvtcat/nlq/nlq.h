// Natural-language query expansion: a concept extractor that finds the nouns, noun phrases
// and known compounds of a query, and a language package that gives the other inflected
// forms of their head words. Read-only once built or read; shared between threads, each of
// which brings its own nlq_engine (nlq_context.h). Matching lives in nlq_query.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;
struct language_pkg;

constexpr int32_t NLQ_TYPE = 982373;   // record type and stand-alone file type
constexpr int32_t NLQ_VERSION = 1;

struct nlq {
    uint32_t ref_count;      // use count; a new object has 0
    int32_t owner;           // owner tag
    language_pkg *pkg;       // one use held: the forms of head words
    concepts *extractor;     // one use held: finds "N", "NP" and "COMPOUNDS" concepts
};

// ---------------------------------------------------------------- life cycle
nlq *init_nlq();   // empty; null without memory
// Loads both files and holds one use of each; the package's tag prefixes stay as loaded.
// Null when either cannot be loaded (after the loader's error).
nlq *build_nlq(const char *pkg_path, const char *concepts_path);
// Nothing unless owner matches; below a count of 2 the package and the extractor are
// released with that owner and the record freed, else the count drops.
void rm_nlq(nlq *object, int32_t owner);

// ---------------------------------------------------------------- files
// Record layout: int32 type 982373, int32 version 1, the language package record, the
// concept extractor record. 1, or 0 on a write error or a missing part.
int write_nlq(FILE *file, const nlq *object);
// A new object whose package expands nouns only (tag prefix "N"). Null after "Incorrect file
// type" or "Unknown version" (code 0) or a part reader's error.
nlq *read_nlq(FILE *file);
// The file header then the record. Null after "Unable to open %s." or "Unknown file type in
// %s." (code 0) or the reader's errors; the file is closed before any of them.
nlq *load_nlq(const char *path);
