// Linguistic category records: term lines and their marks and suffixes, category blocks
// read from a file, and the Boolean rule of a category with its MIN counts kept sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvstd/d_string.h"
#include "qvtcat/linguistic_rules/lgcat_records.h"
#include "qvtest/qv_test_support.h"

namespace {

// Checks category records from the single line up to the finished rule. A text line is parsed into
// a class, a term and its expansion flags, parsed lines are added to the lists of a category, and
// the category is written as a Boolean rule. Whole blocks take the same path through read_blocks,
// which loads them one after another into one reused category. class_of joins the names of all
// class flags that are set, so a line with two classes at once matches no expected name.
std::string class_of(const line_lgcat *l)
{
    std::string c;
    if (l->is_std) c += "std";
    if (l->is_plus) c += "plus";
    if (l->is_minus) c += "minus";
    if (l->is_minus_minus) c += "minus_minus";
    if (l->is_star) c += "star";
    if (l->is_star_star) c += "star_star";
    if (l->is_question) c += "question";
    if (l->is_raw) c += "raw";
    return c;
}

// klass is the text class_of gives. For lines that are not raw, leading and last_word put together
// are the term again.
struct ParseCase {
    const char *text;
    int default_expansion;
    const char *mark, *klass, *term, *leading, *last_word;
    int morpho, noun, verb, thesaurus;
};

// The term is split after its last space or hyphen, so "x-ray" gives "x-" and "ray", and "trail "
// has an empty last word. A suffix ends the term and what follows is dropped, as in "walk@v and
// more". A raw line keeps its "@" as text. An empty line parses with success but has no class.
const ParseCase kParses[] = {
    {"car", 0, "", "std", "car", "", "car", 0, 0, 0, 0},
    {"car", 1, "", "std", "car", "", "car", 1, 0, 0, 0},
    {"+car", 1, "+", "plus", "car", "", "car", 0, 0, 0, 0},          // plus terms keep their word
    {"--car", 1, "--", "minus_minus", "car", "", "car", 1, 0, 0, 0},
    {"--car@", 0, "--", "minus_minus", "car", "", "car", 0, 0, 0, 0},   // "@" does nothing here
    {"+car@N", 0, "+", "plus", "car", "", "car", 0, 0, 0, 0},
    {"car!", 1, "", "std", "car", "", "car", 0, 0, 0, 0},
    {"red car@N", 0, "", "std", "red car", "red ", "car", 1, 1, 0, 0},
    {"walk@v and more", 0, "", "std", "walk", "", "walk", 1, 0, 1, 0},
    {"**x-ray~", 1, "**", "star_star", "x-ray", "x-", "ray", 0, 0, 0, 1},
    {"+car~", 0, "+", "plus", "car", "", "car", 0, 0, 0, 1},         // "~" works on every class
    {"*engine", 0, "*", "star", "engine", "", "engine", 0, 0, 0, 0},
    {"?maybe", 0, "?", "question", "maybe", "", "maybe", 0, 0, 0, 0},
    {"-rent", 0, "-", "minus", "rent", "", "rent", 0, 0, 0, 0},
    {"a b-c d@n", 0, "", "std", "a b-c d", "a b-c ", "d", 1, 1, 0, 0},
    {"(OR,\"a\",\"b\")@", 1, "", "raw", "(OR,\"a\",\"b\")@", "", "", 0, 0, 0, 0},
    {"", 0, "", "", "", "", "", 0, 0, 0, 0},
    {"trail ", 0, "", "std", "trail ", "trail ", "", 0, 0, 0, 0},
};

TEST(LgcatLine, MarksSuffixesAndTheLastWordAreParsed)
{
    // One record serves all cases, so parsing has to reset every field: "walk@v" comes right after
    // "red car@N" and must not keep its noun flag.
    line_lgcat *line = init_line_lgcat();
    ASSERT_NE(line, nullptr);
    for (const ParseCase &c : kParses) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.default_expansion));
        EXPECT_EQ(parse_line_lgcat(line, c.text, c.default_expansion), 1);
        EXPECT_STREQ(get_buff_d_string(line->line), c.text);
        EXPECT_STREQ(get_buff_d_string(line->mark), c.mark);
        EXPECT_EQ(class_of(line), c.klass);
        EXPECT_STREQ(get_buff_d_string(line->term), c.term);
        EXPECT_STREQ(get_buff_d_string(line->leading), c.leading);
        EXPECT_STREQ(get_buff_d_string(line->last_word), c.last_word);
        EXPECT_EQ(line->morpho, c.morpho);
        EXPECT_EQ(line->noun, c.noun);
        EXPECT_EQ(line->verb, c.verb);
        EXPECT_EQ(line->thesaurus, c.thesaurus);
    }
    free_line_lgcat(line);
}

