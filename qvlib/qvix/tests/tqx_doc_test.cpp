// The line document: tqx lines cut into words and annotations, one context per line of a
// line-type unit with case classes at the highest level, the ig_doc's contexts elsewhere,
// and a document object with only its nine slots.
#include "qvix/build/tqx_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/build/rux_coll.h"
#include "qvix/tests/ig_doc_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

struct Parsed {
    std::vector<std::string> words;
    std::vector<std::string> annotations;   // "position,length,tag"
    bool operator==(const Parsed &) const = default;
};

void PrintTo(const Parsed &p, std::ostream *out)
{
    for (const std::string &w : p.words)
        *out << w << " ";
    *out << "| ";
    for (const std::string &a : p.annotations)
        *out << a << " ";
}

class TqxDocTest : public ig_doc_test::IgDocTest {
  protected:
    void SetUp() override
    {
        IgDocTest::SetUp();
        tqx_ = init_tqx_doc(tokenizer_);
        ASSERT_NE(tqx_, nullptr);
        wrapped_ = tqx_doc_to_doc_o(tqx_);
        ASSERT_NE(wrapped_, nullptr);
    }
    void TearDown() override
    {
        if (wrapped_ != nullptr)
            wrapped_->rmO(wrapped_);
        IgDocTest::TearDown();
    }
    // The inner document over the configuration, its type-t unit built from the fields.
    void unit(const std::string &lines, const ig_doc_test::Fields &fields, int32_t t)
    {
        if (config_ == nullptr) {
            config_ = ig_doc_test::config_of(lines);
            ASSERT_NE(config_, nullptr);
        }
        ig_doc *inner = tqx_->doc;
        inner->alph = alph_;
        inner->context = config_;
        clear_content_tqx_doc(tqx_);
        ASSERT_TRUE(ig_doc_test::load_fields(inner, fields));
        set_type_ig_doc(inner, t);
        set_line_mode_tqx_doc(tqx_, t);
        update_current_text_ig_doc(inner);
    }
    Parsed parse(const std::string &line)
    {
        strcpy_d_string(tqx_->line, line.c_str());
        EXPECT_EQ(parse_line_tqx_doc(tqx_), 1);
        Parsed p;
        for (int32_t i = 0; i < tqx_->nb_words; i++)
            p.words.emplace_back(get_at_d_strings(nullptr, tqx_->words, static_cast<uint32_t>(i)));
        for (int32_t k = 0; k < tqx_->nb_annotations; k++)
            p.annotations.push_back(std::to_string(get_at_dl_tab(tqx_->annotation_positions, k)) + "," +
                                    std::to_string(get_at_dl_tab(tqx_->annotation_lengths, k)) + "," +
                                    get_at_d_strings(nullptr, tqx_->annotation_tags, static_cast<uint32_t>(k)));
        return p;
    }
    // Each context of the current unit as its words (annotations as "[tag position,length]").
    std::vector<std::string> contexts()
    {
        std::vector<std::string> out;
        for (rux_context *c = wrapped_->getFirstContext(wrapped_, context_record_, nullptr); c != nullptr;
             c = wrapped_->getNextContext(wrapped_, context_record_, nullptr)) {
            std::string s;
            for (uint32_t i = 0; i < c->nb_tokens; i++)
                s += (i > 0 ? " " : "") + word(static_cast<uint32_t>(get_at_dl_tab(c->tokens, i)));
            for (uint32_t k = 0; k < c->nb_concepts; k++)
                s += " [" + word(static_cast<uint32_t>(get_at_dl_tab(c->symbols, k))) + " " +
                     std::to_string(get_at_dl_tab(c->level1_pos, k)) + "," +
                     std::to_string(get_at_dl_tab(c->level1_skip, k)) + "]";
            out.push_back(s);
        }
        return out;
    }

    tqx_doc *tqx_ = nullptr;
    doc_o *wrapped_ = nullptr;
};

TEST_F(TqxDocTest, LinesCutIntoWordsAndAnnotations)
{
    struct Case {
        const char *line;
        Parsed want;
    };
    const Case cases[] = {
        {"the/SKIP2/NUM_/big/dog", {{"the", "big", "dog"}, {"1,2,NUM_"}}},
        {"SKIP/NUM_", {{"SKIP", "NUM_"}, {}}},
        {"/a/b", {{"a", "b"}, {}}},
        {"a//b/", {{"a", "b"}, {}}},
        {"", {{}, {}}},
        {"SKIP2x/NUM_/a", {{"SKIP2x", "NUM_", "a"}, {}}},
        {"SKIP2/Num_/a", {{"SKIP2", "Num_", "a"}, {}}},
        {"SKIP2/NUM/a", {{"SKIP2", "NUM", "a"}, {}}},
        {"a/SKIP2", {{"a", "SKIP2"}, {}}},
        {"SKIP1/A_/x/y/SKIP3/B_C_/z/SKIP99999999999/D_",
         {{"x", "y", "z"}, {"0,1,A_", "2,3,B_C_", "1," + std::to_string(INT32_MAX) + ",D_"}}},
        {"SKIP1/SKIP2/A_", {{"SKIP1"}, {"1,2,A_"}}},
    };
    configure("std:body:body\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse(c.line), c.want);
    }
}

