// li_trigset_node: the walk's node records, their store and the three linked stacks.
#include "qvkowa/li/li_trigset_node.h"

#include <algorithm>
#include <cstring>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_constraints.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/pup_exception.h"
#include "zade/dt_engine.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_match";
// The none link as an unsigned id. Links are kept signed in the headers, and the casts in both
// directions preserve the value, so comparing with kNone after a cast is enough.
constexpr uint32_t kNone = static_cast<uint32_t>(TRIGSET_NODE_NONE);

// Indexed directly by kind, so the order has to follow the TN_ values; a new kind needs its name
// at the matching position.
const char *const kKindNames[TN_NB_KINDS] = {
    "DEFAULT",     "IN_MATCH",     "IN_MATCH_PUSH", "IN_AND",       "ALIGNED_MATCH_1", "ALIGNED",      "ALIGNED_MATCH_2",
    "IN_SENT",     "IN_ORD",       "IN_DIST",       "IN_ORDDIST",   "IN_PARA",         "IN_SENTN",     "IN_SENTSTART",
    "IN_SENTEND",  "IN_BEFORE",    "IN_AFTER",      "IN_NOT",       "IN_UNLESS",
};

// An id is the word offset of a record in nodes, not a running number. The pointer holds only
// until the table grows, so it must not be kept across add_cp_node_node_set.
const int32_t *record(const node_set *set, uint32_t id) { return set->nodes->values + id; }
const trigset_node_header *header_at(const node_set *set, uint32_t id)
{
    return reinterpret_cast<const trigset_node_header *>(record(set, id));
}

// Appends value at *length, growing the table; 0 when it could not grow.
int append(dl_tab *table, uint32_t *length, int32_t value)
{
    if (set_at_dl_tab(table, *length, value) == nullptr)
        return 0;
    ++*length;
    return 1;
}

// Replaces the segment with count values; 0 when the table could not grow.
int assign(dl_tab *table, uint32_t *length, const int32_t *values, uint32_t count)
{
    if (count > table->size && dl_tab_adapt_size(table, count) == 0)
        return 0;
    // With count 0 the copy is skipped and the segment just becomes empty; values left in the
    // table are ignored, since the length alone says what is valid.
    if (count > 0)
        std::memcpy(table->values, values, sizeof(int32_t) * count);
    *length = count;
    return 1;
}

// A record is the header, then op_size operations, then mem_size memory values, then one word with
// an offset into cons if con_size is not 0. The segment helpers find each part by adding up the
// sizes before it.
const int32_t *op_segment(const node_set *set, uint32_t id) { return record(set, id) + TRIGSET_NODE_HEADER_WORDS; }
const int32_t *mem_segment(const node_set *set, uint32_t id)
{
    return op_segment(set, id) + header_at(set, id)->op_size;
}

// The stored node's link for a stack: itself when it has an own segment, else its link.
uint32_t mem_holder(const node_set *set, uint32_t id)
{
    // Links thus skip nodes that added nothing: if node 40 has an empty segment and prev_mem 12, a
    // node built on 40 links straight to 12, and a walk down the chain meets only nodes with
    // entries.
    const trigset_node_header *h = header_at(set, id);
    return h->mem_size > 0 ? id : static_cast<uint32_t>(h->prev_mem);
}
uint32_t con_holder(const node_set *set, uint32_t id)
{
    const trigset_node_header *h = header_at(set, id);
    return h->con_size > 0 ? id : static_cast<uint32_t>(h->prev_con);
}

void link_con(trigset_node *node, const node_set *set, uint32_t id)
{
    uint32_t holder = con_holder(set, id);
    node->con_len = 0;
    node->h.con_size = 0;
    node->h.prev_con = static_cast<int32_t>(holder);
    // cons_size is the depth of the whole stack, not of this segment, so an empty segment starts
    // with the depth of the holder below it, or 0 at the bottom.
    node->h.cons_size = holder == kNone ? 0 : header_at(set, holder)->cons_size;
}

bool fits(const dl_tab *table, uint32_t words) { return words <= table->size; }

void print_link(FILE *out, int32_t value)
{
    if (value == TRIGSET_NODE_NONE)
        std::fputs("OUT", out);
    else
        std::fprintf(out, "%d", value);
}

void print_list(FILE *out, const int32_t *values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        std::fprintf(out, i == 0 ? "%d" : ",%d", values[i]);
}

}  // namespace

