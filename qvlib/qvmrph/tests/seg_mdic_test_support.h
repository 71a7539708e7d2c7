// Helpers of the segmenting dictionary tests: the entries an automaton gives a whole word,
// an entry's analyses as texts, and a field-by-field comparison of two records.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace seg_mdic_test {

// The entry numbers (final type - 1) of the matches of f that cover the whole word.
inline std::vector<uint32_t> entries_of(fso *f, const std::string &word)
{
    std::vector<uint32_t> found;
    dl_tab *ends = init_dl_tab(16);
    dl_tab *infos = init_dl_tab(16);
    const uint32_t n = match_fso_mdic_o(f, word.c_str(), 0, ends, infos);
    for (uint32_t i = 0; i < n; i++)
        if (static_cast<size_t>(get_at_dl_tab(ends, i)) == word.size())
            found.push_back(static_cast<uint32_t>(get_at_dl_tab(infos, i)));
    free_dl_tab(ends);
    free_dl_tab(infos);
    return found;
}

using analyses = std::vector<std::pair<std::string, std::string>>;

// The (stem, tag) texts of stem entry k.
inline analyses analyses_of(const seg_mdic *d, uint32_t k)
{
    analyses out;
    for (uint32_t i = 0; k < d->nb_entries && i < d->entry_counts[k]; i++)
        out.emplace_back(d->text->buff + d->entry_stems[k][i], d->text->buff + d->entry_tags[k][i]);
    return out;
}

// The replacement strings of affix entry k.
inline std::vector<std::string> affix_strings_of(const seg_mdic *d, uint32_t k)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; k < d->nb_affix_entries && i < d->affix_counts[k]; i++)
        out.emplace_back(d->text->buff + d->affix_strings[k][i]);
    return out;
}

// The analyses of every whole-word match of word in the stem automaton.
inline analyses word_analyses(const seg_mdic *d, const std::string &word)
{
    analyses out;
    for (uint32_t k : entries_of(d->stem_fso, word))
        for (auto &a : analyses_of(d, k))
            out.push_back(a);
    return out;
}

// Same scalars, offsets and pool bytes; automata present alike.
inline void expect_same_seg_mdic(const seg_mdic *a, const seg_mdic *b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->affix_fso == nullptr, b->affix_fso == nullptr);
    EXPECT_EQ(a->sequence_fso == nullptr, b->sequence_fso == nullptr);
    EXPECT_EQ(a->stem_fso == nullptr, b->stem_fso == nullptr);
    ASSERT_EQ(a->nb_affix_entries, b->nb_affix_entries);
    for (uint32_t k = 0; k < a->nb_affix_entries; k++) {
        ASSERT_EQ(a->affix_counts[k], b->affix_counts[k]) << "affix entry " << k;
        for (uint32_t i = 0; i < a->affix_counts[k]; i++)
            EXPECT_EQ(a->affix_strings[k][i], b->affix_strings[k][i]);
    }
    ASSERT_EQ(a->nb_entries, b->nb_entries);
    for (uint32_t k = 0; k < a->nb_entries; k++) {
        ASSERT_EQ(a->entry_counts[k], b->entry_counts[k]) << "stem entry " << k;
        for (uint32_t i = 0; i < a->entry_counts[k]; i++) {
            EXPECT_EQ(a->entry_stems[k][i], b->entry_stems[k][i]);
            EXPECT_EQ(a->entry_tags[k][i], b->entry_tags[k][i]);
        }
    }
    ASSERT_EQ(a->text_len, b->text_len);
    if (a->text_len > 0) {
        EXPECT_EQ(std::memcmp(a->text->buff, b->text->buff, a->text_len), 0);
    }
}

}  // namespace seg_mdic_test
