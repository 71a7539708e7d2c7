// make_english_query_speller: writes, into a folder, a query speller over the English
// speller data that an index server loads with -speller_config: the thread speller file
// en.ts, the binary query speller query.qs (a word tokenizer and an English multi-language
// speller whose only speller is the one keyed "en") and the text configuration speller.cfg
// naming both. Usage: make_english_query_speller OUT_DIR [DATA_DIR]
#include <cstdio>
#include <string>
#include <unistd.h>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/zade_kinds.h"
#include "zedaziz/query_speller/main_process_speller.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

constexpr uint32_t kEnglish = 2;
const char *const kEnglishWords[] = {"the", "and", "of", "to", "is", "in"};

// The English speller of the data folder as a main-process speller, or null.
speller *english_speller(const std::string &data_dir)
{
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr || chdir(data_dir.c_str()) != 0)
        return nullptr;   // the initialisation file names its parts by bare names
    FILE *ini = std::fopen("speller.ini", "r");
    speller *sp = ini != nullptr ? read_speller_with_init_file(ini) : nullptr;
    if (ini != nullptr)
        std::fclose(ini);
    if (chdir(here) != 0 || sp == nullptr) {
        rm_speller(sp, 0);
        return nullptr;
    }
    return as_main_process_speller(sp);
}

bool save_thread_speller(const std::string &path, const thread_speller *ts)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = qv_write_int32_t(f, 1) == 1 && qv_write_int32_t(f, THREAD_SPELLER_TYPE) == 1 &&
                    write_thread_speller(f, ts) == 1;
    return p_fclose(f) == 0 && ok;
}

// A language identifier that knows English by a few common words, or null.
language_id *english_identifier()
{
    at_l13 *a = init_at_l13(64);
    if (a == nullptr)
        return nullptr;
    add_state_atl13(a);
    for (const char *w : kEnglishWords)
        add_path_tree_atl13(a, 0, w, AT_L13_TERMINAL);
    fso *words = at_l13_to_fsobject(a);
    if (words == nullptr)
        return nullptr;
    const int32_t number = kEnglish;
    language_id *lid = build_language_id(1, &number, &words);
    rm_fsobject(words);
    return lid;
}

// The binary query speller: a word tokenizer, case semantics and a multi-language speller
// whose English position is left for the keyed speller of the text configuration.
bool save_query(const std::string &path)
{
    query_speller *qs = init_query_speller();
    if (qs == nullptr)
        return false;
    thread_speller *none = init_thread_speller(nullptr, nullptr);
    language_id *lid = english_identifier();
    tokenizer_o *words = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9]"));
    qs->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9]"));
    qs->cs = init_case_semantic();
    if (none != nullptr && lid != nullptr && words != nullptr)
        qs->ms = build_multi_speller(1, lid, &none, nullptr, &kEnglish, words);
    bool ok = qs->ms != nullptr && qs->tokenizer != nullptr && qs->cs != nullptr;
    if (ok) {
        take_shared_use(qs->ms->count);
        take_shared_use(qs->tokenizer->count);
        take_shared_use(qs->cs->count);
        ok = save_query_speller(path.c_str(), qs) == 1;
    } else {
        rm_thread_speller(none, 0);
        rm_language_id(lid, 0);
        rm_tokenizer_o(words, 0);
    }
    rm_query_speller(qs, qs->owner);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        qv_diag(QV_DIAG_ERROR, "usage: make_english_query_speller OUT_DIR [DATA_DIR]\n");
        return 2;
    }
    if (register_zade_kinds() != 1 || register_qvfs_kinds() != 1 || register_qvtkzo_kinds() != 1 ||
        register_qvltk_kinds() != 1 || register_qvcl_kinds() != 1 || register_zedaziz_kinds() != 1)
        return 1;
    const std::string out = argv[1];
    const std::string data = argc == 3 ? argv[2] : std::string(QV_SOURCE_DIR) + "/qvlib/zedaziz/data/en";
    speller *sp = english_speller(data);
    thread_speller *ts = sp != nullptr ? init_thread_speller(sp, nullptr) : nullptr;
    if (ts == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot load the English speller of %s.\n", data.c_str());
        return 1;
    }
    const bool saved = save_thread_speller(out + "/en.ts", ts);
    rm_thread_speller(ts, ts->owner);
    FILE *cfg = saved && save_query(out + "/query.qs") ? std::fopen((out + "/speller.cfg").c_str(), "w") : nullptr;
    const bool written = cfg != nullptr && std::fputs("BINDATA=query.qs\nen: en.ts\n", cfg) >= 0;
    if (cfg == nullptr || std::fclose(cfg) != 0 || !written) {
        qv_diag(QV_DIAG_ERROR, "Error:  cannot write the query speller into %s.\n", out.c_str());
        return 1;
    }
    return 0;
}
