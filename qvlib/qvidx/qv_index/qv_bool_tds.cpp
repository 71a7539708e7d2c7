// Boolean membership over term-document lists, advancing a per-question cursor.
#include "qvidx/qv_index/qv_bool_tds.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_pread.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvzp/vbyte.h"

namespace {

constexpr uint32_t max_width = 4;

// Up to length bytes at offset of a list file (the mapping when there is one); the bytes
// the source held. Positioned reads leave the shared file position alone.
uint64_t fetch(const unsigned char *map, uint64_t map_size, FILE *file, uint64_t offset, unsigned char *dst,
               uint64_t length)
{
    uint64_t got = 0;
    if (map != nullptr) {
        if (offset < map_size) {
            got = length < map_size - offset ? length : map_size - offset;
            memcpy(dst, map + offset, got);
        }
    } else {
        got = pread_qv_index_file(file, offset, dst, length);
    }
    return got;
}

// Per-term tables an index may lack (no .idxp): a missing table counts nothing.
uint32_t term_value(const dl_tab *table, uint32_t term)
{
    return table == nullptr ? 0 : static_cast<uint32_t>(get_at_dl_tab(table, term));
}

uint32_t width_of(const qv_index *index)
{
    return index->td_width == 0 ? 2 : (index->td_width > max_width ? max_width : index->td_width);
}

// Advances a through its coded list up to d: 1 when d was found.
bool match_coded(bool_tds_alternative &a, uint32_t d, const qv_index *index)
{
    const uint32_t k = width_of(index);
    const uint32_t ft = term_value(index->ft, a.term);
    unsigned char raw[5 * max_width];
    while (a.consumed < ft) {
        // A list cut short ends where its bytes end: missing bytes are no postings.
        const uint64_t got = fetch(index->td_map, index->td_map_size, index->td_file, a.offset, raw, 5 * k);
        const unsigned char *p = raw;
        uint32_t first = 0;
        for (uint32_t i = 0; i < k; i++) {
            uint32_t value = 0;
            const uint32_t used = decompress_one_long_alpha_byte_32_bounded(&value, p, raw + got);
            if (used == 0) {
                a.consumed = ft;   // a code that does not fit: nothing readable remains
                return false;
            }
            if (i == 0)
                first = value;
            p += used;
        }
        const uint32_t doc = first + a.last_doc;
        if (doc > d)
            return false;
        a.offset += static_cast<uint64_t>(p - raw);
        a.consumed++;
        a.last_doc = doc;
        if (doc == d)
            return true;
    }
    return false;
}

// Advances a through its further list up to d: 1 when d was found.
bool match_further(bool_tds_alternative &a, uint32_t d, const qv_index *index)
{
    if (!index->has_idxp || index->tdp_file == nullptr)
        return false;
    const uint32_t k = width_of(index);
    const uint32_t ft = term_value(index->idxp_ft, a.term);
    unsigned char raw[4 * max_width];
    while (a.tdp_consumed < ft) {
        if (fetch(nullptr, 0, index->tdp_file, 4ULL * a.tdp_position, raw, 4 * k) < 4) {
            a.tdp_consumed = ft;   // the file ends before the entry: nothing readable remains
            return false;
        }
        const uint32_t doc =
            static_cast<uint32_t>(raw[0]) | raw[1] << 8 | raw[2] << 16 | static_cast<uint32_t>(raw[3]) << 24;
        if (doc > d)
            return false;
        a.tdp_position += k;
        a.tdp_consumed++;
        if (doc == d)
            return true;
    }
    return false;
}

int is_doc_in(uint32_t d, bool_tds_cursor *cursor, const qv_index *index, bool further)
{
    if (cursor == nullptr || index == nullptr)
        return 0;
    for (uint32_t c = 0; c < cursor->nb_clauses; c++) {
        const bool_tds_clause &clause = cursor->clauses[c];
        bool matched = false;
        for (uint32_t i = 0; i < clause.nb_alternatives && !matched; i++) {
            bool_tds_alternative &a = clause.alternatives[i];
            matched = match_coded(a, d, index) || (further && match_further(a, d, index));
        }
        if (!matched)
            return 0;
    }
    return 1;
}

} // namespace

bool_tds_cursor *init_bool_tds_cursor(uint32_t nb_clauses)
{
    auto *cursor = static_cast<bool_tds_cursor *>(qv_alloc0(sizeof(bool_tds_cursor)));
    if (cursor == nullptr)
        return nullptr;
    if (nb_clauses > 0) {
        cursor->clauses = static_cast<bool_tds_clause *>(qv_alloc0(sizeof(bool_tds_clause) * nb_clauses));
        if (cursor->clauses == nullptr) {
            qv_free(cursor);
            return nullptr;
        }
    }
    cursor->nb_clauses = nb_clauses;
    return cursor;
}

void rm_bool_tds_cursor(bool_tds_cursor *cursor)
{
    if (cursor == nullptr)
        return;
    for (uint32_t c = 0; c < cursor->nb_clauses; c++)
        qv_free(cursor->clauses[c].alternatives);
    qv_free(cursor->clauses);
    qv_free(cursor);
}

int set_clause_bool_tds_cursor(bool_tds_cursor *cursor, uint32_t i, const uint32_t *terms, uint32_t count,
                               const qv_index *index)
{
    if (cursor == nullptr || index == nullptr || i >= cursor->nb_clauses || (count > 0 && terms == nullptr))
        return 0;
    bool_tds_alternative *alternatives = nullptr;
    if (count > 0) {
        alternatives = static_cast<bool_tds_alternative *>(qv_alloc0(sizeof(bool_tds_alternative) * count));
        if (alternatives == nullptr)
            return 0;
    }
    for (uint32_t j = 0; j < count; j++) {
        alternatives[j].term = terms[j];
        alternatives[j].offset = term_value(index->tdpos, terms[j]);
        alternatives[j].tdp_position = term_value(index->idxp_tdpos, terms[j]);
    }
    qv_free(cursor->clauses[i].alternatives);
    cursor->clauses[i].alternatives = alternatives;
    cursor->clauses[i].nb_alternatives = count;
    return 1;
}

int is_doc_in_bool_tds(uint32_t d, bool_tds_cursor *cursor, const qv_index *index)
{
    return is_doc_in(d, cursor, index, true);
}

int is_doc_in_bool_tds_old(uint32_t d, bool_tds_cursor *cursor, const qv_index *index)
{
    return is_doc_in(d, cursor, index, false);
}
