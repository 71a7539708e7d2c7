// Sequentialisation checked against a brute-force reading of the source: for every input
// word up to length 5, the result's emitted output followed by each final output of the
// state reached is exactly the source's set of outputs.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_sequ.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/keyed_heaps.h"
#include "zade/l_list.h"

namespace {

constexpr char NO_OUTPUT = '0';   // the byte alphabet's epsilon: a transition without output
constexpr uint32_t DEFAULT_LETTER = '#';

struct Edge {
    uint32_t from;
    char input;
    int output;   // a byte ('0': none), or an integer for integer outputs
    uint32_t to;
};

struct Transducer {
    uint32_t states = 1;
    std::vector<Edge> edges;
    std::set<uint32_t> finals;
    bool integers = false;
    bool with_default = false;   // DEFAULT_LETTER on the input stands for the letters a state lacks
};

// The source as a TR_L143 in an fso.
fso *build(const Transducer &t)
{
    tr_l143 *tr = init_tr_l143(t.states);
    for (uint32_t s = 0; s < t.states; s++)
        add_state_tr_l143(tr);
    if (t.integers)
        tr->output_kind = TR_L143_OUT_INTEGERS;
    for (const Edge &e : t.edges)
        add_tr_trl143_ordered(tr, e.from, static_cast<uint8_t>(e.input), static_cast<uint32_t>(e.output), e.to);
    for (uint32_t s : t.finals)
        set_type_tr_l143(tr, s, TR_L143_TERMINAL);
    if (t.with_default) {
        tr->props->default_band = 0;
        tr->props->defaults[0] = DEFAULT_LETTER;
    }
    return tr_l143_to_fsobject(tr);
}

// Outputs are kept as strings; integer outputs as their decimal sums.
using Outputs = std::set<std::string>;

std::string join(const std::string &done, const Edge &e, bool integers)
{
    if (integers)
        return std::to_string(std::stoll(done.empty() ? "0" : done) + e.output);
    return e.output == NO_OUTPUT ? done : done + static_cast<char>(e.output);
}

// The source read by brute force: every path on word, with default transitions taken
// where a state has no transition on the letter.
Outputs reference(const Transducer &t, const std::string &word)
{
    std::set<std::pair<uint32_t, std::string>> now = {{0, t.integers ? "0" : ""}};
    for (char c : word) {
        std::set<std::pair<uint32_t, std::string>> next;
        for (const auto &[s, done] : now) {
            bool explicit_letter = false;
            for (const Edge &e : t.edges)
                explicit_letter |= e.from == s && e.input == c;
            const char read = explicit_letter || !t.with_default ? c : static_cast<char>(DEFAULT_LETTER);
            for (const Edge &e : t.edges)
                if (e.from == s && e.input == read)
                    next.insert({e.to, join(done, e, t.integers)});
        }
        now.swap(next);
    }
    Outputs out;
    for (const auto &[s, done] : now)
        if (t.finals.count(s))
            out.insert(done);
    return out;
}

std::vector<uint32_t> rho_of(fso *f, uint32_t s, uint32_t b)
{
    const l_list *r = f->type == FSO_MUL_L4 ? rho_mul_l4(static_cast<mul_l4 *>(f->surface), s, b)
                                            : static_cast<tr_l143 *>(f->surface)->rho[b][s];
    std::vector<uint32_t> letters;
    for (; r != nullptr; r = r->next)
        letters.push_back(static_cast<uint32_t>(r->value));
    return letters;
}

std::string text_of(alph_o *a, uint32_t letter)
{
    if (a->type == ALPH_INT)
        return std::to_string(static_cast<int32_t>(letter));
    d_string *ds = init_d_string(16);
    getDString_alph_o(a, ds, letter);
    std::string text(get_buff_d_string(ds), last_c_d_string(ds));
    free_d_string(ds);
    return text;
}

// The result read deterministically: the emitted output, then each final output (none:
// the emitted output alone).
Outputs result_outputs(fso *r, const std::string &word, bool integers, bool with_default)
{
    alph_o *strings = r->slots.getAlph(r, 1);
    fso_trans_iterator t(r);
    uint32_t s = 0;
    long long sum = 0;
    std::string emitted;
    for (char c : word) {
        void *p = r->slots.firstTransLetX(r, t.get(), s, static_cast<uint8_t>(c), 0);
        if (p == nullptr && with_default)
            p = r->slots.firstTransLetX(r, t.get(), s, DEFAULT_LETTER, 0);
        if (p == nullptr)
            return {};
        const uint32_t read = r->slots.labelX(r, t.get(), 0), out = r->slots.labelX(r, t.get(), 1);
        const uint32_t target = r->slots.arrStateX(r, t.get());
        EXPECT_EQ(r->slots.nextTransLetX(r, t.get(), read, 0), nullptr) << "not deterministic";
        if (integers)
            sum += static_cast<int32_t>(out);
        else
            emitted += text_of(strings, out);
        s = target;
    }
    if (r->slots.stateType(r, s) == 0)
        return {};
    Outputs out;
    for (uint32_t rho : rho_of(r, s, 1))
        out.insert(integers ? std::to_string(sum + static_cast<int32_t>(rho)) : emitted + text_of(strings, rho));
    if (out.empty())
        out.insert(integers ? std::to_string(sum) : emitted);
    return out;
}

std::vector<std::string> words_up_to(uint32_t length, const std::string &letters)
{
    std::vector<std::string> words = {""};
    for (size_t from = 0; words.back().size() < length;) {
        const size_t to = words.size();
        for (size_t i = from; i < to; i++)
            for (char c : letters)
                words.push_back(words[i] + c);
        from = to;
    }
    return words;
}

struct FsoHolder {
    fso *f;
    explicit FsoHolder(fso *made) : f(made) {}
    ~FsoHolder() { rm_fsobject(f); }
};

Transducer random_transducer(std::mt19937 &random, bool integers, bool acyclic, bool with_default)
{
    Transducer t;
    t.states = 2 + random() % 4;
    t.integers = integers;
    t.with_default = with_default;
    const std::string inputs = with_default ? "ab#" : "abc";
    const std::vector<int> outputs = integers ? std::vector<int>{0, 1, 2, 5} : std::vector<int>{'x', 'y', NO_OUTPUT};
    const uint32_t edges = t.states + random() % (2 * t.states);
    for (uint32_t i = 0; i < edges; i++) {
        const uint32_t from = random() % t.states;
        if (acyclic && from + 1 == t.states)
            continue;
        const uint32_t to = acyclic ? from + 1 + random() % (t.states - from - 1) : random() % t.states;
        t.edges.push_back({from, inputs[random() % inputs.size()], outputs[random() % outputs.size()], to});
    }
    for (uint32_t s = 0; s < t.states; s++)
        if (random() % 2)
            t.finals.insert(s);
    return t;
}

void expect_same_relation(const Transducer &t, fso *r)
{
    for (const std::string &w : words_up_to(5, "abc")) {
        SCOPED_TRACE("word \"" + w + "\"");
        ASSERT_EQ(result_outputs(r, w, t.integers, t.with_default), reference(t, w));
    }
}

struct RandomCase {
    const char *name;
    bool integers, acyclic, with_default;
};

const RandomCase kRandom[] = {
    {"bytes, acyclic", false, true, false},      {"bytes, cyclic", false, false, false},
    {"integers, acyclic", true, true, false},    {"integers, cyclic", true, false, false},
    {"bytes, default letter", false, false, true}, {"integers, default letter", true, true, true},
};

class SequRandom : public ::testing::TestWithParam<RandomCase> {};

// Cyclic sources that have no sequential form stop at the bound and are set aside; enough
// of the others must remain for the comparison to mean something.
TEST_P(SequRandom, KeepsTheRelationOfSmallRandomTransducers)
{
    const RandomCase &c = GetParam();
    std::mt19937 random(1234);
    int compared = 0, refused = 0;
    for (int sample = 0; sample < 60; sample++) {
        const Transducer t = random_transducer(random, c.integers, c.acyclic, c.with_default);
        FsoHolder source(build(t));
        qv_test::ErrorRecorder errors;
        FsoHolder result(sequ_fso(source.f, 0, 2000));
        if (result.f == nullptr) {
            ASSERT_TRUE(errors.any_starts_with("Sequentialisation on band 0 stopped at ")) << errors.last();
            ASSERT_FALSE(c.acyclic);
            refused++;
            continue;
        }
        ASSERT_EQ(errors.count(), 0u) << errors.last();
        SCOPED_TRACE("sample " + std::to_string(sample));
        EXPECT_EQ(check_sequ_fso(nullptr, result.f, 0), QV_NONE);
        expect_same_relation(t, result.f);
        compared++;
    }
    EXPECT_GE(compared, 30) << refused << " refused";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SequRandom, ::testing::ValuesIn(kRandom),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Two outputs for one input: nothing can go out on a; both wait as final outputs.
TEST(SequFso, DelaysOutputsThatDisagreeToFinalOutputs)
{
    Transducer t;
    t.states = 3;
    t.edges = {{0, 'a', 'x', 1}, {0, 'a', 'y', 2}};
    t.finals = {1, 2};
    FsoHolder source(build(t));
    FsoHolder r(sequ_fso(source.f, 0));
    ASSERT_NE(r.f, nullptr);
    EXPECT_EQ(r.f->nb_states, 2u);
    alph_o *strings = r.f->slots.getAlph(r.f, 1);
    ASSERT_EQ(strings->type, ALPH_DICTIONARY);
    fso_trans_iterator it(r.f);
    ASSERT_NE(it.first(0), nullptr);
    EXPECT_EQ(text_of(strings, r.f->slots.labelX(r.f, it.get(), 1)), "");
    std::set<std::string> finals;
    for (uint32_t rho : rho_of(r.f, 1, 1))
        finals.insert(text_of(strings, rho));
    EXPECT_EQ(finals, (std::set<std::string>{"x", "y"}));
    props *p = r.f->slots.props(r.f);
    EXPECT_EQ(p->p_subsequentiality[1], 2u);
    EXPECT_EQ(p->p_subsequentiality[0], 0u);
    EXPECT_EQ(p->subsequential[0], PROP_YES);
    EXPECT_EQ(p->deterministic, PROP_YES);
    EXPECT_EQ(p->epsilon[1], strings->slots.epsilon(strings));
}

// A final member owing nothing beside one owing x: both outputs stay, the empty one as an
// explicit final output (an empty list would mean the emitted output alone).
TEST(SequFso, KeepsAnEmptyRemainderBesideOthers)
{
    Transducer t;
    t.states = 3;
    t.edges = {{0, 'a', 'x', 1}, {0, 'a', NO_OUTPUT, 2}};
    t.finals = {1, 2};
    FsoHolder source(build(t));
    FsoHolder r(sequ_fso(source.f, 0));
    ASSERT_NE(r.f, nullptr);
    EXPECT_EQ(result_outputs(r.f, "a", false, false), (Outputs{"", "x"}));
    EXPECT_EQ(rho_of(r.f, 1, 1).size(), 2u);
}

// Three bands, as multi-band dictionaries have: a string band and an integer band delayed
// side by side.
TEST(SequFso, DelaysEachOutputBandOfAMultiBandAutomaton)
{
    alph_o *bands[3] = {get_alp_ascii_alph_o(0), get_alp_ascii_alph_o(0), new_alp_int_alph_o(ALP_INT_PLAIN)};
    fso *m = init_fso_from_model(3, bands, 1);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->type, FSO_MUL_L4);
    for (int s = 0; s < 3; s++)
        m->slots.addState(m);
    const uint32_t first[3] = {'a', 'x', 3}, second[3] = {'a', 'y', 5};
    m->slots.addTrans(m, 0, first, 1);
    m->slots.addTrans(m, 0, second, 2);
    m->slots.setStateType(m, 1, 5);
    m->slots.setStateType(m, 2, 5);
    FsoHolder r(sequ_fso(m, 0));
    ASSERT_NE(r.f, nullptr);
    EXPECT_EQ(r.f->type, FSO_MUL_L4);
    alph_o *strings = r.f->slots.getAlph(r.f, 1);
    fso_trans_iterator it(r.f);
    ASSERT_NE(it.first(0), nullptr);
    EXPECT_EQ(text_of(strings, r.f->slots.labelX(r.f, it.get(), 1)), "");
    EXPECT_EQ(r.f->slots.labelX(r.f, it.get(), 2), 3u);
    std::set<std::string> delayed;
    for (uint32_t rho : rho_of(r.f, 1, 1))
        delayed.insert(text_of(strings, rho));
    EXPECT_EQ(delayed, (std::set<std::string>{"x", "y"}));
    std::vector<uint32_t> weights = rho_of(r.f, 1, 2);
    EXPECT_EQ(std::set<uint32_t>(weights.begin(), weights.end()), (std::set<uint32_t>{0, 2}));
    EXPECT_EQ(r.f->slots.props(r.f)->p_subsequentiality[2], 2u);
    rm_fsobject(m);
}

TEST(SequFso, RefusesAnIntegerRemainderEqualToTheSetsEndMark)
{
    Transducer t;
    t.states = 3;
    t.integers = true;
    t.edges = {{0, 'a', 0, 1}, {0, 'a', static_cast<int>(QV_END_OF_LIST), 2}};
    t.finals = {1, 2};
    FsoHolder source(build(t));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(sequ_fso(source.f, 0), nullptr);
    EXPECT_EQ(errors.last(), "A delayed output or state equals 100000001, which ends the sets of sequentialisation\n");
}

// Integers: the minimum goes out, remainders (0 included) wait.
TEST(SequFso, EmitsTheMinimumOfIntegerOutputs)
{
    Transducer t;
    t.states = 3;
    t.integers = true;
    t.edges = {{0, 'a', 3, 1}, {0, 'a', 5, 2}};
    t.finals = {1, 2};
    FsoHolder source(build(t));
    FsoHolder r(sequ_fso(source.f, 0));
    ASSERT_NE(r.f, nullptr);
    fso_trans_iterator it(r.f);
    ASSERT_NE(it.first(0), nullptr);
    EXPECT_EQ(r.f->slots.labelX(r.f, it.get(), 1), 3u);
    std::vector<uint32_t> rho = rho_of(r.f, 1, 1);
    EXPECT_EQ(std::set<uint32_t>(rho.begin(), rho.end()), (std::set<uint32_t>{0, 2}));
}

// A sequential source comes back state for state, in order of discovery from state 0.
TEST(SequFso, KeepsASequentialSourceStateForState)
{
    Transducer t;
    t.states = 4;   // state 3 cannot be reached
    t.edges = {{0, 'b', 'x', 2}, {0, 'a', 'y', 1}, {1, 'a', 'x', 2}, {2, 'c', NO_OUTPUT, 0}, {3, 'a', 'x', 0}};
    t.finals = {2};
    FsoHolder source(build(t));
    FsoHolder r(sequ_fso(source.f, 0));
    ASSERT_NE(r.f, nullptr);
    EXPECT_EQ(r.f->nb_states, 3u);
    EXPECT_EQ(r.f->nb_transitions, 4u);
    alph_o *strings = r.f->slots.getAlph(r.f, 1);
    std::map<char, std::pair<std::string, uint32_t>> from0;
    fso_trans_iterator it(r.f);
    for (void *p = it.first(0); p != nullptr; p = it.next())
        from0[static_cast<char>(r.f->slots.labelX(r.f, p, 0))] = {text_of(strings, r.f->slots.labelX(r.f, p, 1)),
                                                                 r.f->slots.arrStateX(r.f, p)};
    // The source lists a before b: state 1 is a's target.
    EXPECT_EQ(from0['a'], (std::pair<std::string, uint32_t>{"y", 1}));
    EXPECT_EQ(from0['b'], (std::pair<std::string, uint32_t>{"x", 2}));
    EXPECT_TRUE(rho_of(r.f, 2, 1).empty());
    EXPECT_NE(r.f->slots.stateType(r.f, 2), 0);
}

TEST(SequFso, RefusesAHeapOfTheWrongDimension)
{
    Transducer t;
    t.edges = {{0, 'a', 'x', 0}};
    FsoHolder source(build(t));
    FsoHolder r(sequ_fso(source.f, 0));
    ASSERT_NE(r.f, nullptr);
    long_heap *heap = init_long_heap(10, 3);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(sequ_fso_buff(r.f, source.f, 0, nullptr, nullptr, nullptr, heap), 0);
    EXPECT_EQ(errors.last(), "The buffer <lh> should be of dimension 2 (not 3)\n");
    free_long_heap(heap);
}

// x* and y* read on a* cannot be told apart before the end: the delay grows with every
// letter, so there is no sequential form and the construction must stop.
Transducer unbounded_delay(bool integers)
{
    Transducer t;
    t.states = 3;
    t.integers = integers;
    const int x = integers ? 1 : 'x', y = integers ? 2 : 'y';
    t.edges = {{0, 'a', x, 1}, {0, 'a', y, 2}, {1, 'a', x, 1}, {2, 'a', y, 2}};
    t.finals = {1, 2};
    return t;
}

TEST(SequFso, StopsAtTheBoundOnATransducerWithoutSequentialForm)
{
    for (bool integers : {false, true}) {
        SCOPED_TRACE(integers ? "integers" : "bytes");
        FsoHolder source(build(unbounded_delay(integers)));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(sequ_fso(source.f, 0, 1000, 1000000), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        // Each state after the first holds the two branches with their growing delays.
        EXPECT_EQ(errors.last(), "Sequentialisation on band 0 stopped at 500 states holding 999 pairs of a state "
                                 "and its delayed outputs: the transducer's outputs cannot be delayed by a bounded "
                                 "amount (not sequentialisable), or the bound is too small\n");
        if (integers)
            continue;
        // The default bound on delayed letters, 64 per pair, binds first: state k delays two
        // strings of k letters, and states 1 to 252 hold 63756 of the 64000.
        EXPECT_EQ(sequ_fso(source.f, 0, 1000), nullptr);
        EXPECT_EQ(errors.last(), "Sequentialisation on band 0 stopped at 253 states whose delayed outputs hold 63756 "
                                 "letters: the transducer's outputs cannot be delayed by a bounded amount (not "
                                 "sequentialisable), or the bound is too small\n");
    }
}

TEST(SequFso, ReportsTheFirstStateReadingOneLetterTwice)
{
    Transducer t;
    t.states = 3;
    t.edges = {{0, 'b', 'x', 1}, {1, 'a', 'x', 2}, {1, 'a', 'y', 1}};
    FsoHolder source(build(t));
    const std::string report = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(check_sequ_fso(f, source.f, 0), 1u); });
    EXPECT_EQ(report, "Transducer is NOT sequential on band 0;\nstate 1 has two transitions with \"a\" as input.\n");
    FsoHolder r(sequ_fso(source.f, 0));
    const std::string fine = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(check_sequ_fso(f, r.f, 0), QV_NONE); });
    EXPECT_EQ(fine, "Transducer is sequential on band 0.\n");
}

