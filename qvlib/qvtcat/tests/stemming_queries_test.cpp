// The query stemmer: word items from canonical forms, phrase items from known phrases, the
// query-syntax refusal, the options, the release rule, and the stream record and file
// (round trips, errors with their location lines, truncation, a refusing device).
#include "qvtcat/stemming_queries/stemming_queries.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/tests/stemming_queries_sample.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using stemming_queries_test::context_holder;
using stemming_queries_test::item;
using stemming_queries_test::result_tables;

// Ends a test's hold on a stemmer whichever way the test leaves, a failed ASSERT included. The
// release passes the stemmer's own owner, since a release under another owner does nothing; a null
// pointer goes in with owner 0 because there is no record to read it from. Copying is deleted, as
// two holders of one stemmer would release it twice.
struct stemmer_holder {
    stemming_queries *s;
    explicit stemmer_holder(stemming_queries *made) : s(made) {}
    ~stemmer_holder() { rm_stemming_queries(s, s != nullptr ? s->owner : 0); }
    stemmer_holder(const stemmer_holder &) = delete;
    stemmer_holder &operator=(const stemmer_holder &) = delete;
};

// googletest makes a new fixture object for each test, so each one has a scratch directory of its
// own for the phrase matcher and the stemmer files.
class StemmingQueries : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // This runs before every test of the suite, so registration has to answer 1 on a repeated
        // call as well. It comes first because the tests build and read phrase matchers.
        ASSERT_EQ(register_qvcl_kinds(), 1);
        set_trace_build_classifier(0);
    }
    qv_test::ScratchDir dir_;
};

std::string record_of(const stemming_queries *s)
{
    // A failed write is only noted by EXPECT, so the caller still receives whatever bytes were
    // written and goes on with them.
    return qv_test::bytes_written_by([s](FILE *f) { EXPECT_EQ(write_stemming_queries(f, s), 1); });
}

stemming_queries *read_back(const std::string &bytes)
{
    // Gives null when the record is refused. Otherwise the caller has to release the stemmer,
    // which most tests leave to a stemmer_holder.
    return stemming_queries_test::read_record(bytes, read_stemming_queries);
}

// Reads a 32-bit little-endian word by starting at its highest byte: 10 01 00 00 gives 0, 0, 1 and
// then 1 * 256 + 16 = 272. An offset too near the end makes at() throw instead of reading past the
// string.
int32_t word_at(const std::string &bytes, size_t offset)
{
    int32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v * 256 + static_cast<unsigned char>(bytes.at(offset + static_cast<size_t>(i)));
    return v;
}

// The positions in want are byte offsets of the first and the last letter, both inclusive:
// "houses" at the start of a phrase is 0 to 5. Items are listed in the order of the text.
struct WordCase {
    const char *phrase;
    std::vector<item> want;
};

// Words with a canonical form give items; the others are simply absent.
const WordCase kWordCases[] = {
    {"houses", {{0, 5, "house"}}},
    {"big houses and leaves", {{4, 9, "house"}, {15, 20, "leave"}}},   // the first canonical form only
    {"three mice", {{6, 9, "mouse"}}},
    {"new york houses", {{4, 7, "york"}, {9, 14, "house"}}},
    {"unknown words only", {}},
    {"", {}},
};

TEST_F(StemmingQueries, WordsBecomeTheirFirstCanonicalForm)
{
    stemmer_holder stemmer(stemming_queries_test::make(nullptr));
    ASSERT_NE(stemmer.s, nullptr);
    context_holder context;
    for (const WordCase &c : kWordCases) {
        SCOPED_TRACE(c.phrase);
        // New tables for each case, so no position or text of the case before can pass for a
        // result of this one.
        result_tables out;
        const uint32_t n = out.stem(c.phrase, stemmer.s, context.c);
        EXPECT_EQ(out.items(n), c.want);
        // Texts lie one after another from offset 0, each ended by NUL.
        uint64_t expected_length = 0;
        // For "big houses and leaves" this adds 5 + 1 for "house" and 5 + 1 for "leave", so the
        // text buffer must end at 12.
        for (const item &i : c.want)
            expected_length += i.text.size() + 1;
        // A phrase without items leaves the buffer as it was, so its length says something only
        // when items were stored.
        if (n > 0) {
            EXPECT_EQ(last_c_d_string(out.texts), expected_length);
        }
    }
}

