#include "qvtcat/tx/tx_parse_clean.h"

#include <algorithm>
#include <cstring>

#include "qvfs/algo/fso_paths.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/rtn_earley.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/object_pools.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_sources.h"
#include "qvtcat/tx/word_lattice.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"

namespace {

// The tables a reduction works in, kept from call to call so that a warm reduction grows
// none of them; their contents are numbers only and mean nothing between calls.
struct reduction_tables {
    dl_tab *closure_members;   // every closure's chart states, one closure after the other
    dl_tab *closure_start;     // per closure, where its members begin
    dl_tab *closure_next;      // per closure, the next one of the same hash, or QV_NONE
    dl_tab *closure_state;     // per closure, its output state
    hash_long *closure_heads;  // hash of a closure's members -> its chain's first closure
    dl_tab *seen_members;      // the (state, depth) pairs a bracket walk met, likewise
    dl_tab *seen_start;
    dl_tab *seen_next;
    hash_long *seen_heads;
    dl_tab *pending;           // closures still to expand, the last first
    dl_tab *current;           // the members of the closure being expanded
    dl_tab *found;             // targets, then the work stack of their closure
    dl_tab *closed;            // a closure just made
    dl_tab *walk;              // a bracket walk's stack of (state, depth)
    dl_tab *ends;              // the targets of a reference's closing letters
    dl_tab *letters;           // the letters of one output chain
};

// Chains stay short for the charts of long matches; a clear costs only the buckets used.
constexpr uint32_t REDUCTION_HASH_BUCKETS = 4093;

// A list of numbers over a kept table whose size is its room. A refused growth drops the
// value and sets the shared failure flag, which the reduction reports once at its end.
struct flat_list {
    dl_tab *t;
    bool *failed;
    uint32_t n = 0;

    flat_list(dl_tab *table, bool *flag) : t(table), failed(flag) {}
    uint32_t operator[](uint32_t i) const { return static_cast<uint32_t>(t->values[i]); }
    uint32_t back() const { return (*this)[n - 1]; }
    bool empty() const { return n == 0; }
    void clear() { n = 0; }
    void pop() { n--; }
    void push(uint32_t v)
    {
        if (set_at_dl_tab(t, n, static_cast<int32_t>(v)) == nullptr)
            *failed = true;
        else
            n++;
    }
    uint32_t *begin() const { return reinterpret_cast<uint32_t *>(t->values); }
    uint32_t *end() const { return begin() + n; }
    bool contains(uint32_t v) const { return std::find(begin(), end(), v) != end(); }
};

// Sequences of numbers stored once each: the index of an equal sequence already stored, or
// of the one just added.
struct interned {
    flat_list members;
    flat_list start;
    flat_list next;
    hash_long *heads;
    bool *failed;

    interned(dl_tab *m, dl_tab *s, dl_tab *x, hash_long *h, bool *flag)
        : members(m, flag), start(s, flag), next(x, flag), heads(h), failed(flag)
    {
    }
    uint32_t count() const { return start.n; }
    static int32_t hash(const uint32_t *seq, uint32_t length)
    {
        uint32_t h = 2166136261u;
        for (uint32_t i = 0; i < length; i++)
            h = (h ^ seq[i]) * 16777619u;
        return static_cast<int32_t>(h);
    }
    bool equal(uint32_t item, const uint32_t *seq, uint32_t length) const
    {
        const uint32_t from = start[item];
        const uint32_t to = item + 1 < count() ? start[item + 1] : members.n;
        return to - from == length && std::equal(seq, seq + length, members.begin() + from);
    }
    // QV_NONE when memory ran out.
    uint32_t find_or_add(const uint32_t *seq, uint32_t length, bool *fresh)
    {
        *fresh = false;
        const int32_t key = hash(seq, length);
        const uint32_t head = get_info_hash_long(key, heads);
        for (uint32_t item = head; item != QV_NONE; item = next[item])
            if (equal(item, seq, length))
                return item;
        const uint32_t item = count();
        const uint32_t first = members.n;
        for (uint32_t i = 0; i < length; i++)
            members.push(seq[i]);
        if (*failed || (start.push(first), next.push(head), *failed) || add_elt_hash_long(heads, key, item) == 0) {
            *failed = true;
            return QV_NONE;
        }
        *fresh = true;
        return item;
    }
};

// The reduction's view of one grammar pattern over one parse chart.
struct reducer {
    at_l44 *out;
    const at_l44 *parse;
    uint32_t pattern;
    const dl_tab *parse_to_text;
    const dl_tab *text_to_parse;
    const dl_tab *word_of_state;
    const sent_info *sentence;
    const tx_data *data;
    alph_o *alph;
    bool failed = false;
    interned closures;
    flat_list closure_state;
    interned seen;
    flat_list pending;
    flat_list current;
    flat_list found;
    flat_list closed;
    flat_list walk;
    flat_list ends;
    flat_list letters;

