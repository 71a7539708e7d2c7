// The pushdown transducer: ordered cells, the product's stack and default cells, the fixed
// point and its bound, the line and automaton drivers, files with shared alphabets and the
// writer on a failing stream.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/pdt_l44.h"
#include "qvltk/pdt_l44_apply.h"
#include "qvltk/pdt_l44_fso.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace pdt_l44_test {

class Kinds : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
    }
};
::testing::Environment *const kinds = ::testing::AddGlobalTestEnvironment(new Kinds);

// A transducer whose input and output bands share one dictionary alphabet of words and whose
// stack bands share another; the epsilon and default letters named "<E>" and "<D>", the stack
// bottom "<B>".
struct Machine {
    pdt_l44 *t = init_pdt_l44(0);
    alph_o *words = new_alp_dic_d143_alph_o(16);
    alph_o *stack = new_alp_dic_d143_alph_o(16);
    uint32_t eps, dflt, es, bottom;

    Machine()
    {
        add_count_alph_o(words);   // the test's own use, given back at the end
        add_count_alph_o(stack);
        for (uint32_t b : {0u, 1u})
            set_alph_pdt_l44(t, b, words);
        for (uint32_t b : {2u, 3u})
            set_alph_pdt_l44(t, b, stack);
        eps = w("<E>");
        dflt = w("<D>");
        es = s("<E>");
        bottom = s("<B>");
        t->props->epsilon[0] = eps;
        t->props->defaults[0] = dflt;
        t->props->defaults[1] = dflt;
        t->props->epsilon[2] = es;
        t->props->epsilon[3] = es;
        t->stack_bottom = bottom;
    }
    ~Machine()
    {
        free_pdt_l44(t);
        rm_alph_o(words, 0);
        rm_alph_o(stack, 0);
    }
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    uint32_t w(const char *text) { return inAddString_alph_o(words, text); }
    uint32_t s(const char *text) { return inAddString_alph_o(stack, text); }
    void states(uint32_t n, std::initializer_list<uint32_t> finals)
    {
        for (uint32_t i = 0; i < n; i++)
            add_state_pdt_l44(t);
        for (uint32_t f : finals)
            t->states[f]->type = PDT_L44_FINAL;
    }
    void cell(uint32_t from, uint32_t in, uint32_t out, uint32_t pop, uint32_t push, uint32_t to)
    {
        ASSERT_NE(add_tr_pdt_l44_ordered(t, from, in, out, pop, push, to), nullptr);
    }
    // The linear automaton of the words of text, over the input alphabet.
    at_l44 *line(const char *text)
    {
        at_l44 *a = init_at_l44(8);
        set_alph_o_at_l44(a, words);
        string_to_at_l44(a, text, ' ', words);
        if (text[0] == '\0') {   // the empty word: one final state
            clear_at_l44(a);
            add_state_at_l44(a);
            a->states[0]->type = AT_L44_TERMINAL;
        }
        return a;
    }
    // Every accepted word of a (acyclic), as its letters' texts (in a's alphabet) joined by spaces.
    std::set<std::string> accepted(const at_l44 *a)
    {
        std::set<std::string> out;
        d_string *text = init_d_string(16);
        std::function<void(uint32_t, std::string)> walk = [&](uint32_t s, std::string so_far) {
            if (a->states[s]->type != 0)
                out.insert(so_far);
            for (const at_l44_trans *x = a->states[s]->trans; x != nullptr; x = x->next) {
                clear_d_string(text);
                getDString_alph_o(a->alph != nullptr ? a->alph : words, text, x->label);
                walk(x->target, so_far.empty() ? get_buff_d_string(text) : so_far + " " + get_buff_d_string(text));
            }
        };
        if (a->nb_states > 0)
            walk(0, "");
        free_d_string(text);
        return out;
    }
    std::set<std::string> apply(const char *text)
    {
        at_l44 *a = line(text);
        at_l44 *r = inter_pdt_l44_at_l44(t, a);
        EXPECT_NE(r, nullptr);
        std::set<std::string> got = r != nullptr ? accepted(r) : std::set<std::string>{};
        free_at_l44(r);
        free_at_l44(a);
        return got;
    }
};

