// The product of a pushdown transducer with an automaton, its fixed point and the stream
// drivers (contracts in pdt_l44_apply.h).
//
// A configuration is the list (automaton state, transducer state, stack top .. bottom, end
// mark) interned in an lset, so each is expanded once and numbered in order of discovery:
// the result's states follow a breadth-first order from state 0.
#include "qvltk/pdt_l44_apply.h"

#include <cstring>
#include <vector>

#include "qvfs/algo/fso_paths.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvltk/pdt_l44.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/lset.h"

namespace {

// Runs a pushdown transducer over automata by expanding stack configurations from a set that
// serves as both work list and duplicate check: it grows while a loop walks it by index. One
// product is the core step, and the fixed point repeats it, exchanging input and output automata
// until a pass stays in transducer state 0. The drivers build or read one input at a time, hand it
// to either of the two, and write the answer before the next input reuses the working automata.
// Errors travel as a failed flag inside a product, then as a return code or a null answer.
int trace_inter = 0;
// Stands in wherever a caller passes null bounds; the drivers hand their null on unchanged, and
// the product and the fixed point replace it.
const pdt_l44_bounds default_bounds{};

// A cell applies when it pops nothing or pops the top; the new stack is then written after
// key[0..1]: the push letter (unless nothing is pushed) and the stack below what was popped.
bool applies(const pdt_l44_cell *c, uint32_t nothing, const int32_t *stack, uint32_t depth)
{
    return c->pop == nothing || (depth > 0 && static_cast<uint32_t>(stack[0]) == c->pop);
}

// With stack 7, 3 a cell that pops 7 and pushes 9 leaves 9, 3 and the end mark; one that pops
// nothing and pushes 9 leaves 9, 7, 3. The stack must not point into key, because key is rewritten
// here while the stack is still being read.
void new_stack(std::vector<int32_t> &key, const pdt_l44_cell *c, uint32_t nothing, const int32_t *stack,
               uint32_t depth)
{
    // Keeps the two state slots, which intern fills in later, and drops the previous stack.
    key.resize(2);
    if (c->push != nothing)
        key.push_back(static_cast<int32_t>(c->push));
    const uint32_t from = c->pop == nothing ? 0 : 1;
    key.insert(key.end(), stack + from, stack + depth);
    key.push_back(static_cast<int32_t>(QV_END_OF_LIST));
}

// The state of one product run. key is a buffer reused for each configuration about to be
// interned, laid out as automaton state, transducer state, stack letters from the top, end mark.
// left_start decides between the answers 1 and 0, and failed overrides both.
struct product {
    at_l44 *result;
    pdt_l44 *t;
    at_l44 *a;
    lset *set;
    const pdt_l44_bounds *bounds;
    std::vector<int32_t> key;
    bool left_start = false;
    bool failed = false;

    // The id of the configuration in key, or QV_NONE after a bound's error or without memory.
    uint32_t intern(uint32_t q, uint32_t p)
    {
        key[0] = static_cast<int32_t>(q);
        key[1] = static_cast<int32_t>(p);
        // The three entries taken off are the two states and the end mark, so key must already
        // hold them all or the subtraction wraps. The bottom letter counts towards the depth.
        const uint64_t depth = key.size() - 3;
        if (depth > bounds->max_stack_depth) {
            QV_RAISE(QV_ERR_ERROR, "The pushdown transducer's stack passed %u letters: the product has no finite result.\n",
                     bounds->max_stack_depth);
            failed = true;
            return QV_NONE;
        }
        const uint32_t before = nb_elts_lset(set);
        const uint32_t id = in_add_lset(set, key.data());
        if (id == QV_NONE) {
            failed = true;
            return QV_NONE;
        }
        // An id equal to the count before the call means the configuration is new. With a bound of
        // 3, ids 0 to 2 pass and the fourth new configuration, met with before at 3, fails;
        // finding a known one again never does.
        if (id == before && before >= bounds->max_configurations) {
            QV_RAISE(QV_ERR_ERROR,
                     "The product of the pushdown transducer passed %u configurations: it has no finite result within "
                     "the bound.\n",
                     bounds->max_configurations);
            failed = true;
            return QV_NONE;
        }
        // The first configuration has p at 0, so only a cell that leads to another transducer
        // state sets this. It is never reset during a run.
        if (p != 0)
            left_start = true;
        return id;
    }

