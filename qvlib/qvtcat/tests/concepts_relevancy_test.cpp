// Concept frequencies and zone relevancy over results filled by hand: keys with and without
// the type, the zones and weights of a document's size, the early-occurrence raise, the
// per-type cut-offs, and warm calls that allocate nothing. Zone scores are checked against
// the formula written out here over the categorisation rules' relevancy tables.
#include "qvtcat/concepts/concepts_relevancy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/mcatrules/mcat_relevancy.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

tx_test::data_def two_types()
{
    tx_test::data_def def;
    def.patterns = {{"org/COMPANY", TX_PATTERN_CLASSIFIER}, {"org/BRAND", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"acme,0", "zeta,1"};
    return def;
}
constexpr uint32_t COMPANY = 0, BRAND = 1;

// The relevancy fields of the options on a zeroed record.
struct Options {
    concepts_context o{};
    explicit Options(uint32_t relevancy_type)
    {
        o.relevancy_type = relevancy_type;
        o.relevancy_cutoff_ids = init_hash_string(251, 0);
        o.relevancy_cutoffs = init_df_tab(4);
    }
    ~Options()
    {
        free_hash_string(o.relevancy_cutoff_ids);
        free_df_tab(o.relevancy_cutoffs);
    }
    void cutoffs(float fallback) { o.has_relevancy_cutoffs = 1, o.default_relevancy_cutoff = fallback; }
    void cutoff(const char *type, float value)
    {
        const uint32_t k = nb_elt_hash_string(o.relevancy_cutoff_ids);
        add_elt_hash_string(o.relevancy_cutoff_ids, type, k);
        set_at_df_tab(o.relevancy_cutoffs, k, value);
    }
};

struct Session {
    concepts_test::fixture fx{two_types()};
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(fx.extractor);
    ~Session()
    {
        rm_concepts_result(result, 0);
        rm_concepts_engine(engine, 0);
    }
    // One concept per match, in match order, each one word long.
    void add(uint32_t pattern, uint32_t word, const char *info, const char *text = "m")
    {
        const uint32_t m = add_match_tx_result(result->tx_result, static_cast<int32_t>(word), static_cast<int32_t>(word),
                                               0, 0, pattern, text, nullptr, info, fx.extractor->tx);
        ASSERT_NE(m, CONCEPTS_NONE);
        result->nb_pattern_matches = result->nb_concepts = m + 1;
        set_at_dl_tab(result->concept_matches, m, static_cast<int32_t>(m));
    }
    void words(int32_t n) { result->tx_result->nb_words = n; }
    float relevancy(uint32_t i) const { return get_relevancy_concepts_result(i, result); }
    int above(uint32_t i) const { return get_is_above_relevancy_cutoff_concepts_result(i, result); }
};

// The zone score written out from its definition, over the shared tables.
double expected_zone_score(std::vector<uint32_t> p, uint32_t n)
{
    std::sort(p.begin(), p.end());
    const uint32_t z = n / 3;
    uint32_t zone[3] = {0, 0, 0};
    for (uint32_t x : p)
        for (uint32_t k = 1; k <= 3; k++)
            if (x >= 11 && z * k > x) {
                zone[k - 1]++;
                break;
            }
    const auto d = static_cast<uint32_t>(p.size());
    uint32_t w = static_cast<uint32_t>(std::floor(0.8 * d));
    if (w == 0)
        w = d;
    uint32_t s = 0, c = 0;
    for (uint32_t j = 0; j + w <= d; j++)
        if (j == 0 || p[j + w - 1] - p[j] < c)
            c = p[j + w - 1] - p[j], s = p[j];
    const double a = s > z && static_cast<double>(c) / n < 0.1 ? 0.5 : 1.0;
    const bool mixed = n >= 200;
    const double global = mixed ? 0.5 : 1.0, z1 = mixed ? 0.25 : 0, z2 = mixed ? 0.15 : 0, z3 = mixed ? 0.1 : 0;
    const double mix = mixed ? 0.6 : 1.0;
    const double g = compute_global_relevancy(zone[0] + zone[1] + zone[2], n);
    const double l1 = compute_local_relevancy(zone[0], z), l2 = compute_local_relevancy(zone[1], z);
    const double l3 = compute_local_relevancy(zone[2], z);
    const double lmax = compute_local_relevancy(max3(zone[0], zone[1], zone[2]), z);
    double score = a * 10 * ((global * g + z1 * l1 + z2 * l2 + z3 * l3) * mix + (1.0 - mix) * lmax);
    if (p[0] <= 11 && score < 10)
        score += score >= 9.5 ? 0.1 : score >= 9 ? 0.2 : score >= 7 ? 0.5 : 1.0;
    return score;
}

TEST(ConceptsRelevancy, FrequencyKeysCarryTheTypeWhileZoneKeysPoolTypes)
{
    Session s;
    s.add(COMPANY, 0, "IBM");
    s.add(BRAND, 3, "IBM");
    s.add(COMPANY, 5, "IBM");
    s.add(COMPANY, 7, "", "Acme");   // no information: the matched string is the key
    s.words(30);
    Options frequency(1);
    compute_frequency_concepts_result(s.result, s.fx.extractor, &frequency.o, s.engine);
    EXPECT_EQ(get_match_frequency_concepts_result("IBMCOMPANY", s.result), 2u);
    EXPECT_EQ(get_match_frequency_concepts_result("IBMBRAND", s.result), 1u);
    EXPECT_EQ(get_match_frequency_concepts_result("AcmeCOMPANY", s.result), 1u);
    EXPECT_EQ(get_match_frequency_concepts_result("IBM", s.result), 0u);
    EXPECT_EQ(get_match_frequency_concepts_result(nullptr, s.result), 0u);
    const float counts[] = {2, 1, 2, 1};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(s.relevancy(i), counts[i]) << i;
        EXPECT_EQ(s.above(i), 1) << "no cut-offs set";
    }

    // Counted only: relevancy type 0 leaves the relevancies alone.
    Options counting(0);
    set_at_df_tab(s.result->relevancies, 0, 42.0f);
    compute_frequency_concepts_result(s.result, s.fx.extractor, &counting.o, s.engine);
    EXPECT_EQ(get_match_frequency_concepts_result("IBMCOMPANY", s.result), 2u);
    EXPECT_FLOAT_EQ(s.relevancy(0), 42.0f);

    Options zone(2);
    compute_zone_relevancy_concepts_result(s.result, s.fx.extractor, &zone.o, s.engine);
    const float ibm = static_cast<float>(expected_zone_score({0, 3, 5}, 30));
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_FLOAT_EQ(s.relevancy(i), ibm) << i;
    EXPECT_FLOAT_EQ(s.relevancy(3), static_cast<float>(expected_zone_score({7}, 30)));
    // The keys are numbered by first appearance now.
    EXPECT_EQ(get_match_frequency_concepts_result("IBM", s.result), 0u);
    EXPECT_EQ(get_match_frequency_concepts_result("Acme", s.result), 1u);
}

