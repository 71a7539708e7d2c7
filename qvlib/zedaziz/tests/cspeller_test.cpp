// White-space speller: the order of the edits, the splitting walk, the word-file check, the
// stored form in both versions and its refusals, the use counts and the builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/p_engine.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/tests/cspeller_test_support.h"

using cspeller_test::correction_of;
using cspeller_test::kWords;
using cspeller_test::speller_of;

namespace {

// The automaton kinds are registered once for the suite, before any test runs; the speller itself
// is built anew for each test, since some tests change its owner and use count.
class CspellerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { register_qvfs_kinds(); }
    void SetUp() override
    {
        c = speller_of(kWords);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override { rm_cspeller(c, 0); }
    cspeller *c = nullptr;
};

// Gives the split word, or "-" when there is none, so one string comparison checks both the return
// value and the text. The answer is copied into a std::string before the buffer it came from is
// freed.
std::string split_of(const char *word, const at_dir_13 *words)
{
    d_string *out = init_d_string(16);
    const int split = insert_white_space(out, word, static_cast<uint32_t>(strlen(word)), words);
    std::string answer = split == 1 ? get_buff_d_string(out) : "-";
    free_d_string(out);
    return answer;
}

// The stored bytes, with the writer's success checked on the way; comparing two such strings shows
// whether two spellers are stored alike.
std::string stored(const cspeller *c)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_cspeller(f, c), 1); });
}

}  // namespace

// ------------------------------------------------------------------ correction

struct CorrectionCase {
    const char *word;
    const char *want;   // "-": no correction
    // Shown with a failing case through SCOPED_TRACE, so the message tells which rule of the order
    // broke.
    const char *why;
};
// Several words have more than one possible edit, and the expected answer fixes which comes first.
// For boast, dropping the a at index 2 gives bost before dropping the s at index 3 could give
// boat. An answer of "-" does not tell a listed word from a hopeless one: Paris and zzzz both give
// it.
const CorrectionCase kCorrections[] = {
    {"paris", "Paris", "capitalised before the deletion that gives pars"},
    {"john", "John", "a proper name"},
    {"dont", "don't", "inserted before a byte, ahead of the deletion that gives don"},
    {"cats", "cats'", "appended at the end mark"},
    {"housse", "house", "one byte deleted"},
    {"boast", "bost", "the first deletion position wins over boat"},
    {"darkhorse", "dark horse", "a 4 + 5 pair split"},
    {"bookstore", "book store", "the shortest first part wins over books tore"},
    {"catsnake", "-", "a first word of 3 letters is not split"},
    {"bookend", "-", "7 bytes never split"},
    {"donxt", "don't", "a deletion then an insertion"},
    {"zzzz", "-", "nothing applies"},
    {"", "-", "the empty word"},
    {"Paris", "-", "a listed word has nothing better"},
};

TEST_F(CspellerTest, EditsAreTriedInTheirOrder)
{
    for (const CorrectionCase &k : kCorrections) {
        SCOPED_TRACE(k.why);
        EXPECT_EQ(correction_of(c, k.word), k.want) << k.word;
    }
}

// Runs the same table as the test before it with scratch memory taken from a pool, so a difference
// can only come from the pool path.
TEST_F(CspellerTest, PoolScratchGivesTheSameCorrections)
{
    p_engine *pool = init_p_engine();
    ASSERT_NE(pool, nullptr);
    for (int round = 0; round < 2; round++)   // the second round reuses what the first gave back
        for (const CorrectionCase &k : kCorrections)
            EXPECT_EQ(correction_of(c, k.word, pool), k.want) << k.word;
    rm_p_engine(pool, 0);
}

