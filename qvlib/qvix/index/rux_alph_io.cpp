// P.alph, the word table's file: writer and reader side by side, then the named-file forms.
#include <cstring>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string.h"

// Layout (little-endian, no header):
//   int32   N                  own ids given out
//   hash_string stream         word -> own id (hash_string_io.h)
//   int32   C                  entries of the offset table
//   C x uint32                 offset of each own id's text; 0: none
//   int32   B                  bytes of the string buffer (byte 0 reserved)
//   B bytes                    the texts, each ended by a NUL
//   N bytes                    word type of each own id

namespace {

// The word hash to write, for a table without chains: a frozen table has only its frozen
// form, whose keys and infos are the same. *made tells the caller to free the rebuilt one.
const hash_string *hash_to_write(const rux_alph *table, hash_string **made)
{
    *made = nullptr;
    if (table->words != nullptr)
        return table->words->hash;
    *made = static_hash_string_to_hash_string(table->frozen_words);
    return *made;
}

// The chains of a new table as the hash stream writer sees them, or false for a table
// that has a hash (read or frozen).
bool chains_to_write(const rux_alph *table, hash_string_id_chains *chains)
{
    if (table->words == nullptr || table->words->hash != nullptr)
        return false;
    *chains = {table->words->nb_keys, table->words->nb_buckets, table->words->heads,
               get_pointer_dl_tab(table->words->next), table->strings->buff, get_pointer_dl_tab(table->offsets)};
    return true;
}

struct info_below {
    uint32_t limit;
    bool ok;
};

// Frees what a failed read built; null. The allocator has reported a memory failure.
rux_alph *drop(rux_alph *table, hash_string *words)
{
    free_hash_string(words);
    rm_rux_alph(table, 0);
    return nullptr;
}

rux_alph *corrupt(rux_alph *table, hash_string *words, const char *reason)
{
    drop(table, words);
    QV_RAISE(QV_ERR_ERROR, "Corrupt word table: %s", reason);
    return nullptr;
}

}  // namespace

int write_rux_alph(const rux_alph *table, FILE *file)
{
    hash_string_id_chains chains;
    const bool chained = chains_to_write(table, &chains);
    hash_string *made = nullptr;
    const hash_string *words = chained ? nullptr : hash_to_write(table, &made);
    if (!chained && words == nullptr)
        return 0;
    qv_file_sink out(file);
    out.u32(table->nb_ids);
    const bool hash_ok =
        out.ok && (chained ? write_id_chains_hash_string(file, &chains) : write_hash_string(file, words)) == 1;
    free_hash_string(made);
    if (!hash_ok)
        return 0;
    out.u32(table->nb_offsets);
    out.words(get_pointer_dl_tab(table->offsets), table->nb_offsets);
    out.u32(table->nb_bytes);
    out.bytes(table->strings->buff, table->nb_bytes);
    out.bytes(table->types->buff, table->nb_ids);
    return out.ok ? 1 : 0;
}

rux_alph *read_rux_alph(FILE *file)
{
    uint32_t nb_ids;
    {
        qv_file_source in(file);
        if (!in.u32(&nb_ids))
            return corrupt(nullptr, nullptr, "no word count");
    }
    if (nb_ids > QV_NONE)
        return corrupt(nullptr, nullptr, "word count above the id limit");
    hash_string *words = read_hash_string(file);
    if (words == nullptr)
        return nullptr;   // the hash reader has said why
    // Lookups hand the infos out as ids: each must name an own id.
    info_below check{nb_ids, true};
    enumerate_hash_string(
        words,
        [](const char *, uint32_t, uint32_t info, void *user) {
            auto *c = static_cast<info_below *>(user);
            c->ok = info < c->limit;
            return c->ok ? 1 : 0;
        },
        &check);
    if (!check.ok)
        return corrupt(nullptr, words, "word id beyond the word count");

    qv_file_source in(file);
    uint32_t nb_offsets;
    if (!in.u32(&nb_offsets))
        return corrupt(nullptr, words, "no offset count");
    if (nb_offsets > nb_ids)
        return corrupt(nullptr, words, "more offsets than words");
    if (!in.need(uint64_t{nb_offsets} * 4 + 4))
        return corrupt(nullptr, words, "offset table longer than the file");

    auto *table = static_cast<rux_alph *>(qv_alloc0(sizeof(rux_alph)));
    auto *index = static_cast<rux_alph_words *>(qv_alloc0(sizeof(rux_alph_words)));
    if (table == nullptr || index == nullptr) {
        qv_free(index);
        qv_free(table);
        return drop(nullptr, words);
    }
    table->count = 1;
    // The hash stays as the file gave it, so that the table is written back unchanged.
    index->hash = words;
    index->nb_keys = words->nb_keys;
    index->nb_buckets = words->nb_buckets;
    table->words = index;
    table->nb_ids = nb_ids;
    table->nb_offsets = nb_offsets;
    table->offsets = init_dl_tab(nb_offsets + 1);
    if (table->offsets == nullptr)
        return drop(table, nullptr);
    int32_t *offsets = get_pointer_dl_tab(table->offsets);
    for (uint32_t i = 0; i < nb_offsets; i++) {
        uint32_t offset;
        in.u32(&offset);
        offsets[i] = static_cast<int32_t>(offset);
    }
    uint32_t nb_bytes;
    if (!in.u32(&nb_bytes))
        return corrupt(table, nullptr, "no text size");
    if (!in.need(uint64_t{nb_bytes} + nb_ids))
        return corrupt(table, nullptr, "texts longer than the file");
    for (uint32_t i = 0; i < nb_offsets; i++)
        if (static_cast<uint32_t>(offsets[i]) >= nb_bytes && offsets[i] != 0)
            return corrupt(table, nullptr, "text offset beyond the texts");
    table->nb_bytes = nb_bytes;
    // One byte more than stored, zero: the last text ends inside the buffer even when the
    // file left its NUL out.
    table->strings = init_d_string(nb_bytes);
    table->types = init_d_string(nb_ids);
    if (table->strings == nullptr || table->types == nullptr)
        return drop(table, nullptr);
    if (!in.bytes(table->strings->buff, nb_bytes) || !in.bytes(table->types->buff, nb_ids))
        return corrupt(table, nullptr, "file ends inside the texts");
    table->strings->length = nb_bytes;
    table->types->length = nb_ids;
    return table;
}

rux_alph *load_rux_alph(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    rux_alph *table = read_rux_alph(file);
    p_fclose_rux(file);
    return table;
}

int save_rux_alph(const rux_alph *table, const char *path)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't write alph file\n");
        return 0;
    }
    const int written = write_rux_alph(table, file);
    const int closed = p_fclose_rux(file) == 0;
    return written && closed ? 1 : 0;
}

uint64_t file_size_rux_alph(const rux_alph *table)
{
    hash_string_id_chains chains;
    uint64_t hash_size = 0;
    if (chains_to_write(table, &chains)) {
        hash_size = file_size_id_chains_hash_string(&chains);
    } else {
        hash_string *made;
        const hash_string *words = hash_to_write(table, &made);
        hash_size = words != nullptr ? file_size_hash_string(words) : 0;
        free_hash_string(made);
    }
    return hash_size + table->nb_ids + table->nb_bytes + 4ULL * table->nb_offsets + 12;
}

alph_o *read_alph_o_rux_alph(FILE *file)
{
    rux_alph *table = read_rux_alph(file);
    if (table == nullptr)
        return nullptr;
    alph_o *a = rux_alph_to_alph_o(table);
    rm_rux_alph(table, 0);   // the wrapper's use is the only one left, or the table goes
    return a;
}
