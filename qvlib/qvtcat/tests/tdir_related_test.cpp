// Related items of a category directory: groups counted per topic (the last group too),
// leaf topics ranked from their rule's descriptors, unsafe topics refused, the article
// elements of a document and keyed lines.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/tdir/tdir_related.h"
#include "qvtest/qv_test_support.h"

namespace {

using mcat_test::read_whole_file;

// Follows related items from raw lines to ranked totals: build_related_to turns "topic;item;item"
// lines into counted TOPIC groups, create_topics adds up the groups picked by a rule's
// descriptors, and build_topics does so for leaf topics named in markup. kRelatedList is a
// handmade sample of the group format, so the later steps are tested apart from the first. Other
// tests cover article elements and keyed lines, which are returned in a d_string that the test
// frees.
std::string related_of(const std::string &input, std::string *topics = nullptr)
{
    qv_test::ScratchDir dir;
    const std::string in = dir.write("in", input);
    FILE *out = std::fopen(dir.at("out").c_str(), "wb");
    FILE *list = std::fopen(dir.at("list").c_str(), "wb");
    // EXPECT, since a fatal assertion cannot be used in a function that returns a string.
    EXPECT_EQ(build_related_to(out, in.c_str(), list), 1);
    // Both streams are closed before the files are read back; until then text may still sit in the
    // stdio buffers.
    std::fclose(out);
    std::fclose(list);
    if (topics != nullptr)
        *topics = read_whole_file(dir.at("list"));
    return read_whole_file(dir.at("out"));
}

TEST(TdirRelated, GroupsAreCountedPerTopicTheLastOneToo)
{
    std::string topics;
    // The two t1 lines give a 1+1=2 and b 1. The line with an empty topic and the one without a
    // semicolon add nothing, and the empty fields in "t2;;c;" are not counted, so c reaches 2 with
    // the last line.
    EXPECT_EQ(related_of("t1;a;b\nt1;a\n\n;x;y\nnone\nt2;;c;\nt2;c\n", &topics),
              "TOPIC:t1\na::2\nb::1\n___END___\nTOPIC:t2\nc::2\n___END___\n");
    // One line per group, in the order the groups were written.
    EXPECT_EQ(topics, "t1\nt2\n");
    // A topic that comes back later is a group of its own; a line of a topic alone, none.
    EXPECT_EQ(related_of("a;x\nb;y\na;x\nc;\n"),
              "TOPIC:a\nx::1\n___END___\nTOPIC:b\ny::1\n___END___\nTOPIC:a\nx::1\n___END___\nTOPIC:c\n___END___\n");
    EXPECT_EQ(related_of(""), "");
}

TEST(TdirRelated, BuildRelatedWritesItsTopicListInTheWorkingDirectory)
{
    qv_test::ScratchDir dir;
    const std::string in = dir.write("in", "t;a\n");
    // Kept to return to, because build_related puts its list in the current directory and the test
    // has to enter the scratch directory for it.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    FILE *out = std::fopen("out", "wb");
    EXPECT_EQ(build_related(out, in.c_str()), 1);
    std::fclose(out);
    // A link planted under the list's name is not followed.
    ASSERT_EQ(symlink("elsewhere", "related_topic_list2"), 0);
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_EQ(read_whole_file(dir.at("related_topic_list")), "t\n");
    ASSERT_EQ(unlink(dir.at("related_topic_list").c_str()), 0);
    // rename moves the link itself and not its target, so the list's name now belongs to a
    // dangling link.
    ASSERT_EQ(rename(dir.at("related_topic_list2").c_str(), dir.at("related_topic_list").c_str()), 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    out = std::fopen("out", "wb");
    EXPECT_EQ(build_related(out, in.c_str()), 0);
    std::fclose(out);
    EXPECT_EQ(chdir(previous), 0);
    // Following the link would have created "elsewhere", so its absence shows that nothing was
    // written through it.
    EXPECT_NE(access(dir.at("elsewhere").c_str(), F_OK), 0);
}

// "Music" and "music" differ in case so that a single descriptor has to match both, and sax and
// piano each occur in two groups so that totals must be added across topics.
const char kRelatedList[] =
    "TOPIC:Music/Jazz\nsax::2\npiano::1\n___END___\n"
    "TOPIC:music/Blues\npiano::3\nharp::1\n___END___\n"
    "TOPIC:Film\nsax::5\n___END___\n";

TEST(TdirRelated, CreateTopicsRanksTheItemsOfTheDescribedTopics)
{
    qv_test::ScratchDir dir;
    const std::string related = dir.write("related", kRelatedList);
    const std::string rule = dir.write("rule", "CATEGORY:x\n(OR,_des:\"music\" \"y\")\n_des:\"fil\"\nENDCATEGORY\n");
    const std::string topics = dir.at("topics");
    ASSERT_EQ(create_topics(topics.c_str(), related.c_str(), rule.c_str()), 1);
    // "music" picks the first two groups and "fil" picks Film by part of its name: sax 2+5=7,
    // piano 1+3=4, harp 1, largest first.
    EXPECT_EQ(read_whole_file(topics), "7:sax\n4:piano\n1:harp\n");
    // Totals do not wrap at 32 bits.
    const std::string big = dir.write("big", "TOPIC:film\nx::2147483647\n___END___\nTOPIC:film2\nx::2147483647\n");
    // Both groups match "fil", and the second counts although it has no ___END___ line: 2147483647
    // twice is 4294967294.
    ASSERT_EQ(create_topics(topics.c_str(), big.c_str(), rule.c_str()), 1);
    EXPECT_EQ(read_whole_file(topics), "4294967294:x\n");
    // Counts past any total: the total stops at the largest one instead of overflowing.
    const std::string huge = dir.write("huge", "TOPIC:film\nx::99999999999999999999\nx::9223372036854775807\n"
                                               "y::-9223372036854775807\ny::-9223372036854775807\n___END___\n");
    ASSERT_EQ(create_topics(topics.c_str(), huge.c_str(), rule.c_str()), 1);
    // The first x count is already past the 64-bit range, so the total stays at the top value. The
    // y counts sum to -18446744073709551614 and stop at the lowest value.
    EXPECT_EQ(read_whole_file(topics), "9223372036854775807:x\n-9223372036854775808:y\n");
    // No descriptor, or none matching: the single line "0:".
    const std::string bare = dir.write("bare", "CATEGORY:x\n_des:\"zzz\"\n");
    ASSERT_EQ(create_topics(topics.c_str(), related.c_str(), bare.c_str()), 1);
    EXPECT_EQ(read_whole_file(topics), "0:\n");
    EXPECT_EQ(create_topics(topics.c_str(), dir.at("none").c_str(), rule.c_str()), 0);
    EXPECT_EQ(create_topics(topics.c_str(), related.c_str(), dir.at("none").c_str()), 0);
}

TEST(TdirRelated, LeafTopicsWithARuleGetTheirTopicsFile)
{
    qv_test::ScratchDir dir;
    const std::string root = dir.at("R");
    for (const char *d : {"R", "R/Top", "R/Top/Leaf", "R/Top/NoRule", "R/Top/Branch"})
        ASSERT_EQ(mkdir(dir.at(d).c_str(), 0700), 0);
    // The blank line after the TOPIC line must not count as a sub-category, or Leaf would stop
    // being a leaf.
    dir.write("R/Top/Leaf/subcats.txt", "TOPIC:Top/Leaf\n\n");
    dir.write("R/Top/Leaf/rule.txt", "_des:\"film\"\n");
    dir.write("R/Top/NoRule/subcats.txt", "TOPIC:Top/NoRule\n");
    dir.write("R/Top/Branch/subcats.txt", "TOPIC:Top/Branch\nLeaf:Top/Leaf\n");
    // Branch has a matching rule too, so its sub-category line is the only thing that keeps it
    // from getting a topics file.
    dir.write("R/Top/Branch/rule.txt", "_des:\"film\"\n");
    EXPECT_EQ(is_leaf_and_has_rule(dir.at("R/Top/Leaf/subcats.txt").c_str(), dir.at("R/Top/Leaf/rule.txt").c_str()), 1);
    EXPECT_EQ(is_leaf_and_has_rule(dir.at("R/Top/Branch/subcats.txt").c_str(), dir.at("R/Top/Branch/rule.txt").c_str()),
              0);
    EXPECT_EQ(is_leaf_and_has_rule(dir.at("R/Top/NoRule/subcats.txt").c_str(), dir.at("R/Top/NoRule/rule.txt").c_str()),
              0);
    // Without a sub-category file the topic is not taken for a leaf, even when the rule exists.
    EXPECT_EQ(is_leaf_and_has_rule(dir.at("R/none").c_str(), dir.at("R/Top/Leaf/rule.txt").c_str()), 0);
    const std::string related = dir.write("related", kRelatedList);
    const std::string markup = dir.write("m.xml",
                                         "<Topic r:id=\"Top/Leaf\">\n</Topic>\n<Topic r:id=\"Top/NoRule\">\n"
                                         "<Topic r:id=\"Top/Branch\">\n<Topic r:id=\"Top/Missing\">\n");
    // The result is 1 although three of the four topics get no file: a branch, a topic without a
    // rule and a missing directory are passed over, not counted as failures.
    ASSERT_EQ(build_topics(markup.c_str(), related.c_str(), root.c_str()), 1);
    // The leaf's rule names only "film", so just the Film group counts and sax has 5, not 7.
    EXPECT_EQ(read_whole_file(dir.at("R/Top/Leaf/topics.txt")), "5:sax\n");
    EXPECT_NE(access(dir.at("R/Top/Branch/topics.txt").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.at("R/Top/NoRule/topics.txt").c_str(), F_OK), 0);
}

TEST(TdirRelated, TopicsOutsideTheRootAreRefused)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("R").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.at("out").c_str(), 0700), 0);
    dir.write("out/subcats.txt", "TOPIC:x\n");
    dir.write("out/rule.txt", "_des:\"film\"\n");
    // The target is relative to R, so the link leads to out beside it. That directory holds a
    // leaf's files with a matching rule, which leaves the path check as the only reason for
    // refusal.
    ASSERT_EQ(symlink("../out", dir.at("R/link").c_str()), 0);
    const std::string related = dir.write("related", kRelatedList);
    const std::string markup =
        dir.write("m.xml", "<Topic r:id=\"../out\">\n<Topic r:id=\"link\">\n<Topic r:id=\"/abs\">\n<Topic r:id=\"\">\n");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_topics(markup.c_str(), related.c_str(), dir.at("R").c_str()), 0);
    // Three messages from a single call show that the walk goes on after a refusal; one of the
    // four identifiers raises none.
    EXPECT_EQ(errors.raised().size(), 3u);
    for (const auto &e : errors.raised())
        EXPECT_NE(e.text.find("unsafe category path"), std::string::npos) << e.text;
    EXPECT_NE(access(dir.at("out/topics.txt").c_str(), F_OK), 0);
}