TEST_F(CspellerTest, ACorrectionSetsOffsetZeroAndNoneLeavesTheStringEmpty)
{
    d_string *out = init_d_string(8);
    dl_tab *offsets = init_dl_tab(2);
    // 77 is planted so that the 0 read back later proves the call wrote the entry.
    set_at_dl_tab(offsets, 0, 77);
    EXPECT_EQ(suggest_correction_cspeller(out, offsets, nullptr, "dont", c, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(out), "don't");
    EXPECT_EQ(get_at_dl_tab(offsets, 0), 0);
    // The buffer still holds don't from the call before, so its zero length afterwards shows that
    // a call without an answer clears it.
    EXPECT_EQ(suggest_correction_cspeller(out, offsets, nullptr, "qqqqqq", c, nullptr), 0);
    EXPECT_EQ(last_c_d_string(out), 0u);
    free_d_string(out);
    free_dl_tab(offsets);
}

TEST_F(CspellerTest, ListedWordsAreCorrect)
{
    for (const std::string &w : kWords)
        EXPECT_EQ(is_word_correct_cspeller(w.c_str(), c), 1) << w;
    // Near misses of listed words: case counts (Don't against don't), a mere beginning such as bo
    // is not a word, and neither is a listed word with a letter added, such as houses.
    for (const char *w : {"paris", "dont", "Don't", "", "bo", "houses"})
        EXPECT_EQ(is_word_correct_cspeller(w, c), 0) << w;
}

TEST_F(CspellerTest, WithoutAReversedListNothingIsSplit)
{
    cspeller *plain = speller_of(kWords, false);
    ASSERT_NE(plain, nullptr);
    // The missing reversed list turns off splitting alone; the insertion edit that makes don't out
    // of dont needs only the word list and the transducer.
    EXPECT_EQ(plain->reversed, nullptr);
    EXPECT_EQ(correction_of(plain, "darkhorse"), "-");
    EXPECT_EQ(correction_of(plain, "dont"), "don't");
    rm_cspeller(plain, 0);
}

// Used for both splitting walks; a want of "-" stands for a return value other than 1.
struct SplitCase {
    const char *word;
    const char *want;
};
// darkhors is long enough for 4 + 4 bytes but fails because hors is not listed. horsedark needs
// the walk to go on to a first part of 5 bytes, and xdarkhorse shows that no leading byte may be
// skipped.
const SplitCase kSplits[] = {
    {"darkhorse", "dark horse"}, {"bookstore", "book store"}, {"bookend", "-"},  {"catsnake", "-"},
    {"darkhors", "-"},           {"horsedark", "horse dark"}, {"darkdark", "dark dark"},
    {"dark", "-"},               {"", "-"},                   {"xdarkhorse", "-"},
};

TEST_F(CspellerTest, SplitsNeedFourBytesOnBothSides)
{
    for (const SplitCase &k : kSplits)
        EXPECT_EQ(split_of(k.word, c->words), k.want) << k.word;
    // Only the given length counts, whatever follows it.
    d_string *out = init_d_string(8);
    // The buffer holds 12 bytes but 9 are passed, so the rest is horse and not horsexyz. The next
    // call passes 8 of the 9 bytes of darkhorse, which leaves hors and no split.
    ASSERT_EQ(insert_white_space(out, "darkhorsexyz", 9, c->words), 1);
    EXPECT_STREQ(get_buff_d_string(out), "dark horse");
    EXPECT_EQ(insert_white_space(out, "darkhorse", 8, c->words), 0);
    free_d_string(out);
}

// Here only the first part has to reach 4 bytes: bookend becomes book end with a rest of 3, while
// catsnake stays whole because cat is too short to come first.
TEST_F(CspellerTest, TheEarlierSplitWalkAllowsAShortRest)
{
    const SplitCase cases[] = {
        {"darkhorse", "dark horse"}, {"bookend", "book end"}, {"bookstore", "book store"},
        {"catsnake", "-"},           {"xdarkhorse", "-"},     {"dark", "-"},
        {"", "-"},
    };
    dl_tab *positions = init_dl_tab(1);
    d_string *out = init_d_string(8);
    for (const SplitCase &k : cases) {
        const auto n = static_cast<uint32_t>(strlen(k.word));
        // The positions table is shared by all the cases, so each call has to work over what an
        // earlier word left in it.
        const int split = insert_white_space_old(out, k.word, n, c->words, c->reversed, positions);
        EXPECT_EQ(split == 1 ? std::string(get_buff_d_string(out)) : "-", k.want) << k.word;
    }
    // The lengths of the listed endings, read from the end: "horse" only.
    insert_white_space_old(out, "darkhorse", 9, c->words, c->reversed, positions);
    // Entry 0 is the length of horse, the one listed ending of darkhorse. The end mark after it
    // closes the list, so a reader must stop there.
    EXPECT_EQ(get_at_dl_tab(positions, 0), 5);
    EXPECT_EQ(get_at_dl_tab(positions, 1), static_cast<int32_t>(QV_END_OF_LIST));
    free_d_string(out);
    free_dl_tab(positions);
}

// Run-together pairs of listed words of 4 letters or more: each is split where the shortest
// first part and the rest are both listed, as a brute-force look at every position finds.
TEST(CspellerWordList, RunTogetherPairsOfAnEnglishListSplitAtTheShortestFirstPart)
{
    // Only words of 4 to 9 lower-case letters are kept: each can be either half of a split, and no
    // capital or apostrophe comes into play.
    std::vector<std::string> words;
    for (const std::string &w : qv_test::debian_words("american-english", 97))
        if (w.size() >= 4 && w.size() <= 9 && w.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            words.push_back(w);
    // With a short word list the pairs below would prove little, so too few words stop the test at
    // once.
    ASSERT_GT(words.size(), 200u);
    cspeller *c = speller_of(words);
    ASSERT_NE(c, nullptr);
    const std::set<std::string> listed(words.begin(), words.end());
    int split = 0;
    // Pairs are taken without overlap: words 0 and 1, then 2 and 3. With an odd number of words
    // the last one is left out.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::string joined = words[i] + words[i + 1];
        std::string want = "-";
        // Tries each cut that leaves CSPELLER_MIN_PART bytes or more on both sides, from the
        // shortest first part up, and stops at the first hit. With parts of 4, a joined word of 8
        // letters has the single cut k = 4, and one of 10 letters has k = 4, 5 and 6. The expected
        // split need not be the pair that was joined: books + tore would be expected as book
        // store.
        for (size_t k = CSPELLER_MIN_PART; k + CSPELLER_MIN_PART <= joined.size(); k++)
            if (listed.count(joined.substr(0, k)) != 0 && listed.count(joined.substr(k)) != 0) {
                want = joined.substr(0, k) + " " + joined.substr(k);
                break;
            }
        // The split walk is called directly, because through the whole correction an earlier edit
        // could answer before any split is tried.
        EXPECT_EQ(split_of(joined.c_str(), c->words), want) << joined;
        split += want != "-" ? 1 : 0;
    }
    // Makes sure that real splits were compared, and not mostly words for which both sides say
    // "-".
    EXPECT_GT(split, 100);
    rm_cspeller(c, 0);
}

// ------------------------------------------------------------------ the word file

TEST_F(CspellerTest, CheckingAWordFilePrintsEachLine)
{
    // The input mixes line ends and empty lines: \r\n after house, a bare \n, a \r inside the
    // paris line, and a last line of \r\n only.
    const std::string input = "house\r\n\ndont\nzzzz\nparis\rtrailing\n\r\n";
    FILE *in = qv_test::stream_of(input);
    FILE *out = tmpfile();
    ASSERT_EQ(check_words_file_cspeller(out, in, c), 1);
    // A line ends at its first \r, so trailing is ignored, and empty lines print nothing. A listed
    // word gives one IN line; an unlisted one gives OUT and then its correction with a comma, or
    // an empty line when there is none, as for zzzz.
    EXPECT_EQ(qv_test::bytes_of_stream(out), "IN: house\nOUT: dont\n-> don't,\nOUT: zzzz\n\nOUT: paris\n-> Paris,\n");
    fclose(in);
    fclose(out);
}

TEST_F(CspellerTest, CheckingAWordFileReportsAFailingOutput)
{
    FILE *in = qv_test::stream_of(std::string("house\ndont\n"));
    // The first call on the output fails and so do the later ones, so no line can get through and
    // the check must return 0.
    qv_test::FailingStream out({.fail_call = 1, .later_calls_fail = true});
    EXPECT_EQ(check_words_file_cspeller(out.file(), in, c), 0);
    fclose(in);
}

// ------------------------------------------------------------------ stored form

TEST_F(CspellerTest, TheStoredFormReadsBackAnsweringAlike)
{
    const std::string bytes = stored(c);
    ASSERT_GE(bytes.size(), 8u);
    // The form opens with the type and then the version, each as a little-endian 32-bit word.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(CSPELLER_TYPE) + qv_test::le32(CSPELLER_VERSION));
    cspeller *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_cspeller(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->reversed, nullptr);
    EXPECT_EQ(back->extra, nullptr);
    EXPECT_EQ(cspeller_test::answers_of(back), cspeller_test::answers_of(c));
    // Storing the speller that was read back must give the same bytes, which also catches a part
    // that reads well but is rebuilt differently.
    EXPECT_EQ(stored(back), bytes);
    rm_cspeller(back, 0);
}

TEST_F(CspellerTest, AnExtraAutomatonIsStoredAndReadBack)
{
    // Any automaton does; the transducer of another speller stands in.
    cspeller *other = speller_of({"abcd"});
    ASSERT_NE(other, nullptr);
    // Shares the parts of c and of other instead of copying them, so all three spellers are
    // released at the end, each giving up its own uses.
    cspeller *with_extra = build_cspeller(c->words, c->insertion, other->insertion, c->reversed);
    ASSERT_NE(with_extra, nullptr);
    const std::string bytes = stored(with_extra);
    cspeller *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_cspeller(f); });
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->extra, nullptr);
    // The number of states identifies the automaton read back as the one taken from other; the
    // stored bytes compared next settle the rest.
    EXPECT_EQ(back->extra->nb_states, other->insertion->nb_states);
    EXPECT_EQ(stored(back), bytes);
    rm_cspeller(back, 0);
    rm_cspeller(with_extra, 0);
    rm_cspeller(other, 0);
}

