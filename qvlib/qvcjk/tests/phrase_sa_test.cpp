// The phrase suffix-array feeder over a small collection: its discovered phrase counts
// against an independent n-gram counter that never crosses a sentence, and the printer's
// filters.
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/phrase_sa.h"
#include "qvcjk/qv_norm.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvzp/xml_fields.h"
#include "zade/hash_map.h"
#include "zade/suffarr.h"

namespace {

// Settings over a word tokenizer of letters and digits, sentences cut at ".", ASCII lowered.
csuffarr *make_settings()
{
    // The tokenizers, normaliser and parser are built in place and no other handle to them is
    // kept; Fixture later frees only the settings.
    csuffarr *settings = init_csuffarr();
    set_tkzo_csuffarr(settings, charset_tkize_to_tokenizer_o(create_utf8_charset_tkize()));
    set_stkzo_csuffarr(settings, build_from_config_str_sentence_tkzo(".", nullptr));
    qv_norm *norm = init_qv_norm();
    set_language_qv_norm(norm, QV_NORM_LOWER_ASCII);
    set_qv_norm_csuffarr(settings, norm);
    set_txt_parser_csuffarr(settings, init_txt_parser());
    return settings;
}

// Each test gets its own settings, context and empty array. The destructor frees whatever the
// members point to at that moment, so a test may free the array and put another in its place.
struct Fixture {
    csuffarr *settings = make_settings();
    csuffarr_context *context = init_csuffarr_context();
    suffarr *array = init_suffarr(64);
    ~Fixture()
    {
        free_suffarr(array);
        free_csuffarr_context(context);
        free_csuffarr(settings);
    }
};

// The independent side: sentences at ".", words as runs of letters and digits, lowered.
std::vector<std::vector<std::string>> sentences_of(const std::string &text)
{
    // "One two. Three" gives {one, two} and {three}. Text that ends in a full stop adds no empty
    // sentence here, unlike the array, which stores one more mark; the counts are the same, as an
    // empty sentence holds no n-gram.
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> sentence;
    std::string word;
    // Runs at every separator and once after the text. The test for an empty word keeps ", " or ".
    // " from producing empty words.
    auto end_word = [&] {
        if (!word.empty())
            sentence.push_back(word);
        word.clear();
    };
    for (char c : text) {
        // The character functions need a non-negative value, and a plain char may be negative.
        // Bytes from 128 up count as word bytes, so UTF-8 letters are not split.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 128) {
            word += static_cast<char>(std::tolower(u));
        } else {
            end_word();
            if (c == '.') {
                out.push_back(sentence);
                sentence.clear();
            }
        }
    }
    // The last word may have no separator after it, and the last sentence no full stop.
    end_word();
    if (!sentence.empty())
        out.push_back(sentence);
    return out;
}

std::map<std::string, int> ngram_counts(const std::vector<std::string> &documents)
{
    std::map<std::string, int> counts;
    for (const std::string &d : documents)
        for (const std::vector<std::string> &s : sentences_of(d))
            for (size_t i = 0; i < s.size(); i++) {
                // The phrase grows by one word per step and is counted at each length: "red car
                // stops" yields red, red car, red car stops, car, car stops and stops. As j stays
                // within s, no phrase crosses a sentence.
                std::string phrase;
                for (size_t j = i; j < s.size(); j++) {
                    phrase += (j > i ? " " : "") + s[j];
                    counts[phrase]++;
                }
            }
    return counts;
}

std::vector<std::string> ids_as_words(const suffarr *array)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < array->length; i++) {
        // The cast makes the stored value comparable with the unsigned mark. The mark is no
        // dictionary id, so it has to be caught before the key lookup.
        const uint32_t id = static_cast<uint32_t>(get_at_dl_tab(array->ids, i));
        out.push_back(id == QV_END_OF_LIST ? "|" : get_key_hash_map(array->dictionary, id));
    }
    return out;
}

