// The main program of _rux_mox and _rux. The common options go first (prarg takes out the
// ones it consumed; -version also names the edition); the rest is checked against the run
// mode before anything is made, then read into the option map. One run mode runs per
// invocation, the first present in the order below; -h, or a command line the checker
// accepts without a mode (-callback_coll), gets the usage text. The libraries' kinds are
// registered first.
#include <cstdio>
#include <cstring>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcl/qvcl_kinds.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvltk/parse_repository.h"
#include "qvrux/rux_args.h"
#include "qvrux/rux_build_mode.h"
#include "qvrux/rux_builder_server_mode.h"
#include "qvrux/rux_check_modes.h"
#include "qvrux/rux_edition.h"
#include "qvrux/rux_io.h"
#include "qvrux/rux_main.h"
#include "qvrux/rux_maint_modes.h"
#include "qvrux/rux_options.h"
#include "qvrux/rux_query_mode.h"
#include "qvrux/rux_rewrite_modes.h"
#include "qvrux/rux_tool_modes.h"
#include "qvrux/rux_usage.h"
#include "qvrux/rux_virtual_builder_server_mode.h"
#include "qvskt/skt.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/character_normalizer.h"
#include "zade/at_val.h"
#include "zedaziz/speller/speller_tokenizer.h"

namespace {

// Written in binary to the program's standard output.
int create_parse_repository_mode(const at_val *, rux_engine *, const rux_edition *, const rux_io *io)
{
    create_parse_repository();
    set_binary_mode_file_cookies(io->out);
    const int written = write_rep_parse_repository(io->out);
    release_file_file_cookies(io->out);
    delete_parse_repository();
    // A repository cut short by a full disk must not pass for a good one.
    if (written != 1 || std::fflush(io->out) != 0) {
        qv_diag_text(QV_DIAG_ERROR, "Error:  The parse repository could not be written.\n");
        return 1;
    }
    return 0;
}

int build_mode(const at_val *options, rux_engine *engine, const rux_edition *, const rux_io *io)
{
    return run_build_mode_rux(options, engine, io);
}

int builder_server_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *io)
{
    return run_builder_server_mode_rux(options, io);
}

int query_mode(const at_val *options, rux_engine *, const rux_edition *edition, const rux_io *io)
{
    return run_query_mode_rux(options, edition, io);
}

int check_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_check_mode_rux(options);
}

int sort_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_sort_mode_rux(options);
}

int unindex_mode(const at_val *options, rux_engine *engine, const rux_edition *, const rux_io *)
{
    return run_unindex_mode_rux(options, engine);
}

int union_mode(const at_val *options, rux_engine *engine, const rux_edition *, const rux_io *)
{
    return run_union_mode_rux(options, engine);
}

int create_router_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_create_router_mode_rux(options);
}

int create_mmap_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_create_mmap_mode_rux(options);
}

int create_alph_mmap_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_create_alph_mmap_mode_rux(options);
}

int list_urls_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *io)
{
    return run_list_urls_mode_rux(options, io);
}

int build_patch_mode(const at_val *options, rux_engine *engine, const rux_edition *, const rux_io *)
{
    return run_build_patch_mode_rux(options, engine);
}

int apply_patch_mode(const at_val *options, rux_engine *engine, const rux_edition *, const rux_io *)
{
    return run_apply_patch_mode_rux(options, engine);
}

int delete_doc_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_delete_doc_mode_rux(options);
}

int update_bool_mode(const at_val *options, rux_engine *engine, const rux_edition *, const rux_io *)
{
    return run_update_bool_mode_rux(options, engine);
}

int global_update_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_global_update_mode_rux(options);
}

int xu_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_xu_mode_rux(options, RUX_XU_ROUNDS);
}

int build_wildcard_expander_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_build_wildcard_expander_mode_rux(options);
}

int match_wildcard_expander_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *io)
{
    return run_match_wildcard_expander_mode_rux(options, io);
}

int union_wildcard_expander_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_union_wildcard_expander_mode_rux(options);
}

int build_concept_types_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *io)
{
    return run_build_concept_types_mode_rux(options, io);
}

int list_words_in_alph_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *io)
{
    return run_list_words_in_alph_mode_rux(options, io);
}

int virtual_builder_server_mode(const at_val *options, rux_engine *, const rux_edition *, const rux_io *)
{
    return run_virtual_builder_server_mode_rux(options);
}

struct run_mode {
    const char *option;
    // Null: not part of this program.
    int (*run)(const at_val *options, rux_engine *engine, const rux_edition *edition, const rux_io *io);
};

