// cstspeller_match: one context-sensitive match step by step. The rule search keeps, per
// window position, the automaton bases of the runs still alive; in the tree of contexts
// every run alive at a position is in a state of its own, so they never outnumber the states.
#include "zedaziz/cstspeller/cstspeller_match.h"

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zedaziz/cstspeller/cstspeller.h"
#include "zedaziz/cstspeller/cstspeller_result.h"

namespace {

// Grows a typed array to hold at least n entries; false when memory ran out (unchanged).
template <typename T> bool reserve(T *&array, uint32_t &capacity, uint64_t n)
{
    // A request that already fits leaves the array where it is. A larger one may move it, so
    // pointers into the array must be taken again after a call.
    if (n <= capacity)
        return true;
    // Doubling keeps repeated small requests cheap: with a capacity of 16, asking for 17 gives 32
    // and asking for 100 gives 100. From an empty array the first request gets exactly n.
    uint64_t grown = uint64_t{capacity} * 2;
    if (grown < n)
        grown = n;
    // Keeps the capacity well within 32 bits; a request for 3000000000 entries is refused here.
    if (grown > UINT32_MAX / 2)
        return false;
    // A failed realloc keeps the old block, so array and capacity change only after the null test.
    auto *bigger = static_cast<T *>(qv_realloc(array, grown * sizeof(T)));
    if (bigger == nullptr)
        return false;
    array = bigger;
    capacity = static_cast<uint32_t>(grown);
    return true;
}

// Replaces the alphabet's "not found" by a number the caller chooses, so that an unknown word or
// tag still has a symbol to follow in the automaton.
uint32_t symbol_or(const cstspeller *s, const char *text, uint32_t absent)
{
    const uint32_t n = inString_alph_o(s->alph, text, nullptr);
    return n == QV_NONE ? absent : n;
}

const mul_dir_4 *rules_of(const cstspeller *s)
{
    if (s->rules == nullptr || s->rules->type != static_cast<uint32_t>(MUL_DIR_4_TYPE))
        return nullptr;
    return static_cast<const mul_dir_4 *>(s->rules->surface);
}

// Looks at the whole row, column 0 included, so the preferred word belongs to its own set and a
// rule can vote for the word already in the text.
bool set_holds(const cstspeller *s, uint32_t set, uint32_t word)
{
    const uint32_t size = get_row_size_static_dl2_tab(s->set_members, set);
    const int32_t *members = get_line_static_dl2_tab(s->set_members, set);
    for (uint32_t i = 0; members != nullptr && i < size; i++)
        if (static_cast<uint32_t>(members[i]) == word)
            return true;
    return false;
}

// Rule r fired: each vote whose set holds the word under test goes to the set's preferred word.
bool fire(cstspeller_internal *in, const cstspeller *s, uint32_t r)
{
    // A state may carry a number beyond the rules. It is passed over as true, because false is
    // kept for running out of memory.
    if (r >= s->nb_rules)
        return true;
    const uint32_t votes = get_row_size_static_dl2_tab(s->vote_sets, r);
    for (uint32_t v = 0; v < votes; v++) {
        const auto set = static_cast<uint32_t>(get_at_static_dl2_tab(s->vote_sets, r, v));
        if (set >= s->nb_sets || !set_holds(s, set, in->target_word))
            continue;
        const int32_t weight = get_at_static_dl2_tab(s->vote_weights, r, v);
        const auto preferred = static_cast<uint32_t>(get_at_static_dl2_tab(s->set_members, set, 0));
        // The index leads from a preferred word to its candidate number, so sets that share a
        // preferred word add to one score.
        uint32_t c = get_info_hash_long(static_cast<int32_t>(preferred), in->candidate_index);
        if (c == QV_NONE) {
            c = in->nb_candidates;
            if (!reserve(in->scores, in->scores_capacity, uint64_t{c} + 1) ||
                set_at_dl_tab(in->candidate_words, c, static_cast<int32_t>(preferred)) == nullptr ||
                add_elt_hash_long(in->candidate_index, static_cast<int32_t>(preferred), c) == 0)
                return false;
            // The score array is reused from one target to the next and reserve() doesn't clear
            // it, so a new candidate has to start from 0.
            in->scores[c] = 0;
            in->nb_candidates++;
        }
        // Two votes of 120 and 80 for one word open the candidate at 0, bring it to 120 and then
        // to 200.
        in->scores[c] += weight;
        // The two tables run in parallel: entry v says which candidate got the vote and which rule
        // gave it. The display rebuilds its list of rules from them.
        if (set_at_dl_tab(in->vote_candidates, in->nb_votes, static_cast<int32_t>(c)) == nullptr ||
            set_at_dl_tab(in->vote_rules, in->nb_votes, static_cast<int32_t>(r)) == nullptr)
            return false;
        in->nb_votes++;
    }
    return true;
}

// The result holds tokens of the tagger's tokenizer: the tagger's use goes after it. Engines
// of several threads hold uses of one tagger, so the count changes atomically.
void let_go_tagger(cstspeller_internal *in)
{
    rm_htagger_result(in->tagged, 0);
    in->tagged = nullptr;
    release_tagger_use_cstspeller(in->tagged_by);
    in->tagged_by = nullptr;
}

void print_symbol(FILE *out, const cstspeller *s, d_string *text, uint32_t symbol)
{
    // The returned text lives in the shared buffer and is overwritten by the next symbol, so it is
    // printed at once.
    const char *t = getDString_alph_o(s->alph, text, symbol) == 1 ? get_buff_d_string(text) : "";
    fprintf(out, "%s(%u), ", t, symbol);
}

}   // namespace

