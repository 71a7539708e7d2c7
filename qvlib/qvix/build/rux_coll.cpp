// Collection and document objects: the empty records and the sharing rules of the kinds.
#include "qvix/build/rux_coll.h"

#include <new>

// Allocates and frees the bare records with non-throwing new, so exhausted memory gives null, and
// keeps the use count by which a kind's release learns whether to free its object.
coll_o *init_coll_o()
{
    return new (std::nothrow) coll_o;
}

doc_o *init_doc_o()
{
    return new (std::nothrow) doc_o;
}

void free_coll_o(coll_o *coll)
{
    delete coll;
}

void free_doc_o(doc_o *doc)
{
    delete doc;
}

void take_coll_object(int32_t *use_count, int32_t object_owner)
{
    if (use_count != nullptr && object_owner == 0)
        ++*use_count;
}

int release_coll_object(int32_t *use_count, int32_t object_owner, int32_t owner)
{
    if (use_count == nullptr || owner != object_owner)
        return 0;
    // Counts 0 and 1 both mean the last holder: wrapped twice from 0, the count is 2, the first
    // release leaves 1 and the second returns 1.
    if (*use_count > 1) {
        --*use_count;
        return 0;
    }
    return 1;
}

int starts_source_doc_o(doc_o *doc)
{
    if (doc == nullptr || doc->getUrl == nullptr)
        return 0;
    const char *url = doc->getUrl(doc);
    return url != nullptr && url[0] != '\0';
}

void rmDocO_coll_o(coll_o *, doc_o *doc)
{
    if (doc != nullptr && doc->rmO != nullptr)
        doc->rmO(doc);
}