    reducer(at_l44 *o, const at_l44 *p, uint32_t pat, const dl_tab *p2t, const dl_tab *t2p, const dl_tab *wos,
            const sent_info *s, const tx_data *d, const reduction_tables &x)
        : out(o), parse(p), pattern(pat), parse_to_text(p2t), text_to_parse(t2p), word_of_state(wos), sentence(s),
          data(d), alph(o->alph),
          closures(x.closure_members, x.closure_start, x.closure_next, x.closure_heads, &failed),
          closure_state(x.closure_state, &failed),
          seen(x.seen_members, x.seen_start, x.seen_next, x.seen_heads, &failed), pending(x.pending, &failed),
          current(x.current, &failed), found(x.found, &failed), closed(x.closed, &failed), walk(x.walk, &failed),
          ends(x.ends, &failed), letters(x.letters, &failed)
    {
    }

    // The word position of a chart state; QV_NONE where a map does not reach.
    uint32_t position(uint32_t chart) const
    {
        if (parse_to_text == nullptr || chart >= parse_to_text->size)
            return QV_NONE;
        auto state = static_cast<uint32_t>(get_at_dl_tab(parse_to_text, chart));
        if (text_to_parse != nullptr) {
            if (state >= text_to_parse->size)
                return QV_NONE;
            state = static_cast<uint32_t>(get_at_dl_tab(text_to_parse, state));
        }
        if (word_of_state == nullptr || state >= word_of_state->size)
            return QV_NONE;
        return static_cast<uint32_t>(get_at_dl_tab(word_of_state, state));
    }
    bool is_bracket(uint32_t letter) const
    {
        return data->bracket_flag_sizes != nullptr && data->bracket_flags != nullptr &&
               letter < data->bracket_flag_sizes[pattern] && data->bracket_flags[pattern] != nullptr &&
               data->bracket_flags[pattern][letter] == 1;
    }
    // The reference a letter opens or closes, or QV_NONE.
    uint32_t reference(uint32_t letter) const
    {
        if (data->bracket_pair_sizes == nullptr || data->bracket_pairs == nullptr ||
            data->bracket_pairs[pattern] == nullptr)
            return QV_NONE;
        const uint32_t size = data->bracket_pair_sizes[pattern];
        for (uint32_t k = 0; k < size; k++)
            if (static_cast<uint32_t>(data->bracket_pairs[pattern][k]) == letter)
                return k / 2;
        return QV_NONE;
    }
    bool plain(uint32_t letter) const { return !is_bracket(letter) && reference(letter) == QV_NONE; }

