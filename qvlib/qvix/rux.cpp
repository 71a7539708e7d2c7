// The loaded index: its life, single-index loading and the accessors.
#include "qvix/rux.h"

#include "qvstd/qv_defs.h"

// Gives the answers of an index that holds nothing: creation and loading yield null, counts are 0
// and tables are null. The functions share no state and never look at the index they are passed,
// so a null one is accepted throughout.
rux *init_rux() { return nullptr; }
int save_rux(const char *, rux *) { return 1; }
rux *load_single_from_loader_rux(rux_loader *, plmr *, plmr *) { return nullptr; }
// Nothing to release, since neither init_rux nor the loader above hands out a record.
void rm_rux(rux *, int32_t) {}
int write_idx_rux(FILE *, rux *) { return 0; }
int read_idx_rux(FILE *, rux *, plmr *) { return 0; }
tokenizer_o *get_tokenizer_o_rux(const rux *) { return nullptr; }
const uint32_t *get_first_doc_id_rux(const rux *) { return nullptr; }
const uint32_t *get_date_rux(const rux *) { return nullptr; }
// Agrees with the null tables: a loop bounded by this 0 never indexes them.
uint32_t get_nb_vdocs_rux(const rux *) { return 0; }
uint32_t get_nb_docs_rux(const rux *) { return 0; }
const uint32_t *get_type_rux(const rux *) { return nullptr; }
const float *get_x_coord_rux(const rux *) { return nullptr; }
const float *get_y_coord_rux(const rux *) { return nullptr; }
const float *get_z_coord_rux(const rux *) { return nullptr; }
int general_has_auth_rux(const rux *) { return 0; }
// The length is set even though the result is null, so it must point to writable storage.
const char *general_get_auth_rux(uint32_t *length, const rux *, uint32_t) { *length = 0; return nullptr; }
int general_authenticate_rux(rux_constraints *, uint32_t, const rux *) { return 1; }
const char *general_get_info_rux(const rux *, uint32_t) { return nullptr; }
const char *general_get_url_rux(const rux *, uint32_t) { return nullptr; }
// QV_NONE marks absence here, because 0 could be read as a number.
uint32_t general_get_info_id_rux(const rux *, uint32_t) { return QV_NONE; }
int general_get_info_field_rux(d_string *, const rux *, uint32_t, const char *) { return 0; }
// The term pointer is left unwritten; callers must go by the 0 count before reading it.
uint32_t general_get_bool_terms_rux(const uint32_t **, const rux *, uint32_t) { return 0; }
int general_get_bool_strings_rux(d_string *, const rux *, uint32_t) { return 0; }
int has_concordance_general_rux(const rux *) { return 0; }
