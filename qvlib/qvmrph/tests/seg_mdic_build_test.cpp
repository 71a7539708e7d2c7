// The shared build steps: sorting and grouping a word list, the string pool and the parsing
// of info lines into entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvmrph/mdic_o/seg_mdic_build.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::bytes_of_file;
using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

struct grouped {
    bool ok = false;
    std::string words, infos;
    uint32_t nb = 0;
};

// Writes the list into the scratch directory, runs sort_group_mdic_o on it and reads both outputs
// back before their path strings are released. A second call in the same directory needs another
// serial: the number names the list file here, and the build step refuses a serial whose sort file
// is still there.
grouped group(const ScratchDir &dir, const std::string &list, int utf8, int keep_comma, uint32_t serial = 0)
{
    grouped g;
    const std::string path = dir.write("list" + std::to_string(serial) + ".txt", list);
    d_string *word_path = init_d_string(64);
    d_string *info_path = init_d_string(64);
    g.ok = sort_group_mdic_o(path.c_str(), dir.path().c_str(), serial, utf8, keep_comma, word_path, info_path,
                             &g.nb) == 1;
    if (g.ok) {
        g.words = bytes_of_file(word_path->buff);
        g.infos = bytes_of_file(info_path->buff);
    }
    free_d_string(word_path);
    free_d_string(info_path);
    return g;
}

// The blank line and ",lead" vanish silently, while "nocomma" is the line that gets reported. The
// three abc lines become one word, the repeated x:N is kept once and the analyses come out sorted,
// hence "x:N,y:V". The number after each word is the zero-based line of its info, so "abd,1"
// points at "z:N".
TEST(SegMdicBuildTest, SortAndGroupJoinsTheAnalysesOfAWord)
{
    ScratchDir dir;
    ErrorRecorder errors;
    const grouped g = group(dir, "abc,y:V\nabd,z:N\nabc,x:N\n\nabc,x:N\n,lead\nnocomma\n", 1, 0);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.words, "abc,0\nabd,1\n");
    EXPECT_EQ(g.infos, "x:N,y:V\nz:N\n");
    EXPECT_EQ(g.nb, 2u);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), SEG_MDIC_NO_COMMA);
}

TEST(SegMdicBuildTest, KeptCommaLinesGiveTheEmptyWordAndEmptyInfosStay)
{
    ScratchDir dir;
    // The mark's literal is closed before the c because a hex escape takes in every hex digit that
    // follows, and c is one. The last two arguments choose the plain reader and keep the line that
    // starts with a comma.
    const grouped g = group(dir, ",lead\nb,\n\xEF\xBB\xBF" "c,x\n", 0, 1);
    ASSERT_TRUE(g.ok);
    // The plain reader keeps a byte-order mark: it sorts last.
    EXPECT_EQ(g.words, ",0\nb,1\n\xEF\xBB\xBF" "c,2\n");
    EXPECT_EQ(g.infos, "lead\n\nx\n");
    const grouped empty_last = group(dir, "a,x\nb,\n", 0, 0, 1);
    EXPECT_EQ(empty_last.infos, "x\n\n");   // the last word's empty info is a line of its own
}

TEST(SegMdicBuildTest, TheUtf8ReaderDropsTheListsByteOrderMarkBeforeTheSort)
{
    ScratchDir dir;
    // The marked first line would sort last and cut its word's group in two.
    const grouped g = group(dir, "\xEF\xBB\xBF" "b,x\na,y\nb,w\nc,z\n", 1, 0);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.words, "a,0\nb,1\nc,2\n");
    EXPECT_EQ(g.infos, "y\nw,x\nz\n");
    // A list holding nothing but the mark is an empty list and not a failure. It takes serial 1
    // because serial 0 was used in this directory just above.
    const grouped only_mark = group(dir, "\xEF\xBB\xBF", 1, 0, 1);
    ASSERT_TRUE(only_mark.ok);
    EXPECT_EQ(only_mark.nb, 0u);
}

TEST(SegMdicBuildTest, AMissingListIsAnErrorAndFilesNeverReplaceOthers)
{
    ScratchDir dir;
    ErrorRecorder errors;
    d_string *word_path = init_d_string(64);
    d_string *info_path = init_d_string(64);
    const std::string missing = dir.at("none.txt");
    EXPECT_EQ(sort_group_mdic_o(missing.c_str(), dir.path().c_str(), 7, 0, 0, word_path, info_path), 0);
    EXPECT_TRUE(errors.any_contains("cannot open file"));
    const std::string list = dir.write("l.txt", "a,b\n");
    // Serial 7 left its sort file: the same serial again is refused, never reuses it.
    EXPECT_EQ(sort_group_mdic_o(list.c_str(), dir.path().c_str(), 7, 0, 0, word_path, info_path), 0);
    EXPECT_EQ(sort_group_mdic_o(list.c_str(), dir.path().c_str(), 8, 0, 0, word_path, info_path), 1);
    free_d_string(word_path);
    free_d_string(info_path);
}

