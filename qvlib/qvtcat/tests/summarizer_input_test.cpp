// Summariser input: format and encoding names, the text kept, HTML converted, XML reduced
// to body or field content at the given offsets with ignored regions and trailing reference
// sections blanked, sentence ends at paragraph breaks that segmentation then finds at the
// document's offsets, weighted field texts, files, the record's release rule and refused
// allocations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "qvltk/gram_tokenizer.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_prepare.h"
#include "qvtcat/summarizer/summarizer_segment.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// rm_summarizer_input ignores a caller whose owner number does not match the record's, so the
// deleter hands back the record's own owner; a fixed number would leak the record once a test
// changed that field. Reading input->owner needs a non-null pointer, which holds because
// unique_ptr does not call its deleter on null. EngineDeleter follows the same pattern.
struct InputDeleter {
    void operator()(summarizer_input *input) const { rm_summarizer_input(input, input->owner); }
};
using input_ptr = std::unique_ptr<summarizer_input, InputDeleter>;

struct EngineDeleter {
    void operator()(summarizer_engine *engine) const { rm_summarizer_engine(engine, engine->owner); }
};
using engine_ptr = std::unique_ptr<summarizer_engine, EngineDeleter>;

struct StringDeleter {
    void operator()(d_string *s) const { free_d_string(s); }
};
using string_ptr = std::unique_ptr<d_string, StringDeleter>;

// Builds the string from the stored length, not up to the first NUL, so a comparison with it
// checks the recorded length as well as the bytes.
std::string text_of(const summarizer_input *input)
{
    return {get_buff_d_string(input->text), static_cast<size_t>(input->text->length)};
}

// f is the position at which the weighted field was added. The result goes straight into a
// std::string, so a field without content has to yield an empty string and not a null pointer.
std::string wts_text(const summarizer_input *input, uint32_t f)
{
    return get_at_d_strings(nullptr, input->wts_field_texts, f);
}

string_ptr string_of(const std::string &text)
{
    // One byte more than the text is requested, so an empty text still asks for a size above zero.
    string_ptr s(init_d_string(text.size() + 1));
    memcpy_d_string(s.get(), text.data(), text.size());
    return s;
}

std::string contents(const d_string *s)
{
    return {get_buff_d_string(s), static_cast<size_t>(s->length)};
}

// Spaces as long as text, with the given texts written at their offsets.
std::string at_offsets(const std::string &text, const std::vector<std::pair<size_t, std::string>> &texts)
{
    // Works because XML reduction overwrites and never shifts: the prepared text is as long as the
    // document and what is kept sits where it was. A written text must fit before the end of the
    // string, or replace() would lengthen it. An offset of npos from a failed find makes replace()
    // throw, so a mistyped search word cannot pass unnoticed.
    std::string out(text.size(), ' ');
    for (const auto &[at, written] : texts)
        out.replace(at, written.size(), written);
    return out;
}

std::string prepared(summarizer_input *input, const std::string &text, summarizer_engine *engine = nullptr)
{
    // A refused preparation is recorded as a failure but does not stop the test; the text returned
    // is then whatever the input holds after the failed call.
    EXPECT_EQ(set_text_summarizer_input(input, text.c_str(), engine), 1);
    return text_of(input);
}