TEST_F(CspellerTest, AVersionOneFileHasNoExtraNorReversedListAndNeverSplits)
{
    // Written by hand because write_cspeller produces the current version. A version 1 stream ends
    // after the transducer, with no tags for optional parts, and the reader must leave both of
    // those null.
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) {
        EXPECT_EQ(qv_write_int32_t(f, CSPELLER_TYPE), 1);
        EXPECT_EQ(qv_write_int32_t(f, CSPELLER_VERSION_1), 1);
        EXPECT_EQ(write_at_dir_13(f, c->words), 1);
        EXPECT_EQ(write_fso_stream(f, c->insertion), 1);
    });
    cspeller *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_cspeller(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->extra, nullptr);
    EXPECT_EQ(back->reversed, nullptr);
    EXPECT_EQ(correction_of(back, "darkhorse"), "-");
    EXPECT_EQ(correction_of(back, "dont"), "don't");
    EXPECT_EQ(correction_of(back, "paris"), "Paris");
    rm_cspeller(back, 0);
}

TEST_F(CspellerTest, TheWriterSurvivesEveryFailingWrite)
{
    // The loop makes the writer's writes fail in turn and returns the bytes of the run that went
    // through, which must equal an undisturbed store.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *s) { return write_cspeller(s, c) == 1; });
    EXPECT_EQ(whole, stored(c));
}

