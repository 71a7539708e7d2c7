/*
 * Feeds word lists to read_fetchd_args and checks the outcome, the record it fills and the exact
 * text it writes on its two streams. read_words builds the argument vector and returns a Read
 * whose args point into the caller's words, so each test keeps its word list alive while it looks
 * at the record. Tests of refused and help command lines compare the streams, while the accepted
 * ones compare the record, with plug-in commands turned back into strings by command_of.
 */
#include "qvcrawler/fetchd_args.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Compared byte for byte, including the space before the newline.
const std::string kUsage =
    "Usage: _fetchd [-conf crawler.conf] [-crawler-name name] [-spiders <int>] [-admin-port <int>] "
    "[-stop-when-empty] [-restore] [-admin-thread-sleep-time <int>] [-no-libxml] \n";

struct Read {
    fetchd_args_outcome outcome;
    fetchd_args args;
    std::string out;
    std::string err;
};

// Reads from the start whatever was written, then closes the file, so each stream can be read
// once.
std::string text_of(FILE *file)
{
    std::string text;
    rewind(file);
    char chunk[512];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    fclose(file);
    return text;
}

// The words stay alive in words for the borrowed pointers of the record.
Read read_words(std::vector<std::string> &words)
{
    std::vector<char *> argv{const_cast<char *>("_fetchd")};
    // These pointers go into the strings themselves, so words must not grow or be changed while
    // the record is in use: a reallocation would move short strings and leave args dangling.
    for (std::string &w : words)
        argv.push_back(w.data());
    // argv ends with a null pointer that argc does not count: for the single word -h the vector
    // holds three entries and argc is 2.
    argv.push_back(nullptr);
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    Read read{};
    read.outcome = read_fetchd_args(static_cast<int>(argv.size()) - 1, argv.data(), &read.args, out, err);
    read.out = text_of(out);
    read.err = text_of(err);
    return read;
}

// Copies a plug-in command into strings, checking that it ends with the null pointer an exec-style
// argument list needs and leaving that null out of the result.
std::vector<std::string> command_of(const std::vector<char *> &command)
{
    std::vector<std::string> words;
    EXPECT_FALSE(command.empty());
    EXPECT_EQ(command.back(), nullptr);
    // Adding 1 to i, rather than taking 1 from the unsigned size, keeps an empty vector from
    // wrapping round to a huge bound.
    for (size_t i = 0; i + 1 < command.size(); i++)
        words.emplace_back(command[i]);
    return words;
}

TEST(FetchdArgsTest, RefusedCommandLinesWriteTheirMessageAndTheUsageOnTheErrorStream)
{
    const struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{}, kUsage},                                                      // nothing at all
        {{"-bogus"}, "Unrecognized option: '-bogus'\n" + kUsage},
        {{"-conf", "a.xml", "-Conf"}, "Unrecognized option: '-Conf'\n" + kUsage},   // case-sensitive
        {{"-conf"}, kUsage},                                               // a value missing
        {{"-conf", "a.xml", "-spiders"}, kUsage},
        {{"-conf", "a.xml", "-url-date-map"}, kUsage},
        {{"-spiders", "4"}, kUsage},                                       // no mode
        {{"-crawler-name", "x", "-no-libxml"}, kUsage},
    };
    for (const auto &c : cases) {
        // read_words needs writable strings and the cases are const, so each round works on a copy
        // that lives as long as read.
        std::vector<std::string> words = c.words;
        Read read = read_words(words);
        EXPECT_EQ(read.outcome, FETCHD_ARGS_REFUSED) << testing::PrintToString(c.words);
        EXPECT_EQ(read.err, c.err) << testing::PrintToString(c.words);
        EXPECT_EQ(read.out, "");
    }
}

TEST(FetchdArgsTest, HelpWritesTheUsageOnTheOutputStream)
{
    // -h ends the reading where it stands: the mode given before it does not start a run, and the
    // unknown option after it is never reported.
    std::vector<std::string> words{"-conf", "a.xml", "-h", "-bogus"};
    Read read = read_words(words);
    EXPECT_EQ(read.outcome, FETCHD_ARGS_HELP);
    EXPECT_EQ(read.out, kUsage);
    EXPECT_EQ(read.err, "");
}

