// Tests of the summariser's token re-joining: bracket removal and spacing of the clean-up,
// and word replacement through the abbreviation and first-mention dictionaries.
#include "qvtcat/summarizer/summarizer_cleanup.h"

#include <gtest/gtest.h>

#include <string>

#include "qvcl/classifier.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// Runs the text clean-up and word-replacement calls on short strings and compares what each call
// leaves in one shared output buffer. The fixture owns the buffer, tokenizer, dictionary and set
// of names already mentioned; gtest builds a new fixture for each test, so the set carries over
// between calls of one test but not between tests. The derived fixture adds an engine and packs
// the same tokenizer and dictionary into a summariser, to reach the forms that take a continuation
// number. There a dictionary has to be loaded before the summariser is put together, because the
// pointers are copied at that moment.
class SummarizerCleanup : public ::testing::Test {
  protected:
    // A failed registration is fatal: gtest then skips the test body but still runs TearDown.
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    void TearDown() override
    {
        free_d_string(out);
        rm_hash_string(mentions, 0);
        // Still null in tests that load no dictionary, so the release has to accept null.
        rm_classifier(dictionary, 0);
        rm_tokenizer_o(tk, 0);
    }

    // Taken by value because the clean-up wants a writable buffer; the caller's literal stays
    // untouched. The returned string is a copy, so the next call may overwrite the shared buffer.
    std::string cleaned(std::string text)
    {
        // EXPECT and not ASSERT: gtest's fatal assertions compile only in functions returning
        // void.
        EXPECT_EQ(cleanup_text_summarizer(out, text.data(), tk), 1);
        return get_buff_d_string(out);
    }
    // Each line holds a word, a comma and its replacement. Call it once per test, since the
    // pointer is simply overwritten and TearDown releases one dictionary.
    void use_dictionary(const char *lines)
    {
        dictionary = build_classifier_with_strings(dir.write("dictionary.txt", lines).c_str(), '/', ',', 0);
        ASSERT_NE(dictionary, nullptr);
    }
    // The expected return is 1 when the text was processed and 0 when it was merely copied.
    std::string abbreviated(const char *text, int kind, int expected = 1)
    {
        EXPECT_EQ(abbrev_text_summarizer(out, text, kind, tk, dictionary, mentions), expected);
        return get_buff_d_string(out);
    }

    qv_test::ScratchDir dir;
    tokenizer_o *tk = ascii_gram_tokenizer_o();
    d_string *out = init_d_string(64);
    hash_string *mentions = init_hash_string(251, 0);
    classifier *dictionary = nullptr;
};

TEST_F(SummarizerCleanup, BracketsAreBlankedWithTheirNesting)
{
    // Blanking happens in place and keeps the length: the nine characters of "(b [c] d)" become
    // nine spaces, which with the two around them leave eleven between "a" and "e".
    struct Case {
        const char *text;
        const char *blanked;
    } cases[] = {
        {"a (b [c] d) e", "a           e"},
        {"a [b) c", "a     c"},   // either kind closes either kind
        {"a (b (c", "a      "},   // an unclosed opening blanks the rest
        {"no brackets", "no brackets"},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        remove_brackets_summarizer(text.data());
        EXPECT_EQ(text, c.blanked) << c.text;
    }
}

