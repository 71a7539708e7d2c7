// The speller's life cycle, its byte maps and the scratch it lends to one word at a time.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/tests/speller_kinds_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_tokenizer.h"
#include "zedaziz/speller/speller_word_state.h"

namespace {

// The lambda returns 1 whatever display_speller did, so a test that uses this helper judges the
// report by its text alone.
std::string displayed(const speller *sp)
{
    return qv_test::bytes_written_by([&](FILE *s) {
        display_speller(s, sp);
        return 1;
    });
}

}  // namespace

TEST(Speller, ANewSpellerHasTheDefaultsAndItsOwnScratch)
{
    register_speller_test_kinds();
    speller *sp = new_speller();
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->mem, QV_NONE);
    EXPECT_EQ(sp->initial_state, QV_NONE);
    EXPECT_EQ(sp->encoding, SPELLER_DEFAULT_ENCODING);
    EXPECT_EQ(sp->germanic, 0u);
    // A free flag of 1 means the scratch object is not lent. The borrowing tests below rely on
    // both flags starting at 1.
    EXPECT_EQ(sp->word_state_free, 1u);
    EXPECT_EQ(sp->word_engine_free, 1u);
    EXPECT_EQ(sp->core, nullptr);
    EXPECT_EQ(sp->search_fso, nullptr);
    ASSERT_NE(sp->context, nullptr);
    EXPECT_EQ(sp->context->nb_phases, 0u);
    EXPECT_NE(sp->engine, nullptr);
    EXPECT_NE(sp->user_dics, nullptr);
    EXPECT_NE(sp->word_state, nullptr);
    EXPECT_NE(sp->word_engine, nullptr);
    EXPECT_EQ(sp->word_tokenizer->kind, SPELLER_TOKENIZER_KIND);
    EXPECT_EQ(sp->tex_tokenizer->kind, SPELLER_TEX_TOKENIZER_KIND);
    EXPECT_EQ(sp->html_tokenizer->kind, TKZO_COMPOSED);   // HTML runs cut into letter words
    EXPECT_EQ(get_tokenizer_o_speller(sp, 0), sp->word_tokenizer);
    EXPECT_EQ(get_tokenizer_o_speller(sp, 1), sp->html_tokenizer);
    EXPECT_EQ(assert_struct_speller(sp), 1);
    // rfind with position 0 can match only at the very start, so this is a "starts with" check and
    // the rest of the report may vary. The mem line prints 100000000 for the QV_NONE checked
    // above.
    EXPECT_EQ(displayed(sp).rfind("SPELLER:\nmem: 100000000.\nSPELLER_CONTEXT:\n", 0), 0u);
    rm_speller(sp, 0);
}

TEST(Speller, OnlyTheOwnerLowersTheUseCount)
{
    speller *sp = new_speller();
    ASSERT_NE(sp, nullptr);
    // Owner and count are written by hand, so one object stands for two uses without a second
    // thread. The count goes 2, 2, 1, and the last call releases the speller: sp must not be read
    // after it.
    sp->owner = 7;
    sp->count = 2;
    rm_speller(sp, 3);   // another thread: the count stays
    EXPECT_EQ(sp->count, 2u);
    rm_speller(sp, 7);
    EXPECT_EQ(sp->count, 1u);
    rm_speller(sp, 3);   // the last use goes whoever gives it back (the sanitizers see the rest)
}

TEST(Speller, TheWordEngineIsLentToOneBorrowerAtATime)
{
    qv_test::ErrorRecorder errors;
    speller *sp = new_speller();
    ASSERT_NE(sp, nullptr);
    speller_word_engine *engine = get_speller_word_engine(sp);
    EXPECT_EQ(engine, sp->word_engine);
    EXPECT_EQ(get_speller_word_engine(sp), nullptr);
    EXPECT_EQ(errors.last(), "The speller cannot recognize several words simultaneously.");
    // One release is enough although two requests were made, because the refused one added nothing
    // to the loan.
    release_speller_word_engine(sp);
    EXPECT_EQ(get_speller_word_engine(sp), engine);
    release_speller_word_engine(sp);
    rm_speller(sp, 0);
}

