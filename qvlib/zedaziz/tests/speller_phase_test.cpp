/*
 * Checks a speller phase from its text form through its stored record to the two functions it can
 * hook in. The helpers turn strings into streams and back, so a test can state its input and the
 * exact bytes or messages it expects. Text lines set single fields, and some of them also install
 * a hook. The stored record leaves some fields out, and reading it back works out the hooks again
 * from the stored switches. The last tests call the rescoring function and the blank filter
 * directly, with costs and words small enough to work out by hand.
 */
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/edit_distance.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller_phase.h"

namespace {

// The stream is closed before the phase is returned, and the phase belongs to the caller, who
// frees it.
speller_phase *phase_from_text(const std::string &text)
{
    FILE *in = qv_test::stream_of(text);
    speller_phase *phase = read_ascii_speller_phase(in);
    fclose(in);
    return phase;
}

// The phase that comes back is a second one with its own lifetime: the caller frees both.
// Comparing the two shows which fields the record carries and which ones the reader fills in
// itself.
speller_phase *written_and_read_back(const speller_phase *phase)
{
    const std::string bytes = qv_test::bytes_written_by([&](FILE *s) { return write_speller_phase(s, phase); });
    FILE *in = qv_test::stream_of(bytes);
    speller_phase *back = read_speller_phase(in);
    fclose(in);
    return back;
}

// The bits are copied with memcpy because reading a float through an integer pointer is undefined
// in C++. 0.5f, for example, has the bits 0x3F000000, and le32 then lays them out like any other
// stored integer.
std::string le_float(float value)
{
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    return qv_test::le32(static_cast<int32_t>(bits));
}

}  // namespace

TEST(SpellerPhase, ANewPhaseHasTheDefaults)
{
    speller_phase *phase = init_speller_phase();
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(phase->image_marker, 0u);
    EXPECT_EQ(phase->mandatory, 1);
    EXPECT_EQ(phase->accent_variant_cost, 0.03f);
    EXPECT_EQ(phase->maxstates, 0);
    EXPECT_EQ(phase->threshold, 0.0f);
    EXPECT_EQ(phase->rescore_hook, nullptr);
    EXPECT_EQ(phase->filter_hook, nullptr);
    EXPECT_EQ(assert_struct_speller_phase(phase), 1);
    rm_speller_phase(phase);
}

TEST(SpellerPhase, TheTextFormSetsEachKeyItsWay)
{
    qv_test::ErrorRecorder errors;
    // A scale of 1 also installs the rescoring hook, while the fields the text does not name keep
    // their defaults.
    speller_phase *only_scale = phase_from_text("1.0\t0\tphase_scale\n");
    ASSERT_NE(only_scale, nullptr);
    EXPECT_EQ(only_scale->phase_scale, 1);
    EXPECT_EQ(only_scale->rescore_hook, phonetic_scale);
    EXPECT_EQ(only_scale->insert_cost, 0.0f);
    EXPECT_EQ(only_scale->maxstates, 0);
    EXPECT_EQ(only_scale->mandatory, 1);
    free_speller_phase(only_scale);

    // Integer fields take the value cut toward zero: 0.5 gives a phase_scale of 0 and so no
    // rescoring hook, and 2.7 gives 2 states. Comments, empty lines, leading blanks and both
    // blanks and tabs as separators must pass without an error. Keys are repeated on purpose, to
    // show which effects a later line undoes.
    speller_phase *p = phase_from_text("# costs\n"
                                       "0.5 0 phase_scale\n"
                                       "2.7\t0\tmaxstates\n"
                                       "\n"
                                       "  0.25   7   insert_cost\n"
                                       "1 0 do_whitespaceinsertion\n"
                                       "0 0 do_whitespaceinsertion\n"
                                       "-3.9 0 threshold\n"
                                       "-3.9 0 do_deletion\n"
                                       "0.1 0 insert_cost\n"
                                       "0 0 mandatory\n");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    EXPECT_EQ(p->phase_scale, 0);
    EXPECT_EQ(p->rescore_hook, nullptr);
    EXPECT_EQ(p->maxstates, 2);
    EXPECT_EQ(p->insert_cost, 0.1f);                  // later lines overwrite
    EXPECT_EQ(p->do_whitespaceinsertion, 0);
    EXPECT_EQ(p->filter_hook, filter_whitespace);    // a later 0 leaves the hook
    EXPECT_EQ(p->threshold, -3.9f);
    EXPECT_EQ(p->do_deletion, -3);                   // toward zero
    EXPECT_EQ(p->mandatory, 0);
    free_speller_phase(p);

    // Values an int32 cannot hold are cut to its range, never converted out of it.
    p = phase_from_text("1e40 0 maxstates\n-1e40 0 do_deletion\nnan 0 do_insertion\n");
    // Converting a floating value that does not fit an int is undefined in C++, so the reader has
    // to limit it first. 1e40 is above even the float range, and a NaN, which has no nearest end
    // of the range, becomes 0.
    EXPECT_EQ(p->maxstates, INT32_MAX);
    EXPECT_EQ(p->do_deletion, INT32_MIN);
    EXPECT_EQ(p->do_insertion, 0);
    free_speller_phase(p);
}

