// The document for indexing: its life cycle keeps the shared tokenizer's uses straight;
// Boolean terms code and decode every byte; info and unit texts follow the configuration;
// the unit walk gives URL, info and field terms to the first unit with text only, and keeps
// documents without a URL apart; contexts carry word ids and Boolean flags.
#include "qvix/build/ig_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "qvix/build/ig_doc_parsers.h"
#include "qvix/build/rux_coll.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/tests/ig_doc_fixture.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"

namespace {

using ig_doc_test::IgDocTest;
using ig_doc_test::ListSource;
using ig_doc_test::Unit;

TEST(IgDocLife, TakesOneTokenizerUseAndGivesItBack)
{
    tokenizer_o *tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
    ASSERT_NE(tokenizer, nullptr);
    ig_doc *doc = init_ig_doc(tokenizer);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->tokenizer, tokenizer);
    EXPECT_NE(doc->word_token, nullptr);
    EXPECT_EQ(tokenizer->count, 2);   // the holder's use and the document's
    EXPECT_EQ(get_xml_doc_ig_doc(doc), doc->xml);
    EXPECT_EQ(doc->next_type, 0u);
    EXPECT_EQ(doc->fresh, 0);
    rm_ig_doc(doc, 0);
    EXPECT_EQ(tokenizer->count, 1);
    rm_tokenizer_o(tokenizer, 0);
    rm_ig_doc(nullptr, 0);
}

TEST(IgDocLife, ContentResetKeepsTheUrl)
{
    ig_doc *doc = init_ig_doc(nullptr);
    ASSERT_NE(doc, nullptr);
    set_url_ig_doc(doc, "http://a/");
    set_auth_ig_doc(doc, "group");
    set_authtype_ig_doc(doc, 3);
    set_type_ig_doc(doc, 2);
    strcpy_d_string(doc->text, "unit");
    strcpy_d_string(doc->info, "title=x\n");
    strcpy_d_string(doc->wildcard_text, "w ");
    set_at_dl_tab(doc->int_fields, 0, 7);
    doc->nb_int_fields = 1;
    doc->next_type = 1;
    doc->int_sorter = 9;
    initialize_content_ig_doc(doc);
    EXPECT_STREQ(get_buff_d_string(doc->url), "http://a/");
    for (d_string *s : {doc->text, doc->info, doc->auth, doc->wildcard_text, doc->concordance})
        EXPECT_EQ(last_c_d_string(s), 0u);
    EXPECT_EQ(get_at_dl_tab(doc->int_fields, 0), 0);
    EXPECT_EQ(doc->nb_int_fields, 0);
    EXPECT_EQ(doc->current_type, 0);
    EXPECT_EQ(doc->next_type, 0u);
    EXPECT_EQ(doc->auth_type, 0);
    EXPECT_EQ(doc->int_sorter, 0);
    set_url_ig_doc(doc, nullptr);
    EXPECT_EQ(last_c_d_string(doc->url), 0u);
    rm_ig_doc(doc, 0);
}

TEST(IgDocLife, AllocationFailuresLeaveNothingBehind)
{
    tokenizer_o *tokenizer = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
    ASSERT_NE(tokenizer, nullptr);
    add_count_tokenizer_o(tokenizer);
    qv_test::run_fault_loop([&] { return init_ig_doc(tokenizer); },
                            [&](ig_doc *doc) {
                                rm_ig_doc(doc, 0);
                                EXPECT_EQ(tokenizer->count, 1);
                            });
    rm_tokenizer_o(tokenizer, 0);
}

TEST(IgDocLife, SeparatorIsSemicolonUntilSet)
{
    EXPECT_EQ(get_boolean_term_separator_ig_doc(), ';');
    set_boolean_term_separator_ig_doc('|');
    EXPECT_EQ(get_boolean_term_separator_ig_doc(), '|');
    set_boolean_term_separator_ig_doc(';');
}

// ---------------------------------------------------------------- Boolean terms

std::string term_of(const char *field, const std::string &value, bool standard = false)
{
    d_string *out = init_d_string(16);
    const int made = standard ? get_std_boolean_term_ig_doc(out, field, value.data(), static_cast<unsigned>(value.size()))
                              : get_boolean_term_ig_doc(out, field, value.data(), static_cast<unsigned>(value.size()));
    std::string term = made == 1 ? get_buff_d_string(out) : "(none)";
    free_d_string(out);
    return term;
}

TEST(IgDocTerms, CodeEveryByteAfterTrimming)
{
    EXPECT_EQ(term_of("color", "Red car"), "xybt-color-x82x101x100x32x99x97x114");
    EXPECT_EQ(term_of("color", "\t Red\n"), "xybt-color-x82x101x100");
    EXPECT_EQ(term_of("color", "\xE9"), "xybt-color-x233");   // unsigned codes
    EXPECT_EQ(term_of("color", " \t\n"), "(none)");
    EXPECT_EQ(term_of("color", ""), "(none)");
    // Standard terms trim only the blank.
    EXPECT_EQ(term_of("color", "\tRed ", true), "stbt-color-x9x82x101x100");
    EXPECT_EQ(term_of("color", "   ", true), "(none)");
}

