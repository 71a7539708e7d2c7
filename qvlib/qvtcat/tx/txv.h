// txv: phrase document vectors. A text is summarised by the ids (letters of a caller's
// alphabet) of the phrases two phrase matchers find in it: at most 5 from the first
// matcher, the rest of 25 in all from the second. Vectors turn into a compact byte string
// and back, and merge into a union with summed weights. The txv record is read-only once
// its matchers are set and may be shared; scratch lives in a per-thread txv_engine.
#pragma once

#include <cstdint>

struct alph_o;
struct clmatcher;
struct d_string;
struct df_tab;
struct dl_tab;
struct long_info_heap;

constexpr int32_t TXV_MAIN_MAX = 5;           // ids taken from the first matcher
constexpr int32_t TXV_TOTAL_MAX = 25;         // ids of both lists together
constexpr uint32_t TXV_VECTOR_ROOM = 100;     // per table of a new vector
constexpr uint32_t TXV_ENGINE_ROOM = 1000;    // per table of the engine's scratch

struct txv {
    clmatcher *first;    // main phrases; null after init_txv, set by the caller (one use)
    clmatcher *second;   // extra phrases; likewise
};

struct txv_vector {
    int32_t nb_main;         // ids in main_ids
    dl_tab *main_ids;
    df_tab *main_weights;    // one per main id
    int32_t nb_extra;        // ids in extra_ids
    dl_tab *extra_ids;
    df_tab *extra_weights;   // one per extra id
};

struct txv_engine {
    txv_vector *vector;       // the vector get_doc_strvector_txv fills
    long_info_heap *heap;     // (id, match index), greatest id on top
    dl_tab *word_bounds;      // per match: first and last token
    dl_tab *char_bounds;      // per match: first and last byte
    d_string *phrase;         // the matched bytes, lowered
    d_string *infos;          // the matcher's information texts
};

// ---------------------------------------------------------------- life cycle
// New records are null only when memory ran out.
txv *init_txv();                        // no matchers
void rm_txv(txv *t);                    // releases both matchers (owner 0) and the record; null passes
txv_engine *init_txv_engine();
void rm_txv_engine(txv_engine *e);      // with its vector; null passes
txv_vector *init_txv_vector();          // empty, room for 100 ids per list
void rm_txv_vector(txv_vector *v);      // null passes

// ---------------------------------------------------------------- filling
// Fills v from text: the phrases the first matcher finds (longest per start), ASCII capitals
// lowered, looked up in alphabet without adding; the known ones go to main_ids, greatest id
// first, at most 5; then the second matcher's to extra_ids while both lists hold fewer than
// 25. Every id found weighs 1. A missing matcher or text gives an empty list. 1, or 0 when
// v or e is null or memory ran out (v then holds what was filled so far). The tables of v
// and e keep their room, so a warm call allocates nothing of its own.
int get_doc_vector_txv(txv_vector *v, void *ignored, const char *text, alph_o *alphabet, const txv *t,
                       txv_engine *e);
// Fills e's vector as above and, when that succeeded, writes its byte string into out and
// its length into *length. The result of the fill (0 also when out could not grow).
int get_doc_strvector_txv(d_string *out, uint32_t *length, const char *text, alph_o *alphabet, const txv *t,
                          txv_engine *e);

// ---------------------------------------------------------------- byte string
// Layout (little-endian int32, weights not stored):
//   nb_main, nb_main ids, nb_extra, nb_extra ids      8 + 4 × (nb_main + nb_extra) bytes
// The bytes into out (which then holds exactly them) and their number into *length; 1, or 0
// when out could not grow or a count is negative (out and *length untouched).
int to_str_txv_vector(d_string *out, uint32_t *length, const txv_vector *v);
// A new vector from the length bytes at bytes, each id weighing 1; null after "Corrupt
// document vector: %s" (the reason named) when the bytes are fewer than the counts claim or
// more, or a count is negative; nothing is read past length.
txv_vector *from_str_txv_vector(const void *bytes, uint32_t length);

// ---------------------------------------------------------------- merging
// Merges v into target, the main lists and then the extra lists, each a union by id: equal
// ids (from either side) give one entry weighing their sum. Either side may come in any
// order (filling gives descending ids); the target's lists come out ascending. v is not
// changed. 1, or 0 when memory ran out (target then unchanged).
int add_txv_vector(txv_vector *target, const txv_vector *v);
// add_txv_vector of each of the count vectors in order (null entries skipped); 1, or 0 at
// the first that failed.
int union_txv_vector(txv_vector *target, const txv_vector *const *vectors, uint32_t count);