TEST_F(CspellerTest, BadStreamsAreRefusedWithTheirError)
{
    const std::string good = stored(c);
    struct BadCase {
        std::string bytes;
        // The exact message expected; when it is empty, the case only asks that some error was
        // raised.
        const char *error;
    };
    // A correct beginning, type and version. Its first 6 bytes are used below to cut the stream in
    // the middle of the version word.
    const std::string head = qv_test::le32(CSPELLER_TYPE) + qv_test::le32(CSPELLER_VERSION);
    const BadCase cases[] = {
        {qv_test::le32(24343) + qv_test::le32(2), "Incorrect file type (24343)\n"},
        {qv_test::le32(CSPELLER_TYPE) + qv_test::le32(3), "Unknown version (3)\n"},
        {qv_test::le32(CSPELLER_TYPE) + qv_test::le32(0), "Unknown version (0)\n"},
        {"", "Truncated white-space speller\n"},
        {head.substr(0, 6), "Truncated white-space speller\n"},
        {good.substr(0, good.size() - 1), ""},   // the reversed list's own truncation error
    };
    qv_test::ErrorRecorder errors;
    for (const BadCase &k : cases) {
        // Without this, the error of the case before could satisfy the check of a reader that
        // refused silently.
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(k.bytes, [](FILE *f) { return read_cspeller(f); }), nullptr);
        if (*k.error != '\0')
            EXPECT_EQ(errors.last(), k.error);
        else
            EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(CspellerTest, AnUnknownTagBeforeAnOptionalPartIsCorrupt)
{
    // The version-1 prefix, then a tag that is neither 543 nor 100000000.
    std::string bytes = qv_test::bytes_written_by([&](FILE *f) {
        qv_write_int32_t(f, CSPELLER_TYPE);
        qv_write_int32_t(f, CSPELLER_VERSION);
        write_at_dir_13(f, c->words);
        write_fso_stream(f, c->insertion);
        // In the current version a tag follows the transducer and tells whether the extra
        // automaton is there. A value that means neither yes nor no has to be an error and not be
        // taken for an absent part.
        qv_write_int32_t(f, 544);
    });
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bytes, [](FILE *f) { return read_cspeller(f); }), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt white-space speller: bad tag before the extra automaton\n");
}