TEST(IgDocTerms, ValidityAdmitsOnlyPlainFieldTerms)
{
    struct Case {
        const char *text;
        int valid;
    };
    const Case cases[] = {
        {"xybt-color-x82x101x100", 1}, {"xybt--x82", 1},          {"xybt-Col0r-x1", 1},
        {"stbt-color-x82", 0},         {"xybt-my_field-x82", 0},  {"xybt-my-field-x82", 0},
        {"xybt-color-", 0},            {"xybt-color-x", 0},       {"xybt-color-x82y", 0},
        {"xybt-color-82", 0},          {"xybt-color", 0},         {"red", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_valid_rux_boolean_term(c.text), c.valid);
    }
    EXPECT_EQ(is_valid_rux_boolean_term(term_of("color", "Red car").c_str()), 1);
}

TEST(IgDocTerms, DecodersGiveFieldAndValue)
{
    struct Case {
        const char *term;
        int kind;
        const char *display, *field, *value, *original_lower;
    };
    const Case cases[] = {
        {"xybt-color-x82x101x100", 1, "color:Red", "color", "Red", "red"},
        {"stbt-color-x82x101x100", 2, "color:Red", "color", "Red", ""},
        {"xybt-my-field-x65", 1, "my-field:A", "my-field", "A", "a"},      // the field runs to the last '-'
        {"xybt-color-x82x101zx100", 1, "color:Re", "color", "Re", "re"},   // stops at other characters
        {"xybt-color-x338", 1, "color:R", "color", "R", "r"},             // modulo 256
        {"xybt-color-xx65", 1, "color:", "color", "", ""},
        {"xybt-color-x0x65", 1, "color:A", "color", "A", "a"},            // no NUL inside the text
        {"Red", 0, "", "", "", ""},
        {"xybt-nodash", 0, "", "", "", ""},
    };
    d_string *display = init_d_string(16), *field = init_d_string(16), *value = init_d_string(16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term);
        EXPECT_EQ(get_boolean_string_ig_doc(display, c.term), c.kind);
        EXPECT_STREQ(get_buff_d_string(display), c.display);
        EXPECT_EQ(get_boolean_field_and_term_ig_doc(field, value, c.term), c.kind);
        EXPECT_STREQ(get_buff_d_string(field), c.field);
        EXPECT_STREQ(get_buff_d_string(value), c.value);
        get_original_boolean_string_ig_doc(display, c.term, 1);
        EXPECT_STREQ(get_buff_d_string(display), c.original_lower);
    }
    get_original_boolean_string_ig_doc(display, "xybt-color-x82x101x100", 0);
    EXPECT_STREQ(get_buff_d_string(display), "Red");
    // Every byte value comes back.
    std::string all;
    for (int b = 1; b < 256; b++)
        all += static_cast<char>(b);
    const std::string coded = term_of("f", "x" + all + "x");
    EXPECT_EQ(get_boolean_field_and_term_ig_doc(field, value, coded.c_str()), 1);
    EXPECT_EQ(std::string(get_buff_d_string(value), last_c_d_string(value)), "x" + all + "x");
    free_d_string(display);
    free_d_string(field);
    free_d_string(value);
}

// ---------------------------------------------------------------- info and unit texts

TEST_F(IgDocTest, InfoLinesKeepTheLimitDefaultsAndOneLinePerField)
{
    configure("std:body:body\ninfo:title;DEFAULT=\"untitled\"\ninfo:summary\ninfo:note\n"
              "int:year\nint:pages\nint:missing\nauth:acl\nauthtype:acl_kind\n");
    set_max_info_size_coll_context(config_, 5);
    parse({{"summary", "a long summary"}, {"note", "one\nscore=99"}, {"year", "2024"}, {"pages", "12abc"},
           {"acl", "staff"}, {"acl_kind", "3"}, {"body", "text"}});
    // The line feed inside a value cannot open a line of its own.
    EXPECT_EQ(info(), "title=untitled\nsummary=a lon\nnote=one s\n");
    EXPECT_EQ(doc_->nb_int_fields, 3);
    EXPECT_EQ(get_at_dl_tab(doc_->int_fields, 0), 2024);
    EXPECT_EQ(get_at_dl_tab(doc_->int_fields, 1), 12);
    EXPECT_EQ(get_at_dl_tab(doc_->int_fields, 2), 0);
    EXPECT_STREQ(get_buff_d_string(doc_->auth), "staff");
    EXPECT_EQ(doc_->auth_type, 3);
    EXPECT_EQ(get_number_from_info_field_ig_doc(doc_, "score"), 0);

    set_max_info_size_coll_context(config_, 0);
    parse({{"summary", "a long summary"}});
    EXPECT_EQ(info(), "title=untitled\nsummary=a long summary\nnote=\n");
}

TEST_F(IgDocTest, NumbersComeFromInfoLineStartsAndTheSortKeyFromAnywhere)
{
    configure("std:body:body\ninfo:x\ninfo:lat\ninfo:rank\n");
    parse({{"x", "12"}, {"lat", "-4.5e1"}, {"rank", "rank=7"}});
    EXPECT_EQ(info(), "x=12\nlat=-4.5e1\nrank=rank=7\n");
    EXPECT_EQ(get_number_from_info_field_ig_doc(doc_, "x"), 12);
    EXPECT_EQ(get_number_from_info_field_ig_doc(doc_, "rank"), 0);   // "rank=7" is not a number
    EXPECT_EQ(get_number_from_info_field_ig_doc(doc_, "at"), 0);     // not at a line start
    EXPECT_EQ(get_number_from_info_field_ig_doc(doc_, ""), 0);
    EXPECT_EQ(get_number_from_info_field_ig_doc(doc_, nullptr), 0);
    EXPECT_FLOAT_EQ(get_float_from_info_field_ig_doc(doc_, "lat"), -45.0f);
    EXPECT_FLOAT_EQ(get_float_from_info_field_ig_doc(doc_, "none"), 0.0f);
    EXPECT_EQ(int_sorter_ig_doc(doc_), 0);   // no sort field
    config_->sort_field = "rank=";
    EXPECT_EQ(int_sorter_ig_doc(doc_), 0);   // first occurrence: "rank=rank=7"
    config_->sort_field = "x=";
    EXPECT_EQ(int_sorter_ig_doc(doc_), 12);
}

