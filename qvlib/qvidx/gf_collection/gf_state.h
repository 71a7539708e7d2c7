// gf_state: the directory walker of the tagged-file, general and XML collections. A stack of
// gf_dir entries, depth first: a directory's own files come after those of all its
// subdirectories, each in the order the system lists them. Symbolic links to directories
// are never descended (nor returned as files), so a link loop cannot make a walk endless;
// links to files are returned as files. An entry whose status cannot be read (a dangling
// link) is left out. No locks: a walker belongs to one collection.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dd_string;
struct pstack;

// One directory of the walk.
struct gf_dir {
    int32_t listed;          // 1 once the directory has been read
    d_string *path;          // the directory (capacity 100)
    uint32_t dir_cursor;     // subdirectory visited; QV_NONE before the first
    uint32_t nb_dirs;        // subdirectories listed
    dd_string *dirs;         // their paths (directory path, "/", name)
    uint32_t file_cursor;    // file returned; QV_NONE before the first
    uint32_t nb_files;       // files listed
    dd_string *files;        // their paths
};

// The walk: the top entry is the directory whose files are being returned.
struct gf_state {
    pstack *stack;           // gf_dir records, owned
};

// Entries. Constructors give null when memory ran out.
gf_dir *init_gf_dir();                          // empty, not listed, both cursors QV_NONE
gf_dir *init_with_path_gf_dir(const char *path);   // the same over path
void compile_gf_dir(gf_dir *entry);             // lists the directory once (nothing for one that cannot be opened)
int next_dir_gf_dir(gf_dir *entry);             // advances the subdirectory cursor: 1, or 0 (it stays) at the end; 0 for null
int next_file_gf_dir(gf_dir *entry);            // the same for the file cursor
int get_filename_gf_dir(d_string *out, const gf_dir *entry);   // the current file's path into out; 1, or 0 when none
void free_gf_dir(gf_dir *entry);                // null passes

// The walker. Null when memory ran out.
gf_state *init_gf_state();                      // an empty stack
void free_gf_state(gf_state *state);            // every entry, the stack and the holder; null passes
void clear_gf_state(gf_state *state);           // drops every entry: an empty walk, ready for a new start
// Pushes a listed entry for path and descends to its deepest first subdirectory. 1, or 0
// when memory ran out.
int create_initial_gf_state(gf_state *state, const char *path);
// The same for each path in order: the last one given is walked first. 1, or 0.
int create_multi_initial_gf_state(gf_state *state, const d_strings *paths);
int next_gf_state(gf_state *state);             // moves to the next file: 1, or 0 when the walk is over
int get_filename_gf_state(d_string *out, const gf_state *state);   // the current file's path; 1 (0 with an empty walk)