// Reads every block of text through one category; the rules and results, "!" for a block
// that was not complete.
struct Blocks {
    // Can hold one entry more than results and divisors, the "!" of a block that failed to load.
    std::vector<std::string> rules;
    std::vector<int> results;
    std::vector<double> divisors;
};

// Category and line records are reused for every block, so nothing of one block may reach the
// next. Reading stops at the first block that does not load.
Blocks read_blocks(const std::string &text)
{
    Blocks b;
    cat_lgcat *cat = init_cat_lgcat();
    line_lgcat *line = init_line_lgcat();
    d_string *out = init_d_string(64);
    FILE *in = qv_test::stream_of(text);
    // feof turns true only after a read has met the end, so even an empty text gets one load call
    // and gives "!". Tests on complete blocks therefore check the size of results, not of rules.
    while (!feof(in)) {
        if (load_from_file_cat_lgcat(cat, in, line) != 1) {
            b.rules.push_back("!");
            break;
        }
        b.results.push_back(to_boolean_cat_lgcat(out, cat));
        b.rules.push_back(std::string(get_buff_d_string(cat->name)) + "=" + get_buff_d_string(out));
        b.divisors.push_back(cat->divisor);
    }
    fclose(in);
    free_d_string(out);
    free_line_lgcat(line);
    free_cat_lgcat(cat);
    return b;
}

const char kWorkedExample[] = "Category:Cars\nRatio:50\ncar\nauto\nvehicle\n*engine\n*wheel\n+dealer\n--toy\n"
                              "-rent\n-lease\nEndcategory\n";

// Five terms count here, three std and two star. At ratio 50 the divisor is 100/50 = 2, and 5/2 =
// 2.5 is rounded up to MIN_3 for the std terms alone. The two minus terms have their own count,
// 2/2 = 1. Plus and minus-minus terms are required or excluded outright and enter no count.
TEST(LgcatCategory, TheWorkedExampleGivesItsRule)
{
    const Blocks b = read_blocks(kWorkedExample);
    ASSERT_EQ(b.results.size(), 1u);
    EXPECT_EQ(b.results[0], 1);
    EXPECT_EQ(b.rules[0], "Cars=(AND,\"dealer\",(NOT,\"toy\"),(NOT,(MIN_1,\"rent\",\"lease\")),"
                          "(OR,(MIN_3,\"car\",\"auto\",\"vehicle\"),(MIN_2,\"engine\",\"wheel\","
                          "(MIN_1,\"car\",\"auto\",\"vehicle\"))))");
}

// result is what to_boolean_cat_lgcat returns: 1 in most cases, 0 when there are only plus terms
// or no terms at all.
struct BlockCase {
    const char *what;
    const char *headers;   // after the category line
    const char *body;
    const char *rule;
    int result;
    double divisor;
};

