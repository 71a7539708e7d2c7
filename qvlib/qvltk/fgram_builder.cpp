// The phrase grammar builder: grammar reader, symbol and rule tables, and the expansion of
// the grammar into its language automaton.
#include "qvltk/fgram_builder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvltk/fpat_build_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "qvstd/tvf.h"
#include "zade/alph_o.h"

namespace {

using qvltk_build::det_min_prune;
using qvltk_build::name_of;
using qvltk_build::transducer_over_letters;
using held_fso = qvltk_build::fso_holder;

// Turns the text of a phrase grammar into numbered symbols and rules, then spreads those rules
// into an automaton of (symbol, value) transitions. The loading functions hand lines to read_root
// and read_rule, which enter names through add_symbol_fgram_builder and rules through
// add_rule_fgram_builder. build_fso_fgram_builder then refuses recursion, expands from the root
// with a stack of tasks and determinises the result. Symbol and rule numbers tie the builder's
// tables together. Reading has to be finished before building: markers take the numbers after the
// last grammar symbol, and a finished automaton is kept as it stands.
const char NO_ROOT[] = "No root defined.\n";

uint32_t cell(const dl_tab *t, uint32_t i) { return static_cast<uint32_t>(get_at_dl_tab(t, i)); }

// A table refuses a write by returning null. Callers join these results with &&, so nothing more
// is written after the first refusal.
bool set_cell(dl_tab *t, uint32_t i, uint32_t v) { return set_at_dl_tab(t, i, static_cast<int32_t>(v)) != nullptr; }

std::string name_of(alph_o *a, uint32_t letter)
{
    std::string out;
    name_of(a, letter, out);
    return out;
}

// An item name: up to "/", a space or the end; a backslash and hexadecimal digits stand for
// the byte of their value (kept to 8 bits). A backslash before no digit stays a backslash,
// and an escape of value 0 is dropped: a NUL would cut the name short.
std::string read_name(const char **cursor, bool stop_at_equal)
{
    std::string name;
    const char *p = *cursor;
    // An equal sign ends a left-hand name, so "*N=a" needs no spaces; inside an item it is a plain
    // byte. The kind of a symbol is judged later, on the decoded name, so an escape does not hide
    // a leading "*" or "@".
    while (*p != '\0' && *p != ' ' && *p != '/' && !(stop_at_equal && *p == '=')) {
        if (*p == '\\' && std::isxdigit(static_cast<unsigned char>(p[1]))) {
            unsigned value = 0;
            p++;
            // Digits are taken for as long as they last: \41 gives 0x41, the letter A, but \41b
            // runs on through the b, and 0x41b kept to 8 bits is 0x1b.
            while (std::isxdigit(static_cast<unsigned char>(*p))) {
                const char c = *p++;
                // The loop has let only hexadecimal digits in, so whatever is above '9' is a
                // letter. Setting bit 0x20 folds its case: 'B' becomes 'b', and 'b' - 'a' + 10 is
                // 11.
                const unsigned digit = c <= '9' ? static_cast<unsigned>(c - '0')
                                                : static_cast<unsigned>((c | 0x20) - 'a' + 10);
                value = ((value << 4) | digit) & 0xFFu;
            }
            if (value != 0)
                name.push_back(static_cast<char>(value));
            continue;
        }
        name.push_back(*p++);
    }
    *cursor = p;
    return name;
}

// A value after "/": the bytes up to the next space or the end, read as atol reads them.
bool read_value(const char **cursor, int32_t *value, uint32_t line)
{
    const char *p = *cursor;
    const char *end = p;
    while (*end != '\0' && *end != ' ')
        end++;
    // The copy stops strtol at the space. It skips leading blanks, so on the line itself "a/ 5"
    // would give a the 5 that is really the next item.
    const std::string text(p, end);
    *cursor = end;
    // strtol sets errno when a number overflows but does not clear it on success, so an older
    // error would otherwise refuse a good value.
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // Both ends are allowed: 99999999 and -99999999 pass, 100000000 is refused.
    if (errno != 0 || v > FGRAM_VALUE_LIMIT || v < -FGRAM_VALUE_LIMIT) {
        QV_RAISE(QV_ERR_ERROR, "Value %ld out of range in line %u\n", v, line);
        return false;
    }
    *value = static_cast<int32_t>(v);
    return true;
}

// The root line: "ROOT=" anywhere, then "*name" with an optional "/value".
bool read_root(fgram_builder *b, const char *line, uint32_t number)
{
    const char *p = std::strstr(line, "ROOT=");
    if (p == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", NO_ROOT);
        return false;
    }
    p += 5;
    if (*p != '*') {
        QV_RAISE(QV_ERR_ERROR, "wrong format for root\n");
        return false;
    }
    const char *end = p;
    while (*end != '\0' && *end != '/')
        end++;
    // The asterisk stays in the name, so the root is entered as a nonterminal and shares its
    // symbol with the rules whose left side has the same name. "ROOT=*S/3" gives the name "*S" and
    // the value 3.
    const std::string root(p, end);
    int32_t value = 0;
    if (*end == '/') {
        end++;
        if (!read_value(&end, &value, number))
            return false;
    }
    const uint32_t symbol = add_symbol_fgram_builder(b, root.c_str());
    if (symbol == QV_NONE)
        return false;
    b->root = static_cast<int32_t>(symbol);
    b->root_value = value;
    return true;
}

// A rule line (it begins with "*"). 1, or 0 after an error.
bool read_rule(fgram_builder *b, const char *line, uint32_t number)
{
    const char *p = line;
    const std::string lhs_name = read_name(&p, true);
    // The name ends before a space; what follows up to "=" is skipped.
    while (*p != '\0' && *p != '=')
        p++;
    const uint32_t lhs = add_symbol_fgram_builder(b, lhs_name.c_str());
    if (lhs == QV_NONE)
        return false;
    if (*p != '=')
        return true;   // a name alone only enters the symbol
    p++;
    skip_spaces_fgram_builder(&p);
    // Items lie flat as pairs: "a/3 *N" becomes the symbol of a, 3, the symbol of *N, 0. An item
    // without a value gets 0.
    std::vector<int32_t> items;
    while (*p != '\0') {
        const std::string name = read_name(&p, false);
        int32_t value = 0;
        if (*p == '/') {
            p++;
            if (!read_value(&p, &value, number))
                return false;
        }
        const uint32_t symbol = add_symbol_fgram_builder(b, name.c_str());
        if (symbol == QV_NONE)
            return false;
        items.push_back(static_cast<int32_t>(symbol));
        items.push_back(value);
        if (*p == ' ') {
            skip_spaces_fgram_builder(&p);
            if (*p == '\0') {   // trailing spaces: one more item, the empty label
                items.push_back(0);
                items.push_back(0);
            }
        }
    }
    // Half the cells is the number of pairs. Nothing after the equal sign leaves no items, and the
    // rule of length 0 later expands into the empty label.
    return add_rule_fgram_builder(b, lhs, static_cast<uint32_t>(items.size() / 2), items.data()) != QV_NONE;
}

// Nonterminals named by the items of a nonterminal's rules (an output stands for its own).
void children_of(const fgram_builder *b, uint32_t symbol, std::vector<uint32_t> &out)
{
    out.clear();
    const uint32_t rules = cell(b->symbol_rule_count, symbol);
    for (uint32_t r = 0; r < rules; r++) {
        const uint32_t rule = static_cast<uint32_t>(get_at_dl2_tab(b->symbol_rules, symbol, r));
        const uint32_t length = cell(b->rule_length, rule);
        for (uint32_t k = 0; k < length; k++) {
            // Even cells of a rule hold symbols and odd cells hold values, so item k sits at 2k
            // and 2k + 1.
            uint32_t x = static_cast<uint32_t>(get_at_dl2_tab(b->rule_items, rule, 2 * k));
            // An output has no rules under its own symbol. Without this step a loop through one,
            // such as "*X = a @X", would go unnoticed and the expansion would not end.
            if (output_label_fgram_builder(x, b))
                x = cell(b->output_nonterminal, x);
            if (nonterminal_label_fgram_builder(x, b))
                out.push_back(x);
        }
    }
}

// Depth first from the root over the nonterminals; a nonterminal met again on the path
// reaches itself, and its expansion would never end.
bool check_not_recursive(const fgram_builder *b)
{
    enum : uint8_t { UNSEEN, ON_PATH, DONE };
    // nonterminal_label_fgram_builder accepts only numbers below symbol_count, so a child from
    // children_of fits as an index here.
    std::vector<uint8_t> mark(b->symbol_count, UNSEEN);
    struct frame {
        uint32_t symbol;
        std::vector<uint32_t> children;
        size_t next;
    };
    std::vector<frame> stack;
    // Rules that the root does not reach are not examined; the expansion does not visit them
    // either.
    const auto root = static_cast<uint32_t>(b->root);
    stack.push_back({root, {}, 0});
    children_of(b, root, stack.back().children);
    mark[root] = ON_PATH;
    while (!stack.empty()) {
        frame &top = stack.back();
        if (top.next == top.children.size()) {
            mark[top.symbol] = DONE;
            stack.pop_back();
            continue;
        }
        // The child is copied and next is moved on before the push below, because push_back may
        // move the frames and leave top pointing at freed memory.
        const uint32_t c = top.children[top.next++];
        if (mark[c] == ON_PATH) {
            QV_RAISE(QV_ERR_ERROR, "The nonterminal %s reaches itself\n", name_of(b->symbols, c).c_str());
            return false;
        }
        // Meeting a finished nonterminal again is repetition and not recursion: in "*S = *N *N"
        // the second *N is DONE by the time it is looked at. Skipping it also keeps shared rules
        // from being walked over and over.
        if (mark[c] == DONE)
            continue;
        mark[c] = ON_PATH;
        stack.push_back({c, {}, 0});
        children_of(b, c, stack.back().children);
    }
    return true;
}

// The opening and closing markers of an output ("@X": "(X" and "X)"), entered once.
bool markers_of(fgram_builder *b, uint32_t output, uint32_t *open, uint32_t *close)
{
    std::string name;
    if (!name_of(b->symbols, output, name))
        return false;
    const std::string rest = name.empty() ? std::string() : name.substr(1);
    // For the output "@NP" these are "(NP" and "NP)".
    const std::string names[2] = {"(" + rest, rest + ")"};
    uint32_t symbol[2];
    for (int k = 0; k < 2; k++) {
        // Markers enter the alphabet directly and not through add_symbol_fgram_builder, so
        // symbol_count stays below them and the label tests take them for neither outputs nor
        // nonterminals. A grammar symbol added after this point would lift symbol_count past the
        // markers, and the check below would then refuse them.
        symbol[k] = inAddString_alph_o(b->symbols, names[k].c_str());
        if (symbol[k] == QV_NONE)
            return false;
        // A marker must not be taken for a letter or a rule's symbol.
        if (symbol[k] < b->symbol_count) {
            QV_RAISE(QV_ERR_ERROR, "The marker %s of the output %s is a symbol of the grammar\n", names[k].c_str(),
                     name.c_str());
            return false;
        }
        // An output used several times comes here once per expansion. The flag keeps its markers
        // from being registered again.
        if (cell(b->is_marker, symbol[k]) == 0) {
            const uint32_t out = inAddString_alph_o(b->output_alphabet, names[k].c_str());
            if (out == QV_NONE || !set_cell(b->is_marker, symbol[k], 1) ||
                !set_cell(b->marker_output, symbol[k], out) || !set_cell(b->output_marker, out, symbol[k]))
                return false;
        }
    }
    // marker_close is filled for opening markers and marker_open for closing ones. The matcher
    // build tells the two kinds apart by whether marker_close has an entry.
    if (!set_cell(b->marker_close, symbol[0], symbol[1]) || !set_cell(b->marker_open, symbol[1], symbol[0]))
        return false;
    *open = symbol[0];
    *close = symbol[1];
    return true;
}

// The grammar spread into an automaton with empty (0, 0) transitions: one task per symbol
// to place between two states, so no expansion recurses on the machine stack.
struct expansion {
    fgram_builder *b;
    fso *S;
    bool use_letters;
    bool has_epsilon = false;
    uint64_t work = 0;   // states made plus tasks done, against the builder's limit

