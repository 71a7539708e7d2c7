// The index-check run modes: load the index the options name, run the check, report.
#include "qvrux/rux_check_modes.h"
#include "qvix/serve/rux_engine_make.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/index/rux.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_loader.h"
#include "qvrux/rux_mode_support.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_diag.h"
#include "zade/at_val.h"

namespace {

// Loads prefix alone through a fresh loader with the given concordance setting.
rux *load_alone(const char *prefix, int32_t load_concordance, rux_loader **loader)
{
    *loader = init_rux_loader();
    // The loader is stored through the pointer before anything can fail, so the caller can release
    // it whatever this function returns.
    if (*loader == nullptr)
        return nullptr;
    // Both settings have to be in place before the load on the last line, which reads from the
    // loader.
    set_load_concordance_rux_loader(*loader, load_concordance);
    set_prefix_rux_loader(*loader, prefix);
    return load_from_loader_rux(*loader, nullptr, nullptr);
}

// Returns 1 so that callers can report the failure and set their exit status in one expression.
int could_not_load(const char *prefix)
{
    qv_diag(QV_DIAG_ERROR, "Could not load index %s.\n", prefix);
    return 1;
}

// The auxiliary part P.aux a builder server publishes holds only the words its documents
// brought: the others are P's, whose mapped word table lies under it as the query server
// loads it. Checked by itself, each id past its own words would read as a wrong one.
void take_main_word_table(const at_val *options, rux_loader *loader, plmr *alph_pool)
{
    static const std::string kAux = ".aux";
    const char *builder = value_of_rux_mode(options, "-builder_prefix");
    // Steps in only when -builder_prefix alone names the index. An explicit -prefix, -salph or
    // -alph leaves the loader as the options made it.
    if (builder == nullptr || value_of_rux_mode(options, "-prefix") != nullptr || value_of_rux_mode(options, "-salph") != nullptr ||
        value_of_rux_mode(options, "-alph") != nullptr)
        return;
    const std::string prefix = builder;
    // The size test comes first because the subtraction after it is unsigned and would wrap for a
    // shorter name. It also turns away a bare ".aux", which would leave an empty main prefix. For
    // "news.aux" the size is 8, the comparison starts at 4 and matches, and the main prefix
    // becomes "news".
    if (prefix.size() <= kAux.size() || prefix.compare(prefix.size() - kAux.size(), kAux.size(), kAux) != 0)
        return;
    const std::string image = name_rux_index_file(prefix.substr(0, prefix.size() - kAux.size()), RUX_FILE_SALPH);
    struct stat st {};
    // Without a regular file there the loader stays unchanged, and the part is checked over its
    // own words alone.
    if (stat(image.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        set_salph_rux_loader(loader, image.c_str(), alph_pool);
}

int run_check(const at_val *options)
{
    // The pools are made first and freed last, since the loader and the index are both given them
    // to work with.
    plmr *alph_pool = init_plmr(100);
    plmr *index_pool = init_plmr(100);
    rux_loader *loader = make_rux_loader(options, alph_pool);
    // Has to fall between making the loader and loading from it: later, the index would already
    // have been loaded without the main word table.
    if (loader != nullptr)
        take_main_word_table(options, loader, alph_pool);
    // A loader that could not be made gives a null index as well, so both failures are reported by
    // the one branch below.
    rux *index = loader != nullptr ? load_from_loader_rux(loader, index_pool, alph_pool) : nullptr;
    int status = 0;
    if (index == nullptr) {
        const char *prefix = value_of_rux_mode(options, "-prefix");
        if (prefix == nullptr)
            prefix = value_of_rux_mode(options, "-builder_prefix");
        // With neither prefix option present the message is about the missing option; otherwise it
        // names the index that did not load.
        status = prefix == nullptr ? missing_rux_mode("-prefix", "-check") : could_not_load(prefix);
    } else {
        // The status stays 0 whatever the check finds, so a script has to read the output to learn
        // the result.
        check_without_context_rux(index);
    }
    // Released in reverse order of creation: index, loader, then the pools.
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    free_plmr(index_pool);
    free_plmr(alph_pool);
    return status;
}

int run_check_sorted(const at_val *options)
{
    const char *prefix = value_of_rux_mode(options, "-prefix");
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-check_sorted");
    rux_loader *loader = nullptr;
    // The concordance is loaded unless -load_ccd says otherwise, unlike in the inclusive check,
    // which passes 0.
    rux *index = load_alone(prefix, static_cast<int32_t>(get_number_at_val(options, "-load_ccd", 1)), &loader);
    int status = 0;
    if (index == nullptr) {
        status = could_not_load(prefix);
    } else {
        d_string *url = init_d_string(100);
        uint32_t date = 0;
        // A result of 0 means a document is out of order, and url and date then describe it. A
        // sorted index prints nothing, and the status is 0 in both cases.
        if (url != nullptr && is_date_sorted_rux(url, &date, index) == 0)
            qv_diag(QV_DIAG_OUTPUT, "the index is not sorted, the url not in order is %s, with a date %d\n",
                    get_buff_d_string(url), static_cast<int>(date));
        free_d_string(url);
    }
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    return status;
}

int run_check_inclusive(const at_val *options)
{
    const char *first_prefix = value_of_rux_mode(options, "-prefix");
    const char *second_prefix = value_of_rux_mode(options, "-prefix2");
    if (first_prefix == nullptr)
        return missing_rux_mode("-prefix", "-check_inclusive");
    if (second_prefix == nullptr)
        return missing_rux_mode("-prefix2", "-check_inclusive");
    rux_loader *first_loader = nullptr, *second_loader = nullptr;
    rux *first = load_alone(first_prefix, 0, &first_loader);
    // The second index is loaded only if the first one was, so the message below can name the one
    // that failed: a null first means first_prefix, otherwise second_prefix.
    rux *second = first != nullptr ? load_alone(second_prefix, 0, &second_loader) : nullptr;
    int status = 0;
    if (first == nullptr || second == nullptr) {
        status = could_not_load(first == nullptr ? first_prefix : second_prefix);
    } else {
        rux_engine *engine = init_rux_engine();
        // Only a result of 1 counts as passed. The verdict goes to the output and not into the
        // status, which stays 0 for "failed" too.
        qv_diag_text(QV_DIAG_OUTPUT, inclusive_check_rux(first, second, engine) == 1 ? "inclusive check passed\n"
                                                                                     : "inclusive check failed\n");
        rm_rux_engine(engine, 0);
    }
    // Both paths meet here. After a failed first load, second and second_loader are still null.
    rm_rux(second, 0);
    rm_rux(first, 0);
    rm_rux_loader(second_loader, 0);
    rm_rux_loader(first_loader, 0);
    return status;
}

}  // namespace

// The presence of an option is what counts, not its value.
int is_check_mode_rux(const at_val *options)
{
    return value_of_rux_mode(options, "-check") != nullptr || value_of_rux_mode(options, "-check_sorted") != nullptr ||
           value_of_rux_mode(options, "-check_inclusive") != nullptr;
}

// One check runs per call: given both -check and -check_sorted, only -check runs.
int run_check_mode_rux(const at_val *options)
{
    // The order the program tests its run modes in.
    if (value_of_rux_mode(options, "-check") != nullptr)
        return run_check(options);
    if (value_of_rux_mode(options, "-check_sorted") != nullptr)
        return run_check_sorted(options);
    // Reached without testing for -check_inclusive, so the caller must already know that one of
    // the three options is present.
    return run_check_inclusive(options);
}
