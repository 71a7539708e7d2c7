// The Earley parser into a parse DAG: forward pass over interned item sets, backward pass
// over back pointers into configurations (set, item, stack of open constituents).
#include "qvltk/rtn_earley.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_view.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Parses an input automaton with the grammar automaton and writes the parses as an automaton whose
// arcs carry words and bracket letters. The forward pass scans one input arc at a time into a new
// item set, closes that set by prediction and completion, and interns it by content, noting in
// back pointers how its items arose. The backward pass starts from the accepting item and follows
// those pointers to the start item, so the result holds only configurations that lead to
// acceptance. Both passes share the engine, which is cleared before and after a parse. The
// remaining functions wrap this for strings, files and rtn_l44 grammars, list the paths, or
// relabel the outermost brackets.
constexpr uint32_t kNone = QV_NONE;

// A rule of head that has reached automaton state, having begun in set origin and read up to input
// state input. An item that began in its own set has origin EARLEY_SELF, because a set has no
// number until it is interned; later sets hold the real number.
struct item {
    uint32_t head, state, origin, input;
    bool operator==(const item &o) const = default;
};

enum : uint8_t { kPredict = 1, kComplete = 2, kScan = 3 };

// A back pointer. Completions also name the item of the finished set they advanced, so the
// backward pass returns to exactly that item; scans keep the letter they read.
struct back_pointer {
    uint8_t kind;
    uint32_t set;        // EARLEY_SELF: the same set
    uint32_t item;
    uint32_t letter;     // scan: the input letter
    // The same finished item may advance several items of its origin set, so this index tells them
    // apart. It ends up on the backward stack and decides which prediction may be taken.
    uint32_t resumed;    // complete: index, in the completed item's origin set, of the item advanced
};

struct item_hash {
    size_t operator()(const item &i) const
    {
        // High bits of a large origin are shifted out here. That costs only extra collisions,
        // since operator== compares the four fields in full.
        uint64_t h = i.head * 0x9E3779B97F4A7C15ull ^ (uint64_t{i.state} << 21) ^ (uint64_t{i.origin} << 42) ^ i.input;
        h ^= h >> 29;
        return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ull);
    }
};

// Depends on word order: the same items found in another order make a different key. Lookup still
// compares whole vectors, so a collision cannot merge two sets or configurations.
struct words_hash {
    size_t operator()(const std::vector<uint32_t> &w) const
    {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t x : w)
            h = (h ^ x) * 1099511628211ull;
        return static_cast<size_t>(h);
    }
};

// items and pointers run in parallel. Item 0 is the kernel, the start item or the one made by a
// scan; close() derives the others from it.
struct item_set {
    std::vector<item> items;
    std::vector<std::vector<back_pointer>> pointers;   // per item, newest last
};

}  // namespace

struct earley_rtn_engine {
    alph_o *alph = nullptr;
    earley_limits limits;
    rtn_view view;
    // forward pass
    std::vector<item_set> sets;
    // Maps the packed items of a set, four words per item in discovery order, to its index in
    // sets.
    std::unordered_map<std::vector<uint32_t>, uint32_t, words_hash> set_ids;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> forward;   // per set: (letter, target set)
    // The set under construction. building_index gives the place of an item in it, so the two must
    // be emptied together.
    item_set building;
    std::unordered_map<item, uint32_t, item_hash> building_index;
    std::vector<uint32_t> packed;
    // backward pass
    std::unordered_map<std::vector<uint32_t>, uint32_t, words_hash> config_ids;
    // Position in this vector is the configuration's number; config_ids maps the same words back
    // to it.
    std::vector<std::vector<uint32_t>> configs;   // set, item, then (head, set, item) per stack entry
};

namespace {

// Leaves alph, limits and view alone, so limits set once hold for later parses. Set numbers mean
// nothing after this call.
void clear_engine(earley_rtn_engine *e)
{
    e->sets.clear();
    e->set_ids.clear();
    e->forward.clear();
    e->building.items.clear();
    e->building.pointers.clear();
    e->building_index.clear();
    e->config_ids.clear();
    e->configs.clear();
}

struct parse_run {
    earley_rtn_engine *e;
    const rtn *g;
    const at_l44 *input;
    uint32_t root, any;
    bool failed = false;

