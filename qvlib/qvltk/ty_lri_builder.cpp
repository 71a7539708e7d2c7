// ty_lri_builder: the canonical LR(1) collection of item sets and its compilation into the
// two-band parse table. Item sets are found again by a hash of their sorted items, so a
// goto costs one closure and one look-up instead of a comparison with every state.
#include "qvltk/ty_lri_builder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvltk/ty_lexer_link.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {

// Read and written with relaxed order, since the flag guards no other data: a build in another
// thread may notice the change a little later, and nothing else depends on it.
std::atomic<bool> trace_build{false};

// A row as default-built is also what a skipped rule number looks like: no head, no symbols, no
// action. lr_z_kernel_ty_lri leaves such a row out of rules_of_head, so closure never reaches it
// through a nonterminal.
struct rule_row {
    uint32_t head = QV_NONE;
    std::vector<uint32_t> symbols;
    std::string action;
    ty_action function = nullptr;
    // Stays 1 until one of the callback setters touches the rule, even if the function given there
    // is null.
    uint8_t no_action = 1;
};

using pair_list = std::vector<std::pair<uint32_t, uint32_t>>;

struct state_row {
    std::vector<ty_lri_item> items;   // sorted once closed
    // 0, or TY_LRI_ACCEPTING once the completed rule 0 is found with the end letter as lookahead.
    int32_t type = 0;
    pair_list shifts;    // (terminal, target)
    pair_list gotos;     // (nonterminal, target)
    // Filled in item order, and items are sorted by rule, so for one lookahead the lowest rule
    // comes first.
    pair_list reduces;   // (lookahead, rule)
};

// The result depends on the order in which values are mixed in, so two lists holding the same
// items in a different order will in general hash differently.
uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

struct item_hash {
    size_t operator()(const ty_lri_item &i) const
    {
        return mix(mix(i.rule, i.dot), i.lookahead);
    }
};

// The items must already be sorted, otherwise equal sets would miss each other in states_by_hash.
// Starting from the size also makes the length part of the hash.
uint64_t hash_of_items(const std::vector<ty_lri_item> &items)
{
    uint64_t h = items.size();
    for (const ty_lri_item &i : items)
        h = mix(h, item_hash{}(i));
    return h;
}

}   // namespace

// Everything is addressed by number: letters index terminal, rules_of_head and first, and a
// state's id is its index in states. The letter tables other than terminal are sized by
// lr_z_kernel_ty_lri and describe the alphabet as it was at that moment.
struct ty_lri_builder_work {
    std::vector<uint8_t> terminal;             // per letter: 1 terminal; letters past it are terminals
    std::vector<rule_row> rules;
    std::vector<std::vector<uint32_t>> rules_of_head;   // per letter, in rule order
    std::vector<std::vector<uint32_t>> first;           // per letter, insertion order
    std::vector<state_row> states;
    // A list per hash, because different item sets may share one; the items themselves decide
    // equality.
    std::unordered_map<uint64_t, std::vector<uint32_t>> states_by_hash;
};