// A phrase far longer than any query: every word is found, and the thread's scratch, grown
// for it, still serves the next short phrase.
TEST_F(StemmingQueries, LongPhraseGivesEveryWordAndLeavesTheScratchFit)
{
    stemmer_holder stemmer(stemming_queries_test::make(dir_.path().c_str()));
    ASSERT_NE(stemmer.s, nullptr);
    context_holder context;
    // The phrases option is on for the first run, so the matcher is asked before the words are.
    set_phrases_stemming_queries_context(context.c);
    std::string phrase;
    constexpr uint32_t kWords = 20000;
    // Half of the pieces are "houses " with 7 bytes and half "new york " with 9, which makes a
    // phrase of 160000 bytes.
    for (uint32_t k = 0; k < kWords; k++)
        phrase += k % 2 == 0 ? "houses " : "new york ";
    result_tables out;
    uint32_t n = out.stem(phrase.c_str(), stemmer.s, context.c);
    // Each "new york" is one known phrase, 10000 in all. The "houses" between them give nothing,
    // because one known phrase is enough to leave out the word items.
    ASSERT_EQ(n, kWords / 2);   // the known phrases only
    const std::vector<item> items = out.items(n);
    // The phrase ends in "new york " with its trailing space, so the last match begins 9 bytes
    // before the end and its last letter lies 2 before it: 159991 to 159998.
    EXPECT_EQ(items.back(), (item{static_cast<int32_t>(phrase.size()) - 9, static_cast<int32_t>(phrase.size()) - 2,
                                  "New_York_City"}));
    // With the option off the same phrase gives one item per piece, "house" or "york", as "new"
    // has no canonical form. That is 20000 items, twice as many as before.
    context.c->do_phrases = 0;
    n = out.stem(phrase.c_str(), stemmer.s, context.c);
    ASSERT_EQ(n, kWords);
    // The last but one piece is "houses ", which begins 9 + 7 = 16 bytes before the end; its last
    // letter is 5 bytes further on.
    EXPECT_EQ(out.items(n)[kWords - 2], (item{static_cast<int32_t>(phrase.size()) - 16,
                                              static_cast<int32_t>(phrase.size()) - 11, "house"}));
    n = out.stem("three mice", stemmer.s, context.c);
    EXPECT_EQ(out.items(n), (std::vector<item>{{6, 9, "mouse"}}));
}

// Bytes held through the allocator hooks while a live_bytes guard lives (blocks older than
// the guard count negative when freed).
int64_t &live_bytes()
{
    // A plain counter without a lock, so the figure holds only while a single thread allocates
    // through the hooks.
    static int64_t live = 0;
    return live;
}
// A request for 0 bytes asks for 1, so that null can only mean failure. The usable size is
// counted, not the requested one, because the free hook is not told the size and both sides must
// measure alike for the sum to balance.
void *counting_alloc(uint64_t size, const char *, int)
{
    void *block = malloc(size == 0 ? 1 : size);
    live_bytes() += block != nullptr ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    return block;
}
void *counting_realloc(void *block, uint64_t size, const char *, int)
{
    // The old size has to be taken before realloc, since the old block may be gone afterwards.
    const auto before = static_cast<int64_t>(block != nullptr ? malloc_usable_size(block) : 0);
    void *moved = realloc(block, size == 0 ? 1 : size);
    // When realloc fails the old block stays allocated, so the count must stay as it is.
    if (moved != nullptr)
        live_bytes() += static_cast<int64_t>(malloc_usable_size(moved)) - before;
    return moved;
}
void counting_free(void *block, const char *, int)
{
    // The size is read before the block is freed. A null block counts as 0, and free ignores it.
    live_bytes() -= static_cast<int64_t>(block != nullptr ? malloc_usable_size(block) : 0);
    free(block);
}
struct counting_allocations {
    counting_allocations()
    {
        // The counter is cleared before the hooks go in, so each guard starts counting from 0. The
        // destructor puts the allocator back but leaves the last count standing.
        live_bytes() = 0;
        set_extern_malloc(counting_alloc, counting_realloc, counting_free);
    }
    ~counting_allocations() { reset_extern_malloc(); }
};

