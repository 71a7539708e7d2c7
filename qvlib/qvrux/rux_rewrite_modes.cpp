// The -sort and -unindex run modes: load the index the options name, rewrite or print it.
#include "qvrux/rux_rewrite_modes.h"

#include <cstdlib>

#include "qvix/index/rux.h"
#include "qvix/index/rux_loader.h"
#include "qvix/maint/rux_sort.h"
#include "qvix/maint/rux_unindex.h"
#include "qvrux/rux_mode_support.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_diag.h"
#include "zade/at_val.h"

int run_sort_mode_rux(const at_val *options)
{
    const char *prefix = get_info_value_at_val("-prefix", options);
    const char *new_prefix = get_info_value_at_val("-new_prefix", options);
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-sort");
    if (new_prefix == nullptr)
        return missing_rux_mode("-new_prefix", "-sort");
    // Loaded as the options say (memory-map level, word-table image), as every run mode does.
    plmr *alph_pool = init_plmr(100);
    rux_loader *loader = make_rux_loader(options, alph_pool);
    rux *index = loader != nullptr ? load_from_loader_rux(loader, nullptr, alph_pool) : nullptr;
    int status = 1;
    if (index == nullptr) {
        qv_diag(QV_DIAG_ERROR, "Could not load index %s.\n", prefix);
    } else if (sort_and_save_rux(index, new_prefix) == 0) {
        qv_diag(QV_DIAG_ERROR, "Error:  The index %s could not be sorted into %s.\n", prefix, new_prefix);
    } else {
        status = 0;
    }
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    free_plmr(alph_pool);
    return status;
}

int run_unindex_mode_rux(const at_val *options, rux_engine *engine)
{
    const char *prefix = get_info_value_at_val("-prefix", options);
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-unindex");
    uint32_t chunk_size = RUX_UNINDEX_CHUNK_SIZE;
    if (const char *text = get_info_value_at_val("-chunk_size", options)) {
        char *end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (end == text || *end != '\0' || value == 0 || value > UINT32_MAX) {
            qv_diag(QV_DIAG_ERROR, "Error:  The chunk size of -unindex must be a number from 1 to %u.\n", UINT32_MAX);
            return 1;
        }
        chunk_size = static_cast<uint32_t>(value);
    }
    plmr *alph_pool = init_plmr(100);
    rux_loader *loader = make_rux_loader(options, alph_pool);
    rux *index = loader != nullptr ? load_from_loader_rux(loader, nullptr, alph_pool) : nullptr;
    int status = 1;
    if (index == nullptr)
        qv_diag(QV_DIAG_ERROR, "Could not load index %s.\n", prefix);
    else
        status = unindex_rux(index, engine, prefix, chunk_size) == 1 ? 0 : 1;
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    free_plmr(alph_pool);
    return status;
}
