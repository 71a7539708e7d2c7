// The pattern walk over formatted contexts: token and concept letters with their weights
// and output flags, concept pairs tried before the token after them, the default letter at
// the end, paths that meet collapsed, long outputs cut, and unformatted records refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvix/index/rux_context.h"
#include "qvqa/cont_result.h"
#include "qvqa/qa_result.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

struct Arc {
    uint32_t from;
    uint32_t letter;
    float weight;
    uint32_t output;   // the output flag
    uint32_t to;
};

// A three-band pattern: letter, weight, output flag.
class Pattern {
public:
    Pattern(uint32_t nb_states, const std::vector<Arc> &arcs, const std::vector<uint32_t> &finals,
            uint32_t default_letter = QV_NONE)
    {
        mul_l4 *m = init_mul_l4(nb_states, 3);
        for (uint32_t s = 0; s < nb_states; s++)
            add_state_mul_l4(m);
        for (const Arc &a : arcs) {
            uint32_t labels[3] = {a.letter, 0, a.output};
            std::memcpy(&labels[1], &a.weight, 4);
            EXPECT_NE(add_tr_mul_l4_ordered(m, a.from, labels, a.to), nullptr);
        }
        for (uint32_t s : finals)
            m->state[s]->type = FSO_FINAL;
        m->props->defaults[RUX_PATTERN_LETTER_BAND] = default_letter;
        f_ = mul_l4_to_fsobject(m);
    }
    ~Pattern() { rm_fsobject(f_); }
    fso *get() const { return f_; }

private:
    fso *f_;
};

struct Concept {
    uint32_t pos, skip, symbol;
};

rux_context *formatted(const std::vector<uint32_t> &tokens, const std::vector<Concept> &concepts)
{
    rux_context *c = init_rux_context();
    c->level = RUX_CONTEXT_CONCEPTS;
    for (uint32_t t : tokens)
        EXPECT_EQ(add_token_rux_context(c, t, 0, RUX_CASE_AS_STORED, nullptr), 1);
    for (const Concept &k : concepts)
        EXPECT_EQ(add_concept_rux_context(c, k.pos, k.skip, k.symbol), 1);
    EXPECT_EQ(format_rux_context(c), 1);
    return c;
}

// Entries written directly, for forms the formatter never makes (pairs at the end).
struct Entry {
    bool is_concept;
    uint32_t skip, symbol;
};
rux_context *entries(const std::vector<Entry> &list)
{
    rux_context *c = init_rux_context();
    for (const Entry &e : list) {
        d_string_add_char(c->concept_flags, e.is_concept ? RUX_CONCEPT_ENTRY : 0);
        d_string_add_char(c->token_flags, e.is_concept ? 0 : 1);
        set_at_dl_tab(c->skips, c->nb_entries, static_cast<int32_t>(e.skip));
        set_at_dl_tab(c->entry_symbols, c->nb_entries, static_cast<int32_t>(e.symbol));
        c->nb_entries++;
    }
    c->formatted = 1;
    return c;
}

struct Found {
    int32_t score;
    std::vector<uint32_t> output;
    uint32_t start, end;
    bool operator==(const Found &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Found &f)
{
    os << "{score " << f.score << ", start " << f.start << ", end " << f.end << ", output";
    for (uint32_t id : f.output)
        os << ' ' << id;
    return os << '}';
}

// Each walk's matches in the order recorded; the answers they became stay in answers_.
class RuxContextPattern : public testing::Test {
protected:
    void SetUp() override { answers_ = init_qa_result(); }
    void TearDown() override
    {
        rm_qa_result(answers_);
        for (rux_context *c : contexts_)
            rm_rux_context(c, 0);
    }

    rux_context *keep(rux_context *c)
    {
        contexts_.push_back(c);
        return c;
    }

    std::vector<Found> walk(const rux_context *c, const Pattern &p, uint32_t doc = 4, uint32_t cid = 2)
    {
        cont_result matches{9, 9, {}};
        EXPECT_EQ(apply_pattern_buff_rux_context(answers_, &matches, c, doc, cid, p.get(), nullptr, nullptr, nullptr),
                  1);
        EXPECT_EQ(matches.doc, doc);
        EXPECT_EQ(matches.cid, cid);
        std::vector<Found> found;
        for (const cont_match &m : matches.matches)
            found.push_back({m.score, m.output, m.start, m.end});
        return found;
    }

    std::vector<uint32_t> answer(uint32_t candidate) const
    {
        std::vector<uint32_t> ids = answers_->ids.at(candidate);
        EXPECT_EQ(ids.back(), QA_RESULT_END_OF_IDS);
        ids.pop_back();
        return ids;
    }