TEST(PdtL44Record, CellsStayOrderedAndAnIdenticalCellIsNotAddedTwice)
{
    Machine m;
    m.states(2, {1});
    m.cell(0, 7, 1, 0, 0, 1);
    m.cell(0, 3, 9, 0, 0, 1);
    m.cell(0, 7, 0, 5, 0, 1);
    m.cell(0, 7, 1, 0, 0, 1);   // identical: answered, not counted
    m.cell(0, 7, 1, 0, 0, 0);   // same letters, another target: a second cell, after the first
    EXPECT_EQ(m.t->nb_trans, 4u);
    std::vector<std::vector<uint32_t>> seen;
    for (const pdt_l44_cell *c = m.t->states[0]->cells; c != nullptr; c = c->next)
        seen.push_back({c->input, c->output, c->pop, c->push, c->target});
    const std::vector<std::vector<uint32_t>> want = {{3, 9, 0, 0, 1}, {7, 0, 5, 0, 1}, {7, 1, 0, 0, 1}, {7, 1, 0, 0, 0}};
    EXPECT_EQ(seen, want);
    // Growth keeps the states: past the first table of 10.
    for (int i = 0; i < 30; i++)
        add_state_pdt_l44(m.t);
    EXPECT_EQ(m.t->nb_states, 32u);
    EXPECT_EQ(m.t->states[1]->type, PDT_L44_FINAL);
    EXPECT_EQ(m.t->states[0]->cells->input, 3u);
}

TEST(PdtL44Product, EmptyWordWithAFinalStartStateGivesOneFinalState)
{
    Machine m;
    m.states(1, {0});
    at_l44 *a = m.line("");
    at_l44 *r = inter_pdt_l44_at_l44(m.t, a);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nb_states, 1u);
    EXPECT_EQ(r->states[0]->type, PDT_L44_FINAL);
    EXPECT_EQ(r->alph, a->alph);
    free_at_l44(r);
    free_at_l44(a);
}

TEST(PdtL44Product, DefaultCellsServeOnlyLettersWithoutAnExplicitCell)
{
    Machine m;
    m.states(1, {0});
    const uint32_t x = m.s("X");
    // "a" has an explicit cell that pops X, which is never on the stack: it blocks "a";
    // any other letter is copied by the default cell; "b" is written as "B" by another.
    m.cell(0, m.w("a"), m.w("A"), x, m.es, 0);
    m.cell(0, m.dflt, m.dflt, m.es, m.es, 0);
    m.cell(0, m.w("c"), m.w("C"), m.es, m.es, 0);
    EXPECT_EQ(m.apply("b d"), (std::set<std::string>{"b d"}));
    EXPECT_EQ(m.apply("c b"), (std::set<std::string>{"C b"}));
    EXPECT_EQ(m.apply("b a"), (std::set<std::string>{}));
    // A default cell with another output writes that output unchanged.
    Machine n;
    n.states(1, {0});
    n.cell(0, n.dflt, n.w("Z"), n.es, n.es, 0);
    EXPECT_EQ(n.apply("p q"), (std::set<std::string>{"Z Z"}));
}

TEST(PdtL44Product, PoppingTheBottomLeavesAnEmptyStackThatIsNeverFinal)
{
    Machine m;
    m.states(1, {0});
    m.cell(0, m.w("a"), m.w("a"), m.bottom, m.es, 0);   // pops the bottom
    at_l44 *a = m.line("a");
    at_l44 *r = inter_pdt_l44_at_l44(m.t, a);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nb_states, 2u);
    EXPECT_EQ(r->states[0]->type, 0u);   // automaton state 0 is not final
    EXPECT_EQ(r->states[1]->type, 0u);   // final in both, but the stack is empty
    EXPECT_EQ(m.accepted(r), (std::set<std::string>{}));
    free_at_l44(r);
    free_at_l44(a);
}

// a^n b^n: push X per a, pop it per b, accept with only the bottom left. Against a direct
// count over every word of up to 7 letters.
TEST(PdtL44Product, TheStackCountsBalancedWordsAsABruteForceCountDoes)
{
    Machine m;
    m.states(2, {0, 1});
    const uint32_t a = m.w("a"), b = m.w("b"), x = m.s("X");
    m.cell(0, a, a, m.es, x, 0);
    m.cell(0, b, b, x, m.es, 1);
    m.cell(1, b, b, x, m.es, 1);
    for (uint32_t length = 0; length <= 7; length++)
        for (uint32_t bits = 0; bits < (1u << length); bits++) {
            std::string word;
            uint32_t as = 0, bs = 0;
            bool shape = true;   // a* b*
            for (uint32_t i = 0; i < length; i++) {
                const bool is_b = ((bits >> i) & 1u) != 0;
                if (!is_b && bs > 0)
                    shape = false;
                (is_b ? bs : as)++;
                word += std::string(word.empty() ? "" : " ") + (is_b ? "b" : "a");
            }
            const bool want = shape && as == bs;
            SCOPED_TRACE(word);
            EXPECT_EQ(m.apply(word.c_str()), want ? std::set<std::string>{word} : std::set<std::string>{});
        }
}

