// Concept configuration files: keys, concept and relation lines, levels from grammars and
// automata, the dump, and what a faulty line leaves behind under a handler that returns.

#include "qvtcat/concepts/concepts_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Writes small configuration files, grammars and automata to a scratch directory, parses them and
// checks the info_concepts record that comes back. The fixture's parse hands the record to an
// info_ptr, which frees it at the end of its scope. Levels link many of the tests: a word list has
// level 0, and a grammar or automaton that refers to other concepts stands one above the highest
// of them, so the concepts it names have to come on earlier lines. An ErrorRecorder must be alive
// before a call whose messages are to be checked.
struct info_ptr {
    info_concepts *p;
    explicit info_ptr(info_concepts *info) : p(info) {}
    ~info_ptr() { free_info_concepts(p); }
    // Two holders of one record would free it twice, so copying is ruled out.
    info_ptr(const info_ptr &) = delete;
    info_ptr &operator=(const info_ptr &) = delete;
    info_concepts *operator->() const { return p; }
};

// No d_string is passed to receive the text, so the returned characters are copied into a
// std::string.
std::string at(const d_strings *v, uint32_t i) { return get_at_d_strings(nullptr, v, i); }
// Gives QV_NONE for a name the level table does not hold; keys are short names, so ORG/COMPANY is
// found as COMPANY.
uint32_t level_of(const info_concepts *info, const char *name) { return get_info_hash_string(name, info->levels); }

// Every per-pattern table has one entry per pattern.
void expect_aligned(const info_concepts *info)
{
    // A line that adds to one table but not the others would shift later patterns against their
    // names, texts or roots.
    EXPECT_EQ(get_nb_strings_d_strings(info->pattern_names), info->nb_patterns);
    EXPECT_EQ(get_nb_strings_d_strings(info->pattern_texts), info->nb_patterns);
    EXPECT_EQ(get_nb_strings_d_strings(info->pattern_roots), info->nb_patterns);
}

class ConceptsConfig : public testing::Test {
  protected:
    qv_test::ScratchDir dir;

    // Puts the root line ahead of the body, because a grammar without a root is refused, and
    // returns the path for use in a configuration line.
    std::string grammar(const std::string &name, const std::string &body, const char *root = "# ROOT *MAIN")
    {
        return dir.write(name, std::string(root) + "\n" + body);
    }
    // The holder is returned as a temporary, so it is built straight in the caller's variable and
    // needs no copy, which info_ptr forbids.
    info_ptr parse(const std::string &config) { return info_ptr(parse_config_concepts(dir.write("c.cfg", config).c_str())); }
};

