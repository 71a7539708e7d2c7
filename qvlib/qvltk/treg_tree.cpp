// treg_tree: the syntax tree of one regular expression.
#include "qvltk/treg_tree.h"

#include <new>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

// Node storage grows through std::vector; running out of memory must not unwind past
// this module, so every growth goes through here.
template <typename Grow> uint32_t guarded(Grow grow)
{
    try {
        // Grow answers a node id or a plain 1; QV_NONE is kept for running out of memory, which is
        // how callers tell the two apart.
        return grow();
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Out of memory while building a regular-expression tree\n");
        return QV_NONE;
    }
}

// Accepts a null tree, so the builders can refuse a missing tree and a bad operand id with one
// test.
bool has_node(const treg_tree *t, uint32_t id) { return t != nullptr && id < t->nodes->size(); }

// Ids are positions in the vector and nodes are only appended, so an id holds until the tree is
// cleared. The append may move all nodes: references taken before this call must not be used after
// it.
uint32_t new_node(treg_tree *t, int32_t kind)
{
    treg_node node;
    node.kind = kind;
    t->nodes->push_back(std::move(node));
    return static_cast<uint32_t>(t->nodes->size() - 1);
}

} // namespace

treg_tree *init_treg_tree()
{
    auto *t = new (std::nothrow) treg_tree{};
    if (t == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "Out of memory while building a regular-expression tree\n");
        return nullptr;
    }
    t->nodes = new (std::nothrow) std::vector<treg_node>();
    // The first node gets id 0, which makes it the top node that the other functions expect at
    // that position.
    if (t->nodes == nullptr || guarded([&] { return new_node(t, 0); }) == QV_NONE) {
        delete t->nodes;
        delete t;
        return nullptr;
    }
    (*t->nodes)[0].string = "Top";
    return t;
}

// An owner that differs from the tree's leaves it untouched. A new tree starts with count 0, and
// both 0 and 1 mean a single holder, so the first matching call frees it.
void rm_treg_tree(treg_tree *t, int32_t owner)
{
    if (t == nullptr || t->owner != owner)
        return;
    if (t->count > 1) {
        t->count--;
        return;
    }
    delete t->nodes;
    delete t;
}

void clear_treg_tree(treg_tree *t)
{
    t->nodes->resize(1);   // never grows: cannot throw
    // The top node's child id refers to a node just dropped; left in place, it would name whatever
    // node is created next under that id.
    t->nodes->front().children.clear();
    t->start_anchor = 0;
    t->end_anchor = 0;
}

void set_start_anchor_treg_tree(treg_tree *t, int32_t flag) { t->start_anchor = flag; }
int32_t get_start_anchor_treg_tree(const treg_tree *t) { return t->start_anchor; }
void set_end_anchor_treg_tree(treg_tree *t, int32_t flag) { t->end_anchor = flag; }
int32_t get_end_anchor_treg_tree(const treg_tree *t) { return t->end_anchor; }

uint32_t create_single_treg_tree(treg_tree *t, int32_t kind, const char *text, size_t n, const char *type)
{
    if (t == nullptr)
        return QV_NONE;
    // If copying the text runs out of memory, the new node stays in the vector but nothing refers
    // to it.
    return guarded([&] {
        const uint32_t id = new_node(t, kind);
        treg_node &node = (*t->nodes)[id];
        if (text != nullptr)
            node.string.assign(text, n);
        if (type != nullptr)
            node.type = type;
        return id;
    });
}

uint32_t create_cat_treg_tree(treg_tree *t, uint32_t a, uint32_t b)
{
    // Equal operands are refused because the merge below would insert a node's children into that
    // same list and then empty it.
    if (!has_node(t, a) || !has_node(t, b) || a == b)
        return QV_NONE;
    return guarded([&] {
        std::vector<treg_node> &nodes = *t->nodes;
        const bool a_cat = nodes[a].kind == TREG_CAT, b_cat = nodes[b].kind == TREG_CAT;
        if (a_cat && b_cat) {
            // With a = 3 holding {1, 2} and b = 6 holding {4, 5}, node 3 ends with {1, 2, 4, 5}
            // and is answered; node 6 stays, childless and unreferenced.
            std::deque<uint32_t> &into = nodes[a].children;
            into.insert(into.end(), nodes[b].children.begin(), nodes[b].children.end());
            nodes[b].children.clear();
            return a;
        }
        if (a_cat) {
            nodes[a].children.push_back(b);
            return a;
        }
        if (b_cat) {
            // The single operand stands to the left, so it goes in front to keep the order of the
            // text.
            nodes[b].children.push_front(a);
            return b;
        }
        const uint32_t id = new_node(t, TREG_CAT);
        (*t->nodes)[id].children = {a, b};
        return id;
    });
}

