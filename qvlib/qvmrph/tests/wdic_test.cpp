// The word dictionary: making, stored layouts by version, release, the dump, the settings
// readers, and the development records and their pool.
#include "qvmrph/wdic/wdic.h"

#include <gtest/gtest.h>

#include <string>

#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/tests/wdic_test_support.h"
#include "qvmrph/wdic/wdic_lingp_info.h"
#include "qvstd/binio.h"
#include "qvstd/lingp_info.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using wdic_test::display_of;
using wdic_test::make_wdic;
using wdic_test::stored;

wdic *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_wdic);
}

// The stream of the version-2 layout: header words, the compiled dictionary, the automaton.
std::string version_2_of(const wdic *w, int32_t version = 2)
{
    // Each part comes from its own writer, the compiled dictionary before the automaton, and
    // nothing follows the automaton: this layout has no tags for a tokenizer or a dictionary.
    const std::string md = qv_test::bytes_written_by([&](FILE *f) { return write_mrph_dic(f, w->mrph_dic) == 1; });
    const std::string words = qv_test::bytes_written_by([&](FILE *f) { return write_fso_stream(f, w->words) == 1; });
    return qv_test::le32(WDIC_TYPE) + qv_test::le32(version) + md + words;
}

// The counts start from different bases: a new word dictionary has count 0, while its parts count
// their holders from 1. The compiled dictionary and the dictionary end at 1, held by the record
// alone, and the automaton at 2, as the record and the dictionary both hold it.
TEST(Wdic, MakeHoldsItsPartsAndTheDictionaryTakesTheWords)
{
    mdic *dictionary = wdic_test::make_dictionary();
    fso *words = at_l13_to_fsobject(init_at_l13(2));   // another automaton than the dictionary's own
    fso *own = dictionary->words;
    own->count++;              // kept here to see the dictionary give its use back
    // Taken after the extra use above, so the expected value is one less: the dictionary drops its
    // own automaton when it takes the new one, and the test's use keeps that automaton readable.
    const uint32_t own_uses = own->count;
    wdic *w = make_wdic_from_fso(words, wdic_test::make_mrph_dic(), nullptr, dictionary);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(w->words, words);
    EXPECT_EQ(dictionary->words, words);
    EXPECT_EQ(words->count, 2u);   // the record's and the dictionary's
    EXPECT_EQ(own->count, own_uses - 1);
    EXPECT_EQ(w->mrph_dic->count, 1u);
    EXPECT_EQ(dictionary->count, 1u);
    EXPECT_EQ(w->morpho_dic, nullptr);
    rm_wdic(w, 0);
    // The use taken at the start is given back last, after the count of this automaton has been
    // checked.
    rm_fsobject(own);
}

TEST(Wdic, InitIsEmptyAndAnEditableAutomatonIsWrapped)
{
    wdic *empty = init_wdic();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(empty->owner, 0);
    EXPECT_EQ(empty->mrph_dic, nullptr);
    EXPECT_EQ(empty->words, nullptr);
    EXPECT_EQ(empty->mdic, nullptr);
    rm_wdic(empty, 0);

    at_l13 *a = init_at_l13(4);
    wdic *w = make_wdic_from_at_l13(a, wdic_test::make_mrph_dic());
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->words, nullptr);
    // The wrapper points at the very automaton passed in, not at a copy, so releasing w also
    // disposes of a and the test doesn't free it.
    EXPECT_EQ(w->words->surface, a);
    EXPECT_EQ(w->tokenizer, nullptr);
    rm_wdic(w, 0);
}

