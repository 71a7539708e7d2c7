// fso_engine: a thread's scratch pool of editable automata and transition iterators, so
// that inner loops (path enumeration, matching, transduction) take and give back instead
// of creating and freeing per call. Entries are removed only by dropping foreign iterators;
// otherwise a freed entry is handed out again; lookups are linear, for pools of a few entries.
// A pool belongs to one thread and is never locked.
#pragma once

#include <cstdint>

struct alph_o;
struct d_string;
struct dp_tab;
struct fso;

constexpr uint32_t FSO_ENGINE_ROOM = 20;   // initial room of the tables and flag strings

struct fso_engine {
    uint32_t count;          // holders
    int32_t owner;           // owner tag
    uint32_t nb_fso;         // pooled automata
    dp_tab *fsos;            // the pooled automata; the pool holds one use of each
    d_string *fso_used;      // one byte per automaton: 1 = handed out
    uint32_t nb_trans;       // pooled iterators
    d_string *trans_used;    // one byte per iterator: 1 = handed out
    dp_tab *trans;           // the pooled iterators
    dp_tab *trans_owner;     // for each iterator, the fso it was made for, or a pool's own zeroed block
};

fso_engine *init_fso_engine();   // null without memory
// An editable automaton of n bands over the alphabets (shared): the first free pooled one
// that fits (fso_fits_fso_engine), else a new one from init_fso_from_model (n, alphabets, 1)
// appended. Null when none can be made (the error is raised).
fso *get_fso_fso_engine(fso_engine *e, uint32_t n, alph_o *const *alphabets);
// Empties f and marks it free. An automaton the pool has not handed out is left as it is.
void release_fso_fso_engine(fso_engine *e, fso *f);
// An iterator over f. For a kind whose fresh iterator is zero bytes
// (fresh_iterator_is_zero_fso): a free zeroed block of the pool's own, zeroed again when
// given back, so it serves any automaton and never refers to a freed one. Otherwise a free
// one made for f, else a new one from f's getTransX: the automata the pool holds those for
// must outlive the pool, which frees them through f, or have their iterators dropped first.
void *get_transX_fso_engine(fso_engine *e, fso *f);
void release_transX_fso_engine(fso_engine *e, void *t);   // others' iterators change nothing
// Frees every free iterator made for an automaton the pool does not hold itself, while those
// automata still live: a caller that borrowed iterators of objects it may free (loaded data,
// per-call automata) calls it before giving them up, so that no stale address is followed,
// nor a new automaton at that address served an old automaton's iterator.
void drop_foreign_transX_fso_engine(fso_engine *e);
// Below 2 holders: the iterators, the automata (their rmO, owner 0), the tables and e are
// freed; otherwise one holder less when owner is e's owner tag, nothing when it is not.
void rm_fso_engine(fso_engine *e, int32_t owner);
// Whether a pooled automaton serves a request: n bands whose alphabets are, band by band,
// the given ones or both of the INT kind.
int fso_fits_fso_engine(fso *f, uint32_t n, alph_o *const *alphabets);
