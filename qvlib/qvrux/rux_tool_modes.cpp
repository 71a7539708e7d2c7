// The resource tool run modes: wildcard expanders, concept types, word-table listings.
#include "qvrux/rux_tool_modes.h"

#include <cstdio>
#include <string>

#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concept_types.h"
#include "qvix/index/rux_wildcard_expander.h"
#include "qvrux/rux_io.h"
#include "qvrux/rux_mode_support.h"
#include "qvrux/rux_usage.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "zade/at_val.h"

namespace {

// The readers raise on a damaged file, which would end the process: a trap set for the
// mode's work keeps the first text for the mode's own message.
struct trap_scope {
    qv_error_trap trap{};
    trap_scope() { set_qv_error_trap(&trap); }
    trap_scope(const trap_scope &) = delete;
    trap_scope &operator=(const trap_scope &) = delete;
    ~trap_scope() { unset_qv_error_trap(&trap); }
    int fail(const std::string &what) const { return fail_rux_mode(trap, what); }
};

// The expander written whole beside out, moved over out once complete.
bool save_expander(const char *out, const rux_wildcard_expander *expander)
{
    return replace_file_rux_mode(out, [&](const char *path) { return save_rux_wildcard_expander(path, expander) == 1; });
}

}  // namespace

int run_build_wildcard_expander_mode_rux(const at_val *options)
{
    const char *in = value_of_rux_mode(options, "-in"), *out = value_of_rux_mode(options, "-out");
    if (in == nullptr)
        return missing_rux_mode("-in", "-build_wildcard_expander");
    if (out == nullptr)
        return missing_rux_mode("-out", "-build_wildcard_expander");
    trap_scope scope;
    rux_wildcard_expander *expander = build_from_word_list_rux_wildcard_expander(in);
    int status = 0;
    if (expander == nullptr || scope.trap.nb_errors > 0)
        status = scope.fail(std::string("No wildcard expander could be built from ") + in + ".");
    else if (!save_expander(out, expander))
        status = scope.fail(std::string("The wildcard expander could not be written to ") + out + ".");
    rm_rux_wildcard_expander(expander, 0);
    return status;
}

int run_match_wildcard_expander_mode_rux(const at_val *options, const rux_io *io)
{
    const char *path = value_of_rux_mode(options, "-match_wildcard_expander");
    if (path == nullptr)
        return missing_rux_mode("-match_wildcard_expander", "-match_wildcard_expander");
    trap_scope scope;
    rux_wildcard_expander *expander = load_rux_wildcard_expander(path);
    if (expander == nullptr)
        return scope.fail(std::string("The wildcard expander ") + path + " could not be loaded.");
    d_strings *expansions = init_d_strings(10);
    d_string *line = init_d_string(1024);
    int status = 0;
    if (expansions == nullptr || line == nullptr)
        status = scope.fail("No memory for the expansions.");
    while (status == 0 && d_string_fgets(line, io->in) == 1) {
        clear_d_strings(expansions);
        const uint32_t n = expand_string_rux_wildcard_expander(expansions, get_buff_d_string(line), 100000000, expander);
        std::fprintf(io->out, "Number of expansions: %d\n", static_cast<int>(n));
        for (uint32_t i = 0; i < n; i++)
            std::fprintf(io->out, "%d: %s\n", static_cast<int>(i), get_at_d_strings(nullptr, expansions, i));
    }
    if (status == 0 && (std::ferror(io->in) != 0 || std::fflush(io->out) != 0 || std::ferror(io->out) != 0))
        status = scope.fail("The expansions could not be read or written.");
    free_d_string(line);
    rm_d_strings(expansions, 0);
    rm_rux_wildcard_expander(expander, 0);
    return status;
}

int run_union_wildcard_expander_mode_rux(const at_val *options)
{
    const char *first_path = value_of_rux_mode(options, "-expo1"), *second_path = value_of_rux_mode(options, "-expo2");
    const char *out = value_of_rux_mode(options, "-out");
    if (first_path == nullptr || second_path == nullptr)
        return missing_rux_mode("-union_wildcard_expander", "-union_wildcard_expander");
    if (out == nullptr)
        return missing_rux_mode("-out", "-union_wildcard_expander");
    trap_scope scope;
    rux_wildcard_expander *first = load_rux_wildcard_expander(first_path);
    rux_wildcard_expander *second = first != nullptr ? load_rux_wildcard_expander(second_path) : nullptr;
    rux_wildcard_expander *both = second != nullptr ? union_rux_wildcard_expander(first, second) : nullptr;
    int status = 0;
    if (first == nullptr || second == nullptr)
        status = scope.fail(std::string("The wildcard expander ") + (first == nullptr ? first_path : second_path) +
                            " could not be loaded.");
    else if (both == nullptr || scope.trap.nb_errors > 0)
        status = scope.fail("The union of the wildcard expanders could not be made.");
    else if (!save_expander(out, both))
        status = scope.fail(std::string("The wildcard expander could not be written to ") + out + ".");
    rm_rux_wildcard_expander(both, 0);
    rm_rux_wildcard_expander(second, 0);
    rm_rux_wildcard_expander(first, 0);
    return status;
}

int run_build_concept_types_mode_rux(const at_val *options, const rux_io *io)
{
    const char *concepts = value_of_rux_mode(options, "-build_concept_types"), *alph = value_of_rux_mode(options, "-alph");
    if (concepts == nullptr)
        return missing_rux_mode("-build_concept_types", "-build_concept_types");
    // Without a word table there is nothing to name the concepts by: the usage says what
    // the mode needs, and the run is not counted as failed.
    if (alph == nullptr) {
        print_usage(qv_diag_stream(QV_DIAG_ERROR));
        return 0;
    }
    trap_scope scope;
    rux_concept_types *table = build_rux_concept_types(concepts, alph);
    if (table == nullptr || scope.trap.nb_errors > 0) {
        rm_rux_concept_types(table, 0);
        return scope.fail(std::string("No concept-type table could be built from ") + concepts + ".");
    }
    set_binary_mode_file_cookies(io->out);
    const bool written = write_rux_concept_types(io->out, table) == 1 && std::fflush(io->out) == 0;
    release_file_file_cookies(io->out);
    rm_rux_concept_types(table, 0);
    return written ? 0 : scope.fail("The concept-type table could not be written.");
}

int run_list_words_in_alph_mode_rux(const at_val *options, const rux_io *io)
{
    const char *path = value_of_rux_mode(options, "-alph");
    if (path == nullptr)
        return missing_rux_mode("-alph", "-list_words_in_alph");
    trap_scope scope;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return scope.fail(std::string("The word table ") + path + " could not be opened.");
    rux_alph *table = read_rux_alph(file);
    std::fclose(file);
    if (table == nullptr)
        return scope.fail(std::string("The word table ") + path + " could not be read.");
    // A table read from a file has no parent: its own ids are all its words.
    for (uint32_t id = 0; id < table->nb_ids; id++) {
        const char *word = get_string_rux_alph(table, id);
        std::fprintf(io->out, "%s\n", word != nullptr ? word : "");
    }
    rm_rux_alph(table, 0);
    if (std::fflush(io->out) != 0 || std::ferror(io->out) != 0)
        return scope.fail("The words could not be written.");
    return 0;
}