    // Tasks are counted along with states because a chain such as "*A = *B" costs tasks without
    // making any state. For "*S = a b" the count reaches 6: the start and end states, the state
    // between a and b, and the tasks for *S, b and a. A limit of 6 lets that through and 5 does
    // not.
    bool over_limit()
    {
        if (++work <= b->state_limit)
            return false;
        QV_RAISE(QV_ERR_ERROR, "The language of the grammar exceeds %u states\n", b->state_limit);
        return true;
    }
    bool new_state(uint32_t *s)
    {
        if (over_limit())
            return false;
        // States are numbered in the order they are made, so the old count is the new state's
        // number.
        const uint32_t before = S->nb_states;
        S->slots.addState(S);
        if (S->nb_states != before + 1)
            return false;   // memory ran out
        *s = before;
        return true;
    }
    void add(uint32_t from, uint32_t symbol, uint32_t value, uint32_t to)
    {
        const uint32_t L[2] = {symbol, value};
        // The pair as a whole is the empty label. Symbol 0 with a value other than 0 does not set
        // the flag.
        if (symbol == 0 && value == 0)
            has_epsilon = true;
        S->slots.addTrans(S, from, L, to);
    }

    // Each task says which symbol has to lead from one state to another. A terminal becomes one
    // transition, while an output or nonterminal is replaced by smaller tasks between the same two
    // states. The order in which tasks are popped does not matter, since each carries its own end
    // points. The loop ends because check_not_recursive has run first, and over_limit stops
    // grammars that are finite but too large.
    bool run()
    {
        struct task {
            uint32_t symbol, value, from, to;
        };
        std::vector<task> todo;
        uint32_t start = 0, end = 0;
        if (!new_state(&start) || !new_state(&end))
            return false;
        S->slots.setStateType(S, end, FSO_FINAL);
        todo.push_back({static_cast<uint32_t>(b->root), static_cast<uint32_t>(b->root_value), start, end});
        while (!todo.empty()) {
            const task t = todo.back();
            todo.pop_back();
            if (over_limit())
                return false;
            if (output_label_fgram_builder(t.symbol, b)) {
                // Markers are recognised by their symbol numbers, which first bytes would lose, so
                // one output anywhere keeps the whole automaton over symbols.
                use_letters = false;
                uint32_t open = 0, close = 0, s1 = 0, s2 = 0;
                if (!markers_of(b, t.symbol, &open, &close) || !new_state(&s1) || !new_state(&s2))
                    return false;
                // The output's value rides on the opening marker. "@X/5" between p and q becomes p
                // to s1 on "(X" with 5, then *X from s1 to s2 with 0, then s2 to q on "X)" with 0.
                add(t.from, open, t.value, s1);
                todo.push_back({cell(b->output_nonterminal, t.symbol), 0, s1, s2});
                add(s2, close, 0, t.to);
            } else if (nonterminal_label_fgram_builder(t.symbol, b)) {
                const uint32_t rules = cell(b->symbol_rule_count, t.symbol);
                // The rules of one nonterminal are alternatives, so they all run between the same
                // two states. A nonterminal without rules adds no path, and states left dangling
                // by it go when the automaton is pruned.
                for (uint32_t r = 0; r < rules; r++) {
                    const auto rule = static_cast<uint32_t>(get_at_dl2_tab(b->symbol_rules, t.symbol, r));
                    const uint32_t length = cell(b->rule_length, rule);
                    if (length == 0) {
                        add(t.from, 0, 0, t.to);
                        continue;
                    }
                    uint32_t at = t.from;
                    for (uint32_t k = 0; k < length; k++) {
                        // The last item ends in the task's own target and the others each need a
                        // state between. For "a b c" from 0 to 1, with 2 and 3 as the new states,
                        // the tasks are a from 0 to 2, b from 2 to 3 and c from 3 to 1.
                        uint32_t next = t.to;
                        if (k + 1 < length && !new_state(&next))
                            return false;
                        todo.push_back({static_cast<uint32_t>(get_at_dl2_tab(b->rule_items, rule, 2 * k)),
                                        static_cast<uint32_t>(get_at_dl2_tab(b->rule_items, rule, 2 * k + 1)), at,
                                        next});
                        at = next;
                    }
                }
            } else {
                add(t.from, t.symbol, t.value, t.to);
            }
        }
        return true;
    }
};

// L with every band-0 symbol replaced by the first byte of its name, determinised again
// (two names may begin with the same byte).
fso *over_letters(fgram_builder *b, fso *L)
{
    held_fso relabelled(transducer_over_letters(b, L, b->values));
    return relabelled.f != nullptr ? det_min_prune(relabelled.f) : nullptr;
}

void free_tables(fgram_builder *b)
{
    // After a failed init_fgram_builder some of these pointers are still null, as creation stops
    // at the first refusal.
    for (dl_tab *t : {b->is_terminal, b->is_output, b->output_nonterminal, b->rule_lhs, b->rule_length,
                      b->symbol_rule_count, b->spare_table, b->is_marker, b->marker_close, b->marker_open,
                      b->marker_output, b->output_marker})
        free_dl_tab(t);
    for (dl2_tab *t : {b->rule_items, b->symbol_rules, b->output_sequences})
        free_dl2_tab(t);
}

}  // namespace

