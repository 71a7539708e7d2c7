// wdic_lingp_info: the word dictionary and lexical-syntax automaton files the settings name.
#include "qvmrph/wdic/wdic_lingp_info.h"

#include <cstdio>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/lingp_info.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Opens the file a setting names, checks the type in its header and hands the stream, placed after
// that header, to the matching reader. Both functions take these steps in the same order, and a
// missing setting, a failed open or a wrong type raises an error and gives null.
wdic *read_wdic_lingp_info(const lingp_info *settings)
{
    const char *path = settings != nullptr ? get_wdic_lingp_info(settings) : nullptr;
    if (path == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No automaton dictionary specified.");
        return nullptr;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open the dictionary file %s.", path);
        return nullptr;
    }
    wdic *w = nullptr;
    // The type word occurs twice, in the file header read here and at the start of the record,
    // where read_wdic checks it again.
    if (read_file_type(file, nullptr) != WDIC_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown dictionary file type in %s.", path);
    else
        w = read_wdic(file);
    p_fclose(file);
    // The record comes back with count 0, so one rm_wdic frees it.
    return w;
}

fso *read_lex_syntax_lingp_info(const lingp_info *settings)
{
    const char *path = settings != nullptr ? get_lex_syntax_lingp_info(settings) : nullptr;
    if (path == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No lex_syntax automaton specified.");
        return nullptr;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "I can't open %s", path);
        return nullptr;
    }
    fso *f = nullptr;
    if (read_file_type(file, nullptr) != FSO_FILE_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown automaton file type in %s", path);
    else
        f = read_fsobject(file);
    // Reached after a wrong type and after a failed read too, so the file is closed on every path
    // that opened it.
    p_fclose(file);
    return f;
}