TEST(Wdic, RoundTripWithAndWithoutTokenizerAndDictionary)
{
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "bare");
        wdic *w = make_wdic(full);
        const std::string bytes = stored(w);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(WDIC_TYPE) + qv_test::le32(WDIC_VERSION));
        if (!full) {   // both tags say "absent" and close the record
            // The last eight bytes are two four-byte tags, one for each optional part. A bare
            // record still writes both, so a reader always finds them after the automaton.
            EXPECT_EQ(bytes.substr(bytes.size() - 8), qv_test::le32(WDIC_ABSENT_TAG) + qv_test::le32(WDIC_ABSENT_TAG));
        }
        qv_test::ErrorRecorder errors;
        wdic *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr) << errors.last();
        // The current layout must read without any message, unlike version 2, which returns a
        // record but reports a warning.
        EXPECT_EQ(errors.count(), 0u) << errors.last();
        EXPECT_EQ(display_of(back), display_of(w));
        EXPECT_EQ(back->morpho_dic, nullptr);
        for (const char *word : {"cat", "walks", "dog"})
            EXPECT_EQ(isin_asword_det_fso(back->words, word), isin_asword_det_fso(w->words, word)) << word;
        // Checked against a number as well, because two automata that both lacked the word would
        // also agree in the loop above.
        EXPECT_EQ(isin_asword_det_fso(back->words, "walks"), 2u);
        if (full) {
            ASSERT_NE(back->tokenizer, nullptr);
            EXPECT_EQ(back->tokenizer->kind, w->tokenizer->kind);
            ASSERT_NE(back->mdic, nullptr);
            // The sharing is restored on reading: the dictionary points at the record's automaton
            // and has none of its own, which is why the count below is 2.
            EXPECT_EQ(back->mdic->words, back->words);
            EXPECT_STREQ(code_text_morpho_dic(back->mdic->codes, 2), code_text_morpho_dic(w->mdic->codes, 2));
            EXPECT_EQ(back->words->count, 2u);   // the record's and the dictionary's
        } else {
            EXPECT_EQ(back->tokenizer, nullptr);
            EXPECT_EQ(back->mdic, nullptr);
        }
        // Writing the record that was read gives the same bytes, so nothing stored is lost or
        // reordered on the way through.
        EXPECT_EQ(stored(back), bytes);
        rm_wdic(back, 0);
        rm_wdic(w, 0);
    }
}

TEST(Wdic, VersionTwoReadsWithTheWarningAndHoldsOnlyItsTwoParts)
{
    wdic *w = make_wdic(true);
    qv_test::ErrorRecorder errors;
    wdic *back = read_bytes(version_2_of(w));
    ASSERT_NE(back, nullptr) << errors.last();
    // Exactly one error is recorded although a record is returned: here the error channel carries
    // a warning, so callers must judge success by the pointer and not by the error count.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].code, 1u);
    EXPECT_EQ(errors.last(), "Old version (predates 1998-2-20)\n");
    EXPECT_EQ(back->tokenizer, nullptr);
    EXPECT_EQ(back->mdic, nullptr);
    // w has a tokenizer and a dictionary and back has neither, yet the dumps agree, so equal dumps
    // alone don't prove that the optional parts were read.
    EXPECT_EQ(display_of(back), display_of(w));
    rm_wdic(back, 0);
    rm_wdic(w, 0);
}

TEST(Wdic, AWrongTypeOrAnUnknownVersionIsRefusedAndReadingStops)
{
    wdic *w = make_wdic(false);
    // Drops the eight header bytes, type and version. What remains is a valid body, so each case
    // below can be refused only for its header words.
    const std::string body = version_2_of(w).substr(8);
    struct refused {
        int32_t type, version;
        const char *message;
        // 4 means the type was refused before the version was read, and 8 means both words were
        // read but nothing of the body.
        long stops_at;   // bytes taken from the stream
    };
    const refused cases[] = {
        {WDIC_TYPE + 1, 3, "Incorrect object type (779343)\n", 4},
        {0, 3, "Incorrect object type (0)\n", 4},
        {WDIC_TYPE, 1, "Old/unknown version\n", 8},
        {WDIC_TYPE, 4, "Old/unknown version\n", 8},
        {WDIC_TYPE, 0, "Old/unknown version\n", 8},
        {WDIC_TYPE, -1, "Old/unknown version\n", 8},
    };
    for (const refused &c : cases) {
        SCOPED_TRACE(c.message);
        SCOPED_TRACE(c.version);
        // The stream is opened here rather than through read_bytes because its position is needed
        // after the read.
        FILE *in = qv_test::stream_of(qv_test::le32(c.type) + qv_test::le32(c.version) + body);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_wdic(in), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), c.message);
        EXPECT_EQ(ftell(in), c.stops_at);
        fclose(in);
    }
    rm_wdic(w, 0);
}

