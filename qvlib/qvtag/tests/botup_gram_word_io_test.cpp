// The bottom-up word grammar in streams and images: the written layout, old and unknown
// versions, cut and damaged streams, failing writes, and images moved to other addresses
// in memory and mapped from a file.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/fso_set.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvmrph/tests/wdic_fixture.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/tests/botup_gram_word_test_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using bugw_test::answers;
using bugw_test::BotupGramWordTest;
using qv_test::le32;

// The lambda reports success only for a return of exactly 1, so any other result of the writer
// counts as a failed write. The bytes come back as a string, which lets the tests cut them, patch
// them or compare them word by word.
std::string written(const botup_gram_word *g)
{
    return qv_test::bytes_written_by([g](FILE *s) { return write_botup_gram_word(s, g) == 1; });
}

// The caller releases what comes back. A null result is passed on as it is: cut or damaged streams
// give null, while a stream of an unsupported version gives an empty grammar that must still be
// released.
botup_gram_word *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *s) { return read_botup_gram_word(s); });
}

// The compressed sets' codes are relocated onto the heap whatever pool is given, and so
// stay when the pool goes: they are left out of the leak check, everything else is checked.
void codes_stay_on_the_heap(const botup_gram_word *g)
{
#if defined(__SANITIZE_ADDRESS__)
    // Either set may be absent and a set may have no combined automaton, so both are checked
    // before the type is read.
    for (const fso_set *set : {g->top, g->sub}) {
        if (set == nullptr || set->combined == nullptr || set->combined->type != FSO_MUL_HF)
            continue;
        // The cast holds only because the loop has just skipped every automaton that is not
        // FSO_MUL_HF; other representations keep a different surface.
        const auto *m = static_cast<const mul_hf *>(set->combined->surface);
        __lsan_ignore_object(m->type_code);
        __lsan_ignore_object(m->offset_code);
        // There is one code object for each band, so all dim of them are left out along with the
        // two shared ones.
        for (uint32_t b = 0; b < m->dim; b++)
            __lsan_ignore_object(m->band_codes[b]);
    }
#else
    (void)g;
#endif
}

class BotupGramWordIoTest : public BotupGramWordTest {
  protected:
    // A grammar with every part but the dictionary, in the form that has an image.
    botup_gram_word *full_grammar()
    {
        // By the fixture's name list AP is category 0, NP 1 and VP 2, so the top set has an empty
        // chain, a gap at 1 and a two-item chain, and the sub set has only entry 1. The last
        // argument makes the fixture compress the sets, without which the grammar would have no
        // image.
        botup_gram_word *g = bugw_test::sample_grammar(names, "AP\nVP the/3 dog/17\n", "NP big/ADJ\n", true);
        EXPECT_NE(g, nullptr);
        return g;
    }
};

