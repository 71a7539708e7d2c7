// Life cycle, use counts, the aux index and the small accessors of the legacy index.
#include "qvidx/qv_index/qv_index.h"

#include <cstdio>

#include "qvcl/clmatcher.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index_companions.h"
#include "qvidx/qv_index/qv_index_main_index_patch.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_mmap.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {
constexpr int32_t IMAGE_OWNER = -1;   // a record rebuilt over a memory image

void close_file(FILE *&file)
{
    if (file != nullptr)
        p_fclose(file);
    file = nullptr;
}

void free_text(char *&text)
{
    qv_free(text);
    text = nullptr;
}

void free_table(dl_tab *&table)
{
    free_dl_tab(table);
    table = nullptr;
}

// The aux and cat indexes go with the owner of the index, except under a record rebuilt
// over an image: they were loaded from their own files and carry their own tag.
int32_t part_owner(const qv_index *index, const qv_index *part, int32_t owner)
{
    return index->owner == IMAGE_OWNER && part != nullptr ? part->owner : owner;
}

// What the loaders add beside the stored record, owned by every record alike: open files,
// paths, the mapping of .td, companions read from their own files.
void release_companions(qv_index *index, int32_t owner)
{
    close_file(index->td_file);
    close_file(index->skip_file);
    close_file(index->tdp_file);
    close_file(index->tocc_file);
    close_file(index->tokens_file);
    close_file(index->tc_file);
    close_file(index->tcx_file);
    close_file(index->conc_file);
    free_text(index->td_path);
    free_text(index->skip_buffer);
    free_text(index->tocc_path);
    free_text(index->conc_path);
    free_text(index->prefix);
    if (index->td_map != nullptr)
        qv_munmap(const_cast<unsigned char *>(index->td_map), index->td_map_size);
    index->td_map = nullptr;
    qv_free(index->td_buffer);
    index->td_buffer = nullptr;
    if (index->alph != nullptr)
        rm_alph_o(index->alph, 0);
    index->alph = nullptr;
    rm_qv_index(index->aux, part_owner(index, index->aux, owner));
    index->aux = nullptr;
    rm_qv_index(index->cat, part_owner(index, index->cat, owner));
    index->cat = nullptr;
    rm_qv_index_patch(index->patch);
    index->patch = nullptr;
    rm_qv_index_main_index_patch(index->main_patch);
    index->main_patch = nullptr;
    release_fast_sets_qv_index(index->fast_sets);
    index->fast_sets = nullptr;
    release_hufftab_qv_index(index->tc_hufftab);
    index->tc_hufftab = nullptr;
    if (index->set1_matcher != nullptr)
        rm_clmatcher(index->set1_matcher, 0);
    if (index->set2_matcher != nullptr)
        rm_clmatcher(index->set2_matcher, 0);
    index->set1_matcher = index->set2_matcher = nullptr;
    free_table(index->txtpos);
    free_table(index->cf);
    free_table(index->td);
    free_table(index->idxp_ft);
    free_table(index->idxp_tdpos);
    free_table(index->tocc);
    free_table(index->tknpos);
    free_table(index->tc_len);
    free_table(index->tc_pos);
    free_table(index->tcx_len);
    free_table(index->tcx_pos);
    free_table(index->concpos);
}

// The parts a memory image carries: in a record rebuilt over an image they sit in its pool.
void release_stored_parts(qv_index *index)
{
    if (index->index_type != nullptr)
        rm_index_type(index->index_type, index->index_type->owner);
    if (index->tokenizer != nullptr)
        rm_tokenizer_o(index->tokenizer, 0);
    if (index->docs != nullptr)
        rm_qv_index_docs(index->docs, index->docs->owner);
    free_table(index->ft);
    free_table(index->docft);
    free_table(index->tdpos);
    free_table(index->lastdoc);
}
}  // namespace

qv_index *init_qv_index()
{
    return static_cast<qv_index *>(qv_alloc0(sizeof(qv_index)));
}

index_type *init_index_type()
{
    return static_cast<index_type *>(qv_alloc0(sizeof(index_type)));
}

void acquire_qv_index(qv_index *index, int32_t owner)
{
    if (index != nullptr && index->owner == owner)
        index->count++;
}

void rm_qv_index(qv_index *index, int32_t owner)
{
    if (index == nullptr || index->owner != owner)
        return;
    if (index->count >= 2) {
        index->count--;
        return;
    }
    // The speller and tx stay: whoever attached them releases them.
    release_companions(index, owner);
    if (index->owner == IMAGE_OWNER) {
        // The stored parts live in the image's pool, which may hold the record itself.
        if (index->image_map != nullptr)
            free_mmap_qv_index(index);
        else
            rm_offset_qv_index(index);
        return;
    }
    release_stored_parts(index);
    qv_free(index);
}

void rm_index_type(index_type *kind, int32_t owner)
{
    if (kind == nullptr || kind->owner != owner)
        return;
    if (kind->count >= 2) {
        kind->count--;
        return;
    }
    if (kind->owner != IMAGE_OWNER)   // an image's kind sits in its pool
        qv_free(kind);
}