TEST(Wdic, EveryCutOfTheStoredRecordIsRefused)
{
    wdic *w = make_wdic(true);
    const std::string bytes = stored(w);
    qv_test::ErrorRecorder errors;
    // n runs from 0, an empty stream, to one byte short of the whole record, so a cut inside every
    // part and inside the closing tags is tried.
    for (size_t n = 0; n < bytes.size(); n++) {
        wdic *back = read_bytes(bytes.substr(0, n));
        EXPECT_EQ(back, nullptr) << n;
        // Releases a record that was returned against expectation, so that a failure doesn't also
        // leak. In the expected case back is null, which rm_wdic accepts.
        rm_wdic(back, 0);
    }
    rm_wdic(w, 0);
}

TEST(Wdic, AWrongTagAfterTheAutomatonIsRefused)
{
    wdic *w = make_wdic(false);
    std::string bytes = stored(w);
    // In a bare record the two closing tags start eight and four bytes from the end, so each pass
    // spoils one of them.
    for (size_t from_end : {8u, 4u}) {
        SCOPED_TRACE(from_end);
        // A fresh copy for each pass keeps the other tag good, so the refusal comes from the one
        // that was changed.
        std::string bad = bytes;
        bad.replace(bad.size() - from_end, 4, qv_test::le32(12345));
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bad), nullptr);
        EXPECT_TRUE(errors.any_starts_with("Corrupt wdic stream")) << errors.last();
    }
    rm_wdic(w, 0);
}

TEST(Wdic, WriterReportsEveryFailingWrite)
{
    wdic *w = make_wdic(true);
    const std::string bytes =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_wdic(f, w) == 1; });
    // The loop's result must match a plain write, which also shows that the failed attempts left w
    // unchanged.
    EXPECT_EQ(bytes, stored(w));
    rm_wdic(w, 0);
}

TEST(Wdic, ARecordWithoutItsPartsIsNotWritten)
{
    wdic *empty = init_wdic();
    qv_test::ErrorRecorder errors;
    // The writer refuses the record before any byte goes out: the stored text is empty, with no
    // header left behind.
    EXPECT_EQ(stored(empty), "");
    EXPECT_EQ(errors.last(), "A word dictionary without mrph_dic cannot be written\n");
    rm_wdic(empty, 0);
}

// While the count is above 1, a release counts only if its owner matches: 3 stays 3 for owner 8,
// then owner 7 takes it to 2 and 1. At 1 the owner no longer matters and the record is freed.
TEST(Wdic, ReleaseLowersSharedCountsAndFreesTheLastUseWhateverTheOwner)
{
    wdic *w = make_wdic(true);
    w->owner = 7;
    w->count = 3;
    rm_wdic(w, 8);   // another owner: nothing
    EXPECT_EQ(w->count, 3);
    rm_wdic(w, 7);
    EXPECT_EQ(w->count, 2);
    rm_wdic(w, 7);
    EXPECT_EQ(w->count, 1);
    rm_wdic(w, 8);   // the last use goes even for another owner (the sanitizer sees a leak otherwise)
    rm_wdic(nullptr, 0);
}

TEST(Wdic, DisplayListsTheCodesThenTheAutomaton)
{
    wdic *w = make_wdic(false);
    const std::string text = display_of(w);
    // The codes are dumped on their own first, so the expected text follows the dump's format
    // instead of repeating it here.
    const std::string codes = qv_test::bytes_written_by([&](FILE *f) {
        display_mrph_dic(f, w->mrph_dic, MRPH_DIC_NONE);
        return true;
    });
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(text.rfind("Structure of type WDIC:\nMRPH_DIC:\n" + codes + "FSOBJECT:\n", 0), 0u) << text;
    // The three headings take 24 + 10 + 10 = 44 characters. A text longer than the codes plus 45
    // therefore has a listing after the FSOBJECT heading.
    EXPECT_GT(text.size(), codes.size() + 45);
    rm_wdic(w, 0);
}

