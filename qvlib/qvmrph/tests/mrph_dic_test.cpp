// Tests of the compiled dictionary record: golden streams of every accepted version, the
// writers against them and against failing streams, refused and damaged streams, the dump,
// release by use count and alphabet unification.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/tests/mrph_dic_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using mrph_dic_test::golden_bytes;
using mrph_dic_test::hand_dic;
using mrph_dic_test::make_mrph_dic;
using qv_test::ErrorRecorder;

class MrphDic : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcl_kinds(), 1); }
};

mrph_dic *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_mrph_dic(f); });
}

struct version_case {
    int32_t version;
    bool with_alph;
    bool with_weights;
};

// Each accepted version read from its bytes, field by field; what the version lacks comes
// back as its default.
TEST_F(MrphDic, GoldenStreamsOfEveryVersionRead)
{
    const version_case cases[] = {
        {3, true, true}, {3, true, false}, {3, false, true}, {2, true, true},
        {2, false, false}, {1, true, true}, {1, false, false}, {103, false, false}, {103, true, false},
    };
    hand_dic h;
    for (const version_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " alph " << c.with_alph << " weights "
                                        << c.with_weights);
        mrph_dic *want = make_mrph_dic(h, c.with_alph, c.with_weights);
        const bool has_pn = c.version == 3 || c.version == 2;
        if (!has_pn)
            want->pn_code = MRPH_DIC_NONE;
        mrph_dic *got = read_bytes(golden_bytes(h, c.version, c.with_alph, c.with_weights));
        ASSERT_NE(got, nullptr);
        mrph_dic_test::expect_same_arrays(want, got);
        EXPECT_EQ(got->count, 0u);
        EXPECT_EQ(got->owner, 0);
        EXPECT_EQ(got->alph != nullptr, c.with_alph);
        if (got->alph != nullptr) {
            EXPECT_EQ(inString_alph_o(got->alph, "<<can0>>", nullptr), h.l.can0);
            EXPECT_EQ(got->alph->count, 1u);   // the reader's own use
        }
        EXPECT_EQ(got->int_alph != nullptr, has_pn);
        if (got->int_alph != nullptr) {
            EXPECT_EQ(get_object_type_alph_o(got->int_alph), ALPH_INT);
            EXPECT_EQ(got->int_alph->count, 1u);
        }
        if (got->alph != nullptr) {
            EXPECT_EQ(mrph_dic_test::display_text(got, MRPH_DIC_NONE),
                      mrph_dic_test::kHeaderText + mrph_dic_test::kCode0Text + mrph_dic_test::kCode1Text);
        }
        rm_mrph_dic(got, 0);
        rm_mrph_dic(want, 0);
    }
}

// The writers give exactly the golden bytes of their layouts, and the reader takes them back
// word for word with a fresh integer alphabet.
TEST_F(MrphDic, WritersGiveTheirLayoutsAndReadBack)
{
    ErrorRecorder errors;   // a refused stream fails the checks below, not the program
    hand_dic h;
    for (bool with_weights : {true, false}) {
        SCOPED_TRACE(with_weights ? "weights" : "no weights");
        mrph_dic *md = make_mrph_dic(h, true, with_weights);
        const std::string written = qv_test::bytes_written_by([&](FILE *f) { return write_mrph_dic(f, md) == 1; });
        EXPECT_EQ(written, golden_bytes(h, 3, true, with_weights));
        mrph_dic *back = read_bytes(written);
        mrph_dic_test::expect_same_arrays(md, back);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->int_alph, nullptr);
        EXPECT_EQ(get_object_type_alph_o(back->int_alph), ALPH_INT);
        rm_mrph_dic(back, 0);

        // The older writer names the layout it writes (no pn_code, no weights): 103.
        const std::string old = qv_test::bytes_written_by([&](FILE *f) { return write_mrph_dic_200(f, md) == 1; });
        EXPECT_EQ(old, golden_bytes(h, 103, true, false));
        back = read_bytes(old);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->pn_code, MRPH_DIC_NONE);
        EXPECT_EQ(back->has_weights, 0u);
        EXPECT_EQ(back->int_alph, nullptr);
        rm_mrph_dic(back, 0);
        rm_mrph_dic(md, 0);
    }
    EXPECT_EQ(errors.count(), 0u);
    // Without an alphabet row 3 is the single word 100000000.
    mrph_dic *bare = make_mrph_dic(h, false, false);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { return write_mrph_dic(f, bare) == 1; }),
              golden_bytes(h, 3, false, false));
    rm_mrph_dic(bare, 0);
}

