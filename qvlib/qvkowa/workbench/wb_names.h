// The one check every workbench request runs on the names it turns into paths: project,
// language, term, corpus and reference names each become a single file-name component, so
// a name from a front end can never climb out of its project or corpus folder. Also the
// containment test and the guarded recursive removal the project and corpus saves use.
#pragma once

#include <cstdint>

struct lo_error;

constexpr uint32_t LO_NAME_MAX = 255;   // bytes in one name: a file-name component's limit

// Null when name can stand as one file-name component: not null or empty, at most
// LO_NAME_MAX bytes, no "/", "\", "..", NUL (seen as the end) or control characters, and
// not "."; otherwise the reason (a static text).
const char *name_fault_lo(const char *name);
// 1 when name passes, else 0 with "Invalid <what> name: <reason>" added to errors (may be null).
int check_name_lo(const char *name, const char *what, lo_error *errors);
// 1 when path lies strictly inside root once "." and ".." are resolved and the links of
// the parts that exist are followed; 0 otherwise (also for the root itself or null texts).
int is_inside_dir_lo(const char *path, const char *root);
// Removes path and everything under it, never following a link, but only when path lies
// strictly inside root: 1 when nothing is left (also when path did not exist), else 0.
int remove_dir_inside_lo(const char *path, const char *root);
