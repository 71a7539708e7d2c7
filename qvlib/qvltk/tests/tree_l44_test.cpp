// Tests of trees over bracketed automata: which brackets become nodes when parses share or
// split them (over parse DAGs and over hand-written bracketed paths), word positions, the
// queries and their errors, the enumerations, the file form and its failing writes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_earley.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvltk/tree_l44.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace tree_l44_test {

using rtn_test::grammar_of;
using rtn_test::RtnPtr;
using rtn_test::text_of;

// The tests never free an automaton they gave to a tree. The tree points to it through its
// automaton field, and shape reads the labels there, so it must live as long as the tree is read.
struct TreeDeleter {
    void operator()(tree_l44 *t) const { free_tree_l44(t); }
};
using TreePtr = std::unique_ptr<tree_l44, TreeDeleter>;

// The (open, close) pairs of a grammar's rule heads, ended by TREE_L44_END.
std::vector<uint32_t> pairs_of(const rtn *g)
{
    // Heads that lack either bracket are skipped, so the list holds whole pairs only. Its length
    // is not passed on, hence the end mark.
    std::vector<uint32_t> pairs;
    for (uint32_t h = 0; h < g->table_length; h++)
        if (g->open[h] != QV_NONE && g->close[h] != QV_NONE)
            pairs.insert(pairs.end(), {g->open[h], g->close[h]});
    pairs.push_back(TREE_L44_END);
    return pairs;
}

// Pairs for hand-written paths: every letter "(*X" with its "*X)".
std::vector<uint32_t> pairs_of(alph_o *alph, const std::vector<std::string> &heads)
{
    // "*S" yields "(*S" and "*S)". The letters are looked up or added in the given alphabet, so
    // the pairs and the paths built over it agree on the numbers.
    std::vector<uint32_t> pairs;
    for (const std::string &h : heads)
        pairs.insert(pairs.end(), {inAddString_alph_o(alph, ("(" + h).c_str()), inAddString_alph_o(alph, (h + ")").c_str())});
    pairs.push_back(TREE_L44_END);
    return pairs;
}

// Collects the letters of every path from s to a final state, depth first. One prefix buffer
// serves the whole walk: each step pushes its letter and pops it on return, so the caller gets the
// buffer back as it was, and finished paths are copied out. The walk ends only if the automaton
// has no cycle, and the number of paths can grow exponentially with its states.
void letter_paths(const at_l44 *a, uint32_t s, std::vector<uint32_t> &prefix, std::vector<std::vector<uint32_t>> *out)
{
    if (get_type_at_l44(a, s) != 0)
        out->push_back(prefix);
    for (at_l44_trans *t = first_trans_at_l44(a, s); t != nullptr; t = t->next) {
        prefix.push_back(t->label);
        letter_paths(a, t->target, prefix, out);
        prefix.pop_back();
    }
}

