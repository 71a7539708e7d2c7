// Building and applying patches. The application goes through files: the patch becomes a
// delete list and an update file, the index is rewritten without the deleted documents into
// a temporary file set, then the update (when there is one) rewrites that into the new
// prefix, or the temporary set is moved there.
#include "qvix/rux_patch_apply.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/ig_doc.h"
#include "qvix/rux.h"
#include "qvix/rux_alph.h"
#include "qvix/rux_check.h"
#include "qvix/rux_context.h"
#include "qvix/rux_delete.h"
#include "qvix/rux_docs.h"
#include "qvix/rux_error_log.h"
#include "qvix/rux_loader.h"
#include "qvix/rux_patch.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

const char kNoPatch[] = "No patch available";

struct string_free {
    void operator()(d_string *s) const { free_d_string(s); }
};

bool regular_file(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Adds url to the deleted set and list when the set does not hold it yet: 1, or 0 when
// memory ran out.
int add_deleted_url(rux_patch *patch, const char *url)
{
    if (get_info_hash_string(url, patch->deleted_set) != QV_NONE)
        return 1;
    if (add_elt_hash_string(patch->deleted_set, url, 1) == HASH_STRING_ADD_FAILED ||
        d_strings_add_str(patch->deleted_list, url) == 0)
        return 0;
    patch->nb_deleted++;
    return 1;
}

// The deleted URLs, one a line. 1, or 0 when the file cannot be written.
int write_delete_list(const rux_patch *patch, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    bool ok = true;
    const uint32_t n = get_nb_strings_d_strings(patch->deleted_list);
    for (uint32_t i = 0; i < n && ok; i++)
        ok = fprintf(file, "%s\n", get_at_d_strings(nullptr, patch->deleted_list, i)) >= 0;
    return fclose(file) == 0 && ok ? 1 : 0;
}

// The Boolean changes as update lines: a cleared standard term as "field:value" (no URL, so
// the update clears it), a replaced one as one "URL <== field:value" per document of its
// list. *lines gets the number of lines. 1, or 0 when the file cannot be written.
int write_update_file(const rux *index, const rux_patch *patch, const std::string &path, uint64_t *lines)
{
    *lines = 0;
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    d_string *text = init_d_string(100);
    bool ok = text != nullptr;
    const rux_docs *docs = index->docs;
    for (uint32_t t = 0; t < patch->nb_term_states && ok; t++) {
        const unsigned char state = patch->term_states[t];
        if (state != RUX_PATCH_CLEARED && state != RUX_PATCH_REPLACED)
            continue;
        const char *word = index->alph != nullptr ? get_string_rux_alph(index->alph, t) : nullptr;
        if (word == nullptr || get_boolean_string_ig_doc(text, word) != 2)
            continue;
        const char *field_value = get_buff_d_string(text);
        if (state == RUX_PATCH_CLEARED) {
            ok = fprintf(file, "%s\n", field_value) >= 0;
            ++*lines;
            continue;
        }
        const int32_t start = get_at_dl_tab(patch->term_starts, t);
        if (t >= patch->nb_term_starts || start <= 0)
            continue;
        for (uint32_t i = static_cast<uint32_t>(start); i < patch->nb_doc_lists && ok; i++) {
            const auto doc = static_cast<uint32_t>(get_at_dl_tab(patch->doc_lists, i));
            if (doc == QV_NONE)
                break;
            if (doc >= docs->nb_docs)   // a list naming a document the index lacks changes nothing
                continue;
            ok = fprintf(file, "%s <== %s\n", get_url_rux_docs(docs, docs->vdoc_of_doc[doc]), field_value) >= 0;
            ++*lines;
        }
    }
    free_d_string(text);
    return fclose(file) == 0 && ok ? 1 : 0;
}

void remove_file_set(const std::string &prefix)
{
    for (const char *ext : {".idx", ".alph", ".toc", ".ccd", ".ctx"})
        remove_file_gene((prefix + ext).c_str());
}

void remove_temporaries(const std::string &deleted, const std::string &updates)
{
    remove_file_gene(deleted.c_str());
    remove_file_gene(updates.c_str());
    remove_file_set(deleted);
    remove_file_set(updates);
}

// Moves the file set of source over target's: the word table and P.idx first, target's
// patch goes (the moved index has none), then the optional files that exist.
int move_file_set(const std::string &source, const std::string &target)
{
    for (const char *ext : {".alph", ".idx"})
        if (regular_file(source + ext) && move_file_gene((source + ext).c_str(), (target + ext).c_str()) != 0)
            return 0;
    remove_file_gene((target + ".pch").c_str());
    for (const char *ext : {".ccd", ".ctx", ".toc", ".sidx", ".salph", ".tkzo"})
        if (regular_file(source + ext) && move_file_gene((source + ext).c_str(), (target + ext).c_str()) != 0)
            return 0;
    return 1;
}

// Steps shared by both forms up to the deleted index saved under <P>.del_doc.tmp: the
// delete list and update file written, the deleted documents gone. The index is released
// here. 1, or 0 after reporting.
int write_deleted_index(rux *index, const std::string &deleted, const std::string &updates, uint64_t *update_lines)
{
    rux_patch *patch = index->patch;
    if (write_delete_list(patch, deleted) == 0 || write_update_file(index, patch, updates, update_lines) == 0) {
        write_to_error_log_rux("can't write the patch's temporary files under %s\n", deleted.c_str());
        rm_rux(index, 0);
        return 0;
    }
    // The delete refuses a patched index: it runs without the patch, which comes back
    // before the save.
    index->patch = nullptr;
    const int rewritten = mem_optimized_delete_document_from_file_list_rux(index, deleted.c_str(), deleted.c_str());
    index->patch = patch;
    if (rewritten == 0) {
        rm_rux(index, 0);
        return 0;
    }
    compute_doc_garbage_break_rux(index);
    const int saved = save_rux(deleted.c_str(), index);
    rm_rux(index, 0);
    return saved == 0 ? 1 : 0;
}

}  // namespace

rux_patch *update_delete_patch_from_url_lists_rux_patch(const char *const *urls, uint32_t n, const char *prefix,
                                                        rux_engine *engine)
{
    (void)engine;
    rux_patch *patch = load_rux_patch((std::string(prefix) + ".pch").c_str());
    if (patch == nullptr && (patch = init_rux_patch()) == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++)
        if (urls[i] != nullptr && add_deleted_url(patch, urls[i]) == 0) {
            rm_rux_patch(patch, 0);
            return nullptr;
        }
    return patch;
}

int mem_optimized_apply_patch_rux_patch(rux *index, const char *new_prefix, rux_engine *engine)
{
    (void)engine;
    if (index == nullptr || index->patch == nullptr) {
        qv_exception(QV_ERR_ERROR, kNoPatch);
        rm_rux(index, 0);
        return 0;
    }
    const std::string target(new_prefix);
    const std::string deleted = target + ".del_doc.tmp", updates = target + ".update_bool.tmp";
    uint64_t update_lines = 0;
    if (write_deleted_index(index, deleted, updates, &update_lines) == 0) {
        remove_temporaries(deleted, updates);
        return 0;
    }
    int done = 1;
    if (update_lines == 0) {
        if (move_file_set(deleted, target) == 0) {
            write_to_error_log_rux("can't move %s over %s\n", deleted.c_str(), new_prefix);
            done = 0;
        }
    } else {
        write_to_error_log_rux("can't apply Boolean updates of a patch yet\n");
        done = 0;
    }
    remove_temporaries(deleted, updates);
    return done;
}