    bool terminal(uint32_t l) const { return is_terminal_rtn(g, l); }

    // An item already present is not added again but gains one more back pointer. This is how
    // ambiguity is kept: two derivations of an item are two pointers on it.
    void add(const item &it, const back_pointer &bp)
    {
        item_set &b = e->building;
        auto [place, fresh] = e->building_index.emplace(it, static_cast<uint32_t>(b.items.size()));
        if (fresh) {
            b.items.push_back(it);
            b.pointers.emplace_back();
        }
        b.pointers[place->second].push_back(bp);
    }

    // Closes the set under construction. The loop also reaches items that add() appends while it
    // runs, and it ends when a pass over the last item adds nothing new.
    void close()
    {
        const rtn_view &v = e->view;
        item_set &b = e->building;
        for (size_t i = 0; i < b.items.size(); i++) {
            // A copy, because add() may grow b.items and move its storage.
            const item it = b.items[i];
            const uint32_t self = static_cast<uint32_t>(i);
            for (auto [a, end] = v.arcs_of(it.state); a != end; a++) {
                if (terminal(a->label))
                    continue;
                // Rules are paths from state 0 that begin with their head letter, so the arcs with
                // that letter from state 0 lead to the state before the first symbol of the body.
                for (auto [p, pend] = v.arcs_with(0, a->label); p != pend; p++)
                    add({a->label, p->target, EARLEY_SELF, it.input}, {kPredict, EARLEY_SELF, self, 0, 0});
            }
            // Completion needs the items of an interned origin set. The start item has origin 0
            // while sets is still empty, so the size test stops it from reading a set that does
            // not exist yet.
            if (v.final[it.state] == 0 || it.origin == EARLEY_SELF || it.origin >= e->sets.size())
                continue;
            const item_set &finished = e->sets[it.origin];
            for (uint32_t k = 0; k < finished.items.size(); k++) {
                const item &o = finished.items[k];
                // The advanced item keeps the origin of the waiting item. Inside the finished set
                // EARLEY_SELF means that set, which is it.origin here: if NP began in set 3 and S
                // -> . NP VP waits there with EARLEY_SELF, the new S item gets origin 3.
                for (auto [t, tend] = v.arcs_with(o.state, it.head); t != tend; t++)
                    add({o.head, t->target, o.origin == EARLEY_SELF ? it.origin : o.origin, it.input},
                        {kComplete, EARLEY_SELF, self, 0, k});
            }
        }
    }

    // Packs, interns and, when new, keeps the set under construction; its number.
    uint32_t intern_building(bool *fresh)
    {
        item_set &b = e->building;
        e->packed.clear();
        for (const item &it : b.items)
            e->packed.insert(e->packed.end(), {it.head, it.state, it.origin, it.input});
        auto [place, is_new] = e->set_ids.emplace(e->packed, static_cast<uint32_t>(e->sets.size()));
        *fresh = is_new;
        // A known set is not stored twice. Its predictions and completions follow from its items
        // alone, so the stored pointers already cover them and only the caller's new scan has to
        // be added.
        if (is_new) {
            e->sets.push_back(std::move(b));
            e->forward.emplace_back();
        }
        // After a move the content of b is unspecified, and for a known set the old items are
        // still in it; assigning an empty set covers both cases.
        b = item_set{};
        e->building_index.clear();
        return place->second;
    }

    // Raises the error and sets failed, which lets the caller tell a limit from a sentence without
    // a parse. A count equal to the limit still passes.
    bool over(uint64_t count, uint32_t limit, const char *what)
    {
        if (count <= limit)
            return false;
        QV_RAISE(QV_ERR_ERROR, "The parse needs more than %u %s\n", limit, what);
        failed = true;
        return true;
    }

