// Sentence breaks of HTML tags and the bench text: the tag classes over a table, and the
// sentences, markers and reported numbers of small pages.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/html_sentence.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/tokenizer_o.h"

namespace html_sentence_test {

// Matching is on the exact text of the tag: upper-case P gives 1 but lower-case p gives 2, an
// attribute moves b from 0 to 2, and a tag without its closing bracket gives 2.
TEST(HtmlSentence, TagClasses)
{
    struct Case {
        const char *tag;
        int want;
    } kCases[] = {
        {"<h2 class=\"x\">", 1}, {"<h2>", 1}, {"</H6>", 1}, {"<H3 id=a>", 1}, {"<html>", 1},
        {"</BODY>", 1}, {"<body bgcolor=white>", 1}, {"<title>", 1}, {"<HEAD>", 1}, {"<P>", 1},
        {"</P>", 1},
        {"</b>", 0}, {"<b>", 0}, {"<EM>", 0}, {"</strong>", 0}, {"<tt>", 0}, {"</TT>", 0},
        {"<BLINK>", 0}, {"<font color=red>", 0}, {"</FONT>", 0}, {"<sub>", 0}, {"</SUP>", 0},
        {"<p>", 2}, {"</p>", 2}, {"<br>", 2}, {"<BR>", 2}, {"<b class=x>", 2}, {"<font>", 2},
        {"<h7>", 2}, {"<html", 2}, {"<Html>", 2}, {"<h2", 2}, {"<", 2}, {"", 2}, {"<P class=x>", 2},
        {"<a href=x>", 2}, {"<h1>x", 2},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(tag_new_sentence(c.tag), c.want) << c.tag;
}

// The numbers reported as output while a bench text is made.
std::string &reported()
{
    // Static storage lets the sink lambda in bench_of, which captures nothing, reach the text. It
    // outlives a call, so bench_of clears it first.
    static std::string text;
    return text;
}

struct Bench {
    std::string text;
    std::string numbers;
};

// Swaps in a recording sink, makes the text with fresh tokenizers, then puts the previous sink
// back so that later tests report as before.
Bench bench_of(const char *html, const char *name = "doc")
{
    reported().clear();
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        if (kind == QV_DIAG_OUTPUT)
            reported().append(text, length);
    });
    // The first tokenizer keeps tags, so breaks and markers can be seen; the second gives only the
    // words of text runs.
    tokenizer_o *tags = init_html_tkzo_o(1);
    tokenizer_o *words = init_word_html_tkz(0);
    d_string *out = init_d_string(8);
    const char *got = html_to_bench_buff(out, html, name, "unused", tags, words);
    // Both strings are copied here, before out is freed and before a later call clears the
    // reported numbers.
    Bench b{got != nullptr ? got : "(null)", reported()};
    set_qv_diag_sink(previous);
    free_d_string(out);
    rm_tokenizer_o(tags, 0);
    rm_tokenizer_o(words, 0);
    return b;
}

TEST(HtmlSentence, BenchTextOfInlineAndBreakingTags)
{
    // The b tags are of class 0 and become the markers [0] and [1] within sentence 0. The closing
    // p is of class 2, so the next text opens sentence 1. Each word and marker brings its own
    // leading space, and a marker also a trailing one, hence the double spaces.
    const Bench b = bench_of("Hello big <b>world</b> now</p>Next one");
    EXPECT_EQ(b.text, "\n\n[[doc,0]]:  Hello big [0]  world [1]  now\n\n[[doc,1]]:  Next one");
    EXPECT_EQ(b.numbers, "0\n1\n");
}

TEST(HtmlSentence, MarkupAloneGivesNothingAndLeadingTagsAreIgnored)
{
    EXPECT_EQ(bench_of("<html><head><title></title></head></html>").text, "");
    EXPECT_EQ(bench_of("").numbers, "");
    // The b before any text leaves no marker and uses no number, so the i tag gets [0]. The 42
    // vanishes because words are made of letters only.
    const Bench b = bench_of("<html><b><h1>Caf\xE9 42 <i>au</i> lait</h1><p>x");
    EXPECT_EQ(b.text, "\n\n[[doc,0]]:  Caf\xE9 [0]  au [1]  lait\n\n[[doc,1]]:  x");
    EXPECT_EQ(b.numbers, "0\n1\n");
}

// The line end alone uses up number 0 with no words after its heading, so the letter a lands in
// sentence 1.
TEST(HtmlSentence, RunsWithoutWordsStillOpenASentenceAndResultsAppend)
{
    // A line end between two tags is a text run.
    EXPECT_EQ(bench_of("<p>\n<p>a", "n").text, "\n\n[[n,0]]: \n\n[[n,1]]:  a");
    reported().clear();
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    tokenizer_o *tags = init_html_tkzo_o(1);
    tokenizer_o *words = init_word_html_tkz(0);
    d_string *out = init_d_string(8);
    // Text already in the string must survive both calls, and the sentence number starts again at
    // 0 in each.
    strcpy_d_string(out, "kept");
    html_to_bench_buff(out, "a", "p", nullptr, tags, words);
    html_to_bench_buff(out, "b", "q", nullptr, tags, words);
    EXPECT_STREQ(get_buff_d_string(out), "kept\n\n[[p,0]]:  a\n\n[[q,0]]:  b");
    set_qv_diag_sink(previous);
    free_d_string(out);
    rm_tokenizer_o(tags, 0);
    rm_tokenizer_o(words, 0);
}

}  // namespace html_sentence_test