// One line of text and the whole message it must raise. A syntax message quotes the line and ends
// with a line feed; an unknown key is quoted alone, without one.
struct BadLineCase {
    std::string text;
    std::string error;
};

TEST(SpellerPhase, BadLinesRaiseAndReadingGoesOn)
{
    // One byte more than the longest key that is still read as a key, which the end of this test
    // shows to be 299.
    const std::string long_key(300, 'k');
    const BadLineCase cases[] = {
        {"0.2 0 Insert_cost\n", "unknown parameter: \"Insert_cost\""},
        {"0.2 0 insert_costs\n", "unknown parameter: \"insert_costs\""},
        {"0.2 insert_cost\n", "Line has incorrect syntax: \"0.2 insert_cost\"\n"},
        {"0.2 0\n", "Line has incorrect syntax: \"0.2 0\"\n"},
        {"cost 0 insert_cost\n", "Line has incorrect syntax: \"cost 0 insert_cost\"\n"},
        // A key longer than its buffer is refused with its line, never copied.
        {"1 0 " + long_key + "\n", "Line has incorrect syntax: \"1 0 " + long_key + "\"\n"},
    };
    for (const BadLineCase &c : cases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        // The good line after the bad one shows that reading went on, and insert_cost staying at 0
        // shows that the refused line set nothing.
        speller_phase *p = phase_from_text(c.text + "0.5 0 delete_cost\n");
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), c.error);
        EXPECT_EQ(p->delete_cost, 0.5f);
        EXPECT_EQ(p->insert_cost, 0.0f);
        free_speller_phase(p);
    }
    qv_test::ErrorRecorder errors;   // 299 bytes still fit: an unknown key, not a syntax error
    speller_phase *p = phase_from_text("1 0 " + std::string(299, 'k') + "\n");
    EXPECT_TRUE(errors.any_starts_with("unknown parameter: \"kkk"));
    free_speller_phase(p);
}

