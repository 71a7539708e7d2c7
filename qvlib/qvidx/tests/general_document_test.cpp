// The general document: Boolean terms and their decoders, the typed texts and information
// built from a configuration (entities of the converters decoded), the callbacks, the token
// pass with its bigram codes, the document object's slots, the parsers and the content-type
// table, and refused allocations while the record is made.
#include "qvidx/general_collection/general_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/general_collection/general_document_parsers.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvzp/xml_doc.h"

namespace {

// Lets a unique_ptr give a d_string back through free_d_string, so an ASSERT that leaves a test
// early still releases it.
struct GdTextDeleter {
    void operator()(d_string *s) const { free_d_string(s); }
};
using gd_text_ptr = std::unique_ptr<d_string, GdTextDeleter>;
gd_text_ptr new_gd_text() { return gd_text_ptr(init_d_string(100)); }

// One row of an encoder table. The value may be null, and the wanted term is compared even when
// want_ok is 0, so a refused value must leave the output empty rather than untouched.
struct GdTermCase {
    const char *field;
    const char *value;
    int want_ok;
    const char *want;   // the term, "" when none
};

TEST(GeneralDocument, BooleanTermsTrimAndEncodeEveryByte)
{
    // The encoder writes "x" and the decimal code of each byte: 'B' is 66, 'o' 111, 'b' 98.
    // Blanks, tabs and newlines go from both ends only, so the inner blank of "B b" stays as x32.
    // Byte 0xE9 must give 233, which holds only if bytes are read as unsigned; a signed char would
    // give -23. Values that are null, empty or nothing but blanks give no term.
    static const GdTermCase kXybt[] = {
        {"author", "Bob", 1, "xybt-author-x66x111x98"},
        {"author", " \t", 0, ""},
        {"author", "\tBob \n", 1, "xybt-author-x66x111x98"},
        {"author", "B b", 1, "xybt-author-x66x32x98"},
        {"author", "\xe9", 1, "xybt-author-x233"},
        {"author", "", 0, ""},
        {"author", nullptr, 0, ""},
    };
    // The standard form has its own prefix and trims blanks but not tabs: "Bob\t" keeps its tab as
    // x9, while "  Bob  " loses its blanks at both ends.
    static const GdTermCase kStbt[] = {
        {"author", "Bob\t", 1, "stbt-author-x66x111x98x9"},
        {"author", "  Bob  ", 1, "stbt-author-x66x111x98"},
        {"author", "   ", 0, ""},
    };
    // The old form writes the "xybt" prefix yet keeps a trailing tab like the standard form, so it
    // and the current encoder give different terms for the same "Bob\t".
    static const GdTermCase kOld[] = {
        {"author", "Bob\t", 1, "xybt-author-x66x111x98x9"},
        {"author", " ", 0, ""},
    };
    // One output string serves all three tables, so each call has to replace what the call before
    // left. The " \t" row proves it: it follows a full term and still wants "".
    gd_text_ptr out = new_gd_text();
    for (const GdTermCase &c : kXybt) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(get_boolean_term_general_document(out.get(), c.field, c.value), c.want_ok);
        EXPECT_STREQ(get_buff_d_string(out.get()), c.want);
    }
    for (const GdTermCase &c : kStbt) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(get_std_boolean_term_general_document(out.get(), c.field, c.value), c.want_ok);
        EXPECT_STREQ(get_buff_d_string(out.get()), c.want);
    }
    for (const GdTermCase &c : kOld) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(get_boolean_term_general_document_old(out.get(), c.field, c.value), c.want_ok);
        EXPECT_STREQ(get_buff_d_string(out.get()), c.want);
    }
}