const char *name_trigset_node_kind(int32_t kind)
{
    return kind >= 0 && kind < TN_NB_KINDS ? kKindNames[kind] : "UNKNOWN";
}

// ---------------------------------------------------------------- working node

int init_trigset_node(trigset_node *node, dt_engine *pool)
{
    *node = {};
    dl_tab **tables[] = {&node->pairs, &node->ops, &node->mem, &node->con};
    for (dl_tab **t : tables) {
        *t = get_dl_dt_engine(pool);
        // The node was zeroed first, so on failure the release finds null for the tables not yet
        // fetched and returns only the others to the pool.
        if (*t == nullptr || dl_tab_adapt_size(*t, TRIGSET_NODE_TABLE_ROOM) == 0) {
            release_trigset_node(node, pool);
            return 0;
        }
    }
    clear_trigset_node(node);
    return 1;
}

void release_trigset_node(trigset_node *node, dt_engine *pool)
{
    for (dl_tab **t : {&node->pairs, &node->ops, &node->mem, &node->con}) {
        if (*t != nullptr)
            release_dl_dt_engine(pool, *t);
        *t = nullptr;
    }
}

// The tables keep their room and their old values; zero lengths make them empty. The links need an
// explicit none value, because 0 is a valid id: that of the first record in a set.
void clear_trigset_node(trigset_node *node)
{
    node->h = {};
    node->h.prev_op = TRIGSET_NODE_NONE;
    node->h.prev_mem = TRIGSET_NODE_NONE;
    node->h.prev_con = TRIGSET_NODE_NONE;
    node->h.field = TRIGSET_NODE_NONE;
    node->nb_pairs = 0;
    node->op_len = 0;
    node->mem_len = 0;
    node->con_len = 0;
}

// ---------------------------------------------------------------- node set

int init_node_set(node_set *set, li_engine *engine, const li *rules, FILE *trace_out)
{
    *set = {};
    // nodes, sizes and cons are borrowed from the engine, while pairs and returns are taken from
    // its pool for this set. That is why release_node_set hands back just the last two, and why
    // two sets on one engine at the same time would overwrite each other's records.
    set->pool = engine->pool;
    set->nodes = engine->nodes;
    set->sizes = engine->record_sizes;
    set->cons = engine->constraints;
    set->last_con = kNone;
    set->pairs = get_dl_dt_engine(engine->pool);
    set->returns = get_dl_dt_engine(engine->pool);
    if (set->pairs == nullptr || set->returns == nullptr || dl_tab_adapt_size(set->pairs, TRIGSET_NODE_TABLE_ROOM) == 0 ||
        dl_tab_adapt_size(set->returns, TRIGSET_NODE_TABLE_ROOM) == 0) {
        release_node_set(set);
        return 0;
    }
    // A pooled table holds what its last user left; an unrecorded OR set must read 0.
    std::memset(set->returns->values, 0, sizeof(int32_t) * set->returns->size);
    set->trace = rules != nullptr && rules->debug != 0 && trace_out != nullptr ? 1 : 0;
    set->trace_out = trace_out;
    return 1;
}

void release_node_set(node_set *set)
{
    if (set->pool != nullptr) {
        if (set->pairs != nullptr)
            release_dl_dt_engine(set->pool, set->pairs);
        if (set->returns != nullptr)
            release_dl_dt_engine(set->pool, set->returns);
    }
    set->pairs = nullptr;
    set->returns = nullptr;
}

const trigset_node_header *header_node_set(const node_set *set, uint32_t id) { return header_at(set, id); }