TEST(PdtL44FixedPoint, ATransducerThatStaysInStateZeroSettlesAfterOnePass)
{
    Machine m;
    m.states(1, {0});
    m.cell(0, m.w("a"), m.w("b"), m.es, m.es, 0);
    m.cell(0, m.dflt, m.dflt, m.es, m.es, 0);
    at_l44 *input = m.line("a c a");
    at_l44 *product = inter_pdt_l44_at_l44(m.t, input);
    at_l44 *result = init_at_l44(8);
    at_l44 *answer = fp_pdt_l44_at_l44_buff(result, m.t, input, nullptr, nullptr);
    ASSERT_EQ(answer, result);
    EXPECT_EQ(m.accepted(answer), m.accepted(product));
    EXPECT_EQ(m.accepted(answer), (std::set<std::string>{"b c b"}));
    free_at_l44(product);
    free_at_l44(result);
    free_at_l44(input);
}

// "a b" becomes "c" through a state of its own, so the first pass leaves state 0 and a
// second one, which finds nothing to rewrite, settles; the answer is then in the automaton
// that was the input.
TEST(PdtL44FixedPoint, APassThatLeavesStateZeroIsFollowedByAnother)
{
    Machine m;
    m.states(3, {2});
    m.cell(0, m.w("a"), m.eps, m.es, m.es, 1);
    m.cell(1, m.w("b"), m.w("c"), m.es, m.es, 2);
    ASSERT_EQ(ext_Astar_L_Astar_pdt_l44(m.t), 1);
    at_l44 *input = m.line("d a b d");
    at_l44 *result = init_at_l44(8);
    at_l44 *answer = fp_pdt_l44_at_l44_buff(result, m.t, input, nullptr, nullptr);
    EXPECT_EQ(answer, input);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(m.accepted(answer), (std::set<std::string>{"d <E> c d"}));
    free_at_l44(result);
    free_at_l44(input);
}

TEST(PdtL44Bounds, EndlessPushesAndUnsettledPassesStopWithAnError)
{
    Machine m;
    m.states(1, {0});
    const uint32_t x = m.s("X");
    m.cell(0, m.eps, m.eps, m.es, x, 0);   // pushes without consuming, forever
    at_l44 *a = m.line("a");
    {
        qv_test::ErrorRecorder errors;
        const pdt_l44_bounds small{.max_configurations = 1000000, .max_stack_depth = 50, .max_passes = 10};
        EXPECT_EQ(inter_pdt_l44_at_l44(m.t, a, &small), nullptr);
        EXPECT_TRUE(errors.any_contains("stack passed 50 letters"));
        const pdt_l44_bounds few{.max_configurations = 20, .max_stack_depth = 10000, .max_passes = 10};
        EXPECT_EQ(inter_pdt_l44_at_l44(m.t, a, &few), nullptr);
        EXPECT_TRUE(errors.any_contains("passed 20 configurations"));
    }
    // A pass that always leaves state 0 never settles: a -> a through state 1.
    Machine n;
    n.states(2, {0, 1});
    n.cell(0, n.w("a"), n.w("a"), n.es, n.es, 1);
    at_l44 *input = n.line("a");
    at_l44 *result = init_at_l44(8);
    {
        qv_test::ErrorRecorder errors;
        const pdt_l44_bounds passes{.max_configurations = 1000, .max_stack_depth = 100, .max_passes = 7};
        EXPECT_EQ(fp_pdt_l44_at_l44_buff(result, n.t, input, nullptr, nullptr, &passes), nullptr);
        EXPECT_TRUE(errors.any_contains("did not settle within 7 passes"));
    }
    free_at_l44(result);
    free_at_l44(input);
    free_at_l44(a);
}

std::string run_lines(pdt_l44 *t, const std::string &text, int echo, bool fixed, int *ok,
                      const pdt_l44_bounds *bounds = nullptr)
{
    FILE *in = qv_test::stream_of(text);
    FILE *out = tmpfile();
    *ok = fixed ? fp_file_pdt_l44(out, in, t, ' ', echo, bounds) : apply_trans_file_pdt_l44(out, in, t, ' ', echo, bounds);
    std::string got = qv_test::bytes_of_stream(out);
    p_fclose(in);
    p_fclose(out);
    return got;
}

