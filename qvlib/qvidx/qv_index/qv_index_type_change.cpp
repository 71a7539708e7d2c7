// Type-bit changes of a loaded index and the reader of the .modif file.
#include "qvidx/qv_index/qv_index_type_change.h"

#include <cstdint>
#include <cstring>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "zade/g_hash_long.h"

namespace {

// Decimal value of the digits at the start of text (0 without any); never overflows.
uint64_t leading_number(const char *text, const char **end)
{
    uint64_t value = 0;
    const char *at = text;
    for (; *at >= '0' && *at <= '9'; at++)
        if (value < (uint64_t{1} << 40))
            value = value * 10 + static_cast<uint64_t>(*at - '0');
    if (end != nullptr)
        *end = at;
    return value;
}

// The bit's place in a document's row, or false when the table has no such type or bit: a
// change file names types and bits of its own, which must not reach past the row.
bool row_bit(const qv_index_docs *docs, uint32_t t, uint32_t b, uint64_t *position)
{
    const dl_tab *sets = docs->sets_per_type;
    if (sets == nullptr || sets->values == nullptr || t >= docs->nb_types || t >= sets->size)
        return false;
    uint64_t before = 0;
    for (uint32_t i = 0; i < t; i++)
        before += static_cast<uint32_t>(sets->values[i]);
    if (sets->values[t] < 0 || b >= static_cast<uint32_t>(sets->values[t]))
        return false;
    *position = before + b;
    return *position / 8 < docs->type_bytes;
}

// Changes the bit of document doc (below nb_docs) in docs; false when it has no such bit.
bool change_bit(qv_index_docs *docs, uint32_t doc, uint32_t t, uint32_t b, uint32_t value)
{
    uint64_t position = 0;
    if (docs->type_bits == nullptr || docs->type_bits->buff == nullptr || !row_bit(docs, t, b, &position))
        return false;
    const uint64_t byte = static_cast<uint64_t>(doc) * docs->type_bytes + position / 8;
    if (byte >= docs->type_bits->length)
        return false;
    const auto mask = static_cast<unsigned char>(0x80u >> (position % 8));
    auto *row = reinterpret_cast<unsigned char *>(docs->type_bits->buff);
    if (value != 0)
        row[byte] |= mask;
    else
        row[byte] &= static_cast<unsigned char>(~mask);
    return true;
}

// Changes the bit of the document the external id names in this index's own table.
bool change_by_extern_id(qv_index *index, int32_t extern_id, uint32_t t, uint32_t b, uint32_t value)
{
    if (index == nullptr || index->docs == nullptr || index->docs->extern_to_intern == nullptr)
        return false;
    const uint32_t doc = get_info_g_hash_long(extern_id, index->docs->extern_to_intern);
    return doc < index->docs->nb_docs && change_bit(index->docs, doc, t, b, value);
}

}  // namespace

int set_type_value_qv_index_type(qv_index *index, const char *text, uint32_t t, uint32_t b, uint32_t value)
{
    if (index == nullptr || index->docs == nullptr || text == nullptr)
        return 0;
    const char *end = nullptr;
    const uint64_t doc = leading_number(text, &end);
    if (end == text || doc >= index->docs->nb_docs)
        return 0;
    return change_bit(index->docs, static_cast<uint32_t>(doc), t, b, value) ? 1 : 0;
}

int set_type_value_with_externid_qv_index_type(qv_index *index, int32_t extern_id, uint32_t t, uint32_t b,
                                               uint32_t value)
{
    if (index == nullptr)
        return 0;
    if (change_by_extern_id(index, extern_id, t, b, value))
        return 1;
    if (index->has_aux != 0 && change_by_extern_id(index->aux, extern_id, t, b, value))
        return 1;
    return 0;
}

uint32_t read_type_change_qv_index_type(qv_index *index, FILE *file)
{
    if (index == nullptr || file == nullptr)
        return 0;
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    uint32_t changed = 0;
    while (d_string_fgets(line, file)) {
        const char *at = line->buff;
        if (at == nullptr || *at < '0' || *at > '9')
            continue;
        // Each field is the text up to the next TAB; a missing one reads as 0.
        uint64_t fields[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && at != nullptr; i++) {
            fields[i] = leading_number(at, nullptr);
            const char *tab = i < 3 ? std::strchr(at, '\t') : nullptr;
            at = tab != nullptr ? tab + 1 : nullptr;
        }
        if (fields[1] > UINT32_MAX || fields[2] > UINT32_MAX)
            continue;
        // External ids are stored as int32: one past that range names no document.
        if (fields[0] > static_cast<uint64_t>(INT32_MAX))
            continue;
        changed += static_cast<uint32_t>(set_type_value_with_externid_qv_index_type(
            index, static_cast<int32_t>(fields[0]), static_cast<uint32_t>(fields[1]),
            static_cast<uint32_t>(fields[2]), fields[3] != 0 ? 1u : 0u));
    }
    free_d_string(line);
    return changed;
}

int load_type_change_qv_index_type(qv_index *index, const char *path)
{
    if (path == nullptr)
        return 0;
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return 0;
    read_type_change_qv_index_type(index, file);
    p_fclose(file);
    return 1;
}