    // Follows one cell: builds the stack it leaves, interns the target configuration and links to
    // it from state from. The target may have no state in the result yet; it gets one when the
    // main loop comes to its id.
    bool move(uint32_t from, uint32_t q, const pdt_l44_cell *c, uint32_t label, const int32_t *stack, uint32_t depth)
    {
        new_stack(key, c, t->props->epsilon[2], stack, depth);
        const uint32_t id = intern(q, c->target);
        if (id == QV_NONE)
            return false;
        if (add_tr_at_l44_ordered(result, from, label, id) == nullptr) {
            failed = true;
            return false;
        }
        return true;
    }

    // Prints the configuration's number, the count interned so far, the two states and the stack
    // from the top. A letter without text in band 2's alphabet is shown as its number.
    void trace(uint32_t i, uint32_t q, uint32_t p, const int32_t *stack, uint32_t depth)
    {
        qv_diag(QV_DIAG_PROGRESS, "%d %d : (%d,%d) stack =", static_cast<int>(i), static_cast<int>(nb_elts_lset(set)),
                static_cast<int>(q), static_cast<int>(p));
        d_string *text = init_d_string(16);
        for (uint32_t k = 0; k < depth && text != nullptr; k++) {
            clear_d_string(text);
            alph_o *stack_alph = t->alph[2];
            if (stack_alph == nullptr || getDString_alph_o(stack_alph, text, static_cast<uint32_t>(stack[k])) != 1)
                qv_diag(QV_DIAG_PROGRESS, "%u|", static_cast<uint32_t>(stack[k]));
            else
                qv_diag(QV_DIAG_PROGRESS, "%s|", get_buff_d_string(text));
        }
        free_d_string(text);
        qv_diag(QV_DIAG_PROGRESS, "\n");
    }