TEST(Wdic, UnifyRelabelsTheCompiledDictionary)
{
    wdic *w = make_wdic(false);
    alph_o *other = init_default_alph_o(16);
    inAddString_alph_o(other, "V");   // so that the labels move
    EXPECT_EQ(unify_alph_wdic(w, other, 0), 1);
    EXPECT_EQ(w->mrph_dic->alph, other);
    // After the call this is a number of the new alphabet. Reading it back as "N" shows that the
    // transitions were renumbered along with the swap of the alphabet pointer, since an old number
    // would give another string or none.
    const uint32_t n = w->mrph_dic->trans[0];
    char text[16] = {};
    ASSERT_EQ(other->slots.getString(other, text, sizeof text, n), 1);
    EXPECT_STREQ(text, "N");
    // The test doesn't release other itself: the compiled dictionary holds it now, and it goes
    // with w.
    rm_wdic(w, 0);
}

// ------------------------------------------------------------ settings

class WdicSettings : public ::testing::Test {
  protected:
    // Runs after each test, also when an ASSERT leaves the body early, so the settings are
    // released on every path.
    void TearDown() override { rm_lingp_info(settings_, 0); }
    std::string path(const char *name) const { return dir_.path() + "/" + name; }
    qv_test::ScratchDir dir_;
    lingp_info *settings_ = init_lingp_info();
};

TEST_F(WdicSettings, TheNamedFileIsReadAndItsErrorsAreClear)
{
    wdic *w = make_wdic(true);
    const std::string good = path("good.wdic"), other = path("other.wdic");
    FILE *f = fopen(good.c_str(), "wb");
    ASSERT_TRUE(write_file_type(f, 1, WDIC_TYPE) && write_wdic(f, w));
    p_fclose(f);
    f = fopen(other.c_str(), "wb");
    // The record inside is the same valid one as in good.wdic and only the file header's type
    // differs, so the refusal comes from the header.
    ASSERT_TRUE(write_file_type(f, 1, WDIC_TYPE + 1) && write_wdic(f, w));
    p_fclose(f);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_wdic_lingp_info(settings_), nullptr);
    EXPECT_EQ(errors.last(), "No automaton dictionary specified.");
    // Null settings are treated like settings that name no file, with the same message.
    EXPECT_EQ(read_wdic_lingp_info(nullptr), nullptr);
    EXPECT_EQ(errors.last(), "No automaton dictionary specified.");
    const std::string missing = path("missing.wdic");
    set_wdic_lingp_info(settings_, missing.c_str());
    EXPECT_EQ(read_wdic_lingp_info(settings_), nullptr);
    EXPECT_EQ(errors.last(), "I can't open the dictionary file " + missing + ".");
    set_wdic_lingp_info(settings_, other.c_str());
    EXPECT_EQ(read_wdic_lingp_info(settings_), nullptr);
    EXPECT_EQ(errors.last(), "Unknown dictionary file type in " + other + ".");
    // One error for each refused read: no name, null settings, missing file, wrong type. A second
    // message for the same failure would show up here.
    EXPECT_EQ(errors.count(), 4u);

    // Through the program option.
    std::string option = "-set_wdic";
    // The first entry stands for the program name and is null, so the parser must start at the
    // second. The option is kept in a std::string because argv needs writable characters.
    char *argv[] = {nullptr, option.data(), const_cast<char *>(good.c_str())};
    lingp_info *parsed = lingparg(3, argv);
    wdic *back = read_wdic_lingp_info(parsed);
    ASSERT_NE(back, nullptr) << errors.last();
    EXPECT_EQ(display_of(back), display_of(w));
    rm_wdic(back, 0);
    rm_lingp_info(parsed, 0);
    rm_wdic(w, 0);
}