TEST_F(TqxDocTest, LineUnitsGiveOneContextPerLine)
{
    const char *lines = "std:body:body\ntqx:line:line\n";
    context_record_->level = RUX_CONTEXT_FILE;
    unit(lines, {{"line", "the/SKIP2/NUM_/big/dog\n\nOne/Two\n"}}, 1);
    EXPECT_EQ(tqx_->line_mode, 1);
    // The last line feed ends the last line; the blank after the value is no word.
    EXPECT_EQ(contexts(), (std::vector<std::string>{"the big dog [NUM_ 1,2]", "", "one two"}));
    // The first context starts over at the first line.
    EXPECT_EQ(contexts().size(), 3u);
    EXPECT_EQ(context_record_->nb_written_forms, 0u);
    for (uint32_t i = 0; i < context_record_->nb_tokens; i++)
        EXPECT_EQ(get_at_dl_tab(context_record_->case_classes, i), RUX_CASE_AS_STORED);

    unit(lines, {{"line", "a/b"}}, 1);
    EXPECT_EQ(contexts(), (std::vector<std::string>{"a b"}));

    // A CR ends a line as an LF does; a CR LF pair ends one line.
    unit(lines, {{"line", "a/b\rc/d\r\ne\r\rf"}}, 1);
    EXPECT_EQ(contexts(), (std::vector<std::string>{"a b", "c d", "e", "", "f"}));
}

TEST_F(TqxDocTest, HighestLevelKeepsCaseClassesAndWrittenForms)
{
    context_record_->level = RUX_CONTEXT_CASES;
    unit("tqx:line:line\n", {{"line", "paris/Paris/iPod"}}, 0);
    ASSERT_NE(wrapped_->getFirstContext(wrapped_, context_record_, nullptr), nullptr);
    ASSERT_EQ(context_record_->nb_tokens, 3u);
    EXPECT_EQ(get_at_dl_tab(context_record_->tokens, 0), get_at_dl_tab(context_record_->tokens, 1));
    EXPECT_EQ(word(static_cast<uint32_t>(get_at_dl_tab(context_record_->tokens, 2))), "ipod");
    EXPECT_EQ(get_at_dl_tab(context_record_->case_classes, 0), RUX_CASE_AS_STORED);
    EXPECT_EQ(get_at_dl_tab(context_record_->case_classes, 1), RUX_CASE_CAPITALIZED);
    EXPECT_EQ(get_at_dl_tab(context_record_->case_classes, 2), RUX_CASE_WRITTEN);
    ASSERT_EQ(context_record_->nb_written_forms, 1u);
    EXPECT_STREQ(get_at_d_strings(nullptr, context_record_->written_forms, 0), "iPod");
    EXPECT_EQ(std::string(get_buff_d_string(context_record_->bool_flags), 3), std::string(3, '\0'));
}

TEST_F(TqxDocTest, OtherTypesUseTheTokenizer)
{
    context_record_->level = 0;
    unit("std:body:body\ntqx:line:line\n", {{"body", "Big/DOG. x"}}, 0);
    EXPECT_EQ(tqx_->line_mode, 0);
    EXPECT_EQ(contexts(), (std::vector<std::string>{"big dog x"}));
}

TEST_F(TqxDocTest, UnitWalkSetsLineModePerType)
{
    config_ = ig_doc_test::config_of("std:body:body\ntqx:line:line\n");
    ASSERT_NE(config_, nullptr);
    tqx_->doc->alph = alph_;
    ig_doc_test::ListSource list;
    list.docs = {{"u", {{"body", "Big/Dog"}, {"line", "big/SKIP1/ADJ_/dog"}}}};
    ig_doc_source source = list.source();
    source.before_unit = [](ig_doc *, int32_t type, void *arg) {
        set_line_mode_tqx_doc(static_cast<ig_doc_test::ListSource *>(arg)->line_document, type);
    };
    list.line_document = tqx_;
    context_record_->level = 0;
    std::vector<std::vector<std::string>> units;
    while (next_unit_ig_doc(tqx_->doc, config_, &source) == 1)
        units.push_back(contexts());
    EXPECT_EQ(units, (std::vector<std::vector<std::string>>{{"big dog"}, {"big dog [ADJ_ 1,1]"}}));
}

TEST_F(TqxDocTest, DocumentObjectFillsOnlyItsNineSlots)
{
    unit("std:body:body\n", {{"body", "b"}}, 0);
    set_url_ig_doc(tqx_->doc, "http://u/");
    tqx_->doc->date = 3;
    tqx_->doc->to_date = 4;
    EXPECT_EQ(wrapped_->kind, QV_TQX_DOC_KIND);
    EXPECT_TRUE(wrapped_->rmO && wrapped_->getFirstContext && wrapped_->getNextContext && wrapped_->getUrl &&
                wrapped_->getInfo && wrapped_->getType && wrapped_->getDate && wrapped_->getToDate &&
                wrapped_->getConcordance);
    EXPECT_FALSE(wrapped_->getWildcardText || wrapped_->getIntSorter || wrapped_->getXCoord || wrapped_->getYCoord ||
                 wrapped_->getZCoord || wrapped_->getIntField || wrapped_->getAuthType || wrapped_->getAuth);
    EXPECT_STREQ(wrapped_->getUrl(wrapped_), "http://u/");
    EXPECT_STREQ(wrapped_->getInfo(wrapped_), "");
    EXPECT_EQ(wrapped_->getType(wrapped_), 0);
    EXPECT_EQ(wrapped_->getDate(wrapped_), 3);
    EXPECT_EQ(wrapped_->getToDate(wrapped_), 4);
    EXPECT_STREQ(wrapped_->getConcordance(wrapped_), "b ");
}

TEST(TqxDocLife, AllocationFailuresLeaveNothingBehind)
{
    qv_test::run_fault_loop([] { return init_tqx_doc(nullptr); }, [](tqx_doc *doc) { rm_tqx_doc(doc, 0); });
}

}  // namespace