TEST_F(ConceptsConfig, KindCodesAndLevelZeroUnderTheShortName)
{
    const std::string words = dir.write("words.txt", "acme\nglobex\n");
    // The marker on the first line turns a CLASSIFIER list into kind 5 instead of 3.
    const std::string regex = dir.write("regex.txt", "__REGEX__\n[0-9]+\n");
    const std::string empty = dir.write("empty.txt", "");
    struct Case {
        std::string line;
        int32_t kind;
    };
    // /I moves 3 to 6 and 5 to 7. REGEX gives 5 even for a list without the marker, an empty or
    // absent word list still counts as 3, and an unknown kind is kept as a pattern with code 0.
    const std::vector<Case> cases = {
        {"ORG/COMPANY:CLASSIFIER/I:" + words, 6}, {"A:CLASSIFIER:" + words, 3},  {"B:CLASSIFIER:" + regex, 5},
        {"C:CLASSIFIER/I:" + regex, 7},         {"D:REGEX:" + words, 5},       {"E:REGEX/I:" + words, 7},
        {"F:NORMALIZER:" + words, 4},           {"G:CLASSIFIER:" + empty, 3},  {"H:CLASSIFIER:" + dir.at("none"), 3},
        {"I:THING:" + words, 0},
    };
    std::string config;
    for (const Case &c : cases)
        config += "CONCEPT=" + c.line + "\n";
    qv_test::ErrorRecorder errors;
    info_ptr info = parse(config);
    ASSERT_NE(info.p, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    ASSERT_EQ(info->nb_patterns, cases.size());
    expect_aligned(info.p);
    for (uint32_t i = 0; i < cases.size(); i++)
        EXPECT_EQ(get_at_dl_tab(info->pattern_kinds, i), cases[i].kind) << cases[i].line;
    EXPECT_EQ(at(info->pattern_names, 0), "ORG/COMPANY");
    EXPECT_EQ(at(info->pattern_texts, 0), words);
    EXPECT_EQ(level_of(info.p, "COMPANY"), 0u);
    EXPECT_EQ(level_of(info.p, "ORG/COMPANY"), QV_NONE);
    EXPECT_EQ(level_of(info.p, "F"), 0u);
    EXPECT_EQ(level_of(info.p, "I"), QV_NONE);   // an unknown kind has no level
    EXPECT_EQ(info->max_level, 0u);
}

TEST_F(ConceptsConfig, GrammarLevelsFollowTheirReferences)
{
    const std::string words = dir.write("words.txt", "acme\n");
    const std::string one = grammar("one.g", "x -> !COMPANY\n");
    const std::string two = grammar("two.g", "x -> !ONE / y\n");
    // The !NOTHING in the comment line must not count as a reference. The root line is accepted
    // without a space after the # and with text after the name, and braces allow a name with a
    // space.
    const std::string three = dir.write("three.g", "# a comment with !NOTHING\n#ROOT   *TOP rest\nx -> !COMPANY !{ORG NAME}\n");
    qv_test::ErrorRecorder errors;
    // COMPANY is 0, ONE is 0 + 1, ORG NAME is 1 + 1, and TOP refers to COMPANY and ORG NAME, so it
    // takes the higher one and becomes 2 + 1 = 3.
    info_ptr info = parse("CONCEPT=ORG/COMPANY:CLASSIFIER/I:" + words + "\nCONCEPT=ONE:GRAMMAR:" + one +
                          "\nCONCEPT=X/ORG NAME:GRAMMAR:" + two + "\nCONCEPT=TOP:GRAMMAR:" + three + "\n");
    ASSERT_NE(info.p, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    EXPECT_EQ(level_of(info.p, "ONE"), 1u);
    EXPECT_EQ(level_of(info.p, "ORG NAME"), 2u);
    EXPECT_EQ(level_of(info.p, "TOP"), 3u);
    EXPECT_EQ(info->max_level, 3u);
    // A classifier has no root but still gets an empty entry, which keeps pattern 3 lined up with
    // *TOP.
    EXPECT_EQ(at(info->pattern_roots, 0), "");
    EXPECT_EQ(at(info->pattern_roots, 1), "*MAIN");
    EXPECT_EQ(at(info->pattern_roots, 3), "*TOP");
    expect_aligned(info.p);
}

TEST_F(ConceptsConfig, GrammarReferenceErrors)
{
    hash_string *levels = init_hash_string(251, 0);
    // With KNOWN at 4, a grammar that refers to it must come out at 5.
    add_elt_hash_string(levels, "KNOWN", 4);
    d_string *root = init_d_string(100);
    struct Case {
        const char *body;
        uint32_t level;
        const char *error;   // after the grammar path
    };
    // A grammar without references gets 0. A backslash or a closing brace ends a plain name, so
    // KNOWN is found twice in the fourth case, while a slash, a backslash or a missing end inside
    // braces makes the name illegal.
    const Case cases[] = {
        {"a !KNOWN b\n", 5, nullptr},
        {"no references\n", 0, nullptr},
        {"a !{KNOWN}\n", 5, nullptr},
        {"a !KNOWN\\x !KNOWN}y\n", 5, nullptr},
        {"a !LATER\n", QV_NONE, ": undefined concept \"LATER\"\n"},
        {"a !{A/B} c\n", QV_NONE, ": illegal concept name \"{A/B} c\"\n"},
        {"a !{A\\B}\n", QV_NONE, ": illegal concept name \"{A\\B}\"\n"},
        {"a !{OPEN\n", QV_NONE, ": illegal concept name \"{OPEN\"\n"},
    };
    for (const Case &c : cases) {
        const std::string path = grammar("g.g", c.body);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(get_level_of_this_concept(root, path.c_str(), levels), c.level) << c.body;
        if (c.error == nullptr)
            EXPECT_EQ(errors.count(), 0u) << errors.last();
        else
            EXPECT_EQ(errors.last(), path + c.error);
    }
    {
        qv_test::ErrorRecorder errors;
        const std::string missing = dir.at("missing.g");
        // An absent grammar file gives QV_NONE, not level 0, so a caller can tell it from a
        // grammar without references.
        EXPECT_EQ(get_level_of_this_concept(root, missing.c_str(), levels), QV_NONE);
        EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    }
    free_d_string(root);
    rm_hash_string(levels, 0);
}

// The root of one grammar never leaks into the next, and a grammar must name one.
TEST_F(ConceptsConfig, GrammarWithoutRootIsAnError)
{
    hash_string *levels = init_hash_string(251, 0);
    // Starts with an old root, so the check for an empty string shows that the call clears it even
    // when it fails.
    d_string *root = strdup_d_string("*OLD");
    const std::string rootless = dir.write("rootless.g", "x -> y\n");
    // The root name lacks its star, so this line does not count as a root.
    const std::string starless = dir.write("starless.g", "# ROOT MAIN\nx -> y\n");
    for (const std::string &path : {rootless, starless}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(get_level_of_this_concept(root, path.c_str(), levels), QV_NONE);
        EXPECT_EQ(errors.last(), path + ": grammar does not specify a root\n");
        EXPECT_STREQ(get_buff_d_string(root), "");
    }
    free_d_string(root);
    rm_hash_string(levels, 0);

    const std::string rooted = grammar("rooted.g", "x -> y\n");
    qv_test::ErrorRecorder errors;
    // A leaves *MAIN behind; B must not inherit it, so the whole parse gives null.
    info_ptr info = parse("CONCEPT=A:GRAMMAR:" + rooted + "\nCONCEPT=B:GRAMMAR:" + rootless + "\n");
    EXPECT_EQ(info.p, nullptr);
    EXPECT_EQ(errors.last(), rootless + ": grammar does not specify a root\n");
}

TEST_F(ConceptsConfig, ReferenceToALaterConceptStopsTheParse)
{
    const std::string early = grammar("early.g", "x -> !LATE\n");
    const std::string words = dir.write("words.txt", "acme\n");
    qv_test::ErrorRecorder errors;
    // Levels are worked out as the lines are read: LATE is defined one line too late, and the
    // error ends the parse with null and one message.
    info_ptr info = parse("CONCEPT=EARLY:GRAMMAR:" + early + "\nCONCEPT=LATE:CLASSIFIER:" + words + "\n");
    EXPECT_EQ(info.p, nullptr);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), early + ": undefined concept \"LATE\"\n");
}

