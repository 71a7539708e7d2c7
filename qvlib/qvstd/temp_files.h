// Temporary files and directories. The directory is the first of TMPDIR, TMP and TEMP that
// is set and not empty, else "/tmp". Files are created exclusively under a unique name,
// readable by the owner only; directories are fresh and private (0700), never reused.
#pragma once

#include <cstdio>

#include "qvstd/d_string.h"

// Creates a new empty file "<dir>/qvXXXXXX" ("/tmp" for the superuser or when the directory
// name exceeds 950 bytes). Each output may be null: the name goes into name, an open "wb"
// stream into stream, the descriptor into descriptor; with neither stream nor descriptor the
// file is closed. 0, or -1 on failure (nothing is left behind then, except when only the
// final close failed).
int qv_tempfile(d_string *name, FILE **stream, int *descriptor);
// Creates the empty file prefix + six unique characters and closes it. Returns name's buffer
// holding the file name, or an empty text when the file could not be created; null (after a
// warning) for a null argument.
const char *qv_tempfile_prefix(const char *prefix, d_string *name);
// Creates a new private directory "<dir>/<process id>.XXXXXX". Returns name's buffer holding
// its name, or an empty text when it could not be created; null (after a warning) without name.
const char *qv_tempdir(d_string *name);
