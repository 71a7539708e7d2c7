// collection_o: the empty collection object that each kind's constructor fills.
#include "qvidx/collection_context/collection_o.h"

#include "qvidx/collection_context/document_o.h"
#include "qvmemd/mem.h"

collection_o *init_collection_o()
{
    auto *c = static_cast<collection_o *>(qv_alloc(sizeof(collection_o)));
    if (c == nullptr)
        return nullptr;   // memory error already reported
    c->kind = 0;
    c->object = nullptr;
    // Memory from qv_alloc runs no constructors, so the null defaults in the struct are not
    // applied by themselves. Assigning an empty slots value makes each slot null, which is what
    // callers test for.
    c->slots = collection_o_slots{};
    return c;
}

void rmDocO_collection_o(collection_o *, document_o *document)
{
    // The collection argument is not looked at, which lets kinds with different records share this
    // slot.
    if (document != nullptr && document->slots.rmO != nullptr)
        document->slots.rmO(document);
}

int32_t no_extern_string_ids_collection_o(collection_o *)
{
    return 0;
}

int32_t usesExternalStringIDs_uf_collection(collection_o *)
{
    return 1;
}

uint32_t one_type_collection_o(collection_o *)
{
    return 1;
}

int32_t one_set_per_type_collection_o(collection_o *, uint32_t)
{
    return 1;
}