// The divisor is 100/ratio, so 50 gives 2 and 400 gives 0.25. From a minimum it is the std count
// over the minimum in whole numbers: 4/2 = 2, but 4/5 = 0, which asks for all terms. Five weak
// terms at a quarter each make 1.25, rounded up to MIN_2. Ratio:-1 is read as the unsigned
// 4294967295, so its count is huge and is cut to the number of terms.
const BlockCase kBlocks[] = {
    {"a raw line alone is the rule", "Ratio:50\n", "(OR,\"a\",\"b\")\n", "(OR,\"a\",\"b\")", 1, 2},
    {"a raw line beside an empty one is a term", "Ratio:50\n", "(OR,\"a\",\"b\")\n\n",
     "(OR,(MIN_1,(OR,\"a\",\"b\")))", 1, 2},
    {"plus terms alone", "Ratio:50\n", "+dealer\n+shop\n", "(AND,\"dealer\",\"shop\")", 0, 2},
    {"no term lines", "Ratio:50\n", "", "(OR)", 0, 2},
    {"ratio 0 counts as 1 percent", "Ratio:0\n", "a\nb\nc\n", "(OR,(MIN_1,\"a\",\"b\",\"c\"))", 1, 100},
    {"the ratio wins over the minimum", "Min:1\nRatio:100\n", "a\nb\nc\n", "(OR,(MIN_3,\"a\",\"b\",\"c\"))", 1, 1},
    {"minimum 2 of four", "MIN:2\n", "a\nb\nc\nd\n", "(OR,(MIN_2,\"a\",\"b\",\"c\",\"d\"))", 1, 2},
    {"weak terms count a quarter", "Ratio:100\n", "**v\n**w\n**x\n**y\n**z\n",
     "(OR,(MIN_2,\"v\",\"w\",\"x\",\"y\",\"z\"))", 1, 1},
    {"fields and sub-rules go unquoted", "ratio:100\n", "_title\n*(AND,\"a\",\"b\")\n",
     "(OR,(MIN_2,_title,(AND,\"a\",\"b\")))", 1, 1},
    {"a question mark counts as std", "RATIO:100\n", "?maybe\n", "(OR,(MIN_1,\"maybe\"))", 1, 1},
    {"the suffix is not part of the term", "Ratio:100\n", "car@N\nbus~\ntram!x\n",
     "(OR,(MIN_3,\"car\",\"bus\",\"tram\"))", 1, 1},
    // MIN counts stay between 1 and the items counted.
    {"the std share beside the stars is never MIN_0", "Ratio:10\n", "a\nb\nc\n*s\n*t\n",
     "(OR,(MIN_1,\"a\",\"b\",\"c\"),(MIN_1,\"s\",\"t\",(MIN_1,\"a\",\"b\",\"c\")))", 1, 10},
    {"all terms at ratio 100", "Ratio:100\n", "a\nb\nc\n*s\n*t\n*u\n*v\n",
     "(OR,(MIN_3,\"a\",\"b\",\"c\"),(MIN_4,\"s\",\"t\",\"u\",\"v\",(MIN_3,\"a\",\"b\",\"c\")))", 1, 1},
    {"a minimum above the std count asks for all", "Min:5\n", "a\nb\nc\nd\n",
     "(OR,(MIN_4,\"a\",\"b\",\"c\",\"d\"))", 1, 0},
    {"a ratio above 100 asks for all", "Ratio:400\n", "a\nb\nc\n", "(OR,(MIN_3,\"a\",\"b\",\"c\"))", 1, 0.25},
    {"a negative ratio is a huge one", "Ratio:-1\n", "a\nb\n-x\n-y\n",
     "(AND,(NOT,(MIN_2,\"x\",\"y\")),(OR,(MIN_2,\"a\",\"b\")))", 1, 100.0 / 4294967295.0},
    {"a minimum above the count with weak terms", "Min:9\n", "a\n**w\n", "(OR,(MIN_1,\"a\"),(MIN_1,\"w\"))", 1, 0},
};

TEST(LgcatCategory, BlocksGiveTheirRules)
{
    for (const BlockCase &c : kBlocks) {
        SCOPED_TRACE(c.what);
        const Blocks b =
            read_blocks(std::string("Category:name\n") + c.headers + c.body + "Endcategory trailing words\n");
        // The end line here carries extra words, so the tag must be recognised by its start.
        ASSERT_EQ(b.results.size(), 1u);
        EXPECT_EQ(b.rules[0], std::string("name=") + c.rule);
        EXPECT_EQ(b.results[0], c.result);
        EXPECT_DOUBLE_EQ(b.divisors[0], c.divisor);
    }
}