fso *words_automaton(const std::vector<const char *> &words)
{
    // State 0 has to exist before the words are laid out from it as a tree. The caller releases
    // the returned object with rm_fsobject.
    at_l13 *a = init_at_l13(0);
    add_state_atl13(a);
    for (const char *w : words)
        add_path_tree_atl13(a, 0, w, 5);
    return at_l13_to_fsobject(a);
}

// Capitals differ between the texts, so the counts agree only if both sides lower them. "red car"
// occurs 5 times over the three documents and "the red car" 4 times, which makes both of them
// phrases of their own.
const std::vector<std::string> collection = {
    "The red car stops. The red car turns left. A blue car stops.",
    "the red car. Blue car stops here. The red car stops.",
    "A red car turns left.",
};

}  // namespace

TEST(PhraseSa, EverySentenceBecomesItsTokensThenTheMark)
{
    Fixture f;
    ASSERT_EQ(add_document_csuffarr(f.array, "One Two. two three", f.settings, f.context), 1);
    EXPECT_EQ(ids_as_words(f.array), (std::vector<std::string>{"one", "two", "|", "two", "three", "|"}));
    // Three different words use three ids: the second "two" takes its old id again, and the mark
    // uses none.
    EXPECT_EQ(f.array->next_id, 3u);
    // The stretch after a final break is a sentence too, without tokens.
    ASSERT_EQ(add_document_csuffarr(f.array, "three.", f.settings, f.context), 1);
    EXPECT_EQ(ids_as_words(f.array),
              (std::vector<std::string>{"one", "two", "|", "two", "three", "|", "three", "|", "|"}));
}

// Every sentence closes with its mark, also one without tokens.
TEST(PhraseSa, ASentenceWithoutTokensStillGetsItsMark)
{
    Fixture f;
    // The empty text and the one made only of separators give no token, yet each leaves one mark.
    // A phrase therefore cannot join words from either side of them.
    ASSERT_EQ(add_sentence_csuffarr(f.array, "", f.settings, f.context), 1);
    ASSERT_EQ(add_sentence_csuffarr(f.array, " ,; ", f.settings, f.context), 1);
    ASSERT_EQ(add_sentence_csuffarr(f.array, "Word", f.settings, f.context), 1);
    EXPECT_EQ(ids_as_words(f.array), (std::vector<std::string>{"|", "|", "word", "|"}));
}

// A sentence tokenizer that assembles sentences from a word tokenizer's tokens.
TEST(PhraseSa, WordModeSentencesEachCloseWithTheMark)
{
    Fixture f;
    // The tokenizer installed by make_settings is removed before the new one is set, and its owner
    // is read from it while it still exists.
    rm_sentence_tkzo(f.settings->stkzo, f.settings->stkzo->owner);
    set_stkzo_csuffarr(f.settings, build_sentence_tkzo(ascii_gram_tokenizer_o()));
    ASSERT_NE(f.settings->stkzo, nullptr);
    // "Six" has no full stop and still closes with a mark. As the text does not end in a break, no
    // empty sentence follows it.
    ASSERT_EQ(add_document_csuffarr(f.array, "One two. Three four five. Six", f.settings, f.context), 1);
    EXPECT_EQ(ids_as_words(f.array),
              (std::vector<std::string>{"one", "two", "|", "three", "four", "five", "|", "six", "|"}));
}

