// The categoriser build: categories and rule numbers from configuration lines, names with
// ':' in them, inconsistent names, dropped categories, kept rule texts, macro names into
// rule numbers, the weights, macro and metadata files, paragraph breaks, sentence tokenizer,
// language pass, custom expansions and a weighted category matcher, the working directory
// left empty, the same bytes from two builds, the file round trip, refused allocations and
// matching of documents.
#include <dirent.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "mcat_match_fixture.h"
#include "mcatobj_match_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build.h"
#include "qvtcat/mcatobj/mcatobj_build_files.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_build.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

using mcat_test::Matching;

namespace {

using Diagnostics = mcat_test::BuildDiagnostics;

using mcat_test::read_whole_file;

// Returns the entry names without "." and "..". A directory that cannot be opened gives the same
// empty list as an empty one, so an empty result does not prove that the directory exists.
std::vector<std::string> entries_of(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        closedir(d);
    }
    // readdir gives entries in no defined order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Sole owner of a categoriser, released at the end of the scope. Copying is deleted because two
// owners would release the same object twice. The pointer may be null, as after a failed build,
// and is then still passed to rm_mcatobj.
struct ObjPtr {
    mcatobj *o = nullptr;
    ObjPtr(mcatobj *obj = nullptr) : o(obj) {}
    ~ObjPtr() { rm_mcatobj(o, 0); }
    ObjPtr(const ObjPtr &) = delete;
    ObjPtr &operator=(const ObjPtr &) = delete;
};

// All names lie in one character buffer. name_offsets gives the start of each, and the string ends
// at its terminating zero.
std::string name_of(const mcatobj *obj, uint32_t index)
{
    return obj->names + obj->name_offsets[index];
}

// The start value -99 is one that no test expects, so a lookup that leaves v untouched shows up as
// a failed comparison instead of passing for a default of 0 or 1.
float value_at(const df_tab *table, uint32_t index)
{
    float v = -99;
    get_df_tab(table, index, &v);
    return v;
}

// Fixture for the build tests: it supplies a workspace and options with the required paths filled
// in, and a test adds what it needs before calling build(). The options hold plain character
// pointers, so each string behind them must outlive the build that reads it.
class CategoriserBuild : public ::testing::Test {
  protected:
    mcat_test::BuildWorkspace workspace;
    // This reference and the next bind to parts of workspace, so workspace has to be declared
    // before them: members are initialised in order of declaration.
    const qv_test::ScratchDir &dir = workspace.dir;
    const std::string &temp_dir = workspace.temp_dir;
    // Kept as a member because options.case_semantic_path points into its buffer for the whole
    // test.
    std::string semantic_path;
    Diagnostics diagnostics;
    mcatobj_build_options options;
    // Both lists stay null unless use_metadata() is called. TearDown passes them to rm_d_strings
    // in either case.
    d_strings *metadata_paths = nullptr;
    d_strings *metadata_names = nullptr;

