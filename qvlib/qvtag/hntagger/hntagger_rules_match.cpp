// The grammatical-rule stage of the tagging pipeline: a breadth-first walk of the rule
// automaton over the sentence, every word read through its own symbol or one of its
// candidates (a compound through its symbol alone), a fresh start at every word and a
// virtual separator before the first. Nodes live in the engine's tables, reused between calls.
#include <cstdio>
#include <utility>

#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/hntagger/hntagger_rules.h"

namespace {

// A node is five cells of the engine's node table.
constexpr uint32_t kNodeCells = 5;
// kParent holds the index of the node read just before, so a path is followed backwards from its
// end. kWord is QV_NONE in nodes that read no word, and kCandidate is QV_NONE when the word was
// read through its own symbol or as part of a compound.
enum node_cell : uint32_t { kState = 0, kParent = 1, kWord = 2, kCandidate = 3, kCompound = 4 };

// Transitions of the rule automaton: straight from the direct-access tables when it has
// that form, else through its generic slots.
class rule_walker {
  public:
    explicit rule_walker(fso *f) : f_(f)
    {
        // The direct tables are used only for one band, key band 0 and target width 4. Any other
        // layout leaves direct_ null and falls through to the slots.
        if (f->type == FSO_MUL_DIR_4) {
            auto *m = static_cast<const mul_dir_4 *>(f->surface);
            if (m != nullptr && m->nb_bands == 1 && m->key_band == 0 && m->target_width == 4)
                direct_ = m;
        }
        if (direct_ == nullptr && f->slots.getTransX != nullptr && f->slots.firstTransLetX != nullptr &&
            f->slots.arrStateX != nullptr)
            cursor_ = f->slots.getTransX(f);
    }
    ~rule_walker()
    {
        if (cursor_ != nullptr)
            f_->slots.freeTransX(f_, cursor_);
    }
    // A copy would hand the same cursor to freeTransX twice.
    rule_walker(const rule_walker &) = delete;
    rule_walker &operator=(const rule_walker &) = delete;

    bool usable() const { return direct_ != nullptr || cursor_ != nullptr; }
    // The state reached from state on letter, or QV_NONE.
    uint32_t next(uint32_t state, uint32_t letter) const
    {
        if (direct_ != nullptr) {
            const uint32_t cell = cell_mul_dir_4(direct_, state, letter);
            return cell == MUL_DIR_4_NO_CELL ? QV_NONE : target_mul_dir_4(direct_, cell);
        }
        // firstTransLetX places the cursor and arrStateX reads the state from where it stands, so
        // the order of the two calls matters and each lookup overwrites the position of the one
        // before.
        if (f_->slots.firstTransLetX(f_, cursor_, state, letter, 0) == nullptr)
            return QV_NONE;
        return f_->slots.arrStateX(f_, cursor_);
    }
    int32_t type(uint32_t state) const
    {
        if (direct_ != nullptr)
            return state_type_mul_dir_4(direct_, state);
        // Without a stateType slot the answer is 0, which the matching loop takes as a state that
        // ends no rule.
        return f_->slots.stateType != nullptr ? f_->slots.stateType(f_, state) : 0;
    }

  private:
    fso *f_;
    const mul_dir_4 *direct_ = nullptr;
    void *cursor_ = nullptr;
};

// The search only appends nodes: frontiers hold node indexes, and several paths may share one
// parent. Once ok turns false it stays false, and the loops of the caller stop on it.
struct rule_search {
    hntagger_result *result;
    hntagger_internal *in;
    const hntagger *tagger;
    dl_tab *nodes;
    uint32_t node_count = 0;
    bool ok = true;

    int32_t cell(uint32_t node, node_cell c) const { return get_at_dl_tab(nodes, node * kNodeCells + c); }

    // Node 3, for example, takes cells 15 to 19, and cell 19 is written first. The index is
    // returned even when a write failed, so callers must look at ok before they go on.
    uint32_t add_node(uint32_t state, uint32_t parent, uint32_t word, uint32_t candidate, uint32_t compound)
    {
        const uint32_t node = node_count;
        const uint32_t base = node * kNodeCells;
        // Written from the last cell so that the table grows once per node.
        ok = ok && set_at_dl_tab(nodes, base + kCompound, static_cast<int32_t>(compound)) != nullptr &&
             set_at_dl_tab(nodes, base + kState, static_cast<int32_t>(state)) != nullptr &&
             set_at_dl_tab(nodes, base + kParent, static_cast<int32_t>(parent)) != nullptr &&
             set_at_dl_tab(nodes, base + kWord, static_cast<int32_t>(word)) != nullptr &&
             set_at_dl_tab(nodes, base + kCandidate, static_cast<int32_t>(candidate)) != nullptr;
        node_count++;
        return node;
    }

