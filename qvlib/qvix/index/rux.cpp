// The loaded index: its life, loading one local index from its file set, saving P.idx and
// P.cn, and the accessors that answer from a live builder or from the document table.
#include "qvix/index/rux.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/index/field_mapping.h"
#include "qvix/index/query_speller.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_source.h"
#include "qvix/index/rux_wildcard_expander.h"
#include "qvltk/gram_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvtkzo/character_normalizer.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// ------------------------------------------------------------------ paths and mappings

// ------------------------------------------------------------------ record

rux *new_record(plmr *pool)
{
    // Without a pool the record is a heap one from init_rux. A pooled record must be zeroed by
    // hand, since rm_rux decides what to release by testing its fields for null and zero. If the
    // prefix string fails, nothing is freed here because the record belongs to the pool.
    if (pool == nullptr)
        return init_rux();
    auto *index = static_cast<rux *>(plmr_alloc(pool, sizeof(rux)));
    if (index == nullptr)
        return nullptr;
    std::memset(index, 0, sizeof *index);
    index->pool = pool;
    index->prefix = init_d_string_with_plmr(100, pool);
    return index->prefix == nullptr ? nullptr : index;
}

// Tables of a pooled index go with the pool, so passing them to qv_free would release memory the
// heap never gave out.
void free_unless_pooled(const rux *index, void *table)
{
    if (index->pool == nullptr)
        qv_free(table);
}

// The character normaliser of the first index loaded that has one serves the whole process.
void install_character_normalizer(const char *prefix)
{
    if (get_global_character_normalizer() != nullptr)
        return;
    std::string path;
    if (!path_rux_index_file(&path, prefix, RUX_FILE_CN))
        return;
    character_normalizer *normalizer = init_character_normalizer();
    if (normalizer == nullptr)
        return;
    // Zero means the file was loaded. The normaliser then passes to the process-wide slot and must
    // not be freed here; on failure it is still ours and is released, leaving the slot empty for a
    // later index to fill.
    if (load_character_normalizer(normalizer, path.c_str()) == 0)
        set_global_character_normalizer(normalizer);
    else
        free_character_normalizer(normalizer);
}

// A loaded index reads its word table from the loader, which shares it with every index
// it loads; the first P.alph read becomes the loader's table.
void take_word_table(rux *index, rux_loader *loader, const char *prefix)
{
    // Failure here is not reported to the caller: the index loads on with a null alph. Because
    // loader->alph also stays null, the next index loaded tries again with its own prefix.
    if (loader->alph == nullptr) {
        std::string path;
        if (!path_rux_index_file(&path, prefix, RUX_FILE_ALPH))
            return;
        loader->alph = load_rux_alph(path.c_str());   // null when absent: no word table
        if (loader->alph == nullptr)
            return;
    }
    index->alph = loader->alph;
    // This index becomes one more holder beside the loader; rm_rux gives the hold back through
    // rm_rux_alph. Without the increment, releasing one index could take the table from the
    // others.
    index->alph->count++;
}

// Reads P.idx into the record. 1, or 0 after reporting.
int read_idx_file(rux *index, const char *prefix, plmr *pool, int32_t level)
{
    std::string path;
    if (!path_rux_index_file(&path, prefix, RUX_FILE_IDX))
        return 0;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        write_to_error_log_rux(level == 0 ? "can't find idx file\n" : "can't fine idx file\n");
        return 0;
    }
    const int read = read_idx_rux(file, index, pool);
    p_fclose_rux(file);
    return read;
}

// P.pch when present; a damaged one fails the load rather than bring deleted documents back.
int read_patch_file(rux *index, const char *prefix)
{
    std::string path;
    if (!path_rux_index_file(&path, prefix, RUX_FILE_PCH))
        return 0;
    // An absent P.pch is normal and passes with index->patch null. Only a file that exists and
    // cannot be loaded gives 0.
    if (access(path.c_str(), F_OK) != 0)
        return 1;
    index->patch = load_rux_patch(path.c_str());
    if (index->patch == nullptr) {
        write_to_error_log_rux("can't load patch file %s\n", path.c_str());
        return 0;
    }
    return 1;
}