    void SetUp() override
    {
        semantic_path = dir.write("case.txt", "CASE_STANDARD\n\n");
        options.tokenizer_path = workspace.tokenizer_path.c_str();
        options.case_semantic_path = semantic_path.c_str();
        options.log_directory = dir.path().c_str();
    }
    void TearDown() override
    {
        rm_d_strings(metadata_paths, 0);
        rm_d_strings(metadata_names, 0);
    }
    // The metadata files (name, path) of the builds that follow.
    void use_metadata(const std::vector<std::pair<const char *, std::string>> &entries)
    {
        // Call this once per test, since the lists made here are released only in TearDown.
        metadata_paths = init_d_strings(8);
        metadata_names = init_d_strings(8);
        for (const auto &[name, path] : entries) {
            d_strings_add_str(metadata_names, name);
            d_strings_add_str(metadata_paths, path.c_str());
        }
        // Name and path are matched by position: entry i of one list belongs to entry i of the
        // other, which is why the loop adds to both together.
        options.metadata_paths = metadata_paths;
        options.metadata_names = metadata_names;
        options.nb_metadata = static_cast<int>(entries.size());
    }
    // Writes the configuration, runs the builder and returns its result, which the caller owns and
    // which may be null. The builder finds the weights by name, as the configuration path plus
    // ".wt". With empty weights no such file is written, but one from an earlier build under the
    // same name stays in place.
    mcatobj *build(const std::string &config, const std::string &weights = "", const std::string &name = "cats.cfg")
    {
        const std::string path = dir.write(name, config);
        if (!weights.empty())
            dir.write(name + ".wt", weights);
        options.config_path = path.c_str();
        mcatobj *obj = build_from_config_mcatobj(options);
        // path is local to this function, so the option is cleared before its buffer goes away.
        options.config_path = nullptr;
        // Checked for a null result too: a failed build must also clean up its working directory.
        EXPECT_TRUE(entries_of(temp_dir).empty()) << "the working directory is removed";
        return obj;
    }
    // Returns the numbers of the rules found in the text. Weight computation is switched off, so
    // the outcome depends on the rules alone. A new Matching for each call keeps one text from
    // influencing the next.
    std::vector<int32_t> match(const mcatobj *obj, const std::string &text)
    {
        Matching m;
        set_compute_weight_mcatrules_context(m.options, 0);
        m.match(obj->rules, text);
        return m.rules_found();
    }
};

TEST_F(CategoriserBuild, FirstCategoryIsRuleZeroAndItsTermsMustAllOccur)
{
    ObjPtr obj{build("12:Cars:\"Auto\",\"Sedan\"\n7:Fruit:(OR,\"apple\",\"pear\")\n")};
    ASSERT_NE(obj.o, nullptr);
    EXPECT_EQ(obj.o->count, 0u);
    ASSERT_EQ(obj.o->nb_categories, 2u);
    EXPECT_EQ(obj.o->nb_rules, 2u);
    EXPECT_EQ(obj.o->rules->nb_rules, 2u);
    EXPECT_EQ(obj.o->category_ids[0], 12);
    EXPECT_EQ(obj.o->category_ids[1], 7);
    EXPECT_EQ(name_of(obj.o, 0), "Cars");
    EXPECT_EQ(name_of(obj.o, 1), "Fruit");
    EXPECT_EQ(obj.o->rule_to_category[1], 1u);
    EXPECT_EQ(get_info_static_hash_string("Fruit", obj.o->name_index), 1u);
    EXPECT_EQ(obj.o->has_weights, 0);
    EXPECT_EQ(obj.o->has_rule_texts, 0);
    // "pear" is enough for the OR of rule 1, while rule 0 also needs "Sedan", which the text
    // lacks.
    EXPECT_EQ(match(obj.o, "an Auto and a pear"), (std::vector<int32_t>{1}));
    // Terms of a rule expression are case-folded; all terms of a term line must occur.
    ObjPtr lower{build("12:Cars:\"auto\",\"sedan\"\n13:Bus:(AND,\"Bus\",\"Stop\")\n")};
    ASSERT_NE(lower.o, nullptr);
    EXPECT_EQ(match(lower.o, "my auto is a sedan"), (std::vector<int32_t>{0}));
    EXPECT_EQ(match(lower.o, "my auto at the bus stop"), (std::vector<int32_t>{1}));
    // The text has "auto" but no "sedan", and a term line needs both.
    EXPECT_EQ(match(lower.o, "my Auto"), (std::vector<int32_t>{}));
    // The temporaries went to the private directory, not beside the configuration.
    for (const std::string &entry : entries_of(dir.path()))
        EXPECT_EQ(entry.find(".tmp"), std::string::npos) << entry;
}

// A colon separates fields in both files, so a name containing one is written with __QV_COLON__.
// The code is resolved on both sides, or the weights line would not find its category. In the
// weights, the first line gives the bias factor 2, then 0.5 is the bias and 2 the relevancy
// factor. Without a third number, cut-offs stay off.
TEST_F(CategoriserBuild, ColonCodeInNamesAndInTheWeightsFile)
{
    ObjPtr obj{build("3:Sales__QV_COLON__Europe:\"market\"\n", "2\nSales__QV_COLON__Europe:0.5:2\n")};
    ASSERT_NE(obj.o, nullptr);
    EXPECT_EQ(name_of(obj.o, 0), "Sales:Europe");
    ASSERT_EQ(obj.o->has_weights, 1);
    EXPECT_FLOAT_EQ(obj.o->bias_factor, 2.0f);
    EXPECT_FLOAT_EQ(value_at(obj.o->category_bias, 0), 0.5f);
    EXPECT_FLOAT_EQ(value_at(obj.o->relevancy_factor, 0), 2.0f);
    EXPECT_EQ(obj.o->has_cutoffs, 0);
}

// A category is a run of consecutive lines with the same id, not a distinct id. Here 5,5 forms
// category 0, 6 forms category 1, and the later 5 starts category 2 with id 5 again. Only the
// second line disagrees with the name of its run, hence a single error.
TEST_F(CategoriserBuild, InconsistentNamesAreReportedAndTheFirstNameKept)
{
    qv_test::ErrorRecorder errors;
    ObjPtr obj{build("5:A:\"x\"\n5:B:\"y\"\n6:C:\"z\"\n5:A:\"w\"\n")};
    ASSERT_NE(obj.o, nullptr);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "inconsistent names: \"B\" vs. \"A\"\n");
    ASSERT_EQ(obj.o->nb_categories, 3u);
    EXPECT_EQ(name_of(obj.o, 0), "A");
    EXPECT_EQ(name_of(obj.o, 2), "A");
    EXPECT_EQ(obj.o->category_ids[2], 5);
    // Both lines of the first run belong to it.
    EXPECT_EQ(match(obj.o, "y"), (std::vector<int32_t>{0}));
    EXPECT_EQ(match(obj.o, "w"), (std::vector<int32_t>{2}));
}