    // Expands configuration i, copied into config (the set's storage moves as it grows).
    bool expand(uint32_t i, const std::vector<int32_t> &config)
    {
        const uint32_t q = static_cast<uint32_t>(config[0]), p = static_cast<uint32_t>(config[1]);
        // Points into config and not into key, which each move overwrites.
        const int32_t *stack = config.data() + 2;
        const uint32_t depth = static_cast<uint32_t>(config.size() - 3);
        const uint32_t e0 = t->props->epsilon[0], d0 = t->props->defaults[0], es = t->props->epsilon[2];
        if (add_state_at_l44(result) == 0) {
            failed = true;
            return false;
        }
        // Accepting needs both states to be final and the top letter to be the bottom letter, so
        // an input that ends with other letters above it is not accepted.
        const bool final = a->states[q]->type != 0 && t->states[p]->type != 0 && depth > 0 &&
                           static_cast<uint32_t>(stack[0]) == t->stack_bottom;
        result->states[i]->type = final ? PDT_L44_FINAL : 0;
        if (trace_inter != 0)
            trace(i, q, p, stack, depth);
        const pdt_l44_cell *cells = t->states[p]->cells;
        for (const at_l44_trans *x = a->states[q]->trans; x != nullptr; x = x->next) {
            bool explicit_cell = false;
            for (const pdt_l44_cell *c = cells; c != nullptr; c = c->next)
                if (c->input == x->label) {
                    // Set before the stack is looked at: a cell that names the letter shuts out
                    // the default cells even when its pop does not match.
                    explicit_cell = true;
                    if (applies(c, es, stack, depth) && !move(i, x->target, c, c->output, stack, depth))
                        return false;
                }
            if (explicit_cell || d0 == QV_NONE)
                continue;
            // Default cells take a letter no cell names. If the output is the default mark too,
            // the letter is copied: input 5 gives output 5, whereas a default cell with output 8
            // gives 8.
            for (const pdt_l44_cell *c = cells; c != nullptr; c = c->next)
                if (c->input == d0 && applies(c, es, stack, depth) &&
                    !move(i, x->target, c, c->output == d0 ? x->label : c->output, stack, depth))
                    return false;
        }
        // Epsilon cells read nothing, so the automaton stays in q while the transducer state and
        // the stack may change. Ones that keep pushing make new configurations without end, which
        // is where the bounds come in.
        if (e0 != QV_NONE)
            for (const pdt_l44_cell *c = cells; c != nullptr; c = c->next)
                if (c->input == e0 && applies(c, es, stack, depth) && !move(i, q, c, c->output, stack, depth))
                    return false;
        return true;
    }
};

// The states of a that are reached from state 0 and reach a final state, renumbered in
// order, copied into into (emptied first); false when state 0 reaches no final state.
bool trim_into(at_l44 *into, const at_l44 *a)
{
    clear_at_l44(into);
    set_alph_o_at_l44(into, a->alph);
    const uint32_t n = a->nb_states;
    if (n == 0)
        return false;
    // The transitions turned round: for each state, the states that lead to it. Only the way to a
    // final state has to be worked out, as the product creates nothing that state 0 does not
    // reach.
    std::vector<std::vector<uint32_t>> sources(n);
    for (uint32_t s = 0; s < n; s++)
        for (const at_l44_trans *x = a->states[s]->trans; x != nullptr; x = x->next)
            sources[x->target].push_back(s);
    std::vector<char> live(n, 0);
    std::vector<uint32_t> todo;
    for (uint32_t s = 0; s < n; s++)
        if (a->states[s]->type != 0) {
            live[s] = 1;
            todo.push_back(s);
        }
    while (!todo.empty()) {
        const uint32_t s = todo.back();
        todo.pop_back();
        // Parallel transitions list a source more than once; the live mark lets it into the work
        // list a single time, so cycles end as well.
        for (uint32_t from : sources[s])
            if (live[from] == 0) {
                live[from] = 1;
                todo.push_back(from);
            }
    }
    if (live[0] == 0)
        return false;
    // Numbers close up over the dropped states: with live marks 1, 0, 1, 1 the states 0, 2 and 3
    // become 0, 1 and 2. State 0 is live at this point, so it stays the start.
    std::vector<uint32_t> number(n, QV_NONE);
    uint32_t kept = 0;
    for (uint32_t s = 0; s < n; s++)
        if (live[s] != 0)
            number[s] = kept++;
    for (uint32_t s = 0; s < kept; s++)
        if (add_state_at_l44(into) == 0)
            return false;
    for (uint32_t s = 0; s < n; s++) {
        if (live[s] == 0)
            continue;
        into->states[number[s]]->type = a->states[s]->type;
        for (const at_l44_trans *x = a->states[s]->trans; x != nullptr; x = x->next)
            if (live[x->target] != 0 && add_tr_at_l44_ordered(into, number[s], x->label, number[x->target]) == nullptr)
                return false;
    }
    return true;
}

// What one line or automaton needs, made by the plain drivers and lent by the _buff ones.
struct driver_work {
    at_l44 *first, *second, *trimmed;
    d_string *text, *letter;   // a path's text and one letter's
    lset *set;
    dl_tab *scratch;
    const pdt_l44_bounds *bounds;
};

// The product (fixed == false) or the fixed point of t with work.first: the automaton
// holding it, or null after an error.
at_l44 *apply_once(pdt_l44 *t, driver_work &w, bool fixed)
{
    if (fixed)
        return fp_pdt_l44_at_l44_buff(w.second, t, w.first, w.set, w.scratch, w.bounds);
    return inter_pdt_l44_at_l44_buff(w.second, t, w.first, w.set, w.scratch, w.bounds) == PDT_L44_BOUND_REACHED
        ? nullptr
        : w.second;
}

// Writes one line's outcome: ERROR for a null answer, OUT when trimming leaves nothing, otherwise
// one output line for each path. Trimming first keeps the iterator off branches that lead to no
// final state.
bool write_line_result(FILE *out, const char *line, int echo, at_l44 *answer, driver_work &w)
{
    if (answer == nullptr) {   // the error is raised; the line says so and the next goes on
        if (echo != 0)
            fprintf(out, "%s,", line);
        fprintf(out, "ERROR\n");
        return false;
    }
    if (!trim_into(w.trimmed, answer))
        return (echo != 0 ? fprintf(out, "%s,OUT\n", line) : fprintf(out, "OUT\n")) >= 0;
    // The cursor iterator, bound to its automaton, is made per answer: the handle iterator
    // would warn of the old interface at every step.
    fso *f = at_l44_to_fsobject(w.trimmed);
    npath *p = f != nullptr ? init_npath_fso(f, 64) : nullptr;
    bool ok = p != nullptr;
    for (uint32_t type = ok ? first_npath_fso(p, f, 0) : QV_NONE; type != QV_NONE; type = next_npath_fso(p, f)) {
        if (dsprint_npath_fso(w.text, w.letter, p, f, ":", "/") == 0) {
            ok = false;
            break;
        }
        if (echo != 0)
            fprintf(out, "%s,", line);
        fprintf(out, "%s\n", get_buff_d_string(w.text));
    }
    rm_npath_fso(p);
    free_fso_surface(&f);
    return ok && ferror(out) == 0;
}

int lines_driver(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, char *line, driver_work &w, bool fixed)
{
    int ok = 1;
    // The buffer has room for 1023 characters and the terminator, so a line of 1500 is handled as
    // two inputs, of 1023 and 477 characters, each with its own output.
    while (fgets(line, PDT_L44_LINE_BYTES + 1, in) != nullptr) {
        pup_chop(line);
        // Set again for each line because the automaton is reused and a fixed point may have
        // written its passes into it.
        set_alph_o_at_l44(w.first, t->alph[0]);
        // Failing to build the automaton ends the whole run, unlike a failed product, which costs
        // only its own line.
        if (string_to_at_l44(w.first, line, separator, t->alph[0]) == nullptr)
            return 0;
        at_l44 *answer = apply_once(t, w, fixed);
        if (!write_line_result(out, line, echo, answer, w))
            ok = 0;
        if (ferror(out) != 0)
            return 0;
    }
    return ok;
}

int automata_driver(FILE *out, FILE *in, pdt_l44 *t, driver_work &w, bool fixed)
{
    // The automata of one stream share an alphabet through the stream's cookies: each read
    // one's alphabet is held until the stream is done, so the next reader never meets a freed one.
    std::vector<alph_o *> held;
    auto done = [&held](int ok) {
        for (alph_o *a : held)
            rm_alph_o(a, 0);
        return ok;
    };
    int ok = 1;
    for (;;) {
        int32_t header = 0, type = 0;
        // A stream that ends and an item of another type both finish the run with the result so
        // far. In the second case the two numbers have already been consumed.
        if (!qv_try_read_int32_t(in, &header) || !qv_try_read_int32_t(in, &type) ||
            header != AT_L44_OBJECT_HEADER || type != AT_L44_TYPE)
            return done(ok);
        at_l44 *read = read_at_l44(in);
        if (read == nullptr)
            continue;   // skipped; its error was raised
        if (read->alph != nullptr && read->alph->owner == 0) {
            // Counts one more use, given back by rm_alph_o in done. It is taken before the letters
            // move to band 0's alphabet, while read still has the one it came with.
            read->alph->count++;
            held.push_back(read->alph);
        }
        make_alph_agree_at_l44(read, t->alph[0]);
        // The automaton read becomes the input of the product, in place of the scratch one.
        at_l44 *scratch_first = w.first;
        w.first = read;
        at_l44 *answer = apply_once(t, w, fixed);
        // Restored at once, since the owner of w frees w.first at the end and read is freed here.
        w.first = scratch_first;
        if (answer == nullptr)
            ok = 0;
        else if (write_file_type(out, AT_L44_OBJECT_HEADER, AT_L44_TYPE) == 0 || write_at_l44(out, answer) == 0) {
            // Freed only after writing, because a fixed point's answer may be read itself.
            free_at_l44(read);
            return done(0);
        }
        free_at_l44(read);
    }
}

// Makes a complete set of working objects, calls run with them and frees them on the one way out.
// If any could not be made, run is not called and the answer is 0. The fixed point swaps only its
// own local pointers, so w.first and w.second still name the two automata made here.
template <typename Run> int with_own_work(pdt_l44 *t, const pdt_l44_bounds *bounds, Run run)
{
    driver_work w{init_at_l44(1000), init_at_l44(1000), init_at_l44(1000), init_d_string(64), init_d_string(16),
                  init_lset(1000, 10000), init_dl_tab(t->nb_states + 1), bounds};
    int ok = 0;
    if (w.first != nullptr && w.second != nullptr && w.trimmed != nullptr && w.text != nullptr && w.letter != nullptr &&
        w.set != nullptr && w.scratch != nullptr)
        ok = run(w);
    free_at_l44(w.first);
    free_at_l44(w.second);
    free_at_l44(w.trimmed);
    free_d_string(w.text);
    free_d_string(w.letter);
    free_lset(w.set);
    free_dl_tab(w.scratch);
    return ok;
}

// Adds the three objects the caller does not lend and frees just those; the automata, set and
// scratch table stay the caller's.
int lines_buff(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, char *line, at_l44 *first, at_l44 *second,
               lset *set, dl_tab *scratch, const pdt_l44_bounds *bounds, bool fixed)
{
    driver_work w{first, second, init_at_l44(1000), init_d_string(64), init_d_string(16), set, scratch, bounds};
    const int ok = w.trimmed != nullptr && w.text != nullptr && w.letter != nullptr
        ? lines_driver(out, in, t, separator, echo, line, w, fixed)
        : 0;
    free_at_l44(w.trimmed);
    free_d_string(w.text);
    free_d_string(w.letter);
    return ok;
}

}   // namespace

