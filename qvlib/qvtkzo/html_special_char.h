// html_special_char: the HTML special-character table (hsc), read from a text file, which
// turns named entities into single bytes and special bytes back into entities. Only what
// the file lists is known: numeric character references and names it lacks pass through.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct hash_string;

constexpr uint32_t HSC_NAMES_BUCKETS = 367;
constexpr int32_t HSC_NO_ENTITY = -1;   // offsets entry of a code the file does not list

struct hsc {
    hash_string *names;     // entity text ("&" through ";") -> byte code as listed
    int32_t offsets[256];   // per byte code, the offset of its entity text in texts, or HSC_NO_ENTITY
    char *texts;            // the entity texts in file order, each ending with a NUL
    // Decoding index, made once the file is read.
    int32_t nb_entries;       // entity texts held in texts
    int32_t *entry_offsets;   // per entry in file order: the offset of its text in texts
    int32_t *entry_codes;     // per entry: its byte code when it decodes (listed, low byte not 0), else -1
    int32_t *name_lengths;    // per entry: its text's length without a final ";"
    int32_t first_by_byte[256];   // per byte after "&": the first such entry that decodes, or -1
    int32_t *next_by_byte;    // per entry: the next entry after it in that chain, or -1
    int32_t first_empty;      // the first entry that decodes with an empty name ("&;"), or -1
};

// Special-character file: one entry a line, a decimal code, ":" and the entity text from
// "&" through ";" (or the line end). A line without digits, without ":" right after them or
// without "&" right after the colon is skipped; the low 8 bits of the code are used; the
// later line of a code gives its entity. A new table, or null when memory ran out (raised)
// or after "No stream to read the special characters from." for a null stream or "Cannot
// read the special characters." for a stream that failed.
hsc *load_from_file_html_special_char(FILE *in);
void rm_hsc(hsc *table);   // its table, arrays and record; null passes

// Decoding: the text with entities replaced by their bytes, into result from position 0,
// NUL-terminated. At a "&" the entities are tried in file order; one matches when its text
// without the final ";" starts the text there and its code's low byte is not 0. The first
// match gives its byte and passes over its name and a ";" that follows; without one "&" is
// copied. The result's text, or null when it could not grow.
char *html_entity_to_char(d_string *result, const char *text, const hsc *table);
// Encoding: the whole text with the bytes 160-255, the double quotation mark, "&", "<" and
// ">" replaced by their entity text (its name and ";"), into result from position 0,
// NUL-terminated; a byte the file gives no entity, and every other byte, ";" included, is
// copied. The result's text, or null when it could not grow.
char *char_to_html_entity(d_string *result, const char *text, const hsc *table);