fgram_builder *init_fgram_builder()
{
    // The code relies on zeroed memory here: count and owner must be 0 for rm_fgram_builder(b, 0)
    // to free the builder, and the pointers not yet set must be null.
    auto *b = static_cast<fgram_builder *>(qv_alloc0(sizeof(fgram_builder)));
    if (b == nullptr)
        return nullptr;
    b->root = static_cast<int32_t>(QV_NONE);
    // The empty name already counts as symbol 0, so the first name entered is symbol 1.
    b->symbol_count = 1;
    b->state_limit = FGRAM_STATE_LIMIT;
    b->symbols = new_alp_dic_d143_alph_o(FGRAM_SYMBOL_ROOM);
    b->values = new_alp_int_alph_o(ALP_INT_PLAIN);
    b->output_alphabet = new_alp_dic_d143_alph_o(FGRAM_SYMBOL_ROOM);
    dl_tab **tables[] = {&b->is_terminal, &b->is_output, &b->output_nonterminal, &b->rule_lhs, &b->rule_length,
                         &b->symbol_rule_count, &b->spare_table, &b->is_marker, &b->marker_close, &b->marker_open,
                         &b->marker_output, &b->output_marker};
    // Once ok is false the && below stops every further creation, and one exit can clean up
    // whatever was made.
    bool ok = b->symbols != nullptr && b->values != nullptr && b->output_alphabet != nullptr;
    for (dl_tab **t : tables)
        ok = ok && (*t = init_dl_tab(FGRAM_SYMBOL_ROOM)) != nullptr;
    ok = ok && (b->rule_items = init_dl2_tab(FGRAM_SYMBOL_ROOM)) != nullptr;
    ok = ok && (b->symbol_rules = init_dl2_tab(FGRAM_SYMBOL_ROOM)) != nullptr;
    ok = ok && (b->output_sequences = init_dl2_tab(FGRAM_SYMBOL_ROOM)) != nullptr;
    if (ok) {
        // The builder holds one use of each alphabet; automata built over them take their own.
        add_count_alph_o(b->symbols);
        add_count_alph_o(b->values);
        add_count_alph_o(b->output_alphabet);
        b->empty_output = static_cast<int32_t>(inAddString_alph_o(b->output_alphabet, "1"));
        // Symbol 0, the empty name, counts as a terminal: the empty label.
        ok = b->empty_output != static_cast<int32_t>(QV_NONE) && set_cell(b->is_terminal, 0, 1);
        // All parts exist by now and the alphabets carry the builder's uses, so the ordinary
        // release fits. The exit further down serves a half-made builder whose alphabets have no
        // added use.
        if (!ok) {
            rm_fgram_builder(b, 0);
            return nullptr;
        }
        return b;
    }
    rm_alph_o(b->symbols, 0);
    rm_alph_o(b->values, 0);
    rm_alph_o(b->output_alphabet, 0);
    free_tables(b);
    qv_free(b);
    return nullptr;
}

