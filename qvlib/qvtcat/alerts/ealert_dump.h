// Splitting a large transaction dump into parts by user, so that each part can be built
// into an alert file on its own. The parts hold passwords: they are created owner-only.
#pragma once

#include <cstdint>
#include <cstdio>

// Groups the lines of dump_file by their STRINGID value (descending byte order) and writes
// them to "db.part%d" (from 0) in parts_dir (null or empty: the current directory), each
// part holding users_per_part users (the last one the rest). Each part's path and "\n"
// go to output_list. The sort works in a private temporary directory removed afterwards.
// Lines without STRINGID= or without "EA_" are skipped. 1, or 0 after raising (code 0):
// "Unable to open %s" for the dump, "Unable to open %s for writing." for a part, "Incorrect
// number of users per part: %d", "Unable to sort %s", "Write error on %s".
int split_dbdump(FILE *output_list, const char *dump_file, int32_t users_per_part, const char *parts_dir);