// A line with nothing but a negated term yields no rule, so its category is dropped and "Next"
// moves up to index 0. This keeps category and rule numbers without gaps. The last line is not a
// category line and is passed over.
TEST_F(CategoriserBuild, CategoryWithoutRuleTakesNoNumber)
{
    ObjPtr obj{build("1:Neg:-\"bad\"\n2:Next:\"good\"\nnot a category line\n")};
    ASSERT_NE(obj.o, nullptr);
    ASSERT_EQ(obj.o->nb_categories, 1u);
    EXPECT_EQ(name_of(obj.o, 0), "Next");
    EXPECT_EQ(obj.o->category_ids[0], 2);
    EXPECT_EQ(match(obj.o, "good"), (std::vector<int32_t>{0}));
}

TEST_F(CategoriserBuild, KeptRuleTextIsTheCategorysOwnLastLine)
{
    options.keep_rule_texts = 1;
    ObjPtr obj{build("1:A:\"one\"\n1:A:\"two\",\"three\"\n\n2:B:(AND,\"four\",\"@A\")\n")};
    ASSERT_NE(obj.o, nullptr);
    ASSERT_EQ(obj.o->has_rule_texts, 1);
    // One string serves all the calls below, as each getter replaces the previous content instead
    // of appending to it.
    d_string *text = init_d_string(32);
    get_rule_mcatobj(text, 0, obj.o);
    EXPECT_STREQ(get_buff_d_string(text), "1:A:\"two\",\"three\"");
    get_expansion_mcatobj(text, 0, obj.o);
    EXPECT_STREQ(get_buff_d_string(text), "two,three");
    get_expansion_mcatobj(text, 1, obj.o);
    // The expansion lists the quoted texts as they stand, so a reference to another category
    // appears as "@A" and is not resolved to that category's terms.
    EXPECT_STREQ(get_buff_d_string(text), "four,@A");
    free_d_string(text);
}

