// Regular-expression trees compiled into byte automata.
#include "qvltk/treg_build_nfa.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvltk/treg_class.h"
#include "qvltk/treg_context.h"
#include "qvltk/treg_tree.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/regset.h"

namespace {

// A piece of automaton with one entry and one exit state. The default value stands for "not
// built": build_all uses made() to see which operands are ready, and a step returns an empty
// fragment to report failure.
struct fragment {
    uint32_t start = QV_NONE;
    uint32_t end = QV_NONE;
    bool made() const { return start != QV_NONE; }
};

// The automaton under construction: state 0 is the start; fragments are kept per node id.
class nfa_set {
  public:
    // The fragments are indexed by node id, one slot per tree node, and start out unbuilt. The
    // automaton is borrowed: treg_build_nfa frees it on failure or wraps it on success.
    nfa_set(const treg_tree *tree, const treg_context *c, at_l13 *a)
        : tree_(tree), context_(c), a_(a), fragments_(nb_nodes_treg_tree(tree))
    {
    }

    bool build_all();
    fragment expression() const { return fragments_[expression_treg_tree(tree_)]; }
    bool anchor(const fragment &f);

  private:
    uint32_t new_state()
    {
        // Failure is sticky: after the first one, new_state answers 0 and edge does nothing, so
        // builders can run on without testing each call. The 0 is a real state number, so results
        // must not be used before failed_ is checked.
        if (failed_)
            return 0;
        if (a_->nb_states >= TREG_MAX_NFA_STATES) {
            QV_RAISE(QV_ERR_WARNING, "Regular expression too large (more than %u states)\n", TREG_MAX_NFA_STATES);
            failed_ = true;
            return 0;
        }
        // add_state_atl13 answers 0 on failure and otherwise one more than the new state's number,
        // hence the subtraction.
        const uint32_t n = add_state_atl13(a_);
        if (n == 0) {
            failed_ = true;
            return 0;
        }
        return n - 1;
    }
    void edge(uint32_t from, uint32_t label, uint32_t to)
    {
        if (!failed_ && add_tr_atl13_ordered(a_, from, label, to) == nullptr)
            failed_ = true;
    }
    fragment pair()
    {
        fragment f;
        f.start = new_state();
        f.end = new_state();
        return f;
    }

    bool build_node(uint32_t id, const std::vector<uint32_t> *branches);
    std::vector<uint32_t> alternatives(uint32_t id) const;
    std::vector<uint32_t> factors(uint32_t id) const;
    uint32_t star_core(uint32_t id) const;
    bool same_subtree(uint32_t a, uint32_t b) const;
    fragment literal(const treg_node &node);
    fragment byte_set(const unsigned char *tab);
    fragment included(const treg_node &node);
    bool copy_automaton(fso *g, const std::vector<uint32_t> &copy, uint32_t end);
    fragment counted(const treg_node &node, fragment child);
    fragment clone(fragment f);
    uint32_t fragment_size(fragment f) const;

