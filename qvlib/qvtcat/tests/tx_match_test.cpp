// The matching call: a null text, the line front ends over a stream and over standard input
// (lines of any length), pattern names as a table, and the call end to end over one pattern
// set: classifier entries with conditions and categories, lower-cased entries, regular
// expressions, two levels and a grammar, converted input, the edge cases of the call and
// warm calls that allocate nothing.
#include "qvtcat/tx/tx_match.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mcatobj_match_fixture.h"
#include "qvcl/chmap.h"
#include "qvltk/rtn.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Pattern data with the word tokenizer and nothing to match.
struct EmptyData {
    tx_data *data = init_tx_data();
    EmptyData()
    {
        tokenizer_o *tk = tx_call_test::word_tokenizer();
        set_tkzo_tx_data(data, tk);
        rm_tokenizer_o(tk, 0);
    }
    ~EmptyData() { rm_tx_data(data, 0); }
};

std::string read_all(FILE *f)
{
    std::string out;
    rewind(f);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    return out;
}

size_t occurrences(const std::string &text, const std::string &piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

TEST(TxMatch, NullTextClearsTheResult)
{
    EmptyData d;
    tx_call_test::Session s;
    EXPECT_EQ(match_analyze_tx_new(s.result, "some words here", d.data, s.context, s.engine, nullptr), 0u);
    EXPECT_EQ(tx_call_test::text_of(s.result->text), "some words here");
    EXPECT_EQ(s.result->nb_words, 3);
    EXPECT_EQ(match_analyze_tx_new(s.result, nullptr, d.data, s.context, s.engine, nullptr), 0u);
    EXPECT_EQ(s.result->nb_matches, 0u);
    EXPECT_EQ(s.result->nb_words, 0);
}

// Three lines, the second longer than any line buffer, the last without its line end.
const std::string kLongLine(20000, 'x');
const std::string kLines = "first line\n" + kLongLine + "\r\nlast";

TEST(TxMatch, StreamFrontEndMatchesEveryLineWhateverItsLength)
{
    EmptyData d;
    tx_call_test::Session s;
    FILE *in = qv_test::stream_of(kLines);
    FILE *out = tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(match_stream_tx(out, in, s.result, d.data, s.context, s.engine), 3u);
    const std::string printed = read_all(out);
    EXPECT_EQ(occurrences(printed, "RESULT: 0 matches.\n"), 3u);
    EXPECT_NE(printed.find("first line"), std::string::npos);
    EXPECT_NE(printed.find(kLongLine), std::string::npos);
    EXPECT_EQ(printed.find(kLongLine + "x"), std::string::npos);
    EXPECT_EQ(printed.find('\r'), std::string::npos);
    fclose(in);
    fclose(out);
}

TEST(TxMatch, StandardInputFrontEndsReadThePipe)
{
    EmptyData d;
    tx_call_test::Session s;
    for (auto front_end : {match_file_tx, match_file_tx_new}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The pipe holds the whole text, so it is written before anything reads it.
        ASSERT_EQ(write(fds[1], kLines.data(), kLines.size()), static_cast<ssize_t>(kLines.size()));
        close(fds[1]);
        const int saved = dup(STDIN_FILENO);
        ASSERT_GE(saved, 0);
        ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
        close(fds[0]);
        clearerr(stdin);
        FILE *out = tmpfile();
        const uint64_t lines = front_end(out, nullptr, s.result, d.data, s.context, s.engine);
        dup2(saved, STDIN_FILENO);
        close(saved);
        clearerr(stdin);
        EXPECT_EQ(lines, 3u);
        const std::string printed = read_all(out);
        EXPECT_EQ(occurrences(printed, "RESULT: 0 matches.\n"), 3u);
        EXPECT_NE(printed.find(kLongLine), std::string::npos);
        fclose(out);
    }
}

// ---------------------------------------------------------------- end to end

using tx_call_test::Match;
using tx_test::data_def;
using tx_test::level_chain;
using tx_call_test::matches_of;

TEST(TxMatch, OnePatternSetEndToEnd)
{
    EXPECT_EQ(init_mcat(), 1);
    tx_test::fixture f(tx_call_test::main_set());
    mcat_test::MatchRules rules{{"(OR[0.6],\"football\")"}, "football,0\n"};
    mcatobj *sports = mcatobj_test::categoriser_of(rules, {"SPORTS"}, {1});
    f.data->classifier_mcatobj = sports;
    tx_call_test::Session s;
    tx_input *input = init_tx_input();
    const std::string text = "Trip to new york: football, weather; Cat 42 ABC7";
    const std::string xml = "<doc><text>" + text + "</text></doc>";
    ASSERT_EQ(set_input_tx_input(input, xml.c_str()), 1);
    set_format_tx_input(input, "xml");

    const std::set<Match> expected = {
        {"CITY", 2, 3, "ny"},          {"GAME", 4, 4, "ball"}, {"CONDX", 5, 5, "__COND:abc"},
        {"PET", 6, 6, ""},             {"NUMBER", 7, 7, ""},   {"CODE", 8, 8, ""},
        {"PLACE", 2, 3, ""},           {"TRIP", 1, 3, ""},
    };
    const uint32_t n = match_analyze_tx_with_conditional(s.result, text.c_str(), input, f.data, s.context, s.engine);
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(matches_of(s.result, f.data), expected);
    EXPECT_EQ(s.result->tagged, 1);
    EXPECT_EQ(s.result->nb_words, 9);
    EXPECT_EQ(s.result->has_conditional, 1u);
    // The XML reached the categoriser once, parsed; the next call passes the text as it is.
    EXPECT_EQ(input->parsed, 1);
    EXPECT_EQ(is_xml_mcatobj_input(input->mcat_input), 1);
    EXPECT_EQ(match_analyze_tx_with_conditional(s.result, text.c_str(), input, f.data, s.context, s.engine), n);
    EXPECT_EQ(is_xml_mcatobj_input(input->mcat_input), 0);
    EXPECT_EQ(matches_of(s.result, f.data), expected);

    // Without the category SPORTS the other entry of "football" is kept.
    std::set<Match> without = expected;
    without.erase({"GAME", 4, 4, "ball"});
    without.insert({"NOSPORT", 4, 4, "noball"});
    ASSERT_EQ(set_input_tx_input(input, "Trip to new york: football, weather; Cat 42 ABC7 baseball"), 1);
    mcat_test::MatchRules none{{"(OR[0.6],\"cricket\")"}, "cricket,0\n"};
    mcatobj *other = mcatobj_test::categoriser_of(none, {"SPORTS"}, {1});
    f.data->classifier_mcatobj = other;
    match_analyze_tx_with_conditional(s.result, text.c_str(), input, f.data, s.context, s.engine);
    EXPECT_EQ(matches_of(s.result, f.data), without);

    f.data->classifier_mcatobj = nullptr;
    rm_mcatobj(sports, 0);
    rm_mcatobj(other, 0);
    rm_tx_input(input, 0);
}

TEST(TxMatch, WithoutLevelAutomataThereIsNoTextAutomaton)
{
    data_def def = tx_call_test::main_set();
    def.levels.clear();
    tx_test::fixture f(def);
    tx_call_test::Session s;
    const char *text = "Trip to new york: Cat 42 ABC7";
    match_analyze_tx_new(s.result, text, f.data, s.context, s.engine, nullptr);
    EXPECT_EQ(s.result->tagged, 0);
    EXPECT_EQ(s.result->nb_words, 7);
    EXPECT_EQ(matches_of(s.result, f.data), (std::set<Match>{{"CITY", 2, 3, "ny"},
                                                             {"PET", 4, 4, ""},
                                                             {"NUMBER", 5, 5, ""},
                                                             {"CODE", 6, 6, ""}}));
    EXPECT_EQ(s.result->sentence->nb_words, 0u);
}

TEST(TxMatch, EdgeCasesOfTheCall)
{
    data_def def = tx_call_test::main_set();
    def.word_bytes = "[A-Za-z0-9/`]";
    def.iregexes.clear();   // the lower-cased expressions would keep the working text's case
    def.classifier_lines.push_back("a sb,0:slash");
    for (const bool levels : {false, true}) {
        if (!levels)
            def.levels.clear();
        else
            def.levels = tx_call_test::main_set().levels;
        tx_test::fixture f(def);
        tx_call_test::Session s;
        SCOPED_TRACE(levels ? "with levels" : "without levels");
        // Capitals meet a lower-case entry only when the options ask for it.
        match_analyze_tx_new(s.result, "New York", f.data, s.context, s.engine, nullptr);
        EXPECT_EQ(matches_of(s.result, f.data), (std::set<Match>{}));
        set_case_insensitive_tx_context(s.context, 1);
        match_analyze_tx_new(s.result, "New York", f.data, s.context, s.engine, nullptr);
        EXPECT_TRUE(matches_of(s.result, f.data).count({"CITY", 0, 1, "ny"}) == 1);
        set_case_insensitive_tx_context(s.context, 0);
        // A "/" inside a token is a blank and "s" in the flat string the entries see.
        match_analyze_tx_new(s.result, "x a/b y", f.data, s.context, s.engine, nullptr);
        EXPECT_TRUE(matches_of(s.result, f.data).count({"CITY", 1, 1, "slash"}) == 1);
        // Nothing is reported over a backquoted word.
        match_analyze_tx_new(s.result, "new york 42 `new york `42", f.data, s.context, s.engine, nullptr);
        for (const Match &m : matches_of(s.result, f.data))
            EXPECT_TRUE(m.last < 3) << m.name << " " << m.first << "-" << m.last;
        EXPECT_TRUE(matches_of(s.result, f.data).count({"NUMBER", 2, 2, ""}) == 1);
    }
}

// Pattern data whose tagger reads UTF-8, given texts in ISO-8859-1.
struct ConvertedSet {
    tx_test::fixture f{[] {
        data_def def = tx_call_test::main_set();
        def.levels.clear();
        return def;
    }()};
    htagger tagger{};
    tx_call_test::Session s;
    ConvertedSet()
    {
        tagger.internal_encoding = QV_ENCODING_UTF8;
        f.data->htagger = &tagger;
        s.context->encoding = QV_ENCODING_ISO8859_1;
    }
    ~ConvertedSet()
    {
        f.data->htagger = nullptr;
        rm_chmap(f.data->character_map, 0);
        f.data->character_map = nullptr;
    }
};

TEST(TxMatch, ByteSpansOfAConvertedTextCountTheGivenBytes)
{
    ConvertedSet c;
    const char *text = "caf\xe9 new york";
    {
        // No character map: the message once per call, the text matched as given.
        qv_test::ErrorRecorder errors;
        match_analyze_tx_new(c.s.result, text, c.f.data, c.s.context, c.s.engine, nullptr);
        EXPECT_EQ(errors.count(), 1u);
        match_analyze_tx_new(c.s.result, text, c.f.data, c.s.context, c.s.engine, nullptr);
        EXPECT_EQ(errors.count(), 2u);
        EXPECT_TRUE(errors.any_starts_with("Internal encoding (utf8) not same as encoding set (iso8859-1)") ||
                    errors.last().find("Internal encoding (utf8)") != std::string::npos);
    }
    c.f.data->character_map = tx_call_test::latin1_map(c.f.dir);
    ASSERT_NE(c.f.data->character_map, nullptr);
    ASSERT_EQ(match_analyze_tx_new(c.s.result, text, c.f.data, c.s.context, c.s.engine, nullptr), 1u);
    EXPECT_EQ(matches_of(c.s.result, c.f.data), (std::set<Match>{{"CITY", 1, 2, "ny"}}));
    // "new" begins at byte 5 of the given text (6 of its UTF-8 form); "york" ends at 12.
    EXPECT_EQ(get_char_start_tx_result(0, c.s.result), 5);
    EXPECT_EQ(get_char_end_tx_result(0, c.s.result), 12);
    // Expressions run over the given bytes and take their words from maps over them: "42"
    // is word 3 whatever the converted form's byte numbers.
    match_analyze_tx_new(c.s.result, "caf\xe9 new york 42", c.f.data, c.s.context, c.s.engine, nullptr);
    EXPECT_EQ(matches_of(c.s.result, c.f.data), (std::set<Match>{{"CITY", 1, 2, "ny"}, {"NUMBER", 3, 3, ""}}));
}

// The call's own scratch is all pooled, and the match sources' iterators over the pattern
// data's automata are zeroed records that keep nothing of the data (which may go before the
// engine): a warm call allocates nothing, also on a text past the hundred words the
// classifier's look-up keeps on the stack (the engine lends it room beyond).
TEST(TxMatch, WarmCallsAllocateNothing)
{
    for (const bool levels : {true, false}) {
        data_def def = tx_call_test::main_set();
        if (!levels)
            def.levels.clear();
        tx_test::fixture f(def);
        tx_call_test::Session s;
        SCOPED_TRACE(levels ? "with levels" : "without levels");
        const std::string text = "Trip to new york: football, weather; Cat 42 ABC7";
        std::string longer;
        for (int i = 0; i < 20; i++)
            longer += text + " ";
        const uint32_t n = match_analyze_tx_new(s.result, text.c_str(), f.data, s.context, s.engine, nullptr);
        ASSERT_GT(n, 0u);
        match_analyze_tx_new(s.result, longer.c_str(), f.data, s.context, s.engine, nullptr);
        auto allocations = [&](const std::string &t) {
            qv_test::FailNthAllocation counting(0);
            match_analyze_tx_new(s.result, t.c_str(), f.data, s.context, s.engine, nullptr);
            return qv_test::alloc_calls();
        };
        EXPECT_EQ(allocations(text), 0u);
        EXPECT_EQ(allocations(longer), 0u);
        EXPECT_EQ(match_analyze_tx_new(s.result, text.c_str(), f.data, s.context, s.engine, nullptr), n);
    }
}

// An engine may outlive the pattern data it matched, tokenizer included: three rounds of
// data made, matched and freed before the one engine and result that served them all.
TEST(TxMatch, DataFreedBeforeTheEngineEachRound)
{
    for (const bool levels : {true, false}) {
        SCOPED_TRACE(levels ? "with levels" : "without levels");
        tx_call_test::Session s;
        for (int round = 0; round < 3; round++) {
            data_def def = tx_call_test::main_set();
            if (!levels)
                def.levels.clear();
            tx_test::fixture f(def);
            EXPECT_GT(match_analyze_tx_new(s.result, "Trip to new york: Cat 42", f.data, s.context, s.engine, nullptr),
                      0u)
                << "round " << round;
            EXPECT_EQ(matches_of(s.result, f.data).count({"CITY", 2, 3, "ny"}), 1u) << "round " << round;
        }
    }
}

TEST(TxMatch, PatternNamesAsATable)
{
    tx_test::fixture f(tx_call_test::main_set());
    hash_string *table = init_hash_string(16, 1);
    add_elt_hash_string(table, "stale", 99);
    ASSERT_EQ(tx_patterns_to_hash_string(table, f.data), 1);
    EXPECT_EQ(get_info_hash_string("stale", table), QV_NONE);
    EXPECT_EQ(get_info_hash_string("CITY", table), 0u);
    EXPECT_EQ(get_info_hash_string("TRIP", table), 8u);
    EXPECT_EQ(nb_elt_hash_string(table), f.data->nb_patterns);
    rm_hash_string(table, 0);
}

}   // namespace