namespace {

// Letters skipped by the growth are filled with 1, which agrees with is_terminal's answer for
// letters past the end. QV_NONE must not be passed, so callers test the letter first.
void mark_symbol(ty_lri_builder_work *w, uint32_t letter, uint8_t terminal)
{
    if (letter >= w->terminal.size())
        w->terminal.resize(letter + 1, 1);
    w->terminal[letter] = terminal;
}

bool is_terminal(const ty_lri_builder_work *w, uint32_t letter)
{
    return letter >= w->terminal.size() || w->terminal[letter] != 0;
}

// The name's letter, entered when new; a new letter starts as a terminal.
uint32_t enter_symbol(ty_lri_builder *b, const char *name)
{
    const uint32_t letter = inAddString_alph_o(b->symbols, name);
    // A letter already covered by the terminal table keeps its mark, so naming a known nonterminal
    // on a right side does not turn it back into a terminal.
    if (letter == QV_NONE)
        QV_RAISE(QV_ERR_ERROR, "Symbol \"%s\" cannot be entered in the symbol alphabet\n", name);
    else if (letter >= b->work->terminal.size())
        mark_symbol(b->work, letter, 1);
    return letter;
}

bool rule_in_range(ty_lri_builder *b, uint32_t rule)
{
    // With 3 rules, numbers up to 65538 are accepted and 65539 is refused. The bound keeps a wild
    // number from making rule_at allocate a huge run of empty rows.
    if (rule < b->work->rules.size() + TY_LRI_BUILDER_MAX_RULE_GAP)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Rule number %u is out of range\n", rule);
    return false;
}

// Grows the list up to the rule asked for, leaving default rows in between. The reference is good
// until the list grows again, so callers check the range and enter names first, and take it last.
rule_row &rule_at(ty_lri_builder *b, uint32_t rule)
{
    if (rule >= b->work->rules.size())
        b->work->rules.resize(rule + 1);
    return b->work->rules[rule];
}

// Listings read names into a buffer of their own, so a trace never allocates through the
// system allocator in the middle of a build (long names are cut).
std::string name_of(const ty_lri_builder *b, uint32_t letter)
{
    char buffer[1024] = {};
    alph_o *a = b->symbols;
    // Without a getString slot the name is read through a temporary d_string instead. Both ways
    // give an empty name when the letter has none.
    if (a->slots.getString != nullptr) {
        if (a->slots.getString(a, buffer, sizeof buffer, letter) == static_cast<int>(QV_NONE))
            buffer[0] = '\0';
        return buffer;
    }
    d_string *text = init_d_string(32);
    if (text == nullptr)
        return std::string();
    std::string name;
    if (getDString_alph_o(a, text, letter) != static_cast<int>(QV_NONE))
        name = get_buff_d_string(text);
    free_d_string(text);
    return name;
}

void release_alphabet(alph_o *&a)
{
    if (a != nullptr)
        rm_alph_o(a, 0);
    a = nullptr;
}

// The symbol alphabet is held with a counted use, so that the table sharing it later
// raises the count to two and either side can go first.
void hold_alphabet(ty_lri_builder *b, alph_o *a)
{
    release_alphabet(b->symbols);
    add_count_alph_o(a);
    b->symbols = a;
}

// Both names go into whatever alphabet the builder holds now, so this must run again after each
// change of alphabet: the two letters may have other numbers there.
int enter_reserved(ty_lri_builder *b)
{
    b->end_letter = enter_symbol(b, "$$$");
    b->root_letter = enter_symbol(b, "__ROOT");
    if (b->end_letter == QV_NONE || b->root_letter == QV_NONE)
        return 0;
    mark_symbol(b->work, b->end_letter, 1);
    mark_symbol(b->work, b->root_letter, 0);
    return 1;
}

// --- FIRST sets and closure ------------------------------------------------------------

void compute_firsts_ty_lri_builder(ty_lri_builder *b, uint32_t nb_letters)
{
    ty_lri_builder_work *w = b->work;
    w->first.assign(nb_letters, {});
    std::unordered_set<uint64_t> seen;
    auto add = [&](uint32_t head, uint32_t terminal) {
        // Head and terminal are packed into one key, head in the upper half: head 2 with terminal
        // 5 gives 0x200000005. The set keeps the lists free of duplicates and tells whether a pass
        // changed something, which is what ends the outer loop.
        if (seen.insert((static_cast<uint64_t>(head) << 32) | terminal).second) {
            w->first[head].push_back(terminal);
            return true;
        }
        return false;
    };
    // For __ROOT -> S, S -> C C, C -> c C, C -> d in this order, pass 1 gives C {c, d}, pass 2
    // gives S the same, pass 3 gives __ROOT the same, and pass 4 changes nothing and stops.
    for (bool changed = true; changed;) {
        changed = false;
        for (const rule_row &r : w->rules) {
            if (r.head >= nb_letters || r.symbols.empty())
                continue;
            const uint32_t y = r.symbols[0];
            if (is_terminal(w, y)) {
                changed |= add(r.head, y);
            } else if (y < nb_letters && y != r.head) {
                for (size_t k = 0; k < w->first[y].size(); k++)   // first[y] may grow only when y == head
                    changed |= add(r.head, w->first[y][k]);
            }
        }
    }
}

// Expands the list in place, using it as its own work queue: items appended by add are reached
// later by the same loop. It needs rules_of_head and first to be filled. With the grammar __ROOT
// -> S, S -> C C, C -> c C, C -> d, the start item gives six items: itself, S -> . C C with $$$,
// and both C rules with c and with d.
void closure_ty_lri_state(const ty_lri_builder *b, std::vector<ty_lri_item> &items)
{
    const ty_lri_builder_work *w = b->work;
    std::unordered_set<ty_lri_item, item_hash> present(items.begin(), items.end());
    auto add = [&](const ty_lri_item &i) {
        if (present.insert(i).second)
            items.push_back(i);
    };
    for (size_t k = 0; k < items.size(); k++) {
        // Copied, not referenced, because add may reallocate the list while the item is still in
        // use.
        const ty_lri_item item = items[k];
        const rule_row &r = w->rules[item.rule];
        if (item.dot >= r.symbols.size())
            continue;
        const uint32_t nonterminal = r.symbols[item.dot];
        if (is_terminal(w, nonterminal) || nonterminal >= w->rules_of_head.size())
            continue;
        for (uint32_t j : w->rules_of_head[nonterminal]) {
            // Nothing follows the nonterminal, so what may come after it is what may come after
            // the whole rule: the lookahead is inherited. In S -> C . C with $$$, the C rules get
            // $$$.
            if (item.dot + 1 == r.symbols.size()) {
                add({j, 0, item.lookahead});
                continue;
            }
            // Otherwise the lookaheads come from the next symbol: itself when a terminal, its
            // FIRST set when not. In S -> . C C the C rules get c and d, and $$$ is not passed on.
            const uint32_t next = r.symbols[item.dot + 1];
            if (is_terminal(w, next)) {
                add({j, 0, next});
            } else if (next < w->first.size()) {
                for (uint32_t t : w->first[next])
                    add({j, 0, t});
            }
        }
    }
    // Gives equal sets one common order, on which both the hash and the comparison in
    // add_state_ty_lri_builder rely.
    std::sort(items.begin(), items.end());
}

// QV_NONE stands for a dot at the end, that is, a completed rule ready to be reduced or accepted.
uint32_t symbol_after_dot(const ty_lri_builder_work *w, const ty_lri_item &i)
{
    const rule_row &r = w->rules[i.rule];
    return i.dot < r.symbols.size() ? r.symbols[i.dot] : QV_NONE;
}

// The state of the closed set: an existing one when equal, else a new one appended.
uint32_t add_state_ty_lri_builder(ty_lri_builder_work *w, std::vector<ty_lri_item> &&items)
{
    const uint64_t h = hash_of_items(items);
    std::vector<uint32_t> &same_hash = w->states_by_hash[h];
    for (uint32_t s : same_hash) {
        if (w->states[s].items == items)
            return s;
    }
    const auto id = static_cast<uint32_t>(w->states.size());
    w->states.emplace_back();
    w->states.back().items = std::move(items);
    same_hash.push_back(id);
    return id;
}

// Goto of state on the symbol after the dot of its item k (the first item with it there).
uint32_t compute_sh_goto_ty_lri_builder(ty_lri_builder *b, uint32_t state, size_t k)
{
    ty_lri_builder_work *w = b->work;
    const std::vector<ty_lri_item> &from = w->states[state].items;
    const uint32_t x = symbol_after_dot(w, from[k]);
    std::vector<ty_lri_item> kernel;
    // Items before k need no look, as k is the first with this symbol. The rest must be scanned to
    // the end: the order is by rule and dot, so items sharing the symbol after the dot need not be
    // neighbours.
    for (size_t i = k; i < from.size(); i++) {
        if (symbol_after_dot(w, from[i]) == x)
            kernel.push_back({from[i].rule, from[i].dot + 1, from[i].lookahead});
    }
    // The last use of from is above; adding the state may reallocate the list it points into.
    closure_ty_lri_state(b, kernel);
    return add_state_ty_lri_builder(w, std::move(kernel));
}

// The single way out for a failed compile. It consumes the builder as success does, so the caller
// must not touch b afterwards. Callers pass null for what does not exist yet or already belongs to
// something else passed here.
ty_lri *fail_build(ty_lri_builder *b, ty_lri *t, fso *table)
{
    rm_fsobject(table);
    rm_ty_lri(t, 0);
    rm_ty_lri_builder(b, b->owner);
    return nullptr;
}

}   // namespace