TEST_F(ConceptsConfig, CaseInsensitiveGrammarIsRefused)
{
    const std::string g = grammar("g.g", "x -> y\n");
    const std::string words = dir.write("words.txt", "acme\n");
    qv_test::ErrorRecorder errors;
    const std::string line = "CONCEPT=G:GRAMMAR/I:" + g;
    // Unlike an undefined reference, this refusal drops only its own line: W follows and becomes
    // pattern 0.
    info_ptr info = parse(line + "\nCONCEPT=W:CLASSIFIER:" + words + "\n");
    ASSERT_NE(info.p, nullptr);
    EXPECT_EQ(errors.last(),
              "Syntax error in relation definition: " + line + "...\nOnly classifier concepts can be case insensitive.\n");
    ASSERT_EQ(info->nb_patterns, 1u);
    EXPECT_EQ(at(info->pattern_names, 0), "W");
    EXPECT_EQ(level_of(info.p, "G"), QV_NONE);
    expect_aligned(info.p);
}

TEST_F(ConceptsConfig, RelationsStoreTheirArgumentsWithoutSpaces)
{
    const std::string g = grammar("rel.g", "x -> !PERSON y\n");
    const std::string words = dir.write("words.txt", "ann\n");
    qv_test::ErrorRecorder errors;
    // ORG, A and B are not defined as concepts, and the parse accepts them as arguments without a
    // message.
    info_ptr info = parse("CONCEPT=PERSON:CLASSIFIER:" + words + "\nRELATION=REL/WORKS_FOR:GRAMMAR:" + g +
                          ":PERSON, ORG\nRELATION=LIVES:GRAMMAR:" + g + ": A ,B\n");
    ASSERT_NE(info.p, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    ASSERT_EQ(info->nb_patterns, 3u);
    EXPECT_EQ(get_at_dl_tab(info->pattern_kinds, 1), 2);
    EXPECT_EQ(at(info->pattern_names, 1), "REL/WORKS_FOR");
    EXPECT_EQ(at(info->pattern_texts, 1), g);
    EXPECT_EQ(at(info->pattern_roots, 1), "*MAIN");
    EXPECT_EQ(level_of(info.p, "WORKS_FOR"), 1u);
    // The relations table maps a short name to the offset of its arguments in one shared buffer of
    // zero-terminated texts.
    const uint32_t works = get_info_hash_string("WORKS_FOR", info->relations);
    const uint32_t lives = get_info_hash_string("LIVES", info->relations);
    // Checked with ASSERT because the value is added to a pointer next; QV_NONE would point
    // outside the buffer.
    ASSERT_EQ(works, 0u);
    const char *args = get_buff_d_string(info->relation_arguments);
    EXPECT_STREQ(args + works, "PERSON,ORG");
    // PERSON,ORG takes 10 characters and its terminator, so the next text starts at 11; A,B with
    // its terminator ends at 11 + 4 = 15.
    EXPECT_EQ(lives, 11u);
    EXPECT_STREQ(args + lives, "A,B");
    EXPECT_EQ(info->relation_arguments_size, 15u);
}

// Faulty lines under a handler that returns: each raises its message and leaves nothing,
// so the good line after them is pattern 0 everywhere.
TEST_F(ConceptsConfig, FaultyLinesLeaveNothingBehind)
{
    const std::string g = grammar("g.g", "x -> y\n");
    const std::string words = dir.write("words.txt", "acme\n");
    struct Case {
        std::string line;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"CONCEPT=NOCOLON", "Syntax error in concept definition: %s...\n"},
        {"CONCEPT=A:GRAMMAR", "Syntax error in concept definition: %s...\n"},
        {"CONCEPT=A:CLASSIFIER/X:" + words, "Syntax error in concept definition: %s...\n"},
        {"CONCEPT=A:CLASSIFIER/I" + words, "Syntax error in concept definition: %s...\n"},
        {"RELATION=NOCOLON", "Syntax error in relation definition: %s...\n"},
        {"RELATION=R:GRAMMAR:" + g, "Syntax error in concept definition: %s...\n"},
        {"RELATION=R:CLASSIFIER:" + words + ":A,B", "Syntax error in relation definition: %s...\n"},
    };
    for (const Case &c : cases) {
        qv_test::ErrorRecorder errors;
        // The good line follows the faulty one, so anything left behind would show as a second
        // entry or a shifted index.
        info_ptr info = parse(c.line + "\nCONCEPT=GOOD:CLASSIFIER:" + words + "\n");
        ASSERT_NE(info.p, nullptr) << c.line;
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, c.line);
        EXPECT_EQ(errors.count(), 1u) << c.line;
        EXPECT_EQ(errors.last(), expected);
        ASSERT_EQ(info->nb_patterns, 1u) << c.line;
        expect_aligned(info.p);
        EXPECT_EQ(at(info->pattern_names, 0), "GOOD");
        EXPECT_EQ(get_at_dl_tab(info->pattern_kinds, 0), 3);
        EXPECT_EQ(nb_elt_hash_string(info->relations), 0u);
        EXPECT_EQ(info->relation_arguments_size, 0u);
        EXPECT_EQ(nb_elt_hash_string(info->levels), 1u);
    }
}

