// build_workdir: the working directory of the Chinese dictionary builders. Their intermediate
// files keep fixed names, so they live only in the directory the caller names or, without
// one, in a fresh private directory that is removed when the build ends (also on failure).
// Files there are never opened through a symbolic link.
#pragma once

#include <cstdio>

struct d_string;

struct build_workdir {
    d_string *dir;   // the directory's name
    int owned;       // 1: a private directory made for this build, removed by close
};

// Names the caller's directory (given, not empty) or makes a private one. 1, or 0 after
// "can't open working directory" (code 0) when no private directory could be made.
int open_build_workdir(build_workdir *work, const char *given);
// The file dir/base, opened with mode "rb", "wb" or "w+b" without following a link (written
// files are created owner-only or truncated); its full name into path when given. Null when
// it cannot be opened.
FILE *open_file_build_workdir(const build_workdir *work, const char *base, d_string *path, const char *mode);
// Removes a private directory with its files; frees the name. A caller's directory stays.
void close_build_workdir(build_workdir *work);