    // The accepting set, or kNone.
    uint32_t forward_pass()
    {
        const rtn_view &v = e->view;
        if (v.nb_states() == 0 || input->nb_states == 0)
            return kNone;
        auto [r, rend] = v.arcs_with(0, root);
        if (r == rend)
            return kNone;
        // add() demands a back pointer, so a dummy is given and removed on the next line. The
        // origin is the real number 0, not EARLEY_SELF, because the start set is interned first;
        // acceptance tests for that 0.
        add({root, r->target, 0, 0}, {0, 0, 0, 0, 0});
        e->building.pointers[0].clear();   // the start item points nowhere
        close();
        bool fresh = false;
        intern_building(&fresh);
        uint32_t accepting = kNone;
        // sets doubles as the work list: scans append new sets, and the loop ends once they yield
        // only known ones. The limit is tested once per set, so the count can pass it a little
        // before the error.
        for (uint32_t j = 0; j < e->sets.size(); j++) {
            if (over(e->sets.size(), e->limits.max_sets, "item sets"))
                return kNone;
            for (uint32_t k = 0; k < e->sets[j].items.size(); k++) {
                // Copied because interning below may move the storage of sets.
                const item it = e->sets[j].items[k];
                // Accepts a finished root rule that began in set 0, at an input state that is
                // itself final. If several sets qualify, the last one found is kept.
                if (it.head == root && it.origin == 0 && v.final[it.state] != 0 && it.input < input->nb_states &&
                    get_type_at_l44(input, it.input) != 0)
                    accepting = j;
                if (it.input >= input->nb_states)
                    continue;
                for (at_l44_trans *x = first_trans_at_l44(input, it.input); x != nullptr; x = x->next) {
                    // The "?" arcs are tried only when the state has no arc with the exact letter.
                    // The back pointer keeps the input letter, so the parse shows the word and not
                    // "?".
                    auto [t, tend] = v.arcs_with(it.state, x->label);
                    if (t == tend && any != kNone)
                        std::tie(t, tend) = v.arcs_with(it.state, any);
                    for (; t != tend; t++) {
                        const back_pointer scan{kScan, j, k, x->label, 0};
                        // Each scan builds a set of its own with a single kernel item. An origin
                        // of EARLEY_SELF meant set j and must become j now, as the item moves into
                        // another set.
                        add({it.head, t->target, it.origin == EARLEY_SELF ? j : it.origin, x->target}, scan);
                        close();
                        const uint32_t id = intern_building(&fresh);
                        // A known set reached by another scan gets that scan on item 0, its
                        // kernel; without it the backward pass would lose those parses.
                        if (!fresh)
                            e->sets[id].pointers[0].push_back(scan);
                        e->forward[j].push_back({x->label, id});
                    }
                }
            }
        }
        return accepting;
    }

    uint32_t intern_config(std::vector<uint32_t> &&key)
    {
        // key is a named reference, so emplace copies it and it is still intact for the move into
        // configs.
        auto [place, fresh] = e->config_ids.emplace(key, static_cast<uint32_t>(e->configs.size()));
        if (fresh)
            e->configs.push_back(std::move(key));
        return place->second;
    }

