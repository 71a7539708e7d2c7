// bup_rtn: the recursive network a word grammar leaves on a sentence: a main lattice (the
// input plus one path over every recognised unit) and one sub-automaton per unit holding
// the part of the input it covers; its stream form, display and flattening; and the
// per-thread pool of networks. Applying a grammar to fill one lives in bup_rtn_apply.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_string;
struct dp_tab;
struct fso;

constexpr int32_t BUP_RTN_TYPE = 384742;            // type word of the stream form
constexpr int32_t BUP_RTN_VERSION = 1;              // the only layout
constexpr uint32_t BUP_RTN_SUBS_STEP = 100;         // slots subs grows by
constexpr uint32_t BUP_RTN_SPARES_ROOM = 100;       // first room of the spare table
constexpr uint32_t BUP_RTN_ENGINE_ROOM = 20;        // first room of the engine's tables

// A network, fields in order. Every automaton it points to holds one use for it.
struct bup_rtn {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    fso *main;            // the main lattice, or null
    uint32_t nb_subs;     // sub-automata in use
    fso **subs;           // capacity slots; 0 .. nb_subs - 1 in use, the others null
    uint32_t capacity;    // slots of subs
    dp_tab *spares;       // cleared sub-automata kept for reuse, 0 .. nb_spares - 1
    uint32_t nb_spares;   // spares kept
};

// Per-thread pool of networks.
struct bup_rtn_engine {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    uint32_t n;           // networks made
    dp_tab *networks;     // bup_rtn *, room BUP_RTN_ENGINE_ROOM at first
    d_string *busy;       // one byte per network, 1 while handed out
};

// ---------------------------------------------------------------- life cycle
// No main lattice, no sub-automaton, no slot, a spare table of room 100; null without memory.
bup_rtn *init_bup_rtn();
// The same over main (one more use of it); null without memory.
bup_rtn *init_bup_rtn_from_fso(fso *main);
// With 2 uses or more the count drops when owner matches; otherwise, whatever owner, the
// main lattice, every sub-automaton and every spare are released (owner 0) and the record
// freed. Null passes.
void rm_bup_rtn(bup_rtn *r, int32_t owner);
// The main lattice emptied (its clear slot); every sub-automaton cleared and kept as a
// spare, its slot emptied; nb_subs 0.
void clear_bup_rtn(bup_rtn *r);
// A copy of f appended as a new sub-automaton, made into the last spare when there is one
// (it leaves the spares), else into a new automaton of f's model. A full subs grows by 100
// slots keeping its entries. The new index, or QV_NONE without memory (nothing appended).
uint32_t add_sub_fso_rfso(bup_rtn *r, fso *f);
int assert_struct_bup_rtn(const bup_rtn *r);   // 1

// ---------------------------------------------------------------- flattening
// Every "#c" transition of the main lattice that opens a sub-automaton letter ("ID" and a
// decimal number) and runs through first transitions to a "c#" is replaced by that
// sub-automaton inserted between the same two states; then every sub-automaton becomes a
// spare and nb_subs 0. Nothing changes in a lattice whose alphabet knows neither mark.
void de_recusivizes_bup_rtn(bup_rtn *r);

// ---------------------------------------------------------------- streams
// Stream form (little-endian int32):
//   384742 type, 1 version,
//   main through its write slot (its type tag, then its body),
//   nb_subs, capacity,
//   nb_subs sub-automata through their write slots
// 1, or 0 on a write error or for a network without main lattice.
int write_bup_rtn(FILE *file, const bup_rtn *r);
// A new network; the type word is read and not checked. Null after "Unknown version."
// (code 0), "Truncated bup_rtn stream\n", more sub-automata than the stream can hold
// ("Truncated bup_rtn stream: ..."), a capacity more than 2^20 slots beyond them ("Corrupt
// bup_rtn stream: %u slots for %u sub fsos\n") or an automaton reader's error; nothing is
// left behind.
bup_rtn *read_bup_rtn(FILE *file);
// "BUP_RTN:\n", "MAIN FSOBJECT:\n" and the main lattice, "%d sub fsos:\n", then per
// sub-automaton "SUB FSO %d:\n" and the automaton (the automaton printer).
void display_bup_rtn(FILE *file, const bup_rtn *r);

// ---------------------------------------------------------------- pool
bup_rtn_engine *init_bup_rtn_engine();   // no network; null without memory
// The first free network whose main lattice has n bands, marked busy; else a new one over
// a new empty automaton of n bands sharing alphabets (one alphabet per band), appended and
// marked busy. The network is the engine's; null without memory or when no automaton of
// that shape can be made.
bup_rtn *get_rfso_bup_rtn_engine(bup_rtn_engine *e, uint32_t n, alph_o *const *alphabets);
// Frees the first busy slot holding r; a network not handed out changes nothing.
void release_rfso_bup_rtn_engine(bup_rtn_engine *e, bup_rtn *r);
// Below 2 uses every network is released (owner 0) and the engine freed; otherwise the
// count drops when owner matches. Null passes.
void rm_bup_rtn_engine(bup_rtn_engine *e, int32_t owner);
