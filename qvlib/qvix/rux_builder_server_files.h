// rux_builder_server_files: the file sets of an index kept by a builder server, and the
// all-or-nothing switch of a staged set into place. A staged set is made completely under
// scratch names, a commit marker is written, the renames are done and the marker is
// removed: a process killed at any step leaves either the old set (no marker: the scratch
// is removed on the next command) or a marker that the next command finishes.
#pragma once

#include <string>
#include <vector>

// Extensions of a searchable index (P.idx ...), of a work build (P.work.bdr ...), and of the
// merge scratch prefixes around them.
extern const std::vector<std::string> RUX_BS_INDEX_EXTENSIONS;
extern const std::vector<std::string> RUX_BS_BUILD_EXTENSIONS;

// Suffixes of the prefixes a command stages under.
constexpr char RUX_BS_NEXT[] = ".next";       // the work build being extended
constexpr char RUX_BS_AUX2[] = ".aux2";       // the auxiliary index being published
constexpr char RUX_BS_WMERGE[] = ".wmerge";   // the index made from the work build
constexpr char RUX_BS_PCH[] = ".pch";         // the patched copy of the main index
constexpr char RUX_BS_UNION[] = ".union";     // the merged index
constexpr char RUX_BS_COMMIT[] = ".commit";   // marker: <staging prefix>.commit

bool is_file_rux_bs(const std::string &path);        // a regular file
// Flushes the file's bytes to the disk; true when it is absent or synced.
bool sync_file_rux_bs(const std::string &path);
// Removes the file when present; true when it is gone.
bool remove_if_present_rux_bs(const std::string &path);
// Renames (or copies and removes across file systems); false after raising.
bool move_rux_bs(const std::string &from, const std::string &to);
// Copies through a private name beside to that replaces to once complete; false after raising.
bool copy_rux_bs(const std::string &from, const std::string &to);

// Removes <prefix><ext> for every extension; true when all are gone.
bool remove_set_rux_bs(const std::string &prefix, const std::vector<std::string> &extensions);
// Copies each present <from><ext> to <to><ext> (complete and synced). false after raising.
bool copy_set_rux_bs(const std::string &from, const std::string &to, const std::vector<std::string> &extensions);
// Syncs each present <prefix><ext>; false when one could not be.
bool sync_set_rux_bs(const std::string &prefix, const std::vector<std::string> &extensions);

// Writes the commit marker of a staged prefix (through a temporary name); false after raising.
bool write_commit_marker_rux_bs(const std::string &staged);
bool has_commit_marker_rux_bs(const std::string &staged);
bool remove_commit_marker_rux_bs(const std::string &staged);
