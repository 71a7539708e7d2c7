// The suggestion search: entries (exploration state, input state, dictionary state, cost,
// owed letter) leave the word engine's queue cheapest first; each one is expanded by the
// phase's edit operations over flat copies of its two states' transitions, every accepted
// edit becoming a child state of the exploration tree labelled with the letter it emits.
#include "zedaziz/speller/speller_search.h"

#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_lt12.h"
#include "qvfs/algo/gene_map.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/keyed_heaps.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_suggestions.h"
#include "zedaziz/speller/speller_word_state.h"

std::atomic<int> trace_suggestion_sp{0};
std::atomic<int> show_phase{0};

namespace {

std::atomic<FILE *> trace_stream{nullptr};

constexpr uint32_t MAX_INPUT_STATE = 0xFFFF;   // the queue keeps input states in 16 bits
constexpr uint32_t PATH_ROOM = 1000;

enum class drop_counts { no, yes };

struct search_run {
    speller_word_state *state;
    speller_word_engine *engine;
    const speller_phase *phase;
    const speller *sp;
    fso *dictionary;
    fso *input;
    at_lt12 *exploration;
    bool germanic;
    FILE *trace;                // null when this search is not traced
    bool trace_operations;      // the per-operation lines (not in the compound variant)
    uint32_t dict_epsilon;      // band-1 epsilon of the dictionary, QV_NONE for none
    uint32_t input_epsilon;
    uint32_t limit;             // maxstates - 1 in unsigned arithmetic: 0 gives no limit
    uint32_t created = 0;
    uint32_t rejected = 0;
    uint32_t solutions = 0;
    uint32_t first_solution = 0;
    float best = SPELLER_SEARCH_FIRST_BEST;
    bool full = false;          // the exploration automaton can take no more states
    void *dict_cursor = nullptr;
    void *input_cursor = nullptr;
    uint32_t *dict_list = nullptr;
    uint32_t nb_dict = 0;
    uint32_t listed_dict_state = QV_NONE;   // whose transitions dict_list holds
    const int32_t *input_lists = nullptr;   // every input state's transitions (build_input_lists)
    uint32_t nb_input_states = 0;
    uint32_t labels[4] = {0, 0, 0, 0};
};

float float_of_bits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t band1_epsilon(fso *f)
{
    if (f->slots.props == nullptr || f->slots.spaceDim == nullptr || f->slots.spaceDim(f) < 2)
        return QV_NONE;
    const props *p = f->slots.props(f);
    return p != nullptr && p->epsilon != nullptr ? p->epsilon[1] : QV_NONE;
}

bool is_final_fso(fso *f, uint32_t s)
{
    return f->slots.stateType(f, s) != 0;
}

// Reads the labels of the cursor's transition; bands the automaton lacks read 0.
void read_labels(search_run &r, fso *f, void *t, uint32_t dim)
{
    r.labels[1] = r.labels[2] = 0;
    if (dim <= 4) {
        f->slots.labelsX(f, r.labels, t);
        return;
    }
    for (uint32_t b = 0; b < 3; b++)
        r.labels[b] = f->slots.labelX(f, t, b);
}

// The dictionary state's transitions as (letter, phonetic letter, target) triples ended by
// QV_END_OF_LIST. A state of a non-deterministic dictionary may have any number of them: the
// buffer grows; when memory runs out the list keeps what fitted.
void build_dict_list(search_run &r, uint32_t s)
{
    speller_word_engine *e = r.engine;
    const uint32_t dim = r.dictionary->slots.spaceDim(r.dictionary);
    uint32_t n = 0;
    auto *words = reinterpret_cast<uint32_t *>(e->dict_transitions);
    for (void *t = r.dictionary->slots.firstTransX(r.dictionary, r.dict_cursor, s); t != nullptr;
         t = r.dictionary->slots.nextTransX(r.dictionary, r.dict_cursor)) {
        const uint64_t needed = (uint64_t{n} + 2) * SPELLER_DICT_TRANSITION_WORDS * sizeof(uint32_t);
        if (needed > e->dict_transitions_bytes) {
            if (needed > UINT32_MAX ||
                ensure_dict_transitions_speller_word_engine(e, static_cast<uint32_t>(needed)) == 0)
                break;
            words = reinterpret_cast<uint32_t *>(e->dict_transitions);
        }
        read_labels(r, r.dictionary, t, dim);
        uint32_t *w = words + uint64_t{n} * SPELLER_DICT_TRANSITION_WORDS;
        w[0] = r.labels[0];
        w[1] = dim >= 2 ? r.labels[1] : 0;
        w[2] = r.dictionary->slots.arrStateX(r.dictionary, t);
        n++;
    }
    if (words != nullptr && e->dict_transitions_bytes >= (uint64_t{n} * SPELLER_DICT_TRANSITION_WORDS + 1) * 4)
        words[uint64_t{n} * SPELLER_DICT_TRANSITION_WORDS] = QV_END_OF_LIST;
    r.dict_list = words;
    r.nb_dict = n;
}

// The input automaton stays as it is during a search: the transitions of all its states
// are laid out once as (letter, phonetic letter, weight bits, target), state after state,
// behind a table of nb_states + 1 starts (in words), in the engine's growable table. The
// expansions and transpositions then read them with no automaton call. 0 when the table
// could not grow.
int build_input_lists(search_run &r)
{
    dl_tab *table = r.engine->input_transitions;
    fso *in = r.input;
    const uint32_t states = in->nb_states;
    const uint32_t dim = in->slots.spaceDim(in);
    uint64_t used = uint64_t{states} + 1;
    if (used > UINT32_MAX || dl_tab_adapt_size(table, static_cast<uint32_t>(used)) == 0)
        return 0;
    for (uint32_t s = 0; s < states; s++) {
        get_pointer_dl_tab(table)[s] = static_cast<int32_t>(used);
        for (void *t = in->slots.firstTransX(in, r.input_cursor, s); t != nullptr;
             t = in->slots.nextTransX(in, r.input_cursor)) {
            const uint64_t needed = used + SPELLER_INPUT_TRANSITION_WORDS;
            if (needed > INT32_MAX || dl_tab_adapt_size(table, static_cast<uint32_t>(needed)) == 0)
                return 0;
            read_labels(r, in, t, dim);
            int32_t *w = get_pointer_dl_tab(table) + used;
            w[0] = static_cast<int32_t>(r.labels[0]);
            w[1] = static_cast<int32_t>(r.labels[1]);
            w[2] = static_cast<int32_t>(r.labels[2]);
            w[3] = static_cast<int32_t>(in->slots.arrStateX(in, t));
            used = needed;
        }
    }
    get_pointer_dl_tab(table)[states] = static_cast<int32_t>(used);
    r.input_lists = get_pointer_dl_tab(table);
    r.nb_input_states = states;
    return 1;
}

// The transitions of input state s in the lists above; their number in *n.
const int32_t *input_list(const search_run &r, uint32_t s, uint32_t *n)
{
    if (s >= r.nb_input_states) {
        *n = 0;
        return r.input_lists;
    }
    const auto from = static_cast<uint32_t>(r.input_lists[s]);
    *n = (static_cast<uint32_t>(r.input_lists[s + 1]) - from) / SPELLER_INPUT_TRANSITION_WORDS;
    return r.input_lists + from;
}

// One accepted edit becomes a child of the entry's state; refusals and drops are counted
// as the operation says.
void offer(search_run &r, const speller_heap_entry &from, const char *name, uint32_t input, uint32_t dictionary,
           float cost, uint8_t emitted, uint8_t pending, drop_counts counts)
{
    if (check_cost(r.phase, cost, SPELLER_SEARCH_COST_LIMIT, r.best) == 0) {
        r.rejected++;
        return;
    }
    // The exploration numbers its states and the cells its pruning links in 16 bits, and the
    // queue its input states: past them an edit is dropped like one past maxstates.
    if (r.created >= r.limit || r.full || input > MAX_INPUT_STATE ||
        r.exploration->nb_states >= AT_LT12_MAX_STATES ||
        uint64_t{r.exploration->next_cell} + 2 > AT_LT12_MAX_LINK) {
        if (counts == drop_counts::yes)
            r.rejected++;
        return;
    }
    const uint32_t id = r.created + 1;
    if (add_state_at_lt12(r.exploration) == 0 ||
        add_tr_at_lt12(r.exploration, static_cast<uint32_t>(from.sequence), emitted, id) != 1) {
        r.full = true;   // no memory: the tree keeps what it has
        return;
    }
    r.created = id;
    const speller_heap_entry entry{static_cast<int32_t>(id), static_cast<uint16_t>(input),
                                   static_cast<int32_t>(dictionary), cost, pending};
    insert_heap(&r.engine->queue, &entry);   // a full queue drops it: its state stays a leaf
    if (r.trace != nullptr && r.trace_operations) {
        if (pending != 0)
            fprintf(r.trace, "->\t\t%s %d[%d,%d](%f, %c):\n", name, static_cast<int>(id), static_cast<int>(input),
                    static_cast<int>(dictionary), static_cast<double>(cost), pending);
        else
            fprintf(r.trace, "->\t\t%s %d[%d,%d](%f):\n", name, static_cast<int>(id), static_cast<int>(input),
                    static_cast<int>(dictionary), static_cast<double>(cost));
    }
}

// The pairs of one dictionary transition with one input transition: the identity family,
// replacement, then transposition.
void expand_pair(search_run &r, const speller_heap_entry &e, const uint32_t *d, const int32_t *in)
{
    const speller_phase *ph = r.phase;
    const uint32_t b = d[0], psi = d[1], dict_target = d[2];
    const auto a = static_cast<uint32_t>(in[0]);
    const auto phi = static_cast<uint32_t>(in[1]);
    const float w = float_of_bits(static_cast<uint32_t>(in[2]));
    const auto input_target = static_cast<uint32_t>(in[3]);
    const auto letter = static_cast<uint8_t>(b);
    const bool silent_pair = psi == r.dict_epsilon && phi == r.input_epsilon;
    if (ph->do_identity != 0) {
        if (ph->do_phonetics == 0) {
            if (a == b)
                offer(r, e, "Id", input_target, dict_target, e.cost + w + ph->identity_cost, letter, 0,
                      drop_counts::yes);
        } else if (a == b) {
            if (phi == psi || silent_pair)
                offer(r, e, "P1", input_target, dict_target, e.cost + w + ph->identity_cost, letter, 0,
                      drop_counts::yes);
            else
                offer(r, e, "P2", input_target, dict_target, e.cost + w + ph->identity_spell_cost, letter, 0,
                      drop_counts::yes);
        } else if ((phi == psi && (psi != SPELLER_COMPOUND_LETTER || r.germanic)) || silent_pair) {
            offer(r, e, "P3", input_target, dict_target, e.cost + w + ph->identity_phon_cost, letter, 0,
                  drop_counts::yes);
        }
    }
    if (ph->do_replacement != 0 && a != b && a != SPELLER_COMPOUND_LETTER && b != SPELLER_COMPOUND_LETTER)
        offer(r, e, "Re", input_target, dict_target, e.cost + w + ph->replace_cost, letter, 0, drop_counts::yes);
    if (ph->do_transposition != 0 && a != SPELLER_COMPOUND_LETTER) {
        uint32_t nb_next = 0;
        const int32_t *next = input_list(r, input_target, &nb_next);
        for (uint32_t k = 0; k < nb_next; k++) {
            const int32_t *second = next + uint64_t{k} * SPELLER_INPUT_TRANSITION_WORDS;
            if (static_cast<uint32_t>(second[0]) != b)
                continue;
            offer(r, e, "Tr", static_cast<uint32_t>(second[3]), dict_target,
                  e.cost + w + float_of_bits(static_cast<uint32_t>(second[2])) + ph->transpose_cost, letter,
                  static_cast<uint8_t>(a), drop_counts::yes);
        }
    }
}

// dict_final: the entry's dictionary state is final (read once per entry).
void expand(search_run &r, const speller_heap_entry &e, bool dict_final)
{
    const speller_phase *ph = r.phase;
    const uint32_t input_state = e.position;
    const auto dict_state = static_cast<uint32_t>(e.state);
    // Entries popped one after another often stand on one dictionary state: its list,
    // left untouched by the edits, serves again.
    if (dict_state != r.listed_dict_state) {
        build_dict_list(r, dict_state);
        r.listed_dict_state = dict_state;
    }
    const uint32_t *dict = r.dict_list;
    if (e.flag != 0) {
        // The letter a transposition owes is the only way on.
        if (ph->do_transposition != 0)
            for (uint32_t k = 0; k < r.nb_dict; k++) {
                const uint32_t *d = dict + uint64_t{k} * SPELLER_DICT_TRANSITION_WORDS;
                if (d[0] == e.flag)
                    offer(r, e, "T2", input_state, d[2], e.cost, static_cast<uint8_t>(d[0]), 0, drop_counts::yes);
            }
        return;
    }
    if (ph->do_whitespaceinsertion != 0 && dict_final && r.sp->initial_state != QV_NONE)
        offer(r, e, "Ws", input_state, r.sp->initial_state, e.cost + ph->whitespace_cost, SPELLER_SPACE_LETTER, 0,
              drop_counts::no);
    uint32_t nb_input = 0;
    const int32_t *inputs = input_list(r, input_state, &nb_input);
    if (r.input_epsilon != QV_NONE)
        for (uint32_t k = 0; k < nb_input; k++) {
            const int32_t *in = inputs + uint64_t{k} * SPELLER_INPUT_TRANSITION_WORDS;
            if (static_cast<uint32_t>(in[1]) == r.input_epsilon)
                offer(r, e, "XX", static_cast<uint32_t>(in[3]), dict_state,
                      e.cost + float_of_bits(static_cast<uint32_t>(in[2])), SPELLER_EXPLORATION_EPSILON, 0,
                      drop_counts::no);
        }
    if (ph->do_deletion != 0)
        for (uint32_t k = 0; k < nb_input; k++) {
            const int32_t *in = inputs + uint64_t{k} * SPELLER_INPUT_TRANSITION_WORDS;
            if (static_cast<uint32_t>(in[0]) != SPELLER_COMPOUND_LETTER)
                offer(r, e, "Dl", static_cast<uint32_t>(in[3]), dict_state,
                      e.cost + float_of_bits(static_cast<uint32_t>(in[2])) + ph->delete_cost,
                      SPELLER_EXPLORATION_EPSILON, 0, drop_counts::no);
        }
    for (uint32_t k = 0; k < r.nb_dict; k++) {
        const uint32_t *d = dict + uint64_t{k} * SPELLER_DICT_TRANSITION_WORDS;
        for (uint32_t j = 0; j < nb_input; j++)
            expand_pair(r, e, d, inputs + uint64_t{j} * SPELLER_INPUT_TRANSITION_WORDS);
        const uint32_t b = d[0], psi = d[1];
        const auto letter = static_cast<uint8_t>(b);
        if (ph->do_phonetics != 0 && psi == r.dict_epsilon && (psi != SPELLER_COMPOUND_LETTER || r.germanic))
            offer(r, e, "P4", input_state, d[2], e.cost + ph->identity_phon_cost, letter, 0, drop_counts::yes);
        // Both edits count a refused cost whatever the letter; offer does that itself, so the
        // cost is only checked here for the letter the edit does not take.
        if (ph->do_insertion != 0 && input_state != 0) {
            const float cost = e.cost + ph->insert_cost;
            if (b != SPELLER_COMPOUND_LETTER)
                offer(r, e, "In", input_state, d[2], cost, letter, 0, drop_counts::no);
            else if (check_cost(ph, cost, SPELLER_SEARCH_COST_LIMIT, r.best) == 0)
                r.rejected++;
        }
        if (r.germanic && input_state != 0) {
            const float cost = e.cost + SPELLER_COMPOUND_COST;
            if (b == SPELLER_COMPOUND_LETTER)
                offer(r, e, "Cp", input_state, d[2], cost, SPELLER_EXPLORATION_EPSILON, 0, drop_counts::no);
            else if (check_cost(ph, cost, SPELLER_SEARCH_COST_LIMIT, r.best) == 0)
                r.rejected++;
        }
    }
}

// Wraps the exploration tree, cuts the branches that reach no solution, gives back the wrapper.
void prune_exploration(speller_word_engine *engine)
{
    at_lt12 *a = engine->exploration;
    const uint32_t uses = a->count;
    fso *view = at_lt12_to_fsobject(a);
    if (view == nullptr)
        return;
    // The view's removal gives back a use: one more is held meanwhile so that the tree stays
    // the engine's, with its own count as it was.
    a->count++;
    prune_fso_buff(nullptr, view, engine->integers, PRUNE_IN_PLACE);
    view->slots.rmO(view, 0);
    a->count = uses;
}

uint32_t run_search(speller_word_state *state, fso *dictionary, fso *input, uint32_t phase_index, const speller *sp,
                    uint32_t *states, editd_float_engine *editd, bool germanic)
{
    if (states != nullptr)
        *states = 0;
    if (state == nullptr || state->engine == nullptr || dictionary == nullptr || input == nullptr || sp == nullptr ||
        sp->context == nullptr || phase_index >= sp->context->nb_phases ||
        sp->context->phases[phase_index] == nullptr || state->phase_list == nullptr)
        return 0;
    search_run r{};
    r.state = state;
    r.engine = state->engine;
    r.phase = sp->context->phases[phase_index];
    r.sp = sp;
    r.dictionary = dictionary;
    r.input = input;
    r.exploration = r.engine->exploration;
    r.germanic = germanic;
    r.trace_operations = !germanic;
    r.dict_epsilon = band1_epsilon(dictionary);
    r.input_epsilon = band1_epsilon(input);
    r.limit = static_cast<uint32_t>(r.phase->maxstates) - 1u;

    r.engine->queue.nb_elts = 0;
    clear_at_lt12(r.exploration);
    r.exploration->props->epsilon[0] = SPELLER_EXPLORATION_EPSILON;
    r.exploration->props->acyclic = 1;
    if (add_state_at_lt12(r.exploration) == 0)
        return 0;
    const speller_heap_entry root{0, 0, 0, 0.0f, 0};
    insert_heap(&r.engine->queue, &root);

    FILE *stream = trace_stream.load();
    bool traced = false;
    if (!germanic && phase_index == 0) {
        trace_suggestion_sp.store(0);
    } else if (trace_suggestion_sp.load() != 0) {
        traced = true;
        r.trace = stream;
        if (r.trace != nullptr) {
            fprintf(r.trace, "******* FUNCTION suggestion_sp *****\n");
            if (!germanic)
                display_fso(r.trace, input, 1);
        }
    }
    r.dict_cursor = dictionary->slots.getTransX(dictionary);
    r.input_cursor = input->slots.getTransX(input);
    const bool cursors = r.dict_cursor != nullptr && r.input_cursor != nullptr && build_input_lists(r) == 1;

    speller_heap_entry e{};
    const auto *top = static_cast<const speller_heap_entry *>(extract_heap(&r.engine->queue));
    while (cursors && top != nullptr) {
        e = *top;   // the popped record is only valid until the next insertion
        if (uint64_t{r.created} + r.rejected >= r.limit)
            break;
        if (r.trace != nullptr) {
            if (germanic)
                fprintf(r.trace, "**%d[%d,%d](%f,%c):", e.sequence, e.position, e.state, static_cast<double>(e.cost),
                        e.flag);
            else
                fprintf(r.trace, "**%d[%d,%d](%f,%c):\n", e.sequence, e.position, e.state,
                        static_cast<double>(e.cost), e.flag != 0 ? e.flag : 'z');
        }
        // An entry that still owes a transposed letter has not spelt a word yet.
        const bool dict_final = e.flag == 0 && is_final_fso(dictionary, static_cast<uint32_t>(e.state));
        if (dict_final && is_final_fso(input, e.position)) {
            set_float_type_at_lt12(r.exploration, static_cast<uint32_t>(e.sequence),
                                   e.cost == 0.0f ? SPELLER_ZERO_COST : e.cost);
            if (r.trace != nullptr && !germanic)
                fprintf(r.trace, "SUGGESTION %d\n", e.sequence);
            if (e.cost < r.best)
                r.best = e.cost;
            if (r.solutions == 0)
                r.first_solution = r.created;
            r.solutions++;
        }
        expand(r, e, dict_final);
        top = static_cast<const speller_heap_entry *>(extract_heap(&r.engine->queue));
        if (r.solutions >= SPELLER_SEARCH_MAX_SOLUTIONS)
            break;
    }

    order_transitions_at_lt12(r.exploration);
    r.exploration->props->deterministic = 3;
    if (r.dict_cursor != nullptr)
        dictionary->slots.freeTransX(dictionary, r.dict_cursor);
    if (r.input_cursor != nullptr)
        input->slots.freeTransX(input, r.input_cursor);
    if (show_phase.load() != 0 && stream != nullptr) {
        fprintf(stream, "%d States.\n", static_cast<int>(r.exploration->nb_states));
        fprintf(stream, "First Solution State: %d.\n", static_cast<int>(r.first_solution));
    }
    if (states != nullptr)
        *states = r.exploration->nb_states;
    prune_exploration(r.engine);
    collect_solutions_sp(state->phase_list, r.phase, state, r.exploration, sp, editd);
    state->progress = state->progress == WORD_STATE_MERGED ? WORD_STATE_MERGED_SEARCHED : WORD_STATE_SEARCHED;
    clear_at_lt12(r.exploration);
    if (traced && !germanic)
        trace_suggestion_sp.store(0);
    return state->phase_list->nb_solutions;
}

// A trailing stop left out while a text is coded; put back by the destructor.
struct stop_removed {
    char *text;
    size_t at;
    explicit stop_removed(char *t) : text(t), at(t != nullptr ? strlen(t) : 0)
    {
        if (at > 0 && text[at - 1] == '.')
            text[at - 1] = 0;
        else
            text = nullptr;
    }
    ~stop_removed()
    {
        if (text != nullptr)
            text[at - 1] = '.';
    }
    stop_removed(const stop_removed &) = delete;
    stop_removed &operator=(const stop_removed &) = delete;
};

int code_of(d_string *out, const char *text, const speller *sp, speller_word_engine *engine)
{
    if (apply_to_string_gene_map_fso(out, text, sp->core->gene_map, 1, engine->transducer_scratch) == 0)
        return 0;
    remove_epsilon_string(get_buff_d_string(out));
    set_last_char_pos_d_string(out, strlen(get_buff_d_string(out)));
    return 1;
}

}  // namespace

