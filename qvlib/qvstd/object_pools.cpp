// Object pools: one generic pool behind every kind (the typed kinds here and the pools of
// other modules), and the function-engine registry.
#include "qvstd/object_pools.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

object_engine *init_object_engine()
{
    object_engine *engine = static_cast<object_engine *>(qv_alloc0(sizeof(object_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->objects = init_dp_tab(OBJECT_ENGINE_SLOTS);
    engine->in_use = init_d_string(OBJECT_ENGINE_SLOTS);
    if (engine->objects == nullptr || engine->in_use == nullptr) {
        free_dp_tab(engine->objects);
        if (engine->in_use != nullptr)
            free_d_string(engine->in_use);
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

// Records a new object at the end of the pool, handed out; frees it and gives null when
// the pool cannot record it.
static void *record_new_object(object_engine *engine, void *object, object_engine_free free_object)
{
    if (object == nullptr)
        return nullptr;
    uint32_t index = engine->object_count;
    dp_tab *objects = engine->objects;
    if (index < objects->size) {
        objects->items[index] = object;   // the common case, without a call
    } else if (call_set_at_dp_tab(objects, index, object) == nullptr) {
        free_object(object);
        return nullptr;
    }
    if (set_at_d_string(engine->in_use, index, 1) == nullptr) {
        engine->objects->items[index] = nullptr;
        free_object(object);
        return nullptr;
    }
    engine->object_count++;
    return object;
}

void *get_object_object_engine(object_engine *engine, object_engine_make make, object_engine_free free_object)
{
    char *flags = get_buff_d_string(engine->in_use);
    for (uint32_t i = 0; i < engine->object_count; i++)
        if (flags[i] == 0) {
            flags[i] = 1;
            return get_at_dp_tab(engine->objects, i);
        }
    return record_new_object(engine, make(), free_object);
}

void *get_matching_object_object_engine(object_engine *engine, object_engine_match match, const void *key,
                                        object_engine_make_for make, object_engine_free free_object)
{
    char *flags = get_buff_d_string(engine->in_use);
    for (uint32_t i = 0; i < engine->object_count; i++) {
        void *object = get_at_dp_tab(engine->objects, i);
        if (flags[i] == 0 && match(object, key)) {
            flags[i] = 1;
            return object;
        }
    }
    return record_new_object(engine, make(key), free_object);
}

void release_object_object_engine(object_engine *engine, const void *object)
{
    char *flags = get_buff_d_string(engine->in_use);
    for (uint32_t i = 0; i < engine->object_count; i++)
        if (flags[i] == 1 && get_at_dp_tab(engine->objects, i) == object) {
            flags[i] = 0;
            return;
        }
}

void rm_object_engine(object_engine *engine, int32_t owner, object_engine_free free_object)
{
    if (engine == nullptr)
        return;
    if (engine->count >= 2) {
        if (engine->owner == owner)
            engine->count--;
        return;
    }
    for (uint32_t i = 0; i < engine->object_count; i++)
        free_object(get_at_dp_tab(engine->objects, i));
    free_dp_tab(engine->objects);
    free_d_string(engine->in_use);
    qv_free(engine);
}

namespace {

// The typed kinds here are made at the pool's made size.
template <typename T, T *(*Make)(uint32_t)>
T *make_at_made_size()
{
    return Make(OBJECT_ENGINE_MADE_SIZE);
}

using dl_pool = object_pool_of<dl_tab, make_at_made_size<dl_tab, init_dl_tab>, free_dl_tab>;
using dp_pool = object_pool_of<dp_tab, make_at_made_size<dp_tab, init_dp_tab>, free_dp_tab>;
using df_pool = object_pool_of<df_tab, make_at_made_size<df_tab, init_df_tab>, free_df_tab>;
using plmr_pool = object_pool_of<plmr, make_at_made_size<plmr, init_plmr>, free_plmr>;

}  // namespace

dl_engine *init_dl_engine() { return init_object_engine(); }
dl_tab *get_dl_dl_engine(dl_engine *engine) { return dl_pool::get(engine); }
void release_dl_dl_engine(dl_engine *engine, dl_tab *table) { dl_pool::release(engine, table); }
void rm_dl_engine(dl_engine *engine, int32_t owner) { dl_pool::rm(engine, owner); }

dp_engine *init_dp_engine() { return init_object_engine(); }
dp_tab *get_dp_dp_engine(dp_engine *engine) { return dp_pool::get(engine); }
void release_dp_dp_engine(dp_engine *engine, dp_tab *table) { dp_pool::release(engine, table); }
void rm_dp_engine(dp_engine *engine, int32_t owner) { dp_pool::rm(engine, owner); }

df_engine *init_df_engine() { return init_object_engine(); }
df_tab *get_df_df_engine(df_engine *engine) { return df_pool::get(engine); }
void release_df_df_engine(df_engine *engine, df_tab *table) { df_pool::release(engine, table); }
void rm_df_engine(df_engine *engine, int32_t owner) { df_pool::rm(engine, owner); }

plmr_engine *init_plmr_engine() { return init_object_engine(); }
plmr *get_plmr_plmr_engine(plmr_engine *engine) { return plmr_pool::get(engine); }
void release_plmr_plmr_engine(plmr_engine *engine, plmr *region) { plmr_pool::release(engine, region); }
void rm_plmr_engine(plmr_engine *engine, int32_t owner) { plmr_pool::rm(engine, owner); }

// Function-engine registry

constexpr uint32_t F_ENGINE_KEYS_SIZE = 100;
constexpr uint32_t F_ENGINE_ENGINES_SIZE = 10000;
constexpr uint32_t F_ENGINE_FREES_SIZE = 1000;

static void free_f_engine_tables(f_engine *registry)
{
    free_dl_tab(registry->keys);
    free_dp_tab(registry->engines);
    free_dp_tab(registry->free_functions);
    qv_free(registry);
}

f_engine *init_f_engine()
{
    f_engine *registry = static_cast<f_engine *>(qv_alloc0(sizeof(f_engine)));
    if (registry == nullptr)
        return nullptr;
    registry->keys = init_dl_tab(F_ENGINE_KEYS_SIZE);
    registry->engines = init_dp_tab(F_ENGINE_ENGINES_SIZE);
    registry->free_functions = init_dp_tab(F_ENGINE_FREES_SIZE);
    if (registry->keys == nullptr || registry->engines == nullptr || registry->free_functions == nullptr) {
        free_f_engine_tables(registry);
        return nullptr;
    }
    return registry;
}

void *get_function_engine_f_engine(const f_engine *registry, uint32_t key)
{
    return get_at_dp_tab(registry->engines, key);
}

int set_lengine_f_engine(f_engine *registry, uint32_t key, void *engine, f_engine_free free_function)
{
    // A null engine would look unregistered: a second registration under the key would then
    // free the later engine twice.
    if (QV_FAILED(engine != nullptr))
        return 0;
    if (get_at_dp_tab(registry->engines, key) != nullptr)
        return 0;
    uint32_t slot = registry->registrations;
    if (call_set_at_dp_tab(registry->engines, key, engine) == nullptr)
        return 0;
    // A fresh slot already reads null, so a null free function needs no store.
    void *release = reinterpret_cast<void *>(free_function);
    if (set_at_dl_tab(registry->keys, slot, static_cast<int32_t>(key)) == nullptr ||
        (release != nullptr && call_set_at_dp_tab(registry->free_functions, slot, release) == nullptr)) {
        call_set_at_dp_tab(registry->engines, key, nullptr);   // below the size now: cannot fail
        return 0;
    }
    registry->registrations++;
    return 1;
}

void rm_f_engine(f_engine *registry, int32_t owner)
{
    if (registry == nullptr || registry->owner != owner)
        return;
    if (registry->count >= 2) {
        registry->count--;
        return;
    }
    for (uint32_t i = 0; i < registry->registrations; i++) {
        f_engine_free release = reinterpret_cast<f_engine_free>(get_at_dp_tab(registry->free_functions, i));
        uint32_t key = static_cast<uint32_t>(get_at_dl_tab(registry->keys, i));
        if (release != nullptr)
            release(get_at_dp_tab(registry->engines, key));
    }
    free_f_engine_tables(registry);
}
