// Linguistic category conversion: expansion into forms and thesaurus items, the single-rule
// converter, the block file converter with its private work file, its messages, and the
// configuration writer under failing writes; WordNet and MyThes data where installed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "lgcat_test_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/linguistic_rules/lgcat_convert.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/thesaurus.h"

namespace {

// Runs the converters that turn category text into Boolean rules, with small resource files
// written to a scratch directory. One table of bodies and expected rules is used twice: through
// the converter that loads its resources from paths, then through the one that takes them already
// loaded. Block files go through a converter that writes a numbered configuration line for each
// complete category and uses a work file under TMPDIR on the way. Further tests make a path, a
// write or an allocation fail and check messages, results and leftover files. The last two take
// their forms and thesaurus items from installed data.
const char kPackage[] = "car:car/N,cars/N\nrun:run/V,ran/V,runs/V,run/N,runs/N\nlone:lone/A\n";

// SetUp runs before every TEST_F, so each test has its own copies of the three resource files. The
// fixture only creates the tmp directory; a test that counts its entries must also point TMPDIR
// there.
class LgcatConvert : public ::testing::Test {
  protected:
    void SetUp() override
    {
        pkg_path = language_pkg_test::write_package(dir, "pkg.bin", kPackage);
        // The context names N and V for en. The package knows lone only as an A form, so lone@N
        // finds nothing to expand to.
        context_path = dir.write("context.txt", "en:N,V\n");
        // car and rent have two items each, single has one. One item is too few to replace a term,
        // so single~ stays the term "single".
        thesaurus_path = lgcat_test::write_thesaurus_file(dir, "th.bin", {{"car", "car,auto"}, {"rent", "hire,lease"},
                                                                          {"single", "one"}});
        ASSERT_FALSE(thesaurus_path.empty());
        ASSERT_EQ(mkdir(dir.at("tmp").c_str(), 0700), 0);
    }

    // The rule of one body through the loading converter; "!" when it failed.
    std::string rule(const char *body, int expansion, int32_t ratio)
    {
        d_string *out = init_d_string(16);
        const int ok = convert_linguistic_rule_to_boolean(out, body, pkg_path.c_str(), context_path.c_str(),
                                                          thesaurus_path.c_str(), expansion, ratio);
        // The text is copied into got before the d_string that holds it is freed.
        std::string got = ok == 1 ? get_buff_d_string(out) : "!";
        free_d_string(out);
        return got;
    }
    // The return value is checked against want apart from the text, because a conversion that
    // returns 0 can still leave an output file with the blocks it completed. The output name is
    // the same on each call, so a second call in one test must replace the first result. "!" means
    // there is no output file.
    std::string convert_file(const std::string &blocks, int expansion, int want = 1)
    {
        const std::string out = dir.at("out.cfg");
        EXPECT_EQ(converts_linguistics_mcat(out.c_str(), dir.write("blocks.txt", blocks).c_str(), pkg_path.c_str(),
                                            context_path.c_str(), thesaurus_path.c_str(), expansion),
                  want);
        return qv_test::exists(out) ? qv_test::bytes_of_file(out) : "!";
    }
    // The entries left in the temporary directory the converters were given.
    int temp_entries() const
    {
        int n = 0;
        DIR *d = opendir(dir.at("tmp").c_str());
        // If the directory did not open, d is null, readdir is not called and the count stays 0.
        // Names that begin with a dot are left out, which covers "." and "..".
        for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
            n += e->d_name[0] != '.';
        if (d != nullptr)
            closedir(d);
        return n;
    }