int switch_aux_qv_index(qv_index *index, qv_index *aux)
{
    if (aux != nullptr)
        aux->count++;   // first, so that switching to the current aux keeps it alive
    qv_index *former = index->aux;
    index->aux = aux;
    index->has_aux = 1;
    rm_qv_index(former, part_owner(index, former, index->owner));
    return 1;
}

uint32_t has_aux_idx_qv_index(const qv_index *index)
{
    return index->has_aux;
}

qv_index *get_aux_idx_qv_index(const qv_index *index)
{
    return index->aux;
}

void unload_aux_idx_qv_index(qv_index *index)
{
    index->has_aux = 0;
    index->aux = nullptr;
}

uint32_t get_nb_doc_qv_index(const qv_index *index)
{
    return index->docs != nullptr ? index->docs->nb_docs : 0;
}

uint32_t get_aux_nb_doc_qv_index(const qv_index *index)
{
    return index->aux != nullptr ? get_nb_doc_qv_index(index->aux) : 0;
}

unsigned char *get_buff_is_doc_disabled_qv_index(const qv_index *index)
{
    if (index->docs == nullptr || index->docs->disabled == nullptr)
        return nullptr;
    return reinterpret_cast<unsigned char *>(index->docs->disabled->buff);
}

unsigned char *get_buff_aux_is_doc_disabled_qv_index(const qv_index *index)
{
    return index->aux != nullptr ? get_buff_is_doc_disabled_qv_index(index->aux) : nullptr;
}

// The table takes the flags over: they replace its own, which are freed.
void set_is_doc_disabled_qv_index(qv_index *index, unsigned char *flags, uint32_t length)
{
    qv_index_docs *docs = index->docs;
    if (docs == nullptr)
        return;
    if (docs->disabled == nullptr) {
        docs->disabled = init_d_string(0);
        if (docs->disabled == nullptr)
            return;
    }
    d_string *disabled = docs->disabled;
    if (reinterpret_cast<char *>(flags) == disabled->buff && flags != nullptr) {
        // The table's own flags given back with a new length: nothing to free.
        const uint64_t room = disabled->capacity > 0 ? disabled->capacity - 1 : 0;
        disabled->length = length < disabled->capacity ? length : room;
        docs->disabled_length = length;
        return;
    }
    qv_free(disabled->buff);
    disabled->buff = reinterpret_cast<char *>(flags);
    disabled->length = length;
    disabled->capacity = flags != nullptr ? length : 0;
    docs->disabled_length = length;
}

dl_tab *get_extern_ids_array_qv_index(const qv_index *index)
{
    return index->docs != nullptr ? index->docs->extern_ids : nullptr;
}

const char *get_doc_type_array_qv_index(const qv_index *index)
{
    if (index->docs == nullptr || index->docs->doc_types == nullptr)
        return nullptr;
    return index->docs->doc_types->buff;
}

uint32_t get_extern_doc_id_qv_index(const qv_index *index, uint32_t doc)
{
    const dl_tab *ids = get_extern_ids_array_qv_index(index);
    if (ids == nullptr || doc >= get_nb_doc_qv_index(index) || doc >= ids->size)
        return QV_NONE;
    return static_cast<uint32_t>(ids->values[doc]);
}

void set_tokenizer_o_qv_index(qv_index *index, tokenizer_o *tokenizer)
{
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);   // before the release: the same tokenizer may come back
    if (index->tokenizer != nullptr)
        rm_tokenizer_o(index->tokenizer, 0);
    index->tokenizer = tokenizer;
    if (index->aux != nullptr)
        set_tokenizer_o_qv_index(index->aux, tokenizer);
}

alph_o *get_alph_qv_index(const qv_index *index)
{
    return index->alph;
}

void set_alph_qv_index(qv_index *index, alph_o *alph)
{
    index->alph = alph;
}

void rm_alph_qv_index(qv_index *index)
{
    if (index->alph != nullptr)
        rm_alph_o(index->alph, 0);
    index->alph = nullptr;
}

void set_query_speller_qv_index(qv_index *index, void *speller)
{
    index->query_speller = speller;
    if (speller != nullptr)
        ++*static_cast<uint32_t *>(speller);
}

void set_tx_qv_index(qv_index *index, void *tx)
{
    index->tx = tx;
    if (tx != nullptr)
        ++*static_cast<uint32_t *>(tx);
}

int nb_doc_qv_index(qv_index *)
{
    return 0;
}

int disable_doc_qv_index(qv_index *, uint32_t)
{
    return 0;
}

int query_disable_doc_qv_index(qv_index *, uint32_t)
{
    return 0;
}

int purge_qv_index(qv_index *)
{
    return 0;
}

int nb_doc_in_directory_qv_index(qv_index *, uint32_t)
{
    return 0;
}

int get_directory_id_qv_index(qv_index *, uint32_t)
{
    return 0;
}

int is_doc_in_directory_qv_index(qv_index *, uint32_t, uint32_t)
{
    return 0;
}

int doc_with_word_qv_index(qv_index *, uint32_t)
{
    return 0;
}

int pos_in_doc_qv_index(qv_index *, uint32_t, uint32_t)
{
    return 0;
}

void clear_qv_index_state(qv_index *) {}
