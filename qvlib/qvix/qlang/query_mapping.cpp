// query_mapping: the mapping table, its text file and its lookup. See query_mapping.h.
#include "qvix/qlang/query_mapping.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

// Works byte by byte. Loading and lookup both pass through here, so a key and a query that differ
// just in case end up equal. The cast matters: std::tolower is undefined for negative values,
// which a plain char may hold for bytes from 0x80 up.
void lower_in_place(char *text)
{
    for (; *text != '\0'; text++)
        *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

uint32_t entry_of(const char *key, const query_mapping *mapping)
{
    return *key == '\0' ? mapping->empty_key_entry : get_info_hash_string(key, mapping->keys);
}

}   // namespace

query_mapping *init_query_mapping()
{
    auto *mapping = static_cast<query_mapping *>(qv_alloc0(sizeof(query_mapping)));
    if (mapping == nullptr)
        return nullptr;
    mapping->keys = init_hash_string(QUERY_MAPPING_SIZE, 0);
    mapping->replacements = init_d_strings(QUERY_MAPPING_SIZE);
    mapping->empty_key_entry = QV_NONE;
    if (mapping->keys == nullptr || mapping->replacements == nullptr) {
        rm_query_mapping(mapping);
        return nullptr;
    }
    return mapping;
}

void rm_query_mapping(query_mapping *mapping)
{
    if (mapping == nullptr)
        return;
    rm_d_strings(mapping->replacements, 0);
    free_hash_string(mapping->keys);
    qv_free(mapping);
}

// The key must already be lower-case: check_query_mapping lower-cases the text it looks up, so a
// key added with capitals would not be found.
int add_mapping_query_mapping(const char *key, const char *replacement, query_mapping *mapping)
{
    if (mapping == nullptr || key == nullptr || replacement == nullptr)
        return 0;
    // The number is taken here but counted only at the end, so after a failed add the next call
    // reuses it.
    const uint32_t entry = mapping->count;
    // set_at_ rather than add_: an empty replacement must still take its own entry number.
    if (compact_set_at_d_strings(mapping->replacements, entry, replacement) == 0)
        return 0;
    if (*key == '\0')
        mapping->empty_key_entry = entry;
    else if (add_elt_hash_string(mapping->keys, key, entry) == HASH_STRING_ADD_FAILED)
        return 0;
    mapping->count++;
    return 1;
}

query_mapping *load_txt_query_mapping(const char *path)
{
    query_mapping *mapping = init_query_mapping();
    FILE *file = mapping != nullptr && path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return mapping;
    char *line = nullptr;
    size_t room = 0;
    ssize_t length;
    while ((length = getline(&line, &room, file)) >= 0) {
        // Strips "\n" and "\r\n" endings alike, so that no carriage return ends up in the
        // replacement.
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        // A NUL inside the line ends it, as for every text line the server reads.
        char *bar = std::strchr(line, '|');
        if (bar == nullptr)
            continue;
        *bar = '\0';
        // The first bar is now a NUL, so only the key is lowered: "Foo|Bar|Baz" gives the key
        // "foo" and the replacement "Bar|Baz".
        lower_in_place(line);
        // A failed add ends the load; the mapping is still returned with the entries read so far.
        if (add_mapping_query_mapping(line, bar + 1, mapping) == 0)
            break;
    }
    std::free(line);
    std::fclose(file);
    return mapping;
}

int check_query_mapping(d_string *output, char *text, const query_mapping *mapping)
{
    if (text == nullptr || mapping == nullptr || *text == '\0')
        return 0;
    const size_t length = std::strlen(text);
    const char first = text[0];
    const char last = text[length - 1];
    const bool enclosed = (first == '^' && last == '^') || (first == '"' && last == '"');
    char *key = text;
    if (enclosed) {
        text[length - 1] = '\0';
        key = text + 1;   // a lone caret or quote leaves the empty key
    }
    lower_in_place(text);
    const uint32_t entry = entry_of(key, mapping);
    // The closing mark goes back on a hit and on a miss alike, so the caller's "^Foo^" comes back
    // as "^foo^".
    if (enclosed)
        text[length - 1] = last;
    if (entry == QV_NONE)
        return 0;
    if (output != nullptr)
        get_at_d_strings(output, mapping->replacements, entry);
    return 1;
}