    qv_test::ScratchDir dir;
    std::string pkg_path, context_path, thesaurus_path;
};

// body holds term lines only, without Category, Ratio or Endcategory lines; the ratio comes as a
// separate number, in percent.
struct RuleCase {
    const char *body;
    int expansion;
    int32_t ratio;
    const char *rule;
};

// The MIN count is the number of counted terms divided by 100/ratio, rounded up: eleven terms at
// 10 percent give 11/10 = 1.1, so MIN_2, and two terms at 50 percent give 2/2, so MIN_1. A group
// of forms counts as one term, but each thesaurus item counts by itself. run has five entries in
// the package, yet run@ gives three forms, because run and runs occur under both V and N.
const RuleCase kRules[] = {
    // The default switch: plus terms and "!" are kept, minus-minus terms are expanded.
    {"+car\n--car\ncar!", 1, 100, "(AND,\"car\",(NOT,(OR,\"car\",\"cars\")),(OR,(MIN_1,\"car\")))"},
    {"+car\n--car\ncar!", 0, 100, "(AND,\"car\",(NOT,\"car\"),(OR,(MIN_1,\"car\")))"},
    // One expanded line alone is an OR expression; the leading part goes with each form.
    {"red car@N", 0, 50, "(OR,\"red car\",\"red cars\")"},
    {"run@V", 0, 50, "(OR,\"run\",\"ran\",\"runs\")"},
    {"run@n", 0, 50, "(OR,\"run\",\"runs\")"},
    {"*run@\nbus", 0, 100, "(OR,(MIN_2,\"bus\",(OR,\"run\",\"ran\",\"runs\")))"},
    {"lone@N\nunknown@", 0, 100, "(OR,(MIN_2,\"lone\",\"unknown\"))"},   // fewer than two forms: kept
    // Thesaurus items: the leading part, one space, the item; each a term of the line's class.
    {"car~", 0, 100, "(OR,(MIN_2,\" car\",\" auto\"))"},
    {"-rent~\na", 0, 100, "(AND,(NOT,(MIN_2,\" hire\",\" lease\")),(OR,(MIN_1,\"a\")))"},
    {"single~\nunknown~", 0, 100, "(OR,(MIN_2,\"single\",\"unknown\"))"},
    // A ratio of 0 is 10 percent here: eleven terms need two.
    {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk", 0, 0,
     "(OR,(MIN_2,\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\"))"},
    {"a\r\n\r\n\nb\r", 0, 50, "(OR,(MIN_1,\"a\",\"b\"))"},   // runs of line ends make no empty line
    {"(OR,\"x\",\"y\")", 1, 50, "(OR,\"x\",\"y\")"},
    {"", 0, 50, "(OR)"},
    {"a\nb", 0, -5, "(OR,(MIN_2,\"a\",\"b\"))"},   // a negative divisor counts as 1
};

TEST_F(LgcatConvert, BodiesBecomeRules)
{
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(std::string(c.body) + " / " + std::to_string(c.expansion) + " / " + std::to_string(c.ratio));
        EXPECT_EQ(rule(c.body, c.expansion, c.ratio), c.rule);
    }
}

// One set of loaded resources and one output string serve the whole table, so state kept from an
// earlier case, or text left in out, would show up as a wrong rule.
TEST_F(LgcatConvert, PreloadedResourcesGiveTheSameRules)
{
    language_pkg *pkg = load_language_pkg(pkg_path.c_str());
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
    language_pkg_context *context = load_txt_language_pkg_context(context_path.c_str());
    thesaurus *th = load_extended_thesaurus(thesaurus_path.c_str(), nullptr);
    ASSERT_NE(th, nullptr);
    d_string *out = init_d_string(16);
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(convert_linguistic_rule_to_boolean_preloaded_data(out, c.body, pkg, engine, context, th,
                                                                    c.expansion, c.ratio),
                  1);
        EXPECT_STREQ(get_buff_d_string(out), c.rule);
    }
    free_d_string(out);
    rm_thesaurus(th);
    rm_language_pkg_context(context, 0);
    // The engine was made from pkg, so it is removed while the package still exists.
    rm_language_pkg_mem_engine(engine, 0);
    rm_language_pkg(pkg, 0);
}

// The last block has no Endcategory, so the conversion returns 0, but the three complete blocks
// before it are written with the indexes 0 to 2. The third block shows that tags match in capitals
// too.
TEST_F(LgcatConvert, ABlockFileBecomesConfigurationLines)
{
    // Sends the work file to a directory that holds nothing else, so temp_entries can tell whether
    // it was removed.
    qv_test::EnvGuard tmp("TMPDIR", dir.at("tmp").c_str());
    const std::string got = convert_file("Category:Cars\nRatio:50\ncar\nauto\nvehicle\n*engine\n*wheel\n+dealer\n"
                                         "--toy\n-rent\n-lease\nEndcategory\n"
                                         "Category:Vehicles\nRatio:100\nred car@N\n*run@V\nEndcategory\n"
                                         "CATEGORY:Synonyms\nMin:1\ncar~\nENDCATEGORY\n"
                                         "Category:Unfinished\nRatio:10\nx\n",
                                         0);
    // Min:1 of Synonyms applies to the two items that car~ became: the divisor is 2/1 = 2 and the
    // count 2/2 = 1. Taken from the single line car~, the divisor would be 1 and the rule would
    // ask for both items. In Vehicles each OR group is one term, so ratio 100 gives MIN_2.
    EXPECT_EQ(got, "0:Cars:(AND,\"dealer\",(NOT,\"toy\"),(NOT,(MIN_1,\"rent\",\"lease\")),"
                   "(OR,(MIN_3,\"car\",\"auto\",\"vehicle\"),(MIN_2,\"engine\",\"wheel\","
                   "(MIN_1,\"car\",\"auto\",\"vehicle\"))))\n"
                   "1:Vehicles:(OR,(MIN_2,(OR,\"red car\",\"red cars\"),(OR,\"run\",\"ran\",\"runs\")))\n"
                   "2:Synonyms:(OR,(MIN_1,\" car\",\" auto\"))\n");
    // The work file has to go even though this conversion returned 0.
    EXPECT_EQ(temp_entries(), 0);
    // The default switch reaches the first pass only.
    EXPECT_EQ(convert_file("Category:A\nRatio:100\ncar\n+car\nEndcategory\n", 1),
              "0:A:(AND,\"car\",(OR,(MIN_1,(OR,\"car\",\"cars\"))))\n");
}