// Copies the working node to the end of nodes and gives its id, or kNone. With H header words, 2
// operations, 1 memory value and a constraint segment, the record takes H + 4 words and the next
// id is id + H + 4. The tables are grown before the record is written and used moves last, so a
// failure adds no node. A constraint segment may already be in cons by then, but a retry finds it
// through last_con.
uint32_t add_cp_node_node_set(node_set *set, trigset_node *node)
{
    const uint32_t has_con = node->con_len > 0 ? 1 : 0;
    const uint64_t words = uint64_t{TRIGSET_NODE_HEADER_WORDS} + node->op_len + node->mem_len + has_con;
    const uint32_t id = set->used;
    // An id reaching the none value would read as "no node" in every link.
    if (uint64_t{id} + words >= kNone)
        return kNone;
    const uint32_t end = id + static_cast<uint32_t>(words);
    if (!fits(set->nodes, end) && dl_tab_adapt_size(set->nodes, end) == 0)
        return kNone;
    if (!fits(set->sizes, id + 1) && dl_tab_adapt_size(set->sizes, id + 1) == 0)
        return kNone;

    uint32_t con_offset = kNone;
    if (has_con) {
        const int32_t *seg = node->con->values;
        const uint32_t n = node->con_len;
        // Only the segment stored last is compared, which catches runs of nodes with the same
        // constraints. Entries 5 9 are kept in cons as 2 5 9, and a following node with the same
        // two entries gets the same offset instead of another copy.
        if (set->last_con != kNone && static_cast<uint32_t>(set->cons->values[set->last_con]) == n &&
            std::equal(seg, seg + n, set->cons->values + set->last_con + 1)) {
            con_offset = set->last_con;
        } else {
            if (!fits(set->cons, set->con_end + 1 + n) && dl_tab_adapt_size(set->cons, set->con_end + 1 + n) == 0)
                return kNone;
            con_offset = set->con_end;
            set->cons->values[con_offset] = static_cast<int32_t>(n);
            std::memcpy(set->cons->values + con_offset + 1, seg, sizeof(int32_t) * n);
            set->last_con = con_offset;
            set->con_end += 1 + n;
        }
    }
    // Two words per pair and one for the end mark: 3 pairs take 7 words, and a node without pairs
    // still takes 1.
    const uint32_t pair_words = 2 * node->nb_pairs + 1;
    if (!fits(set->pairs, set->pairs_used + pair_words) &&
        dl_tab_adapt_size(set->pairs, set->pairs_used + pair_words) == 0)
        return kNone;

    node->h.x2 = static_cast<int32_t>(set->pairs_used);
    node->h.op_size = static_cast<int32_t>(node->op_len);
    node->h.mem_size = static_cast<int32_t>(node->mem_len);
    // In the stored header con_size is a flag, 0 or 1, telling whether the offset word is present;
    // the segment's length stands in cons. In the working node the same field holds the length,
    // hence the reset after the copy.
    node->h.con_size = static_cast<int32_t>(has_con);
    int32_t *out = set->nodes->values + id;
    std::memcpy(out, &node->h, sizeof(trigset_node_header));
    out += TRIGSET_NODE_HEADER_WORDS;
    std::memcpy(out, node->ops->values, sizeof(int32_t) * node->op_len);
    out += node->op_len;
    std::memcpy(out, node->mem->values, sizeof(int32_t) * node->mem_len);
    out += node->mem_len;
    if (has_con)
        *out = static_cast<int32_t>(con_offset);
    // The working node keeps its own segment length for further use.
    node->h.con_size = static_cast<int32_t>(node->con_len);
    // sizes is filled only at indexes where a record starts, which lets the trace step from one
    // record to the next.
    set->sizes->values[id] = static_cast<int32_t>(words);

    std::memcpy(set->pairs->values + set->pairs_used, node->pairs->values, sizeof(int32_t) * 2 * node->nb_pairs);
    // The mark stands where the next state would be. Readers test only the even positions, so an
    // origin equal to the none value does not cut the run short.
    set->pairs->values[set->pairs_used + 2 * node->nb_pairs] = TRIGSET_NODE_NONE;
    set->pairs_used += pair_words;
    set->used = end;

    if (set->trace)
        display_node_set_std(set->trace_out, set);
    return id;
}

// ---------------------------------------------------------------- lattice state

void set_node_ti_state(trigset_node *node, const ti_state *state)
{
    node->h.last_item = static_cast<int32_t>(state->last_item);
    node->h.graph_state = static_cast<int32_t>(state->graph_state);
}

// Edges leading to 8 and 8 give graph_state 8; edges to 8 and 9 leave TI_NONE, as does an item
// without edges or beyond the lattice's items.
void get_arr_ti_state(ti_state *state, uint32_t item, const ti *lattice)
{
    state->last_item = item;
    state->graph_state = TI_NONE;
    if (item >= lattice->item_edges.size())
        return;
    // A single successor state continues from there; an item on several edges keeps itself,
    // from which the iterators follow every edge.
    uint32_t target = TI_NONE;
    for (uint32_t edge : lattice->item_edges[item]) {
        // An edge number is an index into the flat edges array, with the successor state in the
        // word after it.
        uint32_t to = lattice->graph.edges[edge + 1];
        if (target != TI_NONE && to != target)
            return;
        target = to;
    }
    state->graph_state = target;
}

