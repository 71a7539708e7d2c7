// Output sentences: the token-by-token rebuild with spacing and HTML entities, the first
// mention of a name followed by its longest form, and pronouns marked with the name of the
// nearest earlier sentence that names one person, within reach.
#include "qvtcat/summarizer/summarizer_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// Words of letters and digits, every punctuation mark a token of its own, blanks between.
constexpr char kTokens[] = "[A-Za-z0-9]+,2\n"
                           "[-()<>:,;=!\"'/|.@#$%&*+?^~],5\n"
                           "[ \t]+,1\n";

tokenizer_o *word_tokenizer(const qv_test::ScratchDir &dir)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("tokens.txt", kTokens).c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    else
        tk->count++;
    return tk;
}

// The working state's sentences and name table, standing in for the segmentation's state.
struct State {
    summarizer_internal s{};
    explicit State(const std::vector<std::string> &sentences)
    {
        s.sentences = init_d_strings(64);
        for (const std::string &text : sentences)
            d_strings_add_str(s.sentences, text.c_str());
        s.nb_sentences = static_cast<uint32_t>(sentences.size());
        s.names = init_hash_string(SUMMARIZER_NAME_TABLE_SIZE, 1);
    }
    ~State()
    {
        rm_d_strings(s.sentences, 0);
        rm_hash_string(s.names, 0);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
    std::string document() const
    {
        std::string text;
        for (uint32_t i = 0; i < s.nb_sentences; i++)
            text += std::string(i == 0 ? "" : " ") + get_at_d_strings(nullptr, s.sentences, i);
        return text;
    }
};

// A tokenizer, a name matcher over it and, when asked, name patterns that find longer forms.
struct Names {
    qv_test::ScratchDir dir;
    tokenizer_o *tk = word_tokenizer(dir);
    clmatcher *matcher = nullptr;
    tx_data *patterns = nullptr;
    tx_call_test::Session tx;
    summarizer_name_sources sources{};

    Names(const std::vector<std::string> &names, const std::vector<std::string> &long_forms)
    {
        if (!names.empty()) {
            std::string list;
            for (const std::string &n : names)
                list += n + ",person\n";
            d_string *message = init_d_string(64);
            matcher = build_synonym_list(dir.write("names.txt", list).c_str(), 1, tk, message);
            EXPECT_NE(matcher, nullptr) << get_buff_d_string(message);
            free_d_string(message);
        }
        if (!long_forms.empty()) {
            tx_test::data_def def;
            def.patterns = {{"names/PERSON", TX_PATTERN_CLASSIFIER}};
            for (const std::string &f : long_forms)
                def.classifier_lines.push_back(f + ",0");
            patterns = tx_test::build_data(def, dir);
            set_case_insensitive_tx_context(tx.context, 1);
        }
        sources = {matcher, patterns, tk, tx.context, tx.engine, tx.result};
    }
    ~Names()
    {
        rm_tx_data(patterns, 0);
        rm_clmatcher(matcher, 0);
        rm_tokenizer_o(tk, 0);
    }
    Names(const Names &) = delete;
    Names &operator=(const Names &) = delete;

    // Collects the document's names, then rebuilds the given sentences in that order.
    std::vector<std::string> output(State &state, const std::vector<uint32_t> &picked)
    {
        EXPECT_EQ(pre_post_process_summarizer_internal(&state.s, state.document().c_str(), &sources), 1);
        std::vector<std::string> out;
        d_string *line = init_d_string(16);
        for (uint32_t i : picked) {
            EXPECT_EQ(post_process_summarizer_internal(line, &state.s, i, &sources), 1) << i;
            out.emplace_back(get_buff_d_string(line), last_c_d_string(line));
        }
        free_d_string(line);
        return out;
    }
};

TEST(SummarizerNames, WithoutMatcherTokensAreRespacedAndEntitiesStayWhole)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Fish  &amp; chips,\tplease.", "Fish &amp; chips, please."},
        {"  Leading and trailing blanks  ", "Leading and trailing blanks"},
        {"Q&A (live) at 10:30!", "Q&A (live) at 10:30!"},
        {"x & y ; z", "x &y; z"},                 // split by blanks, still one entity
        {"dangling &amp", "dangling &amp"},       // no closing ";"
        {"ends with &", "ends with &"},
        {"...", "..."},
        {"", ""},
    };
    Names n({}, {});
    ASSERT_NE(n.tk, nullptr);
    for (const auto &[text, want] : cases) {
        State state({text});
        EXPECT_EQ(n.output(state, {0}), std::vector<std::string>{want}) << text;
        EXPECT_EQ(nb_elt_hash_string(state.s.names), 0u);
    }
}