    // Keeps the larger weight instead of adding, so the order in which rules fire has no effect: a
    // candidate at 300 met by rules of 500 and 400 ends at 500 either way. A negative weight
    // compares as a very large one.
    void raise_candidate(uint32_t word, uint32_t k, uint32_t weight)
    {
        const int32_t *weights = get_line_dl2_tab(in->cand_weights, word);
        if (weights != nullptr && static_cast<uint32_t>(weights[k]) < weight)
            set_at_dl2_tab(in->cand_weights, word, k, static_cast<int32_t>(weight));
    }

    // Walks back from the node that reached the final state, so the last position of the rule
    // comes first: for length 3, position runs 3, 2, 1 and the output cells are 2, 1, 0. Only
    // candidate weights change, and the walk of the automaton never reads those, so firing in the
    // middle of the search cannot alter later matches.
    void fire(uint32_t rule, uint32_t from)
    {
        const uint32_t length = static_cast<uint32_t>(tagger->rule_lengths[rule]);
        const uint32_t weight = static_cast<uint32_t>(tagger->rule_weights[rule]);
        const bool trace = get_trace_hntagger() != 0;
        FILE *out = trace ? qv_diag_stream(QV_DIAG_OUTPUT) : nullptr;
        if (trace) {
            std::fprintf(out, "TRACE: match rule %d\n", static_cast<int>(rule));
            display_rule_hntagger(out, rule, tagger);
            std::fprintf(out, "INPUT:");
        }
        uint32_t node = from;
        for (uint32_t position = length; position > 0 && node != QV_NONE; position--) {
            const uint32_t word = static_cast<uint32_t>(cell(node, kWord));
            // A rule anchored on the virtual separator has one position more than the words it
            // read. With length 3 it handles two words, then meets the separator node, which has
            // no word, and stops.
            if (word == QV_NONE)
                break;
            if (cell(node, kCompound) != 0) {
                if (trace)
                    std::fprintf(out, "compound: no output\n");
            } else {
                if (trace)
                    std::fprintf(out, "%s(%d)", si_word(result->sentence, word), static_cast<int>(word));
                // A rule of this weight is still traced, but leaves the candidates as they are.
                if (weight != HNTAGGER_FORCED_WEIGHT) {
                    const uint32_t k = static_cast<uint32_t>(cell(node, kCandidate));
                    const uint32_t count = static_cast<uint32_t>(get_at_dl_tab(in->cand_count, word));
                    // A word read through candidate k gets that candidate raised directly, and the
                    // outputs of the rule are consulted only when k is QV_NONE.
                    if (k != QV_NONE) {
                        if (k < count)
                            raise_candidate(word, k, weight);
                    } else {
                        // Read through the word itself: the rule's output for this position decides.
                        const int32_t wanted = get_at_static_dl2_tab(tagger->rule_outputs, rule, position - 1);
                        const int32_t *tags = get_line_dl2_tab(in->cand_tags, word);
                        // Only the first candidate with the wanted tag is raised. When the word
                        // has none, this position changes nothing.
                        for (uint32_t c = 0; c < count && tags != nullptr; c++) {
                            if (tags[c] == wanted) {
                                raise_candidate(word, c, weight);
                                break;
                            }
                        }
                    }
                }
            }
            node = static_cast<uint32_t>(cell(node, kParent));
        }
        if (trace)
            std::fprintf(out, "\nEND OF RULE MATCH\n\n");
    }
};

// Appends value at *count of list; false when the list could not grow.
bool push(dl_tab *list, uint32_t *count, uint32_t value)
{
    // Lists are never emptied between uses. The caller's count alone says how many cells are
    // valid, and older values beyond it are simply overwritten.
    if (set_at_dl_tab(list, *count, static_cast<int32_t>(value)) == nullptr)
        return false;
    (*count)++;
    return true;
}

}  // namespace

