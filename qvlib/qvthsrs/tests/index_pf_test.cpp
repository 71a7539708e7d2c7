// The word position index: both builders, the queries, the file form and the index_o shell.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/binio.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/index_o.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/tests/text_store_support.h"

namespace {

// Builds position indexes from "word|position" lines, queries them directly and again after a trip
// through their file form, and expects the same answers. This helper puts one word to all three
// queries, so every lookup also checks that the count and the yes-or-no answer agree with the
// list. The fixture keeps the source file and the builder's working directory apart, which lets
// tests check that a build leaves nothing behind. The last tests go through the index_o shell,
// which holds a use of the index and releases it with itself.
std::vector<int32_t> positions_of(index_pf *index, const char *word)
{
    dl_tab *out = init_dl_tab(2);
    const uint32_t n = positions_index_pf(out, word, index);
    std::vector<int32_t> p;
    for (uint32_t i = 0; i < n; i++)
        p.push_back(get_at_dl_tab(out, i));
    // The count queries want a list to work in; they get one of their own instead of the result
    // list.
    dl_tab *scratch = init_dl_tab(2);
    EXPECT_EQ(nbPositions_index_pf(word, index, scratch), n) << word;
    EXPECT_EQ(hasPosition_index_pf(word, index, scratch), n > 0 ? 1 : 0) << word;
    free_dl_tab(scratch);
    free_dl_tab(out);
    return p;
}

int entries_in(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    int n = 0;
    // A directory that cannot be opened gives 0, the same as an empty one.
    while (dirent *e = d != nullptr ? readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            n++;
    if (d != nullptr)
        closedir(d);
    return n;
}

class IndexPfTest : public testing::Test {
  protected:
    // Runs once, before the first test of the suite: the transducer kinds have to be registered
    // before an index is built or read.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        set_no_dicnum_trace(1);   // the automaton builder's progress lines
    }
    // Builds an index in which a word may occur on several lines. The work directory is separate
    // from dir, where src.txt stays and would be counted by entries_in.
    index_pf *multiple(const std::string &lines)
    {
        const std::string path = dir.write("src.txt", lines);
        return file_multiple_to_index_pf(path.c_str(), '|', work.path().c_str());
    }
    // Builds an index with a single position for each word.
    index_pf *uniqu(const std::string &lines)
    {
        const std::string path = dir.write("src.txt", lines);
        return file_uniqu_to_index_pf(path.c_str(), '|');
    }
    // Written and read back through a stream.
    index_pf *round_trip(const index_pf *index, std::string *form = nullptr)
    {
        const std::string bytes = thsrs_test::bytes_written([&](FILE *f) { return write_index_pf(f, index) == 1; });
        if (form != nullptr)
            *form = bytes;
        FILE *in = thsrs_test::stream_of(bytes);
        index_pf *read = read_index_pf(in);
        // The stream is closed before the index is used, so the index must have been read in full.
        p_fclose(in);
        return read;
    }

    qv_test::ScratchDir dir;
    qv_test::ScratchDir work;
};

using P = std::vector<int32_t>;

TEST_F(IndexPfTest, OnePositionPerWord)
{
    // The source is unsorted and has a CRLF line and a blank line; three words must come out, with
    // no '\r' in the way of a number.
    index_pf *index = uniqu("cherry|20\r\napple|0\n\nbanana|7\n");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->layout, INDEX_PF_ONE_POSITION);
    EXPECT_EQ(index->nb_first, 3u);
    // The list is filled before the first pass, so round_trip has read the built index before the
    // loop frees it. Each pass frees its own one.
    for (index_pf *i : {index, round_trip(index)}) {
        ASSERT_NE(i, nullptr);
        // Position 0 is a valid answer and differs from the empty list of an absent word. The
        // braces make a list of one value: P{20} is the single position 20, not 20 zeros.
        EXPECT_EQ(positions_of(i, "apple"), P{0});
        EXPECT_EQ(positions_of(i, "banana"), P{7});
        EXPECT_EQ(positions_of(i, "cherry"), P{20});
        // A prefix of a stored word is not a word of the index.
        EXPECT_EQ(positions_of(i, "banan"), P{});
        EXPECT_EQ(positions_of(i, "kiwi"), P{});
        rm_index_pf(i);
    }
}