// The minimal deterministic automaton of a finite set of paths over alph: a trie whose
// states with equal futures are merged, numbered breadth first from 0.
at_l44 *minimal_of(const std::vector<std::vector<uint32_t>> &paths, alph_o *alph)
{
    // The ordered map keeps the letters sorted. Equal sets of transitions thus give equal
    // signatures, and transitions are later added in ascending order.
    struct trie {
        bool final = false;
        std::map<uint32_t, uint32_t> next;
    };
    std::vector<trie> nodes(1);
    for (const auto &p : paths) {
        uint32_t s = 0;
        for (uint32_t l : p) {
            auto it = nodes[s].next.find(l);
            if (it == nodes[s].next.end()) {
                // Growing the vector may move the nodes, so nodes[s] is indexed afresh afterwards
                // and no reference to it is kept across the push.
                nodes.push_back({});
                it = nodes[s].next.emplace(l, static_cast<uint32_t>(nodes.size() - 1)).first;
            }
            s = it->second;
        }
        // Set on the node where the path ends, which may be an inner one: after "a" and "a b", the
        // node of "a" is final and still has a child.
        nodes[s].final = true;
    }
    // Classes bottom-up: trie children have larger numbers.
    std::map<std::pair<bool, std::vector<std::pair<uint32_t, uint32_t>>>, uint32_t> classes;
    std::vector<uint32_t> cls(nodes.size());
    std::vector<std::pair<bool, std::vector<std::pair<uint32_t, uint32_t>>>> of_class;
    // Runs from the last node to the root, so the class of every child is known before its
    // parent's signature needs it.
    for (size_t i = nodes.size(); i-- > 0;) {
        std::vector<std::pair<uint32_t, uint32_t>> sig;
        for (auto [l, t] : nodes[i].next)
            sig.push_back({l, cls[t]});
        // Two nodes accept the same endings exactly when both are final or neither is, and the
        // same letters lead to the same classes.
        auto key = std::make_pair(nodes[i].final, sig);
        // A new class gets the current length of of_class as its number, and its key is pushed at
        // once, so the number is also its index there. A known key keeps its old number.
        auto [it, fresh] = classes.emplace(key, static_cast<uint32_t>(of_class.size()));
        if (fresh)
            of_class.push_back(key);
        cls[i] = it->second;
    }
    std::map<uint32_t, uint32_t> number;
    std::vector<uint32_t> queue{cls[0]};
    number[cls[0]] = 0;
    // Goes by index because the queue grows during the loop. A class is queued only when emplace
    // really inserts it, so shared states are numbered once; the root has 0 and the first class
    // found gets 1.
    for (size_t q = 0; q < queue.size(); q++)
        for (auto [l, c] : of_class[queue[q]].second)
            if (number.emplace(c, static_cast<uint32_t>(number.size())).second)
                queue.push_back(c);
    at_l44 *a = init_at_l44(static_cast<uint32_t>(number.size()));
    set_alph_o_at_l44(a, alph);
    // All states are made first, since a transition may lead to a state with a higher number.
    for (size_t i = 0; i < number.size(); i++)
        add_state_at_l44(a);
    for (auto [c, n] : number) {
        if (of_class[c].first)
            set_type_at_l44(a, n, AT_L44_TERMINAL);
        for (auto [l, t] : of_class[c].second)
            add_tr_at_l44_ordered(a, n, l, number[t]);
    }
    return a;
}

// The automaton of bracketed paths written as letters between spaces.
at_l44 *paths_automaton(alph_o *alph, const std::vector<std::string> &texts)
{
    std::vector<std::vector<uint32_t>> paths;
    for (const std::string &text : texts) {
        std::vector<uint32_t> p;
        for (size_t at = 0; at < text.size();) {
            // Each single space ends a letter; the last one ends with the text. Two spaces in a
            // row would add an empty letter to the path.
            size_t sp = text.find(' ', at);
            if (sp == std::string::npos)
                sp = text.size();
            p.push_back(inAddString_alph_o(alph, text.substr(at, sp - at).c_str()));
            // At the last letter this moves past the end of the text, which stops the loop.
            at = sp + 1;
        }
        paths.push_back(p);
    }
    return minimal_of(paths, alph);
}

// The tree as text: label[first word-last word](children in list order).
std::string shape(const tree_l44 *t, uint32_t node = 0)
{
    const uint32_t label = label_of_ind(node, t);
    // Labels are opening brackets, so the first character is dropped: "(*S" prints as "*S". The
    // root has no bracket and gets a fixed name.
    std::string out = label == TREE_L44_ROOT_LABEL ? "ROOT" : text_of(t->automaton->alph, label).substr(1);
    // start and end give places in the words table, which holds the number of words counted up to
    // there. A node over the second word alone therefore prints as [1-2].
    out += "[" + std::to_string(get_at_dl_tab(t->words, get_at_dl_tab(t->start, node))) + "-" +
           std::to_string(get_at_dl_tab(t->words, get_at_dl_tab(t->end, node))) + "]";
    if (nb_uchild(node, t) == 0)
        return out;
    out += "(";
    // The lists hold the last child found first, so siblings print from right to left: V stands
    // before NP for "the cat sleeps".
    for (uint32_t i = 0; i < nb_uchild(node, t); i++)
        out += (i == 0 ? "" : " ") + shape(t, get_uchild(node, i, t));
    return out + ")";
}

