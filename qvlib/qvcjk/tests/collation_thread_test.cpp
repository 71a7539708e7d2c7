// One collation table shared by several threads: keys and comparisons of Unicode and byte
// texts give every thread the answers a single thread gets; each thread has its own key table.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcjk/collation/col_loc.h"
#include "qvcjk/collation/col_loc_key.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// The rows give one text several shapes of key: U+0020 carries the starred (variable) element,
// U+00E9 expands to two elements and U+00DF to three. U+4E00, used in kTexts, has no row at all.
const char kTable[] = "0020 ; [*0209.0020.0002]\n"
                      "0041 ; [.1FA2.0020.0008]\n0061 ; [.1FA2.0020.0002]\n"
                      "0062 ; [.1FBC.0020.0002]\n0065 ; [.2007.0020.0002]\n"
                      "00E9 ; [.2007.0020.0002][.0000.0024.0002]\n"
                      "00DF ; [.21D2.0020.0004][.0000.0118.0004][.21D2.0020.0004]\n";

const std::u16string kTexts[] = {u"", u"a", u"A", u"ab", u"a b", u"\u00E9b", u"eb", u"\u00DF\u00E9", u"ba", u"\u4E00a"};

std::string answers(const col_loc *table)
{
    std::string out;
    // Each call makes its own key table and reuses it for every text, so concurrent calls share
    // nothing but the const collation table.
    dl_tab *key = init_dl_tab(4);
    for (const std::u16string &a : kTexts) {
        const auto *units = reinterpret_cast<const uint16_t *>(a.c_str());
        const uint32_t n = get_key_uni_col_loc(key, units, table);
        for (uint32_t i = 0; i <= n; i++)
            out += std::to_string(get_at_dl_tab(key, i)) + ",";
        // U+4E00 keeps only its low byte 00, so the last text becomes the bytes 00 61. It is
        // passed on without a length, and as a C string it ends before its first letter.
        std::string bytes(a.begin(), a.end());   // the low bytes: a table of code units below 256
        get_key_col_loc(key, bytes.c_str(), table);
        // Every text meets every text, itself included and in both orders: 10 by 10 pairs, each
        // compared once as code units and once as bytes.
        for (const std::u16string &b : kTexts) {
            out += std::to_string(compare_uni_col_loc(units, reinterpret_cast<const uint16_t *>(b.c_str()), table));
            out += std::to_string(compare_col_loc(bytes.c_str(), std::string(b.begin(), b.end()).c_str(), table));
        }
        out += "|";
    }
    free_dl_tab(key);
    return out;
}

}  // namespace

TEST(CollationTableThreads, EveryThreadGetsTheAnswersOfOne)
{
    col_loc *table = qv_test::read_from_bytes(kTable, [](FILE *f) { return read_unitab_col_loc(f, "table"); });
    ASSERT_NE(table, nullptr);
    const std::string expected = answers(table);
    // The slots exist before any thread starts, and each thread writes only its own, so no lock is
    // needed.
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; round++)
                got[t] = answers(table);
        });
    // Joining comes before the slots are read and before the table is released.
    for (std::thread &t : threads)
        t.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, expected);
    rm_col_loc(table);
}