// Each case: occurrence words of one key, document words, the score worked out by hand.
struct ZoneCase {
    const char *what;
    std::vector<uint32_t> words;
    int32_t nb_words;
    double by_hand;
};

// The zone relevancies of one key occurring at the case's words, one concept each.
std::vector<float> zone_relevancies(const ZoneCase &c)
{
    Session s;
    for (uint32_t w : c.words)
        s.add(COMPANY, w, "IBM");
    s.words(c.nb_words);
    Options zone(2);
    compute_zone_relevancy_concepts_result(s.result, s.fx.extractor, &zone.o, s.engine);
    std::vector<float> out;
    for (uint32_t i = 0; i < c.words.size(); i++)
        out.push_back(s.relevancy(i));
    return out;
}

TEST(ConceptsRelevancy, ZoneScoresFollowZonesWeightsDensityAndTheEarlyRaise)
{
    const double g1_30 = compute_global_relevancy(1, 30);   // 0.2
    const double g2_199 = compute_global_relevancy(2, 199);
    const double l1_66 = compute_local_relevancy(1, 66);
    const ZoneCase cases[] = {
        // Zone size 10: word 25 counts for zone 3, word 5 for none; first at 5 raises by 1.
        {"30 words", {5, 25}, 30, 10 * g1_30 + 1.0},
        // One occurrence is its own window: past the first zone and narrow, halved.
        {"one late occurrence", {25}, 30, 0.5 * 10 * g1_30},
        {"first at word 11 raised", {11}, 30, 0.5 * 10 * g1_30 + 1.0},
        {"first at word 12 not raised", {12}, 30, 0.5 * 10 * g1_30},
        // 199 words: the global table only; 200: zones mixed in.
        {"199 words", {100, 150}, 199, 0.5 * 10 * g2_199},
        {"200 words", {100, 150}, 200,
         0.5 * 10 * ((0.5 * compute_global_relevancy(2, 200) + 0.15 * l1_66 + 0.1 * l1_66) * 0.6 + 0.4 * l1_66)},
        {"dense run in a long text", {300, 301, 302, 303, 304, 900}, 1000, 0},
        {"spread", {20, 200, 400, 600, 800}, 1000, 0},
        {"missing position", {CONCEPTS_NONE, 40}, 120, 0},
    };
    for (const ZoneCase &c : cases) {
        const std::vector<float> relevancies = zone_relevancies(c);
        const double formula = expected_zone_score(c.words, static_cast<uint32_t>(c.nb_words));
        if (c.by_hand != 0) {
            EXPECT_NEAR(formula, c.by_hand, 1e-6) << c.what;
        }
        for (float r : relevancies)
            EXPECT_NEAR(r, formula, 1e-5) << c.what;
    }
}