TEST(GeneralDocument, BooleanTermsDecodeBack)
{
    // Each term is decoded three ways: as "field:value", as the value alone, and as the value in
    // lower case.
    struct GdDecodeCase {
        const char *term;
        const char *whole;      // get_boolean_string
        const char *original;   // get_original_boolean_string, not lowered
        const char *lowered;
    };
    // Only the "xybt" prefix is decoded; "stbt" terms and terms without a prefix give "". In
    // "x0x300x65" the codes 0 and 300 are skipped and reading goes on to 65, 'A', whereas the "z"
    // after x111 ends the value at "Bo". A term without a value part still gives its field and the
    // colon.
    static const GdDecodeCase kCases[] = {
        {"xybt-author-x66x111x98", "author:Bob", "Bob", "bob"},
        {"stbt-author-x66x111x98", "", "", ""},
        {"author-x66", "", "", ""},
        {"xybt-author-x66x111zz x98", "author:Bo", "Bo", "bo"},   // stops at the first other byte
        {"xybt-a-x0x300x65", "a:A", "A", "a"},                     // codes outside 1..255 give nothing
        {"xybt-author", "author:", "", ""},
        {"xybt-", ":", "", ""},
    };
    gd_text_ptr out = new_gd_text();
    for (const GdDecodeCase &c : kCases) {
        SCOPED_TRACE(c.term);
        // The output string is shared by all rows and all three calls, so the rows wanting "" also
        // check that a decoder empties it first.
        get_boolean_string_general_document(out.get(), c.term);
        EXPECT_STREQ(get_buff_d_string(out.get()), c.whole);
        get_original_boolean_string_general_document(out.get(), c.term, 0);
        EXPECT_STREQ(get_buff_d_string(out.get()), c.original);
        get_original_boolean_string_general_document(out.get(), c.term, 1);
        EXPECT_STREQ(get_buff_d_string(out.get()), c.lowered);
    }
    // Every byte a value can hold comes back.
    std::string all;
    // Starts at 1 because a zero byte would end the C string handed to the encoder. The six blank
    // characters are left out, which leaves 249 byte values, those above 127 included.
    for (int b = 1; b < 256; b++)
        if (b != ' ' && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r')
            all += static_cast<char>(b);
    gd_text_ptr term = new_gd_text();
    ASSERT_EQ(get_boolean_term_general_document(term.get(), "f", all.c_str()), 1);
    // Lowering is off here: it would turn 'A' to 'Z' into other bytes and the round trip could not
    // compare equal.
    get_original_boolean_string_general_document(out.get(), get_buff_d_string(term.get()), 0);
    EXPECT_EQ(std::string(get_buff_d_string(out.get())), all);
}

TEST(GeneralDocument, XstrncmpIgnoresCaseOverTheLength)
{
    // Three letters are compared and differ only in case, which counts as equal; the fourth
    // letters, 'd' and 'X', are not reached.
    EXPECT_EQ(xstrncmp("ABCdef", "abcXYZ", 3), 0);
    // The result is 1 for any difference, not an order: 'd' sorts before 'x', where a strcmp-like
    // result would be negative. It must not be used for sorting.
    EXPECT_EQ(xstrncmp("ABCdef", "abcXYZ", 4), 1);
    EXPECT_EQ(xstrncmp("a", "b", 0), 0);
    // A length past the end of both strings is allowed: the comparison stops at their common end.
    EXPECT_EQ(xstrncmp("ab", "ab", 10), 0);
    // The third position holds the end of "ab" against 'c', so a string that is only a prefix of
    // the other differs once the length reaches past it.
    EXPECT_EQ(xstrncmp("ab", "abc", 3), 1);
}

// A document over the test tokenizer and a configuration file, its XML record filled by
// parsing the given simple XML.
class GeneralDocumentFixture : public testing::Test {
protected:
    // The "std" lines give the document types in order, numbered from 0: article is 0, summary 1,
    // extra 2, bodyonly 3 and pqd 4, the numbers the tests pass to text_of. A DEFAULT belongs to
    // the field on its line, so a missing body reads "no text" in type 0 but not in type 3. The
    // field "section" is both in a "std" and a "bol" line on purpose, to get both kinds of terms.
    // The "info" lines set the order of the information lines.
    static constexpr const char *kConfig =
        "std:article:title,section,body;DEFAULT=\"no text\"\n"
        "std:summary:abstract\n"
        "std:extra:title\n"
        "std:bodyonly:body\n"
        "std:pqd:pqd_text\n"
        "bol:section\n"
        "bol:topic;DEFAULT=\"general\"\n"
        "bol:empty\n"
        "info:pdate\n"
        "info:title\n";

    // The steps build on each other: the record takes a use of the tokenizer, then gets its
    // context, and the object is made over the finished record. GoogleTest runs TearDown even when
    // an ASSERT here fails, which is why TearDown looks at the object before using it.
    void SetUp() override
    {
        tokenizer = qv_test::make_test_words_tokenizer();
        ASSERT_NE(tokenizer, nullptr);
        context = load_config_collection_context(dir.write("general.cfg", kConfig).c_str());
        ASSERT_NE(context, nullptr);
        options = init_options_xml();
        // The tests parse bare fragments without an XML header, while new options start out
        // requiring one.
        set_require_header_options_xml(options, 0);
        doc = init_general_document(tokenizer);
        ASSERT_NE(doc, nullptr);
        // One use is the fixture's own and the other is the record's, taken while it was made.
        EXPECT_EQ(tokenizer->count, 2);
        // The record only points at the fixture's context. TearDown releases the context last,
        // after the record that refers to it.
        doc->context = context;
        // The number of types is the factor in the external ids, so it has to agree with the
        // configuration unless a test sets its own.
        doc->nb_types = get_nb_index_field_collection_context(context);
        object = general_document_to_document_o(doc);
        ASSERT_NE(object, nullptr);
        token = init_index_token();
        ASSERT_NE(token, nullptr);
    }
    void TearDown() override
    {
        rm_index_token(token);
        if (object != nullptr)
            object->slots.rmO(object);   // releases the record and its use of the tokenizer
        // Back to the fixture's single use, which shows the record returned its own. The check has
        // to come before the next line, which gives up that last use.
        EXPECT_EQ(tokenizer->count, 1);
        rm_tokenizer_o(tokenizer, tokenizer->owner);
        free_options_xml(options);
        rm_collection_context(context, 0);
    }

    // Clears the record first, so text and information of an earlier parse cannot show up in the
    // results. The null path makes the parser read the string. Tests that call a parser directly
    // have to clear the record themselves.
    int parse(const char *simple_xml)
    {
        initialize_content_general_document(doc);
        return xml_parser_general_document(doc, nullptr, simple_xml, options);
    }

    // The order matters: the type selects the fields, the update builds their text into the
    // record, and getText only hands out what is stored there. Returning a std::string keeps the
    // result past the next update.
    std::string text_of(int32_t type)
    {
        setType_general_document(doc, type);
        update_current_text_general_document(doc);
        return object->slots.getText(object);
    }

    // Every token of a pass as "text/field/flag".
    std::vector<std::string> tokens()
    {
        std::vector<std::string> out;
        // The same token object is refilled at each step, so its text is copied out before the
        // next call. The limit of 100 turns a pass that never ends into a failed comparison
        // instead of a hang.
        for (index_token *t = object->slots.first_chunk_token(object, token, nullptr); t != nullptr && out.size() < 100;
             t = object->slots.next_chunk_token(object, token, nullptr))
            out.push_back(std::string(get_buff_d_string(t->text)) + "/" + std::to_string(t->field) + "/" +
                          std::to_string(t->is_boolean));
        return out;
    }

    qv_test::ScratchDir dir;
    tokenizer_o *tokenizer = nullptr;
    collection_context *context = nullptr;
    options_xml *options = nullptr;
    general_document *doc = nullptr;
    document_o *object = nullptr;
    index_token *token = nullptr;
};

TEST_F(GeneralDocumentFixture, TypedTextsCarryFieldsDefaultsAndBooleanTerms)
{
    // Body, topic and empty have no element here, so the defaults of the first two are used. The
    // title holds an entity, to show that the typed text is decoded.
    ASSERT_EQ(parse("<title>R&amp;D news</title><section>a;b;</section><abstract>short</abstract>"
                    "<pdate>20260102</pdate>"),
              1);
    // Type 0: title, section (a Boolean field too: its standard terms, the last item a lone
    // blank that gives none), body's default; then every Boolean field: section's two terms,
    // topic's default, nothing for empty (no element, empty default).
    EXPECT_EQ(text_of(0), "R&D news a;b;  stbt-section-x97  stbt-section-x98 no text "
                          " xybt-section-x97  xybt-section-x98 "
                          " xybt-topic-x103x101x110x101x114x97x108 ");
    // Types above 0 get only their own fields: no Boolean terms and no default of another type.
    // The blank after each field keeps it apart from a following one.
    EXPECT_EQ(text_of(1), "short ");
    EXPECT_EQ(text_of(2), "R&D news ");
    // A type beyond the configuration has no fields.
    EXPECT_EQ(text_of(9), "");

    // The builder on its own gives the same text.
    gd_text_ptr out = new_gd_text();
    // The builder needs only the context, a type and the XML record, so a text can be made without
    // touching the text stored in the document.
    ASSERT_EQ(get_current_text_general_document(context, 0, doc->xml, out.get()), 1);
    EXPECT_EQ(std::string(get_buff_d_string(out.get())), text_of(0));
}

TEST_F(GeneralDocumentFixture, LastBooleanItemEndsWithoutBlank)
{
    // No ";" after the last item. The item " y" also starts with a blank, which the encoder trims:
    // its term is x121, not x32x121. The missing title still leaves its separating blank at the
    // start of the text.
    ASSERT_EQ(parse("<section>x; y</section>"), 1);
    // The last standard term is kept apart from the next field's text.
    EXPECT_EQ(text_of(0), " x; y  stbt-section-x120  stbt-section-x121 no text "
                          " xybt-section-x120  xybt-section-x121 "
                          " xybt-topic-x103x101x110x101x114x97x108 ");
}

TEST_F(GeneralDocumentFixture, InformationAndItsCallbacks)
{
    // The title stands before the date in the source but after it in the information, so the order
    // comes from the configuration and not from the document.
    ASSERT_EQ(parse("<title>a &lt;b&gt; &amp; c</title><pdate>20260102</pdate>"), 1);
    putInfo_general_document(doc, "/data/a.html");
    // The decoded "<b>" is text, not a tag to remove.
    EXPECT_STREQ(object->slots.getInfo(object), "url=/data/a.html\npdate=20260102\ntitle=a <b> & c\n");
    // The time stamp is the number in the pdate line of the stored information, so putInfo has to
    // run before it.
    EXPECT_EQ(time_stamp_general_document(doc, nullptr), 20260102);
    EXPECT_EQ(get_number_from_info_field_general_document(doc, "pdate"), 20260102);
    // The title's value starts with a letter, so it gives 0. A caller cannot tell such a field
    // from an absent one or from a real zero.
    EXPECT_EQ(get_number_from_info_field_general_document(doc, "title"), 0);
    // Names have to match whole: "pdat" is a prefix of "pdate" and finds nothing. Empty and null
    // names give 0 as well.
    EXPECT_EQ(get_number_from_info_field_general_document(doc, "pdat"), 0);
    EXPECT_EQ(get_number_from_info_field_general_document(doc, ""), 0);
    EXPECT_EQ(get_number_from_info_field_general_document(doc, nullptr), 0);
    EXPECT_EQ(get_document_id_general_document(doc, 41), 41);
    EXPECT_EQ(get_document_external_id_general_document(doc, 41), 41);

    // The limit applies to each value, not to the whole text, and after decoding: the title's raw
    // source would be cut to "a &", the decoded one gives "a <".
    set_max_info_size_collection_context(context, 3);
    // Without a path there is no "url" line.
    putInfo_general_document(doc, nullptr);
    EXPECT_STREQ(object->slots.getInfo(object), "pdate=202\ntitle=a <\n");
    // The number is read from the shortened text, so a limit below eight characters damages the
    // dates: 20260102 became 202.
    EXPECT_EQ(time_stamp_general_document(doc, nullptr), 202);

    // Clearing the record empties the information too, and with no pdate line left the time stamp
    // falls back to 0.
    initialize_content_general_document(doc);
    EXPECT_STREQ(object->slots.getInfo(object), "");
    EXPECT_EQ(time_stamp_general_document(doc, nullptr), 0);
}

TEST_F(GeneralDocumentFixture, ThreeTypesGiveConsecutiveExternalIds)
{
    // Replaces the count taken from the configuration. The external id is the file number times
    // the number of types plus the type: 5 * 3 + 0 = 15, then 16 and 17. Types must stay below the
    // count, or ids of neighbouring files would meet.
    doc->nb_types = 3;
    doc->file_number = 5;
    doc->date = 19990101;
    doc->start_date = 1;
    doc->end_date = 2;
    for (int32_t type = 0; type < 3; type++) {
        setType_general_document(doc, type);
        EXPECT_EQ(object->slots.getExternDocId(object), 15 + type);
        EXPECT_EQ(object->slots.getDocType(object), type);
        EXPECT_EQ(object->slots.getDocFID(object), 5);
    }
    EXPECT_EQ(object->kind, DOCUMENT_O_GENERAL);
    EXPECT_EQ(object->slots.getDate(object), 19990101);
    EXPECT_EQ(object->slots.getStartDate(object), 1);
    EXPECT_EQ(object->slots.getEndDate(object), 2);
    // These two slots stay null in this kind of object, so callers have to go through
    // first_chunk_token for tokens and may not call these unchecked.
    EXPECT_EQ(object->slots.callBackWithId, nullptr);
    EXPECT_EQ(object->slots.first_token, nullptr);
    // The same pointer comes back, not a copy: the XML record still belongs to the document.
    EXPECT_EQ(get_xml_doc_general_document(doc), doc->xml);
}

// The expected form of a pair token: "__c" and the number of the two words joined by one blank.
// The closing 0 is the Boolean flag, which pairs do not carry. The words have to be given in lower
// case, as the pass lowers the text.
std::string gd_pair_token(const char *pair, int32_t field)
{
    return "__c" + std::to_string(bigram_to_num(pair)) + "/" + std::to_string(field) + "/0";
}

TEST_F(GeneralDocumentFixture, TokensEndWithOneBigramPerWordPair)
{
    // A token's field is the file number, so every token below has to carry 7.
    doc->file_number = 7;
    strcpy_d_string(doc->text, "Big Red dog");
    // All words come first and the pairs after them, each in text order: three words give two
    // pairs.
    EXPECT_EQ(tokens(), (std::vector<std::string>{"big/7/0", "red/7/0", "dog/7/0", gd_pair_token("big red", 7),
                                                  gd_pair_token("red dog", 7)}));
    EXPECT_STREQ(object->slots.getText(object), "big red dog");   // lower-cased in place

    // A Boolean term is flagged; the pair cutter splits it at its dashes, skips its "xybt"
    // item, and the item after that pairs with an empty word.
    strcpy_d_string(doc->text, "xybt-author-x66 big");
    // The word pass keeps the term whole, while the pair pass sees the items author, x66 and big,
    // and so makes three pairs out of a text with two words.
    EXPECT_EQ(tokens(), (std::vector<std::string>{"xybt-author-x66/7/1", "big/7/0", gd_pair_token(" author", 7),
                                                  gd_pair_token("author x66", 7), gd_pair_token("x66 big", 7)}));

    // One word: no pair; no word: nothing at all.
    strcpy_d_string(doc->text, "alone");
    EXPECT_EQ(tokens(), (std::vector<std::string>{"alone/7/0"}));
    strcpy_d_string(doc->text, "  ");
    EXPECT_TRUE(tokens().empty());

    // The switch stops the pass after its last word; the words themselves are the same as before.
    doc->bigram_switch = 0;
    strcpy_d_string(doc->text, "big red dog");
    EXPECT_EQ(tokens(), (std::vector<std::string>{"big/7/0", "red/7/0", "dog/7/0"}));
}

TEST_F(GeneralDocumentFixture, ManyWordsGiveOneFewerPairs)
{
    std::string text;
    for (int i = 0; i < 1500; i++)
        text += "w" + std::to_string(i) + " ";
    strcpy_d_string(doc->text, text.c_str());
    std::vector<std::string> all;
    // Written out here because the fixture's own token loop stops at 100.
    for (index_token *t = object->slots.first_chunk_token(object, token, nullptr); t != nullptr;
         t = object->slots.next_chunk_token(object, token, nullptr))
        all.push_back(get_buff_d_string(t->text));
    // 1500 words and 1499 pairs make 2999. It is an ASSERT because the lines below index into the
    // vector. Words fill 0 to 1499, so the first pair sits at 1500 and the last at 2998.
    ASSERT_EQ(all.size(), 2999u);
    EXPECT_EQ(all[1499], "w1499");
    EXPECT_EQ(all[1500], "__c" + std::to_string(bigram_to_num("w0 w1")));
    EXPECT_EQ(all[2998], "__c" + std::to_string(bigram_to_num("w1498 w1499")));
}

// The text and HTML converters escape what they copy; the element text reads back decoded,
// so "R&D" and "a < b" are kept whole, in the text and in the tokens.
TEST_F(GeneralDocumentFixture, AmpersandsAndAnglesSurviveTheParsers)
{
    initialize_content_general_document(doc);
    ASSERT_EQ(text_parser_general_document(doc, nullptr, "R&D a < b > c", options), 1);
    EXPECT_EQ(text_of(3), "R&D a < b > c ");
    // The word pass cuts at blanks only, so "r&d", "<" and ">" are tokens. The pair pass also cuts
    // at those signs and drops them: its words are r, d, a, b and c, which gives four pairs, among
    // them "a b" across the "<".
    EXPECT_EQ(tokens(), (std::vector<std::string>{"r&d/0/0", "a/0/0", "</0/0", "b/0/0", ">/0/0", "c/0/0",
                                                  gd_pair_token("r d", 0), gd_pair_token("d a", 0),
                                                  gd_pair_token("a b", 0), gd_pair_token("b c", 0)}));

    initialize_content_general_document(doc);
    ASSERT_EQ(simple_html_parser_general_document(doc, nullptr, "<html><p>R&D</p></html>", options), 1);
    EXPECT_EQ(text_of(3), ". R&D .  ");   // the reader drops leading blanks of a text

    initialize_content_general_document(doc);
    // Here the source names its own element, so the text is found under pqd_text, the field of
    // type 4, and not under body as with the two parsers above.
    ASSERT_EQ(html_parser_general_document(doc, nullptr, "<pqd_text>R&D</pqd_text>", options), 1);
    EXPECT_EQ(text_of(4), "R&D ");

    // XML sources hold their own entities; a bare "&" is kept by the reader.
    ASSERT_EQ(parse("<body>R&D and R&amp;D</body>"), 1);
    EXPECT_EQ(text_of(3), "R&D and R&D ");
}

TEST_F(GeneralDocumentFixture, ParsersReadFilesOrContent)
{
    // The same bytes are given once as a file and once as a string. The wanted text is looked at
    // only in rows that succeed.
    struct GdParserCase {
        const char *what;
        int (*parser)(general_document *, const char *, const char *, options_xml *);
        const char *file_bytes;
        int want;
        const char *want_text;
    };
    // The first two rows differ only in the parser: one turns the newline inside the element into
    // a blank, the other keeps it. Empty input and a mismatched end tag both have to return 0.
    static const GdParserCase kCases[] = {
        {"xml makes newlines blanks", xml_parser_general_document, "<body>a\nb</body>", 1, "a b "},
        {"tis xml keeps newlines", tis_xml_parser_general_document, "<body>a\nb</body>", 1, "a\nb "},
        {"text drops carriage returns", text_parser_general_document, "a\r\nb", 1, "a\nb "},
        {"simple html", simple_html_parser_general_document, "<html>a\nb</html>", 1, "a . b "},
        {"cleaned simple html", simple_html_clean_parser_general_document, "<html><p>a</p>\n<p>b</p></html>", 1,
         "a b  "},
        {"empty xml fails", xml_parser_general_document, "", 0, ""},
        {"broken xml fails", xml_parser_general_document, "<body>a</x>", 0, ""},
    };
    for (const GdParserCase &c : kCases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.write("source", c.file_bytes);
        // Each parse starts from a cleared record, so a failing row cannot pass or fail on what
        // the row before left.
        initialize_content_general_document(doc);
        EXPECT_EQ(c.parser(doc, path.c_str(), nullptr, options), c.want);
        if (c.want == 1) {
            EXPECT_EQ(text_of(3), c.want_text);
        }
        initialize_content_general_document(doc);
        EXPECT_EQ(c.parser(doc, nullptr, c.file_bytes, options), c.want);
        // For the text parser the string form is checked by its return value only; the wanted text
        // in its row is compared for the file form.
        if (c.want == 1 && c.parser != text_parser_general_document) {
            EXPECT_EQ(text_of(3), c.want_text);
        }
    }
    // A file that does not open is an empty text: the text parser still makes a body.
    std::string missing = dir.at("missing");
    EXPECT_EQ(xml_parser_general_document(doc, missing.c_str(), nullptr, options), 0);
    EXPECT_EQ(text_parser_general_document(doc, missing.c_str(), nullptr, options), 1);
    // Returns 0 even for well-formed content that the XML parser would accept, so a caller has to
    // expect no document from this parser.
    EXPECT_EQ(simple_pdf_parser_general_document(doc, nullptr, "<body>x</body>", options), 0);
}

TEST(GeneralDocument, ContentTypesAssignTheirParsers)
{
    collection_context *context = init_collection_context();
    options_xml *options = init_options_xml();
    d_strings *names = init_d_strings(10);
    d_strings *extensions = init_d_strings(10);
    ASSERT_TRUE(context != nullptr && options != nullptr && names != nullptr && extensions != nullptr);
    // Names are matched with their case: "html" is not "HTML". That name and the unknown "WORD"
    // still register their extension, but without a parser.
    const char *pairs[][2] = {{"XML", "xml"},       {"SGML", "sgm"}, {"PQDV_HTML", "pqd"}, {"HTML", "htm"},
                              {"PDF", "pdf"},       {"TEXT", "txt"}, {"html", "lower"},    {"WORD", "doc"},
                              {"HTML", "xml"}};   // a second mapping of xml is not taken
    for (const auto &p : pairs) {
        d_strings_add_str(names, p[0]);
        d_strings_add_str(extensions, p[1]);
    }
    // Assigning the content types has a side effect on the options passed in: the header
    // requirement, on by default, is off afterwards for everyone sharing them.
    EXPECT_EQ(get_require_header_options_xml(options), 1);
    set_content_type_collection_context(names, extensions, options, context);
    EXPECT_EQ(get_require_header_options_xml(options), 0);
    // A null parser means that the extension is known but nothing can read it.
    struct Want {
        const char *file;
        collection_parser parser;
    };
    const Want wants[] = {
        {"a.xml", xml_parser_general_document},  {"a.sgm", xml_parser_general_document},
        {"a.pqd", html_parser_general_document}, {"a.htm", simple_html_parser_general_document},
        {"a.pdf", simple_pdf_parser_general_document}, {"a.txt", text_parser_general_document},
        {"a.lower", nullptr},                     {"a.doc", nullptr},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.file);
        int32_t index = -1;
        // An extension without a parser still returns 1, so callers have to test the parser entry
        // as well. The ASSERT protects the next line, which would otherwise index with -1.
        ASSERT_EQ(check_file_type_collection_context(&index, nullptr, w.file, context), 1);
        EXPECT_EQ(context->parsers[index], w.parser);
        if (w.parser != nullptr) {
            // The pointer itself is stored, so the options have to live as long as a parser of
            // this context may run.
            EXPECT_EQ(context->parser_options[index], options);
        }
    }
    rm_d_strings(names, 0);
    rm_d_strings(extensions, 0);
    free_options_xml(options);
    rm_collection_context(context, 0);
}