void set_trace_pdt_l44_inter(int flag) { trace_inter = flag; }

// Interns the start configuration (0, 0, bottom letter), then expands ids in order until none is
// left. result and a must be two different automata, as result is emptied before a is read.
int inter_pdt_l44_at_l44_buff(at_l44 *result, pdt_l44 *t, at_l44 *a, lset *set, dl_tab *scratch,
                              const pdt_l44_bounds *bounds)
{
    lset *own_set = set == nullptr ? init_lset(a->nb_states + 1, 4 * (a->nb_states + 1)) : nullptr;
    dl_tab *own_scratch = scratch == nullptr ? init_dl_tab(1000) : nullptr;
    product run{result, t, a, set != nullptr ? set : own_set, bounds != nullptr ? bounds : &default_bounds, {}};
    if (scratch == nullptr)
        scratch = own_scratch;
    clear_at_l44(result);
    // Starts as the failure value, so a missing set or scratch table needs no branch of its own.
    int answer = PDT_L44_BOUND_REACHED;
    if (run.set != nullptr && scratch != nullptr && a->nb_states > 0 && t->nb_states > 0) {
        // Ids have to start at 0 to match the result's states, so whatever a lent set still holds
        // must go.
        clear_lset(run.set);
        run.key = {0, 0};
        run.key.push_back(static_cast<int32_t>(t->stack_bottom));
        run.key.push_back(static_cast<int32_t>(QV_END_OF_LIST));
        std::vector<int32_t> config;
        if (run.intern(0, 0) != QV_NONE) {
            // The count is read again on each round because expand adds to the set; the loop ends
            // once every configuration found has been expanded.
            for (uint32_t i = 0; i < nb_elts_lset(run.set); i++) {
                // Copied through the scratch table: interning may move the set's storage.
                const int32_t *stored = elt_dl_lset(scratch, run.set, i);
                if (stored == nullptr) {
                    run.failed = true;
                    break;
                }
                config.clear();
                for (const int32_t *v = stored; static_cast<uint32_t>(*v) != QV_END_OF_LIST; v++)
                    config.push_back(*v);
                config.push_back(static_cast<int32_t>(QV_END_OF_LIST));
                if (!run.expand(i, config))
                    break;
            }
        }
        // failed also covers a start configuration that could not be interned, in which case the
        // loop never ran.
        if (!run.failed)
            answer = run.left_start ? 0 : 1;
        clear_lset(run.set);
    } else if (run.set != nullptr && scratch != nullptr) {
        answer = 1;   // an empty automaton or transducer: nothing to take
    }
    if (answer == PDT_L44_BOUND_REACHED)
        clear_at_l44(result);
    set_alph_o_at_l44(result, a->alph);
    free_lset(own_set);
    free_dl_tab(own_scratch);
    return answer;
}

