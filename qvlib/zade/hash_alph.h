// The alphabet kinds built on this library's hash tables: a hash_string (letters are the
// keys' infos), a frozen static_hash_string (read-only, shareable, with a memory image),
// and hash_alph, a lockable alphabet of a base part and an extension part that the
// morphology engine uses as a resettable, growable copy of another alphabet
// (create_extandable_alph_o). The shell and its generic operations are in alph_o.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/alph_o.h"

struct hash_string;
struct static_hash_string;
struct dl_tab;
struct d_string;

constexpr uint32_t HASH_ALPH_TABLE_SIZE = 1237;    // each part's table: 1861 buckets, no values
constexpr uint32_t HASH_ALPH_FIRST_IDS = 1000;     // first size of each part's id table
constexpr uint32_t HASH_ALPH_FIRST_TEXTS = 1000;   // first capacity of each part's texts

// One part of a hash_alph: its strings in order of addition.
struct hash_alph_part {
    hash_string *table;     // text -> number
    uint32_t nb_strings;    // strings added to this part
    uint32_t texts_length;  // bytes of texts in use
    dl_tab *ids;            // per position in this part, the offset of its text
    d_string *texts;        // the NUL-terminated texts
};

struct hash_alph {
    uint32_t count;         // reference count, 0 at creation
    int32_t owner;          // owner tag, 0 at creation
    uint32_t locked;        // 1: additions refused
    uint32_t extension;     // 1: new strings go to the extension part
    hash_alph_part base;    // strings added before the extension flag was set
    hash_alph_part ext;     // strings added since; reset_alph_alph empties it
};

// Shells over the tables. Each raises the wrapped object's reference count when its owner
// tag is 0 (the shell then holds a reference); null when no memory. Releasing the shell's
// last reference (rmO) drops that reference as owner 0, so an object owned by another tag
// stays with its owner; an object over a mapped image (owner -1) is released with the shell.
alph_o *hash_string_to_alph_o(hash_string *table);              // kind ALPH_HASH_STRING
alph_o *static_hash_string_to_alph_o(static_hash_string *table); // kind ALPH_STATIC_HASH_STRING; no inAddString
alph_o *hash_alph_to_alph_o(hash_alph *alph);                    // kind ALPH_HASH_ALPH

// Readers of read_alph_o for the two kinds that write themselves: the table's stream
// (after the kind header) wrapped in a new shell; null after the table reader's error.
alph_o *read_alph_o_hash_string(FILE *file);
alph_o *read_alph_o_static_hash_string(FILE *file);

// hash_alph.
hash_alph *init_hash_alph();   // new and empty, both flags 0; null when no memory
// Adds text under number to the base part, or to the extension part when the extension
// flag is set; 1, or 0 after "Operation not permitted, alphabet locked." (code 0) or when
// no memory was left.
int add_elt_hash_alph(hash_alph *alph, const char *text, uint32_t number);
uint32_t get_info_hash_alph(const char *text, const hash_alph *alph);   // base, else extension, else QV_NONE
// Copies the text of number (base positions first, then extension positions) into
// destination: 1, or QV_NONE for a number beyond both parts.
int get_dstr_hash_alph(d_string *destination, uint32_t number, const hash_alph *alph);
void reset_alph_alph(hash_alph *alph);   // empties the extension part only
// Owner first: nothing unless owner equals the tag; frees at a count below 2, else lowers it.
void rm_hash_alph(hash_alph *alph, int32_t owner);
// A new hash_alph shell whose base part holds every letter of source under its number,
// extension flag set, source-alphabet field pointing at source (not a reference). Null
// after "Alphabet kind %u has no letter list." (a kind without nbStrings or with QV_NONE
// letters), "Alphabet kind %u gives no text for letter %u." or when no memory was left.
alph_o *create_extandable_alph_o(alph_o *source);

// Slot functions of the three kinds.
uint32_t nbStrings_hash_string(alph_o *a);
uint32_t inAddString_hash_string(alph_o *a, const char *text);
uint32_t inString_hash_string(alph_o *a, const char *text, void *engine);
int getDString_hash_string(alph_o *a, d_string *destination, uint32_t letter);  // needs the table's id mapping
int writeO_hash_string(alph_o *a, FILE *file);
void rmO_hash_string(alph_o *a, int32_t owner);
int setO_threadid_hash_string(alph_o *a, int32_t owner);
void freeFSO_hash_string(alph_o *a);
void clearO_hash_string(alph_o *a);

uint32_t nbStrings_static_hash_string(alph_o *a);
uint32_t inString_static_hash_string(alph_o *a, const char *text, void *engine);
int getDString_static_hash_string(alph_o *a, d_string *destination, uint32_t letter);
int writeO_static_hash_string(alph_o *a, FILE *file);
void rmO_static_hash_string(alph_o *a, int32_t owner);
uint64_t memO_static_hash_string(alph_o *a);
uint64_t serializeO_static_hash_string(alph_o *a, void *buffer);

uint32_t nbStrings_hash_alph(alph_o *a);
uint32_t inAddString_hash_alph(alph_o *a, const char *text);
uint32_t inString_hash_alph(alph_o *a, const char *text, void *engine);
int getDString_hash_alph(alph_o *a, d_string *destination, uint32_t letter);
void rmO_hash_alph(alph_o *a, int32_t owner);
void freeFSO_hash_alph(alph_o *a);
