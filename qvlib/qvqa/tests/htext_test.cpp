// Passages from term sequences: local alphabet, flags from the passage-term table, and the
// walk over such a passage skipping a marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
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

// Outputs take the content positions of a range only, folded ids when set; the display
// spells terms through the passage's alphabet and writes ids without one.
TEST(Htext, OutputRangesAndDisplay)
{
    hash_string *table = init_hash_string(64, 1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(set_id_mapping_hash_string(table), 1);   // so that ids can be spelled
    alph_o *a = hash_string_to_alph_o(table);
    ASSERT_NE(a, nullptr);
    const uint32_t paris = inAddString_alph_o(a, "Paris");
    const uint32_t is = inAddString_alph_o(a, "is");
    hterm_info *h = init_default_hterm_info(a);
    ASSERT_NE(h, nullptr);
    const uint32_t nhum = inString_alph_o(a, "NHUM", nullptr);
    htext *t = init_htext();
    ASSERT_NE(t, nullptr);
    const std::vector<uint32_t> ids = {paris, nhum, is, paris};
    ASSERT_EQ(flat_text_to_htext(t, ids.data(), 4, h), 1);
    EXPECT_EQ(t->nb_tokens, 4u);
    EXPECT_EQ(t->nb_local_terms, 3u);

    std::vector<uint32_t> out;
    EXPECT_EQ(get_output_htext(&out, 0, 4, t), 3u);
    EXPECT_EQ(out, (std::vector<uint32_t>{paris, is, paris}));
    out.clear();
    EXPECT_EQ(get_output_htext(&out, 1, 2, t), 0u);   // the special symbol is no content word
    EXPECT_EQ(get_output_htext(&out, 3, 100, t), 1u);  // clamped to the passage
    EXPECT_EQ(get_output_htext(&out, 4, 2, t), 0u);
    EXPECT_EQ(out, (std::vector<uint32_t>{paris}));

    const std::vector<uint32_t> folded = {70, 71, 72, 73};
    EXPECT_EQ(set_folded_htext(t, folded.data(), 3), 0);
    ASSERT_EQ(set_folded_htext(t, folded.data(), 4), 1);
    out.clear();
    EXPECT_EQ(get_output_htext(&out, 0, 4, t), 3u);
    EXPECT_EQ(out, (std::vector<uint32_t>{70, 72, 73}));
    EXPECT_EQ(view_htext(t).output_ids[3], 73u);

    auto shown = [&]() {
        char *buf = nullptr;
        size_t len = 0;
        FILE *f = open_memstream(&buf, &len);
        EXPECT_EQ(display_htext(f, t), 1);
        std::fclose(f);
        std::string s(buf, len);
        std::free(buf);
        return s;
    };
    std::vector<uint32_t> sorted = {paris, is, nhum};
    std::sort(sorted.begin(), sorted.end());
    std::string ids_text, alph_text;
    const char *names[] = {"Paris", "is", "NHUM"};
    const uint32_t name_ids[] = {paris, is, nhum};
    for (size_t k = 0; k < sorted.size(); ++k) {
        ids_text += (k ? "," : "") + std::to_string(sorted[k]);
        for (int j = 0; j < 3; ++j)
            if (name_ids[j] == sorted[k])
                alph_text += std::string(k ? "," : "") + names[j];
    }
    EXPECT_EQ(shown(), "HTEXT, NB_LOCAL_TERMS 3\nLOCAL ALPHABET:" + ids_text + "\nSEQUENCE (4 TERMS):" +
                           std::to_string(paris) + "," + std::to_string(nhum) + "," + std::to_string(is) + "," +
                           std::to_string(paris) + "\n");
    t->alphabet = a;
    EXPECT_EQ(shown(), "HTEXT, NB_LOCAL_TERMS 3\nLOCAL ALPHABET:" + alph_text +
                           "\nSEQUENCE (4 TERMS):Paris,NHUM,is,Paris\n");
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(display_htext(full, t), 0);
    std::fclose(full);
    rm_htext(t, 0);
    rm_hterm_info(h);
}

}  // namespace
