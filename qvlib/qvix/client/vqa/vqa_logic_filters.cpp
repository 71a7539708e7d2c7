// The accept-all filter and the logical combinations: union, intersection and inverse own
// their children and ask each through should_accept_vqa_filter with the child's own engine.
#include <new>
#include <vector>

#include "qvix/client/vqa/vqa_filter.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"

namespace {

// Children stand in the order they were added; engines are paired with them by index, and the file
// keeps the same order.
struct children_data {
    std::vector<vqa_filter *> children;
};

struct children_engine {
    std::vector<void *> engines;   // one per child, in child order
};

int accept_all(const vqa_filter *, const char *, int32_t, void *) { return 1; }

void free_children(vqa_filter *filter)
{
    auto *data = static_cast<children_data *>(filter->data);
    if (data == nullptr)
        return;
    for (vqa_filter *child : data->children)
        free_vqa_filter(child);
    delete data;
    filter->data = nullptr;
}

// Stores one engine per child, null included for a child that makes none, so that an index means
// the same child in both vectors. The reserve comes first: after it push_back cannot throw, so an
// engine just made cannot be lost.
void *create_children_engine(const vqa_filter *filter)
{
    const auto *data = static_cast<const children_data *>(filter->data);
    auto *engine = new (std::nothrow) children_engine;
    if (engine == nullptr)
        return nullptr;
    try {
        engine->engines.reserve(data->children.size());
        for (const vqa_filter *child : data->children)
            engine->engines.push_back(create_engine_vqa_filter(child));
    } catch (const std::bad_alloc &) {
        for (size_t i = 0; i < engine->engines.size(); i++)
            free_engine_vqa_filter(data->children[i], engine->engines[i]);
        delete engine;
        return nullptr;
    }
    return engine;
}

void free_children_engine(const vqa_filter *filter, void *engine)
{
    const auto *data = static_cast<const children_data *>(filter->data);
    auto *own = static_cast<children_engine *>(engine);
    // Engine i goes back to child i, which made it, so an engine must be freed before its filter
    // is.
    for (size_t i = 0; i < own->engines.size() && i < data->children.size(); i++)
        free_engine_vqa_filter(data->children[i], own->engines[i]);
    delete own;
}

// The child's engine, or none when the caller gave no engine (the children then ask without).
void *child_engine(void *engine, size_t i)
{
    auto *own = static_cast<children_engine *>(engine);
    // A child added after the engine was made has no engine in it: with 2 engines and 3 children,
    // index 2 gives null.
    return own != nullptr && i < own->engines.size() ? own->engines[i] : nullptr;
}

// Stops at the first acceptance, so the order of the children affects the cost of asking. Without
// children the loop would end in 0, hence the separate test.
int union_accepts(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    const auto &children = static_cast<const children_data *>(filter->data)->children;
    if (children.empty())
        return 1;
    for (size_t i = 0; i < children.size(); i++)
        if (should_accept_vqa_filter(children[i], text, length, child_engine(engine, i)) != 0)
            return 1;
    return 0;
}

// Stops at the first rejection; without children the loop does not run and the text is accepted.
int intersection_accepts(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    const auto &children = static_cast<const children_data *>(filter->data)->children;
    for (size_t i = 0; i < children.size(); i++)
        if (should_accept_vqa_filter(children[i], text, length, child_engine(engine, i)) == 0)
            return 0;
    return 1;
}

// The count goes first so that read_children_filter knows how many whole filters follow; nested
// unions and intersections are written the same way through write_vqa_filter.
int write_children(const vqa_filter *filter, FILE *file)
{
    const auto &children = static_cast<const children_data *>(filter->data)->children;
    if (qv_write_int32_t(file, static_cast<int32_t>(children.size())) == 0)
        return 0;
    for (const vqa_filter *child : children)
        if (write_vqa_filter(child, file) == 0)
            return 0;
    return 1;
}

// Union and intersection differ only in their type and accepts function. The slots are set after
// data exists, so freeing the record on the early failure does not reach free_children.
vqa_filter *init_children_filter(uint32_t type, vqa_filter_should_accept_slot accepts)
{
    vqa_filter *filter = _init_vqa_filter(type, 1);
    if (filter == nullptr)
        return nullptr;
    auto *data = new (std::nothrow) children_data;
    if (data == nullptr) {
        free_vqa_filter(filter);
        return nullptr;
    }
    try {
        // The reserve only spares early growth; when it fails the vector stays empty and push_back
        // allocates later.
        data->children.reserve(10);
    } catch (const std::bad_alloc &) {
    }
    filter->data = data;
    filter->free = free_children;
    filter->create_engine = create_children_engine;
    filter->free_engine = free_children_engine;
    filter->should_accept = accepts;
    filter->write = write_children;
    return filter;
}

// Serves both add functions and takes either kind from each, because both kinds hold a
// children_data; the cast below depends on the type test. The child is owned only once push_back
// has succeeded.
int add_child(vqa_filter *me, vqa_filter *filter)
{
    if (QV_FAILED(me != nullptr))
        return 0;
    if (QV_FAILED(me->type == T_UNION_VQA_FILTER || me->type == T_INTERSECTION_VQA_FILTER))
        return 0;
    if (QV_FAILED(filter != NULL))
        return 0;
    try {
        static_cast<children_data *>(me->data)->children.push_back(filter);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Can't allocate more memory.");
        return 0;
    }
    return 1;
}

vqa_filter *read_children_filter(FILE *file, uint32_t version, vqa_filter *(*init)())
{
    if (QV_FAILED(version == 1))
        return nullptr;
    int32_t count = 0;
    // A negative count is refused; a count of 0 gives a filter without children, which accepts.
    if (qv_try_read_int32_t(file, &count) == 0 || count < 0)
        return nullptr;
    vqa_filter *filter = init();
    if (filter == nullptr)
        return nullptr;
    for (int32_t i = 0; i < count; i++) {
        vqa_filter *child = read_vqa_filter(file);
        // A child that could not be added is still unowned, so it is freed apart from filter,
        // which frees the children added before it.
        if (child == nullptr || add_child(filter, child) == 0) {
            free_vqa_filter(child);
            free_vqa_filter(filter);
            return nullptr;
        }
    }
    return filter;
}

// Inverse: data is the wrapped filter, the engine the wrapped filter's.
void free_inverse(vqa_filter *filter)
{
    free_vqa_filter(static_cast<vqa_filter *>(filter->data));
    filter->data = nullptr;
}

// Inverse has no scratch of its own: it hands out the wrapped filter's engine, possibly null, and
// inverse_accepts passes it straight back to that filter.
void *create_inverse_engine(const vqa_filter *filter)
{
    return create_engine_vqa_filter(static_cast<const vqa_filter *>(filter->data));
}

void free_inverse_engine(const vqa_filter *filter, void *engine)
{
    free_engine_vqa_filter(static_cast<const vqa_filter *>(filter->data), engine);
}

// For a one-byte text the wrapped filter's 0 would turn into 1 here, but should_accept_vqa_filter
// has already rejected such a text for the inverse itself.
int inverse_accepts(const vqa_filter *filter, const char *text, int32_t length, void *engine)
{
    return should_accept_vqa_filter(static_cast<const vqa_filter *>(filter->data), text, length, engine) == 0 ? 1
                                                                                                             : 0;
}

int write_inverse(const vqa_filter *filter, FILE *file)
{
    return write_vqa_filter(static_cast<const vqa_filter *>(filter->data), file);
}

}  // namespace