// Gives back one use and removes the tagger only when drop_shared_use says so. A null tagger is
// passed over.
void release_tagger_use_cstspeller(htagger *tagger)
{
    if (tagger != nullptr && drop_shared_use(tagger->count, true))
        rm_htagger(tagger, tagger->owner);
}

cstspeller_internal *init_cstspeller_internal()
{
    // The zeroed block leaves symbols, sizes, scores and matches null with capacity 0; reserve()
    // allocates them at first use.
    auto *in = static_cast<cstspeller_internal *>(qv_alloc0(sizeof(cstspeller_internal)));
    if (in == nullptr)
        return nullptr;
    in->candidate_words = init_dl_tab(16);
    in->vote_candidates = init_dl_tab(16);
    in->vote_rules = init_dl_tab(16);
    in->candidate_index = init_hash_long(100);
    in->targets = init_dl_tab(16);
    in->scratch = init_d_string(64);
    if (in->candidate_words == nullptr || in->vote_candidates == nullptr || in->vote_rules == nullptr ||
        in->candidate_index == nullptr || in->targets == nullptr || in->scratch == nullptr) {
        // Some members may still be null here, so the removal has to cope with a half-built
        // object.
        rm_cstspeller_internal(in);
        return nullptr;
    }
    return in;
}

void rm_cstspeller_internal(cstspeller_internal *in)
{
    if (in == nullptr)
        return;
    let_go_tagger(in);
    qv_free(in->nb_symbols);
    qv_free(in->symbols);
    free_dl_tab(in->candidate_words);
    qv_free(in->scores);
    free_dl_tab(in->vote_candidates);
    free_dl_tab(in->vote_rules);
    free_hash_long(in->candidate_index);
    free_dl_tab(in->targets);
    qv_free(in->matches);
    free_d_string(in->scratch);
    qv_free(in);
}

// Forgets the text and its votes but keeps the arrays, the tagger and its result object, so the
// next text can use them again.
void clear_cstspeller_internal(cstspeller_internal *in)
{
    if (in == nullptr)
        return;
    in->nb_words = 0;
    in->text = nullptr;
    in->window_start = in->window_length = 0;
    in->nb_candidates = in->nb_votes = 0;
    // Must go together with the candidate count. An entry left behind would send a vote to a
    // candidate number not set up for the new target.
    clear_hash_long(in->candidate_index);
    in->target_index = in->target_word = 0;
    in->nb_targets = 0;
    if (in->tagged != nullptr)
        clear_htagger_result(in->tagged);
}

uint32_t apply_tagging_cstspeller_internal(cstspeller_internal *in, const char *text, const cstspeller *s,
                                           htagger_engine *engine)
{
    // Set to 0 before anything can fail, so that the later steps find no words after an early
    // return.
    in->nb_words = 0;
    // Keeps the caller's pointer, not a copy of the text.
    in->text = text;
    if (text == nullptr || s == nullptr || s->tagger == nullptr || engine == nullptr)
        return 0;
    if (in->tagged == nullptr || in->tagged_by != s->tagger) {
        // A result is made for one tagger: a speller with another gets a fresh one.
        let_go_tagger(in);
        in->tagged = init_htagger_result(s->tagger);
        if (in->tagged == nullptr)
            return 0;
        // Recorded only once the result exists. After a failure both fields stay null and the next
        // call tries again.
        in->tagged_by = s->tagger;
        take_shared_use(in->tagged_by->count);
    }
    const uint32_t n = tag_string_htagger(in->tagged, text, nullptr, s->tagger, engine, s->tokenizer,
                                          s->sentence_tokenizer);
    const uint32_t held = nb_words_htagger_result(in->tagged);
    // Takes the smaller of the two figures, so that a word index below nb_words is one the result
    // holds: 12 reported and 10 held gives 10.
    in->nb_words = n < held ? n : held;
    return in->nb_words;
}

