// rux_alph: the word table of an index. It numbers every term (text words, Boolean terms,
// tag words) that postings, per-term tables and Boolean lists refer to, keeps each term's
// text for id-to-word lookups, and may sit over a parent table whose ids come first. It is
// stored as P.alph, frozen before serving, and wrapped as an alph_o. This module also owns
// the case rule of index and query terms. Lookups of a shared table only read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct dl_tab;
struct hash_string;
struct plmr;
struct rux_engine;
struct static_hash_string;

constexpr uint32_t RUX_ALPH_BUCKETS = 106721;           // word-hash buckets of a new table
constexpr uint32_t RUX_ALPH_OFFSETS = 100000;           // first capacity of the offset table
constexpr uint64_t RUX_ALPH_BUFFER = 10000000;          // first capacity of the string buffer
constexpr uint32_t RUX_ALPH_TYPES = 100000;             // first capacity of the word types
constexpr int32_t RUX_ALPH_MAPPED_OWNER = -1;           // owner tag of a header rebuilt over an image
constexpr uint32_t RUX_ALPH_KIND = 1546234238;          // alph_o kind tag of the wrapper

// The word index of a table not yet frozen. A new table chains its own ids over the texts it
// stores, so that each word is held once: heads[b] is the newest id of bucket b (the bucket a
// hash_string of nb_buckets buckets gives the text) and next[id] the next older id of its
// chain, QV_NONE ending either; the chains are those of a hash_string given the words in id
// order, which P.alph writes. A table read from a file keeps the hash the file gave instead.
struct rux_alph_words {
    hash_string *hash;     // a read table's word -> own id; null for chains
    uint32_t nb_keys;      // words indexed (chains: own ids 0 .. nb_keys - 1)
    uint32_t nb_buckets;   // a spaced prime
    uint32_t *heads;       // chains: nb_buckets ids
    dl_tab *next;          // chains: one id per own id
    uint8_t *marks;        // chains: per bucket, the bit of each word of its chain (one of eight,
                           // by a hash of the word's own): a word whose bit is clear is not there
};

// Field order and offsets are those of the table's memory image header (112 bytes).
struct rux_alph {
    int32_t count;                     // use count: 1 for a new table, +1 per further holder
    int32_t owner;                     // 0 in memory; -1 over a memory image
    void *image_address;               // where the image was built, or null
    void *map_address;                 // the mapping of a mapped table, or null
    uint64_t map_length;               // its length
    plmr *image_pool;                  // pool of the rebuilt headers, or null
    rux_alph_words *words;             // word -> own id while not frozen, else null
    uint32_t nb_ids;                   // N: own ids 0 .. N-1 given out
    uint32_t nb_offsets;               // C: one past the highest own id whose text is stored
    dl_tab *offsets;                   // own id -> offset of its text in strings; 0: no text
    uint32_t nb_bytes;                 // B: bytes used in strings (byte 0 reserved)
    d_string *strings;                 // the texts, each ended by a NUL
    int32_t frozen;                    // 1 once frozen_words replaced words
    static_hash_string *frozen_words;  // word -> own id once frozen, else null
    d_string *types;                   // one word type byte per own id
    rux_alph *parent;                  // table whose ids come first, or null
};

static_assert(sizeof(rux_alph) == 112);
static_assert(offsetof(rux_alph, image_address) == 8 && offsetof(rux_alph, map_address) == 16);
static_assert(offsetof(rux_alph, map_length) == 24 && offsetof(rux_alph, image_pool) == 32);
static_assert(offsetof(rux_alph, words) == 40 && offsetof(rux_alph, nb_ids) == 48);
static_assert(offsetof(rux_alph, nb_offsets) == 52 && offsetof(rux_alph, offsets) == 56);
static_assert(offsetof(rux_alph, nb_bytes) == 64 && offsetof(rux_alph, strings) == 72);
static_assert(offsetof(rux_alph, frozen) == 80 && offsetof(rux_alph, frozen_words) == 88);
static_assert(offsetof(rux_alph, types) == 96 && offsetof(rux_alph, parent) == 104);