// Every parse of the sentence as a parse DAG (minimised when asked), then its tree.
TreePtr tree_of_parses(const rtn *g, const std::string &sentence, bool minimise, size_t *parses = nullptr)
{
    alph_o *alph = alph_rtn(g);
    if (alph->owner == 0 && alph->count == 0)
        alph->count = 1;   // shared by the grammar and the automata
    at_l44 *input = init_at_l44(8);
    set_alph_o_at_l44(input, alph);
    // One byte longer than the sentence, for the closing zero.
    std::vector<char> buffer(sentence.size() + 1);
    line_to_at_l44(input, sentence.c_str(), ' ', buffer.data());
    at_l44 *dag = earley_parse_dag_rtn(input, g, nullptr);
    free_at_l44(input);
    EXPECT_NE(dag, nullptr);
    // The DAG is spelled out as paths and built again with the fewest states, so parses that share
    // an ending really share its states. The number of distinct paths is the number of parses; it
    // is reported only on this branch.
    if (minimise) {
        std::vector<std::vector<uint32_t>> paths;
        std::vector<uint32_t> prefix;
        letter_paths(dag, 0, prefix, &paths);
        if (parses != nullptr)
            *parses = paths.size();
        // The paths are copies, so the old DAG can go before the new one is built.
        free_at_l44(dag);
        dag = minimal_of(paths, alph);
    }
    const std::vector<uint32_t> pairs = pairs_of(g);
    // The DAG passes to the tree and is not freed here, unlike the input above.
    return TreePtr(ubuild_tree_l44(nullptr, dag, pairs.data(), TREE_L44_EVERY_WORD, nullptr));
}

const char *kTheCat = "*S = *NP *V\n*NP = the cat\n*V = sleeps\n";
// The phrase "with a telescope" can belong to the man or to the seeing. One parse has an NP over
// words 2 to 7 that holds a smaller NP and the PP; the other puts the NP over 2 to 4 and the PP
// side by side under VP.
const char *kTelescope =
    "*S = *NP *VP\n*VP = *V *NP\n*VP = *V *NP *PP\n*NP = *NP *PP\n*NP = i\n*NP = a man\n*PP = with a telescope\n"
    "*V = saw\n";