    // Writes the DAG into result; false after a limit's error.
    bool backward_pass(at_l44 *result, uint32_t accepting, dl_tab *map)
    {
        // The accepting item: the root rule ended after "$" (the set's kernel).
        uint32_t accept_item = 0;
        const item_set &f = e->sets[accepting];
        for (uint32_t k = 0; k < f.items.size(); k++)
            if (f.items[k].head == root && f.items[k].origin == 0 && e->view.final[f.items[k].state] != 0) {
                accept_item = k;
                break;
            }
        // Becomes configuration 0. Its one stack entry is the root, with kNone in place of a
        // return set and item since the root rule was not predicted.
        intern_config({accepting, accept_item, root, kNone, kNone});
        struct edge {
            uint32_t from, label, to;
        };
        // Edges run in reading order, from the earlier configuration to the later one, although
        // they are found from the end backwards.
        std::vector<edge> edges;
        std::vector<uint8_t> final_config;
        uint32_t start = kNone;
        for (uint32_t n = 0; n < e->configs.size(); n++) {
            if (over(e->configs.size(), e->limits.max_configurations, "configurations"))
                return false;
            // Copied because intern_config may move the storage of configs while c is still in
            // use.
            const std::vector<uint32_t> c = e->configs[n];
            const uint32_t s = c[0], k = c[1];
            // Set 0, item 0 is the start item, which has nothing before it.
            if (s == 0 && k == 0) {
                start = n;
                continue;
            }
            // Two words name the set and item and three belong to a stack entry: 8 words mean
            // depth 2. The last three are the head, origin set and resumed item of the innermost
            // open constituent.
            const size_t depth = (c.size() - 2) / 3;
            const uint32_t top = c[c.size() - 3];
            for (const back_pointer &bp : e->sets[s].pointers[k]) {
                const uint32_t s2 = bp.set == EARLEY_SELF ? s : bp.set;
                std::vector<uint32_t> key;
                uint32_t label = kNone;
                if (bp.kind == kScan) {
                    key = c;
                    key[0] = s2;
                    key[1] = bp.item;
                    label = bp.letter;
                } else if (bp.kind == kComplete) {
                    // Going backwards, a completion enters a constituent at its end, so the stack
                    // grows. A rule such as A -> A can push again and again without reading input;
                    // this limit ends that with an error.
                    if (over(depth + 1, e->limits.max_stack, "open constituents"))
                        return false;
                    const item &done = e->sets[s2].items[bp.item];
                    key = c;
                    key[0] = s2;
                    key[1] = bp.item;
                    // Remembers where the constituent began and which item it advanced.
                    // done.origin is a real set number, because close() does not complete items
                    // whose origin is EARLEY_SELF.
                    key.insert(key.end(), {done.head, done.origin, bp.resumed});
                    label = done.head < g->table_length ? g->close[done.head] : kNone;
                } else if (bp.kind == kPredict) {
                    // Only the item that this constituent's completion advanced.
                    if (depth < 2 || c[c.size() - 2] != s2 || c[c.size() - 1] != bp.item)
                        continue;
                    key.assign(c.begin(), c.end() - 3);
                    key[0] = s2;
                    key[1] = bp.item;
                    label = top < g->table_length ? g->open[top] : kNone;
                } else {
                    continue;
                }
                const uint32_t m = intern_config(std::move(key));
                // The scan into the accepting configuration read the end letter. It gives no edge;
                // the configuration before it becomes final, so "$" does not appear in the result.
                if (bp.kind == kScan && n == 0) {
                    if (final_config.size() <= m)
                        final_config.resize(m + 1, 0);
                    final_config[m] = 1;
                } else {
                    edges.push_back({m, label, n});
                }
            }
        }
        // The start item was not reached: result stays empty and the caller reports no parse.
        if (start == kNone)
            return true;
        // The start configuration becomes state 0; state 0's configuration takes its number.
        const uint32_t count = static_cast<uint32_t>(e->configs.size());
        // Swaps two numbers and keeps the rest. With 5 configurations and start 4, configuration 4
        // becomes state 0, configuration 0 becomes state 4, and 1 to 3 stay.
        auto number = [&](uint32_t c) { return c == start ? 0 : c == 0 ? start : c; };
        adjust_to_size_at_l44(result, count);
        for (uint32_t i = 0; i < count; i++)
            add_state_at_l44(result);
        for (uint32_t c = 0; c < final_config.size(); c++)
            if (final_config[c] != 0)
                set_type_at_l44(result, number(c), AT_L44_TERMINAL);
        // Sorting brings equal edges together for the duplicate test below and hands over the arcs
        // of a state by rising label.
        std::sort(edges.begin(), edges.end(), [](const edge &a, const edge &b) {
            return a.from != b.from ? a.from < b.from : a.label != b.label ? a.label < b.label : a.to < b.to;
        });
        for (size_t i = 0; i < edges.size(); i++)
            if (i == 0 || edges[i].from != edges[i - 1].from || edges[i].label != edges[i - 1].label ||
                edges[i].to != edges[i - 1].to)
                add_tr_at_l44_ordered(result, number(edges[i].from), edges[i].label, number(edges[i].to));
        if (map != nullptr) {
            dl_tab_adjust_size(map, count);
            for (uint32_t c = 0; c < count; c++) {
                // Gives for a result state the input state its item set stands at. The items of a
                // set share one input state, so the first is enough.
                const item_set &set = e->sets[e->configs[c][0]];
                set_at_dl_tab(map, number(c), static_cast<int32_t>(set.items.empty() ? kNone : set.items[0].input));
            }
        }
        return true;
    }
};

// a takes a use of alph that leaves its current holder's use in place (a count of 0 is
// one holder: taking a use of it would hand the alphabet over).
void share_alph(at_l44 *a, alph_o *alph)
{
    if (alph != nullptr && alph->owner == 0 && alph->count == 0)
        alph->count = 1;
    set_alph_o_at_l44(a, alph);
}

// Adds "$" to the alphabet when absent, so it can grow the alphabet the input shares with the
// grammar.
uint32_t end_letter(alph_o *a) { return a != nullptr ? inAddString_alph_o(a, RTN_END_TEXT) : kNone; }

}  // namespace