// --- Life cycle ------------------------------------------------------------------------

ty_lri_builder *init_ty_lri_builder()
{
    // The zeroed memory matters: clear_ty_lri_builder releases the former alphabet and lexer,
    // which must read as null on this first call. It also sets count and owner to 0.
    auto *b = static_cast<ty_lri_builder *>(qv_alloc0(sizeof(ty_lri_builder)));
    if (b == nullptr)
        return nullptr;
    b->work = new (std::nothrow) ty_lri_builder_work();
    if (b->work == nullptr || !clear_ty_lri_builder(b)) {
        delete b->work;
        qv_free(b);
        return nullptr;
    }
    return b;
}

void rm_ty_lri_builder(ty_lri_builder *b, int32_t owner)
{
    // A wrong owner tag makes the call do nothing, not even lower the count.
    if (b == nullptr || b->owner != owner)
        return;
    // A count of 0 and a count of 1 both mean a last use, so a fresh builder is freed by its first
    // release.
    if (b->count > 1) {
        b->count--;
        return;
    }
    release_alphabet(b->symbols);
    release_lexer_ty(b->lexer);
    delete b->work;
    qv_free(b);
}

int clear_ty_lri_builder(ty_lri_builder *b)
{
    // The new alphabet is made before anything is dropped, so a failure here leaves the builder as
    // it was. The accept function, count and owner are not reset by a clear.
    alph_o *a = new_alp_dic_d143_alph_o(TY_LRI_BUILDER_ALPH_ROOM);
    if (a == nullptr)
        return 0;
    hold_alphabet(b, a);
    release_lexer_ty(b->lexer);
    b->lexer = nullptr;
    *b->work = ty_lri_builder_work();
    return enter_reserved(b);
}