void rm_fgram_builder(fgram_builder *builder, int32_t owner)
{
    if (builder == nullptr || builder->owner != owner)
        return;
    if (builder->count >= 2) {
        builder->count--;
        return;
    }
    rm_fsobject(builder->language_automaton);
    rm_fsobject(builder->transducer);
    rm_alph_o(builder->symbols, 0);
    rm_alph_o(builder->values, 0);
    rm_alph_o(builder->output_alphabet, 0);
    free_tables(builder);
    qv_free(builder);
}

void skip_spaces_fgram_builder(const char **cursor)
{
    while (**cursor == ' ')
        (*cursor)++;
}

uint32_t add_symbol_fgram_builder(fgram_builder *builder, const char *name)
{
    // Counted before the lookup, so repeats are included: three items "@X" add 3. The matcher
    // sizes its per-output tables by this number.
    if (name[0] == '@')
        builder->output_uses++;
    const uint32_t before = nbStrings_alph_o(builder->symbols);
    const uint32_t symbol = inAddString_alph_o(builder->symbols, name);
    // QV_NONE is tested first. A number below the old count means that the name was known, and its
    // tables are already filled.
    if (symbol == QV_NONE || symbol < before)
        return symbol;
    // This must come before the nested call for the nonterminal. If "@X" gets 5 and "*X" gets 6,
    // the count goes to 6 and then to 7; set afterwards, it would fall back to 6 and "*X" would no
    // longer pass as a nonterminal.
    builder->symbol_count = symbol + 1;
    bool ok = set_cell(builder->symbol_rule_count, symbol, 0) && set_cell(builder->is_terminal, symbol, 0);
    if (name[0] == '@') {
        std::string nonterminal(name);
        nonterminal[0] = '*';
        const uint32_t n = add_symbol_fgram_builder(builder, nonterminal.c_str());
        ok = ok && n != QV_NONE && set_cell(builder->is_output, symbol, 1) &&
             set_cell(builder->output_nonterminal, symbol, n);
    } else if (name[0] != '*') {
        // Only terminals and outputs get a 1 in their tables. A "*" name is a nonterminal by
        // having neither, so the tests rely on a cell that was not written reading as 0.
        ok = ok && set_cell(builder->is_terminal, symbol, 1);
    }
    return ok ? symbol : QV_NONE;
}