// After a phrase with thousands of known phrases the thread keeps only a small scratch.
TEST_F(StemmingQueries, ManyKnownPhrasesLeaveLittleScratchBehind)
{
    stemmer_holder stemmer(stemming_queries_test::make(dir_.path().c_str()));
    ASSERT_NE(stemmer.s, nullptr);
    context_holder context;
    set_phrases_stemming_queries_context(context.c);
    std::string phrase;
    constexpr uint32_t kPhrases = 20000;
    for (uint32_t k = 0; k < kPhrases; k++)
        phrase += "new york ";
    result_tables out;
    // Writing at index kPhrases makes each table grow beyond the last item, so that growth of the
    // result tables does not show up as memory kept by the thread.
    for (dl_tab *t : {out.starts, out.ends, out.markers, out.offsets})
        set_at_dl_tab(t, kPhrases, 0);   // the caller's tables hold room already
    // sizeof counts the NUL, so the buffer is filled with 20000 * 14 = 280000 characters, the full
    // length of the texts to come.
    strcpy_d_string(out.texts, std::string(kPhrases * sizeof "New_York_City", 'x').c_str());
    // A short phrase first, so that whatever the thread sets up at its first use is allocated
    // before counting begins.
    ASSERT_EQ(out.stem("houses", stemmer.s, context.c), 1u);
    int64_t kept = 0;
    {
        counting_allocations counting;
        ASSERT_EQ(out.stem(phrase.c_str(), stemmer.s, context.c), kPhrases);
        // Read inside the block, after stem has returned and while the hooks are still in place:
        // what is left is what the call did not give back.
        kept = live_bytes();
    }
    // 64 KiB over 20000 matches is a little more than 3 bytes per match, so scratch that kept even
    // one 32-bit word for each match would exceed the limit.
    EXPECT_LT(kept, int64_t{64} << 10);
}

// With memory refused part way, the items counted are the ones stored, each as it should be.
TEST_F(StemmingQueries, RefusedMemoryNeverCountsAnItemNotStored)
{
    stemmer_holder stemmer(stemming_queries_test::make(nullptr));
    ASSERT_NE(stemmer.s, nullptr);
    context_holder context;
    const char *const phrase = "houses leaves mice houses leaves mice houses leaves";
    std::vector<item> want;
    {
        // The full answer is taken with memory available, in tables of its own, and serves as the
        // measure for every shortened one.
        result_tables out;
        want = out.items(out.stem(phrase, stemmer.s, context.c));
        ASSERT_EQ(want.size(), 8u);
    }
    // Each round refuses a later allocation than the one before. The loop has no upper bound
    // because it ends by itself at the first round in which stem needs fewer than nth allocations
    // and nothing is refused.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        result_tables out;   // small tables: the items make them grow
        uint32_t n = 0;
        bool failed = false;
        {
            // The guard covers only the call under test. It must be gone before the checks below,
            // which allocate too, and its failed() has to be read while it still exists.
            qv_test::FailNthAllocation refuse(nth);
            n = out.stem(phrase, stemmer.s, context.c);
            failed = refuse.failed();
        }
        // This must be an ASSERT: with n above 8, want.begin() + n in the next check would lie
        // past the end.
        ASSERT_LE(n, want.size());
        // A shortened answer has to be a prefix of the full one. With n = 3, for example, the
        // items are "house", "leave" and "mouse" with their right positions.
        EXPECT_EQ(out.items(n), std::vector<item>(want.begin(), want.begin() + n));
        if (!failed)
            break;
    }
}

