// _rux_mox: the full engine as one command-line program. The common options go first
// (prarg takes out the ones it consumed); the rest is checked against the run mode before
// anything is made, then read into the option map. One run mode runs per invocation; -h,
// or a command line the checker accepts without a mode (-callback_coll), gets the usage line.
// The libraries' kinds are registered first.
#include <cstdio>
#include <cstring>

#include "qvstd/common_options.h"
#include "qvfs/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "rux_args.h"
#include "rux_check_modes.h"
#include "rux_options.h"
#include "zade/at_val.h"

static const char kUsage[] = "usage: _rux_mox <run mode> [options]  (-pph lists the options common to every program)\n";

// Every run mode, in the order the program tests them.
static const char *const kRunModes[] = {
    "-create_parse_repository", "-build", "-builder_server", "-virtual_builder_server", "-query", "-check",
    "-check_sorted", "-check_inclusive", "-union", "-create_router", "-create_mmap", "-sort", "-create_alph_mmap",
    "-list_urls", "-build_patch", "-apply_patch", "-delete_doc", "-update_bool", "-global_update", "-xu",
    "-build_wildcard_expander", "-match_wildcard_expander", "-union_wildcard_expander", "-build_concept_types",
    "-list_words_in_alph", "-unindex",
};

// -pph and its synonyms stay in the vector for the program to see: they are help, not a mode.
static bool is_help_word(const char *word)
{
    return strcmp(word, "-pph") == 0 || strcmp(word, "-hpup") == 0 || strcmp(word, "-puph") == 0;
}

int main(int argc, char **argv)
{
    // Every kind a file may name is known before anything is read, and before any thread starts.
    if (!register_qvfs_kinds() || !register_qvltk_kinds())
        return 1;
    int given = argc;
    prarg(&argc, &argv);

    bool only_help = argc > 1;
    for (int i = 1; i < argc; i++)
        only_help = only_help && is_help_word(argv[i]);
    // Common options alone (-version, -log, -pph ...) have done their work.
    if (given > 1 && (argc == 1 || only_help))
        return 0;

    check_rux_args(argc, argv);
    at_val *options = init_at_val();
    if (options == nullptr || parse_rux_args(options, argc, argv) == 0) {
        rm_at_val(options, 0);
        return 1;
    }
    int status = 0;
    if (get_info_value_at_val("-h", options) != nullptr)
        fputs(kUsage, stderr);
    else if (is_check_mode_rux(options))
        status = run_check_mode_rux(options);
    else {
        // The run modes this program does not hold yet are refused rather than ignored.
        for (const char *mode : kRunModes)
            if (get_info_value_at_val(mode, options) != nullptr)
                status = 1;
        fputs(kUsage, stderr);
    }
    rm_at_val(options, 0);
    return status;
}
