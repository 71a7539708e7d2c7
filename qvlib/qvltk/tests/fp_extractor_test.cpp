// Tests of the frequent-phrase extractor: which repeats are reported and with what count,
// stop words, levels, chunks, file lists, and the accumulating result.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvltk/fp_extractor.h"
#include "qvltk/gram_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using Phrases = std::map<std::string, int32_t>;

// Words are runs between blanks; a run of digits is a number, one of ".,;" a punctuation
// token, and a line feed a token of its own of the newline type.
token *next_typed_word(tokenizer_o *, token *t, const char *text)
{
    // The token carries the reading position from call to call. In "kilo 42" the first call gives
    // start 0, end 3 and progress 4; the next skips the blank and gives start 5, end 6 and
    // progress 7, typed as a number.
    int32_t pos = t->progress;
    while (text[pos] == ' ' || text[pos] == '\t')
        pos++;
    // A zero byte ends the token stream, whatever follows it.
    if (text[pos] == 0)
        return nullptr;
    // end is the index of the last byte, not one past it. Line feeds and punctuation leave it at
    // pos, a token of one byte.
    int32_t end = pos;
    if (text[pos] == '\n') {
        t->type = TOKEN_NEWLINE;
    } else if (strchr(".,;", text[pos]) != nullptr) {
        // strchr would also find the terminating zero, but the return above has already ruled that
        // out.
        t->type = TOKEN_PUNCT;
    } else {
        bool digits = true;
        for (end = pos; text[end] != 0 && strchr(" \t\n.,;", text[end]) == nullptr; end++)
            digits = digits && text[end] >= '0' && text[end] <= '9';
        // The loop stops one past the word. It has passed at least one byte, since blanks, line
        // feeds, punctuation and the end were handled before, so digits is never left true by an
        // empty run.
        end--;
        t->type = digits ? TOKEN_NUM : TOKEN_DEFAULT;
    }
    strncpy_d_string(t->text, text + pos, static_cast<uint64_t>(end - pos + 1));
    t->start = pos;
    t->end = end;
    t->progress = end + 1;
    return t;
}

// The plain test slots; its tokens are never copied.
tokenizer_o *typed_word_tokenizer()
{
    static const tokenizer_o_slots slots = [] {
        tokenizer_o_slots s = qv_test::plain_tokenizer_slots<next_typed_word>();
        s.cpToken = nullptr;
        return s;
    }();
    return init_tokenizer_o_of_kind(0x7e58, slots);
}

// An extractor over the typed-word tokenizer, which it alone holds.
fp_extractor *extractor(int32_t level = 0)
{
    fp_extractor *e = init_fp_extractor();
    set_tkzo_from_object_fp_extractor(e, typed_word_tokenizer());
    set_level_fp_extractor(e, level);
    return e;
}

// Flattening appends to the indexed list that get_fp_string_fp_result reads, so it has to come
// before the loop. A phrase listed twice collapses into one map entry here, which is why the test
// of repeated flattening looks at nb instead.
Phrases flattened(fp_result *r)
{
    flatten_fp_result(r);
    Phrases out;
    d_string *s = init_d_string(100);
    for (int32_t i = 0; i < r->nb; ++i)
        out[get_fp_string_fp_result(s, i, r)] = get_at_dl_tab(r->counts, static_cast<uint32_t>(i));
    free_d_string(s);
    return out;
}

// Uses a fresh result each time, so counts do not carry over between calls, while the extractor
// stays with the caller and keeps its settings. The length is passed explicitly, which lets a text
// contain zero bytes.
Phrases phrases_of(fp_extractor *e, const std::string &text, int keep_case = 0)
{
    fp_result *r = init_fp_result();
    EXPECT_EQ(get_freq_phrases_fp_extractor(r, text.data(), text.size(), keep_case, e), 1);
    Phrases out = flattened(r);
    rm_fp_result(r);
    return out;
}

struct PhraseCase {
    const char *name;
    std::string text;
    int32_t level;
    Phrases want;
};

