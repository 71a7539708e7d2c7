// The qvsummarize program, run as a user would: a summariser file built from the sample
// resources, then the sample English text summarised; a file that cannot be read is named on
// standard error while the others are still summarised; wrong command lines show the usage
// with status 2.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/chmap.h"
#include "qvcl/tests/small_chmap.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string sample(const std::string &name)
{
    return qv_test::source_path("samples/summarizer/" + name);
}

// Status and standard output; with errors_only, standard error instead of the output.
std::pair<int, std::string> qvsummarize(const std::string &arguments, bool errors_only = false)
{
    return qv_test::run_shell(qv_test::build_path("qvlib/qvtcat/qvsummarize") + " " + arguments +
                              (errors_only ? " 2>&1 >/dev/null" : " 2>/dev/null"));
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Runs of white space made one space, so that a sentence over two lines of the text is found.
std::string squeezed(const std::string &text)
{
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// Empty when every line is (white space aside) a stretch of the text after the line before,
// else the first line that is not.
std::string first_out_of_order(const std::vector<std::string> &lines, const std::string &text)
{
    size_t at = 0;
    for (const std::string &line : lines) {
        const size_t found = text.find(squeezed(line), at);
        if (line.empty() || found == std::string::npos)
            return line.empty() ? "(empty line)" : line;
        at = found + 1;
    }
    return "";
}

// Built from the sample resources alone, as a user's run reads them.
struct built_summarizer {
    qv_test::ScratchDir dir;
    std::string path = dir.at("english.sum");
    int status = -1;
    // names: with the name matcher and patterns, whose pronoun marks make the summary's
    // sentences differ from the text's.
    explicit built_summarizer(bool names = false)
    {
        const std::string tokenizer = sample("english.tkzo");
        status = qvsummarize("build " + path + " -tokenizer " + tokenizer + " -concepts " + sample("concepts.cm") +
                             " -special " + sample("special.cm") +
                             (names ? " -names " + sample("names.cm") + " " + sample("names.tx") : ""))
                     .first;
    }
};

TEST(SummarizerProgram, BuildsAFileAndSummarisesTheSampleText)
{
    built_summarizer built;
    ASSERT_EQ(built.status, 0);
    const std::string text = squeezed(qv_test::bytes_of_file(sample("english.txt")));
    ASSERT_FALSE(text.empty());

    const auto [status, out] = qvsummarize("run " + built.path + " -sentences 3 " + sample("english.txt"));
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(first_out_of_order(lines, text), "");
    for (const std::string &line : lines)
        EXPECT_EQ(line.back(), '.') << "a whole sentence: " << line;

    // With positions each line starts "[start-end]:" and those bytes of the file hold it.
    const std::string raw = qv_test::bytes_of_file(sample("english.txt"));
    const auto [pos_status, with_pos] =
        qvsummarize("run " + built.path + " -sentences 3 -positions -keywords 4 " + sample("english.txt"));
    EXPECT_EQ(pos_status, 0);
    const std::vector<std::string> pos_lines = lines_of(with_pos);
    ASSERT_EQ(pos_lines.size(), 4u) << with_pos;
    for (size_t k = 0; k < 3; k++) {
        unsigned start = 0, end = 0;
        int used = 0;
        ASSERT_EQ(sscanf(pos_lines[k].c_str(), "[%u-%u]:%n", &start, &end, &used), 2) << pos_lines[k];
        ASSERT_LT(end, raw.size());
        EXPECT_EQ(squeezed(pos_lines[k].substr(size_t(used))), squeezed(raw.substr(start, end - start + 1)));
        EXPECT_EQ(pos_lines[k].substr(size_t(used)), lines[k]);
    }
    EXPECT_EQ(pos_lines[3].rfind("keywords: ", 0), 0u) << pos_lines[3];
    EXPECT_GT(pos_lines[3].size(), std::string("keywords: ").size());

    // With the name resources a pronoun is marked with the name it stands for.
    built_summarizer named(true);
    ASSERT_EQ(named.status, 0);
    const std::string marked = qvsummarize("run " + named.path + " -sentences 5 " + sample("english.txt")).second;
    EXPECT_EQ(lines_of(marked).size(), 5u) << marked;
    EXPECT_NE(marked.find("(Smith)"), std::string::npos) << marked;
}

TEST(SummarizerProgram, PercentAndCharacterLimitsBoundTheSummary)
{
    built_summarizer built;
    ASSERT_EQ(built.status, 0);
    const std::string text = squeezed(qv_test::bytes_of_file(sample("english.txt")));
    auto lines = [&](const std::string &options) {
        const auto [status, out] = qvsummarize("run " + built.path + " " + options + " " + sample("english.txt"));
        EXPECT_EQ(status, 0) << options;
        const std::vector<std::string> found = lines_of(out);
        EXPECT_EQ(first_out_of_order(found, text), "") << options;
        return found;
    };
    const size_t tenth = lines("-percent 10").size();
    const size_t third = lines("-percent 30").size();
    EXPECT_GE(tenth, 2u);
    EXPECT_GT(third, tenth);
    // 60 characters end inside the first sentence: one cut line.
    const std::vector<std::string> cut = lines("-chars 60");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_LE(cut[0].size(), 60u);
    EXPECT_NE(cut[0].back(), '.');
    // A sentence count and a roomy character limit: the count decides.
    EXPECT_EQ(lines("-chars 1000 -sentences 2").size(), 2u);
}

TEST(SummarizerProgram, TheFormatDecidesHowTheFileIsRead)
{
    built_summarizer built;
    ASSERT_EQ(built.status, 0);
    const std::string html = built.dir.write(
        "lamp.html", "<html><head><title>Old lamps</title></head><body><p>The lighthouse keeper lit the <b>lamp</b> "
                     "every night at dusk.</p><p>The harbour board paid for the oil &amp; the wicks.</p></body></html>");
    const std::string xml = built.dir.write(
        "lamp.xml", "<doc><title>Old lamps</title><body>The lighthouse keeper lit the lamp every night at dusk. "
                    "The harbour board paid for the oil and the wicks.</body></doc>");
    struct Case {
        const char *format;
        std::string file;
        const char *present;   // in the summary
        const char *absent;    // never in it
    };
    const Case cases[] = {
        {"html", html, "paid for the oil & the wicks.", "<"},
        {"html", html, "lit the lamp every night at dusk.", "&amp;"},
        {"xml", xml, "The lighthouse keeper lit the lamp", "Old lamps"},
        {"xml", xml, "paid for the oil and the wicks.", "<"},
        {"text", html, "<b>lamp</b>", "&amp;amp;"},
    };
    for (const Case &c : cases) {
        const auto [status, out] =
            qvsummarize("run " + built.path + " -format " + c.format + " -sentences 2 " + c.file);
        EXPECT_EQ(status, 0) << c.format;
        EXPECT_EQ(lines_of(out).size(), 2u) << c.format << ": " << out;
        EXPECT_NE(out.find(c.present), std::string::npos) << c.format << ": " << out;
        EXPECT_EQ(out.find(c.absent), std::string::npos) << c.format << ": " << out;
    }
}

TEST(SummarizerProgram, ExtractorAndChineseSummarisers)
{
    built_summarizer built;
    ASSERT_EQ(built.status, 0);
    const std::string tokenizer = sample("english.tkzo");
    // The concept extractor as the concept source, with the older path's word tagger.
    const std::string extractor = built.dir.at("extractor.sum");
    ASSERT_EQ(qvsummarize("build " + extractor + " -tokenizer " + tokenizer + " -concepts " +
                          sample("english.concepts") + " -extractor -special " + sample("special.cm") + " -tagger " +
                          sample("english.wtg"))
                  .first,
              0);
    const auto [status, out] = qvsummarize("run " + extractor + " -sentences 3 " + sample("english.txt"));
    EXPECT_EQ(status, 0);
    const std::vector<std::string> lines = lines_of(out);
    EXPECT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(first_out_of_order(lines, squeezed(qv_test::bytes_of_file(sample("english.txt")))), "");
    // The extractor's file read as a concept matcher: the matcher loader's error, no file.
    const std::string wrong = built.dir.at("wrong.sum");
    EXPECT_EQ(qvsummarize("build " + wrong + " -tokenizer " + tokenizer + " -concepts " + sample("english.concepts"))
                  .first,
              1);
    EXPECT_EQ(qv_test::bytes_of_file(wrong), "");

    // Chinese: the dictionary tokenizer cuts the sentences of a UTF-8 text read through the
    // character map; the summary's sentences are the text's.
    chmap *map = qv_test::small_chmap();
    ASSERT_NE(map, nullptr);
    const std::string map_path = built.dir.at("utf8.chmap");
    ASSERT_EQ(save_chmap(map_path.c_str(), map), 1);
    rm_chmap(map, 0);
    const std::string chinese = built.dir.at("chinese.sum");
    ASSERT_EQ(qvsummarize("build " + chinese + " -tokenizer " + sample("english.tkzo") + " -concepts " +
                          sample("concepts.cm") + " -utkzo " + sample("chinese.utkzo") + " -chmap " + map_path)
                  .first,
              0);
    const std::string text = qv_test::bytes_of_file(sample("chinese.txt"));
    const auto [cn_status, cn_out] =
        qvsummarize("run " + chinese + " -encoding utf-8 -sentences 2 " + sample("chinese.txt"));
    EXPECT_EQ(cn_status, 0);
    const std::vector<std::string> two = lines_of(cn_out);
    ASSERT_EQ(two.size(), 2u) << cn_out;
    EXPECT_EQ(two[0], "\u706F\u5854\u5EFA\u5728\u5317\u6E2F\u7684\u9632\u6CE2\u5824\u4E0A");   // the lead
    EXPECT_EQ(first_out_of_order(two, text), "");
}

TEST(SummarizerProgram, AnUnreadableFileIsNamedAndTheOthersSummarised)
{
    built_summarizer built;
    ASSERT_EQ(built.status, 0);
    const std::string missing = built.dir.at("missing.txt");
    // The same text twice through the reused engine, context, input and result: the same summary.
    const std::string files =
        missing + " " + sample("english.txt") + " " + built.dir.path() + " " + sample("english.txt");
    const auto [status, out] = qvsummarize("run " + built.path + " -sentences 2 " + files);
    EXPECT_EQ(status, 1);
    const std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), 6u) << out;
    EXPECT_EQ(lines[0], "==> " + sample("english.txt") + " <==");
    EXPECT_EQ(lines[3], lines[0]);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 3),
              std::vector<std::string>(lines.begin() + 4, lines.end()));
    const std::string errors = qvsummarize("run " + built.path + " -sentences 2 " + files, true).second;
    EXPECT_NE(errors.find("cannot read " + missing + "\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("cannot read " + built.dir.path() + "\n"), std::string::npos) << errors;

    // Standard output that cannot be written is an error.
    EXPECT_EQ(qvsummarize("run " + built.path + " " + sample("english.txt") + " >/dev/full").first, 1);

    // A summariser file that cannot be loaded: its loader's error, status 1, nothing shown.
    const auto [bad_status, bad_out] = qvsummarize("run " + missing + " " + sample("english.txt"));
    EXPECT_EQ(bad_status, 1);
    EXPECT_EQ(bad_out, "");
    EXPECT_NE(qvsummarize("run " + missing + " " + sample("english.txt"), true).second.find(missing),
              std::string::npos);
}

TEST(SummarizerProgram, BuildErrorsWriteNoFile)
{
    qv_test::ScratchDir dir;
    const std::string out = dir.at("out.sum");
    // A tokenizer that cannot be loaded: the loader's error and no file.
    const auto [status, errors] = qvsummarize("build " + out + " -tokenizer " + dir.at("none.tkzo") + " -concepts " +
                                                  sample("concepts.cm"),
                                              true);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find(dir.at("none.tkzo")), std::string::npos) << errors;
    EXPECT_EQ(qv_test::bytes_of_file(out), "");
    // Name patterns that cannot be loaded: the summariser is not written without them.
    EXPECT_EQ(qvsummarize("build " + out + " -tokenizer " + sample("english.tkzo") + " -concepts " +
                          sample("concepts.cm") + " -names " + sample("names.cm") + " " + dir.at("none.tx"))
                  .first,
              1);
    EXPECT_EQ(qv_test::bytes_of_file(out), "");
}

