// The one check every workbench request runs on the names it turns into paths: project,
// language, term, corpus and reference names each become a single file-name component, so
// a name from a front end can never climb out of its project or corpus folder. Also the
// containment test and the guarded recursive removal the project and corpus saves use.
#pragma once

#include <cstddef>
#include <cstdint>

struct lo_error;

constexpr uint32_t LO_NAME_MAX = 255;   // bytes in one name: a file-name component's limit
// What a save puts after a name: ".txt" for a term in Data, ".config" (the longest) for a
// project in Build, each first written under a staged name seven bytes longer.
constexpr size_t LO_STAGED_SUFFIX = 7;
constexpr size_t LO_TERM_SUFFIX = 4 + LO_STAGED_SUFFIX;
constexpr size_t LO_PROJECT_SUFFIX = 7 + LO_STAGED_SUFFIX;

// Null when name can stand as one file-name component: not null or empty, at most
// LO_NAME_MAX bytes, no "/", "\", "..", NUL (seen as the end) or control characters, and
// not "."; otherwise the reason (a static text). suffix is the length of what the name gets
// after it in its file name (LO_TERM_SUFFIX), which must fit the limit too.
const char *name_fault_lo(const char *name, size_t suffix = 0);
// 1 when name passes, else 0 with "Invalid <what> name: <reason>" added to errors (may be null).
int check_name_lo(const char *name, const char *what, lo_error *errors, size_t suffix = 0);
// 1 when path lies strictly inside root once "." and ".." are resolved and the links of
// the parts that exist are followed; 0 otherwise (also for the root itself or null texts).
int is_inside_dir_lo(const char *path, const char *root);
// Removes path and everything under it, never following a link, but only when path lies
// strictly inside root: 1 when nothing is left (also when path did not exist), else 0.
int remove_dir_inside_lo(const char *path, const char *root);