TEST_F(StemmingQueries, ResultsWithoutItemsLeaveTheTablesAlone)
{
    stemmer_holder stemmer(stemming_queries_test::make(dir_.path().c_str()));
    ASSERT_NE(stemmer.s, nullptr);
    context_holder context;
    set_phrases_stemming_queries_context(context.c);
    // Query syntax refuses the phrase whatever its words; words without forms give nothing.
    const char *const phrases[] = {"new-york houses", "\"houses\"", "+houses", "houses:x", "houses/leaves",
                                   "@houses",         "",           "nothing known here"};
    for (const char *phrase : phrases) {
        SCOPED_TRACE(phrase);
        result_tables out;
        // 77 at index 0 and "kept" in the text buffer are marks: a call that clears or writes the
        // tables before it knows that it has an item would wipe them out.
        for (dl_tab *t : {out.starts, out.ends, out.markers, out.offsets})
            set_at_dl_tab(t, 0, 77);
        strcpy_d_string(out.texts, "kept");
        EXPECT_EQ(out.stem(phrase, stemmer.s, context.c), 0u);
        for (dl_tab *t : {out.starts, out.ends, out.markers, out.offsets})
            EXPECT_EQ(get_at_dl_tab(t, 0), 77);
        EXPECT_STREQ(get_buff_d_string(out.texts), "kept");
    }
}

TEST_F(StemmingQueries, KnownPhrasesComeFirstAndExcludeWordItems)
{
    stemmer_holder stemmer(stemming_queries_test::make(dir_.path().c_str()));
    ASSERT_NE(stemmer.s, nullptr);
    context_holder context;
    result_tables out;
    // Without the option the matcher is not asked.
    uint32_t n = out.stem("new york houses", stemmer.s, context.c);
    EXPECT_EQ(out.items(n), (std::vector<item>{{4, 7, "york"}, {9, 14, "house"}}));

    set_phrases_stemming_queries_context(context.c);
    EXPECT_EQ(context.c->do_phrases, 1);
    n = out.stem("new york houses", stemmer.s, context.c);
    // "houses" had an item of its own a moment ago and has none now: a known phrase anywhere in
    // the query replaces all word items, not only those it covers.
    EXPECT_EQ(out.items(n), (std::vector<item>{{0, 7, "New_York_City"}}));

    // The second item's text is the second match's, after the first text and its NUL.
    n = out.stem("new york or the big apple", stemmer.s, context.c);
    EXPECT_EQ(out.items(n), (std::vector<item>{{0, 7, "New_York_City"}, {16, 24, "NYC"}}));
    // "New_York_City" has 13 letters and sizeof adds the NUL, so the second text begins at offset
    // 14.
    EXPECT_EQ(get_at_dl_tab(out.offsets, 1), static_cast<int32_t>(sizeof "New_York_City"));

    // No known phrase: the words are stemmed as without the option.
    n = out.stem("apples and leaves", stemmer.s, context.c);
    EXPECT_EQ(out.items(n), (std::vector<item>{{0, 5, "apple"}, {11, 16, "leave"}}));
}

TEST_F(StemmingQueries, SwitchedOffOptionsGiveNothing)
{
    stemmer_holder stemmer(stemming_queries_test::make(dir_.path().c_str()));
    ASSERT_NE(stemmer.s, nullptr);
    context_holder context;
    // Both options are now off, as do_phrases starts at 0. The known phrases in the list show that
    // the matcher is not asked in place of the words.
    context.c->do_stemming = 0;
    result_tables out;
    for (const char *phrase : {"houses", "new york houses", "big apple"})
        EXPECT_EQ(out.stem(phrase, stemmer.s, context.c), 0u) << phrase;
    // Phrases alone: known phrases still give their items, words nothing.
    set_phrases_stemming_queries_context(context.c);
    EXPECT_EQ(out.items(out.stem("the big apple", stemmer.s, context.c)), (std::vector<item>{{4, 12, "NYC"}}));
    // Finding no known phrase falls back to the words only if do_stemming is on, so the result
    // here stays empty.
    EXPECT_EQ(out.stem("houses", stemmer.s, context.c), 0u);
}

