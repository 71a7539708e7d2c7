// Loading and saving the file set of a legacy index under one prefix: <prefix>.idx and the
// companions beside it, the memory-image loaders, and the main index patch <prefix>.mip.
// Every implicit file is looked for beside the prefix, never in the working directory.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_companions.h"
#include "qvidx/qv_index/qv_index_main_index_patch.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvidx/qv_index/qv_index_type_change.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"

namespace {
const char idx_module[] = "qvidx/qv_index/qv_index";
const char load_function[] = "load_qv_index";

// "[module,line,function] error 0.\n" ahead of the message, the form callers match.
#define IDX_RAISE(function, ...) QV_RAISE_AT(idx_module, __LINE__, (function), __VA_ARGS__)

std::string name_of(const char *prefix, const char *suffix)
{
    return std::string(prefix) + suffix;
}

bool exists(const std::string &path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

bool is_empty_file(const std::string &path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

// The folder of the prefix, with its separator ("" for a prefix without one).
std::string folder_of(const char *prefix)
{
    const std::string text(prefix);
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string("./") : text.substr(0, slash + 1);
}

FILE *open_reported(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        IDX_RAISE(load_function, "%s: cannot open file\n", path.c_str());
    return file;
}

void replace_text(char *&field, const std::string &text)
{
    qv_free(field);
    field = qv_strdup(text.c_str());
}

// n raw int32 (no header) into a new table of n + 1 entries; what the file lacks stays 0.
dl_tab *raw_table(const std::string &path, uint32_t n)
{
    if (n == UINT32_MAX) {   // a forged count: n + 1 entries cannot be held
        IDX_RAISE(load_function, "%s: table of %u entries is too large\n", path.c_str(), n);
        return nullptr;
    }
    dl_tab *table = init_dl_tab(n + 1);
    if (table == nullptr)
        return nullptr;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        qv_read_int32_array(file, table->values, n);
        p_fclose(file);
    }
    return table;
}

// Reads up to n int32 into table (grown to n + 1); 1 when all were there. Values the file
// lacks are left as they were.
int read_some(FILE *file, dl_tab *table, uint32_t n)
{
    if (n == UINT32_MAX || !dl_tab_adjust_size(table, n + 1))
        return 0;
    return qv_read_int32_array(file, table->values, n) == n;
}

// Whether a count read from the file can be backed by the bytes it still holds: a file may
// end early (what it lacks stays as it was), but no count allocates past its size.
bool backed(FILE *file, uint64_t bytes)
{
    const int64_t remaining = qv_remaining_bytes(file);
    return remaining < 0 ? bytes <= QV_UNSIZED_STREAM_LIMIT : bytes <= static_cast<uint64_t>(remaining);
}

// <prefix>.idxp: the extra lists' tables, then the Boolean-term data of the document table.
void load_idxp(qv_index *index, FILE *file)
{
    static const char what[] = "idxp file";
    int32_t max_term = 0;
    if (qv_try_read_int32_t(file, &max_term) != 1)
        return;
    const uint64_t terms = uint64_t{static_cast<uint32_t>(max_term)} + 1;
    if (!backed(file, 4 * terms)) {
        IDX_RAISE(load_function, "Truncated %s: %llu tables announced\n", what, static_cast<unsigned long long>(terms));
        return;
    }
    index->idxp_max_term = static_cast<uint32_t>(max_term);
    if (index->idxp_ft == nullptr)
        index->idxp_ft = init_dl_tab(static_cast<uint32_t>(terms));
    if (index->idxp_tdpos == nullptr)
        index->idxp_tdpos = init_dl_tab(static_cast<uint32_t>(terms));
    if (index->idxp_ft == nullptr || index->idxp_tdpos == nullptr)
        return;
    index->has_idxp = 1;
    if (!read_some(file, index->idxp_ft, static_cast<uint32_t>(terms)) ||
        !read_some(file, index->idxp_tdpos, static_cast<uint32_t>(terms)))
        return;
    qv_index_docs *docs = index->docs;
    if (docs == nullptr)
        return;
    if (docs->bt_positions == nullptr && (docs->bt_positions = init_dl_tab(docs->nb_docs + 1)) == nullptr)
        return;
    if (!read_some(file, docs->bt_positions, docs->nb_docs))
        return;
    int32_t count = 0;
    if (qv_try_read_int32_t(file, &count) != 1 || !backed(file, 4ULL * static_cast<uint32_t>(count)))
        return;
    if (docs->bt_list == nullptr && (docs->bt_list = init_dl_tab(static_cast<uint32_t>(count) + 1)) == nullptr)
        return;
    docs->bt_count = static_cast<uint32_t>(count);
    if (!read_some(file, docs->bt_list, docs->bt_count))
        return;
    int32_t kinds = 0;
    if (qv_try_read_int32_t(file, &kinds) != 1 || !backed(file, static_cast<uint32_t>(kinds)))
        return;
    if (docs->term_kinds == nullptr && (docs->term_kinds = init_d_string(static_cast<uint32_t>(kinds))) == nullptr)
        return;
    if (!d_string_adjust_size(docs->term_kinds, uint64_t{static_cast<uint32_t>(kinds)} + 1))
        return;
    const size_t got = fread(docs->term_kinds->buff, 1, static_cast<uint32_t>(kinds), file);
    if (got > docs->term_kinds->length)
        docs->term_kinds->length = got;
    docs->term_kinds_length = static_cast<uint32_t>(got);
}

clmatcher *load_matcher(const std::string &path)
{
    if (!exists(path))
        return nullptr;
    clmatcher *matcher = load_clmatcher(path.c_str());
    if (matcher != nullptr)
        inc_refcount_clmatcher(matcher);
    return matcher;
}

// Steps shared by every loader: the patch, the fast sets, the two phrase-matcher sets and
// the cat index.
void load_common_companions(qv_index *index, const char *prefix)
{
    if (FILE *file = fopen(name_of(prefix, ".patch").c_str(), "rb")) {
        if (index->patch == nullptr)
            index->patch = init_qv_index_patch();
        if (index->patch != nullptr && !read_qv_index_patch(index->patch, file)) {
            rm_qv_index_patch(index->patch);   // a half-read patch would answer wrongly
            index->patch = nullptr;
        }
        p_fclose(file);
    }
    const std::string fas = name_of(prefix, ".fas");
    if (exists(fas))
        index->fast_sets = load_fast_sets_qv_index(fas.c_str());
    const std::string folder = folder_of(prefix);
    index->set1_matcher = load_matcher(folder + "corva.set1");
    index->set2_matcher = load_matcher(folder + "corva.set2");
    const std::string cat = name_of(prefix, ".cat");
    index->cat = exists(cat + ".idx") ? load_qv_index(cat.c_str()) : nullptr;
    if (index->cat != nullptr)
        index->cat->count = 1;
}

void attach_aux(qv_index *index, qv_index *aux)
{
    if (aux == nullptr)
        return;
    switch_aux_qv_index(index, aux);   // the record's reference; the loader keeps none
}

bool map_td(qv_index *index)
{
    if (index->td_path == nullptr)
        return false;
    uint64_t size = 0;
    void *map = get_mmap_file(index->td_path, &size);
    if (map == nullptr)
        return false;
    index->td_map = static_cast<const unsigned char *>(map);
    index->td_map_size = size;
    return true;
}

// The record of <prefix>.sidx with its .td named and opened; null when it cannot be mapped.
qv_index *load_image(const char *prefix)
{
    qv_index *index = get_mmap_qv_index(name_of(prefix, ".sidx").c_str());
    if (index == nullptr)
        return nullptr;
    index->has_aux = 0;
    index->aux = nullptr;
    const std::string td = name_of(prefix, ".td");
    index->td_path = qv_strdup(td.c_str());
    index->td_file = open_reported(td);
    return index;
}

// An empty .alph is what saving an index without a word table leaves: no table.
void read_alph_file(qv_index *index, const char *prefix)
{
    const std::string path = name_of(prefix, ".alph");
    if (is_empty_file(path))
        return;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        index->alph = read_word_table_qv_index(file);
        if (index->alph != nullptr)
            index->alph->count = 1;
        p_fclose(file);
    }
}
}  // namespace

