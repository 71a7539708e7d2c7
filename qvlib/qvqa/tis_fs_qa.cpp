// tis_fs_qa: exact and scrambled router graphs built over a question-answering index.
// The index is shared by every worker, so its alphabet is only looked up: a word it lacks
// becomes "?", and "?" itself, when the index lacks it, gets an id of the record's own.
#include "qvqa/tis_fs.h"
#include "qvqa/tis_fs_automaton.h"

#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/mul_l4.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

constexpr uint32_t SCRATCH_ID = 200000000;   // "?" when the index does not hold it
constexpr int32_t FINAL_STATE = 5;
constexpr float HEAVY_WEIGHT = 10000.0f;

uint32_t any_letter(const index_qa *qa)
{
    const uint32_t id = word_number_index_qa(qa, "?");
    return id != INDEX_QA_NO_WORD ? id : SCRATCH_ID;
}

// The word's letter, or "?"'s for a word the index lacks.
uint32_t word_letter(const index_qa *qa, const std::string &word)
{
    const uint32_t id = word_number_index_qa(qa, word.c_str());
    return id != INDEX_QA_NO_WORD ? id : any_letter(qa);
}


// ---- Exact form ---------------------------------------------------------------------------

// Builds the sequences as a tree from state 0 and the substitutions beside each branch.
// The substitutions follow the words as written, so that a pattern the index lacks (a
// class such as "<V:be>") still gives its replacements.
void build_exact(fso *f, const index_qa *qa, const fsq_parsed *parsed)
{
    using edge_key = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;   // from, letter, weight, flag
    // Maps an edge to the state it leads to. Sequences that begin alike share their first edges,
    // so "who is" and "who was" become one edge from state 0 followed by two branches.
    std::map<edge_key, uint32_t> children;
    // Words are kept as written because two words the index lacks get the same letter and so the
    // same edge, while their substitutions may differ.
    std::map<edge_key, std::set<std::string>> written;
    new_state_tis_fs(f);
    for (size_t a = 0; a < parsed->sequences.size(); a++) {
        uint32_t s = 0;
        for (size_t i = 0; i < parsed->sequences[a].size(); i++) {
            const std::string &word = parsed->sequences[a][i];
            const uint32_t flag = parsed->optional[a][i] != 0 ? 1 : 0;
            // A required word weighs HEAVY_WEIGHT with flag 0, an optional one weighs 0 with flag
            // 1. Both belong to the key, so the same word gets separate edges when it is required
            // in one sequence and optional in another.
            const edge_key key{s, word_letter(qa, word), float_letter_tis_fs(flag != 0 ? 0.0f : HEAVY_WEIGHT), flag};
            auto it = children.find(key);
            if (it == children.end()) {
                const uint32_t v = new_state_tis_fs(f);
                add_transition_tis_fs(f, s, std::get<1>(key), std::get<2>(key), flag, v);
                it = children.emplace(key, v).first;
            }
            written[key].insert(word);
            s = it->second;
        }
        // An empty sequence adds no edge and ends at state 0; it must not make the start state
        // final, or the graph would accept an empty text.
        if (s != 0 || !parsed->sequences[a].empty())
            f->slots.setStateType(f, s, FINAL_STATE);
    }
    // Seeded with the tree's own edges, so a replacement whose letter equals the written word's
    // adds nothing. Two replacements the index lacks both turn into the "?" letter and likewise
    // give one transition.
    std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>> added;
    for (const auto &[key, v] : children)
        added.insert({std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), v});
    std::vector<std::string> replacements;
    for (const auto &[key, words] : written) {
        // Each key in written was put in children as well, so this lookup finds its state and
        // never inserts one. The replacements join the same two states as the original edge, with
        // its weight and flag.
        const uint32_t v = children[key];
        for (const std::string &word : words) {
            get_substitutions_for_tis_fs(&replacements, word.c_str(), parsed);
            for (const std::string &r : replacements) {
                const uint32_t letter = word_letter(qa, r);
                if (added.insert({std::get<0>(key), letter, std::get<2>(key), std::get<3>(key), v}).second)
                    add_transition_tis_fs(f, std::get<0>(key), letter, std::get<2>(key), std::get<3>(key), v);
            }
        }
    }
}

// ---- Scrambled form -----------------------------------------------------------------------

constexpr int TERM_WORD = 0;
constexpr int TERM_CONCEPT = 1;
constexpr int TERM_SKIPPED = 2;

using scrambled_term = tis_fs_term;

