// The main index file P.idx: the per-term tables, the skip table, the document table, the
// context offsets, the tokenizer, the field mapping and the concordance header.
#include <bit>
#include <cstring>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvltk/gram_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/plmr.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A table of the record: from the pool when the record has one, else from the heap.
void *alloc_table(plmr *pool, uint64_t bytes)
{
    if (bytes == 0)
        return nullptr;
    return pool != nullptr ? plmr_alloc(pool, bytes) : qv_alloc(bytes);
}

// count little-endian values of width bytes into a new table; one block read. False when
// the stream cannot hold them (nothing allocated then) or memory ran out.
template <class T>
bool read_array(FILE *file, plmr *pool, uint64_t count, T **table)
{
    *table = nullptr;
    if (count == 0)
        return true;
    const uint64_t bytes = count * sizeof(T);
    if (!qv_check_remaining_bytes(file, bytes, "index file"))
        return false;
    *table = static_cast<T *>(alloc_table(pool, bytes));
    if (*table == nullptr || std::fread(*table, 1, bytes, file) != bytes)
        return false;
    if constexpr (std::endian::native != std::endian::little) {
        auto *raw = reinterpret_cast<const unsigned char *>(*table);
        for (uint64_t i = 0; i < count; i++) {
            const uint64_t value = qv_decode_le(raw + i * sizeof(T), sizeof(T));
            (*table)[i] = static_cast<T>(value);
        }
    }
    return true;
}

template <class T>
bool write_array(FILE *file, const T *table, uint64_t count)
{
    if (count == 0)
        return true;
    if constexpr (std::endian::native == std::endian::little) {
        return std::fwrite(table, sizeof(T), count, file) == count;
    } else {
        qv_file_sink sink(file);
        for (uint64_t i = 0; i < count; i++)
            if constexpr (sizeof(T) == 8)
                sink.u64(table[i]);
            else
                sink.u32(table[i]);
        return sink.ok;
    }
}

bool read_count(FILE *file, uint32_t *count)
{
    int32_t word = 0;
    if (!qv_try_read_int32_t(file, &word))
        return false;
    *count = static_cast<uint32_t>(word);
    return true;
}

// The n-gram tokenizer of an index glues dashes, whatever the tokenizer file said.
void adopt_tokenizer(rux *index, tokenizer_o *tokenizer)
{
    index->tokenizer = tokenizer;
    tokenizer->count++;
    if (tokenizer->kind == TKZO_GRAMMAR && tokenizer->object != nullptr)
        set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(tokenizer->object));
}

}  // namespace

// P.idx layout (little-endian, no header):
//   int32   T                         term ids
//   T x uint32 last document per term
//   T x uint32 document frequency per term
//   T x uint64 posting-list offset in P.toc per term
//   T x uint32 first skip value per term
//   int32   S                         skip values
//   S x uint64 skip table             (document, P.toc offset) pairs
//   int32   skip interval
//   the document table
//   int32   L                         context level
//   if L > 1: nb_docs x uint64 context offsets, uint64 K, K x uint64 second context table
//   the tokenizer (kind tag, then its body)
//   the field mapping
//   int32   concordance flag
//   if set: the concordance header
int write_idx_rux(FILE *file, rux *index)
{
    const uint32_t terms = index->nb_terms;
    // A record missing a part its counts promise cannot be written: refuse, never read through null.
    const bool contexts = static_cast<uint32_t>(index->context_level) > 1;
    if (index->docs == nullptr || index->tokenizer == nullptr || index->fields == nullptr ||
        (terms > 0 && (index->term_last_doc == nullptr || index->term_df == nullptr ||
                       index->term_toc_offset == nullptr || index->term_first_skip == nullptr)) ||
        (index->nb_skip > 0 && index->skip == nullptr) ||
        (contexts && ((index->docs->nb_docs > 0 && index->context_offsets == nullptr) ||
                      (index->nb_context_table > 0 && index->context_table == nullptr))) ||
        (index->has_concordance != 0 && index->concordance == nullptr)) {
        write_to_error_log_rux("can't write an incomplete index\n");
        return 0;
    }
    bool ok = qv_write_int32_t(file, static_cast<int32_t>(terms)) && write_array(file, index->term_last_doc, terms) &&
        write_array(file, index->term_df, terms) && write_array(file, index->term_toc_offset, terms) &&
        write_array(file, index->term_first_skip, terms) &&
        qv_write_int32_t(file, static_cast<int32_t>(index->nb_skip)) && write_array(file, index->skip, index->nb_skip) &&
        qv_write_int32_t(file, static_cast<int32_t>(index->skip_interval)) && write_rux_docs(index->docs, file) &&
        qv_write_int32_t(file, index->context_level);
    if (ok && static_cast<uint32_t>(index->context_level) > 1)
        ok = write_array(file, index->context_offsets, index->docs->nb_docs) &&
            qv_write_size_t(file, index->nb_context_table) &&
            write_array(file, index->context_table, index->nb_context_table);
    ok = ok && write_tokenizer_rux(index, file) && write_field_mapping(file, index->fields) &&
        qv_write_int32_t(file, index->has_concordance);
    if (ok && index->has_concordance != 0)
        ok = write_rux_concordance(file, index->concordance);
    return ok ? 1 : 0;
}

