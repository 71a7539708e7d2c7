// Contexts: the exact bytes of records at each level, the token walk and its positions, the
// formatted form with concepts sharing a start, P.ctx written and read back at levels 3
// and 4, damaged records with their messages, every truncation, and the writer's faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvstd/file_cookies.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_build_token.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_docs.h"
#include "qvqa/qa_result_concepts.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// `written` is set only for case class 2, whose tokens carry their own spelling. Classes 0 and 1
// pass null because their text follows from the term.
struct Token {
    uint32_t term;
    int32_t case_class;
    const char *written;
};
// `pos` is the distance in tokens from the start of the concept before it, or from token 0 for the
// first one. `skip` is how many tokens the concept covers. Positions 3, 0, 1 therefore mean starts
// at tokens 3, 3 and 4.
struct Concept {
    uint32_t pos, skip, symbol;
};

// Builds an unformatted record, so a test that needs entries must call format_rux_context itself.
// The token's flag is its term's lowest bit, which the walk hands back as `boolean`: 5 gives 1,
// 300 gives 0. The caller frees the result with rm_rux_context.
rux_context *make_context(int32_t level, const std::vector<Token> &tokens, const std::vector<Concept> &concepts)
{
    rux_context *c = init_rux_context();
    c->level = level;
    for (const Token &t : tokens)
        EXPECT_EQ(add_token_rux_context(c, t.term, t.term % 2, t.case_class, t.written), 1);
    for (const Concept &k : concepts)
        EXPECT_EQ(add_concept_rux_context(c, k.pos, k.skip, k.symbol), 1);
    return c;
}

// Encodes at the record's own level. The copy goes by the returned length because records contain
// zero bytes, already in the length field, so reading up to a terminator would cut them short.
Bytes encoded(const rux_context *c)
{
    d_string *out = init_d_string(1);
    const uint64_t n = encode_rux_context(out, c, c->level);
    Bytes bytes(out->buff, out->buff + n);
    free_d_string(out);
    return bytes;
}

// Spells out the record layout: a four-byte little-endian L, L bytes of term ids, then the concept
// count with its concepts, then at level 4 one case class per token and the zero-ended written
// forms.
TEST(RuxContext, EncodesEachLevelExactly)
{
    rux_context *one = make_context(2, {{5, 0, nullptr}}, {});
    // One token, no concepts: L is the length of that one number.
    EXPECT_EQ(encoded(one), (Bytes{0x01, 0, 0, 0, 0x05}));
    rm_rux_context(one, 0);

    rux_context *concepts = make_context(3, {{5, 0, nullptr}, {300, 0, nullptr}}, {{1, 1, 40}});
    // L is 3 although there are two tokens, since it counts bytes. 300 is 0x012C and takes two of
    // them: the high part 0x01 marked with 0x80, then 0x2C. After the ids come one concept, its
    // position 1, its skip 1 and its symbol 40 (0x28).
    EXPECT_EQ(encoded(concepts), (Bytes{0x03, 0, 0, 0, 0x05, 0x81, 0x2C, 0x01, 0x01, 0x01, 0x28}));
    rm_rux_context(concepts, 0);

    rux_context *cases = make_context(4, {{5, 0, nullptr}, {300, 2, "NASA"}, {7, 1, nullptr}}, {});
    // The 0x00 after the four id bytes is the concept count, still written when there are none.
    // The classes 0, 2, 1 follow, and the only form stored is the one for the token of class 2.
    EXPECT_EQ(encoded(cases), (Bytes{0x04, 0, 0, 0, 0x05, 0x81, 0x2C, 0x07, 0x00, 0x00, 0x02, 0x01, 'N', 'A', 'S',
                                     'A', 0x00}));
    rm_rux_context(cases, 0);
}