// ---- engine

earley_rtn_engine *init_earley_parse_dag_rtn_engine(alph_o *alph)
{
    auto *e = new (std::nothrow) earley_rtn_engine;
    if (e == nullptr)
        return nullptr;
    // The use taken here is dropped by the free function.
    e->alph = alph;
    if (alph != nullptr && alph->owner == 0)
        add_count_alph_o(alph);
    return e;
}

void clear_earley_parse_dag_rtn_engine(earley_rtn_engine *e) { clear_engine(e); }

void free_earley_parse_dag_rtn_engine(earley_rtn_engine *e)
{
    if (e == nullptr)
        return;
    if (e->alph != nullptr)
        rm_alph_o(e->alph, 0);
    delete e;
}

void set_limits_earley_parse_dag_rtn_engine(earley_rtn_engine *e, const earley_limits &limits) { e->limits = limits; }

// ---- parsing

void add_dollar_for_parse(at_l44 *a, uint32_t end)
{
    // Counted before the new state is added, so the loop does not visit that state. Example: with
    // 3 states and state 2 final, state 3 is added, 2 stops being final and gets an arc with end
    // to 3, now the only final state. The input is changed in place, so call this once per input;
    // a second call would append another end letter.
    const uint32_t states = a->nb_states;
    const uint32_t last = add_state_at_l44(a) - 1;
    for (uint32_t s = 0; s < states; s++)
        if (get_type_at_l44(a, s) != 0) {
            set_type_at_l44(a, s, 0);
            add_tr_at_l44_ordered(a, s, end, last);
        }
    set_type_at_l44(a, last, AT_L44_TERMINAL);
}

// Returns 1 with the DAG in result, 0 with an empty result when there is no parse, and -1 with an
// empty result after a limit's error. With add_end nonzero the caller's input is modified, even if
// the grammar has no automaton; with 0 it must already end in the grammar's end letter.
int earley_parse_dag_rtn_buff(at_l44 *result, at_l44 *input, const rtn *grammar, earley_rtn_engine *e, int add_end,
                              dl_tab *map)
{
    clear_at_l44(result);
    if (result->alph != input->alph)
        share_alph(result, input->alph);
    if (add_end != 0)
        add_dollar_for_parse(input, end_letter(input->alph));
    if (grammar->automaton == nullptr)
        return 0;
    clear_engine(e);
    read_rtn_view(&e->view, grammar->automaton);
    parse_run run{e, grammar, input, grammar->root, grammar->any_letter};
    const uint32_t accepting = run.forward_pass();
    int status = 0;
    if (!run.failed && accepting != kNone) {
        if (!run.backward_pass(result, accepting, map))
            clear_at_l44(result);
        else
            status = result->nb_states != 0 ? 1 : 0;
    }
    if (run.failed) {
        clear_at_l44(result);
        status = -1;
    }
    // Set and configuration numbers belong to this parse only; clearing also releases their memory
    // early when the engine is kept.
    clear_engine(e);
    return status;
}

