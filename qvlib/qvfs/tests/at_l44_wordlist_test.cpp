// Word-list dictionaries from 16-bit lines: every word found with its type, whatever the
// block size, and the merged blocks as small as the dictionary built in one block.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "qvfs/at_l44.h"
#include "qvfs/at_l44_wordlist.h"
#include "qvfs/fso.h"
#include "qvfs/fso_paths.h"
#include "qvfs/fso_traversal.h"
#include "qvfs/fso_word_query.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/qv_defs.h"

namespace {

std::vector<uint16_t> units_of(const std::string &text)
{
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

// The lines as 16-bit units, high byte first, each ended by a line feed.
FILE *ucs2_list(const std::vector<std::string> &lines)
{
    FILE *file = tmpfile();
    for (const std::string &line : lines)
        for (uint16_t u : units_of(line + "\n"))
            if (u != 0) {
                fputc(u >> 8, file);
                fputc(u & 0xff, file);
            }
    rewind(file);
    return file;
}

fso *dictionary(const std::vector<std::string> &lines, uint32_t count, uint32_t mode)
{
    FILE *file = ucs2_list(lines);
    fso *f = dicnum_unicode_fso(file, ',', count, mode);
    fclose(file);
    return f;
}

uint32_t paths(fso *f)
{
    npath *p = init_npath_fso(f, 100);
    uint32_t n = 0;
    for (uint32_t t = first_npath_fso(p, f, 0); t != QV_NONE; t = next_npath_fso(p, f))
        n++;
    rm_npath_fso(p);
    return n;
}

TEST(WordList, NumberedLinesGiveTypesAndLinesWithoutSeparatorAreSkipped)
{
    const std::vector<std::string> lines = {"dog,4", "cat,0", "no separator", "dot,12", "do,7"};
    for (uint32_t count : {1u, 2u, 100u}) {
        SCOPED_TRACE(count);
        fso *f = dictionary(lines, count, WORDLIST_NUMBERED);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(isin_ustr_fso(f, units_of("dog").data()), 5u);
        EXPECT_EQ(isin_ustr_fso(f, units_of("cat").data()), 1u);
        EXPECT_EQ(isin_ustr_fso(f, units_of("dot").data()), 13u);
        EXPECT_EQ(isin_ustr_fso(f, units_of("do").data()), 8u);
        EXPECT_EQ(isin_ustr_fso(f, units_of("no separator").data()), QV_NONE);
        EXPECT_EQ(isin_ustr_fso(f, units_of("d").data()), QV_NONE);
        EXPECT_EQ(paths(f), 4u);
        rm_fsobject(f);
    }
}

TEST(WordList, BlocksMergeIntoTheSameMinimalDictionary)
{
    std::vector<std::string> words = qv_test::debian_words("american-english", 97);
    if (words.empty())
        words = {"alpha", "beta", "alphabet", "bet", "gamma"};
    const std::set<std::string> distinct(words.begin(), words.end());
    fso *whole = dictionary(words, 1000000, WORDLIST_PLAIN);
    ASSERT_NE(whole, nullptr);
    for (uint32_t count : {7u, 100u}) {
        SCOPED_TRACE(count);
        fso *f = dictionary(words, count, WORDLIST_PLAIN);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->nb_states, whole->nb_states);
        EXPECT_EQ(paths(f), distinct.size());
        for (size_t i = 0; i < words.size(); i += 13)
            EXPECT_EQ(isin_ustr_fso(f, units_of(words[i]).data()), static_cast<uint32_t>(FSO_FINAL)) << words[i];
        rm_fsobject(f);
    }
    rm_fsobject(whole);
}

TEST(WordList, EmptyListGivesOneStateAndNothingAccepted)
{
    fso *f = dictionary({}, 10, WORDLIST_PLAIN);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nb_states, 1u);
    EXPECT_EQ(paths(f), 0u);
    rm_fsobject(f);
}

}   // namespace