TEST(RuxContext, WalkGivesTokensThenConceptSymbols)
{
    // The same build token is passed to the first and next calls and carries the running position
    // between them, so what it holds on entry decides where the numbering begins.
    rux_context *c = make_context(3, {{5, 0, nullptr}, {300, 0, nullptr}, {7, 0, nullptr}}, {{0, 2, 40}, {2, 1, 41}});
    rux_build_token *t = init_rux_build_token();
    t->position = 10;   // carried over from the previous context
    std::vector<std::vector<uint32_t>> walk;
    for (rux_build_token *at = get_first_token_rux_context(t, c); at != nullptr; at = get_next_token_rux_context(t, c))
        walk.push_back({at->term, static_cast<uint32_t>(at->boolean), at->position});
    // The first ordinary token takes the incoming position 10 unchanged and each later item adds
    // one. Concept symbols run on after the last token, at 13 and 14 rather than at the tokens
    // they cover, and their flag is 0.
    EXPECT_EQ(walk, (std::vector<std::vector<uint32_t>>{{5, 1, 10}, {300, 0, 11}, {7, 1, 12}, {40, 0, 13}, {41, 0, 14}}));

    // Explicit positions for the ordinary tokens; concepts count on from the last.
    for (uint32_t i = 0; i < 3; i++)
        set_at_dl_tab(c->positions, i, static_cast<int32_t>(i * 5 + 3));
    walk.clear();
    for (rux_build_token *at = get_first_token_with_pos_rux_context(t, c); at != nullptr;
         at = get_next_token_with_pos_rux_context(t, c))
        walk.push_back({at->term, at->position});
    // The stored positions are 0*5+3, 1*5+3 and 2*5+3, which gives 3, 8 and 13. The symbols then
    // get 14 and 15.
    EXPECT_EQ(walk, (std::vector<std::vector<uint32_t>>{{5, 3}, {300, 8}, {7, 13}, {40, 14}, {41, 15}}));

    // Without ordinary tokens the concept symbols come first.
    clear_rux_context(c);
    add_concept_rux_context(c, 0, 1, 42);
    t->position = 4;
    ASSERT_NE(get_first_token_rux_context(t, c), nullptr);
    EXPECT_EQ(t->term, 42u);
    // A concept symbol adds one even when it opens the walk, so 4 becomes 5. An ordinary token in
    // first place would have kept 4.
    EXPECT_EQ(t->position, 5u);
    EXPECT_EQ(get_next_token_rux_context(t, c), nullptr);
    rm_rux_build_token(t);
    rm_rux_context(c, 0);
}

// Tokens of stored forms write no case class: the table stays as short as the last token
// that has one, and every token after it, or of a later context, reads as stored.
TEST(RuxContext, StoredFormsLeaveTheCaseClassesUnwritten)
{
    rux_context *c = init_rux_context();
    // The table's size before any token is added. If adding a stored form wrote its class, 5000
    // tokens would change it.
    const uint32_t room = c->case_classes->size;
    for (uint32_t i = 0; i < 5000; i++)
        ASSERT_EQ(add_token_rux_context(c, i, 0, RUX_CASE_AS_STORED, nullptr), 1);
    EXPECT_EQ(c->case_classes->size, room);
    // This token gets index 5000, so the table has to reach that far at once, and the 5000 indexes
    // skipped before it must read as stored.
    ASSERT_EQ(add_token_rux_context(c, 1, 0, RUX_CASE_CAPITALIZED, nullptr), 1);
    ASSERT_EQ(add_token_rux_context(c, 2, 0, RUX_CASE_AS_STORED, nullptr), 1);
    for (uint32_t i = 0; i < c->nb_tokens; i++)
        ASSERT_EQ(get_at_dl_tab(c->case_classes, i), i == 5000 ? RUX_CASE_CAPITALIZED : RUX_CASE_AS_STORED) << i;
    clear_rux_context(c);
    // 5002 tokens again cover index 5000, where the earlier context had its capitalized token. As
    // adding a stored form writes nothing there, only the clearing can keep the old class from
    // showing through.
    for (uint32_t i = 0; i < 5002; i++)
        ASSERT_EQ(add_token_rux_context(c, i, 0, RUX_CASE_AS_STORED, nullptr), 1);
    for (uint32_t i = 0; i < c->nb_tokens; i++)
        ASSERT_EQ(get_at_dl_tab(c->case_classes, i), RUX_CASE_AS_STORED) << i;
    rm_rux_context(c, 0);
}

