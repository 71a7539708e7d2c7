// rux_builder_server_files: the file sets of an index kept by a builder server, and the
// all-or-nothing switch of a staged set into place. A staged set is made completely under
// scratch names, a commit marker is written, the renames are done and the marker is
// removed: a process killed at any step leaves either the old set (no marker: the scratch
// is removed on the next command) or a marker that the next command finishes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct file_rwlock;

// Extensions of a searchable index (P.idx ...), of a work build (P.work.bdr ...), and of the
// merge scratch prefixes around them: the index file table's published and work sets.
extern const std::vector<std::string> RUX_BS_INDEX_EXTENSIONS;
extern const std::vector<std::string> RUX_BS_BUILD_EXTENSIONS;

// Suffixes of the prefixes a command stages under.
constexpr char RUX_BS_NEXT[] = ".next";       // the work build being extended
constexpr char RUX_BS_AUX2[] = ".aux2";       // the auxiliary index being published
constexpr char RUX_BS_WMERGE[] = ".wmerge";   // the index made from the work build
constexpr char RUX_BS_PCH[] = ".pch";         // the patched copy of the main index
constexpr char RUX_BS_UNION[] = ".union";     // the merged index
constexpr char RUX_BS_DELETE[] = ".delete";   // the deletion of the whole index (its marker alone)
constexpr char RUX_BS_COMMIT[] = ".commit";   // marker: <staging prefix>.commit

// A command reaches its index's files through the index directory as opened below the root
// ("/proc/self/fd/N/main", rux_index_place); the index's name (root/prefix) names its lock
// file and its full mark, the same for every process and every command. do_ records the pair
// for the command's life; index_name_rux_bs gives the name of a files prefix (itself when
// none was recorded, as for callers that pass plain paths).
void name_files_rux_bs(const std::string &files, const std::string &name);
void forget_files_rux_bs(const std::string &files);
std::string index_name_rux_bs(const std::string &files);

bool is_file_rux_bs(const std::string &path);        // a regular file (a link is none)
// Flushes the file's bytes to the disk; true when it is absent or synced.
bool sync_file_rux_bs(const std::string &path);
// Removes the file when present; true when it is gone.
bool remove_if_present_rux_bs(const std::string &path);
// Renames (or copies and removes across file systems); false after raising.
bool move_rux_bs(const std::string &from, const std::string &to);
// Copies through a private name beside to that replaces to once complete; false after raising.
bool copy_rux_bs(const std::string &from, const std::string &to);

// Whether both names are one file (hard links of each other).
bool same_file_rux_bs(const std::string &a, const std::string &b);
// Makes to a second name of from, or a copy of it where the file system refuses links;
// false after raising.
bool link_or_copy_rux_bs(const std::string &from, const std::string &to);
// Cuts the file back to length when it is longer (the tail of a build that was never
// committed); false after raising when it is shorter or cannot be cut.
bool cut_to_length_rux_bs(const std::string &path, uint64_t length);

// Removes <prefix><ext> for every extension; true when all are gone.
bool remove_set_rux_bs(const std::string &prefix, const std::vector<std::string> &extensions);
// Copies each present <from><ext> to <to><ext> (complete and synced). false after raising.
bool copy_set_rux_bs(const std::string &from, const std::string &to, const std::vector<std::string> &extensions);
// Links (or copies) each present <from><ext> to <to><ext>. false after raising.
bool link_set_rux_bs(const std::string &from, const std::string &to, const std::vector<std::string> &extensions);
// Syncs each present <prefix><ext>; false when one could not be.
bool sync_set_rux_bs(const std::string &prefix, const std::vector<std::string> &extensions);

// Syncs the directory holding path (its entries: new names, renames, removals); false when
// it cannot be opened or synced.
bool sync_directory_rux_bs(const std::string &path);
// Writes the commit marker of a staged prefix (through a temporary name) and syncs its
// directory: once it returns true the change is the disk's. false after raising.
bool write_commit_marker_rux_bs(const std::string &staged);
bool has_commit_marker_rux_bs(const std::string &staged);
// Syncs the directory (what the marker stood for is on the disk first), then removes the
// marker; false after raising.
bool remove_commit_marker_rux_bs(const std::string &staged);

// The crash hook of set_crash_hook_rux_builder_server, called with the step's name.
void crash_point_rux_bs(const char *point);

// The write lock of P's lock file (no time-out), held for the object's life; raised when
// it cannot be taken.
class rux_bs_write_lock {
  public:
    explicit rux_bs_write_lock(const std::string &prefix);
    ~rux_bs_write_lock();
    rux_bs_write_lock(const rux_bs_write_lock &) = delete;
    rux_bs_write_lock &operator=(const rux_bs_write_lock &) = delete;
    bool held() const { return lock_ != nullptr; }

  private:
    file_rwlock *lock_ = nullptr;
};

// The prefix cut at its last '/' (else '\\'); "" when it has neither.
std::string directory_of_rux_bs(const std::string &prefix);
// Moves each present <staged><ext> over <target><ext> (a staged name that is already the
// target's file is removed instead), the crash point (when given) after the first; false
// after raising.
bool move_staged_set_rux_bs(const std::string &staged, const std::string &target,
                            const std::vector<std::string> &extensions, const char *first_point);
// Removes every file whose name begins with "<staged>." (a build leaves side files of its
// own under its prefix, such as the wildcard expander's).
void remove_all_with_prefix_rux_bs(const std::string &staged);
// Removes the temporary files a command on prefix killed while writing leaves ("<P><part>...
// .tmp", part one of P's own extensions or staging names), and nothing of another index whose
// prefix begins with P's. For the holder of P's lock directory only.
void remove_temporaries_rux_bs(const std::string &prefix);