TEST_F(StemmingQueries, ContextStartsWithItsDefaultsAndKeepsTheReleaseRule)
{
    stemming_queries_context *c = init_stemming_queries_context();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ref_count, 0u);
    EXPECT_EQ(c->owner, 0);
    EXPECT_EQ(c->do_stemming, 1);
    EXPECT_EQ(c->do_phrases, 0);
    EXPECT_FLOAT_EQ(c->language_ratio, 0.5f);
    c->owner = 3;
    // Two uses let the first matching release show as a step from 2 to 1 while the record can
    // still be read.
    c->ref_count = 2;
    rm_stemming_queries_context(c, 0);   // not the owner: nothing
    EXPECT_EQ(c->ref_count, 2u);
    rm_stemming_queries_context(c, 3);
    EXPECT_EQ(c->ref_count, 1u);
    rm_stemming_queries_context(c, 3);   // the last use: freed (the sanitizers see a leak otherwise)
}

TEST_F(StemmingQueries, BuildTakesOneUseOfEachPartAndRmGivesThemBack)
{
    mdic *md = stemming_queries_test::make_dictionary();
    tokenizer_o *tk = stemming_queries_test::make_tokenizer();
    clmatcher *cm = stemming_queries_test::make_phrase_matcher(tk, dir_.path());
    ASSERT_TRUE(md != nullptr && tk != nullptr && cm != nullptr);
    // Without these extra uses the stemmer's last release would free the parts, and their counts
    // could not be read afterwards.
    md->count++;   // the test's own uses
    add_count_tokenizer_o(tk);
    inc_refcount_clmatcher(cm);
    // The baselines are taken after the extra uses and before the build, so the differences below
    // belong to the stemmer alone.
    const uint32_t md_uses = md->count;
    const int32_t tk_uses = tk->count, cm_uses = cm->count;

    stemming_queries *s = build_stemming_queries(md, tk, cm);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ref_count, 0u);
    EXPECT_EQ(s->owner, 0);
    EXPECT_EQ(md->count, md_uses + 1);
    EXPECT_EQ(tk->count, tk_uses + 1);
    EXPECT_EQ(cm->count, cm_uses + 1);

    s->ref_count = 2;
    s->owner = 4;
    rm_stemming_queries(s, 0);   // another owner: nothing
    EXPECT_EQ(s->ref_count, 2u);
    rm_stemming_queries(s, 4);
    EXPECT_EQ(s->ref_count, 1u);
    // The parts are given back only when the stemmer itself goes, not at each release of it.
    EXPECT_EQ(md->count, md_uses + 1);
    s->owner = 0;                // the phrase matcher is released with the stemmer's owner
    rm_stemming_queries(s, 0);
    EXPECT_EQ(md->count, md_uses);
    EXPECT_EQ(tk->count, tk_uses);
    EXPECT_EQ(cm->count, cm_uses);

    // An empty stemmer has no parts, and its release has to cope with the null pointers.
    stemming_queries *empty = init_stemming_queries();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->mdic, nullptr);
    EXPECT_EQ(empty->phrase_matcher, nullptr);
    rm_stemming_queries(empty, 0);

    // The test's own uses are the last: each release frees.
    rm_clmatcher(cm, 0);
    rm_mdic(md, 0);
    rm_tokenizer_o(tk, 0);
}