TEST_F(IndexPfTest, SeveralPositionsAreAFirstOneAndDeltas)
{
    // Every word repeats: no second numbering, list starts by first number.
    index_pf *index = multiple("w|10\nv|3\nw|25\nv|4\nw|40\n");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->layout, INDEX_PF_POSITIONS);
    EXPECT_EQ(index->repeated, nullptr);
    EXPECT_EQ(positions_of(index, "w"), (P{10, 25, 40}));
    EXPECT_EQ(positions_of(index, "v"), (P{3, 4}));
    // w is number 1 (after v): its first position 10 and the deltas 15, 15 then the end.
    EXPECT_EQ(index->first[1], 10);
    const int32_t k = index->starts[1];
    ASSERT_GT(k, 0);
    // Makes sure that the three deltas read next lie inside the table.
    ASSERT_LT(static_cast<uint32_t>(k + 2), index->nb_deltas);
    // Adding up gives the positions: 10, 10 + 15 = 25, 25 + 15 = 40. A 0 can end the list because
    // positions must rise strictly, so no real delta is 0.
    EXPECT_EQ((P{index->deltas[k], index->deltas[k + 1], index->deltas[k + 2]}), (P{15, 15, 0}));

    // The absent second numbering is stored as 100000000 after the first table.
    std::string form;
    index_pf *read = round_trip(index, &form);
    ASSERT_NE(read, nullptr);
    const std::string words = thsrs_test::bytes_written([&](FILE *f) { return write_fso_stream(f, index->words) == 1; });
    // Adds up what stands before the marker: 12 bytes ahead of the words, the words' own bytes, 4
    // more, and 4 for each first position. With the two words v and w that is 24 plus the size of
    // the words.
    const size_t marker = 12 + words.size() + 4 + 4 * index->nb_first;
    ASSERT_LT(marker + 4, form.size());
    EXPECT_EQ(read_int32_t_from_buffer(form.data() + marker), INDEX_PF_NO_SECOND);
    EXPECT_EQ(read->repeated, nullptr);
    EXPECT_EQ(positions_of(read, "w"), (P{10, 25, 40}));
    EXPECT_EQ(positions_of(read, "v"), (P{3, 4}));
    rm_index_pf(read);
    rm_index_pf(index);
}

TEST_F(IndexPfTest, FewRepeatedWordsGetTheirOwnNumbering)
{
    std::string lines;
    for (int i = 0; i < 30; i++)
        lines += "once" + std::to_string(i) + "|" + std::to_string(100 + i) + "\n";
    lines += "twice|5\ntwice|50\nthrice|1\nthrice|2\nthrice|9\n";   // 2 repeated words < 35 / 10
    index_pf *index = multiple(lines);
    ASSERT_NE(index, nullptr);
    ASSERT_NE(index->repeated, nullptr);
    EXPECT_EQ(index->nb_starts, 2u);   // indexed by the second numbering
    EXPECT_EQ(entries_in(work.path()), 0);   // the working directory is gone
    for (index_pf *i : {index, round_trip(index)}) {
        ASSERT_NE(i, nullptr);
        ASSERT_NE(i->repeated, nullptr);
        EXPECT_EQ(positions_of(i, "once0"), P{100});
        EXPECT_EQ(positions_of(i, "once29"), P{129});
        EXPECT_EQ(positions_of(i, "twice"), (P{5, 50}));
        EXPECT_EQ(positions_of(i, "thrice"), (P{1, 2, 9}));
        EXPECT_EQ(positions_of(i, "never"), P{});
        rm_index_pf(i);
    }
}

TEST_F(IndexPfTest, AWordMetOnceHasAnEmptyList)
{
    // solo has a first position and no deltas, so its list must end at once: 7 alone, without
    // running on into the delta of duo.
    index_pf *index = multiple("solo|7\nduo|1\nduo|2\n");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(positions_of(index, "solo"), P{7});
    EXPECT_EQ(positions_of(index, "duo"), (P{1, 2}));
    rm_index_pf(index);
}

TEST_F(IndexPfTest, PositionsThatDoNotRiseAreRefused)
{
    // The second source repeats a position. Its delta would be 0, which ends a list, and the 40
    // after it would be lost; equal positions are therefore refused like falling ones.
    for (const char *lines : {"w|25\nw|10\n", "w|10\nw|10\nw|40\n"}) {
        SCOPED_TRACE(lines);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(multiple(lines), nullptr);
        EXPECT_TRUE(errors.any_starts_with("The positions of w must rise")) << errors.last();
        EXPECT_EQ(entries_in(work.path()), 0);   // removed on failure too
    }
}

