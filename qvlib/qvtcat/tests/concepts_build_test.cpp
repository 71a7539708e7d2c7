// The extractor build: the generated pattern-data configuration, progress and stop, the
// checkpoint mode, the staged configuration file, metadata, and extraction end to end
// from a configuration of word lists, an expression list and grammars.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvltk/fpat.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/mcat_build_test_support.h"
#include "qvtcat/tests/tx_build_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

using list = std::vector<std::string>;

// Reads the bytes untranslated, so line ends compare exactly. A path that cannot be opened gives
// an empty string and no error, so a missing file shows up only as a failed comparison or search.
std::string contents_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry of the directory (the scratch files a build may leave behind).
list entries_of(const qv_test::ScratchDir &dir)
{
    list out;
    // The -A option lists names that begin with a dot but leaves out "." and "..". ls sorts by
    // name, which is why the expected lists in the tests are in alphabetical order. The exit
    // status is not looked at.
    const auto [status, text] = qv_test::run_shell("ls -A " + dir.path());
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Keeps the order in which the errors were raised. The tests print the result when a build
// unexpectedly gives null, and one compares it whole.
list texts_of(const qv_test::ErrorRecorder &errors)
{
    list out;
    for (const qv_test::RaisedError &e : errors.raised())
        out.push_back(e.text);
    return out;
}

// The resources and definition files of a small extractor.
// ORG/COMPANY alone raises the undefined-parent message: the recorder lets the build go on.
struct sample {
    // Members are initialised in the order of declaration: the recorder is in place first, then
    // the directory, then the files written into it. Moving a path above dir would use the
    // directory before it is constructed.
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    std::string tagger = tx_build_test::save_tagger(dir);
    std::string lex = tx_build_test::save_lex_syntax(dir);
    // Each word-list line is an entry, a comma and a value. The value does not appear in the
    // extraction results, which pair the concept name with the matched text: "acme,c" gives
    // "COMPANY:acme".
    std::string companies = dir.write("companies.txt", "acme,c\n");
    std::string cities = dir.write("cities.txt", "boston,b\n");
    std::string numbers = dir.write("numbers.txt", "[0-9]+,n\n");
    // The first line names the root rule. *BIG needs the word big followed by *NOUN, which is dog,
    // so the grammar matches "big dog".
    std::string bigdog = dir.write("bigdog.gram", "# ROOT *BIG\n*BIG = big *NOUN\n*NOUN = dog\n");
    std::string resources() const { return "TAGGER=" + tagger + "\nLEXSYNTAX=" + lex + "\n"; }
    // The two lists differ in case handling: CLASSIFIER matches only the case as written,
    // CLASSIFIER/I also finds Boston and BOSTON. Where these lines come first, COMPANY is pattern
    // 0 and CITY pattern 1, numbers that the full-phrase checkpoint test passes by hand.
    std::string word_concepts() const
    {
        return "CONCEPT=ORG/COMPANY:CLASSIFIER:" + companies + "\nCONCEPT=CITY:CLASSIFIER/I:" + cities + "\n";
    }
    // The order of the lines fixes the pattern numbers: COMPANY 0, CITY 1, NUMBER 2, BIGDOG 3. The
    // test of the older build looks for NUMBER under PATTERN_2, so a line put in between would
    // break it.
    std::string concepts_lines() const
    {
        return word_concepts() + "CONCEPT=NUMBER:REGEX:" + numbers + "\nCONCEPT=BIGDOG:GRAMMAR:" + bigdog + "\n";
    }
    // The build adds ".config" to the prefix, so its generated file is "built.config" in the
    // scratch directory.
    std::string prefix() const { return dir.at("built"); }
};

using concepts_test::extraction;

// The word-list concepts a checkpoint build is handed: name, pattern number, kind code.
struct supplied_concepts {
    struct row {
        const char *name;
        int32_t number, kind;
    };
    // The three tables run in parallel: entry i of names, numbers and kinds together describes one
    // concept, and the caller passes the number of entries to the build separately.
    d_strings *names = init_d_strings(4);
    dl_tab *numbers = init_dl_tab(4), *kinds = init_dl_tab(4);
    explicit supplied_concepts(std::initializer_list<row> rows)
    {
        uint32_t i = 0;
        for (const row &r : rows) {
            d_strings_add_str(names, r.name);
            set_at_dl_tab(numbers, i, r.number);
            // The index moves on only here, in the last of the three stores, so that number and
            // kind of one row land at the same position as its name.
            set_at_dl_tab(kinds, i++, r.kind);
        }
    }
    // The tables belong to this object, so it has to outlive the build calls that are given its
    // pointers.
    ~supplied_concepts()
    {
        rm_d_strings(names, 0);
        free_dl_tab(numbers);
        free_dl_tab(kinds);
    }
    // A copy would hold the same three pointers, and the second destructor would free them again.
    supplied_concepts(const supplied_concepts &) = delete;
    supplied_concepts &operator=(const supplied_concepts &) = delete;
};

// The concepts of text, "TYPE:string" in result order.
list run(extraction &e, const char *text)
{
    // concepts_found is given no text: it reports on the extraction that e has just done, so the
    // two calls must stay in this order.
    e.extract(text);
    return e.concepts_found(false);
}

std::vector<std::string> &progress_seen()
{
    // The progress callback receives nothing but the message, so what it records has to sit in
    // static storage, as do the flag and its trigger below.
    static std::vector<std::string> seen;
    return seen;
}
// Its address goes to the build, which reads it between steps, while record_progress sets it from
// inside the callback.
int32_t g_stop = 0;
size_t g_stop_at = 0;   // the message after which the flag is raised (1-based), 0 never

// The message is stored before the count is compared. With g_stop_at 2 the first call sees size 1
// and leaves the flag alone, the second sees size 2 and raises it. The size is at least 1 here, so
// 0 never matches.
void record_progress(const char *message)
{
    progress_seen().push_back(message);
    if (progress_seen().size() == g_stop_at)
        g_stop = 1;
}

// Clears the list and the flag before each build, since a flag left at 1 by an earlier stopped
// build would stop this one too. The null matchers and the count 0 mean that no concept is
// supplied and all of them come from the configuration.
concepts *build_with_progress(const std::string &config, const std::string &prefix, size_t stop_at)
{
    progress_seen().clear();
    g_stop = 0;
    g_stop_at = stop_at;
    return build_concepts_with_checkpoints(config.c_str(), prefix.c_str(), record_progress, &g_stop, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

// The texts are compared whole, final newline included, and in this order. A test that stops at
// message n expects exactly the first n entries.
const list kSteps = {"Parsed intermediate configuration file (step 4 of 9).\n",
                     "Built second intermediate configuration file (step 5 of 9).\n",
                     "Built internal concept matcher (step 6 of 9).\n"};

// Automata, grammars and classifiers are read and made through their kinds' registries.
class ConceptsBuild : public ::testing::Test {
protected:
    // Runs before each test, so within one process the registrations are repeated and must return
    // 1 again. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvcl_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        ASSERT_EQ(register_qvmrph_kinds(), 1);
    }
};

}  // namespace

// Compares the whole generated file with one expected text, so the order of the header lines, the
// blank lines and the block layout of each concept kind are all fixed by this test.
TEST_F(ConceptsBuild, TheGeneratedConfigurationHoldsTheHeaderAndOneBlockPerConcept)
{
    qv_test::ScratchDir dir;
    // The first line of r.txt changes the kind: a list declared CLASSIFIER/I whose file begins
    // with __REGEX__ is written as IREGEX, while w.txt without that line stays a CLASSIFIER.
    const std::string words = dir.write("w.txt", "acme,c\n"), regex = dir.write("r.txt", "__REGEX__\n[0-9]+,n\n");
    // The rule refers to the concept COMPANY, the last part of ORG/COMPANY, so MAIN has to run one
    // level after it. That gives LEVEL=1 for MAIN, and levels 0 and 1 make NB_LEVELS=2.
    const std::string grammar = dir.write("g.gram", "# ROOT *MAIN\n*MAIN = !COMPANY\n");
    const std::string automaton = tx_build_test::save_automaton(dir, "a.fso", {{"x"}});
    const std::string config = dir.write(
        "c.txt", "PARAGRAPH_FPAT=para.fp\nINDIVIDUAL_ANCHORS\nTAGGER=t.hnt\nLEXSYNTAX=lex.fso\nCASE_MAPPING=cm\n"
                 "TOKENIZER=tok\nFULL_FPAT=1\nSENT_TOK=st\nSEMANTIC_DICTIONARY=sd1\nSEMANTIC_DICTIONARY=sd2\n"
                 "CONCEPT=ORG/COMPANY:CLASSIFIER:" + words + "\nCONCEPT=N:CLASSIFIER/I:" + regex +
                 "\nCONCEPT=MAIN:GRAMMAR:" + grammar + "\nCONCEPT=AUT:MATCHER:" + automaton + "\nCONCEPT=NORM:NORMALIZER:n.norm\n");
    qv_test::ErrorRecorder errors;
    // The build fails when it comes to load the resources, but by then the configuration has been
    // written and stays, which is what the next check reads.
    EXPECT_EQ(build_concepts(config.c_str(), dir.at("out").c_str()), nullptr);   // none of the resources exist
    // The header has an order of its own: TOKENIZER comes after the pattern and level counts
    // although the source gives it later than CASE_MAPPING and before FULL_FPAT, and the two
    // dictionaries are preceded by their number. The blocks follow the order of the CONCEPT lines,
    // numbered from 0.
    EXPECT_EQ(contents_of(dir.at("out.config")),
              "PARAGRAPH_FPAT=para.fp\nINDIVIDUAL_ANCHORS\nTAGGER=t.hnt\nLEXSYNTAX=lex.fso\nCASE_MAPPING=cm\n"
              "NB_PATTERNS=5\nNB_LEVELS=2\nTOKENIZER=tok\n\nFULL_FPAT=1\nSENT_TOK=st\nNB_SEMANTIC_DICTIONARIES=2\n"
              "SEMANTIC_DICTIONARY=sd1\nSEMANTIC_DICTIONARY=sd2\n\n"
              "\nPATTERN_0=CLASSIFIER\nNAME=ORG/COMPANY\nLEVEL=0\nTEXT=" + words +
              "\n\nPATTERN_1=IREGEX\nNAME=N\nLEVEL=0\nTEXT=" + regex +
              "\n\nPATTERN_2=GRAMMAR\nNAME=MAIN\nLEVEL=1\nROOT=*MAIN\nTEXT=" + grammar +
              "\n\nPATTERN_3=MATCHER\nNAME=AUT\nLEVEL=0\nMATCHER=" + automaton + "\n"
              "\nPATTERN_4=NORMALIZER\nNAME=NORM\nLEVEL=0\nNORMALIZER=n.norm\n");
    // the staged file went into place: nothing else is left beside it
    EXPECT_EQ(entries_of(dir), (list{"a.fso", "c.txt", "g.gram", "out.config", "r.txt", "w.txt"}));
}

// The source declares G, A and B. The supplied rows take numbers 1 and 2 under their own names, so
// S/ONE and TWO appear where A and B would have stood. Their blocks carry only kind and name, with
// no LEVEL or TEXT, because their matchers are not built from a file.
TEST_F(ConceptsBuild, CheckpointsPutTheSuppliedConceptsAtTheirNumbers)
{
    qv_test::ScratchDir dir;
    const std::string words = dir.write("w.txt", "acme,c\n");
    const std::string grammar = dir.write("g.gram", "# ROOT *G\n*G = big\n");
    const std::string config = dir.write("c.txt", "CONCEPT=G:GRAMMAR:" + grammar + "\nCONCEPT=A:CLASSIFIER:" + words +
                                                      "\nCONCEPT=B:CLASSIFIER/I:" + words + "\n");
    classifier *cl = build_classifier_with_exact_strings(words.c_str(), '/', ',', 1);
    ASSERT_NE(cl, nullptr);
    const supplied_concepts supplied({{"S/ONE", 1, TX_PATTERN_CLASSIFIER}, {"TWO", 2, TX_PATTERN_ICLASSIFIER}});
    const d_strings *names = supplied.names;
    const dl_tab *numbers = supplied.numbers, *kinds = supplied.kinds;
    {
        qv_test::ErrorRecorder errors;
        // Null is expected for want of a tagger, yet the configuration is already in place by then
        // and can be compared below.
        EXPECT_EQ(build_concepts_with_checkpoints(config.c_str(), dir.at("out").c_str(), nullptr, nullptr, cl, nullptr,
                                                  nullptr, nullptr, nullptr, 2, names, numbers, kinds, nullptr,
                                                  nullptr, 0),
                  nullptr);   // no tagger
    }
    EXPECT_EQ(contents_of(dir.at("out.config")),
              "NB_PATTERNS=3\nNB_LEVELS=1\n\nNB_SEMANTIC_DICTIONARIES=0\n\n"
              "\nPATTERN_0=GRAMMAR\nNAME=G\nLEVEL=0\nROOT=*G\nTEXT=" + grammar +
              "\n\nPATTERN_1=CLASSIFIER\nNAME=S/ONE\n\nPATTERN_2=ICLASSIFIER\nNAME=TWO\n");
    // the failed build gave back the use the pattern data took
    EXPECT_EQ(cl->top.count, 0u);
    // The classifier still belongs to the test: the build only took a use of it and returned that
    // use on failure, so it is released here once.
    rm_classifier(cl, 0);
}

// For each stop point the messages received must end exactly there: with stop_at 2 the third step
// is never announced.
TEST_F(ConceptsBuild, ProgressMessagesComeInOrderAndTheStopFlagIsReadAfterEach)
{
    sample s;
    const std::string config = s.dir.write("c.txt", s.resources() + s.concepts_lines());
    for (size_t stop_at = 1; stop_at <= 3; stop_at++) {
        SCOPED_TRACE(stop_at);
        // Takes away the file of the previous round, so that the existence check below speaks for
        // this round only. In the first round there is nothing to remove, and the result is
        // ignored.
        remove((s.prefix() + ".config").c_str());
        EXPECT_EQ(build_with_progress(config, s.prefix(), stop_at), nullptr);
        EXPECT_EQ(progress_seen(), list(kSteps.begin(), kSteps.begin() + static_cast<long>(stop_at)));
        // a stop at the first message comes before the configuration is written
        EXPECT_EQ(qv_test::exists(s.prefix() + ".config"), stop_at > 1);
    }
    // With 0 the flag is never raised, and the helper has cleared the 1 left by the last stopped
    // round, so the build runs to its end.
    concepts *built = build_with_progress(config, s.prefix(), 0);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(progress_seen(), kSteps);
    EXPECT_EQ(built->ref_count, 1u);
    rm_concepts(built, 0);
}

// Covers three points of failure: a concept type that is not known, a target directory that does
// not exist, and a source configuration that does not exist. The first two are tried on both build
// functions.
TEST_F(ConceptsBuild, FailuresReturnNullAndLeaveNoPartialConfiguration)
{
    qv_test::ScratchDir dir;
    const std::string words = dir.write("w.txt", "acme,c\n");
    // The first concept is valid, so the failure comes in the middle of the parse. No
    // configuration, staged or final, may be left by then.
    const std::string config = dir.write("c.txt", "CONCEPT=A:CLASSIFIER:" + words + "\nCONCEPT=B:UNKNOWN:x\n");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_concepts(config.c_str(), dir.at("out").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown concept type.");
    EXPECT_EQ(build2_concepts(config.c_str(), dir.at("out").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown concept type.");
    EXPECT_EQ(entries_of(dir), (list{"c.txt", "w.txt"}));

    // The parent directory is missing, so the staged file cannot even be created. The two build
    // functions word this differently, and only the older one ends its message with a newline.
    const std::string nowhere = dir.at("missing/out");
    EXPECT_EQ(build_concepts(dir.write("d.txt", "CONCEPT=A:CLASSIFIER:" + words + "\n").c_str(), nowhere.c_str()),
              nullptr);
    EXPECT_EQ(errors.last(), "Unable to open temporary file " + nowhere + ".config.");
    // Reads the d.txt that the call above wrote, so the two calls cannot change places.
    EXPECT_EQ(build2_concepts(dir.at("d.txt").c_str(), nowhere.c_str()), nullptr);
    EXPECT_EQ(errors.last(), nowhere + ".config: cannot open temporary file\n");
    EXPECT_EQ(build_concepts(dir.at("none.txt").c_str(), dir.at("out").c_str()), nullptr);
}

TEST_F(ConceptsBuild, ARebuiltConfigurationKeepsItsMode)
{
    // A fixed mask makes the mode of a new file predictable: 0666 without the bits of 022 is 0644.
    // The mask holds for the whole process, so the old one is put back at the end.
    const mode_t old_mask = umask(022);
    sample s;
    const std::string config = s.dir.write("c.txt", s.resources() + s.word_concepts());
    const std::string generated = s.prefix() + ".config";
    // In the round with -1 there is no earlier file. The other two rounds change the mode of the
    // file left by the round before and rebuild over it. Both 0640 and 0604 differ from 0644, so a
    // rebuild that used the default mode would be noticed.
    for (const int mode : {-1, 0640, 0604}) {
        SCOPED_TRACE(mode);
        if (mode >= 0) {
            ASSERT_EQ(chmod(generated.c_str(), static_cast<mode_t>(mode)), 0);
        }
        concepts *built = build_concepts(config.c_str(), s.prefix().c_str());
        ASSERT_NE(built, nullptr);
        rm_concepts(built, 0);
        EXPECT_EQ(qv_test::permission_bits(generated), mode >= 0 ? mode : 0644);   // new: 0666 less the umask
    }
    umask(old_mask);
}

TEST_F(ConceptsBuild, TheConfigurationReplacesALinkInsteadOfWritingThroughIt)
{
    sample s;
    const std::string victim = s.dir.write("victim.txt", "keep me\n");
    // The link sits at the very name the build will use. Opening that name for writing would
    // follow it and overwrite victim.txt, whereas a rename onto it replaces the link itself.
    ASSERT_EQ(symlink(victim.c_str(), (s.prefix() + ".config").c_str()), 0);
    concepts *built = build_concepts(s.dir.write("c.txt", s.resources() + s.word_concepts()).c_str(), s.prefix().c_str());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(contents_of(victim), "keep me\n");
    struct stat status {};
    // lstat describes the entry itself. stat would follow a link that had survived and report the
    // regular file behind it, and the check would pass wrongly.
    ASSERT_EQ(lstat((s.prefix() + ".config").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(contents_of(s.prefix() + ".config").find("NAME=ORG/COMPANY\n"), std::string::npos);
    rm_concepts(built, 0);
}

TEST_F(ConceptsBuild, AnExtractorFromWordListsAnExpressionAndAGrammarFindsItsConcepts)
{
    sample s;
    const std::string config = s.dir.write(
        "c.txt", s.resources() + s.concepts_lines() + "CONCEPT=HQ:GRAMMAR:" +
                     s.dir.write("hq.gram", "# ROOT *HQ\n*HQ = !COMPANY !CITY\n") +
                     "\nCONCEPT=ORG:CLASSIFIER:" + s.dir.write("o.txt", "bank,o\n") +
                     "\nEMPTY_CONCEPT=ORG/X\nCONCEPT=ORG/X/SHOP:CLASSIFIER:" + s.dir.write("s.txt", "store,s\n") +
                     "\nRELATION=OWNS:GRAMMAR:" + s.bigdog + ":PERSON, ORG\n");
    qv_test::ErrorRecorder errors;
    concepts *built = build_concepts(config.c_str(), s.prefix().c_str());
    ASSERT_NE(built, nullptr) << ::testing::PrintToString(texts_of(errors));
    // ORG has a definition of its own here, so the message about an undefined parent, which the
    // plain sample raises, must not appear.
    EXPECT_TRUE(errors.raised().empty()) << ::testing::PrintToString(texts_of(errors));
    EXPECT_EQ(get_nb_concepts(built), 8u);
    extraction e(built);
    // Shows the case rules and the result order in one sentence. The words "big dog" also fit the
    // grammar of the relation OWNS, but the list holds them only once, as BIGDOG.
    EXPECT_EQ(run(e, "acme and Boston and BOSTON paid 42 for the big dog"),
              (list{"COMPANY:acme", "CITY:Boston", "CITY:BOSTON", "NUMBER:42", "BIGDOG:big dog"}));
    // the grammar over two word-list concepts matches one level up
    EXPECT_EQ(run(e, "acme boston"), (list{"HQ:acme boston"}));
    // HQ needs a company followed by a city, so the city alone is reported as itself. In the text
    // before it, the match of HQ stands in place of its two parts.
    EXPECT_EQ(run(e, "boston"), (list{"CITY:boston"}));
    EXPECT_EQ(run(e, "Acme"), list{});   // the plain word list keeps its case

    // the hierarchy: SHOP below the empty ORG/X is a child of ORG; relations and levels are kept
    const uint32_t org = get_info_static_hash_string("ORG", built->concept_ids);
    // The value is used as a row index in the children table below, so the test must end here if
    // the name was not found.
    ASSERT_LT(org, get_nb_concepts(built));
    EXPECT_EQ(get_at_static_dl2_tab(built->concept_children, org, 0),
              static_cast<int32_t>(get_info_static_hash_string("COMPANY", built->concept_ids)));
    EXPECT_EQ(get_at_static_dl2_tab(built->concept_children, org, 1),
              static_cast<int32_t>(get_info_static_hash_string("SHOP", built->concept_ids)));
    // The value stored for a relation is an offset into one shared buffer of argument texts, which
    // is why it is added to the buffer's start below. QV_NONE means the name is absent and must
    // not be used as an offset.
    const uint32_t at = get_info_hash_string("OWNS", built->relations);
    ASSERT_NE(at, QV_NONE);
    // The source has a space after the comma, "PERSON, ORG"; the stored text has none.
    EXPECT_STREQ(get_buff_d_string(built->relation_arguments) + at, "PERSON,ORG");
    // BIGDOG refers only to rules of its own grammar and stays at level 0. HQ refers to two other
    // concepts and comes at level 1, so the extractor has two levels.
    EXPECT_EQ(get_info_hash_string("BIGDOG", built->levels), 0u);
    EXPECT_EQ(get_info_hash_string("HQ", built->levels), 1u);
    EXPECT_EQ(built->tx->nb_levels, 2u);
    rm_concepts(built, 0);
}

// Word lists and expressions need no tagger: the generated configuration names none
// instead of an empty file the pattern-data build could not open.
TEST_F(ConceptsBuild, WordListsAndExpressionsBuildWithoutATagger)
{
    sample s;
    tokenizer_o *words = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    ASSERT_EQ(save_tokenizer_o(s.dir.at("words.tkzo").c_str(), words), 1);
    rm_tokenizer_o(words, 0);
    // Leaves out s.resources(), so neither tagger nor lexical syntax is named although the sample
    // has saved both. The tokenizer written above is what splits the text.
    const std::string config = s.dir.write("c.txt", "TOKENIZER=" + s.dir.at("words.tkzo") + "\n" + s.word_concepts() +
                                                        "CONCEPT=NUMBER:REGEX:" + s.numbers + "\n");
    qv_test::ErrorRecorder errors;
    concepts *built = build_concepts(config.c_str(), s.prefix().c_str());
    ASSERT_NE(built, nullptr) << ::testing::PrintToString(texts_of(errors));
    EXPECT_EQ(contents_of(s.prefix() + ".config").find("TAGGER="), std::string::npos);
    extraction e(built);
    EXPECT_EQ(run(e, "acme moved to BOSTON in 1999"), (list{"COMPANY:acme", "CITY:BOSTON", "NUMBER:1999"}));
    rm_concepts(built, 0);
}

TEST_F(ConceptsBuild, AFullPhraseCheckpointKeepsItsCaseBlindConceptsMatching)
{
    sample s;
    const std::string config = s.dir.write("c.txt", s.resources() + "FULL_FPAT=1\n" + s.concepts_lines());
    qv_test::ErrorRecorder errors;
    concepts *first = build_concepts(config.c_str(), s.dir.at("first").c_str());
    ASSERT_NE(first, nullptr) << ::testing::PrintToString(texts_of(errors));
    // FULL_FPAT=1 gives the first extractor a case-keeping and a case-blind phrase matcher. Both
    // are read through below, hence the two assertions first.
    fpat *fp = get_matching_fpat_concepts(first), *ifp = get_matching_ifpat_concepts(first);
    ASSERT_NE(fp, nullptr);
    ASSERT_NE(ifp, nullptr);

    // The numbers repeat the places of the two word lists in the configuration, 0 and 1, so NUMBER
    // and BIGDOG keep 2 and 3 and are still built from their own files.
    const supplied_concepts supplied({{"ORG/COMPANY", 0, TX_PATTERN_CLASSIFIER}, {"CITY", 1, TX_PATTERN_ICLASSIFIER}});
    const d_strings *names = supplied.names;
    const dl_tab *numbers = supplied.numbers, *kinds = supplied.kinds;
    // A checkpoint build stopped after its pattern data gives back the uses it took.
    const uint32_t fp_uses = fp->top.count, ifp_uses = ifp->top.count;
    progress_seen().clear();
    g_stop = 0;
    // The third message comes once the internal matcher exists, so the build has already taken its
    // uses of fp and ifp when it is stopped. The state is reset by hand because
    // build_with_progress passes no matchers.
    g_stop_at = 3;
    EXPECT_EQ(build_concepts_with_checkpoints(config.c_str(), s.dir.at("stopped").c_str(), record_progress, &g_stop,
                                              nullptr, nullptr, fp, ifp, nullptr, 2, names, numbers, kinds, nullptr,
                                              nullptr, 0),
              nullptr);
    EXPECT_EQ(progress_seen(), kSteps);
    // A use that was not given back would leave the count higher than before the call, and the
    // matcher would outlive its last real user.
    EXPECT_EQ(fp->top.count, fp_uses);
    EXPECT_EQ(ifp->top.count, ifp_uses);
    EXPECT_NE(contents_of(s.dir.at("stopped.config")).find("\nPATTERN_1=ICLASSIFIER\nNAME=CITY\n"), std::string::npos);

    concepts *second = build_concepts_with_checkpoints(
        config.c_str(), s.prefix().c_str(), nullptr, nullptr, get_matching_classifier_concepts(first),
        get_matching_iclassifier_concepts(first), fp, ifp, get_classifier_mcatobj_concepts(first), 2, names, numbers,
        kinds, nullptr, nullptr, 0);
    ASSERT_NE(second, nullptr) << ::testing::PrintToString(texts_of(errors));
    // The same pointers are expected, not equal copies: the second extractor shares the matchers
    // of the first.
    EXPECT_EQ(get_matching_fpat_concepts(second), fp);
    EXPECT_EQ(get_matching_ifpat_concepts(second), ifp);
    // the first extractor goes; the second holds its own use of the shared matchers
    rm_concepts(first, 0);
    // The first extractor is gone by now, so COMPANY and the case-blind CITY come from matchers
    // that only the second one still holds. NUMBER comes from the expression that the second build
    // read itself.
    extraction e(second);
    EXPECT_EQ(run(e, "acme in BOSTON paid 42"), (list{"COMPANY:acme", "CITY:BOSTON", "NUMBER:42"}));
    rm_concepts(second, 0);
}

TEST_F(ConceptsBuild, MetadataFilesFillTheirColumns)
{
    sample s;
    // PERSON is put before the word lists, so the concept numbers are PERSON 0, ORG/COMPANY 1 and
    // CITY 2. The metadata checks below count on this.
    const std::string config = s.dir.write("c.txt", s.resources() + "CONCEPT=PERSON:CLASSIFIER:" +
                                                        s.dir.write("p.txt", "ann,p\n") + "\n" + s.word_concepts());
    const std::string meta = s.dir.write("meta.txt", "PERSON:a person\nORG/COMPANY:a firm\n");
    d_strings *paths = init_d_strings(4), *columns = init_d_strings(4);
    // Paths and columns run in parallel, entry i naming the column that file i fills. The same
    // file is given twice; Description fills a table, while for Remarks the test expects none of
    // the other three columns to be set.
    for (const char *column : {"Description", "Remarks"}) {
        d_strings_add_str(paths, meta.c_str());
        d_strings_add_str(columns, column);
    }
    concepts *built = build_concepts_with_metadata(config.c_str(), s.prefix().c_str(), paths, columns, 2);
    ASSERT_NE(built, nullptr);
    ASSERT_NE(built->meta_description, nullptr);
    // The metadata file has no line for CITY, the last concept, and the table holds two strings.
    // Position i is the text of concept i.
    EXPECT_EQ(built->meta_description->nb_strings, 2u);
    EXPECT_STREQ(get_at_static_d_strings(0, built->meta_description), "a person");
    EXPECT_STREQ(get_at_static_d_strings(1, built->meta_description), "a firm");
    for (const static_d_strings *other : {built->meta_unique_concept_id, built->meta_comments, built->meta_query})
        EXPECT_EQ(other, nullptr);
    rm_concepts(built, 0);
    rm_d_strings(paths, 0);
    rm_d_strings(columns, 0);
}

TEST_F(ConceptsBuild, TheOlderBuildNamesConceptsByFullNameAndWritesEveryKind)
{
    sample s;
    const std::string config = s.dir.write("c.txt", s.resources() + "FULL_FPAT=1\n" + s.concepts_lines());
    qv_test::ErrorRecorder errors;
    concepts *built = build2_concepts(config.c_str(), s.prefix().c_str());
    ASSERT_NE(built, nullptr) << ::testing::PrintToString(texts_of(errors));
    // The older build hands out an extractor with a count of 0, where
    // build_concepts_with_checkpoints gives 1. A single rm_concepts call releases either.
    EXPECT_EQ(built->ref_count, 0u);
    // This build makes no hierarchy, so code that reads concept_children has to allow for null.
    EXPECT_EQ(built->concept_children, nullptr);
    d_string *name = init_d_string(16);
    EXPECT_EQ(get_str_concepts(name, 0, built), 1);
    // The older build keeps the whole path as the name, whereas the newer one lists the same
    // concept under COMPANY alone.
    EXPECT_STREQ(get_buff_d_string(name), "ORG/COMPANY");
    free_d_string(name);
    const std::string written = contents_of(s.prefix() + ".config");
    // The source asks for FULL_FPAT=1, but this build does not carry the line over into its
    // generated file.
    EXPECT_EQ(written.find("FULL_FPAT"), std::string::npos);
    EXPECT_NE(written.find("\nPATTERN_2=REGEX\nNAME=NUMBER\nLEVEL=0\nTEXT=" + s.numbers + "\n"), std::string::npos);
    rm_concepts(built, 0);
}

TEST_F(ConceptsBuild, TheSynonymListUserDictionariesAndCategorisersJoinTheExtractor)
{
    sample s;
    const std::string words = s.dir.write("syn.txt", "york,x\n");
    classifier *cl = build_classifier_with_exact_strings(words.c_str(), '/', ',', 1);
    clmatcher *synonyms = build_clmatcher(nullptr, cl, nullptr);
    ASSERT_NE(synonyms, nullptr);
    const std::string synonyms_path = s.dir.at("syn.cm");
    // The build reads the synonym list from this file, so the object in memory can be released
    // before the build starts.
    ASSERT_EQ(save_clmatcher_without_tkzo(synonyms_path.c_str(), synonyms), 1);
    rm_clmatcher(synonyms, 0);
    // Categorisers need a tokenizer and a case table: without them the trees are not read.
    const std::string config =
        s.dir.write("c.txt", s.resources() + "SYNONYM_LIST=" + synonyms_path + "\nUSER_SEMANTIC_DICTIONARY=" +
                                 s.dir.write("u1.txt", "york,a\n") + "\nUSER_SEMANTIC_DICTIONARY=" +
                                 s.dir.write("u2.txt", "york,b\nparis,c\n") + "\nRESTRICTED_CONCEPTS=" +
                                 s.dir.at("no-tree") + "\nMCAT_RELATIONS=" + s.dir.at("no-tree") + "\n" +
                                 s.word_concepts());
    qv_test::ErrorRecorder errors;
    concepts *built = build_concepts(config.c_str(), s.prefix().c_str());
    ASSERT_NE(built, nullptr) << ::testing::PrintToString(texts_of(errors));
    ASSERT_NE(built->synonym_list, nullptr);
    EXPECT_EQ(built->synonym_list->count, 1);
    EXPECT_NE(built->tx->user_semantic_dictionary, nullptr);
    EXPECT_EQ(built->restricted_mcatobj, nullptr);
    EXPECT_EQ(built->relations_mcatobj, nullptr);
    // The only message is the one about ORG, which ORG/COMPANY makes a parent without a
    // definition. The tree path does not exist, and no message about it shows that it was not
    // opened.
    EXPECT_EQ(texts_of(errors), (list{"Concept ORG has descendants but is undefined."}));
    rm_concepts(built, 0);
}

// Two build processes under one prefix: each writes its configuration under a name of its
// own and renames it into place, so both extractors come out whole and the file left is one
// build's complete configuration. (Processes, not threads: loading a tagger goes through
// the process-wide file-cookie registry.)
TEST_F(ConceptsBuild, TwoBuildsUnderOnePrefixAtOnceBothComeOutWhole)
{
    sample s;
    std::vector<std::string> configs;
    for (int k = 0; k < 2; k++) {
        std::string lines;
        for (int i = 0; i < 200; i++) {
            const std::string n = std::to_string(k) + "_" + std::to_string(i);
            // The build number is part of each concept, word and file name, so the two
            // configurations share no entry and a mixed result can be told apart.
            lines += "CONCEPT=C" + n + ":CLASSIFIER:" + s.dir.write("w" + n + ".txt", "w" + n + ",v\n") + "\n";
        }
        configs.push_back(s.dir.write("c" + std::to_string(k) + ".txt", s.resources() + lines));
    }
    const std::string prefix = s.dir.at("shared");
    // Output still waiting in stdio buffers would be copied into both children by fork and could
    // be printed more than once.
    fflush(nullptr);
    pid_t children[2];
    for (int k = 0; k < 2; k++) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        // The child checks its own extractor and reports through its exit status, since a failed
        // expectation in a child would not be counted by the parent. The null test comes first, so
        // the later calls get a real extractor.
        if (children[k] == 0) {
            concepts *made = build_concepts(configs[k].c_str(), prefix.c_str());
            d_string *name = init_d_string(16);
            const bool whole = made != nullptr && get_nb_concepts(made) == 200 &&
                               get_str_concepts(name, 199, made) == 1 &&
                               std::string(get_buff_d_string(name)) == "C" + std::to_string(k) + "_199";
            // Leaves without running destructors or exit handlers: the scratch directory is still
            // in use by the parent and the other child.
            _exit(whole ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // one build's whole configuration, and no staged file beside it
    const std::string left = contents_of(prefix + ".config");
    // Either build may rename last, so the test first finds out whose file was left. It then asks
    // for the last concept of that build and for no concept of the other.
    const bool first = left.find("NAME=C0_0\n") != std::string::npos;
    EXPECT_NE(left.find(first ? "NAME=C0_199\n" : "NAME=C1_199\n"), std::string::npos);
    EXPECT_EQ(left.find(first ? "NAME=C1_" : "NAME=C0_"), std::string::npos);
    list shared;
    // rfind with position 0 matches only at the start of the name, so this picks the final file
    // and anything staged beside it under the same prefix.
    for (const std::string &entry : entries_of(s.dir))
        if (entry.rfind("shared", 0) == 0)
            shared.push_back(entry);
    EXPECT_EQ(shared, (list{"shared.config"}));
}

// Every refused allocation ends the build with null, nothing leaked and no staged file left;
// without a tagger the pattern data is never made, so the loop stays in the build's own steps.
TEST_F(ConceptsBuild, RefusedAllocationsEndTheBuildCleanly)
{
    qv_test::ScratchDir dir;
    const std::string words = dir.write("w.txt", "acme,c\n");
    const std::string grammar = dir.write("g.gram", "# ROOT *G\n*G = !B\n");
    // One line for several paths through the parser: a case-blind list, an empty concept, an
    // expression below it, a relation with arguments and a dictionary. The missing tagger makes
    // the result null in each round, refused or not, so the result cannot end the loop.
    const std::string config =
        dir.write("c.txt", "CONCEPT=A:CLASSIFIER:" + words + "\nCONCEPT=A/B:CLASSIFIER/I:" + words +
                               "\nEMPTY_CONCEPT=A/X\nCONCEPT=A/X/C:REGEX:" + words + "\nRELATION=R:GRAMMAR:" + grammar +
                               ":A, B\nSEMANTIC_DICTIONARY=sd\n");
    const std::string prefix = dir.at("out");
    uint64_t n = 1;
    // Round n refuses the n-th allocation. Once n is larger than the number of allocations the
    // build makes, nothing is refused and the loop ends. The upper limit keeps a build that never
    // gets there from looping on.
    for (; n < 5000; n++) {
        qv_test::ErrorRecorder errors;
        qv_test::FailNthAllocation refuse(n);
        EXPECT_EQ(build_concepts(config.c_str(), prefix.c_str()), nullptr);
        // Taken straight after the build, before the directory listing does work of its own, so
        // the answer is about the build.
        const bool refused = refuse.failed();
        // The final dot matters: "out.config." matches names that extend the final one, while
        // "out.config" itself is allowed to exist.
        for (const std::string &entry : entries_of(dir))
            EXPECT_TRUE(entry.rfind("out.config.", 0) != 0) << entry << " after refusal " << n;
        if (!refused)
            break;
    }
    EXPECT_LT(n, 5000u);
    // The last round had no refusal, so it must have come as far as putting the configuration in
    // place.
    EXPECT_TRUE(qv_test::exists(prefix + ".config"));
}

// The same through a whole build: pattern data, user dictionary and metadata included.
TEST_F(ConceptsBuild, RefusedAllocationsInAWholeBuildGiveNullOrTheExtractor)
{
    sample s;
    const std::string config = s.dir.write("c.txt", s.resources() + "USER_SEMANTIC_DICTIONARY=" +
                                                        s.dir.write("u.txt", "york,a\n") + "\n" + s.word_concepts());
    d_strings *paths = init_d_strings(4), *columns = init_d_strings(4);
    d_strings_add_str(paths, s.dir.write("meta.txt", "CITY:a city\n").c_str());
    d_strings_add_str(columns, "Description");
    uint64_t n = 1;
    for (; n < 20000; n++) {
        qv_test::ErrorRecorder errors;
        concepts *built = nullptr;
        bool refused = false;
        {
            // The inner block ends the refusals before the extractor is released and checked, so
            // only the build runs under them.
            qv_test::FailNthAllocation refuse(n);
            built = build_concepts_with_metadata(config.c_str(), s.prefix().c_str(), paths, columns, 1);
            refused = refuse.failed();
        }
        // Called in each round, also when built is null. An extractor may come out even after a
        // refusal, and then it has to be released as well.
        rm_concepts(built, 0);
        // Only a round without a refusal has a fixed result. It must give an extractor, and it
        // ends the loop.
        if (!refused) {
            EXPECT_NE(built, nullptr);
            break;
        }
    }
    EXPECT_LT(n, 20000u);
    rm_d_strings(paths, 0);
    rm_d_strings(columns, 0);
}

// A device that refuses the generated configuration's bytes (a file size limit, in a child
// process) fails the build with its message and leaves no file under either name.
TEST_F(ConceptsBuild, ARefusedWriteOfTheConfigurationFailsTheBuild)
{
    qv_test::ScratchDir dir;
    const std::string words = dir.write("w.txt", "acme,c\n");
    std::string lines;
    // Each concept adds more than 40 bytes to the generated file, so 50 of them make over 2000,
    // well past the limit of 256 set below. The source configuration is written before the limit
    // applies.
    for (int i = 0; i < 50; i++)
        lines += "CONCEPT=C" + std::to_string(i) + ":CLASSIFIER:" + words + "\n";
    const std::string config = dir.write("c.txt", lines);
    const std::string prefix = dir.at("out");
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process when the limit is passed. Ignored, it lets the
        // write fail with an error that the build can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256, 256};
        // The limit holds for the calling process, which is why all this happens in a child: the
        // parent must still be able to write larger files.
        setrlimit(RLIMIT_FSIZE, &limit);
        qv_test::ErrorRecorder errors;
        const bool failed = build_concepts(config.c_str(), prefix.c_str()) == nullptr &&
                            errors.last() == "Unable to write temporary file " + prefix + ".config.";
        _exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Listed by the parent once the child has ended: neither the staged name nor out.config may be
    // there, only the two inputs.
    EXPECT_EQ(entries_of(dir), (list{"c.txt", "w.txt"}));
}

// With a tokenizer and a case table the category trees become the two categorisers; the
// relations one holds the extractor's concept matchers, and the release frees all of it.
TEST_F(ConceptsBuild, CategoryTreesBecomeTheRestrictedAndRelationsCategorisers)
{
    sample s;
    mcat_test::BuildWorkspace workspace;
    // The tree has a single category, Top/Firms, with the word acme as its rule. It serves for
    // both categorisers.
    const std::string tree = s.dir.write("tree.xml", "<RDF>\n<Topic r:id=\"Top/Firms\">\n<Rules>\"acme\"</Rules>\n"
                                                     "</Topic>\n</RDF>\n");
    const std::string config = s.dir.write(
        "c.txt", s.resources() + "TOKENIZER=" + workspace.tokenizer_path + "\nCASE_SEMANTIC=" +
                     s.dir.write("case.txt", "CASE_STANDARD\n\n") + "\nRESTRICTED_CONCEPTS=" + tree +
                     "\nMCAT_RELATIONS=" + tree + "\nCONCEPT=ORG:CLASSIFIER:" + s.dir.write("o.txt", "bank,o\n") +
                     "\n" + s.word_concepts());
    // the tree builder leaves its log in the current directory
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The current directory belongs to the whole process. It is set back right after the build and
    // before the next ASSERT, because a failed ASSERT leaves the test at once and later tests
    // would run in the wrong place.
    ASSERT_EQ(chdir(workspace.dir.path().c_str()), 0);
    qv_test::ErrorRecorder errors;
    concepts *built = build_concepts(config.c_str(), s.prefix().c_str());
    EXPECT_EQ(chdir(here), 0);
    ASSERT_NE(built, nullptr) << ::testing::PrintToString(texts_of(errors));
    EXPECT_NE(built->restricted_mcatobj, nullptr) << ::testing::PrintToString(texts_of(errors));
    EXPECT_NE(built->relations_mcatobj, nullptr);
    EXPECT_GE(get_nb_concepts(built), 3u);
    extraction e(built);
    const list found = run(e, "acme");
    // Looks for the one entry instead of comparing the whole list, so other concepts found in the
    // same text do not matter.
    EXPECT_NE(std::find(found.begin(), found.end(), "COMPANY:acme"), found.end()) << ::testing::PrintToString(found);
    rm_concepts(built, 0);
}