TEST_F(BotupGramWordIoTest, TheLayoutOpensWithTypeVersionStateAndEndsWithoutDictionary)
{
    botup_gram_word *g = grammar("NP dog/1\n");
    set_internal_state_botup_gram_word(g, "BUGW_PARTIAL");
    const std::string bytes = written(g);
    // This must stop the test on failure: with fewer than 8 bytes, size() - 8 below would wrap
    // round to a huge position and substr would throw.
    ASSERT_GE(bytes.size(), 20u);
    // Four 32-bit words fill bytes 0 to 15: type, version, state, and the marker that opens the
    // first part. An absent part would have 100000000 in that fourth place, as the empty grammar
    // shows.
    EXPECT_EQ(bytes.substr(0, 16), le32(3930843) + le32(2) + le32(BUGW_PARTIAL) + le32(8533));
    EXPECT_EQ(bytes.substr(bytes.size() - 8), le32(100000000) + le32(100000000));   // no sub, no dictionary
    botup_gram_word *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->wdic, nullptr);
    EXPECT_EQ(back->sub, nullptr);
    // Copies are compared by answers(), which describes the content with label texts, so the two
    // grammars need not share pointers or alphabets.
    EXPECT_EQ(answers(back), answers(g));
    rm_botup_gram_word(back, 0);
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordIoTest, AnEmptyGrammarWritesEveryPartAbsent)
{
    botup_gram_word *g = init_botup_gram_word();
    const std::string absent = le32(100000000);
    // Nine words, 36 bytes in all: type, version and state 0, then the absent marker for the first
    // part, a plain 0 that is no marker, and four more absent markers, the last two for the sub
    // set and the dictionary.
    EXPECT_EQ(written(g), le32(3930843) + le32(2) + le32(0) + absent + le32(0) + absent + absent + absent + absent);
    botup_gram_word *back = read_bytes(written(g));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(answers(back), answers(g));
    rm_botup_gram_word(back, 0);
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordIoTest, EveryPartReadsBackInBothForms)
{
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "as built");
        botup_gram_word *g = compact ? full_grammar() : grammar("AP\nVP the/3 dog/17\n", "NP big/ADJ\n");
        botup_gram_word *back = read_bytes(written(g));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(answers(back), answers(g));
        // answers() does not show the representation of the pattern automaton, so its type is
        // compared apart: a compact automaton must not come back as an editable one, nor the
        // reverse.
        EXPECT_EQ(back->main->type, g->main->type);
        rm_botup_gram_word(back, 0);
        rm_botup_gram_word(g, 0);
    }
}

// A word dictionary knowing "dog" under code 0.
wdic *small_wdic()
{
    alph_o *bytes = get_alp_ascii_alph_o(0);
    fso *words = init_fso_from_model(1, &bytes, 1);
    // Three letters need four states: 0 -d-> 1 -o-> 2 -g-> 3.
    for (int i = 0; i < 4; i++)
        words->slots.addState(words);
    for (uint32_t i = 0; i < 3; i++) {
        // Over the byte alphabet a letter's number is its byte value. The cast through unsigned
        // char keeps a byte above 127 from becoming a huge number by sign extension.
        const uint32_t letter = static_cast<unsigned char>("dog"[i]);
        words->slots.addTrans(words, i, &letter, i + 1);
    }
    const uint32_t s = 3;
    // Type 0 marks a state that accepts nothing, so the end of "dog" needs a nonzero type even
    // though its code is 0.
    words->slots.setStateType(words, s, 1);
    return make_wdic_from_fso(words, wdic_test::make_mrph_dic(), nullptr, nullptr);
}