TEST_F(IgDocTest, TimeStampReadsTheDateField)
{
    configure("std:body:body\ndate:published\n");
    parse({{"published", " 20240131"}, {"pdate", "1"}});
    EXPECT_EQ(time_stamp_ig_doc(doc_), 20240131);
    EXPECT_EQ(config_->time_stamp, &time_stamp_ig_doc);   // the configuration's default
    parse({{"published", "99999999999"}});
    EXPECT_EQ(time_stamp_ig_doc(doc_), INT32_MAX);
    parse({{"published", "soon"}});
    EXPECT_EQ(time_stamp_ig_doc(doc_), 0);
}

TEST_F(IgDocTest, FieldTermsFollowTheSeparatorAndDefaults)
{
    configure("std:body:body\nbol:tag\nbol:color;DEFAULT=\"none\"\nbol:empty\n");
    const std::string a = term_of("tag", "a"), b = term_of("tag", "b");
    const std::string red = term_of("color", "red"), blue = term_of("color", "blue");
    const std::string none = term_of("color", "none");
    struct Case {
        ig_doc_test::Fields fields;
        std::string want;
    };
    const Case cases[] = {
        {{{"body", "x"}, {"tag", "a;;b"}}, "x  " + a + "  " + b + "  " + none + " "},
        {{{"body", "x"}, {"color", "red"}, {"color", "blue"}}, "x  " + red + "  " + blue + " "},
        {{{"body", "x"}, {"color", "   "}, {"empty", " "}}, "x  " + none + " "},
    };
    for (const Case &c : cases) {
        parse(c.fields);
        EXPECT_EQ(text(), c.want);
    }
    // Once the document's first unit is out, its units carry no field terms.
    doc_->fresh = 0;
    update_current_text_ig_doc(doc_);
    EXPECT_EQ(text(), "x ");
}

TEST_F(IgDocTest, SeparatorSetAtStartUpCutsValues)
{
    configure("std:body:body\nbol:tag\n");
    set_boolean_term_separator_ig_doc('|');
    parse({{"body", "x"}, {"tag", "a|b;c"}});
    set_boolean_term_separator_ig_doc(';');
    EXPECT_EQ(text(), "x  " + term_of("tag", "a") + "  " + term_of("tag", "b;c") + " ");
}

TEST_F(IgDocTest, UnitTextsOfEachTypeWithConcordanceAndWildcards)
{
    configure("std:title:title;DEFAULT=\"untitled\",sub\nstd:body:body,color\ntqx:line:line\n"
              "wildcard:body\nwildcard:title\nbol:color\n");
    parse({{"sub", "S"}, {"body", "two\r\nlines"}, {"color", "red"}, {"line", "a/b\nc"}}, 0);
    EXPECT_EQ(text(), "untitled S  " + term_of("color", "red") + " ");
    EXPECT_STREQ(get_buff_d_string(doc_->concordance), "untitled S ");
    set_type_ig_doc(doc_, 1);
    update_current_text_ig_doc(doc_);
    // A std field that is also a Boolean field stands as text and as a standard term.
    EXPECT_EQ(text(), "two\r\nlines red  " + term_of("color", "red", true) + "  " + term_of("color", "red") + " ");
    EXPECT_STREQ(get_buff_d_string(doc_->concordance), "two  lines red ");
    set_type_ig_doc(doc_, 2);
    update_current_text_ig_doc(doc_);
    EXPECT_STREQ(get_buff_d_string(doc_->concordance), "");   // line types have none
    EXPECT_STREQ(get_buff_d_string(doc_->wildcard_text), "untitled S two\r\nlines red ");
}

