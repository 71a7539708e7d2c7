// query_mapping: whole query texts mapped to replacement texts, read from the query server's
// -query_mapping file; a mapped query is reported with a "MAPPING" alert. Filled once at start
// and read by every worker without a lock; a lookup changes only the caller's own text.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct hash_string;

constexpr uint32_t QUERY_MAPPING_SIZE = 1237;   // buckets of the key table, room of the replacements

struct query_mapping {
    hash_string *keys;          // lower-cased query text -> entry number
    d_strings *replacements;    // per entry, the replacement as written
    uint32_t count;             // entries added
    uint32_t empty_key_entry;   // the entry of the empty key (the key table holds none), or QV_NONE
};

// Life cycle. Constructors give null only when memory ran out.
query_mapping *init_query_mapping();
// A mapping filled from the file, "key|replacement" a line; an empty mapping, without a
// message, when the file cannot be opened.
query_mapping *load_txt_query_mapping(const char *path);
void rm_query_mapping(query_mapping *mapping);   // null passes

// Appends the replacement as a new entry and binds the key (as given) to it; 1, or 0
// without memory.
int add_mapping_query_mapping(const char *key, const char *replacement, query_mapping *mapping);
// 1 when the query text is mapped, the replacement then in output; 0 otherwise. The text is
// compared inside one pair of enclosing carets or double quotes and is lower-cased in place.
int check_query_mapping(d_string *output, char *text, const query_mapping *mapping);
