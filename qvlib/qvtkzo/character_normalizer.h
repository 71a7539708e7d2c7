// character_normalizer: byte-by-byte rewriting of text, each of the 256 byte values replaced
// by a string of its own (empty, one byte or more). The index folds case and strips accents
// of field text with one, stores it beside its files and passes query terms and word look-ups
// through the one installed for the process. It knows nothing of encodings: a multi-byte
// character is rewritten byte by byte.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;

constexpr int32_t CHARACTER_NORMALIZER_FILE_TYPE = 226040706;
constexpr int32_t CHARACTER_NORMALIZER_VERSION = 1;
constexpr uint32_t CHARACTER_NORMALIZER_ENTRIES = 256;   // one replacement per byte value

struct character_normalizer {
    d_strings *replacements;   // exactly 256 strings; entry b replaces byte value b
};

// Every int result is 0 on success and -1 on failure; a null argument is a failure. No
// operation raises an error of its own (the string-vector reader reports a corrupt vector).

// Life cycle. A new or cleared normaliser maps every byte to the empty string, so it
// deletes everything until mappings are added or loaded.
character_normalizer *init_character_normalizer();   // null when memory ran out
int free_character_normalizer(character_normalizer *normalizer);   // uninstalls it when it is the process-wide one
int clear_character_normalizer(character_normalizer *normalizer);

// Mappings. The replacement of byte value 0 cannot be set (the text ends there): -1, and
// nothing changes; -1 too for a null replacement or when memory ran out.
int add_mapping_character_normalizer(character_normalizer *normalizer, uint32_t byte, const char *replacement);
// Empties output and appends the replacement of every byte of the NUL-terminated text in
// order; output's buffer (borrowed), or null with output untouched when an argument is null
// or memory ran out.
char *apply_character_normalizer(const character_normalizer *normalizer, const char *text, d_string *output);

// File layout (little-endian):
//   int32   type code 226040706
//   int32   version 1
//   the 256 replacements as write_d_strings writes a string vector
int write_character_normalizer(const character_normalizer *normalizer, FILE *file);   // -1 when a write failed
int save_character_normalizer(const character_normalizer *normalizer, const char *path);  // -1 also when the file cannot be made
// Clears the normaliser, then reads a file: -1 for a wrong type code or version, a corrupt
// or truncated vector, or one that does not hold exactly 256 strings; the normaliser is then
// left cleared (its caller frees it).
int read_character_normalizer(character_normalizer *normalizer, FILE *file);
int load_character_normalizer(character_normalizer *normalizer, const char *path);   // -1 also when the file cannot be opened

// The process-wide normaliser. Install it before any thread reads it (when an index is built
// or loaded, before queries run): installing frees the one it replaces, which a thread still
// applying it would read after the free. Installing the one already installed does nothing;
// installing null frees the installed one (at the end of the program). Always 0.
int set_global_character_normalizer(character_normalizer *normalizer);
// The installed normaliser (borrowed), or null: callers then use words as they are.
character_normalizer *get_global_character_normalizer();
