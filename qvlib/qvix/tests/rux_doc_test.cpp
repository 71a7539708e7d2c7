// The document under construction: where appended tokens land, the order the builder reads
// them in, the doc_o slots over the current field (URL only from the first field with
// tokens, contexts by context number or all at once), Boolean terms, and refused names.
#include "qvix/build/rux_doc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_coll.h"
#include "qvix/index/rux_context.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// A token record flattened into plain values. The text is a copy, so a list of these can still be
// compared after the field it came from has been released.
struct Placed {
    uint32_t position;
    int32_t kind;
    int32_t context;
    std::string text;
    bool operator==(const Placed &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints b@1/0k1 (text,
// position, context, kind) instead of raw bytes.
void PrintTo(const Placed &p, std::ostream *os)
{
    *os << p.text << "@" << p.position << "/" << p.context << "k" << p.kind;
}

// Walks the records in storage order and does not sort them, so comparing its result checks the
// order of the records as well as their contents.
std::vector<Placed> placed(const rux_field *f)
{
    std::vector<Placed> out;
    for (int32_t k = 0; k < f->nb_tokens; k++)
        out.push_back({f->records[k].position, f->records[k].kind, f->records[k].context,
                       get_token_text_rux_field(f, k)});
    return out;
}

// A document over a configuration of two std types, title then body, read through its
// doc_o with a word table.
class RuxDoc : public ::testing::Test {
  protected:
    void SetUp() override
    {
        FILE *fields = tmpfile();
        ASSERT_NE(fields, nullptr);
        // The line order fixes the field numbers used below: title is field 0 and body is field 1.
        // The body type draws on two document fields, body and text.
        fputs("std:title:title\nstd:body:body,text\n", fields);
        // The reader starts at the stream's current position, which is at the end after the
        // writes.
        rewind(fields);
        config_ = read_config_coll_context(fields, "fields");
        fclose(fields);
        ASSERT_NE(config_, nullptr);
        ASSERT_EQ(get_nb_index_field_coll_context(config_), 2);
        doc_ = init_rux_doc(config_);
        ASSERT_NE(doc_, nullptr);
        alph_ = init_rux_alph();
        // The context slots hand out term ids from this table, and contexts() turns them back into
        // strings through the same table.
        set_alph_rux_doc(doc_, alph_);
        wrapped_ = to_doc_o_rux_doc(doc_);
        context_ = init_rux_context();
    }
    void TearDown() override
    {
        rm_rux_context(context_, 0);
        // The fixture makes no rm_rux_doc call of its own: the document is released through its
        // wrapper.
        rmO_rux_doc(wrapped_);
        rm_rux_alph(alph_, 0);
        rm_coll_context(config_, 0);
    }

    // Every context the slots give for the field: per context, its texts and positions.
    std::vector<std::vector<std::pair<std::string, int32_t>>> contexts(int32_t field, int32_t level)
    {
        // The slots take no field argument. They read whichever field is current, so it must be
        // chosen before getFirstContext.
        set_current_field_rux_doc(doc_, field);
        context_->level = level;
        std::vector<std::vector<std::pair<std::string, int32_t>>> out;
        // The slots fill the caller's context_ in place, so its tokens are copied into out before
        // the next call replaces them.
        for (rux_context *c = wrapped_->getFirstContext(wrapped_, context_, nullptr); c != nullptr;
             c = wrapped_->getNextContext(wrapped_, context_, nullptr)) {
            out.emplace_back();
            // The token table stores ids as signed integers, hence the cast back to the unsigned
            // id that the word table takes.
            for (uint32_t i = 0; i < c->nb_tokens; i++)
                out.back().emplace_back(get_string_rux_alph(alph_, static_cast<uint32_t>(get_at_dl_tab(c->tokens, i))),
                                        get_at_dl_tab(c->positions, i));
        }
        return out;
    }

    coll_context *config_ = nullptr;
    rux_doc *doc_ = nullptr;
    rux_alph *alph_ = nullptr;
    doc_o *wrapped_ = nullptr;
    rux_context *context_ = nullptr;
};

// A regular token goes one past the last position, an alternate shares that position, and a new
// context takes the next context number and restarts at 0. In body, c joins b at 1, d moves on to
// 2, and e opens context 1 at 0.
TEST_F(RuxDoc, AppendedTokensTakeTheirPlaceAfterTheLastToken)
{
    append_regular_token_rux_doc(doc_, "body", "a");
    append_regular_token_rux_doc(doc_, "body", "b");
    append_alternate_token_rux_doc(doc_, "body", "c");
    append_regular_token_rux_doc(doc_, "body", "d");
    append_regular_token_to_new_context_rux_doc(doc_, "body", "e");
    append_regular_token_rux_doc(doc_, "body", "f");
    // With no earlier token to share a place with, an alternate starts the field at position 0.
    append_alternate_token_rux_doc(doc_, "title", "first alternate");
    append_regular_token_to_new_context_rux_doc(doc_, "title", "new context");
    EXPECT_EQ(placed(doc_->fields[1]), (std::vector<Placed>{{0, 1, 0, "a"}, {1, 1, 0, "b"}, {1, 1, 0, "c"},
                                                            {2, 1, 0, "d"}, {0, 1, 1, "e"}, {1, 1, 1, "f"}}));
    EXPECT_EQ(placed(doc_->fields[0]), (std::vector<Placed>{{0, 1, 0, "first alternate"}, {0, 1, 1, "new context"}}));
}

// The Boolean term goes in before r and s at position 3 yet must come out after them, so the kind
// decides the tie and not the order of insertion. A signed comparison would put "big" first.
TEST_F(RuxDoc, SortPutsRegularTokensBeforeBooleanTermsAtOnePosition)
{
    add_token_rux_doc(doc_, "body", "z", 5, 0, RUX_DOC_TOKEN_REGULAR, 0);
    add_token_rux_doc(doc_, "body", "xybt-b", 3, 0, RUX_DOC_TOKEN_BOOLEAN, 0);
    add_token_rux_doc(doc_, "body", "r", 3, 0, RUX_DOC_TOKEN_REGULAR, 0);
    add_token_rux_doc(doc_, "body", "s", 3, 0, RUX_DOC_TOKEN_REGULAR, 0);
    add_token_rux_doc(doc_, "body", "big", 0x80000000u, 0, RUX_DOC_TOKEN_REGULAR, 0);   // positions are unsigned
    sort_tokens_rux_field(doc_->fields[1]);
    std::vector<std::string> order;
    for (const Placed &p : placed(doc_->fields[1]))
        order.push_back(p.text);
    EXPECT_EQ(order, (std::vector<std::string>{"r", "s", "xybt-b", "z", "big"}));
}

// The choice is made again at each call. While only body has tokens, field 1 gives the URL; once
// title gets a token, field 0 becomes the first and the same call on field 1 returns null.
TEST_F(RuxDoc, UrlComesOnlyFromTheFirstFieldWithTokens)
{
    set_url_rux_doc(doc_, "http://a/1");
    set_current_field_rux_doc(doc_, 0);
    EXPECT_EQ(wrapped_->getUrl(wrapped_), nullptr) << "no field has tokens yet";
    append_regular_token_rux_doc(doc_, "body", "w");
    EXPECT_EQ(wrapped_->getUrl(wrapped_), nullptr);
    set_current_field_rux_doc(doc_, 1);
    EXPECT_STREQ(wrapped_->getUrl(wrapped_), "http://a/1");
    EXPECT_EQ(wrapped_->getType(wrapped_), 1);
    EXPECT_EQ(get_info_field_rux_doc(doc_), 1);
    append_regular_token_rux_doc(doc_, "title", "t");
    EXPECT_EQ(wrapped_->getUrl(wrapped_), nullptr);
}

// Level 0 gives one context with the tokens in record order, so positions may fall back, here 0,
// 1, 0, 0. Level 2 splits the same tokens where the context number changes.
TEST_F(RuxDoc, ContextsFollowContextNumbersOrTakeEverythingAtLevelZero)
{
    append_regular_token_rux_doc(doc_, "body", "one");
    append_regular_token_rux_doc(doc_, "body", "two");
    append_regular_token_to_new_context_rux_doc(doc_, "body", "three");
    // This shares position 0 with "three" in context 1, and repeats the text of the very first
    // token so that their ids can be compared below.
    append_alternate_token_rux_doc(doc_, "body", "one");
    using C = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(contexts(1, 0), (std::vector<C>{{{"one", 0}, {"two", 1}, {"three", 0}, {"one", 0}}}));
    EXPECT_EQ(contexts(1, 2), (std::vector<C>{{{"one", 0}, {"two", 1}}, {{"three", 0}, {"one", 0}}}));
    EXPECT_TRUE(contexts(0, 2).empty()) << "an empty field gives no context";
    // The same text is one term.
    set_current_field_rux_doc(doc_, 1);
    context_->level = 0;
    ASSERT_NE(wrapped_->getFirstContext(wrapped_, context_, nullptr), nullptr);
    EXPECT_EQ(get_at_dl_tab(context_->tokens, 0), get_at_dl_tab(context_->tokens, 3));
    // Level 0 has already given the whole field in its first context, so nothing is left.
    EXPECT_EQ(wrapped_->getNextContext(wrapped_, context_, nullptr), nullptr);
}

// A Boolean term is recorded twice over: in the document's own list and, when its name is a known
// field, as a token of that field. A blank value yields no term and returns 0.
TEST_F(RuxDoc, BooleanTermsJoinTheDocumentAndItsInfoField)
{
    EXPECT_EQ(append_boolean_token_rux_doc(doc_, "body", "en"), 1);
    EXPECT_EQ(append_boolean_token_rux_doc(doc_, "lang", "fr"), 1) << "an unknown field still records the term";
    EXPECT_EQ(append_boolean_token_rux_doc(doc_, "body", "   "), 0);
    ASSERT_EQ(doc_->nb_boolean_terms, 2);
    ASSERT_EQ(doc_->fields[1]->nb_tokens, 1);
    EXPECT_EQ(doc_->fields[1]->records[0].kind, RUX_DOC_TOKEN_BOOLEAN);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(get_token_text_rux_field(doc_->fields[1], 0)).rfind("stbt-", 0), 0u);
    const std::string body_term = get_at_d_strings(nullptr, doc_->boolean_terms, 0);
    const std::string lang_term = get_at_d_strings(nullptr, doc_->boolean_terms, 1);
    EXPECT_NE(body_term, lang_term);

    append_regular_token_rux_doc(doc_, "body", "w");
    // Only body has tokens, so it is the info field. Both recorded terms are appended there after
    // "w" at positions 2 and 3, although body already holds its own term from the first call.
    ASSERT_EQ(add_boolean_terms_to_info_field_rux_doc(doc_), 1);
    const std::vector<Placed> got = placed(doc_->fields[1]);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2], (Placed{2, RUX_DOC_TOKEN_BOOLEAN, 0, body_term}));
    EXPECT_EQ(got[3], (Placed{3, RUX_DOC_TOKEN_BOOLEAN, 0, lang_term}));

