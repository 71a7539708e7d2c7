#include "qvtcat/tx/tx_parse_clean.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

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

namespace {

using closure = std::vector<uint32_t>;   // chart states, sorted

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
    std::map<closure, uint32_t> states;
    std::vector<std::pair<uint32_t, closure>> pending;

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

    closure close(closure seeds) const
    {
        closure members;
        while (!seeds.empty()) {
            const uint32_t s = seeds.back();
            seeds.pop_back();
            if (s >= parse->nb_states || std::find(members.begin(), members.end(), s) != members.end())
                continue;
            members.push_back(s);
            const uint32_t here = position(s);
            for (const at_l44_trans *t = parse->states[s]->trans; t != nullptr; t = t->next)
                if (plain(t->label) && t->target < parse->nb_states && position(t->target) == here)
                    seeds.push_back(t->target);
        }
        std::sort(members.begin(), members.end());
        return members;
    }
    uint32_t state_of(const closure &c)
    {
        auto [it, fresh] = states.try_emplace(c, 0);
        if (fresh) {
            it->second = add_state_at_l44(out) - 1;
            pending.emplace_back(it->second, c);
        }
        return it->second;
    }
    bool leaves(uint32_t state, uint32_t letter) const
    {
        for (const at_l44_trans *t = out->states[state]->trans; t != nullptr; t = t->next)
            if (t->label == letter)
                return true;
        return false;
    }
    // One output path from `from` through the letters to `to`.
    void chain(uint32_t from, const std::vector<uint32_t> &letters, uint32_t to)
    {
        uint32_t at = from;
        for (size_t i = 0; i < letters.size(); i++) {
            const uint32_t next = i + 1 == letters.size() ? to : add_state_at_l44(out) - 1;
            add_tr_at_l44_ordered(out, at, letters[i], next);
            at = next;
        }
    }
    // The letters of the surface forms of the words at positions [from, to).
    void words(std::vector<uint32_t> &letters, uint32_t from, uint32_t to) const
    {
        const uint32_t nb_words = sentence != nullptr ? nb_words_sent_info(sentence) : 0;
        for (uint32_t w = from; w < to && w < nb_words; w++) {
            const uint32_t l = inAddString_alph_o(alph, si_word(sentence, w));
            if (l != QV_NONE)
                letters.push_back(l);
        }
    }
    // Targets of the closure's transitions that `keep` accepts.
    template <class Keep> closure targets(const closure &c, Keep keep) const
    {
        closure found;
        for (uint32_t s : c)
            for (const at_l44_trans *t = parse->states[s]->trans; t != nullptr; t = t->next)
                if (t->target < parse->nb_states && keep(s, *t))
                    found.push_back(t->target);
        return found;
    }

    // The targets of the closing letters that end the reference opened before `from`
    // (nested references of the same pattern counted), in the order a walk meets them.
    closure closing(uint32_t from, uint32_t open, uint32_t shut) const
    {
        closure found;
        std::vector<std::pair<uint32_t, uint32_t>> stack{{from, 0}};   // state, open depth
        std::set<std::pair<uint32_t, uint32_t>> seen;
        while (!stack.empty()) {
            const auto [s, depth] = stack.back();
            stack.pop_back();
            if (s >= parse->nb_states || depth > parse->nb_states || !seen.insert({s, depth}).second)
                continue;
            for (const at_l44_trans *t = parse->states[s]->trans; t != nullptr; t = t->next) {
                if (t->label == shut && depth == 0) {
                    if (std::find(found.begin(), found.end(), t->target) == found.end())
                        found.push_back(t->target);
                } else {
                    stack.emplace_back(t->target, t->label == open ? depth + 1 : t->label == shut ? depth - 1 : depth);
                }
            }
        }
        return found;
    }

    bool expand(uint32_t state, const closure &c)
    {
        uint32_t type = 0;
        for (uint32_t s : c) {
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
        for (uint32_t s : c) {
            const uint32_t here = position(s);
            for (const at_l44_trans *t = parse->states[s]->trans; t != nullptr; t = t->next) {
                if (t->target >= parse->nb_states)
                    continue;
                const uint32_t letter = t->label;
                const uint32_t there = position(t->target);
                if (is_bracket(letter)) {
                    if (leaves(state, letter))
                        continue;
                    const closure next =
                        close(targets(c, [&](uint32_t, const at_l44_trans &x) { return x.label == letter; }));
                    add_tr_at_l44_ordered(out, state, letter, state_of(next));
                } else if (const uint32_t m = reference(letter); m != QV_NONE) {
                    // An opening letter: the reference runs to its closing letter, its words
                    // written between the two; a closing letter met alone was written already.
                    const auto open = static_cast<uint32_t>(data->bracket_pairs[pattern][2 * m]);
                    if (letter != open || 2 * m + 1 >= data->bracket_pair_sizes[pattern] || leaves(state, open))
                        continue;
                    const auto shut = static_cast<uint32_t>(data->bracket_pairs[pattern][2 * m + 1]);
                    const closure ends = closing(t->target, open, shut);
                    if (ends.empty())
                        continue;
                    const uint32_t end_position = position(ends.front());
                    closure seeds;
                    for (uint32_t e : ends)
                        if (position(e) == end_position)
                            seeds.push_back(e);
                    std::vector<uint32_t> letters{open};
                    if (here != QV_NONE && end_position != QV_NONE)
                        words(letters, here, end_position);
                    letters.push_back(shut);
                    chain(state, letters, state_of(close(seeds)));
                } else if (!later_done && here != QV_NONE && there != QV_NONE && there > here) {
                    later_done = true;
                    std::vector<uint32_t> letters;
                    words(letters, here, there);
                    const closure next = close(targets(c, [&](uint32_t from, const at_l44_trans &x) {
                        return plain(x.label) && position(from) == here && position(x.target) == there;
                    }));
                    if (letters.empty() || leaves(state, letters.front()))
                        continue;
                    chain(state, letters, state_of(next));
                }
            }
        }
        return true;
    }
};

}  // namespace