TEST_F(WdicSettings, TheLexicalSyntaxAutomatonAndItsErrors)
{
    wdic *w = make_wdic(false);
    const std::string good = path("lex.fso"), other = path("lex.other");
    ASSERT_EQ(save_fso(good.c_str(), w->words), 1);
    FILE *f = fopen(other.c_str(), "wb");
    // The stream after the header is a valid automaton, so only the file type can make the reader
    // refuse this file.
    ASSERT_TRUE(write_file_type(f, 106, WDIC_TYPE) && write_fso_stream(f, w->words));
    fclose(f);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_lex_syntax_lingp_info(settings_), nullptr);
    EXPECT_EQ(errors.last(), "No lex_syntax automaton specified.");
    const std::string missing = path("missing.fso");
    set_lex_syntax_lingp_info(settings_, missing.c_str());
    EXPECT_EQ(read_lex_syntax_lingp_info(settings_), nullptr);
    // These messages have their own wording and no closing period, unlike those of the word
    // dictionary's reader. The comparison is exact, so the two sets can't be swapped.
    EXPECT_EQ(errors.last(), "I can't open " + missing);
    set_lex_syntax_lingp_info(settings_, other.c_str());
    EXPECT_EQ(read_lex_syntax_lingp_info(settings_), nullptr);
    EXPECT_EQ(errors.last(), "Unknown automaton file type in " + other);
    EXPECT_EQ(errors.count(), 3u);

    std::string option = "-set_lex_syntax";
    char *argv[] = {nullptr, option.data(), const_cast<char *>(good.c_str())};
    lingp_info *parsed = lingparg(3, argv);
    fso *back = read_lex_syntax_lingp_info(parsed);
    ASSERT_NE(back, nullptr) << errors.last();
    // The word's value comes back and not just its presence. "dog" is compared with the source
    // automaton, so the check holds whatever value it has there.
    EXPECT_EQ(isin_asword_det_fso(back, "walks"), 2u);
    EXPECT_EQ(isin_asword_det_fso(back, "dog"), isin_asword_det_fso(w->words, "dog"));
    rm_fsobject(back);
    rm_lingp_info(parsed, 0);
    rm_wdic(w, 0);
}

// ------------------------------------------------------------ development records

TEST(WdicDevelopment, ARecordHoldsTheDictionaryAnAutomatonOverItsAlphabetAndAString)
{
    wdic *w = make_wdic(false);
    w->count++;   // the test's own use, so the record outlives the development record
    get_fso_engine_dev_tfw *dev = init_get_fso_engine_dev_tfw(w);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->wdic, w);
    // The test's use plus the one the development record takes. The alphabet below is likewise at
    // 2, held by the compiled dictionary and by the record's automaton.
    EXPECT_EQ(w->count, 2);
    ASSERT_NE(dev->at, nullptr);
    EXPECT_EQ(dev->at->alph, w->mrph_dic->alph);
    EXPECT_EQ(dev->at->count, 1u);
    EXPECT_EQ(w->mrph_dic->alph->count, 2u);
    ASSERT_NE(dev->text, nullptr);
    rm_get_fso_engine_dev_tfw(dev, 0);
    EXPECT_EQ(w->count, 1);
    EXPECT_EQ(w->mrph_dic->alph->count, 1u);
    rm_wdic(w, 0);
}

// A dictionary of count 0 is its maker's: records made and released over it, one after the
// other or two at once, leave it to the maker, who frees it last.
TEST(WdicDevelopment, RecordsOverADictionaryOfCountZeroNeverFreeIt)
{
    wdic *w = make_wdic(false);
    ASSERT_EQ(w->count, 0);
    get_fso_engine_dev_tfw *first = init_get_fso_engine_dev_tfw(w);
    ASSERT_NE(first, nullptr);
    rm_get_fso_engine_dev_tfw(first, 0);
    get_fso_engine_dev_tfw *one = init_get_fso_engine_dev_tfw(w);
    get_fso_engine_dev_tfw *two = init_get_fso_engine_dev_tfw(w);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    rm_get_fso_engine_dev_tfw(two, 0);
    rm_get_fso_engine_dev_tfw(one, 0);
    // Both 0 and 1 are accepted: what matters is that w is still there after three records were
    // made and released over it, not how the maker's hold is counted.
    EXPECT_LE(w->count, 1);   // the maker's hold alone (read here: freed memory under ASan)
    EXPECT_NE(w->mrph_dic, nullptr);
    rm_wdic(w, 0);
}

