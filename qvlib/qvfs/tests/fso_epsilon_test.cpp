// Tests of the bands' epsilon letters: reading, setting and choosing one.
#include "qvfs/algo/fso_epsilon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/tests/fso_reverse_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using namespace fso_rev_test;

namespace {

// Looks the text up without adding it, unlike inAddString_alph_o, so a check that a letter was
// created cannot create it itself. An unknown text gives QV_NONE.
uint32_t letter_of_text(alph_o *a, const char *text) { return inString_alph_o(a, text, nullptr); }

// An AT_L44 of one state over a dictionary alphabet that holds the texts.
fso *over_dictionary(std::initializer_list<const char *> texts = {})
{
    fso *f = at_l44_to_fsobject(init_at_l44(1));
    f->slots.addState(f);
    // With the default empty list the dictionary starts without texts, and the tests add theirs
    // later through getAlph.
    f->slots.setAlph(f, 0, dictionary_alphabet(texts));
    return f;
}

}   // namespace

TEST(FsoEpsilon, CharBandTakesTheSmallestByteNoTransitionUses)
{
    struct Case {
        std::vector<uint32_t> labels;
        uint32_t want;
    };
    // The search goes upwards from 0 and stops at the first gap: with 0, 1, 2 and 4 used it gives
    // 3, and with no transitions at all it gives 0. The order of the labels does not matter.
    const Case cases[] = {
        {{'a', 'b', 0}, 1},
        {{'a', 'b'}, 0},
        {{0, 1, 2, 4}, 3},
        {{}, 0},
    };
    for (const Case &c : cases) {
        std::vector<edge> edges;
        for (uint32_t l : c.labels)
            edges.push_back({0, {l}, 1});
        fso_ptr f(make(kind::at_l13, {0, 5}, edges));
        create_epsilon_if_absent_fso(f.get(), 0);
        EXPECT_EQ(get_epsilon_fso(f.get(), 0), c.want);
        // The flag becomes PROP_YES although no transition carries the chosen letter yet.
        EXPECT_EQ(f->slots.props(f.get())->epsilon_transitions, PROP_YES);
    }
}

TEST(FsoEpsilon, CharBandWithEveryByteUsedWarnsAndTakes255)
{
    std::vector<edge> edges;
    // The labels take 0 to 254. Letter 255 is then the fallback, and it comes with a warning,
    // unlike a letter found by the ordinary search.
    for (uint32_t l = 0; l < 255; l++)
        edges.push_back({0, {l}, 1});
    fso_ptr f(make(kind::at_l13, {0, 5}, edges));
    qv_test::ErrorRecorder errors;
    create_epsilon_if_absent_fso(f.get(), 0);
    EXPECT_EQ(get_epsilon_fso(f.get(), 0), 255u);
    // Stops the test here if nothing was raised, since the next line reads the first recorded
    // error.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(errors.last(), "I can't find any unused symbol to create a default symbol.\n");
}

