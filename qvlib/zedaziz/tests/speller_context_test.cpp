/*
 * Checks that a speller context, the phases it holds and a speller engine keep their promises on
 * creation, growth, storage, display and release. Most tests build a context from a list of phase
 * caps, then change its fields directly and look at the result. The storage tests write a context
 * to bytes, alter or cut those bytes and read them back through one helper. Phases set into a
 * context belong to it, so releasing the context releases them too. The count and owner fields are
 * set by hand to show which release calls drop a reference.
 */
#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_phase.h"

namespace {

speller_phase *phase_with_maxstates(int32_t maxstates)
{
    speller_phase *phase = init_speller_phase();
    phase->maxstates = maxstates;
    return phase;
}

// Fills slots 0, 1, 2 and so on in list order, so the position of a cap in the list is its phase
// index. The caller releases the context, and the phases go with it.
speller_context *context_with_phases(std::initializer_list<int32_t> maxstates)
{
    speller_context *context = init_speller_context();
    uint32_t i = 0;
    for (int32_t m : maxstates)
        EXPECT_EQ(set_phase_speller_context(context, phase_with_maxstates(m), i++), 1);
    return context;
}

// Gives what the reader returns, which is null for refused bytes. The stream is closed here, so a
// context that comes back must not depend on it.
speller_context *read_context_bytes(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    speller_context *context = read_speller_context(in);
    fclose(in);
    return context;
}

}  // namespace

TEST(SpellerContext, ANewContextHasTheDefaults)
{
    speller_context *context = init_speller_context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->maxstates, 50000u);
    EXPECT_EQ(context->max_suggestions, QV_NONE);
    EXPECT_EQ(context->global_threshold, 1000.0f);
    EXPECT_EQ(context->nb_phases, 0u);
    EXPECT_EQ(context->uses_user_dic, 0);
    EXPECT_EQ(context->uses_ignore, 0);
    // With no phases there is no largest cap, and the answer is 0 and not the context's own 50000.
    EXPECT_EQ(maxstates_phase_speller_context(context), 0u);
    EXPECT_EQ(assert_struct_speller_context(context), 1);
    free_speller_context(context);
}

TEST(SpellerContext, PhasesGrowTheSlotsAndTheLargestCapWins)
{
    speller_context *context = context_with_phases({300, 5000, 40});
    EXPECT_EQ(context->nb_phases, 3u);
    EXPECT_GE(context->size_phases, 3u);
    EXPECT_EQ(maxstates_phase_speller_context(context), 5000u);
    // The pointer has to be kept before the slot is overwritten: after the replacement the context
    // no longer refers to this phase, and it would leak.
    speller_phase *replaced = context->phases[1];
    speller_phase *second = phase_with_maxstates(7);
    EXPECT_EQ(set_phase_speller_context(context, second, 1), 1);   // the old one is the caller's
    EXPECT_EQ(context->nb_phases, 3u);
    // The caps are now 300, 7 and 40. The maximum falls from 5000 to 300, so it follows the
    // current phases and not the highest cap ever set.
    EXPECT_EQ(maxstates_phase_speller_context(context), 300u);
    free_speller_phase(replaced);
    free_speller_context(context);
}

TEST(SpellerContext, TheStoredFormReadsBackWhateverItsVersionWord)
{
    speller_context *context = context_with_phases({300, 5000});
    context->maxstates = 1234;
    context->max_suggestions = 12;
    context->global_threshold = 2.5f;
    context->uses_user_dic = 1;
    context->phases[1]->do_whitespaceinsertion = 1;
    const std::string bytes = qv_test::bytes_written_by([&](FILE *s) { return write_speller_context(s, context); });
    // Four 32-bit words come first (version, maxstates, phase count, slot capacity), making 16
    // bytes. Then come the two phase records and 10 bytes for the remaining fields.
    ASSERT_EQ(bytes.size(), 16 + 2 * SPELLER_PHASE_RECORD_BYTES + 10);
    EXPECT_EQ(bytes.substr(0, 4), qv_test::le32(1));
    // The reader takes version 7 just like version 1, with the same layout. The version word
    // inside a phase record is checked, as the corrupt-count test shows.
    for (int32_t version : {1, 7}) {
        SCOPED_TRACE(version);
        speller_context *back = read_context_bytes(qv_test::le32(version) + bytes.substr(4));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->maxstates, 1234u);
        EXPECT_EQ(back->nb_phases, 2u);
        EXPECT_EQ(back->size_phases, context->size_phases);
        EXPECT_EQ(back->max_suggestions, 12u);
        EXPECT_EQ(back->global_threshold, 2.5f);
        EXPECT_EQ(back->uses_user_dic, 1);
        EXPECT_EQ(back->uses_ignore, 0);
        EXPECT_EQ(maxstates_phase_speller_context(back), 5000u);
        // Only the do_whitespaceinsertion flag was set before writing; the reader is expected to
        // attach the matching filter function to the phase.
        EXPECT_EQ(back->phases[1]->filter_hook, filter_whitespace);
        free_speller_context(back);
    }
    // The writer reports success as 1, and the comparison turns that into the true or false the
    // loop takes.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_speller_context(s, context) == 1; });
    free_speller_context(context);
}