// Rules store letter numbers, not names, and are kept as they are here. The lexer therefore has to
// be set before the first rule is entered, or old numbers would be read in the new alphabet.
int set_tlex_ty_lri_builder(ty_lri_builder *b, tlex *lexer)
{
    alph_o *tokens = token_alphabet_ty(lexer);
    if (tokens == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The lexer has no token alphabet\n");
        return 0;
    }
    // The new use is taken before the old one is given up, so that setting the same lexer again
    // cannot free it in between.
    hold_lexer_ty(lexer);
    release_lexer_ty(b->lexer);
    b->lexer = lexer;
    hold_alphabet(b, tokens);
    b->work->terminal.assign(nbStrings_alph_o(tokens), 1);
    return enter_reserved(b);
}

// --- Rules -----------------------------------------------------------------------------

int set_root_ty_lri_builder(ty_lri_builder *b, const char *name)
{
    // Rule 0 is where lr_z_kernel_ty_lri starts, so the root is refused, without a message, once a
    // rule exists.
    if (!b->work->rules.empty())
        return 0;
    const uint32_t letter = enter_symbol(b, name);
    if (letter == QV_NONE)
        return 0;
    // The name enters as a terminal if new; it becomes a nonterminal when a later rule has it as
    // head.
    rule_row &r = rule_at(b, 0);
    r.head = b->root_letter;
    r.symbols = {letter};
    return 1;
}

int set_head_ty_lri_builder(ty_lri_builder *b, uint32_t rule, const char *name)
{
    if (!rule_in_range(b, rule))
        return 0;
    const uint32_t letter = enter_symbol(b, name);
    if (letter == QV_NONE)
        return 0;
    // This applies to rules entered earlier too, since they hold the letter and its kind is looked
    // up during the build. The order in which rules are given therefore does not matter.
    mark_symbol(b->work, letter, 0);
    rule_at(b, rule).head = letter;
    return 1;
}

int set_rule_term_ty_lri_builder(ty_lri_builder *b, uint32_t rule, uint32_t position, const char *name)
{
    if (!rule_in_range(b, rule))
        return 0;
    // The length is read without creating the row, so that a refused position leaves the rule list
    // untouched. For a rule with 2 symbols, positions 1 to 65538 are accepted.
    const size_t known = rule < b->work->rules.size() ? b->work->rules[rule].symbols.size() : 0;
    if (position == 0 || position > known + TY_LRI_BUILDER_MAX_RULE_GAP) {
        QV_RAISE(QV_ERR_ERROR, "Symbol position %u is out of range\n", position);
        return 0;
    }
    const uint32_t letter = enter_symbol(b, name);
    if (letter == QV_NONE)
        return 0;
    rule_row &r = rule_at(b, rule);
    // Positions may be set in any order. Setting position 3 of an empty rule makes three entries,
    // and the first two hold letter 0 until they are set, so a caller has to fill them before the
    // build.
    if (r.symbols.size() < position)
        r.symbols.resize(position, 0);
    r.symbols[position - 1] = letter;
    return 1;
}

