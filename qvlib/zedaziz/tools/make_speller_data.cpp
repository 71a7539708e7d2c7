// make_speller_data: writes the English speller data folder (core automata, phonetic map,
// phases, accent table, initialisation files) from a word list, by default the one of the
// wamerican package. The same list gives the same bytes, so the folder kept in the source
// tree can be checked against a fresh build.
// Usage: make_speller_data OUT_DIR [WORD_LIST]
#include <cstdio>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/qv_diag.h"
#include "zedaziz/speller/speller_core_build.h"

namespace {

const char kWordList[] = "/usr/share/dict/american-english";

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        qv_diag(QV_DIAG_ERROR, "usage: make_speller_data OUT_DIR [WORD_LIST]  (WORD_LIST is %s by default)\n",
                     kWordList);
        return 2;
    }
    if (register_qvfs_kinds() != 1)
        return 1;
    const char *list_path = argc == 3 ? argv[2] : kWordList;
    FILE *list = std::fopen(list_path, "r");
    if (list == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot read the word list %s (the Debian package wamerican installs it).\n",
                     list_path);
        return 1;
    }
    const int saved = save_speller_data(argv[1], list, SPELLER_DATA_EVERY);
    std::fclose(list);
    if (saved != 1) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot write the speller data into %s.\n", argv[1]);
        return 1;
    }
    return 0;
}