TEST(SummarizerInput, StartsAsPlainIsoLatinTextAndClearKeepsTheFields)
{
    input_ptr input(init_summarizer_input());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->format, SUMMARIZER_FORMAT_TEXT);
    EXPECT_EQ(input->encoding, QV_ENCODING_ISO8859_1);
    EXPECT_EQ(input->title_flag, 0);
    EXPECT_NE(input->control_char, nullptr);

    ASSERT_EQ(set_title_summarizer_input(input.get(), "A title"), 1);
    ASSERT_EQ(add_field_summarizer_input(input.get(), "p"), 1);
    ASSERT_EQ(add_wts_field_summarizer_input(input.get(), "h1", 2.5f), 1);
    ASSERT_EQ(add_ignore_text_summarizer_input(input.get(), "script", "script"), 1);
    EXPECT_EQ(input->format, SUMMARIZER_FORMAT_XML);   // a field list means XML
    // Gives the text something to lose, so that the zero length checked after the clear is a
    // result of the clear and not the initial state.
    prepared(input.get(), "<p>Some words here</p>");
    clear_summarizer_input(input.get());
    EXPECT_EQ(input->text->length, 0u);
    EXPECT_EQ(input->title->length, 0u);
    EXPECT_EQ(input->title_flag, 0);
    // Clearing drops what belongs to one document, the text and the title, and keeps the settings:
    // field list, weights and ignore pairs serve the next document unchanged.
    EXPECT_EQ(input->fields_flag, 1);
    EXPECT_EQ(input->nb_fields, 1u);
    EXPECT_EQ(input->nb_wts_fields, 1u);
    EXPECT_FLOAT_EQ(*get_at_df_tab(input->wts_field_weights, 0), 2.5f);
    EXPECT_EQ(input->nb_ignore_pairs, 1u);
}