uint32_t make_or_treg_tree(treg_tree *t, uint32_t a, uint32_t b)
{
    if (!has_node(t, a) || !has_node(t, b))
        return QV_NONE;
    return guarded([&] {
        // The children are set by indexing again, since creating the node may have moved the
        // storage.
        const uint32_t id = new_node(t, TREG_OR);
        (*t->nodes)[id].children = {a, b};
        return id;
    });
}

uint32_t join_1_treg_tree(treg_tree *t, int32_t kind, uint32_t child)
{
    if (!has_node(t, child))
        return QV_NONE;
    return guarded([&] {
        const uint32_t id = new_node(t, kind);
        (*t->nodes)[id].children = {child};
        return id;
    });
}

// The bounds are stored as text, without checking that they are numbers or that min does not
// exceed max.
uint32_t join_num_treg_tree(treg_tree *t, uint32_t child, const char *min, const char *max)
{
    if (!has_node(t, child) || min == nullptr || max == nullptr)
        return QV_NONE;
    return guarded([&] {
        const uint32_t id = new_node(t, TREG_COUNT);
        treg_node &node = (*t->nodes)[id];
        node.children = {child};
        node.min = min;
        node.max = max;
        return id;
    });
}

int close_tree_treg_tree(treg_tree *t, uint32_t expression)
{
    // Id 0 is refused because the top node would become its own child.
    if (!has_node(t, expression) || expression == 0)
        return 0;
    // Assigning the list replaces an earlier expression, so the top never has more than one child.
    // Out of memory yields QV_NONE, which differs from 1 and so gives 0.
    return guarded([&] {
        (*t->nodes)[0].children = {expression};
        return 1u;
    }) == 1u;
}

void parse_treg_tree(treg_tree *) {}

const treg_node *get_node_treg_tree(const treg_tree *t, uint32_t id)
{
    // The pointer goes stale once another node is created or the tree is cleared; keep the id
    // instead.
    return has_node(t, id) ? &(*t->nodes)[id] : nullptr;
}

// Counts the top node and also concatenations emptied by a merge, so it can exceed the number of
// nodes reachable from the top.
uint32_t nb_nodes_treg_tree(const treg_tree *t) { return static_cast<uint32_t>(t->nodes->size()); }

uint32_t expression_treg_tree(const treg_tree *t)
{
    const auto &top = t->nodes->front().children;
    return top.empty() ? QV_NONE : top.front();
}

void display_treg_tree(FILE *stream, const treg_tree *t)
{
    // Parents first, children in order; an explicit stack keeps deep trees off the C stack.
    std::vector<uint32_t> stack{0};
    // An alternation may name the same node twice; the mark lists it once.
    std::vector<bool> seen(t->nodes->size(), false);
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        if (seen[id])
            continue;
        seen[id] = true;
        const treg_node &node = (*t->nodes)[id];
        fprintf(stream, "NODE %u (NB_CHLD=%zu)", id, node.children.size());
        switch (node.kind) {
        case TREG_STAR: fputs("STAR", stream); break;
        case TREG_PLUS: fputs("PLUS", stream); break;
        case TREG_REGSET: fprintf(stream, "REGSET:%s", node.string.c_str()); break;
        case TREG_NOTREGSET: fprintf(stream, "NOT REGSET:%s", node.string.c_str()); break;
        case TREG_CAT: fputs("CAT", stream); break;
        case TREG_OR: fputs("OR", stream); break;
        case TREG_SPECIAL: fprintf(stream, "SPECIAL CHAR: %s", node.string.c_str()); break;
        case TREG_TEXT: fputs(node.string.c_str(), stream); break;
        default: fputs("<Unknown token type>", stream); break;
        }
        fputc(':', stream);
        for (uint32_t child : node.children)
            fprintf(stream, "->%u;", child);
        fputc('\n', stream);
        // Pushed in reverse so that the first child is popped first: for {1, 2}, 2 goes in before
        // 1.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            stack.push_back(*it);
    }
}

void display_treg_tree_std(const treg_tree *t) { display_treg_tree(qv_diag_stream(QV_DIAG_PROGRESS), t); }
