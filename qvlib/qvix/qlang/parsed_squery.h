// parsed_squery: the squery syntax (the SQUERY= field's words and quoted phrases marked
// plain, required "+" or excluded "-") as a flat list of entries that programs read, edit
// and write back. Compiled once from its lexer table and grammar, shared read-only; each
// thread parses with its own work state into its own parsed form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tlex;
struct ty;
struct ty_engine;

// Entry types.
constexpr int32_t PARSED_SQUERY_PLAIN = 1;
constexpr int32_t PARSED_SQUERY_REQUIRED = 2;
constexpr int32_t PARSED_SQUERY_EXCLUDED = 3;

// Raw term and term of an entry move in step; the two setters derive each other in the
// reverse of the BSEARCH node's way (applications call them by name).
struct parsed_squery {
    std::vector<int32_t> types;            // PARSED_SQUERY_ per entry
    std::vector<std::string> raw_terms;    // per entry, as written
    std::vector<std::string> terms;        // per entry
};

struct squery_parser {
    tlex *lexer;
    ty *grammar;
};

struct squery_parser_engine {
    ty_engine *grammar;
};

// Parser: null when memory ran out. The grammar store is held only while compiling.
squery_parser *init_squery_parser();
void free_squery_parser(squery_parser *parser);                 // null passes
squery_parser_engine *init_squery_parser_engine();              // null when no memory
void free_squery_parser_engine(squery_parser_engine *state);    // null passes
// Appends the entries of text to squery (not emptied first). 1 when the text parsed; 0
// otherwise, the entries recognised before the error kept.
int parse_squery(const char *text, parsed_squery *squery, squery_parser *parser, squery_parser_engine *state);

parsed_squery *init_parsed_squery();            // null when no memory
void clear_parsed_squery(parsed_squery *squery);
void free_parsed_squery(parsed_squery *squery);  // null passes

// Entries. The raw setters derive the term by putting a backslash before each double quote,
// "+", "-", "{", "}", "*" and "^"; the term setters derive the raw term by dropping each
// backslash and keeping the byte after it (a lone one at the end ends the text). 1, or 0
// for a null squery or text, or an index out of range.
int add_raw_term_parsed_squery(parsed_squery *squery, int32_t type, const char *text);
int add_term_parsed_squery(parsed_squery *squery, int32_t type, const char *text);
int set_raw_term_parsed_squery(parsed_squery *squery, uint32_t i, const char *text);
int set_term_parsed_squery(parsed_squery *squery, uint32_t i, const char *text);
int set_term_type_parsed_squery(parsed_squery *squery, uint32_t i, int32_t type);
uint32_t get_number_of_terms_parsed_squery(const parsed_squery *squery);
const char *get_raw_term_parsed_squery(const parsed_squery *squery, uint32_t i);   // borrowed; null out of range
const char *get_term_parsed_squery(const parsed_squery *squery, uint32_t i);       // borrowed; null out of range
int32_t get_term_type_parsed_squery(const parsed_squery *squery, uint32_t i);      // 0 out of range

// The entries separated by one space, each ["+" or "-"] quote raw-term quote; output
// emptied first.
void to_string_parsed_squery(const parsed_squery *squery, std::string &output);
