// headers_http: the ordered header fields of one HTTP message. Names are compared without
// regard to ASCII case; the list keeps insertion order, which is also the order the fields
// go onto the wire. Date, Last-Modified and Content-Length are cached as numbers after
// their first successful read or their own setter. One owner; not shared between threads.
//
// No field can smuggle a line onto the wire: a name or value holding CR or LF (or a null
// text) is refused by every adding operation, which then returns 0 and leaves the list as
// it was. A value read back is always one line.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;

struct headers_http {
    d_strings *fields;        // name of field i at 2i, its value at 2i + 1; later slots are stale
    int64_t date;             // seconds since the epoch; 0 = not yet known
    int64_t last_modified;    // seconds since the epoch; 0 = not yet known
    uint32_t content_length;  // 0 = not yet known
    uint32_t field_count;
    d_string *scratch;        // a field value fetched for parsing
};

// Life cycle. init gives null only when memory ran out.
headers_http *init_headers_http();
void free_headers_http(headers_http *list);                  // null passes
void clear_headers_http(headers_http *list);                 // no fields, every cache 0

// 1 when a name or value can stand in a field: not null, no CR, no LF; the name not empty.
int is_field_text_headers_http(const char *name, const char *value);

// Adding. Each gives 1, or 0 (list unchanged) for a refused name or value or no memory.
// add: the first field of that name (any case) takes the name as written and the value;
// otherwise the field is appended. append: always appended.
int add_headers_http(headers_http *list, const char *name, const char *value);
int append_headers_http(headers_http *list, const char *name, const char *value);

// Reading. get: 1 with the first value of that name copied into out; 0 (out untouched)
// when there is none. get_all: the number n of fields of that name, their values stored at
// 0 to n - 1 of out in list order (later positions untouched).
int get_headers_http(const headers_http *list, const char *name, d_string *out);
uint32_t get_all_headers_http(const headers_http *list, const char *name, d_strings *out);
int header_exists_headers_http(const headers_http *list, const char *name);
uint32_t get_nb_fields_headers_http(const headers_http *list);
// Removing: every field of that name (any case) leaves the list, the others keep their
// order; a cached number of that field is forgotten. The number of fields removed.
uint32_t rm_headers_http(headers_http *list, const char *name);
// The name and value of field i (i below the field count); null past the end.
const char *get_nth_name_headers_http(const headers_http *list, uint32_t i);
const char *get_nth_value_headers_http(const headers_http *list, uint32_t i);

// Appends "name: value\r\n" for each field in order.
void print_headers_http(const headers_http *list, d_string *out);

// Dates are read with "%a, %e %b %Y %T" as GMT (the zone word is not read) and written as
// "%a, %d %b %Y %H:%M:%S GMT". A value that does not read as a date gives 0 and is not
// cached, like an absent field.
int64_t get_date_headers_http(headers_http *list);
int set_date_headers_http(headers_http *list, int64_t seconds);           // 1, or 0 when no memory
int64_t get_last_modified_headers_http(headers_http *list);
int set_last_modified_headers_http(headers_http *list, int64_t seconds);  // 1, or 0 when no memory

// The leading decimal integer of Content-Length (as atol reads it) cut to 32 bits; 0 when
// absent. 0 is never cached, so such a field is read again each time.
uint32_t get_content_length_headers_http(headers_http *list);
// The whole Content-Length field as a 64-bit count, for readers that bound a body: its
// decimal digits, blanks around them allowed; -1 when the field is absent, holds anything
// else, or passes INT64_MAX. No cache.
int64_t get_content_length_64_headers_http(const headers_http *list);
// Writes n with "%d" (add or replace) and caches it. A negative length would announce a
// body no peer can frame: it is refused with 0 and the list unchanged.
int set_content_length_headers_http(headers_http *list, int32_t n);

// Shortcuts on fixed names: getters as get_headers_http, setters as add_headers_http.
int get_content_type_headers_http(const headers_http *list, d_string *out);  // "Content-Type"
int set_content_type_headers_http(headers_http *list, const char *value);
int get_host_headers_http(const headers_http *list, d_string *out);          // "Host"
int set_host_headers_http(headers_http *list, const char *value);
int get_user_agent_headers_http(const headers_http *list, d_string *out);    // "User-Agent"
int set_user_agent_headers_http(headers_http *list, const char *value);
int get_server_headers_http(const headers_http *list, d_string *out);        // "Server"
int set_server_headers_http(headers_http *list, const char *value);
int get_referer_headers_http(const headers_http *list, d_string *out);       // "Referer"
int set_referer_headers_http(headers_http *list, const char *value);
