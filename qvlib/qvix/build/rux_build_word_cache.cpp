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
constexpr uint64_t kWays = 2;
constexpr uint64_t kSetBits = RUX_BUILD_WORD_CACHE_BITS - 1;
constexpr uint64_t kLine = 64;

// A word's bytes, zero-padded, so that a compare is three word compares and a length.
using word_key = rux_build_word_ask;
static_assert(sizeof(word_key::text) == RUX_BUILD_WORD_CACHE_LONGEST);

struct entry {
    uint64_t text[3];   // the word's bytes, zero-padded
    uint32_t id;        // its id in the cache's table
    uint8_t length;     // its length; 0 for an empty entry (an empty word is never cached)
    uint8_t boolean;    // its Boolean flag
    uint8_t unused[2];
};
static_assert(sizeof(entry) == 32);

// The n bytes at p (0 to 8) as the first bytes of a little-endian word, the rest zero, read
// with at most three loads and no store: a key written byte by byte and read back a word at a
// time would wait on the store buffer for every probe.
uint64_t bytes_of(const char *p, uint64_t n)
{
    const auto byte = [p](uint64_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    if (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    if (n >= 4) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);   // overlaps low where n < 8: the same bytes
        return uint64_t{low} | uint64_t{high} << (8 * (n - 4));
    }
    if (n == 0)
        return 0;
    return byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
}

// Written field by field where the key is kept: a key made apart and copied whole would be
// read back in 16-byte loads over 8-byte stores, which the store buffer cannot forward.
void fill_key(word_key *k, const char *word, uint64_t length)
{
    k->length = length;
    if constexpr (std::endian::native == std::endian::little) {
        for (uint64_t i = 0, at = 0; i < 3; i++, at += 8)
            k->text[i] = at < length ? bytes_of(word + at, std::min<uint64_t>(length - at, 8)) : 0;
    } else {
        k->text[0] = k->text[1] = k->text[2] = 0;
        std::memcpy(k->text, word, length);
    }
}

// The first entry of the word's set.
uint64_t slot_of(const word_key &k)
{
    uint64_t h = k.text[0] ^ (k.text[1] * 0xC2B2AE3D27D4EB4Full) ^ (k.text[2] * 0x165667B19E3779F9ull) ^ k.length;
    h *= 0x9E3779B97F4A7C15ull;
    return (h >> (64 - kSetBits)) * kWays;
}

bool holds(const entry &e, const word_key &k)
{
    return e.length == k.length && e.text[0] == k.text[0] && e.text[1] == k.text[1] && e.text[2] == k.text[2];
}

}  // namespace

struct rux_build_word_cache {
    const rux_alph *table;   // whose ids the entries hold, or null
    entry *entries;          // kEntries from a line boundary inside block, or null until the first word
    void *block;             // what was allocated for them
};

static_assert(sizeof(entry) * kWays == kLine);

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
uint32_t get_id(rux_build_word_cache *cache, rux_alph *table, const char *word, uint64_t length, const word_key *k,
                d_string *scratch, rux_engine *engine, int *boolean)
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
        entry *set = &cache->entries[slot_of(*k)];
        if (holds(set[0], *k)) {
            *boolean = set[0].boolean;
            return set[0].id;
        }
        if (holds(set[1], *k)) {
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
    if (length == 0 || length > RUX_BUILD_WORD_CACHE_LONGEST)
        return get_id(cache, table, word, length, nullptr, scratch, engine, boolean);
    word_key k;
    fill_key(&k, word, length);
    return get_id(cache, table, word, length, &k, scratch, engine, boolean);
}

int ask_rux_build_word_cache(const rux_build_word_cache *cache, rux_build_word_ask *ask, const char *word,
                             uint64_t length)
{
    if (length == 0 || length > RUX_BUILD_WORD_CACHE_LONGEST)
        return 0;
    fill_key(ask, word, length);
    if (cache->entries != nullptr)
        __builtin_prefetch(&cache->entries[slot_of(*ask)]);
    return 1;
}

uint32_t get_asked_rux_build_word_cache(rux_build_word_cache *cache, rux_alph *table, const rux_build_word_ask *ask,
                                        d_string *scratch, rux_engine *engine, int *boolean)
{
    // The key holds the word's bytes; the copy the table is given comes from there.
    return get_id(cache, table, reinterpret_cast<const char *>(ask->text), ask->length, ask, scratch, engine,
                  boolean);
}
