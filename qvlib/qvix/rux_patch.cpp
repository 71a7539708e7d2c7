// The patch record and its file.
#include "qvix/rux_patch.h"

// Creating, reading and loading give null, which callers must handle as no patch; each term state
// is RUX_PATCH_UNCHANGED, no URL counts as deleted, and writing or saving returns 0 without
// touching a file.
rux_patch *init_rux_patch() { return nullptr; }
void rm_rux_patch(rux_patch *, int32_t) {}
int copy_rux_patch(rux_patch *, const rux_patch *) { return 0; }
unsigned char get_term_state_rux_patch(const rux_patch *, uint32_t) { return RUX_PATCH_UNCHANGED; }
int is_deleted_url_rux_patch(const rux_patch *, const char *) { return 0; }
int write_rux_patch(FILE *, const rux_patch *) { return 0; }
int save_rux_patch(const rux_patch *, const char *) { return 0; }
rux_patch *read_rux_patch(FILE *) { return nullptr; }
rux_patch *load_rux_patch(const char *) { return nullptr; }