// The kept positions' terms; false after a complaint (the positions read before it stay).
bool classify_positions(const index_qa *qa, const fsq_parsed *parsed, std::vector<std::vector<scrambled_term>> *kept,
                        size_t *last_concept)
{
    bool ok = true;
    *last_concept = SIZE_MAX;
    for (const std::vector<std::string> &position : parsed->positions) {
        std::vector<scrambled_term> terms;
        int type = -1;
        bool consistent = true;
        for (const std::string &word : position) {
            const uint32_t w = word_number_index_qa(qa, word.c_str());
            // A word the index lacks is passed over without a complaint; the position still counts
            // if another of its words is given a type.
            if (w == INDEX_QA_NO_WORD)
                continue;
            uint32_t word_class = INDEX_QA_NO_WORD;
            const uint32_t form = indexed_form_index_qa(qa, w, &word_class);
            // A word class, when there is one, takes the place of the word's own form.
            const uint32_t t = word_class != INDEX_QA_NO_WORD ? word_class : form;
            int term_type;
            if (t == INDEX_MAP_CONCEPT)
                term_type = TERM_CONCEPT;
            else if (t < INDEX_QA_NO_WORD)
                term_type = TERM_WORD;
            else if (t == INDEX_MAP_STOPWORD || t == INDEX_MAP_PUNCTUATION || t == INDEX_MAP_FINAL_PUNCTUATION)
                term_type = TERM_SKIPPED;
            else
                continue;
            // The first typed word fixes the type of the whole position. A word of another type
            // ends the reading, and the terms gathered for this position are dropped because they
            // have not reached kept yet.
            if (type != -1 && term_type != type) {
                qv_diag(QV_DIAG_ERROR, "Inconsistent term types: %s %d\n", word.c_str(), term_type);
                consistent = false;
                break;
            }
            type = term_type;
            // A concept keeps its own word number as the letter, while a plain word uses its class
            // or form. Stopwords and punctuation add no term but still set the type, which spares
            // the position the complaint below.
            if (term_type != TERM_SKIPPED)
                terms.push_back({term_type == TERM_CONCEPT ? w : t, term_type == TERM_CONCEPT});
        }
        if (!consistent) {
            ok = false;
            break;
        }
        // No word of the position was given a type, which is also the case for a position without
        // words; the message then shows an empty name.
        if (type == -1) {
            qv_diag(QV_DIAG_ERROR, "No exemplars of term found: %s\n", position.empty() ? "" : position.back().c_str());
            ok = false;
            break;
        }
        if (type == TERM_SKIPPED)
            continue;
        // The size before the push is the index this position is about to get. Skipped positions
        // are not counted, so the number agrees with the one the layout step counts by: a concept
        // kept third gives 2.
        if (type == TERM_CONCEPT)
            *last_concept = kept->size();
        kept->push_back(std::move(terms));
    }
    // Also reached after one of the breaks above, so a single call can print two complaints.
    if (*last_concept == SIZE_MAX) {
        qv_diag(QV_DIAG_ERROR, "No concept found\n");
        ok = false;
    }
    return ok;
}

bool build_scrambled(fso *f, const index_qa *qa, const fsq_parsed *parsed)
{
    const uint32_t any = any_letter(qa);
    set_default_letter_tis_fs(f, any);
    std::vector<std::vector<scrambled_term>> kept;
    size_t last_concept = SIZE_MAX;
    const bool ok = classify_positions(qa, parsed, &kept, &last_concept);
    // The graph is laid even after a complaint, from the positions kept so far; the returned flag
    // alone tells the caller about it. Without a concept, no state is given the final type.
    lay_scrambled_graph_tis_fs(f, kept, last_concept, any, FINAL_STATE);
    return ok;
}

// The exact graph united with the scrambled graph of the second text.
void join_second_form(tis_fs *graph, const index_qa *qa)
{
    fsq_parsed second;
    // The tests run in this order so that spare1 is made or emptied only for a second text that
    // parses and is of the scrambled kind.
    if (parse_fsq(&second, graph->second_text.c_str()) == 0 || second.kind != FSQ_SCRAMBLED ||
        !ready_automaton_tis_fs(&graph->spare1))
        return;
    // The result is not looked at: what could be laid is joined to the exact graph, complaint or
    // not. Running out of memory here passes through to expand_tis_fs.
    build_scrambled(graph->spare1, qa, &second);
    join_spare_graph_tis_fs(graph);
}

}  // namespace

int build_exact_graph_tis_fs(tis_fs *graph, const index_qa *qa, const fsq_parsed *parsed)
{
    if (!ready_automaton_tis_fs(&graph->graph) || !ready_automaton_tis_fs(&graph->work))
        return 1;
    // Fetched before the finishing step, which swaps graph and work; the handler below has to
    // empty the automaton that was being filled.
    fso *f = graph->graph;
    try {
        set_default_letter_tis_fs(f, any_letter(qa));
        build_exact(f, qa, parsed);
    } catch (const std::bad_alloc &) {
        // A half-built tree would match only some of the sequences, so the graph is emptied
        // instead.
        clear_fsobject(f);
        return 1;
    }
    finish_exact_graph_tis_fs(graph);
    return 1;
}

int build_scrambled_graph_tis_fs(tis_fs *graph, const index_qa *qa, const fsq_parsed *parsed)
{
    if (!ready_automaton_tis_fs(&graph->graph))
        return 0;
    try {
        return build_scrambled(graph->graph, qa, parsed) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        clear_fsobject(graph->graph);
        return 0;
    }
}

int expand_tis_fs(tis_fs *graph, void *, const index_qa *qa)
{
    // The graph is built once per text. The functions that write a new text set expanded back to
    // 0, and without that the old automata would go on being used.
    if (graph->expanded != 0)
        return 1;
    // Automata are made on first need and then kept, so some may still be null and others may hold
    // the graph of an earlier text.
    for (fso *f : {graph->graph, graph->work, graph->spare1, graph->spare2})
        if (f != nullptr)
            clear_fsobject(f);
    // Leaves expanded at 0, so the next call parses the text again.
    if (parse_fsq(&graph->parsed, graph->text.c_str()) == 0)
        return 1;
    switch (graph->parsed.kind) {
    case FSQ_SCRAMBLED:
        build_scrambled_graph_tis_fs(graph, qa, &graph->parsed);
        break;
    case FSQ_EXACT:
        build_exact_graph_tis_fs(graph, qa, &graph->parsed);
        if (graph->second_flag != 0) {
            // The exact graph is complete by now; if memory runs out while the second form is
            // laid, the exact graph stays as the result.
            try {
                join_second_form(graph, qa);
            } catch (const std::bad_alloc &) {
            }
        }
        break;
    default:
        break;
    }
    graph->expanded = 1;
    return 1;
}
