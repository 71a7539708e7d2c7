// The MyThes import: entries, offsets and heads from a data file excerpt, and the whole way
// to a text-and-index combination that finds each head's related words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/itext_o.h"
#include "qvthsrs/mythes_import.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/tests/text_store_support.h"

namespace {

// Follows MyThes text from import_mythes to a combined store that returns the entry of a head
// word. import_text gathers the count and the three output streams in one value, so tests can
// compare them as strings. The longest test chains the steps, each feeding the next: entries and
// offsets are compressed, heads are paired with the resulting positions, the pairs are indexed,
// and text and index are joined. The other tests cover malformed input, unequal pairing and
// failing writes.
struct imported {
    uint32_t count;
    std::string entries, offsets, heads;
};

imported import_text(const std::string &dat)
{
    FILE *in = thsrs_test::stream_of(dat);
    FILE *files[3] = {tmpfile(), tmpfile(), tmpfile()};
    // The import runs inside this initialiser, so the three files are already written when the
    // loop reads them back.
    imported r{import_mythes(in, files[0], files[1], files[2]), "", "", ""};
    std::string *outs[3] = {&r.entries, &r.offsets, &r.heads};
    for (int i = 0; i < 3; i++) {
        // The stream stands at its end after the writes; C also requires a reposition between
        // writing and reading the same stream.
        rewind(files[i]);
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, files[i])) > 0)
            outs[i]->append(buffer, n);
        p_fclose(files[i]);
    }
    p_fclose(in);
    return r;
}

TEST(MythesImport, EntriesHoldTheRelatedWordsOnce)
{
    // Notes in brackets after a word are cut off, antonyms are dropped, and so is the head itself
    // among its own words. The comma in "a,b" becomes a space because commas separate the related
    // words. "lonely" has only an antonym, so it gets no entry, offset or head, and the count is
    // 2.
    const imported r = import_text("UTF-8\nglad|2\n(adj)|gladsome (similar term)|cheerful (related term)|sad (antonym)\n"
                                   "(noun)|glad|gladiolus|sword lily|iridaceous plant (generic term)|a,b\n"
                                   "lonely|1\n(adj)|sad (antonym)\n"
                                   "sad|1\n(adj)|unhappy|cheerful\n");
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(r.entries, "glad|gladsome,cheerful,gladiolus,sword lily,iridaceous plant,a b\nsad|unhappy,cheerful\n");
    // Offsets are byte positions of the entry lines: the "glad" line is 64 characters and its
    // newline, so "sad" starts at 65.
    EXPECT_EQ(r.offsets, "0\n65\n");
    EXPECT_EQ(r.heads, "glad\nsad\n");
}

TEST(MythesImport, MalformedFilesAreRefused)
{
    // The count of meanings is not a number, is absent, or promises three lines where one follows.
    for (const char *dat : {"UTF-8\nglad|x\n", "UTF-8\nglad\n", "UTF-8\nglad|3\n(adj)|happy\n"}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(import_text(dat).count, QV_NONE) << dat;
        EXPECT_TRUE(errors.any_starts_with("Malformed thesaurus line")) << errors.last();
    }
}

