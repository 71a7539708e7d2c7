// Tagging with the pattern tagger: wrapped string calls and the caller's encoding, own-form
// sentence tagging (the added '.', priorities, numbers, roots, tag map, compounds), the
// file form and the chain automaton of syntax-class members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

using namespace hntagger_test;

namespace {

// "word/TAG/root" per word of a pattern-tagger result.
std::string tagged_htagger(const htagger_result *r)
{
    std::string s;
    d_string *root = init_d_string(20);
    for (uint32_t i = 0; i < nb_words_htagger_result(r); i++) {
        get_root_htagger_result(root, r, i);
        s += i > 0 ? " " : "";
        s += std::string(get_word_htagger_result(r, i)) + "/" + get_tagname_htagger_result(r, i) + "/" +
             get_buff_d_string(root);
    }
    free_d_string(root);
    return s;
}

class HtaggerWrappedTagTest : public TaggingTest {
  protected:
    std::string lexicon() const override { return kWholeWordLines; }
    void SetUp() override
    {
        TaggingTest::SetUp();
        tagger_->count = 1;   // the fixture's own use
        wrapped_ = hntagger_to_htagger(tagger_);
        engine2_ = init_htagger_engine();
        result2_ = init_htagger_result(wrapped_);
        context_ = init_htagger_context();
        ASSERT_NE(engine2_, nullptr);
        ASSERT_NE(result2_, nullptr);
        ASSERT_NE(context_, nullptr);
    }
    void TearDown() override
    {
        free_htagger_context(context_);
        rm_htagger_result(result2_, 0);
        rm_htagger_engine(engine2_, 0);
        rm_htagger(wrapped_, 0);
        TaggingTest::TearDown();
    }
    // The words with their offsets, "word(start-end)".
    std::string spans() const
    {
        std::string s;
        for (uint32_t i = 0; i < nb_words_htagger_result(result2_); i++)
            s += std::string(i > 0 ? " " : "") + get_word_htagger_result(result2_, i) + "(" +
                 std::to_string(get_start_htagger_result(result2_, i)) + "-" +
                 std::to_string(get_end_htagger_result(result2_, i)) + ")";
        return s;
    }
    std::string root(uint32_t n) const
    {
        d_string *out = init_d_string(20);
        get_root_htagger_result(out, result2_, n);
        std::string s = get_buff_d_string(out);
        free_d_string(out);
        return s;
    }

    htagger *wrapped_ = nullptr;
    htagger_engine *engine2_ = nullptr;
    htagger_result *result2_ = nullptr;
    htagger_context *context_ = nullptr;
};

}   // namespace

TEST_F(HtaggerWrappedTagTest, StringsAreTaggedByTheWrappedTagger)
{
    for (const char *text : {"the dog walked", "went a . Walked dog", "1,234.5 3rd zzz"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tag_string_htagger(result2_, text, nullptr, wrapped_, engine2_, nullptr, nullptr),
                  tag_string_hntagger(result_, text, tagger_, engine_, nullptr, nullptr));
        EXPECT_EQ(tagged_htagger(result2_), tagged(result_));
    }
    // A text without words empties the result.
    EXPECT_EQ(tag_string_htagger(result2_, "", nullptr, wrapped_, engine2_, nullptr, nullptr), 0u);
    EXPECT_EQ(nb_words_htagger_result(result2_), 0u);
    EXPECT_EQ(tag_string_htagger(result2_, nullptr, nullptr, wrapped_, engine2_, nullptr, nullptr), 0u);
}