// P.ccd beside a concordance header: mapped when the loader asks for it, else kept open.
// A missing file leaves the index without text. A file whose size disagrees with the
// header, or that cannot be mapped, ends the process at level 0 and fails the load above;
// under a request's error trap (an index a request names) it fails that load alone.
int attach_concordance_text(rux *index, rux_loader *loader, const char *prefix)
{
    std::string path;
    if (!path_rux_index_file(&path, prefix, RUX_FILE_CCD))
        return 0;
    rux_concordance *ccd = index->concordance;
    // With text left unmapped, a failed open still counts as success and leaves ccd->file null.
    // The size check below is not made on this path.
    if (loader->load_concordance == 0) {
        ccd->file = std::fopen(path.c_str(), "rb");
        return 1;
    }
    const unsigned char *map = nullptr;
    uint64_t length = 0;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 1;
    const char *message = nullptr;
    // The size is compared before mapping, and release_concordance later relies on that match: it
    // unmaps with the size from the header, not with a length kept from here.
    if (static_cast<uint64_t>(st.st_size) != ccd->size)
        message = "error in concordance\n";
    else if (map_index_file(path, &map, &length) != mapping_result::mapped)
        message = "running out of memory\n";
    // Both failures share one way out. At level 0 without an error trap the process ends in
    // qv_fatal_text; at level 0 under a trap the error is raised; at other levels the caller just
    // gets 0 and drops the index.
    if (message != nullptr) {
        write_to_error_log_rux("%s", message);
        if (loader->mmap_level == 0 && get_qv_error_trap() == nullptr)
            qv_fatal_text(nullptr);
        // The precision drops the final newline, which belongs to the log line but not to the
        // raised text: "error in concordance" plus its newline is 21 bytes, so 20 are printed.
        if (loader->mmap_level == 0)
            QV_RAISE(0, "%.*s", static_cast<int>(std::strlen(message) - 1), message);
        return 0;
    }
    ccd->map = map;
    return 1;
}

rux *load_single_mapped(rux_loader *loader, plmr *pool)
{
    const char *prefix = get_buff_d_string(loader->prefix);
    const int32_t level = loader->mmap_level;
    rux *index = new_record(pool);
    if (index == nullptr)
        return nullptr;
    // Every failure after this point goes through rm_rux, which copes with a half-filled record
    // because parts not yet attached are still null. For a pooled record it releases the attached
    // parts and leaves the record to the pool.
    auto fail = [&]() -> rux * {
        rm_rux(index, 0);
        return nullptr;
    };
    if (strcpy_d_string(index->prefix, prefix) == 0)
        return fail();
    std::string path;
    // P.toc is mapped before P.idx is read so that the posting offsets in P.idx can be checked
    // against the table's length. Moving this below read_idx_file would lose that check. Here a
    // missing file fails the load, unlike P.ctx further down.
    if (loader->load_toc != 0) {
        if (!path_rux_index_file(&path, prefix, RUX_FILE_TOC))
            return fail();
        switch (map_index_file(path, &index->toc, &index->toc_length)) {
        case mapping_result::mapped:
            break;
        case mapping_result::missing:
            write_to_error_log_rux("can't find toc file\n");
            return fail();
        case mapping_result::failed:
            write_to_error_log_rux("can't mmap toc\n");
            return fail();
        }
    }
    if (read_idx_file(index, prefix, pool, level) == 0 || read_patch_file(index, prefix) == 0)
        return fail();
    if (index->has_concordance != 0 && index->concordance != nullptr && attach_concordance_text(index, loader, prefix) == 0)
        return fail();
    take_word_table(index, loader, prefix);
    // The cast sends negative levels the same way as large ones: 0 and 1 skip the file, while 2
    // and -1 (4294967295 unsigned) map it. Only a failed mapping stops the load; a missing P.ctx
    // leaves index->ctx unset.
    if (static_cast<uint32_t>(index->context_level) > 1) {
        if (!path_rux_index_file(&path, prefix, RUX_FILE_CTX))
            return fail();
        if (map_index_file(path, &index->ctx, &index->ctx_length) == mapping_result::failed) {
            write_to_error_log_rux("can't mmap ctx\n");
            return fail();
        }
    }
    if (loader->load_wildcard_expander != 0) {
        if (!path_rux_index_file(&path, prefix, RUX_FILE_EXPO))
            return fail();
        // The result is not tested: an expander that cannot be loaded leaves a null field and the
        // index still loads.
        index->expander = load_rux_wildcard_expander(path.c_str());
    }
    return index;
}

