// The Korean dictionary builder's tools: the segment counter and its frequency list (read
// back by the builder's frequency loader), the Chinese-kind wrapper and the conjugation-part
// reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_build.h"
#include "qvcjk/korean/k_mdic_tools.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_tkzo_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/cjk_code_tab.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "zade/lset.h"

namespace {

// Checks the tools from end to end on tiny inputs whose results can be worked out by hand. The
// first fixture wraps a five-word dictionary in a tokenizer, counts text through it and compares
// counters or the bytes of freq.txt, in one test loading that file back into a second tokenizer.
// The second fixture saves a Korean tokenizer and a character map, builds a byte tokenizer from
// the two files and compares the cuts of both tokenizers; it also runs the conjugation-part reader
// over small configurations. Files live in a scratch directory per test, and the kinds must be
// registered before a tokenizer is made. A last test repeats the count while allocations fail.
const std::u16string kLong(22, u'\uD558');   // 하 × 22: one noun past the key length

// Nouns 가 가가 나 and the long one, the particle 는; a word is a noun, a noun and a noun, or
// a noun and a particle. 가가가 has two analyses (가|가가, 가가|가) sharing both segments;
// 나나 one analysis holding 나 twice.
k_mdic_test::dic_lists counter_words()
{
    // No edge leaves state 2, so a word has at most two pieces: 가가가 cannot be read as 가|가|가. State
    // 1 is final too, which lets a single noun stand alone.
    return k_mdic_test::dic_lists{
        .labels = {{"N", {u"\uAC00", u"\uAC00\uAC00", u"\uB098", kLong}}, {"J", {u"\uB294"}}},
        .pattern = {.nb_states = 3,
                    .finals = {1, 2},
                    .edges = {{0, "N", 1}, {1, "N", 2}, {1, "J", 2}},
                    .extra_names = {}},
        .adjectives = {},
        .verbs = {},
        .frequencies = {},
    };
}

// Returns null when either step fails. The dictionary is freed here just when wrapping it failed;
// after success it belongs to the tokenizer, and callers remove the tokenizer alone.
u_tokenizer_o *counter_tokenizer()
{
    qv_test::QuietProgress quiet;
    k_mdic *d = k_mdic_test::make_k_mdic(counter_words());
    if (d == nullptr)
        return nullptr;
    u_tokenizer_o *tokenizer = spkmdic_to_u_tokenizer_o(d);
    if (tokenizer == nullptr)
        rm_k_mdic(d);
    return tokenizer;
}

using j_mdic_test::utf8_of;

// Gives the bytes of a list file as the writer lays them out, high byte first and with no mark in
// front: 나 (U+B098) becomes B0 98, and the digit 1 becomes 00 31.
std::string be16(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// A file that can't be opened gives "(missing)" rather than an empty string, so a comparison can
// tell an absent file from an empty one.
std::string read_all(const std::string &path)
{
    std::string bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "(missing)";
    // An int, because a char could not keep the byte FF apart from EOF.
    int c;
    while ((c = getc(f)) != EOF)
        bytes += static_cast<char>(c);
    p_fclose(f);
    return bytes;
}

// Every test gets a new tokenizer and scratch directory, so counts and files don't carry over from
// one test to the next. Registration runs once, before the first SetUp builds a tokenizer.
class KMdicToolsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void SetUp() override
    {
        tokenizer_ = counter_tokenizer();
        ASSERT_NE(tokenizer_, nullptr);
    }
    void TearDown() override { rm_u_tokenizer_o(tokenizer_, 0); }

    // The counter takes a zero-terminated key, which c_str() supplies. A key that was not counted
    // is expected to give 0.
    int32_t count_of(const k_freq_counter *c, const std::u16string &key)
    {
        return count_of_k_freq_counter(c, reinterpret_cast<const uint16_t *>(key.c_str()));
    }
    // A list file of the given lines, each ended by end.
    std::string list_of(const std::vector<std::string> &paths, const char *end = "\n")
    {
        std::string text;
        // An empty path becomes a bare line end, which is how a test puts an empty line into the
        // list.
        for (const std::string &p : paths)
            text += p + end;
        // The name is fixed, so a test has one list at a time and a later call replaces the
        // earlier one.
        return dir_.write("list.txt", text);
    }

    u_tokenizer_o *tokenizer_ = nullptr;
    qv_test::ScratchDir dir_;
};

// The count of a key is the number of tokens that hold it, not the number of times it occurs:
// neither a second analysis nor a repeat inside one analysis adds to it.
TEST_F(KMdicToolsTest, ATokenCountsEachKeyOnceWhateverItsAnalysesShare)
{
    k_freq_counter *c = init_k_freq_counter(tokenizer_, nullptr, 85, 16);
    ASSERT_NE(c, nullptr);
    // 가가가 twice, 나나 (나 twice in one analysis), 나는, 가가 (one segment), the long noun.
    const std::string text = utf8_of(u"\uAC00\uAC00\uAC00 \uB098\uB098\n\uB098\uB294\n\uAC00\uAC00\uAC00 \uAC00\uAC00\n" +
                                  kLong + u"\n");
    ASSERT_EQ(count_text_k_freq_counter(c, text.data(), text.size()), 1);
    struct row {
        std::u16string key;
        int32_t count;
    };
    // Traced by key: 가 gets 1 from each 가가가; 가가 gets 2 from those and 1 from the token 가가; 나 gets
    // 1 from 나나 and 1 from 나는. The token 가가 could also be split 가|가 under the pattern, but 가 must
    // stay at 2, so just the whole word counts there. The noun of 22 units is stored under its
    // first 20, and its full form is not a key.
    const std::vector<row> rows = {
        {u"\uAC00", 2},         {u"\uAC00\uAC00", 3}, {u"\uB098", 2}, {u"\uB294", 1},
        {kLong.substr(0, 20), 1}, {kLong, 0},         {u"\uAC00\uAC00\uAC00", 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(count_of(c, r.key), r.count) << utf8_of(r.key);
    // The two rows with 0 must not have made keys, neither when counting nor through the lookups
    // above.
    EXPECT_EQ(nb_keys_k_freq_counter(c), 5u);
    rm_k_freq_counter(c);
}

// Pins the file format byte by byte, without help from be16. The corpus line ends in CR LF, and
// the CR must not show up in a key or spoil the match of 나는.
TEST_F(KMdicToolsTest, TheFrequencyListOfATinyCorpus)
{
    const std::string corpus = dir_.write("c.txt", utf8_of(u"\uB098\uB294\r\n"));
    const std::string work = dir_.path();
    ASSERT_EQ(build_k_mdic_freq(list_of({corpus}).c_str(), nullptr, tokenizer_, 85, work.c_str(), nullptr), 1);
    // "1,나,\n1,는,\n", high byte first.
    const unsigned char bytes[] = {0, '1', 0, ',', 0xB0, 0x98, 0, ',', 0, '\n',
                                   0, '1', 0, ',', 0xB2, 0x94, 0, ',', 0, '\n'};
    // The length is passed explicitly because the first byte is 0 and would end a C string at
    // once.
    const std::string golden(reinterpret_cast<const char *>(bytes), sizeof bytes);
    EXPECT_EQ(read_all(dir_.at("freq.txt")), golden);
}

// Splits the corpus of the counting test over two files. 가가가 occurs in both, so the expected 2 for
// 가 holds only if one counter runs across the files. The second file ends without a line end, and
// its long noun must still be counted.
TEST_F(KMdicToolsTest, TwoCorpusFilesCountTogetherAndLoadBackAsFrequencies)
{
    const std::string one = dir_.write("one.txt", utf8_of(u"\uAC00\uAC00\uAC00 \uB098\uB098\n\uB098\uB294\n"));
    const std::string two = dir_.write("two.txt", utf8_of(u"\uAC00\uAC00\uAC00 \uAC00\uAC00\n" + kLong));
    const std::string work = dir_.path() + "/work";
    // The work directory is made beforehand and kept apart from the corpora, so finding freq.txt
    // there shows that the work path was used.
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    // CR LF line ends and an empty line in the list.
    const std::string list = list_of({one, "", two}, "\r\n");
    ASSERT_EQ(build_k_mdic_freq(list.c_str(), nullptr, tokenizer_, 85, work.c_str(), nullptr), 1);
    EXPECT_EQ(access("freq.txt", F_OK), -1);   // nothing in the current directory

    // A second tokenizer, built from the same words without frequencies, so what is found in its
    // dictionary afterwards came from the file.
    u_tokenizer_o *loaded = counter_tokenizer();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(add_freq_k_u_tokenizer_o(loaded, (work + "/freq.txt").c_str()), 1);
    const k_mdic *d = get_k_mdic_spkmdic_tokenizer(loaded);
    EXPECT_EQ(d->nb_freqs, 5u);
    struct row {
        std::u16string key;
        int32_t count;
    };
    for (const row &r : std::vector<row>{{u"\uAC00", 2}, {u"\uAC00\uAC00", 3}, {u"\uB098", 2}, {u"\uB294", 1},
                                         {kLong.substr(0, 20), 1}}) {
        // The set's keys are int32 lists closed by QV_END_OF_LIST, so the 16-bit units are widened
        // and the mark is added before the lookup.
        std::vector<int32_t> key(r.key.begin(), r.key.end());
        key.push_back(static_cast<int32_t>(QV_END_OF_LIST));
        const uint32_t id = in_lset(d->freq_set, key.data());
        ASSERT_NE(id, QV_NONE) << utf8_of(r.key);
        // The id of a key in freq_set is also its index in freqs.
        EXPECT_EQ(get_at_dl_tab(d->freqs, id), r.count) << utf8_of(r.key);
    }
    rm_u_tokenizer_o(loaded, 0);
}

// The missing file comes first in the list, so the good one is counted only if the build goes on
// after the failure. The result is still 1, and the one error raised has the warning code.
TEST_F(KMdicToolsTest, AnUnreadableCorpusFileIsSkippedWithAWarning)
{
    const std::string good = dir_.write("good.txt", utf8_of(u"\uB098\uB294\n"));
    const std::string missing = dir_.at("missing.txt");
    const std::string work = dir_.path();
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(build_k_mdic_freq(list_of({missing, good}).c_str(), nullptr, tokenizer_, 85, work.c_str(), nullptr),
              1);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(errors.last(), "Unable to open [" + missing + "]\n");
    EXPECT_EQ(read_all(dir_.at("freq.txt")), be16(u"1,\uB098,\n1,\uB294,\n"));
}

// With 21 files the indexes run from 0 to 20, and 0, 10 and 20 are printed: 2 + 3 + 3 = 8 bytes.
// The same path is listed 21 times and counted every time, so repeats in the list are not dropped.
TEST_F(KMdicToolsTest, ProgressGoesToTheConsoleEveryTenthFile)
{
    const std::string corpus = dir_.write("c.txt", utf8_of(u"\uB098\n"));
    const std::string work = dir_.path();
    FILE *console = tmpfile();
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(build_k_mdic_freq(list_of(std::vector<std::string>(21, corpus)).c_str(), nullptr, tokenizer_, 85,
                                work.c_str(), console),
              1);
    // The build leaves the stream positioned after its output; reading has to start again from the
    // beginning.
    rewind(console);
    // Zero-filled and read one byte short of its size, so the text is terminated for the string
    // comparison.
    char buffer[64] = {};
    EXPECT_EQ(fread(buffer, 1, sizeof buffer - 1, console), 8u);
    EXPECT_STREQ(buffer, "0\n10\n20\n");
    p_fclose(console);
    // 나 in 21 files.
    EXPECT_EQ(read_all(dir_.at("freq.txt")), be16(u"21,\uB098,\n"));
}

// The blocks depend on their order: none of the first three leaves a freq.txt behind, so the link
// can be created under that name in the last one. A new recorder in each block keeps earlier
// errors out of its checks.
TEST_F(KMdicToolsTest, FailuresAreErrorsAndAnEmptyCountWritesNothing)
{
    const std::string latin = dir_.write("latin.txt", "abc def\n\n");
    const std::string korean = dir_.write("korean.txt", utf8_of(u"\uB098\n"));
    const std::string work = dir_.path();
    {
        qv_test::ErrorRecorder errors;
        // Text without a known word is a success with no keys, and then no file is created, not
        // even an empty one.
        EXPECT_EQ(build_k_mdic_freq(list_of({latin}).c_str(), nullptr, tokenizer_, 85, work.c_str(), nullptr), 1);
        EXPECT_EQ(errors.count(), 0u);
        EXPECT_FALSE(qv_test::exists(dir_.at("freq.txt")));
    }
    {
        qv_test::ErrorRecorder errors;
        const std::string missing = dir_.at("no-list.txt");
        // A missing list gives 0 and an error, whereas a missing corpus named in the list gives a
        // warning and the build goes on.
        EXPECT_EQ(build_k_mdic_freq(missing.c_str(), nullptr, tokenizer_, 85, work.c_str(), nullptr), 0);
        EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
        EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    }
    const std::string list = list_of({korean});
    {
        qv_test::ErrorRecorder errors;
        // The corpus is readable and has a key to write, so the null work directory is what makes
        // this build fail.
        EXPECT_EQ(build_k_mdic_freq(list.c_str(), nullptr, tokenizer_, 85, nullptr, nullptr), 0);
        EXPECT_EQ(errors.last(), "No work directory for freq.txt\n");
    }
    {
        // A link in the work directory is not followed: its target keeps its bytes.
        const std::string target = dir_.write("target.txt", "keep");
        ASSERT_EQ(symlink(target.c_str(), dir_.at("freq.txt").c_str()), 0);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_k_mdic_freq(list.c_str(), nullptr, tokenizer_, 85, work.c_str(), nullptr), 0);
        EXPECT_EQ(errors.last(), "Unable to open " + dir_.at("freq.txt") + ".\n");
        EXPECT_EQ(read_all(target), "keep");
    }
}

// The lambda counts a run as successful only when the writer returns 1, so a failed write that was
// not reported would show up in the loop.
TEST_F(KMdicToolsTest, TheListWriterReportsEveryFailingWrite)
{
    k_freq_counter *c = init_k_freq_counter(tokenizer_, nullptr, 85, 16);
    ASSERT_NE(c, nullptr);
    const std::string text = utf8_of(u"\uAC00\uAC00\uAC00 \uB098\uB294\n");
    ASSERT_EQ(count_text_k_freq_counter(c, text.data(), text.size()), 1);
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *out) { return write_k_freq_counter(out, c) == 1; });
    // Keys in order of first sight: the analysis 가가|가 comes first.
    EXPECT_EQ(whole, be16(u"1,\uAC00\uAC00,\n1,\uAC00,\n1,\uB098,\n1,\uB294,\n"));
    rm_k_freq_counter(c);
}

class KoreanTkzoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    qv_test::ScratchDir dir_;
};

// The texts of the Korean tokenizer's tokens over text, joined by " | ".
std::string korean_words(u_tokenizer_o *tokenizer, const std::u16string &text)
{
    // One token object serves the whole loop, so its text is copied into out before the next call.
    // The text must stay alive until the loop ends, since the same pointer goes into each call.
    std::string out;
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    const uint16_t *units = reinterpret_cast<const uint16_t *>(text.c_str());
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units); t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, units)) {
        if (!out.empty())
            out += " | ";
        out += utf8_of(std::u16string(reinterpret_cast<const char16_t *>(get_buff_d_ustring(t->text)),
                                   last_c_d_ustring(t->text)));
    }
    rm_token_u_tokenizer_o(tokenizer, token, token->owner);
    return out;
}

// The byte texts of a byte tokenizer's tokens, joined by " | ".
std::string byte_words(tokenizer_o *tk, const std::string &text)
{
    // Same loop and separator as korean_words, so the two results can be compared as plain
    // strings.
    std::string out;
    token *t = getToken_tokenizer_o(tk);
    for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tk, t, text.c_str())) {
        if (!out.empty())
            out += " | ";
        out += get_buff_d_string(k->text);
    }
    rmToken_tokenizer_o(tk, t, t->owner);
    return out;
}