    // The closure of the states on stack (which it empties) into closed, sorted.
    void close(flat_list &stack)
    {
        closed.clear();
        while (!stack.empty()) {
            const uint32_t s = stack.back();
            stack.pop();
            if (s >= parse->nb_states || closed.contains(s))
                continue;
            closed.push(s);
            const uint32_t here = position(s);
            for (const at_l44_trans *t = parse->states[s]->trans; t != nullptr; t = t->next)
                if (plain(t->label) && t->target < parse->nb_states && position(t->target) == here)
                    stack.push(t->target);
        }
        std::sort(closed.begin(), closed.end());
    }
    // The output state of closed, made (and queued for expansion) on its first meeting.
    uint32_t state_of_closed()
    {
        bool fresh = false;
        const uint32_t c = closures.find_or_add(closed.begin(), closed.n, &fresh);
        if (c == QV_NONE)
            return 0;
        if (fresh) {
            closure_state.push(add_state_at_l44(out) - 1);
            pending.push(c);
            if (failed)
                return 0;
        }
        return closure_state[c];
    }
    bool leaves(uint32_t state, uint32_t letter) const
    {
        for (const at_l44_trans *t = out->states[state]->trans; t != nullptr; t = t->next)
            if (t->label == letter)
                return true;
        return false;
    }
    // One output path from `from` through the letters to `to`.
    void chain(uint32_t from, uint32_t to)
    {
        uint32_t at = from;
        for (uint32_t i = 0; i < letters.n; i++) {
            const uint32_t next = i + 1 == letters.n ? to : add_state_at_l44(out) - 1;
            add_tr_at_l44_ordered(out, at, letters[i], next);
            at = next;
        }
    }
    // The letters of the surface forms of the words at positions [from, to).
    void words(uint32_t from, uint32_t to)
    {
        const uint32_t nb_words = sentence != nullptr ? nb_words_sent_info(sentence) : 0;
        for (uint32_t w = from; w < to && w < nb_words; w++) {
            const uint32_t l = inAddString_alph_o(alph, si_word(sentence, w));
            if (l != QV_NONE)
                letters.push(l);
        }
    }
    // Targets of the current closure's transitions that `keep` accepts, into found.
    template <class Keep> void targets(Keep keep)
    {
        found.clear();
        for (uint32_t s : current)
            for (const at_l44_trans *t = parse->states[s]->trans; t != nullptr; t = t->next)
                if (t->target < parse->nb_states && keep(s, *t))
                    found.push(t->target);
    }

    // Into ends, the targets of the closing letters that end the reference opened before
    // `from` (nested references of the same pattern counted), in the order a walk meets them.
    void closing(uint32_t from, uint32_t open, uint32_t shut)
    {
        ends.clear();
        walk.clear();
        seen.members.clear();
        seen.start.clear();
        seen.next.clear();
        clear_hash_long(seen.heads);
        walk.push(from);   // state, open depth
        walk.push(0);
        while (!walk.empty() && !failed) {
            const uint32_t pair[2] = {walk[walk.n - 2], walk[walk.n - 1]};
            const uint32_t s = pair[0];
            const uint32_t depth = pair[1];
            walk.n -= 2;
            bool fresh = false;
            if (s >= parse->nb_states || depth > parse->nb_states || seen.find_or_add(pair, 2, &fresh) == QV_NONE ||
                !fresh)
                continue;
            for (const at_l44_trans *t = parse->states[s]->trans; t != nullptr; t = t->next) {
                if (t->label == shut && depth == 0) {
                    if (!ends.contains(t->target))
                        ends.push(t->target);
                } else {
                    walk.push(t->target);
                    walk.push(t->label == open ? depth + 1 : t->label == shut ? depth - 1 : depth);
                }
            }
        }
    }

