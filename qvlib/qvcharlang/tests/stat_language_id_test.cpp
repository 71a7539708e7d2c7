// Tests of the byte-pair language identifier: loading from a configuration, scoring, choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "qvcharlang/stat_language_id/stat_language_id.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// A score table file: the given pairs set, every other entry `rest`, count doubles long.
std::string table_bytes(const std::vector<std::pair<uint32_t, double>> &scores, double rest = 0.0,
                        uint32_t count = STAT_LANGUAGE_ID_PAIRS)
{
    std::vector<double> table(count, rest);
    // Pairs that lie beyond a shortened table are skipped, so the same call can describe a file
    // that ends early.
    for (const auto &[index, score] : scores)
        if (index < count)
            table[index] = score;
    std::string bytes;
    for (double d : table) {
        uint64_t bits;
        // The bits are copied rather than converted, so the file holds the exact double, eight
        // bytes for each score.
        memcpy(&bits, &d, sizeof bits);
        bytes += qv_test::le64(static_cast<int64_t>(bits));
    }
    return bytes;
}

// The first byte is the high one: 't', 'h' gives 116 * 256 + 104 = 29800. The order matters, since
// 'h', 't' is another entry.
uint32_t pair(unsigned char a, unsigned char b)
{
    return a * 256u + b;
}

// Frees the record at the end of the scope, also when an ASSERT leaves the test early. It passes
// owner 0, which is what a freshly loaded record has. A copy would release the same record twice,
// so objects of this type must not be copied.
struct Loaded {
    stat_language_id *sli = nullptr;
    ~Loaded() { rm_stat_language_id(sli, 0); }
};

std::string choose(const stat_language_id *sli, const std::string &text, int *found = nullptr)
{
    // The name starts with a known text, so a call that chooses nothing can be seen to leave it
    // alone.
    d_string *name = strdup_d_string("unchanged");
    const int got = lang_find_stat_language_id(name, text.data(), text.size(), sli);
    if (found != nullptr)
        *found = got;
    // The result is copied out before the d_string is freed.
    std::string result(get_buff_d_string(name), last_c_d_string(name));
    free_d_string(name);
    return result;
}

TEST(StatLanguageId, ChoosesTheLanguageWhoseTableScoresTheTextHighest)
{
    ScratchDir dir;
    const std::string en = dir.write("en.tab", table_bytes({{pair('t', 'h'), 2.0}, {pair('h', 'e'), 2.0}}));
    const std::string de = dir.write("de.tab", table_bytes({{pair('c', 'h'), 3.0}, {pair('e', 'i'), 1.5}}));
    const std::string config = dir.write("stat.cfg", "english=" + en + "\ngerman=" + de + "\n");
    Loaded l{load_stat_language_id(config.c_str())};
    ASSERT_NE(l.sli, nullptr);
    EXPECT_EQ(l.sli->nb_languages, 2u);
    EXPECT_EQ(l.sli->use_count, 0);
    EXPECT_EQ(l.sli->owner, 0);
    EXPECT_EQ(l.sli->capacity, STAT_LANGUAGE_ID_FIRST_CAPACITY);
    // The score is the sum over neighbouring bytes: "th" 2.0 and "he" 2.0 give 4.0.
    EXPECT_DOUBLE_EQ(score_stat_language_id(l.sli, 0, "the", 3), 4.0);
    // "ic" has no score in the German table and adds 0.0, so only the 3.0 of "ch" counts.
    EXPECT_DOUBLE_EQ(score_stat_language_id(l.sli, 1, "ich", 3), 3.0);
    EXPECT_EQ(choose(l.sli, "the other"), "english");
    // The German table gives 1.5 for "ei" and 3.0 for "ch", 4.5 in all, and the English one gives
    // 0.0.
    EXPECT_EQ(choose(l.sli, "eich"), "german");
}