TEST_F(IndexPfTest, MissingSourceIsNamed)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none.txt");
    EXPECT_EQ(file_uniqu_to_index_pf(missing.c_str(), '|'), nullptr);
    EXPECT_EQ(errors.last(), "I can't open " + missing + ".");
    // No working directory is passed here, so the builder uses its default.
    EXPECT_EQ(file_multiple_to_index_pf(missing.c_str(), '|'), nullptr);
    EXPECT_EQ(errors.last(), "I can't open " + missing + ".");
}

TEST_F(IndexPfTest, AnUnknownLayoutIsRefusedEverywhere)
{
    index_pf *index = uniqu("a|1\n");
    ASSERT_NE(index, nullptr);
    // Sets a layout that no builder gives, to see that queries and the writer check it before they
    // use the tables.
    index->layout = 3;
    qv_test::ErrorRecorder errors;
    dl_tab *out = init_dl_tab(2);
    EXPECT_EQ(positions_index_pf(out, "a", index), 0u);
    EXPECT_EQ(errors.last(), "Unmanagable state.");
    // The list passed here is only the query's work area.
    EXPECT_EQ(nbPositions_index_pf("a", index, out), 0u);
    EXPECT_EQ(thsrs_test::bytes_written([&](FILE *f) { return write_index_pf(f, index) == 1; }), "");
    EXPECT_EQ(errors.last(), "Unknown type.");
    free_dl_tab(out);
    // A valid layout goes back in before the release, so that freeing does not run on the unknown
    // one.
    index->layout = 1;
    rm_index_pf(index);
}

TEST_F(IndexPfTest, DamagedBodiesAreRefused)
{
    std::string lines;
    for (int i = 0; i < 30; i++)
        lines += "w" + std::to_string(i) + "|" + std::to_string(i) + "\n";
    // One repeated word in 32 lines is below a tenth, so this form holds the second numbering as
    // well, and the cuts further down pass through it.
    lines += "r|40\nr|41\n";
    index_pf *index = multiple(lines);
    ASSERT_NE(index, nullptr);
    std::string form;
    // Only the bytes are wanted; the index read back is dropped at once.
    rm_index_pf(round_trip(index, &form));
    struct Case {
        size_t at;
        int32_t value;
        const char *message;
    };
    // The version stands at byte 0 of the body and the layout at byte 4.
    for (const Case &c : {Case{0, 2, "Unknown version."}, Case{4, 3, "Unknown type."}}) {
        std::string bad = form;
        write_int32_t_to_buffer(bad.data() + c.at, c.value);
        qv_test::ErrorRecorder errors;
        FILE *in = thsrs_test::stream_of(bad);
        EXPECT_EQ(read_index_pf(in), nullptr);
        p_fclose(in);
        EXPECT_EQ(errors.last(), c.message);
    }
    // A list start past the delta table.
    {
        std::string bad = form;
        // Counts back from the end, where the number of deltas (4 bytes) is followed by the
        // deltas, 4 bytes each. The last list start stands just before that number.
        const size_t delta_count_at = form.size() - 4 * (index->nb_deltas + 1);
        const size_t last_start_at = delta_count_at - 4;
        // Far beyond the few deltas of r, so a reader that accepted it would later follow the list
        // outside its table.
        write_int32_t_to_buffer(bad.data() + last_start_at, 1000);
        qv_test::ErrorRecorder errors;
        FILE *in = thsrs_test::stream_of(bad);
        EXPECT_EQ(read_index_pf(in), nullptr);
        p_fclose(in);
        EXPECT_TRUE(errors.any_starts_with("Corrupt position index")) << errors.last();
    }
    // Tries each length from nothing to one byte short of the whole form; the complete form is not
    // among them.
    for (size_t cut = 0; cut < form.size(); cut++) {
        qv_test::ErrorRecorder errors;
        FILE *in = thsrs_test::stream_of(form.substr(0, cut));
        index_pf *read = read_index_pf(in);
        EXPECT_EQ(read, nullptr) << cut;
        // Passing null is fine; an index read by mistake would be freed. The stream is the test's
        // to close in both cases, since the index never keeps it.
        rm_index_pf(read);
        p_fclose(in);
    }
    rm_index_pf(index);
}

TEST_F(IndexPfTest, TheWritersSurviveEveryFailingWrite)
{
    index_pf *index = multiple("w|10\nv|3\nw|25\n");
    ASSERT_NE(index, nullptr);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_index_pf(s, index) == 1; });
    index_o *shell = index_pf_to_index_o(index);
    qv_test::run_write_failure_loop([&](FILE *s) { return shell->slots.writeO(shell, s) == 1; });
    // The shell holds the only counted use, so this also frees the index.
    rm_index_o(shell);
}

