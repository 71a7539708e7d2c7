// Index prefixes named by a network peer (builder-server commands) become paths only under
// the configured index root: a peer can never reach a file the operator did not give it.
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
