// concepts_parse_data: what a check of one concept definition leaves behind (its kind, the
// error count and the joined error messages) together with the tables the grammar actions
// of a grammar definition read and fill. Made once, reused for many definitions (each parse
// clears it first), used by one thread at a time. The parser is concepts_parse.h.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct hash_string;

// Kinds of definition a parse recognises.
constexpr int32_t CONCEPTS_DEFINITION_NONE = 0;         // before any parse
constexpr int32_t CONCEPTS_DEFINITION_GRAMMAR = 6;      // first line "#ROOT" or "# ROOT"
constexpr int32_t CONCEPTS_DEFINITION_CLASSIFIER = 7;   // entry,information lines
constexpr int32_t CONCEPTS_DEFINITION_REGEX = 8;        // first line "__REGEX__"

constexpr uint32_t CONCEPTS_PARSE_OTHER_BUCKETS = 367;    // the other-entries table made on demand
constexpr uint32_t CONCEPTS_PARSE_STRING_BUCKETS = 251;   // the grammar actions' string table

struct concepts_parse_data {
    uint32_t count;                 // use count, 0 as made
    int32_t owner;                  // owner tag, 0 as made
    int32_t type;                   // CONCEPTS_DEFINITION_ kind of the last parse
    hash_string *semdic_entries;    // semantic-dictionary entries, or null; owned
    hash_string *tagger_entries;    // tagger entries, or null; owned
    hash_string *other_entries;     // other entries, or null; owned
    d_strings *strings;             // the grammar actions' string list
    int32_t nb_strings;             // strings the actions have stored
    hash_string *string_table;      // the grammar actions' string table
    int32_t requires_tagging;       // the definition needs part-of-speech tagging
    int32_t requires_semdic;        // the definition needs the semantic dictionary
    int32_t nb_errors;              // errors of the last parse
    d_string *error_message;        // those errors, joined by "\n"
};

// ---------------------------------------------------------------- life cycle
// Empty strings, string table and message, no entry tables; null when memory ran out.
concepts_parse_data *init_concepts_parse_data();
// The same with the three tables (each may be null), which the record then owns.
concepts_parse_data *init2_concepts_parse_data(hash_string *semdic_entries, hash_string *tagger_entries,
                                               hash_string *other_entries);
// Nothing unless owner matches the tag; above one use lowers the count; else frees the
// record with every table it holds.
void rm_concepts_parse_data(concepts_parse_data *pd, int32_t owner);
// Empties the strings, the string table and the message; the string count, both flags and
// the error count go to 0. The type and the entry tables stay.
void clear_concepts_parse_data(concepts_parse_data *pd);

// ---------------------------------------------------------------- entry tables
// Each stores the table, which the record then owns; a table stored before is not released
// and is the caller's again.
void set_semdic_entries_concepts_parse_data(concepts_parse_data *pd, hash_string *table);
void set_tagger_entries_concepts_parse_data(concepts_parse_data *pd, hash_string *table);
void set_other_entries_concepts_parse_data(concepts_parse_data *pd, hash_string *table);
// Adds the text with information 1, making the table first when there is none. 1, or 0
// when memory ran out or the text is null or empty.
int add_other_entry_concepts_parse_data(concepts_parse_data *pd, const char *text);
// Removes the text when the table exists; nothing otherwise.
void rm_other_entry_concepts_parse_data(concepts_parse_data *pd, const char *text);

// ---------------------------------------------------------------- flags and results
int32_t get_requires_tagging_concepts_parse_data(const concepts_parse_data *pd);
int32_t requires_tagging_concepts_parse_data(const concepts_parse_data *pd);   // the same
void set_requires_tagging_concepts_parse_data(concepts_parse_data *pd, int32_t flag);
int32_t get_requires_semdic_concepts_parse_data(const concepts_parse_data *pd);
int32_t requires_semdic_concepts_parse_data(const concepts_parse_data *pd);     // the same
void set_requires_semdic_concepts_parse_data(concepts_parse_data *pd, int32_t flag);
// The kind of the last parse (CONCEPTS_DEFINITION_); 0 for a null record.
int32_t get_tp_concepts_parse_data(const concepts_parse_data *pd);
int32_t get_type_concepts_definition(const concepts_parse_data *pd);
// The errors of the last parse; 0 for a null record.
int32_t get_error_count_concepts_parse_data(const concepts_parse_data *pd);
int32_t get_nb_errors_concepts_definition(const concepts_parse_data *pd);
// Their messages joined by "\n" (borrowed until the next parse); "" for a null record.
const char *get_error_message_concepts_parse_data(const concepts_parse_data *pd);
const char *get_errmsg_concepts_definition(const concepts_parse_data *pd);

// Appends one error: "\n" first unless it is the first, then text; the count rises by one.
// The parser's own way of reporting, open to grammar actions.
void add_error_concepts_parse_data(concepts_parse_data *pd, const char *text);
