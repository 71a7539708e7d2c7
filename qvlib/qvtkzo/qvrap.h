// qvrap: a small graph of numbered states whose making is left to a discriminator, a record
// of the caller's operations that make start states and states from the caller's data and
// turn a pair of single-precision values into a state value. The graph only forwards to
// those operations and keeps, in creation order, every state made through new_state_qvrap.
// Nothing here fills a discriminator, and nothing locks: a graph belongs to one thread.
#pragma once

#include <cstdint>

struct dp_tab;
struct qvrap_disc;

constexpr uint32_t QVRAP_STATES_ROOM = 100;   // first size of a graph's state table

// The caller's operations; every slot is null in a new discriminator.
struct qvrap_disc {
    uint64_t (*create_start_state)(void *user_data, uint32_t value) = nullptr;
    uint64_t (*create_state)(void *user_data, uint32_t first, uint32_t second) = nullptr;
    int32_t (*state_value)(qvrap_disc *disc, float first, float second) = nullptr;
};

struct qvrap_state {
    int32_t count;   // use count, 0 when made
    int32_t owner;   // owner tag, 0 when made
    int32_t value;   // what the discriminator's state_value gave
};

struct qvrap {
    int32_t count;       // use count, 0 when made
    int32_t owner;       // owner tag, 0 when made
    void *user_data;     // the caller's data, handed to the state-making operations; not owned
    qvrap_disc *disc;    // the discriminator; not owned
    uint32_t nb_states;  // states made through the graph
    dp_tab *states;      // qvrap_state records in creation order; the table is owned, the records not
};

// ---------------------------------------------------------------- life cycle
// Constructors give null only when memory ran out (the memory error raised).
qvrap *init_qvrap();                 // no states, no discriminator, no user data
qvrap_disc *init_qvrap_disc();       // every operation null
qvrap_state *init_qvrap_state();     // count, owner and value 0
void free_qvrap_disc(qvrap_disc *disc);   // null passes
// Nothing unless owner is the graph's; above a use count of 1 the count drops; otherwise
// the state table and the graph are freed. The state records stay: each goes through
// rm_qvrap_state. Null passes.
void rm_qvrap(qvrap *graph, int32_t owner);
// Nothing unless owner is the state's; above a use count of 1 the count drops, otherwise
// the record is freed. Null passes.
void rm_qvrap_state(qvrap_state *state, int32_t owner);

// ---------------------------------------------------------------- settings and access
void set_disc_qvrap(qvrap *graph, qvrap_disc *disc);
void set_user_data_qvrap(qvrap *graph, void *user_data);
uint32_t get_nb_states_qvrap(const qvrap *graph);
// The state of 1-based number n (borrowed), or null when no state has that number.
qvrap_state *get_state_qvrap(const qvrap *graph, uint32_t n);

// ---------------------------------------------------------------- forwarding
// What the discriminator's operation gives for the graph's user data; 0 after "No
// discriminator operation to create a state." when the graph has no such operation.
uint64_t create_start_state_qvrap(qvrap *graph, uint32_t value);
uint64_t create_state_qvrap(qvrap *graph, uint32_t first, uint32_t second);
// Makes a state valued by the discriminator's state_value (disc, first, second), appends it
// and gives its 1-based number, the new nb_states. 0 (nothing made) after "No discriminator
// operation to value a state." or when memory ran out.
uint32_t new_state_qvrap(qvrap *graph, float first, float second);