namespace {

TEST(TxMatch, GrammarMatchCarriesItsParseAsAnalysis)
{
    rtn_test::RtnPtr grammar = rtn_test::grammar_of("*TOCITY = ## to !CITY\n", "*TOCITY");
    ASSERT_NE(grammar, nullptr);
    data_def def;
    def.patterns = {{"city/CITY", TX_PATTERN_CLASSIFIER}, {"g/TOCITY", TX_PATTERN_GRAMMAR}};
    def.classifier_lines = {"new/york,0"};
    // The builder puts the grammar's letters into the pattern alphabet before freezing it; a
    // chain no text spells carries them here.
    level_chain letters{{}, {1}};
    alph_o *rules = alph_rtn(grammar.get());
    d_string *text = init_d_string(16);
    for (uint32_t l = 0; l < nbStrings_alph_o(rules); l++)
        if (getDString_alph_o(rules, text, l) == 1)
            letters.labels.push_back(get_buff_d_string(text));
    free_d_string(text);
    def.levels = {{{{"##", "to", "!CITY"}, {1}}, letters}};
    tx_test::fixture f(def);
    unify_alph_rtn(grammar.get(), f.alphabet());
    f.data->pattern_rtns = static_cast<rtn **>(qv_alloc0(2 * sizeof(rtn *)));
    f.data->pattern_rtns[1] = grammar.get();
    f.data->has_rtn[1] = 1;
    tx_call_test::Session s;
    ASSERT_EQ(match_analyze_tx_new(s.result, "go to new york", f.data, s.context, s.engine, nullptr), 2u);
    // The grammar match's analysis: the words its parse covers (the pattern has no bracket letters).
    std::map<std::string, std::string> analyses;
    d_string *names = init_d_string(16);
    d_string *analysis = init_d_string(16);
    for (uint32_t i = 0; i < 2; i++) {
        get_pattern_names_tx_result(names, i, s.result, f.data);
        get_string_analysis_tx_result(analysis, i, s.result);
        analyses[get_buff_d_string(names)] = get_buff_d_string(analysis);
    }
    EXPECT_EQ(analyses, (std::map<std::string, std::string>{{"CITY", ""}, {"TOCITY", "to new york"}}));
    free_d_string(names);
    free_d_string(analysis);
    qv_free(f.data->pattern_rtns);
    f.data->pattern_rtns = nullptr;
}

}   // namespace

