// Stacks for depth-first walks, parsers and automaton algorithms: seven types with one
// shape (a depth over a growable table of the base runtime) that differ only in what an
// element is. Once the table has grown, push and pop never allocate. lstack, pstack,
// strstack and pcstack also have per-thread pools over the generic object pool. A stack
// belongs to one thread; nothing here locks.
#pragma once

#include <cstdint>

#include "qvstd/object_pools.h"
#include "qvstd/qv_defs.h"

struct d_string;
struct d_strings;
struct d_tab;
struct dl_tab;
struct do_tab;
struct dp_tab;
struct dsz_tab;
struct plmr;

constexpr uint32_t STACK_GROWTH_STEP = 100;       // entries added when an integer, pointer or size stack fills
constexpr uint32_t STACK_POOL_SIZE = 100;         // capacity (pcstack: initial bytes) of a stack a pool makes
constexpr uint32_t SZSTACK_INITIAL_CAPACITY = 20;
constexpr uint32_t OSTACK_INITIAL_CAPACITY = 10;  // records
constexpr uint64_t SZSTACK_EMPTY = UINT64_MAX;    // what an empty szstack answers

// Element i (0 = bottom) is entry i of the table; entries at and above the depth are stale.
struct lstack {
    dl_tab *table;       // signed 32-bit values
    uint32_t depth;
};

struct pstack {
    dp_tab *table;       // pointers, not owned
    uint32_t depth;
};

struct szstack {
    dsz_tab *table;      // unsigned 64-bit sizes
    uint64_t depth;
};

struct strstack {
    uint32_t depth;
    d_strings *strings;  // copies of the pushed strings, slot i = element i
};

struct stack {
    d_tab *table;        // records of elt_size bytes
    uint32_t elt_size;
    uint32_t depth;
};

struct pcstack {
    uint32_t elt_size;
    d_string *buffer;    // the records back to back
    uint32_t depth;
    uint32_t bytes_used; // always depth × elt_size
};

struct ostack {
    do_tab *table;       // records of elt_size bytes
    uint32_t depth;
    uint32_t elt_size;
};

using lstack_engine = object_engine;
using pstack_engine = object_engine;
using strstack_engine = object_engine;
using pcstack_engine = object_engine;

// Reading an empty stack is not an error: pop, top and n-th from top give the type's
// empty value (QV_NONE, null or SZSTACK_EMPTY). n = 0 is the top. Constructors give null
// only when memory ran out. Push gives 1, or 0 when the table could not grow (the memory
// handler has been told; the stack is unchanged).

// lstack: 32-bit integers. Full tables grow to depth + STACK_GROWTH_STEP entries or more.
lstack *init_lstack(uint32_t capacity);
// Header and table from the region (init_lstack without one); the stack goes with the
// region and free_lstack leaves it alone.
lstack *init_lstack_with_plmr(uint32_t capacity, plmr *region);
int push_lstack(lstack *stack, int32_t value);
int32_t pop_lstack(lstack *stack);                       // the old top, or QV_NONE
int32_t top_lstack(const lstack *stack);                 // or QV_NONE
void set_top_lstack(lstack *stack, int32_t value);       // nothing when empty
int32_t n_from_top_lstack(const lstack *stack, uint32_t n);  // or QV_NONE when n >= depth
int eolstack(const lstack *stack);                       // 1 when empty, else 0
uint32_t depth_lstack(const lstack *stack);
void clear_lstack(lstack *stack);                        // depth 0; the table keeps its capacity
void free_lstack(lstack *stack);                         // null passes

// pstack: pointers the stack does not own. Growth as lstack.
pstack *init_pstack(uint32_t capacity);
pstack *init_pstack_with_plmr(uint32_t capacity, plmr *region);  // as init_lstack_with_plmr
int push_pstack(pstack *stack, void *pointer);
void *pop_pstack(pstack *stack);                         // the old top, or null
void *top_pstack(const pstack *stack);                   // or null
void set_top_pstack(pstack *stack, void *pointer);       // nothing when empty
void *n_from_top_pstack(const pstack *stack, uint32_t n);  // or null when n >= depth
int eopstack(const pstack *stack);
uint32_t depth_pstack(const pstack *stack);
void clear_pstack(pstack *stack);
void free_pstack(pstack *stack);

// szstack: 64-bit sizes with a 64-bit depth; starts with room for 20; growth as lstack.
szstack *init_szstack();
int push_szstack(szstack *stack, uint64_t value);
uint64_t pop_szstack(szstack *stack);                    // the old top, or SZSTACK_EMPTY
uint64_t top_szstack(const szstack *stack);              // or SZSTACK_EMPTY
void set_top_szstack(szstack *stack, uint64_t value);    // nothing when empty
uint64_t n_from_top_szstack(const szstack *stack, uint64_t n);  // or SZSTACK_EMPTY when n >= depth
int eoszstack(const szstack *stack);
uint64_t depth_szstack(const szstack *stack);
void clear_szstack(szstack *stack);
void free_szstack(szstack *stack);

