// Operator iterators over word children: every operator against the brute-force evaluator
// on generated indexes in both directions, documents and reported positions (terms of 99,
// 100 and 101 postings straddle the skip pairs), operators nested in each other, then the
// operators' limits and particular answers on small hand-made indexes.
#include "qvix/query/vterm_bool.h"
#include "qvix/serve/rux_engine_make.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_engine.h"
#include "qvix/tests/vterm_brute_force.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_phrase.h"
#include "qvix/query/vterm_word.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using vterm_bf::BruteForce;
using vterm_bf::Corpus;
using vterm_bf::GenIndex;
using vterm_bf::Term;

// A tree of iterators for a term, from one pool.
class Tree {
  public:
    Tree(const Term &term, rux *index) : index_(index)
    {
        pool_ = init_vterm_set();
        engine_ = init_rux_engine();
        root_ = build(term);
    }
    ~Tree()
    {
        rm_vterm_set(pool_, 0);
        rm_rux_engine(engine_, 0);
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    vterm *root() const { return root_; }
    rux_engine *engine() const { return engine_; }

    // The first (last) match not before (after) doc s, asked at document level.
    uint32_t next(uint32_t s, match_pos *m = nullptr)
    {
        match_pos out{};
        const match_pos start{vdoc_of(s), s, 0, 0, 0};
        const match_flags flags{1, 1, 0, 0, 0};
        const uint32_t got = next_min_match_vterm(&out, root_, index_, &start, &flags, 0, engine_);
        if (m != nullptr)
            *m = out;
        return got;
    }
    uint32_t prev(uint32_t s, match_pos *m = nullptr)
    {
        match_pos out{};
        const match_pos start{vdoc_of(s), s, 0, 0, 0};
        const match_flags flags{1, 1, 0, 0, 0};
        const uint32_t got = next_max_match_vterm(&out, root_, index_, &start, &flags, 0, engine_);
        if (m != nullptr)
            *m = out;
        return got;
    }
    // Positional questions.
    uint32_t next_at(const match_pos &start, const match_flags &flags, match_pos *m)
    {
        return next_min_match_vterm(m, root_, index_, &start, &flags, 0, engine_);
    }
    uint32_t prev_at(const match_pos &start, const match_flags &flags, match_pos *m)
    {
        return next_max_match_vterm(m, root_, index_, &start, &flags, 0, engine_);
    }
    void initiate() { initiate_vterm(root_, index_, engine_); }
    void initiate_reverse() { initiate_reverse_vterm(root_, index_, engine_); }

  private:
    uint32_t vdoc_of(uint32_t d) const
    {
        return d < get_nb_docs_rux(index_) ? general_get_info_id_rux(index_, d) : get_nb_vdocs_rux(index_);
    }
    vterm *build(const Term &term)
    {
        vterm *t = get_new_vterm_vterm_set(pool_, nullptr);
        if (term.op == -1) {
            t->kind = VTERM_WORD;
            set_term_vterm_word(t->word, term.words[0]);
        } else if (term.op == -2) {
            t->kind = VTERM_PHRASE;
            for (uint32_t w : term.words)
                EXPECT_EQ(add_word_vterm_phrase(t->phrase, w), 1);
        } else {
            t->kind = VTERM_BOOL;
            set_operator_vterm_bool(t->op, term.op, term.n);
            for (const Term &c : term.children)
                EXPECT_EQ(add_child_vterm_bool(t->op, build(c)), 1);
        }
        return t;
    }

    rux *index_;
    vterm_set *pool_;
    rux_engine *engine_;
    vterm *root_;
};

// ---------------------------------------------------------------- against the evaluator

struct OperatorCase {
    const char *name;
    int32_t op;
    int32_t n;
    std::vector<std::vector<std::string>> word_sets;   // each set: the children's words
    // A phrase answers a backward position question with its first start in the doc, so a
    // window over it is not the latest one: such cases run forward only.
    bool backward = true;
};

// Words: z0 is common, z9 rarer, p99/p100/p101 have exactly that many postings; "z0 z1" is
// the phrase of z0 then z1.
const OperatorCase kOperators[] = {
    {"or", vterm_bf::OP_OR, 0, {{"p99", "p100", "p101"}, {"z0", "z9"}, {"z3"}, {"p100", "p100"}, {"zz", "z5"}}},
    // As wide as a prefix's words: children several levels deep in the heap, equal matches
    // among them.
    {"or_wide", vterm_bf::OP_OR, 0,
     {{"z9", "z8", "z7", "z6", "z5", "z4", "z3", "z2", "z1", "z0", "p99", "p100", "p101"},
      {"z2", "z0", "z2", "zz", "p100", "z7", "z0", "p100", "z5", "z1", "z2"}}},
    {"and", vterm_bf::OP_AND, 0, {{"p99", "p100"}, {"p101", "z1"}, {"z0", "z2", "z4"}, {"p99", "zz"}}},
    {"not", vterm_bf::OP_NOT, 0, {{"p100"}, {"z5", "z9"}, {"zz"}, {"z0"}}},
    {"min2", vterm_bf::OP_MIN, 2, {{"p99", "p100", "p101"}, {"z1", "z6", "z9"}}},
    {"min1", vterm_bf::OP_MIN, 1, {{"p99", "z8"}}},
    {"minoc2", vterm_bf::OP_MINOC, 2, {{"p100"}, {"z2", "z7"}, {"p99", "p101"}}},
    {"minoc4", vterm_bf::OP_MINOC, 4, {{"z0", "z1"}}},
    {"dist0", vterm_bf::OP_DIST, 0, {{"z0", "z1"}, {"z2", "z2"}}},
    {"dist1", vterm_bf::OP_DIST, 1, {{"z0", "z1"}, {"p100", "z0"}}},
    {"dist3", vterm_bf::OP_DIST, 3, {{"z0", "z1", "z2"}, {"p99", "z3"}}},
    {"ord", vterm_bf::OP_ORD, 0, {{"z0", "z1"}, {"z1", "z0", "z2"}, {"p101", "z0"}}},
    {"orddist1", vterm_bf::OP_ORDDIST, 1, {{"z0", "z1"}, {"z1", "z0"}}},
    {"orddist4", vterm_bf::OP_ORDDIST, 4, {{"z0", "z1", "z2"}, {"z0", "p100"}}},
    {"sent", vterm_bf::OP_SENT, 0, {{"z0", "z1"}, {"z0", "z2", "z3"}, {"p99", "z0"}}},
    {"notdist", vterm_bf::OP_NOTDIST, 2, {{"z0", "z1"}}},
    {"or_phrase", vterm_bf::OP_OR, 0, {{"z0 z1", "p100"}, {"z1 z0", "z2 z0"}}},
    {"and_phrase", vterm_bf::OP_AND, 0, {{"z0 z1", "z2"}, {"z0 z0", "p101"}}},
    {"not_phrase", vterm_bf::OP_NOT, 0, {{"z1 z0"}}},
    {"dist_phrase", vterm_bf::OP_DIST, 2, {{"z0 z1", "z2"}}, false},
    {"ord_phrase", vterm_bf::OP_ORD, 0, {{"z0 z1", "z3"}}},
    {"notin", vterm_bf::OP_NOTIN, 0, {{"z0"}}},
};

void PrintTo(const OperatorCase &c, std::ostream *os) { *os << c.name; }

class BoolAgainstBruteForce : public ::testing::TestWithParam<OperatorCase> {};

Term make_term(const OperatorCase &c, const std::vector<std::string> &words, const Corpus &corpus)
{
    std::vector<Term> children;
    for (const std::string &w : words) {
        const size_t space = w.find(' ');
        if (space == std::string::npos)
            children.push_back(vterm_bf::word_term(corpus.word(w)));
        else
            children.push_back(vterm_bf::phrase_term({corpus.word(w.substr(0, space)), corpus.word(w.substr(space + 1))}));
    }
    return vterm_bf::op_term(c.op, c.n, children);
}

// Walks the term forward, then backward, comparing every answer with the evaluator's; the
// starts jump ahead now and then. By vdoc, each start is the edge of the vdoc after (before)
// the last answer's, jumps are whole vdocs.
void compare_with_oracle(const Term &term, const GenIndex &index, uint32_t seed, bool backward, bool by_vdoc = false)
{
    const Corpus &corpus = index.corpus();
    BruteForce oracle(corpus);
    std::mt19937 rng(seed);
    {
        Tree tree(term, index.get());
        tree.initiate();
        oracle.reset();
        for (uint32_t s = 0, steps = 0; steps < 1000; steps++) {
            const uint32_t want = oracle.next(term, s);
            const uint32_t got = tree.next(s);
            ASSERT_EQ(got, want) << "forward from " << s;
            if (got == vterm_bf::kNone)
                break;
            const uint32_t jump = rng() % 4 == 0 ? rng() % 9 : 0;
            if (!by_vdoc) {
                s = got + 1 + jump;
                continue;
            }
            const uint32_t v = corpus.vdoc_of_doc[got] + 1 + jump;
            if (v >= corpus.nb_vdocs())
                break;
            s = corpus.first_doc[v];
        }
    }
    if (backward) {
        Tree tree(term, index.get());
        tree.initiate_reverse();
        oracle.reset();
        for (uint32_t s = corpus.nb_docs() - 1, steps = 0; steps < 1000; steps++) {
            const uint32_t want = oracle.prev(term, s);
            const uint32_t got = tree.prev(s);
            ASSERT_EQ(got, want) << "backward from " << s;
            if (got == vterm_bf::kNone || got == 0)
                break;
            const uint32_t jump = rng() % 4 == 0 ? rng() % 9 : 0;
            if (!by_vdoc) {
                s = got - 1 >= jump ? got - 1 - jump : 0;
                continue;
            }
            const uint32_t v = corpus.vdoc_of_doc[got];
            if (v < 1 + jump)
                break;
            s = corpus.last_doc(v - 1 - jump);
        }
    }
}

// The same walks asking for positions, for the operators that answer inside a doc: forward
// every (doc, position) is the evaluator's; backward each answer is a place where the term
// holds, not after the start, in descending order, and the docs met are those the term
// holds in (which of its places in a doc a backward answer names is the operator's choice).
void compare_positions(const Term &term, const GenIndex &index, uint32_t seed, bool backward)
{
    const Corpus &corpus = index.corpus();
    const BruteForce oracle(corpus);
    const match_flags flags{1, 1, 0, 0, 1};
    std::mt19937 rng(seed);
    std::vector<uint32_t> forward_docs;
    {
        Tree tree(term, index.get());
        tree.initiate();
        match_pos start{0, 0, 0, 0, 0}, m{};
        for (uint32_t steps = 0; steps < 2000; steps++) {
            const auto want = oracle.next_at(term, start.doc, start.pos);
            const uint32_t got = tree.next_at(start, flags, &m);
            ASSERT_EQ(got, want.first) << "forward from " << start.doc << ":" << start.pos;
            if (got == vterm_bf::kNone)
                break;
            ASSERT_EQ(m.pos, want.second) << "forward from " << start.doc << ":" << start.pos;
            EXPECT_EQ(m.vdoc, corpus.vdoc_of_doc[got]);
            if (forward_docs.empty() || forward_docs.back() != got)
                forward_docs.push_back(got);
            start = match_pos{m.vdoc, got, 0, 0, m.pos + 1 + static_cast<uint32_t>(rng() % 5 == 0 ? rng() % 4 : 0)};
            if (rng() % 6 == 0 && got + 1 < corpus.nb_docs())
                start = match_pos{corpus.vdoc_of_doc[got + 1], got + 1, 0, 0, 0};
        }
    }
    std::vector<uint32_t> all_docs;   // every doc the term holds in, which a full backward walk meets
    for (uint32_t d = 0; d < corpus.nb_docs(); d++)
        if (oracle.next_at(term, d, 0).first == d)
            all_docs.push_back(d);
    if (!backward)
        return;
    Tree tree(term, index.get());
    tree.initiate_reverse();
    const uint32_t last = corpus.nb_docs() - 1;
    match_pos start{corpus.vdoc_of_doc[last], last, 0, 0, vterm_bf::kNone}, m{};
    std::vector<uint32_t> backward_docs;
    for (uint32_t steps = 0; steps < 4000; steps++) {
        const uint32_t got = tree.prev_at(start, flags, &m);
        if (got == vterm_bf::kNone)
            break;
        ASSERT_TRUE(got < start.doc || (got == start.doc && m.pos <= start.pos))
            << got << ":" << m.pos << " after the start " << start.doc << ":" << start.pos;
        ASSERT_TRUE(oracle.holds_at(term, got, m.pos)) << "backward answer " << got << ":" << m.pos;
        if (backward_docs.empty() || backward_docs.front() != got)
            backward_docs.insert(backward_docs.begin(), got);
        if (m.pos > 0)
            start = match_pos{m.vdoc, got, 0, 0, m.pos - 1};
        else if (got > 0)
            start = match_pos{corpus.vdoc_of_doc[got - 1], got - 1, 0, 0, vterm_bf::kNone};
        else
            break;
    }
    EXPECT_EQ(backward_docs, all_docs);
}

bool answers_inside_a_doc(int32_t op)
{
    return op == vterm_bf::OP_OR || op == vterm_bf::OP_DIST || op == vterm_bf::OP_ORD || op == vterm_bf::OP_ORDDIST;
}

TEST_P(BoolAgainstBruteForce, EveryAnswerMatchesInBothDirections)
{
    const OperatorCase &c = GetParam();
    for (uint32_t seed = 1; seed <= 3; seed++) {
        const Corpus corpus = vterm_bf::generate_corpus(seed, 110, 12, 14, {99, 100, 101});
        GenIndex index(corpus, 1);
        for (const auto &words : c.word_sets) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " words " + words[0] + (words.size() > 1 ? "," + words[1] : ""));
            const Term term = make_term(c, words, corpus);
            compare_with_oracle(term, index, seed, c.backward);
            if (answers_inside_a_doc(c.op))
                compare_positions(term, index, seed, c.backward);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operators, BoolAgainstBruteForce, ::testing::ValuesIn(kOperators),
                         [](const ::testing::TestParamInfo<OperatorCase> &info) { return std::string(info.param.name); });

// An AND over words asks the rarest first: its answers, positions included, are those of
// the same AND asked in its own child order (each word wrapped in a one-child OR, which
// turns the ordering off), in every child order and both directions. Lists of 99, 100 and
// 101 postings straddle the skip pairs; z0 is common, z9 rare, zz missing.
const std::vector<std::vector<std::string>> kAndShapes = {
    {"z0", "z9"}, {"p100", "z0"}, {"p99", "p101"}, {"z0", "z1", "z9"}, {"z0", "zz"}, {"z3", "z3"},
};

// Every answer of a walk asked with positions: forward from each position after the last,
// backward from each before it.
std::vector<match_pos> positional_walk(Tree &tree, const Corpus &corpus, bool backward)
{
    const match_flags flags{1, 1, 0, 0, 1};
    std::vector<match_pos> answers;
    const uint32_t last = corpus.nb_docs() - 1;
    match_pos start = backward ? match_pos{corpus.vdoc_of_doc[last], last, 0, 0, vterm_bf::kNone} : match_pos{};
    for (uint32_t steps = 0; steps < 4000; steps++) {
        match_pos m{};
        const uint32_t got = backward ? tree.prev_at(start, flags, &m) : tree.next_at(start, flags, &m);
        if (got == vterm_bf::kNone)
            break;
        answers.push_back(m);
        if (!backward)
            start = match_pos{m.vdoc, got, 0, 0, m.pos + 1};
        else if (m.pos > 0)
            start = match_pos{m.vdoc, got, 0, 0, m.pos - 1};
        else if (got > 0)
            start = match_pos{corpus.vdoc_of_doc[got - 1], got - 1, 0, 0, vterm_bf::kNone};
        else
            break;
    }
    return answers;
}

// An AND of the words in that order; with wrapped, each word inside a one-child OR.
Term and_of(const std::vector<uint32_t> &ids, bool wrapped)
{
    std::vector<Term> children;
    for (uint32_t id : ids)
        children.push_back(wrapped ? vterm_bf::op_term(vterm_bf::OP_OR, 0, {vterm_bf::word_term(id)})
                                   : vterm_bf::word_term(id));
    return vterm_bf::op_term(vterm_bf::OP_AND, 0, children);
}

void expect_same_walk(const std::vector<match_pos> &got, const std::vector<match_pos> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].vdoc, want[i].vdoc) << i;
        EXPECT_EQ(got[i].doc, want[i].doc) << i;
        EXPECT_EQ(got[i].pos, want[i].pos) << i;
        EXPECT_EQ(got[i].cid, want[i].cid) << i;
    }
}