namespace {

TEST(TxMatch, SemanticLabelsAreLettersForTheLevels)
{
    data_def def;
    def.patterns = {{"nick/NICKNAME", TX_PATTERN_MATCHER}};
    def.levels = {{{{"CITY_NICK"}, {0}}}};
    tx_test::fixture f(def);
    f.data->semantic_dictionary = tx_test::entry_classifier({"big/apple,CITY_NICK,FRUIT"}, f.dir, "semantic");
    f.data->user_semantic_dictionary = tx_test::entry_classifier({"windy/city,CITY_NICK"}, f.dir, "user_semantic");
    tx_call_test::Session s;
    match_analyze_tx_new(s.result, "from the big apple to the windy city", f.data, s.context, s.engine, nullptr);
    EXPECT_EQ(tx_call_test::matches_of(s.result, f.data),
              (std::set<Match>{{"NICKNAME", 2, 3, ""}, {"NICKNAME", 6, 7, ""}}));
    // The labels went into the engine's alphabet copy.
    EXPECT_EQ(inString_alph_o(f.alphabet(), "FRUIT", nullptr), QV_NONE);
    rm_classifier(f.data->semantic_dictionary, 0);
    rm_classifier(f.data->user_semantic_dictionary, 0);
    f.data->semantic_dictionary = f.data->user_semantic_dictionary = nullptr;
}

}   // namespace

