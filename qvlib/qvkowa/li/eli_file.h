// eli_file: the extended rule set's file, type 6965923. The version written follows the
// process-wide compatibility date: 2 (with concept templates) from 20120327 or for no date,
// 1 from 20120207; an earlier date has no layout for the record and the write fails.
#pragma once

#include <cstdint>
#include <cstdio>

struct eli;

constexpr int32_t ELI_FILE_TYPE = 6965923;

int32_t version_for_date_eli(int32_t date);   // 2, 1, or 0 for a date with no layout

// write_ gives 1, or 0 on a write error or for a date with no layout. read_ gives a new
// record (use count 0) or null after "Incorrect file type", "Unknown version" or a
// sub-object's error, raised.
int write_eli(FILE *file, const eli *set);
int write_version_eli(FILE *file, const eli *set, int32_t version);   // 1 or 2
eli *read_eli(FILE *file);

// Files: the header (version 1, type 6965923) then write_eli. savef_ 1 or 0; save_ 0 when
// the path cannot be opened, else 1 when everything was written and the file closed.
int savef_eli(FILE *file, const eli *set);
int save_eli(const char *path, const eli *set);
eli *load_eli(const char *path);   // null for an unopenable file or another type
