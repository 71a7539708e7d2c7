// document_o: the empty document object that each kind's init_document_o_<kind> fills.
#include "qvidx/collection_context/document_o.h"

#include "qvmemd/mem.h"

document_o *init_document_o()
{
    auto *d = static_cast<document_o *>(qv_alloc(sizeof(document_o)));
    if (d == nullptr)
        return nullptr;   // memory error already reported
    d->count = 0;
    d->kind = 0;
    d->object = nullptr;
    d->slots = document_o_slots{};
    return d;
}