TEST_F(StemmingQueries, RecordReadsBackWithAndWithoutPhrases)
{
    for (const bool phrases : {false, true}) {
        SCOPED_TRACE(phrases ? "with phrases" : "without phrases");
        stemmer_holder stemmer(stemming_queries_test::make(phrases ? dir_.path().c_str() : nullptr));
        ASSERT_NE(stemmer.s, nullptr);
        const std::string bytes = record_of(stemmer.s);
        // Type, version and marker take 12 bytes together, so a longer record shows that
        // dictionary and tokenizer lie between them.
        ASSERT_GT(bytes.size(), 12u);
        EXPECT_EQ(word_at(bytes, 0), STEMMING_QUERIES_TYPE);
        EXPECT_EQ(word_at(bytes, 4), STEMMING_QUERIES_VERSION);
        if (!phrases) {
            EXPECT_EQ(word_at(bytes, bytes.size() - 4), STEMMING_QUERIES_ABSENT);
            // Any marker but the phrase matcher's own means none follows.
            std::string other_marker = bytes;
            other_marker[bytes.size() - 4] = 5;
            stemmer_holder bare(read_back(other_marker));
            ASSERT_NE(bare.s, nullptr);
            EXPECT_EQ(bare.s->phrase_matcher, nullptr);
        }

        stemmer_holder back(read_back(bytes));
        ASSERT_NE(back.s, nullptr);
        // Counts are not restored from the stream: the new stemmer starts at 0 uses and is the
        // single holder of each part it read.
        EXPECT_EQ(back.s->ref_count, 0u);
        EXPECT_EQ(back.s->mdic->count, 1u);
        EXPECT_EQ(back.s->tokenizer->count, 1);
        EXPECT_EQ(back.s->phrase_matcher != nullptr, phrases);
        if (phrases) {
            EXPECT_EQ(back.s->phrase_matcher->count, 1);
        }
        // Writing the copy again and comparing bytes covers all that the record holds, including
        // what the few queries below would not touch.
        EXPECT_EQ(record_of(back.s), bytes);

        context_holder context;
        set_phrases_stemming_queries_context(context.c);
        for (const char *phrase : {"new york houses", "big houses and leaves", "three mice"}) {
            SCOPED_TRACE(phrase);
            result_tables want, got;
            const uint32_t n = want.stem(phrase, stemmer.s, context.c);
            // The counts must agree before items(n) is read from both tables, or one of them would
            // be read beyond its results.
            ASSERT_EQ(got.stem(phrase, back.s, context.c), n);
            EXPECT_EQ(got.items(n), want.items(n));
        }
    }
}

TEST_F(StemmingQueries, FileWithTheHeaderLoads)
{
    stemmer_holder stemmer(stemming_queries_test::make(dir_.path().c_str()));
    ASSERT_NE(stemmer.s, nullptr);
    const std::string record = record_of(stemmer.s);
    const std::string header = qv_test::bytes_written_by(
        [](FILE *f) { EXPECT_EQ(write_file_type(f, 1, STEMMING_QUERIES_TYPE), 1); });
    // The file carries a type header of its own, and the record after it begins once more with
    // type and version.
    stemmer_holder loaded(load_stemming_queries(dir_.write("en.stq", header + record).c_str()));
    ASSERT_NE(loaded.s, nullptr);
    EXPECT_NE(loaded.s->phrase_matcher, nullptr);
    EXPECT_EQ(record_of(loaded.s), record);
    // The header's version is not looked at.
    const std::string other_version = qv_test::bytes_written_by(
        [](FILE *f) { EXPECT_EQ(write_file_type(f, 7, STEMMING_QUERIES_TYPE), 1); });
    stemmer_holder again(load_stemming_queries(dir_.write("v7.stq", other_version + record).c_str()));
    EXPECT_NE(again.s, nullptr);
}