TEST(TdirRelated, ArticleElementsAreCopiedWithTheirTags)
{
    qv_test::ScratchDir dir;
    const std::string doc = dir.write("doc.xml",
                                      "<doc><headline>Old</headline>\n"
                                      "<source>AP</source> <pubdate>2001</pubdate>\n"
                                      "<section>World</section><abstract>unclosed\n"
                                      "<headline>New</headline>\n");
    d_string *out = init_d_string(16);
    ASSERT_EQ(get_info_from_doc(out, doc.c_str()), 1);
    // The later headline is the one kept, the unclosed abstract is left out, and the blank between
    // source and pubdate is not copied.
    EXPECT_STREQ(get_buff_d_string(out),
                 "<source>AP</source><pubdate>2001</pubdate><section>World</section><headline>New</headline>");
    EXPECT_EQ(get_info_from_doc(out, dir.write("plain", "no elements\n").c_str()), 0);
    // Recording starts after the call on the plain document, so the counts below cover only the
    // missing file and the directory.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_info_from_doc(out, dir.at("missing").c_str()), 0);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].text.find(dir.at("missing") + ": document not found\n") != std::string::npos, true);
    // A directory is refused with the same message as a missing document.
    EXPECT_EQ(get_info_from_doc(out, dir.path().c_str()), 0);
    ASSERT_EQ(errors.raised().size(), 2u);
    EXPECT_NE(errors.raised()[1].text.find(dir.path() + ": document not found\n"), std::string::npos);
    free_d_string(out);
}

