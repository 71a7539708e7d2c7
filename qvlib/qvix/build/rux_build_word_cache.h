// rux_build_word_cache: the word ids a build's document walk looked up last, in front of the
// word table. A text repeats its common words so often that most tokens are found here, in
// one probe of a small table, without the table's hash, the case rule or a copy. It holds
// the id and the Boolean flag a word got, keyed by the word as the tokenizer gave it; it is
// never written, and serves one walk on one thread.
//
// A cached id stays right because a word-table id never changes for its word. Tables whose
// ids can move (over a parent that may grow) and frozen tables are not cached.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "qvix/index/rux_alph.h"

struct d_string;
struct rux_engine;
struct rux_build_word_cache;

constexpr uint32_t RUX_BUILD_WORD_CACHE_BITS = 14;   // 16,384 entries of 32 bytes, two a set: 512 KiB, made on first use
constexpr uint32_t RUX_BUILD_WORD_CACHE_LONGEST = 24;   // longer words always go to the table

// A word of at most RUX_BUILD_WORD_CACHE_LONGEST bytes held apart from the tokenizer's
// record, so that its entry can be asked for before the next word is cut and read after.
struct rux_build_word_ask {
    uint64_t text[3];   // the word's bytes, zero-padded
    uint64_t length;    // 1 to RUX_BUILD_WORD_CACHE_LONGEST
    uint64_t set;       // the first entry of its set
};

// Life cycle. init_ gives an empty cache (no table yet) or null when no memory; rm_ frees it
// (null passes); clear_ forgets every word, as when the walk's table is replaced.
rux_build_word_cache *init_rux_build_word_cache();
void rm_rux_build_word_cache(rux_build_word_cache *cache);
void clear_rux_build_word_cache(rux_build_word_cache *cache);

// The id of word (length bytes, NUL-terminated; not changed) in table as
// get_id_rux_alph(table, copy of word, 1, 1, 1, engine) gives it, the word added when new,
// and in *boolean its is_valid_rux_boolean_term flag. scratch takes the copy the table's
// case rule lowers. QV_NONE when the table gives it (nothing is cached then). A cache whose
// entries belong to another table forgets them first.
uint32_t get_id_rux_build_word_cache(rux_build_word_cache *cache, rux_alph *table, const char *word,
                                     uint64_t length, d_string *scratch, rux_engine *engine, int *boolean);
// The same in two steps, for a walk that cuts the next word in between and so hides the wait
// for the entry's memory. ask_ copies word (length bytes) into *ask and asks the memory for
// its entry; 1, or 0 for an empty word or one longer than RUX_BUILD_WORD_CACHE_LONGEST
// (get_id_rux_build_word_cache then, before the tokenizer's record changes). get_asked_
// gives what get_id_rux_build_word_cache gives for that word. Both are inline: they run once
// a token, and a word found in its set's first place costs no call.
inline int ask_rux_build_word_cache(const rux_build_word_cache *cache, rux_build_word_ask *ask, const char *word,
                                    uint64_t length);
inline uint32_t get_asked_rux_build_word_cache(rux_build_word_cache *cache, rux_alph *table,
                                               const rux_build_word_ask *ask, d_string *scratch, rux_engine *engine,
                                               int *boolean);
// What get_asked_ does for a word not in its set's first place.
uint32_t get_missed_rux_build_word_cache(rux_build_word_cache *cache, rux_alph *table, const rux_build_word_ask *ask,
                                         d_string *scratch, rux_engine *engine, int *boolean);

// ---------------------------------------------------------------- inline look-ups

struct rux_build_word_cache_entry {
    uint64_t text[3];   // the word's bytes, zero-padded
    uint32_t id;        // its id in the cache's table
    uint8_t length;     // its length; 0 for an empty entry (an empty word is never cached)
    uint8_t boolean;    // its Boolean flag
    uint8_t unused[2];
};
static_assert(sizeof(rux_build_word_cache_entry) == 32);

