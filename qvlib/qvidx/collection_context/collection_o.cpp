// collection_o: the empty collection object that each kind's constructor fills.
#include "qvidx/collection_context/collection_o.h"

#include "qvmemd/mem.h"

collection_o *init_collection_o()
{
    auto *c = static_cast<collection_o *>(qv_alloc(sizeof(collection_o)));
    if (c == nullptr)
        return nullptr;   // memory error already reported
    c->kind = 0;
    c->object = nullptr;
    c->slots = collection_o_slots{};
    return c;
}