// A cleared context holds nothing of a longer one before it: no case class, no position,
// not even at the index an add left half-done.
TEST(RuxContext, ClearedContextKeepsNoValueOfALongerOne)
{
    rux_context *c = init_rux_context();
    for (uint32_t i = 0; i < 300; i++) {
        ASSERT_EQ(add_token_rux_context(c, i, 0, RUX_CASE_WRITTEN, "W"), 1);
        // Starts at 7, so that no stored position is 0 and a leftover cannot pass for a cleared
        // value.
        set_at_dl_tab(c->positions, i, static_cast<int32_t>(7 + i));
    }
    set_at_dl_tab(c->case_classes, c->nb_tokens, RUX_CASE_WRITTEN);   // as an add that failed leaves it
    clear_rux_context(c);
    // The bound includes 300, one past the last counted token, because that is the index written
    // just above. Clearing only the first nb_tokens values would leave it behind.
    for (uint32_t i = 0; i <= 300; i++) {
        ASSERT_EQ(get_at_dl_tab(c->case_classes, i), 0) << i;
        ASSERT_EQ(get_at_dl_tab(c->positions, i), 0) << i;
    }
    ASSERT_EQ(add_token_rux_context(c, 9, 0, RUX_CASE_AS_STORED, nullptr), 1);
    rux_build_token *t = init_rux_build_token();
    ASSERT_NE(get_first_token_with_pos_rux_context(t, c), nullptr);
    // The new token sets no position, so it reads the cleared 0. A value left from the longer
    // context would have given 7.
    EXPECT_EQ(t->position, 0u);
    rm_rux_build_token(t);
    rm_rux_context(c, 0);
}

// Formatting turns the relative concept positions into one list of entries, in which a concept
// takes two equal entries just before the token it starts at. Five tokens and three concepts make
// 5 + 2 * 3 = 11 entries.
TEST(RuxContext, FormattedFormPutsConceptPairsBeforeTheirStartToken)
{
    // Concepts at tokens 3, 3 (position 0 after the first) and 4.
    rux_context *c = make_context(3, {{10, 0, nullptr}, {11, 0, nullptr}, {12, 0, nullptr}, {13, 0, nullptr},
                                      {14, 0, nullptr}},
                                  {{3, 1, 40}, {0, 2, 41}, {1, 1, 42}});
    ASSERT_EQ(format_rux_context(c), 1);
    std::string shape;
    for (uint32_t e = 0; e < c->nb_entries; e++) {
        // The buffer holds plain char, which may be signed. Casting the flag to char compares both
        // sides in the same type, so a flag with its top bit set would still match.
        const bool is_concept = c->concept_flags->buff[e] == static_cast<char>(RUX_CONCEPT_ENTRY);
        EXPECT_EQ(c->token_flags->buff[e], is_concept ? 0 : 1);
        shape += (is_concept ? "c" : "t") + std::to_string(get_at_dl_tab(c->entry_symbols, e)) + ":" +
                 std::to_string(get_at_dl_tab(c->skips, e)) + " ";
    }
    // Concepts 40 and 41 both start at token 3, so their pairs stand one after the other, in the
    // order added, before t13. Concept 42 lies one token further on and comes before t14.
    EXPECT_EQ(shape, "t10:0 t11:0 t12:0 c40:1 c40:1 c41:2 c41:2 t13:0 c42:1 c42:1 t14:0 ");
    EXPECT_EQ(c->formatted, 1);
    clear_rux_context(c);
    // Clearing also drops the formatted mark, so a reused record has to be formatted again before
    // its entries are read.
    EXPECT_EQ(c->formatted, 0);
    rm_rux_context(c, 0);
}

// ---------------------------------------------------------------- P.ctx

struct CtxFile {
    // The tables work in two steps: first_contexts gives the number of a document's first context,
    // and offsets gives the byte where a context starts. The tables are copies taken from the
    // writer, so they outlive it.
    std::string bytes;
    std::vector<uint64_t> first_contexts, offsets;
    int32_t level;
    // The view only points into this struct, so the struct must outlive it and its vectors and
    // string must not change meanwhile.
    rux_context_view view() const
    {
        return {level,
                static_cast<uint32_t>(first_contexts.size()),
                first_contexts.data(),
                offsets.data(),
                offsets.size(),
                reinterpret_cast<const unsigned char *>(bytes.data()),
                bytes.size()};
    }
};

struct DocContext {
    uint32_t doc;
    std::vector<Token> tokens;
    std::vector<Concept> concepts;
};