TEST(StatLanguageId, ShortTextsAndEmptyRecordsChooseNothingAndLeaveTheName)
{
    ScratchDir dir;
    const std::string t = dir.write("a.tab", table_bytes({}, 1.0));
    Loaded l{load_stat_language_id(dir.write("c", "a=" + t + "\n").c_str())};
    ASSERT_NE(l.sli, nullptr);
    int found = -1;
    // One byte forms no pair, so there is nothing to score even though each entry of the table is
    // 1.0.
    EXPECT_EQ(choose(l.sli, "x", &found), "unchanged");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(choose(l.sli, "", &found), "unchanged");
    EXPECT_EQ(found, 0);
    // Two bytes form one pair, the least that can lead to a choice.
    EXPECT_EQ(choose(l.sli, "xy", &found), "a");
    EXPECT_EQ(found, 1);

    // A configuration without a usable line still gives a record, with no languages in it. Null is
    // not the sign for an empty configuration.
    Loaded empty{load_stat_language_id(dir.write("none", "no equals sign here\n").c_str())};
    ASSERT_NE(empty.sli, nullptr);
    EXPECT_EQ(empty.sli->nb_languages, 0u);
    EXPECT_EQ(choose(empty.sli, "some text", &found), "unchanged");
    EXPECT_EQ(found, 0);
}

TEST(StatLanguageId, EveryWhiteSpaceByteScoresAsASpace)
{
    ScratchDir dir;
    // The entries for the tab and the line end hold 100.0 as bait: reading either of them would
    // lift the score far above 1.75.
    const std::string t = dir.write("t.tab", table_bytes({{pair('a', ' '), 1.25}, {pair(' ', 'b'), 0.5},
                                                          {pair('a', '\t'), 100.0}, {pair('\n', 'b'), 100.0}}));
    Loaded l{load_stat_language_id(dir.write("c", "x=" + t + "\n").c_str())};
    ASSERT_NE(l.sli, nullptr);
    for (char blank : {' ', '\t', '\n', '\v', '\f', '\r'}) {
        const std::string text = std::string("a") + blank + "b";
        SCOPED_TRACE(static_cast<int>(blank));
        // 1.25 + 0.5 is exact in binary, so the sum can be compared without a tolerance.
        EXPECT_EQ(score_stat_language_id(l.sli, 0, text.data(), text.size()), 1.75);
        EXPECT_EQ(pair_index_stat_language_id('a', static_cast<unsigned char>(blank)), pair('a', ' '));
    }
}

TEST(StatLanguageId, BytesAreTakenAsUnsignedValues)
{
    ScratchDir dir;
    const std::string t = dir.write("t.tab", table_bytes({{pair(0xFF, 0x80), 7.0}, {pair(0x80, 0xFF), 1.0}}));
    Loaded l{load_stat_language_id(dir.write("c", "x=" + t + "\n").c_str())};
    ASSERT_NE(l.sli, nullptr);
    // The pairs are FF 80 with index 65408 and 80 FF with index 33023, so 7.0 + 1.0 = 8.0. Taken
    // as signed values, these bytes would give indexes outside the table.
    EXPECT_EQ(score_stat_language_id(l.sli, 0, "\xff\x80\xff", 3), 8.0);
    EXPECT_EQ(pair_index_stat_language_id(0xFF, 0xFF), 65535u);
}