namespace {

using tx_level_sample::add_one_level_pattern;
using tx_level_sample::word_alphabet;

// The whole matching call over a grammar pattern: each match gets its analysis, and a warm
// call, analyses included, allocates nothing.
TEST(TxMatch, WarmCallsWithGrammarAnalysesAllocateNothing)
{
    EXPECT_EQ(register_qvltk_kinds(), 1);
    tx_data *data = tx_level_sample::go_grammar_data();
    ASSERT_NE(data, nullptr);
    {
        // The result keeps its sentence, over the data's tokenizer, until the session ends.
        tx_call_test::Session s;
        const char *text = "we went to new york and then to new places";
        ASSERT_EQ(match_analyze_tx_new(s.result, text, data, s.context, s.engine, nullptr), 2u);
        d_string *out = init_d_string(16);
        for (uint32_t i = 0; i < 2; i++) {
            ASSERT_EQ(get_string_analysis_tx_result(out, i, s.result), 1);
            EXPECT_EQ(std::string(get_buff_d_string(out)), "(*GO to (*PLACE new *PLACE) *GO)");
        }
        {
            qv_test::FailNthAllocation counting(0);
            EXPECT_EQ(match_analyze_tx_new(s.result, text, data, s.context, s.engine, nullptr), 2u);
            EXPECT_EQ(qv_test::alloc_calls(), 0u);
        }
        ASSERT_EQ(get_string_analysis_tx_result(out, 1, s.result), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out)), "(*GO to (*PLACE new *PLACE) *GO)");
        free_d_string(out);
    }
    rm_tx_data(data, 0);
}