TEST(SummarizerNames, FirstMentionInTheOutputGetsTheLongestForm)
{
    Names n({"Smith"}, {"john/smith"});
    ASSERT_NE(n.matcher, nullptr);
    ASSERT_NE(n.patterns, nullptr);
    State state({"John Smith founded the firm.", "The firm grew fast.", "Smith sold it in 1990.",
                 "Smith retired soon after."});
    EXPECT_EQ(n.output(state, {1, 2, 3}),
              (std::vector<std::string>{"The firm grew fast.", "Smith(John Smith) sold it in 1990.",
                                        "Smith retired soon after."}));
    EXPECT_EQ(nb_elt_hash_string(state.s.names), 0u);
    // A second run over the same state collects the names afresh.
    EXPECT_EQ(n.output(state, {3}), std::vector<std::string>{"Smith(John Smith) retired soon after."});
}

// A first mention that already reads as the longest form is not followed by it again, and
// still counts as the expansion: later mentions stay plain.
TEST(SummarizerNames, FirstMentionWrittenInFullIsNotRepeated)
{
    Names n({"Smith"}, {"john/smith"});
    ASSERT_NE(n.matcher, nullptr);
    ASSERT_NE(n.patterns, nullptr);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"John Smith founded the firm.", "John Smith founded the firm."},
        {"In 1980 John Smith founded it.", "In 1980 John Smith founded it."},
        {"John\n  Smith founded the firm.", "John Smith founded the firm."},   // blanks as blanks
    };
    for (const auto &[first, want] : cases) {
        State state({first, "The firm grew fast.", "Smith sold it in 1990."});
        EXPECT_EQ(n.output(state, {0, 2}), (std::vector<std::string>{want, "Smith sold it in 1990."})) << first;
        EXPECT_EQ(nb_elt_hash_string(state.s.names), 0u);
    }
}

// The longest form is the document's text, but a sentence of the summary stays on one line.
TEST(SummarizerNames, LongestFormIsWrittenWithSingleSpaces)
{
    Names n({"Smith"}, {"john/smith"});
    ASSERT_NE(n.patterns, nullptr);
    State state({"John\n\t Smith founded the firm.", "Smith sold it in 1990."});
    EXPECT_EQ(n.output(state, {1}), std::vector<std::string>{"Smith(John Smith) sold it in 1990."});
}

TEST(SummarizerNames, WithoutPatternsTheNameIsItsOwnLongestForm)
{
    Names n({"Smith"}, {});
    ASSERT_NE(n.matcher, nullptr);
    State state({"Smith founded the firm.", "Later he sold it."});
    EXPECT_EQ(n.output(state, {0, 1}),
              (std::vector<std::string>{"Smith founded the firm.", "Later he(Smith) sold it."}));
}

TEST(SummarizerNames, PronounsTakeTheNameOfTheNearestNamedSentence)
{
    Names n({"Jones", "Smith"}, {"mary/jones"});
    ASSERT_NE(n.matcher, nullptr);
    State state({"Mary Jones chairs the board.",       // 0
                 "The board met on Monday.",           // 1
                 "Then she spoke and he listened.",    // 2: both marked, the table spent by the first
                 "She left early.",                    // 3: capital "She" is not marked
                 "Jones and Smith argued, he shouted.",  // 4: two names, nothing expanded or marked
                 "Afterwards he apologised."});        // 5: nearest named sentence has two names
    EXPECT_EQ(n.output(state, {2, 3, 4, 5}),
              (std::vector<std::string>{"Then she(Mary Jones) spoke and he(Jones) listened.", "She left early.",
                                        "Jones and Smith argued, he shouted.", "Afterwards he apologised."}));
}

// A name of several tokens is never one token of the rebuild, so it is not expanded where
// it stands; it stays in the table and a pronoun still reads it with its longest form.
TEST(SummarizerNames, NameOfSeveralTokensIsReadOnlyThroughPronouns)
{
    Names n({"John Smith"}, {"doctor/john/smith"});
    ASSERT_NE(n.matcher, nullptr);
    ASSERT_NE(n.patterns, nullptr);
    State state({"Doctor John Smith arrived.", "John Smith sat down.", "Then he spoke.", "Later he left."});
    EXPECT_EQ(n.output(state, {1, 2, 3}),
              (std::vector<std::string>{"John Smith sat down.", "Then he(Doctor John Smith) spoke.",
                                        "Later he(John Smith) left."}));
}

TEST(SummarizerNames, PronounReachIsTenSentencesItsOwnIncluded)
{
    Names n({"Mary"}, {});
    ASSERT_NE(n.matcher, nullptr);
    std::vector<std::string> sentences = {"Mary opened the meeting."};
    for (int k = 1; k <= 11; k++)
        sentences.push_back("Item " + std::to_string(k) + " was read and he nodded.");
    State state(sentences);
    const std::vector<std::string> out = n.output(state, {9, 10, 11});
    EXPECT_EQ(out[0], "Item 9 was read and he(Mary) nodded.");   // sentence 0 is the tenth examined
    EXPECT_EQ(out[1], "Item 10 was read and he nodded.");
    EXPECT_EQ(out[2], "Item 11 was read and he nodded.");
}