// Level 2: the record mapped from P.sidx, then the parts an image does not hold. The word
// table is the loader's mapped one; the concordance text is treated as at level 1.
rux *load_single_image(rux_loader *loader, plmr *pool)
{
    const char *prefix = get_buff_d_string(loader->prefix);
    std::string path;
    if (!path_rux_index_file(&path, prefix, RUX_FILE_SIDX))
        return nullptr;
    // The image supplies the record itself, so new_record is not used at this level. What follows
    // attaches the tokenizer, prefix, patch, word table and mapped files, which rm_rux must
    // release separately before it gives up the image.
    rux *index = pool != nullptr ? get_mmap_rux_with_plmr(path.c_str(), pool) : get_mmap_rux(path.c_str());
    if (index == nullptr)
        return nullptr;
    auto fail = [&]() -> rux * {
        rm_rux(index, 0);
        return nullptr;
    };
    if (!path_rux_index_file(&path, prefix, RUX_FILE_TKZO))
        return fail();
    index->tokenizer = universal_load_tokenizer_o_rux(path.c_str());
    if (index->tokenizer == nullptr) {
        write_to_error_log_rux("can't load tokenizer, check the prefix option, and the file prefix.tkzo\n");
        return fail();
    }
    // The index takes its own hold on the tokenizer, which rm_rux gives back through
    // rm_tokenizer_o.
    index->tokenizer->count++;
    // The kind must be tested before the cast, since object is a gram_tokenizer only for
    // TKZO_GRAMMAR.
    if (index->tokenizer->kind == TKZO_GRAMMAR && index->tokenizer->object != nullptr)
        set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(index->tokenizer->object));
    if (strcpy_d_string(index->prefix, prefix) == 0 || read_patch_file(index, prefix) == 0)
        return fail();
    // Unlike take_word_table, this path never reads P.alph on its own: the loader must already
    // hold the table when an image is loaded, and its absence fails the load.
    if (loader->alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "A serialized alphabet file (.salph) must be specified");
        return fail();
    }
    index->alph = loader->alph;
    index->alph->count++;
    if (static_cast<uint32_t>(index->context_level) > 1) {
        if (!path_rux_index_file(&path, prefix, RUX_FILE_CTX))
            return fail();
        if (map_index_file(path, &index->ctx, &index->ctx_length) == mapping_result::failed) {
            write_to_error_log_rux("can't mmap ctx\n");
            return fail();
        }
    }
    // The image already holds the posting offsets by now, so they are checked in a loop after the
    // mapping and not while an index file is read.
    if (loader->load_toc != 0) {
        if (!path_rux_index_file(&path, prefix, RUX_FILE_TOC))
            return fail();
        switch (map_index_file(path, &index->toc, &index->toc_length)) {
        case mapping_result::mapped:
            break;
        case mapping_result::missing:
            write_to_error_log_rux("can't find toc file\n");
            return fail();
        case mapping_result::failed:
            write_to_error_log_rux("can't mmap toc\n");
            return fail();
        }
        // As when P.idx is read over a mapped P.toc: no posting list may start past its end.
        for (uint32_t t = 0; t < index->nb_terms; t++)
            if (index->term_toc_offset[t] > index->toc_length) {
                // An offset equal to the length is accepted. With a P.toc of 4096 bytes, 4096
                // passes and 4097 fails the load.
                write_to_error_log_rux("index corrupted: term %u points outside its tables\n", t);
                return fail();
            }
    }
    if (index->has_concordance != 0 && index->concordance != nullptr && attach_concordance_text(index, loader, prefix) == 0)
        return fail();
    if (loader->load_wildcard_expander != 0) {
        if (!path_rux_index_file(&path, prefix, RUX_FILE_EXPO))
            return fail();
        index->expander = load_rux_wildcard_expander(path.c_str());
    }
    return index;
}