TEST(FpExtractor, ReportsMaximalRepeatsOfRealWords)
{
    // In the second case "blue green" follows "red" twice and "cinco" once. Two different words
    // before it and several after make it a repeat of its own, and its count of 3 includes the two
    // occurrences inside the longer phrase. "red blue" is always followed by "green" and so is not
    // listed.
    const PhraseCase cases[] = {
        {"a three-word repeat between different neighbours, never its parts",
         "alpha red blue green bravo charlie red blue green delta echo red blue green foxtrot", 0,
         {{"red blue green", 3}}},
        {"a repeat inside a longer one is reported as the longer only",
         "uno red blue green dos tres red blue green cuatro cinco blue green seis", 0,
         {{"red blue green", 2}, {"blue green", 3}}},
        {"a word repeated in different contexts", "apple one apple two", 0, {{"apple", 2}}},
        {"with the level set, no one-word phrase", "apple one apple two", 1, {}},
        {"a number inside drops the phrase", "alpha kilo 42 lima beta gamma kilo 42 lima delta", 0, {}},
        {"punctuation inside drops the phrase", "alpha kilo , lima beta gamma kilo , lima delta", 0, {}},
        {"a line feed inside drops the phrase", "alpha kilo \n lima beta gamma kilo \n lima delta", 0, {}},
        {"a word of two bytes inside drops the phrase", "alpha kilo of lima beta gamma kilo of lima delta", 0, {}},
        {"a word of two bytes alone is never reported", "of alpha of beta", 0, {}},
        {"upper case folds unless kept", "alpha Red Blue beta gamma red blue delta", 0, {{"red blue", 2}}},
        {"an empty text", "", 0, {}},
        {"one word", "alpha", 0, {}},
    };
    for (const PhraseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Level belongs to the extractor, so each case gets a new one.
        fp_extractor *e = extractor(c.level);
        EXPECT_EQ(phrases_of(e, c.text), c.want);
        rm_fp_extractor(e, 0);
    }
}

// The reference: every word sequence of two occurrences or more whose occurrences are
// followed by two different words at least and preceded by two different words at least
// (the text's start and end count as words of their own), made of words longer than two
// bytes that are not numbers.
Phrases naive_phrases(const std::vector<std::string> &words)
{
    // Maps each word sequence to the positions where it starts. Storing every sequence is
    // affordable for the short texts used here: 60 words give 60*61/2 = 1830 entries at most.
    std::map<std::vector<std::string>, std::vector<size_t>> starts;
    for (size_t i = 0; i < words.size(); ++i) {
        std::vector<std::string> phrase;
        for (size_t j = i; j < words.size(); ++j) {
            phrase.push_back(words[j]);
            // Occurrences may overlap: in "aaa aaa aaa" the pair "aaa aaa" starts at 0 and at 1
            // and counts as two.
            starts[phrase].push_back(i);
        }
    }
    Phrases out;
    for (const auto &[phrase, at] : starts) {
        if (at.size() < 2)
            continue;
        // The marks "^" and "$$" are not in the vocabulary, so a text edge differs from any real
        // neighbour. In "aaa bbb aaa" the word "aaa" has "^" and "bbb" before it, "bbb" and "$$"
        // after it, and is reported with count 2.
        std::set<std::string> before, after;
        for (size_t i : at) {
            before.insert(i == 0 ? std::string("^") : words[i - 1]);
            after.insert(i + phrase.size() == words.size() ? std::string("$$") : words[i + phrase.size()]);
        }
        // One unfit word drops the whole phrase: "ee" fails on length, "123" because it has
        // nothing but digits.
        bool real = std::all_of(phrase.begin(), phrase.end(), [](const std::string &w) {
            return w.size() > 2 && w.find_first_not_of("0123456789") != std::string::npos;
        });
        if (before.size() < 2 || after.size() < 2 || !real)
            continue;
        std::string text;
        // Single blanks between words, to match the strings the extractor's result gives.
        for (const std::string &w : phrase)
            text += (text.empty() ? "" : " ") + w;
        out[text] = static_cast<int32_t>(at.size());
    }
    return out;
}

TEST(FpExtractor, AgreesWithNaiveMaximalRepeatsOnRandomTexts)
{
    // The seed is fixed and the numbers are taken with % from mt19937, whose sequence the C++
    // standard defines, so every run checks the same 60 texts.
    std::mt19937 rng(150);
    const char *vocabulary[] = {"aaa", "bbb", "ccc", "ddd", "ee", "123"};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> words;
        std::string text;
        size_t n = 1 + rng() % 60;
        // From 2 to 6 kinds, the upper end being the size of the vocabulary; the two must change
        // together. Few kinds make repeats frequent. "ee" appears from 5 kinds on and "123" with
        // 6.
        size_t kinds = 2 + rng() % 5;
        for (size_t i = 0; i < n; ++i) {
            words.push_back(vocabulary[rng() % kinds]);
            text += (i == 0 ? "" : " ") + words.back();
        }
        fp_extractor *e = extractor();
        EXPECT_EQ(phrases_of(e, text), naive_phrases(words)) << text;
        rm_fp_extractor(e, 0);
    }
}

TEST(FpExtractor, KeptCaseKeepsWordsApart)
{
    fp_extractor *e = extractor();
    // With case kept, "Red Blue" and "red blue" are different words that occur once each, so
    // nothing repeats. The table above expects a count of 2 for the same text when case is folded.
    EXPECT_EQ(phrases_of(e, "alpha Red Blue beta gamma red blue delta", 1), Phrases{});
    rm_fp_extractor(e, 0);
}

