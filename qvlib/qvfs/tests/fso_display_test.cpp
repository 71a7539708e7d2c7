// Tests of fso_display: listings by mode, state names, dot output, lazy automata.
#include <gtest/gtest.h>

#include <string>

#include "qvfs/core/fso_display.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using fso_toy::make_toy;

// Two bands: band 0 has an alphabet (letter 1 is a quote and a newline), band 1 none; its
// letter 0 is band 1's epsilon. State 3 is not reachable from state 0.
fso *sample()
{
    // Each row gives source, letter on band 0, letter on band 1, target, so {0, 0, 5, 1} is listed
    // as "a,(5) -> 1". State 3 is final and has a transition of its own, which makes it count in
    // the totals though no walk from state 0 meets it.
    fso *f = make_toy({0, 7, 0, 2}, {{0, 0, 5, 1}, {0, 1, 0, 2}, {2, 0, 5, 0}, {3, 0, 0, 1}}, 2);
    alph_o *a = fso_toy::word_alphabet({"a", "\"\n"});
    set_alph_fsobject(f, 0, a);
    fso_toy::surface_of(f)->p->epsilon[1] = 0;
    return f;
}

// Collects what display_fso writes for one mode as a single string, so that the tests can compare
// exact text, line ends included.
std::string shown(fso *f, int mode)
{
    return qv_test::bytes_written_by([f, mode](FILE *file) {
        display_fso(file, f, mode);
        return true;
    });
}

const char kHead[] = "FSOBJECT of dimension: 2\n";
// The totals cover the whole automaton: state 3 and its transition are in both fours, although the
// listings below leave them out.
const char kCounts[] = "\nNUMBER OF STATES  : 4.\nNUMBER OF TRANSITIONS : 4.\n";

TEST(FsoDisplay, ModesChooseTheParts)
{
    fso *f = sample();
    // Mode 2 stops after the counts; the exact comparison would fail on a single listed state.
    EXPECT_EQ(shown(f, 2), std::string(kHead) + kCounts);
    const std::string states = "DYNAMIC OBJECT: The object is created while being displayed.\n"
                               "[0,0]:- a,(5) -> 1,- \\\"\\n,(0) -> 2,\n"
                               "[1,7]:\n"
                               "[2,0]:- a,(5) -> 0,\n";
    EXPECT_EQ(shown(f, 1), std::string(kHead) + kCounts + states);
    const std::string all = shown(f, 0);
    // rfind with position 0 can match only at the start, so this checks a prefix. The rest of the
    // properties block is left open, and the next check looks for the counts and states after it.
    EXPECT_EQ(all.rfind(std::string(kHead) + "Unknown underlying object type: 7700001\n--- PROPERTIES-----------.\n"
                                             "PROP_DIM:2\n",
                        0),
              0u);
    EXPECT_NE(all.find(std::string(kCounts) + states), std::string::npos);
    EXPECT_EQ(shown(f, 3).find("NUMBER OF STATES"), std::string::npos);

    d_string *ds = init_d_string(10);
    // The old text must be gone afterwards: sprint_fso replaces the contents of the string and
    // does not append to them.
    strcpy_d_string(ds, "old text");
    sprint_fso(ds, f);
    // Here letter 1 comes out raw, a real quote and a real line break, while display_fso above
    // wrote it as \" and \n.
    EXPECT_EQ(std::string(get_buff_d_string(ds)),
              std::string(kHead) + kCounts +
                  "DYNAMIC OBJECT: The object is created while being displayed.\n"
                  "[0,0]:- a,(5) -> 1,- \"\n,(0) -> 2,\n[1,7]:\n[2,0]:- a,(5) -> 0,\n");
    free_d_string(ds);
    rm_fsobject(f);
}

