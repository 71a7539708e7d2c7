// One word grammar read back from a stream, and one relocated from its image, each shared
// read-only by several threads that walk its pattern and its template sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/mem_image.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/tests/botup_gram_word_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

// What threads read of a shared grammar: the pattern and both sets' combined automata
// walked in place, and every member of both sets taken out into the thread's own automata,
// which take and give back uses of the grammar's alphabets.
std::string read_in_place(botup_gram_word *g)
{
    return "state " + std::to_string(g->state) + " id " + std::to_string(g->id_letter) + "\nmain\n" +
           bugw_test::walked(g->main) + "top\n" + bugw_test::walked(g->top->combined) + "sub\n" +
           bugw_test::walked(g->sub->combined) + "members\n" + bugw_test::members(g->top) +
           bugw_test::members(g->sub);
}

class BotupGramWordInThreads : public bugw_test::BotupGramWordTest {};

TEST_F(BotupGramWordInThreads, ThreadsShareOneGrammarReadBackAndOneImage)
{
    botup_gram_word *g = bugw_test::sample_grammar(names, "AP\nVP the/3 dog/17\n", "NP big/ADJ\n", true);
    ASSERT_NE(g, nullptr);
    const std::string bytes =
        qv_test::bytes_written_by([g](FILE *s) { return write_botup_gram_word(s, g) == 1; });
    botup_gram_word *read = qv_test::read_from_bytes(bytes, [](FILE *s) { return read_botup_gram_word(s); });
    ASSERT_NE(read, nullptr);
    qv_test::expect_same_answer_in_threads([read] { return read_in_place(read); });
    rm_botup_gram_word(read, 0);

    const uint64_t size = mem_botup_gram_word(g);
    std::vector<uint64_t> block(size / 8 + 1, 0);
    ASSERT_EQ(serialize_botup_gram_word(block.data(), g), size);
    qv_test::ReadOnlyMapping mapping(block.data(), size);
    ASSERT_NE(mapping.address, nullptr);
    const image_extent extent =
        image_extent_of(mapping.address, size, reinterpret_cast<uintptr_t>(block.data()), nullptr);
    botup_gram_word *mapped = offset_pointers_botup_gram_word(mapping.address, &extent);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(bugw_test::answers(mapped), bugw_test::answers(g));
    EXPECT_EQ(read_in_place(mapped), read_in_place(g));
    qv_test::expect_same_answer_in_threads([mapped] { return read_in_place(mapped); });
    rm_offset_botup_gram_word(mapped, nullptr);
    rm_botup_gram_word(g, 0);
}

}  // namespace
