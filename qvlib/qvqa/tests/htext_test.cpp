// Passages from term sequences: local alphabet, flags from the passage-term table, and the
// walk over such a passage skipping a marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qvqa/htext.h"
#include "qvqa/hterm_info/hterm_info.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

TEST(Htext, FlagsAndLocalAlphabetFromTheTermTable)
{
    alph_o *a = hash_string_to_alph_o(init_hash_string(64, 1));
    ASSERT_NE(a, nullptr);
    const uint32_t paris = inAddString_alph_o(a, "paris");
    const uint32_t rome = inAddString_alph_o(a, "rome");
    hterm_info *h = init_default_hterm_info(a);
    ASSERT_NE(h, nullptr);
    const uint32_t skip1 = inString_alph_o(a, "SKIP1", nullptr);
    const uint32_t nhum = inString_alph_o(a, "NHUM", nullptr);

    htext *t = init_htext();
    ASSERT_NE(t, nullptr);
    const std::vector<uint32_t> ids = {rome, skip1, paris, nhum, rome};
    ASSERT_EQ(flat_text_to_htext(t, ids.data(), static_cast<uint32_t>(ids.size()), h), 1);
    std::vector<uint32_t> sorted = {rome, skip1, paris, nhum};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(t->local_alphabet, sorted);
    for (size_t k = 0; k < ids.size(); ++k)
        EXPECT_EQ(t->local_alphabet[t->local_index[k]], ids[k]);
    EXPECT_EQ(t->content, (std::vector<uint8_t>{1, 0, 1, 0, 1}));
    EXPECT_EQ(t->skip, (std::vector<uint8_t>{0, 1, 0, 0, 0}));
    EXPECT_EQ(t->skip_count, (std::vector<uint32_t>{0, 1, 0, 0, 0}));

    // rome, then the skip's term paris taken, passing one position, then rome captured.
    hpattern p;
    p.final = {0, 0, 1};
    p.transitions = {{{rome, 1.0f, 0, 1}}, {{paris, 0.0f, 0, 1}, {rome, 0.5f, 1, 2}}, {}};
    cont_result *r = init_cont_result();
    EXPECT_EQ(apply_hpattern(r, view_htext(t), p), 1);
    ASSERT_EQ(r->matches.size(), 1u);
    EXPECT_EQ(r->matches[0].start, 0u);
    EXPECT_EQ(r->matches[0].end, 5u);
    EXPECT_EQ(r->matches[0].score, 1500 - 5);
    EXPECT_EQ(r->matches[0].output, (std::vector<uint32_t>{rome}));
    rm_cont_result(r);

    EXPECT_EQ(flat_text_to_htext(t, nullptr, 0, h), 1);
    EXPECT_TRUE(t->local_alphabet.empty());
    rm_htext(t, 0);
    rm_hterm_info(h);
}

}  // namespace