// Goes through files only: the builder gets three paths, so tokenizer and map are saved first. The
// map object can be removed right after saving, while the Korean tokenizer is kept to produce the
// expected cuts.
TEST_F(KoreanTkzoTest, TheWrappedFileCutsUtf8TextAsTheKoreanTokenizerDoes)
{
    u_tokenizer_o *korean = k_utkzo_support::tokenizer_of(false);
    ASSERT_NE(korean, nullptr);
    const std::string utkzo = dir_.at("korean.utkzo");
    ASSERT_EQ(save_u_tokenizer_o(utkzo.c_str(), korean), 1);
    chmap *map = chinese_tkzo_support::small_chmap();
    ASSERT_NE(map, nullptr);
    const std::string map_path = dir_.at("map.chmap");
    ASSERT_EQ(save_chmap(map_path.c_str(), map), 1);
    rm_chmap(map, 0);

    const std::string out = dir_.at("korean.tkzo");
    // The first 12 bytes of the result are three little-endian int32 values, compared as one
    // string.
    ASSERT_EQ(build_korean_tkzo_from_utkzo(out.c_str(), utkzo.c_str(), map_path.c_str()), 1);
    // int32 0, the tokenizer file type, then the Chinese kind's tag.
    EXPECT_EQ(read_all(out).substr(0, 12), qv_test::le32(0) + qv_test::le32(8872393) + qv_test::le32(544590807));
    // The loader is given nothing but the path, so it has to find the kind of tokenizer from the
    // file itself.
    tokenizer_o *tk = universal_load_tokenizer_o(out.c_str());
    ASSERT_NE(tk, nullptr);
    const std::u16string text = u"\uAC00\uB098\uB2E4 \uB2E4\uB294 \uAC11\uB2C8\uB2E4";   // 가나다 다는 갑니다
    const std::string want = korean_words(korean, text);
    // The expected cuts are checked against a literal first; otherwise two tokenizers that both
    // returned nothing would agree.
    EXPECT_EQ(want, utf8_of(u"\uAC00\uB098\uB2E4 | \uB2E4\uB294 | \uAC11\uB2C8\uB2E4"));
    EXPECT_EQ(byte_words(tk, utf8_of(text)), want);
    rm_tokenizer_o(tk, 0);
    rm_u_tokenizer_o(korean, 0);

    {
        qv_test::ErrorRecorder errors;
        const std::string bad = dir_.at("no/such/dir.tkzo");
        EXPECT_EQ(build_korean_tkzo_from_utkzo(bad.c_str(), utkzo.c_str(), map_path.c_str()), 0);
        EXPECT_EQ(errors.last(), "Can't open tkzo to write\n");
    }
    {
        qv_test::ErrorRecorder errors;
        const std::string other = dir_.at("other.tkzo");
        EXPECT_EQ(build_korean_tkzo_from_utkzo(other.c_str(), utkzo.c_str(), dir_.at("none.chmap").c_str()), 0);
        EXPECT_GT(errors.count(), 0u);
        // Now the map exists and the tokenizer file is the missing input. The same output name
        // serves both calls, so one check afterwards covers both.
        EXPECT_EQ(build_korean_tkzo_from_utkzo(other.c_str(), dir_.at("none.utkzo").c_str(), map_path.c_str()), 0);
        EXPECT_FALSE(qv_test::exists(other));   // inputs first: nothing created for a missing one
    }
    {
        // A device that takes no bytes: the failure is reported and the device stays.
        qv_test::ErrorRecorder errors;
        // On Linux this device can be opened for writing but fails writes for lack of space, so
        // the error comes after a successful open, unlike the missing directory above.
        EXPECT_EQ(build_korean_tkzo_from_utkzo("/dev/full", utkzo.c_str(), map_path.c_str()), 0);
        EXPECT_EQ(errors.last(), "/dev/full: write error\n");
        EXPECT_TRUE(qv_test::exists("/dev/full"));
    }
}