    const treg_tree *tree_;
    const treg_context *context_;
    at_l13 *a_;
    std::vector<fragment> fragments_;
    bool failed_ = false;
};

fragment nfa_set::byte_set(const unsigned char *tab)
{
    // Two states joined by one transition per byte in the table; reserved bytes are left out,
    // because the automaton uses them for its own marks. An empty table gives an exit that cannot
    // be reached, so the fragment matches nothing, yet it still counts as made.
    fragment f = pair();
    for (uint32_t b = 0; b < 256 && !failed_; b++)
        if (tab[b] && !is_reserved_byte_treg(b))
            edge(f.start, b, f.end);
    return f;
}

fragment nfa_set::literal(const treg_node &node)
{
    // Classes are recognised by the type name, since build_node sends three kinds here. The node
    // keeps the body without brackets, and they are put back because the table functions take the
    // whole class: a body "a-c" becomes "[a-c]", or "[^a-c]" when negated.
    if (node.type == "regset" || node.type == "notregset") {
        unsigned char tab[256];
        const bool negated = node.type == "notregset";
        const std::string text = (negated ? "[^" : "[") + node.string + "]";
        if (negated)
            set_tab_regset_treg(tab, text.c_str(), context_);
        else
            set_tab_regset(tab, text.c_str());
        return byte_set(tab);
    }
    fragment f;
    f.start = new_state();
    // Empty text still needs distinct entry and exit states, joined by an empty move.
    if (node.string.empty()) {
        f.end = new_state();
        edge(f.start, TREG_EMPTY_MOVE, f.end);
        return f;
    }
    // A chain with one state more than there are bytes: "abc" takes four states and three
    // transitions. Iterating as unsigned char keeps labels in 0 to 255, where a signed char would
    // give huge labels for bytes above 127.
    uint32_t at = f.start;
    for (unsigned char byte : node.string) {
        const uint32_t next = new_state();
        edge(at, byte, next);
        at = next;
    }
    f.end = at;
    return f;
}

// g's transitions between the states copy gives, and an empty move from each final one to
// end; false when a label is not a byte or a target is out of range.
bool nfa_set::copy_automaton(fso *g, const std::vector<uint32_t> &copy, uint32_t end)
{
    // Works through the generic slots, so the file may hold any representation that provides them.
    // A true answer does not rule out a failed edge, so the caller also tests failed_.
    fso_trans_iterator t(g);
    if (!t.ok())
        return false;
    for (uint32_t s = 0; s < g->nb_states && !failed_; s++) {
        for (void *c = t.first(s); c != nullptr; c = t.next()) {
            uint32_t label = 0;
            g->slots.labelsX(g, &label, c);
            const uint32_t target = g->slots.arrStateX(g, c);
            if (label > 255 || target >= g->nb_states)
                return false;
            edge(copy[s], label, copy[target]);
        }
        // The file may have several final states of different types. Each gets an empty move to
        // the one exit a fragment may have, and the types themselves are dropped.
        if (g->slots.stateType(g, s) != 0)
            edge(copy[s], TREG_EMPTY_MOVE, end);
    }
    return true;
}

fragment nfa_set::included(const treg_node &node)
{
    const std::string path = resolve_include_treg_context(context_, node.string);
    // An empty path means that the inclusion was not resolved. The unbuilt fragment returned here
    // makes build_node answer false, which ends the compilation.
    if (path.empty())
        return {};
    fso *g = load_fsobject(path.c_str());
    if (g == nullptr)
        return {};
    fragment f;
    // The slots are tested before they are called, as a representation may leave some of them
    // null. The size test comes before the copy table is allocated.
    const bool usable = g->slots.spaceDim != nullptr && g->slots.spaceDim(g) == 1 && g->slots.getTransX != nullptr &&
                        g->slots.stateType != nullptr;
    if (!usable || g->nb_states >= TREG_MAX_NFA_STATES) {
        QV_RAISE(QV_ERR_ERROR, "Automaton file \"%s\" is not a one-band byte automaton\n", node.string.c_str());
        rm_fsobject(g);
        return {};
    }
    std::vector<uint32_t> copy(g->nb_states);
    // All copies are made before any transition, because transitions may lead forward to states
    // with higher numbers.
    for (uint32_t &s : copy)
        s = new_state();
    const uint32_t end = new_state();
    if (!copy_automaton(g, copy, end))
        QV_RAISE(QV_ERR_ERROR, "Automaton file \"%s\" is not a one-band byte automaton\n", node.string.c_str());
    else if (!copy.empty() && !failed_) {
        // State 0 of a loaded automaton is its start, so its copy is the entry. An automaton
        // without states has no entry and leaves the fragment unbuilt.
        f.start = copy[0];
        f.end = end;
    }
    rm_fsobject(g);
    return f;
}

// States of a closed fragment, as clone would copy them.
uint32_t nfa_set::fragment_size(fragment f) const
{
    std::vector<uint32_t> todo{f.start};
    std::unordered_map<uint32_t, bool> seen{{f.start, true}};
    for (size_t i = 0; i < todo.size(); i++)
        for (const at_l13_cell *c = first_cell_at_l13(a_, todo[i]); c != nullptr; c = c->next)
            if (seen.emplace(cel_d_13(c), true).second)
                todo.push_back(cel_d_13(c));
    // The exit is counted even when no path leads to it, as clone makes a copy of it in that case
    // too.
    return static_cast<uint32_t>(seen.size() + (seen.count(f.end) ? 0 : 1));
}

// A copy of a closed fragment: parents join fragments only after every copy is made, so
// all that is reachable from its start is its own.
fragment nfa_set::clone(fragment f)
{
    std::unordered_map<uint32_t, uint32_t> copy;
    std::vector<uint32_t> todo{f.start};
    // First pass: a breadth-first walk gives a new state to each state reachable from the entry.
    // The second pass then adds the transitions, when the copy of each target is known. Loops are
    // handled by the map, which stops a state from being visited twice.
    copy[f.start] = new_state();
    for (size_t i = 0; i < todo.size() && !failed_; i++)
        for (const at_l13_cell *c = first_cell_at_l13(a_, todo[i]); c != nullptr; c = c->next)
            if (copy.find(cel_d_13(c)) == copy.end()) {
                copy[cel_d_13(c)] = new_state();
                todo.push_back(cel_d_13(c));
            }
    // An exit can be unreachable, for instance after an empty byte set. It still needs a copy,
    // since callers attach moves to it.
    if (copy.find(f.end) == copy.end())
        copy[f.end] = new_state();
    for (size_t i = 0; i < todo.size() && !failed_; i++) {
        std::vector<std::pair<uint32_t, uint32_t>> cells;   // the list grows while copied otherwise
        for (const at_l13_cell *c = first_cell_at_l13(a_, todo[i]); c != nullptr; c = c->next)
            cells.emplace_back(cel_g_13(c), cel_d_13(c));
        for (const auto &[label, target] : cells)
            edge(copy[todo[i]], label, copy[target]);
    }
    return {copy[f.start], copy[f.end]};
}

// A decimal count, or QV_NONE for "infinity"; above the limit: the limit plus one.
uint32_t count_of(const std::string &text)
{
    if (text == "infinity")
        return QV_NONE;
    // Reading stops at the first character that is not a digit, so an empty text gives 0.
    // Returning as soon as the limit is passed keeps a long run of digits from overflowing.
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + static_cast<uint64_t>(c - '0');
        if (n > TREG_MAX_REPEAT)
            return TREG_MAX_REPEAT + 1;
    }
    return static_cast<uint32_t>(n);
}