TEST_F(MrphDic, WritersReportEveryFailedWrite)
{
    hand_dic h;
    mrph_dic *md = make_mrph_dic(h, true, true);
    const std::string all = qv_test::run_write_failure_loop([&](FILE *f) { return write_mrph_dic(f, md) == 1; });
    EXPECT_EQ(all, golden_bytes(h, 3, true, true));
    qv_test::run_write_failure_loop([&](FILE *f) { return write_mrph_dic_200(f, md) == 1; });
    rm_mrph_dic(md, 0);
}

// Streams that are not a dictionary of an accepted layout are refused with their message.
TEST_F(MrphDic, RefusedHeadersGiveNull)
{
    hand_dic h;
    const std::string good = golden_bytes(h, 3, false, true);
    const struct {
        int32_t version, type;
        const char *message;
    } cases[] = {
        {106, 1123, "Unknown version (106)\n"},
        {0, 1123, "Unknown version (0)\n"},
        {4, 1123, "Unknown version (4)\n"},
        {3, 1124, "Incorrect object type (1124)\n"},
        {103, 0, "Incorrect object type (0)\n"},
    };
    for (const auto &c : cases) {
        ErrorRecorder errors;
        const std::string bytes = qv_test::le32(c.version) + qv_test::le32(c.type) + good.substr(8);
        EXPECT_EQ(read_bytes(bytes), nullptr) << c.message;
        EXPECT_EQ(errors.last(), c.message);
    }
}

// Cut anywhere, a stream gives null after an error, never a crash or a partial record.
TEST_F(MrphDic, TruncatedStreamsGiveNull)
{
    hand_dic h;
    for (const version_case &c : {version_case{3, true, true}, version_case{2, false, true},
                                  version_case{1, false, true}, version_case{103, true, false}}) {
        const std::string bytes = golden_bytes(h, c.version, c.with_alph, c.with_weights);
        for (size_t n = 0; n < bytes.size(); n++) {
            ErrorRecorder errors;
            EXPECT_EQ(read_bytes(bytes.substr(0, n)), nullptr) << c.version << " cut at " << n;
            EXPECT_GT(errors.count(), 0u) << c.version << " cut at " << n;
        }
        mrph_dic *whole = read_bytes(bytes);
        EXPECT_NE(whole, nullptr);
        rm_mrph_dic(whole, 0);
    }
}

// A count far past the stream is refused before anything of its size is allocated, and an
// index outside its array is refused before any walk follows it.
TEST_F(MrphDic, DamagedCountsAndIndexesGiveNull)
{
    hand_dic h;
    const std::string good = golden_bytes(h, 103, false, false);
    // Offsets in the version-103 stream without an alphabet.
    constexpr size_t kCodes = 12, kTrans = 20, kCodeStates = 32, kTransArray = 40;
    auto with_word = [&](size_t at, uint32_t value) {
        std::string b = good;
        b.replace(at, 4, mrph_dic_test::le(value));
        return b;
    };
    const struct {
        std::string bytes;
        const char *what;
    } cases[] = {
        {with_word(kCodes, 0x7fffffff), "code count"},
        {with_word(kTrans, 0x40000000), "transition count"},
        {with_word(kTransArray + 4, 7), "target past the code's states"},
        {with_word(kTransArray + 4 * 14, h.l.verb), "state without its end"},
        {with_word(kCodeStates, 9), "states past the transitions"},
        {with_word(kCodeStates + 4, 0), "code 1 laid over code 0"},
    };
    for (const auto &c : cases) {
        qv_test::RefuseLargeAllocations guard(1 << 20);
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr) << c.what;
        EXPECT_GT(errors.count(), 0u) << c.what;
        EXPECT_TRUE(guard.refused().empty()) << c.what;
    }
}

// A position list may name only label words of its code: a letter written into a target or
// an END word would send the automaton's walks outside it.
TEST_F(MrphDic, PositionsOnTargetsOrEndWordsAreRefused)
{
    constexpr uint32_t END = MRPH_DIC_END;
    const struct {
        std::vector<uint32_t> word_pos, can_pos;
        const char *what;
    } cases[] = {
        {{1, END, 0, END}, {5, END}, "word position on code 0's first target"},
        {{0, END, 1, END}, {5, END}, "word position on code 1's target"},
        {{0, END, 0, END}, {6, END}, "rule position on a target"},
        {{0, END, 0, END}, {2, END}, "rule position on an END word"},
        {{7, END, 0, END}, {5, END}, "word position on the last END of a state"},
    };
    for (const auto &c : cases) {
        hand_dic h;
        h.word_pos = c.word_pos;
        h.can_pos = c.can_pos;
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(golden_bytes(h, 103, false, false)), nullptr) << c.what;
        EXPECT_GT(errors.count(), 0u) << c.what;
    }
    hand_dic h;   // the fixture's own lists name label words and read
    mrph_dic *md = read_bytes(golden_bytes(h, 103, false, false));
    EXPECT_NE(md, nullptr);
    rm_mrph_dic(md, 0);
}