// Runs the reader over pairs of configuration and code table. A part file that is empty is
// accepted, while one holding a single byte makes the read fail.
TEST_F(KoreanTkzoTest, ConjugationPartsReadOnlyAnEmptyTable)
{
    // A table with no entries is written out to get a code table file of full length; cut.tab,
    // with 100 bytes, stands for one that ends too early.
    ksc_tab *table = init_ksc_tab(CJK_CODE_TAB_SIZE);
    ASSERT_NE(table, nullptr);
    const std::string codes = dir_.at("ksc.tab");
    FILE *f = fopen(codes.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write_ksc_tab(f, table), 1);
    p_fclose(f);
    rm_ksc_tab(table);
    const std::string cut = dir_.write("cut.tab", std::string(100, '\0'));
    const std::string empty = dir_.write("empty.parts", "");
    const std::string full = dir_.write("full.parts", "x");
    const std::string missing = dir_.at("none.parts");
    struct row {
        std::string config;   // text of the configuration, or "" for no file
        std::string code_table;
        int result;
        std::string raised;   // the last error, "" for none
    };
    // The second row shows that a CR at the line end and the text after the comma are not taken as
    // part of the path. In the third, the first part file passes and the second fails, so a later
    // line with the same key is read as well. The last three rows fail on a missing configuration,
    // a missing code table and a short one.
    const std::vector<row> rows = {
        {"LANG=ko\n", codes, 1, ""},
        {"LANG=ko\r\nVERB_PARTICLE=" + empty + ",ignored\r\n", codes, 1, ""},
        {"VERB_PARTICLE=" + empty + "\nVERB_PARTICLE=" + full + "\n", codes, 0, "infinite loop!\n"},
        {"VERB_PARTICLE=" + missing + ",x\n", codes, 0, "Unable to open " + missing + "."},
        {"", codes, 0, "Unable to open " + dir_.at("none.conf") + "."},
        {"LANG=ko\n", dir_.at("none.tab"), 0, "Unable to open " + dir_.at("none.tab") + "."},
        {"LANG=ko\n", cut, 0, "Truncated code table\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.config);
        // none.conf is never written, so an empty config text stands for a missing file; the other
        // rows rewrite conj.conf in turn.
        const std::string config = r.config.empty() ? dir_.at("none.conf") : dir_.write("conj.conf", r.config);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_conj_parts(config.c_str(), r.code_table.c_str()), r.result);
        EXPECT_EQ(errors.last(), r.raised);
    }
}

}  // namespace