TEST_F(ConceptsConfig, ResourceKeysArePrefixes)
{
    // Repeated keys differ: the second TAGGER replaces the first, while dictionary lines add up.
    // DO_STEMMING and INDIVIDUAL_ANCHORS work without an equals sign, and the comment, the blank
    // line and the unknown key change nothing that is checked here.
    info_ptr info = parse("# TAGGER=commented\n"
                          "TAGGER=t1\nTAGGER=tagger.bin\nLEXSYNTAX=lex.fso\nCASE_SEMANTIC=cs\nCASE_MAPPING=cm\n"
                          "CHARACTER_MAP=chmap\nUTF8_TOKENIZER=u8\nTOKENIZER=tk\nSENT_TOK=sent\n"
                          "SEMANTIC_DICTIONARY=d1\nSEMANTIC_DICTIONARY=d2\nUSER_SEMANTIC_DICTIONARY=u1\n"
                          "PRECOMPILED_DATA=pre.bin\nPRECOMPILED_CONCEPTS=ORG/COMPANY, PERSON,X/Y/CITY\n"
                          "RESTRICTED_CONCEPTS=rc\nMCAT_RELATIONS=mr\nDO_STEMMING please\nSYNONYM_LIST=syn\n"
                          "EMPTY_CONCEPT=TOP/EMPTY\nFULL_FPAT=12\nPARAGRAPH_FPAT=para\nINDIVIDUAL_ANCHORS\n"
                          "\nUNKNOWN=1\n");
    ASSERT_NE(info.p, nullptr);
    EXPECT_STREQ(get_buff_d_string(info->tagger_path), "tagger.bin");
    EXPECT_STREQ(get_buff_d_string(info->lexsyntax_path), "lex.fso");
    EXPECT_EQ(info->has_case_semantic, 1);
    EXPECT_STREQ(get_buff_d_string(info->case_semantic_path), "cs");
    EXPECT_EQ(info->has_case_mapping, 1);
    EXPECT_EQ(info->has_character_map, 1);
    EXPECT_STREQ(get_buff_d_string(info->character_map_path), "chmap");
    EXPECT_EQ(info->has_utf8_tokenizer, 1);
    EXPECT_STREQ(get_buff_d_string(info->utf8_tokenizer_path), "u8");
    EXPECT_EQ(info->has_tokenizer, 1);
    EXPECT_STREQ(get_buff_d_string(info->tokenizer_path), "tk");
    EXPECT_EQ(info->has_stkzo, 0);   // SENT_TOK= gives the path only
    EXPECT_STREQ(get_buff_d_string(info->sentence_tokenizer_path), "sent");
    EXPECT_EQ(info->nb_semantic_dictionaries, 2u);
    EXPECT_EQ(at(info->semantic_dictionaries, 1), "d2");
    EXPECT_EQ(info->nb_user_semantic_dictionaries, 1u);
    EXPECT_STREQ(get_buff_d_string(info->precompiled_data_path), "pre.bin");
    EXPECT_EQ(info->has_precompiled_concepts, 1);
    EXPECT_STREQ(get_buff_d_string(info->precompiled_concepts), "ORG/COMPANY, PERSON,X/Y/CITY");
    // The stored text keeps its spaces and paths, but the levels are entered under trimmed last
    // parts, so X/Y/CITY is found as CITY.
    for (const char *name : {"COMPANY", "PERSON", "CITY"})
        EXPECT_EQ(level_of(info.p, name), 0u) << name;
    // Three precompiled names and nothing more: TOP/EMPTY gets no level.
    EXPECT_EQ(nb_elt_hash_string(info->levels), 3u);
    EXPECT_EQ(info->has_restricted_concepts, 1);
    EXPECT_EQ(info->has_mcat_relations, 1);
    EXPECT_EQ(info->do_stemming, 1);
    EXPECT_EQ(info->has_synonym_list, 1);
    EXPECT_EQ(info->nb_empty_concepts, 1u);
    EXPECT_EQ(at(info->empty_concepts, 0), "TOP/EMPTY");
    EXPECT_EQ(info->full_fpat, 12);
    EXPECT_EQ(info->has_paragraph_fpat, 1);
    EXPECT_EQ(info->individual_anchors, 1);
    EXPECT_EQ(info->nb_patterns, 0u);

    // STKZO comes later, so its path replaces the one from SENT_TOK, and it also sets the flag.
    info_ptr stkzo = parse("SENT_TOK=a\nSTKZO=b\n");
    ASSERT_NE(stkzo.p, nullptr);
    EXPECT_EQ(stkzo->has_stkzo, 1);
    EXPECT_STREQ(get_buff_d_string(stkzo->sentence_tokenizer_path), "b");
}