TEST_F(BotupGramWordIoTest, ADictionaryIsUnifiedHeldAndWrittenLast)
{
    botup_gram_word *g = grammar("NP dog/1\n");
    wdic *w = small_wdic();
    ASSERT_NE(w, nullptr);
    // The grammar takes over the test's use of the dictionary: the count stays at 1, and w is
    // never released here by itself but goes with g.
    ASSERT_EQ(set_wdic_botup_gram_word(g, w), 1);
    EXPECT_EQ(w->count, 1);
    ASSERT_EQ(set_wdic_botup_gram_word(g, w), 1);   // the same one again: still held once
    EXPECT_EQ(w->count, 1);
    EXPECT_NE(inString_alph_o(g->alph, "N", nullptr), QV_NONE);   // the codes' labels joined the grammar's
    const std::string bytes = written(g);
    EXPECT_NE(bytes.find(le32(779342) + le32(779342) + le32(3)), std::string::npos);
    botup_gram_word *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->wdic, nullptr);
    // The dictionary read back is an object of its own with a single use, not a second use of w,
    // so both grammars can be released in either order.
    EXPECT_EQ(back->wdic->count, 1);
    EXPECT_EQ(answers(back), answers(g));
    rm_botup_gram_word(back, 0);
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordIoTest, OldAndUnknownVersionsAreRaisedAndGiveTheEmptyGrammar)
{
    const struct {
        int32_t version;
        const char *message;
    } cases[] = {
        {1, "Cannot load an old version 1 BOTUP_GRAM_WORD -- it is too different\n"},
        {3, "Unknown version (3)\n"},
        {-1, "Unknown version (4294967295)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        // The state word is 3, yet the grammar below is in BUGW_EMPTY: on a version it does not
        // support the reader applies nothing that follows. Version -1 appears in the message as
        // 4294967295 because it is printed as an unsigned 32-bit number.
        botup_gram_word *g = read_bytes(le32(3930843) + le32(c.version) + le32(3) + le32(8533));
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
        EXPECT_EQ(g->state, BUGW_EMPTY);
        EXPECT_EQ(g->alph, nullptr);
        EXPECT_EQ(g->main, nullptr);
        EXPECT_EQ(g->top, nullptr);
        rm_botup_gram_word(g, 0);
    }
}

TEST_F(BotupGramWordIoTest, CutAndDamagedStreamsAreRefused)
{
    botup_gram_word *g = grammar("AP\nVP the/3 dog/17\n", "NP big/ADJ\n");
    const std::string bytes = written(g);
    qv_test::ErrorRecorder errors;
    // Every proper prefix is tried, from the empty stream up to one byte short, so the cut falls
    // inside each part and on each border between parts.
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        botup_gram_word *cut = read_bytes(bytes.substr(0, n));
        EXPECT_EQ(cut, nullptr);
        // This matters only if the expectation above fails: EXPECT_EQ lets the loop go on, and a
        // grammar returned against the rule would leak.
        rm_botup_gram_word(cut, 0);
    }
    // A marker that is neither the part's nor the absent one.
    std::string damaged = bytes;
    // Bytes 12 to 15 are the fourth word of the layout, after type, version and state, where a
    // present first part has 8533.
    damaged.replace(12, 4, le32(8534));
    EXPECT_EQ(read_bytes(damaged), nullptr);
    EXPECT_TRUE(errors.any_contains("Corrupt bottom-up word grammar stream"));
    rm_botup_gram_word(g, 0);
}

TEST_F(BotupGramWordIoTest, TheWriterSurvivesEveryFailingWrite)
{
    botup_gram_word *g = grammar("AP\nVP the/3 dog/17\n", "NP big/ADJ\n");
    qv_test::run_write_failure_loop([&](FILE *s) { return write_botup_gram_word(s, g) == 1; });
    rm_botup_gram_word(g, 0);
}

// ------------------------------------------------------------------ memory images

TEST_F(BotupGramWordIoTest, AnImageMovedBelowAndAboveAnswersAlike)
{
    botup_gram_word *g = full_grammar();
    // Taken now because g is released before the copies are looked at.
    const std::string expected = answers(g);
    const uint64_t size = mem_botup_gram_word(g);
    ASSERT_GT(size, sizeof(botup_gram_word));
    // Built in the middle of one area, copied below and above it, the original wiped.
    std::vector<uint64_t> area(3 * size / 8 + 3, 0);
    // Each slot is size bytes with an 8-byte gap. For a size of 800 the area has 303 words, or
    // 2424 bytes; the slots begin at 0, 808 and 1616, and the last ends at 2416.
    char *below = reinterpret_cast<char *>(area.data());
    char *built = below + size + 8;
    char *above = built + size + 8;
    ASSERT_EQ(serialize_botup_gram_word(built, g), size);
    std::memcpy(below, built, size);
    std::memcpy(above, built, size);
    // A pointer that was not relocated would still lead into this block. Filling it with 0xA5
    // makes such a pointer read garbage instead of a valid old copy.
    std::memset(built, 0xA5, size);
    rm_botup_gram_word(g, 0);
    for (char *copy : {below, above}) {
        SCOPED_TRACE(copy == below ? "below" : "above");
        // The extent gives the copy's present address and length and the address the stored
        // pointers were made for, which is that of the built block and not of the copy.
        const image_extent extent = image_extent_of(copy, size, reinterpret_cast<uintptr_t>(built), nullptr);
        botup_gram_word *moved = offset_pointers_botup_gram_word(copy, &extent);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->owner, -1);
        EXPECT_EQ(answers(moved), expected);
        // The same copy is relocated again below with the same extent, so the first round must
        // leave the stored pointers in the image as they were.
        rm_offset_botup_gram_word(moved, nullptr);
        plmr *pool = init_plmr(4096);
        moved = offset_pointers_botup_gram_word_with_plmr(copy, &extent, pool);
        ASSERT_NE(moved, nullptr);
        // This has to run while the grammar is alive, since it finds the code objects through the
        // grammar's sets.
        codes_stay_on_the_heap(moved);
        EXPECT_EQ(answers(moved), expected);
        // The release is given the pool that the relocation used, and the pool is freed only
        // afterwards, because parts of the grammar may lie in it.
        rm_offset_botup_gram_word(moved, pool);
        free_plmr(pool);
    }
}

