// The pattern automata of the pattern-data build: grammar networks and their automata, the
// bracket tables, the normaliser's pattern and the level union.
#include "qvtcat/tx/tx_automata.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_flatten.h"
#include "qvmrph/lex_to_internal.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tx/tx_data.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/slp.h"

namespace {

// Lets fso_ptr hand its automaton to rm_fsobject on every exit, so the functions below can return
// early from any step without a cleanup path of their own.
struct fso_release {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using fso_ptr = std::unique_ptr<fso, fso_release>;

struct rtn_release {
    void operator()(rtn *r) const { rm_rtn(r, 0); }
};
using rtn_ptr = std::unique_ptr<rtn, rtn_release>;

struct hash_string_release {
    void operator()(hash_string *h) const { free_hash_string(h); }
};

struct slp_release {
    void operator()(slp *s) const { free_slp(s); }
};

constexpr uint32_t SEEN_LABEL_BUCKETS = 1237;

// The transitions of state s as (band-0 label, target), read before the automaton changes.
std::vector<std::pair<uint32_t, uint32_t>> transitions_of(fso *f, uint32_t s, const fso_trans_iterator &it)
{
    // The pairs are copied out, so a caller may add letters or states while it walks them. One
    // iterator serves all states, because first(s) restarts it at the state asked for.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (void *t = it.first(s); t != nullptr; t = it.next())
        out.emplace_back(f->slots.labelX(f, t, 0), f->slots.arrStateX(f, t));
    return out;
}

// The label text of letter, empty when the alphabet gives none.
bool text_of_letter(d_string *out, alph_o *alphabet, uint32_t letter)
{
    clear_d_string(out);
    return getDString_alph_o(alphabet, out, letter) == 1;
}

// Whether a rule of the network has the head root. Without one the root would be read as a
// terminal, and the pattern would wait for a label no text ever carries.
bool has_rule_for_root(const rtn *network, const char *root)
{
    fso *rules = network->automaton;
    // A lookup only: a root that the alphabet lacks gives QV_NONE and must not be added here. The
    // root has to be spelled as the rule head is in the alphabet, since it is compared by letter
    // number.
    const uint32_t head = inString_alph_o(alph_rtn(network), root, nullptr);
    if (rules == nullptr || head == QV_NONE || nbStates_fsobject(rules) == 0)
        return false;
    fso_trans_iterator it(rules);
    if (!it.ok())
        return false;
    // Rule heads label the transitions leaving state 0, so that one state is enough to search. The
    // state count was tested above because an empty automaton has no state 0 to iterate.
    for (void *t = it.first(0); t != nullptr; t = it.next())
        if (rules->slots.labelX(rules, t, 0) == head)
            return true;
    return false;
}

// Steps 3 to 6 of a grammar's compilation; the network is left as it is. Null after an error.
fso *grammar_automaton(rtn *network, fso *lex_syntax, const char *grammar_path, const char *root)
{
    // Tested before the costly steps, so that a grammar without a rule for its root ends in a
    // syntax error naming the file and not in an automaton that matches nothing useful.
    if (!has_rule_for_root(network, root)) {
        QV_RAISE(0, "Syntax error in %s.", grammar_path);
        return nullptr;
    }
    fso_ptr flat(flatten_rtn(network, 1, nullptr));
    if (flat == nullptr)
        return nullptr;
    // The order matters: abbreviations are expanded in place on the flattened copy, and only then
    // are its labels turned into internal form with lex_syntax. The network itself keeps its own
    // labels, which builds_rtn_and_fso converts later.
    expand_mrph_abrev_fso(flat.get());
    fso_ptr internal(lex_to_internal_fso(flat.get(), lex_syntax));
    if (internal == nullptr)
        return nullptr;
    // Each intermediate automaton is dropped as soon as the next one exists, which keeps at most
    // two of them in memory at a time.
    flat.reset();
    fso_ptr pruned(prune_fso(internal.get(), PRUNE_INTO_RESULT));
    // Pruning that leaves no state means the grammar accepts no word at all. That is reported as a
    // syntax error of the grammar file, just like a missing root rule.
    if (pruned == nullptr || nbStates_fsobject(pruned.get()) == 0) {
        QV_RAISE(0, "Syntax error in %s.", grammar_path);
        return nullptr;
    }
    internal.reset();
    fso_ptr det(det_fsobject(nullptr, pruned.get(), 1));
    if (det == nullptr)
        return nullptr;
    pruned.reset();
    gmnm_fso(det.get(), 1, nullptr, nullptr, nullptr);
    // The result is a new automaton owned by the caller, and det goes with its pointer. A null
    // from this last pruning is passed on, and the caller tests for it.
    return prune_fso(det.get(), PRUNE_INTO_RESULT);
}

}  // namespace

// Reads a grammar and gives both its network and the automaton compiled from it, each over the
// alphabet tags. The caller owns both. They are handed over together at the very end, so after any
// failure both outputs are null and what was built is released by the smart pointers.
void builds_rtn_and_fso(rtn **network, fso **automaton, alph_o *tags, fso *lex_syntax, const char *grammar_path,
                        const char *root)
{
    if (network == nullptr || automaton == nullptr)
        return;
    *network = nullptr;
    *automaton = nullptr;
    if (QV_FAILED(tags != nullptr && lex_syntax != nullptr && grammar_path != nullptr && root != nullptr))
        return;
    FILE *file = fopen(grammar_path, "r");
    if (file == nullptr) {
        QV_RAISE(0, "Unable to open %s.", grammar_path);
        return;
    }
    rtn_ptr built(build_from_gram_file_rtn(file, root));
    p_fclose(file);
    if (built == nullptr)
        return;
    // The automaton is made while the network still has the labels read from the grammar. Had the
    // expansion and conversion below run first, grammar_automaton would apply those same steps a
    // second time to labels already converted.
    fso_ptr result(grammar_automaton(built.get(), lex_syntax, grammar_path, root));
    if (result == nullptr)
        return;
    expand_mrph_abrev_rtn(built.get());
    unify_alph_rtn(built.get(), tags);
    // Both objects must end on tags, so that a letter number means the same label in the network,
    // in the automaton and in whatever else uses that alphabet. A 0 from either call abandons both
    // results.
    if (unify_alph_o_for_fso(result.get(), tags, 0) == 0 || lex_to_internal_rtn(built.get(), lex_syntax) == 0)
        return;
    *network = built.release();
    *automaton = result.release();
}

// Gives the bracket letters of sub-rules. flags holds one byte per letter, 1 for a letter that
// opens or closes a sub-rule; pairs holds two entries per letter, the opening and closing letters
// of a reference. The missing brackets are added to the automaton's own alphabet. Both lengths are
// set to 0 first and written only at the end, so a length of 0 also covers failure, even if a
// table was partly filled.
void compute_label_type(d_string *flags, uint32_t *flags_length, dl_tab *pairs, uint32_t *pairs_length,
                        fso *automaton)
{
    if (flags_length != nullptr)
        *flags_length = 0;
    if (pairs_length != nullptr)
        *pairs_length = 0;
    if (flags == nullptr || flags_length == nullptr || pairs == nullptr || pairs_length == nullptr ||
        automaton == nullptr)
        return;
    alph_o *alphabet = automaton->slots.getAlph(automaton, 0);
    std::unique_ptr<hash_string, hash_string_release> seen(init_hash_string(SEEN_LABEL_BUCKETS, 0));
    d_string *text = init_d_string(32);
    fso_trans_iterator it(automaton);
    // text is the one raw pointer here and is freed by hand. The loops below leave early only by
    // continue, so the single free after them is reached.
    if (alphabet == nullptr || seen == nullptr || text == nullptr || !it.ok()) {
        free_d_string(text);
        return;
    }
    std::vector<uint8_t> flag_bytes;
    std::vector<int32_t> pair_entries;
    const uint32_t nb_states = nbStates_fsobject(automaton);
    for (uint32_t s = 0; s < nb_states; s++) {
        for (auto [letter, target] : transitions_of(automaton, s, it)) {
            (void)target;
            if (!text_of_letter(text, alphabet, letter))
                continue;
            const std::string label = get_buff_d_string(text);
            // Sub-rule heads label the rules leaving state 0; references may sit anywhere.
            const bool sub_rule = s == 0 && label[0] == '*';
            const bool reference = label[0] == '!';
            // A label is handled once, however many transitions carry it. A label starting with *
            // away from state 0 is dropped before it enters seen, so it cannot be mistaken for a
            // rule head.
            if ((!sub_rule && !reference) || get_info_hash_string(label.c_str(), seen.get()) != QV_NONE)
                continue;
            add_elt_hash_string(seen.get(), label.c_str(), 1);
            if (sub_rule) {
                // For the head *NP the two letters are "(*NP" and "*NP)". With numbers 40 and 41,
                // flag_bytes grows to 42 bytes and the bytes 40 and 41 become 1; letters in
                // between that are no brackets stay 0.
                const uint32_t open = inAddString_alph_o(alphabet, ("(" + label).c_str());
                const uint32_t close = inAddString_alph_o(alphabet, (label + ")").c_str());
                if (open == QV_NONE || close == QV_NONE)
                    continue;
                flag_bytes.resize(std::max<size_t>(flag_bytes.size(), std::max(open, close) + size_t{1}), 0);
                flag_bytes[open] = 1;
                flag_bytes[close] = 1;
            } else {
                // The leading ! is dropped and the * put back, so the reference !NP yields "(*NP"
                // and "*NP)", the same spellings as the head *NP.
                const std::string name = label.substr(1);
                const uint32_t open = inAddString_alph_o(alphabet, ("(*" + name).c_str());
                const uint32_t close = inAddString_alph_o(alphabet, ("*" + name + ")").c_str());
                if (open == QV_NONE || close == QV_NONE)
                    continue;
                // The table is indexed by the reference's letter: letter 7 uses entries 14 and 15,
                // so at least 16 entries are needed. Letters that are no references keep 0 in both
                // entries.
                pair_entries.resize(std::max<size_t>(pair_entries.size(), 2 * size_t{letter} + 2), 0);
                pair_entries[2 * size_t{letter}] = static_cast<int32_t>(open);
                pair_entries[2 * size_t{letter} + 1] = static_cast<int32_t>(close);
            }
        }
    }
    free_d_string(text);
    // Grow the pair table from its end first, so that one growth makes room for all.
    for (size_t i = pair_entries.size(); i-- > 0;)
        if (set_at_dl_tab(pairs, static_cast<uint32_t>(i), pair_entries[i]) == nullptr)
            return;
    // An automaton without sub-rule heads leaves flags untouched, and its length of 0 says that
    // there is nothing to read.
    if (!flag_bytes.empty() && memcpy_d_string(flags, flag_bytes.data(), flag_bytes.size()) == 0)
        return;
    *flags_length = static_cast<uint32_t>(flag_bytes.size());
    *pairs_length = static_cast<uint32_t>(pair_entries.size());
}

// Rewrites a recogniser of plain labels into one that reads each label as two letters, the marker
// #w and then the label. The label _YEAR is instead spelled as the four letters ## digit year ?,
// without #w. Needs a one-band automaton and returns a new deterministic one, or null. The
// recogniser's transitions stay as they are, but its alphabet gains the spelling letters.
fso *modify_match_pattern_noramlizer(fso *recogniser)
{
    if (recogniser == nullptr || recogniser->slots.spaceDim(recogniser) != 1)
        return nullptr;
    alph_o *alphabet = recogniser->slots.getAlph(recogniser, 0);
    fso_ptr spelled(init_fso_from_fso_model(recogniser, 1));
    fso_trans_iterator it(recogniser);
    if (alphabet == nullptr || spelled == nullptr || !it.ok())
        return nullptr;
    fso *t = spelled.get();
    const uint32_t word = inAddString_alph_o(alphabet, "#w");
    // Looked up without adding: a recogniser that never mentions _YEAR gives QV_NONE here, and the
    // year branch below is then switched off.
    const uint32_t year = inString_alph_o(alphabet, "_YEAR", nullptr);
    const uint32_t year_spelling[] = {inAddString_alph_o(alphabet, "##"), inAddString_alph_o(alphabet, "digit"),
                                      inAddString_alph_o(alphabet, "year"), inAddString_alph_o(alphabet, "?")};
    if (word == QV_NONE || std::find(std::begin(year_spelling), std::end(year_spelling), QV_NONE) !=
                               std::end(year_spelling))
        return nullptr;
    const uint32_t nb_states = nbStates_fsobject(recogniser);
    // All original states are created before any intermediate one, so state s keeps its number and
    // the targets read from the recogniser stay valid in the new automaton. Intermediate states
    // get numbers from nb_states upwards.
    for (uint32_t s = 0; s < nb_states; s++) {
        t->slots.addState(t);
        t->slots.setStateType(t, s, recogniser->slots.stateType(recogniser, s));
    }
    for (uint32_t s = 0; s < nb_states; s++) {
        for (auto [label, target] : transitions_of(recogniser, s, it)) {
            if (year != QV_NONE && label == year) {
                // A chain of three new states carries ##, digit and year, and the fourth letter ?
                // arrives at the original target. The chain is built anew for each _YEAR
                // transition, so different targets cannot mix.
                uint32_t from = s;
                for (size_t k = 0; k < 3; k++) {
                    const uint32_t step = t->slots.addState(t);
                    t->slots.addTrans(t, from, &year_spelling[k], step);
                    from = step;
                }
                t->slots.addTrans(t, from, &year_spelling[3], target);
            } else {
                const uint32_t step = t->slots.addState(t);
                t->slots.addTrans(t, s, &word, step);
                t->slots.addTrans(t, step, &label, target);
            }
        }
    }
    // Determinisation is needed because a state with two outgoing labels a and b now has two
    // transitions on #w, one for each. It merges them into one #w step after which a or b is
    // chosen.
    return det_fsobject(nullptr, t, 1);
}

namespace {

// Ends every accepted word of f at a new marker state through a transition labelled marker;
// the words' own final states become non-final.
bool mark_finals(fso *f, uint32_t marker)
{
    // The count is taken and the final states collected before the marker state is added, so that
    // the marker state, itself final, does not receive a transition to itself.
    const uint32_t nb_states = nbStates_fsobject(f);
    std::vector<uint32_t> finals;
    for (uint32_t s = 0; s < nb_states; s++)
        if (f->slots.stateType(f, s) != 0)
            finals.push_back(s);
    const uint32_t end = f->slots.addState(f);
    if (end == QV_NONE)
        return false;
    f->slots.setStateType(f, end, FSO_FINAL);
    for (uint32_t s : finals) {
        f->slots.setStateType(f, s, 0);
        f->slots.addTrans(f, s, &marker, end);
    }
    return true;
}

// The largest letter any transition of f carries, plus one (0 without transitions).
uint32_t letters_used(fso *f)
{
    fso_trans_iterator it(f);
    uint32_t used = 0;
    // QV_NONE stands for failure here. It becomes the largest value in combine_match_fso, whose
    // bound test on the markers then gives up with null.
    if (!it.ok())
        return QV_NONE;
    const uint32_t nb_states = nbStates_fsobject(f);
    for (uint32_t s = 0; s < nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next())
            used = std::max(used, f->slots.labelX(f, t, 0) + 1);
    return used;
}

// The patterns ending at each state of the determinised union become the state's type
// (list number + 1); the marker transitions go. The lists in order of first appearance.
fso *types_from_markers(fso *det, uint32_t first_marker, std::vector<std::vector<uint32_t>> &lists)
{
    // States keep their numbers from det, so targets are copied unchanged. For example, with
    // first_marker 50, a state with marker transitions 50 and 52 ends patterns 0 and 2. If {0, 2}
    // is the first list met, that state gets type 1; a state where no pattern ends gets no type
    // set.
    fso_ptr typed(init_fso_from_fso_model(det, 1));
    fso_trans_iterator it(det);
    if (typed == nullptr || !it.ok())
        return nullptr;
    fso *out = typed.get();
    const uint32_t nb_states = nbStates_fsobject(det);
    for (uint32_t s = 0; s < nb_states; s++)
        if (out->slots.addState(out) == QV_NONE)
            return nullptr;
    // Maps a sorted list of pattern indexes to its number, so states ending the same patterns
    // share one list and one type. Without the sorting below, equal sets met in another order
    // would count as different.
    std::map<std::vector<uint32_t>, uint32_t> ids;
    std::vector<uint32_t> ending;
    for (uint32_t s = 0; s < nb_states; s++) {
        std::vector<std::pair<uint32_t, uint32_t>> kept = transitions_of(det, s, it);
        ending.clear();
        // Only marker letters lead to a marker state: real letters never reach one.
        std::erase_if(kept, [&](const std::pair<uint32_t, uint32_t> &tr) {
            if (tr.first < first_marker || det->slots.stateType(det, tr.second) == 0)
                return false;
            ending.push_back(tr.first - first_marker);
            return true;
        });
        std::sort(kept.begin(), kept.end());
        for (const auto &[label, target] : kept)
            out->slots.addTrans(out, s, &label, target);
        if (ending.empty())
            continue;
        std::sort(ending.begin(), ending.end());
        ending.erase(std::unique(ending.begin(), ending.end()), ending.end());
        auto [at, fresh] = ids.try_emplace(ending, static_cast<uint32_t>(lists.size()));
        if (fresh)
            lists.push_back(ending);
        out->slots.setStateType(out, s, static_cast<int32_t>(at->second + 1));
    }
    // Minimisation is exact only over transitions listed in label order.
    if (out->slots.orderTrans != nullptr)
        out->slots.orderTrans(out);
    return typed.release();
}

// Lays the lists end to end in runs, each closed by TX_LIST_END, and stores in starts where each
// begins. The lists {0, 2} and {1} give runs 0, 2, end, 1, end and starts 0, 0, 3, with lengths 5
// and 3. A state of type t finds its patterns from runs[starts[t]].
bool fill_level_tables(dl_tab *runs, uint32_t *runs_length, dl_tab *starts, uint32_t *starts_length,
                       const std::vector<std::vector<uint32_t>> &lists)
{
    uint32_t length = 0;
    // Entry 0 belongs to type 0, a state where no pattern ends. It only fills the place, so that
    // types index starts directly; its value equals the start of the first list and must not be
    // followed.
    if (set_at_dl_tab(starts, 0, 0) == nullptr)
        return false;
    for (size_t k = 0; k < lists.size(); k++) {
        if (set_at_dl_tab(starts, static_cast<uint32_t>(k + 1), static_cast<int32_t>(length)) == nullptr)
            return false;
        for (uint32_t index : lists[k])
            if (set_at_dl_tab(runs, length++, static_cast<int32_t>(index)) == nullptr)
                return false;
        if (set_at_dl_tab(runs, length++, static_cast<int32_t>(TX_LIST_END)) == nullptr)
            return false;
    }
    *runs_length = length;
    *starts_length = static_cast<uint32_t>(lists.size() + 1);
    return true;
}

}  // namespace

// Joins the automata of one level into a single one that tells, at each state, which of them
// accept the word read so far. Final states are replaced by one marker letter per automaton, the
// union is determinised, and the markers are turned into state types with lists in runs and
// starts. Null entries are skipped, the inputs are copied, and the caller owns the result. Null
// comes back when no automaton is given or a step fails.
fso *combine_match_fso(dl_tab *runs, uint32_t *runs_length, dl_tab *starts, uint32_t *starts_length,
                       fso *const *automata, uint32_t count)
{
    if (runs_length != nullptr)
        *runs_length = 0;
    if (starts_length != nullptr)
        *starts_length = 0;
    if (runs == nullptr || runs_length == nullptr || starts == nullptr || starts_length == nullptr ||
        automata == nullptr)
        return nullptr;
    // Every automaton is copied and brought onto the first one's alphabet before any marker
    // is placed, so that the markers can take letters above every letter in use: a marker on
    // a real letter would swallow the real transition in the determinisation.
    std::vector<std::pair<uint32_t, fso_ptr>> copies;
    // Borrowed from the first copy, so it may be used only until the union loop, which releases
    // that copy once it has been merged.
    alph_o *reference = nullptr;
    for (uint32_t i = 0; i < count; i++) {
        if (automata[i] == nullptr)
            continue;
        fso_ptr copy(init_fso_from_fso_model(automata[i], 1));
        if (copy == nullptr)
            return nullptr;
        cp_fso(copy.get(), automata[i]);
        if (reference == nullptr)
            reference = copy->slots.getAlph(copy.get(), 0);
        else if (unify_alph_o_for_fso(copy.get(), reference, 0) == 0)
            return nullptr;
        // The original index is kept with the copy. If entry 1 of three is null, the markers are
        // first_marker and first_marker + 2, and the lists still name positions in automata.
        copies.emplace_back(i, std::move(copy));
    }
    if (copies.empty())
        return nullptr;
    uint32_t first_marker = reference != nullptr ? nbStrings_alph_o(reference) : 0;
    if (first_marker == QV_NONE)
        first_marker = 0;
    // Starting from the alphabet's size is not enough if a transition carries a larger letter, so
    // the letters really in use are taken into account as well.
    for (const auto &[i, copy] : copies)
        first_marker = std::max(first_marker, letters_used(copy.get()));
    // Markers stay below the values that mean none and end of list.
    if (first_marker >= QV_NONE - count)
        return nullptr;

    std::unique_ptr<slp, slp_release> pairs(init_slp(std::max(nbStates_fsobject(copies[0].second.get()), 100u)));
    if (pairs == nullptr)
        return nullptr;
    fso_ptr united;
    for (auto &[i, copy] : copies) {
        // Marked before the union: once merged, nothing else would tell which automaton a final
        // state came from. After determinisation, a word accepted by two automata leads to one
        // state with two different marker transitions.
        if (!mark_finals(copy.get(), first_marker + i))
            return nullptr;
        if (united == nullptr) {
            united = std::move(copy);
            continue;
        }
        // The union goes into a fresh automaton, after which both operands are released, so only
        // the growing result and the copies still waiting are held. A single copy skips this and
        // goes on as it is.
        fso_ptr both(init_fso_from_fso_model(united.get(), 1));
        if (both == nullptr)
            return nullptr;
        union_fso_buff(both.get(), united.get(), copy.get(), pairs.get());
        copy.reset();
        united = std::move(both);
    }
    pairs.reset();

    fso_ptr det(det_fsobject(nullptr, united.get(), 1));
    united.reset();
    if (det == nullptr)
        return nullptr;
    std::vector<std::vector<uint32_t>> lists;
    fso_ptr typed(types_from_markers(det.get(), first_marker, lists));
    det.reset();
    if (typed == nullptr)
        return nullptr;
    fso_ptr minimal(gmnm_standard_fsobject(typed.get()));
    typed.reset();
    if (minimal == nullptr || nbStates_fsobject(minimal.get()) == 0)
        return nullptr;
    mul_dir_4 *direct = fso_to_mul_dir_4(minimal.get(), 0);
    minimal.reset();
    if (direct == nullptr)
        return nullptr;
    fso *level = mul_dir_4_to_fsobject(direct);
    if (level == nullptr) {
        // The direct table is released here only when no automaton could be made over it; on
        // success it is left to level.
        rm_mul_dir_4(direct, 0);
        return nullptr;
    }
    // The level is useless without its lists, since its state types are only indexes into starts.
    // A failure here therefore discards the automaton too.
    if (!fill_level_tables(runs, runs_length, starts, starts_length, lists)) {
        *runs_length = 0;
        *starts_length = 0;
        rm_fsobject(level);
        return nullptr;
    }
    return level;
}
