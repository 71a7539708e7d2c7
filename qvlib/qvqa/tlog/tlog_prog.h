// tlog_prog: the program store of the small logic language: the distinct quoted values,
// the concept names, the predicates (numbered by their string id) and the facts, each a
// numbered table with its own stream record, and the program that holds the four. Compiling
// text into a program is in tlog_parse.h. A loaded program is read-only and may be shared;
// one thread at a time compiles into a program.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct dl_tab;
struct dl2_tab;
struct hash_string;
struct tlog_single_predicate;

constexpr int32_t TLOG_PROG_TYPE = 3938738;
constexpr int32_t TLOG_VALUES_TYPE = 2343973;
constexpr int32_t TLOG_CONCEPTS_TYPE = 3083902;
constexpr int32_t TLOG_PREDICATES_TYPE = 39879283;
constexpr int32_t TLOG_FACTS_TYPE = 239873;
constexpr int32_t TLOG_VERSION = 1;
// Readers refuse counts past this: a program of the language holds a few thousand entries.
constexpr uint32_t TLOG_MAX_ENTRIES = 1u << 24;

struct tlog_values {
    int32_t count;             // use count
    int32_t owner;             // owner tag
    uint32_t nb_values;        // values 0 .. nb_values - 1
    uint32_t nb_strings;       // equal to nb_values
    dl_tab *string_of_value;   // value number -> string number (equal numbers)
    d_strings *strings;        // the values' texts
    hash_string *index;        // text -> value number
};

struct tlog_concepts {
    int32_t count;         // use count
    int32_t owner;         // owner tag
    uint32_t nb_concepts;  // names 0 .. nb_concepts - 1
    hash_string *index;    // name (with its "(") -> number
    d_strings *names;      // a list of names; the compiler leaves it empty
};

struct tlog_predicates {
    int32_t count;           // use count
    int32_t owner;           // owner tag
    uint32_t nb_predicates;  // predicates 0 .. nb_predicates - 1
    hash_string *index;      // string id -> number
};

struct tlog_facts {
    int32_t count;         // use count
    int32_t owner;         // owner tag
    uint32_t nb_facts;     // facts 0 .. nb_facts - 1
    dl_tab *predicates;    // fact -> predicate number
    dl2_tab *arguments;    // (fact, argument position) -> concept number
    // Byte keys, int32 little-endian: predicate number then each argument's concept; the
    // same key with one argument replaced by QV_NONE also maps to the fact.
    hash_string *keys;
};

struct tlog_prog {
    int32_t count;                 // use count
    int32_t owner;                 // owner tag
    tlog_values *values;           // one use held on each
    tlog_concepts *concepts;
    tlog_predicates *predicates;
    tlog_facts *facts;             // null: the program has no fact store
};

// Life cycle. Constructors give null when memory ran out (already reported). rm_ functions
// do nothing unless owner matches; a count of 2 or more is lowered, otherwise all is freed.
tlog_values *init_tlog_values();
void rm_tlog_values(tlog_values *values, int32_t owner);
tlog_concepts *init_tlog_concepts();
void rm_tlog_concepts(tlog_concepts *concepts, int32_t owner);
void clear_tlog_concepts(tlog_concepts *concepts);   // no names, numbering from 0 again
tlog_predicates *init_tlog_predicates();
void rm_tlog_predicates(tlog_predicates *predicates, int32_t owner);
tlog_facts *init_tlog_facts();
void rm_tlog_facts(tlog_facts *facts, int32_t owner);
tlog_prog *init_tlog_prog();   // four empty tables
void rm_tlog_prog(tlog_prog *prog, int32_t owner);

// Numbering: a known text keeps its number; a new one gets the count, which grows by one.
// QV_NONE after a memory error or for a null argument.
uint32_t add_quoted_string_tlog_values(tlog_values *values, const char *text);
uint32_t in_add_tlog_concepts(tlog_concepts *concepts, const char *name);
uint32_t add_elt_tlog_predicates(tlog_predicates *predicates, const char *string_id);
// Lookups: the number, or QV_NONE when absent. get_value_tlog_values borrows the text
// (valid until the table changes), null past the values.
uint32_t get_tlog_values(const tlog_values *values, const char *text);
const char *get_value_tlog_values(const tlog_values *values, uint32_t number);
uint32_t get_tlog_concepts(const tlog_concepts *concepts, const char *name);
uint32_t get_tlog_predicates(const tlog_predicates *predicates, const char *string_id);

// The fact of the predicate p (its predicate number and argument concepts set): a known key
// gives its fact, else a new fact with the count as number. QV_NONE after a memory error.
uint32_t add_fact_tlog_facts(tlog_facts *facts, const tlog_single_predicate *p);
// The fact of a key of n int32 (predicate, then concepts, QV_NONE for any one), or QV_NONE.
uint32_t find_tlog_facts(const tlog_facts *facts, const int32_t *key, uint32_t n);
// Numbers p's arguments and p itself in prog and, when p's fact flag is set and the program
// has a fact store, adds its fact. 1, or 0 after a memory error.
int add_predicate_tlog_prog(tlog_prog *prog, tlog_single_predicate *p);

// Files. Each record: its type, version 1, then (int32 little-endian):
//   values     N; N reserved bytes (0); N; N string numbers; the strings (write_d_strings);
//              the string table (write_hash_string)
//   concepts   number of names; the name table (hash_string); the name list (d_strings)
//   predicates number of predicates; the string-id table (hash_string)
//   facts      F; F predicate numbers; argument concepts (write_dl2_tab); the key table
//   program    values, concepts, predicates, facts
// Writers give 1, or 0 on a write error or a null argument.
int write_tlog_values(FILE *file, const tlog_values *values);
int write_tlog_concepts(FILE *file, const tlog_concepts *concepts);
int write_tlog_predicates(FILE *file, const tlog_predicates *predicates);
int write_tlog_facts(FILE *file, const tlog_facts *facts);
int write_tlog_prog(FILE *file, const tlog_prog *prog);
// Readers give a new object, or null after "Incorrect file type" ("Incorrect type" for the
// values), "Unknown version" or a truncated or inconsistent record (code 0).
tlog_values *read_tlog_values(FILE *file);
tlog_concepts *read_tlog_concepts(FILE *file);
tlog_predicates *read_tlog_predicates(FILE *file);
tlog_facts *read_tlog_facts(FILE *file);
tlog_prog *read_tlog_prog(FILE *file);
// The file header (1, the type) then the record. save_ gives 1, or 0 when the file cannot
// be written; load_ gives null when the file does not open or its header names another type.
int save_tlog_prog(const char *path, const tlog_prog *prog);
int save_tlog_facts(const char *path, const tlog_facts *facts);
tlog_prog *load_tlog_prog(const char *path);
tlog_facts *load_tlog_facts(const char *path);