// Life cycle.
rux_alph *init_rux_alph();   // new empty table (use count 1); null when no memory
// Drops one use; at a count of 1 or below releases the parent and frees the table (a mapped
// one: its mapping and image pool only). Null passes through.
void rm_rux_alph(rux_alph *table, int32_t owner);
// Tables freed so far in the process: a table known by its address is still the same table
// while this count has not moved.
uint64_t get_nb_released_rux_alph();
// Once only: replaces the word hash by its frozen form. 1, or 0 when no memory (the table
// is then unchanged).
int freeze_rux_alph(rux_alph *table);
// New table with the same words under the same ids (word hash of N buckets). Null after
// "sladkf;jqwopeldjfl32d" (an id without text) or "wrong roundtrip" (code 0).
rux_alph *copy_rux_alph(const rux_alph *table);
// Adds the auxiliary table's own words to main in their order (words main knows keep their
// id). 1; 0 after "can't append to static alph" (code 0) for a frozen main table.
int append_aux_to_main_rux_alph(rux_alph *main, rux_alph *auxiliary);

// Lookups. word is lower-cased in place when normalise is set and no character normaliser
// is installed (see the case rule below). The id (parent ids first), or QV_NONE when the
// word is absent and not added. Adding to a frozen table ends the process with status 1
// after "can't modify serialized alph\n"; adding without storing after "lose round trip
// mapping\n"; under a request's error trap (pup_exception.h) either raises its text and
// gives QV_NONE instead. engine may be null (a scratch string is then made).
uint32_t get_id_rux_alph(rux_alph *table, char *word, int add, int normalise, int store, rux_engine *engine);
// The word of an id (borrowed, valid until the table changes), or null when it has none.
const char *get_string_rux_alph(const rux_alph *table, uint32_t id);
// 1 for a tag word (only A-Z and '_', ending with '_'), else 0.
int get_word_type_rux_alph(const char *word);
// 1 when every word with text of other is found in table without adding, else 0.
int inclusive_check_rux_alph(rux_alph *table, const rux_alph *other, rux_engine *engine);
// The id of the word of id with its first two bytes replaced by "st" ("xybt-" -> "stbt-"),
// looked up without adding; QV_NONE when absent or when id has no word.
uint32_t boolean_term_to_std_boolean_term(rux_alph *table, uint32_t id, rux_engine *engine);

// The case rule of index and query terms, in place: letters are lowered, except the value
// of a Boolean term (after "xybt-" or "stbt-" and its field name), up to the next white space.
void to_lower_case_d_string_rux(d_string *text);
void to_lower_case_rux(char *text);   // the same rule over a NUL-terminated text

// Files. P.alph layout (little-endian, no header):
//   int32 N | hash_string stream | int32 C | C x uint32 offsets | int32 B | B bytes | N type bytes
int write_rux_alph(const rux_alph *table, FILE *file);   // 1, or 0 on a write error
// New table (use count 1), or null after "Corrupt word table: <reason>" (code 0) for a
// damaged or truncated stream, or the hash reader's own error.
rux_alph *read_rux_alph(FILE *file);
// Reads path; null when it cannot be opened or read. Closed under the tokenizer-file mutex.
rux_alph *load_rux_alph(const char *path);
// 1; 0 after "can't write alph file\n" (code 0) when path cannot be created (nothing
// written) or after a write error.
int save_rux_alph(const rux_alph *table, const char *path);
uint64_t file_size_rux_alph(const rux_alph *table);   // bytes of the P.alph layout

// The table as an alphabet object (kind RUX_ALPH_KIND): the wrapper holds one use of a
// table of owner 0. Null when no memory. Its writeO writes 106, the kind tag, then P.alph.
alph_o *rux_alph_to_alph_o(rux_alph *table);
// The kind's reader (after 106 and the kind tag): the P.alph layout wrapped; the wrapper
// holds the table's only use. Null after read_rux_alph's errors or when no memory.
alph_o *read_alph_o_rux_alph(FILE *file);