// Pattern data over a word tagger's lexicon: one level pattern DOGN spelled "## N dog", the
// dictionary's reading of a noun "dog".
struct TaggerData {
    tx_data *data = init_tx_data();
    TaggerData()
    {
        wtagger *t = wtagger_test::make_tagger(wtagger_test::verb_noun_other());
        EXPECT_NE(t, nullptr);
        data->wtagger = t;   // the record's use
        add_one_level_pattern(data, t->dictionary->mrph_dic->alph, {"##", "N", "dog"}, "DOGN");
    }
    ~TaggerData() { rm_tx_data(data, 0); }
};

TEST(TxMatch, WordTaggerReadingsMakeTheTextAutomaton)
{
    TaggerData d;
    ASSERT_NE(d.data->wtagger, nullptr);
    alph_o *shared = d.data->wtagger->dictionary->mrph_dic->alph;
    const uint32_t letters = nbStrings_alph_o(shared);
    tx_call_test::Session s;
    set_tagging_tx_context(s.context, 0);
    EXPECT_EQ(match_analyze_tx_new(s.result, "go dog zz", d.data, s.context, s.engine, nullptr), 1u);
    EXPECT_EQ(tx_call_test::matches_of(s.result, d.data), (std::set<Match>{{"DOGN", 1, 1, ""}}));
    EXPECT_EQ(s.result->tagged, 1);
    EXPECT_EQ(s.result->nb_words, 3);
    // Tagged: the best path of the tagger's model is the text automaton.
    set_tagging_tx_context(s.context, 1);
    match_analyze_tx_new(s.result, "go dog zz unknownword", d.data, s.context, s.engine, nullptr);
    EXPECT_EQ(s.result->nb_words, 4);
    EXPECT_EQ(tx_call_test::matches_of(s.result, d.data), (std::set<Match>{{"DOGN", 1, 1, ""}}));
    EXPECT_NE(s.engine->word_alphabet, nullptr);
    EXPECT_EQ(nbStrings_alph_o(shared), letters);
}

}   // namespace

