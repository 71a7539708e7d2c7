// Parsing questions with a built synonym dictionary: whole coverage in key order, the
// heavier key, concept weights, links into the canonical parse, and equivalent key forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tests/syndic_test_support.h"
#include "qvqa/tis_action.h"
#include "qvqa/tis_action_equic.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Parses fixed questions over one small dictionary and compares entry numbers, displayed parses
// and equivalents with exact values. The two lists below feed a dictionary built once for the
// suite, while each test has its own engine and result. A parse fills the result, and the display
// helpers and the generation of equivalents then read it, so they must come after the parse. Two
// tests alter the shared dictionary and put it back before they check the outcome, because other
// tests read the same one.
const std::vector<std::pair<std::string, std::string>> kConcepts = {
    {"COUNTRY", "france"}, {"COUNTRY", "spain"}, {"LOC", "paris"}, {"LOC", "rome"}, {"LOC", "new york"}, {"COLOR", "red"}};

// The tests refer to entries by number, counted from 0 without the comment line: "who1 is2" is
// entry 0, "from1 LOC2" entry 4, "where1 is2" entry 6. Inserting a line shifts the numbers after
// it. The digit on a word links its place in the key to the word with the same digit in the
// canonical form.
const std::vector<std::string> kEntries = {
    "# who is the head of a country",
    "who1 is2 president3 of4 COUNTRY5;COUNTRY5 president3;QUESTION;T;[T:AFF]",
    "name the president1 of COUNTRY2;COUNTRY2 president1;QUESTION;T;[T:AFF]",
    "what1 is2 the capital3 of COUNTRY4;capital3 COUNTRY4 is2;QUESTION;T;[T:X]",
    "what1 is2 the capital3 of france4;capital3 france4 is2;QUESTION;T;[T:X]",
    "from1 LOC2 to3 LOC4;to3 LOC4 from1 LOC2;ROUTE;T;[T:X]",
    "paris rome;paris rome;CITIES;T;",
    "where1 is2 LOC3;LOC3 is2 located;PLACE;T;[T:AFF]",
    "LOC1 is2 located3;LOC1 is2 located3;PLACE;T;[T:AFF]",
    "what1 is2 COLOR3;COLOR3;COLOR;T;",
    "only;four;fields;here",
};

// The dictionary is static and shared by the suite, while googletest makes a new object, and so a
// new worker, for each test.
class SyndicQuestion : public testing::Test {
protected:
    static void SetUpTestSuite() { fixture = new syndic_test::dictionary(kConcepts, kEntries, {"the"}); }
    static void TearDownTestSuite()
    {
        delete fixture;
        fixture = nullptr;
    }
    static syndic_test::dictionary *fixture;
    const syndic *dic() const { return fixture->dic; }
    syndic_test::worker w;
};

syndic_test::dictionary *SyndicQuestion::fixture = nullptr;

// Counts columns, not words of the question: "where is new york" has four words but is shown under
// header(3), since the concept fills one column.
std::string header(int columns)
{
    return "SYNDIC_PARSE: " + std::to_string(columns) + " WORDS.\n";
}

// In the expected text a column reads word(question text, flag, flag). The first flag is 1 where
// the question gives no text, as in located(,1,1); the last is 0 for the noise word in
// the(the,0,0).
TEST_F(SyndicQuestion, KeyCoversTheQuestionAndTheCanonicalFormFollows)
{
    ASSERT_NE(dic(), nullptr);
    ASSERT_EQ(w.parse("who is president of france", dic()), 1);
    EXPECT_EQ(w.result->entry_number, 0);
    EXPECT_EQ(w.key(dic()), header(5) + "who(who,0,1) is(is,0,1) president(president,0,1) of(of,0,1) COUNTRY(france,0,1) \n");
    EXPECT_EQ(w.can(dic()), header(2) + "COUNTRY(france,0,1) president(president,0,1) \n");
    // A noise word of the key keeps its flag in the key parse; a canonical word the
    // question lacks is to be supplied.
    ASSERT_EQ(w.parse("what is the capital of spain", dic()), 1);
    EXPECT_EQ(w.result->entry_number, 2);
    EXPECT_EQ(w.key(dic()),
              header(6) + "what(what,0,1) is(is,0,1) the(the,0,0) capital(capital,0,1) of(of,0,1) COUNTRY(spain,0,1) \n");
    EXPECT_EQ(w.can(dic()), header(3) + "capital(capital,0,1) COUNTRY(spain,0,1) is(is,0,1) \n");
    ASSERT_EQ(w.parse("where is paris", dic()), 1);
    EXPECT_EQ(w.can(dic()), header(3) + "LOC(paris,0,1) is(is,0,1) located(,1,1) \n");
    // A concept of two words fills one column with both, texts kept for the words the
    // alphabet lacks.
    ASSERT_EQ(w.parse("where is new york", dic()), 1);
    EXPECT_EQ(w.key(dic()), header(3) + "where(where,0,1) is(is,0,1) LOC(new york,0,1) \n");
    // The two realizations are "new" and "york", both in column 2.
    EXPECT_EQ(get_nb_realizations_at_syndic_parse(2, &w.result->key_parse), 2);
    EXPECT_EQ(w.can(dic()), header(3) + "LOC(new york,0,1) is(is,0,1) located(,1,1) \n");
}