    qa_result *answers_ = nullptr;
    std::vector<rux_context *> contexts_;
};

TEST_F(RuxContextPattern, TokenPatternScoresItsWeightsLessItsLength)
{
    // 20 (weight 1, output) then 30 (weight 0.0017: 1.7 thousandths, truncated to 1).
    const Pattern p(3, {{0, 20, 1.0f, 1, 1}, {1, 30, 0.0017f, 0, 2}}, {2});
    const rux_context *c = keep(formatted({10, 20, 30, 20, 40}, {}));
    EXPECT_EQ(walk(c, p), (std::vector<Found>{{1001 + 1 - 3, {20}, 1, 3}}));

    ASSERT_EQ(answers_->nb_candidates, 1u);
    EXPECT_EQ(answer(0), (std::vector<uint32_t>{20}));
    EXPECT_EQ(answers_->scores[0], 999);
    std::vector<qa_occurrence> where;
    ASSERT_EQ(get_occurrences_qa_result(answers_, 0, &where), 1u);
    EXPECT_EQ(where[0].doc, 4u);
    EXPECT_EQ(where[0].position, 2u);
    EXPECT_EQ(where[0].score, 999);

    // The same answer in another context adds an occurrence, not a candidate; the same
    // call through the engine-free form gives the same.
    ASSERT_EQ(apply_pattern_rux_context(answers_, c, 6, 0, p.get(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(answers_->nb_candidates, 1u);
    ASSERT_EQ(get_occurrences_qa_result(answers_, 0, &where), 2u);
    EXPECT_EQ(where[1].doc, 6u);
    EXPECT_EQ(where[1].position, 0u);
}

TEST_F(RuxContextPattern, ConceptPairsAreReadBeforeTheTokenAfterThem)
{
    // Entries: 1 | CITY CITY | 2 3 4, CITY spanning 2 3. From state 1 the concept (output,
    // weight 2) and the token 2 (no output) are both followed, the concept first; the
    // token's match is recorded first as it ends sooner.
    const uint32_t city = 100;
    const Pattern p(5, {{0, 1, 0.0f, 0, 1}, {1, city, 2.0f, 1, 2}, {2, 4, 0.0f, 0, 3}, {1, 2, 0.0f, 0, 4}}, {3, 4});
    const rux_context *c = keep(formatted({1, 2, 3, 4}, {{1, 2, city}}));
    ASSERT_EQ(c->nb_entries, 6u);
    EXPECT_EQ(walk(c, p), (std::vector<Found>{{0 + 0 - 4, {}, 0, 4}, {2000 + 0 - 6, {2, 3}, 0, 6}}));
    // The empty output names no answer.
    ASSERT_EQ(answers_->nb_candidates, 1u);
    EXPECT_EQ(answer(0), (std::vector<uint32_t>{2, 3}));
}

TEST_F(RuxContextPattern, StackedConceptsEachSpanTheirOwnTokens)
{
    // Entries: 1 | CITY CITY ORG ORG | 2 3 4 with CITY over 2 3 and ORG over 2. A run of
    // pairs is one start, each pair is tried from it, and a concept's span passes over the
    // pairs stacked after it.
    const uint32_t city = 100, org = 101;
    const Pattern p(4, {{0, city, 0.0f, 1, 1}, {0, org, 0.0f, 1, 2}, {1, 4, 0.0f, 0, 3}, {2, 3, 0.0f, 0, 3}}, {3});
    const rux_context *c = keep(formatted({1, 2, 3, 4}, {{1, 2, city}, {0, 1, org}}));
    ASSERT_EQ(c->nb_entries, 8u);
    EXPECT_EQ(walk(c, p), (std::vector<Found>{{1 - 8, {2, 3}, 1, 8}, {1 - 7, {2}, 1, 7}}));
}

TEST_F(RuxContextPattern, DefaultLetterReadsOnlyTheEnd)
{
    // The default letter 999 stands for the end that a run of pairs reaches, never for a
    // token without a transition of its own.
    const uint32_t any = 999, city = 100;
    const Pattern p(3, {{0, 5, 0.0f, 1, 1}, {1, any, 0.5f, 0, 2}}, {2}, any);
    const rux_context *at_end = keep(entries({{false, 0, 5}, {true, 0, city}, {true, 0, city}}));
    EXPECT_EQ(walk(at_end, p), (std::vector<Found>{{500 + 0 - 4, {5}, 0, 4}}));
    const rux_context *token_after = keep(entries({{false, 0, 5}, {false, 0, 6}}));
    EXPECT_EQ(walk(token_after, p), std::vector<Found>{});
    const Pattern no_default(3, {{0, 5, 0.0f, 1, 1}, {1, any, 0.5f, 0, 2}}, {2});
    EXPECT_EQ(walk(at_end, no_default), std::vector<Found>{});
}

TEST_F(RuxContextPattern, PathsThatMeetAreWalkedOnce)
{
    // Two paths on 7 8 reach state 3 with equal score and output: one match, not two. A
    // third path with another weight stays apart.
    const Pattern p(5,
                    {{0, 7, 1.0f, 1, 1}, {0, 7, 1.0f, 1, 2}, {1, 8, 0.0f, 0, 3}, {2, 8, 0.0f, 0, 3},
                     {0, 7, 3.0f, 1, 4}, {4, 8, 0.0f, 0, 3}},
                    {3});
    const rux_context *c = keep(formatted({7, 8}, {}));
    EXPECT_EQ(walk(c, p), (std::vector<Found>{{1000 - 2, {7}, 0, 2}, {3000 - 2, {7}, 0, 2}}));
    // One output, one occurrence of the context with the better score.
    ASSERT_EQ(answers_->nb_candidates, 1u);
    EXPECT_EQ(answers_->scores[0], 2998);
    std::vector<qa_occurrence> where;
    EXPECT_EQ(get_occurrences_qa_result(answers_, 0, &where), 1u);
}

TEST_F(RuxContextPattern, LongOutputIsCutWithItsMessage)
{
    // One concept over 1000 tokens, output whole: 997 ids are kept.
    std::vector<uint32_t> tokens;
    for (uint32_t i = 0; i < 1000; i++)
        tokens.push_back(2000 + i);
    const Pattern p(2, {{0, 100, 0.0f, 1, 1}}, {1});
    const rux_context *c = keep(formatted(tokens, {{0, 1000, 100}}));
    testing::internal::CaptureStderr();
    const std::vector<Found> found = walk(c, p);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "apply_hquery_pattern_tocc ERROR yy_output too int32_t\n");
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].output.size(), RUX_PATTERN_MAX_OUTPUT);
    EXPECT_EQ(found[0].output.back(), 2000 + RUX_PATTERN_MAX_OUTPUT - 1);
    EXPECT_EQ(found[0].end, 1002u);
}

TEST_F(RuxContextPattern, WeightsCountInTruncatedThousandthsWithinBounds)
{
    // One token read with the weight; the match ends one entry on, so the score is the
    // weight's points less 1.
    struct WeightCase {
        float weight;
        int32_t points;
    };
    const WeightCase cases[] = {
        {0.0f, 0},         {10000.0f, 10000000},  {0.0017f, 1},           {-0.0017f, -1},
        {2.5e6f, INT32_MAX}, {-3e6f, INT32_MIN},  {std::nanf(""), 0},
    };
    const rux_context *c = keep(formatted({7}, {}));
    for (const WeightCase &w : cases) {
        SCOPED_TRACE(w.weight);
        const Pattern p(2, {{0, 7, w.weight, 0, 1}}, {1});
        const std::vector<Found> found = walk(c, p);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].score, static_cast<int32_t>(static_cast<uint32_t>(w.points) - 1u));
    }
}

TEST_F(RuxContextPattern, UnformattedRecordIsRefused)
{
    const Pattern p(2, {{0, 1, 0.0f, 1, 1}}, {1});
    rux_context *c = keep(formatted({1}, {}));
    c->formatted = 0;
    cont_result matches{0, 0, {{1, {}, 0, 0}}};
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(apply_pattern_buff_rux_context(answers_, &matches, c, 0, 0, p.get(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(errors.last(), "Non formatted concept");
    EXPECT_EQ(answers_->nb_candidates, 0u);
}

TEST_F(RuxContextPattern, EmptyAndFinalStartRecordEmptyMatches)
{
    // A final start state matches at every start with nothing read.
    const Pattern p(1, {}, {0});
    const rux_context *c = keep(formatted({1, 2}, {}));
    EXPECT_EQ(walk(c, p), (std::vector<Found>{{0, {}, 0, 0}, {0, {}, 1, 1}}));
    const rux_context *empty = keep(formatted({}, {}));
    EXPECT_EQ(walk(empty, p), std::vector<Found>{});
    EXPECT_EQ(answers_->nb_candidates, 0u);
}

}  // namespace