TEST_F(CspellerTest, AnInsertionAutomatonOfOneBandIsRefused)
{
    // The word list wrapped as an automaton object has one band, so it is readable in itself and
    // can be refused only for not being a transducer.
    fso *one_band = at_dir_13_to_fsobject(c->words);
    ASSERT_NE(one_band, nullptr);
    EXPECT_EQ(is_insertion_transducer_cspeller(one_band), 0);
    EXPECT_EQ(is_insertion_transducer_cspeller(c->insertion), 1);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) {
        qv_write_int32_t(f, CSPELLER_TYPE);
        // Version 1 ends the stream right after this automaton, so a missing tag or optional part
        // cannot be the cause of the refusal.
        qv_write_int32_t(f, CSPELLER_VERSION_1);
        write_at_dir_13(f, c->words);
        write_fso_stream(f, one_band);
    });
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bytes, [](FILE *f) { return read_cspeller(f); }), nullptr);
    EXPECT_EQ(errors.last(), "Corrupt white-space speller: the insertion automaton is not a transducer\n");
    rm_fsobject(one_band);
}

TEST_F(CspellerTest, EveryTruncationIsRefused)
{
    const std::string good = stored(c);
    qv_test::ErrorRecorder errors;
    // Each proper prefix is tried, from the empty one to the whole less one byte. That includes
    // cuts falling exactly between two parts, where everything read so far was well formed.
    for (size_t cut = 0; cut < good.size(); cut++) {
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(good.substr(0, cut), [](FILE *f) { return read_cspeller(f); }), nullptr)
            << cut;
        EXPECT_GT(errors.count(), 0u) << cut;
    }
}

TEST_F(CspellerTest, SavedFilesLoadAndOtherFilesAreRefused)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("speller");
    ASSERT_EQ(save_cspeller(path.c_str(), c), 1);
    cspeller *back = load_cspeller(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cspeller_test::answers_of(back), cspeller_test::answers_of(c));
    rm_cspeller(back, 0);

    qv_test::ErrorRecorder errors;
    const std::string core = dir.at("core");
    FILE *f = fopen(core.c_str(), "wb");
    // Writes a file that begins with a foreign type, 24343. The message repeats that number and,
    // unlike the stream reader's, starts with the file's path.
    write_file_type(f, 106, 24343);
    fclose(f);
    EXPECT_EQ(load_cspeller(core.c_str()), nullptr);
    EXPECT_EQ(errors.last(), core + ": incorrect file type (24343)\n");
    EXPECT_EQ(load_cspeller(dir.at("missing").c_str()), nullptr);
    // Shows that a file that cannot be opened has its own message, distinct from one that opens
    // with the wrong type.
    EXPECT_EQ(errors.last(), dir.at("missing") + ": cannot open file\n");
    // Repeats the save under failures; in each run save_cspeller has to tell by its return value
    // whether the file was written.
    qv_test::run_save_failure_loop([&](const std::string &p) { return save_cspeller(p.c_str(), c) == 1; });
}

// ------------------------------------------------------------------ use counts

TEST_F(CspellerTest, UsesDropOnlyForTheOwner)
{
    // The fixture's speller is the only user of its parts, the starting point for the counts
    // checked in the tests on sharing.
    EXPECT_EQ(c->words->count, 1u);
    EXPECT_EQ(c->insertion->count, 1u);
    // Owner and count are set by hand to stand for a speller with two users held by id 7; a
    // release under id 8 must then leave the count at 2, and one under id 7 take it to 1.
    c->owner = 7;
    c->count = 2;
    rm_cspeller(c, 8);   // another thread: nothing changes
    EXPECT_EQ(c->count, 2u);
    rm_cspeller(c, 7);
    EXPECT_EQ(c->count, 1u);
    // TearDown's release with a use count below 2 frees it whatever the owner.
}