// Below level 2 the index owns its concordance record; at level 2 only the mapped text.
void release_concordance(rux *index)
{
    if (index->concordance == nullptr)
        return;
    // Below level 2 rm_rux_concordance takes the whole record, so its map and file must not be
    // touched afterwards. At level 2 the record lies in the image and is only emptied: the text is
    // unmapped or its file closed, and the record goes with the image.
    if (index->mmap_level < 2) {
        rm_rux_concordance(index->concordance);
    } else if (index->concordance->map != nullptr) {
        munmap(const_cast<unsigned char *>(index->concordance->map), index->concordance->size);
        index->concordance->map = nullptr;
    }
    if (index->mmap_level >= 2 && index->concordance->file != nullptr) {   // the text kept open instead
        p_fclose_rux(index->concordance->file);
        index->concordance->file = nullptr;
    }
    index->concordance = nullptr;
}

// ------------------------------------------------------------------ accessor helpers

// The document table that answers for the index: its source's.
const rux_docs *docs_of(const rux *index)
{
    return docs_of_rux(index);
}

// The index that answers for index's documents as a whole: its source says (a set's first
// component, else the index itself).
const rux *first_leaf(const rux *index)
{
    return first_leaf_of_rux(index);
}

}  // namespace

// ------------------------------------------------------------------ life cycle

rux *init_rux()
{
    // The zeroed allocation gives count 0, which means a single holder, and null for every part,
    // which is the state rm_rux expects of parts that were never attached.
    auto *index = static_cast<rux *>(qv_alloc0(sizeof(rux)));
    if (index == nullptr)
        return nullptr;
    index->prefix = init_d_string(100);
    if (index->prefix == nullptr) {
        qv_free(index);
        return nullptr;
    }
    return index;
}

// Gives 0 on success and 1 on failure, the reverse of the read helpers above. The final result is
// whatever save_character_normalizer returns, so P.idx may already be written when a failure is
// reported.
int save_rux(const char *prefix, rux *index)
{
    std::string path;
    if (!path_rux_index_file(&path, prefix, RUX_FILE_IDX))
        return 1;
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        write_to_error_log_rux("can't create index file %s\n", path.c_str());
        return 1;
    }
    const int written = write_idx_rux(file, index);
    // The file is closed even after a failed write, and the close has its own say in the result:
    // buffered bytes may reach the disk only then, so a full disk can first show up here.
    const int closed = p_fclose_rux(file) == 0;
    if (!written || !closed) {
        write_to_error_log_rux("can't write index file %s\n", path.c_str());
        return 1;
    }
    character_normalizer *normalizer = get_global_character_normalizer();
    // No normaliser in the process is a success, and a P.cn already on disk is left as it was.
    if (normalizer == nullptr)
        return 0;
    if (!path_rux_index_file(&path, prefix, RUX_FILE_CN))
        return 1;
    return save_character_normalizer(normalizer, path.c_str());
}

rux *load_single_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    (void)alph_pool;   // the loader maps its shared word table from it
    rux *index = nullptr;
    // Levels 0 and 1 share one loader; they differ in how errors are logged and in whether a bad
    // concordance text ends the process.
    switch (loader->mmap_level) {
    case 0:
    case 1:
        index = load_single_mapped(loader, record_pool);
        break;
    case 2:
        index = load_single_image(loader, record_pool);
        break;
    default:
        write_to_error_log_rux("unsupport mmap level\n");
        return nullptr;
    }
    if (index == nullptr)
        return nullptr;
    // rm_rux and release_concordance read this level to tell which parts the index owns and which
    // lie in an image, so it has to be set before the index is handed out.
    index->mmap_level = loader->mmap_level;
    // A speller that fails to load does not fail the index. With a null speller,
    // check_spelling_rux returns the query text unchanged.
    if (loader->speller_config != nullptr && last_c_d_string(loader->speller_config) > 0)
        index->speller = load_txt_query_speller(get_buff_d_string(loader->speller_config));
    // This runs only for an index that loaded completely, so a failed load never decides the
    // normaliser of the whole process.
    install_character_normalizer(get_buff_d_string(index->prefix));
    return index;
}