TEST_F(HtaggerWrappedTagTest, Utf8TextToAnIsoTaggerIsConvertedAndOffsetsComeBackInTheCallersBytes)
{
    ASSERT_EQ(get_internal_encoding_htagger(wrapped_), QV_ENCODING_ISO8859_1);
    const char text[] = "caf\xc3\xa9 dog na\xc3\xafve \xc3\xa9";
    set_encoding_htagger_context(context_, QV_ENCODING_UTF8);
    EXPECT_EQ(get_encoding_htagger_context(context_), QV_ENCODING_UTF8);
    ASSERT_EQ(tag_string_with_context_htagger(result2_, text, nullptr, wrapped_, context_, engine2_, nullptr, nullptr),
              4u);
    // Words and offsets in the UTF-8 text, a last character of two bytes kept whole; roots
    // stay in the tagger's encoding.
    EXPECT_EQ(spans(), "caf\xc3\xa9(0-4) dog(6-8) na\xc3\xafve(10-15) \xc3\xa9(17-18)");
    EXPECT_EQ(root(0), "caf\xe9");
    EXPECT_STREQ(get_tagname_htagger_result(result2_, 1), "NN");

    // A context in the tagger's own encoding, or none, converts nothing: the bytes go in as
    // they are.
    for (const htagger_context *c : {static_cast<const htagger_context *>(nullptr),
                                     static_cast<const htagger_context *>(context_)}) {
        set_encoding_htagger_context(context_, QV_ENCODING_ISO8859_1);
        ASSERT_EQ(tag_string_with_context_htagger(result2_, text, nullptr, wrapped_, c, engine2_, nullptr, nullptr), 4u);
        EXPECT_EQ(spans(), "caf\xc3\xa9(0-4) dog(6-8) na\xc3\xafve(10-15) \xc3\xa9(17-18)");
        EXPECT_EQ(root(0), "caf\xc3\xa9");
    }
    // A conversion the character maps refuse leaves the text as it is.
    set_encoding_htagger_context(context_, 9999);
    ASSERT_EQ(tag_string_with_context_htagger(result2_, "the dog", nullptr, wrapped_, context_, engine2_, nullptr,
                                              nullptr),
              2u);
    EXPECT_EQ(spans(), "the(0-2) dog(4-6)");
}

TEST_F(HtaggerWrappedTagTest, TheEngineSwitchesCaseInsensitiveLookupsOfTheWrappedTagger)
{
    set_case_insensitive_htagger_engine(engine2_, 1);
    EXPECT_EQ(engine2_->hntagger_engine->case_insensitive, 1);
    set_case_insensitive_htagger_engine(engine2_, 0);
    EXPECT_EQ(engine2_->hntagger_engine->case_insensitive, 0);
    set_case_insensitive_htagger_engine(nullptr, 1);
    // The own-form calls need the own-form parts.
    sent_info_tags *tags = init_sent_info_tags();
    EXPECT_EQ(tag_sent_info_htagger(tags, result_->sentence, nullptr, wrapped_, engine2_), 0);
    rm_sent_info_tags(tags, 0);
}

// ---------------------------------------------------------------- own form

