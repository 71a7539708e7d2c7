// Conversions over a character map: bytes of an encoding to UCS-2, UCS-2 to bytes, bytes of
// one encoding to another through UCS-2 (with position maps), and text files line by line.
// Encodings are the base runtime's ids (qvstd/qv_encoding.h); note that the two-encoding
// forms take the target before the source. Outputs, maps and scratch tables are the
// caller's, so threads sharing one map bring their own. Every function gives 1 on success
// and 0 when the encoding has no conversion, its table is missing from the map, or the text
// is refused (a code-page-1252 text holding an undefined byte); the output is then untouched.
#pragma once

#include <cstdint>
#include <cstdio>

struct byte_map;
struct chmap;
struct d_string;
struct d_ustring;
struct dl_tab;
struct fso;
struct hash_string;

// The byte map of a single-byte encoding held by the map (borrowed), or null when the map
// is null, the encoding has none or the map lacks it.
const byte_map *get_byte_map_chmap(const chmap *map, int32_t encoding);

// Single-byte conversions on a byte map alone. To Unicode: one unit per byte (0 for a byte
// without a mapping); from Unicode: a unit without a byte becomes a space. length 0: up to
// the NUL byte or the first unit 0.
int touni_d_ustring_byte_map_with_len(d_ustring *out, const char *source, uint64_t length, const byte_map *map);
int touni_d_ustring_byte_map(d_ustring *out, const char *source, const byte_map *map);
int fromuni_dstring_byte_map_with_len(d_string *out, const uint16_t *text, uint64_t length, const byte_map *map);
int fromuni_dstring_byte_map(d_string *out, const uint16_t *text, const byte_map *map);

// To Unicode. The position map (UTF-8 sources only; any other draws the warning "Positions can
// only be returned for UTF-8. Source encoding is '%s'" and is left as it was) holds each
// unit's source offset and one entry more: the bytes consumed. map may be null for UTF-8.
int touni_map_chmap(d_ustring *out, dl_tab *positions, const char *source, uint64_t length, int32_t encoding,
                    const chmap *map);
int touni_chmap(d_ustring *out, const char *source, uint64_t length, int32_t encoding, const chmap *map);
// From Unicode. The position map holds for each output byte the index of its unit.
int fromuni_map_chmap_with_len(d_string *out, dl_tab *positions, const uint16_t *text, uint64_t length,
                               int32_t encoding, const chmap *map);
int fromuni_map_chmap(d_string *out, dl_tab *positions, const uint16_t *text, int32_t encoding, const chmap *map);
int fromuni_chmap(d_string *out, const uint16_t *text, int32_t encoding, const chmap *map);

// Between two encodings. The position map (given with both scratch tables) holds for each
// output byte the source offset of its character; the unit-end table (UTF-8 sources) the
// source offset of each unit's last byte. ISO-8859-1 and UTF-8 convert without a map.
int map_map_chmap_with_len(d_string *out, dl_tab *positions, dl_tab *unit_ends, const char *source, uint64_t length,
                           int32_t target, int32_t source_encoding, const chmap *map, dl_tab *source_scratch,
                           dl_tab *middle_scratch);
int map_map_chmap(d_string *out, dl_tab *positions, dl_tab *unit_ends, const char *source, int32_t target,
                  int32_t source_encoding, const chmap *map, dl_tab *source_scratch, dl_tab *middle_scratch);
int map_chmap_with_len(d_string *out, const char *source, uint64_t length, int32_t target, int32_t source_encoding,
                       const chmap *map);
int map_chmap(d_string *out, const char *source, int32_t target, int32_t source_encoding, const chmap *map);

// Files (open stdio streams). touni_: each line (line ends kept) to big-endian UCS-2, up to
// the first line that fails; fromuni_: UCS-2 lines (big-endian unless a mark says otherwise)
// to the encoding, a failing line skipped; toutf_ / fromutf_: through a private temporary
// file, removed after; map_file_chmap: the whole input at once. The last conversion's result.
int touni_file_chmap(FILE *out, FILE *in, int32_t encoding, const chmap *map);
int fromuni_file_chmap(FILE *out, FILE *in, int32_t encoding, const chmap *map);
int toutf_file_chmap(FILE *out, FILE *in, int32_t encoding, const chmap *map);
int fromutf_file_chmap(FILE *out, FILE *in, int32_t encoding, const chmap *map);
int map_file_chmap(FILE *out, FILE *in, int32_t target, int32_t source_encoding, const chmap *map);
// Writes count units big-endian; the last unit written, or 0xFFFF after a write error.
uint16_t touni_file_chmap_cb(const uint16_t *units, uint64_t count, FILE *file);

// Byte automata. A new automaton whose band-0 byte labels are converted: each letter k (or,
// when the dictionary holds the one-byte key k, each byte of its string) is one alternative,
// converted from the source to the target encoding (the byte itself without a map or a
// result), written as a chain of transitions; the result is determinised, minimised and
// pruned. utf8_fso_chmap takes each UTF-8 character of the dictionary's string for k as
// an alternative. The input is not changed; null when memory ran out.
fso *fso_chmap(fso *automaton, const hash_string *dict, int32_t source_encoding, int32_t target_encoding,
               const chmap *map);
fso *utf8_fso_chmap(fso *automaton, const hash_string *dict);