TEST_F(ConceptsConfig, DumpLines)
{
    const std::string words = dir.write("w.txt", "acme\n");
    const std::string g = grammar("g.g", "x -> !COMPANY\n");
    info_ptr info = parse("TAGGER=t.bin\nLEXSYNTAX=l.fso\nCASE_SEMANTIC=cs\nCASE_MAPPING=cm\nSEMANTIC_DICTIONARY=d1\n"
                          "USER_SEMANTIC_DICTIONARY=u1\nUSER_SEMANTIC_DICTIONARY=u2\nRESTRICTED_CONCEPTS=rc\n"
                          "MCAT_RELATIONS=mr\nCONCEPT=ORG/COMPANY:CLASSIFIER:" + words + "\nCONCEPT=TOP:GRAMMAR:" + g + "\n");
    ASSERT_NE(info.p, nullptr);
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    display_info_concepts(out, info.p);
    // The stream is read back before fclose, since a tmpfile disappears when it is closed.
    const std::string text = qv_test::bytes_of_stream(out);
    fclose(out);
    EXPECT_EQ(text, "INFO_CONCEPTS:\nWTAGGER=t.bin\nLEXSYNTAX=l.fso\nCASE_SEMANTIC=cs\nCASE_MAPPING=cm\nNB_SEMANTIC_DICTIONARIES=1\n"
                    "SEMANTIC_DICTIONARY=d1\nNB_USER_SEMANTIC_DICTIONARIES=2\nUSER_SEMANTIC_DICTIONARY=u1\n"
                    "USER_SEMANTIC_DICTIONARY=u2\nRESTRICTED_CONCEPTS=rcMCAT_RELATIONS=mrNB_CONCEPTS=2\n"
                    "CONCEPT=ORG/COMPANY: 3: " + words + ": 100000000\nCONCEPT=TOP: 2: " + g + ": 1\n");

    info_ptr empty(init_info_concepts());
    ASSERT_NE(empty.p, nullptr);
    EXPECT_EQ(empty->levels->count, 1u);   // the use free_info_concepts gives back
    EXPECT_EQ(empty->relations->count, 1u);
    out = tmpfile();
    ASSERT_NE(out, nullptr);
    display_info_concepts(out, empty.p);
    // An empty record still prints the LEXSYNTAX line and the count lines, while optional keys
    // such as CASE_SEMANTIC are left out.
    EXPECT_EQ(qv_test::bytes_of_stream(out), "INFO_CONCEPTS:\nWTAGGER=\nLEXSYNTAX=\nNB_SEMANTIC_DICTIONARIES=0\n"
                                             "NB_USER_SEMANTIC_DICTIONARIES=0\nNB_CONCEPTS=0\n");
    fclose(out);
}

