// Keyword tags: weights, the occurrence rule, concepts covering words, the capital re-lookup,
// the bounded best list, the two list files and the word automaton of a word stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_paths.h"
#include "qvltk/ltk_engine.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "qvfs/repr/at_l13.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/etag/word_stream.h"
#include "qvtcat/tests/etag_test_support.h"
#include "zade/hash_string.h"

namespace {

using etag_test::tagger_fixture;
using terms = tagger_fixture::terms;

void write_text_file(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(EtagWeight, FollowsTheDefaultTableAndTheListFirstMatch)
{
    etag *tagger = init_etag();
    ASSERT_NE(tagger, nullptr);
    struct weight_case {
        const char *term, *tag;
        int32_t plain;
    };
    const weight_case cases[] = {
        {"house", "N", 1}, {"houses", "Npl", 1}, {"Paris", "PN", 100}, {"run", "V", 0},
        {"x", "PN", 0},    {"X.", "PN", 0},      {"XY", "PN", 100},    {".X", "PN", 100},
        {"", "PN", 100},   {"Paris", "NEWADDED", 0},
        // characters, not bytes
        {"\xC3\x89", "PN", 0}, {"\xC3\x89.", "PN", 0}, {"\xE7\x8C\xAB", "N", 0}, {"\xE7\x8C\xAB\xE5\x92\xAA", "N", 1},
        {"\xC3\x89t", "PN", 100},
    };
    for (const weight_case &c : cases)
        EXPECT_EQ(term_weight_etag(tagger, c.term, c.tag), c.plain) << c.term << " " << c.tag;

    // With a list the default table is gone: unknown tags weigh 0, the first entry wins.
    FILE *in = qv_test::stream_of("PN,7\nnocomma\n\nN,-3\nPN,9\n,4\nV,12abc\n");
    ASSERT_EQ(read_tag_weight_etag(tagger, in), 1);
    fclose(in);
    EXPECT_EQ(tagger->nb_tag_weights, 5u);
    EXPECT_EQ(term_weight_etag(tagger, "Paris", "PN"), 7);
    EXPECT_EQ(term_weight_etag(tagger, "house", "N"), -3);
    EXPECT_EQ(term_weight_etag(tagger, "house", ""), 4);
    EXPECT_EQ(term_weight_etag(tagger, "run", "V"), 12);
    EXPECT_EQ(term_weight_etag(tagger, "houses", "Npl"), 0);
    EXPECT_EQ(term_weight_etag(tagger, "X.", "PN"), 0);
    free_etag(tagger);
}

TEST(EtagLists, TagWeightsAppendAndStopWordsReplace)
{
    qv_test::ScratchDir dir;
    const std::string weights = dir.path() + "/weights.txt";
    const std::string stops = dir.path() + "/stops.txt";
    write_text_file(weights, "a,b,3\r\nPN,  42\n");
    write_text_file(stops, "the\r\n\nof\nthe\n");
    etag *tagger = init_etag();
    ASSERT_NE(tagger, nullptr);
    EXPECT_EQ(load_tag_weight_etag(tagger, weights.c_str(), 0), 1);
    EXPECT_EQ(load_tag_weight_etag(tagger, weights.c_str(), 0), 1);
    ASSERT_EQ(tagger->nb_tag_weights, 4u);
    EXPECT_STREQ(get_at_d_strings(nullptr, tagger->tag_names, 0), "a");   // the text before the first comma
    EXPECT_EQ(get_at_dl_tab(tagger->tag_weights, 0), 0);                  // "b,3" reads as atol does
    EXPECT_STREQ(get_at_d_strings(nullptr, tagger->tag_names, 3), "PN");
    EXPECT_EQ(get_at_dl_tab(tagger->tag_weights, 3), 42);

    EXPECT_EQ(load_stop_words_etag(tagger, stops.c_str(), 0), 1);
    EXPECT_EQ(nb_elt_hash_string(tagger->stop_words), 2u);
    EXPECT_NE(get_info_hash_string("of", tagger->stop_words), QV_NONE);
    write_text_file(stops, "and\n");
    EXPECT_EQ(load_stop_words_etag(tagger, stops.c_str(), 0), 1);
    EXPECT_EQ(get_info_hash_string("of", tagger->stop_words), QV_NONE);
    EXPECT_NE(get_info_hash_string("and", tagger->stop_words), QV_NONE);

    // Files that cannot be opened are skipped and change nothing.
    const std::string missing = dir.path() + "/none.txt";
    EXPECT_EQ(load_tag_weight_etag(tagger, missing.c_str(), 0), 1);
    EXPECT_EQ(load_stop_words_etag(tagger, missing.c_str(), 0), 1);
    EXPECT_EQ(load_stop_words_etag(tagger, dir.path().c_str(), 0), 1);   // a directory reads as no line
    EXPECT_EQ(tagger->nb_tag_weights, 4u);
    free_etag(tagger);
}

// A list read that runs out of memory keeps names and weights paired: a later read still
// gives each name its own weight.
TEST(EtagLists, RefusedMemoryKeepsNamesAndWeightsPaired)
{
    // Past the tables' first room, so that both grow during the read.
    std::string lines;
    for (int i = 0; i < 150; i++)
        lines += "T" + std::to_string(i) + std::string(40, 'x') + "," + std::to_string(i + 1) + "\n";
    bool failed = true;
    for (uint64_t n = 1; failed && n < 1000; n++) {
        etag *tagger = init_etag();
        ASSERT_NE(tagger, nullptr);
        {
            FILE *in = qv_test::stream_of(lines);
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation guard(n);
            read_tag_weight_etag(tagger, in);
            failed = guard.failed();
            fclose(in);
        }
        FILE *in = qv_test::stream_of("Z,9\n");
        EXPECT_EQ(read_tag_weight_etag(tagger, in), 1);
        fclose(in);
        for (int i = 0; i < 150; i++) {
            const int32_t got = term_weight_etag(tagger, "term", ("T" + std::to_string(i) + std::string(40, 'x')).c_str());
            EXPECT_TRUE(got == i + 1 || (got == 0 && failed)) << i << " after allocation " << n;
        }
        EXPECT_EQ(term_weight_etag(tagger, "term", "Z"), 9) << n;
        free_etag(tagger);
    }
    EXPECT_FALSE(failed);
}

TEST(EtagCompute, ScoresFollowTheOccurrenceRule)
{
    tagger_fixture f;
    struct score_case {
        const char *why, *text;
        terms want;
    };
    const score_case cases[] = {
        {"a name in two paragraphs", "we saw Paris\nthey left Paris", {{"Paris", 1000}}},
        {"a noun twice in one sentence", "the dog saw a dog", {{"dog", 5}}},
        {"a noun in two sentences of a paragraph", "the dog ran! a dog sat! dog", {{"dog", 7}}},
        {"blank lines only separate paragraphs", "\n\nthe dog\n\n\nthe dog\n\n", {{"dog", 10}}},
        {"plural forms count under their lemma", "dogs and trees and a dog", {{"dog", 5}, {"tree", 5}}},
        {"an empty lemma is the word", "empty", {{"empty", 5}}},
        {"two readings never score", "can can\ncan", {}},
        {"X. and a one-character name never score", "met X. and J here", {}},
        {"a capitalised first word under its lower-case lemma", "Dogs bark\nDog", {{"dog", 10}}},
        {"a capitalised word elsewhere keeps its own reading", "see Paris! Paris sleeps", {{"Paris", 500}}},
        {"no paragraph", "", {}},
    };
    for (const score_case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(f.tags(c.text), c.want);
    }
}

TEST(EtagCompute, NewAddedTakesItsWeightFromTheList)
{
    tagger_fixture f;
    // "Cats" reads as a name, but as a first word it is looked up in lower case, which fails.
    EXPECT_EQ(f.tags("Cats sleep\nsee Cats"), (terms{{"Cats", 500}}));
    FILE *in = qv_test::stream_of("NEWADDED,2\nPN,1\n");
    ASSERT_EQ(read_tag_weight_etag(f.tagger, in), 1);
    fclose(in);
    // 5 × 2 as NEWADDED, then 5 × 1 as a name in a new paragraph
    EXPECT_EQ(f.tags("Cats sleep\nsee Cats"), (terms{{"Cats", 15}}));
    // An unknown capitalised word becomes a reading of its own, a lower-case one does not.
    EXPECT_EQ(f.tags("Zebra and zebu\nthe Zebra"), (terms{{"Zebra", 20}}));
}

TEST(EtagCompute, BestListIsBoundedAndCutAtZero)
{
    tagger_fixture f;
    const std::string text = "see Paris house tree\ntree\nthe dog";
    EXPECT_EQ(f.tags(text, 10), (terms{{"Paris", 500}, {"tree", 10}, {"house", 5}, {"dog", 5}}));
    EXPECT_EQ(f.tags(text, 2), (terms{{"Paris", 500}, {"tree", 10}}));
    EXPECT_EQ(f.tags(text, 0), terms{});
    EXPECT_EQ(f.tags("the house and a tree", 3), (terms{{"house", 5}, {"tree", 5}}));
    // The result is cleared by each call.
    EXPECT_EQ(f.tags("nothing known", 3), terms{});
    EXPECT_EQ(get_term_etag_result(f.result, 0), nullptr);
}

TEST(EtagCompute, LargeWeightsSaturateInsteadOfWrapping)
{
    tagger_fixture f;
    FILE *in = qv_test::stream_of("N,99999999999\nPN,-2147483648\nNpl,1000000000\n");
    ASSERT_EQ(read_tag_weight_etag(f.tagger, in), 1);
    fclose(in);
    EXPECT_EQ(get_at_dl_tab(f.tagger->tag_weights, 0), INT32_MAX);
    EXPECT_EQ(f.tags("a dog\ndog\ntrees"), (terms{{"dog", INT32_MAX}, {"tree", INT32_MAX}}));
    EXPECT_EQ(f.tags("see Paris"), (terms{{"Paris", INT32_MIN}}));
}

TEST(EtagCompute, StopWordsAreNotCounted)
{
    tagger_fixture f;
    FILE *in = qv_test::stream_of("dog\n");
    ASSERT_EQ(read_stop_words_etag(f.tagger, in), 1);
    fclose(in);
    EXPECT_EQ(f.tags("the dog and the house"), (terms{{"house", 5}}));
}

TEST(EtagCompute, ConceptsScoreByTypeAndCoverTheirWords)
{
    tagger_fixture f({{"CITY", "new york"}, {"ANIMAL", "dog"}});
    FILE *in = qv_test::stream_of("CITY,3\nANIMAL,1\nN,1\n");
    ASSERT_EQ(read_tag_weight_etag(f.tagger, in), 1);
    fclose(in);
    // The words of "new york" and "dog" are covered; "tree" is not. A concept keeps no place:
    // each of its occurrences counts five times. Concepts without information are named by
    // the text they matched, not merged into one empty term.
    EXPECT_EQ(f.tags("new york has a dog and a tree! New York again"),
              (terms{{"new york", 15}, {"New York", 15}, {"dog", 5}, {"tree", 5}}));
    // A concept's type weighs by the default table too.
    tagger_fixture plain(std::vector<std::pair<std::string, std::string>>{{"PN", "york"}});
    EXPECT_EQ(plain.tags("new york\nyork"), (terms{{"york", 1000}, {"new", 5}}));
}

// The engine's parts that warm up during a call; one is made anew at a time.
enum class engine_part { pool, morphology, concepts, sentences };

void cool_engine_part(etag_engine *engine, engine_part part)
{
    switch (part) {
    case engine_part::pool:
        rm_dt_engine(engine->pool, 0);
        engine->pool = init_dt_engine();
        ASSERT_NE(engine->pool, nullptr);
        break;
    case engine_part::morphology:
        rm_mrph_engine(engine->morphology, 0);
        engine->morphology = init_mrph_engine();
        ASSERT_NE(engine->morphology, nullptr);
        break;
    case engine_part::concepts:
        rm_concepts_engine(engine->concept_engine, 0);
        engine->concept_engine = init_concepts_engine();
        ASSERT_NE(engine->concept_engine, nullptr);
        break;
    case engine_part::sentences:
        rm_ltk_engine(engine->sentence_engine, 0);
        engine->sentence_engine = init_ltk_engine();
        ASSERT_NE(engine->sentence_engine, nullptr);
        break;
    }
}

// The sizes one call asks for, in order.
std::vector<uint64_t> sizes_asked(tagger_fixture &f, const std::string &text)
{
    qv_test::FailNthAllocation count(0);
    compute_tags_etag(f.result, text.c_str(), 10, f.tagger, f.engine);
    return qv_test::requested_sizes();
}

// Refused memory: each call gives the full answer or no terms, and the engine works again
// afterwards. A warm engine is refused each allocation in turn. Then each part of the
// engine in turn is cold and grows inside the call (the parts answer "nothing found" when
// refused, which the call must not take for an answer); it is refused from the first
// allocation that differs from the warm call on, since before it both walk the same path
// and remaking the part for each of those steps would cost seconds under the sanitizers.
TEST(EtagCompute, RefusedMemoryGivesTheAnswerOrNoTerms)
{
    const std::string text = "see Paris! new york\nthe dog saw a tree and a house near a tree";
    for (const bool with_concepts : {false, true}) {
        SCOPED_TRACE(with_concepts ? "with concepts" : "words only");
        tagger_fixture f(with_concepts ? std::vector<std::pair<std::string, std::string>>{{"CITY", "new york"}}
                                       : std::vector<std::pair<std::string, std::string>>{});
        const terms want = f.tags(text);
        ASSERT_FALSE(want.empty());
        const std::vector<uint64_t> warm = sizes_asked(f, text);
        const auto check_each_step_from = [&](uint64_t first, const std::function<void()> &before_each) {
            bool failed = true;
            for (uint64_t n = first; failed && n < 20000; n++) {
                before_each();
                uint32_t got = 0;
                {
                    qv_test::FailNthAllocation guard(n);
                    got = compute_tags_etag(f.result, text.c_str(), 10, f.tagger, f.engine);
                    failed = guard.failed();
                }
                EXPECT_EQ(got, f.result->nb_terms);
                if (got != 0) {
                    EXPECT_EQ(f.tags_of_last_call(), want) << "allocation " << n;
                }
            }
            EXPECT_FALSE(failed);
        };
        check_each_step_from(1, [&] { EXPECT_EQ(f.tags(text), want); });
        const engine_part parts[] = {engine_part::pool, engine_part::morphology, engine_part::concepts,
                                     engine_part::sentences};
        for (const engine_part part : parts) {
            if (part == engine_part::concepts && !with_concepts)
                continue;
            SCOPED_TRACE("cold part " + std::to_string(static_cast<int>(part)));
            cool_engine_part(f.engine, part);
            const std::vector<uint64_t> cold = sizes_asked(f, text);
            const auto differs = std::mismatch(warm.begin(), warm.end(), cold.begin(), cold.end());
            const uint64_t first_cold = static_cast<uint64_t>(differs.second - cold.begin()) + 1;
            check_each_step_from(first_cold, [&] { cool_engine_part(f.engine, part); });
            EXPECT_EQ(f.tags(text), want);
        }
    }
}

// The engine is made whole or not at all. Its record and each of its parts are refused in
// turn at their first allocation; what a part does when refused further inside is that
// part's own concern, and stepping through all of them costs seconds under the sanitizers.
TEST(EtagEngine, RefusedMemoryMakesTheEngineOrNothing)
{
    uint64_t first_allocation[6] = {1};   // the record, then each part in the order made
    {
        qv_test::FailNthAllocation count(0);
        void *record = qv_alloc0(sizeof(etag_engine));
        first_allocation[1] = qv_test::alloc_calls() + 1;
        dt_engine *pool = init_dt_engine();
        first_allocation[2] = qv_test::alloc_calls() + 1;
        sheap *best = init_sheap(ETAG_TABLE_ROOM, nullptr);
        first_allocation[3] = qv_test::alloc_calls() + 1;
        mrph_engine *morphology = init_mrph_engine();
        first_allocation[4] = qv_test::alloc_calls() + 1;
        concepts_engine *concept_engine = init_concepts_engine();
        first_allocation[5] = qv_test::alloc_calls() + 1;
        ltk_engine *sentence_engine = init_ltk_engine();
        rm_ltk_engine(sentence_engine, 0);
        rm_concepts_engine(concept_engine, 0);
        rm_mrph_engine(morphology, 0);
        rm_sheap(best, 0);
        rm_dt_engine(pool, 0);
        qv_free(record);
    }
    for (const uint64_t n : first_allocation) {
        qv_test::FailNthAllocation guard(n);
        etag_engine *engine = init_etag_engine();
        EXPECT_TRUE(guard.failed()) << n;
        EXPECT_EQ(engine, nullptr) << n;
        free_etag_engine(engine);
    }
    etag_engine *engine = init_etag_engine();
    EXPECT_NE(engine, nullptr);
    free_etag_engine(engine);
}

TEST(EtagCompute, MissingResourcesGiveNoTerms)
{
    tagger_fixture f;
    EXPECT_EQ(compute_tags_etag(f.result, nullptr, 5, f.tagger, f.engine), 0u);
    EXPECT_EQ(compute_tags_etag(f.result, "dog", 5, f.tagger, nullptr), 0u);
    set_mdic_etag(f.tagger, nullptr);
    EXPECT_EQ(compute_tags_etag(f.result, "dog", 5, f.tagger, f.engine), 0u);
    EXPECT_EQ(compute_tags_etag(nullptr, "dog", 5, f.tagger, f.engine), 0u);
}

// A stream over a list of words.
struct list_stream {
    std::vector<std::string> words;
    size_t next = 0;
    wsp_o stream{next_word, this};
    static const char *next_word(wsp_o *s)
    {
        auto *self = static_cast<list_stream *>(s->state);
        return self->next < self->words.size() ? self->words[self->next++].c_str() : nullptr;
    }
};

TEST(EtagWordStream, AutomatonAcceptsTheStreamWords)
{
    list_stream empty;
    EXPECT_EQ(wsp_o_to_at_l13(&empty.stream, 0), nullptr);
    EXPECT_EQ(wsp_o_to_at_l13(nullptr, 0), nullptr);

    list_stream words{{"tree", "house", "tree", "houses"}};
    at_l13 *a = histo_wsp_o(nullptr, &words.stream, nullptr, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 0u);
    for (const char *w : {"tree", "house", "houses"})
        EXPECT_EQ(isin_at_l13(w, a), WSP_O_WORD_INFO) << w;
    for (const char *w : {"tre", "trees", "", "hous"})
        EXPECT_EQ(isin_at_l13(w, a), QV_NONE) << w;
    rm_at_l13(a, 0);
}

// Refused memory gives the automaton of every word or none, never one missing words.
TEST(EtagWordStream, RefusedMemoryGivesEveryWordOrNoAutomaton)
{
    std::vector<std::string> words;
    for (int i = 0; i < 60; i++)
        words.push_back("word" + std::to_string(i * 7919));
    bool failed = true;
    for (uint64_t n = 1; failed && n < 20000; n++) {
        list_stream stream{words};
        at_l13 *a = nullptr;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation guard(n);
            a = wsp_o_to_at_l13(&stream.stream, 0);
            failed = guard.failed();
        }
        if (a != nullptr) {
            for (const std::string &w : words)
                EXPECT_EQ(isin_at_l13(w.c_str(), a), WSP_O_WORD_INFO) << w << " after allocation " << n;
            rm_at_l13(a, 0);
        } else {
            EXPECT_TRUE(failed);
        }
    }
    EXPECT_FALSE(failed);
}

TEST(EtagWordStream, ProgressLinesGoToTheCallersStream)
{
    list_stream words;
    for (int i = 0; i < 20001; i++)
        words.words.push_back("w" + std::to_string(i));
    FILE *progress = tmpfile();
    ASSERT_NE(progress, nullptr);
    at_l13 *a = wsp_o_to_at_l13(&words.stream, 1, progress);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(isin_at_l13("w20000", a), WSP_O_WORD_INFO);
    rm_at_l13(a, 0);
    rewind(progress);
    char text[128] = {};
    const size_t n = fread(text, 1, sizeof text - 1, progress);
    fclose(progress);
    EXPECT_EQ(std::string(text, n), "p1: 0\np1: 10000\np1: 20000\n");

    // Without a stream the lines go to the diagnostics sink; quiet without verbose.
    static std::string seen;
    seen.clear();
    set_qv_diag_sink([](uint32_t kind, const char *t, size_t length) {
        if (kind == QV_DIAG_PROGRESS)
            seen.append(t, length);
    });
    list_stream few{{"a", "b"}};
    a = wsp_o_to_at_l13(&few.stream, 1);
    rm_at_l13(a, 0);
    list_stream quiet{{"a"}};
    a = wsp_o_to_at_l13(&quiet.stream, 0);
    rm_at_l13(a, 0);
    set_qv_diag_sink(nullptr);
    EXPECT_EQ(seen, "p1: 0\n");
}

}  // namespace