// The unit text takes over the first value of a unit without a copy, unless that value is a
// Boolean field's: its terms are made from it while the unit text grows.
TEST_F(IgDocTest, EveryValueReachesTheUnitTextConcordanceAndWildcardsWhateverComesFirst)
{
    configure("std:body:color,body,note\nstd:plain:body,color,note\nbol:color\nwildcard:body\nwildcard:plain\n");
    const std::string red = term_of("color", "red", true);
    struct Case {
        int32_t type;   // body: the Boolean field first; plain: a plain field first
        ig_doc_test::Fields fields;
        std::string text, concordance, wildcards;
    };
    const Case cases[] = {
        {0,
         {{"color", "red"}, {"body", "Two\nwords"}, {"note", "n"}},
         "red  " + red + " Two\nwords n ",
         "red Two words n ",
         "red Two\nwords n "},
        {1,
         {{"color", "red"}, {"body", "Two\nwords"}, {"note", "n"}},
         "Two\nwords red  " + red + " n ",
         "Two words red n ",
         "Two\nwords red n "},
        {0, {{"note", "n"}}, "n ", "n ", "n "},
        {0, {{"color", "red"}}, "red  " + red + " ", "red ", "red "},
        {1, {{"color", "red"}}, "red  " + red + " ", "red ", "red "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        parse(c.fields, c.type);
        clear_d_string(doc_->wildcard_text);
        doc_->fresh = 0;   // the document's own field terms are not asked for here
        update_current_text_ig_doc(doc_);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(std::string(get_buff_d_string(doc_->concordance)), c.concordance);
        EXPECT_EQ(std::string(get_buff_d_string(doc_->wildcard_text)), c.wildcards);
    }
}

// The passes that look at eight (or 32) bytes at a time find a CR, an LF or a byte that is
// not UTF-8 at every offset, in the first word, the last and the tail after them.
TEST_F(IgDocTest, LineEndsAndBytesThatAreNotUtf8AreFoundAtEveryOffset)
{
    configure("std:body:body\n");
    constexpr size_t kLength = 75;   // two blocks of 32 bytes, then eight, then single bytes
    for (size_t at = 0; at < kLength; at++) {
        SCOPED_TRACE(at);
        for (const char end : {'\n', '\r'}) {
            std::string body(kLength, 'a');
            body[at] = end;
            parse({{"body", body}});
            std::string want(kLength, 'a');
            want[at] = ' ';
            EXPECT_EQ(get_buff_d_string(doc_->concordance), want + " ");
        }
        for (const bool bad : {false, true}) {
            std::string body(kLength, 'a');
            if (bad)
                body[at] = '\xFF';
            parse({{"body", body + "\xC3\xA9"}});   // a well-formed two-byte character after
            doc_->invalid_utf8 = 0;
            const uint32_t before = doc_->nb_invalid_utf8;
            ASSERT_NE(first_context_ig_doc(doc_, context_record_, nullptr, 1), nullptr);
            EXPECT_EQ(doc_->nb_invalid_utf8 - before, bad ? 1u : 0u);
        }
    }
}

TEST_F(IgDocTest, SchemalessNamesExtendTheConfiguration)
{
    configure("std:body:body\n");
    parse({{"titleSTDXXX", "t"}, {"kindBLNXXX", "k"}, {"noteINFXXX", "n"}, {"plain", "p"}});
    add_schemaless_field_ig_doc(doc_);
    EXPECT_EQ(get_nb_index_field_coll_context(config_), 1);   // switch off
    config_->schemaless = 1;
    add_schemaless_field_ig_doc(doc_);
    add_schemaless_field_ig_doc(doc_);   // known names change nothing
    EXPECT_EQ(get_nb_index_field_coll_context(config_), 3);
    EXPECT_STREQ(get_index_field_coll_context(config_, 1), "titleSTDXXX");
    EXPECT_STREQ(get_index_field_coll_context(config_, 2), "kindBLNXXX");
    EXPECT_EQ(get_nb_boolean_field_coll_context(config_), 1);
    ASSERT_EQ(get_nb_info_field_coll_context(config_), 1);
    EXPECT_STREQ(get_info_field_coll_context(config_, 0), "noteINFXXX");
}

// ---------------------------------------------------------------- the unit walk

TEST_F(IgDocTest, OnlyTheFirstUnitWithTextCarriesUrlInfoAndFieldTerms)
{
    configure("std:title:title\nstd:body:body\nstd:extra:extra\ninfo:title\nbol:tag\n");
    ListSource list;
    list.docs = {
        {"http://one/", {{"title", "T1"}, {"body", "B1"}, {"tag", "t"}}},
        {"http://two/", {{"body", "B2"}, {"extra", "E2"}}},   // no text in type 0
        {"http://three/", {{"tag", "v"}}},                   // its field terms alone
        {"http://four/", {{"other", "x"}}},                  // nothing to index
        {"http://five/", {{"extra", "E5"}}},
    };
    const std::vector<Unit> units = walk(list);
    const std::string t = term_of("tag", "t"), v = term_of("tag", "v");
    struct Want {
        const char *url, *info;
        std::string text;
        int32_t type;
    };
    const Want want[] = {
        {"http://one/", "title=T1\n", "T1  " + t + " ", 0}, {"", "", "B1 ", 1},
        {"http://two/", "title=\n", "B2 ", 1},               {"", "", "E2 ", 2},
        {"http://three/", "title=\n", " " + v + " ", 0},     {"http://five/", "title=\n", "E5 ", 2},
    };
    ASSERT_EQ(units.size(), std::size(want));
    for (size_t i = 0; i < units.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(units[i].url, want[i].url);
        EXPECT_EQ(units[i].info, want[i].info);
        EXPECT_EQ(units[i].text, want[i].text);
        EXPECT_EQ(units[i].type, want[i].type);
    }
}

TEST_F(IgDocTest, DocumentsWithoutUrlStayDocumentsOfTheirOwn)
{
    configure("std:body:body\nurl:link\n");
    ListSource list;
    list.docs = {
        {"", {{"link", "http://a/"}, {"body", "A"}}},
        {"", {{"body", "B"}}},                        // no URL element
        {"set-by-reader", {{"body", "C"}}},           // the URL element wins only when present
        {"", {{"link", ""}, {"body", "D"}}},
    };
    const std::vector<Unit> units = walk(list);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].url, "http://a/");
    EXPECT_EQ(units[1].url, "#2");
    EXPECT_EQ(units[2].url, "#3");
    EXPECT_EQ(units[3].url, "#4");
}

TEST_F(IgDocTest, ReaderSetUrlAndUnreadableDocumentsAreSkipped)
{
    configure("std:body:body\n");
    ListSource list;
    list.docs = {{"u1", {{"body", "A"}}}, {"", {}, true}, {"", {{"body", "B"}}}, {"u3", {{"body", "C"}}}};
    const std::vector<Unit> units = walk(list);
    EXPECT_EQ(list.unreadable_reported, 1);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].url, "u1");
    EXPECT_EQ(units[1].url, "#2");   // not u1 again: the reader set none
    EXPECT_EQ(units[2].url, "u3");
}