TEST(PhraseSa, DiscoveredPhraseCountsAgreeWithSentenceBoundNgramCounts)
{
    Fixture f;
    qv_test::ScratchDir dir;
    // All files go into one array, so a phrase repeated in different files is counted together,
    // just as ngram_counts adds over all documents.
    for (size_t i = 0; i < collection.size(); i++) {
        const std::string path = dir.write("d" + std::to_string(i) + ".txt", collection[i]);
        ASSERT_EQ(add_file_csuffarr(f.array, path.c_str(), f.settings, f.context), 1);
    }
    const std::map<std::string, int> expected = ngram_counts(collection);
    dl_tab *starts = init_dl_tab(8);
    dl_tab *ends = init_dl_tab(8);
    dl_tab *counts = init_dl_tab(8);
    // The three tables run in parallel: row i holds the start, the end (exclusive) and the count
    // of phrase i. The 2 is the lowest count accepted, which the check for missing phrases below
    // repeats.
    const uint32_t n = discover_frequent_phrases_suffarr(starts, ends, counts, f.array, 2, 1, 10);
    ASSERT_GT(n, 0u);
    d_string *out = init_d_string(100);
    // With three null filters nothing is skipped, so the printed lines must be as many as the
    // phrases found.
    to_string_frequent_phrase_suffarr(out, f.array, starts, ends, counts, n, nullptr, nullptr, nullptr);
    const std::string text = get_buff_d_string(out);
    size_t lines = 0;
    bool saw_red_car = false;
    for (size_t at = 0; at < text.size(); lines++) {
        const size_t nl = text.find('\n', at);
        ASSERT_NE(nl, std::string::npos);
        const std::string line = text.substr(at, nl - at);
        // The count follows the last comma, as in "red car,5"; everything before it is the phrase.
        const size_t comma = line.rfind(',');
        const std::string phrase = line.substr(0, comma);
        EXPECT_EQ(phrase.find('|'), std::string::npos);
        auto it = expected.find(phrase);
        // The expected map holds only n-grams inside a sentence, so a phrase that ran over a mark
        // would be missing from it.
        ASSERT_NE(it, expected.end()) << phrase;
        EXPECT_EQ(std::stoi(line.substr(comma + 1)), it->second) << phrase;
        saw_red_car = saw_red_car || phrase == "red car";
        at = nl + 1;
    }
    EXPECT_EQ(lines, n);
    EXPECT_TRUE(saw_red_car);
    // And none is missing: each repeated n-gram that no one-token extension occurs as often
    // with is printed.
    std::map<std::string, int> printed;
    // Phrases are tallied rather than just noted, so one printed twice gives 2 and fails the
    // comparison below.
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl - at);
        printed[line.substr(0, line.rfind(','))]++;
        at = nl + 1;
    }
    for (const auto &[phrase, count] : expected) {
        if (count < 2)
            continue;
        // "red" occurs 5 times and so does "red car", so "red" is not printed. "red car" is, as
        // "the red car" occurs only 4 times. A longer extension may stand in for a one-token one:
        // if it occurs equally often, so does every phrase between the two.
        bool extends = false;
        // The size test has to come before the comparisons: without it the subtraction of the two
        // lengths could wrap below zero. The added space makes the phrase end or begin at a word
        // boundary.
        for (const auto &[longer, longer_count] : expected)
            extends = extends || (longer_count == count && longer.size() > phrase.size() &&
                                  (longer.compare(0, phrase.size() + 1, phrase + " ") == 0 ||
                                   longer.compare(longer.size() - phrase.size() - 1, std::string::npos,
                                                  " " + phrase) == 0));
        // A phrase that was never printed reads as 0 here, because the map creates the missing
        // entry.
        EXPECT_EQ(printed[phrase], extends ? 0 : 1) << phrase;
    }
    free_d_string(out);
    free_dl_tab(starts);
    free_dl_tab(ends);
    free_dl_tab(counts);
}