TEST(SummarizerProgram, WrongCommandLinesShowTheUsage)
{
    const std::string sum = sample("none.sum");
    const std::string text = sample("english.txt");
    const std::string cases[] = {
        "",
        "summarise " + sum + " " + text,
        "run",
        "run " + sum,                                   // no file
        "run " + sum + " -sentences",                   // no value
        "run " + sum + " -sentences three " + text,
        "run " + sum + " -sentences -1 " + text,
        "run " + sum + " -chars 4294967296 " + text,
        "run " + sum + " -percent 0 " + text,
        "run " + sum + " -percent 101 " + text,
        "run " + sum + " -format pdf " + text,
        "run " + sum + " -keywords x " + text,
        "run " + sum + " -encoding klingon " + text,
        "run " + sum + " -verbose " + text,
        "build",
        "build out.sum -concepts c.cm",                 // no tokenizer
        "build out.sum -tokenizer t.tkzo",              // no concepts
        "build out.sum -tokenizer t.tkzo -concepts c.cm -utkzo u.utkzo",   // no character map
        "build out.sum -tokenizer t.tkzo -concepts c.cm -names n.cm",      // no patterns
        "build out.sum -tokenizer t.tkzo -concepts c.cm -other x",
    };
    for (const std::string &arguments : cases) {
        const auto [status, errors] = qvsummarize(arguments, true);
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_EQ(errors.rfind("usage: qvsummarize", 0), 0u) << arguments << ": " << errors;
    }
}

}  // namespace