// Macro names may come from the configuration's categories or from the macro file. "Extra" is
// given the number 0, which is the rule of Cars, so "a car in a lane" satisfies rule 3 through
// rule 0. The truck text matches only rule 1, because Road asks for rule 0.
TEST_F(CategoriserBuild, MacroNamesBecomeRuleNumbers)
{
    const std::string macros = dir.write("macros.txt", "Extra\t0\nno tab here\n");
    options.macro_path = macros.c_str();
    ObjPtr obj{build("1:Cars:\"car\"\n2:Trucks:\"truck\"\n3:Road:(AND,_tmac:\"@Cars\",\"road\")\n"
                     "4:Any:(AND,_tmac:\"@Extra\",\"lane\")\n")};
    ASSERT_NE(obj.o, nullptr);
    ASSERT_EQ(obj.o->nb_categories, 4u);
    EXPECT_EQ(match(obj.o, "a car on the road"), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(match(obj.o, "a truck on the road"), (std::vector<int32_t>{1}));
    EXPECT_EQ(match(obj.o, "a car in a lane"), (std::vector<int32_t>{0, 3}));
}

// The build has two rules, so 99 refers to none. An OR can still succeed through its other term,
// as "b" does for rule 1, whereas the AND in rule 2 cannot, and "a c" gives rule 0 alone.
TEST_F(CategoriserBuild, MacroNumbersNoRuleHasNeverMatchAndCyclesFailTheBuild)
{
    const std::string macros = dir.write("macros.txt", "Far\t99\nHuge\t4294967294\n");
    options.macro_path = macros.c_str();
    qv_test::ErrorRecorder errors;
    ObjPtr far{build("1:A:\"a\"\n2:B:(OR,_tmac:\"@Far\",\"b\")\n3:C:(AND,_tmac:\"@Huge\",\"c\")\n")};
    ASSERT_NE(far.o, nullptr) << errors.last();
    EXPECT_EQ(match(far.o, "a c"), (std::vector<int32_t>{0}));
    EXPECT_EQ(match(far.o, "b"), (std::vector<int32_t>{1}));
    // A rule set whose rules refer to each other is refused by the rule-set build, and with
    // it the categoriser.
    for (const char *config :
         {"1:A:(OR,_tmac:\"@A\",\"a\")\n", "1:A:(OR,_tmac:\"@B\",\"a\")\n2:B:(OR,_tmac:\"@A\",\"b\")\n"}) {
        SCOPED_TRACE(config);
        // Two cycles are tried: a rule that refers to itself, and two rules that refer to each
        // other. The temporary owner would release a categoriser if one were returned after all.
        EXPECT_EQ(ObjPtr{build(config)}.o, nullptr);
        EXPECT_TRUE(errors.any_starts_with("Cyclic rules")) << errors.last();
    }
}

// An unknown name is an error message, not a build failure. The category keeps its number, so
// later categories are not shifted, but its AND cannot be met even though "road" occurs.
TEST_F(CategoriserBuild, UnknownMacroIsReportedAndItsRuleNeverMatches)
{
    qv_test::ErrorRecorder errors;
    ObjPtr obj{build("1:Cars:\"car\"\n2:Road:(AND,_tmac:\"@Boats\",\"road\")\n")};
    ASSERT_NE(obj.o, nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unknown macro name: Boats.")) << errors.last();
    ASSERT_EQ(obj.o->nb_categories, 2u);
    EXPECT_EQ(match(obj.o, "car road"), (std::vector<int32_t>{0}));
}

TEST_F(CategoriserBuild, SubstituteMacrosWritesNumbersAndCutsAtTheUnknown)
{
    hash_string *names = init_hash_string(16, 0);
    hash_string *macros = init_hash_string(16, 0);
    add_elt_hash_string(names, "Cars", 3);
    add_elt_hash_string(names, "Sports", 12);
    // "Cars" is in both tables with different numbers, so the expected "@3" in the first case
    // proves which one is consulted first.
    add_elt_hash_string(macros, "Cars", 99);   // categories come first
    add_elt_hash_string(macros, "More", 40);
    d_string *out = init_d_string(16);
    d_string *scratch = init_d_string(16);
    struct Case {
        const char *line;
        int result;
        const char *want;
    };
    // The fourth case stops with result 0 and leaves the output cut right after the "@". The fifth
    // has no closing quote: the output is cut at the same place, but the result is 1 and no error
    // is reported.
    const Case cases[] = {
        {"(AND,_tmac:\"@Cars\",\"x\")", 1, "(AND,_tmac:\"@3\",\"x\")"},
        {"R1:(OR,_tmac:\"@Sports\",_tmac:\"@More\")", 1, "R1:(OR,_tmac:\"@12\",_tmac:\"@40\")"},
        {"R2:(OR,\"plain\")", 1, "R2:(OR,\"plain\")"},
        {"R3:(AND,_tmac:\"@Boats\",\"x\")", 0, "R3:(AND,_tmac:\"@"},
        {"R4:(AND,_tmac:\"@Cars", 1, "R4:(AND,_tmac:\"@"},
    };
    qv_test::ErrorRecorder errors;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(substitute_macros_mcatobj(out, c.line, names, macros, scratch), c.result);
        EXPECT_STREQ(get_buff_d_string(out), c.want);
    }
    // Counted before the next call, which looks up an unknown name again.
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Unknown macro name: Boats.");
    // The macro table may be null when there is no macro file. "More" was known only from that
    // table, so the call now gives 0.
    EXPECT_EQ(substitute_macros_mcatobj(out, "(AND,_tmac:\"@More\")", names, nullptr, scratch), 0);
    free_d_string(out);
    free_d_string(scratch);
    rm_hash_string(names, 0);
    rm_hash_string(macros, 0);
}

TEST(CategoriserExpansions, QuotedTextsJoinedByCommas)
{
    struct Case {
        const char *text;
        const char *want;
    };
    // An escaped quote does not end a text and keeps its backslash, so a\"b comes out unchanged. A
    // text whose closing quote is absent runs to the end of the line. Field names such as _title
    // stand outside the quotes and are left out.
    const Case cases[] = {
        {"", ""},
        {"1:A:\"x\",\"y z\"", "x,y z"},
        {"2:B:(AND,_tmac:\"@Cars\",_title:\"t\")", "@Cars,t"},
        {"3:C:(OR,\"a\\\"b\",\"c\")", "a\\\"b,c"},
        {"4:D:\"open", "open"},
        {"no quotes", ""},
    };
    d_string *out = init_d_string(8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(get_expansions_from_rule_mcatobj(out, c.text), 1);
        EXPECT_STREQ(get_buff_d_string(out), c.want);
    }
    free_d_string(out);
}

// Category lines of the weights file, over categories A (0) and B (1).
TEST_F(CategoriserBuild, WeightsLinesTakeDefaultsForWhatTheyDoNotGive)
{
    struct Case {
        const char *weights;
        float bias_factor, default_cutoff;
        int cutoffs;
        float bias, factor, cutoff;   // of A; cutoff only read with cut-offs on
        int32_t suppressed;
        bool warned;
    };
    // A line with fewer than two numbers is dropped whole: "A:0.5" leaves the bias at 0 and the
    // factor at 1, and a warning is given. Cut-offs are switched on either by a third number on a
    // category line or by a second number on the first line. In the latter case, "3:0.25", the
    // cut-off stored for A is still 0, not 0.25. A fourth number marks the category as suppressed.
    const Case cases[] = {
        {"1.5\nA:0.5\n", 1.5f, 0, 0, 0, 1.0f, 0, 0, true},
        {"1\nA:0.5:2\n", 1, 0, 0, 0.5f, 2.0f, 0, 0, false},
        {"1\nA:0.5:2:0.3\n", 1, 0, 1, 0.5f, 2.0f, 0.3f, 0, false},
        {"1\nA:0.5:2:0.3:1\n", 1, 0, 1, 0.5f, 2.0f, 0.3f, 1, false},
        {"3:0.25\nA:0.5:2\n", 3, 0.25f, 1, 0.5f, 2.0f, 0, 0, false},
        {"1\nUnknown:9:9:9\nno colon\nA:\n", 1, 0, 0, 0, 1.0f, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.weights);
        // The recorded texts accumulate, so without clearing them a warning from an earlier case
        // would be found again in a later one.
        diagnostics.texts().clear();
        ObjPtr obj{build("1:A:\"a\"\n2:B:\"b\"\n", c.weights)};
        ASSERT_NE(obj.o, nullptr);
        ASSERT_EQ(obj.o->has_weights, 1);
        EXPECT_FLOAT_EQ(obj.o->bias_factor, c.bias_factor);
        EXPECT_EQ(obj.o->has_cutoffs, c.cutoffs);
        EXPECT_FLOAT_EQ(obj.o->default_cutoff, c.default_cutoff);
        EXPECT_FLOAT_EQ(value_at(obj.o->category_bias, 0), c.bias);
        EXPECT_FLOAT_EQ(value_at(obj.o->relevancy_factor, 0), c.factor);
        // B has no line in any of the cases and must keep the default factor.
        EXPECT_FLOAT_EQ(value_at(obj.o->relevancy_factor, 1), 1.0f);
        if (c.cutoffs != 0) {
            EXPECT_FLOAT_EQ(value_at(obj.o->category_cutoff, 0), c.cutoff);
        }
        ASSERT_NE(obj.o->suppressed, nullptr);
        EXPECT_EQ(obj.o->suppressed[0], c.suppressed);
        EXPECT_EQ(diagnostics.texts().find("fewer than two numbers") != std::string::npos, c.warned)
            << diagnostics.texts();
    }
}

TEST_F(CategoriserBuild, MetadataFilesFillTheirFields)
{
    const std::string description = dir.write("desc.txt", "A:first one\nUnknown:x\n\nB\n");
    const std::string authors = dir.write("auth.txt", "B:bob\n");
    const std::string nothing = dir.write("none.txt", "Unknown:x\n");
    const std::string query = dir.write("query.txt", "A:q\n");
    // The name selects the field to fill. A file that cannot be found leaves its field null
    // without failing the build, and so does a file in which no line names a category. "Other"
    // belongs to no field and does not stop the build either.
    use_metadata({{"Description", description}, {"Author", authors}, {"Comments", nothing}, {"Query", query},
                  {"RuleStatus", dir.at("missing.txt")}, {"Other", description}});
    ObjPtr obj{build("1:A:\"a\"\n2:B:\"b\"\n")};
    ASSERT_NE(obj.o, nullptr);
    ASSERT_NE(obj.o->description, nullptr);
    EXPECT_STREQ(get_at_static_d_strings(0, obj.o->description), "first one");
    // The line "B" has no colon and therefore no value. Once the table exists, such a category
    // reads as an empty string.
    EXPECT_STREQ(get_at_static_d_strings(1, obj.o->description), "");
    ASSERT_NE(obj.o->authors, nullptr);
    EXPECT_STREQ(get_at_static_d_strings(1, obj.o->authors), "bob");
    EXPECT_EQ(obj.o->comments, nullptr) << "no line named a category";
    EXPECT_EQ(obj.o->rule_statuses, nullptr);
    EXPECT_EQ(obj.o->unique_ids, nullptr);
}

TEST_F(CategoriserBuild, ParagraphPatternsAndThresholdsReachTheRuleSet)
{
    const std::string weighted = dir.write("weights.txt", "__threshold,W:1\nwheel,W:1\n");
    // The patterns are separated by commas. The doubled backslashes pass a literal backslash and
    // "n" to the builder, not a line break.
    options.paragraph_patterns = "\\n\\n,<p>";
    options.wcat_path = weighted.c_str();
    ObjPtr obj{build("1:A:\"a\"\n2:T:(OR,\"zqxTHRESHOLDzqx\")\n")};
    ASSERT_NE(obj.o, nullptr);
    ASSERT_NE(obj.o->rules->paragraph_tokenizer, nullptr);
    EXPECT_EQ(obj.o->threshold_flags[0], 0u);
    // Only rule 1 carries the threshold term, so only its flag is set, and the single entry of
    // id_map below holds that same rule number.
    EXPECT_EQ(obj.o->threshold_flags[1], 1u);
    ASSERT_NE(obj.o->rules->wcat, nullptr);
    EXPECT_EQ(obj.o->rules->has_wcat, 1u);
    ASSERT_EQ(obj.o->rules->wcat->id_map_length, 1);
    EXPECT_EQ(obj.o->rules->wcat->id_map[0], 1);
}

TEST_F(CategoriserBuild, SameConfigurationGivesTheSameBytesAndRoundTrips)
{
    // A generated configuration: term lists, MIN and Boolean lines, weights and a metadata file.
    std::string config, weights = "2:0.1\n", description;
    for (int c = 0; c < 12; c++) {
        const std::string name = "cat" + std::to_string(c);
        config += std::to_string(100 + c) + ":" + name + ":\"w" + std::to_string(c) + "\",\"common\"\n";
        // This line repeats the id and name of the line before it, so it joins that category and
        // adds none.
        if (c % 3 == 0)
            config += std::to_string(100 + c) + ":" + name + ":MIN_2,\"x\",\"y\",\"z\"\n";
        // True for c = 1, 5 and 9, which adds three categories to the twelve of the loop and gives
        // the 15 checked below. Each one is numbered directly after the category it refers to.
        if (c % 4 == 1)
            config += std::to_string(200 + c) + ":b" + name + ":(OR,\"v" + std::to_string(c) + "\",_tmac:\"@" + name +
                      "\")\n";
        weights += name + ":" + std::to_string(c) + ":1.5:" + std::to_string(c % 2) + "\n";
        description += name + ":about " + name + "\n";
    }
    const std::string desc = dir.write("desc.txt", description);
    use_metadata({{"Description", desc}});
    options.keep_rule_texts = 1;
    ObjPtr first{build(config, weights)};
    ObjPtr second{build(config, weights)};
    ASSERT_NE(first.o, nullptr);
    ASSERT_NE(second.o, nullptr);
    EXPECT_EQ(first.o->nb_categories, 15u);
    const std::string a = dir.at("a.mcatobj"), b = dir.at("b.mcatobj"), c = dir.at("c.mcatobj");
    ASSERT_EQ(save_mcatobj(a.c_str(), first.o), 1);
    ASSERT_EQ(save_mcatobj(b.c_str(), second.o), 1);
    // Comparing whole files also catches differences that no single field check would show, such
    // as entries stored in a varying order.
    EXPECT_EQ(read_whole_file(a), read_whole_file(b));

    ObjPtr loaded{load_mcatobj(a.c_str())};
    ASSERT_NE(loaded.o, nullptr);
    // Saving the loaded object again shows that loading lost nothing that the file format holds.
    ASSERT_EQ(save_mcatobj(c.c_str(), loaded.o), 1);
    EXPECT_EQ(read_whole_file(a), read_whole_file(c));
    EXPECT_EQ(match(loaded.o, "w3 common"), match(first.o, "w3 common"));
    // Rule 0 is cat0, rule 1 is cat1 and rule 2 is bcat1, since bcat1 stands right after cat1 in
    // the configuration. The text has both terms of cat1 and the "v1" of bcat1.
    EXPECT_EQ(match(loaded.o, "w1 common and v1"), (std::vector<int32_t>{1, 2}));
}

TEST_F(CategoriserBuild, BuiltCategoriserReportsCategoryIdsNamesAndMetadata)
{
    // Ids are the configuration's integers, not rule numbers; a suppressed category is not
    // reported; a colon-coded name is reported with its colon.
    const std::string desc = dir.write("desc.txt", "Cars:about cars\n");
    use_metadata({{"Description", desc}});
    // Hidden has the same term as Cars, so it would turn up with every "auto" if the fourth number
    // on its weights line did not suppress it.
    ObjPtr obj{build("12:Cars:\"auto\"\n7:Fruit:(OR,\"apple\",\"pear\")\n40:Sales__QV_COLON__Europe:\"sales\"\n"
                     "3:Hidden:\"auto\"\n",
                     "1\nHidden:0:1:0:1\n")};
    ASSERT_NE(obj.o, nullptr);
    mcatobj_test::Session session;
    struct Case {
        const char *text;
        std::vector<int32_t> ids;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"an auto and a pear", {12, 7}, {"Cars", "Fruit"}},
        {"sales figures", {40}, {"Sales:Europe"}},
        {"nothing here", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(session.match(obj.o, c.text), static_cast<int>(c.ids.size()));
        std::vector<int32_t> ids;
        for (const mcatobj_test::Row &row : session.rows())
            ids.push_back(row.id);
        std::vector<std::string> found = session.names();
        // Ids are sorted downwards and names upwards, each on its own. The expected lists of a
        // case must follow these orders, and their positions do not pair an id with a name.
        std::sort(ids.begin(), ids.end(), std::greater<>());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(found, c.names);
    }
    // A single row is ensured first, so that row 0 is certain to be Cars when its metadata is
    // read.
    ASSERT_EQ(session.match(obj.o, "auto"), 1);
    ASSERT_EQ(get_nb_rows_mcatobj_result(session.result), 1);
    EXPECT_STREQ(get_external_metadata_mcatobj_result(0, session.result), "about cars");
}

TEST_F(CategoriserBuild, UnreadableConfigurationGivesNoCategoriser)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing.cfg");
    // The option is set directly because build() would create the file that has to be absent here.
    options.config_path = missing.c_str();
    EXPECT_EQ(build_from_config_mcatobj(options), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    EXPECT_TRUE(entries_of(temp_dir).empty());
}

TEST_F(CategoriserBuild, ThesaurusWorkingFilesStayOutOfTheInputDirectory)
{
    const std::string thesaurus = dir.write("names.thesaurus", "Cars:automobile,motor car\n");
    options.thesaurus_path = thesaurus.c_str();
    ObjPtr obj{build("1:Cars:\"car\"\n")};
    ASSERT_NE(obj.o, nullptr);
    EXPECT_NE(obj.o->category_thesaurus, nullptr);
    // The test looks at three of the last four characters, so it catches names ending in ".th"
    // plus one more character. The input file itself passes, as names.thesaurus ends in "urus".
    for (const std::string &entry : entries_of(dir.path()))
        EXPECT_TRUE(entry.size() < 4 || entry.compare(entry.size() - 4, 3, ".th") != 0) << entry;
}

}  // namespace