// Documents must come in ascending order. Documents 1 and 3 have no context, which tests a gap and
// a missing end. The empty form of term 8 still counts as a written form, and concepts 41 and 42
// share a start.
const std::vector<DocContext> kContexts = {
    {0, {{5, 0, nullptr}, {300, 2, "NASA"}, {7, 1, nullptr}}, {{1, 2, 40}}},
    {0, {{9, 0, nullptr}}, {}},
    {2, {{70000, 2, "McD"}, {8, 2, ""}, {1, 0, nullptr}}, {{0, 1, 41}, {0, 3, 42}, {2, 1, 43}}},
    {2, {{4, 1, nullptr}, {6, 0, nullptr}}, {}},   // classes 0 and 1 only: ends after them
};

CtxFile write_ctx(int32_t level, uint32_t nb_docs)
{
    CtxFile file;
    file.level = level;
    FILE *out = tmpfile();
    rux_ctx_writer *w = init_rux_ctx_writer(out, level);
    for (const DocContext &d : kContexts) {
        rux_context *c = make_context(level, d.tokens, d.concepts);
        EXPECT_EQ(add_rux_ctx_writer(w, d.doc, c), 1);
        rm_rux_context(c, 0);
    }
    // The document count given here extends the table past the last document that has a context.
    // With 4 documents, document 3 gets an entry too.
    EXPECT_EQ(finish_rux_ctx_writer(w, nb_docs), 1);
    for (uint32_t d = 0; d < w->nb_docs; d++)
        file.first_contexts.push_back(get_at_dsz_tab(w->first_contexts, d));
    for (uint64_t i = 0; i < w->nb_contexts; i++)
        file.offsets.push_back(get_at_dsz_tab(w->offsets, i));
    rm_rux_ctx_writer(w);
    // The bytes must be taken before the stream is closed, since a temporary file is gone after
    // that.
    file.bytes = qv_test::bytes_of_stream(out);
    p_fclose(out);
    return file;
}

class RuxCtxFile : public testing::TestWithParam<int32_t> {};

TEST_P(RuxCtxFile, ContextsReadBackFromTheirOffsets)
{
    const int32_t level = GetParam();
    const CtxFile file = write_ctx(level, 4);
    // Document 1 has the same number as document 2, which marks it as empty. Document 3 gets 4,
    // the total number of contexts, so it has none either.
    EXPECT_EQ(file.first_contexts, (std::vector<uint64_t>{0, 2, 2, 4}));
    ASSERT_EQ(file.offsets.size(), kContexts.size());
    const rux_context_view view = file.view();
    // One record serves all the reads, so anything an earlier, longer context left in it would
    // show up in the next one's checks.
    rux_context *c = init_rux_context();
    for (uint32_t i = 0; i < kContexts.size(); i++) {
        SCOPED_TRACE(i);
        const DocContext &want = kContexts[i];
        // Contexts are numbered anew within a document: the last one is number 3 overall, and as
        // document 2 starts at 2 its cid is 1.
        const uint32_t cid = static_cast<uint32_t>(i - file.first_contexts[want.doc]);
        ASSERT_EQ(extract_context_from_view_rux_context(c, want.doc, cid, &view), 1);
        ASSERT_EQ(c->nb_tokens, want.tokens.size());
        std::vector<std::string> forms;
        for (uint32_t t = 0; t < c->nb_tokens; t++) {
            EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(c->tokens, t)), want.tokens[t].term);
            // Level 3 stores no case classes, so tokens written with class 1 or 2 come back as 0,
            // and no written forms are expected.
            EXPECT_EQ(get_at_dl_tab(c->case_classes, t), level >= 4 ? want.tokens[t].case_class : 0);
            if (level >= 4 && want.tokens[t].case_class == RUX_CASE_WRITTEN)
                forms.push_back(want.tokens[t].written);
        }
        ASSERT_EQ(c->nb_written_forms, forms.size());
        for (uint32_t f = 0; f < forms.size(); f++)
            EXPECT_STREQ(get_at_d_strings(nullptr, c->written_forms, f), forms[f].c_str());
        ASSERT_EQ(c->nb_concepts, want.concepts.size());
        for (uint32_t k = 0; k < c->nb_concepts; k++) {
            // Positions come back as the same distances that were written, not as token indexes.
            EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(c->level1_pos, k)), want.concepts[k].pos);
            EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(c->level1_skip, k)), want.concepts[k].skip);
            EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(c->symbols, k)), want.concepts[k].symbol);
        }
        EXPECT_EQ(c->formatted, 1);
        // Extraction also formats the record, with no separate call. The third context has three
        // tokens and three concepts, so 3 + 2 * 3 = 9 entries.
        EXPECT_EQ(c->nb_entries, c->nb_tokens + 2 * c->nb_concepts);
    }
    // A document past the last context has none to give.
    qv_test::ErrorRecorder errors;
    // Document 3 is in the table but points at context 4, one past the last offset. Document 4
    // below lies outside the table itself.
    EXPECT_EQ(extract_context_from_view_rux_context(c, 3, 0, &view), 0);
    EXPECT_EQ(errors.last(), "corrupted index\n");
    EXPECT_EQ(extract_context_from_view_rux_context(c, 4, 0, &view), 0);
    rm_rux_context(c, 0);
}