void set_speller_trace_stream(FILE *stream)
{
    trace_stream.store(stream);
}

FILE *get_speller_trace_stream()
{
    return trace_stream.load();
}

int check_cost(const speller_phase *phase, float cost, float limit, float best)
{
    return cost <= limit && cost - best < phase->threshold ? 1 : 0;
}

uint32_t suggestions_sp(speller_word_state *state, fso *dictionary, fso *input, uint32_t phase_index,
                        const speller *sp, uint32_t *states, editd_float_engine *editd)
{
    return run_search(state, dictionary, input, phase_index, sp, states, editd, false);
}

uint32_t suggestions_germanic_sp(speller_word_state *state, fso *dictionary, fso *input, uint32_t phase_index,
                                 const speller *sp, uint32_t *states, editd_float_engine *editd)
{
    return run_search(state, dictionary, input, phase_index, sp, states, editd, true);
}

int collect_solutions_sp(speller_suggestions *list, const speller_phase *phase, speller_word_state *state,
                         at_lt12 *exploration, const speller *sp, editd_float_engine *editd)
{
    speller_word_engine *engine = state->engine;
    const char *word = state->word != nullptr ? get_buff_d_string(state->word) : "";
    int ok = 1;
    if (exploration->nb_states > 0) {
        path_at_lt12 *p = engine->path_cursor;
        if (adapt_size_path_at_lt12(p, PATH_ROOM) == 0)
            return 0;
        for (uint32_t weight = first_path_at_lt12(p, exploration, 0, nullptr); weight != QV_NONE;
             weight = next_path_at_lt12(p, exploration)) {
            d_string *text = engine->path;
            clear_d_string(text);
            if (d_string_adapt_size(text, uint64_t{p->length} + 1) == 0) {
                ok = 0;
                break;
            }
            char *out = get_buff_d_string(text);
            uint32_t n = 0;
            for (uint32_t i = 0; i < p->length; i++)
                if (static_cast<uint8_t>(p->letters[i]) != SPELLER_EXPLORATION_EPSILON)
                    out[n++] = p->letters[i];
            out[n] = 0;
            set_last_char_pos_d_string(text, n);
            if (phase->filter_hook != nullptr && phase->filter_hook(phase, word, out) == 0)
                continue;
            add_string_speller_suggestions(list, out, float_of_bits(weight));
        }
        clear_path_at_lt12(p);
    }
    if (phase->rescore_hook != nullptr && sp->core != nullptr && sp->core->gene_map != nullptr &&
        state->word != nullptr) {
        char *own = get_buff_d_string(state->word);
        stop_removed word_stop(own);
        if (code_of(engine->word_code, own, sp, engine) == 1) {
            for (uint32_t i = 0; i < list->nb_solutions; i++) {
                speller_suggestion &s = list->items[i];
                char *text = get_buff_d_string(s.word);
                stop_removed stop(text);
                if (code_of(engine->code, text, sp, engine) == 0) {
                    ok = 0;
                    break;
                }
                s.cost = phase->rescore_hook(phase, own, text, get_buff_d_string(engine->word_code),
                                             get_buff_d_string(engine->code), editd, s.cost);
            }
        } else {
            ok = 0;
        }
    }
    order_speller_suggestions(list);
    final_edit_speller_suggestions(list, state, sp);
    return ok;
}