at_l44 *inter_pdt_l44_at_l44(pdt_l44 *t, at_l44 *a, const pdt_l44_bounds *bounds)
{
    at_l44 *result = init_at_l44(a->nb_states + 1);
    if (result == nullptr)
        return nullptr;
    if (inter_pdt_l44_at_l44_buff(result, t, a, nullptr, nullptr, bounds) == PDT_L44_BOUND_REACHED) {
        free_at_l44(result);
        return nullptr;
    }
    return result;
}

// Each unsettled pass makes its output the next input by swapping the two pointers. An answer
// settled on pass 1 or 3 is in the automaton passed as result, on pass 2 or 4 in the one passed as
// a, so the caller must own both and go by the returned pointer.
at_l44 *fp_pdt_l44_at_l44_buff(at_l44 *result, pdt_l44 *t, at_l44 *a, lset *set, dl_tab *scratch,
                               const pdt_l44_bounds *bounds)
{
    const pdt_l44_bounds &b = bounds != nullptr ? *bounds : default_bounds;
    clear_at_l44(result);
    for (uint32_t pass = 1;; pass++) {
        const int settled = inter_pdt_l44_at_l44_buff(result, t, a, set, scratch, &b);
        if (settled == PDT_L44_BOUND_REACHED)
            return nullptr;
        if (settled == 1)
            return result;
        // Tested after the product, so with a limit of 1000 the thousandth pass may still settle;
        // a limit of 0 allows one pass, just as 1 does.
        if (pass >= b.max_passes) {
            QV_RAISE(QV_ERR_ERROR,
                     "The fixed point of the pushdown transducer did not settle within %u passes: it has no finite "
                     "result within the bound.\n",
                     b.max_passes);
            return nullptr;
        }
        clear_at_l44(a);
        at_l44 *next = result;
        result = a;
        a = next;
    }
}