TEST(SpellerPhase, TheStoredRecordHasItsGoldenBytes)
{
    speller_phase *p = init_speller_phase();
    p->mandatory = 0;
    // The ten values all differ, so two fields swapped in the writer change the bytes. Each is
    // exact in binary, which lets the tests compare with plain equality.
    const float costs[] = {0.5f, 0.25f, 0.0f, 0.125f, 1.0f, 2.0f, 0.75f, 1.5f, 3.0f, -1.0f};
    // The pointers stand in the order in which the record stores the costs, not in an order that
    // suits the reader. A new stored cost needs a place in both arrays and a new count in the
    // loop.
    float *fields[] = {&p->insert_cost,    &p->delete_cost,      &p->identity_cost,
                       &p->identity_spell_cost, &p->identity_phon_cost, &p->whitespace_cost,
                       &p->transpose_cost, &p->replace_cost,
                       &p->first_letter_to_upper_weight, &p->upper_to_lower_cost};
    for (size_t i = 0; i < 10; ++i)
        *fields[i] = costs[i];
    p->do_insertion = 1;
    p->do_deletion = 2;
    p->do_identity = 3;
    p->do_whitespaceinsertion = 4;
    p->do_transposition = 5;
    p->do_replacement = 6;
    p->do_phonetics = 7;
    p->threshold = 2.5f;
    p->maxstates = 300;
    p->phase_scale = 1;                 // not stored
    p->accent_variant_cost = 9.0f;      // not stored
    // The record is the version 1, mandatory, ten costs, seven switches, the threshold and
    // maxstates: 2 + 10 + 7 + 2 = 21 values of four bytes, or 84 bytes.
    std::string want = qv_test::le32(1) + qv_test::le32(0);
    for (float c : costs)
        want += le_float(c);
    for (int32_t i = 1; i <= 7; ++i)
        want += qv_test::le32(i);
    want += le_float(2.5f) + qv_test::le32(300);
    const std::string got = qv_test::bytes_written_by([&](FILE *s) { return write_speller_phase(s, p); });
    ASSERT_EQ(got.size(), SPELLER_PHASE_RECORD_BYTES);
    EXPECT_EQ(got, want);

    speller_phase *back = written_and_read_back(p);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mandatory, 0);
    EXPECT_EQ(back->upper_to_lower_cost, -1.0f);
    EXPECT_EQ(back->do_phonetics, 7);
    EXPECT_EQ(back->maxstates, 300);
    EXPECT_EQ(back->threshold, 2.5f);
    // The 9.0 set above was not written, so the reader's phase shows the default. The filter hook
    // was never set on p; it comes from the stored do_whitespaceinsertion of 4.
    EXPECT_EQ(back->accent_variant_cost, 0.03f);
    EXPECT_EQ(back->filter_hook, filter_whitespace);
    free_speller_phase(back);
    free_speller_phase(p);
}

// The record has no place for phase_scale, so the reader takes it from do_phonetics. A phase with
// scale 1 and phonetics 0 comes back without rescoring, and one with only phonetics 1 comes back
// with the scale and the hook it did not have before.
TEST(SpellerPhase, AfterARoundTripRescoringFollowsThePhoneticSwitch)
{
    speller_phase *scaled = phase_from_text("1.0 0 phase_scale\n0 0 do_phonetics\n");
    speller_phase *back = written_and_read_back(scaled);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->phase_scale, 0);
    EXPECT_EQ(back->rescore_hook, nullptr);
    free_speller_phase(back);
    free_speller_phase(scaled);

    speller_phase *phonetic = phase_from_text("1 0 do_phonetics\n");
    EXPECT_EQ(phonetic->rescore_hook, nullptr);
    back = written_and_read_back(phonetic);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->phase_scale, 1);
    EXPECT_EQ(back->rescore_hook, phonetic_scale);
    free_speller_phase(back);
    free_speller_phase(phonetic);
}

TEST(SpellerPhase, AnUnknownVersionOrAShortRecordIsHandled)
{
    qv_test::ErrorRecorder errors;
    // The 80 bytes after the version make up the full length of a record, so the version alone can
    // be the reason for the refusal.
    FILE *in = qv_test::stream_of(qv_test::le32(2) + std::string(80, '\0'));
    EXPECT_EQ(read_speller_phase(in), nullptr);
    fclose(in);
    EXPECT_EQ(errors.last(), "Unknown version (2)\n");

    in = qv_test::stream_of(qv_test::le32(1) + qv_test::le32(5));   // the rest missing reads 0
    speller_phase *p = read_speller_phase(in);
    fclose(in);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mandatory, 5);
    EXPECT_EQ(p->maxstates, 0);
    free_speller_phase(p);
}

TEST(SpellerPhase, TheWriterSurvivesEveryFailingWrite)
{
    speller_phase *p = init_speller_phase();
    qv_test::run_write_failure_loop([&](FILE *s) { return write_speller_phase(s, p) == 1; });
    free_speller_phase(p);
}