// The file converter reports every missing argument in one call, in a fixed order, instead of
// stopping at the first. Package and context share one message, so a null context alone already
// gives "Stemming data not defined.".
TEST_F(LgcatConvert, MissingArgumentsAreAllReported)
{
    qv_test::ErrorRecorder errors;
    d_string *out = init_d_string(8);
    EXPECT_EQ(converts_linguistics_mcat("out", nullptr, nullptr, nullptr, nullptr, 0), 0);
    ASSERT_EQ(errors.count(), 3u);
    EXPECT_EQ(errors.raised()[0].text, "Stemming data not defined.\n");
    EXPECT_EQ(errors.raised()[1].text, "Thesaurus not defined.\n");
    EXPECT_EQ(errors.raised()[2].text, "No input file specified.\n");
    EXPECT_EQ(errors.raised()[2].code, 0u);
    errors.raised().clear();
    EXPECT_EQ(convert_linguistic_rule_to_boolean(out, "a", pkg_path.c_str(), nullptr, thesaurus_path.c_str(), 0, 50),
              0);
    EXPECT_EQ(errors.last(), "Stemming data not defined.\n");
    EXPECT_EQ(convert_linguistic_rule_to_boolean(out, "a", pkg_path.c_str(), context_path.c_str(), nullptr, 0, 50), 0);
    EXPECT_EQ(errors.last(), "Thesaurus not defined.\n");
    // The arguments are checked before the output is opened, so the refused call creates no file.
    EXPECT_FALSE(qv_test::exists("out"));
    free_d_string(out);
}

TEST_F(LgcatConvert, ResourcesThatCannotBeLoadedAreReported)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing");
    // Shows that the fixture's own files load, so the failures below come from the one path that
    // is swapped for a missing one.
    EXPECT_EQ(rule("a", 0, 50), "(OR,(MIN_1,\"a\"))");
    d_string *out = init_d_string(8);
    EXPECT_EQ(convert_linguistic_rule_to_boolean(out, "a", missing.c_str(), context_path.c_str(),
                                                 thesaurus_path.c_str(), 0, 50),
              0);
    EXPECT_EQ(errors.last(), "Unable to open stemming data.\n");
    EXPECT_EQ(convert_linguistic_rule_to_boolean(out, "a", pkg_path.c_str(), context_path.c_str(), missing.c_str(), 0,
                                                 50),
              0);
    EXPECT_EQ(errors.last(), "Unable to open thesaurus.\n");
    const std::string blocks = dir.write("b.txt", "Category:a\nRatio:1\na\nEndcategory\n");
    EXPECT_EQ(converts_linguistics_mcat(dir.at("o").c_str(), blocks.c_str(), missing.c_str(), context_path.c_str(),
                                        thesaurus_path.c_str(), 0),
              0);
    EXPECT_EQ(errors.last(), "Unable to open stemming data.\n");
    // A missing block file is named in the message, unlike a missing package or thesaurus, whose
    // messages carry no path.
    EXPECT_EQ(converts_linguistics_mcat(dir.at("o").c_str(), missing.c_str(), pkg_path.c_str(), context_path.c_str(),
                                        thesaurus_path.c_str(), 0),
              0);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    // Neither failing file conversion may have created the output, whether the package or the
    // block file was the one missing.
    EXPECT_FALSE(qv_test::exists(dir.at("o")));
    free_d_string(out);
}