int set_callback_ty_lri_builder(ty_lri_builder *b, uint32_t rule, ty_action function, const char *name,
                                const char *)
{
    if (!rule_in_range(b, rule))
        return 0;
    rule_row &r = rule_at(b, rule);
    r.no_action = 0;
    r.function = function;
    // A null name keeps the name given earlier, unlike set_callback_name_ty_lri_builder, where
    // null empties it. That function in turn leaves the rule's function pointer alone.
    if (name != nullptr)
        r.action = name;
    return 1;
}

int set_callback_name_ty_lri_builder(ty_lri_builder *b, uint32_t rule, const char *name)
{
    if (!rule_in_range(b, rule))
        return 0;
    rule_row &r = rule_at(b, rule);
    r.no_action = 0;
    r.action = name != nullptr ? name : "";
    return 1;
}

void set_accept_callback_ty_lri_builder(ty_lri_builder *b, ty_action function) { b->accept = function; }

uint32_t add_rule_to_ty_builder(ty_lri_builder *b, const char *head, const char *const *symbols, const char *action)
{
    // Numbering continues from the present count. Call set_root_ty_lri_builder first: without it
    // the first rule added would take number 0 and serve as the start rule.
    const auto rule = static_cast<uint32_t>(b->work->rules.size());
    if (!set_head_ty_lri_builder(b, rule, head))
        return QV_NONE;
    for (uint32_t k = 0; symbols != nullptr && symbols[k] != nullptr; k++) {
        if (!set_rule_term_ty_lri_builder(b, rule, k + 1, symbols[k]))
            return QV_NONE;
    }
    if (action != nullptr && !set_callback_name_ty_lri_builder(b, rule, action))
        return QV_NONE;
    return rule;
}

// --- Building --------------------------------------------------------------------------

int lr_z_kernel_ty_lri(ty_lri_builder *b)
{
    ty_lri_builder_work *w = b->work;
    const uint32_t nb_letters = nbStrings_alph_o(b->symbols);
    if (w->rules.empty() || nb_letters == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "The grammar has no root rule\n");
        return 0;
    }
    // Grouping rules by head lets closure go straight to a nonterminal's rules. Rows without a
    // head fail the range test and are left out.
    w->rules_of_head.assign(nb_letters, {});
    for (uint32_t r = 0; r < w->rules.size(); r++) {
        if (w->rules[r].head < nb_letters)
            w->rules_of_head[w->rules[r].head].push_back(r);
    }
    compute_firsts_ty_lri_builder(b, nb_letters);
    w->states.clear();
    w->states_by_hash.clear();
    std::vector<ty_lri_item> start = {{0, 0, b->end_letter}};
    closure_ty_lri_state(b, start);
    add_state_ty_lri_builder(w, std::move(start));

    std::unordered_set<uint32_t> handled;
    // The size is read again on each turn because the list grows inside the loop. It ends when no
    // goto yields a new set, which must happen as rules, dots and lookaheads are finite.
    for (uint32_t s = 0; s < w->states.size(); s++) {
        if (trace_build.load(std::memory_order_relaxed))
            display_state_ty_lri_builder(qv_diag_stream(QV_DIAG_OUTPUT), b, s);
        handled.clear();
        for (size_t k = 0; k < w->states[s].items.size(); k++) {
            // A copy, as computing the goto below may reallocate the states and their rows.
            const ty_lri_item item = w->states[s].items[k];
            const uint32_t x = symbol_after_dot(w, item);
            if (x == QV_NONE) {
                // Rule 0 completed at the end of input marks the state accepting and gets no
                // reduce entry.
                if (item.rule == 0 && item.lookahead == b->end_letter)
                    w->states[s].type = TY_LRI_ACCEPTING;
                else
                    w->states[s].reduces.emplace_back(item.lookahead, item.rule);
                continue;
            }
            // One goto serves all items with the same symbol after the dot. Skipping repeats also
            // ensures that k is the first such item, which compute_sh_goto_ty_lri_builder relies
            // on.
            if (!handled.insert(x).second)
                continue;
            // Computed in a statement of its own, before the row is looked up: the call may move
            // the states, and a row reference taken earlier would dangle.
            const uint32_t target = compute_sh_goto_ty_lri_builder(b, s, k);
            (is_terminal(w, x) ? w->states[s].shifts : w->states[s].gotos).emplace_back(x, target);
        }
        if (trace_build.load(std::memory_order_relaxed))
            display_state_transitions_ty_lri_builder(qv_diag_stream(QV_DIAG_OUTPUT), b, s);
    }
    return 1;
}

