// matcher_o_2: matcher objects kept on their own. A matcher file is the standard header
// (version 1, type 39383) and one matcher object as its write slot puts it: the kind code,
// then the kind's own record. The kinds that can be read back are rows of one table, each
// added by its kind's library, so a new kind joins without touching the reader.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/kind_registry.h"

struct matcher_o;

constexpr int32_t MATCHER_FILE_TYPE = 39383;
constexpr int32_t MATCHER_FILE_VERSION = 1;

// Kind codes: the first word of a stored matcher object.
constexpr uint32_t MATCHER_KIND_WTAGGER = 430238;
constexpr uint32_t MATCHER_KIND_LMATCHER = 439383;
constexpr uint32_t MATCHER_KIND_NORMALIZER = 20983843;

// Reads the kind's object that follows its code and wraps it: a new matcher (count 0, owner
// 0) holding the one use of the object, or null after the error raised (nothing left behind).
using matcher_o_reader = matcher_o *(*)(FILE *file);
using matcher_o_kind = kind_row<matcher_o_reader, const void *>;   // no images

// Start-up only, before threads: see kind_registry::add.
int register_matcher_o_kind(const matcher_o_kind &kind);
const matcher_o_kind *find_matcher_o_kind(uint32_t code);   // the row (borrowed), or null

// The matcher object at the file's position: its kind code, then what that kind's reader
// takes. Null after "Unknown matcher type.\n" (a code no registered kind reads, also a stream
// ending before its code) or the kind reader's own error.
matcher_o *tex_read_matcher_o(FILE *file);
// The matcher of a matcher file; null without a message when the file cannot be opened or
// its header is not a matcher file's, else as tex_read_matcher_o.
matcher_o *tex_load_matcher_o(const char *path);

// The file header and the object through its write slot; 1, or 0 on a write error (also for
// a kind without a write slot, after "Matcher kind %d cannot be written.").
int tex_write_matcher_o(FILE *file, matcher_o *m);
// The same into path ("wb"); 1, or 0 after "I can't open %s for writing.\n" or a write error
// (the partial file removed).
int tex_save_matcher_o(const char *path, matcher_o *m);