TEST(SpellerContext, ACorruptPhaseCountIsRefusedBeforeAnySlotIsMade)
{
    qv_test::ErrorRecorder errors;
    const std::string head = qv_test::le32(1) + qv_test::le32(50000);
    // The count promises 2147483647 phases with no bytes behind it. The reader must report
    // truncation and not make slots for that number first.
    EXPECT_EQ(read_context_bytes(head + qv_test::le32(0x7FFFFFFF) + qv_test::le32(0x7FFFFFFF)), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Truncated speller context")) << errors.last();
    // A huge capacity over no phases only gives the slots the phases need.
    speller_context *context = read_context_bytes(head + qv_test::le32(0) + qv_test::le32(0x7FFFFFFF) +
                                                  std::string(10, '\0'));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->size_phases, 0u);
    free_speller_context(context);
    // A stored phase of an unknown version fails the whole context.
    EXPECT_EQ(read_context_bytes(head + qv_test::le32(1) + qv_test::le32(1) + qv_test::le32(9) +
                                 std::string(90, '\0')),
              nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (9)\n");
}

TEST(SpellerContext, EveryCutOfTheStoredFormIsRefused)
{
    qv_test::ErrorRecorder errors;
    speller_context *context = context_with_phases({300, 5000});
    const std::string bytes = qv_test::bytes_written_by([&](FILE *s) { return write_speller_context(s, context); });
    free_speller_context(context);
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        // The recorder gathers errors over all the cuts, so each pass compares with the count just
        // before it. A silent null would fail the test.
        const size_t before = errors.count();
        EXPECT_EQ(read_context_bytes(bytes.substr(0, cut)), nullptr);
        EXPECT_GT(errors.count(), before);
    }
    // The uncut bytes must still load; otherwise a reader that refused everything would pass the
    // loop above.
    speller_context *whole = read_context_bytes(bytes);
    EXPECT_NE(whole, nullptr);
    free_speller_context(whole);
}

TEST(SpellerContext, TheOwnerDropsOneOfTwoReferencesAndKeepsThePhases)
{
    speller_context *context = context_with_phases({300});
    context->owner = 4;
    context->count = 2;
    rm_speller_context(context, 4);
    EXPECT_EQ(context->count, 1u);
    // Reading the phase after the call shows that dropping one of two references leaves the
    // contents alone.
    EXPECT_EQ(context->nb_phases, 1u);
    EXPECT_EQ(context->phases[0]->maxstates, 300);
    context->count = 2;
    rm_speller_context(context, 5);   // not the owner: no count is dropped, nothing freed
    EXPECT_EQ(context->count, 2u);
    context->count = 1;
    rm_speller_context(context, 5);   // the last reference frees it (the sanitizers see a leak otherwise)
}

TEST(SpellerContext, TheDisplayShowsEachPhase)
{
    speller_context *context = context_with_phases({300});
    const std::string text = qv_test::bytes_written_by([&](FILE *s) {
        // The display function's own result is not used; the lambda returns 1 as its success value
        // for the helper.
        display_speller_context(s, context);
        return 1;
    });
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // that the text begins with this string.
    EXPECT_EQ(text.rfind("SPELLER_CONTEXT:\nmaxstates: 50000.\nnb_phases: 1.\nsize_phases: 1.\nPHASE 0:\nmandatory:1\n", 0),
              0u);
    EXPECT_NE(text.find("maxstates:300\nuses_user_dic:0\nuses_ignore:0\n"), std::string::npos);
    free_speller_context(context);
}

TEST(SpellerEngine, ANewEngineHasNoStateAndAHundredBytesOfText)
{
    speller_engine *engine = new_speller_engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->state, QV_NONE);
    ASSERT_NE(engine->text, nullptr);
    EXPECT_GE(engine->text->capacity, 100u);
    EXPECT_EQ(engine->automaton, nullptr);
    EXPECT_EQ(assert_struct_speller_engine(engine), 1);
    const std::string text = qv_test::bytes_written_by([&](FILE *s) {
        // The reported size must exceed the bare structure because the engine also holds its text
        // buffer.
        return display_memory_speller_engine(s, engine) > sizeof(speller_engine);
    });
    EXPECT_EQ(text.rfind("SPELLER ENGINE SIZE: ", 0), 0u);
    engine->owner = 3;
    engine->count = 2;
    rm_speller_engine(engine, 3);
    EXPECT_EQ(engine->count, 1u);
    // The first call took the count from 2 to 1, so this one gives up the last reference and frees
    // the engine.
    rm_speller_engine(engine, 3);
}
