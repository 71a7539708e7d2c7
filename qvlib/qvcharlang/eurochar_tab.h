// eurochar_tab: tables of which byte codes of a single-byte character set are letters, built
// from the set's mapping to Unicode ("0xNN<tab>0xNNNN" lines, '#' comments), for the word-list
// tools that cut words out of a corpus. A result written to a stream is a class line: 256
// flags (with each byte's code point in the Unicode form). No state.
#pragma once

#include <cstdint>
#include <cstdio>

// Entries of a byte letter table.
constexpr uint8_t EUROCHAR_NO_LETTER = 0;
constexpr uint8_t EUROCHAR_LETTER = 1;
constexpr uint8_t EUROCHAR_UNMAPPED = 2;   // no line maps the byte (0 once written to a stream)

struct eurochar_tab {
    uint8_t flags[256];      // one entry per byte code
};

struct eurochar_utab {
    uint8_t flags[256];      // as in eurochar_tab
    uint16_t codes[256];     // the code point each byte maps to, 0 when unmapped
};

// Mapping files. A line starting with "0x" maps the byte of the two hexadecimal digits after
// it to the code point of the four digits after the line's last later "0x" (high byte first;
// a line naming no code point leaves its byte unmapped); digits 0-9, A-F and a-f read as
// their values, anything else as 0. A character that starts neither a comment, nor a mapping
// line, nor a line end is reported "Invalid format %s.\n" (with the path, through the
// diagnostics sink as an error) once for each such character. Reads the whole file: 1, or 0
// after "Unable to open %s.\n" (code 0) when it cannot be opened or is no regular file.
int read_eurochar_mapping(eurochar_utab *tab, const char *mapping_path);

// Builders: a new table, or null after "Unable to open %s.\n" (code 0) or when memory ran
// out. With out non-null, unmapped entries become 0 and the table is written to out as one
// line, "%d" per entry without separator (the utab form follows each with the four
// upper-case digits of the code point), then "\n"; out is flushed, not closed: the caller
// owns it. A failed write raises "Unable to write the table." (code 0) and gives null.
eurochar_tab *create_eurochar_tab(FILE *out, const char *mapping_path);
eurochar_utab *create_eurochar_utab(FILE *out, const char *mapping_path);
void rm_eurochar_tab(eurochar_tab *tab);     // null passes
void rm_eurochar_utab(eurochar_utab *tab);   // null passes
