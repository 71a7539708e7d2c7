// The query normaliser: questions through every mix of components, the result's holders,
// the file in both versions with its errors, every cut and a failing device, the loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qvqa/query_normalizer/query_normalizer.h"
#include "qvqa/tests/query_normalizer_test_support.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

using query_normalizer_test::elements;
using query_normalizer_test::normalizer;
using query_normalizer_test::worker;

// Runs query normalisers over small tables of questions and records and compares what comes out
// with exact expectations. A fixture builds a normaliser with the wanted mix of concepts,
// dictionary and case folder, and a worker made for it runs the questions and returns the
// elements, each a list of alternative terms. The file tests write such a normaliser to bytes,
// read it back, and then feed the reader damaged or shortened records. Where components are
// shared, the tests read the use counts directly, so the order of taking and giving back uses
// matters.
struct question_case {
    const char *text;
    elements want;
};

TEST(QueryNormalizer, QuestionsBecomeConceptThenWordElements)
{
    // The outer list holds elements, the inner one the alternatives of one element: "NEW YORK"
    // gives one element with two terms, "big apple cities" two elements with one term each.
    const question_case cases[] = {
        {"", {}},
        {"\r\n\r\n", {}},                                           // empty once CR and LF go
        {"What is\r\n", {}},                                        // noise only
        {"what is TELL ME", {}},
        {"NEW YORK", {{"new york", "nyc"}}},                        // two alternatives from the info
        {"big apple cities", {{"nyc"}, {"city"}}},
        {"zorblax new york", {{"new york", "nyc"}, {"zorblax"}}},   // concepts first
        {"acme went ?", {{"acmeinc"}, {"go"}}},                     // no info: the dictionary's form
        {"zeta", {}},                                               // neither info nor entry
        {"Tell me about Zorblax ! 'quoted", {{"about"}, {"zorblax"}}},   // tokens opening with punctuation dropped
        {"colon city", {}},                                         // an info of empty parts only
        {"blank", {{"blank"}}},                                     // an empty normal form keeps the word
        {"Paris?\n", {{"paris?"}}},                                 // a word that only ends in punctuation stays
    };
    normalizer fx(true, true);
    // One worker serves all the rows, so a row that expects no elements also proves that the
    // elements of the row before it were cleared.
    worker w(fx.n);
    for (const question_case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(w.run(fx.n, c.text), c.want);
        EXPECT_STREQ(get_original_query_normalizer_result(w.result), c.text);   // as given, CR and LF kept
    }
}

TEST(QueryNormalizer, AbsentComponentsAreSkipped)
{
    struct mix_case {
        bool concepts, dictionary;
        const char *text;
        elements want;
    };
    // With neither component the noise words stay and "Acme?" loses its mark, while the table
    // above, with both, keeps "paris?". In the last row "acme" leaves no element, as it has no
    // info and there is no dictionary to give "acmeinc"; "new york" still moves ahead of "in".
    const mix_case cases[] = {
        {false, false, "What is, Acme?", {{"what"}, {"is"}, {"acme"}}},
        {false, false, "  ", {}},
        {false, true, "Cities WENT  acme", {{"city"}, {"go"}, {"acmeinc"}}},
        {true, false, "acme in new york cities", {{"new york", "nyc"}, {"in"}, {"cities"}}},
    };
    for (const mix_case &c : cases) {
        SCOPED_TRACE(c.text);
        normalizer fx(c.concepts, c.dictionary);
        worker w(fx.n);
        EXPECT_EQ(w.run(fx.n, c.text), c.want);
    }
}

// Tests whose normalisers carry a case folder, over the full character map.
class QueryNormalizerFolder : public qv_test::ChmapFixture {
  protected:
    // The test's own use keeps the shared map alive past every folder.
    void SetUp() override
    {
        ASSERT_NE(full_, nullptr);
        full_->top.count++;
    }
    // Lowers the count by hand to undo SetUp. This frees nothing, so the map stays usable for the
    // next test.
    void TearDown() override { full_->top.count--; }
};

TEST_F(QueryNormalizerFolder, LowersLettersTheByteRuleLeaves)
{
    normalizer folded(false, false, full_), plain(false, false);
    worker a(folded.n), b(plain.n);
    // C3 89 is the UTF-8 capital E with acute and C3 A9 its small form. Without a folder T and NEW
    // are still lowered, but the two-byte letters pass unchanged.
    EXPECT_EQ(a.run(folded.n, "\xC3\x89T\xC3\x89 NEW"), (elements{{"\xC3\xA9t\xC3\xA9"}, {"new"}}));
    EXPECT_EQ(b.run(plain.n, "\xC3\x89T\xC3\x89 NEW"), (elements{{"\xC3\x89t\xC3\x89"}, {"new"}}));
}