TEST(FpExtractor, NulInsideTextReadsAsSpace)
{
    fp_extractor *e = extractor();
    std::string text("alpha red blue beta", 19);
    // Appended as a single character, because appending it as a C string would add nothing. The
    // tokenizer stops at a zero byte, so the second "red blue" is found only if the extractor has
    // turned the byte into a blank beforehand.
    text += '\0';
    text += "gamma red blue delta";
    EXPECT_EQ(phrases_of(e, text), (Phrases{{"red blue", 2}}));
    rm_fp_extractor(e, 0);
}

TEST(FpExtractor, StopWordsMayNotBeginOrEndAPhrase)
{
    qv_test::ScratchDir dir;
    // One stop word per line.
    std::string path = dir.write("stop", "red\nthe\n");
    const std::string texts[] = {
        "alpha red blue green bravo charlie red blue green delta",   // begins with a stop word
        "alpha blue green red bravo charlie blue green red delta",   // ends with one
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        fp_extractor *e = extractor();
        ASSERT_EQ(set_stop_words_fp_extractor(e, path.c_str()), 1);
        // The phrase is dropped, not trimmed. In the first text "blue green" is no substitute,
        // since it follows "red" both times and so is not a maximal repeat.
        EXPECT_EQ(phrases_of(e, text), Phrases{});
        rm_fp_extractor(e, 0);
    }
    // Inside a phrase a stop word is fine.
    fp_extractor *e = extractor();
    ASSERT_EQ(set_stop_words_fp_extractor(e, path.c_str()), 1);
    EXPECT_EQ(phrases_of(e, "alpha blue red green bravo charlie blue red green delta"),
              (Phrases{{"blue red green", 2}}));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_stop_words_fp_extractor(e, (dir.path() + "/absent").c_str()), 0);
    // A list that cannot be opened also discards the one loaded before.
    EXPECT_EQ(e->stop_words, nullptr);
    rm_fp_extractor(e, 0);
}

TEST(FpExtractor, TwoCallsOnOneResultAddTheirCounts)
{
    fp_extractor *e = extractor();
    fp_result *r = init_fp_result();
    const std::string text = "alpha red blue green bravo charlie red blue green delta echo red blue green foxtrot";
    ASSERT_EQ(get_freq_phrases_fp_extractor(r, text.data(), text.size(), 0, e), 1);
    ASSERT_EQ(get_freq_phrases_fp_extractor(r, text.data(), text.size(), 0, e), 1);
    // Each call finds 3 occurrences, and the result adds them up to 6.
    EXPECT_EQ(flattened(r), (Phrases{{"red blue green", 6}}));
    clear_fp_result(r);
    // clear_fp_result has to empty the flattened list as well as the counts, or the entry from the
    // first flattening would show up again.
    EXPECT_EQ(flattened(r), Phrases{});
    rm_fp_result(r);
    rm_fp_extractor(e, 0);
}

// Unique neighbour words of letters only: "zqa", "zqb", ... .
std::string neighbour(int i)
{
    // Writes i in base 26 with the lowest digit first: 0 gives "zqa", 25 "zqz" and 26 "zqab". Each
    // name is longer than two bytes and is no number, so only its uniqueness keeps it out of the
    // results.
    std::string s = "zq";
    do {
        s += static_cast<char>('a' + i % 26);
        i /= 26;
    } while (i > 0);
    return s;
}

// 250,000 bytes of one-letter filler with, in each third (0-99999, 100000-199999,
// 200000-249999), "kilo lima mike" twice and "oscar papa quebec" once, each between
// neighbours of their own.
std::string three_chunk_text()
{
    std::string text(250000, ' ');
    // Words of one byte repeat throughout the text but are too short to be reported.
    for (size_t i = 0; i < text.size(); i += 2)
        text[i] = 'x';
    int next = 0;
    auto put = [&](size_t at, const std::string &phrase) {
        std::string before = neighbour(next++);
        // The insertion overwrites as many bytes as it is long, so the text keeps its 250,000
        // bytes and later offsets still hold. The outer blanks separate it from the filler, and
        // new neighbours on both sides make each phrase maximal.
        std::string s = " " + before + " " + phrase + " " + neighbour(next++) + " ";
        text.replace(at, s.size(), s);
    };
    const size_t thirds[] = {0, 100000, 200000};
    for (size_t start : thirds) {
        // The offsets keep every phrase well away from the cuts at 100000 and 200000, so none is
        // split between chunks.
        put(start + 1000, "kilo lima mike");
        put(start + 20000, "oscar papa quebec");
        put(start + 40000, "kilo lima mike");
    }
    return text;
}