TEST(VtermBool, AndOverWordsAnswersTheSameInEveryChildOrder)
{
    const Corpus corpus = vterm_bf::generate_corpus(5, 110, 12, 14, {99, 100, 101});
    GenIndex index(corpus, 1);
    for (const auto &words : kAndShapes) {
        std::vector<uint32_t> order;
        for (const std::string &w : words)
            order.push_back(corpus.word(w));
        const bool missing = std::find(words.begin(), words.end(), "zz") != words.end();
        std::sort(order.begin(), order.end());
        do {
            // Each tree walks forward, then is initiated again and walks backward, as
            // iterators kept between queries are.
            Tree ordered(and_of(order, false), index.get());
            Tree own(and_of(order, true), index.get());
            for (bool backward : {false, true}) {
                std::string trace;
                for (uint32_t id : order)
                    trace += std::to_string(id) + " ";
                SCOPED_TRACE(trace + (backward ? "backward" : "forward"));
                backward ? own.initiate_reverse() : own.initiate();
                backward ? ordered.initiate_reverse() : ordered.initiate();
                const std::vector<match_pos> want = positional_walk(own, corpus, backward);
                EXPECT_EQ(want.empty(), missing);
                expect_same_walk(positional_walk(ordered, corpus, backward), want);
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// An AND whose children are replaced, as a kept iterator is for the next query, asks the
// new children once initiated again: three words, then two of them in another order.
TEST(VtermBool, AndOverNewWordsAnswersAfterInitiatingAgain)
{
    const Corpus corpus = vterm_bf::generate_corpus(5, 110, 12, 14, {99, 100, 101});
    GenIndex index(corpus, 1);
    const uint32_t z0 = corpus.word("z0"), z1 = corpus.word("z1"), z9 = corpus.word("z9");
    Tree kept(and_of({z0, z1, z9}, false), index.get());
    kept.initiate();
    Tree three(and_of({z0, z1, z9}, true), index.get());
    three.initiate();
    expect_same_walk(positional_walk(kept, corpus, false), positional_walk(three, corpus, false));

    vterm_bool *op = kept.root()->op;
    auto *first = static_cast<vterm *>(get_at_dp_tab(op->children, 0));
    auto *last = static_cast<vterm *>(get_at_dp_tab(op->children, 2));
    clear_vterm_bool(op);
    set_operator_vterm_bool(op, vterm_bf::OP_AND, 0);
    ASSERT_EQ(add_child_vterm_bool(op, last), 1);
    ASSERT_EQ(add_child_vterm_bool(op, first), 1);
    Tree two(and_of({z9, z0}, true), index.get());
    for (bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "backward" : "forward");
        backward ? kept.initiate_reverse() : kept.initiate();
        backward ? two.initiate_reverse() : two.initiate();
        const std::vector<match_pos> want = positional_walk(two, corpus, backward);
        EXPECT_FALSE(want.empty());
        expect_same_walk(positional_walk(kept, corpus, backward), want);
    }
}

// Operators over operators: the vdoc-level ones nest in each other (a NOT asked again from
// a vdoc its last scan passed must still answer as that scan did). They are asked from vdoc
// edges, as the search loops and every operator above them ask: inside a vdoc its children
// already passed, a NOT over a NOT has nothing left to look back at.
TEST(BoolNestedAgainstBruteForce, EveryAnswerMatchesInBothDirections)
{
    for (uint32_t seed = 1; seed <= 3; seed++) {
        const Corpus corpus = vterm_bf::generate_corpus(seed, 110, 12, 14, {99, 100, 101});
        GenIndex index(corpus, 1);
        auto w = [&](const char *word) { return vterm_bf::word_term(corpus.word(word)); };
        auto op = [](int32_t code, int32_t n, std::vector<Term> children) {
            return vterm_bf::op_term(code, n, std::move(children));
        };
        auto no = [&](Term t) { return op(vterm_bf::OP_NOT, 0, {std::move(t)}); };
        const std::pair<const char *, Term> terms[] = {
            {"not not", no(no(w("p100")))},
            {"and of not not", op(vterm_bf::OP_AND, 0, {no(no(w("z1"))), w("z5")})},
            {"and not", op(vterm_bf::OP_AND, 0, {w("z0"), no(w("z3"))})},
            {"min of nots", op(vterm_bf::OP_MIN, 2, {no(w("z0")), no(w("z5")), w("z9")})},
            {"not and", no(op(vterm_bf::OP_AND, 0, {w("z1"), w("z2")}))},
            {"not min", no(op(vterm_bf::OP_MIN, 2, {w("z1"), w("z6"), w("z9")}))},
            {"not or", no(op(vterm_bf::OP_OR, 0, {w("z4"), w("p99")}))},
            {"and of two nots", op(vterm_bf::OP_AND, 0, {no(w("z1")), no(no(w("z2")))})},
            {"five nots", no(no(no(no(no(w("z2"))))))},
        };
        for (const auto &[name, term] : terms) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " " + name);
            compare_with_oracle(term, index, seed, true, true);
        }
    }
}

// ---------------------------------------------------------------- particular answers

// A hand-made corpus: each virtual document a list of field texts ("." ends a sentence).
struct Small {
    Corpus corpus;
    std::unique_ptr<GenIndex> index;
    Small(const std::vector<std::vector<std::string>> &vdocs, int32_t context_level = 1,
          const std::vector<std::string> &extra = {})
    {
        for (const auto &fields : vdocs)
            corpus.add_vdoc(fields);
        for (const std::string &w : extra)
            corpus.words.push_back(w);
        index = std::make_unique<GenIndex>(corpus, context_level);
    }
    Term word(const std::string &w) const { return vterm_bf::word_term(corpus.word(w)); }
    // Every document-level forward answer from 0.
    std::vector<uint32_t> walk(const Term &term) const
    {
        Tree tree(term, index->get());
        tree.initiate();
        std::vector<uint32_t> out;
        for (uint32_t s = 0, got; (got = tree.next(s)) != vterm_bf::kNone; s = got + 1)
            out.push_back(got);
        return out;
    }
};

TEST(VtermBool, OrMergesPositionsOfAllChildrenInOrder)
{
    Small s({{"a b a c"}, {"c", "b"}});
    Tree tree(vterm_bf::op_term(vterm_bf::OP_OR, 0, {s.word("a"), s.word("b")}), s.index->get());
    tree.initiate();
    const match_flags flags{1, 1, 0, 0, 1};
    std::vector<std::pair<uint32_t, uint32_t>> got;
    match_pos start{0, 0, 0, 0, 0}, m{};
    while (tree.next_at(start, flags, &m) != vterm_bf::kNone) {
        got.push_back({m.doc, m.pos});
        start = m;
        start.pos++;
    }
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {0, 2}, {2, 0}}));
}

