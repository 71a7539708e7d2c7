// Tests of the pattern-data configuration reader and build: keys and their order, pattern
// blocks, names and ids, precompiled patterns, resource failures and their messages, grammar
// checks, level automata, the combined classifiers and expressions, the caller's objects and
// the private work directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/tests/tx_build_test_support.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_combine.h"
#include "qvtcat/tx/tx_config.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

using tx_build_test::built;
using tx_build_test::full_name_of;
using tx_build_test::lookup;
using tx_build_test::name_of;

// Tests the way from configuration text to a finished pattern record. read_text feeds the reader
// alone from memory, so keys, blocks and numbers are checked without files; the build tests write
// a configuration and its resources to a scratch directory and let built hold the record and the
// errors raised. run_of and lookup then read the record back: level automata as runs of pattern
// numbers, combined word lists as strings of numbered values. The last tests cover objects lent by
// a caller and the files a build leaves behind. Paths in a configuration come from the scratch
// directory, so each resource must be written before the build reads it.
tx_config read_text(const std::string &text)
{
    tx_config c;
    // The cast only meets the signature: the stream is opened for reading and leaves the text
    // alone. The stream uses the caller's bytes, so it is closed before returning.
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(read_tx_config(&c, f), 1);
    fclose(f);
    return c;
}

std::vector<std::string> entries_of(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened gives the same empty list as one without entries.
    if (d == nullptr)
        return out;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            out.emplace_back(e->d_name);
    closedir(d);
    return out;
}

// The pattern ids of the run that ends where labels lead from state 0 of level automaton
// level; empty when they lead nowhere final.
std::vector<uint32_t> run_of(const tx_data *d, uint32_t level, const std::vector<std::string> &labels)
{
    fso *f = d->level_fsos[level];
    // Labels are looked up in the automaton's own alphabet, since letter numbers mean nothing
    // outside it.
    alph_o *alphabet = f->slots.getAlph(f, 0);
    uint32_t s = 0;
    for (const std::string &l : labels) {
        const uint32_t letter = inString_alph_o(alphabet, l.c_str(), nullptr);
        uint32_t next = QV_NONE;
        // Goes through the slots rather than a particular layout, so it reads a level automaton of
        // whatever representation the build chose.
        fso_trans_iterator it(f);
        for (void *t = it.first(s); t != nullptr; t = it.next())
            if (f->slots.labelX(f, t, 0) == letter)
                next = f->slots.arrStateX(f, t);
        // No transition over this label, so the word leaves the automaton.
        if (next == QV_NONE)
            return {};
        s = next;
    }
    const auto type = static_cast<uint32_t>(f->slots.stateType(f, s));
    // Type 0 is a non-final state, and a type past the table has no run.
    if (type == 0 || type >= d->level_final_counts[level])
        return {};
    std::vector<uint32_t> run;
    // The type gives the start of the run, which is read up to its terminator. There is no other
    // bound, so this relies on every run being closed, as the level test checks.
    for (uint32_t i = d->level_final_index[level][type]; d->level_pattern_lists[level][i] != TX_LIST_END; i++)
        run.push_back(d->level_pattern_lists[level][i]);
    return run;
}

// ---------------------------------------------------------------- the reader

TEST(TxConfig, KeysAreTestedInTheirOrderByPrefixAndValuesStandAsGiven)
{
    const tx_config c = read_text("# NB_PATTERNS=9\n"
                                  "PARAGRAPH_FPAT=para.fpat\r\n"
                                  "INDIVIDUAL_ANCHORS\n"
                                  "NBP=3x\n"
                                  "NB_LEVELS=2\n"
                                  "NSD=7\n"
                                  "SD=one.txt\n"
                                  "SEMANTIC_DICTIONARY= two.txt \n"
                                  "NO_ANALYSIS\n"
                                  "NO_ANALYSIS_MORE\n"
                                  "FULL_FPAT=1\n"
                                  "TOKENIZER=tok\n"
                                  "UTF8_TOKENIZER=utok\n"
                                  "SENT_TOK=sent\n"
                                  "CASE_SEMANTIC=case\n"
                                  "PRECOMPILED_DATA=pre.cl\n"
                                  "PRECOMPILED_PATTERNS=A, B\n"
                                  "something else\n");
    // The line ends in a carriage return and a newline, and neither gets into the value.
    EXPECT_EQ(c.paragraph_fpat, "para.fpat");
    EXPECT_EQ(c.individual_anchors, 1);
    // Digits are read up to the first other character, so "3x" gives 3. The commented line with 9
    // has no effect.
    EXPECT_EQ(c.nb_patterns, 3u);
    EXPECT_EQ(c.nb_levels, 2u);
    // Repeated keys add to the list, long and short spelling alike, and the spaces around "
    // two.txt " are kept.
    EXPECT_EQ(c.semantic_dictionaries, (std::vector<std::string>{"one.txt", " two.txt "}));
    EXPECT_EQ(c.full_fpat, 1);
    EXPECT_TRUE(c.has_precompiled);
    EXPECT_EQ(c.precompiled_data, "pre.cl");
    EXPECT_EQ(c.precompiled_patterns, "A, B");
    // UTF8_TOKENIZER= contains TOKENIZER= but does not begin with it, so the path stays "tok".
    EXPECT_EQ(c.tokenizer_path, "tok");
    EXPECT_EQ(c.sentence_tokenizer_path, "sent");
    EXPECT_EQ(c.case_semantic_path, "case");
    // Steps follow the order of the lines. The precompiled data and the semantic dictionaries are
    // kept in their own fields and make no step.
    ASSERT_EQ(c.steps.size(), 4u);
    EXPECT_EQ(c.steps[0].kind, tx_config_load::tokenizer);
    EXPECT_EQ(c.steps[1].kind, tx_config_load::utf8_tokenizer);
    EXPECT_EQ(c.steps[1].path, "utok");
    EXPECT_EQ(c.steps[2].kind, tx_config_load::sentence_tokenizer);
    EXPECT_EQ(c.steps[3].kind, tx_config_load::case_semantic);
    EXPECT_TRUE(c.patterns.empty());
}

