// The question router as the -query run mode sets it up: from a router configuration file,
// or an empty router given question templates. Only what the program itself does with it
// is here: loading, the debug flag, release, and the process-wide inexact-match switch.
// Routing questions to indexes belongs to question answering, which reads the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tis_router;

// Null after "Unable to open %s." when the configuration cannot be read.
tis_router *load_config_tis_router(const char *path);
tis_router *init_tis_router();                    // no templates, debug 0; null when no memory
void rm_tis_router(tis_router *router, int32_t owner);   // null passes
// Mapping data for -tqd: qvqa/tqd/tqd.h.

// Process-wide, set while the command line is read, before any thread starts.
void set_allow_inexact_matches_tis_router(int32_t allow);
int32_t get_allow_inexact_matches_tis_router();