TEST(QueryNormalizer, EngineFollowsTheNormaliserItServes)
{
    normalizer with(true, false), without(false, false);
    query_normalizer_engine *engine = init_query_normalizer_engine(nullptr);
    query_normalizer_result *r = init_query_normalizer_result();
    ASSERT_NE(engine, nullptr);
    // Two rounds make the engine switch in both directions. "new york" must split into two
    // elements right after the same engine has matched it as one concept, and must match again in
    // the next round.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(normalize_query_normalizer(r, with.n, engine, "new york now"), 1);
        EXPECT_EQ(query_normalizer_test::elements_of(r), (elements{{"new york", "nyc"}, {"now"}}));
        ASSERT_EQ(normalize_query_normalizer(r, without.n, engine, "new york"), 1);
        EXPECT_EQ(query_normalizer_test::elements_of(r), (elements{{"new"}, {"york"}}));
    }
    EXPECT_EQ(normalize_query_normalizer(nullptr, with.n, engine, "x"), 0);
    EXPECT_EQ(normalize_query_normalizer(r, with.n, engine, nullptr), 0);
    free_query_normalizer_result(r);
    free_query_normalizer_engine(engine);
}

TEST(QueryNormalizerResult, HoldersElementsAndBounds)
{
    query_normalizer_result *r = init_query_normalizer_result();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 1);
    ASSERT_EQ(set_original_query_normalizer_result(r, "Q&A?"), 1);
    // Adding an element returns its index, which is the handle for adding terms: 0 here, then 1.
    EXPECT_EQ(add_element_query_normalizer_result(r), 0);
    EXPECT_EQ(add_element_query_normalizer_result(r), 1);
    EXPECT_EQ(add_term_query_normalizer_result(r, 1, "a"), 1);
    EXPECT_EQ(add_term_query_normalizer_result(r, 1, "b"), 1);
    // With two elements the valid indexes are 0 and 1, so 2 and -1 are refused and the result
    // stays as it was. Element 0 never gets a term and still counts as an element.
    EXPECT_EQ(add_term_query_normalizer_result(r, 2, "c"), 0);
    EXPECT_EQ(add_term_query_normalizer_result(r, -1, "c"), 0);
    EXPECT_EQ(query_normalizer_test::elements_of(r), (elements{{}, {"a", "b"}}));
    EXPECT_EQ(get_element_term_query_normalizer_result(r, 1, 2), nullptr);
    EXPECT_EQ(get_element_term_query_normalizer_result(r, 5, 0), nullptr);
    EXPECT_EQ(get_element_nb_terms_query_normalizer_result(r, -3), 0);

    ref_query_normalizer_result(r);
    free_query_normalizer_result(r);   // one holder left
    EXPECT_STREQ(get_original_query_normalizer_result(r), "Q&A?");
    clear_query_normalizer_result(r);
    EXPECT_STREQ(get_original_query_normalizer_result(r), "");
    EXPECT_EQ(get_nb_elements_query_normalizer_result(r), 0);
    // Indexes start again at 0 after a clear.
    EXPECT_EQ(add_element_query_normalizer_result(r), 0);
    EXPECT_EQ(get_element_nb_terms_query_normalizer_result(r, 0), 0);   // no terms left over from before
    free_query_normalizer_result(r);
}

TEST(QueryNormalizer, SettersTakeAUseOfSharedComponents)
{
    concepts_test::fixture fx(query_normalizer_test::question_patterns());
    // The count is compared with this starting value, not a fixed number: one more after loading,
    // the same after setting the extractor again, and back to the start once the normaliser is
    // freed.
    const uint32_t before = fx.extractor->ref_count;
    query_normalizer *n = init_query_normalizer();
    load_query_normalizer_from_components(n, fx.extractor, nullptr);
    EXPECT_EQ(fx.extractor->ref_count, before + 1);
    set_concepts_query_normalizer(n, fx.extractor);   // the same one: no second use
    EXPECT_EQ(fx.extractor->ref_count, before + 1);
    free_query_normalizer(n, 0);
    EXPECT_EQ(fx.extractor->ref_count, before);   // the giver's use survives
}