TEST(FsoEpsilon, DictionaryBandTakesTheFirstUnknownCandidate)
{
    struct Case {
        std::vector<const char *> known;
        const char *want;
    };
    const Case cases[] = {
        {{}, "E"},
        {{"E"}, "<E>"},
        {{"E", "<E>"}, "<?"},
        {{"<E>", "<?", "E"}, "<??"},
        {{"<?"}, "E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        fso_ptr f(over_dictionary());
        alph_o *a = f->slots.getAlph(f.get(), 0);
        for (const char *t : c.known)
            inAddString_alph_o(a, t);
        // Counted after the known texts are in, so the later check for letters + 1 sees just the
        // one text that the epsilon adds.
        const uint32_t letters = nbStrings_alph_o(a);
        create_epsilon_if_absent_fso(f.get(), 0);
        EXPECT_EQ(get_epsilon_fso(f.get(), 0), letter_of_text(a, c.want));
        EXPECT_EQ(nbStrings_alph_o(a), letters + 1);
    }
}

TEST(FsoEpsilon, DictionaryCandidatesPastTheHundredthWarnEachTime)
{
    fso_ptr f(over_dictionary());
    alph_o *a = f->slots.getAlph(f.get(), 0);
    inAddString_alph_o(a, "E");
    inAddString_alph_o(a, "<E>");
    // E and <E> are the first two candidates and "<" with n marks is number n + 2, so 99 marks
    // fill candidates 1 to 101 and the free one is number 102, with 100 marks.
    for (uint32_t marks = 1; marks <= 99; marks++)
        inAddString_alph_o(a, ("<" + std::string(marks, '?')).c_str());
    qv_test::ErrorRecorder errors;
    create_epsilon_if_absent_fso(f.get(), 0);
    const std::string want = "<" + std::string(100, '?');
    // The warnings do not end the search: the long candidate is still added and becomes the
    // letter.
    EXPECT_EQ(get_epsilon_fso(f.get(), 0), letter_of_text(a, want.c_str()));
    ASSERT_EQ(errors.count(), 2u);   // before the 101st and the 102nd candidate
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(errors.last(), "I can't find a default symbol shorter than 100 -- something is wrong.\n");
}

TEST(FsoEpsilon, AllBandsShareTheLetterFoundForBand0)
{
    fso_ptr f(make(kind::mul_l4, {0, 5}, {{0, {0, 2}, 1}}));
    // QV_NONE in place of a band number asks for all bands at once.
    create_epsilon_if_absent_fso(f.get(), QV_NONE);
    EXPECT_EQ(get_epsilon_fso(f.get(), 0), 1u);   // 0 and 2 are used on some band
    EXPECT_EQ(get_epsilon_fso(f.get(), 1), 1u);

    // A new automaton is needed because f already has its letters, and existing letters are kept,
    // which would make the second function pass without doing anything.
    fso_ptr g(make(kind::mul_l4, {0, 5}, {{0, {0, 2}, 1}}));
    create_epsilons_if_absent_fso(g.get());
    EXPECT_EQ(get_epsilon_fso(g.get(), 0), 1u);
    EXPECT_EQ(get_epsilon_fso(g.get(), 1), 1u);

    fso_ptr h(make(kind::mul_l4, {0, 5}, {{0, {'a', 'b'}, 1}}));
    const uint32_t band1 = 1;
    // Takes a count and a list of bands. Only band 1 is listed, so band 0 stays at QV_NONE, and
    // with 'a' and 'b' as the only labels the smallest free letter is 0.
    create_epsilon_for_bands_if_absent_fso(h.get(), 1, &band1);
    EXPECT_EQ(get_epsilon_fso(h.get(), 0), QV_NONE);
    EXPECT_EQ(get_epsilon_fso(h.get(), 1), 0u);
}

TEST(FsoEpsilon, AnExistingLetterStaysAndOnlyTheFlagIsSet)
{
    fso_ptr f(make(kind::at_l13, {0, 5}, {{0, {'a'}, 1}}));
    // Written straight into the properties so that the letter is present while the flag says no. A
    // fresh search would give 0, as only 'a' is used, so reading 'e' back proves that the letter
    // was kept.
    f->slots.props(f.get())->epsilon[0] = 'e';
    f->slots.props(f.get())->epsilon_transitions = PROP_NO;
    create_epsilon_if_absent_fso(f.get(), 0);
    EXPECT_EQ(get_epsilon_fso(f.get(), 0), uint32_t{'e'});
    EXPECT_EQ(f->slots.props(f.get())->epsilon_transitions, PROP_YES);
}

TEST(FsoEpsilon, OtherAlphabetsAndBadBandsAreRefusedButTheFlagIsSet)
{
    fso_ptr with_int(make(kind::at_l44, {0}, {}));
    alph_o *ints = new_alp_int_alph_o(ALP_INT_PLAIN);
    with_int->slots.setAlph(with_int.get(), 0, ints);
    fso_ptr without(at_l44_to_fsobject(init_at_l44(1)));   // no alphabet at all
    fso_ptr one_band(make(kind::at_l13, {0}, {}));
    struct Case {
        fso *f;
        uint32_t band;
        const char *message;
    };
    // The cases borrow plain pointers from the fso_ptr variables above, which must outlive the
    // loop.
    const Case cases[] = {
        {with_int.get(), 0, "Unknown alphabet type.\n"},
        {without.get(), 0, "Unknown alphabet type.\n"},
        {one_band.get(), 3, "Band 3 is out of range: the automaton has 1 bands\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        create_epsilon_if_absent_fso(c.f, c.band);
        EXPECT_EQ(errors.last(), c.message);
        EXPECT_EQ(get_epsilon_fso(c.f, 0), QV_NONE);
        // The flag is set even when the request is refused, so PROP_YES alone does not mean that a
        // band has an epsilon letter; get_epsilon_fso has to be asked.
        EXPECT_EQ(c.f->slots.props(c.f)->epsilon_transitions, PROP_YES);
    }
}

TEST(FsoEpsilon, SettingTheLetterReachesTheAlphabet)
{
    fso_ptr f(make(kind::at_l13, {0}, {}));
    alph_o *a = f->slots.getAlph(f.get(), 0);
    set_epsilon_fso(f.get(), 0, 'z');
    EXPECT_EQ(get_epsilon_fso(f.get(), 0), uint32_t{'z'});
    // The letter is held in two places, the automaton's properties and the band's alphabet, and
    // setting it must update both.
    EXPECT_EQ(a->slots.epsilon(a), uint32_t{'z'});

    fso_ptr d(over_dictionary());
    alph_o *dict = d->slots.getAlph(d.get(), 0);
    // The dictionary starts empty, so the text form has to add <eps> before it can use its letter.
    set_epsilon_string_fso(d.get(), 0, "<eps>");
    EXPECT_NE(letter_of_text(dict, "<eps>"), QV_NONE);
    EXPECT_EQ(get_epsilon_fso(d.get(), 0), letter_of_text(dict, "<eps>"));

    fso_ptr g(make(kind::mul_l4, {0}, {}));
    // The destination automaton and band come first, then the source. Only band 1 of g receives
    // the letter; band 0 keeps QV_NONE.
    epsicpy_fso(g.get(), 1, d.get(), 0);
    EXPECT_EQ(get_epsilon_fso(g.get(), 1), get_epsilon_fso(d.get(), 0));
    EXPECT_EQ(get_epsilon_fso(g.get(), 0), QV_NONE);
}

TEST(FsoEpsilon, ATextWithoutAnAlphabetIsRefused)
{
    // No setAlph follows, so there is no alphabet to turn the text into a letter. The call reports
    // an error and leaves the band without an epsilon.
    fso_ptr f(at_l44_to_fsobject(init_at_l44(1)));
    qv_test::ErrorRecorder errors;
    set_epsilon_string_fso(f.get(), 0, "E");
    EXPECT_EQ(errors.last(), "The text E cannot become a letter of band 0\n");
    EXPECT_EQ(get_epsilon_fso(f.get(), 0), QV_NONE);
}
