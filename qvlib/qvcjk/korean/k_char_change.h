// k_char_change: the Korean character change tool. A table from key byte strings to
// replacements of at most 10 bytes, read from a text file, rewrites the start of each line
// of a text: the first two-byte characters one after another, each time looking up the
// output so far (the previous replacement and the next character) as a key.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct hash_string;

constexpr uint32_t K_CHAR_CHANGE_RECORD = 10;    // bytes per replacement record, '#'-padded
constexpr uint32_t K_CHAR_CHANGE_STEPS = 5;      // two-byte characters looked at per line

struct k_char_change_tab {
    hash_string *keys;   // key bytes -> record number 0, 1, 2 ...
    char *records;       // record n at bytes 10n to 10n+9
    uint32_t count;      // records
};

// Table file: one entry a line, "key,<anything up to a blank> <replacement>", the
// replacement running to the end of the line (a CR before the LF is not part of it).
// read_: reads the rest of the stream; a new table (null when no memory). A line that
// begins with ',' ("invalid format in the table\n"), has no ',' or no blank after it
// ("invalid format in the table at line %u\n") or a replacement over 10 bytes
// ("replacement longer than 10 bytes at line %u\n") is reported as an error diagnostic and
// skipped; empty lines are skipped silently. load_: null after "Unable to open %s.\n".
k_char_change_tab *read_k_char_change_tab(FILE *file);
k_char_change_tab *load_k_char_change_tab(const char *path);
void rm_k_char_change_tab(k_char_change_tab *table);   // null passes

// One line (length bytes, no LF inside) rewritten into out (emptied first). 1, or 0 when out
// could not grow.
int k_char_change_line(d_string *out, const char *line, uint64_t length, const k_char_change_tab *table);
// Rewrites text (up to its NUL) line by line, printing each result with "%s\n" on console
// (a text ending with LF has no empty last line). 1, or 0 on a write error or no memory.
int k_char_change(const char *text, const k_char_change_tab *table, FILE *console);
