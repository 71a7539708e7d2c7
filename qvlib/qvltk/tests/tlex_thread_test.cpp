// One compiled lexer, and one read from a file, shared by several threads, each with its
// own token records and scratch: every thread reads the same tokens as one thread alone.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/tests/qvfs_test_support.h"
#include "qvltk/tests/tlex_test_support.h"
#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"

namespace {

// Also sizes the latch and the result slots: if fewer threads than this arrived, arrive_and_wait
// would never return.
constexpr int kThreads = 4;

qvltk_test::LexerPtr words_and_numbers()
{
    tlex_builder *b = init_tlex_builder();
    unsigned char work[256];
    set_state_tlex_builder(b, 0, 0);
    set_symbol_id_tlex_builder(b, "__ignore", 0);
    add_regset_tlex_builder(b, 0, "[a-z]", 0, "LETTER", work);
    add_regset_tlex_builder(b, 0, "[0-9]", 0, "DIGIT", work);
    add_str_tlex_builder(b, 0, "let", 0, "LET", "keyword");
    add_regset_tlex_builder(b, 0, "[ ]", 0, "__ignore", work);
    qvltk_test::LexerPtr t(compile_tlex_tlex_builder(b));
    rm_tlex_builder(b, 0);
    return t;
}

}  // namespace

TEST(TlexThreads, ThreadsReadOneLexerWithTheirOwnTokens)
{
    qvltk_test::LexerPtr compiled = words_and_numbers();
    FILE *f = tmpfile();
    ASSERT_EQ(write_tlex(f, compiled.get()), 1);
    // Writing leaves the position at the end of the file, so reading has to start over from the
    // front.
    rewind(f);
    qvltk_test::LexerPtr loaded(read_tlex(f));
    p_fclose(f);
    ASSERT_NE(loaded, nullptr);
    std::string text;
    for (int i = 0; i < 200; i++)
        text += "let x" + std::to_string(i) + " ";
    // Made on this thread before any other starts, and from the compiled lexer alone, so the
    // loaded one is held to the compiled one's tokens too.
    const std::string expected = qvltk_test::lex_all(compiled.get(), text);
    for (const tlex *t : {compiled.get(), loaded.get()}) {
        // Sized before the threads start: each writes only its own slot, so no lock is needed and
        // the vector never moves.
        std::vector<std::string> seen(kThreads);
        std::latch start(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; i++)
            threads.emplace_back([&, i] {
                // Holds every thread until the last has arrived, so that the readings overlap.
                start.arrive_and_wait();
                seen[static_cast<size_t>(i)] = qvltk_test::lex_all(t, text);
            });
        // The threads use seen, start and t by reference, so all must end before the results are
        // compared.
        for (std::thread &thread : threads)
            thread.join();
        for (const std::string &tokens : seen)
            EXPECT_EQ(tokens, expected);
    }
}