// The caller owns the returned DAG. No parse gives an empty DAG, while null means a failed
// allocation or an exceeded limit. The input comes back with the end letter appended.
at_l44 *earley_parse_dag_rtn(at_l44 *input, const rtn *grammar, dl_tab *map)
{
    at_l44 *result = init_at_l44(10);
    earley_rtn_engine *e = init_earley_parse_dag_rtn_engine(nullptr);
    if (result == nullptr || e == nullptr) {
        free_at_l44(result);
        free_earley_parse_dag_rtn_engine(e);
        return nullptr;
    }
    const int status = earley_parse_dag_rtn_buff(result, input, grammar, e, 1, map);
    free_earley_parse_dag_rtn_engine(e);
    if (status < 0) {
        free_at_l44(result);
        return nullptr;
    }
    return result;
}

// Wraps the grammar anew on each call and drops the wrapper afterwards. A failed wrap returns -1,
// like an exceeded limit.
int earley_parse_dag_rtn_l44_buff(at_l44 *result, at_l44 *input, rtn_l44 *grammar, earley_rtn_engine *e, int add_end)
{
    rtn *r = rtn_l44_to_rtn(grammar);
    if (r == nullptr)
        return -1;
    const int status = earley_parse_dag_rtn_buff(result, input, r, e, add_end, nullptr);
    rm_rtn(r, 0);
    return status;
}

at_l44 *earley_parse_dag_rtn_l44(at_l44 *input, rtn_l44 *grammar)
{
    at_l44 *result = init_at_l44(1000);
    earley_rtn_engine *e = init_earley_parse_dag_rtn_engine(nullptr);
    if (result == nullptr || e == nullptr) {
        free_at_l44(result);
        free_earley_parse_dag_rtn_engine(e);
        return nullptr;
    }
    const int status = earley_parse_dag_rtn_l44_buff(result, input, grammar, e, 1);
    free_earley_parse_dag_rtn_engine(e);
    if (status < 0) {
        free_at_l44(result);
        return nullptr;
    }
    return result;
}

namespace {

// Every path of an acyclic DAG as "letter:letter:...", lines joined by "\n".
void write_paths(d_string *out, const at_l44 *dag, uint32_t *count)
{
    // length is the size of line on entering state, that is, the text of the path up to it.
    struct frame {
        uint32_t state;
        at_l44_trans *next;
        size_t length;
    };
    std::string line;
    std::vector<frame> stack;
    d_string *text = init_d_string(16);
    // A final state writes the line even when it has outgoing arcs, so a path that is the
    // beginning of a longer one is listed too. The newline goes before a path, not after it,
    // leaving none at the end.
    auto visit = [&](uint32_t s) {
        if (get_type_at_l44(dag, s) != 0) {
            if (*count != 0)
                d_string_add_char(out, '\n');
            fast_strcat_d_string(out, line.c_str());
            (*count)++;
        }
        stack.push_back({s, first_trans_at_l44(dag, s), line.size()});
    };
    visit(0);
    while (!stack.empty()) {
        frame &f = stack.back();
        if (f.next == nullptr) {
            stack.pop_back();
            if (!stack.empty())
                line.resize(stack.back().length);
            continue;
        }
        at_l44_trans *t = f.next;
        // Must come before visit(), whose push_back can move the stack and leave f dangling.
        f.next = t->next;
        // Drops what the previous sibling added. For the paths a:b and a:c, the line "a:b" is cut
        // back to "a" before ":c" is appended.
        line.resize(f.length);
        label_text_at_l44(dag->alph, text, t->label);
        if (!line.empty())
            line += ':';
        line += get_buff_d_string(text);
        visit(t->target);
    }
    free_d_string(text);
}

// Returns the number of paths written, one per line in out; out is emptied first, so no parse
// leaves it empty with a count of 0.
uint32_t parse_sentence(d_string *out, at_l44 *sentence, const rtn *grammar)
{
    uint32_t parses = 0;
    clear_d_string(out);
    at_l44 *dag = earley_parse_dag_rtn(sentence, grammar, nullptr);
    if (dag != nullptr && dag->nb_states != 0)
        write_paths(out, dag, &parses);
    free_at_l44(dag);
    return parses;
}

}  // namespace

