// The multi-language query stemmer: the language choice of a phrase (ratio, ties, numbers
// the counters do not hold), building from language names, the release rule, and the
// stream record and file (round trip, errors with their location lines, cut records, a
// refusing device).
#include "qvtcat/multi_stemming_queries/multi_stemming_queries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/binio.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/tests/multi_stemming_queries_sample.h"
#include "qvtcat/tests/stemming_queries_sample.h"
#include "qvtest/qv_test_support.h"

namespace {

using multi_stemming_queries_test::kEnglish;
using multi_stemming_queries_test::kFrench;
using stemming_queries_test::context_holder;
using stemming_queries_test::item;
using stemming_queries_test::result_tables;

struct multi_holder {
    multi_stemming_queries *m;
    explicit multi_holder(multi_stemming_queries *made) : m(made) {}
    ~multi_holder() { rm_multi_stemming_queries(m, m != nullptr ? m->owner : 0); }
    multi_holder(const multi_holder &) = delete;
    multi_holder &operator=(const multi_holder &) = delete;
};

class MultiStemmingQueries : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        set_trace_build_classifier(0);
    }
    qv_test::ScratchDir dir_;
};

std::string record_of(const multi_stemming_queries *m)
{
    return qv_test::bytes_written_by([m](FILE *f) { EXPECT_EQ(write_multi_stemming_queries(f, m), 1); });
}

multi_stemming_queries *read_back(const std::string &bytes)
{
    return stemming_queries_test::read_record(bytes, read_multi_stemming_queries);
}

// What lookup gives for the phrase: the items, empty when it declined.
std::vector<item> lookup(const char *phrase, const multi_stemming_queries *m, const stemming_queries_context *c)
{
    result_tables r;
    const uint32_t n = lookup_multi_stemming_queries(r.starts, r.ends, r.markers, r.offsets, r.texts, phrase, m, c);
    return r.items(n);
}

struct ChoiceCase {
    const char *phrase;
    const char *languages;   // the stemmers built, names end to end
    uint32_t nb_languages;
    float ratio;
    std::vector<item> want;
};

// English words: houses apples city; French: maison pomme city; language 400: zorg blip.
// Only English and French have stemmers (both the English sample, so a French choice is
// seen by the French stemmer being present or not).
const ChoiceCase kChoiceCases[] = {
    // Two English words of four reach half of them.
    {"houses apples foo bar", "english\0french", 2, 0.5f, {{0, 5, "house"}, {7, 12, "apple"}}},
    // One of four does not.
    {"houses foo bar baz", "english\0french", 2, 0.5f, {}},
    // A higher ratio asks for more.
    {"houses apples foo bar", "english\0french", 2, 0.75f, {}},
    {"houses apples foo", "english\0french", 2, 0.6f, {{0, 5, "house"}, {7, 12, "apple"}}},
    // Exactly the share asked for is enough, also where the ratio is not exact in binary:
    // three of five words at 0.6, two of ten at 0.2.
    {"houses apples city foo bar", "english\0french", 2, 0.6f, {{0, 5, "house"}, {7, 12, "apple"}, {14, 17, "city"}}},
    {"houses apples a b c d e f g h", "english\0french", 2, 0.2f, {{0, 5, "house"}, {7, 12, "apple"}}},
    {"houses a b c d e f g h i", "english\0french", 2, 0.2f, {}},
    // English (2) and French (3) once each: English wins the tie.
    {"houses maison", "english\0french", 2, 0.5f, {{0, 5, "house"}}},
    // The tie still goes to English, which has no stemmer here: nothing.
    {"houses maison", "french", 1, 0.5f, {}},
    // French ahead: its stemmer runs.
    {"maison pomme houses", "french", 1, 0.5f, {{13, 18, "house"}}},
    {"maison pomme houses", "english", 1, 0.5f, {}},
    // A word in both languages counts for each; English still wins the tie.
    {"city", "english\0french", 2, 0.5f, {{0, 3, "city"}}},
    // Language 400 has no counter: its words count as words of no language.
    {"zorg blip houses", "english", 1, 0.5f, {}},
    {"zorg houses", "english", 1, 0.5f, {{5, 10, "house"}}},
    {"zorg blip", "english", 1, 0.5f, {}},
    // No word identified at all.
    {"foo bar", "english", 1, 0.0f, {}},
    {"", "english", 1, 0.0f, {}},
};