// The questions fail for different reasons: words out of order, a word left over at the end, a key
// cut short, no words at all, and a concept that is no key by itself. A failed parse must leave no
// entry and no columns in the result.
TEST_F(SyndicQuestion, OnlyAWholeCoverInKeyOrderParses)
{
    ASSERT_NE(dic(), nullptr);
    for (const char *question : {"president is who of france", "who is president of france today",
                                 "who is president", "", "france"}) {
        EXPECT_EQ(w.parse(question, dic()), 0) << question;
        EXPECT_EQ(w.result->entry_number, -1) << question;
        EXPECT_EQ(w.result->key_parse.nb_columns, 0) << question;
    }
}

TEST_F(SyndicQuestion, HeavierKeyWinsAndWeightlessConceptsAddNothing)
{
    ASSERT_NE(dic(), nullptr);
    // Both keys cover it; words weigh 1000, the COUNTRY concept 500.
    ASSERT_EQ(w.parse("what is the capital of france", dic()), 1);
    // Entries 2 and 3 share their first five words, so the last column decides: the word "france"
    // brings 1000, the concept COUNTRY 500.
    EXPECT_EQ(w.result->entry_number, 3);
    // COLOR is not in the weight table: its concept gives the lattice no transition.
    EXPECT_EQ(w.parse("what is red", dic()), 0);
}

// The key holds LOC twice, so the concept name cannot tell the places apart. The digits do: LOC4
// is "rome" and opens the canonical form after "to", LOC2 is "paris" and ends it.
TEST_F(SyndicQuestion, LinkNumbersPlaceEachKeyWordInTheCanonicalParse)
{
    ASSERT_NE(dic(), nullptr);
    ASSERT_EQ(w.parse("from paris to rome", dic()), 1);
    EXPECT_EQ(w.result->entry_number, 4);
    EXPECT_EQ(w.can(dic()), header(4) + "to(to,0,1) LOC(rome,0,1) from(from,0,1) LOC(paris,0,1) \n");
}