TEST(SpellerPhase, TheDisplayListsEveryStoredField)
{
    speller_phase *p = init_speller_phase();
    p->maxstates = 42;
    const std::string text = qv_test::bytes_written_by([&](FILE *s) {
        display_speller_phase(s, p);
        return 1;
    });
    // A search backwards from position 0 can only match at the very start, so this tests how the
    // text begins.
    EXPECT_EQ(text.rfind("mandatory:1\ninsert_cost:0.000000\n", 0), 0u);
    EXPECT_NE(text.find("\nthreshold:0.000000\nmaxstates:42\n"), std::string::npos);
    free_speller_phase(p);
}

TEST(SpellerPhase, PhoneticScaleWithoutAnEngineKeepsTheCostBitForBit)
{
    speller_phase *p = init_speller_phase();
    // The bytes are compared because -0.0f == 0.0f would hide a lost sign. 1e-40f is below the
    // normal float range and 3.4e38f is close to its top, where even a small calculation on the
    // cost could show.
    for (float cost : {0.0f, -0.0f, 1.1f, 1e-40f, 3.4e38f}) {
        const float got = phonetic_scale(p, "word", "ward", "WRT", "WRT", nullptr, cost);
        EXPECT_EQ(memcmp(&got, &cost, sizeof got), 0) << cost;
    }
    free_speller_phase(p);
}

// The costs make each case easy to add up: 1.31 for one changed letter, 0.9 for equal words and
// 2.0 for words far apart. From "word" to "wxyz" three letters are replaced at 1 each, and the
// insertion cost of 1 is taken off. The 9.0 passed in appears in none of the results, so with an
// engine the old cost is replaced and not adjusted.
TEST(SpellerPhase, PhoneticScaleFollowsThePronunciationDistance)
{
    speller_phase *p = init_speller_phase();
    p->insert_cost = 1.0f;
    p->delete_cost = 1.0f;
    p->replace_cost = 1.0f;
    p->identity_cost = 0.1f;
    editd_float_engine *engine = init_editd_float_engine(20, 20);
    // Same pronunciation, one edit: d1 1 >= 0.4, n = 4 - 1.
    EXPECT_FLOAT_EQ(phonetic_scale(p, "word", "ward", "WRT", "WRT", engine, 9.0f),
                    static_cast<float>(0.01 + 1.0 + 3 * 0.1));
    // Same words and pronunciation: d1 0, n = 4, half the insertion cost.
    EXPECT_FLOAT_EQ(phonetic_scale(p, "word", "word", "WRT", "WRT", engine, 9.0f),
                    static_cast<float>(0.5 + 4 * 0.1));
    // Pronunciations far apart: d1 minus the insertion cost.
    EXPECT_FLOAT_EQ(phonetic_scale(p, "word", "wxyz", "WRT", "XS", engine, 9.0f), 3.0f - 1.0f);
    // A zero insertion cost gives a finite answer.
    p->insert_cost = 0.0f;
    const float zero = phonetic_scale(p, "word", "ward", "WRT", "WRT", engine, 9.0f);
    EXPECT_FALSE(std::isnan(zero));
    free_editd_float_engine(engine);
    free_speller_phase(p);
}

// A text without a blank passes unless it is a single letter. With a blank between words, both
// need two letters or more and the same case throughout, so "new york" passes while "New York" and
// "a york" do not. Two blanks in the text are refused, next to each other or apart. The edge cases
// are fixed here too: the empty text, a leading blank and digits pass.
TEST(SpellerPhase, TheBlankFilterKeepsTwoWordsOfOneCase)
{
    struct FilterCase {
        const char *suggestion;
        int want;
    };
    const FilterCase cases[] = {
        {"new york", 1}, {"NEW YORK", 1}, {"ab", 1},       {"abc", 1},       {"New York", 0},
        {"new York", 0}, {"NEW york", 0}, {"a york", 0},   {"new y", 0},     {"ab cd ef", 0},
        {"ab  cd", 0},   {"a", 0},        {"", 1},         {" ab", 1},       {"12 34", 1},
    };
    // The phase argument is null, so the filter has to decide from the suggestion without reading
    // any cost.
    for (const FilterCase &c : cases)
        EXPECT_EQ(filter_whitespace(nullptr, "word", c.suggestion), c.want) << '"' << c.suggestion << '"';
}
