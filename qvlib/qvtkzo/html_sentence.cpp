// html_sentence: the tag classes and the bench text.
#include "qvtkzo/html_sentence.h"

#include <cstring>
#include <string_view>

#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

enum class match { whole, prefix };

// Comparison is byte for byte, so case counts: "<EM>" is listed, while "<Em>" matches no rule and
// ends up as HTML_TAG_OTHER. The prefix texts end in a space, which makes "<h1 id=a>" match "<h1 "
// but keeps "<h1x>" out.
struct tag_rule {
    match how;
    const char *text;
};

// Each of a few tags, lower then upper case: "<x>", "</x>", "<X>", "</X>" and the
// prefixes "<x ", "<X ".
#define QV_STRUCTURE_TAG(lower, upper)                                                                     \
    {match::whole, "<" lower ">"}, {match::whole, "</" lower ">"}, {match::whole, "<" upper ">"},           \
        {match::whole, "</" upper ">"}, {match::prefix, "<" lower " "}, {match::prefix, "<" upper " "}
#define QV_HEADING_TAG(h) {match::whole, "<" h ">"}, {match::whole, "</" h ">"}, {match::prefix, "<" h " "}
#define QV_INLINE_TAG(lower, upper)                                                                         \
    {match::whole, "<" lower ">"}, {match::whole, "</" lower ">"}, {match::whole, "<" upper ">"},           \
        {match::whole, "</" upper ">"}

const tag_rule structure_tags[] = {
    QV_STRUCTURE_TAG("html", "HTML"),
    QV_STRUCTURE_TAG("body", "BODY"),
    QV_STRUCTURE_TAG("title", "TITLE"),
    QV_STRUCTURE_TAG("head", "HEAD"),
    QV_HEADING_TAG("h1"), QV_HEADING_TAG("h2"), QV_HEADING_TAG("h3"),
    QV_HEADING_TAG("h4"), QV_HEADING_TAG("h5"), QV_HEADING_TAG("h6"),
    QV_HEADING_TAG("H1"), QV_HEADING_TAG("H2"), QV_HEADING_TAG("H3"),
    QV_HEADING_TAG("H4"), QV_HEADING_TAG("H5"), QV_HEADING_TAG("H6"),
    {match::whole, "<P>"}, {match::whole, "</P>"},
};

const tag_rule inline_tags[] = {
    QV_INLINE_TAG("em", "EM"),   QV_INLINE_TAG("strong", "STRONG"), QV_INLINE_TAG("big", "BIG"),
    QV_INLINE_TAG("small", "SMALL"), QV_INLINE_TAG("b", "B"), QV_INLINE_TAG("i", "I"),
    QV_INLINE_TAG("u", "U"),     QV_INLINE_TAG("s", "S"),          QV_INLINE_TAG("sub", "SUB"),
    QV_INLINE_TAG("sup", "SUP"), QV_INLINE_TAG("tt", "TT"),        QV_INLINE_TAG("blink", "BLINK"),
    {match::prefix, "<font "}, {match::whole, "</font>"}, {match::prefix, "<FONT "}, {match::whole, "</FONT>"},
};

#undef QV_STRUCTURE_TAG
#undef QV_HEADING_TAG
#undef QV_INLINE_TAG

// N is deduced from the array, so a rule can be added to either list without a count to update.
template <size_t N> bool listed(std::string_view tag, const tag_rule (&rules)[N])
{
    for (const tag_rule &rule : rules)
        if (rule.how == match::whole ? tag == rule.text : tag.starts_with(rule.text))
            return true;
    return false;
}

}  // namespace

// No tag text matches both lists as they stand, so the order of the two lookups matters only if a
// tag is ever added to both; it would then count as structure.
int tag_new_sentence(const char *tag)
{
    const std::string_view text(tag);
    if (listed(text, structure_tags))
        return HTML_TAG_STRUCTURE;
    if (listed(text, inline_tags))
        return HTML_TAG_INLINE;
    return HTML_TAG_OTHER;
}

// Appends " " and each word the tokenizer finds in the text; false when memory ran out.
static bool append_words(d_string *result, tokenizer_o *words, token *w, const char *text)
{
    // Every step refills the same w, so a word has to be appended before the next one is asked
    // for.
    for (token *k = first_token_tokenizer_o(words, w, text); k != nullptr; k = next_token_tokenizer_o(words, w, text))
        if (!d_string_add_char(result, ' ') || !fast_strcat_d_string(result, get_buff_d_string(k->text)))
            return false;
    return true;
}

// With name "p", a html_tkz that keeps tags and words cut at spaces, "Hi <b>big</b> dog<p>Bye"
// opens sentence 0 at "Hi", puts [0] and [1] where the b tags stood, closes at "<p>" and opens
// sentence 1 at "Bye".
char *html_to_bench_buff(d_string *result, const char *html, const char *name, const char *,
                         tokenizer_o *html_tkz, tokenizer_o *words)
{
    // Two tokens are needed because the passes nest: t must keep its place in the page, and the
    // text run being cut, while w goes through that run's words.
    token *t = getToken_tokenizer_o(html_tkz);
    token *w = getToken_tokenizer_o(words);
    bool ok = t != nullptr && w != nullptr;
    bool open = false;
    int32_t sentence = 0, marker = 0;
    for (token *k = ok ? first_token_tokenizer_o(html_tkz, t, html) : nullptr; ok && k != nullptr;
         k = next_token_tokenizer_o(html_tkz, t, html)) {
        const char *text = get_buff_d_string(k->text);
        if (text[0] != '<') {
            // The heading goes out before any word is looked for, so a text run without words
            // still opens a sentence and uses up a number.
            if (!open) {
                qv_diag(QV_DIAG_OUTPUT, "%d\n", sentence);
                ok = append_sprintf_d_string(result, "\n\n[[%s,%d]]: ", name != nullptr ? name : "", sentence) > 0;
                open = true;
                marker = 0;
                sentence++;
            }
            ok = ok && append_words(result, words, w, text);
        } else if (open) {
            // Structure and other tags act alike here. The closed sentence writes nothing; the
            // next text run starts the new one, so several closing tags in a row leave no empty
            // sentences.
            if (tag_new_sentence(text) != HTML_TAG_INLINE)
                open = false;
            else
                ok = append_sprintf_d_string(result, " [%d] ", marker++) > 0;
        }
    }
    // Either token may be null when the other was made, so each is released on its own, with its
    // own owner tag so that the owners match.
    if (t != nullptr)
        rmToken_tokenizer_o(html_tkz, t, t->owner);
    if (w != nullptr)
        rmToken_tokenizer_o(words, w, w->owner);
    return ok ? get_buff_d_string(result) : nullptr;
}