TEST_F(MultiStemmingQueries, ChoosesTheLanguageOfMostWords)
{
    language_id *lid = multi_stemming_queries_test::make_identifier();
    ASSERT_NE(lid, nullptr);
    lid->count++;   // kept across the cases; each stemmer takes its own use
    for (const ChoiceCase &c : kChoiceCases) {
        SCOPED_TRACE(std::string(c.phrase) + " / " + c.languages);
        std::vector<stemming_queries *> stemmers;
        for (uint32_t i = 0; i < c.nb_languages; i++)
            stemmers.push_back(stemming_queries_test::make(nullptr));
        multi_holder multi(build_multi_stemming_queries(c.nb_languages, c.languages, stemmers.data(), lid));
        ASSERT_NE(multi.m, nullptr);
        ASSERT_EQ(multi.m->nb_stemmers, c.nb_languages);
        context_holder context;
        context.c->language_ratio = c.ratio;
        EXPECT_EQ(lookup(c.phrase, multi.m, context.c), c.want);
    }
    lid->count = 0;
    rm_language_id(lid, 0);
}

TEST_F(MultiStemmingQueries, DeclinedLookupLeavesTheTablesAlone)
{
    multi_holder multi(multi_stemming_queries_test::make());
    ASSERT_NE(multi.m, nullptr);
    result_tables r;
    set_at_dl_tab(r.starts, 0, 77);
    context_holder context;
    EXPECT_EQ(lookup_multi_stemming_queries(r.starts, r.ends, r.markers, r.offsets, r.texts, "houses foo bar baz",
                                            multi.m, context.c),
              0u);
    EXPECT_EQ(get_at_dl_tab(r.starts, 0), 77);
    // A fresh context asks for half of the words.
    EXPECT_EQ(lookup("houses apples foo bar", multi.m, context.c).size(), 2u);
    // No options, or nothing to stem with.
    EXPECT_EQ(lookup("houses apples foo bar", multi.m, nullptr).size(), 0u);
    multi_holder empty(init_multi_stemming_queries());
    EXPECT_EQ(lookup("houses", empty.m, context.c).size(), 0u);
    EXPECT_EQ(lookup("houses", nullptr, context.c).size(), 0u);
    EXPECT_EQ(lookup(nullptr, multi.m, context.c).size(), 0u);
}

TEST_F(MultiStemmingQueries, StemmersSharingATokenizerGiveTheSameItems)
{
    // The chosen stemmer then cuts with the record the language choice walked to its end.
    multi_holder separate(multi_stemming_queries_test::make());
    multi_holder sharing(multi_stemming_queries_test::make_sharing_tokenizer());
    ASSERT_TRUE(separate.m != nullptr && sharing.m != nullptr);
    const auto *first = static_cast<const stemming_queries *>(get_at_dp_tab(sharing.m->stemmers, 0));
    const auto *second = static_cast<const stemming_queries *>(get_at_dp_tab(sharing.m->stemmers, 1));
    ASSERT_EQ(first->tokenizer, second->tokenizer);
    context_holder context;
    for (const char *phrase : {"houses apples foo bar", "maison pomme houses", "houses maison", "city apples",
                               "zorg houses", "houses foo bar baz", "houses-apples city", ""}) {
        SCOPED_TRACE(phrase);
        EXPECT_EQ(lookup(phrase, sharing.m, context.c), lookup(phrase, separate.m, context.c));
    }
    EXPECT_EQ(lookup("apples city houses", sharing.m, context.c),
              (std::vector<item>{{0, 5, "apple"}, {7, 10, "city"}, {12, 17, "house"}}));
}

