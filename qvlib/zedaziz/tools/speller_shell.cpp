// speller_shell: the speller's command shell over the standard streams (type *h for its
// commands). With -store it writes instead the speller file that *load opens, from a
// speller initialisation file (the English one is qvlib/zedaziz/data/en/speller.ini).
// Usage: speller_shell            (commands on standard input)
//        speller_shell -store INI_FILE OUT_FILE
#include <cstdio>
#include <cstring>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_shell.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

// The speller of the initialisation file as a speller file: its header, then its stored form.
int store_speller(const char *init_path, const char *out_path)
{
    speller *sp = load_speller_with_init_file(init_path);
    if (sp == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot read the speller of %s.\n", init_path);
        return 1;
    }
    const bool ok = save_speller_file(sp, out_path) == 1;
    rm_speller(sp, 0);
    if (!ok) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot write the speller file %s.\n", out_path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool store = argc == 4 && std::strcmp(argv[1], "-store") == 0;
    if (argc != 1 && !store) {
        qv_diag(QV_DIAG_ERROR, "usage: speller_shell  |  speller_shell -store INI_FILE OUT_FILE\n");
        return 2;
    }
    if (register_zade_kinds() != 1 || register_qvfs_kinds() != 1 || register_qvtkzo_kinds() != 1 ||
        register_qvltk_kinds() != 1 || register_qvcl_kinds() != 1 || register_zedaziz_kinds() != 1)
        return 1;
    if (store)
        return store_speller(argv[2], argv[3]);
    shell_corvaspeller(stdout, stdin, 0, stdout);
    return 0;
}
