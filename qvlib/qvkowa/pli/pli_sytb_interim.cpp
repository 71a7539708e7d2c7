// pli_sytb_interim: what the program still asks of the symbol table beyond pli_sytb.h.
#include "qvkowa/pli/pli_sytb_interim.h"

const char *get_module_name_pli_dyn_sytb(const pli_dyn_sytb * /*table*/, uint32_t /*index*/) { return nullptr; }
