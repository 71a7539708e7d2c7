// The build's word cache: a two-way set-associative table of short words and their ids,
// each set one cache line, probed once per token.
#include "qvix/build/rux_build_word_cache.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint64_t kEntries = uint64_t{1} << RUX_BUILD_WORD_CACHE_BITS;
// Two entries a set, a set one cache line: a word has two places, so two common words that
// hash alike no longer push each other out, and a probe still reads one line.
using rux_build_word_cache_detail::kWays;
constexpr uint64_t kLine = 64;
using entry = rux_build_word_cache_entry;
static_assert(sizeof(entry) * kWays == kLine);

}  // namespace

rux_build_word_cache *init_rux_build_word_cache()
{
    return static_cast<rux_build_word_cache *>(qv_alloc0(sizeof(rux_build_word_cache)));
}

void rm_rux_build_word_cache(rux_build_word_cache *cache)
{
    if (cache == nullptr)
        return;
    qv_free(cache->block);
    qv_free(cache);
}

void clear_rux_build_word_cache(rux_build_word_cache *cache)
{
    if (cache->entries != nullptr)
        std::memset(cache->entries, 0, sizeof(entry) * kEntries);
    cache->table = nullptr;
}

namespace {

// The id of word (its key k when short enough to be cached, else null).
uint32_t get_id(rux_build_word_cache *cache, rux_alph *table, const char *word, uint64_t length,
                const rux_build_word_ask *k, d_string *scratch, rux_engine *engine, int *boolean)
{
    // Over a parent the own ids shift as the parent grows; a frozen table refuses new words.
    entry *e = nullptr;
    if (k != nullptr && table->parent == nullptr && !table->frozen) {
        if (cache->table != table)
            clear_rux_build_word_cache(cache);
        if (cache->entries == nullptr) {
            if ((cache->block = qv_alloc0(sizeof(entry) * kEntries + kLine)) == nullptr)
                return QV_NONE;   // the allocator reported it
            const auto at = reinterpret_cast<uintptr_t>(cache->block);
            cache->entries = reinterpret_cast<entry *>((at + kLine - 1) / kLine * kLine);
        }
        entry *set = &cache->entries[k->set];
        if (rux_build_word_cache_detail::holds(set[0], *k)) {
            *boolean = set[0].boolean;
            return set[0].id;
        }
        if (rux_build_word_cache_detail::holds(set[1], *k)) {
            // Found in the second place: it moves to the first, so the word a miss puts out
            // is the one asked for least lately.
            std::swap(set[0], set[1]);
            *boolean = set[0].boolean;
            return set[0].id;
        }
        // The newest word takes the first place; the one it held moves to the second.
        e = set;
    }
    // The table's case rule lowers the word in place: it gets a copy.
    if (memcpy_d_string(scratch, word, length) != 1)
        return QV_NONE;
    *boolean = is_valid_rux_boolean_term(get_buff_d_string(scratch));
    const uint32_t id = get_id_rux_alph(table, get_buff_d_string(scratch), 1, 1, 1, engine);
    if (e != nullptr && id != QV_NONE) {
        e[1] = e[0];
        std::memcpy(e->text, k->text, sizeof e->text);
        e->length = static_cast<uint8_t>(length);
        e->id = id;
        e->boolean = static_cast<uint8_t>(*boolean);
        cache->table = table;
    }
    return id;
}

}  // namespace

uint32_t get_id_rux_build_word_cache(rux_build_word_cache *cache, rux_alph *table, const char *word,
                                     uint64_t length, d_string *scratch, rux_engine *engine, int *boolean)
{
    rux_build_word_ask k;
    if (ask_rux_build_word_cache(cache, &k, word, length) != 1)
        return get_id(cache, table, word, length, nullptr, scratch, engine, boolean);
    return get_id(cache, table, word, length, &k, scratch, engine, boolean);
}

uint32_t get_missed_rux_build_word_cache(rux_build_word_cache *cache, rux_alph *table, const rux_build_word_ask *ask,
                                         d_string *scratch, rux_engine *engine, int *boolean)
{
    // The key holds the word's bytes; the copy the table is given comes from there.
    return get_id(cache, table, reinterpret_cast<const char *>(ask->text), ask->length, ask, scratch, engine,
                  boolean);
}