TEST(TdirRelated, FindFileInfoGivesTheRestOfTheKeyedLine)
{
    qv_test::ScratchDir dir;
    FILE *f = std::fopen(dir.write("info", "TITLE:one\nURL:http://x\nURL:second\n").c_str(), "rb");
    d_string *out = init_d_string(16);
    EXPECT_EQ(find_file_info(out, "URL:", f), 1);
    EXPECT_STREQ(get_buff_d_string(out), "http://x");
    EXPECT_EQ(find_file_info(out, "URL:", f), 1);   // read on from where it stood
    EXPECT_STREQ(get_buff_d_string(out), "second");
    // The TITLE line lies before the current position and the stream is not rewound, so keys have
    // to be asked for in file order.
    EXPECT_EQ(find_file_info(out, "TITLE:", f), 0);
    // A failed search empties the string, so the "second" of the previous call does not linger.
    EXPECT_STREQ(get_buff_d_string(out), "");
    std::fclose(f);
    free_d_string(out);
}

TEST(TdirRelated, RelatedListWritesReportEveryRefusal)
{
    qv_test::ScratchDir dir;
    const std::string in = dir.write("in", "t1;a;b\nt2;c\n");
    // A null topic list is accepted, which leaves out as the only output stream passed in. The
    // lambda reports success only for a result of 1.
    const std::string whole = qv_test::run_write_failure_loop(
        [&](FILE *out) { return build_related_to(out, in.c_str(), nullptr) == 1; });
    EXPECT_EQ(whole, "TOPIC:t1\na::1\nb::1\n___END___\nTOPIC:t2\nc::1\n___END___\n");
}

}  // namespace