// Scores in configuration order: the first stays chosen on a tie, unless it scores exactly 0.0.
TEST(StatLanguageId, TiesKeepTheFirstLanguageUnlessItScoresZero)
{
    struct Case {
        double first, second, third;
        const char *want;
    };
    // In {0.0, -3.0, -5.0} the second score replaces the first because that is exactly 0.0,
    // although -3.0 is lower. The third then fails to beat -3.0, so "second" stays. With three
    // zeros each language replaces the one before, and "third" is left.
    const Case cases[] = {
        {1.0, 1.0, 1.0, "first"},  {1.0, 2.0, 2.0, "second"}, {0.0, -3.0, -5.0, "second"},
        {0.0, 0.0, -1.0, "third"}, {0.0, 0.0, 0.0, "third"},   {-1.0, -1.0, -0.5, "third"},
        {2.0, 0.0, 2.0, "first"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        // The files are rewritten in each round under the same names, so each case must load its
        // own record.
        const std::string config = "first=" + dir.write("1", table_bytes({{pair('a', 'b'), c.first}})) +
                                   "\nsecond=" + dir.write("2", table_bytes({{pair('a', 'b'), c.second}})) +
                                   "\nthird=" + dir.write("3", table_bytes({{pair('a', 'b'), c.third}})) + "\n";
        Loaded l{load_stat_language_id(dir.write("c", config).c_str())};
        ASSERT_NE(l.sli, nullptr);
        EXPECT_EQ(choose(l.sli, "ab"), c.want);
    }
}

TEST(StatLanguageId, ConfigurationLinesSplitAtTheFirstEqualsSign)
{
    ScratchDir dir;
    // The file name itself holds an equals sign, so a split at the last one would give a wrong
    // name and a wrong path.
    const std::string t = dir.write("t=1.tab", table_bytes({}, 1.0));
    const std::string config = "# comment without the sign\n"
                               "\n"
                               "=" + t + "\n"
                               "a b=" + t + "\r\n"
                               "last=" + t;   // no line end
    Loaded l{load_stat_language_id(dir.write("c", config).c_str())};
    ASSERT_NE(l.sli, nullptr);
    // The comment and the blank line have no equals sign and add no language. The CR before the
    // second line end must not become part of the path, or that table could not be opened.
    ASSERT_EQ(l.sli->nb_languages, 3u);
    // An empty name before the sign is accepted and keeps its place in the order.
    EXPECT_STREQ(get_buff_d_string(l.sli->names[0]), "");
    EXPECT_STREQ(get_buff_d_string(l.sli->names[1]), "a b");
    EXPECT_STREQ(get_buff_d_string(l.sli->names[2]), "last");
}

TEST(StatLanguageId, UnreadableFilesAreReportedAndSkippedEmptyTablesSilently)
{
    ScratchDir dir;
    const std::string good = dir.write("good", table_bytes({}, 1.0));
    const std::string empty = dir.write("empty", "");
    const std::string seven = dir.write("seven", "1234567");   // not one whole double
    const std::string fifo = dir.at("fifo");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a loader
    // that opened it that way would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = dir.at("missing");
    const std::string config = "m=" + missing + "\ne=" + empty + "\ns=" + seven + "\nf=" + fifo + "\nd=" +
                               dir.path() + "\ng=" + good + "\n";
    ErrorRecorder errors;
    Loaded l{load_stat_language_id(dir.write("c", config).c_str())};
    ASSERT_NE(l.sli, nullptr);
    // Skipped entries take no slot, so the last line of the configuration ends up at index 0.
    ASSERT_EQ(l.sli->nb_languages, 1u);
    EXPECT_STREQ(get_buff_d_string(l.sli->names[0]), "g");
    // The reports come in configuration order, for the missing file, the FIFO and the directory.
    // The empty file and the one with seven bytes give none.
    ASSERT_EQ(errors.count(), 3u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.raised()[0].text, "Unable to open " + missing + ".");
    EXPECT_EQ(errors.raised()[1].text, "Unable to open " + fifo + ".");
    EXPECT_EQ(errors.raised()[2].text, "Unable to open " + dir.path() + ".");

    // A configuration that cannot be opened is reported, yet the caller still gets an empty record
    // and not null.
    Loaded none{load_stat_language_id(missing.c_str())};
    ASSERT_NE(none.sli, nullptr);
    EXPECT_EQ(none.sli->nb_languages, 0u);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

// A short table keeps the scores it has and 0.0 for the rest, not the previous language's.
TEST(StatLanguageId, AShortTableScoresZeroWhereItEnds)
{
    ScratchDir dir;
    const std::string full = dir.write("full", table_bytes({{pair('a', 'b'), -1.0}}, -2.0));
    // This file holds three doubles, 5.0 and two zeros, and is loaded after the full one so that
    // leftovers would show.
    const std::string shorter = dir.write("short", table_bytes({{0, 5.0}}, 0.0, 3));
    Loaded l{load_stat_language_id(dir.write("c", "full=" + full + "\nshort=" + shorter + "\n").c_str())};
    ASSERT_NE(l.sli, nullptr);
    ASSERT_EQ(l.sli->nb_languages, 2u);
    EXPECT_EQ(l.sli->tables[1][0], 5.0);
    for (uint32_t i = 1; i < STAT_LANGUAGE_ID_PAIRS; i++)
        ASSERT_EQ(l.sli->tables[1][i], 0.0) << i;
    // "ab" scores -1.0 in the full table and 0.0 in the short one, so the short one wins. Had the
    // old scores stayed, both would score -1.0 and the tie would go to "full".
    EXPECT_EQ(choose(l.sli, "ab"), "short");
}

TEST(StatLanguageId, AHundredAndOneLanguagesDoubleTheCapacity)
{
    ScratchDir dir;
    const std::string t = dir.write("t", table_bytes({{pair('z', 'z'), 1.0}}));
    const std::string best = dir.write("best", table_bytes({{pair('z', 'z'), 9.0}}));
    std::string config;
    // A hundred entries fill the first capacity, so the one added after the loop forces the growth
    // to 200.
    for (int i = 0; i < 100; i++)
        config += "l" + std::to_string(i) + "=" + t + "\n";
    config += "l100=" + best + "\n";
    Loaded l{load_stat_language_id(dir.write("c", config).c_str())};
    ASSERT_NE(l.sli, nullptr);
    EXPECT_EQ(l.sli->nb_languages, 101u);
    EXPECT_EQ(l.sli->capacity, 200u);
    // The names loaded before the growth must still be there, in the same order.
    for (uint32_t i = 0; i < 101; i++)
        ASSERT_EQ(get_buff_d_string(l.sli->names[i]), "l" + std::to_string(i));
    // The winner is the entry added after the growth, with 9.0 against 1.0, so its table must be
    // reachable as well.
    EXPECT_EQ(choose(l.sli, "zz"), "l100");
}

TEST(StatLanguageId, ReleaseHonoursOwnerAndUseCount)
{
    ScratchDir dir;
    const std::string t = dir.write("t", table_bytes({}, 1.0));
    stat_language_id *sli = load_stat_language_id(dir.write("c", "a=" + t + "\n").c_str());
    ASSERT_NE(sli, nullptr);
    // Owner and count are set by hand, since a freshly loaded record has 0 in both.
    sli->owner = 7;
    sli->use_count = 2;
    rm_stat_language_id(sli, 3);   // not the owner: nothing happens
    EXPECT_EQ(sli->use_count, 2);
    // With the right owner the call takes one use away, from 2 to 1, and the record stays usable,
    // as the choice below shows.
    rm_stat_language_id(sli, 7);
    EXPECT_EQ(sli->use_count, 1);
    EXPECT_EQ(choose(sli, "ab"), "a");
    rm_stat_language_id(sli, 7);   // freed: the sanitizer tells a leak or a double free
    // A null record is accepted, which the destructor of Loaded relies on when a load has failed.
    rm_stat_language_id(nullptr, 0);
}

TEST(StatLanguageId, RefusedAllocationsGiveNullWithoutLeaks)
{
    ScratchDir dir;
    const std::string t = dir.write("t", table_bytes({}, 1.0));
    std::string config;
    // Several languages give a refusal more places to strike, also when earlier languages are
    // already loaded and have to be released.
    for (int i = 0; i < 3; i++)
        config += "l" + std::to_string(i) + "=" + t + "\n";
    const std::string path = dir.write("c", config);
    // The lambda supplies owner 0, the value in a fresh record. With another owner the release
    // would do nothing and the record would leak.
    qv_test::run_fault_loop([&] { return load_stat_language_id(path.c_str()); },
                            [](stat_language_id *sli) { rm_stat_language_id(sli, 0); });
}

}  // namespace