TEST_F(BotupGramWordIoTest, AnImageFileMappedReadOnlyAnswersAlike)
{
    botup_gram_word *g = full_grammar();
    const std::string expected = answers(g);
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite("12345678", 1, 8, file), 8u);   // the image need not open the file
    const uint64_t bytes = serialize_to_file_botup_gram_word(file, g);
    ASSERT_EQ(bytes, mem_botup_gram_word(g));
    rm_botup_gram_word(g, 0);
    // Relocation has to build its changed records outside the image, as a write into these
    // read-only pages would fault.
    qv_test::ReadOnlyMapping mapping(file);
    ASSERT_NE(mapping.address, nullptr);
    // Written at file offset 8: stored pointers count from the file's start.
    const image_extent whole = image_extent_of(mapping.address, bytes + 8, 0, "grammar");
    // The extent begins at the mapping with old base 0, but the grammar's record lies 8 bytes in:
    // a stored value of 8 means the first byte of the image.
    botup_gram_word *mapped = offset_pointers_botup_gram_word(mapping.address + 8, &whole);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(answers(mapped), expected);
    rm_offset_botup_gram_word(mapped, nullptr);
    p_fclose(file);
}

TEST_F(BotupGramWordIoTest, ACutImageIsRefused)
{
    botup_gram_word *g = full_grammar();
    const uint64_t size = mem_botup_gram_word(g);
    // The division rounds down, so one more word covers a remainder: 100 bytes need 13 words.
    // Words rather than bytes also give the block 8-byte alignment.
    std::vector<uint64_t> block(size / 8 + 1, 0);
    ASSERT_EQ(serialize_botup_gram_word(block.data(), g), size);
    rm_botup_gram_word(g, 0);
    qv_test::ErrorRecorder errors;
    for (uint64_t cut : {uint64_t{8}, uint64_t{64}, size / 2, size - 8}) {
        SCOPED_TRACE("cut to " + std::to_string(cut));
        // The block still holds the whole image and has not moved; only the stated length is
        // short. The refusal must therefore come from checking pointers and records against the
        // extent.
        const image_extent extent = image_extent_of(block.data(), cut, reinterpret_cast<uintptr_t>(block.data()), nullptr);
        EXPECT_EQ(offset_pointers_botup_gram_word(block.data(), &extent), nullptr);
        EXPECT_TRUE(errors.any_contains("corrupt image"));
    }
}

TEST_F(BotupGramWordIoTest, AGrammarWithAPartWithoutImageHasNone)
{
    // As built, the template sets keep an editable automaton, which has no image.
    botup_gram_word *g = grammar("NP dog/1\n");
    qv_test::ErrorRecorder errors;
    // A size of 0 means that there is no image, so a caller must test for it before allocating and
    // serializing.
    EXPECT_EQ(mem_botup_gram_word(g), 0u);
    FILE *file = tmpfile();
    EXPECT_EQ(serialize_to_file_botup_gram_word(file, g), 0u);
    fclose(file);
    rm_botup_gram_word(g, 0);
}

}  // namespace