int read_idx_rux(FILE *file, rux *index, plmr *pool)
{
    uint32_t terms = 0;
    bool ok = read_count(file, &terms) && qv_check_remaining_bytes(file, 20ULL * terms, "index file");
    if (ok) {
        index->nb_terms = terms;
        ok = read_array(file, pool, terms, &index->term_last_doc) && read_array(file, pool, terms, &index->term_df) &&
            read_array(file, pool, terms, &index->term_toc_offset) &&
            read_array(file, pool, terms, &index->term_first_skip);
    }
    ok = ok && read_count(file, &index->nb_skip) && read_array(file, pool, index->nb_skip, &index->skip) &&
        read_count(file, &index->skip_interval);
    if (!ok) {
        write_to_error_log_rux("index corrupted: truncated term tables\n");
        return 0;
    }
    // A posting list or skip value outside its file would be read by every query of the term.
    for (uint32_t t = 0; t < terms; t++)
        if (index->term_first_skip[t] > index->nb_skip ||
            (index->toc != nullptr && index->term_toc_offset[t] > index->toc_length)) {
            write_to_error_log_rux("index corrupted: term %u points outside its tables\n", t);
            return 0;
        }
    index->docs = read_rux_docs(file);
    if (index->docs == nullptr) {
        write_to_error_log_rux("index corrupted: bad document table\n");
        return 0;
    }
    ok = qv_try_read_int32_t(file, &index->context_level);
    if (ok && static_cast<uint32_t>(index->context_level) > 1) {
        uint64_t table = 0;
        ok = read_array(file, pool, index->docs->nb_docs, &index->context_offsets) &&
            qv_try_read_size_t(file, &table) && table <= (1ULL << 40) &&
            read_array(file, pool, table, &index->context_table);
        if (ok)
            index->nb_context_table = table;
    }
    if (!ok) {
        write_to_error_log_rux("index corrupted: bad context tables\n");
        return 0;
    }
    tokenizer_o *tokenizer = universal_read_tokenizer_o_rux(file);
    if (tokenizer == nullptr) {
        write_to_error_log_rux("index corrupted: bad tokenizer\n");
        return 0;
    }
    adopt_tokenizer(index, tokenizer);
    index->fields = read_field_mapping(file);
    if (index->fields == nullptr) {
        write_to_error_log_rux("index corrupted: bad field mapping\n");
        return 0;
    }
    if (!qv_try_read_int32_t(file, &index->has_concordance)) {
        write_to_error_log_rux("index corrupted: no concordance flag\n");
        return 0;
    }
    if (index->has_concordance != 0) {
        index->concordance = read_rux_concordance(file);
        if (index->concordance == nullptr) {
            write_to_error_log_rux("index corrupted: bad concordance header\n");
            return 0;
        }
    }
    return 1;
}
