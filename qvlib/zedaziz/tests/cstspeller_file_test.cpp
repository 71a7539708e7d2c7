// The context-sensitive speller's stored form, its file and its rule configuration: round
// trips, bad headers, every truncation, failing writes, the compatibility date.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/tests/cstspeller_test_support.h"

namespace {

using cstspeller_test::CstspellerTest;

const char *const kTexts[] = {"there car is big", "their is a car", "bigger then the house", "we go too go",
                              "they're house is bigger then their car", "the car is red"};

// The stored bytes of s.
std::string bytes_of(const cstspeller *s)
{
    qv_test::FailingStream stream;
    EXPECT_EQ(write_cstspeller(stream.file(), s), 1);
    // The record may still sit in the stdio buffer after the write, so it is flushed before
    // bytes() is asked for it.
    fflush(stream.file());
    return stream.bytes();
}

// The speller read back from bytes, or null.
cstspeller *from_bytes(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    cstspeller *s = read_cstspeller(in);
    p_fclose(in);
    return s;
}

class CstspellerFileTest : public CstspellerTest {
  protected:
    // Every text's suggestions with s.
    std::vector<std::string> answers(const cstspeller *s)
    {
        std::vector<std::string> out;
        for (const char *text : kTexts)
            out.push_back(suggestions(text, s));
        return out;
    }
    // A speller with every component: tokenizer, sentence tokenizer, tagger, rule names.
    cstspeller *full_speller()
    {
        // The empty line after build_mode ends the header; without it the rules below would be
        // read as header lines and dropped. The debug mode makes the speller keep its rule names,
        // four of them here.
        const std::string config = "tokenizer: " + files_.tokenizer + "\nsentence_tokenizer: " +
                                   files_.sentence_tokenizer + "\ntagger: " + files_.tagger +
                                   "\nbuild_mode: debug\n\n" + rules_text();
        return build_cstspeller_from_config(dir_.write("full.cfg", config).c_str());
    }
    static std::string rules_text()
    {
        std::string text;
        for (const char *rule : cstspeller_test::kRules)
            text += std::string(rule) + "\n";
        return text;
    }
};

TEST_F(CstspellerFileTest, AReadSpellerAnswersAndWritesLikeTheWrittenOne)
{
    for (cstspeller *s : {default_speller(), full_speller()}) {
        ASSERT_NE(s, nullptr);
        const std::string bytes = bytes_of(s);
        cstspeller *back = from_bytes(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(answers(back), answers(s));
        EXPECT_EQ(answers(s)[0], "there>their@0.462");
        // Equal answers alone would not show a loss in a part that these texts never touch; equal
        // bytes do.
        EXPECT_EQ(bytes_of(back), bytes);
        EXPECT_EQ(back->nb_rules, s->nb_rules);
        EXPECT_EQ(back->nb_rule_names, s->nb_rule_names);
        EXPECT_EQ(get_tkzo_cstspeller(back) != nullptr, get_tkzo_cstspeller(s) != nullptr);
        EXPECT_EQ(get_stkzo_cstspeller(back) != nullptr, get_stkzo_cstspeller(s) != nullptr);
        rm_cstspeller(back, 0);
        rm_cstspeller(s, 0);
    }
}

TEST_F(CstspellerFileTest, TheFileHoldsTheHeaderAndTheRecord)
{
    cstspeller *s = full_speller();
    ASSERT_NE(s, nullptr);
    EXPECT_NE(get_tkzo_cstspeller(s), nullptr);
    EXPECT_NE(get_stkzo_cstspeller(s), nullptr);
    EXPECT_EQ(s->nb_rule_names, 4u);
    const std::string path = dir_.at("speller.cst");
    ASSERT_EQ(save_cstspeller(path.c_str(), s), 1);
    cstspeller *back = load_cstspeller(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(answers(back), answers(s));
    rm_cstspeller(back, 0);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_cstspeller(dir_.at("missing").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir_.at("missing"));
    // The tagger file exists and opens, so this gets past the first failure and is refused on its
    // type instead.
    EXPECT_EQ(load_cstspeller(files_.tagger.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type");
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerFileTest, TheStoredLayoutStillReadsBackToTheSameSpeller)
{
    // The test rules without components, saved by the cstspeller program.
    const std::string golden = qv_test::source_path("qvlib/zedaziz/tests/testdata/cstspeller_v1.bin");
    cstspeller *s = load_cstspeller(golden.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nb_rules, 4u);
    EXPECT_EQ(s->nb_sets, 4u);
    EXPECT_EQ(get_tagger_cstspeller(s), nullptr);
    cstspeller *built = speller(std::vector<std::string>(std::begin(cstspeller_test::kRules),
                                                         std::end(cstspeller_test::kRules)),
                                false, false);
    ASSERT_NE(built, nullptr);
    FILE *in = fopen(golden.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string stored;
    // c is an int so that a stored byte of 255 stays distinct from EOF and does not end the copy
    // early.
    for (int c = fgetc(in); c != EOF; c = fgetc(in))
        stored += static_cast<char>(c);
    fclose(in);
    // The file is two four-byte words, 1 and the speller type, then the record, which itself
    // starts with the type again. A change in what the builder or the writer puts out fails here,
    // even when the stored file still reads.
    EXPECT_EQ(qv_test::le32(1) + qv_test::le32(CSTSPELLER_TYPE) + bytes_of(built), stored);
    EXPECT_EQ(bytes_of(s), bytes_of(built));
    rm_cstspeller(built, 0);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerFileTest, AnEngineOutlivesTheSpellerItMatchedWith)
{
    // The read speller holds a tagger of its own; the engine's tagged words keep it alive.
    cstspeller *built = full_speller();
    ASSERT_NE(built, nullptr);
    cstspeller *read = from_bytes(bytes_of(built));
    rm_cstspeller(built, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(suggestions("there car", read), "there>their@0.462");
    rm_cstspeller(read, 0);
    // The engine last worked with a speller that is now gone; matching with another one must not
    // pick up anything left from it.
    cstspeller *other = default_speller();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(suggestions("their is", other), "their>there@0.462");
    rm_cstspeller(other, 0);
}

TEST_F(CstspellerFileTest, ABadTypeOrVersionIsRefused)
{
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    const std::string bytes = bytes_of(s);
    struct Case {
        std::string bytes;
        const char *message;
    };
    // The type fills bytes 0 to 3, the version 4 to 7 and the first part tag 8 to 11. Each damaged
    // case swaps one of these words and keeps the rest, so the message names the check that
    // stopped it.
    const Case kCases[] = {
        {qv_test::le32(989762232) + bytes.substr(4), "Incorrect file type"},
        {bytes.substr(0, 4) + qv_test::le32(2) + bytes.substr(8), "Unknown version"},
        {bytes.substr(0, 4) + qv_test::le32(0) + bytes.substr(8), "Unknown version"},
        {bytes.substr(0, 8) + qv_test::le32(77) + bytes.substr(12), "Corrupt context-sensitive speller: bad part tag"},
        {"", "Truncated context-sensitive speller"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(from_bytes(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerFileTest, EveryTruncationIsRefusedCleanly)
{
    cstspeller *s = full_speller();
    ASSERT_NE(s, nullptr);
    const std::string bytes = bytes_of(s);
    qv_test::ErrorRecorder errors;
    // The cuts must stay below the full size, as substr with the whole length would give back a
    // complete record.
    for (uint64_t cut : qv_test::failure_points(bytes.size(), 1500)) {
        SCOPED_TRACE(cut);
        cstspeller *back = from_bytes(bytes.substr(0, cut));
        EXPECT_EQ(back, nullptr);
        rm_cstspeller(back, 0);
    }
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerFileTest, FlippedBytesNeverCrashTheReader)
{
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    const std::string bytes = bytes_of(s);
    qv_test::ErrorRecorder errors;
    // Type and version, the first eight bytes, are left alone, since damage there would be refused
    // before the parts are reached. Point 0 therefore hits byte 8, the start of the first part
    // tag.
    for (uint64_t point : qv_test::failure_points(bytes.size() - 8, 400)) {
        const uint64_t at = 8 + point;
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
        cstspeller *back = from_bytes(damaged);
        // A flipped byte may still leave a readable speller. It is matched too, but its answers
        // are not compared, since a changed weight may rightly change them.
        if (back != nullptr)
            for (const char *text : kTexts)
                match_cstspeller(result_, text, back, context_, engine_);
        rm_cstspeller(back, 0);
    }
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerFileTest, ReadingAndMatchingSurviveEveryFailedAllocation)
{
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    const std::string bytes = bytes_of(s);
    rm_cstspeller(s, 0);
    qv_test::ErrorRecorder errors;
    // The loop raises n until a run finishes with no allocation refused, which means that n has
    // passed the number the run makes. Starting from true lets the first round in, and the check
    // after the loop tells this end from stopping at 5000.
    bool failed = true;
    for (uint64_t n = 1; failed && n < 5000; n++) {
        SCOPED_TRACE(n);
        cstspeller_engine *engine = nullptr;
        cstspeller_result *result = nullptr;
        cstspeller *back = nullptr;
        {
            // The failing lasts for this block only, so the checks and releases after it run
            // undisturbed. Each of the three objects may come out null, and the match needs them
            // all.
            qv_test::FailNthAllocation fail(n);
            back = from_bytes(bytes);
            engine = init_cstspeller_engine();
            result = init_cstspeller_result();
            if (back != nullptr && engine != nullptr && result != nullptr)
                match_cstspeller(result, "they're house is bigger then their car", back, context_, engine);
            failed = fail.failed();
        }
        if (!failed) {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(get_nb_suggestions_cstspeller_result(result), 3u);
        }
        rm_cstspeller_result(result, 0);
        rm_cstspeller_engine(engine, 0);
        rm_cstspeller(back, 0);
    }
    EXPECT_FALSE(failed);
}

TEST_F(CstspellerFileTest, TheWriterSurvivesEveryFailingWrite)
{
    cstspeller *s = full_speller();
    ASSERT_NE(s, nullptr);
    qv_test::run_write_failure_loop([&](FILE *f) { return write_cstspeller(f, s) == 1; });
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerFileTest, AnEarlyCompatibilityDateWritesTheTypeAlone)
{
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    // The stamp is not tied to a speller or a stream: it holds for later writes until it is set
    // again. With the earlier date the record shrinks to its four type bytes, and the write still
    // reports 1 in bytes_of.
    set_qv_write_time_stamp(20110712);
    EXPECT_EQ(bytes_of(s), qv_test::le32(CSTSPELLER_TYPE));
    set_qv_write_time_stamp(20110713);
    EXPECT_GT(bytes_of(s).size(), 8u);
    // Back to 0, or tests that run afterwards would write under this date.
    set_qv_write_time_stamp(0);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerFileTest, TheConfigurationHeaderEndsAtTheFirstSeparatorLine)
{
    struct Case {
        std::string text;
        uint32_t rules;
    };
    // An empty line, a line of blanks and a line starting with # all serve as separator. The
    // second case has none, so its four rules count as header and no speller comes out, which the
    // table writes as 0. After the separator, malformed lines are dropped without losing the rules
    // around them.
    const Case kCases[] = {
        // A rule line before any separator stands in the header: no known key, ignored.
        {"_QVW_/car$their$there$1\n\n" + rules_text(), 4},
        {rules_text(), 0},
        {"\n" + rules_text(), 4},
        {"# rules\n" + rules_text(), 4},
        {"  \n" + rules_text() + "# a comment\n\nno dollar here\n", 4},
        {"unknown: value\nbuild_mode: release\n\n" + rules_text() + "bad$rule\n", 4},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        cstspeller *s = build_cstspeller_from_config(dir_.write("rules.cfg", c.text).c_str());
        if (c.rules == 0) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->nb_rules, c.rules);
        EXPECT_EQ(s->nb_rule_names, 0u);
        EXPECT_EQ(get_tagger_cstspeller(s), nullptr);
        rm_cstspeller(s, 0);
    }
}

TEST_F(CstspellerFileTest, TheConfigurationsFailuresAreReported)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string missing = dir_.at("missing.bin");
    // A component that cannot be loaded fails the whole build, however good the rules are. Without
    // any rule line the result is null too, but nothing is reported, so the wanted message is
    // empty; a lone malformed rule leaves its own message.
    const Case kCases[] = {
        {"sentence_tokenizer: " + missing + "\n\n" + rules_text(), "Unable to load " + missing},
        {"tagger: " + missing + "\n\n" + rules_text(), "Unable to load " + missing},
        {"tokenizer: " + missing + "\n\n" + rules_text(), "Unable to load " + missing},
        {"\n# no rules\n", ""},
        {"\nbad$rule\n", "Bad format for rule bad$rule."},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_cstspeller_from_config(dir_.write("bad.cfg", c.text).c_str()), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_cstspeller_from_config(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing);
}

TEST_F(CstspellerFileTest, TheEnglishRuleFileBuildsWithTheFixturesComponents)
{
    const std::string rules = qv_test::source_path("qvlib/zedaziz/data/en/confusion.rules");
    FILE *in = fopen(rules.c_str(), "rb");
    ASSERT_NE(in, nullptr) << rules;
    std::string text;
    for (int c = fgetc(in); c != EOF; c = fgetc(in))
        text += static_cast<char>(c);
    fclose(in);
    // No separator follows the two keys here, so the rule file has to bring one before its first
    // rule: a rule above it would be taken for a header line and dropped.
    const std::string config = "tokenizer: " + files_.tokenizer + "\ntagger: " + files_.tagger + "\n" + text;
    cstspeller *s = build_cstspeller_from_config(dir_.write("en.cfg", config).c_str());
    ASSERT_NE(s, nullptr);
    // The count is a lower bound, so rules may be added to the file, but the two answers below fix
    // the votes: a lead of 100 gives 0.462, one of 80 gives 0.380.
    EXPECT_GE(s->nb_rules, 4u);
    EXPECT_EQ(answers(s)[0], "there>their@0.462");
    EXPECT_EQ(suggestions("we go too go", s), "too>to@0.380");
    rm_cstspeller(s, 0);
}

}   // namespace