TEST(QueryNormalizer, ADictionaryOfAnotherOwnerOutlivesTheNormaliser)
{
    // The first round frees the normaliser with the dictionary still attached, the second detaches
    // it first. Both ways of letting go must leave the count alone.
    for (int replaced = 0; replaced < 2; ++replaced) {
        SCOPED_TRACE(replaced);
        mdic *md = query_normalizer_test::question_dictionary();
        ASSERT_NE(md, nullptr);
        const uint32_t uses = md->count;
        md->owner = 7;   // held by another owner: no use is taken, none given back
        query_normalizer *n = init_query_normalizer();
        ASSERT_NE(n, nullptr);
        set_mdic_query_normalizer(n, md);
        if (replaced != 0)
            set_mdic_query_normalizer(n, nullptr);
        free_query_normalizer(n, 0);
        EXPECT_EQ(md->count, uses);
        // The owner goes back to 0 so that the test can release the dictionary itself. The loop
        // stops at one use because its condition could not read the count of a dictionary already
        // freed; the last release stands apart.
        md->owner = 0;
        while (md->count > 1)
            rm_mdic(md, 0);
        rm_mdic(md, 0);
    }
}

// Binary mode is set before the first byte is written. A failed write is recorded without
// stopping, so the caller still gets the bytes written up to then.
std::string bytes_of(const query_normalizer *n)
{
    return qv_test::bytes_written_by([n](FILE *f) {
        set_binary_mode_file_cookies(f);
        EXPECT_EQ(write_query_normalizer(f, n), 1);
    });
}

// Null when the reader refuses the bytes; otherwise the caller owns the normaliser and must free
// it.
query_normalizer *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_query_normalizer);
}

TEST(QueryNormalizerFile, EmptyNormaliserHasTheExactVersionOneBytes)
{
    normalizer fx(false, false);
    using qv_test::le32;
    // Four 32-bit values, 16 bytes: type, version, then one value each in the places of the absent
    // concepts and dictionary. Version 1 has no place for a folder.
    EXPECT_EQ(bytes_of(fx.n), le32(821523) + le32(1) + le32(100000000) + le32(100000000));
}

TEST_F(QueryNormalizerFolder, RoundTripKeepsVersionAndBehaviour)
{
    struct version_case {
        bool concepts, dictionary, folder;
        int32_t version;
    };
    const char *questions[] = {"What is \xC3\x89T\xC3\x89 in NEW YORK?", "acme went to big apple", "blank , cities"};
    // The folder alone decides the version: 2 with one, 1 without, whatever the other two
    // components are.
    for (const version_case &c : {version_case{true, true, false, 1}, version_case{true, true, true, 2},
                                  version_case{false, true, true, 2}, version_case{true, false, false, 1}}) {
        SCOPED_TRACE(c.version);
        normalizer fx(c.concepts, c.dictionary, c.folder ? full_ : nullptr);
        const std::string bytes = bytes_of(fx.n);
        // The version is the second 32-bit value, so the read at offset 4 needs at least 8 bytes.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(read_int32_t_from_buffer(bytes.data() + 4), c.version);
        query_normalizer *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->extractor != nullptr, c.concepts);
        EXPECT_EQ(back->dictionary != nullptr, c.dictionary);
        EXPECT_EQ(back->folder != nullptr, c.folder);
        worker a(fx.n), b(back);
        for (const char *q : questions)
            EXPECT_EQ(b.run(back, q), a.run(fx.n, q)) << q;
        // Writing the copy again must give the same bytes, which also catches losses that the
        // three questions do not reach.
        EXPECT_EQ(bytes_of(back), bytes);
        free_query_normalizer(back, 0);
    }
}

TEST(QueryNormalizerFile, BadRecordsGiveTheirError)
{
    using qv_test::le32;
    struct error_case {
        std::string bytes;
        const char *message;
    };
    // Most rows are sound up to the stage named in their message. The third value 100000000 passes
    // as absent concepts, so a record ending there fails at the dictionary; a version 2 record
    // with two such values fails at the folder. Versions 0 and 3 lie just outside the accepted
    // range.
    const error_case cases[] = {
        {le32(821524) + le32(1), "Incorrect file type"},
        {"", "Incorrect file type"},
        {le32(821523) + le32(3), "Unknown version"},
        {le32(821523) + le32(0), "Unknown version"},
        {le32(821523) + le32(1) + le32(7), "Concepts not loaded correctly"},
        {le32(821523) + le32(1) + le32(3254093) + le32(5), "Concepts not loaded correctly"},
        {le32(821523) + le32(1) + le32(100000000), "mdic not loaded correctly"},
        {le32(821523) + le32(1) + le32(100000000) + le32(90532) + le32(90532) + le32(99), "mdic not loaded correctly"},
        {le32(821523) + le32(2) + le32(100000000) + le32(100000000), "case folder not loaded correctly"},
        {le32(821523) + le32(2) + le32(100000000) + le32(100000000) + le32(90532), "case folder not loaded correctly"},
        {le32(821523) + le32(2) + le32(100000000) + le32(100000000) + le32(29347923) + le32(29347923) + le32(2),
         "case folder not loaded correctly"},
    };
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        // Just the last error is compared, which leaves room for a component's reader to report
        // its own error first.
        EXPECT_EQ(errors.last(), c.message);
    }
}