// Mode and file are set separately. -restore after -conf changes the mode and keeps a.xml, whereas
// -conf after -restore sets the mode back to a crawl. -load sets both, and a later -conf replaces
// both.
TEST(FetchdArgsTest, TheLastModeOptionWins)
{
    const struct {
        std::vector<std::string> words;
        fetchd_mode mode;
        const char *conf;
    } cases[] = {
        {{"-conf", "a.xml"}, FETCHD_CRAWL, "a.xml"},
        {{"-conf", "a.xml", "-restore"}, FETCHD_RESTORE, "a.xml"},
        {{"-restore", "-conf", "a.xml"}, FETCHD_CRAWL, "a.xml"},
        {{"-load", "b.xml"}, FETCHD_RESTORE, "b.xml"},
        {{"-conf", "a.xml", "-save"}, FETCHD_DUMP, "a.xml"},
        {{"-save"}, FETCHD_DUMP, nullptr},   // the entry refuses it for want of a file
        {{"-conf", "a.xml", "-create-parse-repository"}, FETCHD_WRITE_REPOSITORY, "a.xml"},
        {{"-load", "b.xml", "-conf", "a.xml"}, FETCHD_CRAWL, "a.xml"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> words = c.words;
        Read read = read_words(words);
        ASSERT_EQ(read.outcome, FETCHD_ARGS_RUN) << testing::PrintToString(c.words) << read.err;
        EXPECT_EQ(read.args.mode, c.mode) << testing::PrintToString(c.words);
        if (c.conf == nullptr)
            EXPECT_EQ(read.args.conf_path, nullptr);
        else
            EXPECT_STREQ(read.args.conf_path, c.conf);
    }
}

TEST(FetchdArgsTest, ValuesAndDefaults)
{
    // A bare -conf leaves every other field at its default, which the checks below pin down one by
    // one.
    std::vector<std::string> defaults{"-conf", "a.xml"};
    Read plain = read_words(defaults);
    ASSERT_EQ(plain.outcome, FETCHD_ARGS_RUN);
    EXPECT_EQ(plain.args.crawler_name, nullptr);
    EXPECT_EQ(plain.args.nb_spiders, 0);
    EXPECT_EQ(plain.args.admin_port, FETCHD_ADMIN_PORT_ABSENT);
    EXPECT_EQ(plain.args.admin_thread_sleep_time, 0);
    EXPECT_EQ(plain.args.stop_when_empty, 0);
    EXPECT_EQ(plain.args.no_libxml, 0);
    EXPECT_EQ(plain.args.raw_mode, 0);
    EXPECT_EQ(plain.args.parse_repository, nullptr);
    EXPECT_EQ(plain.args.url_date_map, nullptr);
    EXPECT_TRUE(plain.args.plugins.empty());

    std::vector<std::string> words{"-spiders", "4", "-conf", "a.xml", "-crawler-name", "news", "-admin-port", "-1",
                                   "-admin-thread-sleep-time", "250", "-stop-when-empty", "-no-libxml",
                                   "-parse-repository", "r.rep", "-url-date-map", "m.list", "-enable-raw"};
    Read read = read_words(words);
    ASSERT_EQ(read.outcome, FETCHD_ARGS_RUN) << read.err;
    EXPECT_STREQ(read.args.crawler_name, "news");
    EXPECT_EQ(read.args.nb_spiders, 4);
    // A leading minus does not make the word after -admin-port an option; it is taken as the
    // value.
    EXPECT_EQ(read.args.admin_port, -1);
    EXPECT_EQ(read.args.admin_thread_sleep_time, 250);
    EXPECT_EQ(read.args.stop_when_empty, 1);
    EXPECT_EQ(read.args.no_libxml, 1);
    EXPECT_STREQ(read.args.parse_repository, "r.rep");
    EXPECT_STREQ(read.args.url_date_map, "m.list");
    EXPECT_EQ(read.args.raw_mode, 8);

    // Numbers are not checked: a non-number reads as 0, one out of range as its bound.
    std::vector<std::string> odd{"-conf", "a.xml", "-spiders", "many", "-admin-port", "99999999999", "-force-raw"};
    Read lax = read_words(odd);
    ASSERT_EQ(lax.outcome, FETCHD_ARGS_RUN);
    EXPECT_EQ(lax.args.nb_spiders, 0);
    // 99999999999 does not fit in 32 bits and is held at 2147483647 instead of wrapping.
    EXPECT_EQ(lax.args.admin_port, INT32_MAX);
    EXPECT_EQ(lax.args.raw_mode, 255);
}

TEST(FetchdArgsTest, ContentPluginsTakeTheirWordsUpToASemicolonOrTheEnd)
{
    // Three ways for a command to end: the lone semicolon closes the first, so -spiders 4 is an
    // ordinary option again; ";end" closes the second, since a word that starts with a semicolon
    // is enough, and is itself dropped; the third has no semicolon and takes all the remaining
    // words.
    std::vector<std::string> words{"-conf", "a.xml", "-content-plugin", "/bin/prog", "-x", ";", "-spiders", "4",
                                   "-content-plugin", "/bin/other", ";end", "-content-plugin", "/bin/last",
                                   "-spiders", "7"};
    Read read = read_words(words);
    ASSERT_EQ(read.outcome, FETCHD_ARGS_RUN) << read.err;
    EXPECT_EQ(read.args.nb_spiders, 4);   // the last -spiders belongs to the last plug-in
    ASSERT_EQ(read.args.plugins.size(), 3u);
    EXPECT_EQ(command_of(read.args.plugins[0]), (std::vector<std::string>{"/bin/prog", "-x"}));
    EXPECT_EQ(command_of(read.args.plugins[1]), (std::vector<std::string>{"/bin/other"}));
    EXPECT_EQ(command_of(read.args.plugins[2]), (std::vector<std::string>{"/bin/last", "-spiders", "7"}));

    // A semicolon straight after -content-plugin still adds a plug-in, whose command holds nothing
    // but the closing null.
    std::vector<std::string> empty{"-conf", "a.xml", "-content-plugin", ";"};
    Read bare = read_words(empty);
    ASSERT_EQ(bare.outcome, FETCHD_ARGS_RUN);
    ASSERT_EQ(bare.args.plugins.size(), 1u);
    EXPECT_TRUE(command_of(bare.args.plugins[0]).empty());
}

}  // namespace