TEST(SegMdicBuildTest, ThePoolStoresEachInternedStringOnce)
{
    seg_mdic_pool pool{};
    ASSERT_EQ(init_seg_mdic_pool(&pool, 4), 1);
    std::vector<int32_t> at;
    for (int i = 0; i < 1000; i++)
        at.push_back(intern_seg_mdic_pool(&pool, "TAG", 3));
    // Offsets follow from the order of the calls: "TAG" with its zero takes bytes 0 to 3, the
    // empty string is the single zero at 4, and the appended copy starts at 5. That makes 4 + 1 +
    // 4 = 9 bytes, however often "TAG" was interned.
    const int32_t empty = intern_seg_mdic_pool(&pool, "", 0);
    const int32_t other = intern_seg_mdic_pool(&pool, "TAGX", 3);   // only three bytes count
    const int32_t appended = append_seg_mdic_pool(&pool, "TAG", 3);
    for (int32_t a : at)
        EXPECT_EQ(a, at[0]);
    EXPECT_EQ(other, at[0]);
    EXPECT_EQ(intern_seg_mdic_pool(&pool, "", 0), empty);
    EXPECT_NE(appended, at[0]);
    EXPECT_EQ(pool.text_len, 4u + 1u + 4u);
    // Taking the text hands the string to the caller, who frees it; free_seg_mdic_pool is still
    // called afterwards for what remains.
    d_string *text = take_text_seg_mdic_pool(&pool);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->buff, 9), std::string("TAG\0\0TAG\0", 9));
    free_d_string(text);
    free_seg_mdic_pool(&pool);
}

TEST(SegMdicBuildTest, ThePoolKeepsItsOffsetsAcrossTheIndexGrowing)
{
    seg_mdic_pool pool{};
    ASSERT_EQ(init_seg_mdic_pool(&pool, 16), 1);
    // Past twice the first bucket count the index is rehashed: every string keeps its offset.
    constexpr int kStrings = 140000;
    std::vector<int32_t> at(kStrings);
    for (int i = 0; i < kStrings; i++) {
        const std::string s = "s" + std::to_string(i);
        at[i] = intern_seg_mdic_pool(&pool, s.data(), static_cast<uint32_t>(s.size()));
        ASSERT_GE(at[i], 0);
    }
    const uint32_t used = pool.text_len;
    // Interning a sample of 140000 / 7 = 20000 strings again has to find each one at its old
    // offset. A lost string would be stored a second time and show both as another offset and as a
    // longer text.
    for (int i = 0; i < kStrings; i += 7) {
        const std::string s = "s" + std::to_string(i);
        ASSERT_EQ(intern_seg_mdic_pool(&pool, s.data(), static_cast<uint32_t>(s.size())), at[i]) << s;
        ASSERT_EQ(std::string(pool.text->buff + at[i]), s);
    }
    EXPECT_EQ(pool.text_len, used);
    free_seg_mdic_pool(&pool);
}

std::vector<std::string> texts(const seg_mdic_pool &pool, const int32_t *offsets, uint32_t count)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; i++)
        out.emplace_back(pool.text->buff + offsets[i]);
    return out;
}

TEST(SegMdicBuildTest, InfoLinesBecomeEntries)
{
    ErrorRecorder errors;
    seg_mdic_pool pool{};
    ASSERT_EQ(init_seg_mdic_pool(&pool, 64), 1);
    seg_mdic_entries stems{};
    const std::string two = "x:N,y:V";
    const std::string gap = "x:A,,y:B";
    const std::string bare = "T,:R,s:a:b";
    ASSERT_EQ(add_stem_entry_seg_mdic(&stems, &pool, two.data(), two.size(), 0, 1), 1);
    ASSERT_EQ(add_stem_entry_seg_mdic(&stems, &pool, gap.data(), gap.size(), 0, 1), 1);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), SEG_MDIC_EMPTY_TAG);
    // "T" has no colon and becomes a bare tag, ":R" has an empty root, and "s:a:b" is cut at its
    // first colon into "s" and "a:b". Both "T" and ":R" end up with an empty first string, yet the
    // error count rises by just one.
    ASSERT_EQ(add_stem_entry_seg_mdic(&stems, &pool, bare.data(), bare.size(), 1, 1), 1);
    EXPECT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.last(), SEG_MDIC_EMPTY_ROOT);
    // An empty info line still makes an entry, with count 0; leaving it out would shift the
    // numbers of the entries after it, and words refer to entries by number.
    ASSERT_EQ(add_stem_entry_seg_mdic(&stems, &pool, "", 0, 0, 1), 1);
    ASSERT_EQ(stems.nb, 4u);
    EXPECT_EQ(texts(pool, stems.first[0], stems.counts[0]), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(texts(pool, stems.second[0], stems.counts[0]), (std::vector<std::string>{"N", "V"}));
    EXPECT_EQ(texts(pool, stems.second[1], stems.counts[1]), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(texts(pool, stems.first[2], stems.counts[2]), (std::vector<std::string>{"", "", "s"}));
    EXPECT_EQ(texts(pool, stems.second[2], stems.counts[2]), (std::vector<std::string>{"T", "R", "a:b"}));
    EXPECT_EQ(stems.counts[3], 0u);

    seg_mdic_entries affixes{};
    const std::string trailing = "a,b,";
    // A trailing comma adds an empty last string, so "a,b," has three strings, whereas an empty
    // line has none at all.
    ASSERT_EQ(add_affix_entry_seg_mdic(&affixes, &pool, trailing.data(), trailing.size(), 1), 1);
    ASSERT_EQ(add_affix_entry_seg_mdic(&affixes, &pool, "", 0, 1), 1);
    EXPECT_EQ(texts(pool, affixes.first[0], affixes.counts[0]), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(affixes.counts[1], 0u);
    free_seg_mdic_entries(&stems);
    free_seg_mdic_entries(&affixes);
    free_seg_mdic_pool(&pool);
}

}  // namespace