// Needs the states left by lr_z_kernel_ty_lri. It writes them into a two-band table (symbol,
// action), copies the rules into a new ty_lri, then hands over table, lexer and accept function.
// The builder is released on success and on failure alike.
ty_lri *compile_ty_lri_builder(ty_lri_builder *b)
{
    ty_lri_builder_work *w = b->work;
    alph_o *integers = new_alp_int_alph_o(ALP_INT_PLAIN);
    if (integers == nullptr)
        return fail_build(b, nullptr, nullptr);
    alph_o *bands[2] = {b->symbols, integers};
    fso *table = init_fso_from_model(2, bands, 1);
    if (table == nullptr) {
        // The integer alphabet is released here because no table came to hold it; the later
        // failure paths release the table alone.
        rm_alph_o(integers, 0);
        return fail_build(b, nullptr, nullptr);
    }
    // States are added in row order, since s and the stored targets are used directly as the
    // table's state numbers.
    for (uint32_t s = 0; s < w->states.size(); s++) {
        state_row &row = w->states[s];
        if (table->slots.addState(table) == QV_NONE)
            return fail_build(b, nullptr, table);
        if (row.type != 0)
            table->slots.setStateType(table, s, row.type);
        uint32_t cell[2];
        for (const auto &[x, target] : row.shifts) {
            cell[0] = x;
            cell[1] = TY_LRI_SHIFT;
            table->slots.addTrans(table, s, cell, target);
        }
        for (const auto &[x, target] : row.gotos) {
            cell[0] = x;
            cell[1] = TY_LRI_GOTO;
            table->slots.addTrans(table, s, cell, target);
        }
        // A reduction has no target of its own, so it is stored as a loop on s, with the rule
        // number in the second band, shifted by TY_LRI_REDUCE_BASE to keep it apart from the shift
        // and goto codes. Two rules on one lookahead give two separate loops.
        for (const auto &[lookahead, rule] : row.reduces) {
            cell[0] = lookahead;
            cell[1] = rule + TY_LRI_REDUCE_BASE;
            table->slots.addTrans(table, s, cell, s);
        }
        row.items = {};   // the item sets are no longer needed
    }

    ty_lri *t = init_ty_lri();
    const auto nb_rules = static_cast<uint32_t>(w->rules.size());
    if (t == nullptr || !alloc_rules_ty_lri(t, nb_rules))
        return fail_build(b, t, table);
    // Rule numbers carry over unchanged, skipped ones included, because the reduce letters written
    // above refer to them.
    for (uint32_t r = 0; r < nb_rules; r++) {
        const rule_row &row = w->rules[r];
        t->lengths[r] = static_cast<uint32_t>(row.symbols.size());
        t->heads[r] = row.head;
        t->functions[r] = row.function;
        t->no_action[r] = row.no_action;
        if (!set_at_d_strings(t->action_names, r, row.action.c_str()))
            return fail_build(b, t, table);
    }
    // From here the table belongs to t, which is why the next failure passes null for it:
    // releasing both would free the table twice.
    t->table = table;
    if (!index_actions_ty_lri(t))
        return fail_build(b, t, nullptr);
    if (b->lexer != nullptr) {
        // The tables take a use of their own, as the builder's use ends with its release below.
        hold_lexer_ty(b->lexer);
        t->lexer = b->lexer;
    }
    t->accept = b->accept;
    t->nb_symbols = nbStrings_alph_o(b->symbols);
    t->end_letter = b->end_letter;
    t->root_letter = b->root_letter;
    // Must stay last: the accept function, the letters and the symbol count are all read from b
    // above.
    rm_ty_lri_builder(b, b->owner);
    return t;
}