// parse_to_text: per chart state, its state in the automaton that was parsed; text_to_parse
// (may be null): per state of that automaton, its state in the text automaton.
int parse_aut_cleaning_tx(at_l44 *out, at_l44 *parse, uint32_t pattern, const dl_tab *parse_to_text,
                          const dl_tab *text_to_parse, const dl_tab *word_of_state, const sent_info *sentence,
                          const tx_data *data, tx_engine *)
{
    if (out == nullptr || parse == nullptr || data == nullptr || pattern >= data->nb_patterns)
        return 0;
    clear_at_l44(out);
    if (out->alph == nullptr)
        set_alph_o_at_l44(out, parse->alph);
    if (parse->nb_states == 0)
        return 1;
    reducer r{out, parse, pattern, parse_to_text, text_to_parse, word_of_state, sentence, data, out->alph, {}, {}};
    if (r.alph == nullptr)
        return 0;
    r.state_of(r.close({0}));
    while (!r.pending.empty()) {
        auto [state, members] = std::move(r.pending.back());
        r.pending.pop_back();
        if (!r.expand(state, members))
            return 0;
    }
    return 1;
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
    int ok = path != nullptr && scratch != nullptr;
    if (ok && first_npath_fso(path, automaton, 0) != QV_NONE) {
        ok = dsprint_npath_fso(out, scratch, path, automaton, " ", " ");
        // Labels are each followed by a blank; the last one has nothing after it.
        const uint64_t length = last_c_d_string(out);
        if (ok && length > 0 && get_at_d_string(out, length - 1) == ' ') {
            set_at_d_string(out, length - 1, 0);
            set_last_char_pos_d_string(out, length - 1);
        }
    }
    rm_npath_fso(path);
    free_d_string(scratch);
    if (!ok)
        clear_d_string(out);
    return ok;
}

namespace {

// Kept in the container pool's registry so that warm grammar analyses make no automaton
// and no parser state of their own.
constexpr uint32_t TX_GRAMMAR_SCRATCH_KEY = 12451;

struct grammar_scratch {
    at_l44 *part;
    at_l44 *parse;
    at_l44 *reduced;
    earley_rtn_engine *parser;
};

void free_grammar_scratch(void *p)
{
    auto *s = static_cast<grammar_scratch *>(p);
    free_at_l44(s->part);
    free_at_l44(s->parse);
    free_at_l44(s->reduced);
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
    if (s->part == nullptr || s->parse == nullptr || s->reduced == nullptr || s->parser == nullptr) {
        free_grammar_scratch(s);
        return nullptr;
    }
    return s;
}

// The pool's scratch, or one made for the call (owned is then set) when there is no pool.
grammar_scratch *grammar_scratch_of(tx_engine *engine, bool *owned)
{
    *owned = false;
    f_engine *registry = engine->dt_engine != nullptr ? engine->dt_engine->registry : nullptr;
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
    }
};

}  // namespace

int grammar_analysis_tx(d_string *out, fso *text_fso, uint32_t from, uint32_t to, uint32_t p,
                        const sent_info *sentence, const dl_tab *word_of_state, const tx_data *data,
                        tx_engine *engine)
{
    clear_d_string(out);
    const rtn *grammar = data->pattern_rtns[p];
    tx_pooled_tab cut_map(engine->dt_engine), chart_map(engine->dt_engine);
    bool owned = false;
    scratch_guard scratch{grammar_scratch_of(engine, &owned), false};
    scratch.owned = owned;
    if (scratch.s == nullptr || cut_map.t == nullptr || chart_map.t == nullptr)
        return -1;
    at_l44 *part = scratch.s->part;
    at_l44 *parse = scratch.s->parse;
    at_l44 *reduced = scratch.s->reduced;
    int result = 0;
    if (extracts_sub_at_l44_fso(part, text_fso, from, to, engine->tag_engine, cut_map.t, 0) != 0 &&
        earley_parse_dag_rtn_buff(parse, part, grammar, scratch.s->parser, 1, chart_map.t) > 0) {
        set_alph_o_at_l44(reduced, text_fso->slots.getAlph(text_fso, 0));
        result = parse_aut_cleaning_tx(reduced, parse, p, chart_map.t, cut_map.t, word_of_state, sentence, data,
                                       engine)
                     ? 1
                     : -1;
        if (result == 1) {
            // A use held across the view so that its release does not end the scratch's automaton.
            const uint32_t uses = reduced->count;
            reduced->count++;
            fso *view = at_l44_to_fsobject(reduced);
            result = view != nullptr && write_cleaned_first_path_tx(out, view, engine->tag_engine) ? 1 : -1;
            rm_fsobject(view);
            reduced->count = uses;
        }
    }
    return result;
}