// Worked from the tables by hand, not by the formula above: zone bounds, the window's ties
// and its strict density test, and each band of the early raise.
TEST(ConceptsRelevancy, ZoneScoresWorkedByHand)
{
    std::vector<uint32_t> odd_words;   // 11, 13, ... : all past the quiet start
    for (uint32_t w = 11; w < 50; w += 2)
        odd_words.push_back(w);
    std::vector<uint32_t> two_runs;    // twelve in zone 1, twelve in zone 2 of 300 words
    for (uint32_t w = 0; w < 12; w++)
        two_runs.push_back(11 + w), two_runs.push_back(100 + w);
    const ZoneCase cases[] = {
        {"word 10 counts for no zone, the raise lifts 0", {10}, 30, 1.0},
        {"word 30 of 31 is past zone 3", {30}, 31, 0.0},
        {"word 29 of 31 is in zone 3", {29}, 31, 0.5 * 10 * 0.2},
        // 300 words, zone size 100: word 100 starts zone 2 and is not past the first zone.
        {"the first word of zone 2", {100}, 300, 10 * ((0.5 * 0.1 + 0.15 * 0.2) * 0.6 + 0.4 * 0.2)},
        {"past the first zone and narrow", {101}, 300, 0.5 * 10 * ((0.5 * 0.1 + 0.15 * 0.2) * 0.6 + 0.4 * 0.2)},
        // Window of two: 30 of 300 words is not below a tenth, 29 is.
        {"a window of a tenth is not dense", {120, 150, 200}, 300,
         10 * ((0.5 * 0.6 + 0.15 * 0.6 + 0.1 * 0.2) * 0.6 + 0.4 * 0.6)},
        {"a window under a tenth is dense", {121, 150, 200}, 300,
         0.5 * 10 * ((0.5 * 0.6 + 0.15 * 0.6 + 0.1 * 0.2) * 0.6 + 0.4 * 0.6)},
        // Windows of four both 30 wide: the earliest (130, inside zone 1 of 400) decides.
        {"ties take the earliest window", {130, 140, 150, 160, 170}, 400,
         10 * ((0.5 * 0.8 + 0.25 * 0.2 + 0.15 * 0.8) * 0.6 + 0.4 * 0.8)},
        {"10 is left alone", odd_words, 60, 10.0},
        {"9.5 raised by 0.1", {odd_words.begin(), odd_words.begin() + 11}, 60, 9.6},
        {"9.4 raised by 0.2", two_runs, 300, 9.6},
        {"8 raised by 0.5", {odd_words.begin(), odd_words.begin() + 6}, 60, 8.5},
    };
    for (const ZoneCase &c : cases)
        EXPECT_NEAR(zone_relevancies(c)[0], c.by_hand, 1e-4) << c.what;
}

