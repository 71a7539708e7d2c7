// Command lines and environment blocks of child processes on Windows, and the candidate
// paths under which a program name is looked for. A child receives one text that its C
// run-time splits back into arguments, so every argument must be quoted for that split to
// give it back unchanged. Pure text work: the Win32 start lives in child_start_win32.cpp.
#pragma once

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

// Appends argument to out as the C run-time's split reads it back: enclosed in double
// quotes when it is empty or holds a space or a tab; a double quote escaped by a
// backslash; each run of backslashes doubled where a double quote follows it (the
// enclosing one too). 1, or 0 when out could not grow.
int append_quoted_argument_win_command_line(d_string *out, const char *argument);

// The whole command line of a null-terminated argument vector: the quoted arguments
// separated by single spaces, replacing out's text. 1, or 0 when out could not grow or argv
// is null.
int build_win_command_line(d_string *out, char *const *argv);

// An environment block for the child: each "name=value" entry followed by a NUL (empty
// entries left out), then one more NUL (two for a vector without entries, as the system wants). The length of out
// counts every byte but the string's own terminator. 1, or 0 when out could not grow.
int build_environment_block_win_command_line(d_string *out, char *const *environment);

// 1 when path names a place on its own (a drive letter with a colon, or a leading '\' or
// '/'), so that neither the working directory nor the search path is put before it.
int is_rooted_path_win_command_line(const char *path);
// 1 when path holds a '\', '/' or ':' (it then names a place rather than a bare name).
int has_directory_win_command_line(const char *path);

// The paths under which program is looked for, in order: the name itself (taken in
// directory when that is given and the name is not rooted), then, for a bare name, the name
// in every directory of search_path (';' separated; empty entries skipped). Each candidate
// is followed by its form with ".exe" when the name's last component has no extension.
// Appended to out; 1, or 0 when memory ran out or program is null or empty.
int program_candidates_win_command_line(d_strings *out, const char *program, const char *directory,
                                        const char *search_path);
