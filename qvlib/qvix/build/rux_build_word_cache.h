// rux_build_word_cache: the word ids a build's document walk looked up last, in front of the
// word table. A text repeats its common words so often that most tokens are found here, in
// one probe of a small table, without the table's hash, the case rule or a copy. It holds
// the id and the Boolean flag a word got, keyed by the word as the tokenizer gave it; it is
// never written, and serves one walk on one thread.
//
// A cached id stays right because a word-table id never changes for its word. Tables whose
// ids can move (over a parent that may grow) and frozen tables are not cached.
#pragma once

#include <cstdint>

struct d_string;
struct rux_alph;
struct rux_engine;
struct rux_build_word_cache;

constexpr uint32_t RUX_BUILD_WORD_CACHE_BITS = 15;   // 32,768 entries of 32 bytes, two a set: 1 MiB, made on first use
constexpr uint32_t RUX_BUILD_WORD_CACHE_LONGEST = 24;   // longer words always go to the table

// A word of at most RUX_BUILD_WORD_CACHE_LONGEST bytes held apart from the tokenizer's
// record, so that its entry can be asked for before the next word is cut and read after.
struct rux_build_word_ask {
    uint64_t text[3];   // the word's bytes, zero-padded
    uint64_t length;    // 1 to RUX_BUILD_WORD_CACHE_LONGEST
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
// gives what get_id_rux_build_word_cache gives for that word.
int ask_rux_build_word_cache(const rux_build_word_cache *cache, rux_build_word_ask *ask, const char *word,
                             uint64_t length);
uint32_t get_asked_rux_build_word_cache(rux_build_word_cache *cache, rux_alph *table, const rux_build_word_ask *ask,
                                        d_string *scratch, rux_engine *engine, int *boolean);