TEST_F(CspellerTest, APartSharedByTwoSpellersOutlivesTheFirst)
{
    // Building from existing parts adds a use to the word list, 1 to 2, and releasing the second
    // speller takes it back to 1. Without that use, this release would free the list under c.
    cspeller *second = build_cspeller(c->words, c->insertion, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(c->words->count, 2u);
    rm_cspeller(second, 0);
    EXPECT_EQ(c->words->count, 1u);
    // A correction needs both the list and the transducer, so this shows that both outlived the
    // second speller.
    EXPECT_EQ(correction_of(c, "dont"), "don't");
}

TEST(CspellerBuild, ABuilderErrorNamesTheList)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    EXPECT_EQ(build_cspeller_from_word_list(dir.at("none").c_str(), cspeller_test::kApostrophes, 2, 1), nullptr);
    EXPECT_EQ(errors.last(), dir.at("none") + ": cannot open file\n");
    const std::string empty = dir.at("empty");
    FILE *f = fopen(empty.c_str(), "wb");
    // The file exists and has two lines, but both are empty once their line ends are removed, so
    // the error is about an empty list and not about opening the file.
    fputs("\n\r\n", f);
    fclose(f);
    EXPECT_EQ(build_cspeller_from_word_list(empty.c_str(), cspeller_test::kApostrophes, 2, 1), nullptr);
    EXPECT_EQ(errors.last(), empty + ": empty word list\n");
}

TEST(CspellerBuild, ConflictingInsertionsKeepTheFirstWord)
{
    // "ab'c" and "a'bc" both come from "abc" with one apostrophe less: the first listed wins.
    const cspeller_insertion_rule any[] = {{'\'', ""}};
    cspeller *c = speller_of({"ab'c", "a'bc"}, false, any, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(correction_of(c, "abc"), "ab'c");
    rm_cspeller(c, 0);
    // The same words in the other order turn the answer round, so the place in the list decides.
    // Sorting would have put a'bc first both times.
    c = speller_of({"a'bc", "ab'c"}, false, any, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(correction_of(c, "abc"), "a'bc");
    rm_cspeller(c, 0);
}

TEST(CspellerBuild, SurvivesEveryFailedAllocation)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("words");
    FILE *f = fopen(path.c_str(), "wb");
    fputs("don't\nhouse\nboat\n", f);
    fclose(f);
    // This test has no fixture to register the kinds for it, and doing so before the loop keeps
    // the registration out of the failing runs.
    register_qvfs_kinds();
    // Covers the whole path from the word file to the finished speller: wherever an allocation
    // fails, the build has to give up cleanly, and a speller that does come out is released by the
    // second function.
    qv_test::run_fault_loop(
        [&] { return build_cspeller_from_word_list(path.c_str(), cspeller_test::kApostrophes, 2, 1); },
        [](cspeller *c) { rm_cspeller(c, 0); });
}

TEST_F(CspellerTest, ReadingSurvivesEveryFailedAllocation)
{
    // The bytes are stored before the loop starts, so the allocations refused are those made while
    // reading them back.
    const std::string bytes = stored(c);
    qv_test::run_fault_loop(
        [&] { return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_cspeller(f); }); },
        [](cspeller *back) { rm_cspeller(back, 0); }, 2000);
}

TEST_F(CspellerTest, ACorrectionCutShortByMemoryGivesNoAnswer)
{
    // Made once, outside the failing scope, and reused for every word, so it usually still holds
    // an earlier answer when a call is cut short.
    d_string *out = init_d_string(64);
    for (const CorrectionCase &k : kCorrections) {
        // Refuses the first allocation, then the second and so on, until a run ends without
        // reaching the refused one. That run has to give the table's answer, and the word is done.
        for (uint64_t nth = 1; nth < 50; nth++) {
            int found = 0;
            bool failed = false;
            {
                // The refusal lasts only for this block, so the checks after it, which allocate
                // strings of their own, run outside it.
                qv_test::FailNthAllocation failing(nth);
                found = suggest_correction_cspeller(out, nullptr, nullptr, k.word, c, nullptr);
                failed = failing.failed();
            }
            if (!failed) {
                EXPECT_EQ(found == 1 ? std::string(get_buff_d_string(out)) : "-", k.want) << k.word;
                break;
            }
            // Refused midway: no answer, neither a part of one nor a later edit's.
            EXPECT_EQ(found, 0) << k.word << " " << nth;
            // The return value alone is not enough: text left in the buffer could be taken for a
            // correction by a caller that reads it anyway.
            EXPECT_EQ(last_c_d_string(out), 0u) << k.word << " " << nth;
        }
    }
    free_d_string(out);
}