    bool expand(uint32_t state)
    {
        uint32_t type = 0;
        for (uint32_t s : current) {
            const uint32_t t = parse->states[s]->type;
            if (t == 0)
                continue;
            if (type != 0 && t != type) {
                QV_RAISE(QV_ERR_ERROR, "Inconsisten state type\n");
                return false;
            }
            type = t;
        }
        out->states[state]->type = type;
        bool later_done = false;
        for (uint32_t s : current) {
            const uint32_t here = position(s);
            for (const at_l44_trans *t = parse->states[s]->trans; t != nullptr; t = t->next) {
                if (t->target >= parse->nb_states)
                    continue;
                const uint32_t letter = t->label;
                const uint32_t there = position(t->target);
                if (is_bracket(letter)) {
                    if (leaves(state, letter))
                        continue;
                    targets([&](uint32_t, const at_l44_trans &x) { return x.label == letter; });
                    close(found);
                    add_tr_at_l44_ordered(out, state, letter, state_of_closed());
                } else if (const uint32_t m = reference(letter); m != QV_NONE) {
                    // An opening letter: the reference runs to its closing letter, its words
                    // written between the two; a closing letter met alone was written already.
                    const auto open = static_cast<uint32_t>(data->bracket_pairs[pattern][2 * m]);
                    if (letter != open || 2 * m + 1 >= data->bracket_pair_sizes[pattern] || leaves(state, open))
                        continue;
                    const auto shut = static_cast<uint32_t>(data->bracket_pairs[pattern][2 * m + 1]);
                    closing(t->target, open, shut);
                    if (ends.empty())
                        continue;
                    const uint32_t end_position = position(ends[0]);
                    found.clear();
                    for (uint32_t e : ends)
                        if (position(e) == end_position)
                            found.push(e);
                    letters.clear();
                    letters.push(open);
                    if (here != QV_NONE && end_position != QV_NONE)
                        words(here, end_position);
                    letters.push(shut);
                    close(found);
                    chain(state, state_of_closed());
                } else if (!later_done && here != QV_NONE && there != QV_NONE && there > here) {
                    later_done = true;
                    letters.clear();
                    words(here, there);
                    targets([&](uint32_t from, const at_l44_trans &x) {
                        return plain(x.label) && position(from) == here && position(x.target) == there;
                    });
                    close(found);
                    if (letters.empty() || leaves(state, letters[0]))
                        continue;
                    chain(state, state_of_closed());
                }
                if (failed)
                    return false;
            }
        }
        return !failed;
    }
};

// The reduction over tables the caller keeps; 1, or 0 after an error.
int reduce(at_l44 *out, at_l44 *parse, uint32_t pattern, const dl_tab *parse_to_text, const dl_tab *text_to_parse,
           const dl_tab *word_of_state, const sent_info *sentence, const tx_data *data, const reduction_tables &tables)
{
    if (out == nullptr || parse == nullptr || data == nullptr || pattern >= data->nb_patterns)
        return 0;
    clear_at_l44(out);
    if (out->alph == nullptr)
        set_alph_o_at_l44(out, parse->alph);
    if (parse->nb_states == 0)
        return 1;
    if (out->alph == nullptr)
        return 0;
    clear_hash_long(tables.closure_heads);
    reducer r(out, parse, pattern, parse_to_text, text_to_parse, word_of_state, sentence, data, tables);
    r.found.push(0);
    r.close(r.found);
    r.state_of_closed();
    bool ok = !r.failed;
    while (ok && !r.pending.empty()) {
        const uint32_t c = r.pending.back();
        r.pending.pop();
        const uint32_t from = r.closures.start[c];
        const uint32_t to = c + 1 < r.closures.count() ? r.closures.start[c + 1] : r.closures.members.n;
        r.current.clear();
        for (uint32_t i = from; i < to; i++)
            r.current.push(r.closures.members[i]);
        ok = r.expand(r.closure_state[c]);
    }
    // Nothing refers to the chart once the call is over.
    clear_hash_long(tables.closure_heads);
    clear_hash_long(tables.seen_heads);
    return ok && !r.failed ? 1 : 0;
}

// The first path's labels, each followed by a blank but the last, over the caller's path
// iterator and text scratch (both made for automaton).
int write_first_path(d_string *out, fso *automaton, npath *path, d_string *scratch)
{
    clear_d_string(out);
    if (automaton == nullptr || nbStates_fsobject(automaton) == 0)
        return 1;
    int ok = 1;
    if (first_npath_fso(path, automaton, 0) != QV_NONE) {
        ok = dsprint_npath_fso(out, scratch, path, automaton, " ", " ");
        // Labels are each followed by a blank; the last one has nothing after it.
        const uint64_t length = last_c_d_string(out);
        if (ok && length > 0 && get_at_d_string(out, length - 1) == ' ') {
            set_at_d_string(out, length - 1, 0);
            set_last_char_pos_d_string(out, length - 1);
        }
    }
    if (!ok)
        clear_d_string(out);
    return ok;
}

// Kept in the container pool's registry so that warm grammar analyses make no automaton,
// no parser state and no table of their own.
constexpr uint32_t TX_GRAMMAR_SCRATCH_KEY = 12451;

struct grammar_scratch {
    at_l44 *part;
    at_l44 *parse;
    at_l44 *reduced;
    earley_rtn_engine *parser;
    reduction_tables tables;
    fso *view;        // over reduced, its counts brought in step before each use
    npath *path;      // made for view
    d_string *text;   // a label's text while the path is written
};

template <class F> void each_list(reduction_tables &x, F f)
{
    for (dl_tab **t : {&x.closure_members, &x.closure_start, &x.closure_next, &x.closure_state, &x.seen_members,
                       &x.seen_start, &x.seen_next, &x.pending, &x.current, &x.found, &x.closed, &x.walk, &x.ends,
                       &x.letters})
        f(t);
}

void free_grammar_scratch(void *p)
{
    auto *s = static_cast<grammar_scratch *>(p);
    rm_npath_fso(s->path);
    // The view holds the reduced automaton's only use: its release frees both.
    if (s->view != nullptr)
        rm_fsobject(s->view);
    else
        free_at_l44(s->reduced);
    free_d_string(s->text);
    each_list(s->tables, [](dl_tab **t) { free_dl_tab(*t); });
    free_hash_long(s->tables.closure_heads);
    free_hash_long(s->tables.seen_heads);
    free_at_l44(s->part);
    free_at_l44(s->parse);
    free_earley_parse_dag_rtn_engine(s->parser);
    qv_free(s);
}

grammar_scratch *make_grammar_scratch()
{
    // From the library's allocator, like every other record, so refused memory is reported alike.
    auto *s = static_cast<grammar_scratch *>(qv_alloc0(sizeof(grammar_scratch)));
    if (s == nullptr)
        return nullptr;
    s->part = init_at_l44(16);
    s->parse = init_at_l44(16);
    s->reduced = init_at_l44(16);
    s->parser = init_earley_parse_dag_rtn_engine(nullptr);
    bool made = s->part != nullptr && s->parse != nullptr && s->reduced != nullptr && s->parser != nullptr;
    each_list(s->tables, [&](dl_tab **t) {
        *t = init_dl_tab(64);
        made = made && *t != nullptr;
    });
    s->tables.closure_heads = init_hash_long(REDUCTION_HASH_BUCKETS);
    s->tables.seen_heads = init_hash_long(REDUCTION_HASH_BUCKETS);
    s->view = s->reduced != nullptr ? at_l44_to_fsobject(s->reduced) : nullptr;
    s->path = s->view != nullptr ? init_npath_fso(s->view, 16) : nullptr;
    s->text = init_d_string(32);
    if (!made || s->tables.closure_heads == nullptr || s->tables.seen_heads == nullptr || s->path == nullptr ||
        s->text == nullptr) {
        free_grammar_scratch(s);
        return nullptr;
    }
    return s;
}

// The pool's scratch, or one made for the call (owned is then set) when there is no pool.
grammar_scratch *grammar_scratch_of(tx_engine *engine, bool *owned)
{
    *owned = false;
    f_engine *registry = engine != nullptr && engine->dt_engine != nullptr ? engine->dt_engine->registry : nullptr;
    if (registry != nullptr)
        if (auto *s = static_cast<grammar_scratch *>(get_function_engine_f_engine(registry, TX_GRAMMAR_SCRATCH_KEY)))
            return s;
    grammar_scratch *s = make_grammar_scratch();
    if (s == nullptr)
        return nullptr;
    if (registry == nullptr || set_lengine_f_engine(registry, TX_GRAMMAR_SCRATCH_KEY, s, free_grammar_scratch) == 0)
        *owned = true;
    return s;
}

// Emptied and let go of their alphabets on every way out: the scratch outlives the call
// and must not keep a model's alphabet alive.
struct scratch_guard {
    grammar_scratch *s;
    bool owned;
    scratch_guard(tx_engine *engine) { s = grammar_scratch_of(engine, &owned); }
    scratch_guard(const scratch_guard &) = delete;
    scratch_guard &operator=(const scratch_guard &) = delete;
    ~scratch_guard()
    {
        if (s == nullptr)
            return;
        if (owned) {
            free_grammar_scratch(s);
            return;
        }
        for (at_l44 *a : {s->part, s->parse, s->reduced}) {
            clear_at_l44(a);
            set_alph_o_at_l44(a, nullptr);
        }
        clear_hash_long(s->tables.closure_heads);
        clear_hash_long(s->tables.seen_heads);
        clear_d_string(s->text);
    }
};

}  // namespace

