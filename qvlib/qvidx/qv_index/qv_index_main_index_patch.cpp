// The record and file form of the main index patch.
#include "qvidx/qv_index/qv_index_main_index_patch.h"

#include <algorithm>
#include <cstring>

#include "qvidx/qv_index/qv_index_tables.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "zade/g_hash_long.h"

namespace {
// Creates, releases, writes and reads the record that holds a patch's tables and their counts. The
// stream carries no tags, so the writer and the reader must go through the fields in the same
// order, and a change to one needs the same change to the other. Reading replaces the patch's
// tables one after another as they arrive. A failed read therefore leaves a mix of new and old
// tables, which the caller still has to release.
constexpr uint32_t MIP_TEXT_OFFSETS_START = 100000;
constexpr uint32_t MIP_START_SIZE = 1000;
const char mip_what[] = "main index patch";

void release_hash(g_hash_long *hash)
{
    rm_g_hash_long(hash, hash != nullptr ? hash->owner : 0);
}

// The old table goes only once the new one has been read, so a failed read leaves *hash as it was.
int replace_hash(FILE *file, g_hash_long **hash)
{
    g_hash_long *read = read_g_hash_long(file);
    if (read == nullptr)
        return 0;
    release_hash(*hash);
    *hash = read;
    return 1;
}
}  // namespace

qv_index_main_index_patch *init_qv_index_main_index_patch()
{
    auto *patch = static_cast<qv_index_main_index_patch *>(qv_alloc0(sizeof(qv_index_main_index_patch)));
    if (patch == nullptr)
        return nullptr;
    patch->term_texts_length = 1;   // offset 0 means "no text"
    patch->term_text_offsets = init_dl_tab(MIP_TEXT_OFFSETS_START);
    patch->term_texts = init_d_string(MIP_START_SIZE);
    patch->runs_by_doc = init_g_hash_long(MIP_START_SIZE);
    patch->patched_docs = init_dl_tab(MIP_START_SIZE);
    patch->runs = init_dl_tab(MIP_START_SIZE);
    patch->deleted = init_g_hash_long(MIP_START_SIZE);
    patch->deleted_docs = init_dl_tab(MIP_START_SIZE);
    if (patch->term_text_offsets == nullptr || patch->term_texts == nullptr || patch->runs_by_doc == nullptr ||
        patch->patched_docs == nullptr || patch->runs == nullptr || patch->deleted == nullptr ||
        patch->deleted_docs == nullptr) {
        rm_qv_index_main_index_patch(patch);
        return nullptr;
    }
    // Keeps the string's own length in step with term_texts_length; byte 0 stays reserved, so the
    // first text added starts at offset 1.
    patch->term_texts->length = 1;
    return patch;
}

void rm_qv_index_main_index_patch(qv_index_main_index_patch *patch)
{
    if (patch == nullptr)
        return;
    free_dl_tab(patch->term_text_offsets);
    free_d_string(patch->term_texts);
    release_hash(patch->runs_by_doc);
    free_dl_tab(patch->patched_docs);
    free_dl_tab(patch->runs);
    release_hash(patch->deleted);
    free_dl_tab(patch->deleted_docs);
    free_d_string(patch->deleted_flags);
    qv_free(patch);
}

// The text area takes 4 x L bytes: the L text bytes, then 3 x L zero bytes.
static int write_term_texts(FILE *file, const qv_index_main_index_patch *patch)
{
    const uint64_t length = patch->term_texts_length;
    if (qv_write_int32_t(file, static_cast<int32_t>(length)) != 1)
        return 0;
    // No more bytes are taken from the buffer than its capacity; a missing or short buffer is made
    // up with zeros by the loop below.
    const uint64_t held = patch->term_texts == nullptr ? 0 : std::min<uint64_t>(length, patch->term_texts->capacity);
    if (held > 0 && fwrite(patch->term_texts->buff, 1, held, file) != held)
        return 0;
    // Starting at held covers both a short text area and the trailing zeros. With L = 5 and all 5
    // bytes held, i runs from 5 to 19 and writes 15 zeros, 20 bytes in total.
    for (uint64_t i = held; i < 4 * length; ++i)
        if (putc(0, file) == EOF)
            return 0;
    return 1;
}

int write_qv_index_main_index_patch(FILE *file, qv_index_main_index_patch *patch)
{
    return qv_write_int32_t(file, static_cast<int32_t>(patch->max_term)) == 1 &&
           write_counted_ints_qv_index(file, patch->nb_term_texts, patch->term_text_offsets) &&
           write_term_texts(file, patch) && write_g_hash_long(file, patch->runs_by_doc) == 1 &&
           write_counted_ints_qv_index(file, patch->nb_patched_docs, patch->patched_docs) &&
           write_counted_ints_qv_index(file, patch->runs_length, patch->runs) &&
           write_g_hash_long(file, patch->deleted) == 1 &&
           write_counted_ints_qv_index(file, patch->nb_deleted, patch->deleted_docs) &&
           qv_write_int32_t(file, static_cast<int32_t>(patch->nb_docs)) == 1;
}

static int read_term_texts(FILE *file, qv_index_main_index_patch *patch)
{
    int32_t stored = 0;
    if (!read_word_qv_index(file, &stored, mip_what))
        return 0;
    // A negative count turns into a value of 2^31 or more, which the 64-bit product below carries
    // without overflow into the check against the bytes left in the file.
    const uint64_t length = static_cast<uint32_t>(stored);
    if (!qv_check_remaining_bytes(file, 4 * length, mip_what))
        return 0;
    // The new text is built aside, so the patch keeps its old one until the read and the skip have
    // both succeeded.
    d_string *texts = init_d_string(length);
    if (texts == nullptr)
        return 0;
    if (length > 0 && fread(texts->buff, 1, length, file) != length) {
        free_d_string(texts);
        return 0;
    }
    texts->buff[length] = 0;
    texts->length = length;
    // The zero bytes are skipped without being looked at; without this step they would be taken
    // for the start of the next table.
    if (fseek(file, static_cast<long>(3 * length), SEEK_CUR) != 0) {
        free_d_string(texts);
        return 0;
    }
    free_d_string(patch->term_texts);
    patch->term_texts = texts;
    patch->term_texts_length = static_cast<uint32_t>(length);
    return 1;
}

int read_qv_index_main_index_patch(qv_index_main_index_patch *patch, FILE *file)
{
    int32_t value = 0;
    if (!read_word_qv_index(file, &value, mip_what))
        return 0;
    patch->max_term = static_cast<uint32_t>(value);
    if (!read_counted_ints_qv_index(file, &patch->nb_term_texts, &patch->term_text_offsets, mip_what) ||
        !read_term_texts(file, patch) || !replace_hash(file, &patch->runs_by_doc) ||
        !read_counted_ints_qv_index(file, &patch->nb_patched_docs, &patch->patched_docs, mip_what) ||
        !read_counted_ints_qv_index(file, &patch->runs_length, &patch->runs, mip_what) ||
        !replace_hash(file, &patch->deleted) ||
        !read_counted_ints_qv_index(file, &patch->nb_deleted, &patch->deleted_docs, mip_what) ||
        !read_word_qv_index(file, &value, mip_what))
        return 0;
    patch->nb_docs = static_cast<uint32_t>(value);
    return 1;
}
