// A marked word list made into a germanic dictionary the way the builder does it (word list,
// minimal automaton, loops, determinisation, dictionary), then compounds split, analysed and
// stemmed through it, the "@" elision included, before and after a save and load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "germanic_mdic_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_det.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvmrph/mdic/mdic_germanic_loops.h"
#include "qvmrph/mdic/mdic_germanic_search.h"
#include "qvmrph/mdic/mdic_germanic_stem.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/morph_result.h"

using namespace germanic_test;

namespace {

// "haus#" can open a compound, "!tor" can close one, and "schiff#f" opens one whose next factor
// has lost its f. The number picks a line of kEndCodes, from 0: tor takes 1, N.M, and fahrt takes
// 2, N.F. The order is by bytes, so "haus#" comes before "haus,".
const char kList[] =
    "!fahrt,2\n!tor,1\nfahrt,2\nhaus#,0\nhaus,0\nschiff#f,0\nschiff,0\ntor,1\n";   // sorted
const std::vector<std::string> kEndCodes = {"0:N", "0:N.M", "0:N.F"};

// The chain: dicnum_aut, the chosen loops, det_fsobject, mk_mdic_from_fso.
mdic *build(fso *(*loops)(fso *))
{
    // The loops function is the one step that varies, so the tests can compare the simplified
    // loops with those that know the elision.
    FILE *in = qv_test::stream_of(std::string(kList));
    at_l13 *a = dicnum_aut(in, ',', 65536, DICT_WORD_NUMBER);
    fclose(in);
    if (a == nullptr)
        return nullptr;
    // The two holders free the source and the looped automaton on each way out; det is a separate
    // automaton and outlives them.
    germanic_fixture::fso_holder source(at_l13_to_fsobject(a));
    germanic_fixture::fso_holder looped(loops(source.get()));
    if (looped.get() == nullptr)
        return nullptr;
    fso *det = det_fsobject(nullptr, looped.get(), 1);
    if (det == nullptr)
        return nullptr;
    FILE *codes = qv_test::stream_of(mdic_test::code_file(kEndCodes));
    mdic *md = mk_mdic_from_fso(det, codes, nullptr);
    fclose(codes);
    if (md == nullptr) {
        // det passes to the dictionary only when that is made; on failure it is still ours to
        // free.
        rm_fsobject(det);
        return nullptr;
    }
    // Set by hand here, and stored with the dictionary: the loaded copy is expected to have it
    // too.
    md->germanic = 1;
    return md;
}

struct Outcome {
    std::string path;
    std::vector<std::string> factors, analyses, stem;
    std::string lookup;
};

// Runs one word through four ways of reading it. A reading that finds nothing leaves its field
// empty, so a failure shows up as a text difference.
Outcome run(const char *word, mdic *md, mrph_engine *engine)
{
    Outcome o;
    ds_holder path, factors, analyses, out;
    uint32_t count = 0;
    dl_tab *states = get_dl_mrph_engine(engine);
    std::string lowered(word);
    // The path search and the lookup get the lowered word, the analysis and the stemmer the word
    // as written. The cast to unsigned char is needed because tolower is undefined for negative
    // values.
    for (char &c : lowered)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (decode_factor_germanic_fso(path.s, &count, states, lowered.c_str(), 0, md->words, engine) != 0)
        o.path = get_buff_d_string(path.s);
    // The state list is borrowed from the engine and goes back to it once the path is read.
    release_dl_mrph_engine(engine, states);
    const uint32_t n = analyze_gcompound_mdic(factors.s, analyses.s, word, md, engine, 0);
    o.factors = pieces(factors.s, n);
    o.analyses = pieces(analyses.s, n);
    const uint32_t s = istem_germanic_mdic(out.s, word, md, 0, engine);
    o.stem = pieces(out.s, s);
    // The lookup writes into the buffer the stemmer used, which is why the stems are copied out
    // first.
    if (lookup_g_word_mdic(out.s, lowered.c_str(), md, engine) != 0)
        o.lookup = get_buff_d_string(out.s);
    return o;
}

void expect_compounds(mdic *md, mrph_engine *engine, bool elision)
{
    Outcome left_right = run("Haustor", md, engine);
    EXPECT_EQ(left_right.path, "haus#tor");
    EXPECT_EQ(left_right.factors, (std::vector<std::string>{"haus", "tor"}));
    EXPECT_EQ(left_right.analyses, (std::vector<std::string>{"haus:N", "tor:N.M"}));
    EXPECT_EQ(left_right.stem, (std::vector<std::string>{"haus", "tor"}));
    // The compound takes its tag from the right factor: N.M from tor, not N from haus.
    EXPECT_EQ(left_right.lookup, "haustor:N.M");

    Outcome simple = run("Fahrt", md, engine);
    EXPECT_EQ(simple.path, "fahrt");
    EXPECT_EQ(simple.stem, std::vector<std::string>{"fahrt"});
    if (!elision)
        return;
    // The consonant written once: the right factor gets it back.
    Outcome elided = run("Schiffahrt", md, engine);
    // The "@" marks the seam where a letter is missing: "schiff" + "ahrt" spells the word, and the
    // factors get "fahrt" back.
    EXPECT_EQ(elided.path, "schiff@ahrt");
    EXPECT_EQ(elided.factors, (std::vector<std::string>{"schiff", "fahrt"}));
    EXPECT_EQ(elided.analyses, (std::vector<std::string>{"schiff:N", "fahrt:N.F"}));
    EXPECT_EQ(elided.stem, (std::vector<std::string>{"schiff", "fahrt"}));
    // The root is put together from the restored factors, so it has three f's where the word has
    // two.
    EXPECT_EQ(elided.lookup, "schifffahrt:N.F");
}

TEST(GermanicEndToEnd, SimplifiedLoopsSplitAndStemLeftAndRightFactors)
{
    mdic_test::mdic_holder md(build(make_simplified_german_loops_fso));
    ASSERT_NE(md.md, nullptr);
    // The made dictionary already reads right factors through its '!' branch.
    EXPECT_EQ(md.md->has_bang, 1);
    ds_holder out;
    // The list has both "!tor" and "tor", yet the plain lookup gives one analysis: the marked
    // entry does not count as a second word.
    EXPECT_EQ(lookup_word_nogermanic_mdic(out.s, "tor", md.md, 1), 1u);
    EXPECT_STREQ(get_buff_d_string(out.s), "tor:N.M");
    engine_holder engine;
    expect_compounds(md.md, engine.e, false);
}

TEST(GermanicEndToEnd, ElisionLoopsReadTheDoubledConsonantWrittenOnce)
{
    mdic_test::mdic_holder md(build(make_german_loops_fso));
    ASSERT_NE(md.md, nullptr);
    engine_holder engine;
    expect_compounds(md.md, engine.e, true);
}

TEST(GermanicEndToEnd, ASavedAndLoadedDictionaryAnswersTheSame)
{
    mdic_test::mdic_holder built(build(make_german_loops_fso));
    ASSERT_NE(built.md, nullptr);
    qv_test::ScratchDir dir;
    const std::string path = dir.at("de.mdic");
    ASSERT_EQ(save_mdic(path.c_str(), built.md), 1);
    mdic_test::mdic_holder loaded(load_mdic(path.c_str()));
    ASSERT_NE(loaded.md, nullptr);
    EXPECT_EQ(loaded.md->germanic, 1);
    engine_holder engine;
    // The elision case is included, so the "@" loops must survive the file as well as the words
    // and codes.
    expect_compounds(loaded.md, engine.e, true);
}

}  // namespace
