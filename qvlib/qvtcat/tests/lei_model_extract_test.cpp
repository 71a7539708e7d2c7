#include "qvtcat/lei/lei_model.h"

#include <gtest/gtest.h>

#include <string>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtcat/tests/lei_extract_text_fixture.h"
#include "zade/alph_o.h"

namespace {

class LeiModelFacts : public lei_test::registered_kinds {};

// The rules made from a model find the fact in a sentence: placeholders filled with a root
// and a tag, arguments typed by the description. "o" marks no argument: any label holding
// a "-" followed by digits or nothing would name one.
TEST_F(LeiModelFacts, RulesFromAModelFindTheFactInText)
{
    lei_test::engine_holder engine{lei_extract_fixture::text_engine()};
    engine.e->concepts = concepts_test::make_word_extractor({{"CITY", "paris"}});
    engine.e->concepts->ref_count = 1;
    // Without an alphabet of its own the engine's letters are those of its rules.
    rm_alph_o(engine.e->alphabet, 0);
    engine.e->alphabet = nullptr;
    alph_o *labels = new_alp_dic_d143_alph_o(100);
    alph_o *bands[2] = {labels, labels};
    fso *model = init_fso_from_model(2, bands, 1);
    for (int s = 0; s < 4; s++)
        addState_fsobject(model);
    setStateType_fsobject(model, 3, FSO_FINAL);
    const char *path[3][2] = {{"PERSON", "person-0"}, {"$VERB", "o"}, {"$WHAT", "thing-1"}};
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t L[2] = {inAddString_alph_o(labels, path[k][0]), inAddString_alph_o(labels, path[k][1])};
        addTrans_fsobject(model, k, L, k + 1);
    }
    ASSERT_EQ(build_from_model_lei(engine.e, model, "$VERB=r_buy|$WHAT=:NN", "buy(person,thing)", engine.e), 1);
    lei_engine *scratch = init_lei_engine();
    lei_context *options = init_lei_context(0);
    lei_result *result = init_lei_result();
    ASSERT_EQ(extract_lei(result, "ann buys milk. tea buys bob.", engine.e, options, scratch), 1);
    EXPECT_EQ(lei_extract_fixture::facts_of(result, engine.e), "buy 0-2 0=ann@0-0 1=milk@2-2\n");
    rm_lei_result(result, 0);
    rm_lei_context(options, 0);
    rm_lei_engine(scratch, engine.e, 0);
    rm_fsobject(model);
}

}   // namespace