TEST_F(ConceptsConfig, OpenFailures)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing.cfg");
    EXPECT_EQ(parse_config_concepts(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open configuration file\n");
    EXPECT_EQ(parse_config_concepts(dir.path().c_str()), nullptr);   // opens, but cannot be read
    EXPECT_EQ(errors.last(), dir.path() + ": cannot open configuration file\n");
    // An absent grammar or automaton ends the parse, unlike the absent word list of a CLASSIFIER
    // line.
    info_ptr info = parse("CONCEPT=G:GRAMMAR:" + dir.at("none.g") + "\n");
    EXPECT_EQ(info.p, nullptr);
    EXPECT_EQ(errors.last(), dir.at("none.g") + ": cannot open file\n");
    info_ptr matcher = parse("CONCEPT=M:MATCHER:" + dir.at("none.fso") + "\n");
    EXPECT_EQ(matcher.p, nullptr);
    EXPECT_EQ(errors.last(), dir.at("none.fso") + ": cannot load FSO file\n");
    // Null has to be accepted here: info_ptr passes it on when a parse has failed.
    free_info_concepts(nullptr);
    display_info_concepts(nullptr, nullptr);
}

// An automaton over labels, one path of them, saved at path.
void save_chain_fso(const std::string &path, const std::vector<const char *> &labels)
{
    hash_string *names = init_hash_string(16, 1);
    // Switched on while the table is empty, so that labels added later can be found by their
    // number.
    set_id_mapping_hash_string(names);
    alph_o *alph = hash_string_to_alph_o(names);
    alph->type = ALPH_DICTIONARY;
    fso *f = at_l44_to_fsobject(init_at_l44(8));
    f->slots.setAlph(f, 0, alph);
    // A chain of n labels takes n + 1 states: the four labels of the matcher test give five.
    uint32_t s = f->slots.addState(f);
    for (const char *label : labels) {
        const uint32_t letter = inAddString_alph_o(alph, label);
        const uint32_t next = f->slots.addState(f);
        f->slots.addTrans(f, s, &letter, next);
        s = next;
    }
    // s has moved to the end of the chain, so the type goes to the last state, or to the first one
    // when there are no labels.
    f->slots.setStateType(f, s, 1);
    EXPECT_EQ(save_fso(path.c_str(), f), 1);
    rm_fsobject(f);
}

TEST_F(ConceptsConfig, MatcherLevelFromBangLabels)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    const std::string words = dir.write("w.txt", "acme\n");
    const std::string two = grammar("two.g", "x -> !ONE\n");
    const std::string one = grammar("one.g", "x -> !COMPANY\n");
    const std::string fso_path = dir.at("m.fso");
    // Labels without a bang are ignored. TWO_X9rest is cut at the 9 and read as TWO_X, level 2,
    // and the later ONE at level 1 must not lower it, so M becomes 2 + 1 = 3.
    save_chain_fso(fso_path, {"the", "!COMPANY", "!TWO_X9rest", "!ONE"});
    qv_test::ErrorRecorder errors;
    info_ptr info = parse("CONCEPT=COMPANY:CLASSIFIER:" + words + "\nCONCEPT=ONE:GRAMMAR:" + one +
                          "\nCONCEPT=TWO_X:GRAMMAR:" + two + "\nCONCEPT=M:MATCHER:" + fso_path + "\n");
    ASSERT_NE(info.p, nullptr) << errors.last();
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    EXPECT_EQ(level_of(info.p, "TWO_X"), 2u);
    EXPECT_EQ(level_of(info.p, "M"), 3u);
    EXPECT_EQ(get_at_dl_tab(info->pattern_kinds, 3), 1);
    EXPECT_EQ(at(info->pattern_roots, 3), "");
    EXPECT_EQ(info->max_level, 3u);

    hash_string *levels = init_hash_string(251, 0);
    d_string *scratch = init_d_string(100);
    // With an empty level table the first bang label is already undefined, and the message names
    // it.
    EXPECT_EQ(get_level_of_this_fso_concept(scratch, fso_path.c_str(), levels), QV_NONE);
    EXPECT_EQ(errors.last(), fso_path + ": undefined concept \"COMPANY\"\n");
    const std::string plain = dir.at("plain.fso");
    save_chain_fso(plain, {"a", "b"});
    // No bang label gives 0, the same as a grammar without references.
    EXPECT_EQ(get_level_of_this_fso_concept(scratch, plain.c_str(), levels), 0u);
    const std::string junk = dir.write("junk.fso", "not an automaton");
    EXPECT_EQ(get_level_of_this_fso_concept(scratch, junk.c_str(), levels), QV_NONE);
    EXPECT_EQ(errors.last(), junk + ": cannot load FSO file\n");
    free_d_string(scratch);
    rm_hash_string(levels, 0);
}

}  // namespace
