// Path texts of the Windows directory functions: the search patterns that list a
// directory, and the directories a recursive creation makes, in order. Both separators are
// honoured, so a path written with '/' builds the same tree as one written with '\'. Pure
// text work; the Win32 calls live in dirs_win32.cpp.
#pragma once

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

// path + "\*": the entries of a directory for qv_listdir. 1, or 0 when out could not grow.
int listdir_pattern_win_search_pattern(d_string *out, const char *path);
// absolute + "*", with a '\' between unless absolute already ends in '\' or '/': the
// pattern a directory stream searches. 1, or 0 when out could not grow.
int opendir_pattern_win_search_pattern(d_string *out, const char *absolute);
// directory + "\" + name: an entry's path during a recursive removal. 1 or 0.
int entry_path_win_search_pattern(d_string *out, const char *directory, const char *name);

// The creations of a recursive mkdir, appended to out in order: every prefix of path that
// ends before a '\' or '/' (leading separators stay in the prefix; a prefix that is empty
// or ends in a separator itself is no directory and is left out; a separator at the very
// end makes none), then the whole path. Separators are kept as written. 1, or 0 when
// memory ran out or path is null.
int mkdir_prefixes_win_search_pattern(d_strings *out, const char *path);
// The creations that make the directory of a file: the path cut at its last '\' or '/' (no
// separator: nothing), then every prefix of that directory from its first component on,
// each separator written as '\'. 1, or 0 when memory ran out or path is null.
int mkdir_for_file_prefixes_win_search_pattern(d_strings *out, const char *path);