TEST_F(StemmingQueries, ReadErrorsCarryTheirLocationLines)
{
    stemmer_holder stemmer(stemming_queries_test::make(nullptr));
    ASSERT_NE(stemmer.s, nullptr);
    const std::string record = record_of(stemmer.s);
    // The number after the path is part of the expected message, so these texts must be kept in
    // step with what the reader raises.
    const std::string prefix = "[qvtcat/stemming_queries/stemming_queries,";
    struct ErrorCase {
        std::string bytes;
        std::string text;
    };
    std::string wrong_type = record, version_2 = record;
    // Only the lowest byte of the type word, and below that of the version word, is changed; the
    // rest of each record stays valid.
    wrong_type[0] = 0x10;
    version_2[4] = 2;
    const ErrorCase cases[] = {
        {wrong_type, prefix + "121,read_stemming_queries] error 0.\nIncorrect file type.\n"},
        {version_2, prefix + "148,read_stemming_queries] error 0.\nUnknown version.\n"},
        {"", prefix + "121,read_stemming_queries] error 0.\nIncorrect file type.\n"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(c.bytes), nullptr);
        // Exactly one error: the reader stops at the first bad word and does not go on to the
        // parts. An empty stream counts as a wrong type, since no type word could be read.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
        EXPECT_EQ(errors.last(), c.text);
    }

    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("missing.stq");
    EXPECT_EQ(load_stemming_queries(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), prefix + "173,load_stemming_queries] error 0.\nUnable to open " + missing + ".\n");
    // A file of another type, here the bare record with no header before it.
    const std::string bare = dir_.write("bare.stq", std::string("\x01\x00\x00\x00\x05\x00\x00\x00", 8) + record);
    EXPECT_EQ(load_stemming_queries(bare.c_str()), nullptr);
    EXPECT_EQ(errors.last(), prefix + "187,load_stemming_queries] error 0.\nIncorrect file type in " + bare + ".\n");
}

TEST_F(StemmingQueries, CutRecordsGiveNone)
{
    stemmer_holder stemmer(stemming_queries_test::make(dir_.path().c_str()));
    stemmer_holder plain(stemming_queries_test::make(nullptr));
    ASSERT_TRUE(stemmer.s != nullptr && plain.s != nullptr);
    const std::string record = record_of(stemmer.s);
    // The same dictionary and tokenizer: the records part at the marker.
    const size_t marker = record_of(plain.s).size() - 4;
    ASSERT_EQ(word_at(record, marker), STEMMING_QUERIES_PHRASES_MARKER);
    // Every proper prefix is tried, down to the empty one. At length == marker both parts are
    // complete and only the marker is lacking; that too is an error and is not taken for a stemmer
    // without phrases.
    for (size_t length = 0; length < record.size(); length++) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder errors;
        stemming_queries *s = read_back(record.substr(0, length));
        EXPECT_EQ(s, nullptr);
        // Does its work only if a cut record was accepted after all, so that the failing test does
        // not leak as well.
        rm_stemming_queries(s, 0);
        EXPECT_GE(errors.count(), 1u);   // inside the phrase matcher its own reader says why
    }
}

TEST_F(StemmingQueries, WriterReportsARefusingDevice)
{
    for (const bool phrases : {false, true}) {
        SCOPED_TRACE(phrases ? "with phrases" : "without phrases");
        stemmer_holder stemmer(stemming_queries_test::make(phrases ? dir_.path().c_str() : nullptr));
        ASSERT_NE(stemmer.s, nullptr);
        // The lambda tells the loop whether the writer claimed success, and the bytes the loop
        // hands back must equal an undisturbed record.
        const std::string whole =
            qv_test::run_write_failure_loop([&](FILE *f) { return write_stemming_queries(f, stemmer.s) == 1; });
        EXPECT_EQ(whole, record_of(stemmer.s));
    }
    // A stemmer without its dictionary has no record to write.
    qv_test::ErrorRecorder errors;
    stemming_queries *empty = init_stemming_queries();
    // The refusal has to come before the first byte, as the empty output shows; a type word alone
    // would leave a broken record behind.
    EXPECT_EQ(qv_test::bytes_written_by([empty](FILE *f) { EXPECT_EQ(write_stemming_queries(f, empty), 0); }), "");
    rm_stemming_queries(empty, 0);
}

}  // namespace