TEST(Speller, TheWordStateComesWithTheWordEngineAndGivesBothBack)
{
    qv_test::ErrorRecorder errors;
    speller *sp = new_speller();
    ASSERT_NE(sp, nullptr);
    speller_word_state *state = get_speller_word_state(sp);
    ASSERT_EQ(state, sp->word_state);
    EXPECT_EQ(state->engine, sp->word_engine);
    EXPECT_EQ(get_speller_word_state(sp), nullptr);
    // The text is compared exactly, spelling included. It differs from the word engine's message
    // below, which shows which of the two loans was refused.
    EXPECT_EQ(errors.last(), "The speller cannot recognize several word simultenously.");
    EXPECT_EQ(get_speller_word_engine(sp), nullptr);   // lent with the state
    EXPECT_EQ(errors.last(), "The speller cannot recognize several words simultaneously.");
    release_speller_word_state(sp);
    // The state drops its engine pointer on release, since the engine may next be lent on its own.
    EXPECT_EQ(state->engine, nullptr);
    EXPECT_EQ(sp->word_state_free, 1u);
    EXPECT_EQ(sp->word_engine_free, 1u);

    // An engine lent alone keeps the state from being lent: the state needs it.
    ASSERT_NE(get_speller_word_engine(sp), nullptr);
    EXPECT_EQ(get_speller_word_state(sp), nullptr);
    // The refused request must leave the state marked free. If it were marked lent before the
    // engine was found busy, the request after the engine's release would fail too.
    EXPECT_EQ(sp->word_state_free, 1u);
    release_speller_word_engine(sp);
    EXPECT_EQ(get_speller_word_state(sp), state);
    release_speller_word_state(sp);
    rm_speller(sp, 0);
}

TEST(Speller, LocalizingMapsWordsBetweenTheTwoCodePages)
{
    // Two pages placing the same character (index 5) at different bytes, and one (index 9)
    // only the caller's page places.
    unsigned char speller_codes[256] = {};
    unsigned char caller_codes[256] = {};
    // Each table is indexed by character and holds that character's byte, so the shared index 5
    // pairs caller byte 0x82 with speller byte 0xE9.
    speller_codes[5] = 0xE9;
    caller_codes[5] = 0x82;
    caller_codes[9] = 0x90;
    speller *sp = new_speller();
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(localize_speller(sp, speller_codes, caller_codes), 1);
    ASSERT_NE(sp->input_map, nullptr);
    ASSERT_NE(sp->output_map, nullptr);
    EXPECT_EQ(sp->input_map[0x82], 0xE9);
    EXPECT_EQ(sp->output_map[0xE9], 0x82);
    // Zero means no counterpart: index 9 has a caller byte but 0 in the speller's table.
    EXPECT_EQ(sp->input_map[0x90], 0);
    // Neither table places 'a', and the map does not fall back to the same byte, even for ASCII.
    EXPECT_EQ(sp->input_map['a'], 0);

    // A later call rebuilds the same maps.
    unsigned char *in = sp->input_map;
    speller_codes[5] = 0xC9;
    ASSERT_EQ(localize_speller(sp, speller_codes, caller_codes), 1);
    EXPECT_EQ(sp->input_map, in);
    EXPECT_EQ(sp->input_map[0x82], 0xC9);
    EXPECT_EQ(sp->output_map[0xC9], 0x82);
    // The rebuild has to clear old entries as well as write new ones, or 0xE9 would still lead to
    // 0x82.
    EXPECT_EQ(sp->output_map[0xE9], 0);
    rm_speller(sp, 0);
}

TEST(Speller, PhasesAndEncodingAreSetInPlace)
{
    speller *sp = new_speller();
    ASSERT_NE(sp, nullptr);
    set_encoding_speller(sp, 85);
    EXPECT_EQ(sp->encoding, 85u);
    speller_phase *first = init_speller_phase();
    ASSERT_EQ(set_phase_speller(sp, first, 0), 1);
    EXPECT_EQ(sp->context->nb_phases, 1u);
    // The context holds the very pointer it was given, so the test does not release the phase
    // itself.
    EXPECT_EQ(sp->context->phases[0], first);
    rm_speller(sp, 0);
}

TEST(Speller, TheMemoryReportAddsItsPartsToTheRecord)
{
    qv_test::ErrorRecorder errors;   // the word engine's input automaton may not size its alphabets
    speller *sp = new_speller();
    ASSERT_NE(sp, nullptr);
    uint64_t total = 0;
    const std::string text = qv_test::bytes_written_by([&](FILE *s) {
        total = display_memory_speller(s, sp);
        return 1;
    });
    // The report labels 216 as the structure, so a change to the fields of speller can require a
    // new number here and in the next check.
    EXPECT_EQ(text.rfind("MEMORY USAGE FOR SPELLER:\nthe structure:216\n", 0), 0u);
    EXPECT_GT(total, 216u);
    const std::string end = "TOTAL SPELLER: " + std::to_string(total) + ".\n";
    // The sizes are unsigned: with a text shorter than the ending, the subtraction below would
    // wrap and substr would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    rm_speller(sp, 0);
}
