// The index maintenance run modes: load what the options name, call the rewrite, save.
#include "qvrux/rux_maint_modes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_router.h"
#include "qvix/maint/rux_delete.h"
#include "qvix/maint/rux_patch_apply.h"
#include "qvix/maint/rux_renumber.h"
#include "qvix/maint/rux_sort.h"
#include "qvix/maint/rux_union.h"
#include "qvix/maint/rux_update_bool.h"
#include "qvrux/rux_io.h"
#include "qvrux/rux_mode_support.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "zade/at_val.h"

namespace {

// fail_rux_mode with the mode's own words formatted.
__attribute__((format(printf, 2, 3))) int fail(const qv_error_trap &trap, const char *format, ...)
{
    char text[QV_DIAG_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return fail_rux_mode(trap, text);
}

// The rewrites end the process on an error unless a trap is set on the calling thread: the
// mode sets one around all its work, so a failure is its status and message instead. An
// error that the mode's own checks did not turn into a failure still fails the mode.
template <class Body>
int run_trapped(Body body)
{
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    int status = body(trap);
    if (status == 0 && trap.nb_errors > 0)
        status = fail(trap, "The run mode failed");
    unset_qv_error_trap(&trap);
    return status;
}

// A loader and the index it loaded, released together (index first).
struct loaded {
    rux_loader *loader = nullptr;
    rux *index = nullptr;
    loaded() = default;
    loaded(const loaded &) = delete;
    loaded &operator=(const loaded &) = delete;
    ~loaded()
    {
        rm_rux(index, 0);
        rm_rux_loader(loader, 0);
    }
    // The index is handed over (the in-place rewrites release it themselves).
    rux *take()
    {
        rux *out = index;
        index = nullptr;
        return out;
    }
};

struct pool {
    plmr *region = nullptr;
    pool() = default;
    pool(const pool &) = delete;
    pool &operator=(const pool &) = delete;
    ~pool() { free_plmr(region); }
    plmr *make()
    {
        if (region == nullptr)
            region = init_plmr(100);
        return region;
    }
};

// prefix alone through a fresh loader, no pools, with the given optional parts.
bool load_prefix(loaded *out, const char *prefix, int32_t toc, int32_t concordance)
{
    out->loader = init_rux_loader();
    if (out->loader == nullptr)
        return false;
    set_load_toc_rux_loader(out->loader, toc);
    set_load_concordance_rux_loader(out->loader, concordance);
    if (set_prefix_rux_loader(out->loader, prefix) == 0)
        return false;
    out->index = load_from_loader_rux(out->loader, nullptr, nullptr);
    return out->index != nullptr;
}

int could_not_load(const qv_error_trap &trap, const char *prefix)
{
    return fail(trap, "The index %s could not be loaded.", prefix);
}

// A rewrite into the files it reads from would destroy its own input: the same prefix
// spelt otherwise, or a file of one set linked to the other's, is the same files.
bool same_files(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && same_files_rux_renumbering(a, b);
}

int same_prefix(const char *mode)
{
    qv_diag(QV_DIAG_ERROR, "Error:  The option \"-new_prefix\" of the run mode \"%s\" must name other files than the index it reads.\n",
            mode);
    return 1;
}

// The files a rewrite and its save may leave under a prefix (the union writes an expander
// too), with which of them were there before the run: a failure removes only what the run
// made, so that nothing of it passes for an index and an index already there is kept.
struct rewrite_files {
    std::vector<std::string> created;
    explicit rewrite_files(const char *prefix)
    {
        std::vector<std::string> names;
        for (const std::string &ext : extensions_in_rux_index_files(RUX_IN_REWRITTEN))
            names.push_back(prefix + ext);
        names.push_back(name_rux_index_file(prefix, RUX_FILE_EXPO));
        for (const std::string &name : names) {
            struct stat st {};
            if (lstat(name.c_str(), &st) != 0)
                created.push_back(name);
        }
    }
    void remove_created() const
    {
        for (const std::string &name : created)
            std::remove(name.c_str());
    }
};

// A memory-map level option: 0, 1 or 2 (the checker refused any other).
int32_t level_of(const at_val *options, const char *name)
{
    return static_cast<int32_t>(get_number_at_val(options, name, 0));
}

}  // namespace

int append_alph_rux(rux *first, rux *second)
{
    if (first == nullptr || second == nullptr || first->alph == nullptr || second->alph == nullptr ||
        second->alph->parent != nullptr || first->alph == second->alph)
        return 0;
    second->alph->parent = first->alph;
    first->alph->count++;
    return 1;
}

int run_union_mode_rux(const at_val *options, rux_engine *engine)
{
    const char *prefix = value_of_rux_mode(options, "-prefix"), *prefix2 = value_of_rux_mode(options, "-prefix2");
    const char *new_prefix = value_of_rux_mode(options, "-new_prefix");
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-union");
    if (prefix2 == nullptr)
        return missing_rux_mode("-prefix2", "-union");
    if (new_prefix == nullptr)
        return missing_rux_mode("-new_prefix", "-union");
    if (same_files(prefix, new_prefix) || same_files(prefix2, new_prefix))
        return same_prefix("-union");
    const rewrite_files written(new_prefix);
    return run_trapped([&](const qv_error_trap &trap) {
        pool alph_pool, index_pool, alph_pool2, index_pool2;
        loaded first, second;
        first.loader = make_rux_loader(options, value_of_rux_mode(options, "-salph") != nullptr ? alph_pool.make() : nullptr);
        if (first.loader == nullptr)
            return could_not_load(trap, prefix);
        set_prefix_rux_loader(first.loader, prefix);
        set_mmap_level_rux_loader(first.loader, level_of(options, "-mmap"));
        set_load_concordance_rux_loader(first.loader, 0);
        set_load_wildcard_expander_rux_loader(first.loader, 0);
        first.index = load_from_loader_rux(first.loader,
                                           get_mmap_level_rux_loader(first.loader) == 2 ? index_pool.make() : nullptr,
                                           alph_pool.region);
        if (first.index == nullptr)
            return could_not_load(trap, prefix);

        second.loader = init_rux_loader();
        if (second.loader == nullptr)
            return could_not_load(trap, prefix2);
        set_mmap_level_rux_loader(second.loader, level_of(options, "-mmap2"));
        if (const char *salph2 = value_of_rux_mode(options, "-salph2"))
            if (set_salph_rux_loader(second.loader, salph2, alph_pool2.make()) == 0)
                return fail(trap, "The word table %s could not be mapped.", salph2);
        set_prefix_rux_loader(second.loader, prefix2);
        set_load_concordance_rux_loader(second.loader, 0);
        set_load_wildcard_expander_rux_loader(second.loader, 0);
        second.index = load_from_loader_rux(
            second.loader, get_mmap_level_rux_loader(second.loader) == 2 ? index_pool2.make() : nullptr,
            alph_pool2.region);
        if (second.index == nullptr)
            return could_not_load(trap, prefix2);

        if (value_of_rux_mode(options, "-append_alph") != nullptr && append_alph_rux(first.index, second.index) == 0)
            return fail(trap, "The word table of %s cannot be put under the word table of %s.", prefix2, prefix);
        rux *joined =
            union_rux(first.index, second.index, new_prefix, value_of_rux_mode(options, "-alph_merge") != nullptr ? 1 : 0, engine);
        const bool saved = joined != nullptr && trap.nb_errors == 0 && save_rux(new_prefix, joined) == 0;
        rm_rux(joined, 0);
        if (!saved) {
            written.remove_created();
            return fail(trap, "The union of %s and %s could not be written under %s.", prefix, prefix2, new_prefix);
        }
        return 0;
    });
}

int run_create_router_mode_rux(const at_val *options)
{
    const char *prefix = value_of_rux_mode(options, "-prefix"), *router = value_of_rux_mode(options, "-router");
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-create_router");
    if (router == nullptr)
        return missing_rux_mode("-router", "-create_router");
    return run_trapped([&](const qv_error_trap &trap) {
        loaded index;
        if (!load_prefix(&index, prefix, 1, 1))
            return could_not_load(trap, prefix);
        if (build_from_rux_rux_router(router, index.index) != 1)
            return fail(trap, "The router %s could not be written from %s.", router, prefix);
        return 0;
    });
}

int run_create_mmap_mode_rux(const at_val *options)
{
    const char *prefix = value_of_rux_mode(options, "-prefix"), *new_prefix = value_of_rux_mode(options, "-new_prefix");
    const bool sort = value_of_rux_mode(options, "-sort") != nullptr;
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-create_mmap");
    if (sort && new_prefix == nullptr)
        return missing_rux_mode("-new_prefix", "-create_mmap");
    if (sort && same_files(prefix, new_prefix))
        return same_prefix("-create_mmap");
    return run_trapped([&](const qv_error_trap &trap) {
        if (sort) {
            // The sort lays every posting out again and writes the concordance in the new
            // order: it needs both loaded, or it would find no postings and write no text.
            loaded index;
            if (!load_prefix(&index, prefix, 1, 1))
                return could_not_load(trap, prefix);
            if (sort_and_save_rux(index.index, new_prefix) == 0)
                return fail(trap, "The index %s could not be sorted into %s.", prefix, new_prefix);
        }
        // The images are made of the sorted index when there is one: P stays as it was.
        const char *target = sort ? new_prefix : prefix;
        loaded index;
        if (!load_prefix(&index, target, 0, 0))
            return could_not_load(trap, target);
        if (create_mmap_rux(index.index, target) != 1)
            return fail(trap, "The memory images of %s could not be written.", target);
        return 0;
    });
}

int run_create_alph_mmap_mode_rux(const at_val *options)
{
    const char *prefix = value_of_rux_mode(options, "-prefix");
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-create_alph_mmap");
    return run_trapped([&](const qv_error_trap &trap) {
        if (convert_to_mmapfile_rux_alph(prefix) == 0)
            return fail(trap, "The word table image of %s could not be written.", prefix);
        return 0;
    });
}

int run_list_urls_mode_rux(const at_val *options, const rux_io *io)
{
    const char *prefix = value_of_rux_mode(options, "-prefix"), *both = value_of_rux_mode(options, "-main_builder_prefix");
    if (prefix == nullptr && both == nullptr)
        return missing_rux_mode("-prefix", "-list_urls");
    return run_trapped([&](const qv_error_trap &trap) {
        loaded index;
        index.loader = init_rux_loader();
        const char *named = prefix != nullptr ? prefix : both;
        if (index.loader == nullptr)
            return could_not_load(trap, named);
        if (prefix != nullptr)
            set_prefix_rux_loader(index.loader, prefix);
        else if (set_main_builder_prefix_rux_loader(index.loader, both) == 0)
            return fail(trap, "The option \"-main_builder_prefix\" needs two prefixes.");
        index.index = load_from_loader_rux(index.loader, nullptr, nullptr);
        if (index.index == nullptr)
            return could_not_load(trap, named);
        if (list_urls_rux(io->out, index.index) != 1 || std::fflush(io->out) != 0)
            return fail(trap, "The URLs of %s could not be written.", named);
        return 0;
    });
}

int run_build_patch_mode_rux(const at_val *options, rux_engine *engine)
{
    const char *prefix = value_of_rux_mode(options, "-prefix");
    const char *list = value_of_rux_mode(options, "-list"), *updates = value_of_rux_mode(options, "-bool");
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-build_patch");
    if (list == nullptr && updates == nullptr)
        return missing_rux_mode("-list\" or \"-bool", "-build_patch");
    return run_trapped([&](const qv_error_trap &trap) {
        loaded index;
        if (!load_prefix(&index, prefix, 1, 1))
            return could_not_load(trap, prefix);
        rux_alph *alph = index.index->alph;
        const uint32_t words_before = alph != nullptr ? alph->nb_ids : 0;
        rux_patch *patch = build_rux_patch(index.index, list != nullptr ? list : "", updates != nullptr ? updates : "", engine);
        if (patch == nullptr || trap.nb_errors > 0) {
            rm_rux_patch(patch, 0);
            return fail(trap, "The patch of %s could not be built.", prefix);
        }
        // New values got term ids in the word table: without it saved too, the patch would
        // name words that no longer exist once the index is loaded again. Each file is
        // replaced only once written whole.
        bool saved = true;
        const bool new_words = alph != nullptr && alph->nb_ids != words_before;
        if (new_words)
            saved = replace_file_rux_mode(name_rux_index_file(prefix, RUX_FILE_ALPH),
                                 [&](const char *path) { return save_rux_alph(alph, path) == 1; });
        // A word-table image made before would lack the new words: it is made again.
        struct stat st {};
        const std::string image = name_rux_index_file(prefix, RUX_FILE_SALPH);
        if (saved && new_words && stat(image.c_str(), &st) == 0 && convert_to_mmapfile_rux_alph(prefix) == 0) {
            std::remove(image.c_str());
            saved = false;
        }
        saved = saved && replace_file_rux_mode(name_rux_index_file(prefix, RUX_FILE_PCH),
                                      [&](const char *path) { return save_rux_patch(patch, path) == 1; });
        rm_rux_patch(patch, 0);
        if (!saved)
            return fail(trap, "The patch of %s could not be saved.", prefix);
        return 0;
    });
}

int run_apply_patch_mode_rux(const at_val *options, rux_engine *engine)
{
    const char *prefix = value_of_rux_mode(options, "-prefix"), *new_prefix = value_of_rux_mode(options, "-new_prefix");
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-apply_patch");
    if (new_prefix == nullptr)
        return missing_rux_mode("-new_prefix", "-apply_patch");
    if (same_files(prefix, new_prefix))
        return same_prefix("-apply_patch");
    return run_trapped([&](const qv_error_trap &trap) {
        loaded index;
        if (!load_prefix(&index, prefix, 1, 1))
            return could_not_load(trap, prefix);
        const bool has_patch = index.index->patch != nullptr;
        if (mem_optimized_apply_patch_rux_patch(index.take(), new_prefix, engine) != 1) {
            // An index without a patch is reported in the words the rewrite raised alone.
            if (!has_patch && trap.nb_errors > 0) {
                std::string caught = trap.first;
                while (!caught.empty() && caught.back() == '\n')
                    caught.pop_back();
                qv_diag(QV_DIAG_ERROR, "ERROR: %s\n", caught.c_str());
                return 1;
            }
            return fail(trap, "The patch of %s could not be applied into %s.", prefix, new_prefix);
        }
        return 0;
    });
}

int run_delete_doc_mode_rux(const at_val *options)
{
    const char *prefix = value_of_rux_mode(options, "-prefix"), *builder_prefix = value_of_rux_mode(options, "-builder_prefix");
    const char *new_prefix = value_of_rux_mode(options, "-new_prefix"), *list = value_of_rux_mode(options, "-list");
    if (list == nullptr)
        return missing_rux_mode("-list", "-delete_doc");
    if (prefix == nullptr && builder_prefix == nullptr)
        return missing_rux_mode("-prefix", "-delete_doc");
    const char *named = prefix != nullptr ? prefix : builder_prefix;
    // Without a new prefix only a builder's marks can record the deletion; an index of
    // files would be left as it was while the run said it succeeded.
    if (new_prefix == nullptr && prefix != nullptr)
        return missing_rux_mode("-new_prefix", "-delete_doc");
    if (same_files(named, new_prefix))
        return same_prefix("-delete_doc");
    // A list that does not open would read as empty: the index would be written again
    // whole, over what N held, while the run said its documents were deleted.
    if (FILE *listed = std::fopen(list, "r"))
        std::fclose(listed);
    else {
        qv_diag(QV_DIAG_ERROR, "Error:  The list %s of the run mode \"-delete_doc\" could not be opened.\n", list);
        return 1;
    }
    const rewrite_files written(new_prefix != nullptr ? new_prefix : "");
    return run_trapped([&](const qv_error_trap &trap) {
        loaded index;
        index.loader = init_rux_loader();
        if (index.loader == nullptr)
            return could_not_load(trap, named);
        if (prefix != nullptr)
            set_prefix_rux_loader(index.loader, prefix);
        else
            set_builder_prefix_rux_loader(index.loader, builder_prefix);
        index.index = load_from_loader_rux(index.loader, nullptr, nullptr);
        if (index.index == nullptr)
            return could_not_load(trap, named);
        if (new_prefix != nullptr) {
            if (mem_optimized_delete_document_from_file_list_rux(index.index, list, new_prefix) != 1 ||
                trap.nb_errors > 0 || save_rux(new_prefix, index.index) != 0) {
                written.remove_created();
                return fail(trap, "The index %s without the documents of %s could not be written under %s.", named,
                            list, new_prefix);
            }
            return 0;
        }
        rux_builder *builder = index.index->builder;
        if (builder == nullptr)
            return fail(trap, "The index %s has no builder to mark its documents deleted in.", named);
        delete_document_from_file_list_rux_builder(builder, list);
        const std::string state = name_rux_index_file(builder_prefix, RUX_FILE_BDR);
        if (trap.nb_errors > 0 || save_rux_builder(builder, state.c_str()) != 0)
            return fail(trap, "The builder state %s could not be saved.", state.c_str());
        return 0;
    });
}

int run_update_bool_mode_rux(const at_val *options, rux_engine *engine)
{
    const char *prefix = value_of_rux_mode(options, "-prefix"), *new_prefix = value_of_rux_mode(options, "-new_prefix");
    const char *updates = value_of_rux_mode(options, "-bool");
    if (prefix == nullptr)
        return missing_rux_mode("-prefix", "-update_bool");
    if (new_prefix == nullptr)
        return missing_rux_mode("-new_prefix", "-update_bool");
    if (updates == nullptr)
        return missing_rux_mode("-bool", "-update_bool");
    if (same_files(prefix, new_prefix))
        return same_prefix("-update_bool");
    const rewrite_files written(new_prefix);
    return run_trapped([&](const qv_error_trap &trap) {
        loaded index;
        if (!load_prefix(&index, prefix, 1, 1))
            return could_not_load(trap, prefix);
        if (mem_optimized_update_boolean_terms_rux(index.index, updates, new_prefix, engine) != 1 ||
            trap.nb_errors > 0 || save_rux(new_prefix, index.index) != 0) {
            written.remove_created();
            return fail(trap, "The Boolean updates of %s could not be applied to %s into %s.", updates, prefix,
                        new_prefix);
        }
        return 0;
    });
}

int run_global_update_mode_rux(const at_val *options)
{
    const char *prefixes = value_of_rux_mode(options, "-multi_prefix");
    if (prefixes == nullptr)
        return missing_rux_mode("-multi_prefix", "-global_update");
    return run_trapped([&](const qv_error_trap &trap) {
        rux_loader *loader = init_rux_loader();
        int status = 0;
        if (loader == nullptr || set_multi_prefix_rux_loader(loader, prefixes) == 0)
            status = fail(trap, "The option \"-multi_prefix\" must give a count and as many prefixes.");
        else if (global_update_rux(loader) != 0 || trap.nb_errors > 0)
            status = fail(trap, "The global statistics of %s could not be stored.", prefixes);
        rm_rux_loader(loader, 0);
        return status;
    });
}

int run_xu_mode_rux(const at_val *options, uint32_t rounds)
{
    const char *prefix = value_of_rux_mode(options, "-prefix"), *both = value_of_rux_mode(options, "-main_aux_prefix");
    const char *salph = value_of_rux_mode(options, "-salph");
    if (prefix == nullptr && both == nullptr)
        return missing_rux_mode("-prefix", "-xu");
    // The loop unmaps and maps again a mapped word table and an index image in their pools:
    // anything else has nothing to map, and unmapping a table read into memory would free
    // what the index still uses.
    const char *level = value_of_rux_mode(options, "-mmap");
    if (level == nullptr || std::strcmp(level, "2") != 0 || salph == nullptr || value_of_rux_mode(options, "-alph") != nullptr) {
        qv_diag_text(QV_DIAG_ERROR, "Error:  The run mode \"-xu\" needs the options \"-mmap 2\" and \"-salph\", and no \"-alph\".\n");
        return 1;
    }
    const char *named = prefix != nullptr ? prefix : both;
    return run_trapped([&](const qv_error_trap &trap) {
        pool index_pool, alph_pool;
        rux_loader *loader = init_rux_loader();
        if (loader == nullptr)
            return could_not_load(trap, named);
        if (prefix != nullptr)
            set_prefix_rux_loader(loader, prefix);
        else
            set_main_aux_prefix_rux_loader(loader, both);
        set_mmap_level_rux_loader(loader, 2);
        int status = 0;
        rux *index = nullptr;
        if (set_salph_rux_loader(loader, salph, alph_pool.make()) == 0)
            status = fail(trap, "The word table %s could not be mapped.", salph);
        else if ((index = load_from_loader_rux(loader, index_pool.make(), alph_pool.region)) == nullptr)
            status = could_not_load(trap, named);
        for (uint32_t round = 0; status == 0 && round < rounds; round++) {
            // The whole record goes (its image, tokenizer and mappings with it), not the image
            // alone, or each turn would leak what the load made; then the loader's table.
            rm_rux(index, 0);
            index = nullptr;
            clear_plmr(index_pool.region);
            rm_rux_alph(loader->alph, 0);
            loader->alph = nullptr;
            clear_plmr(alph_pool.region);
            if (set_salph_rux_loader(loader, salph, alph_pool.region) == 0)
                status = fail(trap, "The word table %s could not be mapped again.", salph);
            else if ((index = load_from_loader_rux(loader, index_pool.region, alph_pool.region)) == nullptr)
                status = could_not_load(trap, named);
        }
        rm_rux(index, 0);
        rm_rux_loader(loader, 0);
        return status;
    });
}
