// The categoriser's stored form: a record of type 34389 in the version the compatibility
// date selects (7 to 18; 5 on request), alone after a file header or nested in the files
// of other objects. Versions 1, 3, 4 and 6, from builds older than any date offered, are
// only read; 2 is never accepted.
#pragma once

#include <cstdint>
#include <cstdio>

struct mcatobj;

constexpr int32_t MCATOBJ_TYPE = 34389;            // record type code and file type
constexpr int32_t MCATOBJ_VERSION = 18;            // written with no compatibility date
constexpr int32_t MCATOBJ_THESAURUS_TAG = 6723653; // a thesaurus record follows
constexpr int32_t MCATOBJ_ABSENT = 100000000;      // no thesaurus

// The record version written under compatibility date (0: current): 7 to 18.
int32_t version_for_date_mcatobj(int32_t date);

// The record in the version of get_qv_write_time_stamp(): 1, or 0 on a write error, a
// sub-record's refusal, or after "Incomplete categoriser cannot be written\n" (code 0) for
// one without its rule set, name index or category tables. A bias factor with a fraction is stored truncated toward zero, with a
// warning. The second form writes the rule set without its concept part (from version 8).
int write_mcatobj(FILE *file, const mcatobj *obj);
int write_mcatobj_ignore_concepts(FILE *file, const mcatobj *obj);
int write_mcatobj_real(FILE *file, const mcatobj *obj, int ignore_concepts);
// Version 5 whatever the time stamp.
int write_mcatobj_5(FILE *file, const mcatobj *obj);
// A chosen version: 5 or 7 to 18 (0 for another).
int write_version_mcatobj(FILE *file, const mcatobj *obj, int32_t version, int ignore_concepts);
// The file at path: header (1, 34389) and the record; 1, or 0 when it cannot be made or written.
int save_mcatobj(const char *path, const mcatobj *obj);

// One record of versions 1 and 3 to 18, every sub-object with one use taken. Null without a
// message for another type code, version 2 or an unknown version; null after the
// truncation error of binio.h, "Corrupt categoriser object\n" (names or category indexes
// outside their tables) or a sub-record's own error. Counts are checked against the bytes
// left before anything is allocated.
mcatobj *read_mcatobj(FILE *file);
// What the reader checks of a categoriser from elsewhere (an image): the tables its flags
// and counts call for are present, every name lies in the names and ends there, every rule
// names a category.
bool sound_mcatobj(const mcatobj *obj);
// The file at path: null after "[%s,%d,%s] error 0.\n" and "Unable to open %s.\n" or
// "Unknown file type in %s.\n" (code 0), or read_mcatobj's failure.
mcatobj *load_mcatobj(const char *path);