TEST(PdtL44Drivers, LinesWithAndWithoutEchoAndLinesWithoutOutput)
{
    Machine m;
    m.states(1, {0});
    m.cell(0, m.w("a"), m.w("b"), m.es, m.es, 0);
    m.cell(0, m.w("c"), m.w("c"), m.es, m.es, 0);
    int ok = 0;
    EXPECT_EQ(run_lines(m.t, "a c\nd\n", 0, false, &ok), "b/c/\nOUT\n");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(run_lines(m.t, "a c\nd\n", 1, false, &ok), "a c,b/c/\nd,OUT\n");
    EXPECT_EQ(run_lines(m.t, "a c\nd\n", 1, true, &ok), "a c,b/c/\nd,OUT\n");
    // Two outputs for one input: both paths, each after the echoed line.
    m.cell(0, m.w("a"), m.w("z"), m.es, m.es, 0);
    EXPECT_EQ(run_lines(m.t, "a\n", 1, false, &ok), "a,b/\na,z/\n");
    // A line that meets a bound says so; the next line goes on.
    Machine n;
    n.states(1, {0});
    const uint32_t x = n.s("X");
    n.cell(0, n.w("a"), n.w("a"), n.es, x, 0);
    n.cell(0, n.w("b"), n.w("b"), x, n.es, 0);
    qv_test::ErrorRecorder errors;
    const pdt_l44_bounds shallow{.max_configurations = 1000, .max_stack_depth = 2, .max_passes = 10};
    EXPECT_EQ(run_lines(n.t, "a a b b\na b\n", 1, false, &ok, &shallow), "a a b b,ERROR\na b,a/b/\n");
    EXPECT_EQ(ok, 0);
    EXPECT_TRUE(errors.any_contains("stack passed 2 letters"));
}

TEST(PdtL44Drivers, AStreamOfAutomataGetsTheirProducts)
{
    Machine m;
    m.states(1, {0});
    m.cell(0, m.dflt, m.w("x"), m.es, m.es, 0);
    std::string stream;
    for (const char *text : {"p q", "r"}) {
        at_l44 *a = m.line(text);
        stream += qv_test::bytes_written_by([&](FILE *f) {
            return write_file_type(f, AT_L44_OBJECT_HEADER, AT_L44_TYPE) == 1 && write_at_l44(f, a) == 1;
        });
        free_at_l44(a);
    }
    stream += std::string("\x6a\0\0\0\x01\0\0\0", 8);   // another type: the end
    FILE *in = qv_test::stream_of(stream);
    FILE *out = tmpfile();
    EXPECT_EQ(apply_trans_to_aut_file_pdt_l44(out, in, m.t), 1);
    rewind(out);
    std::vector<std::set<std::string>> got;
    std::vector<at_l44 *> read_back;   // held to the end: they share the stream's alphabet
    while (true) {
        int32_t header = 0, type = 0;
        if (!qv_try_read_int32_t(out, &header) || !qv_try_read_int32_t(out, &type))
            break;
        EXPECT_EQ(type, AT_L44_TYPE);
        at_l44 *r = read_at_l44(out);
        ASSERT_NE(r, nullptr);
        got.push_back(m.accepted(r));
        read_back.push_back(r);
    }
    for (at_l44 *r : read_back)
        free_at_l44(r);
    EXPECT_EQ(got, (std::vector<std::set<std::string>>{{"x x"}, {"x"}}));
    p_fclose(in);
    p_fclose(out);
}

