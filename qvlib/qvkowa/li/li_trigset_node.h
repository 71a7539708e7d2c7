// li_trigset_node: the nodes of the trigger-set walk. A node is one partial path of a trigger
// automaton: a lattice state, the automaton states it stands on, and three stacks (open
// operators, memorised values, open constraint frames) plus three registers. Nodes never
// change once stored, so they live as flat int records in one growing store, and each stack
// is a chain of per-node segments linked by node ids: making a node copies at most the
// operation segment of the node it extends. New nodes are assembled in one working node.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/dl_tab.h"

struct dt_engine;
struct li;
struct li_engine;
struct ti;
struct ti_state;

constexpr int32_t TRIGSET_NODE_NONE = 100000000;   // no node, no link, any field
constexpr uint32_t TRIGSET_NODE_HEADER_WORDS = 15;
constexpr uint32_t TRIGSET_NODE_TABLE_ROOM = 100;  // working-node tables

// Words of a stored node's header, at id + word.
enum trigset_node_word : uint32_t {
    TN_LAST_ITEM = 0,
    TN_GRAPH_STATE = 1,
    TN_X2 = 2,          // offset of the pair list in the pair table
    TN_TYPE = 3,        // top of the operation stack
    TN_PREV_OP = 4,
    TN_OP_SIZE = 5,
    TN_PREV_MEM = 6,
    TN_MEM_SIZE = 7,
    TN_PREV_CON = 8,
    TN_CON_SIZE = 9,    // stored node: 1 when it has its own constraint segment
    TN_CONS_SIZE = 10,  // entries of the whole constraint stack
    TN_REG1 = 11,
    TN_REG2 = 12,
    TN_REG3 = 13,
    TN_FIELD = 14,
};

// Node kinds (the operation-stack values).
enum trigset_node_kind : int32_t {
    TN_DEFAULT = 0,
    TN_IN_MATCH = 1,
    TN_IN_MATCH_PUSH = 2,
    TN_IN_AND = 3,
    TN_ALIGNED_MATCH_1 = 4,
    TN_ALIGNED = 5,
    TN_ALIGNED_MATCH_2 = 6,
    TN_IN_SENT = 7,
    TN_IN_ORD = 8,
    TN_IN_DIST = 9,
    TN_IN_ORDDIST = 10,
    TN_IN_PARA = 11,
    TN_IN_SENTN = 12,
    TN_IN_SENTSTART = 13,
    TN_IN_SENTEND = 14,
    TN_IN_BEFORE = 15,
    TN_IN_AFTER = 16,
    TN_IN_NOT = 17,
    TN_IN_UNLESS = 18,
    TN_NB_KINDS = 19,   // kinds from here on are never made; such nodes are skipped
};

// The trace name of a kind ("IN_NOT" for 17, "UNKNOWN" past the last kind).
const char *name_trigset_node_kind(int32_t kind);

// The header in the order of a stored record (15 words, no padding).
struct trigset_node_header {
    int32_t last_item;
    int32_t graph_state;
    int32_t x2;
    int32_t type;
    int32_t prev_op;
    int32_t op_size;
    int32_t prev_mem;
    int32_t mem_size;
    int32_t prev_con;
    int32_t con_size;   // working node: length of its own constraint segment
    int32_t cons_size;
    int32_t reg1;       // ALIGNED: start position
    int32_t reg2;       //   item id, or end position
    int32_t reg3;       //   end position
    int32_t field;      // TRIGSET_NODE_NONE: any field
};
static_assert(sizeof(trigset_node_header) == TRIGSET_NODE_HEADER_WORDS * sizeof(int32_t));

// The scratch record every new node is built in. Its four tables are borrowed from the
// engine's pool, so a walk allocates nothing for it after warm-up.
struct trigset_node {
    trigset_node_header h;
    dl_tab *pairs;        // (li_state, origin node id) pairs
    uint32_t nb_pairs;
    dl_tab *ops;          // own operation segment
    uint32_t op_len;
    dl_tab *mem;          // own memory segment
    uint32_t mem_len;
    dl_tab *con;          // own constraint segment
    uint32_t con_len;     // mirrors h.con_size
};

// Borrows the four tables (at least TRIGSET_NODE_TABLE_ROOM each) and clears the node;
// 1, or 0 without memory (then nothing is borrowed).
int init_trigset_node(trigset_node *node, dt_engine *pool);
void release_trigset_node(trigset_node *node, dt_engine *pool);   // gives the tables back
// Header zeroed; prev_op, prev_mem, prev_con and field TRIGSET_NODE_NONE; no pair, empty segments.
void clear_trigset_node(trigset_node *node);