TEST(FsoDisplay, NamingModesUseStateLabels)
{
    fso *f = make_toy({0, 5}, {{0, 0, 0, 1}});
    // Without stateLabel the naming mode prints plain states.
    EXPECT_NE(shown(f, 11).find("[0,0]:- (0) -> 1,\n[1,5]:\n"), std::string::npos);
    // The slot is set on a finished automaton, so the same object is shown without and then with
    // names.
    f->slots.stateLabel = [](fso *, d_string *ds, uint32_t s) { append_sprintf_d_string(ds, "{q%u}", s); };
    EXPECT_NE(shown(f, 11).find("[0,0]{q0}:- (0) -> 1,\n[1,5]{q1}:\n"), std::string::npos);
    // A stateLabel alone is not enough: mode 1 still prints plain states.
    EXPECT_NE(shown(f, 1).find("[0,0]:-"), std::string::npos);
    rm_fsobject(f);
}

TEST(FsoDisplay, DotOutputListsTheReachablePart)
{
    fso *f = sample();
    const std::string dot = qv_test::bytes_written_by([f](FILE *file) {
        graphviz_fso(file, f);
        return true;
    });
    // The graph's name holds the address of f, which differs from run to run, so this line of the
    // expected text is made here.
    char digraph[64];
    snprintf(digraph, sizeof digraph, "digraph fsobject0x%lx {\n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(f)));
    // The heading counts all 4 states and transitions, but the body has neither state 3 nor its
    // transition. The quote and newline are escaped twice, once as a letter and once for dot's
    // quoted label, and band 1's letter 0 appears as (e) because it is that band's epsilon.
    const std::string want =
        std::string("// FSOBJECT representation for Graphviz\n"
                    "// Process with dot(1) to obtain a graphical representation\n"
                    "//\n"
                    "// Inner object type: (unknown)\n"
                    "// 2 dimension(s), 4 state(s), 4 transition(s)\n"
                    "//\n") +
        digraph +
        "\tcenter=1;\n\trankdir=LR;\n\tsize=\"7.5,10\";  // fit letter-size paper\n\tnode [shape=circle];\n"
        "\n\t// Non-terminal states\n\t//\n"
        "\tstate0 [label=\"0\"];\n\tstate2 [label=\"2\"];\n"
        "\n\t// Terminal states\n\t//\n\tnode [peripheries=2];\n"
        "\tstate1 [label=\"1\"];\n"
        "\n\t// Transitions\n\t//\n"
        "\tstate0 -> state1 [label=\"\\\"a\\\"/5\"];\n"
        "\tstate0 -> state2 [label=\"\\\"\\\\\\\"\\\\n\\\"/(e)\"];\n"
        "\tstate2 -> state0 [label=\"\\\"a\\\"/5\"];\n"
        "\n\t// Terminal state type annotations\n\t//\n"
        "\tnode [fontsize=8, fontcolor=blue, shape=plaintext, peripheries=0];\n"
        "\tstate1_type [label=\"7\"];\n"
        "\tedge [dir=none, color=blue];\n"
        "\tstate1 -> state1_type;\n"
        "}\n";
    EXPECT_EQ(dot, want);

    qv_test::ScratchDir dir;
    EXPECT_EQ(save_graphviz(dir.at("f.dot").c_str(), f), 0);
    // Comparing sizes is enough to show the file was written in full, since the text itself was
    // compared above.
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("f.dot")).size(), want.size());
    EXPECT_EQ(save_graphviz("/nonexistent-dir/f.dot", f), -1);
    rm_fsobject(f);
}

TEST(FsoDisplay, LazyAutomataShowOnlyWhatIsReached)
{
    // State 0 only loops on itself, so state 2, final and with a transition, must stay out of the
    // listing.
    fso *f = make_toy({0, 0, 3}, {{0, 0, 0, 0}, {2, 0, 0, 1}}, 1, fso_toy::TOY_TAG, true);
    const std::string text = shown(f, 1);
    EXPECT_NE(text.find("[0,0]:- (0) -> 0,\n"), std::string::npos);
    EXPECT_EQ(text.find("[2,"), std::string::npos);
    rm_fsobject(f);
}

}  // namespace