// Collects the positions of words that some rule could correct. Each one is then taken through
// get_context_words, vote and suggest, which work on one target at a time.
uint32_t get_ambiguous_words_cstspeller_internal(cstspeller_internal *in, const cstspeller *s)
{
    in->nb_targets = 0;
    if (s->alph == nullptr || s->words_to_test == nullptr)
        return 0;
    for (uint32_t i = 0; i < in->nb_words; i++) {
        const char *word = get_word_htagger_result(in->tagged, i);
        if (word == nullptr)
            continue;
        const uint32_t n = inString_alph_o(s->alph, word, nullptr);
        // A word outside the alphabet can't be a word to test, so the second lookup is made only
        // with a real number.
        if (n == QV_NONE || get_info_hash_long(static_cast<int32_t>(n), s->words_to_test) == QV_NONE)
            continue;
        // When memory runs out the targets found so far are kept and returned.
        if (set_at_dl_tab(in->targets, in->nb_targets, static_cast<int32_t>(i)) == nullptr)
            break;
        in->nb_targets++;
    }
    return in->nb_targets;
}

uint32_t get_context_words_cstspeller_internal(cstspeller_internal *in, const cstspeller *s, uint32_t index,
                                               int32_t window)
{
    // Starts a new target: votes of the previous one are dropped, while the tagged words stay. The
    // length is set again only at the end, so after an early return vote_cstspeller_internal finds
    // an empty window and does nothing.
    in->window_length = 0;
    in->nb_candidates = in->nb_votes = 0;
    clear_hash_long(in->candidate_index);
    if (index >= in->nb_words || s->alph == nullptr)
        return 0;
    const uint64_t w = window > 0 ? static_cast<uint64_t>(window) : 0;
    // The window is cut at both ends of the text. For word 1 of 10 with a window of 3, from is 0
    // instead of -2 and to is 5, which gives 5 positions with the target second.
    const uint64_t from = index > w ? index - w : 0;
    const uint64_t to = uint64_t{index} + w + 1 < in->nb_words ? uint64_t{index} + w + 1 : in->nb_words;
    const auto length = static_cast<uint32_t>(to - from);
    // Both arrays grow from local copies of the capacity. If the first grows and the second fails,
    // window_capacity keeps its old, smaller value, which still holds for both.
    uint32_t symbols_capacity = in->window_capacity * CSTSPELLER_MAX_SYMBOLS;
    uint32_t sizes_capacity = in->window_capacity;
    if (!reserve(in->nb_symbols, sizes_capacity, length) ||
        !reserve(in->symbols, symbols_capacity, uint64_t{sizes_capacity} * CSTSPELLER_MAX_SYMBOLS))
        return 0;
    in->window_capacity = sizes_capacity;
    const uint32_t any_word = symbol_or(s, CSTSPELLER_ANY_WORD, CSTSPELLER_ID_UNKNOWN_WORD);
    const uint32_t target_mark = symbol_or(s, CSTSPELLER_TARGET, CSTSPELLER_ID_UNKNOWN_WORD);
    for (uint32_t p = 0; p < length; p++) {
        const auto i = static_cast<uint32_t>(from + p);
        const char *word = get_word_htagger_result(in->tagged, i);
        const char *tag = get_tagname_htagger_result(in->tagged, i);
        // Tags are entered in the alphabet with a ':' in front, which keeps the tag of a word
        // apart from a word spelled the same way.
        strcpy_d_string(in->scratch, ":");
        fast_strcat_d_string(in->scratch, tag != nullptr ? tag : "");
        const uint32_t found[CSTSPELLER_MAX_SYMBOLS] = {
            symbol_or(s, word != nullptr ? word : "", CSTSPELLER_ID_UNKNOWN_WORD),
            symbol_or(s, get_buff_d_string(in->scratch), CSTSPELLER_ID_UNKNOWN_TAG), any_word, target_mark};
        // The fourth symbol, the target mark, is given to the word under test alone, so a context
        // holding that mark can match at this position only.
        const uint32_t wanted = i == index ? 4 : 3;
        uint32_t *at = in->symbols + uint64_t{p} * CSTSPELLER_MAX_SYMBOLS;
        uint32_t n = 0;
        // The same number twice (an unknown word beside an unknown "_w") is one symbol.
        for (uint32_t k = 0; k < wanted; k++) {
            // A symbol listed twice would follow the same transition twice and let one rule vote
            // twice for the same match.
            bool seen = false;
            for (uint32_t j = 0; j < n; j++)
                seen = seen || at[j] == found[k];
            if (!seen)
                at[n++] = found[k];
        }
        in->nb_symbols[p] = n;
        // This number is what the confusion sets are searched for. Entry 0 is the word itself, or
        // the unknown-word number when the alphabet lacks it.
        if (i == index)
            in->target_word = found[0];
    }
    in->window_start = static_cast<uint32_t>(from);
    in->window_length = length;
    in->target_index = index;
    return length;
}

