// Internal: the node both queues use — a record holding a private copy of `size` bytes
// (fields data and size) — made and freed the same way for either node type.
#pragma once

#include <cstdint>
#include <cstring>

#include "qvmemd/mem.h"

namespace queue_node_core {

// A new zeroed node owning a copy of the bytes, or null when memory runs out.
template <typename Node>
Node *init(const void *data, uint32_t size)
{
    Node *node = static_cast<Node *>(qv_alloc0(sizeof(Node)));
    if (node == nullptr)
        return nullptr;
    if (size != 0) {
        node->data = qv_alloc(size);
        if (node->data == nullptr) {
            qv_free(node);
            return nullptr;
        }
        std::memcpy(node->data, data, size);
    }
    node->size = size;
    return node;
}

// Frees the node and its copy; null is a no-op.
template <typename Node>
void free(Node *node)
{
    if (node == nullptr)
        return;
    qv_free(node->data);
    qv_free(node);
}

}  // namespace queue_node_core