ty_lri *build_from_num_rules_ty_lri(ty_lri_builder *b)
{
    // A failed first step leaves the builder alive, so it is released here; compile_ty_lri_builder
    // does that itself in both outcomes.
    if (!lr_z_kernel_ty_lri(b)) {
        rm_ty_lri_builder(b, b->owner);
        return nullptr;
    }
    return compile_ty_lri_builder(b);
}

// Starts by clearing the builder, so earlier rules and lexer are lost even if the file cannot be
// opened. On failure the builder stays with the caller.
int load_basic_rules_ty_lri_builder(ty_lri_builder *b, const char *path)
{
    if (!clear_ty_lri_builder(b))
        return 0;
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return 0;
    }
    d_string *line = init_d_string(1024);
    if (line == nullptr) {
        fclose(file);
        return 0;
    }
    for (uint32_t rule = 1; d_string_fgets(line, file);) {
        const std::string text = get_buff_d_string(line);
        const size_t colon = text.find(':');
        if (colon == std::string::npos)
            break;
        const std::string head = text.substr(0, colon);
        // True for the first line alone: the root call creates rule 0, which is why the file's
        // rules count from 1.
        if (b->work->rules.empty())
            set_root_ty_lri_builder(b, head.c_str());
        set_head_ty_lri_builder(b, rule, head.c_str());
        const std::string rest = text.substr(colon + 1);
        uint32_t position = 1;
        // For "S:a B" the rest is "a B": from 0 finds the blank at 1 and sets a, from 2 finds none
        // and sets B up to the end, then from is 4, past the size 3, and the loop stops. Names are
        // to be separated by a single blank, as each blank ends one name and starts the next. An
        // empty rest gives a rule without symbols.
        for (size_t from = 0; !rest.empty() && from <= rest.size(); position++) {
            size_t blank = rest.find(' ', from);
            if (blank == std::string::npos)
                blank = rest.size();
            set_rule_term_ty_lri_builder(b, rule, position, rest.substr(from, blank - from).c_str());
            from = blank + 1;
        }
        rule++;
    }
    free_d_string(line);
    fclose(file);
    display_ty_lri_builder(qv_diag_stream(QV_DIAG_OUTPUT), b);
    return 1;
}

ty_lri *build_basic_ty_lri(const char *path)
{
    ty_lri_builder *b = init_ty_lri_builder();
    if (b == nullptr)
        return nullptr;
    if (!load_basic_rules_ty_lri_builder(b, path)) {
        // Owner 0 matches the tag of a builder just created, without which the release would do
        // nothing.
        rm_ty_lri_builder(b, 0);
        return nullptr;
    }
    return build_from_num_rules_ty_lri(b);
}

// --- Inspection ------------------------------------------------------------------------

uint32_t nb_rules_ty_lri_builder(const ty_lri_builder *b) { return static_cast<uint32_t>(b->work->rules.size()); }
uint32_t nb_states_ty_lri_builder(const ty_lri_builder *b) { return static_cast<uint32_t>(b->work->states.size()); }
int is_symbol_terminal_ty_lri_builder(const ty_lri_builder *b, uint32_t letter) { return is_terminal(b->work, letter); }

// The symbols point into the rule's own vector, so entering more symbols or rules can make them
// stale.
uint32_t get_rule_ty_lri_builder(const ty_lri_builder *b, uint32_t rule, uint32_t *head, const uint32_t **symbols)
{
    if (rule >= b->work->rules.size())
        return QV_NONE;
    const rule_row &r = b->work->rules[rule];
    if (head != nullptr)
        *head = r.head;
    if (symbols != nullptr)
        *symbols = r.symbols.data();
    return static_cast<uint32_t>(r.symbols.size());
}

// n must not be null. An unknown letter, or a call before the FIRST sets exist, gives null and a
// count of 0.
const uint32_t *first_lri_builder(const ty_lri_builder *b, uint32_t letter, uint32_t *n)
{
    if (letter >= b->work->first.size()) {
        *n = 0;
        return nullptr;
    }
    *n = static_cast<uint32_t>(b->work->first[letter].size());
    return b->work->first[letter].data();
}

// The pointer leads into the state's own list, which compile_ty_lri_builder empties, so read it
// before compiling.
const ty_lri_item *get_state_from_id_ty_lri_builder(const ty_lri_builder *b, uint32_t state, uint32_t *n)
{
    if (state >= b->work->states.size()) {
        *n = 0;
        return nullptr;
    }
    *n = static_cast<uint32_t>(b->work->states[state].items.size());
    return b->work->states[state].items.data();
}