TEST(VtermBool, AndOverTwoFieldsReturnsEveryOccurrenceOfTheVdocInOrder)
{
    Small s({{"x", "a q a", "b"}, {"a"}, {"b a"}});
    Tree tree(vterm_bf::op_term(vterm_bf::OP_AND, 0, {s.word("b"), s.word("a")}), s.index->get());
    tree.initiate();
    const match_flags flags{1, 1, 0, 0, 1};
    std::vector<std::pair<uint32_t, uint32_t>> got;
    match_pos start{0, 0, 0, 0, 0}, m{};
    while (tree.next_at(start, flags, &m) != vterm_bf::kNone && got.size() < 10) {
        got.push_back({m.doc, m.pos});
        start = m;
        start.pos++;
    }
    // vdoc 0: a at doc 1 (0, 2), b at doc 2; vdoc 1 lacks b; vdoc 2: doc 4 b 0, a 1.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {1, 2}, {2, 0}, {4, 0}, {4, 1}}));
}

TEST(VtermBool, NotAnswersTheLastDocOfEveryVdocWithoutTheWord)
{
    Small s({{"a", "b"}, {"c"}, {"b a"}, {"d", "e", "f"}}, 1, {"zz"});
    EXPECT_TRUE(s.walk(vterm_bf::op_term(vterm_bf::OP_NOT, 0, {s.word("zz")})) ==
                (std::vector<uint32_t>{1, 2, 3, 6}));
    EXPECT_TRUE(s.walk(vterm_bf::op_term(vterm_bf::OP_NOT, 0, {s.word("a")})) == (std::vector<uint32_t>{2, 6}));
    Small every({{"a"}, {"a b", "c"}});
    EXPECT_TRUE(every.walk(vterm_bf::op_term(vterm_bf::OP_NOT, 0, {every.word("a")})).empty());
}

