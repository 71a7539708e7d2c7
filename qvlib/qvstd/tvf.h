// tvf: the small text-file line reader of the dictionary and phrase-grammar builders. A
// reader opened on a file name owns its stream; reading and closing act only on such a
// reader. Lines come back without their trailing LF and CR.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"

struct tvf {
    int32_t count;       // reference count, 0 in a new reader
    int32_t owner;       // owner tag, 0 in a new reader
    int32_t from_name;   // 1 when opened on a file name
    d_string *path;      // the file name (capacity 100)
    d_string *mode;      // the open mode (capacity 10)
    FILE *file;          // the open stream, null once closed
};

// Life cycle. Constructors give null when the memory handler returned.
tvf *init_tvf();                                             // unopened
// A reader on the opened file; null when the file does not open (nothing is reported).
tvf *open_from_filename_tvf(const char *path, const char *mode);
// Owner first: nothing unless owner matches; a count below 2 closes a still-open file and
// frees the reader, a higher count is lowered. Null passes.
void rm_tvf(tvf *reader, int32_t owner);
// For a reader opened on a name: closes the file, then rm_tvf(reader, 0), and returns the
// close's result (0, or EOF when it failed). 0 doing nothing for any other reader.
int fclose_tvf(tvf *reader);

// The next line into out (d_string_fgets); 0 at end of file, for an unopened or closed
// reader, or when out could not grow; else 1.
int d_string_tvf_gets(tvf *reader, d_string *out);