TEST(TreeL44Build, NodesOfParseDagsFollowWhatEveryParseShares)
{
    struct Case {
        const char *name, *grammar, *sentence;
        bool minimise;
        size_t parses;
        std::string tree;
    };
    const Case cases[] = {
        // One path: a node per bracket pair, children in reverse order of their opens.
        {"single parse, DAG as parsed", kTheCat, "the cat sleeps", false, 0, "ROOT[0-3](*S[0-3](*V[2-3] *NP[0-2]))"},
        {"single parse, minimised", kTheCat, "the cat sleeps", true, 1, "ROOT[0-3](*S[0-3](*V[2-3] *NP[0-2]))"},
        // The parses differ inside VP: VP and what both share stay, the object NP and the
        // PP, bracketed differently by the two, are not nodes.
        {"attachment differs inside a constituent", kTelescope, "i saw a man with a telescope", true, 2,
         "ROOT[0-7](*S[0-7](*VP[1-7](*V[1-2]) *NP[0-1]))"},
        // The same words bracketed two ways: only the outer S and the root.
        {"same words bracketed differently", "*S = *S *S\n*S = a\n", "a a a", true, 2, "ROOT[0-3](*S[0-3])"},
        {"one split of two words", "*S = *S *S\n*S = a\n", "a a", true, 1, "ROOT[0-2](*S[0-2](*S[1-2] *S[0-1]))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RtnPtr g = grammar_of(c.grammar, "*S");
        ASSERT_NE(g, nullptr);
        size_t parses = 0;
        TreePtr t = tree_of_parses(g.get(), c.sentence, c.minimise, &parses);
        // The parse count is filled in only when minimising; the 0 in the first case is never
        // compared.
        if (c.minimise) {
            EXPECT_EQ(parses, c.parses);
        }
        EXPECT_EQ(shape(t.get()), c.tree);
    }
}

// Builds trees from paths written by hand, which allows bracketings that no grammar here produces.
// All automata of a test share one alphabet, so letter() gives the numbers the tree uses.
class TreeL44Paths : public ::testing::Test {
  protected:
    void SetUp() override
    {
        alph = init_default_alph_o(64);
        add_count_alph_o(alph);   // held here and by every automaton
    }
    // Gives up the fixture's own hold. It runs after the test body, when the local trees are
    // already gone.
    void TearDown() override { rm_alph_o(alph, 0); }

    // The five pairs are passed whatever the paths use; a pair that occurs in no path adds no
    // node. With the default mark every letter that is not a known bracket counts as a word, so "a
    // b" spans 0-2.
    TreePtr build(const std::vector<std::string> &paths, uint32_t word_mark = TREE_L44_EVERY_WORD)
    {
        const std::vector<uint32_t> pairs = pairs_of(alph, {"*S", "*NP", "*V", "*X", "*Y"});
        return TreePtr(ubuild_tree_l44(nullptr, paths_automaton(alph, paths), pairs.data(), word_mark, nullptr));
    }
    uint32_t letter(const char *text) { return inAddString_alph_o(alph, text); }

    alph_o *alph = nullptr;
};

TEST_F(TreeL44Paths, SharedAndSplitBracketsAsTable)
{
    struct Case {
        const char *name;
        std::vector<std::string> paths;
        std::string tree;
    };
    // A bracket needs a place in every path to become a node. X around "a" in one path and around
    // "b" in the other is still one X over 0-1, whereas X and Y around the same word cancel each
    // other and leave S without children. A lost bracket takes no words away: "a b" still counts
    // two.
    const Case cases[] = {
        {"nested single path", {"(*S (*X (*Y a *Y) b *X) c *S)"}, "ROOT[0-3](*S[0-3](*X[0-2](*Y[0-1])))"},
        {"a bracket only one parse has", {"(*S (*X a *X) b *S)", "(*S a b *S)"}, "ROOT[0-2](*S[0-2])"},
        {"different labels over the same words", {"(*S (*X a *X) *S)", "(*S (*Y a *Y) *S)"}, "ROOT[0-1](*S[0-1])"},
        {"shared constituent after a split", {"(*S (*X a *X) (*Y c *Y) *S)", "(*S (*X b *X) (*Y c *Y) *S)"},
         "ROOT[0-2](*S[0-2](*Y[1-2] *X[0-1]))"},
        {"different top brackets keep the root alone", {"(*S a *S)", "(*X a *X)"}, "ROOT[0-1]"},
        {"no brackets", {"a b"}, "ROOT[0-2]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreePtr t = build(c.paths);
        EXPECT_EQ(shape(t.get()), c.tree);
    }
}

TEST_F(TreeL44Paths, WordPositionsCountTheWordMark)
{
    // With "#" as the word mark, the NP before the first mark has no words.
    TreePtr t = build({"(*S (*NP the cat *NP) # (*V sleeps # *V) *S)"}, letter("#"));
    // Only "#" counts: none comes before or inside NP, so it is 0-0; one stands before V and one
    // inside it, so V is 1-2.
    EXPECT_EQ(shape(t.get()), "ROOT[0-2](*S[0-2](*V[1-2] *NP[0-0]))");
    // The words are separated by zero bytes, and offsets gives the start of each counted word.
    // With two marks there are two entries: word 0 at byte 0, "the", and word 1 at byte 8,
    // "sleeps", past "the" and "cat" with their zeros.
    const char text[] = "the\0cat\0sleeps";
    dl_tab *offsets = init_dl_tab(4);
    set_at_dl_tab(offsets, 0, 0);
    set_at_dl_tab(offsets, 1, 8);
    std::string out = qv_test::bytes_written_by([&](FILE *f) { enum_uchild_tree_l44(f, t.get(), text, offsets); });
    // Nodes are numbered as found (NP before V), lists hold the last found first.
    EXPECT_EQ(out, "[Node0 __ROOT] :\"the sleeps \"\n->1,\n[Node1 (*S] :\"the sleeps \"\n->3,->2,\n"
                   "[Node2 (*NP] :\"\"\n\n[Node3 (*V] :\"sleeps \"\n\n");
    free_dl_tab(offsets);
}

TEST_F(TreeL44Paths, QueriesAndTheirErrors)
{
    TreePtr t = build({"(*S (*NP a *NP) (*V b *V) *S)"});
    // Node 0 is the root, 1 is S, 2 is NP and 3 is V; the checks below use these numbers.
    ASSERT_EQ(t->nb_nodes, 4u);
    EXPECT_EQ(label_of_ind(1, t.get()), letter("(*S"));
    dl_tab *found = init_dl_tab(4);
    EXPECT_EQ(has_uchild(found, 1, 2, t.get()), 1u);
    EXPECT_EQ(get_at_dl_tab(found, 0), 1);   // NP, found first, is second in the list
    // A value the call would not write by itself, so that an unwanted write on failure shows up.
    set_at_dl_tab(found, 0, 77);
    EXPECT_EQ(has_uchild(found, 1, 0, t.get()), 0u);
    EXPECT_EQ(get_at_dl_tab(found, 0), 77);   // nothing written
    {
        qv_test::ErrorRecorder errors;
        // S has children 0 and 1, so 2 is the first index past its list. The result 0 is also the
        // root's number, so the recorded error is what tells a failure.
        EXPECT_EQ(get_uchild(1, 2, t.get()), 0u);
        EXPECT_EQ(errors.last(), "The node doesn't have this number of children");
        // Node 4 is the first past the last, which checks the bound itself; the 9 further down is
        // well beyond it.
        EXPECT_EQ(nb_uchild(4, t.get()), 0u);
        EXPECT_EQ(errors.last(), "The node index 4 is larger than the number of nodes 4");
        EXPECT_EQ(errors.raised().back().code, QV_ERR_WARNING);
        EXPECT_EQ(has_uchild(found, 9, 0, t.get()), 0u);
        EXPECT_EQ(get_uchild(9, 0, t.get()), 0u);
        EXPECT_EQ(label_of_ind(9, t.get()), TREE_L44_ROOT_LABEL);
        const uint32_t features[] = {letter("a"), TREE_L44_END};
        EXPECT_EQ(has_ufeature(found, t.get(), 9, features), TREE_L44_ROOT_LABEL);
        // Six bad calls, each with exactly one error.
        EXPECT_EQ(errors.count(), 6u);
    }
    free_dl_tab(found);
}

TEST_F(TreeL44Paths, SubjectsAndVerbsWithAgreement)
{
    // Two clauses: the first agrees (sg, sg3), the second does not (pl, sg3).
    TreePtr t = build({"(*S (*S (*NP cat sg *NP) (*V sleeps sg3 *V) *S) (*S (*NP cats pl *NP) (*V sleeps sg3 *V) *S) *S)"});
    const char text[] = "cat\0sg\0sleeps\0sg3\0cats\0pl\0sleeps\0sg3";
    dl_tab *offsets = init_dl_tab(8);
    // Steps over each word and its zero byte to find where the next begins: 0, 4, 7, 14, 18, 23,
    // 26, 33.
    for (int32_t w = 0, at = 0; w < 8; at += static_cast<int32_t>(strlen(text + at)) + 1, w++)
        set_at_dl_tab(offsets, static_cast<uint32_t>(w), at);
    const uint32_t clause = letter("(*S"), subject = letter("(*NP"), verb = letter("(*V");
    // The clauses come out in the order of the text, although the child list of the outer S holds
    // the second clause first.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { enum_subverb_tree_l44(f, t.get(), text, offsets, clause, subject, verb); }),
              "(cat sg ) (sleeps sg3 )\n(cats pl ) (sleeps sg3 )\n");
    // The second clause has sg3 in its verb but pl in its subject, so only the first one passes.
    const uint32_t agree[] = {letter("sg"), letter("sg3"), TREE_L44_END};
    EXPECT_EQ(qv_test::bytes_written_by(
                  [&](FILE *f) { enum_subverb_agree_tree_l44(f, t.get(), text, offsets, agree, clause, subject, verb); }),
              "(cat sg ) (sleeps sg3 )\n");
    dl_tab *positions = init_dl_tab(8);
    ASSERT_EQ(enumpos_subverb_agree_tree_l44(positions, t.get(), agree, clause, subject, verb), 1u);
    // The one pair found takes four numbers: the subject covers words 0 to 2 and the verb words 2
    // to 4.
    EXPECT_EQ(std::vector<int32_t>(positions->values, positions->values + 4), (std::vector<int32_t>{0, 2, 2, 4}));
    dl_tab *found = init_dl_tab(2);
    const uint32_t features[] = {letter("pl"), letter("sg"), TREE_L44_END};
    // Index 1 is the earlier of two children, as lists start with the last found. From the outer S
    // this leads to the first clause, and from there to its NP, not its V.
    const uint32_t first_np = get_uchild(get_uchild(1, 1, t.get()), 1, t.get());
    EXPECT_EQ(has_ufeature(found, t.get(), first_np, features), 1u);
    // What is stored is the letter that matched, not its place in the feature list: pl is absent
    // from "cat sg", so sg is the answer.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(found, 0)), letter("sg"));
    free_dl_tab(found);
    free_dl_tab(positions);
    free_dl_tab(offsets);
}

TEST_F(TreeL44Paths, UnclosedBracketWarnsAndCycleIsRefused)
{
    qv_test::ErrorRecorder errors;
    TreePtr t = build({"(*S (*X a *X) b"});
    EXPECT_TRUE(errors.any_starts_with("Inconsistant automaton"));
    // S is never closed, and even the well-formed X inside it is given up: only the root is left.
    EXPECT_EQ(t->nb_nodes, 1u);
    at_l44 *cycle = paths_automaton(alph, {"(*S a *S)"});
    // The path has states 0 to 3 in a row, so the new transition from 2 back to 1 closes a loop
    // over the letter "a".
    add_tr_at_l44_ordered(cycle, 2, letter("a"), 1);
    const std::vector<uint32_t> pairs = pairs_of(alph, {"*S"});
    TreePtr c(ubuild_tree_l44(nullptr, cycle, pairs.data(), TREE_L44_EVERY_WORD, nullptr));
    EXPECT_TRUE(errors.any_starts_with("The bracketed automaton has a cycle"));
    // A refused automaton still yields a tree that can be read and freed, holding just its root.
    EXPECT_EQ(c->nb_nodes, 1u);
}

TEST_F(TreeL44Paths, EngineReusedAcrossBuilds)
{
    tree_l44_engine *e = init_bld_engine_tree_l44(4);
    // The two arrays go together by index: opens[0] is closed by closes[0].
    const uint32_t opens[] = {letter("(*S"), letter("(*X")}, closes[] = {letter("*S)"), letter("*X)")};
    update_with_par_bld_engine_tree_l44(e, 2, opens, closes);
    // The pairs are null because the engine already holds them; they stay in force for the next
    // build as well.
    tree_l44 *t = ubuild_tree_l44(nullptr, paths_automaton(alph, {"(*S (*X a *X) *S)"}), nullptr, TREE_L44_EVERY_WORD, e);
    EXPECT_EQ(shape(t), "ROOT[0-1](*S[0-1](*X[0-1]))");
    // The old tree is passed in to be filled again. This path is longer than the first and than
    // the size 4 given to the engine, so leftovers or a fixed size would show in the shape.
    t = ubuild_tree_l44(t, paths_automaton(alph, {"(*S a b c d e *S)"}), nullptr, TREE_L44_EVERY_WORD, e);
    EXPECT_EQ(shape(t), "ROOT[0-5](*S[0-5])");
    clear_bld_engine_tree_l44(e);   // no pairs: no bracket is known
    t = ubuild_tree_l44(t, paths_automaton(alph, {"(*S a *S)"}), nullptr, TREE_L44_EVERY_WORD, e);
    // Without pairs the brackets are letters like any other and count as words: "(*S", "a" and
    // "*S)" make three.
    EXPECT_EQ(shape(t), "ROOT[0-3]");
    // One raw pointer is passed through all the builds, so the tree is freed once, here.
    free_tree_l44(t);
    free_bld_engine_tree_l44(e);
}

// ---------------------------------------------------------------- files

std::string bytes_of(const tree_l44 *t)
{
    // A failed write is reported here, so callers may use the bytes without checking again.
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tree_l44(f, t), 1); });
}