// NOT over NOT over ... a word: each level flips the vdocs that hold. Walked as BSEARCH walks
// (a doc bound only), by documents, and backward; every depth must cost one more pass, not
// twice the last.
TEST(VtermBool, NestedNotsAlternateAtEveryDepth)
{
    const Corpus corpus = vterm_bf::generate_corpus(5, 120, 12, 6);
    GenIndex index(corpus, 1);
    const uint32_t a = corpus.word("z5");
    std::vector<bool> has(corpus.nb_vdocs(), false);
    for (uint32_t d = 0; d < corpus.nb_docs(); d++)
        for (uint32_t token : corpus.tokens[d])
            if (token == a)
                has[corpus.vdoc_of_doc[d]] = true;
    Term term = vterm_bf::word_term(a);
    for (int depth = 1; depth <= 8; depth++) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        term = vterm_bf::op_term(vterm_bf::OP_NOT, 0, {term});
        std::vector<uint32_t> last_docs, first_docs;
        for (uint32_t v = 0; v < corpus.nb_vdocs(); v++)
            if (has[v] == (depth % 2 == 0)) {
                last_docs.push_back(corpus.last_doc(v));
                first_docs.push_back(corpus.first_doc[v]);
            }
        ASSERT_FALSE(last_docs.empty());
        ASSERT_LT(last_docs.size(), corpus.nb_vdocs());
        {
            Tree tree(term, index.get());
            tree.initiate();
            std::vector<uint32_t> got;
            match_pos start{}, m{};
            for (uint32_t d; (d = tree.next_at(start, match_flags{0, 1, 0, 0, 0}, &m)) != vterm_bf::kNone;) {
                if (d < start.doc) {
                    ADD_FAILURE() << "answered " << d << " from " << start.doc;
                    break;
                }
                EXPECT_EQ(m.vdoc, corpus.vdoc_of_doc[d]);
                got.push_back(d);
                start.doc = d + 1;
            }
            EXPECT_EQ(got, last_docs);
        }
        {
            Tree tree(term, index.get());
            tree.initiate();
            std::vector<uint32_t> got;
            for (uint32_t s = 0, d; (d = tree.next(s)) != vterm_bf::kNone; s = d + 1)
                got.push_back(d);
            EXPECT_EQ(got, last_docs);
        }
        {
            Tree tree(term, index.get());
            tree.initiate_reverse();
            std::vector<uint32_t> got;
            for (uint32_t s = corpus.nb_docs() - 1, d; (d = tree.prev(s)) != vterm_bf::kNone && d > 0; s = d - 1)
                got.insert(got.begin(), d);
            if (first_docs.front() == 0)
                got.insert(got.begin(), 0);
            EXPECT_EQ(got, first_docs);
        }
    }
}