void rm_rux(rux *index, int32_t owner)
{
    if (index == nullptr)
        return;
    // The count holds the holders beyond the first. With count 2, two calls only lower it and the
    // third releases the index, so each holder must call exactly once and not use the index
    // afterwards.
    if (index->count > 0) {
        index->count--;
        return;
    }
    // Components are released through this same function, so one that has other holders survives
    // and only loses this index's hold.
    for (uint32_t i = 0; index->components != nullptr && i < index->nb_components; i++)
        rm_rux(index->components[i], owner);
    rm_rux_alph(index->alph, owner);
    // The source's release runs while the document table, the mappings and the record are still in
    // place. Moving it further down would hand it an index with parts already gone.
    if (const rux_source_slots *source = source_of_rux(index); source->release != nullptr)
        source->release(index, owner);
    rm_tokenizer_o(index->tokenizer, owner);
    rm_rux_wildcard_expander(index->expander, owner);
    release_query_speller_rux(index->speller);
    if (index->phrase_languages != nullptr)
        rm_hash_string(index->phrase_languages, owner);
    free_unless_pooled(index, index->phrase_matchers);
    rm_rux_patch(index->patch, owner);
    free_unless_pooled(index, index->global_df);
    // The mapped files and the concordance text are separate from both image and pool, so they
    // must go before the early returns below; after those returns nobody would unmap them.
    unmap_index_file(&index->ctx, &index->ctx_length);
    unmap_index_file(&index->toc, &index->toc_length);
    release_concordance(index);
    if (index->image != nullptr) {   // built over a memory image: it and its pool hold the rest
        free_mmap_rux(index);
        return;
    }
    if (index->segment_servers != nullptr || index->segment_paths != nullptr) {
        free_dl_tab(index->segment_servers);
        rm_d_strings(index->segment_paths, owner);
    }
    // At level 2 the document table and field mapping are not released one by one. Below it they
    // are counted objects of their own, released even for a pooled index, which is why this stands
    // before the pool test.
    if (index->mmap_level < 2) {
        rm_rux_docs(index->docs, owner);
        rm_field_mapping(index->fields, owner);
    }
    if (index->pool != nullptr)
        return;   // the pool owns the record and its tables
    // Only heap records get this far. The record itself goes last, because the lines before it
    // still read its fields.
    qv_free(index->components);
    free_d_string(index->host);
    free_d_string(index->prefix);
    qv_free(index->term_last_doc);
    qv_free(index->term_df);
    qv_free(index->term_toc_offset);
    qv_free(index->term_first_skip);
    qv_free(index->skip);
    qv_free(index->context_offsets);
    qv_free(index->context_table);
    qv_free(index);
}

// ------------------------------------------------------------------ accessors

tokenizer_o *get_tokenizer_o_rux(const rux *index)
{
    // The leaf's own source is asked, not that of the index passed in, so a set answers with the
    // tokenizer of its first component.
    const rux *leaf = first_leaf(index);
    return source_of_rux(leaf)->tokenizer(leaf);
}

const uint32_t *get_first_doc_id_rux(const rux *index)
{
    // Like the accessors after it, this copes with an index that has no document table: pointers
    // come back null and counts 0. The array still belongs to the table and is valid only while
    // the index is held.
    const rux_docs *docs = docs_of(index);
    return docs == nullptr ? nullptr : docs->first_doc;
}

const uint32_t *get_date_rux(const rux *index)
{
    const rux_docs *docs = docs_of(index);
    return docs == nullptr ? nullptr : docs->dates;
}

uint32_t get_nb_vdocs_rux(const rux *index)
{
    const rux_docs *docs = docs_of(index);
    return docs == nullptr ? 0 : docs->nb_vdocs;
}

uint32_t get_nb_docs_rux(const rux *index)
{
    const rux_docs *docs = docs_of(index);
    return docs == nullptr ? 0 : docs->nb_docs;
}

const uint32_t *get_type_rux(const rux *index)
{
    const rux_docs *docs = docs_of(index);
    return docs == nullptr ? nullptr : docs->field_of_doc;
}

const float *get_x_coord_rux(const rux *index)
{
    const rux_docs *docs = docs_of(index);
    // Null also stands for a table that keeps no x values, so callers must test the pointer before
    // indexing it. The y and z accessors follow the same rule with their own flags.
    return docs == nullptr || docs->has_x == 0 ? nullptr : docs->x;
}

const float *get_y_coord_rux(const rux *index)
{
    const rux_docs *docs = docs_of(index);
    return docs == nullptr || docs->has_y == 0 ? nullptr : docs->y;
}

