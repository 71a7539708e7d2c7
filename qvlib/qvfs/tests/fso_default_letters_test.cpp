// Tests of the bands' default letters: how one is chosen and kept.
#include "qvfs/algo/fso_default_letters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/tests/fso_reverse_test_support.h"
#include "qvtest/qv_test_support.h"

using namespace fso_rev_test;

namespace {

const uint32_t both_bands[] = {0, 1};

// A two-band MUL_L4 with state 0 of type 0 and state 1 of type 5. An edge reads {from, {band 0,
// band 1}, to}, so edges may only name states 0 and 1.
fso *two_bands(const std::vector<edge> &edges) { return make(kind::mul_l4, {0, 5}, edges); }

// The letter must be unused on all the listed bands at once. '?' comes first; if it is taken, the
// lowest free byte counted from 1 is used, so with '?', 'a', 1 and 2 in use the answer is 3.
TEST(DefaultLetters, ByteBandsTakeTheQuestionMarkOrTheFirstFreeByte)
{
    struct Case {
        std::vector<edge> edges;
        uint32_t want;
    };
    const Case cases[] = {
        {{{0, {'a', 'b'}, 1}}, '?'},
        {{}, '?'},
        {{{0, {'a', '?'}, 1}}, 1},                  // '?' on the second band counts too
        {{{0, {'?', 'a'}, 1}, {0, {1, 2}, 1}}, 3},
    };
    for (const Case &c : cases) {
        fso_ptr f(two_bands(c.edges));
        // The direct search runs before the default is set, because it reports an error once a
        // default band exists. The create call must then arrive at the same letter and store it
        // for both bands.
        EXPECT_EQ(find_potential_default_char(f.get(), 0, 2, both_bands), c.want);
        create_default_symbol_if_absent_fso(f.get(), 0, 2, both_bands);
        const props *p = f->slots.props(f.get());
        EXPECT_EQ(p->default_band, 0u);
        EXPECT_EQ(p->defaults[0], c.want);
        EXPECT_EQ(p->defaults[1], c.want);
    }
}

TEST(DefaultLetters, RuleShellsTakeTheHighestFreeByte)
{
    fso_ptr f(two_bands({}));
    // The letters to avoid come from a second automaton; f itself has no edges. 255 is taken
    // there, so the choice falls to 254, and '?' is not preferred although it is free.
    fso_ptr letters(two_bands({{0, {255, 'a'}, 1}}));
    create_default_symbol_if_absent_avoiding_fso(f.get(), 0, 2, both_bands, letters.get());
    EXPECT_EQ(f->slots.props(f.get())->defaults[0], 254u);
}

TEST(DefaultLetters, EveryByteUsedWarnsAndGives255)
{
    std::vector<edge> edges;
    // Fills both bands with 1 to 254, '?' included. Neither 0 nor 255 counts as a free choice in
    // this search, so it warns and falls back to 255.
    for (uint32_t l = 1; l < 255; l++)
        edges.push_back({0, {l, l}, 1});
    fso_ptr f(two_bands(edges));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(find_potential_default_char(f.get(), 0, 2, both_bands), 255u);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_NE(errors.last().find("I can't find any unused symbol"), std::string::npos);
}

TEST(DefaultLetters, EpsilonLetterIsNeverChosen)
{
    fso_ptr f(two_bands({{0, {'a', 'b'}, 1}}));
    // No edge carries '?', yet being the epsilon letter of band 0 is enough to rule it out, and
    // the search goes on to 1.
    set_epsilon_fso(f.get(), 0, '?');
    EXPECT_EQ(find_potential_default_char(f.get(), 0, 2, both_bands), 1u);
}

TEST(DefaultLetters, ExistingDefaultBandIsKept)
{
    fso_ptr f(two_bands({{0, {'a', 'b'}, 1}}));
    const uint32_t band1[] = {1};
    // The default is set on band 1 only. The create call then has to leave everything as it is,
    // without filling defaults[0] and without raising an error.
    sets_default_char(f.get(), 1, 1, band1, 'x');
    qv_test::ErrorRecorder errors;
    create_default_symbol_if_absent_fso(f.get(), 0, 2, both_bands);
    const props *p = f->slots.props(f.get());
    EXPECT_EQ(p->default_band, 1u);
    EXPECT_EQ(p->defaults[0], QV_NONE);
    EXPECT_EQ(p->defaults[1], uint32_t{'x'});
    EXPECT_EQ(errors.count(), 0u);
    // Asked directly, the search reports the band already set and still answers.
    EXPECT_EQ(find_potential_default_char(f.get(), 0, 2, both_bands), '?');
    EXPECT_TRUE(errors.any_contains("is already the default character band"));
}

TEST(DefaultLetters, BandBeyondTheAutomatonIsReported)
{
    fso_ptr f(two_bands({{0, {'a', 'b'}, 1}}));
    // With two bands the highest index is 1, so the second entry is out of range. The create call
    // then sets no default at all, while the direct search reports the band and still answers from
    // the rest.
    const uint32_t bands[] = {0, 2};
    qv_test::ErrorRecorder errors;
    create_default_symbol_if_absent_fso(f.get(), 0, 2, bands);
    EXPECT_TRUE(errors.any_contains("band_with_default[1]=2 is greater than dim-1=1"));
    EXPECT_EQ(f->slots.props(f.get())->default_band, QV_NONE);
    EXPECT_EQ(find_potential_default_char(f.get(), 0, 2, bands), '?');
    EXPECT_TRUE(errors.any_contains("error 1 find_potential_default_char"));
}

TEST(DefaultLetters, DictionaryBandGetsAQuestionMarkText)
{
    fso_ptr fresh(make(kind::at_l44, {0, 5}, {{0, {'a'}, 1}}));
    const uint32_t band0[] = {0};
    alph_o *a = fresh->slots.getAlph(fresh.get(), 0);
    // On a dictionary band the answer is the index of a text in the alphabet, not a byte value, so
    // it is compared with a lookup of "?".
    const uint32_t plain = find_potential_default_char(fresh.get(), 0, 1, band0);
    EXPECT_EQ(plain, inString_alph_o(a, "?", nullptr));   // the byte texts hold "?", unused

    const uint32_t q = inString_alph_o(a, "?", nullptr);
    fso_ptr used(make(kind::at_l44, {0, 5}, {{0, {q}, 1}}));
    alph_o *b = used->slots.getAlph(used.get(), 0);
    const uint32_t longer = find_potential_default_char(used.get(), 0, 1, band0);
    EXPECT_EQ(longer, inString_alph_o(b, "??", nullptr));
    // The comparison above would also hold if the search and the lookup both gave QV_NONE, so a
    // real index is asked for as well.
    EXPECT_NE(longer, QV_NONE);
}

TEST(DefaultLetters, OtherAlphabetKindIsUnknown)
{
    fso_ptr f(make(kind::at_l44, {0}, {}));
    f->slots.setAlph(f.get(), 0, new_alp_int_alph_o(0));
    const uint32_t band0[] = {0};
    qv_test::ErrorRecorder errors;
    // The 0 comes with an error and is not a usable letter; the create call accordingly leaves
    // default_band unset.
    EXPECT_EQ(find_potential_default_char(f.get(), 0, 1, band0), 0u);
    EXPECT_TRUE(errors.any_contains("Unknown alphabet type."));
    create_default_symbol_if_absent_fso(f.get(), 0, 1, band0);
    EXPECT_EQ(f->slots.props(f.get())->default_band, QV_NONE);
}

// The default letter is fine on band 0, the default band, whatever band 1 holds. It is an offence
// on band 1 when band 0 reads another letter, as in 'a':'?'. The result is the number of an
// offending state, so 0 means state 0, and QV_NONE means none was found.
TEST(DefaultLetters, SemanticCheckFindsDefaultOnlyOffTheDefaultBand)
{
    constexpr uint32_t D = '?';
    struct Case {
        std::vector<edge> edges;
        uint32_t want;
    };
    const Case cases[] = {
        {{{0, {'a', D}, 1}}, 0},
        {{{0, {D, D}, 1}, {1, {'a', 'b'}, 0}}, QV_NONE},
        {{{0, {'a', D}, 1}, {1, {'b', D}, 0}}, 1},    // the last offending state
        {{{0, {D, 'a'}, 1}}, QV_NONE},
    };
    for (const Case &c : cases) {
        fso_ptr f(two_bands(c.edges));
        sets_default_char(f.get(), 0, 2, both_bands, D);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(check_default_semantic(f.get(), 1), c.want);
        EXPECT_TRUE(errors.any_starts_with("check_default_semantic"));
        EXPECT_EQ(errors.any_contains("Incorrect semantic of default at state"), c.want != QV_NONE);
    }
    // No default has been declared here, so '?' on band 1 is an ordinary letter and the same edge
    // that offends in the first case passes.
    fso_ptr none(two_bands({{0, {'a', D}, 1}}));
    EXPECT_EQ(check_default_semantic(none.get(), 0), QV_NONE);
}

}   // namespace
