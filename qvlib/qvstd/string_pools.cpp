// The string and string-vector pools: thin wrappers over the generic pool that empty an
// object as it is handed out.
#include "qvstd/string_pools.h"

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_strings.h"

namespace {

constexpr uint32_t kMadeSize = OBJECT_ENGINE_MADE_SIZE;

void *make_string() { return init_d_string(kMadeSize); }
void free_string(void *object) { free_d_string(static_cast<d_string *>(object)); }

void *make_vector() { return init_d_strings(kMadeSize); }
// Pooled vectors keep the tag 0 they were made with, whatever tag removes the pool.
void free_vector(void *object) { rm_d_strings(static_cast<d_strings *>(object), 0); }

}  // namespace

ds_engine *init_ds_engine()
{
    return init_object_engine();
}

d_string *get_ds_ds_engine(ds_engine *engine)
{
    d_string *s = static_cast<d_string *>(get_object_object_engine(engine, make_string, free_string));
    if (s != nullptr)
        clear_d_string(s);   // a new string is empty already; a reused one is emptied here
    return s;
}

void release_ds_ds_engine(ds_engine *engine, d_string *s)
{
    release_object_object_engine(engine, s);
}

int trim_ds_engine(ds_engine *engine, uint64_t most)
{
    if (engine == nullptr)
        return 0;
    int given = 0;
    for (uint32_t i = 0; i < engine->object_count; i++)
        if (get_at_d_string(engine->in_use, i) == 0)
            given |= shrink_d_string(static_cast<d_string *>(get_at_dp_tab(engine->objects, i)), most, kMadeSize);
    return given;
}

void rm_ds_engine(ds_engine *engine, int32_t owner)
{
    rm_object_engine(engine, owner, free_string);
}

dds_engine *init_dds_engine()
{
    return init_object_engine();
}

d_strings *get_dds_dds_engine(dds_engine *engine)
{
    d_strings *v = static_cast<d_strings *>(get_object_object_engine(engine, make_vector, free_vector));
    if (v != nullptr)
        clear_d_strings(v);
    return v;
}

void release_dds_dds_engine(dds_engine *engine, d_strings *v)
{
    release_object_object_engine(engine, v);
}

void rm_dds_engine(dds_engine *engine, int32_t owner)
{
    rm_object_engine(engine, owner, free_vector);
}