vqa_filter *init_generic_vqa_filter()
{
    vqa_filter *filter = _init_vqa_filter(T_GENERIC_VQA_FILTER, 1);
    // The other slots stay empty: this kind has no data to free or write and needs no engine.
    if (filter != nullptr)
        filter->should_accept = accept_all;
    return filter;
}

vqa_filter *init_union_vqa_filter() { return init_children_filter(T_UNION_VQA_FILTER, union_accepts); }

vqa_filter *init_intersection_vqa_filter()
{
    return init_children_filter(T_INTERSECTION_VQA_FILTER, intersection_accepts);
}

int add_filter_union_vqa_filter(vqa_filter *filter, vqa_filter *child) { return add_child(filter, child); }

int add_filter_intersection_vqa_filter(vqa_filter *filter, vqa_filter *child) { return add_child(filter, child); }

vqa_filter *init_inverse_vqa_filter(vqa_filter *wrapped)
{
    if (QV_FAILED(wrapped != NULL))
        return nullptr;
    vqa_filter *filter = _init_vqa_filter(T_INVERSE_VQA_FILTER, 1);
    if (filter == nullptr)
        return nullptr;
    // Ownership passes here; on the null returns above, wrapped remains the caller's.
    filter->data = wrapped;
    filter->free = free_inverse;
    filter->create_engine = create_inverse_engine;
    filter->free_engine = free_inverse_engine;
    filter->should_accept = inverse_accepts;
    filter->write = write_inverse;
    return filter;
}

vqa_filter *_read_generic_vqa_filter(FILE *, uint32_t version)
{
    if (QV_FAILED(version == 1))
        return nullptr;
    return init_generic_vqa_filter();
}

vqa_filter *_read_union_vqa_filter(FILE *file, uint32_t version)
{
    return read_children_filter(file, version, init_union_vqa_filter);
}

vqa_filter *_read_intersection_vqa_filter(FILE *file, uint32_t version)
{
    return read_children_filter(file, version, init_intersection_vqa_filter);
}

vqa_filter *_read_inverse_vqa_filter(FILE *file, uint32_t version)
{
    if (QV_FAILED(version == 1))
        return nullptr;
    vqa_filter *wrapped = read_vqa_filter(file);
    if (wrapped == nullptr)
        return nullptr;
    vqa_filter *filter = init_inverse_vqa_filter(wrapped);
    // A failed init_inverse_vqa_filter has not taken wrapped over, so it must be freed here.
    if (filter == nullptr)
        free_vqa_filter(wrapped);
    return filter;
}