TEST(SummarizerNames, BadCallsWriteNothing)
{
    Names n({"Mary"}, {});
    State state({"Mary spoke."});
    d_string *line = init_d_string(16);
    strcpy_d_string(line, "stale");
    EXPECT_EQ(post_process_summarizer_internal(line, &state.s, 1, &n.sources), 0);
    EXPECT_EQ(last_c_d_string(line), 0u);
    EXPECT_EQ(post_process_summarizer_internal(line, &state.s, 0, nullptr), 0);
    EXPECT_EQ(post_process_summarizer_internal(nullptr, &state.s, 0, &n.sources), 0);
    EXPECT_EQ(pre_post_process_summarizer_internal(nullptr, "Mary", &n.sources), 0);
    // A null text collects nothing; rebuilding still works.
    EXPECT_EQ(pre_post_process_summarizer_internal(&state.s, nullptr, &n.sources), 1);
    EXPECT_EQ(post_process_summarizer_internal(line, &state.s, 0, &n.sources), 1);
    EXPECT_STREQ(get_buff_d_string(line), "Mary spoke.");
    free_d_string(line);
}

TEST(SummarizerNames, RecordsSortByLastCharacterThenPatternsFirst)
{
    const summarizer_name_record pattern{0, 1, 0, 9, 0}, name{1, 1, 5, 9, 1}, earlier{0, 0, 0, 3, 1};
    EXPECT_TRUE(comp_summarizer_internal(pattern, name));
    EXPECT_FALSE(comp_summarizer_internal(name, pattern));
    EXPECT_TRUE(comp_summarizer_internal(earlier, pattern));
    EXPECT_FALSE(comp_summarizer_internal(name, name));
}

// The bundled sample: its name matcher and name patterns over the English text, cut into
// sentences at full stops followed by a blank (a stand-in for the segmentation).
TEST(SummarizerNames, SampleResourcesNameThePeopleOfTheSampleText)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    const std::string dir = qv_test::source_path("samples/summarizer/");
    tokenizer_o *tk = universal_load_tokenizer_o((dir + "english.tkzo").c_str());
    clmatcher *matcher = load_clmatcher((dir + "names.cm").c_str());
    tx_data *patterns = load_tx_data((dir + "names.tx").c_str());
    ASSERT_NE(tk, nullptr);
    ASSERT_NE(matcher, nullptr);
    ASSERT_NE(patterns, nullptr);
    std::ifstream in(dir + "english.txt");
    std::stringstream whole;
    whole << in.rdbuf();
    std::vector<std::string> sentences;
    std::string current;
    for (char c : whole.str()) {
        current.push_back(c == '\n' ? ' ' : c);
        if (c == '.' || c == '\n') {
            const size_t first = current.find_first_not_of(' ');
            if (first != std::string::npos)
                sentences.push_back(current.substr(first));
            current.clear();
        }
    }
    State state(sentences);
    std::map<std::string, std::string> rebuilt;
    {
        // The tx engine goes before the patterns: its pooled sentence record holds a token of
        // their tokenizer.
        tx_call_test::Session tx;
        const summarizer_name_sources sources{matcher, patterns, tk, tx.context, tx.engine, tx.result};
        ASSERT_EQ(pre_post_process_summarizer_internal(&state.s, whole.str().c_str(), &sources), 1);
        d_string *line = init_d_string(64);
        for (uint32_t i = 0; i < state.s.nb_sentences; i++) {
            ASSERT_EQ(post_process_summarizer_internal(line, &state.s, i, &sources), 1);
            const std::string text(get_buff_d_string(line), last_c_d_string(line));
            rebuilt[sentences[i].substr(0, sentences[i].find(' '))] += text + "\n";
        }
        free_d_string(line);
    }
    EXPECT_NE(rebuilt["John"].find("John Smith built"), std::string::npos) << rebuilt["John"];
    EXPECT_NE(rebuilt["He"].find("He(Smith) had worked"), std::string::npos) << rebuilt["He"];
    EXPECT_NE(rebuilt["She"].find("She trained"), std::string::npos) << rebuilt["She"];
    EXPECT_NE(rebuilt["Jones"].find("Jones wrote"), std::string::npos) << rebuilt["Jones"];
    rm_tx_data(patterns, 0);
    rm_clmatcher(matcher, 0);
    rm_tokenizer_o(tk, 0);

    // The sample concept extractor holds the two concept kinds the weighting tells apart.
    concepts *extractor = load_concepts((dir + "english.concepts").c_str());
    ASSERT_NE(extractor, nullptr);
    std::vector<std::string> kinds;
    d_string *name = init_d_string(16);
    for (uint32_t i = 0; i < get_nb_concepts(extractor); i++)
        if (get_str_concepts(name, i, extractor) == 1)
            kinds.emplace_back(get_buff_d_string(name));
    free_d_string(name);
    EXPECT_EQ(kinds, (std::vector<std::string>{"NOISE", "GENERATED_PHRASE"}));
    rm_concepts(extractor, 0);
}

} // namespace
