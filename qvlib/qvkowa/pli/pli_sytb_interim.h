// pli_sytb_interim: the few symbol-table operations a program needs to be built, frozen,
// stored and read, held here until the full symbol table module joins the tree and takes
// over these names (this file and its source are then removed).
#pragma once

#include <cstdint>
#include <cstdio>

struct pli_sytb;
struct pli_dyn_sytb;

constexpr int32_t PLI_SYTB_TYPE = 70134701;
constexpr int32_t PLI_SYTB_VERSION = 1;

pli_dyn_sytb *init_pli_dyn_sytb();
void free_pli_dyn_sytb(pli_dyn_sytb *table);
void free_pli_sytb(pli_sytb *table);
pli_sytb *make_static_pli_dyn_sytb(const pli_dyn_sytb *table);     // new frozen table, or null
const char *get_module_name_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t index);  // null past the end
int write_pli_sytb(FILE *file, const pli_sytb *table);             // 1, or 0
pli_sytb *read_pli_sytb(FILE *file);                               // null after a raised error
