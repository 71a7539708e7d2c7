// Per-thread pools of reusable scratch objects (integer, pointer and float tables, pooled
// regions) and f_engine, the per-thread registry of function engines. A pool hands out a
// free object without clearing it and takes it back without freeing it; everything it made
// goes when the pool is removed. Nothing here locks: a pool belongs to one thread.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct dp_tab;
struct df_tab;
struct plmr;

// The one record of every pool kind.
struct object_engine {
    uint32_t count;          // reference count, 0 at creation
    int32_t owner;           // owner tag, 0 at creation
    uint32_t object_count;   // objects made
    dp_tab *objects;         // the objects, in order of creation
    d_string *in_use;        // one byte per object: 1 handed out, 0 free
};

using dl_engine = object_engine;
using dp_engine = object_engine;
using df_engine = object_engine;
using plmr_engine = object_engine;

constexpr uint32_t OBJECT_ENGINE_SLOTS = 20;      // first size of the object table and flags
constexpr uint32_t OBJECT_ENGINE_MADE_SIZE = 100; // size (or block size) of each object made

// The generic pool behind every kind, here and in other modules: make builds a new object
// (null when it could not), free_object frees one. A kind names its four operations as thin
// wrappers over these.
using object_engine_make = void *(*)();
using object_engine_free = void (*)(void *object);
object_engine *init_object_engine();   // empty; null when a memory handler returned
void *get_object_object_engine(object_engine *engine, object_engine_make make, object_engine_free free_object);
// The same for pools whose objects differ (an element size, a width): the first free object
// that match accepts for key, else make(key).
using object_engine_match = bool (*)(const void *object, const void *key);
using object_engine_make_for = void *(*)(const void *key);
void *get_matching_object_object_engine(object_engine *engine, object_engine_match match, const void *key,
                                        object_engine_make_for make, object_engine_free free_object);
void release_object_object_engine(object_engine *engine, const void *object);
void rm_object_engine(object_engine *engine, int32_t owner, object_engine_free free_object);

// The typed face of the generic pool for one kind T, which its module's four operations
// forward to: Make builds a new object (null when it could not), Free frees one.
template <typename T, T *(*Make)(), void (*Free)(T *)>
struct object_pool_of {
    static void *make() { return Make(); }
    static void free_object(void *object) { Free(static_cast<T *>(object)); }
    static T *get(object_engine *engine)   // borrowed; null when no object could be made
    {
        return static_cast<T *>(get_object_object_engine(engine, make, free_object));
    }
    static void release(object_engine *engine, T *object) { release_object_object_engine(engine, object); }
    static void rm(object_engine *engine, int32_t owner) { rm_object_engine(engine, owner, free_object); }
};

// Each kind: create (an empty pool; null when a memory handler returned); hand out (the
// first free object, else a new one; null when none could be made); give back (an object
// this pool did not hand out is ignored); remove (count first: at a count below 2 frees
// every object the pool made whatever the owner, else lowers the count when owner matches).
dl_engine *init_dl_engine();
dl_tab *get_dl_dl_engine(dl_engine *engine);
void release_dl_dl_engine(dl_engine *engine, dl_tab *table);
void rm_dl_engine(dl_engine *engine, int32_t owner);

dp_engine *init_dp_engine();
dp_tab *get_dp_dp_engine(dp_engine *engine);
void release_dp_dp_engine(dp_engine *engine, dp_tab *table);
void rm_dp_engine(dp_engine *engine, int32_t owner);

df_engine *init_df_engine();
df_tab *get_df_df_engine(df_engine *engine);
void release_df_df_engine(df_engine *engine, df_tab *table);
void rm_df_engine(df_engine *engine, int32_t owner);

plmr_engine *init_plmr_engine();
plmr *get_plmr_plmr_engine(plmr_engine *engine);        // a region of block size 100
void release_plmr_plmr_engine(plmr_engine *engine, plmr *region);
void rm_plmr_engine(plmr_engine *engine, int32_t owner);

// Function-engine registry: per-thread scratch engines under fixed numeric keys.
using f_engine_free = void (*)(void *engine);

struct f_engine {
    uint32_t count;          // reference count, 0 at creation
    int32_t owner;           // owner tag, 0 at creation
    uint32_t registrations;
    dl_tab *keys;            // registered keys, in registration order
    dp_tab *engines;         // indexed by key
    dp_tab *free_functions;  // in registration order
};

f_engine *init_f_engine();                                        // empty; null when a memory handler returned
void *get_function_engine_f_engine(const f_engine *registry, uint32_t key);  // borrowed, or null
// Registers engine under key unless one is there already; 1 when registered, 0 otherwise
// (taken key, null engine, no memory). free_function may be null.
int set_lengine_f_engine(f_engine *registry, uint32_t key, void *engine, f_engine_free free_function);
// Owner first: nothing unless owner matches; at a count below 2 calls each registration's
// free function in registration order and frees the registry, else lowers the count.
void rm_f_engine(f_engine *registry, int32_t owner);