int apply_trans_file_pdt_l44_buff(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, char *line,
                                  at_l44 *first, at_l44 *second, lset *set, dl_tab *scratch,
                                  const pdt_l44_bounds *bounds)
{
    return lines_buff(out, in, t, separator, echo, line, first, second, set, scratch, bounds, false);
}

int fp_file_pdt_l44_buff(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, char *line, at_l44 *first,
                         at_l44 *second, lset *set, dl_tab *scratch, const pdt_l44_bounds *bounds)
{
    return lines_buff(out, in, t, separator, echo, line, first, second, set, scratch, bounds, true);
}

int apply_trans_file_pdt_l44(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, const pdt_l44_bounds *bounds)
{
    char line[PDT_L44_LINE_BYTES + 1];
    // The lambda borrows line and the arguments by reference, which holds because with_own_work
    // runs it before returning.
    return with_own_work(t, bounds, [&](driver_work &w) { return lines_driver(out, in, t, separator, echo, line, w, false); });
}

int fp_file_pdt_l44(FILE *out, FILE *in, pdt_l44 *t, char separator, int echo, const pdt_l44_bounds *bounds)
{
    char line[PDT_L44_LINE_BYTES + 1];
    return with_own_work(t, bounds, [&](driver_work &w) { return lines_driver(out, in, t, separator, echo, line, w, true); });
}

int apply_trans_to_aut_file_pdt_l44(FILE *out, FILE *in, pdt_l44 *t, const pdt_l44_bounds *bounds)
{
    return with_own_work(t, bounds, [&](driver_work &w) { return automata_driver(out, in, t, w, false); });
}

int fp_to_aut_file_pdt_l44(FILE *out, FILE *in, pdt_l44 *t, const pdt_l44_bounds *bounds)
{
    return with_own_work(t, bounds, [&](driver_work &w) { return automata_driver(out, in, t, w, true); });
}