INSTANTIATE_TEST_SUITE_P(ConceptsAndCases, RuxCtxFile, testing::Values(3, 4));

TEST(RuxCtxFile, LoadedIndexReadsThroughItsMappedContextsAndTables)
{
    CtxFile file = write_ctx(4, 3);
    // The index borrows its tables and bytes from `file`, which must outlive it. Only the docs
    // object is allocated separately, so it alone is released at the end.
    rux index{};
    index.docs = init_rux_docs();
    index.docs->nb_docs = 3;
    index.context_level = 4;
    index.context_offsets = file.first_contexts.data();
    index.context_table = file.offsets.data();
    index.nb_context_table = file.offsets.size();
    index.ctx = reinterpret_cast<const unsigned char *>(file.bytes.data());
    index.ctx_length = file.bytes.size();
    rux_context *c = init_rux_context();
    ASSERT_EQ(extract_context_rux_context(c, 2, 1, &index, nullptr), 1);   // the last context of the file
    EXPECT_EQ(c->nb_tokens, 2u);
    EXPECT_EQ(get_at_dl_tab(c->case_classes, 0), RUX_CASE_CAPITALIZED);
    // Without a mapped file nothing lies in range.
    qv_test::ErrorRecorder errors;
    // The tables and the length stay as they were, so the null pointer alone has to cause the
    // refusal.
    index.ctx = nullptr;
    EXPECT_EQ(extract_context_rux_context(c, 0, 0, &index, nullptr), 0);
    EXPECT_EQ(errors.last(), "corrupted index\n");
    rm_rux_context(c, 0);
    rm_rux_docs(index.docs, 0);
}

struct BadRecord {
    const char *name;
    int32_t level;
    Bytes bytes;
    int result;              // 0 raised, -1 fatal
    const char *message;
};

TEST(RuxCtxFile, DamagedRecordsGiveTheirMessages)
{
    // An L of four 0xFF bytes reads as -1. In the cut term id, 0x81 announces a second byte, but L
    // = 1 ends the ids before it. One concept of two has a count of 2 and a single triple. One
    // form too many has class 0, which wants no form, yet one follows. The cut classes hold two
    // tokens and one class.
    const BadRecord cases[] = {
        {"level 2", 2, {0x01, 0, 0, 0, 0x05}, -1, "not enough context level\n"},
        {"shorter than L", 3, {0x01, 0}, 0, "corrupted index\n"},
        {"negative L", 3, {0xFF, 0xFF, 0xFF, 0xFF, 0x05}, 0, "corrupted index\n"},
        {"L past the record", 3, {0x02, 0, 0, 0, 0x05}, 0, "corrupted index\n"},
        {"term id cut by L", 3, {0x01, 0, 0, 0, 0x81, 0x2C}, 0, "corrupted index\n"},
        {"one concept of two", 3, {0x01, 0, 0, 0, 0x05, 0x02, 0x00, 0x01, 0x28}, -1, "context corrupted\n"},
        {"concept cut short", 3, {0x01, 0, 0, 0, 0x05, 0x01, 0x00, 0x01}, -1, "context corrupted\n"},
        {"form missing", 4, {0x01, 0, 0, 0, 0x05, 0x00, 0x02}, -1, "context wrong\n"},
        {"form without its end", 4, {0x01, 0, 0, 0, 0x05, 0x00, 0x02, 'a'}, -1, "context wrong\n"},
        {"one form too many", 4, {0x01, 0, 0, 0, 0x05, 0x00, 0x00, 'a', 0x00}, -1, "context wrong\n"},
        {"case classes cut", 4, {0x02, 0, 0, 0, 0x05, 0x06, 0x00, 0x00}, -1, "context wrong\n"},
    };
    for (const BadRecord &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> exact(c.bytes);
        const uint64_t first = 0, offset = 0;
        // One document with one context at offset 0, so the record's end is the end of the bytes.
        const rux_context_view view{c.level, 1, &first, &offset, 1, exact.data(), exact.size()};
        qv_test::ErrorRecorder errors;
        rux_context *context = init_rux_context();
        const char *fatal = nullptr;
        EXPECT_EQ(read_context_rux_context(context, 0, 0, &view, &fatal), c.result);
        // A negative result hands its message back through `fatal`, while a result of 0 raises it
        // as an error, which the recorder keeps. The recorder is new for each case, so no earlier
        // message can match.
        EXPECT_EQ(c.result < 0 ? std::string(fatal != nullptr ? fatal : "") : errors.last(), c.message);
        rm_rux_context(context, 0);
    }
}