uint32_t parse_string_rtn(d_string *out, const char *text, const rtn *grammar)
{
    at_l44 *sentence = init_at_l44(16);
    if (sentence == nullptr)
        return 0;
    // Scanning compares letter numbers, not texts, so the sentence has to use the grammar's own
    // alphabet.
    share_alph(sentence, alph_rtn(grammar));
    std::vector<char> buffer(strlen(text) + 1);
    line_to_at_l44(sentence, text, ' ', buffer.data());
    const uint32_t parses = parse_sentence(out, sentence, grammar);
    free_at_l44(sentence);
    return parses;
}

uint32_t parse_string_rtn_l44(d_string *out, const char *text, rtn_l44 *grammar)
{
    rtn *r = rtn_l44_to_rtn(grammar);
    if (r == nullptr)
        return 0;
    const uint32_t parses = parse_string_rtn(out, text, r);
    rm_rtn(r, 0);
    return parses;
}

void earley_parse_file_rtn(FILE *out, FILE *in, const rtn *grammar, char separator, int seed)
{
    char line[2048];
    std::vector<char> buffer(sizeof line);
    d_string *paths = init_d_string(256);
    // fgets takes at most 2047 characters, so a longer line is read in pieces and each piece is
    // parsed as a sentence of its own.
    while (fgets(line, sizeof line, in) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        at_l44 *sentence = init_at_l44(16);
        share_alph(sentence, alph_rtn(grammar));
        line_to_at_l44(sentence, line, separator, buffer.data());
        at_l44 *dag = earley_parse_dag_rtn(sentence, grammar, nullptr);
        if (dag != nullptr && dag->nb_states != 0) {
            // Relabelling comes before the paths are written so that the output shows the new
            // brackets. It touches only this line's DAG, which is freed below.
            if (seed != 0)
                to_pdt_seed(dag, "{P", "P}", "[P", "P]");
            uint32_t parses = 0;
            clear_d_string(paths);
            write_paths(paths, dag, &parses);
            fprintf(out, "%s\n", get_buff_d_string(paths));
        } else {
            fprintf(out, "NO PARSE.\n");
        }
        free_at_l44(dag);
        free_at_l44(sentence);
    }
    free_d_string(paths);
}

// Relabels only the outermost pair: first_open on arcs leaving state 0 and last_close on arcs
// entering a final state. Inner brackets with the same letters keep them. The kNone tests stop an
// absent bracket letter from matching arcs that carry no letter.
void to_pdt_seed_num(at_l44 *dag, uint32_t first_open, uint32_t last_close, uint32_t new_open, uint32_t new_close)
{
    if (dag->nb_states == 0)
        return;
    for (uint32_t s = 0; s < dag->nb_states; s++)
        for (at_l44_trans *t = first_trans_at_l44(dag, s); t != nullptr; t = t->next) {
            if (s == 0 && t->label == first_open && first_open != kNone)
                t->label = new_open;
            else if (t->label == last_close && last_close != kNone && get_type_at_l44(dag, t->target) != 0)
                t->label = new_close;
        }
    // New labels can break the order of arcs within a state, so it is restored here.
    order_transitions_at_l44(dag);
}

void to_pdt_seed(at_l44 *dag, const char *first_open, const char *last_close, const char *new_open,
                 const char *new_close)
{
    alph_o *a = dag->alph;
    if (a == nullptr)
        return;
    // The old brackets are only looked up, while the new ones are added to the alphabet even if no
    // arc ends up using them.
    to_pdt_seed_num(dag, inString_alph_o(a, first_open, nullptr), inString_alph_o(a, last_close, nullptr),
                    inAddString_alph_o(a, new_open), inAddString_alph_o(a, new_close));
}