TEST(VtermBool, NotRefusesPositionalQuestions)
{
    Small s({{"a"}, {"b"}});
    Tree tree(vterm_bf::op_term(vterm_bf::OP_NOT, 0, {s.word("a")}), s.index->get());
    tree.initiate();
    match_pos m{};
    testing::internal::CaptureStderr();
    EXPECT_EQ(tree.next_at(match_pos{0, 0, 0, 0, 0}, match_flags{1, 1, 0, 0, 1}, &m), vterm_bf::kNone);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't use NOT operator inside positional operator\n");
}

constexpr uint32_t kSame = 0xFFFFFFFF;

struct WalkCase {
    const char *name;
    int32_t op;
    int32_t n;
    std::vector<std::string> words;
    std::vector<uint32_t> want;   // documents of the forward walk
    std::vector<uint32_t> back = {kSame};   // of the backward walk, ascending; kSame: as forward
};

// Documents: 0 "new york", 1 "york new", 2 "new big york", 3 "a . b" (two sentences),
// 4 "a b . c", 5/6 one vdoc with "w" in both fields, 7 "w x w".
const WalkCase kWalks[] = {
    {"dist0_never", vterm_bf::OP_DIST, 0, {"new", "york"}, {}},
    {"dist1_either_order", vterm_bf::OP_DIST, 1, {"new", "york"}, {0, 1}},
    {"orddist1_in_order_adjacent", vterm_bf::OP_ORDDIST, 1, {"new", "york"}, {0}},
    {"ord_in_order", vterm_bf::OP_ORD, 0, {"new", "york"}, {0, 2}},
    {"sent_one_sentence", vterm_bf::OP_SENT, 0, {"a", "b"}, {4}},
    // Backward, a vdoc answers with its last matching doc.
    {"minoc2_two_fields", vterm_bf::OP_MINOC, 2, {"w"}, {5}, {6}},
    {"min2_both_words", vterm_bf::OP_MIN, 2, {"new", "big"}, {2}},
    {"start_never", vterm_bf::OP_START, 3, {"new"}, {}},
    {"end_never", vterm_bf::OP_END, 0, {"new"}, {}},
    {"notsent_never", vterm_bf::OP_NOTSENT, 0, {"a", "b"}, {}},
    {"par_never", vterm_bf::OP_PAR, 0, {"a"}, {}},
    {"notpar_never", vterm_bf::OP_NOTPAR, 0, {"a"}, {}},
    {"notin_never", vterm_bf::OP_NOTIN, 0, {"a"}, {}},
    {"notdist_never", vterm_bf::OP_NOTDIST, 5, {"new", "york"}, {}},
    {"unknown_code_never", 99, 0, {"new"}, {}},
};

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class BoolWalks : public ::testing::TestWithParam<WalkCase> {};