TEST(TxConfig, BlocksOpenTheirOwnPatternAndLinesWithoutOneAreIgnored)
{
    // The first four lines come before a block is open, so their level, priority, root and name go
    // nowhere.
    const tx_config c = read_text("LEVEL=4\nPRIORITY=9\nROOT=*R\nNAME=stray\n"
                                  "P_12=GR\nNAME=a/b/twelve\nROOT=*S\nTT=g12.txt\nLEVEL=1\n"
                                  "PATTERN_3=CLASSIFIER\nTEXT=w3.txt\nTEXT=w3b.txt\nPR=5\nMC=ignored.fso\n"
                                  "PATTERN_5\nNAME=lost\nTEXT=lost.txt\nLEVEL=3\n"
                                  "PATTERN_7=regex\nNAME=lower\nTEXT=r7.txt\n"
                                  "PATTERN_8=MATCHER\nMATCHER=m8.fso\nNAME=m\n"
                                  "P_9=REG\nTT=r9.txt\nP_10=ICL\nP_11=IREGEX\nP_13=NORMALIZER\nNORMALIZER=n.norm\n");
    // Blocks 12, 3, 7, 8, 9, 10, 11 and 13. PATTERN_5 has no type after it and opens none.
    ASSERT_EQ(c.patterns.size(), 8u);
    const tx_config_pattern &twelve = c.patterns.at(12);
    EXPECT_EQ(twelve.type, 2);
    // The block's own LEVEL=1, not the stray 4 from the top.
    EXPECT_EQ(twelve.level, 1u);
    EXPECT_EQ(twelve.root, "*S");
    EXPECT_EQ(twelve.text, "g12.txt");
    EXPECT_EQ(std::string(c.names.c_str() + twelve.full_name_offset), "a/b/twelve");
    // The short name is the part after the last slash. It points into the full name, at offset 4
    // of "a/b/twelve", so the text is stored once.
    EXPECT_EQ(std::string(c.names.c_str() + twelve.name_offset), "twelve");
    const tx_config_pattern &three = c.patterns.at(3);
    EXPECT_EQ(three.type, 3);
    EXPECT_EQ(three.text, "w3b.txt");
    EXPECT_EQ(three.priority, 5);
    EXPECT_FALSE(three.has_name);
    EXPECT_TRUE(c.has_priorities);
    // The line also closes the block before it: the name, text and level that follow are dropped
    // instead of changing pattern 3.
    EXPECT_EQ(c.patterns.count(5), 0u);
    EXPECT_EQ(c.patterns.at(7).type, 0);       // type words are exact
    EXPECT_FALSE(c.patterns.at(7).has_text);   // and TEXT= is ignored for type 0
    EXPECT_EQ(c.patterns.at(9).type, 5);
    EXPECT_EQ(c.patterns.at(10).type, 6);
    EXPECT_EQ(c.patterns.at(11).type, 7);
    // Counts of blocks by type number; the other word types each occur once as well.
    EXPECT_EQ(c.type_blocks[3], 1u);
    EXPECT_EQ(c.type_blocks[5], 1u);
    EXPECT_EQ(c.type_blocks[6], 1u);
    EXPECT_EQ(c.type_blocks[7], 1u);
    // Both texts of pattern 3 were entered; the later one is what the pattern lists.
    EXPECT_EQ(c.texts, (std::vector<std::pair<std::string, uint32_t>>{{"w3.txt", 3}, {"w3b.txt", 3}, {"r9.txt", 9}}));
    // The MATCHER= under a CLASSIFIER block asks for nothing.
    ASSERT_EQ(c.steps.size(), 2u);
    // Pattern numbers travel with the step, because loading happens after the whole file has been
    // read into the config.
    EXPECT_EQ(c.steps[0].kind, tx_config_load::matcher);
    EXPECT_EQ(c.steps[0].pattern, 8u);
    EXPECT_EQ(c.steps[1].kind, tx_config_load::normalizer);
    EXPECT_EQ(c.steps[1].pattern, 13u);
    // Names lie one after another, each closed by a null byte: 11, 6 and 2 bytes make 19. The
    // explicit length is needed, as a plain literal would stop at the first null.
    EXPECT_EQ(c.names, std::string("a/b/twelve\0lower\0m\0", 19));
}

TEST(TxConfig, NumbersReadLikeAtolAndNegativeCountsAreZero)
{
    struct Case {
        const char *line;
        uint32_t levels;
    };
    // Leading spaces and a sign are accepted, a value without digits in front is 0, and reading
    // stops at the first other character. A negative count becomes 0, and one above the 32-bit
    // range becomes UINT32_MAX instead of wrapping round.
    const Case cases[] = {{"NBL=7x", 7}, {"NBL=x7", 0}, {"NBL=", 0}, {"NBL= 12", 12}, {"NBL=-3", 0}, {"NBL=+4", 4},
                          {"NBL=99999999999999", UINT32_MAX}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(read_text(std::string(k.line) + "\n").nb_levels, k.levels);
    }
    // Negative or huge pattern numbers open no block.
    EXPECT_TRUE(read_text("PATTERN_-1=CL\nNAME=x\nPATTERN_4000000000=CL\nNAME=y\n").names.empty());
}

