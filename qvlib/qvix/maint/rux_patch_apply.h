// Building a patch for a loaded index from a delete list and a Boolean update file, adding
// deleted URLs to a stored patch, and applying a patch by rewriting the index under a new
// prefix (the deleted documents gone, the Boolean changes folded into the postings). The
// patch record and its file are rux_patch's; this module only builds and consumes them.
#pragma once

#include <cstdint>

struct rux; struct rux_engine; struct rux_patch;

// Loads <prefix>.pch (an empty patch when there is none) and adds each non-null URL it does
// not hold yet to its deleted set and list; the patch, or null when the file is there but
// does not load (the reader raised why) or memory ran out.
rux_patch *update_delete_patch_from_url_lists_rux_patch(const char *const *urls, uint32_t n, const char *prefix,
                                                        rux_engine *engine);
// Applies index's patch and leaves the applied index under new_prefix (.idx, .alph, .toc and
// .ccd/.ctx where the index has them); releases the index. 1, or 0 after reporting a failure.
// (The index is released on failure too; a new_prefix.pch left from before is removed.)
int mem_optimized_apply_patch_rux_patch(rux *index, const char *new_prefix, rux_engine *engine);
// Copying form: the applied index (not saved), or index itself with its use count raised
// when it has no patch; null after reporting a failure.
rux *apply_patch_rux_patch(rux *index, const char *new_prefix, rux_engine *engine);
// A new patch holding index's own patch (when it has one) plus the changes of the delete
// list and the update file (either may be null or empty to skip it); the caller saves it.
// Values new to the index are added to its word table: save P.alph with the patch, or their
// term ids name nothing once the index is loaded again. Malformed lines, a corrupt stored
// patch or a lack of memory end the process with status 1 after their message, or with an
// error trap set on the calling thread (pup_exception.h) raise it and give null; null too
// when the index is not a local one.
rux_patch *build_rux_patch(rux *index, const char *delete_list, const char *update_file, rux_engine *engine);
