// The per-thread query engine: made once per thread and reused for every request.
#include "qvix/rux_engine.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

rux_engine *init_rux_engine()
{
    auto *engine = static_cast<rux_engine *>(qv_alloc0(sizeof(rux_engine)));
    if (engine == nullptr)
        return nullptr;
    // After the first failed allocation ok stays false and short-circuiting skips the rest, whose
    // pointers remain null from qv_alloc0.
    bool ok = (engine->strings = init_ds_engine()) != nullptr;
    for (dl_tab *&tab : engine->tabs)
        ok = ok && (tab = init_dl_tab(100)) != nullptr;
    // Taken by reference so that the new pointer lands in the engine's array, not in a loop copy.
    for (d_string *&str : engine->strs)
        ok = ok && (str = init_d_string(100)) != nullptr;
    if (!ok) {
        rm_rux_engine(engine, 0);
        return nullptr;
    }
    return engine;
}

// Also releases an engine that init_rux_engine could only partly build, so its members may be null
// here.
void rm_rux_engine(rux_engine *engine, int32_t owner)
{
    if (engine == nullptr)
        return;
    for (dl_tab *tab : engine->tabs)
        free_dl_tab(tab);
    for (d_string *str : engine->strs)
        free_d_string(str);
    rm_ds_engine(engine->strings, owner);
    qv_free(engine);
}