TEST(PdtL44File, RoundTripStoresASharedAlphabetOnceAndRestoresTheSharing)
{
    Machine m;
    m.states(3, {2});
    m.cell(0, m.w("a"), m.w("b"), m.es, m.s("X"), 1);
    m.cell(1, m.w("c"), m.dflt, m.s("X"), m.es, 2);
    m.cell(1, m.eps, m.w("d"), m.es, m.es, 1);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_pdt_l44(f, m.t) == 1; });
    // Band 1 names band 0, band 3 names band 2: two alphabet records in the file.
    size_t records = 0;
    for (size_t at = 0; at + 8 <= bytes.size(); at++)
        if (read_int32_t_from_buffer(bytes.data() + at) == ALPH_O_MARKER &&
            read_int32_t_from_buffer(bytes.data() + at + 4) == ALPH_O_VERSION)
            records++;
    EXPECT_EQ(records, 2u);
    FILE *in = qv_test::stream_of(bytes);
    pdt_l44 *back = read_pdt_l44(in);
    p_fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->alph[0], back->alph[1]);
    EXPECT_EQ(back->alph[2], back->alph[3]);
    EXPECT_NE(back->alph[0], back->alph[2]);
    EXPECT_EQ(back->stack_bottom, m.bottom);
    EXPECT_EQ(back->nb_states, 3u);
    EXPECT_EQ(back->nb_trans, 3u);
    EXPECT_EQ(back->props->defaults[0], m.dflt);
    // Written again, the same bytes.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return write_pdt_l44(f, back) == 1; }), bytes);
    free_pdt_l44(back);

    // Through the fso record: the tag, then the body, read back by the registered kind.
    fso *f = pdt_l44_to_fsobject(m.t);
    const std::string tagged = qv_test::bytes_written_by([&](FILE *file) { return write_fso_stream(file, f) == 1; });
    FILE *tin = qv_test::stream_of(tagged);
    fso *read = read_fsobject(tin);
    p_fclose(tin);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->type, FSO_PDT_L44);
    EXPECT_EQ(read->slots.spaceDim(read), 4u);
    EXPECT_EQ(read->nb_transitions, 3u);
    uint32_t L[4] = {};
    const uint32_t h = read->slots.firstTrans(read, 1);
    read->slots.labels(read, L, h);
    EXPECT_EQ(L[0], m.eps);   // ordered: the epsilon letter was added before "c"
    EXPECT_EQ(read->slots.arrState(read, h), 1u);
    rm_fsobject(read);
    free_fso_surface(&f);
}

TEST(PdtL44File, DamagedFilesAreRefused)
{
    Machine m;
    m.states(2, {1});
    m.cell(0, m.w("a"), m.w("a"), m.es, m.es, 1);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_pdt_l44(f, m.t) == 1; });
    qv_test::ErrorRecorder errors;
    std::string wrong = bytes;
    wrong[4] = 1;   // another type
    FILE *in = qv_test::stream_of(wrong);
    EXPECT_EQ(read_pdt_l44(in), nullptr);
    p_fclose(in);
    EXPECT_TRUE(errors.any_contains("The file is of incorrect type."));
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        FILE *part = qv_test::stream_of(bytes.substr(0, cut));
        pdt_l44 *t = read_pdt_l44(part);
        p_fclose(part);
        EXPECT_EQ(t, nullptr) << "cut at " << cut;
        free_pdt_l44(t);
    }
}

TEST(PdtL44File, TheWriterReportsEveryFailureOfTheStream)
{
    Machine m;
    m.states(2, {1});
    m.cell(0, m.w("a"), m.w("b"), m.es, m.s("X"), 1);
    m.cell(1, m.dflt, m.dflt, m.s("X"), m.es, 1);
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_pdt_l44(f, m.t) == 1; });
    EXPECT_FALSE(whole.empty());
}

TEST(PdtL44Conversions, FourBandObjectsOnlyAndTheStarOfARuleNeedsDefaults)
{
    Machine m;
    m.states(2, {1});
    m.cell(0, m.w("a"), m.w("b"), m.es, m.es, 1);
    fso *f = pdt_l44_to_fsobject(m.t);
    pdt_l44 *copy = fso_to_pdt_l44(f, "<B>");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->stack_bottom, m.bottom);
    EXPECT_EQ(copy->nb_trans, 1u);
    EXPECT_EQ(copy->alph[1], m.words);
    free_pdt_l44(copy);
    free_fso_surface(&f);
    {
        qv_test::ErrorRecorder errors;
        at_l44 *a = m.line("a");
        fso *one = at_l44_to_fsobject(a);
        EXPECT_EQ(fso_to_pdt_l44(one, "<B>"), nullptr);
        EXPECT_TRUE(errors.any_contains("The input object should be of dimension 4"));
        free_fso_surface(&one);
        free_at_l44(a);
    }
    // A* L A*: "a" becomes "b" anywhere, everything else is copied; a rule of one step from
    // state 0 applies again after its first application.
    ASSERT_EQ(ext_Astar_L_Astar_pdt_l44(m.t), 1);
    EXPECT_EQ(m.apply("c a a c"), (std::set<std::string>{"c b b c"}));
    m.t->props->defaults[1] = QV_NONE;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(ext_Astar_L_Astar_pdt_l44(m.t), 0);
    EXPECT_TRUE(errors.any_contains("The object doesnt have a default symbol in all dimensions"));
}

}   // namespace pdt_l44_test