TEST(PhraseSa, ThePrinterSkipsWhatTheFiltersMatch)
{
    Fixture f;
    // The positions are the 0, red 1, car 2, stops 3, mark 4, big 5, red 6, car 7, then two marks
    // at 8 and 9, the last for the empty sentence after the final full stop.
    ASSERT_EQ(add_document_csuffarr(f.array, "the red car stops. big red car.", f.settings, f.context), 1);
    // Phrases as (start, end) positions: "the red car", "red car stops", "red car", an empty one.
    dl_tab *starts = init_dl_tab(4);
    dl_tab *ends = init_dl_tab(4);
    dl_tab *counts = init_dl_tab(4);
    // The counts are not the true numbers of occurrences but four different values that tell the
    // printed lines apart. The last row starts where it ends and so prints as a bare ",4".
    const int32_t rows[][3] = {{0, 3, 7}, {1, 4, 6}, {1, 3, 5}, {2, 2, 4}};
    for (uint32_t i = 0; i < 4; i++) {
        set_at_dl_tab(starts, i, rows[i][0]);
        set_at_dl_tab(ends, i, rows[i][1]);
        set_at_dl_tab(counts, i, rows[i][2]);
    }
    d_string *out = init_d_string(100);
    to_string_frequent_phrase_suffarr(out, f.array, starts, ends, counts, 4, nullptr, nullptr, nullptr);
    EXPECT_STREQ(get_buff_d_string(out), "the red car,7\nred car stops,6\nred car,5\n,4\n");

    // The trailing space ties the prefix to the whole word "the".
    fso *prefix = words_automaton({"the "});
    fso *suffix = words_automaton({"stops"});
    fso *inner = words_automaton({"stop", "the"});
    // This text spans the gap between two words and lies inside all three non-empty phrases, so an
    // exclusion match in the middle of a phrase is enough to drop it.
    fso *exclusion = words_automaton({"ed c"});
    struct Case {
        fso *prefix, *suffix, *exclusion;
        const char *printed;
    };
    const Case cases[] = {
        {prefix, nullptr, nullptr, "red car stops,6\nred car,5\n,4\n"},
        {nullptr, suffix, nullptr, "the red car,7\nred car,5\n,4\n"},
        {nullptr, nullptr, exclusion, ",4\n"},
        {prefix, suffix, nullptr, "red car,5\n,4\n"},
        // A match ending one byte before the end, or starting inside, does not count.
        {inner, inner, nullptr, "red car stops,6\nred car,5\n,4\n"},
    };
    // The same output string is used for every case, so each call has to replace the earlier lines
    // for the comparison to hold.
    for (const Case &c : cases) {
        to_string_frequent_phrase_suffarr(out, f.array, starts, ends, counts, 4, c.prefix, c.suffix, c.exclusion);
        EXPECT_STREQ(get_buff_d_string(out), c.printed);
    }
    // A phrase past the sequence prints only what lies inside it.
    set_at_dl_tab(ends, 0, 1000);
    to_string_frequent_phrase_suffarr(out, f.array, starts, ends, counts, 1, nullptr, nullptr, nullptr);
    EXPECT_STREQ(get_buff_d_string(out), "the red car stops  big red car  ,7\n");
    rm_fsobject(prefix);
    rm_fsobject(suffix);
    rm_fsobject(inner);
    rm_fsobject(exclusion);
    free_d_string(out);
    free_dl_tab(starts);
    free_dl_tab(ends);
    free_dl_tab(counts);
}

TEST(PhraseSa, IncompleteSettingsAndUnreadableFilesAddNothing)
{
    qv_test::ErrorRecorder errors;
    csuffarr *empty = init_csuffarr();
    suffarr *array = init_suffarr(8);
    csuffarr_context *context = init_csuffarr_context();
    EXPECT_EQ(add_document_csuffarr(array, "a b.", empty, context), 0);
    EXPECT_EQ(errors.last(), "csuffarr settings are incomplete\n");
    EXPECT_EQ(array->length, 0u);
    free_csuffarr(empty);

    Fixture f;
    EXPECT_EQ(add_file_csuffarr(f.array, "/nonexistent/qv/phrase.txt", f.settings, f.context), 0);
    // A file needs the text parser too.
    qv_test::ScratchDir dir;
    const std::string path = dir.write("a.txt", "a b.");
    // The parser pointer is cleared after the release so that neither the add below nor the
    // fixture's destructor meets a freed parser.
    free_txt_parser(f.settings->parser);
    f.settings->parser = nullptr;
    // The missing file above may have recorded messages of its own, so the count is taken here and
    // exactly one more is expected.
    const size_t raised = errors.count();
    EXPECT_EQ(add_file_csuffarr(f.array, path.c_str(), f.settings, f.context), 0);
    EXPECT_EQ(errors.count(), raised + 1);
    EXPECT_EQ(errors.last(), "csuffarr settings are incomplete\n");
    EXPECT_EQ(f.array->length, 0u);
    EXPECT_EQ(f.array->length, 0u);
    free_suffarr(array);
    free_csuffarr_context(context);
}