TEST(WdicDevelopment, ARecordOverAnOwnedDictionaryLeavesItsCountsAlone)
{
    wdic *w = make_wdic(false);
    w->owner = 5;
    w->mrph_dic->alph->owner = 5;
    // A nonzero owner on both objects makes the development record borrow them: making and
    // releasing it leaves the dictionary at 0 and the alphabet at 1.
    get_fso_engine_dev_tfw *dev = init_get_fso_engine_dev_tfw(w);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(w->mrph_dic->alph->count, 1u);
    rm_get_fso_engine_dev_tfw(dev, 0);
    // Still there: the record never held a use of it.
    EXPECT_EQ(w->count, 0);
    EXPECT_EQ(w->mrph_dic->alph->count, 1u);
    // The tags are cleared before the final release, which is made as owner 0.
    w->owner = 0;
    w->mrph_dic->alph->owner = 0;
    rm_wdic(w, 0);
}

TEST(WdicDevelopment, ThePoolHandsOutFreeRecordsOfTheSameDictionary)
{
    wdic *w = make_wdic(false);
    wdic *v = make_wdic(false);
    w->count = v->count = 1;   // the test's own uses
    wdic_tfw_engine *pool = init_wdic_tfw_engine();
    ASSERT_NE(pool, nullptr);
    get_fso_engine_dev_tfw *a = get_tfwe_wdic_tfw_engine(pool, w);
    get_fso_engine_dev_tfw *b = get_tfwe_wdic_tfw_engine(pool, w);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // n counts the records the pool has made, in use or free. A release doesn't lower it, and
    // handing out a free record again doesn't raise it.
    EXPECT_EQ(pool->n, 2u);
    release_tfwe_wdic_tfw_engine(pool, a);
    // a is free at this point but was built over w, so a request for v makes a third record. The
    // next request for w gets a back and n stays at 3.
    get_fso_engine_dev_tfw *other = get_tfwe_wdic_tfw_engine(pool, v);   // not a's dictionary
    EXPECT_NE(other, a);
    EXPECT_EQ(other->wdic, v);
    EXPECT_EQ(get_tfwe_wdic_tfw_engine(pool, w), a);
    EXPECT_EQ(pool->n, 3u);
    release_tfwe_wdic_tfw_engine(pool, b);
    release_tfwe_wdic_tfw_engine(pool, b);   // twice: the second finds no in-use entry
    EXPECT_EQ(get_tfwe_wdic_tfw_engine(pool, w), b);
    // If the double release had listed b as free twice, this request would hand out b again while
    // it is in use. It must get a new record instead, which takes n to 4.
    EXPECT_EQ(get_tfwe_wdic_tfw_engine(pool, w) != b, true);
    EXPECT_EQ(pool->n, 4u);

    // Growth past the initial sizes.
    for (int i = 0; i < 40; i++)
        ASSERT_NE(get_tfwe_wdic_tfw_engine(pool, v), nullptr);
    // The 4 records from before plus 40 new ones: none is released in the loop, so no request can
    // reuse one.
    EXPECT_EQ(pool->n, 44u);
    // The test's own use, the record in other and the 40 of the loop: 1 + 1 + 40 = 42.
    EXPECT_EQ(v->count, 42);

    pool->count = 2;
    pool->owner = 3;
    // The pool follows the same release rule as the dictionary: with the count above 1, another
    // owner changes nothing, and the last use goes whoever asks.
    rm_wdic_tfw_engine(pool, 4);
    EXPECT_EQ(pool->count, 2);
    rm_wdic_tfw_engine(pool, 3);
    EXPECT_EQ(pool->count, 1);
    rm_wdic_tfw_engine(pool, 4);   // the last use frees every record
    // Back to the test's own uses, so the pool also released the records that were still handed
    // out. Pointers got from a pool must not be used after its last release.
    EXPECT_EQ(w->count, 1);
    EXPECT_EQ(v->count, 1);
    rm_wdic(w, 0);
    rm_wdic(v, 0);
}

}  // namespace