namespace {

// Pattern data over a pattern tagger whose syntax classes spell each word as "##", its tag
// and its surface form; one level pattern over an adjective and a noun.
struct PatternTaggerData {
    qv_test::ScratchDir dir;
    tx_data *data = init_tx_data();
    PatternTaggerData()
    {
        htagger_test::register_tagger_kinds();
        htagger_test::own_resources r = htagger_test::write_own_resources(dir);
        r.syntax = dir.write("syntax.txt", "DT ##/DT/WORD\nJJ ##/JJ/WORD\nNN ##/NN/CAN\nVB ##/VB/WORD\n");
        htagger *tagger = htagger_test::build_own_tagger(r);
        EXPECT_NE(tagger, nullptr);
        set_htagger_tx_data(data, tagger);
        alph_o *alph = word_alphabet();
        add_one_level_pattern(data, alph, {"##", "JJ", "big", "##", "NN", "dog"}, "BIGDOG");
    }
    ~PatternTaggerData() { rm_tx_data(data, 0); }
};

TEST(TxMatch, PatternTaggerTagsMakeTheTextAutomaton)
{
    PatternTaggerData d;
    ASSERT_NE(d.data->htagger, nullptr);
    tx_call_test::Session s;
    set_pps_info_tx_context(s.context, 1);
    EXPECT_EQ(match_analyze_tx_new(s.result, "the big dog", d.data, s.context, s.engine, nullptr), 1u);
    EXPECT_EQ(tx_call_test::matches_of(s.result, d.data), (std::set<Match>{{"BIGDOG", 1, 2, ""}}));
    EXPECT_EQ(s.result->nb_words, 3);
    ASSERT_EQ(s.result->pps_count, 3u);
    EXPECT_EQ(tx_call_test::pps_of(s.result, 2), "dog/NN");
    EXPECT_EQ(s.engine->htagger_result, nullptr);   // the tagger's result lives for the call only
}

}   // namespace
