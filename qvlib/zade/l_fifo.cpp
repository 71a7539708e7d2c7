// l_fifo: a doubly linked queue of integers whose nodes come from a pooled region and are
// recycled through a free list threaded on their older links.
#include "zade/l_fifo.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/plmr.h"

static l_fifo *make_l_fifo(plmr *region, uint32_t max_elts)
{
    l_fifo *fifo = nullptr;
    if (region != nullptr) {
        fifo = static_cast<l_fifo *>(plmr_alloc(region, sizeof(l_fifo)));
        if (fifo == nullptr)
            return nullptr;
        // Zeroing leaves own_region at 0, and free_l_fifo and clear_l_fifo later rely on that to
        // leave the caller's region alone.
        std::memset(static_cast<void *>(fifo), 0, sizeof(l_fifo));
        fifo->region = region;
    } else {
        fifo = static_cast<l_fifo *>(qv_alloc0(sizeof(l_fifo)));
        if (fifo == nullptr)
            return nullptr;
        fifo->region = init_plmr(L_FIFO_REGION_BLOCK);
        if (fifo->region == nullptr) {
            qv_free(fifo);
            return nullptr;
        }
        fifo->own_region = 1;
    }
    fifo->max_elts = max_elts;
    return fifo;
}

l_fifo *init_l_fifo(plmr *region)
{
    return make_l_fifo(region, QV_NONE);
}

l_fifo *init_with_max_elt_l_fifo(uint32_t max_elts)
{
    return make_l_fifo(nullptr, max_elts);
}

void free_l_fifo(l_fifo *fifo)
{
    if (fifo == nullptr || fifo->own_region == 0)
        return;   // record and nodes belong to the caller's region
    // The region goes first because its pointer is read from the record freed next.
    free_plmr(fifo->region);
    qv_free(fifo);
}

void rm_l_fifo(l_fifo *fifo, int32_t owner)
{
    if (fifo == nullptr || fifo->owner != owner)
        return;
    if (fifo->count < 2)
        free_l_fifo(fifo);
    else
        fifo->count--;
}

void clear_l_fifo(l_fifo *fifo)
{
    if (fifo->own_region != 0) {
        // The recycled nodes lie in the region about to be cleared, so a list kept here would make
        // a later push reuse memory the region may have handed out again.
        fifo->recycled = nullptr;
        clear_plmr(fifo->region);
    } else {
        // The region may hold other objects: keep the nodes for later pushes instead.
        for (l_fifo_node *node = fifo->oldest; node != nullptr;) {
            l_fifo_node *newer = node->newer;
            // Only older is rewritten. With 1, 2, 3 queued, the recycled list then starts 3, 2, 1,
            // ahead of nodes popped earlier.
            node->older = fifo->recycled;
            fifo->recycled = node;
            node = newer;
        }
    }
    fifo->newest = nullptr;
    fifo->oldest = nullptr;
    fifo->nb_elts = 0;
}

int push_l_fifo(l_fifo *fifo, int32_t value)
{
    // A maximum of 0 refuses every push.
    if (fifo->nb_elts == fifo->max_elts)
        return 0;
    l_fifo_node *node = fifo->recycled;
    if (node != nullptr) {
        fifo->recycled = node->older;
    } else {
        node = static_cast<l_fifo_node *>(plmr_alloc(fifo->region, sizeof(l_fifo_node)));
        if (node == nullptr)
            return 0;
    }
    // A recycled node still carries its old value and links, so all three fields are set on both
    // paths.
    node->value = value;
    node->older = fifo->newest;
    node->newer = nullptr;
    if (fifo->newest != nullptr)
        fifo->newest->newer = node;
    else
        fifo->oldest = node;
    fifo->newest = node;
    fifo->nb_elts++;
    return 1;
}

int32_t pop_l_fifo(l_fifo *fifo)
{
    l_fifo_node *node = fifo->oldest;
    // A queued value equal to QV_NONE looks the same as an empty queue; is_empty_l_fifo tells them
    // apart.
    if (node == nullptr)
        return static_cast<int32_t>(QV_NONE);
    fifo->oldest = node->newer;
    // The new oldest node must lose its older link, since the popped node is about to join the
    // recycled list.
    if (fifo->oldest != nullptr)
        fifo->oldest->older = nullptr;
    else
        fifo->newest = nullptr;
    node->older = fifo->recycled;
    fifo->recycled = node;
    fifo->nb_elts--;
    // The value is still intact here, because recycling changes only the older link and the node's
    // memory is not released.
    return node->value;
}

int is_empty_l_fifo(const l_fifo *fifo)
{
    return fifo->nb_elts == 0 ? 1 : 0;
}

uint32_t nb_elt_l_fifo(const l_fifo *fifo)
{
    return fifo->nb_elts;
}
