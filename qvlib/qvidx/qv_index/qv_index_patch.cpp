// The record and file form of the index patch.
#include "qvidx/qv_index/qv_index_patch.h"

#include "qvidx/qv_index/qv_index_tables.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvmemd/mem.h"
#include "zade/g_hash_long.h"

namespace {
// Creates, frees, writes and reads the patch record: three hash tables, each paired with a counted
// list, and the runs. The stream carries no tags, so the writer and the reader must take the
// tables in the same order, and a change to one needs the same change in the other. The record has
// to be releasable at every stage, whether half built or half read.
constexpr uint32_t PATCH_START_SIZE = 1000;

// Each hash table is released under its own owner, which is read before the call and so needs the
// null test. The pointers are not reset: the record itself must be freed straight afterwards.
void release_tables(qv_index_patch *patch)
{
    rm_g_hash_long(patch->new_terms, patch->new_terms != nullptr ? patch->new_terms->owner : 0);
    rm_g_hash_long(patch->types, patch->types != nullptr ? patch->types->owner : 0);
    rm_g_hash_long(patch->runs_by_doc, patch->runs_by_doc != nullptr ? patch->runs_by_doc->owner : 0);
    free_dl_tab(patch->new_terms_list);
    free_dl_tab(patch->typed_docs);
    free_dl_tab(patch->patched_docs);
    free_dl_tab(patch->runs);
}
}  // namespace

qv_index_patch *init_qv_index_patch()
{
    // Zeroed memory gives zero counts and null tables, which lets the failure path below release a
    // record with only some tables made.
    auto *patch = static_cast<qv_index_patch *>(qv_alloc0(sizeof(qv_index_patch)));
    if (patch == nullptr)
        return nullptr;
    patch->new_terms = init_g_hash_long(PATCH_START_SIZE);
    patch->types = init_g_hash_long(PATCH_START_SIZE);
    patch->runs_by_doc = init_g_hash_long(PATCH_START_SIZE);
    patch->new_terms_list = init_dl_tab(PATCH_START_SIZE);
    patch->typed_docs = init_dl_tab(PATCH_START_SIZE);
    patch->patched_docs = init_dl_tab(PATCH_START_SIZE);
    patch->runs = init_dl_tab(PATCH_START_SIZE);
    if (patch->new_terms == nullptr || patch->types == nullptr || patch->runs_by_doc == nullptr ||
        patch->new_terms_list == nullptr || patch->typed_docs == nullptr || patch->patched_docs == nullptr ||
        patch->runs == nullptr) {
        rm_qv_index_patch(patch);
        return nullptr;
    }
    return patch;
}

void rm_qv_index_patch(qv_index_patch *patch)
{
    if (patch == nullptr)
        return;
    release_tables(patch);
    qv_free(patch);
}

// Stops at the first failed write, leaving a cut-off stream behind, so the caller has to discard
// the file on 0.
int write_qv_index_patch(FILE *file, qv_index_patch *patch)
{
    return qv_write_int32_t(file, static_cast<int32_t>(patch->max_term)) == 1 &&
           write_g_hash_long(file, patch->new_terms) == 1 &&
           write_counted_ints_qv_index(file, patch->nb_new_terms, patch->new_terms_list) &&
           write_g_hash_long(file, patch->types) == 1 &&
           write_counted_ints_qv_index(file, patch->nb_typed_docs, patch->typed_docs) &&
           write_g_hash_long(file, patch->runs_by_doc) == 1 &&
           write_counted_ints_qv_index(file, patch->nb_patched_docs, patch->patched_docs) &&
           write_counted_ints_qv_index(file, patch->runs_length, patch->runs);
}

// Each hash table read replaces the patch's at once, so a failure later leaves a record
// whose every member is either the old one or a new one, never dangling.
int read_qv_index_patch(qv_index_patch *patch, FILE *file)
{
    static const char what[] = "index patch";
    int32_t max_term = 0;
    if (!read_word_qv_index(file, &max_term, what))
        return 0;
    patch->max_term = static_cast<uint32_t>(max_term);
    // Entry i of the three arrays belongs together, and the order is that of the file: hash table,
    // count, list.
    g_hash_long **hashes[] = {&patch->new_terms, &patch->types, &patch->runs_by_doc};
    uint32_t *counts[] = {&patch->nb_new_terms, &patch->nb_typed_docs, &patch->nb_patched_docs};
    dl_tab **tables[] = {&patch->new_terms_list, &patch->typed_docs, &patch->patched_docs};
    for (int i = 0; i < 3; ++i) {
        g_hash_long *hash = read_g_hash_long(file);
        if (hash == nullptr)
            return 0;
        // The old table goes only once its replacement has been read in full.
        rm_g_hash_long(*hashes[i], *hashes[i] != nullptr ? (*hashes[i])->owner : 0);
        *hashes[i] = hash;
        if (!read_counted_ints_qv_index(file, counts[i], tables[i], what))
            return 0;
    }
    return read_counted_ints_qv_index(file, &patch->runs_length, &patch->runs, what);
}