TEST(TxConfig, PrecompiledNamesSplitAtCommasSkippingSpacesAfterThem)
{
    struct Case {
        const char *value;
        std::vector<std::string> names;
    };
    // There is one name more than there are commas, so an empty value gives one empty name and
    // "A," a trailing one. Spaces go only after a comma: " A ,B" keeps both spaces of its first
    // name.
    const Case cases[] = {
        {"A,B, C", {"A", "B", "C"}}, {"", {""}}, {"A,", {"A", ""}}, {"A,   B", {"A", "B"}}, {" A ,B", {" A ", "B"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_EQ(split_precompiled_names_tx_config(k.value), k.names);
    }
}

// ---------------------------------------------------------------- the record

TEST(TxBuild, OnlyCommentsAndNoPatternsGiveAnEmptyRecord)
{
    qv_test::ScratchDir dir;
    built b(dir.write("c.txt", "# nothing\n#PATTERN_0=CL\nNB_PATTERNS=0\n"));
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.data->nb_patterns, 0u);
    EXPECT_EQ(b.data->nb_levels, 0u);
    // A fresh record has no use counted; whoever keeps it adds one.
    EXPECT_EQ(b.data->ref_count, 0);
    EXPECT_EQ(b.data->owner, 0);
    EXPECT_EQ(b.data->names_size, 0u);
    EXPECT_EQ(b.data->has_priorities, 0);
    EXPECT_EQ(b.data->priorities, nullptr);
    // The casts bring pointers of different types into one list.
    for (const void *p : {(const void *)b.data->matching_classifier, (const void *)b.data->matching_fpat,
                          (const void *)b.data->regex_fpat, (const void *)b.data->classifier_mcatobj,
                          (const void *)b.data->semantic_dictionary, (const void *)b.data->lex_syntax})
        EXPECT_EQ(p, nullptr);
    // A configuration without patterns is valid, so nothing is raised.
    EXPECT_EQ(b.errors.count(), 0u);
}

TEST(TxBuild, NamesTypesIdsAndPrioritiesComeFromTheBlocks)
{
    qv_test::ScratchDir dir;
    // Blocks come out of order and one number, 9, is beyond NBP=4; the record must be ordered by
    // pattern number all the same.
    built b(dir.write("c.txt", "NBP=4\nNBL=1\n"
                               "PATTERN_3=GRAMMAR_NOT\nNAME=Places/City\nPRIORITY=7\n"
                               "PATTERN_1=ICL\nNAME=Animal\nLEVEL=5\n"
                               "PATTERN_9=CL\nNAME=Beyond\n"
                               "PATTERN_0=cl\nNAME=Lower\n"));
    ASSERT_NE(b.data, nullptr) << ::testing::PrintToString(b.texts());
    const tx_data *d = b.data;
    ASSERT_EQ(d->nb_patterns, 4u);
    // Type words must match exactly: GRAMMAR_NOT and lower-case cl both give 0, the same as
    // pattern 2, which has no block. Only ICL, type 6, is recognised.
    EXPECT_EQ(std::vector<int32_t>(d->pattern_types, d->pattern_types + 4), (std::vector<int32_t>{0, 6, 0, 0}));
    EXPECT_EQ(name_of(d, 3), "City");
    EXPECT_EQ(full_name_of(d, 3), "Places/City");
    EXPECT_EQ(name_of(d, 1), "Animal");
    EXPECT_EQ(full_name_of(d, 1), "Animal");
    // Ids are found by short name, so "Places/City" is entered as "City".
    EXPECT_EQ(get_info_hash_string("City", d->pattern_ids), 3u);
    EXPECT_EQ(get_info_hash_string("Animal", d->pattern_ids), 1u);
    EXPECT_EQ(get_info_hash_string("Lower", d->pattern_ids), 0u);
    // A block at or above the number of patterns is not part of the record; its name stays
    // in the buffer, and pattern 2, which has no block, takes no id.
    EXPECT_EQ(get_info_hash_string("Beyond", d->pattern_ids), QV_NONE);
    // Patterns 0, 1 and 3.
    EXPECT_EQ(nb_elt_hash_string(d->pattern_ids), 3u);
    // 12, 7, 7 and 6 bytes with their closing nulls make 32, in the order of the blocks.
    EXPECT_EQ(d->names_size, std::string("Places/City\0Animal\0Beyond\0Lower\0", 32).size());
    ASSERT_EQ(d->has_priorities, 1);
    // One PRIORITY= is enough to create the array for the whole record; patterns without one get
    // 0.
    EXPECT_EQ(std::vector<int32_t>(d->priorities, d->priorities + 4), (std::vector<int32_t>{0, 0, 0, 7}));
    // Without a tagger no pattern letter is made, and a level holds nothing.
    EXPECT_EQ(d->pattern_letters[1], QV_NONE);
    EXPECT_EQ(d->level_fsos[0], nullptr);
    EXPECT_EQ(d->level_final_counts[0], 0u);
}

TEST(TxBuild, PrecompiledNamesBecomeClassifierPatternsAfterTheConfiguredOnes)
{
    qv_test::ScratchDir dir;
    const std::string words = dir.write("pre.txt", "alpha,4\nbeta,6\n");
    // The list is compiled and saved first, because PRECOMPILED_DATA= names a binary classifier
    // and not a word list.
    classifier *pre = build_classifier_with_exact_strings(words.c_str(), '/', ',', 1);
    ASSERT_NE(pre, nullptr);
    ASSERT_EQ(save_classifier(dir.at("pre.cl").c_str(), pre), 1);
    rm_classifier(pre, 0);
    built b(dir.write("c.txt", "NB_PATTERNS=4\nPATTERN_0=MC\nNAME=zero\nPATTERN_2=GR_X\nNAME=two\n"
                               "PRECOMPILED_DATA=" + dir.at("pre.cl") + "\nPRECOMPILED_PATTERNS=First,Second, Third\n"));
    ASSERT_NE(b.data, nullptr) << ::testing::PrintToString(b.texts());
    const tx_data *d = b.data;
    // Numbering goes on from NB_PATTERNS, not from the last block: four configured places, two of
    // them without a block, then three names as 4, 5 and 6.
    ASSERT_EQ(d->nb_patterns, 7u);
    for (uint32_t p = 4; p < 7; p++)
        EXPECT_EQ(d->pattern_types[p], TX_PATTERN_CLASSIFIER) << p;
    EXPECT_EQ(name_of(d, 4), "First");
    EXPECT_EQ(name_of(d, 5), "Second");
    // The space after the comma is not part of the name.
    EXPECT_EQ(name_of(d, 6), "Third");
    EXPECT_EQ(get_info_hash_string("Third", d->pattern_ids), 6u);
    ASSERT_NE(d->precompiled_classifier, nullptr);
    // The value comes back as the list gave it, with no pattern number put in front. Here it is
    // itself a number, the one Third received.
    EXPECT_EQ(lookup(d->precompiled_classifier, "beta"), "6");
    // No CLASSIFIER block: nothing is combined.
    EXPECT_EQ(d->matching_classifier, nullptr);
}

TEST(TxBuild, FilesThatCannotBeOpenedOrReadFailTheBuildWithTheirMessage)
{
    qv_test::ScratchDir dir;
    // A sound automaton file, used below where a tagger is expected to get past opening and fail
    // on the file's type.
    const std::string automaton = tx_build_test::save_automaton(dir, "m.fso", {{"#w", "dog"}});
    struct Case {
        std::string config;
        std::string message;   // the start of one raised text
    };
    // An empty message means that only the failure itself and the presence of an error are
    // checked.
    const std::vector<Case> cases = {
        {"TAGGER=\n", "Unable to open ."},
        {"TAGGER=" + dir.at("none") + "\n", "Unable to open " + dir.at("none") + "."},
        {"TAGGER=" + automaton + "\n", "Unknown file type in " + automaton + "."},
        {"LEXSYNTAX=\n", ""},
        {"LEXSYNTAX=" + dir.at("none") + "\n", ""},
        {"PATTERN_0=MATCHER\nMATCHER=" + automaton + "\nTAGGER=" + automaton + "\n", "Tagger not defined yet."},
        {"PATTERN_0=MC\nMC=" + dir.at("none") + "\n", ""},
        {"CASE_SEMANTIC=" + dir.at("none") + "\n", ""},
        {"CASE_MAPPING=" + dir.at("none") + "\n", ""},
        {"TOKENIZER=" + dir.at("none") + "\n", ""},
        {"SENT_TOK=" + dir.at("none") + "\n", ""},
        {"CHARACTER_MAP=" + dir.at("none") + "\n", ""},
        {"UTF8_TOKENIZER=" + dir.at("none") + "\n", ""},
        {"PATTERN_0=NORMALIZER\nNORMALIZER=" + dir.at("none") + "\n", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.config);
        // Each case rewrites the same file, and built keeps its own errors, so cases do not mix.
        built b(dir.write("c.txt", "NBP=1\n" + k.config));
        EXPECT_EQ(b.data, nullptr);
        EXPECT_GE(b.errors.count(), 1u);
        if (!k.message.empty()) {
            EXPECT_TRUE(b.errors.any_starts_with(k.message)) << ::testing::PrintToString(b.texts());
        }
    }
    // "Tagger not defined yet." comes alone: reading stopped at the MATCHER= line.
    built early(dir.write("c.txt", "NBP=1\nPATTERN_0=MC\nMC=" + automaton + "\nTAGGER=" + dir.at("none") + "\n"));
    EXPECT_EQ(early.texts(), (std::vector<std::string>{"Tagger not defined yet."}));
    built missing(dir.at("no-config.txt"));
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(missing.texts(), (std::vector<std::string>{"Unable to open " + dir.at("no-config.txt") + "."}));
}

TEST(TxBuild, EveryMissingItemOfEveryGrammarIsReported)
{
    qv_test::ScratchDir dir;
    // Neither grammar has a tagger; pattern 0 lacks a root and pattern 1 a text. The file g.txt is
    // never written, yet it is not reported, as no grammar gets as far as being compiled.
    built b(dir.write("c.txt", "NBP=2\nLEXSYNTAX=" + tx_build_test::save_lex_syntax(dir) +
                                   "\nPATTERN_0=GRAMMAR\nTEXT=" + dir.at("g.txt") + "\nNAME=A\n"
                                   "PATTERN_1=GR\nROOT=*B\nNAME=B\n"));
    EXPECT_EQ(b.data, nullptr);
    // Messages come pattern by pattern, the missing tagger first, and the check goes on after a
    // fault instead of stopping at it.
    EXPECT_EQ(b.texts(), (std::vector<std::string>{"A tagger should be specified for compiling grammars.",
                                                   "Undefined root for pattern 0.",
                                                   "A tagger should be specified for compiling grammars.",
                                                   "Text not defined for pattern 1."}));
}

TEST(TxBuild, LevelAutomataListThePatternsEndingAtEachFinalState)
{
    qv_test::ScratchDir dir;
    const std::string tagger = tx_build_test::save_tagger(dir);
    // "#w dog" ends in both dog.fso and pets.fso, so its final state must list two patterns, while
    // "#w cat" belongs to one.
    const std::string dog = tx_build_test::save_automaton(dir, "dog.fso", {{"#w", "dog"}});
    const std::string pets = tx_build_test::save_automaton(dir, "pets.fso", {{"#w", "dog"}, {"#w", "cat"}});
    // Refers to the result of pattern DOG, so it is placed at level 1, above the level that finds
    // DOG.
    const std::string big = tx_build_test::save_automaton(dir, "big.fso", {{"#w", "big", "!DOG"}});
    // The blocks come as 5, 2, 4, 3 to show that runs follow pattern numbers and not the order of
    // the file.
    built b(dir.write("c.txt", "NB_PATTERNS=6\nNB_LEVELS=2\nTAGGER=" + tagger + "\nLEXSYNTAX=" +
                                   tx_build_test::save_lex_syntax(dir) +
                                   "\nPATTERN_5=MC\nNAME=x/PET\nMC=" + pets +
                                   "\nPATTERN_2=MC\nNAME=DOG\nMC=" + dog +
                                   "\nPATTERN_4=MATCHER\nNAME=BIGDOG\nLEVEL=1\nMATCHER=" + big +
                                   "\nPATTERN_3=MC\nNAME=HIGH\nLEVEL=2\nMC=" + dog + "\n"));
    ASSERT_NE(b.data, nullptr) << ::testing::PrintToString(b.texts());
    const tx_data *d = b.data;
    ASSERT_EQ(d->nb_levels, 2u);
    ASSERT_NE(d->level_fsos[0], nullptr);
    ASSERT_NE(d->level_fsos[1], nullptr);
    EXPECT_EQ(run_of(d, 0, {"#w", "dog"}), (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(run_of(d, 0, {"#w", "cat"}), (std::vector<uint32_t>{5}));
    // Known at level 1 only; each level has an automaton of its own.
    EXPECT_EQ(run_of(d, 0, {"#w", "big"}), (std::vector<uint32_t>{}));
    EXPECT_EQ(run_of(d, 1, {"#w", "big", "!DOG"}), (std::vector<uint32_t>{4}));
    EXPECT_EQ(d->level_final_index[0][0], 0u);
    // Every run ends, and a pattern at or above the number of levels joins none.
    for (uint32_t level = 0; level < 2; level++) {
        // Checked before the size is used, since the next line reads the cell at size minus one.
        ASSERT_GT(d->level_list_sizes[level], 0u);
        EXPECT_EQ(d->level_pattern_lists[level][d->level_list_sizes[level] - 1], TX_LIST_END);
        for (uint32_t i = 0; i < d->level_list_sizes[level]; i++)
            EXPECT_NE(d->level_pattern_lists[level][i], 3u);
    }
    // One alphabet numbers tags, pattern letters and level labels alike.
    alph_o *alphabet = get_pattern_alphabet_tx_data(d);
    ASSERT_NE(alphabet, nullptr);
    EXPECT_EQ(d->pattern_letters[2], inString_alph_o(alphabet, "!DOG", nullptr));
    // The letter is made from the short name, so "x/PET" is referred to as "!PET".
    EXPECT_EQ(d->pattern_letters[5], inString_alph_o(alphabet, "!PET", nullptr));
    EXPECT_EQ(d->level_fsos[1]->slots.getAlph(d->level_fsos[1], 0), alphabet);
    EXPECT_EQ(b.errors.count(), 0u);
}

TEST(TxBuild, AGrammarPatternGetsItsNetworkAndJoinsItsLevel)
{
    qv_test::ScratchDir dir;
    const std::string grammar = dir.write("big.gram", "*BIG = big dog\n");
    // TAGGER= and LEXSYNTAX= are both given, as a grammar is compiled over the tagger's alphabet
    // and pruned by the lexical syntax.
    built b(dir.write("c.txt", "NBP=1\nNBL=1\nTAGGER=" + tx_build_test::save_tagger(dir) + "\nLEXSYNTAX=" +
                                   tx_build_test::save_lex_syntax(dir) + "\nPATTERN_0=GRAMMAR\nNAME=BIG\nROOT=*BIG\nTEXT=" +
                                   grammar + "\n"));
    ASSERT_NE(b.data, nullptr) << ::testing::PrintToString(b.texts());
    const tx_data *d = b.data;
    ASSERT_NE(d->pattern_rtns[0], nullptr);
    EXPECT_EQ(d->has_rtn[0], 1);
    ASSERT_NE(d->level_fsos[0], nullptr);
    // The two words of the rule each get "#w" in front, and the only pattern is number 0.
    EXPECT_EQ(run_of(d, 0, {"#w", "big", "#w", "dog"}), (std::vector<uint32_t>{0}));

    // The same configuration except for the grammar file, which does not exist, so the failure can
    // only come from there.
    built broken(dir.write("c2.txt", "NBP=1\nNBL=1\nTAGGER=" + tx_build_test::save_tagger(dir) + "\nLEXSYNTAX=" +
                                          tx_build_test::save_lex_syntax(dir) +
                                          "\nPATTERN_0=GRAMMAR\nNAME=BIG\nROOT=*BIG\nTEXT=" + dir.at("none.gram") + "\n"));
    EXPECT_EQ(broken.data, nullptr);
    EXPECT_TRUE(broken.errors.any_starts_with("Unchecked syntax error in concept definition"))
        << ::testing::PrintToString(broken.texts());
}

// ---------------------------------------------------------------- combined structures

TEST(TxBuild, OneWordOfTwoWordListsCarriesTheValuesOfBothPatterns)
{
    qv_test::ScratchDir dir;
    const std::string three = dir.write("three.txt", "york,x\nboston,b\n");
    const std::string seven = dir.write("seven.cl.txt", "york,y\n");
    // Patterns 3 and 7 sit far apart, with the places between them empty, so the numbers in the
    // values must be real pattern numbers and not positions among the lists.
    built b(dir.write("c.txt", "NBP=8\nPATTERN_3=CL\nNAME=Three\nTEXT=" + three + "\nPATTERN_7=CLASSIFIER\nNAME=Seven\nTEXT=" +
                                   seven + "\n"));
    ASSERT_NE(b.data, nullptr) << ::testing::PrintToString(b.texts());
    ASSERT_NE(b.data->matching_classifier, nullptr);
    // Each value gets its pattern number and a colon in front, and the values of one word are
    // joined by a comma in pattern order.
    EXPECT_EQ(lookup(b.data->matching_classifier, "york"), "3:x,7:y");
    EXPECT_EQ(lookup(b.data->matching_classifier, "boston"), "3:b");
    // The record is the only holder of the combined classifier.
    EXPECT_EQ(b.data->matching_classifier->top.count, 1u);
}

TEST(TxBuild, AWordListIsABinaryClassifierOnlyWhenItsNameEndsInDotCl)
{
    qv_test::ScratchDir dir;
    // Has ".cl" in the middle of its name, which must not be enough.
    const std::string text_list = dir.write("words.cl.txt", "york,x\n");
    built text(dir.write("c.txt", "NBP=1\nPATTERN_0=CL\nNAME=W\nTEXT=" + text_list + "\n"));
    ASSERT_NE(text.data, nullptr) << ::testing::PrintToString(text.texts());
    ASSERT_NE(text.data->matching_classifier, nullptr);
    EXPECT_EQ(lookup(text.data->matching_classifier, "york"), "0:x");

    // The same list in binary form, saved under a name that does end in ".cl".
    classifier *cl = build_classifier_with_exact_strings(text_list.c_str(), '/', ',', 1);
    ASSERT_NE(cl, nullptr);
    ASSERT_EQ(save_classifier(dir.at("ready.cl").c_str(), cl), 1);
    rm_classifier(cl, 0);
    built binary(dir.write("c.txt", "NBP=1\nPATTERN_0=CL\nNAME=W\nTEXT=" + dir.at("ready.cl") + "\n"));
    ASSERT_NE(binary.data, nullptr) << ::testing::PrintToString(binary.texts());
    ASSERT_NE(binary.data->matching_classifier, nullptr);
    // Compare "0:x" above: the text list was numbered while being combined, the binary one is
    // taken over whole.
    EXPECT_EQ(lookup(binary.data->matching_classifier, "york"), "x");   // as it stands, no pattern number
    EXPECT_EQ(binary.data->matching_classifier->top.count, 1u);

    // The same holds for a single semantic dictionary.
    built semantic(dir.write("c.txt", "NBP=0\nSD=" + text_list + "\n"));
    ASSERT_NE(semantic.data, nullptr) << ::testing::PrintToString(semantic.texts());
    ASSERT_NE(semantic.data->semantic_dictionary, nullptr);
    EXPECT_EQ(lookup(semantic.data->semantic_dictionary, "york"), "x");
    // The name now ends in ".cl" but no such file was written, so the build fails.
    built broken(dir.write("c.txt", "NBP=0\nSD=" + text_list + ".cl\n"));
    EXPECT_EQ(broken.data, nullptr);
}

TEST(TxBuild, AConditionalEntryCompilesItsRuleIntoTheRuleObject)
{
    qv_test::ScratchDir dir;
    // One entry with a condition and one without, to show that only the first is rewritten.
    const std::string words = dir.write("w.txt", "york,__QVIF:{new}:city\nboston,plain\n");
    built b(dir.write("c.txt", "NBP=1\nPATTERN_0=CL\nNAME=City\nTEXT=" + words + "\n"));
    ASSERT_NE(b.data, nullptr) << ::testing::PrintToString(b.texts());
    ASSERT_NE(b.data->matching_classifier, nullptr);
    // The pattern number 0 leads as usual. The condition text is gone from the value and a
    // reference to the compiled rule stands in its place, followed by the entry's own value, city.
    EXPECT_EQ(lookup(b.data->matching_classifier, "york"), "0:__QVOP1:0:city");
    ASSERT_NE(b.data->classifier_mcatobj, nullptr);
    EXPECT_EQ(b.data->classifier_mcatobj->count, 1u);

    // Without a conditional entry no rule object is made, so users of the field must expect null.
    built plain(dir.write("c.txt", "NBP=1\nPATTERN_0=CL\nNAME=City\nTEXT=" + dir.write("p.txt", "boston,plain\n") + "\n"));
    ASSERT_NE(plain.data, nullptr);
    EXPECT_EQ(plain.data->classifier_mcatobj, nullptr);
}

TEST(TxBuild, ExpressionFilesOfBothCasesBecomeTheirMatchers)
{
    qv_test::ScratchDir dir;
    // This file opens with a marker line and the next one has none; both must be accepted.
    const std::string cased = dir.write("r.txt", "__REGEX__\n[0-9]+,num\n");
    const std::string lower = dir.write("i.txt", "york,city\n");
    built b(dir.write("c.txt", "NBP=2\nPATTERN_0=REG\nNAME=N\nTEXT=" + cased + "\nPATTERN_1=IREGEX\nNAME=Y\nTEXT=" + lower + "\n"));
    ASSERT_NE(b.data, nullptr) << ::testing::PrintToString(b.texts());
    // REG and IREGEX files are kept in separate matchers, so one kind never changes how the other
    // treats case.
    ASSERT_NE(b.data->regex_fpat, nullptr);
    ASSERT_NE(b.data->iregex_fpat, nullptr);
    EXPECT_EQ(b.data->regex_fpat->top.count, 1u);
    // Expressions do not pass through the word-list classifier.
    EXPECT_EQ(b.data->matching_classifier, nullptr);
}

TEST(TxBuild, ListsLargerThanTheSortChunkGiveTheSameRecordAsAnInMemoryBuild)
{
    qv_test::ScratchDir dir;
    std::string first, second, dictionary;
    std::vector<std::string> words;
    for (int i = 0; i < 3000; i++) {
        // 7919 and 3000 have no common factor, so the 3000 words are all different and come in
        // scrambled order: word0, word1919, word838 and so on. Sorted input would not exercise the
        // merge.
        words.push_back("word" + std::to_string(i * 7919 % 3000));
        first += words.back() + ",a" + std::to_string(i % 5) + "\n";
        // Every third word is in both lists, so the merge has to join values that come from
        // different files.
        if (i % 3 == 0)
            second += words.back() + ",b\n";
        dictionary += words.back() + ",d" + std::to_string(i % 2) + "\n";
    }
    // Pattern 1 has no block, which keeps the numbers 0 and 2 apart from the positions of the
    // lists.
    const std::string config = dir.write("c.txt", "NBP=3\nPATTERN_0=CL\nTEXT=" + dir.write("one.txt", first) +
                                                      "\nPATTERN_2=CL\nTEXT=" + dir.write("two.txt", second) +
                                                      "\nSD=" + dir.write("d1.txt", dictionary) +
                                                      "\nSD=" + dir.write("d2.txt", "word5,extra\n") + "\n");
    built memory(config);
    set_sort_chunk_tx_combine(512);   // dozens of sorted runs merged from files
    built runs(config);
    // Set back at once, as the setting outlives the build and would reach the tests that follow.
    set_sort_chunk_tx_combine(0);
    ASSERT_NE(memory.data, nullptr);
    ASSERT_NE(runs.data, nullptr);
    ASSERT_NE(memory.data->matching_classifier, nullptr);
    ASSERT_NE(runs.data->matching_classifier, nullptr);
    ASSERT_NE(runs.data->semantic_dictionary, nullptr);
    EXPECT_EQ(lookup(runs.data->matching_classifier, "word3"), lookup(memory.data->matching_classifier, "word3"));
    // A fixed expectation beside the comparison, which two equally wrong builds would pass. For i
    // = 0 the word is word0, with a0 from the first list and b from the second.
    EXPECT_EQ(lookup(runs.data->matching_classifier, "word0"), "0:a0,2:b");
    // ASSERT rather than EXPECT, so that a broken merge stops at its first word instead of
    // reporting thousands.
    for (const std::string &w : words) {
        ASSERT_EQ(lookup(runs.data->matching_classifier, w.c_str()), lookup(memory.data->matching_classifier, w.c_str()))
            << w;
        ASSERT_EQ(lookup(runs.data->semantic_dictionary, w.c_str()), lookup(memory.data->semantic_dictionary, w.c_str()))
            << w;
    }
    EXPECT_EQ(lookup(runs.data->semantic_dictionary, "word5"), lookup(memory.data->semantic_dictionary, "word5"));
    // The second dictionary holds a single word, and its value must survive beside the one from
    // the first.
    EXPECT_NE(lookup(runs.data->semantic_dictionary, "word5").find("extra"), std::string::npos);
}

TEST(TxBuild, ABuiltRecordMatchesItsWordsAndExpressionsInText)
{
    qv_test::ScratchDir dir;
    // The slash separates the words of one entry, so "new/york" matches the two tokens "new york".
    const std::string cities = dir.write("cities.txt", "boston,bos\nnew/york,ny\n");
    const std::string numbers = dir.write("numbers.txt", "4[0-9],forty\n");
    const std::string pets = dir.write("pets.txt", "cat,meow\n");
    built b(dir.write("c.txt", "NBP=3\nPATTERN_0=CL\nNAME=city/CITY\nTEXT=" + cities +
                                   "\nPATTERN_1=REG\nNAME=num/NUMBER\nTEXT=" + numbers +
                                   "\nPATTERN_2=ICL\nNAME=animal/PET\nTEXT=" + pets + "\n"));
    ASSERT_NE(b.data, nullptr) << ::testing::PrintToString(b.texts());
    // The configuration names no tokenizer, so one is set on the record before matching: runs of
    // letters and digits are tokens.
    set_tkzo_tx_data(b.data, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")));
    tx_context *context = init_tx_context();
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    match_analyze_tx_new(result, "from boston to new york with 42 CAT", b.data, context, engine, nullptr);
    // Tokens count from 0, from "from" to "CAT" at 7. "42" fits 4[0-9] as token 6, and CAT is
    // found from the entry "cat" because an ICL list ignores case.
    EXPECT_EQ(tx_call_test::matches_of(result, b.data),
              (std::set<tx_call_test::Match>{{"CITY", 1, 1, "bos"}, {"CITY", 3, 4, "ny"}, {"NUMBER", 6, 6, "forty"},
                                             {"PET", 7, 7, "meow"}}));
    rm_tx_result(result, 0);
    rm_tx_engine(engine, 0);
    rm_tx_context(context, 0);
}

// ---------------------------------------------------------------- the caller's objects

TEST(TxBuild, TheCallersObjectsEachTakeOneUseInTheirOwnSlot)
{
    qv_test::ScratchDir dir;
    const std::string list = dir.write("l.txt", "york,x\n");
    classifier *cl = build_classifier_with_exact_strings(list.c_str(), '/', ',', 1);
    // A second object from the same list, so that the slots for the two kinds can be told apart by
    // pointer.
    classifier *icl = build_classifier_with_exact_strings(list.c_str(), '/', ',', 1);
    fpat *fp = init_fpat();
    fpat *ifp = init_fpat();
    mcatobj *rules = init_mcatobj();
    ASSERT_TRUE(cl != nullptr && icl != nullptr && fp != nullptr && ifp != nullptr && rules != nullptr);
    // The caller holds a use of each.
    inc_refcount_classifier(cl);
    inc_refcount_classifier(icl);
    fp->top.count++;
    ifp->top.count++;
    inc_refcount_mcatobj(&rules->count);
    {
        qv_test::ErrorRecorder errors;
        // The configuration has lists of its own for both kinds; the slots must still hold the
        // caller's objects afterwards.
        tx_data *d = build_txdata_with_classifier(dir.write("c.txt", "NBP=2\nPATTERN_0=CL\nTEXT=" + list +
                                                                         "\nPATTERN_1=ICL\nTEXT=" + list + "\n").c_str(),
                                                  cl, icl, fp, ifp, rules);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->matching_classifier, cl);
        EXPECT_EQ(d->matching_iclassifier, icl);
        EXPECT_EQ(d->matching_fpat, fp);
        EXPECT_EQ(d->matching_ifpat, ifp);
        EXPECT_EQ(d->classifier_mcatobj, rules);
        // One use of the caller and one of the record. A missing count would let rm_tx_data free
        // an object still in use here.
        EXPECT_EQ(cl->top.count, 2u);
        EXPECT_EQ(icl->top.count, 2u);
        EXPECT_EQ(fp->top.count, 2u);
        EXPECT_EQ(ifp->top.count, 2u);
        EXPECT_EQ(rules->count, 2u);
        rm_tx_data(d, 0);
    }
    // The record gave back the use it took: the caller's remains.
    EXPECT_EQ(cl->top.count, 1u);
    EXPECT_EQ(icl->top.count, 1u);
    EXPECT_EQ(fp->top.count, 1u);
    EXPECT_EQ(ifp->top.count, 1u);
    EXPECT_EQ(rules->count, 1u);
    // Gives back the caller's use, the last one left.
    rm_classifier(cl, 0);
    rm_classifier(icl, 0);
    rm_fpat(fp, 0);
    rm_fpat(ifp, 0);
    rm_mcatobj(rules, 0);
}

// ---------------------------------------------------------------- work files

TEST(TxBuild, WorkFilesStayInAPrivateDirectoryRemovedOnEveryWayOut)
{
    qv_test::ScratchDir dir;
    // A second directory, used only as TMPDIR, so that whatever is left in it comes from a build.
    qv_test::ScratchDir tmp;
    qv_test::EnvGuard env("TMPDIR", tmp.path().c_str());
    const std::string words = dir.write("w.txt", "york,__QVIF:{new}:city\n");
    const std::string regex = dir.write("r.txt", "[a-z]+,w\n");
    // Brings together a conditional word list, an expression file and two semantic dictionaries,
    // so that one build goes through each kind of combining.
    const std::string good = dir.write("good.txt", "NBP=2\nPATTERN_0=CL\nTEXT=" + words + "\nPATTERN_1=REG\nTEXT=" + regex +
                                                       "\nSD=" + words + "\nSD=" + words + "\n");
    // Fails on the missing precompiled file, although its word list is good.
    const std::string bad = dir.write("bad.txt", "NBP=1\nPATTERN_0=CL\nTEXT=" + words + "\nPRECOMPILED_DATA=" +
                                                     dir.at("none.cl") + "\n");
    // With a null buffer getcwd allocates the path itself, hence the free at the end.
    char *cwd = getcwd(nullptr, 0);
    // Work files written to the current directory would then turn up in the listing below.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Taken after both configurations are written, so that they belong to the expected entries.
    const std::vector<std::string> before = entries_of(dir.path());
    {
        // The inner block destroys both records first, so files kept as long as a record lives
        // would be gone as well.
        built ok(good);
        EXPECT_NE(ok.data, nullptr) << ::testing::PrintToString(ok.texts());
        built failed(bad);
        EXPECT_EQ(failed.data, nullptr);
    }
    EXPECT_EQ(entries_of(dir.path()), before);
    EXPECT_EQ(entries_of(tmp.path()), std::vector<std::string>{});
    // The old directory is restored before the scratch directories are removed, and so that later
    // tests do not run inside one that is gone.
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
}

}   // namespace