qv_index *load_qv_index(const char *prefix)
{
    const std::string idx = name_of(prefix, ".idx");
    if (is_empty_file(idx))
        return nullptr;
    FILE *file = fopen(idx.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    read_file_type(file, nullptr);
    qv_index *index = read_idx_qv_index(file);
    p_fclose(file);
    if (index == nullptr)
        return nullptr;

    // Aux indexes come only from their own file set.
    if (index->aux != nullptr)
        rm_qv_index(index->aux, index->owner);
    index->aux = nullptr;
    index->has_aux = 0;

    if (index->td_in_file != 0) {
        const std::string td = name_of(prefix, ".td");
        replace_text(index->td_path, td);
        index->td_file = open_reported(td);
    }
    if (index->tocc_in_file != 0) {
        const std::string tocc = name_of(prefix, ".tocc");
        replace_text(index->tocc_path, tocc);
        if (index->td_width >= 3)
            index->tocc_file = open_reported(tocc);
    }
    if (FILE *concpos = fopen(name_of(prefix, ".concpos").c_str(), "rb")) {
        index->concpos = read_dl_tab(concpos);
        p_fclose(concpos);
        const std::string conc = name_of(prefix, ".conc");
        replace_text(index->conc_path, conc);
        index->conc_file = open_reported(conc);
    }
    const std::string aux = name_of(prefix, ".aux");
    if (exists(aux + ".idx"))
        attach_aux(index, load_qv_index(aux.c_str()));
    const std::string modif = name_of(prefix, ".modif");
    if (exists(modif))
        load_type_change_qv_index_type(index, modif.c_str());

    if (index->index_type != nullptr && index->index_type->keep_texts != 0) {
        replace_text(index->prefix, prefix);
        free_dl_tab(index->txtpos);
        index->txtpos = raw_table(name_of(prefix, ".txtpos"), get_nb_doc_qv_index(index));
        free_dl_tab(index->tknpos);
        index->tknpos = raw_table(name_of(prefix, ".tknpos"), index->nb_terms);
        index->tokens_file = fopen(name_of(prefix, ".tokens").c_str(), "rb");
    }
    if (index->has_tc != 0)
        index->tc_file = fopen(name_of(prefix, ".tc").c_str(), "rb");
    if (index->has_tcx != 0)
        index->tcx_file = fopen(name_of(prefix, ".tcx").c_str(), "rb");
    if (FILE *idxp = fopen(name_of(prefix, ".idxp").c_str(), "rb")) {
        load_idxp(index, idxp);
        p_fclose(idxp);
    }
    index->tdp_file = fopen(name_of(prefix, ".tdp").c_str(), "rb");
    if (index->alph == nullptr)
        read_alph_file(index, prefix);
    load_common_companions(index, prefix);
    return index;
}

qv_index *load_mmap_qv_index(const char *prefix)
{
    qv_index *index = load_image(prefix);
    if (index == nullptr)
        return nullptr;
    const std::string aux = name_of(prefix, ".aux");
    if (exists(aux + ".idx"))
        attach_aux(index, load_qv_index(aux.c_str()));
    read_alph_file(index, prefix);
    load_common_companions(index, prefix);
    return index;
}

qv_index *load_td_mmap_qv_index(const char *prefix, const char *aux_prefix)
{
    qv_index *index = load_image(prefix);
    if (index == nullptr)
        return nullptr;
    map_td(index);
    const std::string aux = aux_prefix != nullptr ? std::string(aux_prefix) : name_of(prefix, ".aux");
    if (exists(aux + ".idx")) {
        attach_aux(index, load_qv_index(aux.c_str()));
        if (index->aux != nullptr)
            map_td(index->aux);
    }
    if (index->aux != nullptr && index->aux->alph != nullptr) {
        index->alph = index->aux->alph;   // shared with the aux index, counted once more
        add_count_alph_o(index->alph);
    } else {
        read_alph_file(index, prefix);
    }
    load_common_companions(index, prefix);
    return index;
}

int save_index_qv_index(qv_index *index, const char *prefix)
{
    static const char function[] = "save_index";
    const std::string alph_path = name_of(prefix, ".alph");
    FILE *file = fopen(alph_path.c_str(), "wb");
    if (file == nullptr) {
        IDX_RAISE(function, "%s: cannot open file for writing\n", alph_path.c_str());
        return 0;
    }
    alph_o *alph = index->alph;
    int ok = alph == nullptr || write_alph_o(file, alph) == 1;
    ok = p_fclose(file) == 0 && ok;
    const std::string idx_path = name_of(prefix, ".idx");
    file = fopen(idx_path.c_str(), "wb");
    if (file == nullptr) {
        IDX_RAISE(function, "%s: cannot open file for writing\n", idx_path.c_str());
        return 0;
    }
    // The word table lives in .alph: the object carries the marker instead. The detached
    // table keeps its references in our hands meanwhile.
    qv_index *aux = index->has_aux != 0 ? index->aux : nullptr;
    alph_o *aux_alph = aux != nullptr ? aux->alph : nullptr;
    index->alph = nullptr;
    if (aux != nullptr)
        aux->alph = nullptr;
    ok = write_file_type(file, 1, QV_INDEX_TYPE) == 1 && write_qv_index(file, index) == 1 && ok;
    ok = p_fclose(file) == 0 && ok;
    index->alph = alph;
    if (aux != nullptr)
        aux->alph = aux_alph;
    if (!ok)
        IDX_RAISE(function, "%s: write error\n", idx_path.c_str());
    return ok;
}

int load_qv_index_main_index_patch_qv_index(qv_index *index, const char *prefix)
{
    static const char function[] = "load_qv_index_main_index_patch_qv_index";
    FILE *file = fopen(name_of(prefix, ".mip").c_str(), "rb");
    if (file == nullptr)
        return 0;
    qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
    if (patch == nullptr || !read_qv_index_main_index_patch(patch, file)) {
        p_fclose(file);
        rm_qv_index_main_index_patch(patch);
        return -1;
    }
    p_fclose(file);
    const uint32_t nb_docs = get_nb_doc_qv_index(index);
    if (patch->nb_docs != nb_docs) {
        rm_qv_index_main_index_patch(patch);
        IDX_RAISE(function, "the patch and the index mismatch\n");
        return -1;
    }
    patch->deleted_flags = init_d_string(uint64_t{nb_docs} + 10);
    if (patch->deleted_flags == nullptr) {
        rm_qv_index_main_index_patch(patch);
        return -1;
    }
    patch->deleted_flags->length = uint64_t{nb_docs} + 10;
    for (uint32_t i = 0; i < patch->nb_deleted && i < patch->deleted_docs->size; ++i) {
        const uint32_t doc = static_cast<uint32_t>(patch->deleted_docs->values[i]);
        if (doc < nb_docs)   // an id past the index marks nothing
            patch->deleted_flags->buff[doc] = 1;
    }
    rm_qv_index_main_index_patch(index->main_patch);
    index->main_patch = patch;
    return 1;
}