    set_current_field_rux_doc(doc_, 1);
    EXPECT_STREQ(wrapped_->getConcordance(wrapped_), "w ") << "Boolean tokens stay out of the concordance";
}

// Names are matched exactly: the empty name, "Body" with a capital and the document field "text"
// are refused like a wholly unknown one. A refused call returns 0, reports one error and adds no
// token.
TEST_F(RuxDoc, UnknownFieldNamesAreRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(append_regular_token_rux_doc(doc_, "headline", "x"), 0);
    EXPECT_EQ(errors.last(), "invalid field name\n");
    EXPECT_EQ(append_alternate_token_rux_doc(doc_, "", "x"), 0);
    EXPECT_EQ(append_regular_token_to_new_context_rux_doc(doc_, "Body", "x"), 0);
    EXPECT_EQ(add_token_rux_doc(doc_, "text", "x", 0, 0, 1, 0), 0) << "a document field, not a std type";
    EXPECT_EQ(errors.count(), 4u);
    EXPECT_EQ(doc_->fields[0]->nb_tokens + doc_->fields[1]->nb_tokens, 0);
}

TEST_F(RuxDoc, ClearEmptiesTheDocumentButKeepsSortKeyAndCoordinates)
{
    set_url_rux_doc(doc_, "u");
    set_info_rux_doc(doc_, "i");
    set_date_rux_doc(doc_, 20240101);
    set_to_date_rux_doc(doc_, 20250101);
    set_int_sorter_rux_doc(doc_, 7);
    set_x_coord_rux_doc(doc_, 1.5);
    // Moving off field 0 makes the reset visible: getType must return 0 after the clear.
    set_current_field_rux_doc(doc_, 1);
    append_regular_token_rux_doc(doc_, "title", "t");
    append_boolean_token_rux_doc(doc_, "body", "v");
    EXPECT_EQ(wrapped_->getToDate(wrapped_), 20250101);
    clear_rux_doc(doc_);
    EXPECT_EQ(doc_->fields[0]->nb_tokens, 0);
    EXPECT_EQ(doc_->nb_boolean_terms, 0);
    // The cleared info reads as an empty string, not null, and the cleared to-date is QV_NONE
    // while the date is 0.
    EXPECT_STREQ(wrapped_->getInfo(wrapped_), "");
    EXPECT_EQ(wrapped_->getDate(wrapped_), 0);
    EXPECT_EQ(wrapped_->getToDate(wrapped_), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(wrapped_->getType(wrapped_), 0);
    EXPECT_EQ(wrapped_->getIntSorter(wrapped_), 7);
    EXPECT_FLOAT_EQ(wrapped_->getXCoord(wrapped_), 1.5f);
    EXPECT_EQ(wrapped_->kind, 894307342);
    EXPECT_EQ(wrapped_->getWildcardText(wrapped_), nullptr);
}

TEST_F(RuxDoc, SetFieldCopiesTokensAndTexts)
{
    rux_field *f = init_rux_field();
    // Dividing by 10 spreads the 40 tokens over context numbers 0 to 3, which is why four contexts
    // are expected at level 1.
    for (int k = 0; k < 40; k++)   // past the first growth of the records
        add_token_rux_field(f, static_cast<uint32_t>(k), RUX_DOC_TOKEN_REGULAR, k / 10, ("w" + std::to_string(k)).c_str());
    ASSERT_EQ(set_field_rux_doc(doc_, 0, f), 1);
    // With two fields the valid numbers are 0 and 1, so 2 is refused.
    EXPECT_EQ(set_field_rux_doc(doc_, 2, f), 0);
    const std::vector<Placed> want = placed(f);
    // The source is released before the comparison, so a document that merely pointed at its
    // records or texts would be caught here. The caller still owns f after set_field_rux_doc.
    rm_rux_field(f);
    EXPECT_EQ(placed(doc_->fields[0]), want);
    EXPECT_EQ(contexts(0, 1).size(), 4u);
}

TEST(RuxDocOwnership, ReleaseWithHoldersOnlyLowersTheCount)
{
    rux_doc *doc = init_rux_doc(nullptr);   // no configuration: no fields
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->nb_fields, 0);
    // Having no field to add terms to counts as success.
    EXPECT_EQ(add_boolean_terms_to_info_field_rux_doc(doc), 1);
    // With one holder the first release just lowers the count and leaves the document alive, which
    // is why use_count can still be read. The second finds the count at 0 and frees it.
    doc->use_count = 1;
    rm_rux_doc(doc, 0);
    EXPECT_EQ(doc->use_count, 0);
    rm_rux_doc(doc, 0);   // the sanitizers see the rest freed
}

}  // namespace
