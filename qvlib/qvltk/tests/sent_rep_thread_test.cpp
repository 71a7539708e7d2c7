// One built sentence representation matched on several threads at once, each thread with a
// context, an engine and result tables of its own: every thread finds what one thread finds.
#include <string>

#include <gtest/gtest.h>

#include "qvltk/gram_tokenizer.h"
#include "qvltk/sent_rep.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// Four sentences, two of them built from "the" and "cat", so that one query sentence can share
// words with several of them.
const char kReference[] = "The cat sat on the mat. Dogs bark loudly! the dog saw the cat. alpha beta gamma.";
// Brings together a heading line, reversed words, a changed end mark and an exact repeat that
// competes with the first sentence, so the threads run through different branches of the matcher.
const char kText[] = "Title\nThe mat the cat sat on. gamma beta alpha. Dogs bark loudly? The cat sat on the mat.";

// Does a whole match with working records of its own and returns the result as text, one
// "score@start-end" line for each reference sentence. Only rep is shared, and it is const here.
// Plain text makes the answers of different threads comparable with a simple equality.
std::string matches_of(const sent_rep *rep)
{
    sent_rep_context *context = init_sent_rep_context();
    sent_rep_engine *engine = init_sent_rep_engine();
    // Lowered from 100 so that partly shared sentences qualify too and have to be compared.
    set_sent_length_thresh_sent_rep(context, 50);
    set_overlap_thresh_sent_rep_context(context, 50);
    dl_tab *starts = init_dl_tab(4), *ends = init_dl_tab(4), *scores = init_dl_tab(4);
    std::string out;
    if (match_sentences_sent_rep(starts, ends, scores, kText, rep, context, engine) == 1)
        for (uint32_t r = 0; r < get_nb_sentences_sent_rep(rep); r++)
            out += std::to_string(get_at_dl_tab(scores, r)) + "@" + std::to_string(get_at_dl_tab(starts, r)) + "-" +
                   std::to_string(get_at_dl_tab(ends, r)) + "\n";
    free_dl_tab(starts);
    free_dl_tab(ends);
    free_dl_tab(scores);
    rm_sent_rep_engine(engine, 0);
    rm_sent_rep_context(context, 0);
    return out;
}

}  // namespace

TEST(SentRepThreads, OneRepresentationAnswersEveryThreadAlike)
{
    sent_rep *rep = init_sent_rep(ascii_gram_tokenizer_o());
    // Used for building alone; the threads must not borrow it, since an engine is scratch space
    // for one caller at a time.
    sent_rep_engine *engine = init_sent_rep_engine();
    ASSERT_EQ(build_sent_rep(rep, kReference, engine), 1);
    ASSERT_EQ(get_nb_sentences_sent_rep(rep), 4u);
    qv_test::expect_same_answer_in_threads([rep] { return matches_of(rep); }, 4, 10);
    // The representation is released last and after the threads have answered, because they read
    // it without taking a use of their own.
    rm_sent_rep_engine(engine, 0);
    rm_sent_rep(rep, 0);
}