TEST(RuxCtxFile, ReadingBelowLevelThreeEndsTheProcess)
{
    const Bytes bytes{0x01, 0, 0, 0, 0x05};
    const uint64_t first = 0, offset = 0;
    const rux_context_view view{2, 1, &first, &offset, 1, bytes.data(), bytes.size()};
    // The statement runs in a child process. The reader used above returned -1 with a message for
    // this same record; here the call prints that message and exits with status 1.
    EXPECT_EXIT(
        {
            rux_context *c = init_rux_context();
            extract_context_from_view_rux_context(c, 0, 0, &view);
        },
        testing::ExitedWithCode(1), "not enough context level");
}

TEST(RuxCtxFile, EveryTruncationIsRefusedOrReadWithinTheBytes)
{
    const CtxFile file = write_ctx(4, 3);
    rux_context *c = init_rux_context();
    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < file.bytes.size(); cut++) {
        std::vector<unsigned char> bytes(file.bytes.begin(), file.bytes.begin() + static_cast<ptrdiff_t>(cut));
        rux_context_view view = file.view();
        view.ctx = bytes.data();
        view.ctx_length = cut;
        for (uint32_t i = 0; i < kContexts.size(); i++) {
            const char *fatal = nullptr;
            // This form returns its fatal faults, where the extracting form would end the whole
            // test at the first one.
            const int read = read_context_rux_context(c, kContexts[i].doc,
                                                      static_cast<uint32_t>(i - file.first_contexts[kContexts[i].doc]),
                                                      &view, &fatal);
            // A context that ends before the cut still reads whole, one past it is refused;
            // the last one ends with the bytes, so what is left of it is all it has.
            if (i + 1 < file.offsets.size()) {
                // The first context's record takes 20 bytes at level 4: 4 for L, 4 of ids, 4 for
                // the concept count and concept, 3 classes and 5 for NASA with its end. With only
                // 19 of them present the result is 0; with all 20 it is 1.
                EXPECT_EQ(read, file.offsets[i + 1] <= cut ? 1 : 0) << cut << " " << i;
            }
        }
    }
    rm_rux_context(c, 0);
}

TEST(RuxCtxWriter, ReportsOrderFaultsAndFailedWrites)
{
    rux_context *c = make_context(3, {{5, 0, nullptr}}, {});
    {
        qv_test::ErrorRecorder errors;
        FILE *out = tmpfile();
        rux_ctx_writer *w = init_rux_ctx_writer(out, 3);
        EXPECT_EQ(add_rux_ctx_writer(w, 4, c), 1);
        // A document may have several contexts in a row, so only a smaller number is out of order.
        EXPECT_EQ(add_rux_ctx_writer(w, 4, c), 1);
        EXPECT_EQ(add_rux_ctx_writer(w, 2, c), 0);
        EXPECT_EQ(errors.last(), "Contexts out of order: document 2 after 4");
        // Documents are numbered from 0, so a count of 4 allows 0 to 3 and the contexts of
        // document 4 do not fit.
        EXPECT_EQ(finish_rux_ctx_writer(w, 4), 0);
        EXPECT_EQ(errors.last(), "Contexts of document 4 beyond the 4 documents");
        rm_rux_ctx_writer(w);
        p_fclose(out);
    }
    // Each add makes one write call on this stream, so failing call 1 hits context 0 and failing
    // call 2 hits context 1. That is why the message carries call - 1.
    for (uint64_t call = 1; call <= 2; call++) {
        qv_test::ErrorRecorder errors;
        qv_test::FailingStream stream({.fail_call = call, .later_calls_fail = true});
        rux_ctx_writer *w = init_rux_ctx_writer(stream.file(), 3);
        int ok = 1;
        for (uint32_t doc = 0; doc < 3 && ok; doc++)
            ok = add_rux_ctx_writer(w, doc, c);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(errors.last(), "Cannot write context " + std::to_string(call - 1));
        rm_rux_ctx_writer(w);
    }
    qv_test::ErrorRecorder errors;
    qv_test::FailingStream stream({.byte_budget = 2, .buffered = true});
    rux_ctx_writer *w = init_rux_ctx_writer(stream.file(), 3);
    // The record is longer than the two bytes allowed, as L alone takes four, but it still sits in
    // the stream's buffer, so the add succeeds. The failure shows only when finishing, so a caller
    // must check that result too.
    EXPECT_EQ(add_rux_ctx_writer(w, 0, c), 1);
    EXPECT_EQ(finish_rux_ctx_writer(w, 1), 0);
    EXPECT_EQ(errors.last(), "Cannot write contexts");
    rm_rux_ctx_writer(w);
    rm_rux_context(c, 0);
}

}  // namespace

