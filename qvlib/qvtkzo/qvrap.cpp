// qvrap: the state graph's records and the operations that forward to its discriminator.
#include "qvtkzo/qvrap.h"

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kNoCreate[] = "No discriminator operation to create a state.";

}  // namespace

qvrap *init_qvrap()
{
    qvrap *graph = static_cast<qvrap *>(qv_alloc0(sizeof(qvrap)));
    if (graph == nullptr)
        return nullptr;
    graph->states = init_dp_tab(QVRAP_STATES_ROOM);
    if (graph->states == nullptr) {
        qv_free(graph);
        return nullptr;
    }
    return graph;
}

qvrap_disc *init_qvrap_disc() { return static_cast<qvrap_disc *>(qv_alloc0(sizeof(qvrap_disc))); }

qvrap_state *init_qvrap_state() { return static_cast<qvrap_state *>(qv_alloc0(sizeof(qvrap_state))); }

void free_qvrap_disc(qvrap_disc *disc) { qv_free(disc); }

void rm_qvrap(qvrap *graph, int32_t owner)
{
    if (!release_owned_use_record(graph, owner))
        return;
    free_dp_tab(graph->states);
    qv_free(graph);
}

void rm_qvrap_state(qvrap_state *state, int32_t owner)
{
    if (release_owned_use_record(state, owner))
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