namespace {

// Fails the first allocation, then the second, and so on. Each run must give either nothing or the
// complete list; a list lacking a key or with a lower count is an error.
TEST_F(KMdicToolsTest, RunningOutOfMemoryFailsTheCountOrGivesTheWholeList)
{
    const std::string text = utf8_of(u"\uAC00\uAC00\uAC00 \uB098\uB294\n\uB098\uB098\n");
    // Counted and written; "" when a step failed.
    auto list = [&]() -> std::string {
        k_freq_counter *c = init_k_freq_counter(tokenizer_, nullptr, 85, 16);
        FILE *out = tmpfile();
        std::string bytes;
        // The order matters: both pointers are checked before use, and writing starts only after
        // the whole text was counted.
        if (c != nullptr && out != nullptr && count_text_k_freq_counter(c, text.data(), text.size()) == 1 &&
            write_k_freq_counter(out, c) == 1) {
            // After the write the stream position equals the number of bytes written, which sizes
            // the buffer before rewinding.
            bytes.resize(static_cast<size_t>(ftell(out)));
            rewind(out);
            if (fread(bytes.data(), 1, bytes.size(), out) != bytes.size())
                bytes = "(short read)";
        }
        if (out != nullptr)
            p_fclose(out);
        rm_k_freq_counter(c);
        return bytes;
    };
    const std::string whole = list();
    // The baseline is made before any allocation is refused and checked against a literal: 나 gets
    // 1 from 나는 and 1 from 나나, so 2.
    ASSERT_EQ(whole, be16(u"1,\uAC00\uAC00,\n1,\uAC00,\n2,\uB098,\n1,\uB294,\n"));
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::ErrorRecorder errors;
        qv_test::FailNthAllocation failing(nth);
        const std::string got = list();
        // No refusal took place, so the run needed fewer than nth allocations and all of them have
        // been tried; this ends the otherwise unbounded loop.
        if (!failing.failed()) {
            EXPECT_EQ(got, whole);
            break;
        }
        if (!got.empty()) {
            EXPECT_EQ(got, whole);   // a refusal the code recovered from
        }
    }
}

}  // namespace