TEST(MythesImport, TheExcerptBecomesACombinationThatFindsEachHead)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    set_no_dicnum_trace(1);
    const imported r =
        import_text(qv_test::bytes_of_file(qv_test::source_dir() + "/qvlib/qvthsrs/data/th_en_US_excerpt.dat"));
    ASSERT_EQ(r.count, 8u);
    qv_test::ScratchDir dir;
    const std::string text_path = dir.write("entries.txt", r.entries);
    const std::string offsets_path = dir.write("entries.pos", r.offsets);
    const std::string bits_path = dir.at("entries.bits");
    // This call writes the bits file, which is opened below as the source of the positions; the
    // pairing cannot come earlier.
    hf_text *text = compresses_index_and_text(bits_path.c_str(), text_path.c_str(), offsets_path.c_str());
    ASSERT_NE(text, nullptr);

    FILE *heads = thsrs_test::stream_of(r.heads);
    FILE *bits = fopen(bits_path.c_str(), "rb");
    const std::string source_path = dir.at("words.txt");
    FILE *source = fopen(source_path.c_str(), "wb");
    // A tab separates word and position, since heads such as "'s gravenhage" contain spaces.
    ASSERT_EQ(pair_heads_with_positions(source, heads, bits, '\t'), 8u);
    // Closing flushes the pairs to disk before the index is built from the same file by its path.
    p_fclose(source);
    p_fclose(bits);
    p_fclose(heads);
    index_pf *index = file_uniqu_to_index_pf(source_path.c_str(), '\t', dir.path().c_str());
    ASSERT_NE(index, nullptr);
    // The combination takes over both parts: rm_itext_o at the end is the only release.
    itext_o *combined = text_o_and_index_o_to_itext_o(hf_text_to_text_o(text), index_pf_to_index_o(index));
    ASSERT_NE(combined, nullptr);

    dl_tab *found = init_dl_tab(2);
    d_string *out = init_d_string(8);
    auto entry_of = [&](const char *word) {
        if (positions_itext_o(combined, found, word) != 1)
            return std::string();
        const uint32_t n = get_ds_at_pos_itext_o(combined, out, static_cast<uint32_t>(get_at_dl_tab(found, 0)), 400);
        const std::string s(get_buff_d_string(out), n);
        // The read asks for a fixed 400 from the entry's position and may run into the entries
        // after it, so the result is cut at the first newline.
        return s.substr(0, s.find('\n'));
    };
    EXPECT_EQ(entry_of("glad"),
              "glad|gladsome,cheerful,happy,willing,grateful,thankful,beaming,gladiolus,gladiola,sword lily,"
              "iridaceous plant");
    EXPECT_EQ(entry_of("'s gravenhage"),
              "'s gravenhage|The Hague,'s Gravenhage,Den Haag,city,metropolis,urban center");
    // rfind with position 0 tests only the start of the string, so this asks whether the entry
    // begins with its head.
    EXPECT_EQ(entry_of("joyful").rfind("joyful|", 0), 0u);
    EXPECT_EQ(entry_of("unhappy").rfind("unhappy|", 0), 0u);
    // A word that merely begins like a head finds nothing.
    EXPECT_EQ(entry_of("gladness"), "");
    free_d_string(out);
    free_dl_tab(found);
    rm_itext_o(combined);
}

TEST(MythesImport, PairingNeedsAsManyPositionsAsHeads)
{
    FILE *heads = thsrs_test::stream_of("a\nb\n");
    // The blank line is skipped, so 0 and 17 pair with "a" and "b".
    FILE *positions = thsrs_test::stream_of("0\n\n17\n");
    FILE *out = tmpfile();
    EXPECT_EQ(pair_heads_with_positions(out, heads, positions, '|'), 2u);
    p_fclose(out);
    p_fclose(positions);
    // The first pairing read the heads to their end; without this the second would see none.
    rewind(heads);
    positions = thsrs_test::stream_of("0\n");
    out = tmpfile();
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(pair_heads_with_positions(out, heads, positions, '|'), QV_NONE);
    EXPECT_EQ(errors.last(), "The head words and the positions do not pair up.");
    p_fclose(out);
    p_fclose(positions);
    p_fclose(heads);
}

TEST(MythesImport, TheWriterSurvivesEveryFailingWrite)
{
    const std::string dat = "UTF-8\nglad|1\n(adj)|happy|cheerful\nsad|1\n(adj)|unhappy\n";
    // Only the entries go to the stream the loop supplies; offsets and heads get ordinary
    // temporary files. A run counts as successful only if both heads are reported, and the streams
    // opened here are closed either way.
    qv_test::run_write_failure_loop([&](FILE *s) {
        FILE *in = thsrs_test::stream_of(dat);
        FILE *offsets = tmpfile();
        FILE *heads = tmpfile();
        const uint32_t n = import_mythes(in, s, offsets, heads);
        p_fclose(heads);
        p_fclose(offsets);
        p_fclose(in);
        return n == 2;
    });
}

}   // namespace