// The store of every node of one walk. Node storage, record sizes and the constraint store
// are the engine's tables (their capacity kept between walks); the pair and return tables
// come from the engine's pool.
struct node_set {
    dl_tab *nodes;          // records: header, op segment, mem segment, [constraint offset]
    dl_tab *sizes;          // at each record's offset, the words reserved for it
    dl_tab *cons;           // constraint store: segments as length, entries
    uint32_t last_con;      // offset of the last stored segment, TRIGSET_NODE_NONE when none
    uint32_t con_end;       // end of the constraint store
    uint32_t used;          // node-storage words in use: the next node's id
    dl_tab *pairs;          // each node's pair list, ended by TRIGSET_NODE_NONE
    uint32_t pairs_used;
    dl_tab *returns;        // OR sub-network x: return state at 2x, origin at 2x + 1
    dt_engine *pool;
    int32_t trace;          // from the rule set's debug switch
    FILE *trace_out;        // where the trace goes; null prints nothing
};

// Takes the engine's three tables (overwritten from offset 0) and borrows the pair and
// return tables; the trace is on when rules has its debug switch on and trace_out is given.
// 1, or 0 without memory (nothing kept then).
int init_node_set(node_set *set, li_engine *engine, const li *rules, FILE *trace_out);
void release_node_set(node_set *set);   // gives the pool tables back; the engine keeps its own

// A stored node's header word (id + word must lie inside the storage).
inline int32_t word_node_set(const node_set *set, uint32_t id, trigset_node_word word);
// The stored node's header as a record (borrowed: valid until the storage grows).
const trigset_node_header *header_node_set(const node_set *set, uint32_t id);

// Stores the working node and returns its id, TRIGSET_NODE_NONE when a table could not grow.
// A constraint segment equal to the last stored one reuses its copy. With the trace on, the
// whole storage is printed afterwards.
uint32_t add_cp_node_node_set(node_set *set, trigset_node *node);

// Lattice state.
void set_node_ti_state(trigset_node *node, const ti_state *state);
// The state after consuming item: the successor graph state when the lattice graph gives
// one, otherwise the item itself in last_item.
void get_arr_ti_state(ti_state *state, uint32_t item, const ti *lattice);
void get_node_ti_state_node_set(ti_state *state, uint32_t id, const node_set *set);

// State pairs.
int add_li_state_trigset_node(trigset_node *node, uint32_t state, uint32_t origin);   // 1, or 0 without memory
// Copies the stored node's pairs and their terminator to table from 0; the number of pairs.
uint32_t get_li_states_node_set(dl_tab *table, const node_set *set, uint32_t id);
// The stored pairs in place (borrowed: valid until the pair table grows), ended by
// TRIGSET_NODE_NONE.
const int32_t *li_states_node_set(const node_set *set, uint32_t id);

// Operation stack.
int push_op_stack_trigset_node(trigset_node *node, uint32_t from, int32_t kind);
int pop_op_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id);
int cp_op_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id);
// Copies id's operation stack with its top entry replaced by kind; raises "Incorrect op stack
// size" and gives 0 when id's own segment is empty.
int replace_op_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id, int32_t kind);

// Memory stack.
int push_mem_stack_trigset_node(trigset_node *node, int32_t value, const node_set *set, uint32_t id);
void cp_mem_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id);

// Constraint stack.
int push_con_stack_trigset_node(trigset_node *node, int32_t value, const node_set *set, uint32_t id);
// Removes the innermost frame of id's stack into the working node; raises "pop an empty
// constraint stack" and gives 0 when id's stack is empty.
int pop_con_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id);
void cp_con_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id);
uint32_t get_size_con_stack_trigset_node(const node_set *set, uint32_t id);
// The stored node's own constraint segment (borrowed), its length in *length; null when none.
const int32_t *con_segment_node_set(const node_set *set, uint32_t id, uint32_t *length);

// Registers.
void cp_registers_trigset_node(trigset_node *node, const node_set *set, uint32_t id);

// Flattening of the linked stacks, top entry first (each segment from its last entry to its
// first, then the linked node's), into table from 0; the number of entries.
uint32_t flat_mem_stack_node_set(dl_tab *table, const node_set *set, uint32_t id);
uint32_t flat_con_stack_node_set(dl_tab *table, const node_set *set, uint32_t id);

// Traces, on the stream the caller gives.
void display_node_in_node_set_std(FILE *out, const node_set *set, uint32_t id);
void display_trigset_node_std(FILE *out, const trigset_node *node);
void display_node_set_std(FILE *out, const node_set *set);   // the whole storage

inline int32_t word_node_set(const node_set *set, uint32_t id, trigset_node_word word)
{
    return set->nodes->values[id + word];
}