TEST_F(MultiStemmingQueries, BuildLeavesOutUnknownLanguages)
{
    language_id *lid = multi_stemming_queries_test::make_identifier();
    ASSERT_NE(lid, nullptr);
    stemming_queries *stemmers[] = {stemming_queries_test::make(nullptr), stemming_queries_test::make(nullptr),
                                    stemming_queries_test::make(nullptr)};
    qv_test::ErrorRecorder errors;
    multi_holder multi(build_multi_stemming_queries(3, "english\0klingon\0FR", stemmers, lid));
    ASSERT_NE(multi.m, nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
    EXPECT_EQ(errors.last(), "[qvtcat/multi_stemming_queries/multi_stemming_queries,85,build_multi_stemming_queries] "
                             "error 0.\nUnknown language.\n");
    EXPECT_EQ(multi.m->nb_stemmers, 2u);
    EXPECT_EQ(get_stqu_multi_stemming_queries(multi.m, kEnglish), stemmers[0]);
    EXPECT_EQ(get_stqu_multi_stemming_queries(multi.m, kFrench), stemmers[2]);
    EXPECT_EQ(get_stqu_multi_stemming_queries(multi.m, 4), nullptr);
    EXPECT_EQ(stemmers[0]->ref_count, 1u);
    EXPECT_EQ(stemmers[1]->ref_count, 0u);   // left out: still only the caller's
    EXPECT_EQ(lid->count, 1);
    rm_stemming_queries(stemmers[1], 0);
}

TEST_F(MultiStemmingQueries, RefusedBuildLeavesThePartsToTheCaller)
{
    // More languages than the tables first hold, so that a refusal can come after some were
    // taken: a null build must leave the caller's stemmer and identifier as they were.
    constexpr uint32_t kEntries = 130;
    std::string names;
    for (uint32_t i = 0; i < kEntries; i++)
        names += std::string(i % 2 == 0 ? "english" : "french") + '\0';
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        language_id *lid = multi_stemming_queries_test::make_identifier();
        stemming_queries *stemmer = stemming_queries_test::make(nullptr);
        ASSERT_TRUE(lid != nullptr && stemmer != nullptr);
        const std::vector<stemming_queries *> stemmers(kEntries, stemmer);
        multi_stemming_queries *m = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation refuse(nth);
            m = build_multi_stemming_queries(kEntries, names.c_str(), stemmers.data(), lid);
            failed = refuse.failed();
        }
        if (m == nullptr) {
            EXPECT_EQ(stemmer->ref_count, 0u);
            EXPECT_EQ(lid->count, 0);
            rm_stemming_queries(stemmer, 0);
            rm_language_id(lid, 0);
        } else {
            EXPECT_EQ(m->nb_stemmers, kEntries);
            EXPECT_EQ(stemmer->ref_count, kEntries);
            rm_multi_stemming_queries(m, 0);
        }
        if (!failed)
            break;
    }
}

TEST_F(MultiStemmingQueries, ReleaseFollowsOwnerAndUses)
{
    multi_holder multi(multi_stemming_queries_test::make());
    ASSERT_NE(multi.m, nullptr);
    multi.m->owner = 5;
    multi.m->ref_count = 2;
    rm_multi_stemming_queries(multi.m, 4);   // not the owner: nothing
    EXPECT_EQ(multi.m->ref_count, 2);
    rm_multi_stemming_queries(multi.m, 5);
    EXPECT_EQ(multi.m->ref_count, 1);
    // Members are released with the collection's owner: the holder's release, with the
    // members' owner again, frees them all (ASan sees any leak).
    multi.m->owner = 0;
    qvtex_dll_entry();
}

TEST_F(MultiStemmingQueries, RecordRoundTrip)
{
    multi_holder multi(multi_stemming_queries_test::make());
    ASSERT_NE(multi.m, nullptr);
    const std::string record = record_of(multi.m);
    ASSERT_GE(record.size(), 20u);
    EXPECT_EQ(record.substr(0, 20), qv_test::le32(MULTI_STEMMING_QUERIES_TYPE) + qv_test::le32(1) +
                                        qv_test::le32(2) + qv_test::le32(kEnglish) + qv_test::le32(kFrench));
    multi_holder again(read_back(record));
    ASSERT_NE(again.m, nullptr);
    EXPECT_EQ(again.m->nb_stemmers, 2u);
    EXPECT_EQ(again.m->language_identifier->count, 1);
    EXPECT_EQ(static_cast<stemming_queries *>(get_at_dp_tab(again.m->stemmers, 1))->ref_count, 1u);
    EXPECT_EQ(record_of(again.m), record);
    context_holder context;
    EXPECT_EQ(lookup("houses apples foo bar", again.m, context.c).size(), 2u);
    EXPECT_EQ(lookup("maison pomme houses", again.m, context.c).size(), 1u);

    // The stand-alone file: header, then the record.
    const std::string path = dir_.write("multi.msq", qv_test::le32(1) + qv_test::le32(MULTI_STEMMING_QUERIES_TYPE) + record);
    multi_holder loaded(load_multi_stemming_queries(path.c_str()));
    ASSERT_NE(loaded.m, nullptr);
    EXPECT_EQ(record_of(loaded.m), record);
}