void display_ty_lri_builder(FILE *file, const ty_lri_builder *b)
{
    const uint32_t nb_letters = nbStrings_alph_o(b->symbols);
    fprintf(file, "LRI BUILDER\n");
    fprintf(file, "%d SYMBOLS (1:term,0:non term):", static_cast<int>(nb_letters));
    for (uint32_t l = 0; l < nb_letters; l++)
        fprintf(file, "%s(%d) ", name_of(b, l).c_str(), is_terminal(b->work, l) ? 1 : 0);
    fprintf(file, "\n");
    fprintf(file, "BUILDER: %d \n", static_cast<int>(b->work->rules.size()));
    for (uint32_t r = 0; r < b->work->rules.size(); r++) {
        const rule_row &row = b->work->rules[r];
        fprintf(file, "[%d] %s ->", static_cast<int>(r), name_of(b, row.head).c_str());
        for (uint32_t s : row.symbols)
            fprintf(file, "%s ", name_of(b, s).c_str());
        fprintf(file, "\n");
    }
}

void display_ty_lri_builder_std(const ty_lri_builder *b) { display_ty_lri_builder(qv_diag_stream(QV_DIAG_OUTPUT), b); }

void display_state_ty_lri_builder(FILE *file, const ty_lri_builder *b, uint32_t state)
{
    if (state >= b->work->states.size())
        return;
    const std::vector<ty_lri_item> &items = b->work->states[state].items;
    fprintf(file, "\n\n[[STATE %d]] (%d rules)\n", static_cast<int>(state), static_cast<int>(items.size()));
    // The dot is printed before the symbol it stands at, or after the last one when the rule is
    // complete. Rule A -> a b with dot 1 and lookahead x shows as A -> a . b ;x, apart from
    // spacing.
    for (const ty_lri_item &i : items) {
        const rule_row &r = b->work->rules[i.rule];
        fprintf(file, "%s -> ", name_of(b, r.head).c_str());
        for (uint32_t k = 0; k < r.symbols.size(); k++) {
            if (k == i.dot)
                fprintf(file, " . ");
            fprintf(file, " %s ", name_of(b, r.symbols[k]).c_str());
        }
        if (i.dot >= r.symbols.size())
            fprintf(file, " . ");
        fprintf(file, " ;%s\n", name_of(b, i.lookahead).c_str());
    }
    fprintf(file, "\n");
}

void display_state_ty_lri_builder_std(const ty_lri_builder *b, uint32_t state)
{
    display_state_ty_lri_builder(qv_diag_stream(QV_DIAG_OUTPUT), b, state);
}

// The lists are filled while lr_z_kernel_ty_lri processes the state, so for a state not yet
// processed the heading alone is printed.
void display_state_transitions_ty_lri_builder(FILE *file, const ty_lri_builder *b, uint32_t state)
{
    if (state >= b->work->states.size())
        return;
    const state_row &row = b->work->states[state];
    fprintf(file, "state %d transitions:\n", static_cast<int>(state));
    if (!row.gotos.empty()) {
        fprintf(file, "%d gotos:", static_cast<int>(row.gotos.size()));
        for (const auto &[x, t] : row.gotos)
            fprintf(file, "%s -> %d;", name_of(b, x).c_str(), static_cast<int>(t));
        fprintf(file, "\n");
    }
    if (!row.shifts.empty()) {
        fprintf(file, "%d shifts:", static_cast<int>(row.shifts.size()));
        for (const auto &[x, t] : row.shifts)
            fprintf(file, "%s -> %d;", name_of(b, x).c_str(), static_cast<int>(t));
        fprintf(file, "\n");
    }
    if (!row.reduces.empty()) {
        fprintf(file, "%d reduce:", static_cast<int>(row.reduces.size()));
        for (const auto &[x, r] : row.reduces)
            fprintf(file, "%s reduce RULE %d;", name_of(b, x).c_str(), static_cast<int>(r));
        fprintf(file, "\n");
    }
}

void set_trace_build_lri(int flag)
{
    if (flag)
        trace_build.store(true, std::memory_order_relaxed);
}