TEST_F(IgDocTest, WalkTakesDatesFromTheConfigurationOrTheCollection)
{
    configure("std:body:body\ninfo:rank\n");
    config_->sort_field = "rank=";
    set_int_sorter_coll_context(config_, int_sorter_ig_doc);
    ListSource list;
    list.docs = {{"u", {{"body", "A"}, {"pdate", "20200101"}, {"rank", "5"}}}};
    ig_doc_source source = list.source();
    ASSERT_EQ(next_unit_ig_doc(doc_, config_, &source), 1);
    EXPECT_EQ(doc_->date, 20200101);
    EXPECT_EQ(doc_->int_sorter, 5);
    list.next = 0;
    source.after_parse = [](ig_doc *doc, void *) { doc->date = 7; };
    ASSERT_EQ(next_unit_ig_doc(doc_, config_, &source), 1);
    EXPECT_EQ(doc_->date, 7);
}

TEST_F(IgDocTest, WalkWithoutStdTypesEndsWithAnError)
{
    configure("std:body:body\n");
    config_->std_types.clear();
    doc_->type_count = 0;
    ListSource list;
    list.docs = {{"u", {{"body", "A"}}}};
    qv_test::ErrorRecorder errors;
    EXPECT_TRUE(walk(list).empty());
    EXPECT_TRUE(errors.any_contains("No std type"));
}

TEST_F(IgDocTest, WalkSurvivesEveryRefusedAllocation)
{
    configure("std:title:title\nstd:body:body,tag\ninfo:title\nint:n\nbol:tag\nwildcard:body\n");
    context_record_->level = 0;
    // Each run refuses one allocation (or, past the walk's own, none): the walk and its
    // contexts end without a crash or a leak, whatever they made of the documents.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        ListSource list;
        list.docs = {{"u1", {{"title", "T"}, {"body", "some body text"}, {"tag", "a;b"}, {"n", "4"}}},
                     {"", {{"body", "more"}}}};
        const ig_doc_source source = list.source();
        bool refused = false;
        {
            qv_test::FailNthAllocation failing(nth);
            while (next_unit_ig_doc(doc_, config_, &source) == 1)
                for (rux_context *c = first_context_ig_doc(doc_, context_record_, nullptr, 1); c != nullptr;
                     c = next_context_ig_doc(doc_, context_record_, nullptr, 1)) {
                }
            refused = failing.failed();
        }
        if (!refused) {
            EXPECT_GT(nth, 1u) << "the walk allocated nothing";
            break;
        }
        ASSERT_LT(nth, 2000u);
    }
}

// A large value is held by the unit text and the concordance in room of its size: appends
// would leave a third more beside each, zeroed. Data in two elements is joined as before.
TEST_F(IgDocTest, ALargeUnitIsHeldInRoomOfItsSize)
{
    configure("std:body:body\n");
    const std::string half(1 << 20, 'w');
    const std::string one = half + half, joined = half + ";" + half;
    const ig_doc_test::Fields one_element = {{"body", one}}, two_elements = {{"body", half}, {"body", half}};
    for (const auto *fields : {&one_element, &two_elements}) {
        const std::string &body = fields == &one_element ? one : joined;
        SCOPED_TRACE(fields->size());
        parse(*fields);
        EXPECT_EQ(text(), body + " ");
        EXPECT_EQ(std::string(get_buff_d_string(doc_->concordance)), body + " ");
        EXPECT_LE(doc_->text->capacity, body.size() + 4096);
        EXPECT_LE(doc_->concordance->capacity, body.size() + 4096);
    }
}

// The parse goes once the document's last unit is made, so that a large text is not held
// beside the unit's copy and tokens; a document of several types keeps it for each.
TEST_F(IgDocTest, TheParseGoesWithTheDocumentsLastUnit)
{
    configure("std:title:title\nstd:body:body\n");
    ListSource list;
    list.docs = {{"u1", {{"title", "T"}, {"body", std::string(1 << 20, 'b')}}}, {"u2", {{"title", "U"}}}};
    const ig_doc_source source = list.source();
    ASSERT_EQ(next_unit_ig_doc(doc_, config_, &source), 1);
    EXPECT_EQ(text(), "T ");
    EXPECT_GT(num_elements_doc_xml(doc_->xml), 0u);
    ASSERT_EQ(next_unit_ig_doc(doc_, config_, &source), 1);
    EXPECT_EQ(text(), std::string(1 << 20, 'b') + " ");
    EXPECT_EQ(num_elements_doc_xml(doc_->xml), 0u);
    // A last type without text: the next document's unit, the parse gone with it too.
    ASSERT_EQ(next_unit_ig_doc(doc_, config_, &source), 1);
    EXPECT_EQ(text(), "U ");
    EXPECT_EQ(get_buff_d_string(doc_->url), std::string("u2"));
    EXPECT_GT(num_elements_doc_xml(doc_->xml), 0u);
    EXPECT_EQ(next_unit_ig_doc(doc_, config_, &source), 0);
    EXPECT_EQ(num_elements_doc_xml(doc_->xml), 0u);
}

