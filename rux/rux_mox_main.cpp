// _rux_mox: the full engine as one command-line program. The common options go first
// (prarg takes out the ones it consumed); one run mode per invocation follows, and a
// command line without one gets the usage line. The libraries' kinds are registered first.
#include <cstdio>
#include <cstring>

#include "qvstd/common_options.h"
#include "qvfs/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "rux_check_modes.h"
#include "zade/at_val.h"

static const char kUsage[] = "usage: _rux_mox <run mode> [options]  (-pph lists the options common to every program)\n";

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

    at_val *options = read_option_map_rux(argc, argv);
    if (options != nullptr && is_check_mode_rux(options)) {
        const int status = run_check_mode_rux(options);
        rm_at_val(options, 0);
        return status;
    }
    rm_at_val(options, 0);
    fputs(kUsage, stderr);
    return 1;
}
