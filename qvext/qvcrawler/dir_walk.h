// dir_walk: every file of a directory tree, depth first: a directory's sub-trees come
// before its own files. Entries of one directory come in byte order of their names, so a
// walk is the same on every file system. Symbolic links are never followed into
// directories: a link to a regular file is listed as a file, any other link is left out.
#pragma once

#include <cstdint>

struct d_string;
struct dir_walk_record;

struct dir_walk {
    dir_walk_record *stack;  // the records of the directories open on the way down
    uint32_t depth;          // records in use
    uint32_t room;
};

dir_walk *init_dir_walk();  // null when memory ran out
void free_dir_walk(dir_walk *walk);
// Starts (or restarts) the walk at path: 1, or 0 when path is not a readable directory
// (the walk then has no files).
int start_dir_walk(dir_walk *walk, const char *path);
// 1 when positioned on a further file (the first call positions on the first), 0 at the end.
int next_file_dir_walk(dir_walk *walk);
// The current file's path (its directory as passed to the walk, a slash, the name) into
// out: 1, or 0 when the walk is not on a file.
int get_file_dir_walk(d_string *out, const dir_walk *walk);