// A walk makes each unit's concordance from the values in its text: the same as the unit
// made at once, also with a Boolean value first; the last unit's is made once the parse is
// gone, so that a large text is not held three times.
TEST_F(IgDocTest, AWalkedUnitsConcordanceIsMadeFromItsTextOnceTheParseIsGone)
{
    configure("std:title:title\nstd:body:color,body,note\nbol:color\n");
    const ig_doc_test::Fields fields = {{"title", "T"}, {"color", "red"}, {"body", "Two\nwords"}, {"note", "n"}};
    std::vector<std::string> made;
    for (const int32_t t : {0, 1}) {
        parse(fields, t);
        made.push_back(get_concordance_ig_doc(doc_));
    }
    ListSource list;
    list.docs = {{"u1", fields}};
    const ig_doc_source source = list.source();
    for (const std::string &want : made) {
        ASSERT_EQ(next_unit_ig_doc(doc_, config_, &source), 1);
        EXPECT_EQ(std::string(get_concordance_ig_doc(doc_)), want);
        EXPECT_EQ(num_elements_doc_xml(doc_->xml) == 0, &want == &made.back());
    }
    EXPECT_EQ(made.back(), "red Two words n ");
}

// A document's last unit takes a plain text's buffer from the parse instead of copying it,
// unless the date is still to be read from that field; its concordance comes as pieces of the
// unit text, in the case it was written even once its tokens are cut.
TEST_F(IgDocTest, ALastUnitTakesItsTextFromTheParseAndItsConcordanceStaysInPieces)
{
    struct Case {
        const char *lines;
        bool taken;
        int32_t date;
    };
    for (const Case &c : {Case{"std:body:body\n", true, 0}, Case{"std:body:body\ndate:body\n", false, 20240131}}) {
        SCOPED_TRACE(c.lines);
        configure(c.lines);
        struct Taking {
            std::string body;
            const char *buffer = nullptr;
            static int read_next(ig_doc *doc, void *arg)
            {
                auto *self = static_cast<Taking *>(arg);
                d_string *text = init_d_string(self->body.size() + 16);
                strcpy_d_string(text, self->body.c_str());
                self->buffer = get_buff_d_string(text);
                const int parsed = take_txt_ig_doc(doc, text);
                free_d_string(text);
                return parsed == 1 ? 1 : -1;
            }
        } taking{"20240131 Alpha\nBeta\r" + std::string(100000, 'x'), nullptr};
        ig_doc_source source;
        source.read_next = Taking::read_next;
        source.arg = &taking;
        ASSERT_EQ(next_unit_ig_doc(doc_, config_, &source), 1);
        const std::string unit = taking.body + " ";
        EXPECT_EQ(text(), unit);
        EXPECT_EQ(get_buff_d_string(doc_->text) == taking.buffer, c.taken);
        EXPECT_EQ(doc_->date, c.date);
        doc_o *wrapped = ig_doc_to_doc_o(doc_);
        ASSERT_NE(wrapped, nullptr);
        rux_text_pieces pieces{};
        ASSERT_EQ(wrapped->getConcordancePieces(wrapped, &pieces), 1);
        std::string gathered;
        for (uint64_t i = 0; i < pieces.count; i++)
            gathered.append(pieces.text + pieces.pairs[2 * i], pieces.pairs[2 * i + 1]);
        EXPECT_EQ(gathered, unit);
        std::string blanked = unit;
        std::replace(blanked.begin(), blanked.end(), '\n', ' ');
        std::replace(blanked.begin(), blanked.end(), '\r', ' ');
        ASSERT_NE(wrapped->getFirstContext(wrapped, context_record_, nullptr), nullptr);
        EXPECT_NE(text(), unit) << "cutting lowers the unit text";
        EXPECT_EQ(wrapped->getConcordance(wrapped), blanked);
        EXPECT_EQ(wrapped->getConcordancePieces(wrapped, &pieces), 0) << "copied now";
        wrapped->object = nullptr;   // the fixture releases the document
        rmO_ig_doc(wrapped);
        rm_ig_doc(doc_, 0);
        doc_ = nullptr;
        rm_coll_context(config_, 0);
        config_ = nullptr;
    }
}

// Once the builder has coded a field document's concordance, its text goes: a large buffer
// is given back (it would stay as large as the largest document), a small one is kept for
// the next; the next unit's concordance is whole again.
TEST_F(IgDocTest, ADroppedConcordanceIsEmptyAndALargeOneGivesItsRoomBack)
{
    configure("std:body:body\n");
    doc_o *wrapped = ig_doc_to_doc_o(doc_);
    ASSERT_NE(wrapped, nullptr);
    ASSERT_EQ(wrapped->dropConcordance, dropConcordance_ig_doc);
    for (const size_t size : {size_t{20}, size_t{500000}}) {
        SCOPED_TRACE(size);
        const std::string body = "A" + std::string(size, 'b');
        parse({{"body", body}});
        EXPECT_EQ(std::string(wrapped->getConcordance(wrapped)), body + " ");
        const d_string *before = doc_->concordance;
        const uint64_t capacity = before->capacity;
        wrapped->dropConcordance(wrapped);
        EXPECT_STREQ(wrapped->getConcordance(wrapped), "");
        if (size < 1000)
            EXPECT_EQ(doc_->concordance->capacity, capacity);
        else
            EXPECT_LT(doc_->concordance->capacity, 1000u);
        update_current_text_ig_doc(doc_);
        EXPECT_EQ(std::string(wrapped->getConcordance(wrapped)), body + " ");
    }
    wrapped->object = nullptr;   // the fixture releases the document
    rmO_ig_doc(wrapped);
}

// ---------------------------------------------------------------- contexts and the document object

