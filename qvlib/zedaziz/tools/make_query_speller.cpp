// make_query_speller: builds the binary query speller file that a -speller_config BINDATA
// line names, from the configuration file that lists its components (multi-language
// speller, special spellers and their triggers, tokenizer, case semantics, default context),
// and with -sqs its memory image as well. The second form writes the image of the speller a
// -speller_config text configuration assembles, keyed spellers included: a BINDATA line
// naming that ".sqs" file then maps it whole.
// Usage: make_query_speller [-sqs IMAGE] CONFIG OUT_FILE
//        make_query_speller -sqs IMAGE -speller_config TEXT_CONFIG
#include <cstdio>
#include <cstring>
#include <string>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/zade_kinds.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_config.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

const char kUsage[] = "usage: make_query_speller [-sqs IMAGE] CONFIG OUT_FILE\n"
                      "       make_query_speller -sqs IMAGE -speller_config TEXT_CONFIG\n";

// The image of qs at path; false after the error. It is written into a private folder
// beside path and then renamed over it: a speller mapped from path itself (a configuration
// whose BINDATA names the image being remade) keeps reading the old file, which truncating
// it in place would pull away, and a server mapping path never meets a half-written image.
bool write_image(const query_speller *qs, const char *path)
{
    const char *slash = strrchr(path, '/');
    const std::string parent = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash - path);
    d_string *name = init_d_string(64);
    const char *dir = name != nullptr ? qv_tempdir_in(parent.c_str(), name) : nullptr;
    bool ok = dir != nullptr && *dir != '\0';
    if (ok) {
        const std::string staged = std::string(dir) + "/image.sqs";
        ok = create_mmapfile_query_speller(qs, staged.c_str(), nullptr) == 1 && rename(staged.c_str(), path) == 0;
        qv_remove_tempdir(dir);
    }
    free_d_string(name);
    if (!ok)
        qv_diag(QV_DIAG_ERROR, "Error:  cannot write the query speller image into %s.\n", path);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *image = nullptr;
    int arg = 1;
    if (argc > 2 && strcmp(argv[1], "-sqs") == 0) {
        image = argv[2];
        arg = 3;
    }
    const bool from_text = image != nullptr && argc - arg == 2 && strcmp(argv[arg], "-speller_config") == 0;
    if (argc - arg != 2) {
        qv_diag(QV_DIAG_ERROR, "%s", kUsage);
        return 2;
    }
    if (register_zade_kinds() != 1 || register_qvfs_kinds() != 1 || register_qvtkzo_kinds() != 1 ||
        register_qvltk_kinds() != 1 || register_qvcl_kinds() != 1 || register_zedaziz_kinds() != 1)
        return 1;
    if (from_text) {
        query_speller *qs = load_txt_query_speller(argv[arg + 1]);
        if (qs == nullptr) {
            qv_diag(QV_DIAG_ERROR, "Error:  cannot load the query speller of %s.\n", argv[arg + 1]);
            return 1;
        }
        const bool written = write_image(qs, image);
        rm_query_speller(qs, qs->owner);
        return written ? 0 : 1;
    }
    query_speller *qs = load_from_config_file_query_speller(argv[arg]);
    if (qs == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot build a query speller from %s.\n", argv[arg]);
        return 1;
    }
    const int saved = save_query_speller(argv[arg + 1], qs);
    if (saved != 1)
        qv_diag(QV_DIAG_ERROR, "Error:  cannot write the query speller into %s.\n", argv[arg + 1]);
    const bool written = saved == 1 && (image == nullptr || write_image(qs, image));
    rm_query_speller(qs, qs->owner);
    return written ? 0 : 1;
}
