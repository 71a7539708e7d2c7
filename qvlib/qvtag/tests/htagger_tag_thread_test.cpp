// One pattern tagger shared read-only by several threads, each tagging with its own engine,
// result and context.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/hash_string.h"

using namespace hntagger_test;

namespace {

// "word(start-end)/TAG/root" per word.
std::string answer_of(const htagger_result *r)
{
    // One root buffer serves the whole loop: get_root_htagger_result fills it for word i, so it
    // must run before get_buff_d_string reads it in the same pass. A result with no words gives an
    // empty string.
    std::string s;
    d_string *root = init_d_string(20);
    for (uint32_t i = 0; i < nb_words_htagger_result(r); i++) {
        get_root_htagger_result(root, r, i);
        s += std::string(get_word_htagger_result(r, i)) + "(" + std::to_string(get_start_htagger_result(r, i)) + "-" +
             std::to_string(get_end_htagger_result(r, i)) + ")/" + get_tagname_htagger_result(r, i) + "/" +
             get_buff_d_string(root) + " ";
    }
    free_d_string(root);
    return s;
}

}   // namespace

TEST_F(HntaggerTest, ThreadsShareOneWrappedPatternTaggerEachWithItsOwnEngine)
{
    htagger *tagger = hntagger_to_htagger(make_tagger(build_dic(dir_, kWholeWordLines, false)));
    ASSERT_NE(tagger, nullptr);
    // The lambda captures by reference, so the tagger is the one object all threads touch; engine,
    // result, context and answer are made inside the call and stay private to it.
    qv_test::expect_same_answer_in_threads([&] {
        htagger_engine *e = init_htagger_engine();
        htagger_result *r = init_htagger_result(tagger);
        htagger_context *c = init_htagger_context();
        set_encoding_htagger_context(c, QV_ENCODING_UTF8);
        std::string answer;
        // The same engine and result go from text to text, so anything a call leaves behind would
        // show in a later answer. The texts cover a two-byte UTF-8 letter, a number with both
        // separators and, last, empty input. Each is tagged without and then with the context,
        // which makes six lines per answer.
        for (const char *text : {"the dog walked . Walked a dog", "caf\xc3\xa9 went 1,234.5 xx-walked", ""}) {
            tag_string_htagger(r, text, nullptr, tagger, e, nullptr, nullptr);
            answer += answer_of(r) + "\n";
            tag_string_with_context_htagger(r, text, nullptr, tagger, c, e, nullptr, nullptr);
            answer += answer_of(r) + "\n";
        }
        free_htagger_context(c);
        rm_htagger_result(r, 0);
        rm_htagger_engine(e, 0);
        return answer;
    });
    // The tagger is released only after the helper has returned, because its threads read it until
    // then.
    rm_htagger(tagger, 0);
}

// The own form: the tagger's tokenizer, dictionary, patterns and grammar read by every
// thread, sentences, matches and working records per engine.
using HtaggerThreadTest = htagger_test::HtaggerTest;

TEST_F(HtaggerThreadTest, ThreadsShareOneOwnFormPatternTaggerEachWithItsOwnEngine)
{
    // own_tagger writes the resource files and fills a fixture member on first use, so it is
    // called here and not inside the threads.
    htagger *tagger = own_tagger();
    ASSERT_NE(tagger, nullptr);
    qv_test::expect_same_answer_in_threads([&] {
        htagger_engine *e = init_htagger_engine();
        htagger_result *r = init_htagger_result(tagger);
        std::string answer;
        for (const char *text : {"The dogs bark . the big dog", "the new york dog barks", "1,200 Paris , xyzzy", ""}) {
            tag_string_htagger(r, text, nullptr, tagger, e, nullptr, nullptr);
            answer += answer_of(r) + "\n";
        }
        rm_htagger_result(r, 0);
        rm_htagger_engine(e, 0);
        return answer;
    });
    rm_htagger(tagger, 0);
}

TEST_F(HtaggerThreadTest, ThreadsShareOneLexiconEachEngineKeepingAUseOfIt)
{
    htagger *tagger = own_tagger();
    ASSERT_NE(tagger, nullptr);
    hash_string *lexicon = init_hash_string(37, 1);
    ASSERT_NE(lexicon, nullptr);
    lexicon->count++;   // the test's own use
    // Both entries are added before any thread starts. They give one analysis each where the
    // fixture's dictionary lists two, such as bark:VB and bark:NN.
    add_string_elt_hash_string(lexicon, "bark", "bark:NN");
    add_string_elt_hash_string(lexicon, "dogs", "dog:NNS");
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        // Engines made and released while the others tag: each takes and drops its use.
        for (int round = 0; round < 3; round++) {
            htagger_engine *e = init_htagger_engine();
            htagger_result *r = init_htagger_result(tagger);
            // The second text hands the same lexicon to an engine that already uses it. Three
            // rounds of two texts give six lines per thread.
            for (const char *text : {"The dogs bark . the big dog", "dogs bark"}) {
                tag_string_htagger(r, text, lexicon, tagger, e, nullptr, nullptr);
                answer += answer_of(r) + "\n";
            }
            rm_htagger_result(r, 0);
            rm_htagger_engine(e, 0);
        }
        return answer;
    });
    EXPECT_EQ(lexicon->count, 1u);   // every engine gave its use back
    // With the count at 1, this drops the last use, the one the test took for itself.
    rm_hash_string(lexicon, 0);
    rm_htagger(tagger, 0);
}