// Once a unit's one context is cut, the builder lets its text go before posting the tokens:
// a large buffer is given back, a small one kept; a sentence walk keeps the text it still
// reads, and its next sentences come whole.
TEST_F(IgDocTest, AUnitCutWholeLetsItsTextGoAndASentenceWalkKeepsIt)
{
    configure("std:body:body\n");
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(sentences, nullptr);
    ASSERT_EQ(set_sentence_tokenizer_ig_doc(doc_, sentences), 1);
    rm_sentence_tkzo(sentences, 0);
    doc_o *wrapped = ig_doc_to_doc_o(doc_);
    ASSERT_NE(wrapped, nullptr);
    ASSERT_EQ(wrapped->dropUnitText, dropUnitText_ig_doc);
    std::string large;
    for (int i = 0; i < 100000; i++)
        large += "word ";
    const struct {
        std::string body;
        int32_t level;
        bool kept;   // the text stays at its size
    } cases[] = {{"Few words", 0, true}, {large, 0, false}, {large + ". Last one.", RUX_CONTEXT_FILE, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.body.size());
        parse({{"body", k.body}});
        context_record_->level = k.level;
        const uint64_t capacity = doc_->text->capacity;
        std::vector<uint32_t> counts;
        for (rux_context *c = wrapped->getFirstContext(wrapped, context_record_, nullptr); c != nullptr;
             c = wrapped->getNextContext(wrapped, context_record_, nullptr)) {
            if (counts.empty())
                wrapped->dropUnitText(wrapped, c);
            counts.push_back(c->nb_tokens);
        }
        const bool walked = k.level == 0 ? counts == std::vector<uint32_t>{k.body == large ? 100000u : 2u}
                                         : counts == (std::vector<uint32_t>{100000, 2, 0});
        EXPECT_TRUE(walked);
        if (k.kept)
            EXPECT_EQ(doc_->text->capacity, capacity);
        else
            EXPECT_LT(doc_->text->capacity, 1000u);
        EXPECT_EQ(k.level == 0, text().empty());
    }
    wrapped->object = nullptr;   // the fixture releases the document
    rmO_ig_doc(wrapped);
}


TEST_F(IgDocTest, LevelZeroUnitIsOneLowerCasedContext)
{
    configure("std:body:body\nbol:Color\nbol:my_field\n");
    parse({{"body", "Big DOG"}, {"Color", "Red"}, {"my_field", "x"}});
    doc_o *wrapped = ig_doc_to_doc_o(doc_);
    ASSERT_NE(wrapped, nullptr);
    context_record_->level = 0;
    ASSERT_EQ(wrapped->getFirstContext(wrapped, context_record_, nullptr), context_record_);
    ASSERT_EQ(context_record_->nb_tokens, 4u);
    std::vector<std::string> words;
    for (uint32_t i = 0; i < 4; i++)
        words.push_back(word(static_cast<uint32_t>(get_at_dl_tab(context_record_->tokens, i))));
    // The text is lowered; a Boolean term keeps its field name and value as written.
    EXPECT_EQ(words, (std::vector<std::string>{"big", "dog", "xybt-Color-x82x101x100", "xybt-my_field-x120"}));
    EXPECT_EQ(std::string(get_buff_d_string(context_record_->bool_flags), 4), std::string("\0\0\1\0", 4));
    EXPECT_EQ(wrapped->getNextContext(wrapped, context_record_, nullptr), nullptr);
    // The unit was lowered where it stands; asked again, it gives the same words.
    EXPECT_EQ(text().rfind("big dog ", 0), 0u);
    ASSERT_EQ(wrapped->getFirstContext(wrapped, context_record_, nullptr), context_record_);
    ASSERT_EQ(context_record_->nb_tokens, 4u);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(word(static_cast<uint32_t>(get_at_dl_tab(context_record_->tokens, i))), words[i]);
    wrapped->object = nullptr;   // the fixture releases the document
    rmO_ig_doc(wrapped);
}

TEST_F(IgDocTest, HigherLevelsWalkSentences)
{
    configure("std:body:body\n");
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(sentences, nullptr);
    ASSERT_EQ(set_sentence_tokenizer_ig_doc(doc_, sentences), 1);
    rm_sentence_tkzo(sentences, 0);   // the document holds its own use
    parse({{"body", "One two. Three."}});
    context_record_->level = RUX_CONTEXT_FILE;
    std::vector<uint32_t> counts;
    for (rux_context *c = first_context_ig_doc(doc_, context_record_, nullptr, 1); c != nullptr;
         c = next_context_ig_doc(doc_, context_record_, nullptr, 1))
        counts.push_back(c->nb_tokens);
    // The blank after the field value is a last, empty sentence.
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(text(), "One two. Three. ");   // sentences are lowered in a copy
    parse({{"body", ""}});
    EXPECT_EQ(first_context_ig_doc(doc_, context_record_, nullptr, 1), nullptr);
}