// Unrolls a repetition into a chain of copies joined by empty moves, with exits to a common end
// state. The child serves as the first link, so it must still be unattached when it is cloned.
fragment nfa_set::counted(const treg_node &node, fragment child)
{
    const uint32_t m = count_of(node.min);
    const uint32_t M = count_of(node.max);
    for (uint32_t n : {m, M})
        if (n != QV_NONE && n > TREG_MAX_REPEAT) {
            QV_RAISE(QV_ERR_WARNING, "Repetition count above %u in a regular expression\n", TREG_MAX_REPEAT);
            failed_ = true;
            return {};
        }
    if (m == QV_NONE) {   // "{infinity}" is not a lower bound
        failed_ = true;
        return {};
    }
    // The number of clones beyond the child itself. A bounded count needs M links in all, so {2,4}
    // makes 3 clones; an open one needs m links, so {3,} makes 2 and lets the last link loop.
    const uint32_t copies = M == QV_NONE ? (m >= 2 ? m - 1 : 0) : (M >= 2 ? M - 1 : 0);
    // Checked before any copy is made, so nested counts, which multiply each other, are refused at
    // once instead of filling memory first. The product is taken in 64 bits as it could wrap in
    // 32.
    if (copies > 0 && static_cast<uint64_t>(fragment_size(child)) * copies + a_->nb_states > TREG_MAX_NFA_STATES) {
        QV_RAISE(QV_ERR_WARNING, "Regular expression too large (more than %u states)\n", TREG_MAX_NFA_STATES);
        failed_ = true;
        return {};
    }
    std::vector<fragment> chain{child};
    // The clones are made from the child before the chain is linked. Linked earlier, the child's
    // exit would lead into the next link, and the next clone would copy that as well.
    for (uint32_t k = 0; k < copies && !failed_; k++)
        chain.push_back(clone(child));
    if (failed_)
        return {};
    for (size_t k = 0; k + 1 < chain.size(); k++)
        edge(chain[k].end, TREG_EMPTY_MOVE, chain[k + 1].start);
    if (M == QV_NONE && m == 0) {   // as zero or more
        // A fresh pair keeps the bypass and the loop off the child's own entry and exit, as for a
        // star.
        fragment f = pair();
        edge(f.start, TREG_EMPTY_MOVE, child.start);
        edge(child.end, TREG_EMPTY_MOVE, f.end);
        edge(child.end, TREG_EMPTY_MOVE, child.start);
        edge(f.start, TREG_EMPTY_MOVE, f.end);
        return f;
    }
    if (M == QV_NONE && m == 1) {   // as one or more
        edge(child.end, TREG_EMPTY_MOVE, child.start);
        return child;
    }
    const uint32_t E = new_state();
    if (M == QV_NONE) {
        // With {3,} the third link may repeat, and its exit also leads to the common end, so three
        // or more passes are accepted.
        edge(chain.back().end, TREG_EMPTY_MOVE, chain.back().start);
        edge(chain.back().end, TREG_EMPTY_MOVE, E);
        return {child.start, E};
    }
    // The exit of link k leads to the end for k from m to M: with {2,4}, links 2, 3 and 4. When
    // the maximum is below the minimum no such move is added, so the end stays unreachable and
    // that part matches nothing.
    for (uint32_t k = m > 1 ? m : 1; k <= M; k++)
        edge(chain[k - 1].end, TREG_EMPTY_MOVE, E);
    if (m == 0)
        edge(child.start, TREG_EMPTY_MOVE, E);
    return {child.start, E};
}