uint32_t add_rule_fgram_builder(fgram_builder *builder, uint32_t lhs, uint32_t count, const int32_t *items)
{
    const uint32_t rule = builder->rule_count;
    bool ok = set_cell(builder->rule_lhs, rule, lhs) && set_cell(builder->rule_length, rule, count);
    // With count 0 the loop does not run, so items may then be null, as the data of an empty
    // vector can be.
    for (uint32_t k = 0; ok && k < 2 * count; k++)
        ok = set_at_dl2_tab(builder->rule_items, rule, k, items[k]) != nullptr;
    // The rule is listed under its symbol first and counted afterwards, and rule_count goes up
    // last. A write refused on the way leaves the rule uncounted, and its number is free for the
    // next attempt.
    const uint32_t n = cell(builder->symbol_rule_count, lhs);
    ok = ok && set_at_dl2_tab(builder->symbol_rules, lhs, n, static_cast<int32_t>(rule)) != nullptr &&
         set_cell(builder->symbol_rule_count, lhs, n + 1);
    if (!ok)
        return QV_NONE;
    builder->rule_count++;
    return rule;
}

int output_label_fgram_builder(uint32_t symbol, const fgram_builder *builder)
{
    // The range test also keeps out markers, which are numbered from symbol_count upwards.
    return symbol < builder->symbol_count && cell(builder->is_output, symbol) != 0 ? 1 : 0;
}