// Returns how many contexts matched, including those whose sets don't hold the target, or QV_NONE
// when memory ran out, which leaves the votes incomplete.
uint32_t vote_cstspeller_internal(cstspeller_internal *in, const cstspeller *s)
{
    const mul_dir_4 *a = rules_of(s);
    if (a == nullptr || in->window_length == 0)
        return 0;
    uint32_t fired = 0;
    uint32_t nb_current = 0;
    // The builder's automaton is the tree of the contexts, where the runs at one position
    // end in distinct states; a stored one that is not (a corrupt file) could multiply them
    // at every position, so they are held to the number of states.
    const uint32_t most_runs = a->nb_states;
    // Goes one step past the last word, with no symbols there. A context matched on positions 3
    // and 4 of a 5-word window is seen as complete only at p = 5, when its final state is looked
    // at.
    for (uint32_t p = 0; p <= in->window_length; p++) {
        // Every position also starts a run; the next position's runs go behind this one's.
        const uint32_t symbols = p < in->window_length ? in->nb_symbols[p] : 0;
        // An upper bound for this position: with 2 runs alive and 4 symbols, 3 runs times 5 is 15,
        // so 18 cells are needed together with the current ones.
        const uint64_t most_next = (uint64_t{nb_current} + 1) * (symbols + 1);
        const uint64_t need = uint64_t{nb_current} + 1 + most_next;
        if (!reserve(in->matches, in->matches_capacity, need))
            return QV_NONE;
        // Taken after reserve(), which may have moved the block.
        uint32_t *current = in->matches;
        // Base 0 is the start of the automaton. Adding it at each position lets a context begin at
        // any word of the window.
        current[nb_current++] = 0;
        uint32_t *next = current + nb_current;
        uint32_t nb_next = 0;
        const uint32_t *at = in->symbols + uint64_t{p} * CSTSPELLER_MAX_SYMBOLS;
        for (uint32_t m = 0; m < nb_current; m++) {
            const uint32_t base = current[m];
            const int32_t type = state_type_mul_dir_4(a, base);
            // A final state stores its rule number plus one, so type 1 is rule 0 and 0 is left for
            // states that end no rule. A run that fires also goes on, since a longer context may
            // share its beginning.
            if (type > 0) {
                fired++;
                if (!fire(in, s, static_cast<uint32_t>(type) - 1))
                    return QV_NONE;
            }
            // A position offers its word, its tag and the any-word symbol side by side, so one run
            // can split into several here.
            for (uint32_t k = 0; k < symbols; k++) {
                const uint32_t cell = cell_mul_dir_4(a, base, at[k]);
                if (cell == MUL_DIR_4_NO_CELL)
                    continue;
                const uint32_t target = target_mul_dir_4(a, cell);
                if (target != QV_NONE && nb_next < most_runs)
                    next[nb_next++] = target;
            }
        }
        // The two ranges can overlap, hence memmove: with 2 current runs and 5 next ones, cells 2
        // to 6 move to cells 0 to 4.
        memmove(in->matches, next, uint64_t{nb_next} * sizeof(uint32_t));
        nb_current = nb_next;
    }
    return fired;
}