// ---------------------------------------------------------------- string forms

class RuxContextText : public testing::Test {
  protected:
    // The ids are kept in the order of the word list, so ids_[0] to ids_[3] are the sentence's
    // tokens and ids_[4] and ids_[5] the symbols city and org. The context is left unformatted.
    void SetUp() override
    {
        index_.alph = init_rux_alph();
        for (const char *word : {"paris", "is", "nasa", "x-ray", "city", "org"}) {
            std::string copy(word);
            ids_.push_back(get_id_rux_alph(index_.alph, copy.data(), 1, 0, 1, nullptr));
        }
        // Paris is NASA X-ray, with a city over the first two tokens and an org over the third.
        context_ = make_context(4, {{ids_[0], 1, nullptr}, {ids_[1], 0, nullptr}, {ids_[2], 2, "NASA"},
                                    {ids_[3], 2, "X-ray"}},
                                {{0, 2, ids_[4]}, {2, 1, ids_[5]}});
        out_ = init_d_string(10);
    }
    void TearDown() override
    {
        free_d_string(out_);
        rm_rux_context(context_, 0);
        rm_rux_alph(index_.alph, 0);
    }
    rux index_{};
    std::vector<uint32_t> ids_;
    rux_context *context_ = nullptr;
    d_string *out_ = nullptr;
};

TEST_F(RuxContextText, SentenceRestoresCapitalsAndWrittenForms)
{
    ASSERT_EQ(to_string_rux_context(out_, context_, &index_, nullptr), 1);
    EXPECT_STREQ(out_->buff, "Paris is NASA X-ray");
    // Counts the written forms used so far, which is how a token of class 2 finds its own. It must
    // start at 0 and the tokens must be asked for in order: NASA takes form 0 and X-ray form 1,
    // leaving 2.
    uint32_t forms_used = 0;
    const char *want[] = {"Paris", "is", "NASA", "X-ray"};
    for (uint32_t i = 0; i < 4; i++) {
        ASSERT_EQ(get_original_string_rux_context(out_, context_, i, &forms_used, &index_, nullptr), 1);
        EXPECT_STREQ(out_->buff, want[i]);
    }
    EXPECT_EQ(forms_used, 2u);
}

TEST_F(RuxContextText, TraceShowsWhereConceptsStart)
{
    ASSERT_EQ(to_trace_string_rux_context(out_, context_, &index_, nullptr), 1);
    // The second line puts each concept before its start token, with the number of tokens it
    // covers: SKIP2 for city over Paris and is, SKIP1 for org over NASA.
    EXPECT_STREQ(out_->buff, "Paris is NASA X-ray\n/SKIP2/city/Paris/is/SKIP1/org/NASA/X-ray");
}