int nonterminal_label_fgram_builder(uint32_t symbol, const fgram_builder *builder)
{
    return symbol < builder->symbol_count && cell(builder->is_terminal, symbol) == 0 &&
                   cell(builder->is_output, symbol) == 0
               ? 1
               : 0;
}

uint32_t nb_rules_nt_fgram_builder(uint32_t symbol, const fgram_builder *builder)
{
    return symbol < builder->symbol_count ? cell(builder->symbol_rule_count, symbol) : 0;
}

uint32_t get_rule_nt_fgram_builder(dl_tab *out, uint32_t symbol, uint32_t index, const fgram_builder *builder)
{
    // A rule without items returns 0 as well, so a caller that must tell the two cases apart has
    // to compare index with nb_rules_nt_fgram_builder first.
    if (index >= nb_rules_nt_fgram_builder(symbol, builder))
        return 0;
    const auto rule = static_cast<uint32_t>(get_at_dl2_tab(builder->symbol_rules, symbol, index));
    const uint32_t length = cell(builder->rule_length, rule);
    for (uint32_t k = 0; k < 2 * length; k++)
        set_at_dl_tab(out, k, get_at_dl2_tab(builder->rule_items, rule, k));
    return length;
}

int get_root_fgram_builder(int32_t *root, int32_t *value, const fgram_builder *builder)
{
    *root = builder->root;
    *value = builder->root_value;
    return 1;
}