Small &walk_fixture()
{
    static Small s({{"new york"}, {"york new"}, {"new big york"}, {"a . b"}, {"a b . c"}, {"w", "w"}, {"w x w"}});
    return s;
}

TEST_P(BoolWalks, ForwardDocumentsAreTheExpectedOnes)
{
    const WalkCase &c = GetParam();
    Small &s = walk_fixture();
    std::vector<Term> children;
    for (const std::string &w : c.words)
        children.push_back(s.word(w));
    const Term term = vterm_bf::op_term(c.op, c.n, children);
    EXPECT_EQ(s.walk(term), c.want);
    // Backward visits the same vdocs, in descending order.
    Tree tree(term, s.index->get());
    tree.initiate_reverse();
    std::vector<uint32_t> back;
    for (uint32_t at = s.corpus.nb_docs() - 1;;) {
        const uint32_t got = tree.prev(at);
        if (got == vterm_bf::kNone)
            break;
        back.insert(back.begin(), got);
        if (got == 0)
            break;
        at = got - 1;
    }
    EXPECT_EQ(back, c.back == std::vector<uint32_t>{kSame} ? c.want : c.back);
}

INSTANTIATE_TEST_SUITE_P(Walks, BoolWalks, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase> &info) { return std::string(info.param.name); });

// The operators' limits, each at the number that just holds and the one that just fails.
// Positional ones over docs of one field: 0 "a x b", 1 "a x y b", 2 "b x a", 3 "b x y a",
// 4 "a", 5 "q a r a"; their (doc, position) answers walking forward one position at a time.
struct PlaceCase {
    const char *name;
    int32_t op;
    int32_t n;
    std::vector<std::string> words;
    std::vector<std::pair<uint32_t, uint32_t>> want;
};

const PlaceCase kPlaces[] = {
    {"dist2_two_apart", vterm_bf::OP_DIST, 2, {"a", "b"}, {{0, 0}, {2, 0}}},
    {"dist3_three_apart", vterm_bf::OP_DIST, 3, {"a", "b"}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
    {"dist1_not_two_apart", vterm_bf::OP_DIST, 1, {"a", "b"}, {}},
    {"dist0_one_word_twice", vterm_bf::OP_DIST, 0, {"a", "a"}, {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 0}, {5, 1}, {5, 3}}},
    {"orddist2_two_after", vterm_bf::OP_ORDDIST, 2, {"a", "b"}, {{0, 0}}},
    {"orddist3_three_after", vterm_bf::OP_ORDDIST, 3, {"a", "b"}, {{0, 0}, {1, 0}}},
    {"orddist1_not_two_after", vterm_bf::OP_ORDDIST, 1, {"a", "b"}, {}},
    {"ord_in_order_only", vterm_bf::OP_ORD, 0, {"a", "b"}, {{0, 0}, {1, 0}}},
    // ORD(a, a) needs a second "a" after the first: a doc with one "a" holds nothing.
    {"ord_one_word_twice", vterm_bf::OP_ORD, 0, {"a", "a"}, {{5, 1}}},
};