std::string displayed(const tree_l44 *t)
{
    return qv_test::bytes_written_by([&](FILE *f) { display_tree_l44(f, t, 0); });
}

TEST_F(TreeL44Paths, FileFormRoundTrips)
{
    TreePtr t = build({"(*S (*X a *X) (*Y c *Y) *S)", "(*S (*X b *X) (*Y c *Y) *S)"});
    // Distinct values other than zero, so that a field left out of the file or swapped with the
    // other would be noticed.
    t->first = 7;
    t->second = 11;
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) { return write_tree_l44(f, t.get()) == 1; });
    // fmemopen takes a pointer to writable memory, hence the cast; mode "r" only reads it. The
    // string must outlive the stream.
    FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "r");
    TreePtr back(read_tree_l44(in));
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->first, 7);
    EXPECT_EQ(back->second, 11);
    EXPECT_EQ(shape(back.get()), shape(t.get()));
    EXPECT_EQ(displayed(back.get()), displayed(t.get()));
    // The shape and the display could both miss a field, so the tree read back must also write the
    // same bytes.
    EXPECT_EQ(bytes_of(back.get()), bytes);
    const uint32_t features[] = {letter("c"), TREE_L44_END};
    dl_tab *found = init_dl_tab(2);
    EXPECT_EQ(has_ufeature(found, back.get(), 2, features), has_ufeature(found, t.get(), 2, features));
    free_dl_tab(found);

    // A cleared tree (no automaton) is stored too.
    TreePtr empty(init_tree_l44(3));
    // The tree was never built, so it has no nodes; it must come back as a tree with none, not as
    // null.
    const std::string none = bytes_of(empty.get());
    in = fmemopen(const_cast<char *>(none.data()), none.size(), "r");
    TreePtr empty_back(read_tree_l44(in));
    p_fclose(in);
    ASSERT_NE(empty_back, nullptr);
    EXPECT_EQ(empty_back->nb_nodes, 0u);
}