// Builds one node from operands that build_all has already built. branches is non-null for
// alternations and concatenations and replaces the node's own children, as it may hold fewer or
// deeper nodes. The fragment is stored when the node succeeded.
bool nfa_set::build_node(uint32_t id, const std::vector<uint32_t> *branches)
{
    const treg_node &node = *get_node_treg_tree(tree_, id);
    fragment f;
    switch (node.kind) {
    case TREG_TEXT:
    case TREG_REGSET:
    case TREG_NOTREGSET: f = literal(node); break;
    case TREG_SPECIAL: {
        unsigned char tab[256];
        set_tab_special_treg(tab, node.string.c_str());
        f = byte_set(tab);
        break;
    }
    case TREG_FILE: f = included(node); break;
    case TREG_STAR: {
        const fragment c = fragments_[node.children.at(0)];
        if (get_node_treg_tree(tree_, node.children.at(0))->kind == TREG_STAR) {
            f = c;   // a star of a star is the same star; nesting them would cost the square
            break;
        }
        // Thompson's construction with four empty moves: enter, leave, repeat and bypass. The new
        // pair keeps moves from the surroundings from mixing with the repeat move inside.
        f = pair();
        edge(f.start, TREG_EMPTY_MOVE, c.start);
        edge(c.end, TREG_EMPTY_MOVE, f.end);
        edge(c.end, TREG_EMPTY_MOVE, c.start);
        edge(f.start, TREG_EMPTY_MOVE, f.end);
        break;
    }
    case TREG_PLUS:
    case TREG_QMARK: {
        f = fragments_[node.children.at(0)];
        // Repeats in place without new states: the move from exit back to entry makes another pass
        // possible, and at least one pass is still needed to reach the exit.
        if (node.kind == TREG_PLUS)
            edge(f.end, TREG_EMPTY_MOVE, f.start);
        else
            edge(f.start, TREG_EMPTY_MOVE, f.end);
        break;
    }
    case TREG_CAT:
        // Joins the exit of each factor to the entry of the next, so the whole runs from the first
        // entry to the last exit and needs no states of its own. A single factor gives its own
        // fragment.
        for (size_t k = 0; k + 1 < branches->size(); k++)
            edge(fragments_[(*branches)[k]].end, TREG_EMPTY_MOVE, fragments_[(*branches)[k + 1]].start);
        f = {fragments_[branches->front()].start, fragments_[branches->back()].end};
        break;
    case TREG_OR:
        f = pair();
        for (uint32_t child : *branches) {
            edge(f.start, TREG_EMPTY_MOVE, fragments_[child].start);
            edge(fragments_[child].end, TREG_EMPTY_MOVE, f.end);
        }
        break;
    case TREG_COUNT: f = counted(node, fragments_[node.children.at(0)]); break;
    default:
        QV_RAISE(QV_ERR_ERROR, "Unknown operator (%d)\n", node.kind);
        return false;
    }
    // A step can fail through the flag or by returning an unbuilt fragment, as an unresolved
    // inclusion does; both end here.
    if (failed_ || !f.made())
        return false;
    fragments_[id] = f;
    return true;
}