// The first block has CRLF line ends, which must not get into names or terms. The second meets a
// new Category line before its end: the name changes, but the term b stays. The third has neither
// ratio nor minimum, and those of the earlier blocks must not carry over, so it fails and the
// fourth is never read.
TEST(LgcatCategory, BlocksFollowOneAnotherAndStopAtAnIncompleteOne)
{
    const Blocks b = read_blocks("Category:first\r\nRatio:100\r\na\r\nENDCATEGORY\r\n"
                                 "category: second \nb\nCategory:renamed\nmin:1\nendcategory\n"
                                 "Category:third\nc\nEndcategory\n"
                                 "Category:never\nRatio:1\nd\nEndcategory\n");
    ASSERT_EQ(b.rules.size(), 3u);
    EXPECT_EQ(b.rules[0], "first=(OR,(MIN_1,\"a\"))");
    EXPECT_EQ(b.rules[1], "renamed=(OR,(MIN_1,\"b\"))");
    EXPECT_EQ(b.rules[2], "!");   // no ratio or minimum
    // In turn: no category line, no end line, and no text at all.
    for (const char *text : {"Ratio:1\na\nEndcategory\n", "Category:x\nRatio:1\na\n", ""})
        EXPECT_EQ(read_blocks(text).rules, std::vector<std::string>{"!"}) << text;
}

// The divisor is the std count over the minimum, so 0 cannot be used and the block is refused with
// a message that names the category.
TEST(LgcatCategory, AMinimumOfZeroIsRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_blocks("Category:zero\nMin:0\na\nEndcategory\n").rules, std::vector<std::string>{"!"});
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, 0u);
    EXPECT_EQ(errors.last(), "Minimum of 0 in category zero.\n");
    // With a ratio the minimum is not used.
    EXPECT_EQ(read_blocks("Category:ok\nMin:0\nRatio:100\na\nEndcategory\n").rules[0], "ok=(OR,(MIN_1,\"a\"))");
    // The second read must add no error, because the ratio there makes the zero minimum
    // irrelevant.
    EXPECT_EQ(errors.count(), 1u);
}

// The getters return 0 for an index inside the list and past its end alike; past the end they
// leave the string empty. The std list also takes the question-mark term and the raw line.
TEST(LgcatCategory, ListsAreReadThroughTheirGetters)
{
    cat_lgcat *cat = init_cat_lgcat();
    line_lgcat *line = init_line_lgcat();
    for (const char *text : {"a", "+b", "-c", "--d", "*e", "**f", "?g", "(OR,\"h\")", ""}) {
        parse_line_lgcat(line, text, 0);
        EXPECT_EQ(add_parsed_line_to_lgcat(line, cat), 1);
    }
    EXPECT_EQ(cat->raw, 1);
    EXPECT_STREQ(get_buff_d_string(cat->raw_rule), "(OR,\"h\")");
    d_string *out = init_d_string(8);
    using getter = int (*)(d_string *, uint32_t, const cat_lgcat *);
    const std::pair<getter, const char *> lists[] = {
        {get_std_cat_lgcat, "a|g|(OR,\"h\")"}, {get_plus_cat_lgcat, "b"},
        {get_minus_cat_lgcat, "c"},          {get_minus_minus_cat_lgcat, "d"},
        {get_star_cat_lgcat, "e"},           {get_star_star_cat_lgcat, "f"},
    };
    for (const auto &[get, want] : lists) {
        std::string got;
        // Four is more than the longest list holds, so each getter is also called past its end.
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(get(out, i, cat), 0);
            if (last_c_d_string(out) > 0)
                got += (got.empty() ? "" : "|") + std::string(get_buff_d_string(out));
        }
        EXPECT_EQ(got, want);
    }
    // Clearing keeps the name and the storage; new terms overwrite from index 0.
    strcpy_d_string(cat->name, "kept");
    clear_cat_lgcat(cat);
    EXPECT_EQ(cat->nb_std + cat->nb_plus + cat->raw, 0u);
    EXPECT_STREQ(get_buff_d_string(cat->name), "kept");
    parse_line_lgcat(line, "z", 0);
    add_parsed_line_to_lgcat(line, cat);
    get_std_cat_lgcat(out, 0, cat);
    EXPECT_STREQ(get_buff_d_string(out), "z");
    // Index 1 held "g" before the clearing. It must read as empty now, although the storage was
    // kept, so the getter has to go by the count and not by what is stored.
    get_std_cat_lgcat(out, 1, cat);
    EXPECT_STREQ(get_buff_d_string(out), "");
    free_d_string(out);
    free_line_lgcat(line);
    free_cat_lgcat(cat);
}

}  // namespace