namespace {

// Resources of an own-form tagger that a test may change one by one.
struct own_texts {
    std::string lexical = htagger_test::kLexicalLines;
    std::string rules = htagger_test::kRuleLines;
    std::vector<std::string> grammar{std::begin(htagger_test::kGrammarPaths), std::end(htagger_test::kGrammarPaths)};
    std::string syntax = htagger_test::kSyntaxLines;
};

class HtaggerOwnTagTest : public htagger_test::HtaggerTest {
  protected:
    void SetUp() override
    {
        htagger_test::HtaggerTest::SetUp();
        engine_ = init_htagger_engine();
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        rm_htagger_result(result_, 0);
        rm_htagger_engine(engine_, 0);
        rm_htagger(tagger_, 0);
        if (lexicon_ != nullptr)
            rm_hash_string(lexicon_, 0);
        htagger_test::HtaggerTest::TearDown();
    }
    // The tagger of these texts and a result for it, in place of the last ones.
    void use(const own_texts &t)
    {
        rm_htagger_result(result_, 0);
        rm_htagger(tagger_, 0);
        if (resources_.rules.empty())
            resources_ = htagger_test::write_own_resources(dir_);
        const std::string n = std::to_string(++made_);
        htagger_test::own_resources r = resources_;
        r.classifier = dir_.at("lexical" + n + ".bin");
        classifier *cl = build_classifier_with_strings(dir_.write("lexical" + n + ".txt", t.lexical).c_str(), '/', ',', 1);
        ASSERT_NE(cl, nullptr);
        ASSERT_EQ(save_classifier(r.classifier.c_str(), cl), 1);
        rm_classifier(cl, 0);
        r.rules = dir_.write("rules" + n + ".txt", t.rules);
        r.syntax = dir_.write("syntax" + n + ".txt", t.syntax);
        r.grammar = dir_.at("grammar" + n + ".fso");
        at_l44 *a = init_at_l44(16);
        set_alph_o_at_l44(a, init_alph_o_from_type(ALPH_DICTIONARY));
        add_state_at_l44(a);
        uint32_t rule = 1;
        for (const std::string &symbols : t.grammar)
            add_path_string_at_l44(a, 0, symbols.c_str(), ' ', rule++);
        fso *f = at_l44_to_fsobject(a);
        ASSERT_EQ(save_fso(r.grammar.c_str(), f), 1);
        rm_fsobject(f);
        tagger_ = htagger_test::build_own_tagger(r);
        ASSERT_NE(tagger_, nullptr);
        ASSERT_NE(tagger_->grammar, nullptr);
        result_ = init_htagger_result(tagger_);
        ASSERT_NE(result_, nullptr);
    }
    void use_default() { use(own_texts{}); }
    // "word/TAG/root" of each word of the text.
    std::string tag(const char *text)
    {
        tag_string_htagger(result_, text, lexicon_, tagger_, engine_, nullptr, nullptr);
        return tagged_htagger(result_);
    }
    // The tag map of the lines "name=output".
    void set_tag_map(const std::vector<std::pair<std::string, std::string>> &pairs)
    {
        hash_string *h = init_hash_string(73, 1);
        for (const auto &[name, output] : pairs)
            add_string_elt_hash_string(h, name.c_str(), output.c_str());
        if (tagger_->output_tags != nullptr)
            rm_static_hash_string(tagger_->output_tags, 0);
        tagger_->output_tags = hash_string_to_static_hash_string(h);
        rm_hash_string(h, 0);
    }
    void add_to_lexicon(const char *word, const char *analysis)
    {
        if (lexicon_ == nullptr) {
            lexicon_ = init_hash_string(37, 1);
            lexicon_->count++;   // ours; the engine takes a use of its own
        }
        add_string_elt_hash_string(lexicon_, word, analysis);
    }
    // Root field of word n as sentence tagging wrote it.
    std::string root_field(uint32_t n) const
    {
        const sent_info_tags *t = result_->tags;
        return get_buff_d_string(t->str2) + get_at_dl_tab(t->str2_start, n);
    }

    htagger *tagger_ = nullptr;
    htagger_engine *engine_ = nullptr;
    htagger_result *result_ = nullptr;
    hash_string *lexicon_ = nullptr;
    int made_ = 0;
};

}   // namespace

TEST_F(HtaggerOwnTagTest, TheSentenceIsTaggedAfterAnAddedFullStop)
{
    use_default();
    ASSERT_EQ(tag_string_htagger(result_, "The dogs bark", nullptr, tagger_, engine_, nullptr, nullptr), 3u);
    const htag_info *info = engine_->info;
    ASSERT_EQ(info->nb_words, 4u);
    std::string internal;
    for (uint32_t i = 0; i < info->nb_words; i++)
        internal += std::string(i > 0 ? " " : "") + si_word(info->sentence, i);
    EXPECT_EQ(internal, ". The dogs bark");
    // Words of several analyses that no match retags keep an empty tag and their own text.
    EXPECT_EQ(tagged_htagger(result_), "The/DT/the dogs//dogs bark//bark");
    EXPECT_EQ(get_start_htagger_result(result_, 1), 4);
    EXPECT_EQ(get_end_htagger_result(result_, 1), 7);
    EXPECT_EQ(result_->tags->scratch_bytes->buff[1], 1);   // the root is the word's own text
    EXPECT_EQ(result_->tags->scratch_bytes->buff[0], 0);
    // A text without words gives nothing.
    EXPECT_EQ(tag_string_htagger(result_, "", nullptr, tagger_, engine_, nullptr, nullptr), 0u);
    EXPECT_EQ(nb_words_htagger_result(result_), 0u);
    EXPECT_EQ(tag_string_htagger(result_, "   ", nullptr, tagger_, engine_, nullptr, nullptr), 0u);
    EXPECT_EQ(nb_words_htagger_result(result_), 0u);
}