void PrintTo(const PlaceCase &c, std::ostream *os) { *os << c.name; }

class BoolLimits : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BoolLimits, PositionalOperatorsHoldUpToTheirNumberAndReportTheirPlace)
{
    const PlaceCase &c = GetParam();
    static Small s({{"a x b"}, {"a x y b"}, {"b x a"}, {"b x y a"}, {"a"}, {"q a r a"}});
    std::vector<Term> children;
    for (const std::string &w : c.words)
        children.push_back(s.word(w));
    Tree tree(vterm_bf::op_term(c.op, c.n, children), s.index->get());
    tree.initiate();
    std::vector<std::pair<uint32_t, uint32_t>> got;
    match_pos start{0, 0, 0, 0, 0}, m{};
    while (got.size() < 20 && tree.next_at(start, match_flags{1, 1, 0, 0, 1}, &m) != vterm_bf::kNone) {
        got.push_back({m.doc, m.pos});
        start = match_pos{m.vdoc, m.doc, 0, 0, m.pos + 1};
    }
    EXPECT_EQ(got, c.want);
    // Backward, from the end: the same docs, each at one of the places the forward walk met.
    Tree back(vterm_bf::op_term(c.op, c.n, children), s.index->get());
    back.initiate_reverse();
    std::vector<std::pair<uint32_t, uint32_t>> places;
    start = match_pos{5, 5, 0, 0, vterm_bf::kNone};
    while (places.size() < 20 && back.prev_at(start, match_flags{1, 1, 0, 0, 1}, &m) != vterm_bf::kNone) {
        EXPECT_NE(std::find(c.want.begin(), c.want.end(), std::make_pair(m.doc, m.pos)), c.want.end())
            << m.doc << ":" << m.pos;
        if (places.empty() || places.front().first != m.doc)
            places.insert(places.begin(), {m.doc, m.pos});
        if (m.pos > 0)
            start = match_pos{m.vdoc, m.doc, 0, 0, m.pos - 1};
        else if (m.doc > 0)
            start = match_pos{m.doc - 1, m.doc - 1, 0, 0, vterm_bf::kNone};
        else
            break;
    }
    std::vector<uint32_t> want_docs, got_docs;
    for (const auto &[doc, pos] : c.want)
        if (want_docs.empty() || want_docs.back() != doc)
            want_docs.push_back(doc);
    for (const auto &[doc, pos] : places)
        got_docs.push_back(doc);
    EXPECT_EQ(got_docs, want_docs);
}

INSTANTIATE_TEST_SUITE_P(Places, BoolLimits, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase> &info) { return std::string(info.param.name); });

// MIN counts children and MINOC (child, doc) pairs, each at n and below it. Vdocs: 0 "a b c",
// 1 "a b", 2 "a a a" (one field), 3 "a" in three fields (docs 3 to 5), 4 "a" in two (6, 7).
TEST(VtermBool, MinAndMinocHoldFromExactlyTheirNumber)
{
    Small s({{"a b c"}, {"a b"}, {"a a a"}, {"a", "a", "a"}, {"a", "a"}});
    struct CountCase {
        int32_t op, n;
        std::vector<std::string> words;
        std::vector<uint32_t> want;
    };
    const CountCase cases[] = {
        {vterm_bf::OP_MIN, 3, {"a", "b", "c"}, {0}},          // exactly three children
        {vterm_bf::OP_MIN, 2, {"a", "b", "c"}, {0, 1}},
        {vterm_bf::OP_MIN, 3, {"a"}, {}},                     // three occurrences of one child
        {vterm_bf::OP_MIN, 1, {"a"}, {0, 1, 2, 3, 4, 5, 6, 7}},   // asked again in a vdoc, MIN holds there still
        {vterm_bf::OP_MINOC, 3, {"a"}, {3}},                  // three fields, not three in one
        {vterm_bf::OP_MINOC, 2, {"a"}, {3, 6}},
        {vterm_bf::OP_MINOC, 4, {"a"}, {}},
        {vterm_bf::OP_MINOC, 2, {"b", "c"}, {0}},             // one doc each, two children
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + "_" + std::to_string(c.n));
        std::vector<Term> children;
        for (const std::string &w : c.words)
            children.push_back(s.word(w));
        EXPECT_EQ(s.walk(vterm_bf::op_term(c.op, c.n, children)), c.want);
    }
}

TEST(VtermBool, NeverMatchingOperatorsAnswerNoneFromEveryMovement)
{
    Small &s = walk_fixture();
    for (int32_t op : {vterm_bf::OP_NOTDIST, vterm_bf::OP_START, vterm_bf::OP_END, vterm_bf::OP_NOTSENT,
                       vterm_bf::OP_PAR, vterm_bf::OP_NOTPAR, vterm_bf::OP_NOTIN}) {
        SCOPED_TRACE(op);
        Tree tree(vterm_bf::op_term(op, 1, {s.word("new")}), s.index->get());
        tree.initiate();
        uint32_t vdoc = 0;
        EXPECT_EQ(next_doc_min_vterm(&vdoc, tree.root(), s.index->get(), 0, 0, tree.engine()), vterm_bf::kNone);
        EXPECT_EQ(next_doc_min_date_vterm(&vdoc, tree.root(), s.index->get(), 0, 0, tree.engine()), vterm_bf::kNone);
        EXPECT_EQ(next_hoc_vterm(tree.root(), s.index->get()), vterm_bf::kNone);
        Tree back(vterm_bf::op_term(op, 1, {s.word("new")}), s.index->get());
        back.initiate_reverse();
        EXPECT_EQ(back.prev(6), vterm_bf::kNone);
        EXPECT_EQ(next_doc_max_date_vterm(&vdoc, back.root(), s.index->get(), 99999999, 0, back.engine()),
                  vterm_bf::kNone);
    }
}

