// rux_question_graph: exact, scrambled and written-out graph specifications built over an
// index's word table.
#include "qvix/qa/rux_question_graph.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_error_log.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_fs_automaton.h"
#include "qvstd/qv_defs.h"

namespace {

// The label arrays here are sized by one constant and handed to helpers of the tis_fs code, so
// both band counts must agree.
static_assert(RUX_QUESTION_GRAPH_BANDS == TIS_FS_GRAPH_BANDS);

// The table's id of word, looked up without adding; QV_NONE when absent.
uint32_t find_word(rux_alph *table, const std::string &word, rux_engine *engine)
{
    std::vector<char> buffer(word.begin(), word.end());
    buffer.push_back('\0');
    return get_id_rux_alph(table, buffer.data(), 0, 0, 0, engine);
}

// The table's id of word, or a scratch id of the record for a word it does not hold.
uint32_t word_or_scratch_id(tis_fs *graph, rux_alph *table, const std::string &word, rux_engine *engine)
{
    const uint32_t id = find_word(table, word, engine);
    if (id != QV_NONE)
        return id;
    std::vector<std::string> &scratch = graph->scratch_words;
    // A word already on the scratch list keeps its first id, so equal words get equal letters in
    // the graph. The id is the base plus the list position: the third distinct unknown word gets
    // RUX_QUESTION_SCRATCH_ID + 2. The list may therefore grow, but must not be reordered or
    // shortened while a graph uses its ids.
    for (size_t i = 0; i < scratch.size(); i++)
        if (scratch[i] == word)
            return RUX_QUESTION_SCRATCH_ID + static_cast<uint32_t>(i);
    scratch.push_back(word);
    return RUX_QUESTION_SCRATCH_ID + static_cast<uint32_t>(scratch.size() - 1);
}

void add_transition(fso *f, uint32_t from, uint32_t letter, float weight, uint32_t value, uint32_t to)
{
    // Band order is word, weight, value. The path built for the exact form and the labels read
    // back for substitutions rely on the same order.
    const uint32_t labels[RUX_QUESTION_GRAPH_BANDS] = {letter, float_letter_tis_fs(weight), value};
    f->slots.addTrans(f, from, labels, to);
}

// ---- Automaton text --------------------------------------------------------------------

class fso_text_reader {
public:
    explicit fso_text_reader(const char *text) : p_(text) {}
    bool take(const char *word)
    {
        // On a mismatch the cursor stays where it was. The comparison stops at the terminating
        // zero, so a text shorter than the word simply fails to match.
        const size_t n = std::strlen(word);
        if (std::strncmp(p_, word, n) != 0)
            return false;
        p_ += n;
        return true;
    }
    char peek() const { return *p_; }
    bool at_end() const { return *p_ == '\0'; }
    void skip() { if (*p_ != '\0') p_++; }
    // A decimal number (strtod's reading, blanks allowed); false when there is none.
    bool number(double *out)
    {
        char *end = nullptr;
        *out = std::strtod(p_, &end);
        if (end == p_)
            return false;
        p_ = end;
        return true;
    }
    std::string until(char stop)
    {
        // The stop character is left unread for the caller to take. When it is missing, the rest
        // of the text is returned and the caller's next take fails.
        const char *start = p_;
        while (*p_ != '\0' && *p_ != stop)
            p_++;
        return {start, p_};
    }
    size_t rest() const { return std::strlen(p_); }

private:
    const char *p_;
};

// Reads one transition '-"' word '":' weight ':' value '->' target ';'; false when malformed.
struct text_transition {
    std::string word;
    double weight, value, target;
};
// For -"cat":1:0->2; this gives word cat, weight 1, value 0 and target 2. After a failure the
// cursor may stand in the middle of the transition, so the caller has to give up the text rather
// than go on.
bool read_text_transition(fso_text_reader *r, text_transition *t)
{
    if (!r->take("-\""))
        return false;
    t->word = r->until('"');
    return r->take("\":") && r->number(&t->weight) && r->take(":") && r->number(&t->value) && r->take("->") &&
           r->number(&t->target) && r->take(";");
}

// Reads, for example, FSO[NB_STATES=2;(STATE=0,TYPE=0):-"cat":1:0->1;(STATE=1,TYPE=1):] into two
// states joined by one transition. A malformed part ends the reading without an error, and the
// states and transitions added up to there stay in the graph.
void read_automaton_text(tis_fs *graph, rux_alph *table, const char *text, rux_engine *engine)
{
    fso *f = graph->graph;
    fso_text_reader r(text);
    double declared = 0;
    if (!r.take("FSO[") || !r.take("NB_STATES=") || !r.number(&declared) || !r.take(";"))
        return;
    // Every state is written with at least "(STATE=": a larger count is not a real text.
    if (!(declared >= 0) || declared > static_cast<double>(r.rest()))
        return;
    const auto n = static_cast<uint32_t>(declared);
    // All states are made before any transition is read, because a transition may lead to a state
    // written later in the text.
    for (uint32_t s = 0; s < n; s++)
        f->slots.addState(f);
    for (uint32_t s = 0; s < n; s++) {
        // The written state number is only parsed; the state filled is the one at this position in
        // the text.
        double number = 0, type = 0;
        if (!r.take("(STATE=") || !r.number(&number) || !r.take(",TYPE=") || !r.number(&type) || !r.take("):"))
            return;
        if (type != 0)
            f->slots.setStateType(f, s, static_cast<int32_t>(type));
        while (!r.at_end() && r.peek() != '(' && r.peek() != ']') {
            text_transition t;
            if (!read_text_transition(&r, &t))
                return;
            // A target outside the declared states, or one that is not a number, drops this
            // transition alone. The test also makes the later cast to an unsigned integer valid.
            if (!(t.target >= 0 && t.target < n))
                continue;
            // Only "?" may get a scratch id here, the same one the caller set as default letter. A
            // transition on any other word the index lacks is left out.
            const uint32_t id = t.word == "?" ? word_or_scratch_id(graph, table, t.word, engine)
                                              : find_word(table, t.word, engine);
            if (id == QV_NONE)
                continue;
            // Weight and value are reduced to two levels each: a written 0.3 and 5 become
            // RUX_QUESTION_HEAVY_WEIGHT and 1, while zeros stay zero.
            add_transition(f, s, id, t.weight != 0 ? RUX_QUESTION_HEAVY_WEIGHT : 0.0f, t.value != 0 ? 1 : 0,
                           static_cast<uint32_t>(t.target));
        }
    }
}

// ---- Scrambled form ----------------------------------------------------------------------

using scrambled_word = tis_fs_term;

// The groups of found words; false after a check failed (the groups kept so far stay).
bool collect_scrambled_groups(rux_alph *table, const fsq_parsed *parsed, rux_engine *engine,
                              std::vector<std::vector<scrambled_word>> *groups, size_t *last_concept)
{
    bool ok = true;
    std::string last_word;
    *last_concept = SIZE_MAX;
    for (const std::vector<std::string> &position : parsed->positions) {
        std::vector<scrambled_word> group;
        // Stays -1 until a word of this position is found in the table; that word then fixes the
        // type the others must share.
        int kind = -1;
        bool consistent = true;
        for (const std::string &word : position) {
            last_word = word;
            const uint32_t id = find_word(table, word, engine);
            // Absent words are passed over before the type check, so they can neither set the type
            // nor clash with it.
            if (id == QV_NONE)
                continue;
            const int word_kind = get_word_type_rux_alph(word.c_str()) == 1 ? 1 : 0;
            if (kind != -1 && word_kind != kind) {
                write_to_error_log_rux("Inconsistent term types: %s %d\n", word.c_str(), kind);
                consistent = false;
                break;
            }
            kind = word_kind;
            group.push_back({id, word_kind == 1});
        }
        if (!consistent) {
            ok = false;
            break;
        }
        // No word of this position is in the index. The message names only the last one tried.
        if (group.empty()) {
            write_to_error_log_rux("No exemplars of term found: %s\n", last_word.c_str());
            ok = false;
            break;
        }
        // Taken before the push, so the size is the index this group is about to get. With groups
        // of kinds 1, 0, 1 the result is 2.
        if (kind == 1)
            *last_concept = groups->size();
        groups->push_back(std::move(group));
    }
    // Also reached after an early stop above, so one bad position can log two messages when no
    // concept group came before it.
    if (*last_concept == SIZE_MAX) {
        write_to_error_log_rux("No concept found\n");
        ok = false;
    }
    return ok;
}

bool build_scrambled(fso *f, tis_fs *graph, rux_alph *table, const fsq_parsed *parsed, rux_engine *engine)
{
    const uint32_t any = word_or_scratch_id(graph, table, "?", engine);
    set_default_letter_tis_fs(f, any);
    std::vector<std::vector<scrambled_word>> groups;
    size_t last_concept = SIZE_MAX;
    const bool ok = collect_scrambled_groups(table, parsed, engine, &groups, &last_concept);
    // The graph is laid even when a check failed, from the groups kept so far; last_concept may
    // then still be SIZE_MAX. The return value tells the caller about the failure.
    lay_scrambled_graph_tis_fs(f, groups, last_concept, any, RUX_QUESTION_FINAL);
    return ok;
}

// ---- Exact form ----------------------------------------------------------------------------

struct found_transition {
    uint32_t from, letter, weight, value, to;
};

void add_substitutions(fso *f, tis_fs *graph, rux_alph *table, const fsq_parsed *parsed, rux_engine *engine)
{
    // Transitions are gathered first and added afterwards, so the cursor never walks a graph that
    // is changing, and a substitute does not get substitutes of its own.
    std::vector<found_transition> found;
    fso_trans_iterator cursor(f);
    if (!cursor.ok())
        return;
    uint32_t labels[RUX_QUESTION_GRAPH_BANDS];
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = cursor.first(s); t != nullptr; t = cursor.next()) {
            f->slots.labelsX(f, labels, t);
            found.push_back({s, labels[0], labels[1], labels[2], f->slots.arrStateX(f, t)});
        }
    std::vector<std::string> substitutes;
    for (const found_transition &t : found) {
        // The pointer may lead into the scratch list, which can grow in the loop below. It must be
        // used up before that loop, as it is here.
        const char *word = get_word_rux_question_graph(graph, table, t.letter);
        if (word == nullptr || get_substitutions_for_tis_fs(&substitutes, word, parsed) == 0)
            continue;
        for (const std::string &substitute : substitutes) {
            // The substitute runs beside the original word, between the same states and with the
            // same weight and value.
            const uint32_t cell[RUX_QUESTION_GRAPH_BANDS] = {word_or_scratch_id(graph, table, substitute, engine),
                                                             t.weight, t.value};
            f->slots.addTrans(f, t.from, cell, t.to);
        }
    }
}

}  // namespace