void get_node_ti_state_node_set(ti_state *state, uint32_t id, const node_set *set)
{
    const trigset_node_header *h = header_at(set, id);
    state->last_item = static_cast<uint32_t>(h->last_item);
    state->graph_state = static_cast<uint32_t>(h->graph_state);
}

// ---------------------------------------------------------------- pairs

int add_li_state_trigset_node(trigset_node *node, uint32_t state, uint32_t origin)
{
    uint32_t at = 2 * node->nb_pairs;
    // The origin goes in first because it has the higher index: once the table has grown to hold
    // it, the state's cell just below exists too and can be written directly.
    if (set_at_dl_tab(node->pairs, at + 1, static_cast<int32_t>(origin)) == nullptr)
        return 0;
    node->pairs->values[at] = static_cast<int32_t>(state);
    ++node->nb_pairs;
    return 1;
}

// Points into the shared pairs table, so the result must be used before the next node is added;
// get_li_states_node_set makes a copy for callers that add nodes while reading.
const int32_t *li_states_node_set(const node_set *set, uint32_t id)
{
    return set->pairs->values + header_at(set, id)->x2;
}

uint32_t get_li_states_node_set(dl_tab *table, const node_set *set, uint32_t id)
{
    const int32_t *pairs = li_states_node_set(set, id);
    uint32_t n = 0;
    while (pairs[2 * n] != TRIGSET_NODE_NONE)
        ++n;
    // The extra word copies the end mark as well, so the copy can be walked in the same way as the
    // original.
    if (lcpy_from_to_dl_tab(table, 0, 2 * n + 1, pairs) == 0)
        return 0;
    return n;
}

// ---------------------------------------------------------------- operation stack

int push_op_stack_trigset_node(trigset_node *node, uint32_t from, int32_t kind)
{
    if (append(node->ops, &node->op_len, kind) == 0)
        return 0;
    node->h.type = kind;
    node->h.prev_op = static_cast<int32_t>(from);
    return 1;
}

// Builds in node the stack of id without its top, leaving id untouched. Own operations 4 6 become
// 4, with the link below unchanged. If 6 is the only one, the node takes over the stack of the
// node that prev_op names, and with nothing below it returns to TN_DEFAULT.
int pop_op_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id)
{
    const trigset_node_header *h = header_at(set, id);
    if (h->op_size < 2) {
        const uint32_t below = static_cast<uint32_t>(h->prev_op);
        if (below == kNone) {
            node->op_len = 0;
            node->h.type = TN_DEFAULT;
            node->h.prev_op = TRIGSET_NODE_NONE;
            return 1;
        }
        return cp_op_stack_trigset_node(node, set, below);
    }
    const uint32_t keep = static_cast<uint32_t>(h->op_size) - 1;
    if (assign(node->ops, &node->op_len, op_segment(set, id), keep) == 0)
        return 0;
    node->h.prev_op = h->prev_op;
    node->h.type = node->ops->values[keep - 1];
    return 1;
}

// Unlike the memory and constraint stacks, which are shared through links, the operation segment
// is copied, so replace_op_stack_trigset_node can overwrite the top without changing the stored
// node.
int cp_op_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id)
{
    const trigset_node_header *h = header_at(set, id);
    if (assign(node->ops, &node->op_len, op_segment(set, id), static_cast<uint32_t>(h->op_size)) == 0)
        return 0;
    node->h.type = h->type;
    node->h.prev_op = h->prev_op;
    return 1;
}

int replace_op_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id, int32_t kind)
{
    // Without an own segment there is no top to overwrite, and the index op_len - 1 would wrap.
    if (header_at(set, id)->op_size == 0) {
        QV_RAISE_AT(kModule, __LINE__, "replace_op_stack_trigset_node", "Incorrect op stack size");
        return 0;
    }
    if (cp_op_stack_trigset_node(node, set, id) == 0)
        return 0;
    node->ops->values[node->op_len - 1] = kind;
    node->h.type = kind;
    return 1;
}

// ---------------------------------------------------------------- memory stack

