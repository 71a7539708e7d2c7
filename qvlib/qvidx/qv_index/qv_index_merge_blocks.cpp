// Block records of the chunk merge: loading and walking one chunk's blocks.
#include "qvidx/qv_index/qv_index_merge_blocks.h"

#include <string>

#include "qvidx/qv_index/qv_index_chunk_merge.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/pup_exception.h"

namespace {
const char kModule[] = "qvidx/qv_index/qv_index_build_containers";

std::string block_path(const char *prefix, int32_t chunk, int32_t block)
{
    return std::string(prefix) + ".chunk." + std::to_string(chunk) + ".block." + std::to_string(block);
}

// The whole file, or false when it does not open or cannot be read whole.
bool read_file(const std::string &path, std::vector<unsigned char> *out)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    const int64_t size = qv_remaining_bytes(file);
    bool ok = size >= 0;
    if (ok) {
        out->resize(static_cast<size_t>(size));
        ok = fread(out->data(), 1, out->size(), file) == out->size();
    }
    p_fclose(file);
    return ok;
}

int corrupt(const char *path, const char *what)
{
    QV_RAISE_AT(kModule, __LINE__, "read_qvic_block", "Corrupt chunk file %s: %s.\n", path, what);
    return 0;
}

// n int32 values; a count that cannot fit what is left is refused before any allocation.
bool read_ints(qv_memory_source &in, uint32_t n, std::vector<int32_t> *out)
{
    if (!in.need(static_cast<uint64_t>(n) * 4))
        return false;
    out->resize(n);
    for (uint32_t i = 0; i < n; ++i)
        in.i32(&(*out)[i]);
    return true;
}

bool read_count(qv_memory_source &in, uint32_t *n)
{
    int32_t v = 0;
    if (!in.i32(&v) || v < 0)
        return false;
    *n = static_cast<uint32_t>(v);
    return true;
}

// Makes term t of the loaded block current.
void take_term(qvic_record *record, int32_t t)
{
    record->chunk_term_id = t;
    record->current_term_pos = t;
    record->global_term_id = record->block.terms[static_cast<size_t>(t)];
}
}  // namespace

int parse_qvic_block(qvic_block *block, const unsigned char *bytes, uint64_t size, const char *path)
{
    qv_memory_source in(bytes, bytes + size);
    int32_t type = 0, chunk = 0, tokens = 0;
    uint32_t n = 0;
    if (!in.i32(&type) || type != QV_INDEX_CHUNK_FILE_TYPE)
        return corrupt(path, "not a chunk file");
    if (!in.i32(&chunk) || chunk < 0 || !in.i32(&tokens) || !read_count(in, &n))
        return corrupt(path, "truncated header");
    block->chunk_id = chunk;
    if (!read_ints(in, n, &block->terms) || !read_ints(in, n, &block->ft) || !read_ints(in, n, &block->fct) ||
        !read_ints(in, n, &block->tdpos))
        return corrupt(path, "truncated term tables");
    for (uint32_t i = 1; i < n; ++i)
        if (static_cast<uint32_t>(block->terms[i]) <= static_cast<uint32_t>(block->terms[i - 1]))
            return corrupt(path, "word numbers out of order");
    uint32_t width = 0, length = 0;
    if (!read_count(in, &width) || width < 2 || width > 4)
        return corrupt(path, "bad td_width");
    block->td_width = width;
    const unsigned char *td = nullptr;
    if (!read_count(in, &length) || (td = in.skip(length)) == nullptr)
        return corrupt(path, "truncated td");
    block->td.assign(td, td + length);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t start = static_cast<uint32_t>(block->tdpos[i]);
        const uint32_t stop = i + 1 < n ? static_cast<uint32_t>(block->tdpos[i + 1]) : length;
        if (block->tdpos[i] < 0 || start > stop || stop > length || block->ft[i] <= 0 || block->fct[i] < 0)
            return corrupt(path, "bad term list");
    }
    block->tocc_size.clear();
    block->tocc.clear();
    if (!read_count(in, &length))
        return corrupt(path, "truncated tocc");
    if (length != 0 && width > 2) {
        const unsigned char *tocc = nullptr;
        if (!read_ints(in, n, &block->tocc_size) || (tocc = in.skip(length)) == nullptr)
            return corrupt(path, "truncated tocc");
        block->tocc.assign(tocc, tocc + length);
    }
    // The tc and extra sections are carried by the format; the merge has no use for them.
    if (!read_count(in, &length))
        return corrupt(path, "truncated tc");
    if (length != 0 && width > 3 && (!in.skip(static_cast<uint64_t>(n) * 4) || !in.skip(static_cast<uint64_t>(length) * 4)))
        return corrupt(path, "truncated tc");
    if (!read_count(in, &length))
        return corrupt(path, "truncated extra section");
    if (length != 0 && width > 2 && (!in.skip(static_cast<uint64_t>(n) * 4) || !in.skip(length)))
        return corrupt(path, "truncated extra section");
    int32_t last_block = 0;
    if (!in.i32(&last_block))
        return corrupt(path, "truncated trailer");
    return 1;
}

