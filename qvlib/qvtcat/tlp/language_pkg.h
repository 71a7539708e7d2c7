// Language package: the morphological forms of words, as the categoriser's language
// expansion pass asks for them. This stands in until the language packages are built: a
// package is read from a small text file of lines "word:form,form/N,form/V" (a form may
// carry a part-of-speech tag after "/"), and the options from lines "language:tags".
// Loaded packages are read-only and shared; engines and options are per thread.
#pragma once

#include <cstdint>

#include "qvstd/string_pools.h"

struct d_string;
struct d_strings;
struct hash_string;

struct language_pkg {
    int32_t count;          // use count
    int32_t owner;          // owner tag, 0 at creation
    hash_string *words;     // word -> index into forms
    d_strings *forms;       // by word: its forms as written, "form[/TAG],form..."
};

// The expansion options: the tags to expand per language, and a part-of-speech restriction.
struct language_pkg_context {
    int32_t owner;               // owner tag, 0 at creation
    int32_t pos_restricted;      // 1: only forms whose tag begins with pos_letter
    char pos_letter;             // 'N', 'V' or 'A'
    d_strings *language_tags;    // the "language:tags" lines as read
};

// Per-thread scratch: the pool of strings callers may borrow.
struct language_pkg_mem_engine {
    int32_t owner;               // owner tag, 0 at creation
    ds_engine *strings;          // borrowed scratch strings
};

// Life cycle. A package from its text file; null after "%s: cannot open file\n" (code 0)
// or when memory ran out. Lines without ':' are passed over.
language_pkg *load_language_pkg(const char *path);
void rm_language_pkg(language_pkg *pkg, int32_t owner);   // owner first; a count above 1 is lowered
// Options from a text file of "language:tags" lines; made (empty) also when the file cannot
// be read. Null only when memory ran out.
language_pkg_context *load_txt_language_pkg_context(const char *path);
void rm_language_pkg_context(language_pkg_context *context, int32_t owner);
language_pkg_mem_engine *init_language_pkg_mem_engine(const language_pkg *pkg);   // null when memory ran out
void rm_language_pkg_mem_engine(language_pkg_mem_engine *engine, int32_t owner);

// The forms of word that the options allow, into out (from position 0) as consecutive
// NUL-terminated strings; their number, 0 for an unknown word (out then empty).
uint32_t generate_morpho_equivalent_language_pkg(d_string *out, const char *word, const language_pkg_context *context,
                                                 const language_pkg *pkg, language_pkg_mem_engine *engine);
