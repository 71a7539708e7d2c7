// qvrap: the state graph's records and the operations that forward to its discriminator.
#include "qvtkzo/qvrap.h"

#include <new>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char kNoCreate[] = "No discriminator operation to create a state.";

// The release rule of the three records: only the owner releases; while others hold the
// record it loses one use. True at the last use: the caller frees it.
template <typename Record> bool last_use_qvrap(Record *r, int32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return false;
    if (r->count > 1) {
        r->count--;
        return false;
    }
    return true;
}

template <typename Record> Record *alloc_record_qvrap()
{
    void *block = qv_alloc(sizeof(Record));
    return block == nullptr ? nullptr : new (block) Record{};
}

}  // namespace

qvrap *init_qvrap()
{
    qvrap *graph = alloc_record_qvrap<qvrap>();
    if (graph == nullptr)
        return nullptr;
    graph->states = init_dp_tab(QVRAP_STATES_ROOM);
    if (graph->states == nullptr) {
        qv_free(graph);
        return nullptr;
    }
    return graph;
}

qvrap_disc *init_qvrap_disc() { return alloc_record_qvrap<qvrap_disc>(); }

qvrap_state *init_qvrap_state() { return alloc_record_qvrap<qvrap_state>(); }

void free_qvrap_disc(qvrap_disc *disc) { qv_free(disc); }

void rm_qvrap(qvrap *graph, int32_t owner)
{
    if (!last_use_qvrap(graph, owner))
        return;
    free_dp_tab(graph->states);
    qv_free(graph);
}

void rm_qvrap_state(qvrap_state *state, int32_t owner)
{
    if (last_use_qvrap(state, owner))
        qv_free(state);
}

void set_disc_qvrap(qvrap *graph, qvrap_disc *disc) { graph->disc = disc; }

void set_user_data_qvrap(qvrap *graph, void *user_data) { graph->user_data = user_data; }

uint32_t get_nb_states_qvrap(const qvrap *graph) { return graph->nb_states; }

qvrap_state *get_state_qvrap(const qvrap *graph, uint32_t n)
{
    if (n == 0 || n > graph->nb_states)
        return nullptr;
    return static_cast<qvrap_state *>(get_at_dp_tab(graph->states, n - 1));
}

uint64_t create_start_state_qvrap(qvrap *graph, uint32_t value)
{
    if (graph->disc == nullptr || graph->disc->create_start_state == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNoCreate);
        return 0;
    }
    return graph->disc->create_start_state(graph->user_data, value);
}

uint64_t create_state_qvrap(qvrap *graph, uint32_t first, uint32_t second)
{
    if (graph->disc == nullptr || graph->disc->create_state == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNoCreate);
        return 0;
    }
    return graph->disc->create_state(graph->user_data, first, second);
}

uint32_t new_state_qvrap(qvrap *graph, float first, float second)
{
    if (graph->disc == nullptr || graph->disc->state_value == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No discriminator operation to value a state.");
        return 0;
    }
    qvrap_state *state = init_qvrap_state();
    if (state == nullptr)
        return 0;
    state->value = graph->disc->state_value(graph->disc, first, second);
    if (call_set_at_dp_tab(graph->states, graph->nb_states, state) == nullptr) {
        qv_free(state);
        return 0;
    }
    return ++graph->nb_states;
}