int load_qvic_global(qvic_record *record, int32_t chunk_id, const char *prefix)
{
    const std::string path = std::string(prefix) + ".chunk." + std::to_string(chunk_id) + ".global";
    std::vector<unsigned char> bytes;
    if (!read_file(path, &bytes)) {
        QV_RAISE_AT(kModule, __LINE__, "load_qv_index_chunk_global", "I can't open %s.\n", path.c_str());
        return 0;
    }
    qv_memory_source in(bytes.data(), bytes.data() + bytes.size());
    int32_t type = 0, last = 0;
    uint32_t n = 0;
    if (!in.i32(&type) || type != QV_INDEX_CHUNK_FILE_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, "read_qv_index_chunk_global", "Incorrect file type.\n");
        return 0;
    }
    if (!read_count(in, &n) || !read_ints(in, n, &record->global_terms) || !in.i32(&last) || last < 0) {
        QV_RAISE_AT(kModule, __LINE__, "read_qv_index_chunk_global", "Corrupt chunk file %s: truncated.\n",
                    path.c_str());
        return 0;
    }
    record->nb_blocks = last;
    record->chunk_id = chunk_id;
    return 1;
}

int load_block_record(qvic_record *record, int32_t chunk_id, int32_t block, const char *prefix)
{
    if (block > record->nb_blocks)
        return 0;
    const std::string path = block_path(prefix, chunk_id, block);
    std::vector<unsigned char> bytes;
    if (!read_file(path, &bytes)) {
        QV_RAISE_AT(kModule, __LINE__, "load_block_record", "Unable to open %s.\n", path.c_str());
        record->active = 0;
        return 0;
    }
    if (!parse_qvic_block(&record->block, bytes.data(), bytes.size(), path.c_str())) {
        record->active = 0;
        return 0;
    }
    // A block naming another chunk would send the walk to that chunk's files.
    if (record->block.chunk_id != chunk_id) {
        corrupt(path.c_str(), "block of another chunk");
        record->active = 0;
        return 0;
    }
    // The block of a chunk without terms (an empty collection) holds nothing to merge.
    if (record->block.terms.empty()) {
        record->active = 0;
        return 0;
    }
    take_term(record, 0);
    record->chunk_id = chunk_id;
    record->active = 1;
    record->block_id = block;
    return 1;
}

int load_first_block_record(qvic_record *record, int32_t chunk_id, const char *prefix)
{
    return load_block_record(record, chunk_id, 0, prefix);
}

int next_word_block_record(qvic_record *record, const char *prefix)
{
    const int32_t next = record->chunk_term_id + 1;
    if (static_cast<size_t>(next) < record->block.terms.size()) {
        take_term(record, next);
        return 1;
    }
    const uint32_t before = static_cast<uint32_t>(record->global_term_id);
    if (!load_block_record(record, record->chunk_id, record->block_id + 1, prefix))
        return 0;
    // A later block must go on past the terms already merged, or the lists would lose order.
    if (static_cast<uint32_t>(record->global_term_id) <= before) {
        QV_RAISE_AT(kModule, __LINE__, "next_word_block_record", "Corrupt chunk file %s: word numbers out of order.\n",
                    block_path(prefix, record->chunk_id, record->block_id).c_str());
        record->active = 0;
        return 0;
    }
    return 1;
}

int compare_block_records(const qvic_record *a, const qvic_record *b)
{
    const uint32_t ta = static_cast<uint32_t>(a->global_term_id), tb = static_cast<uint32_t>(b->global_term_id);
    if (ta != tb)
        return ta < tb ? -1 : 1;
    const uint32_t ca = static_cast<uint32_t>(a->chunk_id), cb = static_cast<uint32_t>(b->chunk_id);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    return 0;
}