namespace {

struct PriorityCase {
    const char *lexical;   // lexical patterns of the tagger
    const char *text;
    const char *want;
};

const PriorityCase kPriorityCases[] = {
    // A single analysis starts at 49999: only 50000 ("-") or more retags it.
    {"the/cat,XX/YY:-\n", "the cat", "the/XX/the cat/YY/cat"},
    {"the/cat,XX/YY:49999\n", "the cat", "the/DT/the cat/NN/cat"},
    {"the/cat,XX/YY:50001\n", "the cat", "the/XX/the cat/YY/cat"},
    // Several analyses start at 0: the grammar's DT/NN at 20 ties with the lexical 20,
    // which came first and keeps the word; at 19 the grammar wins.
    {"the/dog,XX/QQ:20\n", "the dog", "the/DT/the dog/QQ/dog"},
    {"the/dog,XX/QQ:19\n", "the dog", "the/DT/the dog/NN/dog"},
    // A negative priority read as unsigned outranks every other.
    {"the/dog,XX/QQ:-1\n", "the dog", "the/XX/the dog/QQ/dog"},
    // Numbers keep "digit" and their text whatever matched; unknown words are "inc" or
    // "PN", lone marks "sep".
    {"the/1.5,XX/QQ:-\n", "the 1.5 dogs", "the/XX/the 1.5/digit/1.5 dogs//dogs"},
    {"zz/zz,A/B:1\n", "the 1,200 dogs", "the/DT/the 1,200/digit/1,200 dogs//dogs"},
    {"zz/zz,A/B:1\n", "Paris xyzzy , 3.5", "Paris/PN/Paris xyzzy/inc/xyzzy ,/sep/, 3.5/digit/3.5"},
    // The later rule of higher priority over a longer stretch.
    {"zz/zz,A/B:1\n", "the big dog", "the/DT/the big/JJ/big dog/NN/dog"},
    {"zz/zz,A/B:1\n", "dog barks", "dog/NNS/dog barks/VBZ/bark"},
};

}   // namespace

TEST_F(HtaggerOwnTagTest, MatchesRetagWordsOnlyWithAHigherPriority)
{
    for (const PriorityCase &c : kPriorityCases) {
        SCOPED_TRACE(std::string(c.lexical) + c.text);
        own_texts t;
        t.lexical = c.lexical;
        use(t);
        EXPECT_EQ(tag(c.text), c.want);
    }
}

TEST_F(HtaggerOwnTagTest, RootsFollowTheChosenTagAndTheTagMapRenamesTags)
{
    own_texts t;
    t.lexical = "dog/dogs,VB/VB:5\n";
    use(t);
    add_to_lexicon("dogs", "dog:NN,dog:VB");
    EXPECT_EQ(tag("dog dogs"), "dog/VB/dog dogs/VB/dog");
    EXPECT_EQ(root_field(0), "dog");
    EXPECT_EQ(root_field(1), "dog,dogs");
    // A word whose root is its own text carries its lexicon analysis.
    EXPECT_EQ(tag("bark dogs"), "bark//bark dogs//dogs");
    EXPECT_STREQ(get_at_d_strings(nullptr, result_->tags->scratch_strings, 1), "dog:NN,dog:VB");

    set_tag_map({{"NN", "N"}, {"", "X"}});
    EXPECT_EQ(tag("the cat bark"), "the/DT/the cat/N/cat bark/X/bark");
}

TEST_F(HtaggerOwnTagTest, ACompoundMatchTagsItsComplexWords)
{
    // "new york" is one complex word (its compound symbol ":N"); the rule ":DT :N" spans
    // three words but holds two tags, so they fall on the complex words "the" and "new york",
    // whose first word is never retagged this way.
    own_texts t;
    t.rules = ":DT :N$QQ/XX$60000\n";
    t.grammar = {":DT :N"};
    use(t);
    EXPECT_EQ(tag("the new york"), "the/QQ/the new/NNP/new york/NNP/york");
    const match_infos *m = engine_->matches;
    ASSERT_EQ(m->nb_matches, 2);
    EXPECT_EQ(get_at_dl_tab(m->positions, 2), 1);
    EXPECT_EQ(get_at_dl_tab(m->positions, 3), 3);
}