// A member with only a default transition joins the target of a letter another member
// spells out.
TEST(SequFsoDefault, JoinsDefaultTransitionsOfMembersWithoutTheLetter)
{
    Transducer t;
    t.states = 5;
    t.with_default = true;
    t.edges = {{0, 'a', NO_OUTPUT, 1}, {0, 'a', NO_OUTPUT, 2}, {1, '#', 'x', 3}, {2, 'b', 'y', 4}};
    t.finals = {3, 4};
    FsoHolder source(build(t));
    FsoHolder r(sequ_fso(source.f, 0));
    ASSERT_NE(r.f, nullptr);
    EXPECT_EQ(result_outputs(r.f, "ab", false, true), (Outputs{"x", "y"}));
    EXPECT_EQ(result_outputs(r.f, "ac", false, true), (Outputs{"x"}));
    EXPECT_EQ(r.f->slots.props(r.f)->deterministic, PROP_NO);
}

// The dictionary alphabet's string algebra, which byte outputs travel in.
TEST(AlpDicD143, NumbersStringsAndComputesPrefixesAndRests)
{
    alph_o *a = new_alp_dic_d143_alph_o(10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(nbStrings_alph_o(a), 1u);
    EXPECT_EQ(inAddString_alph_o(a, "a"), 1u);
    EXPECT_EQ(inAddString_alph_o(a, "ab"), 2u);
    EXPECT_EQ(inAddString_alph_o(a, "a"), 1u);
    EXPECT_EQ(inAddString_alph_o(a, ""), 0u);
    const uint32_t abc = a->slots.concatStrLet(a, 2, 'c');
    EXPECT_EQ(text_of(a, abc), "abc");
    EXPECT_EQ(a->slots.concatStrLet(a, 2, '0'), 2u);
    const uint32_t abd = inAddString_alph_o(a, "abd");
    EXPECT_EQ(a->slots.lcpO(a, abc, abd), 2u);
    EXPECT_EQ(a->slots.lcpO(a, 2, abc), 2u);
    EXPECT_EQ(text_of(a, a->slots.invAB(a, 2, abc)), "c");
    EXPECT_EQ(a->slots.invAB(a, abc, abc), 0u);
    EXPECT_EQ(a->slots.invAB(a, inAddString_alph_o(a, "x"), abc), QV_NONE);
    char buffer[3];
    EXPECT_EQ(a->slots.getString(a, buffer, sizeof buffer, inAddString_alph_o(a, "abcd")), 0);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(a->slots.getStar(a), nullptr);   // not made as strings over bytes
    a->slots.lockO(a);
    qv_test::ErrorRecorder errors;
    inAddString_alph_o(a, "new");
    EXPECT_EQ(errors.last(), "Alphabet is locked, modification not authorized\n");
    rm_alph_o(a, 0);
}

}  // namespace