namespace {

// Each allocation of a build refused in turn: the build gives a categoriser or null, leaks
// nothing and leaves no working directory behind.
TEST_F(CategoriserBuild, RefusedAllocationsEndInNullOrACategoriser)
{
    // The inputs are written once, and the builder is called directly instead of through build(),
    // so that the fixture's own file writing is not among the allocations being refused.
    const std::string config = dir.write("small.cfg", "1:A:\"a\"\n2:B:(AND,_tmac:\"@A\",\"b\")\n");
    dir.write("small.cfg.wt", "1:0.5\nA:1:2:0.1:1\n");
    const std::string description = dir.write("desc.txt", "A:first\n");
    use_metadata({{"Description", description}});
    options.config_path = config.c_str();
    options.keep_rule_texts = 1;
    qv_test::ErrorRecorder errors;
    uint64_t nth = 1;
    for (; nth < 100000; nth++) {
        mcatobj *obj = nullptr;
        bool refused = false;
        {
            // The inner block limits the refusal to the build. The flag has to be copied out
            // before the guard is destroyed, and the checks afterwards can allocate normally.
            qv_test::FailNthAllocation failing(nth);
            obj = build_from_config_mcatobj(options);
            refused = failing.failed();
        }
        EXPECT_TRUE(entries_of(temp_dir).empty()) << nth;
        // If nothing was refused, the build made fewer than nth allocations, so every position has
        // been tried. This run must succeed, and the loop ends.
        if (!refused) {
            ASSERT_NE(obj, nullptr);
            EXPECT_EQ(obj->nb_categories, 2u);
            rm_mcatobj(obj, 0);
            break;
        }
        // After a refusal the result may be null or a categoriser, and both are handed back here.
        rm_mcatobj(obj, 0);
    }
    // Shows that at least one allocation was really refused before the first undisturbed build.
    EXPECT_GT(nth, 1u);
}

}  // namespace