TEST_F(MrphDic, DisplayMatchesTheHandTrace)
{
    hand_dic h;
    mrph_dic *md = make_mrph_dic(h, true, true);
    using mrph_dic_test::display_text;
    EXPECT_EQ(display_text(md, MRPH_DIC_NONE),
              mrph_dic_test::kHeaderText + mrph_dic_test::kCode0Text + mrph_dic_test::kCode1Text);
    EXPECT_EQ(display_text(md, 0), mrph_dic_test::kHeaderText + mrph_dic_test::kCode0Text);
    EXPECT_EQ(display_text(md, 1), mrph_dic_test::kHeaderText + mrph_dic_test::kCode1Text);
    EXPECT_EQ(display_text(md, 2), mrph_dic_test::kHeaderText);
    rm_mrph_dic(md, 0);
}

TEST_F(MrphDic, ReleaseFollowsTheUseCount)
{
    hand_dic h;
    mrph_dic *md = make_mrph_dic(h, true, true);
    md->count = 2;
    rm_mrph_dic(md, 8);   // a foreign owner changes nothing
    EXPECT_EQ(md->count, 2u);
    EXPECT_EQ(h.alph->count, 2u);
    rm_mrph_dic(md, 0);
    EXPECT_EQ(md->count, 1u);
    EXPECT_EQ(h.alph->count, 2u);
    rm_mrph_dic(md, 0);   // the last use frees the record and gives back its alphabet use
    EXPECT_EQ(h.alph->count, 1u);
    // With one use the record goes whatever the owner (the leak checker sees the rest).
    mrph_dic *bare = make_mrph_dic(h, false, true);
    bare->owner = 7;
    bare->count = 1;
    rm_mrph_dic(bare, 8);
}

TEST_F(MrphDic, UnifyRelabelsOnlyIntoAnotherDictionaryAlphabet)
{
    hand_dic h;
    mrph_dic *md = make_mrph_dic(h, true, true);
    const std::vector<uint32_t> trans(md->trans, md->trans + md->n_trans);
    const std::string text = mrph_dic_test::display_text(md, MRPH_DIC_NONE);

    // The record's own alphabet, an alphabet of another kind, none: nothing changes.
    alph_o *chars = init_alph_o_from_type(ALPH_CHAR);
    for (alph_o *other : {h.alph, chars, static_cast<alph_o *>(nullptr)}) {
        EXPECT_EQ(unify_alph_mrph_dic(md, other), 1);
        EXPECT_EQ(md->alph, h.alph);
        EXPECT_EQ(std::vector<uint32_t>(md->trans, md->trans + md->n_trans), trans);
    }
    rm_alph_o(chars, 0);

    // A shared alphabet holding other strings first: every label word and the separator are
    // renumbered, targets, rules and positions stay, and the dump reads the same.
    alph_o *shared = init_default_alph_o(16);
    const uint32_t taken = inAddString_alph_o(shared, "ADJ");
    const uint32_t noun = inAddString_alph_o(shared, "N");
    EXPECT_EQ(unify_alph_mrph_dic(md, shared), 1);
    EXPECT_EQ(md->alph, shared);
    EXPECT_EQ(shared->count, 1u);
    EXPECT_EQ(h.alph->count, 1u);   // the record's use given back
    EXPECT_EQ(md->trans[11], noun);
    EXPECT_EQ(md->word_separator, inString_alph_o(shared, "##", nullptr));
    EXPECT_NE(md->word_separator, h.l.separator);
    EXPECT_NE(md->trans[0], taken);
    for (uint32_t i : {1u, 2u, 4u, 6u, 7u, 8u, 10u, 12u, 13u, 14u})
        EXPECT_EQ(md->trans[i], trans[i]) << i;
    EXPECT_EQ(mrph_dic_test::display_text(md, MRPH_DIC_NONE), text);
    rm_mrph_dic(md, 0);
}

}  // namespace