// The input and resources are good here and the output directory does not exist. The conversion
// gets as far as opening the output, and the work file must still be removed on that way out.
TEST_F(LgcatConvert, TheWorkFileIsRemovedWhenTheOutputCannotBeMade)
{
    qv_test::EnvGuard tmp("TMPDIR", dir.at("tmp").c_str());
    qv_test::ErrorRecorder errors;
    const std::string blocks = dir.write("b.txt", "Category:a\nRatio:1\na\nEndcategory\n");
    const std::string out = dir.at("no/such/dir/out");
    EXPECT_EQ(converts_linguistics_mcat(out.c_str(), blocks.c_str(), pkg_path.c_str(), context_path.c_str(),
                                        thesaurus_path.c_str(), 0),
              0);
    EXPECT_EQ(errors.last(), "Unable to open " + out + " for writing.\n");
    EXPECT_EQ(temp_entries(), 0);

    // Without a temporary directory nothing is written.
    qv_test::EnvGuard gone("TMPDIR", dir.at("absent").c_str());
    // This output path could be created, so the missing temporary directory is the only cause of
    // the failure.
    EXPECT_EQ(converts_linguistics_mcat(dir.at("o").c_str(), blocks.c_str(), pkg_path.c_str(), context_path.c_str(),
                                        thesaurus_path.c_str(), 0),
              0);
    EXPECT_EQ(errors.last(), "Unable to open a temporary file for writing.\n");
    EXPECT_FALSE(qv_test::exists(dir.at("o")));
}

// write_rule_config_lgcat returns the number of categories written, so only 2 counts as a complete
// run for this input. The text compared at the end comes from such a run: first has three counted
// terms at ratio 50, 3/2 rounded up to MIN_2, and second is a lone raw line that is copied as it
// stands.
TEST(LgcatConfig, TheWriterSurvivesEveryFailingWrite)
{
    FILE *blocks = qv_test::stream_of("Category:first\nRatio:50\na\nb\n*c\nEndcategory\n"
                                      "Category:second\nMin:1\n(OR,\"x\")\nEndcategory\n");
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *file) {
        // The same input stream serves every attempt; without the rewind a later attempt would
        // begin where the one before stopped reading.
        rewind(blocks);
        return write_rule_config_lgcat(file, blocks) == 2;
    });
    fclose(blocks);
    EXPECT_EQ(whole, "0:first:(OR,(MIN_2,\"a\",\"b\",\"c\"))\n1:second:(OR,\"x\")\n");
}

// The resources are loaded before the loop, so the refused allocations fall on the conversion and
// its output string, not on loading. The body mixes plus, minus, minus-minus, star, weak, raw and
// plain lines with both suffixes, to reach the allocations of each list and each expansion.
TEST_F(LgcatConvert, RefusedAllocationsLeaveNothingBehind)
{
    language_pkg *pkg = load_language_pkg(pkg_path.c_str());
    language_pkg_mem_engine *engine = init_language_pkg_mem_engine(pkg);
    language_pkg_context *context = load_txt_language_pkg_context(context_path.c_str());
    thesaurus *th = load_extended_thesaurus(thesaurus_path.c_str(), nullptr);
    ASSERT_NE(th, nullptr);
    const char body[] = "+car\n--car\nred car@N\n*run@V\ncar~\n-rent~\n(OR,\"x\")\n**weak\nplain";
    // The expected text comes from the loading converter with the same switch and ratio, before
    // any allocation is refused.
    const std::string want = rule(body, 1, 50);
    qv_test::run_refusing_each_allocation(
        [&] {
            d_string *out = init_d_string(16);
            // The output string is allocated inside the loop too and may itself be refused; that
            // run then counts as 0 without calling the converter.
            const int r = out != nullptr ? convert_linguistic_rule_to_boolean_preloaded_data(out, body, pkg, engine,
                                                                                            context, th, 1, 50)
                                         : 0;
            std::string got = r == 1 ? get_buff_d_string(out) : "";
            free_d_string(out);
            return std::pair{r, got};
        },
        [&](const std::pair<int, std::string> &a) {
            EXPECT_EQ(a.first, 1);
            EXPECT_EQ(a.second, want);
        },
        [&](const std::pair<int, std::string> &a) { EXPECT_LE(a.first, 1); }, 2000);
    rm_thesaurus(th);
    rm_language_pkg_context(context, 0);
    rm_language_pkg_mem_engine(engine, 0);
    rm_language_pkg(pkg, 0);

    const std::string blocks = "Category:a\nRatio:50\nx\ny\n*z\n*w\n+p\n-m\n--mm\n**s\nEndcategory\n";
    // Both streams are opened anew in each run, so each one reads the whole block. A complete run
    // returns 1 for the single category, and a run with a refused allocation must return -1, not a
    // smaller count.
    qv_test::run_refusing_each_allocation(
        [&] {
            FILE *in = qv_test::stream_of(blocks);
            FILE *out = tmpfile();
            const int64_t n = write_rule_config_lgcat(out, in);
            fclose(in);
            fclose(out);
            return n;
        },
        [](int64_t n) { EXPECT_EQ(n, 1); }, [](int64_t n) { EXPECT_EQ(n, -1); }, 400);
}