namespace {

TEST_F(CategoriserBuild, LanguagePassCustomExpansionsAndSentenceTokenizer)
{
    const std::string pkg = language_pkg_test::write_package(dir, "en.pkg", "run:run/V,runs/V,ran/V,running/N\n");
    const std::string context = dir.write("en.ctx", "en:N,V\n");
    const std::string custom = dir.write("custom.txt", "B:beta,gamma\nUnknown:x\n");
    // The options take a path to a saved tokenizer, so one is built, written to a file and
    // released before the build starts.
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(sentences, nullptr);
    const std::string sentence_path = dir.at("dots.stkzo");
    ASSERT_EQ(save_sentence_tkzo(sentence_path.c_str(), sentences), 1);
    rm_sentence_tkzo(sentences, 0);
    options.language_pkg_path = pkg.c_str();
    options.language_pkg_context_path = context.c_str();
    options.custom_expansion_path = custom.c_str();
    options.sentence_tokenizer_path = sentence_path.c_str();
    options.keep_rule_texts = 1;
    ObjPtr obj{build("1:A:(AND,_body:\"run@V\")\n2:B:\"b\"\n")};
    ASSERT_NE(obj.o, nullptr);
    d_string *text = init_d_string(32);
    get_rule_mcatobj(text, 0, obj.o);
    // The kept text is the one after the language pass. "run@V" becomes an OR of the forms tagged
    // V, each with the _body field repeated, while "running" is left out because it is tagged N.
    EXPECT_STREQ(get_buff_d_string(text), "1:A:(AND,(OR,_body:\"run\",_body:\"runs\",_body:\"ran\"))");
    get_expansion_mcatobj(text, 0, obj.o);
    EXPECT_STREQ(get_buff_d_string(text), "run,runs,ran");
    get_expansion_mcatobj(text, 1, obj.o);
    // A custom expansion takes the place of the category's own: B gives "beta,gamma" and not "b".
    // The line for an unknown category has no effect.
    EXPECT_STREQ(get_buff_d_string(text), "beta,gamma");
    free_d_string(text);
    EXPECT_NE(obj.o->rules->sentence_tokenizer, nullptr);
}

// A readable file without categories is a valid input, unlike a file that cannot be opened, which
// gives null. The empty result must also survive saving and loading.
TEST_F(CategoriserBuild, EmptyConfigurationGivesAnEmptyCategoriserThatSaves)
{
    ObjPtr obj{build("\n\nno category here\n")};
    ASSERT_NE(obj.o, nullptr);
    EXPECT_EQ(obj.o->nb_categories, 0u);
    EXPECT_EQ(obj.o->rules->nb_rules, 0u);
    const std::string path = dir.at("empty.mcatobj");
    ASSERT_EQ(save_mcatobj(path.c_str(), obj.o), 1);
    ObjPtr back{load_mcatobj(path.c_str())};
    ASSERT_NE(back.o, nullptr);
    EXPECT_EQ(back.o->nb_categories, 0u);
}

}  // namespace

namespace {

TEST(CategoriserMacroFile, NamesWithTheirNumbersAndNothingElse)
{
    // Spaces around a number are ignored, so " 12 " gives 12. The entries with 100000000 and
    // 99999999999 are left out without an error, as is the line without a tab, and the call still
    // returns 1.
    const std::string text = "Extra\t7\nno tab here\nHuge\t100000000\nBig\t99999999999\nTwo\t 12 \n";
    // The stream reads straight from the buffer of text, which must outlive it. Casting the const
    // away is acceptable as mode "r" does not write.
    FILE *file = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    ASSERT_NE(file, nullptr);
    hash_string *macros = init_hash_string(16, 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_macro_file_mcatobj(file, macros), 1);
    fclose(file);
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(get_info_hash_string("Extra", macros), 7u);
    EXPECT_EQ(get_info_hash_string("Two", macros), 12u);
    EXPECT_EQ(get_info_hash_string("Huge", macros), QV_NONE);
    EXPECT_EQ(get_info_hash_string("Big", macros), QV_NONE);
    // The count confirms that the skipped lines left no entry behind under any other name.
    EXPECT_EQ(nb_elt_hash_string(macros), 2u);
    rm_hash_string(macros, 0);
}

}  // namespace
