// make_query_speller: builds the binary query speller file that a -speller_config BINDATA
// line names, from the configuration file that lists its components (multi-language
// speller, special spellers and their triggers, tokenizer, case semantics, default context).
// Usage: make_query_speller CONFIG OUT_FILE
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_config.h"
#include "zedaziz/speller/speller_tokenizer.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        qv_diag(QV_DIAG_ERROR, "usage: make_query_speller CONFIG OUT_FILE\n");
        return 2;
    }
    if (register_zade_kinds() != 1 || register_qvfs_kinds() != 1 || register_qvtkzo_kinds() != 1 ||
        register_qvltk_kinds() != 1 || register_qvcl_kinds() != 1 || register_zedaziz_kinds() != 1)
        return 1;
    query_speller *qs = load_from_config_file_query_speller(argv[1]);
    if (qs == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot build a query speller from %s.\n", argv[1]);
        return 1;
    }
    const int saved = save_query_speller(argv[2], qs);
    rm_query_speller(qs, qs->owner);
    if (saved != 1) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot write the query speller into %s.\n", argv[2]);
        return 1;
    }
    return 0;
}