TEST_F(IndexPfTest, CompressedTransducersAnswerAlike)
{
    std::string lines;
    for (int i = 0; i < 40; i++)
        lines += "word" + std::to_string(i) + "|" + std::to_string(3 * i) + "\n";
    // word7 already has 21 from the loop (3 * 7), so its deltas are 479 and 400. It is the one
    // repeated word in 42 lines, which brings in the second numbering.
    lines += "word7|500\nword7|900\n";
    index_pf *index = multiple(lines);
    ASSERT_NE(index, nullptr);
    // Checked before the compression, so that the test covers an index with both transducers.
    ASSERT_NE(index->repeated, nullptr);
    ASSERT_EQ(zip_fso_in_index_pf(index), 1);
    for (index_pf *i : {index, round_trip(index)}) {
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(positions_of(i, "word0"), P{0});
        EXPECT_EQ(positions_of(i, "word39"), P{117});
        EXPECT_EQ(positions_of(i, "word7"), (P{21, 500, 900}));
        // "word" begins every stored word but is not stored itself.
        EXPECT_EQ(positions_of(i, "word"), P{});
        rm_index_pf(i);
    }
}

// ---------------------------------------------------------------- the index_o shell

TEST_F(IndexPfTest, TheShellSavesReadsAndLooksUp)
{
    index_pf *index = multiple("w|10\nv|3\nw|25\nw|40\n");
    ASSERT_NE(index, nullptr);
    index_o *shell = index_pf_to_index_o(index);
    ASSERT_NE(shell, nullptr);
    // The new index had count 0; the shell's use is the only one.
    EXPECT_EQ(index->count, 1);
    EXPECT_EQ(nb_positions_index_o(shell, "w"), 3u);
    EXPECT_EQ(has_position_index_o(shell, "v"), 1);
    EXPECT_EQ(has_position_index_o(shell, "x"), 0);

    const std::string path = dir.at("words.index");
    ASSERT_EQ(save_index_o(path.c_str(), shell), 1);
    FILE *in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    int32_t version = 0;
    // The saved file opens with a file type and version, which must be read first: read_index_o
    // starts at the kind tag behind them.
    EXPECT_EQ(read_file_type(in, &version), INDEX_O_FILE_TYPE);
    EXPECT_EQ(version, INDEX_O_FILE_VERSION);
    index_o *read = read_index_o(in);
    p_fclose(in);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->kind, INDEX_O_INDEX_PF);

    // Four lines, three of them words: the blank one prints nothing, x is absent and prints OUT,
    // and the positions of a found word are each followed by a blank.
    FILE *words = thsrs_test::stream_of("w\n\nx\nv\n");
    const std::string printed = thsrs_test::bytes_written([&](FILE *out) {
        lookup_word_index_o(out, words, read);
        return true;
    });
    p_fclose(words);
    EXPECT_EQ(printed, "10 25 40 \nOUT\n3 \n");
    rm_index_o(read);
    rm_index_o(shell);

    qv_test::ErrorRecorder errors;
    const std::string bad = dir.at("none/words.index");
    EXPECT_EQ(save_index_o(bad.c_str(), shell), 0);
    EXPECT_EQ(errors.last(), "I can't open " + bad + " in write mode.");
}

TEST_F(IndexPfTest, UnknownIndexTagsGoToTheHookOrAreRefused)
{
    // The explicit length keeps the zero bytes, which would otherwise end the string after its
    // first byte. The four bytes are the little-endian tag 7.
    FILE *in = thsrs_test::stream_of(std::string("\x07\0\0\0", 4));
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_index_o(in), nullptr);
        EXPECT_EQ(errors.last(), "Unknown object type: the link between read_fsobject andfso->read might be missing. "
                                 "You should probably update thefunction read_fsobject");
    }
    // Static, because the hook is a lambda without captures and could not reach an ordinary local
    // variable.
    static uint32_t seen = 0;
    external_read_index_o.store([](FILE *, uint32_t tag) -> index_o * {
        seen = tag;
        return nullptr;
    });
    // The refused read has consumed the tag.
    rewind(in);
    EXPECT_EQ(read_index_o(in), nullptr);
    // The hook is global, so it is cleared before anything else can call it.
    external_read_index_o.store(nullptr);
    EXPECT_EQ(seen, 7u);
    p_fclose(in);
}

}   // namespace