double confidence_cstspeller(int64_t best, int64_t runner_up)
{
    // Weights count in hundredths here. A lead of 0 gives 0, a lead of 100 gives about 0.46 and a
    // lead of 200 about 0.76; a very large lead tends to 1.
    const double difference = static_cast<double>(best - runner_up) / 100.0;
    return 2.0 * std::fabs(0.5 - 1.0 / (std::exp(difference) + 1.0));
}

// Returns 1 when a suggestion was added, 0 when there is none to make and -1 when adding it
// failed. The winner is added even if it is the word already in the text.
int suggest_cstspeller_internal(cstspeller_internal *in, const cstspeller *s, cstspeller_result *result)
{
    if (in->nb_candidates == 0)
        return 0;
    uint32_t best = 0;
    // The strict comparison leaves a tie with the candidate that was voted for first.
    for (uint32_t c = 1; c < in->nb_candidates; c++)
        if (in->scores[c] > in->scores[best])
            best = c;
    int64_t runner_up = 0;
    // The flag lets a negative score be the runner-up: 150 against -50 is a lead of 200. A lone
    // candidate is measured against 0, so 150 gives a lead of 150.
    bool have_runner_up = false;
    for (uint32_t c = 0; c < in->nb_candidates; c++)
        if (c != best && (!have_runner_up || in->scores[c] > runner_up)) {
            runner_up = in->scores[c];
            have_runner_up = true;
        }
    // Every winner is suggested, low confidences (below 0.12) too: callers see the figure.
    const double confidence = confidence_cstspeller(in->scores[best], runner_up);
    const auto word = static_cast<uint32_t>(get_at_dl_tab(in->candidate_words, best));
    if (getDString_alph_o(s->alph, in->scratch, word) != 1)
        return 0;
    const uint32_t t = in->target_index;
    const char *input = get_word_htagger_result(in->tagged, t);
    // The suggestion covers the single token t, given as the half-open range t to t + 1, with its
    // start and end taken from the tagger's result.
    return add_suggestion_cstspeller_result(result, t, t + 1, get_start_htagger_result(in->tagged, t),
                                            get_end_htagger_result(in->tagged, t), input != nullptr ? input : "",
                                            get_buff_d_string(in->scratch), static_cast<float>(confidence)) != QV_NONE
               ? 1
               : -1;
}

void display_cstspeller_internal(FILE *out, const cstspeller_internal *in, const cstspeller *s)
{
    if (out == nullptr || in == nullptr || s == nullptr)
        return;
    // The names are built in the matcher's own scratch buffer, so printing overwrites what it held
    // although the matcher is passed as const.
    d_string *text = in->scratch;
    const char *target = in->tagged != nullptr ? get_word_htagger_result(in->tagged, in->target_index) : nullptr;
    fprintf(out, "ambiguous word :%s\n", target != nullptr ? target : "");
    for (uint32_t p = 0; p < in->window_length; p++) {
        fprintf(out, "%u: [", p);
        for (uint32_t k = 0; k < in->nb_symbols[p]; k++)
            print_symbol(out, s, text, in->symbols[uint64_t{p} * CSTSPELLER_MAX_SYMBOLS + k]);
        fprintf(out, "]\n");
    }
    fprintf(out, "nb potential targets:%u\n", in->nb_candidates);
    for (uint32_t c = 0; c < in->nb_candidates; c++) {
        const auto word = static_cast<uint32_t>(get_at_dl_tab(in->candidate_words, c));
        const char *t = getDString_alph_o(s->alph, text, word) == 1 ? get_buff_d_string(text) : "";
        fprintf(out, "%s(%u):%" PRId64, t, word, in->scores[c]);
        // The votes are listed only for a speller that kept its rule names. They are counted in a
        // first pass because the number is printed ahead of the list.
        if (s->rule_names != nullptr) {
            uint32_t nb = 0;
            for (uint32_t v = 0; v < in->nb_votes; v++)
                nb += static_cast<uint32_t>(get_at_dl_tab(in->vote_candidates, v)) == c ? 1 : 0;
            fprintf(out, "[NB: %u", nb);
            for (uint32_t v = 0; v < in->nb_votes; v++) {
                if (static_cast<uint32_t>(get_at_dl_tab(in->vote_candidates, v)) != c)
                    continue;
                const auto r = static_cast<uint32_t>(get_at_dl_tab(in->vote_rules, v));
                const char *name = get_at_static_d_strings(r, s->rule_names);
                fprintf(out, "(%u,%s) ", r, name != nullptr ? name : "");
            }
            fprintf(out, "]");
        }
        fprintf(out, "\n");
    }
    fprintf(out, "\n\n");
}
