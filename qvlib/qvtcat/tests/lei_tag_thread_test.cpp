// One grammar engine shared by threads that each tag the same sentences with their own
// scratch engine: every thread gets the tags a single thread gets, and the engine's
// alphabet gains no letter.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_gram.h"
#include "qvtcat/lei/lei_tag.h"
#include "qvtcat/tei/tei.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace lei_tag_thread_test {

// "q" has no entry in the dictionary built below, so the sentences mix known words with an unknown
// one, both alone and at a sentence's end.
const char *const kSentences[] = {"x y z", "z z q", "y x", "q", "x y z x y z"};

// "tag/root " per word of every sentence.
std::string tags_of(const lei *engine)
{
    lei_engine *scratch = init_lei_engine();
    d_string *tag = init_d_string(16), *root = init_d_string(16);
    std::string all;
    // Only round 0 writes tags. The nine later rounds tag again, which keeps the threads
    // overlapping, and add just a "|" per sentence: 50 bars in a full run.
    for (int round = 0; round < 10; round++)
        for (const char *sentence : kSentences) {
            set_string_tei(scratch->lattice, sentence);
            if (tag_lei(scratch->lattice, engine, scratch) != 1)
                return "failed";
            for (uint32_t w = 0; round == 0 && w < scratch->lattice->nb_words; w++) {
                get_tag_tei(tag, root, w, scratch->lattice);
                all += std::string(get_buff_d_string(tag)) + "/" + get_buff_d_string(root) + " ";
            }
            all += "|";
        }
    free_d_string(tag);
    free_d_string(root);
    release_tei(scratch->lattice, scratch);
    rm_lei_engine(scratch, engine, 0);
    return all;
}

TEST(LeiTagThreads, SharedEngineGivesEveryThreadTheSameTags)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    lei_gram *gram = init_lei_gram();
    ASSERT_NE(gram, nullptr);
    add_elt_lei_gram(gram, ":V", "", LEI_OP_ADDW, 3);
    add_elt_lei_gram(gram, ":N", "NP", LEI_OP_ADD, 1);
    close_lei_rule(gram, nullptr);
    add_elt_lei_gram(gram, ":A", "", LEI_OP_ADDW, 2);
    close_lei_rule(gram, nullptr);
    lei *engine = lei_gram_to_lei(gram);
    rm_lei_gram(gram, 0);
    ASSERT_NE(engine, nullptr);
    // The test's own use, given back by rm_lei at the end.
    engine->count++;
    engine->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    add_count_tokenizer_o(engine->tokenizer);
    // The numbers are places in the code list, counted from 1: x takes "1a:N,1a:V" and so has two
    // analyses, y has three, and z has a root without a tag.
    engine->mdic = mdic_test::make_mdic({{"x", 1}, {"y", 2}, {"z", 3}},
                                        mdic_test::code_file({"1a:N,1a:V", "1b:V,1c:A,1b:N", "1c"}));
    ASSERT_NE(engine->mdic, nullptr);
    engine->mdic->count++;
    // Read before any tagging, the single-threaded run included, so a letter added by either kind
    // of run shows up.
    const uint32_t letters = nbStrings_alph_o(engine->alphabet);

    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    qv_diag_stream(QV_DIAG_OUTPUT);   // made before the threads share it
    // The check after this run keeps four equal failures from passing as a match.
    const std::string expected = tags_of(engine);
    ASSERT_NE(expected, "failed");
    // Sized before the threads start and not resized later, so the references held by the lambdas
    // stay valid; each thread writes its own element alone.
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::string &out : seen)
        threads.emplace_back([&out, engine] { out = tags_of(engine); });
    // Until the joins are done a thread may still use the sink or write its string, so both are
    // left alone before this point.
    for (std::thread &t : threads)
        t.join();
    set_qv_diag_sink(previous);
    for (const std::string &out : seen)
        EXPECT_EQ(out, expected);
    EXPECT_EQ(nbStrings_alph_o(engine->alphabet), letters);
    rm_lei(engine, 0);
}

}  // namespace lei_tag_thread_test