void cp_mem_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id)
{
    // Nothing is copied: the node starts with an empty segment on top of the nearest node that has
    // memory values.
    node->mem_len = 0;
    node->h.prev_mem = static_cast<int32_t>(mem_holder(set, id));
}

int push_mem_stack_trigset_node(trigset_node *node, int32_t value, const node_set *set, uint32_t id)
{
    // Only the first push uses id, to set the link; later ones extend the same segment. Pushing 7
    // and 8 over a node holding 5 gives the segment 7 8, linked to that node.
    if (node->mem_len == 0)
        cp_mem_stack_trigset_node(node, set, id);
    return append(node->mem, &node->mem_len, value);
}

// ---------------------------------------------------------------- constraint stack

void cp_con_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id) { link_con(node, set, id); }

int push_con_stack_trigset_node(trigset_node *node, int32_t value, const node_set *set, uint32_t id)
{
    if (node->con_len == 0)
        link_con(node, set, id);
    if (append(node->con, &node->con_len, value) == 0)
        return 0;
    // con_size counts this node's entries and cons_size the whole stack: two pushes over a stack
    // of depth 5 give con_size 2 and cons_size 7.
    node->h.con_size = static_cast<int32_t>(node->con_len);
    ++node->h.cons_size;
    return 1;
}

const int32_t *con_segment_node_set(const node_set *set, uint32_t id, uint32_t *length)
{
    const trigset_node_header *h = header_at(set, id);
    if (h->con_size == 0) {
        *length = 0;
        return nullptr;
    }
    // The word after the memory segment is the offset into cons, where the length comes first and
    // the entries follow. The result points into cons and does not outlast its growth.
    const int32_t offset = mem_segment(set, id)[h->mem_size];
    *length = static_cast<uint32_t>(set->cons->values[offset]);
    return set->cons->values + offset + 1;
}

// Removes the innermost frame, from its opening entry to the top. With F for a frame start, the
// segment F 3 F 8 keeps F 3 and cons_size drops by 2; the segment F 3 goes whole, leaving the node
// linked to the holder's prev_con.
int pop_con_stack_trigset_node(trigset_node *node, const node_set *set, uint32_t id)
{
    const uint32_t holder = con_holder(set, id);
    if (holder == kNone) {
        QV_RAISE_AT(kModule, __LINE__, "pop_con_stack_trigset_node", "pop an empty constraint stack");
        return 0;
    }
    const trigset_node_header *h = header_at(set, holder);
    uint32_t length = 0;
    const int32_t *seg = con_segment_node_set(set, holder, &length);
    // The first entry always begins a frame, so a segment whose innermost frame starts there
    // goes whole.
    uint32_t opener = 0;
    // The search runs from the top down to index 1; finding nothing leaves opener at 0, which
    // keeps no entries of this segment.
    for (uint32_t i = length; i-- > 1;) {
        if (is_frame_start_con(seg[i])) {
            opener = i;
            break;
        }
    }
    if (assign(node->con, &node->con_len, seg, opener) == 0)
        return 0;
    node->h.con_size = static_cast<int32_t>(node->con_len);
    node->h.prev_con = h->prev_con;
    node->h.cons_size = h->cons_size - static_cast<int32_t>(length - opener);
    return 1;
}

uint32_t get_size_con_stack_trigset_node(const node_set *set, uint32_t id)
{
    // The total is maintained by each push and pop, so the depth is known without walking the
    // chain.
    return static_cast<uint32_t>(header_at(set, id)->cons_size);
}

// ---------------------------------------------------------------- registers

void cp_registers_trigset_node(trigset_node *node, const node_set *set, uint32_t id)
{
    const trigset_node_header *h = header_at(set, id);
    node->h.reg1 = h->reg1;
    node->h.reg2 = h->reg2;
    node->h.reg3 = h->reg3;
}

// ---------------------------------------------------------------- flattening

uint32_t flat_mem_stack_node_set(dl_tab *table, const node_set *set, uint32_t id)
{
    // Entries come out from the top of the stack to the bottom: a segment 7 8 linked to a node
    // holding 5 gives 8 7 5. If the table cannot grow, the count covers the topmost segments
    // copied so far.
    uint32_t n = 0;
    for (uint32_t at = mem_holder(set, id); at != kNone; at = static_cast<uint32_t>(header_at(set, at)->prev_mem)) {
        const trigset_node_header *h = header_at(set, at);
        const int32_t *seg = mem_segment(set, at);
        if (!fits(table, n + static_cast<uint32_t>(h->mem_size)) &&
            dl_tab_adapt_size(table, n + static_cast<uint32_t>(h->mem_size)) == 0)
            return n;
        for (int32_t i = h->mem_size; i-- > 0;)
            table->values[n++] = seg[i];
    }
    return n;
}