TEST(VtermBool, DateBoundedStartKnowsOrAndNotOnly)
{
    Small &s = walk_fixture();
    Tree dist(vterm_bf::op_term(vterm_bf::OP_DIST, 1, {s.word("new"), s.word("york")}), s.index->get());
    dist.initiate();
    uint32_t vdoc = 0;
    EXPECT_EQ(next_doc_min_date_vterm(&vdoc, dist.root(), s.index->get(), 0, 0, dist.engine()), vterm_bf::kNone);
    Tree any(vterm_bf::op_term(vterm_bf::OP_OR, 0, {s.word("york"), s.word("c")}), s.index->get());
    any.initiate();
    EXPECT_EQ(next_doc_min_date_vterm(&vdoc, any.root(), s.index->get(), 0, 0, any.engine()), 0u);
}

TEST(VtermBool, SentOverAPhraseWithoutContextsIsRefusedForTheRequestOnly)
{
    Small s({{"new york . city"}}, 0);
    const Term term = vterm_bf::op_term(
        vterm_bf::OP_SENT, 0, {vterm_bf::phrase_term({s.corpus.word("new"), s.corpus.word("york")}), s.word("city")});
    qv_test::ErrorRecorder errors;
    Tree tree(term, s.index->get());
    tree.initiate();
    EXPECT_EQ(tree.next(0), vterm_bf::kNone);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), "you need to build the index with context level >=1");
    Tree back(term, s.index->get());
    back.initiate_reverse();
    EXPECT_EQ(back.prev(0), vterm_bf::kNone);
    EXPECT_EQ(errors.count(), 2u);
}

TEST(VtermBool, FrequencyEstimatesFollowTheOperator)
{
    Small s({{"a b"}, {"a"}, {"c", "a"}});   // a in 3 docs, b in 1, 4 docs
    struct FtCase {
        int32_t op;
        std::vector<std::string> words;
        uint32_t want;
    };
    const FtCase cases[] = {
        {vterm_bf::OP_OR, {"a", "b"}, 4}, {vterm_bf::OP_AND, {"a", "b"}, 1}, {vterm_bf::OP_AND, {}, vterm_bf::kNone},
        {vterm_bf::OP_NOT, {"b"}, 3},     {vterm_bf::OP_NOT, {"a", "b"}, 1}, {vterm_bf::OP_DIST, {"a"}, 1},
    };
    for (const FtCase &c : cases) {
        std::vector<Term> children;
        for (const std::string &w : c.words)
            children.push_back(s.word(w));
        Tree tree(vterm_bf::op_term(c.op, 0, children), s.index->get());
        tree.initiate();
        EXPECT_EQ(get_ft_vterm(tree.root(), s.index->get()), c.want) << c.op;
    }
}

TEST(VtermBool, WeightsCountsAndPostingEndsComeFromTheChildren)
{
    Small s({{"a b a"}, {"b"}, {"c"}});
    const Term both = vterm_bf::op_term(vterm_bf::OP_OR, 0, {s.word("a"), s.word("b")});
    for (int32_t op : {vterm_bf::OP_OR, vterm_bf::OP_AND, vterm_bf::OP_MIN, vterm_bf::OP_NOT}) {
        SCOPED_TRACE(op);
        Term term = both;
        term.op = op;
        term.n = 1;
        Tree tree(term, s.index->get());
        tree.initiate();
        vterm *a = static_cast<vterm *>(get_at_dp_tab(tree.root()->op->children, 0));
        vterm *b = static_cast<vterm *>(get_at_dp_tab(tree.root()->op->children, 1));
        const uint32_t got = tree.next(0);
        float wa = 0, wb = 0, w = 0;
        get_weight_vterm(&wa, a, 0, 0, nullptr, s.index->get());
        get_weight_vterm(&wb, b, 0, 0, nullptr, s.index->get());
        get_weight_vterm(&w, tree.root(), 0, 0, nullptr, s.index->get());
        uint32_t vdoc = 7;
        uint64_t offset = 0;
        if (op == vterm_bf::OP_OR || op == vterm_bf::OP_AND) {
            EXPECT_EQ(got, 0u);
            EXPECT_GT(wa, 0.0f);
            EXPECT_FLOAT_EQ(w, wa + wb);
            EXPECT_EQ(get_match_count_vterm(tree.root(), 0, nullptr), 2u);
        } else {
            EXPECT_FLOAT_EQ(w, 1.0f);
        }
        // Posting ends answer for the first child (a, last in doc 0); only OR, AND and NOT
        // tell where the postings begin.
        EXPECT_EQ(last_doc_vterm(&vdoc, &offset, tree.root(), s.index->get()), 0u);
        EXPECT_EQ(get_current_tocpos_vterm(tree.root()), get_current_tocpos_vterm(a));
        offset = 12345;
        first_doc_vterm(nullptr, &offset, tree.root(), s.index->get());
        EXPECT_EQ(offset, op == vterm_bf::OP_MIN ? 12345u : s.index->get()->term_toc_offset[s.corpus.word("a")]);
    }
}

}  // namespace
