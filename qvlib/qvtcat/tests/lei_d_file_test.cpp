/*
 * Checks the stored form of an engine by writing it, reading it back and comparing. bytes_of turns
 * an engine into a string through a temporary file and read_back turns a string into an engine, so
 * a test can alter the bytes in between. words_of and bytes_from convert between such a string and
 * 32-bit words, low byte first, which lets small records be spelled out by hand. Engines sit in an
 * engine_holder, which releases them when the test ends, also after a failed assertion. Refused
 * input is recognised by the null result and the messages an ErrorRecorder has kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

// Adds nothing to its base: the name groups these tests, and the inherited SetUp runs before each
// of them.
class LeiFile : public lei_test::registered_kinds {};

using lei_test::bytes_of;
using lei_test::engine_holder;
using lei_test::read_back;

// Takes whole words only. One to three bytes left at the end are dropped, so 10 bytes give 2
// words.
std::vector<int32_t> words_of(const std::string &bytes)
{
    std::vector<int32_t> words(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); i++)
        words[i] = static_cast<int32_t>(qv_decode_le(reinterpret_cast<const unsigned char *>(bytes.data()) + 4 * i, 4));
    return words;
}

// The inverse of words_of: 0x01020304 becomes the bytes 04 03 02 01. The cast to unsigned makes
// the shift of a negative word bring in zeros.
std::string bytes_from(const std::vector<int32_t> &words)
{
    std::string bytes;
    for (int32_t w : words)
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<char>((static_cast<uint32_t>(w) >> (8 * i)) & 0xff));
    return bytes;
}

// A signed copy, so that the marker can stand in braced int32_t lists without a narrowing
// conversion.
constexpr auto kNone = static_cast<int32_t>(QV_NONE);

// Type, version, five absent objects, no rules, five absent objects.
const std::vector<int32_t> kEmptyEngine = {LEI_TYPE, 2, kNone, kNone, kNone, kNone, kNone, 0,
                                           kNone, kNone, kNone, kNone, kNone};

// The rule count 0 is followed directly by the next absent object, with no element count or arrays
// between. Reading must leave the array pointers null, not pointing at empty arrays.
TEST_F(LeiFile, EmptyEngineWritesNoRuleRowAndReadsBackEmpty)
{
    engine_holder e(init_lei());
    EXPECT_EQ(words_of(bytes_of(e.e)), kEmptyEngine);
    engine_holder back(read_back(bytes_from(kEmptyEngine)));
    ASSERT_NE(back.e, nullptr);
    EXPECT_EQ(back.e->nb_rules, 0u);
    EXPECT_EQ(back.e->rule_starts, nullptr);
    EXPECT_EQ(back.e->element_inputs, nullptr);
    EXPECT_EQ(back.e->rule_fso, nullptr);
    EXPECT_EQ(back.e->light_concepts, nullptr);
}

// Version-1 files end before the light concepts; written back they are version 2 with the
// absent word in their place.
TEST_F(LeiFile, VersionOneReadsWithoutLightConceptsAndWritesBackVersionTwo)
{
    // Twelve words remain of the thirteen, and the second is the version.
    std::vector<int32_t> v1(kEmptyEngine.begin(), kEmptyEngine.end() - 1);
    v1[1] = 1;
    engine_holder back(read_back(bytes_from(v1)));
    ASSERT_NE(back.e, nullptr);
    EXPECT_EQ(words_of(bytes_of(back.e)), kEmptyEngine);
}

TEST_F(LeiFile, VersionOneOfAFullEngineKeepsEveryEarlierObject)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    // Released by hand, because the holder can no longer reach the object once the pointer is
    // null.
    rm_light_concepts(full.e->light_concepts, 0);
    full.e->light_concepts = nullptr;
    std::string bytes = bytes_of(full.e);
    // Makes sure that the four bytes about to be cut are the absent mark and not the tail of
    // another object.
    ASSERT_EQ(bytes.substr(bytes.size() - 4), bytes_from({kNone}));
    bytes.resize(bytes.size() - 4);
    // Bytes 0 to 3 hold the type, so the version starts at offset 4.
    bytes.replace(4, 4, bytes_from({1}));
    engine_holder back(read_back(bytes));
    ASSERT_NE(back.e, nullptr);
    EXPECT_NE(back.e->history, nullptr);
    EXPECT_NE(back.e->fst_rules, nullptr);
    EXPECT_EQ(back.e->light_concepts, nullptr);
}

// Presence is checked for each object the support code fills in, contents where they are cheap to
// compare, and the closing byte comparison covers the rest.
TEST_F(LeiFile, FullEngineRoundTripsEveryObject)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    const std::string bytes = bytes_of(full.e);
    ASSERT_FALSE(bytes.empty());
    engine_holder back(read_back(bytes));
    ASSERT_NE(back.e, nullptr);
    lei *b = back.e;
    EXPECT_NE(b->tokenizer, nullptr);
    EXPECT_NE(b->sentence_tokenizer, nullptr);
    EXPECT_NE(b->mdic, nullptr);
    EXPECT_NE(b->hntagger, nullptr);
    EXPECT_NE(b->alphabet, nullptr);
    EXPECT_NE(b->rule_fso, nullptr);
    ASSERT_NE(b->concepts, nullptr);
    // The reader must leave the extractor with one use, the engine's own, or releasing the engine
    // would not free it.
    EXPECT_EQ(b->concepts->ref_count, 1u);
    ASSERT_NE(b->ssem_db, nullptr);
    // The support database has a single predicate, so its id is 0.
    EXPECT_EQ(get_predicate_id_ssem_db("works_for", b->ssem_db), 0u);
    ASSERT_NE(b->fst_rules, nullptr);
    EXPECT_NE(b->fst_rules->matcher, nullptr);
    EXPECT_NE(b->fst_rules->automaton, nullptr);
    ASSERT_NE(b->history, nullptr);
    ASSERT_NE(b->history->nh_history, nullptr);
    EXPECT_NE(b->history->nh_history->first_names, nullptr);
    EXPECT_NE(b->history->nh_history->nh_rules, nullptr);
    // The support engine has no generic history, so its absence must survive the trip as well.
    EXPECT_EQ(b->history->gen_history, nullptr);
    EXPECT_NE(b->light_concepts, nullptr);
    // Both counts are asserted before the loops, which index the arrays up to 2 and 5.
    ASSERT_EQ(b->nb_rules, 2u);
    ASSERT_EQ(b->nb_elements, 5u);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(b->rule_starts[i], full.e->rule_starts[i]);
        EXPECT_EQ(b->rule_lengths[i], full.e->rule_lengths[i]);
    }
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(b->element_inputs[i], full.e->element_inputs[i]);
        EXPECT_EQ(b->element_outputs[i], full.e->element_outputs[i]);
        EXPECT_EQ(b->element_ops[i], full.e->element_ops[i]);
        EXPECT_EQ(b->element_weights[i], full.e->element_weights[i]);
    }
    // For letter 1 the support tables hold concept 10 + 1 = 11, position 1, predicate letter 20 +
    // 1 = 21 and predicate 1.
    uint32_t concept_letter = 0, position = 0, predicate_letter = 0, predicate = 0;
    ASSERT_EQ(get_output_info_lei_fst_rules(&concept_letter, &position, &predicate_letter, &predicate, 1,
                                            b->fst_rules),
              1);
    EXPECT_EQ(concept_letter, 11u);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(predicate_letter, 21u);
    EXPECT_EQ(predicate, 1u);
    // Read and written again, the record is the same bytes.
    EXPECT_EQ(bytes_of(b), bytes);
}

// The outer writer's marker and the inner record's own type code stand side by side.
TEST_F(LeiFile, TypeCodesStandTwiceWhereTheInnerRecordRepeatsThem)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    const std::string bytes = bytes_of(full.e);
    // The two equal words are searched as one run of 8 bytes. The generic history's code is left
    // out because this engine has none.
    for (int32_t code : {LEI_FST_RULES_TYPE, LEI_HISTORY_TYPE, LEI_NH_HISTORY_TYPE, SSEM_DB_TYPE})
        EXPECT_NE(bytes.find(bytes_from({code, code})), std::string::npos) << code;
}

// A semantic database of an old compatibility date is written in its first layout; the rows
// after it must still be where the reader looks for them.
TEST_F(LeiFile, OldDatabaseLayoutKeepsTheLaterObjectsInPlace)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    // The write stamp lives outside the test, so it is put back straight after writing, before an
    // assertion can leave the test early and let the old date reach other tests.
    const int32_t saved = get_qv_write_time_stamp();
    set_qv_write_time_stamp(20050101);
    const std::string bytes = bytes_of(full.e);
    set_qv_write_time_stamp(saved);
    ASSERT_FALSE(bytes.empty());
    // The 1 after the doubled code shows that the old layout was really written. Without this
    // check the reads below could pass on the newer one.
    EXPECT_NE(bytes.find(bytes_from({SSEM_DB_TYPE, SSEM_DB_TYPE, 1})), std::string::npos);
    engine_holder back(read_back(bytes));
    ASSERT_NE(back.e, nullptr);
    ASSERT_NE(back.e->ssem_db, nullptr);
    EXPECT_EQ(get_predicate_id_ssem_db("works_for", back.e->ssem_db), 0u);
    EXPECT_NE(back.e->fst_rules, nullptr);
    ASSERT_NE(back.e->history, nullptr);
    EXPECT_NE(back.e->history->nh_history, nullptr);
    EXPECT_NE(back.e->light_concepts, nullptr);
}

// Versions 1 and 2 are readable, so 0 and 3 test both sides of the range. Two words are enough,
// since the reader must stop at the header.
TEST_F(LeiFile, WrongTypeOrVersionRaiseTheirMessages)
{
    struct row {
        std::vector<int32_t> words;
        const char *message;
    };
    const std::vector<row> rows = {
        {{LEI_TYPE + 1, 2}, "Incorrect file type"},
        {{LEI_TYPE, 3}, "Unknown version"},
        {{LEI_TYPE, 0}, "Unknown version"},
    };
    for (const row &r : rows) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(bytes_from(r.words)), nullptr) << r.message;
        // rfind from position 0 yields 0 only when the text starts with the prefix, so this checks
        // which source the message names.
        EXPECT_EQ(errors.last().rfind("[qvtcat/lei/lei_d,", 0), 0u) << errors.last();
        EXPECT_NE(errors.last().find("] error 0.\n" + std::string(r.message)), std::string::npos) << errors.last();
    }
}

// Each reader but the last gets one header with a foreign type and one with a version it does not
// know; the generic history reader gets the same pair. The foreign types are those of neighbouring
// records, which a misplaced read would be likely to meet.
TEST_F(LeiFile, SubRecordReadersCheckTypeAndVersion)
{
    struct row {
        std::vector<int32_t> words;
        void *(*read)(FILE *);
        const char *message;
    };
    // The readers return different pointer types. Lambdas without captures convert to one plain
    // function pointer type, so a single table can hold them.
    auto fst = [](FILE *f) -> void * { return read_lei_fst_rules(f); };
    auto history = [](FILE *f) -> void * { return read_lei_history(f); };
    auto nh = [](FILE *f) -> void * { return read_lei_nh_history(f); };
    auto gen = [](FILE *f) -> void * { return read_lei_gen_history(f); };
    const std::vector<row> rows = {
        {{LEI_HISTORY_TYPE, 1}, fst, "Unknown file type"},
        {{LEI_FST_RULES_TYPE, 2}, fst, "Unknown version"},
        {{LEI_FST_RULES_TYPE, 1}, history, "Incorrect file type"},
        {{LEI_HISTORY_TYPE, 2}, history, "Unknown version"},
        {{LEI_HISTORY_TYPE, 1}, nh, "Incorrect file type"},
        {{LEI_NH_HISTORY_TYPE, 0}, nh, "Unknown version"},
        {{LEI_NH_HISTORY_TYPE, 1}, gen, "Incorrect file type"},
        {{LEI_GEN_HISTORY_TYPE, 2}, gen, "Unknown version"},
    };
    for (const row &r : rows) {
        qv_test::ErrorRecorder errors;
        FILE *f = qv_test::stream_of(bytes_from(r.words));
        EXPECT_EQ(r.read(f), nullptr) << r.message;
        p_fclose(f);
        EXPECT_NE(errors.last().find("] error 0.\n" + std::string(r.message)), std::string::npos) << errors.last();
    }
    // The generic history is its two words only.
    FILE *f = qv_test::stream_of(bytes_from({LEI_GEN_HISTORY_TYPE, 1}));
    lei_gen_history *g = read_lei_gen_history(f);
    p_fclose(f);
    EXPECT_NE(g, nullptr);
    rm_lei_gen_history(g, 0);
}

// Cuts the record at many lengths. No cut may yield an engine, and up to the light concepts each
// one must also leave a message.
TEST_F(LeiFile, EveryTruncationGivesAnErrorNotACrash)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    const std::string bytes = bytes_of(full.e);
    // The light concepts' own reader lets a few cut tables go without a message; up to its
    // record every cut is reported.
    light_concepts *lights = full.e->light_concepts;
    full.e->light_concepts = nullptr;
    // With the light concepts detached the output ends in their one-word absent mark, so its size
    // less 4 is the offset where their record begins. If that output had 1000 bytes, they would
    // begin at 996.
    const size_t lights_at = bytes_of(full.e).size() - 4;
    // Put back before the loop, so that the holder releases them with the engine.
    full.e->light_concepts = lights;
    // Single steps cover the headers closely. Later steps of 7 still reach each position within a
    // word: 400, 407, 414 and 421 leave 0, 3, 2 and 1 when divided by 4.
    for (size_t n = 0; n < bytes.size(); n += (n < 400 ? 1 : 7)) {
        qv_test::ErrorRecorder errors;
        lei *e = read_back(bytes.substr(0, n));
        EXPECT_EQ(e, nullptr) << n;
        // A cut exactly at lights_at removes the whole light concepts record, mark included, and
        // must still be reported.
        if (n <= lights_at) {
            EXPECT_GT(errors.count(), 0u) << n;
        }
        rm_lei(e, 0);
    }
}

TEST_F(LeiFile, RulesOutsideTheirElementListsAreRefused)
{
    // These seven words are the type, the version and five absent objects; the next word is the
    // rule count.
    std::vector<int32_t> words(kEmptyEngine.begin(), kEmptyEngine.begin() + 7);
    // One rule starting at 1 with two elements over a list of two.
    for (int32_t w : {1, 1, 2, 2, 0, static_cast<int32_t>(QV_END_OF_LIST), 0, 0, 0, 0, 0, 0, 0})
        words.push_back(w);
    qv_test::ErrorRecorder errors;
    // The rule asks for elements 1 and 2 while the list has 0 and 1: its end, 1 + 2 = 3, lies past
    // the element count 2.
    EXPECT_EQ(read_back(bytes_from(words)), nullptr);
    EXPECT_TRUE(errors.any_contains("Corrupt fact engine")) << errors.last();
}

TEST_F(LeiFile, RulesWithoutTheirAutomatonAreNotWritten)
{
    engine_holder e(init_lei());
    lei_test::add_rules(e.e);
    // The automaton is the one thing taken away. The pointer must then be cleared, or the holder
    // would release the object a second time.
    rm_fsobject(e.e->rule_fso);
    e.e->rule_fso = nullptr;
    qv_test::ErrorRecorder errors;
    FILE *f = tmpfile();
    EXPECT_EQ(write_lei(f, e.e), 0);
    // Position 0 shows that the refusal comes before the first byte, so no half record is left
    // behind.
    EXPECT_EQ(ftell(f), 0);
    p_fclose(f);
    EXPECT_TRUE(errors.any_contains("Rules without their element lists or automaton")) << errors.last();
}

TEST_F(LeiFile, WriterReportsEveryFailedWrite)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    // Only a return of 1 counts as success. The bytes handed back must equal an ordinary write,
    // which also shows that the failed attempts did not change the engine.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_lei(f, full.e) == 1; });
    EXPECT_EQ(whole, bytes_of(full.e));
}

TEST_F(LeiFile, SaveAndLoadGoThroughTheFileHeader)
{
    qv_test::ScratchDir dir;
    engine_holder full(lei_test::full_engine(dir));
    const std::string path = dir.path() + "/engine.lei";
    ASSERT_EQ(save_lei(path.c_str(), full.e), 1);
    engine_holder back(load_lei(path.c_str()));
    ASSERT_NE(back.e, nullptr);
    // Two engines share no pointers, so equality is judged by what they write.
    EXPECT_EQ(bytes_of(back.e), bytes_of(full.e));
    // Another file type, or no file, gives none without a message.
    const std::string other = dir.write("other.bin", bytes_from({1, 12345, LEI_TYPE, 2}));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_lei(other.c_str()), nullptr);
    EXPECT_EQ(load_lei((dir.path() + "/missing").c_str()), nullptr);
    // A path that cannot be opened makes saving return 0, and the count below shows that this too
    // stays silent.
    EXPECT_EQ(save_lei((dir.path() + "/no/such/dir").c_str(), full.e), 0);
    EXPECT_EQ(errors.count(), 0u);
}

}  // namespace