// The alternatives under an alternation, nested alternations opened: one start state
// then reaches every branch in one empty move, instead of through a chain of them whose
// closures would cost the square of the number of branches.
std::vector<uint32_t> nfa_set::alternatives(uint32_t id) const
{
    std::vector<uint32_t> out, stack{id};
    while (!stack.empty()) {
        const uint32_t at = stack.back();
        stack.pop_back();
        const treg_node &node = *get_node_treg_tree(tree_, at);
        // A nested alternation without operands is kept as a branch, so that build_all reaches it
        // and reports the malformed node instead of dropping it silently.
        if (node.kind != TREG_OR || (at != id && node.children.empty())) {
            out.push_back(at);
            continue;
        }
        // Pushed in reverse so that the stack yields the branches from left to right: for a|(b|c)
        // the result is a, b, c.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            stack.push_back(*it);
    }
    return out;
}

// A star of a star is the star itself.
uint32_t nfa_set::star_core(uint32_t id) const
{
    for (;;) {
        const treg_node &node = *get_node_treg_tree(tree_, id);
        // A star without exactly one operand is returned as it is; build_all rejects it when its
        // turn comes.
        if (node.kind != TREG_STAR || node.children.size() != 1 ||
            get_node_treg_tree(tree_, node.children[0])->kind != TREG_STAR)
            return id;
        id = node.children[0];
    }
}

// Two subtrees written alike, compared without recursion: nesting is the input's to choose.
bool nfa_set::same_subtree(uint32_t a, uint32_t b) const
{
    std::vector<std::pair<uint32_t, uint32_t>> todo{{a, b}};
    while (!todo.empty()) {
        // The pair is copied out because pop_back destroys the element it came from.
        const auto [x, y] = todo.back();
        todo.pop_back();
        // The same node id means the same subtree, so there is nothing to walk.
        if (x == y)
            continue;
        const treg_node &p = *get_node_treg_tree(tree_, x);
        const treg_node &q = *get_node_treg_tree(tree_, y);
        if (p.kind != q.kind || p.string != q.string || p.type != q.type || p.min != q.min || p.max != q.max ||
            p.children.size() != q.children.size())
            return false;
        for (size_t k = 0; k < p.children.size(); k++)
            todo.emplace_back(p.children[k], q.children[k]);
    }
    return true;
}

