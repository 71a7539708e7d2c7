// The named character references of HTML 4.01 (252 names) plus "apos", case-sensitive.
#pragma once

#include <cstdint>

struct html_entity {
    const char *name;
    uint32_t value;
};

// The whole table, sorted by name in byte order; count gets its size.
const html_entity *get_html_entities(uint32_t *count);

// Matches the name at the start of text (the bytes after "&"). A name followed by ";" wins;
// otherwise the longest name the text starts with, except that "notin" without ";" is read
// as "not". Returns 1 with value and consumed (name plus ";" when taken) set, else 0.
int match_html_entity(const char *text, uint32_t *value, uint32_t *consumed);