TEST_F(SummarizerCleanup, TokensAreRejoinedWithNormalSpacing)
{
    // Runs of spaces, tabs and line feeds shrink to one space, and the gap left by a removed
    // bracket closes up too. An unclosed bracket leaves no trailing space, and empty text still
    // counts as success.
    struct Case {
        const char *text;
        const char *cleaned;
    } cases[] = {
        {"first (held [inner] part) second", "first second"},
        {"a  well - known\n\tfact , here .", "a well-known fact, here."},
        {"?!.,;", "?!.,;"},
        // A closing double quote joins the word before it; "'s" joins only inside single quotes.
        {"he said \" yes \" to her", "he said \" yes\" to her"},
        {"' Bob 's ' car", "' Bob's ' car"},
        {"Bob 's car", "Bob 's car"},
        {"keep this (drop that", "keep this"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cleaned(c.text), c.cleaned) << c.text;
}

TEST_F(SummarizerCleanup, TheAbbreviationDictionaryReplacesAndDropsWords)
{
    use_dictionary("international,intl\nthe,0\nincorporated,inc\n");
    // A value "0" takes the word and the space before it away.
    EXPECT_EQ(abbreviated("meeting of the big companies", SUMMARIZER_ABBREV_COMPRESS), "meeting of big companies");
    // Values are shaped by the token type: this tokenizer gives its words type 1
    // (capitalised), its numbers another type (as stored).
    EXPECT_EQ(abbreviated("international trade", SUMMARIZER_ABBREV_COMPRESS), "Intl trade");
    // Dropping the sole word leaves an empty result, yet the call still returns 1.
    EXPECT_EQ(abbreviated("the", SUMMARIZER_ABBREV_COMPRESS), "");
}

TEST_F(SummarizerCleanup, FirstMentionsAreReplacedOncePerSet)
{
    use_dictionary("IBM,International Business Machines\n");
    // This call replaces the name and records it in the mention set, which the calls below go on
    // using.
    EXPECT_EQ(abbreviated("IBM rose today .", SUMMARIZER_ABBREV_FIRST_MENTION),
              "International Business Machines rose today.");
    EXPECT_EQ(abbreviated("Markets were calm .", SUMMARIZER_ABBREV_FIRST_MENTION), "Markets were calm.");
    // The name is in the set by now, so it stays short; the call in between neither used nor reset
    // it.
    EXPECT_EQ(abbreviated("IBM fell later .", SUMMARIZER_ABBREV_FIRST_MENTION), "IBM fell later.");
    // Emptying the set is what makes the next occurrence a first mention again.
    clear_hash_string(mentions);
    EXPECT_EQ(abbreviated("IBM again .", SUMMARIZER_ABBREV_FIRST_MENTION), "International Business Machines again.");
}

TEST_F(SummarizerCleanup, OtherKindsAndMissingDictionariesCopyTheText)
{
    // No dictionary is loaded yet, so the text comes back exactly as given, double space and
    // brackets included: return 0 means no re-joining either.
    EXPECT_EQ(abbreviated("left  as (it) is", SUMMARIZER_ABBREV_COMPRESS, 0), "left  as (it) is");
    use_dictionary("the,0\n");
    // With this dictionary a compressing call would give "text"; keeping "the" shows that an
    // unknown kind never consults it.
    EXPECT_EQ(abbreviated("the text", 3, 0), "the text");
    EXPECT_EQ(abbreviated("the text", 0, 0), "the text");
}

// The summariser forms over a summariser holding only what these steps read: the word
// tokenizer and the two dictionaries.
class SummarizerCleanupForms : public SummarizerCleanup {
  protected:
    void TearDown() override
    {
        // This override replaces the base TearDown, so it has to call it explicitly or the shared
        // members would leak.
        rm_summarizer_engine(engine, 0);
        SummarizerCleanup::TearDown();
    }
    // The summariser only borrows its pointers, and both dictionary slots hold the same one;
    // release stays with the fixture. Fields not set here are zero.
    summarizer bundle()
    {
        summarizer s{};
        s.tokenizer = tk;
        s.abbreviations = dictionary;
        s.first_mention = dictionary;
        return s;
    }
    summarizer_engine *engine = init_summarizer_engine();
};

TEST_F(SummarizerCleanupForms, AFirstMentionIsReplacedOncePerSummary)
{
    use_dictionary("IBM,International Business Machines\n");
    const summarizer s = bundle();
    ASSERT_NE(engine, nullptr);
    const char *summary[] = {"IBM rose today .", "Markets were calm .", "IBM fell later ."};
    std::string got[3];
    for (uint32_t i = 0; i < 3; i++) {
        // The loop index doubles as the continuation number: 0 empties the mention set, 1 and 2
        // keep what earlier sentences recorded.
        ASSERT_EQ(abbrev_char_summarizer(out, summary[i], SUMMARIZER_ABBREV_FIRST_MENTION, i, &s, engine), 1);
        got[i] = get_buff_d_string(out);
    }
    EXPECT_EQ(got[0], "International Business Machines rose today.");
    EXPECT_EQ(got[2], "IBM fell later.");
    // The next summary starts with continuation 0 and a fresh set.
    ASSERT_EQ(abbrev_char_summarizer(out, summary[2], SUMMARIZER_ABBREV_FIRST_MENTION, 0, &s, engine), 1);
    EXPECT_STREQ(get_buff_d_string(out), "International Business Machines fell later.");
    // Kind 7 is no known kind, so the call returns 0 and the buffer receives the raw text, space
    // before the full stop included.
    EXPECT_EQ(abbrev_char_summarizer(out, summary[2], 7, 0, &s, engine), 0);
    EXPECT_STREQ(get_buff_d_string(out), summary[2]);
}

TEST_F(SummarizerCleanupForms, CleanUpStartsAFreshMentionSetAtContinuationZero)
{
    use_dictionary("IBM,International Business Machines\n");
    const summarizer s = bundle();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(abbrev_char_summarizer(out, "IBM", SUMMARIZER_ABBREV_FIRST_MENTION, 0, &s, engine), 1);
    std::string text = "IBM (the company) again";
    // Continuation 1 leaves the set alone, so the name recorded above is still known and the next
    // call keeps "IBM".
    ASSERT_EQ(cleanup_sentence_summarizer(out, text.data(), 1, &s, engine), 1);
    EXPECT_STREQ(get_buff_d_string(out), "IBM again");
    ASSERT_EQ(abbrev_char_summarizer(out, "IBM", SUMMARIZER_ABBREV_FIRST_MENTION, 1, &s, engine), 1);
    EXPECT_STREQ(get_buff_d_string(out), "IBM");
    ASSERT_EQ(cleanup_sentence_summarizer(out, text.data(), 0, &s, engine), 1);
    // Continuation 1 does not empty the set by itself, so the expansion proves that the clean-up
    // just before did.
    ASSERT_EQ(abbrev_char_summarizer(out, "IBM", SUMMARIZER_ABBREV_FIRST_MENTION, 1, &s, engine), 1);
    EXPECT_STREQ(get_buff_d_string(out), "International Business Machines");
}

TEST_F(SummarizerCleanupForms, TheOlderCleanUpRemovesALeadingDateline)
{
    const summarizer s = bundle();
    struct Case {
        const char *text;
        uint32_t continuation;
        const char *cleaned;
    } cases[] = {
        {"PARIS , May 3 - The talks (at last) went on .", 0, "The talks went on."},
        {"LONDON -- Prices fell .", 0, "Prices fell."},
        // Without the dateline step the older spacing joins words to a hyphen.
        {"PARIS , May 3 - The talks went on .", 1, "PARIS, May 3-The talks went on."},
        {"A well-known fact stays .", 0, "A well-known fact stays."},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        // This form takes no engine. A dateline goes only at continuation 0, whether it ends in a
        // spaced hyphen or in "--"; the hyphen inside "well-known" does not count as one.
        ASSERT_EQ(cleanup_sentence_summarizer_old(out, text.data(), c.continuation, &s), 1);
        EXPECT_STREQ(get_buff_d_string(out), c.cleaned) << c.text;
    }
}

}  // namespace

