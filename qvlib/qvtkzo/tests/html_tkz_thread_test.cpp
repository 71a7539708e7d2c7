// One HTML word tokenizer and one special-character table used by several threads at
// once, each with its own token record and strings: both are read-only once built.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/html_special_char.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace html_tkz_thread_test {

constexpr int kThreads = 4;

// The words of the page, each decoded and encoded again, with its offset.
std::string words_of(tokenizer_o *tk, const hsc *table, const char *page)
{
    // The token record and both strings belong to this call, so concurrent calls share only the
    // tokenizer and the table.
    std::string out;
    token *t = getToken_tokenizer_o(tk);
    d_string *decoded = init_d_string(8);
    d_string *encoded = init_d_string(8);
    for (token *k = first_token_tokenizer_o(tk, t, page); k != nullptr; k = next_token_tokenizer_o(tk, t, page)) {
        // Each conversion replaces what its string held, so one pair of strings serves every word
        // without carrying letters over from the last.
        char_to_html_entity(encoded, html_entity_to_char(decoded, get_buff_d_string(k->text), table), table);
        out += get_buff_d_string(encoded) + std::to_string(k->start) + ".";
    }
    free_d_string(decoded);
    free_d_string(encoded);
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

TEST(HtmlTkzThreads, ThreadsCutAndDecodeWithSharedObjects)
{
    FILE *in = qv_test::stream_of("38:&amp;\n233:&eacute;\n");
    hsc *table = load_from_file_html_special_char(in);
    p_fclose(in);
    ASSERT_NE(table, nullptr);
    tokenizer_o *tk = init_word_html_tkz(0);
    ASSERT_NE(tk, nullptr);
    std::vector<std::string> pages, expected;
    for (int i = 0; i < kThreads; i++) {
        // Page i has i spaces before the b tag, which shifts the later offsets: the second word
        // starts at 10 on page 0 and at 13 on page 3. A result from the wrong page would therefore
        // differ.
        pages.push_back("<p>Caf\xE9" + std::string(static_cast<size_t>(i), ' ') + "<b>na\xEFve</b> t" +
                        std::to_string(i) + "x</p>");
        // The expected words are computed on this thread before any other starts.
        expected.push_back(words_of(tk, table, pages.back().c_str()));
    }
    // The i with diaeresis has no entry in this two-line table and is copied as it is. The digit
    // at offset 21 splits t at 20 from x at 22.
    EXPECT_EQ(expected[0], "Caf&eacute;3.na\xEFve10.t20.x22.");
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<std::string> got(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            // No thread goes on until all four have arrived, so their work overlaps.
            start.arrive_and_wait();
            std::string all;
            for (int round = 0; round < 200; round++)
                all = words_of(tk, table, pages[static_cast<size_t>(i)].c_str());
            got[static_cast<size_t>(i)] = all;
        });
    // The joins must come before got is read and before the shared objects are released.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(got, expected);
    rm_tokenizer_o(tk, 0);
    rm_hsc(table);
}

}  // namespace html_tkz_thread_test
