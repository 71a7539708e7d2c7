// Index file sets for the targets that load whole indexes: built once per process by the
// project's own build (the -build run mode over a small XML collection with every kind of
// field the fields file knows, a patch from the patch builder, a chunk-only builder state and
// a builder over the main index's word-table image), in a private temporary directory that
// goes at the end of the process. Each variant says how _rux_mox loads its set and which of
// its files an input may replace. The sets hold no path of the directory, so their bytes are
// the same in every process and a seed written by one process damages the set of another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct rux_builder;

namespace qv_fuzz {

// One way to load one set: the -query options (paths filled in) and the members an input may
// stand in for, in a fixed order.
struct IndexVariant {
    std::string name;
    std::vector<std::string> options;   // the words after the run mode, as _rux_mox gets them
    std::vector<std::string> members;   // absolute paths of the replaceable files
    // At map level 0 a concordance text of another length than its header says ends the
    // process, as the loader is meant to: a replacement of P.ccd keeps the built length.
    bool ccd_keeps_length = false;
};

// The variants, built on first use; empty when the build failed (reported on standard error).
const std::vector<IndexVariant> &index_variants();

// The directory holding the sets; requests name indexes relative to it (INDEX_PREFIX).
const std::string &index_root();

// The bytes a member has as built, or "" when there is no such member.
std::string pristine_member(size_t variant, size_t member);

// With the given member's bytes replaced by replacement for the call (no member replaced
// for an index past the members): runs the -check run mode over the variant, then loads it
// as the -query run mode does (its loader, its router) and answers the requests, one per
// line, with the standalone loop; replies and the check's report go nowhere (to standard
// error with QV_FUZZ_VERBOSE=1). The request protocol is made once per process, as a server
// makes it once. The member gets its bytes back afterwards, and what a load leaves
// process-wide (the character normaliser) is released.
void run_variant(size_t variant, size_t member, const std::string &replacement, const std::string &requests);

// A builder as the run modes make one from a command line of _rux_mox (the words after the
// program name); null when the options are refused (reported).
rux_builder *make_builder_from_words(const std::vector<std::string> &words);

// Every request form of the protocol and every BSEARCH operator, over words, fields and
// Boolean values the collection holds; one request a line.
const std::string &every_request();

}  // namespace qv_fuzz