TEST(GeneralDocument, RefusedAllocationsLeaveTheTokenizerAsItWas)
{
    tokenizer_o *tokenizer = qv_test::make_test_words_tokenizer();
    ASSERT_NE(tokenizer, nullptr);
    // A null tokenizer is refused with a null result.
    EXPECT_EQ(init_general_document(nullptr), nullptr);
    // Run n refuses the n-th allocation, so every allocation made while the record is created
    // fails once. The loop ends at the first run that needs fewer than n allocations.
    for (uint64_t nth = 1;; nth++) {
        qv_test::FailNthAllocation failing(nth);
        general_document *doc = init_general_document(tokenizer);
        bool failed = failing.failed();
        // A record may exist even if an allocation was refused, so release depends on the pointer
        // and not on the failure flag.
        if (doc != nullptr) {
            EXPECT_EQ(tokenizer->count, 2);
            rm_general_document(doc, tokenizer->owner);
        }
        // The use count has to be 1 after each run, whether creation failed halfway or the record
        // was made and released. A use left behind would keep the tokenizer alive after its last
        // holder.
        EXPECT_EQ(tokenizer->count, 1) << nth;
        // Nothing was refused in this run, so the record must exist, and all earlier allocations
        // have been tried.
        if (!failed) {
            EXPECT_NE(doc, nullptr);
            break;
        }
    }
    rm_tokenizer_o(tokenizer, tokenizer->owner);
}

}   // namespace