TEST_F(RuxContextText, EntityJoinsWordsAndDisplayListsTheRecord)
{
    const uint32_t entity[] = {ids_[0], ids_[1], RUX_END_OF_IDS};
    ASSERT_EQ(entity_to_string_rux_context(out_, entity, &index_, nullptr), 1);
    // An entity is a bare list of ids up to the end mark, with no case classes, so its words
    // appear in their stored lower case.
    EXPECT_STREQ(out_->buff, "paris is");
    const uint32_t none[] = {RUX_END_OF_IDS};
    ASSERT_EQ(entity_to_string_rux_context(out_, none, &index_, nullptr), 1);
    // The string still held the previous entity, so an empty list has to replace the old text, not
    // just add nothing.
    EXPECT_STREQ(out_->buff, "");

    const std::string shown = qv_test::bytes_written_by([&](FILE *f) { display_rux_context(f, context_, &index_); });
    EXPECT_EQ(shown, "RUX_CONTEXT\nLEVEL 0: 4 terms\nparis|is|nasa|x-ray|\n"
                     "LEVEL 1: nb_skips: 2 \n[level1_pos,level1_skip,symbol]\n[0,2,city] [2,1,org] \n");
}

TEST_F(RuxContextText, ConceptsPassingTheFilterReachTheResult)
{
    qa_result_concepts concepts;
    // With the first field set, no mask is needed and each symbol passes.
    const rux_concept_filter all{1, nullptr, 0};
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(extract_concepts_rux_context(&concepts, context_, 7, 2, &all, &index_, nullptr), 0);
        EXPECT_EQ(errors.last(), "Non formatted concept");
    }
    ASSERT_EQ(format_rux_context(context_), 1);
    // The result is the number of concepts that passed. The document 7 and context 2 given here
    // are copied into each match.
    ASSERT_EQ(extract_concepts_rux_context(&concepts, context_, 7, 2, &all, &index_, nullptr), 2);
    ASSERT_EQ(concepts.matches.size(), 2u);
    EXPECT_EQ(concepts.matches[0].symbol_text, "city");
    EXPECT_EQ(concepts.matches[0].ids, (std::vector<uint32_t>{ids_[0], ids_[1]}));
    EXPECT_EQ(concepts.matches[0].doc, 7u);
    EXPECT_EQ(concepts.matches[0].cid, 2u);
    EXPECT_EQ(concepts.matches[1].symbol_text, "org");
    EXPECT_EQ(concepts.matches[1].ids, (std::vector<uint32_t>{ids_[2]}));

    // A mask admitting org alone; a mask shorter than a symbol's id admits nothing for it.
    std::vector<unsigned char> mask(ids_[5] + 1, 0);
    mask[ids_[5]] = 1;
    const rux_concept_filter only_org{0, mask.data(), static_cast<uint32_t>(mask.size())};
    concepts.matches.clear();
    EXPECT_EQ(extract_concepts_rux_context(&concepts, context_, 0, 0, &only_org, &index_, nullptr), 1);
    ASSERT_EQ(concepts.matches.size(), 1u);
    EXPECT_EQ(concepts.matches[0].symbol, ids_[5]);
    // The same bytes with a length one shorter: org's byte is still 1 in memory, but its id now
    // equals the length and is out of range, so nothing passes.
    const rux_concept_filter short_mask{0, mask.data(), ids_[5]};
    EXPECT_EQ(extract_concepts_rux_context(&concepts, context_, 0, 0, &short_mask, &index_, nullptr), 0);
}

// The entries are city city org org paris is nasa. City's skip of 2 has to count tokens only:
// counting the next two entries would stop at org's pair and give no words.
TEST_F(RuxContextText, StackedConceptsEachCoverTheirOwnTokens)
{
    // city over "paris is" and org over "paris" both start at the first token: city's pair is
    // followed by org's, whose entries are no tokens of city.
    rux_context *stacked = make_context(4, {{ids_[0], 1, nullptr}, {ids_[1], 0, nullptr}, {ids_[2], 2, "NASA"}},
                                        {{0, 2, ids_[4]}, {0, 1, ids_[5]}});
    ASSERT_EQ(format_rux_context(stacked), 1);
    qa_result_concepts concepts;
    const rux_concept_filter all{1, nullptr, 0};
    ASSERT_EQ(extract_concepts_rux_context(&concepts, stacked, 0, 0, &all, &index_, nullptr), 2);
    EXPECT_EQ(concepts.matches[0].ids, (std::vector<uint32_t>{ids_[0], ids_[1]}));
    EXPECT_EQ(concepts.matches[1].ids, (std::vector<uint32_t>{ids_[0]}));
    rm_rux_context(stacked, 0);
}