const float *get_z_coord_rux(const rux *index)
{
    const rux_docs *docs = docs_of(index);
    return docs == nullptr || docs->has_z == 0 ? nullptr : docs->z;
}

int general_has_auth_rux(const rux *index)
{
    const rux *leaf = first_leaf(index);
    // A remote index is refused before its document table is looked at: the error is raised and 0
    // returned, which here does not mean that documents lack access data.
    if (leaf->kind == RUX_REMOTE) {
        QV_RAISE(QV_ERR_ERROR, "not supported mode");
        return 0;
    }
    const rux_docs *docs = docs_of(leaf);
    return docs != nullptr && docs->has_access != 0;
}

const char *general_get_auth_rux(uint32_t *length, const rux *index, uint32_t vdoc)
{
    *length = 0;
    const rux_docs *docs = docs_of(index);
    // The range test must precede the length lookup, which indexes by vdoc. With 10 vdocs, 9 is
    // the last one read and 10 gives null with length 0.
    if (docs == nullptr || docs->has_access == 0 || vdoc >= docs->nb_vdocs)
        return nullptr;
    *length = docs->access_lengths[vdoc];
    // An empty access entry gives the same answer as no entry, null with length 0, so callers
    // cannot tell the two apart.
    return *length == 0 ? nullptr : docs->access + docs->access_offsets[vdoc];
}

int32_t general_get_auth_type_rux(const rux *index, uint32_t vdoc)
{
    uint32_t length = 0;
    // Only the length matters here: it settles whether the document has access data at all.
    // Without any the type is 0, and RUX_AUTH_TYPE_NOT_STORED is kept for documents that have data
    // but whose source has no auth_type slot.
    general_get_auth_rux(&length, index, vdoc);
    if (length == 0)
        return 0;
    // Only some sources keep the types; the stored document table has no place for them.
    const rux_source_slots *source = source_of_rux(index);
    return source->auth_type != nullptr ? source->auth_type(index, vdoc) : RUX_AUTH_TYPE_NOT_STORED;
}

const char *general_get_info_rux(const rux *index, uint32_t vdoc)
{
    const rux_docs *docs = docs_of(index);
    return docs == nullptr ? "" : get_info_rux_docs(docs, vdoc);
}

const char *general_get_url_rux(const rux *index, uint32_t vdoc)
{
    const rux_docs *docs = docs_of(index);
    return docs == nullptr ? "" : get_url_rux_docs(docs, vdoc);
}

uint32_t general_get_info_id_rux(const rux *index, uint32_t doc)
{
    const rux_docs *docs = docs_of(index);
    // Translates a document number to its vdoc number, the one the info, url and access accessors
    // take. An unknown document gives QV_NONE, which must be tested before it is passed on.
    return docs == nullptr || doc >= docs->nb_docs ? QV_NONE : docs->vdoc_of_doc[doc];
}

int general_get_info_field_rux(d_string *value, const rux *index, uint32_t vdoc, const char *field)
{
    const rux_docs *docs = docs_of(index);
    // Without a document table the source is not asked, and value is emptied so that a string
    // reused by the caller does not keep an earlier field's text.
    if (docs == nullptr) {
        clear_d_string(value);
        return 0;
    }
    return source_of_rux(index)->info_field(value, index, vdoc, field);
}

uint32_t general_get_bool_terms_rux(const uint32_t **ids, const rux *index, uint32_t vdoc)
{
    const rux_docs *docs = docs_of(index);
    // When there is no document table, ids is not written at all, so the caller must look at the
    // count before using the pointer.
    return docs == nullptr ? 0 : get_bool_terms_rux_docs(ids, docs, vdoc);
}

int general_get_bool_strings_rux(d_string *terms, const rux *index, uint32_t vdoc)
{
    // This one passes the index itself instead of its document table, so the null test made by the
    // neighbouring accessors does not happen here.
    return static_cast<int>(get_bool_strings_rux_docs(terms, index, vdoc));
}

int has_concordance_general_rux(const rux *index)
{
    // The first leaf answers for the whole index: for a set the result says nothing about the
    // concordances of its other components.
    const rux *leaf = first_leaf(index);
    return source_of_rux(leaf)->has_concordance(leaf);
}