TEST(ConceptsRelevancy, CutoffIsPassedByFrequencyAtEqualityButNotByZone)
{
    Session s;
    s.add(COMPANY, 5, "IBM");
    s.add(COMPANY, 25, "IBM");
    s.words(30);
    Options zone(2);
    zone.cutoffs(3.0f);
    compute_zone_relevancy_concepts_result(s.result, s.fx.extractor, &zone.o, s.engine);
    EXPECT_FLOAT_EQ(s.relevancy(0), 3.0f);
    EXPECT_EQ(s.above(0), 0) << "equal to the cut-off fails";

    Session f;
    for (uint32_t w : {1u, 2u, 3u})
        f.add(COMPANY, w, "IBM");
    f.words(30);
    Options frequency(1);
    frequency.cutoffs(3.0f);
    compute_frequency_concepts_result(f.result, f.fx.extractor, &frequency.o, f.engine);
    EXPECT_FLOAT_EQ(f.relevancy(0), 3.0f);
    EXPECT_EQ(f.above(0), 1) << "equal to the cut-off passes";
}

TEST(ConceptsRelevancy, PerTypeCutoffsWithZeroFallingBackToTheDefault)
{
    Session s;
    s.add(COMPANY, 1, "IBM");
    s.add(COMPANY, 2, "IBM");
    s.add(BRAND, 3, "Zeta");
    s.add(BRAND, 4, "Zeta");
    s.words(30);
    Options frequency(1);
    frequency.cutoffs(3.0f);
    frequency.cutoff("COMPANY", 0.0f);   // means the default, not "everything passes"
    frequency.cutoff("BRAND", 1.5f);
    compute_frequency_concepts_result(s.result, s.fx.extractor, &frequency.o, s.engine);
    EXPECT_EQ(s.above(0), 0);
    EXPECT_EQ(s.above(2), 1);

    // Without a table of types the default serves all.
    hash_string *table = frequency.o.relevancy_cutoff_ids;
    frequency.o.relevancy_cutoff_ids = nullptr;
    compute_frequency_concepts_result(s.result, s.fx.extractor, &frequency.o, s.engine);
    EXPECT_EQ(s.above(0), 0);
    EXPECT_EQ(s.above(2), 0);
    frequency.o.relevancy_cutoff_ids = table;

    // Without has_relevancy_cutoffs the table is not consulted.
    frequency.o.has_relevancy_cutoffs = 0;
    frequency.o.default_relevancy_cutoff = 100.0f;
    compute_frequency_concepts_result(s.result, s.fx.extractor, &frequency.o, s.engine);
    EXPECT_EQ(s.above(0), 1);
    EXPECT_EQ(s.above(2), 1);
}

