// The hierarchical Unicode tagger's binary record and its file. Records that embed a
// u_htagger write the marker U_HTAGGER_TYPE before write_u_htagger and test it before
// read_u_htagger. Memory images are u_htagger_image.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct u_htagger;

// Record layout (little-endian int32 unless said):
//   304543, version, [versions 3 to 5] mode
//   mode 0: the htagger record, the segmenter's kind tag and body, the character map, then
//     1 and the phrase matcher or 100000000 (versions 1 and 2 have no mode field and
//     version 1 no phrase-matcher field)
//   modes 1 to 4: the dictionary tagger; [versions 4, 5] 1 and the character map, or
//     100000000; [version 5] syntax_size, the syntax alphabet, class_start and
//     class_members, or 100000000 without syntax
// Versions by compatibility date (0: the newest): from 20110518 5, from 20110511 4, else 3.
constexpr int32_t U_HTAGGER_LAST_VERSION = 5;
int32_t version_for_date_u_htagger(int32_t date);

// The record in the layout of the current compatibility date; 1, or 0 on a write error or a
// tagger missing a part its mode needs (a mode-0 tagger without its htagger, segmenter or map).
int write_u_htagger(FILE *file, const u_htagger *tagger);
// A new tagger (use count 0, owner 0), or null after "Incorrect file type", "Unknown
// version" (code 0, also for a segmenter tag no kind reads) or a part's own error.
u_htagger *read_u_htagger(FILE *file);
// The file: header (int32 1, int32 304543) then the record. Null after "Unable to open
// %s.\n", "Unknown file type in %s.\n" (code 0) or the reader's errors.
u_htagger *load_u_htagger(const char *path);
// Writes that file; 1, or 0 after "%s: cannot open file for writing\n" or a write error
// (the partial file is removed).
int save_u_htagger(const char *path, const u_htagger *tagger);