// A unit of more than 100,000,000 bytes (the sentence matcher's own "up to the NUL" length)
// is walked to its end: its last sentence is not cut off. Only such a length reaches it.
TEST_F(IgDocTest, SentencesPastTheHundredMillionthByteAreWalked)
{
    configure("std:body:body\n");
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(sentences, nullptr);
    ASSERT_EQ(set_sentence_tokenizer_ig_doc(doc_, sentences), 1);
    rm_sentence_tkzo(sentences, 0);
    std::string text = "first.";
    text.resize(100000000, ' ');
    text += "middle. last";
    ASSERT_EQ(strcpy_d_string(doc_->text, text.c_str()), 1);
    text = std::string();
    context_record_->level = RUX_CONTEXT_FILE;
    std::vector<std::string> words;
    for (rux_context *c = first_context_ig_doc(doc_, context_record_, nullptr, 1); c != nullptr;
         c = next_context_ig_doc(doc_, context_record_, nullptr, 1))
        for (uint32_t i = 0; i < c->nb_tokens; i++)
            words.push_back(word(static_cast<uint32_t>(get_at_dl_tab(c->tokens, i))));
    EXPECT_EQ(words, (std::vector<std::string>{"first", "middle", "last"}));
}

TEST_F(IgDocTest, WordModeSentencesWalkWithTheDocumentsOwnPools)
{
    configure("std:body:body\n");
    // An ASCII word tokenizer whose full stops end sentences.
    gram_tokenizer *words = init_gram_tokenizer();
    ASSERT_NE(words, nullptr);
    for (unsigned b = 0; b < 128; b++) {
        words->alphabetic[b] = isalpha(static_cast<int>(b)) ? 1 : 0;
        words->separator[b] = ispunct(static_cast<int>(b)) ? 1 : 0;
        words->digit[b] = isdigit(static_cast<int>(b)) ? 1 : 0;
    }
    words->language = 2;
    sentence_tkzo *sentences = build_sentence_tkzo(gram_tokenizer_to_tokenizer_o(words));
    ASSERT_NE(sentences, nullptr);
    ASSERT_EQ(set_sentence_tokenizer_ig_doc(doc_, sentences), 1);
    rm_sentence_tkzo(sentences, 0);
    parse({{"body", "One two. Three four five. Six"}});
    context_record_->level = RUX_CONTEXT_FILE;
    std::vector<uint32_t> counts;
    for (rux_context *c = first_context_ig_doc(doc_, context_record_, nullptr, 1); c != nullptr;
         c = next_context_ig_doc(doc_, context_record_, nullptr, 1))
        counts.push_back(c->nb_tokens);
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_NE(doc_->sentence_engine, nullptr);
    // A long sentence stays whole: no cut from the thousandth byte on.
    std::string long_text;
    for (int i = 0; i < 400; i++)
        long_text += "abc ";
    parse({{"body", long_text + "end."}});
    ASSERT_NE(first_context_ig_doc(doc_, context_record_, nullptr, 1), nullptr);
    EXPECT_EQ(context_record_->nb_tokens, 401u);
}

TEST_F(IgDocTest, ContextWithoutWordTableIsReported)
{
    configure("std:body:body\n");
    parse({{"body", "a"}});
    doc_->alph = nullptr;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(first_context_ig_doc(doc_, context_record_, nullptr, 1), nullptr);
    EXPECT_EQ(errors.count(), 1u);
}

TEST_F(IgDocTest, DocumentObjectAnswersEverySlot)
{
    configure("std:body:body\ninfo:px\ninfo:py\nint:n\nauth:acl\nauthtype:k\n");
    set_x_coord_field_coll_context(config_, "px");
    set_y_coord_field_coll_context(config_, "py");
    parse({{"body", "b"}, {"px", "1.5"}, {"py", "-2"}, {"n", "9"}, {"acl", "g"}, {"k", "4"}});
    set_url_ig_doc(doc_, "http://u/");
    doc_->date = 11;
    doc_->to_date = 12;
    doc_->int_sorter = 13;
    doc_o *wrapped = ig_doc_to_doc_o(doc_);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->kind, QV_IG_DOC_KIND);
    EXPECT_TRUE(wrapped->rmO && wrapped->getFirstContext && wrapped->getNextContext && wrapped->getUrl &&
                wrapped->getInfo && wrapped->getType && wrapped->getDate && wrapped->getToDate &&
                wrapped->getConcordance && wrapped->getWildcardText && wrapped->getIntSorter && wrapped->getXCoord &&
                wrapped->getYCoord && wrapped->getZCoord && wrapped->getIntField && wrapped->getAuthType &&
                wrapped->getAuth);
    EXPECT_STREQ(wrapped->getUrl(wrapped), "http://u/");
    EXPECT_STREQ(wrapped->getInfo(wrapped), "px=1.5\npy=-2\n");
    EXPECT_EQ(wrapped->getType(wrapped), 0);
    EXPECT_EQ(wrapped->getDate(wrapped), 11);
    EXPECT_EQ(wrapped->getToDate(wrapped), 12);
    EXPECT_EQ(wrapped->getIntSorter(wrapped), 13);
    EXPECT_STREQ(wrapped->getConcordance(wrapped), "b ");
    EXPECT_FLOAT_EQ(wrapped->getXCoord(wrapped), 1.5f);
    EXPECT_FLOAT_EQ(wrapped->getYCoord(wrapped), -2.0f);
    EXPECT_FLOAT_EQ(wrapped->getZCoord(wrapped), 0.0f);
    EXPECT_EQ(wrapped->getIntField(wrapped, 0), 9);
    EXPECT_EQ(wrapped->getIntField(wrapped, 1), 0);
    EXPECT_EQ(wrapped->getIntField(wrapped, -1), 0);
    EXPECT_EQ(wrapped->getAuthType(wrapped), 4);
    EXPECT_STREQ(wrapped->getAuth(wrapped), "g");
    EXPECT_TRUE(starts_source_doc_o(wrapped));
    doc_ = nullptr;   // the doc_o owns it now
    wrapped->rmO(wrapped);
}

}  // namespace
