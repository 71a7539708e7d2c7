// speller_file: the speller's text initialisation file and its stored form (type 32098).
// The readers and writer are declared with the speller (speller.h); this header gives the
// layout's dates and the choice of the version a writer produces.
#pragma once

#include <cstdint>
#include <cstdio>

struct speller;

// Layouts by compatibility date (the process-wide write time stamp, 0 the newest):
//   version 6 (0 or from 20080428): the accent table in its stored form;
//   version 5 (20030729 to 20080427): the accent table as alphabet text, the encoding;
//   version 4 (before 20030729): no encoding.
// Versions 1 to 3 are read only: 1 has no accent table and no user dictionaries, 2 no
// context matcher and no context-match switch, 3 no Germanic compounding.
// User dictionaries are stored without their active flags and without the set's current
// index: a speller read back has every stored dictionary active and none current.
constexpr int32_t SPELLER_STORED_ACCENTS_SINCE = 20080428;
constexpr int32_t SPELLER_ENCODING_SINCE = 20030729;
constexpr uint32_t SPELLER_PASSE_PATH_MAX = 999;   // bytes of a passe line's path
// Largest phase index a passe line may give: a few phases are ever used, and a larger
// index would only make a huge, mostly empty slot array.
constexpr uint32_t SPELLER_PASSE_INDEX_MAX = 1000;

// The version write_speller produces under a write time stamp.
int32_t speller_version_for_time_stamp(int32_t time_stamp);

// The stored speller after its type and version words, read into sp (a new speller, or a
// main-process one); false after the error, sp then holding what was read.
bool read_body_speller(FILE *file, speller *sp, int32_t version);

// A speller file on disk: the file header (1, 32098), then the stored form.
// The speller of the file at path; null when it does not open, its header names another
// type or its stored form does not read (that reader's error raised). first_word and
// type, when given, get the header's two words (0 for a file shorter than its header).
speller *load_speller_file(const char *path, int32_t *first_word, int32_t *type);
// Writes sp as a speller file at path; 1, or 0 with no partial file left ("%s: cannot open
// file\n" when it does not open).
int save_speller_file(const speller *sp, const char *path);