TEST(FpExtractor, ChunksCutLongTextsAtEvery100000Bytes)
{
    const std::string text = three_chunk_text();
    fp_extractor *whole = extractor();
    EXPECT_EQ(phrases_of(whole, text), (Phrases{{"kilo lima mike", 6}, {"oscar papa quebec", 3}}));
    rm_fp_extractor(whole, 0);

    // Three chunks: "oscar papa quebec" occurs once in each and is never a repeat; in two
    // chunks the last would hold it twice.
    fp_extractor *chunked = extractor();
    set_use_chuncks_true_fp_extractor(chunked);
    // "kilo lima mike" is a repeat within each chunk, and the three counts of 2 add up to the same
    // 6 as for the whole text.
    EXPECT_EQ(phrases_of(chunked, text), (Phrases{{"kilo lima mike", 6}}));
    rm_fp_extractor(chunked, 0);
}

TEST(FpExtractor, FileListJoinsTheFilesItNames)
{
    qv_test::ScratchDir dir;
    auto write = [&](const std::string &name, const std::string &content) { return dir.write(name, content); };
    std::string a = write("a.txt", "alpha red blue bravo");
    std::string b = write("b.txt", "charlie red blue delta");
    // The blank line and the missing file are passed over without failing the call. "red blue"
    // stands once in each remaining file, so it can only become a repeat if their texts are joined
    // before the search.
    std::string list = write("list", a + "\n\n" + dir.path() + "/missing.txt\n" + b + "\n");
    fp_extractor *e = extractor();
    fp_result *r = init_fp_result();
    EXPECT_EQ(get_freq_phrases_from_flist_fp_extractor(r, list.c_str(), 0, e), 1);
    EXPECT_EQ(flattened(r), (Phrases{{"red blue", 2}}));
    clear_fp_result(r);
    // An absent list still returns 1 and adds nothing, unlike an absent stop word file, for which
    // the setter returns 0.
    EXPECT_EQ(get_freq_phrases_from_flist_fp_extractor(r, (dir.path() + "/nolist").c_str(), 0, e), 1);
    EXPECT_EQ(flattened(r), Phrases{});
    rm_fp_result(r);
    rm_fp_extractor(e, 0);
}

TEST(FpExtractor, WorksOverTheAsciiGrammarTokenizer)
{
    fp_extractor *e = init_fp_extractor();
    set_tkzo_from_object_fp_extractor(e, ascii_gram_tokenizer_o());
    // The punctuation lies outside the repeat, so it does not drop the phrase; it only gives "red
    // blue" two different followers, "," and ";".
    EXPECT_EQ(phrases_of(e, "Alpha red blue, bravo. Charlie red blue; delta."), (Phrases{{"red blue", 2}}));
    rm_fp_extractor(e, 0);
}

TEST(FpExtractor, WithoutTokenizerRaisesAndFails)
{
    qv_test::ErrorRecorder errors;
    fp_extractor *e = init_fp_extractor();
    fp_result *r = init_fp_result();
    // The missing tokenizer is noticed at extraction, not when the extractor is made.
    EXPECT_EQ(get_freq_phrases_fp_extractor(r, "alpha beta", 10, 0, e), 0);
    EXPECT_EQ(errors.last(), "No tokenizer set for frequent phrases");
    rm_fp_result(r);
    rm_fp_extractor(e, 0);
}

TEST(FpResult, CountsAddUpAndFlattenAppends)
{
    fp_result *r = init_fp_result();
    ASSERT_EQ(add_to_fp_result(r, "red blue", 2), 1);
    ASSERT_EQ(add_to_fp_result(r, "red blue", 3), 1);
    ASSERT_EQ(add_to_fp_result(r, "green", 1), 1);
    EXPECT_EQ(flattened(r), (Phrases{{"red blue", 5}, {"green", 1}}));
    flatten_fp_result(r);   // appends again without emptying
    // Two phrases flattened twice give four entries, so the valid indexes are 0 to 3. Index 4, one
    // past the end, and -1 both give null.
    EXPECT_EQ(r->nb, 4);
    d_string *s = init_d_string(10);
    EXPECT_EQ(get_fp_string_fp_result(s, 4, r), nullptr);
    EXPECT_EQ(get_fp_string_fp_result(s, -1, r), nullptr);
    EXPECT_NE(get_raw_result_fp_result(r), nullptr);
    free_d_string(s);
    rm_fp_result(r);
}

TEST(FpExtractor, RefusedAllocationsLeaveNothing)
{
    // Each maker is paired with its own release function, so that objects which do get built are
    // given back too.
    qv_test::run_fault_loop([] { return init_fp_extractor(); }, [](fp_extractor *e) { rm_fp_extractor(e, 0); },
                            400);
    qv_test::run_fault_loop([] { return init_fp_result(); }, [](fp_result *r) { rm_fp_result(r); });
}

}  // namespace
