/*
 * Checks how the per-thread records of the categoriser are counted and released, and how an engine
 * and an input are tied to their counterparts in the rule set. One typed test runs over all four
 * record types and reaches each through a Kind specialisation that makes it, releases it and
 * probes it. The shared stores have to be set up with init_mcat() before an engine is made, and
 * free_mcat() ends that set-up. A separate test makes an engine too early on purpose and expects
 * an error along with a complete engine.
 */
#include "qvtcat/mcatobj/mcatobj_engine.h"

#include <gtest/gtest.h>

#include "mcat_stores_taken.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/mcatrules/mcat_engine.h"

namespace {

// One body for the four per-thread records: only their own owner tag releases them, a
// second use survives the first release, and the last release frees everything they hold
// (the sanitizers see a leak or a double free).
template <typename Record>
struct Kind;
// The probe writes through the context into its options and reads the value back, so it touches
// the member that a wrong release would already have freed.
template <>
struct Kind<mcatobj_context> {
    static mcatobj_context *make() { return init_mcatobj_context(); }
    static void rm(mcatobj_context *r, int32_t owner) { rm_mcatobj_context(r, owner); }
    static bool usable(mcatobj_context *r) { set_compute_weight_mcatobj_context(r, 2); return r->rules_options->weight_mode == 2; }
};
template <>
struct Kind<mcatobj_input> {
    static mcatobj_input *make() { return init_mcatobj_input(); }
    static void rm(mcatobj_input *r, int32_t owner) { rm_mcatobj_input(r, owner); }
    static bool usable(mcatobj_input *r)
    {
        set_string_mcatobj_input(r, "still here");
        return std::string(get_xml_data_mcatobj_input(r)) == "still here";
    }
};
template <>
struct Kind<mcatobj_engine> {
    static mcatobj_engine *make() { return init_mcatobj_engine(); }
    static void rm(mcatobj_engine *r, int32_t owner) { rm_mcatobj_engine(r, owner); }
    static bool usable(mcatobj_engine *r) { return get_nxml_engine_mcatobj_engine(r) != nullptr; }
};
template <>
struct Kind<mcatobj_result> {
    static mcatobj_result *make() { return init_mcatobj_result(); }
    static void rm(mcatobj_result *r, int32_t owner) { rm_mcatobj_result(r, owner); }
    // The rows are started anew on each probe, since one record is probed several times, and the
    // added row is then read back at index 0.
    static bool usable(mcatobj_result *r)
    {
        start_rows_mcatobj_result(r);
        add_row_mcatobj_result(r, 7, "seven", 0);
        return get_external_catid_mcatobj_result(0, r) == 7;
    }
};

template <typename Record>
class McatobjRecords : public testing::Test {
  protected:
    // Done for all four types, though it is the engine that raises an error without it.
    void SetUp() override { ASSERT_EQ(init_mcat(), 1); }
    void TearDown() override { free_mcat(); }
};
using RecordKinds = testing::Types<mcatobj_context, mcatobj_input, mcatobj_engine, mcatobj_result>;
TYPED_TEST_SUITE(McatobjRecords, RecordKinds);

// Follows one record from its first use to its last. A new record has one use and owner tag 0, and
// the probes between the releases show that its members are still there.
TYPED_TEST(McatobjRecords, OnlyTheirOwnOwnerTagReleasesThem)
{
    using K = Kind<TypeParam>;
    TypeParam *r = K::make();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ref_count, 1);
    EXPECT_EQ(r->owner, 0);
    // Tag 5 does not match owner 0, so nothing is released, and a null record is accepted.
    K::rm(r, 5);
    K::rm(nullptr, 0);
    EXPECT_TRUE(K::usable(r));
    // Takes a second use by hand: the next release brings the count from 2 to 1 and must free
    // nothing.
    r->ref_count++;
    K::rm(r, 0);
    EXPECT_EQ(r->ref_count, 1);
    EXPECT_TRUE(K::usable(r));
    // A record given another tag is released by that tag, members included.
    r->owner = 3;
    K::rm(r, 0);
    EXPECT_TRUE(K::usable(r));
    K::rm(r, 3);
}

TEST(McatobjEngine, RaisesBeforeSetUpAndStillGivesTheEngine)
{
    const mcat_test::StoresTaken absent;
    // With the trap set the error is recorded in it, so the test can go on and look at the engine
    // it was given.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    mcatobj_engine *early = init_mcatobj_engine();
    unset_qv_error_trap(&trap);
    // Only the first message is fixed; further errors may follow it.
    EXPECT_GE(trap.nb_errors, 1u);
    EXPECT_STREQ(trap.first, "Call init_mcat() before initializing engine\n");
    ASSERT_NE(early, nullptr);
    EXPECT_NE(early->rules_engine, nullptr);
    EXPECT_NE(early->context, nullptr);
    EXPECT_NE(early->input, nullptr);
    rm_mcatobj_engine(early, early->owner);

    ASSERT_EQ(init_mcat(), 1);
    // The same trap serves again, and the expected count of 0 below relies on setting it to start
    // the count afresh.
    set_qv_error_trap(&trap);
    mcatobj_engine *engine = init_mcatobj_engine();
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 0u);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(get_nxml_engine_mcatobj_engine(engine), engine->rules_engine->xml_engine);
    EXPECT_NE(get_nxml_engine_mcatobj_engine(engine), nullptr);
    // An engine knows two inputs: the one inside its rules engine, and its own default input,
    // which wraps a different rule set input. The checks keep the two from being mixed up.
    EXPECT_EQ(get_input_mcatobj_engine(engine), engine->rules_engine->input);
    EXPECT_EQ(get_default_input_mcatobj_engine(engine), engine->input);
    EXPECT_NE(get_input_mcatobj_engine(engine), get_mcat_input_mcatobj_input(engine->input));
    EXPECT_EQ(get_context_mcatobj_engine(engine), engine->context);
    EXPECT_EQ(get_mcat_engine_mcatobj_engine(engine), engine->rules_engine);
    rm_mcatobj_engine(engine, engine->owner);
    free_mcat();
}

TEST(McatobjInput, TypeAndTextReachTheRuleSetInput)
{
    mcatobj_input *input = init_mcatobj_input();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(is_xml_mcatobj_input(input), 1);   // until a type is set
    EXPECT_STREQ(get_xml_data_mcatobj_input(input), "");
    EXPECT_EQ(get_nxml_data_mcatobj_input(input), input->rules_input->parsed);
    EXPECT_NE(get_nxml_data_mcatobj_input(input), nullptr);
    const struct {
        const char *type;
        int32_t xml, html;
    } cases[] = {{"XML", 1, 0}, {"TEXT", 0, 0}, {"txt", 0, 0}, {"html", 0, 1}, {"pdf", 0, 0}};
    // All types are set on the same input, so each must also undo the one before: pdf follows html
    // and has to clear is_html again.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        set_type_mcatobj_input(input, c.type);
        EXPECT_EQ(is_xml_mcatobj_input(input), c.xml);
        EXPECT_EQ(get_mcat_input_mcatobj_input(input)->is_html, c.html);
    }
    set_string_mcatobj_input(input, "<doc>kiwi</doc>");
    EXPECT_STREQ(get_xml_data_mcatobj_input(input), "<doc>kiwi</doc>");
    rm_mcatobj_input(input, input->owner);
}

}  // namespace
