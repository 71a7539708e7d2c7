// CGI parameters: the name=value pairs of query strings and form bodies.
//   cgi_params        a reusable set keeping every value of every name, fed by a
//                     character-level decoder (the small server parses each request into one)
//   parse_cgi_arguments and its two ready callbacks split a query into decoded pairs
//   cgi_escape_param  percent-encodes every byte of a parameter for a URL
// A "%" followed by two bytes that are not both hexadecimal digits is kept as it is by both
// decoders, and the two bytes are read as ordinary text.
#pragma once

#include <cstdint>

struct at_val;
struct d_string;
struct d_strings;
struct dp_tab;
struct hash_string;
struct object_engine;

struct cgi_params {
    hash_string *index;        // name -> number
    uint32_t count;            // names
    d_strings *names;          // name of number i at i
    dp_tab *values;            // for number i, a d_strings of its values in arrival order
    object_engine *list_pool;  // where value lists come from and go back to on clear
    d_string *name_buffer;     // decoding scratch
    d_string *value_buffer;
};

// Flag bits of the parse, get-value and encode operations.
constexpr uint32_t CGI_ADD = 1;          // parse / encode: add to what is there (bit 0)
constexpr uint32_t CGI_ADD_ALSO = 2;     // the same (bit 1)
constexpr uint32_t CGI_QUESTION = 4;     // encode: start with "?&"
constexpr uint32_t CGI_EMPTY_TEXT = 1;   // get value: "" rather than null for an absent value
constexpr uint32_t CGI_EMPTY_NULL = 2;   // get value: null for a present but empty value

// Life cycle. init gives null only when memory ran out.
cgi_params *init_cgi_params();
void free_cgi_params(cgi_params *set);   // null passes
void clear_cgi_params(cgi_params *set);  // numbers start again at 0

// Decodes a query or form body ("+" a blank, "%XX" a byte, "&" between pairs, the first
// "=" between name and value, "?" dropped; a pair with an empty name is dropped). With
// flags bits 0 and 1 clear the set is cleared first. The number of names afterwards.
uint32_t parse_cgi_params(cgi_params *set, const char *text, uint32_t flags);
// One more value for a name, which is numbered on its first appearance. 1, or 0 when
// memory ran out or the name is null.
int add_param_value_cgi_params(cgi_params *set, const char *name, const char *value);

uint32_t get_number_of_params_cgi_params(const cgi_params *set);
const char *get_param_name_cgi_params(const cgi_params *set, uint32_t number);  // null past the count
uint32_t get_param_number_of_values_cgi_params(const cgi_params *set, const char *name);  // 0 when absent
// Value number index of the name. An absent name or index: "" with CGI_EMPTY_TEXT, else
// null; an empty value: null with CGI_EMPTY_NULL.
const char *get_param_value_cgi_params(const cgi_params *set, const char *name, uint32_t index, uint32_t flags);

// Encodes every value of every name, by name number, as name=value pairs joined by "&":
// letters, digits and ! $ ' ( ) * - . _ as they are, a blank as "+", any other byte as
// "%XX". Flags bits 0 and 1 clear: out is emptied first; bit 2: "?" first; bit 0 or 2: "&"
// before the first pair. Returns out's text.
const char *to_string_cgi_params(const cgi_params *set, d_string *out, uint32_t flags);

// Splits the part of text after its first "?" at "&" and ";" (empty pieces skipped), turns
// "+" into blanks, splits each piece at its first "=" and decodes "%XX" in both halves;
// callback(name, value, data) for each piece. The number of pieces; 0 without "?".
using cgi_pair_callback = void (*)(const char *name, const char *value, void *data);
uint32_t parse_cgi_arguments(const char *text, cgi_pair_callback callback, void *data);
// The two ready callbacks: data is an at_val map / a hash_string table with values.
void av_cgi_enum_func(const char *name, const char *value, void *data);
void hs_cgi_enum_func(const char *name, const char *value, void *data);
uint32_t cgi_parse(const char *text, at_val *map);
// The query of the environment variable QUERY_STRING (it has no leading "?") into the
// table; 0 when the variable is unset or empty.
uint32_t parse_cgi_args(hash_string *table);

// out becomes every byte of text as "%XX" (upper-case digits); returns out's text. A null
// text warns "Condition failed: cgi != NULL" and leaves out empty.
const char *cgi_escape_param(d_string *out, const char *text);