fgram_builder *load_from_tvf_fgram_builder(tvf *reader, d_string *error)
{
    if (reader == nullptr)
        return nullptr;
    fgram_builder *b = init_fgram_builder();
    d_string *line = init_d_string(256);
    if (b == nullptr || line == nullptr) {
        rm_fgram_builder(b, 0);
        free_d_string(line);
        return nullptr;
    }
    bool ok = true;
    uint32_t number = 0;
    while (ok && d_string_tvf_gets(reader, line) != 0) {
        number++;
        const char *text = get_buff_d_string(line);
        if (number == 1)
            ok = read_root(b, text, number);
        else if (text[0] == '*')
            ok = read_rule(b, text, number);
    }
    free_d_string(line);
    if (number == 0 && error != nullptr)
        strcpy_d_string(error, "The grammar file is empty");
    else if (!ok && error != nullptr)
        strcpy_d_string(error, "The grammar could not be read");
    // An empty file leaves ok true, since no line was there to fail, so the line count needs its
    // own test.
    if (number == 0 || !ok) {
        rm_fgram_builder(b, 0);
        return nullptr;
    }
    return b;
}

fgram_builder *load_from_file_fgram_builder(const char *path, d_string *error)
{
    tvf *reader = open_from_filename_tvf(path, "r");
    if (reader == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    fgram_builder *b = load_from_tvf_fgram_builder(reader, error);
    // The loader leaves the reader open on success and on failure, so it is closed here before the
    // result is looked at.
    fclose_tvf(reader);
    if (b == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s.", error != nullptr ? get_buff_d_string(error) : "");
    return b;
}

int build_fso_fgram_builder(fgram_builder *builder, int use_letters)
{
    if (builder->root == static_cast<int32_t>(QV_NONE)) {
        QV_RAISE(QV_ERR_ERROR, "%s", NO_ROOT);
        return 0;
    }
    // A finished automaton is returned whatever use_letters says now. language_letters records
    // which form it has, and the transducer build drops a byte form before calling here.
    if (builder->language_automaton != nullptr)
        return 1;
    if (!check_not_recursive(builder))
        return 0;
    alph_o *bands[2] = {builder->symbols, builder->values};
    held_fso S(init_fso_from_model(2, bands, 1));
    if (S.f == nullptr)
        return 0;
    // The request for letters is only a starting value: the expansion clears it when it meets an
    // output, so the code below reads e.use_letters and not the parameter.
    expansion e{builder, S.f, use_letters != 0};
    if (!e.run())
        return 0;
    // The empty label is (0, 0): symbol 0 is the empty name, value 0 the empty weight.
    if (e.has_epsilon) {
        // Both bands need their empty label declared before determinisation, or the (0, 0)
        // transitions would be treated as readable symbols. A grammar that made none skips this.
        set_epsilon_fso(S.f, 0, 0);
        set_epsilon_fso(S.f, 1, 0);
    }
    held_fso L(det_min_prune(S.f));
    if (L.f == nullptr)
        return 0;
    if (e.use_letters) {
        L.reset(over_letters(builder, L.f));
        if (L.f == nullptr)
            return 0;
    }
    // The builder's use is added while the holder still has the automaton; release then passes the
    // pointer on, so that the holder's destructor does not free it.
    L.f->count++;
    builder->language_automaton = L.release();
    builder->language_letters = e.use_letters ? 1 : 0;
    return 1;
}

void display_fgram_builder(FILE *file, fgram_builder *builder)
{
    std::fprintf(file, "BUILDER fso");
    if (builder->language_automaton != nullptr) {
        display_fso(file, builder->language_automaton, 1);
        std::fprintf(file, "PATHS:\n");
        lst_paths_fso(file, builder->language_automaton);
    }
    fso *T = builder->transducer;
    if (builder->transducer_built == 0 || T == nullptr)
        return;
    std::fprintf(file, "TRANS FSO: %d STATES\n", static_cast<int>(T->nb_states));
    fso_trans_iterator it(T);
    uint32_t labels[2];
    for (uint32_t s = 0; s < T->nb_states && it.ok(); s++) {
        std::fprintf(file, "[%d,%d]:", static_cast<int>(s), static_cast<int>(T->slots.stateType(T, s)));
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            T->slots.labelsX(T, labels, it.get());
            std::string outputs;
            // A row ends with its end mark; the bound only stops at a row never written.
            for (uint32_t k = 0;; k++) {
                // Band 1 of the transducer holds row numbers of output_sequences and not outputs
                // themselves. A row of "(X", "1" and "X)" on the input a prints as " - a/(X.1.X)
                // -> 1," when the transition goes to state 1.
                const auto o = static_cast<uint32_t>(get_at_dl2_tab(builder->output_sequences, labels[1], k));
                if (o == FGRAM_SEQUENCE_END || k >= builder->output_uses + 3 + 2 * builder->symbol_count)
                    break;
                if (k > 0)
                    outputs += ".";
                outputs += name_of(builder->output_alphabet, o);
            }
            alph_o *in = T->slots.getAlph != nullptr ? T->slots.getAlph(T, 0) : nullptr;
            // Over a byte alphabet the label is the character itself; over symbols it has to be
            // looked up by name.
            const std::string input = in == nullptr || in->type == ALPH_CHAR
                                          ? std::string(1, static_cast<char>(labels[0]))
                                          : name_of(in, labels[0]);
            std::fprintf(file, " - %s/%s -> %d,", input.c_str(), outputs.c_str(),
                         static_cast<int>(T->slots.arrStateX(T, it.get())));
        }
        std::fprintf(file, "\n");
    }
}

void display_fgram_builder_std(fgram_builder *builder)
{
    display_fgram_builder(qv_diag_stream(QV_DIAG_OUTPUT), builder);
}