TEST_F(HtaggerOwnTagTest, FilesAreTaggedLineByLine)
{
    use_default();
    FILE *in = qv_test::stream_of("the cat\n\nThe dogs bark\n");
    FILE *out = tmpfile();
    ASSERT_EQ(tag_file_htagger(out, in, nullptr, tagger_), 1);
    fclose(in);
    rewind(out);
    std::string printed;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out) != nullptr)
        printed += buffer;
    fclose(out);
    EXPECT_EQ(printed, "the(DT,the) cat(NN,cat) \nThe(DT,the,The) dogs(,dogs) bark(,bark) \n");

    // An output that refuses writes is reported, whichever write fails first.
    for (uint64_t call = 1; call <= 12; call++) {
        SCOPED_TRACE(call);
        qv_test::FailingStream failing({.fail_call = call, .later_calls_fail = true, .byte_budget = -1, .fail_close = false, .buffered = false});
        FILE *lines = qv_test::stream_of("the cat\nThe dogs bark\n");
        EXPECT_EQ(tag_file_htagger(failing.file(), lines, nullptr, tagger_), 0);
        fclose(lines);
    }
}

namespace {

// Transitions of the chain automaton, "from>to:label" in state order.
std::string transitions(fso *f)
{
    std::string s;
    alph_o *alph = getAlph_fsobject(f, 0);
    d_string *name = init_d_string(20);
    fso_trans_iterator t(f);
    for (uint32_t q = 0; q < nbStates_fsobject(f); q++)
        for (void *x = t.first(q); x != nullptr; x = t.next()) {
            uint32_t label[2] = {};
            labelsX_fsobject(f, label, x);
            clear_d_string(name);
            getDString_alph_o(alph, name, label[0]);
            s += std::to_string(q) + ">" + std::to_string(arrStateX_fsobject(f, x)) + ":" + get_buff_d_string(name) + " ";
        }
    free_d_string(name);
    return s;
}

}   // namespace

TEST_F(HtaggerOwnTagTest, SentencesBecomeChainsOfTheirClassMembers)
{
    own_texts t;
    t.syntax = "digit num/WORD\nDT CAN\n";
    use(t);
    at_l44 *a = init_at_l44(16);
    set_alph_o_at_l44(a, init_alph_o_from_type(ALPH_DICTIONARY));
    fso *f = at_l44_to_fsobject(a);
    sent_info *si = init_sent_info();
    struct Case {
        const char *text;
        uint32_t words;
        const char *want;
    } cases[] = {
        {"1999", 1, "0>1:num 0>1:year 1>2:1999 "},
        {"3000", 1, "0>1:num 0>1:year 1>2:3000 "},
        {"3001", 1, "0>1:num 1>2:3001 "},
        {"The 7", 2, "0>1:the 1>2:num 1>2:year 2>3:7 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        tokenize_to_sent_info(si, c.text, tagger_->tokenizer);
        EXPECT_EQ(tag_fso_htagger(f, si, nullptr, tagger_, engine_), c.words);
        EXPECT_EQ(transitions(f), c.want);
        const uint32_t last = nbStates_fsobject(f) - 1;
        EXPECT_EQ(stateType_fsobject(f, last), FSO_FINAL);
        EXPECT_EQ(stateType_fsobject(f, 0), 0);
    }
    // An automaton without an alphabet has no letters for the members: nothing is made.
    fso *bare = at_l44_to_fsobject(init_at_l44(4));
    EXPECT_EQ(tag_fso_htagger(bare, si, nullptr, tagger_, engine_), 0u);
    EXPECT_EQ(nbStates_fsobject(bare), 0u);
    rm_fsobject(bare);
    rm_sent_info(si, tagger_->tokenizer, 0);
    rm_fsobject(f);
}

TEST_F(HtaggerOwnTagTest, AnEngineMovingBetweenTaggersRebindsItsTokenizer)
{
    use_default();
    htagger *other = htagger_test::build_own_tagger(resources_);
    htagger_result *r = init_htagger_result(other);
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(tag("the cat"), "the/DT/the cat/NN/cat");
        tag_string_htagger(r, "the dog", nullptr, other, engine_, nullptr, nullptr);
        EXPECT_EQ(engine_->info->tokenizer, other->tokenizer);
        EXPECT_EQ(tagged_htagger(r), "the/DT/the dog/NN/dog");
    }
    rm_htagger_result(r, 0);
    rm_htagger(other, 0);   // the engine keeps a use of its tokenizer
    EXPECT_EQ(tag("the cat"), "the/DT/the cat/NN/cat");
}