// Entries 0 and 1 have the same canonical form, COUNTRY president, so a question matched by one
// can be restated with the key of the other.
TEST_F(SyndicQuestion, EquivalentsRestateTheCanonicalParseInEveryKeyOfItsForm)
{
    ASSERT_NE(dic(), nullptr);
    ASSERT_EQ(w.parse("who is president of france", dic()), 1);
    // The return value is 0 although two parses come out; the count tells how many there are.
    EXPECT_EQ(generate_equic_syndic(w.result, dic(), 1, w.engine), 0);
    ASSERT_EQ(nb_equi_parses_syndic_result(w.result), 2);
    EXPECT_EQ(w.result->has_equivalents, 1);
    // This one parse receives both equivalents in turn, and the second fetch replaces the first.
    // The test owns it and frees it below.
    syndic_parse *copy = init_syndic_parse();
    ASSERT_NE(get_equi_parse_syndic_result(copy, 1, w.result), nullptr);
    EXPECT_EQ(syndic_test::shown(copy, dic(), w.engine),
              header(5) + "name(,1,1) the(,1,1) president(president,0,1) of(,1,1) COUNTRY(france,0,1) \n");
    ASSERT_NE(get_equi_parse_syndic_result(copy, 0, w.result), nullptr);
    // The question did say "who", but that word is not in the canonical form, which is what
    // equivalents are made from, so its column has no text here.
    EXPECT_EQ(syndic_test::shown(copy, dic(), w.engine),
              header(5) + "who(,1,1) is(,1,1) president(president,0,1) of(,1,1) COUNTRY(france,0,1) \n");
    // Valid indexes are 0 and 1; one past the end gives null.
    EXPECT_EQ(get_equi_parse_syndic_result(copy, 2, w.result), nullptr);
    rm_syndic_parse(copy, 0);

    // An entry whose canonical form has a word no key position gives is passed over.
    ASSERT_EQ(w.parse("where is paris", dic()), 1);
    // Entries 6 and 7 share the form LOC is located. Key 6 has no "located" and is skipped, so the
    // one equivalent below comes from key 7.
    EXPECT_EQ(w.result->entry_number, 6);
    EXPECT_EQ(nb_equi_parses_syndic_result(w.result), 0);   // the new parse emptied them
    generate_equic_syndic(w.result, dic(), 1, w.engine);
    ASSERT_EQ(nb_equi_parses_syndic_result(w.result), 1);
    EXPECT_EQ(syndic_test::shown(w.result->equivalents.parses[0].get(), dic(), w.engine),
              header(3) + "LOC(paris,0,1) is(is,0,1) located(,1,1) \n");
    // Another kind generates nothing.
    generate_equic_syndic(w.result, dic(), 0, w.engine);
    // The call also dropped the equivalent generated just before, so the count goes from 1 to 0.
    EXPECT_EQ(nb_equi_parses_syndic_result(w.result), 0);
    EXPECT_EQ(w.result->has_equivalents, 0);
    EXPECT_EQ(generate_equic_graph_syndic(w.result, dic(), w.engine), 1);
    EXPECT_EQ(get_trans_form_syndic_result(w.result, dic(), w.engine), 1);
}

TEST_F(SyndicQuestion, EntryOutsideThePackedEntriesIsReportedAndPassedOver)
{
    ASSERT_NE(dic(), nullptr);
    ASSERT_EQ(w.parse("who is president of france", dic()), 1);
    syndic *damaged = fixture->dic;
    // form_first gives the place in entry_lists where the entries of a form begin.
    const int32_t slot = damaged->form_first[w.result->entry.form];
    const int32_t kept = damaged->entry_lists[slot];
    // Entry numbers run from 0 to nb_entries - 1, so this is the first number out of range.
    damaged->entry_lists[slot] = damaged->nb_entries;
    // Must exist before the generation, which is where the error is reported.
    qv_test::ErrorRecorder errors;
    generate_equic_syndic(w.result, dic(), 1, w.engine);
    // Put back before the checks, so that a failing one cannot leave the shared dictionary damaged
    // for other tests.
    damaged->entry_lists[slot] = kept;
    EXPECT_TRUE(errors.any_contains("[VXQV.qvqa.syndic.syndic,")) << errors.last();
    EXPECT_TRUE(errors.any_contains("Dictionary inconsistency."));
    EXPECT_EQ(nb_equi_parses_syndic_result(w.result), 1);   // the other entry of the form
}

// AFF counts after the colon: [AFF:T] generates nothing, while [T:AFF] and [Other:AFF] both give
// the two equivalents, whatever stands before the colon.
TEST_F(SyndicQuestion, AffActionAloneAsksForEquivalents)
{
    ASSERT_NE(dic(), nullptr);
    ASSERT_EQ(w.parse("who is president of france", dic()), 1);
    tis_action *action = init_tis_action();
    ASSERT_NE(action, nullptr);
    for (const auto &[text, expected] : std::vector<std::pair<const char *, int32_t>>{
             {"[T:X]", 0}, {"[AFF:T]", 0}, {"[T:AFF]", 2}, {"[Other:AFF]", 2}}) {
        // All rows use the same result, so equivalents of an earlier row must not be counted in
        // the next.
        clear_syndic_parse_set(&w.result->equivalents);
        parse_tis_action(action, text);
        EXPECT_EQ(generate_equic_tis_action(w.result, action, dic(), w.engine), 0);
        EXPECT_EQ(nb_equi_parses_syndic_result(w.result), expected) << text;
    }
    // A null action is accepted and returns 0 as well.
    EXPECT_EQ(generate_equic_tis_action(w.result, nullptr, dic(), w.engine), 0);
    rm_tis_action(action, 0);
}