// Gives the lengths 0 to size - 1, so size 3 gives 0, 1 and 2. The full length is left out because
// that record is valid.
std::vector<size_t> every_cut(size_t size)
{
    std::vector<size_t> cuts;
    for (size_t cut = 0; cut < size; ++cut)
        cuts.push_back(cut);
    return cuts;
}

void expect_cuts_fail(const std::string &whole, const std::vector<size_t> &cuts)
{
    for (size_t cut : cuts) {
        qv_test::ErrorRecorder errors;
        query_normalizer *back = read_bytes(whole.substr(0, cut));
        EXPECT_EQ(back, nullptr) << cut;
        // A null result is not enough: the reader must also have reported the failure.
        EXPECT_GE(errors.count(), 1u) << cut;
        free_query_normalizer(back, 0);
    }
}

TEST(QueryNormalizerFile, EveryCutFailsCleanly)
{
    normalizer fx(true, true);
    expect_cuts_fail(bytes_of(fx.n), every_cut(bytes_of(fx.n).size()));
}

// The full character map makes the folder's record large: every cut up to the folder's
// marker and past its head, then a few hundred spread over the map.
TEST_F(QueryNormalizerFolder, CutsInTheCaseFolderFailCleanly)
{
    // Without concepts and dictionary the folder's record starts right after the first 16 bytes.
    normalizer fx(false, false, full_);
    const std::string whole = bytes_of(fx.n);
    using qv_test::le32;
    // The marker, then the folder's own type and version.
    const std::string head = le32(821523) + le32(2) + le32(100000000) + le32(100000000) + le32(29347923) +
                             le32(29347923) + le32(1);
    // The head is seven values, 28 bytes. Stopping here if the layout differs matters because the
    // dense cuts below are meant to cover it.
    ASSERT_EQ(whole.substr(0, head.size()), head);
    std::vector<size_t> cuts = every_cut(std::min<size_t>(whole.size(), 64));
    // The step grows with the record and keeps the loop to at most 300 cuts: 30000 bytes give a
    // step of 101 and 297 cuts. The added 1 keeps the step above zero for records under 300 bytes.
    for (size_t cut = 64; cut < whole.size(); cut += whole.size() / 300 + 1)
        cuts.push_back(cut);
    // The spread cuts may miss the record that lacks just its final byte, so it is added by hand.
    cuts.push_back(whole.size() - 1);
    expect_cuts_fail(whole, cuts);
}

TEST_F(QueryNormalizerFolder, WriteOnAFullDeviceFails)
{
    normalizer fx(true, true, full_);
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Writes to /dev/full fail for lack of space. Without a buffer the failure reaches the writer
    // at once; with one, a short record could seem written until the stream is flushed. The call
    // must come before any other use of the stream.
    setvbuf(full, nullptr, _IONBF, 0);
    set_binary_mode_file_cookies(full);
    qv_test::ErrorRecorder quiet;
    EXPECT_EQ(write_query_normalizer(full, fx.n), 0);
    p_fclose(full);
    // Here the save function opens the file itself, so it has to notice a failure that buffering
    // may delay until the close.
    EXPECT_EQ(save_query_normalizer("/dev/full", fx.n), 0);
}

TEST(QueryNormalizerFile, LoadChecksTheHeaderSilently)
{
    normalizer fx(true, true);
    const std::string path = fx.dir.path() + "/n.qn";
    ASSERT_EQ(save_query_normalizer(path.c_str(), fx.n), 1);
    query_normalizer *back = load_query_normalizer(path.c_str());
    ASSERT_NE(back, nullptr);
    worker a(fx.n), b(back);
    EXPECT_EQ(b.run(back, "acme in New York"), a.run(fx.n, "acme in New York"));
    free_query_normalizer(back, 0);

    // Created after the good load, this recorder covers the four refused loads together. Unlike
    // the reader, which reports "Incorrect file type", the loader must refuse them without a
    // message.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_query_normalizer((fx.dir.path() + "/missing").c_str()), nullptr);
    // A whole, valid normaliser follows the wrong header, so the header alone must cause the
    // refusal.
    const std::string other = fx.dir.write("other", qv_test::le32(1) + qv_test::le32(2398743) + bytes_of(fx.n));
    EXPECT_EQ(load_query_normalizer(other.c_str()), nullptr);
    for (const char *head : {"", "\x01\x00\x00"}) {   // no header, or one cut short
        const std::string cut = fx.dir.write("cut", head);
        EXPECT_EQ(load_query_normalizer(cut.c_str()), nullptr);
    }
    EXPECT_EQ(errors.count(), 0u);
}

}  // namespace
