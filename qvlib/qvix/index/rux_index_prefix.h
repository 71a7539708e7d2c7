// Index prefixes named by a network peer (builder-server commands, query requests) become
// paths only under the configured index root: a peer can never reach a file the operator did
// not give it, neither by its name (".." and the like are refused) nor through a symbolic
// link inside the root (the index's directory is opened below the root without passing one).
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"

// Longest prefix accepted; every file of an index is the prefix plus a short extension.
constexpr uint64_t RUX_INDEX_PREFIX_MAX = 1024;

// root + "/" + prefix into out: 1, or 0 with out emptied and an error raised when the root is
// not an absolute directory name or the prefix is empty, absolute, too long, or has an empty,
// "." or ".." component, a backslash (the virtual builder server treats it as '/') or a
// control character.
int resolve_index_prefix_rux_builder_server(d_string *out, const char *root, const char *prefix);

// An index opened for one command or request: its directory, opened below the root without
// passing a link, and the two names of the index.
struct rux_index_place {
    d_string *name;    // root/prefix: what the index is called (its lock files, marks and messages)
    d_string *files;   // the prefix its files are opened through: the pinned directory and the last
                       // component ("/proc/self/fd/N/main"); the name where the process has no pinned view
    int32_t dir;       // the index directory, or -1
    int32_t made;      // directories this opening made (the last ones of the prefix's directory part)
};

rux_index_place *init_rux_index_place();             // closed; null when memory ran out
void free_rux_index_place(rux_index_place *place);   // closes first; null passes
void close_rux_index_place(rux_index_place *place);  // the directory closed, the names emptied
// Opens the directory of prefix (components below root, a directory path, separated by '/')
// below root, making the missing ones (mode 0700) when create is set, and checks that none of
// the index's own names in it (its last component followed by '.') is a symbolic link.
// 1; 0 with errno set and the place closed: ELOOP for a link on the way or among the index's
// names, ENOTDIR for a component that is not a directory, ENOENT for a missing one (without
// create), EINVAL for a malformed prefix. Nothing is raised: callers report.
int open_rux_index_place(rux_index_place *place, const char *root, const char *prefix, int create);
// The opening resolved as a builder server reports it: 1, or 0 after raising ("index prefix
// refused ...", "the index ... is reached through a symbolic link" ...); ENOENT without create
// gives -1 unraised (the index does not exist).
int open_checked_rux_index_place(rux_index_place *place, const char *root, const char *prefix, int create);
// Removes the directories the opening made, where they are empty again: 1 when all went.
int unmake_rux_index_place(rux_index_place *place, const char *root, const char *prefix);