// The factors of a concatenation, a starred factor right after the same starred factor
// left out: X*X* is X*, and a long run of them would otherwise make epsilon removal and
// determinisation cost the square of the run or worse.
std::vector<uint32_t> nfa_set::factors(uint32_t id) const
{
    const treg_node &node = *get_node_treg_tree(tree_, id);
    std::vector<uint32_t> out;
    for (uint32_t child : node.children) {
        const uint32_t core = star_core(child);
        // The first factor is kept, so a concatenation with operands does not become empty.
        // Comparing star cores lets X**X* shrink like X*X*. A factor in between stops the
        // shortening: X*YX* keeps all three.
        if (!out.empty() && get_node_treg_tree(tree_, core)->kind == TREG_STAR &&
            same_subtree(star_core(out.back()), core))
            continue;
        out.push_back(child);
    }
    return out;
}

bool nfa_set::build_all()
{
    const uint32_t top = expression_treg_tree(tree_);
    if (top == QV_NONE)
        return false;
    // The first state added gets number 0, where anchor attaches the expression. It must therefore
    // be made before any fragment.
    new_state();   // the automaton's start
    // Post-order with an explicit stack: nesting depth is the input's to choose. Each node
    // keeps the index of its next operand to build, so a long concatenation costs linear time.
    std::vector<uint32_t> next(nb_nodes_treg_tree(tree_), 0);
    std::unordered_map<uint32_t, std::vector<uint32_t>> branches;   // operands of alternations and concatenations
    std::vector<uint32_t> stack{top};
    while (!stack.empty()) {
        const uint32_t id = stack.back();
        const treg_node &node = *get_node_treg_tree(tree_, id);
        const bool listed = node.kind == TREG_OR || node.kind == TREG_CAT;
        // The list is worked out once, on the first visit, and kept, because the node comes back
        // to the top of the stack after each operand.
        if (listed && branches.find(id) == branches.end())
            branches[id] = node.kind == TREG_OR ? alternatives(id) : factors(id);
        const size_t n = listed ? branches[id].size() : node.children.size();
        auto operand = [&](size_t k) { return listed ? branches[id][k] : node.children[k]; };
        // Skips the operands already built. Since the index is kept per node, the next visit goes
        // on where this one stopped instead of starting from the first operand again.
        while (next[id] < n && fragments_[operand(next[id])].made())
            next[id]++;
        if (next[id] < n) {
            // The node stays on the stack below its operand and is looked at again once that is
            // built.
            stack.push_back(operand(next[id]));
            continue;
        }
        // The shape is checked here because build_node reads the first operand of these kinds, and
        // the first and last factor of a concatenation, without testing that they exist.
        const bool operand_kind = node.kind == TREG_STAR || node.kind == TREG_PLUS || node.kind == TREG_QMARK ||
                                  node.kind == TREG_COUNT;
        if ((operand_kind && node.children.size() != 1) ||
            ((node.kind == TREG_CAT || node.kind == TREG_OR) && node.children.empty())) {
            QV_RAISE(QV_ERR_ERROR, "Unknown operator (%d)\n", node.kind);
            return false;
        }
        if (!build_node(id, listed ? &branches[id] : nullptr))
            return false;
        stack.pop_back();
    }
    return !failed_;
}

// Joins the automaton's start to the finished expression and marks the final state. Needs a
// successful build_all, since f must be made.
bool nfa_set::anchor(const fragment &f)
{
    props *p = a_->props;
    const bool anchored = (tree_->start_anchor || tree_->end_anchor) && get_ignore_anchors_treg_context(context_) == 0;
    if (!anchored) {
        edge(0, TREG_EMPTY_MOVE, f.start);
        set_type_at_l13(a_, f.end, FSO_FINAL);
        p->start_anchor = p->end_anchor = p->anchor_letters = 0;
    } else {
        // One anchor on either side is enough for the start letter to be added, so an expression
        // anchored just at its end also begins with it. The end letter is added for an end anchor
        // alone; the properties record which anchors were written.
        edge(0, TREG_START_LETTER, f.start);
        uint32_t last = f.end;
        if (tree_->end_anchor) {
            last = new_state();
            edge(f.end, TREG_END_LETTER, last);
        }
        // After a failed new_state, last would be 0, and the automaton's start would be marked
        // final.
        if (!failed_)
            set_type_at_l13(a_, last, FSO_FINAL);
        p->start_anchor = tree_->start_anchor;
        p->end_anchor = tree_->end_anchor;
        p->anchor_letters = 1;
    }
    // The automaton was put together by hand, so nothing is known of its shape and later
    // algorithms must not rely on older values. Empty moves are declared present so that they get
    // removed.
    p->pruned = p->tree = p->acyclic = PROP_UNKNOWN;
    p->deterministic = p->minimal = PROP_UNKNOWN;
    p->epsilon_transitions = PROP_YES;
    return !failed_;
}