// parse_to_text: per chart state, its state in the automaton that was parsed; text_to_parse
// (may be null): per state of that automaton, its state in the text automaton.
int parse_aut_cleaning_tx(at_l44 *out, at_l44 *parse, uint32_t pattern, const dl_tab *parse_to_text,
                          const dl_tab *text_to_parse, const dl_tab *word_of_state, const sent_info *sentence,
                          const tx_data *data, tx_engine *engine)
{
    scratch_guard scratch(engine);
    if (scratch.s == nullptr)
        return 0;
    return reduce(out, parse, pattern, parse_to_text, text_to_parse, word_of_state, sentence, data,
                  scratch.s->tables);
}

int write_cleaned_first_path_tx(d_string *out, fso *automaton, tag_engine *)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (automaton == nullptr || nbStates_fsobject(automaton) == 0)
        return 1;
    npath *path = init_npath_fso(automaton, nbStates_fsobject(automaton) + 1);
    d_string *scratch = init_d_string(32);
    const int ok = path != nullptr && scratch != nullptr && write_first_path(out, automaton, path, scratch);
    rm_npath_fso(path);
    free_d_string(scratch);
    if (!ok)
        clear_d_string(out);
    return ok;
}

int grammar_analysis_tx(d_string *out, fso *text_fso, uint32_t from, uint32_t to, uint32_t p,
                        const sent_info *sentence, const dl_tab *word_of_state, const tx_data *data,
                        tx_engine *engine)
{
    clear_d_string(out);
    const rtn *grammar = data->pattern_rtns[p];
    tx_pooled_tab cut_map(engine->dt_engine), chart_map(engine->dt_engine);
    scratch_guard scratch(engine);
    if (scratch.s == nullptr || cut_map.t == nullptr || chart_map.t == nullptr)
        return -1;
    grammar_scratch *s = scratch.s;
    int result = 0;
    if (extracts_sub_at_l44_fso(s->part, text_fso, from, to, engine->tag_engine, cut_map.t, 0) != 0 &&
        earley_parse_dag_rtn_buff(s->parse, s->part, grammar, s->parser, 1, chart_map.t) > 0) {
        set_alph_o_at_l44(s->reduced, text_fso->slots.getAlph(text_fso, 0));
        result = reduce(s->reduced, s->parse, p, chart_map.t, cut_map.t, word_of_state, sentence, data, s->tables)
                     ? 1
                     : -1;
        if (result == 1) {
            s->view->nb_states = s->reduced->nb_states;
            s->view->nb_transitions = s->reduced->nb_trans;
            result = write_first_path(out, s->view, s->path, s->text) ? 1 : -1;
        }
    }
    return result;
}