struct rux_build_word_cache {
    const rux_alph *table;               // whose ids the entries hold, or null (then no entry is used)
    rux_build_word_cache_entry *entries;   // from a line boundary inside block, or null until the first word
    void *block;                         // what was allocated for them
};

namespace rux_build_word_cache_detail {

constexpr uint64_t kWays = 2;
constexpr uint64_t kSetBits = RUX_BUILD_WORD_CACHE_BITS - 1;

inline uint64_t load8(const char *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The n bytes at p (1 to 8) as the first bytes of a little-endian word, the rest zero, read
// with at most three loads and no store: a key written byte by byte and read back a word at a
// time would wait on the store buffer for every probe.
inline uint64_t tail_of(const char *p, uint64_t n)
{
    if (n >= 4) {
        uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + n - 4, 4);   // overlaps low where n < 8: the same bytes
        return uint64_t{low} | uint64_t{high} << (8 * (n - 4));
    }
    const auto byte = [p](uint64_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
    return byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
}

// The key of a word of 1 to RUX_BUILD_WORD_CACHE_LONGEST bytes, written field by field where
// it is kept: a key made apart and copied whole would be read back in 16-byte loads over
// 8-byte stores, which the store buffer cannot forward.
inline void fill_key(rux_build_word_ask *k, const char *word, uint64_t length)
{
    static_assert(sizeof k->text == RUX_BUILD_WORD_CACHE_LONGEST);
    k->length = length;
    if constexpr (std::endian::native == std::endian::little) {
        // Of the key's eight-byte words, only the last that the word reaches is partial.
        if (length <= 8) {
            k->text[0] = tail_of(word, length);
            k->text[1] = k->text[2] = 0;
        } else if (length <= 16) {
            k->text[0] = load8(word);
            k->text[1] = tail_of(word + 8, length - 8);
            k->text[2] = 0;
        } else {
            k->text[0] = load8(word);
            k->text[1] = load8(word + 8);
            k->text[2] = tail_of(word + 16, length - 16);
        }
    } else {
        k->text[0] = k->text[1] = k->text[2] = 0;
        std::memcpy(k->text, word, length);
    }
}

inline uint64_t slot_of(const rux_build_word_ask &k)
{
    uint64_t h = k.text[0] ^ (k.text[1] * 0xC2B2AE3D27D4EB4Full) ^ (k.text[2] * 0x165667B19E3779F9ull) ^ k.length;
    h *= 0x9E3779B97F4A7C15ull;
    return (h >> (64 - kSetBits)) * kWays;
}

inline bool holds(const rux_build_word_cache_entry &e, const rux_build_word_ask &k)
{
    // One test of the four fields rather than a branch each.
    return ((e.text[0] ^ k.text[0]) | (e.text[1] ^ k.text[1]) | (e.text[2] ^ k.text[2]) | (e.length ^ k.length)) == 0;
}

}  // namespace rux_build_word_cache_detail

inline int ask_rux_build_word_cache(const rux_build_word_cache *cache, rux_build_word_ask *ask, const char *word,
                                    uint64_t length)
{
    namespace detail = rux_build_word_cache_detail;
    if (length - 1 >= RUX_BUILD_WORD_CACHE_LONGEST)   // empty (wraps) or too long
        return 0;
    detail::fill_key(ask, word, length);
    ask->set = detail::slot_of(*ask);
    if (cache->entries != nullptr)
        __builtin_prefetch(&cache->entries[ask->set]);
    return 1;
}

inline uint32_t get_asked_rux_build_word_cache(rux_build_word_cache *cache, rux_alph *table,
                                               const rux_build_word_ask *ask, d_string *scratch, rux_engine *engine,
                                               int *boolean)
{
    // Over a parent the own ids shift as the parent grows; a frozen table refuses new words.
    if (cache->table == table && table->parent == nullptr && table->frozen == 0) {
        const rux_build_word_cache_entry &e = cache->entries[ask->set];
        if (rux_build_word_cache_detail::holds(e, *ask)) {
            *boolean = e.boolean;
            return e.id;
        }
    }
    return get_missed_rux_build_word_cache(cache, table, ask, scratch, engine, boolean);
}
