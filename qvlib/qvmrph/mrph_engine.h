// mrph_engine: the per-thread scratch pools of the morphology library. Lookups, compound
// analysis, stop-word tests, word-dictionary matching and their callers (taggers, fact
// engine, query normaliser) borrow strings, tables, automata, sentence records, label sets
// and extendable alphabet copies here and give them back, so a steady stream of calls
// allocates nothing after the first few. One thread per engine, never locked; loaded
// dictionaries and alphabets stay shared and read-only because every mutable temporary
// comes from here.
#pragma once

#include <cstdint>

#include "qvstd/object_pools.h"
#include "qvstd/string_pools.h"
#include "zade/lset.h"

struct alph_o;
struct at_lt44;
struct at_lt44_engine;
struct d_string;
struct dl_tab;
struct dp_tab;
struct dt_engine;
struct fso;
struct fso_engine;
struct sent_info;
struct sent_info_engine;
struct tokenizer_o;

constexpr uint32_t MRPH_ENGINE_FIRST_COPIES = 100;   // first room of the alphabet-copy tables

struct mrph_engine {
    uint32_t count;                    // use count, 0 at creation
    int32_t owner;                     // owner tag, 0 at creation
    ds_engine *ds_pool;                // strings, emptied when handed out
    dl_engine *dl_pool;                // integer tables, as left
    fso_engine *fso_pool;              // editable automata keyed by band alphabets, emptied on release
    at_lt44_engine *at_lt44_pool;      // table automata keyed by alphabet, as left
    sent_info_engine *sent_info_pool;  // sentence records keyed by tokenizer, emptied
    dp_engine *dp_pool;                // pointer tables, as left
    lset_engine *lset_pool;            // label sets, emptied
    uint32_t nb_copies;                // alphabet copies ever made
    d_string *copy_in_use;             // byte i is 1 while copy i is handed out
    dp_tab *copy_sources;              // entry i: the source of copy i (not owned)
    dp_tab *copies;                    // entry i: copy i, an extendable alphabet owned here
    dt_engine *general_pool;           // the container library's general scratch pool
    void *heap;                        // the compound search's state heap, null until first use
    void (*free_heap)(void *heap);     // how that search frees it; set with heap
    void *search_scratch;              // the compound search's lattice and path, null until first use
    void (*free_search_scratch)(void *scratch);   // how that search frees them; set with them
};

// ---------------------------------------------------------------- life cycle
mrph_engine *init_mrph_engine();   // every pool empty; null when memory ran out (error raised)
// Nothing unless owner equals the engine's owner. Above a use count of 1 the count drops;
// otherwise every pool goes with everything it ever made, handed out or not, each alphabet
// copy is released with owner, then the engine. Null passes.
void rm_mrph_engine(mrph_engine *e, int32_t owner);

// ---------------------------------------------------------------- borrowing
// get_ hands out the first free object of its pool that fits, else a new one; it stays
// handed out until its release, and is owned by the engine throughout (a caller never frees
// it). Null when none could be made (the memory error raised). release_ marks it free
// without freeing it; an object the pool did not hand out changes nothing.
d_string *get_ds_mrph_engine(mrph_engine *e);   // emptied; a new one has capacity 100
void release_ds_mrph_engine(mrph_engine *e, d_string *s);
dl_tab *get_dl_mrph_engine(mrph_engine *e);     // as the last borrower left it; new: size 100
void release_dl_mrph_engine(mrph_engine *e, dl_tab *table);
dp_tab *get_dp_mrph_engine(mrph_engine *e);     // as left; new: size 100
void release_dp_mrph_engine(mrph_engine *e, dp_tab *table);
// A one-band table automaton over this very alphabet, as left (the caller empties it).
at_lt44 *get_at_lt44_mrph_engine(mrph_engine *e, alph_o *alphabet);
void release_at_lt44_mrph_engine(mrph_engine *e, at_lt44 *a);
// A sentence record made for tk, emptied; tk must outlive the engine, which frees the
// record's tokens through it.
sent_info *get_sent_info_mrph_engine(mrph_engine *e, tokenizer_o *tk);
void release_sent_info_mrph_engine(mrph_engine *e, sent_info *si);
// An editable automaton of n bands over these alphabets (the same objects band by band, or
// both of the integer kind), shared; the release empties it.
fso *get_fso_mrph_engine(mrph_engine *e, uint32_t n, alph_o *const *alphabets);
void release_fso_mrph_engine(mrph_engine *e, fso *f);
lset *get_lset_mrph_engine(mrph_engine *e);     // emptied
void release_lset_mrph_engine(mrph_engine *e, lset *set);
// An extendable copy of source into which a matcher may add strings without touching the
// shared source: a free copy made of this very source, reset to the source's strings, else
// a new one.
alph_o *get_alph_cp_mrph_engine(mrph_engine *e, alph_o *source);
void release_alph_cp_mrph_engine(mrph_engine *e, alph_o *copy);

void qvmrph_dll_entry();   // the library's entry point; does nothing