TEST_F(MultiStemmingQueries, ReadErrorsCarryTheirLocationLines)
{
    multi_holder multi(multi_stemming_queries_test::make());
    ASSERT_NE(multi.m, nullptr);
    const std::string record = record_of(multi.m);
    const std::string prefix = "[qvtcat/multi_stemming_queries/multi_stemming_queries,";
    std::string wrong_type = record, version_2 = record;
    wrong_type[0] = 0x10;
    version_2[4] = 2;
    struct ErrorCase {
        std::string bytes;
        std::string text;
    };
    const ErrorCase cases[] = {
        {wrong_type, prefix + "153,read_multi_stemming_queries] error 0.\nUnknown file type.\n"},
        {version_2, prefix + "183,read_multi_stemming_queries] error 0.\nUnkown version.\n"},
        {"", prefix + "153,read_multi_stemming_queries] error 0.\nUnknown file type.\n"},
        {record.substr(0, 4), prefix + "183,read_multi_stemming_queries] error 0.\nUnkown version.\n"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(c.bytes), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 0u);
        EXPECT_EQ(errors.last(), c.text);
    }

    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("missing.msq");
    EXPECT_EQ(load_multi_stemming_queries(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), prefix + "208,load_multi_stemming_queries] error 0.\nUnable to open " + missing + ".\n");
    // The bare record has no header: its first words are the type code and the version.
    const std::string bare = dir_.write("bare.msq", record);
    EXPECT_EQ(load_multi_stemming_queries(bare.c_str()), nullptr);
    EXPECT_EQ(errors.last(), prefix + "224,load_multi_stemming_queries] error 0.\nUnknown file type in " + bare + ".\n");
    // A count the stream cannot hold is refused before anything is allocated for it.
    const std::string huge = record.substr(0, 8) + qv_test::le32(-1) + record.substr(12);
    EXPECT_EQ(read_back(huge), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Truncated multi-language stemmer"));
}

TEST_F(MultiStemmingQueries, CutRecordsGiveNone)
{
    multi_holder multi(multi_stemming_queries_test::make());
    ASSERT_NE(multi.m, nullptr);
    const std::string record = record_of(multi.m);
    for (size_t length = 0; length < record.size(); length++) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder errors;
        multi_stemming_queries *m = read_back(record.substr(0, length));
        EXPECT_EQ(m, nullptr);
        rm_multi_stemming_queries(m, 0);
        if (length <= 20) {
            EXPECT_GE(errors.count(), 1u);
        }
    }
}

// Every allocation of a build, a read and a lookup refused in turn: null or a whole stemmer,
// items that are a prefix of the full answer, never a crash, a leak or a double release.
TEST_F(MultiStemmingQueries, RefusedMemoryGivesNothingOrTheWhole)
{
    multi_holder multi(multi_stemming_queries_test::make());
    ASSERT_NE(multi.m, nullptr);
    const std::string record = record_of(multi.m);
    context_holder context;
    const std::vector<item> want = lookup("houses apples foo bar", multi.m, context.c);
    ASSERT_EQ(want.size(), 2u);
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::ErrorRecorder errors;
        bool failed = false;
        multi_stemming_queries *built = nullptr, *read = nullptr;
        std::vector<item> got;
        {
            language_id *lid = multi_stemming_queries_test::make_identifier();
            stemming_queries *stemmers[] = {stemming_queries_test::make(nullptr), stemming_queries_test::make(nullptr)};
            ASSERT_TRUE(lid != nullptr && stemmers[0] != nullptr && stemmers[1] != nullptr);
            qv_test::FailNthAllocation refuse(nth);
            built = build_multi_stemming_queries(2, "english\0french", stemmers, lid);
            read = read_back(record);
            result_tables r;
            const uint32_t n = lookup_multi_stemming_queries(r.starts, r.ends, r.markers, r.offsets, r.texts,
                                                             "houses apples foo bar", multi.m, context.c);
            got = r.items(n);
            failed = refuse.failed();
            if (built == nullptr) {   // the parts are still the caller's
                rm_language_id(lid, 0);
                rm_stemming_queries(stemmers[0], 0);
                rm_stemming_queries(stemmers[1], 0);
            }
        }
        if (built != nullptr) {
            EXPECT_EQ(built->nb_stemmers, 2u);
        }
        if (read != nullptr) {
            EXPECT_EQ(record_of(read), record);
        }
        ASSERT_LE(got.size(), want.size());
        EXPECT_EQ(got, std::vector<item>(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(got.size())));
        rm_multi_stemming_queries(built, 0);
        rm_multi_stemming_queries(read, 0);
        if (!failed) {
            EXPECT_TRUE(built != nullptr && read != nullptr);
            EXPECT_EQ(got, want);
            break;
        }
    }
}

TEST_F(MultiStemmingQueries, WriterReportsARefusingDevice)
{
    multi_holder multi(multi_stemming_queries_test::make());
    ASSERT_NE(multi.m, nullptr);
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_multi_stemming_queries(f, multi.m) == 1; });
    EXPECT_EQ(whole, record_of(multi.m));
    // Without an identifier no reader could take the record: nothing is written.
    multi_holder empty(init_multi_stemming_queries());
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_multi_stemming_queries(f, empty.m), 0); }), "");
}

}  // namespace
