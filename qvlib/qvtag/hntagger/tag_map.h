// tag_map: a small standalone table from names (typically tag names) to integer codes,
// answering with the code of the longest known prefix of a string. Built from a code file
// ("name,code" lines) and a mapping file ("key,name" lines); written and read in binary
// form. Read-only once built or read: map_tag writes only to the caller's code. No part of
// the taggers consults it; it is offered to programs.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_dir_13;

constexpr int32_t TAG_MAP_TYPE = 23987398;     // record and file type code
constexpr int32_t TAG_MAP_VERSION = 1;
constexpr int32_t TAG_MAP_NO_CODE = 16;        // the code out when no key matches
constexpr int32_t TAG_MAP_CLASS_BASE = 10000;  // codes above it name a class: code - 10000
constexpr int32_t TAG_MAP_NO_CLASS = 2;        // the class of every other answer

struct tag_map {
    uint32_t count;         // use count
    int32_t owner;          // owner tag
    at_dir_13 *code_fso;    // key -> code + 1, directly indexed with 32-bit values
};

// Life cycle. build_ gives a new map (use count 0) or null after "Unable to open %s." (an
// input file), "Unable to open file %s with write permissions" (its private working file)
// or a build failure. A line without a comma is skipped after the warning "Incorrect syntax
// on the line [%s] in file %s"; a mapping line naming a tag the code file lacks is skipped
// after "Unknown tag code %s in file %s".
tag_map *build_tag_map(const char *mapping_path, const char *code_path);
// One use less when owner matches; at the last use the automaton and the record are freed.
void rm_tag_map(tag_map *map, int32_t owner);

// Record layout (little-endian):
//   int32   type code    23987398
//   int32   version      1
//   the directly indexed automaton (write_at_dir_13)
int write_tag_map(FILE *file, const tag_map *map);   // 1, or 0 on a write error
// A new map (use count 0), or null after "Unknown data type in read_tag_map", "Unknown
// version in read_tag_map" or the automaton reader's errors (a cut stream among them).
tag_map *read_tag_map(FILE *file);
// A file: the header (write_file_type, type 23987398), then the record. Null after "%s:
// cannot open file\n", "%s: incorrect file type (%u)\n" or the record's errors.
tag_map *load_tag_map(const char *path);

// The code of the longest key that is a prefix of string goes to *code (TAG_MAP_NO_CODE when
// none, or when only a shorter key of code 0 matched); the result is code - 10000 for a code
// above 10000, else TAG_MAP_NO_CLASS (also for a map whose automaton lacks 32-bit values).
int32_t map_tag(int32_t *code, const char *string, const tag_map *map);