// The budget of one step of one expression, this thread's while it lives.
class work_scope {
  public:
    // Installs its own budget and remembers the one in force, which the destructor puts back, so
    // scopes may nest. budget_ must stay declared before before_, whose initialiser passes its
    // address. Copying is disabled since the installed pointer refers to this very object.
    work_scope() : budget_{TREG_MAX_WORK, 0}, before_(set_work_budget_fso(&budget_)) {}
    ~work_scope() { set_work_budget_fso(before_); }
    work_scope(const work_scope &) = delete;
    work_scope &operator=(const work_scope &) = delete;
    // True, after the warning, when the step ran out of budget.
    bool refused() const
    {
        // The flag is read after the step has returned. The step's result must then be dropped
        // even if it is not null, as it may be incomplete.
        if (budget_.exhausted)
            QV_RAISE(QV_ERR_WARNING, "Regular expression too complex (more than %llu steps to compile)\n",
                     static_cast<unsigned long long>(TREG_MAX_WORK));
        return budget_.exhausted != 0;
    }

  private:
    fso_work_budget budget_;
    fso_work_budget *before_;
};

} // namespace

fso *treg_determinise(fso *nfa)
{
    if (nfa == nullptr)
        return nullptr;
    // A budget of its own, separate from the one for removing empty moves. The argument stays the
    // caller's on both outcomes.
    work_scope scope;
    fso *dfa = det_fsobject(nullptr, nfa, 0);
    if (scope.refused()) {
        rm_fsobject(dfa);
        return nullptr;
    }
    return dfa;
}

fso *treg_build_nfa(const treg_tree *tree, const treg_context *c)
{
    if (tree == nullptr || expression_treg_tree(tree) == QV_NONE)
        return nullptr;
    // The node count is a first estimate of the size; the automaton grows through add_state_atl13
    // as fragments are built.
    at_l13 *a = init_at_l13(nb_nodes_treg_tree(tree) + 1);
    if (a == nullptr)
        return nullptr;
    nfa_set set(tree, c, a);
    if (!set.build_all() || !set.anchor(set.expression())) {
        free_at_l13(a);
        return nullptr;
    }
    // Up to here the bare automaton is freed directly; once wrapped it belongs to the record, and
    // rm_fsobject releases both.
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr) {
        free_at_l13(a);
        return nullptr;
    }
    // The empty-move label must be declared before the removal below, which otherwise could not
    // tell those transitions from ordinary bytes.
    set_epsilon_fso(f, 0, TREG_EMPTY_MOVE);
    // Opened after the construction, which is bounded by the state limit instead, so the whole
    // budget goes to the removal of empty moves.
    work_scope scope;
    supp_epsi_simple_fsobject(f, nullptr);
    if (scope.refused()) {
        rm_fsobject(f);
        return nullptr;
    }
    return f;
}

fso *treg_compile_tree(const treg_tree *tree, const treg_context *c)
{
    fso *nfa = treg_build_nfa(tree, c);
    if (nfa == nullptr)
        return nullptr;
    fso *dfa = treg_determinise(nfa);
    // The intermediate automaton is released whether or not determinisation succeeded; a null
    // result is passed on to the caller.
    rm_fsobject(nfa);
    return dfa;
}