// Forms come from the WordNet lists, so irregular ones appear: mouse gives mice, and only the last
// word of "white mouse" changes. The lists give ran and running for run but no runs, unlike the
// small package of the fixture. mouse has no verb forms to offer, so mouse@V stays a plain term
// inside a MIN.
TEST(LgcatWordNet, FormsFromTheWordNetListsExpandTerms)
{
    const std::string package = lgcat_test::wordnet_package({"car", "mouse", "run"});
    if (package.empty())
        GTEST_SKIP() << "WordNet (wordnet-base) is not installed";
    qv_test::ScratchDir dir;
    // A real package expands only the tags its options name for its language.
    const std::string pkg = language_pkg_test::write_package(dir, "pkg.bin", package);
    const std::string context = dir.write("context.txt", "en:N,V\n");
    const std::string th = lgcat_test::write_thesaurus_file(dir, "th.bin", {{"car", "auto"}});
    ASSERT_FALSE(th.empty());
    d_string *out = init_d_string(16);
    const std::pair<const char *, const char *> cases[] = {
        {"car@N", "(OR,\"car\",\"cars\")"},
        {"white mouse@N", "(OR,\"white mouse\",\"white mice\")"},
        {"run@V", "(OR,\"run\",\"ran\",\"running\")"},
        {"mouse@V", "(OR,(MIN_1,\"mouse\"))"},
    };
    for (const auto &[body, want] : cases) {
        ASSERT_EQ(convert_linguistic_rule_to_boolean(out, body, pkg.c_str(), context.c_str(), th.c_str(), 0, 50), 1);
        EXPECT_STREQ(get_buff_d_string(out), want) << body;
    }
    free_d_string(out);
}

// Package and context are empty but must still be given, since a null path is refused; "~" takes
// nothing from them.
TEST(LgcatMythes, ThesaurusItemsFromMythesBecomeTerms)
{
    const auto entries = lgcat_test::mythes_entries({"car", "automobile"});
    if (entries.empty())
        GTEST_SKIP() << "the English thesaurus of mythes-en-us is not installed";
    qv_test::ScratchDir dir;
    const std::string pkg = language_pkg_test::write_package(dir, "pkg.bin", "");
    const std::string context = dir.write("context.txt", "");
    const std::string th = lgcat_test::write_thesaurus_file(dir, "th.bin", entries);
    ASSERT_FALSE(th.empty());
    std::string items;
    for (const auto &[head, list] : entries)
        if (head == "car")
            items = list;
    ASSERT_FALSE(items.empty());
    std::string want;
    size_t count = 0;
    // Builds the expected terms from the comma list. With "auto,automobile", the first round takes
    // 0 to 4 and moves to 5; the second finds no comma, so min turns npos into the size 15, and
    // moves to 16, which ends the loop with count 2.
    for (size_t at = 0; at <= items.size(); count++) {
        const size_t comma = std::min(items.find(',', at), items.size());
        // The leading part of car is empty, so each item starts with just the joining space.
        want += ",\" " + items.substr(at, comma - at) + "\"";
        at = comma + 1;
    }
    d_string *out = init_d_string(16);
    // Ratio 100 asks for all terms, which makes the MIN number equal to the number of items.
    ASSERT_EQ(convert_linguistic_rule_to_boolean(out, "car~", pkg.c_str(), context.c_str(), th.c_str(), 0, 100), 1);
    // With fewer than two items the term itself would be kept and the expected rule would not
    // apply.
    EXPECT_GE(count, 2u);
    EXPECT_NE(items.find("auto"), std::string::npos);
    EXPECT_EQ(get_buff_d_string(out), "(OR,(MIN_" + std::to_string(count) + want + "))");
    free_d_string(out);
}

}  // namespace