uint32_t flat_con_stack_node_set(dl_tab *table, const node_set *set, uint32_t id)
{
    uint32_t n = 0;
    // Same order as for memory, but each segment is read through its offset into cons, so nodes
    // sharing a stored segment each contribute their own copy of it.
    for (uint32_t at = con_holder(set, id); at != kNone; at = static_cast<uint32_t>(header_at(set, at)->prev_con)) {
        uint32_t length = 0;
        const int32_t *seg = con_segment_node_set(set, at, &length);
        if (!fits(table, n + length) && dl_tab_adapt_size(table, n + length) == 0)
            return n;
        for (uint32_t i = length; i-- > 0;)
            table->values[n++] = seg[i];
    }
    return n;
}

// ---------------------------------------------------------------- traces

void display_node_in_node_set_std(FILE *out, const node_set *set, uint32_t id)
{
    const trigset_node_header *h = header_at(set, id);
    std::fprintf(out, "NODE: TI(last_item=%d,graph_state=%d) X2(%d)\n", h->last_item, h->graph_state, h->x2);
    std::fprintf(out, "OPS\t\t[ tp=%d(%s)", h->type, name_trigset_node_kind(h->type));
    print_link(out, h->prev_op);
    std::fputs("]\n", out);
}

void display_trigset_node_std(FILE *out, const trigset_node *node)
{
    std::fprintf(out, "NODE: TI(last_item=%d,graph_state=%d) X2(", node->h.last_item, node->h.graph_state);
    for (uint32_t i = 0; i < node->nb_pairs; ++i)
        std::fprintf(out, "[li_state:%d,trigset_node_id:%d],", node->pairs->values[2 * i],
                     node->pairs->values[2 * i + 1]);
    std::fputs(")\n", out);
    std::fprintf(out, "OPS\t\t[ tp=(%s)", name_trigset_node_kind(node->h.type));
    std::fputs(" prevop=(", out);
    print_link(out, node->h.prev_op);
    std::fprintf(out, ") opst_len=(%u) ]\n", node->op_len);
    std::fputs("MSINFO\t\t[ prev=(", out);
    print_link(out, node->h.prev_mem);
    std::fprintf(out, ") memst_len=(%u) ]\n", node->mem_len);
    std::fputs("OPSTACK\t\t[", out);
    print_list(out, node->ops->values, node->op_len);
    std::fputs("]\n", out);
    std::fputs("MEMSTACK\t[", out);
    print_list(out, node->mem->values, node->mem_len);
    std::fputs("]\n", out);
}

void display_node_set_std(FILE *out, const node_set *set)
{
    std::fputs("==========================================>\n", out);
    std::fputs("node_id:ti/trans_pos/x2/type/prev_op/op_size/prev_mem/mem_size/prev_con/con_size/cons_size/"
               "reg1/reg2/reg3/[ops]/[mem]/[con]\n",
               out);
    for (uint32_t id = 0; id < set->used;) {
        const int32_t *r = record(set, id);
        const trigset_node_header *h = header_at(set, id);
        std::fprintf(out, "%u:", id);
        for (uint32_t w = 0; w < TRIGSET_NODE_HEADER_WORDS; ++w)
            std::fprintf(out, w == 0 ? "%d" : "/%d", r[w]);
        std::fputs("\tOP:", out);
        print_list(out, op_segment(set, id), static_cast<uint32_t>(h->op_size));
        std::fputs("\tMEM:", out);
        print_list(out, mem_segment(set, id), static_cast<uint32_t>(h->mem_size));
        std::fputs("\tCON:", out);
        uint32_t length = 0;
        // A node without own constraints gives a null pointer and length 0, and print_list then
        // reads nothing.
        const int32_t *con = con_segment_node_set(set, id, &length);
        print_list(out, con, length);
        std::fputs("\n", out);
        const uint32_t step = static_cast<uint32_t>(set->sizes->values[id]);
        // A size of 0 would keep id in place and repeat the same record forever.
        if (step == 0)
            break;
        id += step;
    }
}
