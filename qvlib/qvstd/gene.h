// gene: the path and whole-file helpers every library calls instead of repeating string
// work. Resource names written in configuration files are resolved against the
// configuration file's own directory; files are moved, copied, removed and listed; a
// document's format is guessed from its name. Paths are byte strings built with '/'; a
// path holding only '\' separators keeps them. Checksummed files live in checksum.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

// Paths. Results go into a d_string the caller owns; its old text is replaced. Each
// returns the output's buffer (borrowed) unless stated, or null (0 for ints) when the
// output string is null or could not grow (the memory handler has been told).
int qv_is_absolute_path(const char *path);                 // 1 when path is not null and begins with '/'
// The working directory; an empty text when the platform cannot tell. Null without a string.
char *qv_getcwd(d_string *out);
// base + relative with leading "./" and "../" components resolved ('/' or '' after them;
// relative may be null: the base alone, its trailing separator dropped); climbing above the
// root gives "/"; an absolute relative path is taken as it is. Null, out untouched, when
// base is not absolute.
char *qv_get_absolute_file_path(d_string *out, const char *base, const char *relative);
// The directory of a path: up to and with its last '/'; without '/', up to its last '\'
// (that separator left out); the empty text for a bare name.
char *get_path_from_file(d_string *out, const char *path);
// The file name a path ends with: after its last '/' or '\' (the whole path without one).
// Kind marks such as ".ss" are looked for here, so a directory's name never picks the loader.
const char *qv_file_name_of_path(const char *path);
// name placed in the directory of existing (with that directory's separator); the name
// alone when existing has no directory. 1, or 0 when out is null or could not grow.
int build_file_with_same_path(d_string *out, const char *existing, const char *name);
// A bare name (no '/' or '\') becomes directory + '/' + name in place; any other name is
// left alone. 1, or 0 when the string could not grow (it is then unchanged).
int adjust_path_local(d_string *name, const char *directory);
// Splits a "language:file" line of a multi-language resource list; a bare file name is
// resolved against the list file's directory. 1, or 0 when the line has no ':' (language
// then holds the whole line, file is untouched) or a string could not grow.
int get_language_and_file_multi_ling(d_string *language, d_string *file, const char *line, const char *list_path);

// Whole files. Failures are reported through the results only.
int file_exists_gene(const char *path);                    // 1 when it opens for reading, else 0
int remove_file_gene(const char *path);                    // 0, or -1 when not removed
// Copies source over destination in chunks of 16384 bytes. 0 when every byte was read,
// written, flushed and closed; -1 otherwise (a source that does not open, a destination
// that does not open — reported on stderr —, a short write, a read error, or a
// destination that is the source itself, which is then left untouched).
int copy_large_file_gene(const char *source, const char *destination);
int copy_file_gene(const char *source, const char *destination);   // the same
// Renames; across file systems copies (synced to disk) and removes the source only after
// the complete copy. 0; the removal's result after a copy; -1 when the copy failed (the
// source stays and a partial destination is removed).
int move_file_gene(const char *source, const char *destination);
// "month/day/year hour:mm:ss\n" of the local time; what fprintf returns.
int time_stamp_gene(FILE *stream);
// "txt", "html", "xml", "pdf", "rtf" or "doc" (constant texts) from the name's last
// extension, compared on its first four bytes; a name ending in '/' is "html".
const char *detect_filename_format(const char *name);

// Case conversion that leaves accented capitals alone.
// A new 256-byte table (qv_alloc; free with qv_free) marking the ISO 8859-1 accented
// capitals and EE with 1; null when no memory.
unsigned char *create_upper_accentuated_table();
// Copies source to destination (which may be source), lowering 'A'..'Z' only when the
// text holds a capital and no byte the table marks. Returns destination.
char *tolower_or_strcpy(char *destination, const char *source, const unsigned char *table);

// Directory listing: appends the entries' names (no "." or "..", platform order) to dirs
// (directories, links to them included) or files (everything else); either may be null.
// 0, or -1 when the directory cannot be opened or a vector could not grow.
int qv_listdir(const char *path, d_strings *dirs, d_strings *files);
int qv_listdir_unicode(const char *path, d_strings *dirs, d_strings *files);   // the same here