int match_grammatical_rules_hntagger(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                                     hntagger_engine *engine)
{
    // Having nothing to match counts as success, so the caller need not test for rules first.
    if (result == nullptr || internal == nullptr || tagger == nullptr || engine == nullptr ||
        tagger->rule_count <= 0 || tagger->rule_fso == nullptr || tagger->dictionary == nullptr)
        return 1;
    rule_walker walker(tagger->rule_fso);
    if (!walker.usable())
        return 1;
    // Without a sentence n is 0, so no node ever carries a word and fire does not touch the
    // sentence.
    const uint32_t n = result->sentence != nullptr ? nb_words_sent_info(result->sentence) : 0;
    const uint32_t rules = static_cast<uint32_t>(tagger->rule_count);
    // Numbering restarts at node 0 and overwrites the nodes of the previous call, so two calls
    // running at once must not share an engine.
    rule_search search{result, internal, tagger, engine->work};
    dl_tab *frontier = engine->current_list, *next = engine->next_list;
    uint32_t frontier_count = 0, next_count = 0;

    const uint32_t root = search.add_node(0, QV_NONE, QV_NONE, QV_NONE, 0);
    bool ok = push(frontier, &frontier_count, root);
    // Every text starts with a virtual separator, so a rule may anchor at its start.
    const uint32_t after_separator = walker.next(0, static_cast<uint32_t>(tagger->dictionary->sep_tag));
    // The root stays in the frontier beside this node, so rules that do not begin with the
    // separator can also start at the first word.
    if (after_separator != QV_NONE)
        ok = ok && push(frontier, &frontier_count, search.add_node(after_separator, root, QV_NONE, QV_NONE, 0));

    // The frontier at p holds the paths that have read everything before p, so a rule fires one
    // step after its last word. That is why p also takes the value n: this extra pass reads
    // nothing and only fires rules that end with the sentence.
    for (uint32_t p = 0; ok && search.ok && p <= n;) {
        next_count = 0;
        // This parentless node in state 0 lets a rule begin at the next position, even when every
        // current path dies here.
        ok = push(next, &next_count, search.add_node(0, QV_NONE, QV_NONE, QV_NONE, 0));
        const uint32_t compound = p < n ? static_cast<uint32_t>(get_at_dl_tab(internal->compound_at, p)) : QV_NONE;
        const bool in_compound = compound != QV_NONE && compound < internal->compound_count;
        for (uint32_t i = 0; ok && search.ok && i < frontier_count; i++) {
            const uint32_t node = static_cast<uint32_t>(get_at_dl_tab(frontier, i));
            const uint32_t state = static_cast<uint32_t>(search.cell(node, kState));
            const int32_t type = walker.type(state);
            // Type 3 fires rule 2. The upper bound keeps a type beyond the rule tables from being
            // used as an index. A path that fires is still extended below, so a longer rule with
            // the same beginning can match too.
            if (type > 0 && static_cast<uint32_t>(type) <= rules)
                search.fire(static_cast<uint32_t>(type) - 1, node);
            if (p == n)
                continue;
            if (in_compound) {
                const uint32_t symbol = static_cast<uint32_t>(get_at_dl_tab(internal->compound_symbol, compound));
                // A compound without a symbol ends all paths that reach it, and only the fresh
                // start goes on behind it.
                const uint32_t to = symbol != QV_NONE ? walker.next(state, symbol) : QV_NONE;
                if (to != QV_NONE)
                    ok = push(next, &next_count, search.add_node(to, node, p, QV_NONE, 1));
                continue;
            }
            const uint32_t own = static_cast<uint32_t>(get_at_dl_tab(internal->word_symbol, p));
            if (own != QV_NONE) {
                const uint32_t to = walker.next(state, own);
                if (to != QV_NONE)
                    ok = push(next, &next_count, search.add_node(to, node, p, QV_NONE, 0));
            }
            const uint32_t count = static_cast<uint32_t>(get_at_dl_tab(internal->cand_count, p));
            // One node can branch into its own symbol plus each candidate. If two branches reach
            // the same state, the rule fires once for each, which does no harm because raising
            // keeps the maximum.
            for (uint32_t k = 0; ok && k < count; k++) {
                const uint32_t tag = static_cast<uint32_t>(get_at_dl2_tab(internal->cand_tags, p, k));
                const uint32_t to = tag != QV_NONE ? walker.next(state, tag) : QV_NONE;
                if (to != QV_NONE)
                    ok = push(next, &next_count, search.add_node(to, node, p, k, 0));
            }
        }
        if (p == n)
            break;
        if (in_compound) {
            const uint32_t last = static_cast<uint32_t>(get_at_dl_tab(internal->compound_last, compound));
            // With p = 2, last = 4 and n = 6 the walk resumes at word 5. A last word before p or
            // outside the sentence gives a step of one, so p always grows and the loop ends.
            p = last >= p && last < n ? last + 1 : p + 1;
        } else {
            p++;
        }
        // Only the local pointers trade places. The engine keeps its own, and the old frontier is
        // refilled from cell 0 on the next pass.
        std::swap(frontier, next);
        std::swap(frontier_count, next_count);
    }
    return 1;
}