TEST_F(SyndicQuestion, ResultDisplayShowsEntryParsesAndEquivalents)
{
    ASSERT_NE(dic(), nullptr);
    ASSERT_EQ(w.parse("who is president of france", dic()), 1);
    generate_equic_syndic(w.result, dic(), 1, w.engine);
    char *buffer = nullptr;
    size_t size = 0;
    // The buffer and its size can be relied on only after the stream is closed; the buffer then
    // has to be freed here.
    FILE *out = open_memstream(&buffer, &size);
    display_syndic_result(out, w.result, dic(), w.engine);
    fclose(out);
    const std::string text(buffer, size);
    free(buffer);
    // The title shows the key as the dictionary has it, with COUNTRY, not the "france" of the
    // question.
    EXPECT_EQ(text.rfind("------- KEY: who is president of COUNTRY --------\n", 0), 0u) << text;
    const std::string parses = "KEY PARSE:\n" + w.key(dic()) + "CAN PARSE:\n" + w.can(dic()) + "2 EQUIVALENT PARSES:\n";
    EXPECT_NE(text.find(parses), std::string::npos) << text;
}

// A concept word the alphabet lacks is never added: its letter stays absent, but the parse
// keeps the question's text for it, through the canonical parse, the equivalents and copies.
TEST_F(SyndicQuestion, ParsingNeverAddsToTheDictionaryAlphabetButKeepsTheQuestionText)
{
    ASSERT_NE(dic(), nullptr);
    // Taken before a failing and a successful parse, as neither may add a word.
    const uint32_t size = nbStrings_alph_o(dic()->words);
    EXPECT_EQ(w.parse("who is the pope of rome", dic()), 0);
    EXPECT_EQ(w.parse("who is president of spain", dic()), 1);
    EXPECT_EQ(nbStrings_alph_o(dic()->words), size);
    // Column 4 is COUNTRY; "spain" is in no entry, so its letter is absent and the text shown
    // below has to come from the question.
    EXPECT_EQ(get_realization_at_syndic_parse(4, 0, &w.result->key_parse), SYNDIC_ABSENT);
    EXPECT_EQ(w.key(dic()),
              header(5) + "who(who,0,1) is(is,0,1) president(president,0,1) of(of,0,1) COUNTRY(spain,0,1) \n");
    EXPECT_EQ(w.can(dic()), header(2) + "COUNTRY(spain,0,1) president(president,0,1) \n");
    generate_equic_syndic(w.result, dic(), 1, w.engine);
    ASSERT_EQ(nb_equi_parses_syndic_result(w.result), 2);
    syndic_parse *copy = init_syndic_parse();
    ASSERT_NE(get_equi_parse_syndic_result(copy, 1, w.result), nullptr);
    EXPECT_EQ(syndic_test::shown(copy, dic(), w.engine),
              header(5) + "name(,1,1) the(,1,1) president(president,0,1) of(,1,1) COUNTRY(spain,0,1) \n");
    // A column set again from letters alone forgets the text.
    const int32_t absent = SYNDIC_ABSENT;
    // Sets the same column and word with one absent letter and no text, so the display has nothing
    // to spell and turns from "spain" to "?".
    set_column_at_syndic_parse(copy, 4, get_word_at_syndic_parse(4, copy), 1, &absent, 0, 0);
    EXPECT_EQ(syndic_test::shown(copy, dic(), w.engine),
              header(5) + "name(,1,1) the(,1,1) president(president,0,1) of(,1,1) COUNTRY(?,0,1) \n");
    rm_syndic_parse(copy, 0);
    EXPECT_EQ(nbStrings_alph_o(dic()->words), size);
}

}  // namespace

namespace {

// A dictionary without extractor still reads the question's words through its tokenizer;
// no concept is found, so only keys of words match.
TEST_F(SyndicQuestion, WithoutExtractorOnlyWordKeysMatch)
{
    ASSERT_NE(dic(), nullptr);
    // Kept so that it can be put back before the checks; the fixture is shared with other tests.
    concepts *kept = fixture->dic->extractor;
    fixture->dic->extractor = nullptr;
    // Entry 5 has the plain words "paris rome" as its key, so it matches without concepts, while
    // "where is paris" needs LOC.
    const int words = w.parse("paris rome", dic());
    const int32_t entry = w.result->entry_number;
    const int concepts_needed = w.parse("where is paris", dic());
    fixture->dic->extractor = kept;
    EXPECT_EQ(words, 1);
    EXPECT_EQ(entry, 5);
    EXPECT_EQ(concepts_needed, 0);
}

}  // namespace
