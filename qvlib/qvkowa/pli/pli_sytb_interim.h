// pli_sytb_interim: until the symbol table's own source joins the tree, pli_sytb_interim.cpp
// stands in for the few operations a program needs to be built, frozen, stored and read
// (a table holding only module names). Remove that source when the real one lands.
#pragma once

#include <cstdint>

#include "qvkowa/pli/pli_sytb.h"

// Module name at a module index of the growable table, or null past the end.
const char *get_module_name_pli_dyn_sytb(const pli_dyn_sytb *table, uint32_t index);