TEST(PhraseSa, ARefusedAllocationFailsTheAddAndLeaksNothing)
{
    const std::vector<std::string> whole = {"one", "two", "|", "two", "three", "|"};
    // Round nth refuses the nth request. The loop ends at the first round in which nothing was
    // refused, and that round must give the complete sequence; the limit of 500 keeps a run that
    // never gets there from looping forever.
    for (uint64_t nth = 1;; nth++) {
        // The fixture is built before the refusals begin, so only the requests of the add itself
        // are counted.
        Fixture f;
        int ok = 0;
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            ok = add_document_csuffarr(f.array, "One Two. two three", f.settings, f.context);
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(ids_as_words(f.array), whole);
            break;
        }
        ASSERT_LT(nth, 500u);
    }
}

// An array whose tables must grow: a refused allocation while a new text is stored appends
// nothing and uses up no id, so every id in the sequence keeps its text, and the broken
// sentence is taken back.
TEST(PhraseSa, ARefusedAllocationLeavesWholeSentencesAndEveryIdWithItsText)
{
    // Forty different words, w0 to w39, so an undisturbed add ends with next_id at 40.
    std::string sentence;
    for (int i = 0; i < 40; i++)
        sentence += "w" + std::to_string(i) + " ";
    for (uint64_t nth = 1;; nth++) {
        Fixture f;
        // The fixture's array is exchanged for one of size 1, which moves the growth of its tables
        // into the add under test. The destructor then frees the new one.
        free_suffarr(f.array);
        f.array = init_suffarr(1);
        qv_test::ErrorRecorder errors;
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            add_sentence_csuffarr(f.array, sentence.c_str(), f.settings, f.context);
            failed = failing.failed();
        }
        for (uint32_t i = 0; i < f.array->length; i++) {
            const uint32_t id = static_cast<uint32_t>(get_at_dl_tab(f.array->ids, i));
            if (id == QV_END_OF_LIST)
                continue;
            // Looking an id up as text and that text up as an id must lead back to the same id; a
            // text stored under the wrong id would break the round trip.
            ASSERT_LT(id, f.array->next_id) << nth;
            EXPECT_EQ(get_value_hash_map(f.array->dictionary, get_key_hash_map(f.array->dictionary, id)), id) << nth;
        }
        // This goes over the ids and not the sequence: a sentence that was taken back may leave
        // ids in the dictionary that no longer occur in the array, and these must keep their texts
        // too.
        for (uint32_t id = 0; id < f.array->next_id; id++)
            EXPECT_EQ(get_value_hash_map(f.array->dictionary, get_key_hash_map(f.array->dictionary, id)), id) << nth;
        if (!failed) {
            EXPECT_EQ(f.array->next_id, 40u);
            break;
        }
        // A failed add leaves only whole sentences, so a later one never joins a broken one.
        EXPECT_TRUE(f.array->length == 0 ||
                    static_cast<uint32_t>(get_at_dl_tab(f.array->ids, f.array->length - 1)) == QV_END_OF_LIST)
            << nth;
        ASSERT_LT(nth, 2000u);
    }
}