// Tagger mode: the key is the noun phrase alone, the words are the tagger's, and only the zone
// computation finds the cut-off of "NP".
TEST(ConceptsRelevancy, TaggerModeKeysWordsAndCutoffs)
{
    concepts_test::fixture fx(two_types());
    hntagger tagger{};
    fx.extractor->hntagger = &tagger;
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result = init_concepts_result(fx.extractor);
    fx.extractor->hntagger = nullptr;   // borrowed for the result only
    ASSERT_NE(result->tagger_result, nullptr);
    hntagger_result *tr = result->tagger_result;
    strcpy_d_string(tr->text, "red car red car");
    tr->word_count = 30;
    const int32_t offsets[] = {0, 2, 4, 6, 8, 10, 12, 14};
    for (uint32_t k = 0; k < 8; k++)
        set_at_dl_tab(tr->offsets, k, offsets[k]);
    for (const char *w : {"red", "car", "red", "car"}) {
        d_strings_add_str(tr->words, w);
        d_strings_add_str(tr->roots, w);
        d_strings_add_str(tr->tag_names, ":NN");
    }
    ASSERT_EQ(add_concept_match_hntagger(tr, 0, 1), 1);
    ASSERT_EQ(add_concept_match_hntagger(tr, 2, 3), 1);
    result->tx_result->nb_words = 5000;   // not the tagger's count

    Options frequency(1);
    frequency.cutoffs(3.0f);
    frequency.cutoff("NP", 1.0f);
    compute_frequency_concepts_result(result, fx.extractor, &frequency.o, engine);
    EXPECT_EQ(get_match_frequency_concepts_result("red car", result), 2u);
    float relevancy = 0;
    get_df_tab(result->relevancies, 1, &relevancy);
    EXPECT_FLOAT_EQ(relevancy, 2.0f);
    EXPECT_EQ(get_at_dl_tab(result->above_cutoff, 1), 0) << "the default cut-off, not NP's";

    Options zone(2);
    zone.cutoffs(100.0f);
    zone.cutoff("NP", 0.5f);
    compute_zone_relevancy_concepts_result(result, fx.extractor, &zone.o, engine);
    get_df_tab(result->relevancies, 0, &relevancy);
    EXPECT_NEAR(relevancy, expected_zone_score({0, 2}, 30), 1e-5);
    EXPECT_EQ(get_at_dl_tab(result->above_cutoff, 0), 1) << "NP's cut-off";
    rm_concepts_result(result, 0);
    rm_concepts_engine(engine, 0);
}

TEST(ConceptsRelevancy, EmptyResultOnlyEmptiesTheFrequencies)
{
    Session s;
    add_elt_hash_string(s.result->match_frequencies, "stale", 7);
    set_at_df_tab(s.result->relevancies, 0, 5.0f);
    Options frequency(1), zone(2);
    compute_frequency_concepts_result(s.result, s.fx.extractor, &frequency.o, s.engine);
    EXPECT_EQ(get_match_frequency_concepts_result("stale", s.result), 0u);
    add_elt_hash_string(s.result->match_frequencies, "stale", 7);
    compute_zone_relevancy_concepts_result(s.result, s.fx.extractor, &zone.o, s.engine);
    EXPECT_EQ(get_match_frequency_concepts_result("stale", s.result), 0u);
    float kept = 0;
    get_df_tab(s.result->relevancies, 0, &kept);
    EXPECT_FLOAT_EQ(kept, 5.0f);
}

TEST(ConceptsRelevancy, WarmCallsAllocateNothing)
{
    Session s;
    for (uint32_t w = 0; w < 40; w++)
        s.add(w % 2 == 0 ? COMPANY : BRAND, w * 7, w % 3 == 0 ? "IBM" : "", w % 5 == 0 ? "Acme" : "Zeta");
    s.words(300);
    Options frequency(1), zone(2);
    frequency.cutoffs(2.0f);
    zone.cutoffs(2.0f);
    zone.cutoff("BRAND", 4.0f);
    compute_frequency_concepts_result(s.result, s.fx.extractor, &frequency.o, s.engine);
    compute_zone_relevancy_concepts_result(s.result, s.fx.extractor, &zone.o, s.engine);
    qv_test::FailNthAllocation counting(0);
    for (int round = 0; round < 3; round++) {
        compute_frequency_concepts_result(s.result, s.fx.extractor, &frequency.o, s.engine);
        compute_zone_relevancy_concepts_result(s.result, s.fx.extractor, &zone.o, s.engine);
    }
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
}

}  // namespace