// Turns a letter back into its word, from the record's scratch list or the index table. A scratch
// id past the end of the list gives null. A scratch word's pointer holds only until that list next
// changes.
const char *get_word_rux_question_graph(const tis_fs *graph, const rux_alph *table, uint32_t id)
{
    if (id >= RUX_QUESTION_SCRATCH_ID) {
        const uint32_t i = id - RUX_QUESTION_SCRATCH_ID;
        return i < graph->scratch_words.size() ? graph->scratch_words[i].c_str() : nullptr;
    }
    return get_string_rux_alph(table, id);
}

// Returns 0 on every path, so the outcome shows only in graph->graph: complete, cut short by a
// malformed text, or emptied when memory ran out.
int build_pure_fso_tis_fs_rux(tis_fs *graph, rux_alph *table, void *, const char *text, rux_engine *engine)
{
    if (!ready_automaton_tis_fs(&graph->graph))
        return 0;
    try {
        set_default_letter_tis_fs(graph->graph, word_or_scratch_id(graph, table, "?", engine));
        read_automaton_text(graph, table, text, engine);
    } catch (const std::bad_alloc &) {
        clear_fsobject(graph->graph);
    }
    return 0;
}

// Returns 1 on every path, even when memory ran out and the graph was emptied.
int build_exact_graph_tis_fs_rux(tis_fs *graph, rux_alph *table, const fsq_parsed *parsed, rux_engine *engine)
{
    if (!ready_automaton_tis_fs(&graph->graph) || !ready_automaton_tis_fs(&graph->work))
        return 1;
    fso *f = graph->graph;
    try {
        set_default_letter_tis_fs(f, word_or_scratch_id(graph, table, "?", engine));
        // State 0 is the start from which each path below is added, so it has to exist first.
        f->slots.addState(f);
        std::vector<uint32_t> path;
        for (size_t a = 0; a < parsed->sequences.size(); a++) {
            path.clear();
            // Each word adds three numbers in band order, so two words give six and then the end
            // mark. The weights and optional lists must be as long as the sequence.
            for (size_t i = 0; i < parsed->sequences[a].size(); i++) {
                path.push_back(word_or_scratch_id(graph, table, parsed->sequences[a][i], engine));
                path.push_back(float_letter_tis_fs(parsed->weights[a][i] != 0 ? RUX_QUESTION_HEAVY_WEIGHT : 0.0f));
                path.push_back(static_cast<uint32_t>(parsed->optional[a][i]));
            }
            path.push_back(QV_END_OF_LIST);
            add_path_tree_fso(f, 0, path.data(), RUX_QUESTION_FINAL);
        }
        // Needs all paths in place, since it walks the whole tree, and runs before the finishing
        // step so that substitutes take part in it.
        add_substitutions(f, graph, table, parsed, engine);
    } catch (const std::bad_alloc &) {
        clear_fsobject(f);
        return 1;
    }
    finish_exact_graph_tis_fs(graph);
    return 1;
}

