// Integer constraints: the records, their pool and deep copies.
#include "qvix/query/rux_int_constraint.h"

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"

namespace {

// Builds and recycles the nodes of an integer-constraint tree. A record's pool pointer tells its
// state: it is set while the record is handed out, and null while it lies idle in a pool or was
// made on its own. Release and clone both branch on that pointer to choose between recycling and
// plain freeing. A parent holds its children by pointer, so a tree is given back or freed from its
// root with the recursive flag set.
constexpr uint32_t kIntChildren = 8;   // first room of a record's child list
constexpr uint32_t kIntPool = 16;      // first room of a pool's free list

// Leaves the pool pointer and the child table alone. Setting the child count to zero forgets the
// children, so they must be dealt with first.
void reset_int(rux_int_constraint *c)
{
    c->kind = RUX_INT_RANGE;
    c->nb_children = 0;
    c->field = QV_NONE;
    c->has_lower = c->has_upper = 0;
    c->lower = c->upper = 0;
}

}  // namespace

rux_int_constraint *init_rux_int_constraint()
{
    auto *c = static_cast<rux_int_constraint *>(qv_alloc0(sizeof(rux_int_constraint)));
    if (c == nullptr)
        return nullptr;
    c->children = init_dp_tab(kIntChildren);
    if (c->children == nullptr) {
        qv_free(c);
        return nullptr;
    }
    reset_int(c);
    return c;
}

rux_int_constraint_engine *init_rux_int_constraint_engine()
{
    auto *pool = static_cast<rux_int_constraint_engine *>(qv_alloc0(sizeof(rux_int_constraint_engine)));
    if (pool == nullptr)
        return nullptr;
    pool->free_records = init_dp_tab(kIntPool);
    if (pool->free_records == nullptr) {
        qv_free(pool);
        return nullptr;
    }
    return pool;
}

void free_rux_int_constraint_engine(rux_int_constraint_engine *pool)
{
    if (pool == nullptr)
        return;
    // Reaches only the idle records. One still handed out keeps a pointer to this pool, so it has
    // to be released before the pool goes.
    for (uint32_t i = 0; i < pool->nb_free; ++i)
        free_rux_int_constraint(static_cast<rux_int_constraint *>(get_at_dp_tab(pool->free_records, i)), 0);
    free_dp_tab(pool->free_records);
    qv_free(pool);
}

rux_int_constraint *get_constraint_rux_int_constraint_engine(rux_int_constraint_engine *pool)
{
    rux_int_constraint *c;
    if (pool->nb_free > 0) {
        // Takes the record released last: with three idle, slot 2 is handed out and two remain.
        c = static_cast<rux_int_constraint *>(get_at_dp_tab(pool->free_records, --pool->nb_free));
        call_set_at_dp_tab(pool->free_records, pool->nb_free, nullptr);
    } else if ((c = init_rux_int_constraint()) == nullptr) {
        return nullptr;
    }
    c->pool = pool;
    return c;
}

void release_constraint_rux_int_constraint_engine(rux_int_constraint_engine *pool, rux_int_constraint *constraint,
                                                  int recursive)
{
    // An idle record has no pool, so releasing it a second time stops here instead of storing it
    // twice.
    if (constraint == nullptr || constraint->pool == nullptr)
        return;
    if (pool == nullptr)
        pool = constraint->pool;
    if (recursive != 0)
        for (uint32_t i = 0; i < constraint->nb_children; ++i) {
            auto *child = static_cast<rux_int_constraint *>(get_at_dp_tab(constraint->children, i));
            // A child made outside any pool is held by its parent alone.
            if (child != nullptr && child->pool == nullptr)
                free_rux_int_constraint(child, 1);
            else
                release_constraint_rux_int_constraint_engine(pool, child, 1);
        }
    // Without the recursive flag the children are only detached, and the caller must still hold
    // them to give them back.
    clear_dp_tab(constraint->children);
    // Records are handed out again without another reset, so this one must leave nothing of the
    // old constraint behind.
    reset_int(constraint);
    // A record the pool cannot hold any more is freed rather than lost.
    if (call_set_at_dp_tab(pool->free_records, pool->nb_free, constraint) == nullptr) {
        free_rux_int_constraint(constraint, 0);
        return;
    }
    pool->nb_free++;
    constraint->pool = nullptr;
}

// The source must not be null. Null children are skipped, so the copy's list may be shorter than
// the source's.
rux_int_constraint *clone_rux_int_constraint(const rux_int_constraint *constraint)
{
    rux_int_constraint *copy = constraint->pool != nullptr
                                   ? get_constraint_rux_int_constraint_engine(constraint->pool)
                                   : init_rux_int_constraint();
    if (copy == nullptr)
        return nullptr;
    copy->kind = constraint->kind;
    copy->field = constraint->field;
    copy->has_lower = constraint->has_lower;
    copy->lower = constraint->lower;
    copy->has_upper = constraint->has_upper;
    copy->upper = constraint->upper;
    for (uint32_t i = 0; i < constraint->nb_children; ++i) {
        const auto *child = static_cast<const rux_int_constraint *>(get_at_dp_tab(constraint->children, i));
        if (child == nullptr)
            continue;
        rux_int_constraint *child_copy = clone_rux_int_constraint(child);
        if (child_copy == nullptr || !add_child_rux_int_constraint(copy, child_copy)) {
            // The child's copy is not yet in the parent's list here, so it is given back
            // separately before the partial tree.
            if (child_copy != nullptr && child_copy->pool != nullptr)
                release_constraint_rux_int_constraint_engine(nullptr, child_copy, 1);
            else
                free_rux_int_constraint(child_copy, 1);
            if (copy->pool != nullptr)
                release_constraint_rux_int_constraint_engine(nullptr, copy, 1);
            else
                free_rux_int_constraint(copy, 1);
            return nullptr;
        }
    }
    return copy;
}

// Frees the memory whatever the pool pointer says, so it must not be used on a record that a
// pool's free list still holds.
void free_rux_int_constraint(rux_int_constraint *constraint, int recursive)
{
    if (constraint == nullptr)
        return;
    if (recursive != 0)
        for (uint32_t i = 0; i < constraint->nb_children; ++i)
            free_rux_int_constraint(static_cast<rux_int_constraint *>(get_at_dp_tab(constraint->children, i)), 1);
    free_dp_tab(constraint->children);
    qv_free(constraint);
}

int add_child_rux_int_constraint(rux_int_constraint *parent, rux_int_constraint *child)
{
    // The child changes hands only on success. On 0 the count is unchanged and the caller still
    // owns the child.
    if (call_set_at_dp_tab(parent->children, parent->nb_children, child) == nullptr)
        return 0;
    parent->nb_children++;
    return 1;
}
