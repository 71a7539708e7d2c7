// The per-thread query engine: made once per thread and reused for every request.
#include "qvix/rux_engine.h"

#include "qvmemd/mem.h"

rux_engine *init_rux_engine()
{
    auto *engine = static_cast<rux_engine *>(qv_alloc0(sizeof(rux_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->strings = init_ds_engine();
    if (engine->strings == nullptr) {
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

void rm_rux_engine(rux_engine *engine, int32_t owner)
{
    if (engine == nullptr)
        return;
    rm_ds_engine(engine->strings, owner);
    qv_free(engine);
}