TEST_F(TreeL44Paths, ReaderRefusesOtherTypesTruncationAndBadChildren)
{
    TreePtr t = build({"(*S (*X a *X) b *S)"});
    const std::string bytes = bytes_of(t.get());
    qv_test::ErrorRecorder errors;
    // Takes the bytes by value, which gives fmemopen a buffer of its own that lasts until the
    // stream is closed.
    auto read = [](std::string b) {
        FILE *in = fmemopen(b.data(), b.size(), "r");
        tree_l44 *r = read_tree_l44(in);
        p_fclose(in);
        return TreePtr(r);
    };
    std::string other = bytes;
    // Changes one bit of the fifth byte and leaves the length alone, so the refusal can only come
    // from the content.
    other[4] ^= 1;
    EXPECT_EQ(read(other), nullptr);
    EXPECT_EQ(errors.last(), "The file is of incorrect type.");
    // Cuts from 8 bytes on, in steps of 7: a sample and not every length, with the cut printed
    // when one fails.
    for (size_t cut = 8; cut < bytes.size(); cut += 7)
        EXPECT_EQ(read(bytes.substr(0, cut)), nullptr) << cut;
    // Every child number in the stored lists pointed past the nodes.
    const uint32_t nodes = t->nb_nodes;
    std::string bad = bytes;
    // Looks for 1 and 2 as neighbouring 32-bit numbers in the machine's own byte order: S is the
    // child of the root, and X is the child of S.
    const std::string child_list(reinterpret_cast<const char *>(std::vector<int32_t>{1, 2}.data()), 8);
    const size_t at = bad.find(child_list);
    ASSERT_NE(at, std::string::npos);
    const int32_t past = static_cast<int32_t>(nodes + 5);
    // Four bytes further on lies the second number, the 2. The tree has three nodes, so the 8 put
    // in its place points past the last one, and the reader has to check child numbers to notice.
    memcpy(&bad[at + 4], &past, 4);
    EXPECT_EQ(read(bad), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt TREE_L44 body"));
}

}  // namespace tree_l44_test