// strstack: copies of strings. The strings given back are borrowed from the stack's
// vector: valid until the next push or clear (a push may move every string).
strstack *init_strstack(uint32_t capacity);
int push_strstack(strstack *stack, const char *text);    // the text may be one of the stack's own
char *pop_strstack(strstack *stack);                     // the old top, or null
char *top_strstack(const strstack *stack);               // or null
char *n_from_top_strstack(const strstack *stack, uint32_t n);  // or null when n >= depth
int eo_strstack(const strstack *stack);
uint32_t depth_strstack(const strstack *stack);
void clear_strstack(strstack *stack);                    // depth 0 and the vector emptied
void free_strstack(strstack *stack);

// stack: records of a fixed size, copied in on push; the table doubles when full. The
// records given back are borrowed from the table: valid until the next push.
stack *init_stack(uint32_t elt_size, uint32_t capacity);
stack *init_stack_with_plmr(uint32_t elt_size, uint32_t capacity, plmr *region);  // as init_lstack_with_plmr
int push_stack(stack *s, const void *record);        // copies elt_size bytes
void *pop_stack(stack *s);                           // the old top, or null
void *top_stack(const stack *s);                     // or null
void *n_from_top_stack(const stack *s, uint32_t n);  // or null when n >= depth
int eostack(const stack *s);
uint32_t depth_stack(const stack *s);
void clear_stack(stack *s);
void free_stack(stack *s);

// pcstack: records of a fixed size in one byte buffer, copied in on push and out into the
// caller's record (which must hold elt_size bytes); the buffer doubles when full.
pcstack *init_pcstack(uint32_t initial_bytes, uint32_t elt_size);
pcstack *init_pcstack_with_plmr(uint32_t initial_bytes, uint32_t elt_size, plmr *region);  // as init_lstack_with_plmr
int push_pcstack(pcstack *stack, const void *record);    // 0 also when the bytes would pass 4 GiB
void *pop_pcstack(void *out, pcstack *stack);            // out holding the old top, or null when empty
void *top_pcstack(void *out, const pcstack *stack);      // out, or null when empty
void set_top_pcstack(pcstack *stack, const void *record);  // nothing when empty
void *n_from_top_pcstack(void *out, const pcstack *stack, uint32_t n);  // out, or null when n >= depth
int eopcstack(const pcstack *stack);
uint32_t depth_pcstack(const pcstack *stack);
void clear_pcstack(pcstack *stack);
void free_pcstack(pcstack *stack);

// ostack: records of a fixed size, copied in and out, the size checked on every call;
// starts with room for 10 records. A size other than the stack's is a caller's fault and
// ends the program with "elt size mismatch".
ostack *init_ostack(uint32_t elt_size);
int push_ostack(ostack *stack, const void *record, uint32_t size);
// Copies the top into out and removes it; the new depth, or QV_NONE when empty.
uint32_t pop_ostack(void *out, uint32_t size, ostack *stack);
void free_ostack(ostack *stack);

// Pools: hand out the first free stack as it was given back (not cleared), else a new one
// of capacity STACK_POOL_SIZE (null when none could be made); give back (a stack the pool
// did not hand out is ignored); remove (count first: at a count below 2 frees every stack
// the pool made whatever the owner, else lowers the count when owner matches).
lstack_engine *init_lstack_engine();                     // empty; null when memory ran out
lstack *get_lstack_lstack_engine(lstack_engine *engine);
void release_lstack_lstack_engine(lstack_engine *engine, lstack *stack);
void rm_lstack_engine(lstack_engine *engine, int32_t owner);

pstack_engine *init_pstack_engine();
pstack *get_pstack_pstack_engine(pstack_engine *engine);
void release_pstack_pstack_engine(pstack_engine *engine, pstack *stack);
void rm_pstack_engine(pstack_engine *engine, int32_t owner);

strstack_engine *init_strstack_engine();
strstack *get_strstack_strstack_engine(strstack_engine *engine);
void release_strstack_strstack_engine(strstack_engine *engine, strstack *stack);
void rm_strstack_engine(strstack_engine *engine, int32_t owner);

// The pcstack pool hands out only a free stack of the element size asked for, else makes
// one with STACK_POOL_SIZE initial bytes.
pcstack_engine *init_pcstack_engine();
pcstack *get_pcstack_pcstack_engine(pcstack_engine *engine, uint32_t elt_size);
void release_pcstack_pcstack_engine(pcstack_engine *engine, pcstack *stack);
void rm_pcstack_engine(pcstack_engine *engine, int32_t owner);