TEST(SummarizerInput, FormatNamesCompareOnlyTheirFirstCharacters)
{
    struct Case {
        const char *name;
        int32_t format;   // -1: refused
    };
    // The names are told apart by a prefix, without regard to case: four characters for "text" and
    // "html", three for "txt" and "xml". So "Textual" and "XmL5" pass, while "tex" fails because
    // it is neither the whole of "text" nor "txt", and "htm" is one character short.
    static const Case kCases[] = {
        {"text", 0},   {"TEXT", 0},   {"Textual", 0}, {"txt", 0}, {"TxTfile", 0}, {"html", 1}, {"HTMLX", 1},
        {"xml", 2},    {"XmL5", 2},   {"te", -1},     {"htm", -1}, {"", -1},       {"pdf", -1}, {"tex", -1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        input_ptr input(init_summarizer_input());
        // Starting from XML rather than the default lets the refused names show that the format
        // stays as it was: a fall back to plain text would be visible.
        ASSERT_EQ(set_format_summarizer_input(input.get(), "xml"), 1);
        ErrorRecorder errors;
        EXPECT_EQ(set_format_summarizer_input(input.get(), c.name), c.format >= 0 ? 1 : 0);
        if (c.format >= 0) {
            EXPECT_EQ(input->format, c.format);
            EXPECT_EQ(errors.count(), 0u);
        } else {
            EXPECT_EQ(input->format, SUMMARIZER_FORMAT_XML);   // unchanged
            ASSERT_EQ(errors.count(), 1u);
            EXPECT_EQ(ErrorRecorder::raised().back().code, 0u);
            EXPECT_EQ(errors.last(), "Illegal format.\n");
        }
    }
}

TEST(SummarizerInput, EncodingNamesGoThroughTheEncodingTable)
{
    input_ptr input(init_summarizer_input());
    ASSERT_EQ(set_encoding_summarizer_input(input.get(), "UTF-8"), 1);
    EXPECT_EQ(input->encoding, QV_ENCODING_UTF8);
    ASSERT_EQ(set_encoding_summarizer_input(input.get(), "Latin1"), 1);
    EXPECT_EQ(input->encoding, QV_ENCODING_ISO8859_1);
    // Moves away from the initial ISO 8859-1 before the refusals, so a refused name that reset the
    // encoding to the default would be caught below.
    ASSERT_EQ(set_encoding_summarizer_input(input.get(), "utf8"), 1);
    ErrorRecorder errors;
    EXPECT_EQ(set_encoding_summarizer_input(input.get(), "klingon-1"), 0);
    // A null name is refused like an unknown one and raises its own error, which is why two errors
    // are expected.
    EXPECT_EQ(set_encoding_summarizer_input(input.get(), nullptr), 0);
    EXPECT_EQ(input->encoding, QV_ENCODING_UTF8);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(ErrorRecorder::raised().front().code, 0u);
    EXPECT_EQ(errors.last(), "Illegal encoding.\n");
}

TEST(SummarizerInput, PlainTextIsKeptAndHtmlLosesItsMarkup)
{
    input_ptr input(init_summarizer_input());
    const std::string plain = "Dogs <b>bark</b>; cats &amp; mice.\n\nThey run.";
    // In the default text format tags, entities and line feeds are ordinary characters and come
    // back byte for byte.
    EXPECT_EQ(prepared(input.get(), plain), plain);

    ASSERT_EQ(set_format_summarizer_input(input.get(), "html"), 1);
    const std::string html = prepared(input.get(), "<html><body><p>Dogs <b>bark</b> &amp; cats.</p></body></html>");
    // Searches for the sentence instead of comparing the whole result, so white space that the
    // conversion leaves around it does not matter. The match also shows that the <b> tags leave no
    // gap and that &amp; is decoded.
    EXPECT_NE(html.find("Dogs bark & cats."), std::string::npos) << html;
    EXPECT_EQ(html.find('<'), std::string::npos) << html;
}

TEST(SummarizerInput, TheInputsOwnTextCanBeSetAgain)
{
    input_ptr input(init_summarizer_input());
    engine_ptr engine(init_summarizer_engine());
    ASSERT_EQ(set_format_summarizer_input(input.get(), "html"), 1);
    // One pass decodes the entities, and the result happens to look like markup. That makes the
    // next pass observable: it has real tags to remove.
    EXPECT_EQ(prepared(input.get(), "&lt;b&gt;Hi&lt;/b&gt; there", engine.get()), "<b>Hi</b> there");
    // The source is the buffer that the call is about to replace. The old text must therefore be
    // read or copied before it is cleared or its buffer is reused, otherwise "Hi there" could not
    // come out.
    EXPECT_EQ(set_text_summarizer_input(input.get(), get_buff_d_string(input->text), engine.get()), 1);
    EXPECT_EQ(text_of(input.get()), "Hi there");
}

TEST(SummarizerInput, XmlBodyContentStaysAtItsOffsets)
{
    input_ptr input(init_summarizer_input());
    engine_ptr engine(init_summarizer_engine());
    ASSERT_EQ(set_format_summarizer_input(input.get(), "xml"), 1);
    const std::string doc = "<doc><title>T</title><body>Cats; dogs</body><x/><body>More</body></doc>";
    const size_t first = doc.find("Cats"), second = doc.find("More");
    // Two changes are made in place. The ';' after "Cats" becomes '.', and a '.' is added behind
    // the content, on the '<' of "</body>". Here "Cats; dogs" fills offsets 27 to 36 and the added
    // '.' lands on 37, so no later offset moves. Each of the two bodies is treated this way.
    const std::string want = at_offsets(doc, {{first, "Cats. dogs."}, {second, "More."}});
    // The engine is optional and must not alter the result. The second turn also prepares over the
    // first one's text, so leftovers would show.
    for (summarizer_engine *e : {engine.get(), static_cast<summarizer_engine *>(nullptr)}) {
        const std::string got = prepared(input.get(), doc, e);
        EXPECT_EQ(got, want);
        EXPECT_EQ(input->text->buff[doc.size() + 1], '\0');   // two NUL bytes end it
    }
    // Without a body there is nothing to summarise, and an unclosed body gives nothing either.
    EXPECT_EQ(prepared(input.get(), "<doc><p>No body here.</p></doc>"), "");
    EXPECT_EQ(prepared(input.get(), "<doc><body>Never closed.</doc>"), "");
    EXPECT_EQ(prepared(input.get(), ""), "");
}

TEST(SummarizerInput, FieldsKeepEntityEndsAndOnlyBiRunsOn)
{
    input_ptr input(init_summarizer_input());
    ASSERT_EQ(set_field_summarizer_input(input.get(), "t"), 1);
    ASSERT_EQ(add_field_summarizer_input(input.get(), "BI"), 1);
    EXPECT_EQ(input->format, SUMMARIZER_FORMAT_XML);
    const std::string doc = "<d><t>Tom &amp; Jerry; &amp x; ok&lt;;</t><BI>Bold; text</BI><body>Not this</body></d>";
    const std::string got = prepared(input.get(), doc);
    const size_t t = doc.find("Tom"), bi = doc.find("Bold");
    // A ';' becomes a sentence end unless it closes an entity. "&amp;" keeps its own, "Jerry;"
    // turns into "Jerry.", and "&amp x;" changes too because the space breaks the entity. In
    // "&lt;;" both semicolons stay.
    const std::string t_content = "Tom &amp; Jerry. &amp x. ok&lt;;";
    // The content of t gets a closing '.' on its end tag, while BI gets none, so a sentence can
    // run on past it. The ';' inside BI is still converted. The body is left out because a field
    // list replaces it.
    EXPECT_EQ(got, at_offsets(doc, {{t, t_content + "."}, {bi, "Bold. text"}}));

    // set_field replaces the list; clearing the fields goes back to the body.
    ASSERT_EQ(set_field_summarizer_input(input.get(), "BI"), 1);
    EXPECT_EQ(prepared(input.get(), doc), at_offsets(doc, {{bi, "Bold. text"}}));
    clear_fields_summarizer_input(input.get());
    // With the list empty the format is still XML, so the body is extracted again, with its
    // closing '.'.
    EXPECT_EQ(prepared(input.get(), doc), at_offsets(doc, {{doc.find("Not this"), "Not this."}}));
}

TEST(SummarizerInput, IgnorePairsBlankThroughTheEndTag)
{
    struct Case {
        const char *start, *end, *text, *want;
    };
    // A region runs from the start tag through the end tag, and each of its characters becomes one
    // space: "<s>x</s>" gives 8 and "<s>yy</s>" gives 9. With the pair note and endnote, "</note>"
    // does not close the region, so 25 characters go. An unclosed start leaves the text alone, and
    // an end tag standing before the start is not taken as its partner.
    static const Case kCases[] = {
        {"s", "s", "a<s>x</s>b<s>yy</s>c", "a        b         c"},
        {"note", "endnote", "a<note>1</note>2</endnote>b", "a                         b"},
        {"s", "s", "a<s>never closed", "a<s>never closed"},
        {"s", "s", "a</s>b<s>c", "a</s>b<s>c"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        string_ptr copy = string_of(c.text);
        // The list is flat, with the start name followed by the end name for each pair. The last
        // argument of the call below counts pairs, so it is 1 for these two strings.
        d_strings *pairs = init_d_strings(4);
        d_strings_add_str(pairs, c.start);
        d_strings_add_str(pairs, c.end);
        // The answer is 1 even when no region was found; it reports that the call succeeded, not
        // that something was blanked.
        EXPECT_EQ(blank_ignore_pairs_summarizer_input(copy.get(), pairs, 1), 1);
        EXPECT_EQ(contents(copy.get()), c.want);
        rm_d_strings(pairs, 0);
    }
}

TEST(SummarizerInput, TrailingSectionsAreBlankedUpToTheBodyEndOrTheLastTag)
{
    struct Case {
        const char *text;
        const char *heading;   // where blanking starts; null: nothing blanked
    };
    static const Case kCases[] = {
        {"<d><p>Body.</p><ST>Notes</ST><p>See it.</p></d>", "<ST>Notes"},
        // Headings are found in their own order, not in the order of the text.
        {"<d><BI>Note</BI><p>x</p><ST>References</ST><p>y</p></d>", "<ST>References"},
        // The bold-italic form of a heading is looked for before the subtitle form.
        {"<d><ST>Bibliography</ST><p>x</p><BI>Bibliography</BI><p>y</p></d>", "<BI>Bibliography</BI>"},
        {"<d><p>x</p><ST>CONTRIBUTORS", nullptr},   // the heading's '<' is the last one
        {"<d><p>References</p><st>Note</st></d>", nullptr},
        // A body closed before the text's last tag keeps its end tag.
        {"<doc><body>Text.<ST>Notes</ST>See it.</body></doc>", "<ST>Notes"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        string_ptr copy = string_of(text);
        std::string want = text;
        if (c.heading != nullptr) {
            const size_t from = text.find(c.heading);
            // Looks for the body's end only from the heading onward. If the body was closed
            // earlier, nothing is found and the last '<' of the text is the limit instead.
            const size_t body_end = text.find("</body>", from);
            const size_t last = body_end != std::string::npos ? body_end : text.rfind('<');
            // Blanking stops one character short of the limit. In the first case the heading
            // starts at 15 and the last '<' is at 43, so offsets 15 to 41 become spaces and the
            // '>' at 42 stays. The length never changes.
            want.replace(from, last - 1 - from, std::string(last - 1 - from, ' '));
        }
        // Unlike the ignore pairs, the answer here tells whether a section was blanked, so 0 is
        // the normal result for a text without a usable heading.
        EXPECT_EQ(blank_trailing_sections_summarizer_input(copy.get()), c.heading != nullptr ? 1 : 0);
        EXPECT_EQ(contents(copy.get()), want);
    }
}

TEST(SummarizerInput, ParagraphBreaksGetASentenceEnd)
{
    struct Case {
        const char *text;
        int marked;   // offset that becomes '.', or -1
    };
    // The mark goes on the first white space after the word, even when that is a space and not the
    // line feed. "Alpha beta gamma" has 16 characters, hence offset 16. For the limit at the end,
    // the text with "Deltas" is 24 long, so its last eight characters start at 16 and the break is
    // refused; "Deltass" makes it 25, they start at 17, and the break counts.
    static const Case kCases[] = {
        {"Alpha beta gamma\n\nDelta epsilon zeta", 16},
        {"Alpha beta gamma \n \nDelta epsilon zeta", 16},
        {"Alpha beta gamma\nDelta epsilon zeta eta", -1},     // one line feed
        {"Alpha beta gamma\n\ndelta epsilon zeta", -1},       // lower case follows
        {"Alpha beta gamma\n\n1 delta epsilon zeta", -1},
        {"Alpha beta gamma.\n\nDelta epsilon zeta", -1},      // ended already
        {"Alpha beta g?mma\n\nDelta epsilon zeta", -1},       // four characters back
        {"Alpha beta .amma\n\nDelta epsilon zeta", 16},       // five back is too far
        {"Abcde\n\nDelta epsilon zeta", -1},                  // starts 5 into the text
        {"Abcdef\n\nDelta epsilon zeta", 6},
        {"Alpha beta gamma\n\nDeltas", -1},                   // inside the last eight characters
        {"Alpha beta gamma\n\nDeltass", 16},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        string_ptr out = string_of(c.text), copy = string_of(c.text);
        // The first string is written and the second is the one examined for breaks. They are
        // equal here; in XML preparation the first is the reduced text, whose line feeds between
        // fields are already spaces.
        mark_paragraph_ends_summarizer_input(out.get(), copy.get());
        std::string want = c.text;
        // The '.' overwrites a white space character and nothing is inserted, so the offsets after
        // it hold.
        if (c.marked >= 0)
            want[c.marked] = '.';
        EXPECT_EQ(contents(out.get()), want);
    }
}

TEST(SummarizerInput, XmlParagraphBreaksCountTheLineFeedsOfTheGivenText)
{
    input_ptr input(init_summarizer_input());
    ASSERT_EQ(set_field_summarizer_input(input.get(), "BI"), 1);
    const std::string doc = "<BI>Alpha beta gamma</BI>\n\n<BI>Delta epsilon zeta eta</BI>";
    const std::string got = prepared(input.get(), doc);
    const size_t end = doc.find("</BI>");
    // Both line feeds lie outside the fields and are blanked in the result, so the break can only
    // be recognised in the given document. BI adds no closing '.' itself, which means the one at
    // the first "</BI>" comes from the paragraph rule; the second field has no break after it and
    // ends without one.
    std::string want = at_offsets(doc, {{4, "Alpha beta gamma"}, {doc.find("Delta"), "Delta epsilon zeta eta"}});
    want[end] = '.';
    EXPECT_EQ(got, want);
}

TEST(SummarizerInput, XmlPreparationBlanksIgnoredAndTrailingPartsBeforeExtracting)
{
    input_ptr input(init_summarizer_input());
    ASSERT_EQ(set_format_summarizer_input(input.get(), "xml"), 1);
    ASSERT_EQ(add_ignore_text_summarizer_input(input.get(), "aside", "aside"), 1);
    // Both blanking steps search for tags, and extraction turns tags into spaces, so they have to
    // run first. Otherwise the ignored words and the references would remain as plain body text.
    const std::string doc = "<doc><body>Kept words <aside>dropped words</aside> and more."
                            "<ST>References</ST>Smith 1999</body></doc>";
    // The references end where the body does: its text before them stays, closed by a '.'
    // (the one character before the end tag is kept, as blanking always keeps it).
    const size_t first = doc.find("Kept"), more = doc.find(" and more."), end = doc.find("</body>");
    std::string want = at_offsets(doc, {{first, "Kept words "}, {more, " and more."}, {end - 1, "9"}});
    want[end] = '.';
    EXPECT_EQ(prepared(input.get(), doc), want);

    const std::string doc2 = "<doc><body>Kept words <aside>dropped words</aside> and more.</body>"
                             "<ST>References</ST><p>Smith 1999</p></doc>";
    const size_t kept = doc2.find("Kept"), tail = doc2.find(" and more.");
    // The heading follows the closed body, so the body text is untouched by the blanking. The
    // doubled '.' is expected: one is the author's, the other is put on the end tag whether or not
    // the sentence had already ended.
    EXPECT_EQ(prepared(input.get(), doc2),
              at_offsets(doc2, {{kept, "Kept words "}, {tail, " and more.."}}));
}

TEST(SummarizerInput, PreparedXmlSentencesKeepTheDocumentsOffsets)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    input_ptr input(init_summarizer_input());
    ASSERT_EQ(set_format_summarizer_input(input.get(), "xml"), 1);
    // Covers the whole path from document to sentences. The first line feed and the ';' both
    // become '.', the body's end tag adds another, and the references lie outside the body, so
    // segmentation sees text of the same length with three sentence ends.
    const std::string doc = "<doc><body>The first paragraph of the text is here\n\nThe second paragraph runs "
                            "without a stop; it goes on</body><ST>References</ST><p>Smith and Jones wrote a great "
                            "deal about it.</p></doc>";
    prepared(input.get(), doc);
    tokenizer_o *tk = ascii_gram_tokenizer_o();
    ltk_engine *engine = init_ltk_engine();
    summarizer_internal *state = init_summarizer_internal();
    d_string *sentence = init_d_string(64);
    // The paragraph break and the ';' end sentences; the short tail and the references are gone.
    ASSERT_EQ(get_sentences_summarizer_internal(state, get_buff_d_string(input->text), tk, engine), 2u);
    const size_t first = doc.find("The first"), second = doc.find("The second");
    EXPECT_EQ(get_at_dl_tab(state->starts, 0), static_cast<int32_t>(first));
    EXPECT_EQ(get_at_dl_tab(state->starts, 1), static_cast<int32_t>(second));
    // An end is the offset of the closing character itself, not one past it. The first sentence
    // starts at 11 and is 39 characters long, so its '.' stands at 50, where the document has its
    // first line feed.
    EXPECT_EQ(get_at_dl_tab(state->ends, 0), static_cast<int32_t>(doc.find('\n')));
    EXPECT_STREQ(get_sentence_summarizer_internal(sentence, 0, state), "The first paragraph of the text is here.");
    free_d_string(sentence);
    rm_summarizer_internal(state, 0);
    rm_ltk_engine(engine, 0);
    rm_tokenizer_o(tk, 0);
}

TEST(SummarizerInput, WeightedFieldTextsJoinEveryOccurrenceAndBelongToOneDocument)
{
    input_ptr input(init_summarizer_input());
    ASSERT_EQ(set_format_summarizer_input(input.get(), "xml"), 1);
    ASSERT_EQ(add_wts_field_summarizer_input(input.get(), "h", 2.0f), 1);
    ASSERT_EQ(add_wts_field_summarizer_input(input.get(), "kw", 0.5f), 1);
    ASSERT_EQ(add_wts_field_summarizer_input(input.get(), "none", 3.0f), 1);
    prepared(input.get(), "<doc><h>Cats</h><body>Cats and dogs.</body><h>Dogs <i>too</i></h><kw>pets</kw></doc>");
    // Each occurrence is followed by one space, the last one too, and markup nested in a field is
    // kept as written. This text is gathered apart from the body, so headings outside the body
    // still count.
    EXPECT_EQ(wts_text(input.get(), 0), "Cats Dogs <i>too</i> ");
    EXPECT_EQ(wts_text(input.get(), 1), "pets ");
    // A field that does not occur keeps its place with an empty text, so positions still match the
    // weights.
    EXPECT_EQ(wts_text(input.get(), 2), "");
    // A plain document after it has no field content: nothing of the last one is left.
    ASSERT_EQ(set_format_summarizer_input(input.get(), "text"), 1);
    prepared(input.get(), "Birds sing.");
    for (uint32_t f = 0; f < 3; f++)
        EXPECT_EQ(wts_text(input.get(), f), "");
    clear_wts_field_summarizer_input(input.get());
    EXPECT_EQ(input->nb_wts_fields, 0u);
}

TEST(SummarizerInput, WeightedFieldTextsOfManyDocumentsKeepTheirRoomBounded)
{
    // One input serves document after document: a field text longer than the last one must
    // not leave the earlier bytes behind for good.
    input_ptr input(init_summarizer_input());
    ASSERT_EQ(set_format_summarizer_input(input.get(), "xml"), 1);
    ASSERT_EQ(add_wts_field_summarizer_input(input.get(), "h", 2.0f), 1);
    const std::string head(1000, 'w');
    const std::string long_doc = "<d><h>" + head + "</h><body>Some words.</body></d>";
    const std::string short_doc = "<d><h>few</h><body>Some words.</body></d>";
    // The field's length swings from 1000 characters to 3 and then to none, so the long text has
    // to find room anew in each round. If every old copy stayed behind, 100 rounds would take over
    // 100,000 bytes, far above the limit of 8,000 checked at the end.
    for (int round = 0; round < 100; round++) {
        prepared(input.get(), long_doc);
        prepared(input.get(), short_doc);
        ASSERT_EQ(set_format_summarizer_input(input.get(), "text"), 1);
        prepared(input.get(), "Plain words.");
        ASSERT_EQ(set_format_summarizer_input(input.get(), "xml"), 1);
    }
    prepared(input.get(), long_doc);
    EXPECT_EQ(wts_text(input.get(), 0), head + " ");
    EXPECT_LT(input->wts_field_texts->used, 8 * head.size());
}

TEST(SummarizerInput, FilesAreReadWholeAndAnUnreadableOneChangesNothing)
{
    ScratchDir dir;
    const std::string path = dir.path() + "/doc.xml";
    const std::string doc = "<doc><body>From a file; really.</body></doc>";
    {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(doc.data(), 1, doc.size(), f);
        // Closing flushes the buffered bytes; the file has to be complete on disk before the input
        // reads it.
        fclose(f);
    }
    input_ptr input(init_summarizer_input());
    engine_ptr engine(init_summarizer_engine());
    ASSERT_EQ(set_format_summarizer_input(input.get(), "xml"), 1);
    EXPECT_EQ(set_file_summarizer_input(input.get(), path.c_str(), engine.get()), 1);
    const std::string want = at_offsets(doc, {{doc.find("From"), "From a file. really.."}});
    EXPECT_EQ(text_of(input.get()), want);
    EXPECT_EQ(set_file_summarizer_input(input.get(), (dir.path() + "/missing").c_str(), engine.get()), 0);
    // A directory exists and can be opened for reading on POSIX systems, so a successful open
    // alone is not enough to accept a path.
    EXPECT_EQ(set_file_summarizer_input(input.get(), dir.path().c_str(), nullptr), 0);
    EXPECT_EQ(text_of(input.get()), want);
    const std::string empty = dir.path() + "/empty";
    fclose(fopen(empty.c_str(), "wb"));
    // An empty file is a valid document: the call succeeds and replaces the earlier text with
    // nothing, whereas the two failures above left it in place.
    EXPECT_EQ(set_file_summarizer_input(input.get(), empty.c_str(), nullptr), 1);
    EXPECT_EQ(text_of(input.get()), "");
}

TEST(SummarizerInput, PipesAndDevicesAreRefusedWithoutWaitingForAWriter)
{
    ScratchDir dir;
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    input_ptr input(init_summarizer_input());
    prepared(input.get(), "kept");
    // No writer ever comes: an open that waits for one would hold the caller for good.
    auto read = std::async(std::launch::async,
                           [&] { return set_file_summarizer_input(input.get(), fifo.c_str(), nullptr); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the open of a pipe waited for a writer";
        // Opening the pipe for reading and writing supplies the missing writer without blocking on
        // Linux. Without it, read.get() below would wait for ever after the failure was reported.
        close(open(fifo.c_str(), O_RDWR | O_NONBLOCK));   // lets the waiting open end
    }
    EXPECT_EQ(read.get(), 0);
    // This device reads as an empty file, so accepting it would return 1 and wipe "kept". The
    // refusal has to come from the kind of file, not from its content.
    EXPECT_EQ(set_file_summarizer_input(input.get(), "/dev/null", nullptr), 0);
    EXPECT_EQ(text_of(input.get()), "kept");
}

TEST(SummarizerInput, ReleaseFollowsOwnerAndUseCount)
{
    // Held as a plain pointer because the test counts the releases itself; a smart pointer would
    // add one more after the record is gone.
    summarizer_input *input = init_summarizer_input();
    ASSERT_NE(input, nullptr);
    input->owner = 7;
    input->count = 2;
    rm_summarizer_input(input, 0);   // not the owner: nothing
    EXPECT_EQ(input->count, 2);
    rm_summarizer_input(input, 7);   // one use dropped
    EXPECT_EQ(input->count, 1);
    // Writing a title shows that the record is still alive after the first accepted release, since
    // only the one that uses up the last count frees it.
    EXPECT_EQ(set_title_summarizer_input(input, "still here"), 1);
    rm_summarizer_input(input, 7);   // freed: the sanitizers see a leak otherwise
    rm_summarizer_input(nullptr, 0);
}

TEST(SummarizerInput, RefusedAllocationsLeaveNothingBehind)
{
    qv_test::run_fault_loop([] { return init_summarizer_input(); },
                   [](summarizer_input *input) { rm_summarizer_input(input, 0); });
    // A refused allocation while preparing fails the call and loses nothing, unless it was
    // only a spare copy the field list can do without: then the whole result is there.
    input_ptr input(init_summarizer_input());
    ASSERT_EQ(add_field_summarizer_input(input.get(), "p"), 1);
    ASSERT_EQ(add_wts_field_summarizer_input(input.get(), "h", 2.0f), 1);
    const std::string doc = "<d><h>Head</h><p>" + std::string(3000, 'x') + "</p>\n\n<p>Next words</p></d>";
    ErrorRecorder errors;   // tables that cannot grow raise code 2 themselves
    bool completed = false;
    uint32_t refused = 0;
    // The first callback judges the run that finishes with no refusal, the second each run in
    // which an allocation was refused. The same input serves all of them, so every attempt also
    // starts from the state the previous failure left.
    qv_test::run_refusing_each_allocation(
        [&] { return set_text_summarizer_input(input.get(), doc.c_str(), nullptr); },
        [&](int answer) {
            completed = true;
            EXPECT_EQ(answer, 1);
            EXPECT_EQ(input->text->length, doc.size());
            EXPECT_EQ(wts_text(input.get(), 0), "Head ");
        },
        [&](int answer) {
            refused++;
            // An answer of 1 after a refusal is allowed only with the complete result, at full
            // length and with the weighted text. A shortened text reported as success fails here.
            if (answer == 1) {
                EXPECT_EQ(input->text->length, doc.size());
                EXPECT_EQ(wts_text(input.get(), 0), "Head ");
            } else {
                EXPECT_EQ(answer, 0);
            }
        },
        50);
    // The checks above sit in callbacks, so they prove nothing if those never run. These two lines
    // demand at least one refused allocation and one run that got through.
    EXPECT_TRUE(completed);
    EXPECT_GT(refused, 0u);
}

}  // namespace