int build_scrambled_graph_tis_fs_rux(tis_fs *graph, rux_alph *table, const fsq_parsed *parsed, rux_engine *engine)
{
    if (!ready_automaton_tis_fs(&graph->graph))
        return 0;
    try {
        // A 0 from here means a check failed and a partial graph remains; the other two 0 returns
        // mean the automaton could not be readied or memory ran out.
        return build_scrambled(graph->graph, graph, table, parsed, engine) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        clear_fsobject(graph->graph);
        return 0;
    }
}

namespace {

// The exact graph united with the scrambled graph of the second text.
void join_second_form(tis_fs *graph, rux_alph *table, rux_engine *engine)
{
    fsq_parsed second;
    if (parse_fsq(&second, graph->second_text.c_str()) == 0 || !ready_automaton_tis_fs(&graph->spare1))
        return;
    try {
        // The result is ignored on purpose of the flow: groups kept before a failed check are
        // still joined to the exact graph.
        build_scrambled(graph->spare1, graph, table, &second, engine);
    } catch (const std::bad_alloc &) {
        // Leaves before the join, so the exact graph stays as it was built.
        return;
    }
    join_spare_graph_tis_fs(graph);
}

}  // namespace

int expand_tis_fs_rux(tis_fs *graph, void *, rux_alph *table, rux_engine *engine)
{
    // A graph is built once; later calls return at once until the flag is reset.
    if (graph->expanded != 0)
        return 1;
    for (fso *f : {graph->graph, graph->work, graph->spare1, graph->spare2})
        if (f != nullptr)
            clear_fsobject(f);
    // The flag stays 0 for a text that does not parse, so the next call clears and parses again.
    // The caller gets 1 all the same.
    if (parse_fsq(&graph->parsed, graph->text.c_str()) == 0)
        return 1;
    switch (graph->parsed.kind) {
    case FSQ_AUTOMATON:
        build_pure_fso_tis_fs_rux(graph, table, nullptr, graph->text.c_str(), engine);
        break;
    case FSQ_SCRAMBLED:
        build_scrambled_graph_tis_fs_rux(graph, table, &graph->parsed, engine);
        break;
    case FSQ_EXACT:
        build_exact_graph_tis_fs_rux(graph, table, &graph->parsed, engine);
        if (graph->second_flag != 0)
            join_second_form(graph, table, engine);
        break;
    default:
        break;
    }
    // Set whatever the builders returned, so a partial or empty graph is kept and not built again.
    graph->expanded = 1;
    return 1;
}
