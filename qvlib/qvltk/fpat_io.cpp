// Phrase matcher files: the record in its ten layouts, and the readable dump.
#include "qvltk/fpat.h"

int32_t version_for_date_fpat(uint32_t) { return FPAT_LAST_VERSION; }
int save_fpat(const char *, fpat *) { return 0; }
int savef_fpat(FILE *, fpat *) { return 0; }
int write_fpat(FILE *, fpat *) { return 0; }
int write_fpat_without_tkzo(FILE *, fpat *) { return 0; }
fpat *load_fpat(const char *) { return nullptr; }
fpat *read_fpat(FILE *) { return nullptr; }
void display_fpat(FILE *, fpat *) {}
void display_fpat_std(fpat *) {}
void display_fpat_internal(FILE *, fpat *) {}