// Every run mode, in the order the program tests them.
const run_mode kRunModes[] = {
    {"-create_parse_repository", create_parse_repository_mode},
    {"-build", build_mode},
    {"-builder_server", builder_server_mode},
    {"-virtual_builder_server", virtual_builder_server_mode},
    {"-query", query_mode},
    {"-check", check_mode},
    {"-check_sorted", check_mode},
    {"-check_inclusive", check_mode},
    {"-union", union_mode},
    {"-create_router", create_router_mode},
    {"-create_mmap", create_mmap_mode},
    {"-sort", sort_mode},
    {"-create_alph_mmap", create_alph_mmap_mode},
    {"-list_urls", list_urls_mode},
    {"-build_patch", build_patch_mode},
    {"-apply_patch", apply_patch_mode},
    {"-delete_doc", delete_doc_mode},
    {"-update_bool", update_bool_mode},
    {"-global_update", global_update_mode},
    {"-xu", xu_mode},
    {"-build_wildcard_expander", build_wildcard_expander_mode},
    {"-match_wildcard_expander", match_wildcard_expander_mode},
    {"-union_wildcard_expander", union_wildcard_expander_mode},
    {"-build_concept_types", build_concept_types_mode},
    {"-list_words_in_alph", list_words_in_alph_mode},
    {"-unindex", unindex_mode},
};

// -pph and its synonyms stay in the vector for the program to see: they are help, not a mode.
bool is_help_word(const char *word)
{
    return std::strcmp(word, "-pph") == 0 || std::strcmp(word, "-hpup") == 0 || std::strcmp(word, "-puph") == 0;
}

int dispatch(const at_val *options, rux_engine *engine, const rux_edition *edition, const rux_io *io)
{
    for (const run_mode &mode : kRunModes) {
        if (get_info_value_at_val(mode.option, options) == nullptr)
            continue;
        if (mode.run != nullptr)
            return mode.run(options, engine, edition, io);
        // Accepted by the checker, but running nothing would read as success.
        qv_diag(QV_DIAG_ERROR, "Error:  The run mode \"%s\" is not available in this program.\n", mode.option);
        return 1;
    }
    print_usage(qv_diag_stream(QV_DIAG_ERROR));
    return 0;
}

// How many of the words are "-version": prarg consumes the ones it answers.
int count_version_words(int argc, char **argv)
{
    int n = 0;
    for (int i = 1; i < argc; i++)
        n += argv[i] != nullptr && std::strcmp(argv[i], "-version") == 0 ? 1 : 0;
    return n;
}

}  // namespace

int run_main_rux(int argc, char **argv, const rux_edition *edition, const rux_io *io)
{
    // Every kind a file may name is known before anything is read, and before any thread starts.
    // The speller kinds too: a mapped query speller relocates its spellers' tokenizers; and the
    // CJK kinds, so that CJK text is indexed with a tokenizer file of the byte-text wrapper.
    if (!register_qvcl_kinds() || !register_qvix_kinds() || !register_zedaziz_kinds() || !register_qvcjk_kinds())
        return 1;
    const int given = argc;
    const int version_words = count_version_words(argc, argv);
    prarg(&argc, &argv);
    // The common version lines are out: the edition comes last.
    if (count_version_words(argc, argv) < version_words)
        qv_diag(QV_DIAG_OUTPUT, "Edition: %s\n", edition->name);

    bool only_help = argc > 1;
    for (int i = 1; i < argc; i++)
        only_help = only_help && is_help_word(argv[i]);
    // Common options alone (-version, -log, -pph ...) have done their work.
    if (given > 1 && (argc == 1 || only_help))
        return 0;

    if (check_rux_args(argc, argv) == 0)
        return 1;
    rux_engine *engine = init_rux_engine();
    at_val *options = init_at_val();
    skt_init();
    int status = 1;
    if (engine != nullptr && options != nullptr && parse_rux_args(options, argc, argv) != 0) {
        const char *repository = get_info_value_at_val("-parse_repository", options);
        if (repository != nullptr)
            set_parse_repository(repository);
        if (get_info_value_at_val("-h", options) != nullptr) {
            print_usage(qv_diag_stream(edition->help_on_stdout != 0 ? QV_DIAG_OUTPUT : QV_DIAG_ERROR));
            status = 0;
        } else {
            status = dispatch(options, engine, edition, io);
        }
    }
    if (get_parse_repository() != nullptr)
        delete_parse_repository();
    if (character_normalizer *normalizer = get_global_character_normalizer(); normalizer != nullptr)
        free_character_normalizer(normalizer);
    rm_at_val(options, 0);
    rm_rux_engine(engine, 0);
    return status;
}
