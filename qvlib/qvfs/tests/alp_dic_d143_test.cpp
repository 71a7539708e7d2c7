// The dictionary alphabet: numbering of added strings, the string operations, the lock, save
// points, extendable copies, a base of numbered words, the stream body (round trips, shared
// records, damaged bodies, refused writes) and the frozen table of memory images.
#include "qvfs/algo/alp_dic_d143.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/tests/alph_test_support.h"

using alph_test::text_of;
using qv_test::ErrorRecorder;

namespace {

class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

alp_dic_d143 *dic(alph_o *a)
{
    return static_cast<alp_dic_d143 *>(a->object);
}

// A shell released at scope end.
struct Held {
    explicit Held(alph_o *alphabet) : a(alphabet) {}
    ~Held() { rm_alph_o(a, 0); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    alph_o *a;
};

alph_o *dictionary_of(const std::vector<std::string> &words)
{
    alph_o *a = init_default_alph_o(10);
    for (const std::string &w : words)
        inAddString_alph_o(a, w.c_str());
    return a;
}

// The word-numbering transducer of the words as an fso (one use, the caller's).
fso *numbering_of(const std::vector<std::string> &words)
{
    at_l13 *tree = init_at_l13(10);
    add_state_atl13(tree);
    for (const std::string &w : words)
        add_path_tree_atl13(tree, 0, w.c_str(), 5);
    tr_l143 *tr = init_tr_l143(tree->nb_states + 1);
    EXPECT_EQ(order_atl13_trl143(tr, tree), 1);
    rm_at_l13(tree, 0);
    fso *f = tr_l143_to_fsobject(tr);
    return f;
}

// What write put into a stream read back by read.
template <typename Write, typename Read>
auto round_trip(Write write, Read read)
{
    FILE *file = tmpfile();
    EXPECT_TRUE(write(file));
    rewind(file);
    auto result = read(file);
    p_fclose(file);
    return result;
}

TEST(AlpDicD143, NumbersStringsAsFirstSeenAfterTheEmptyString)
{
    Held h(init_default_alph_o(10));
    alph_o *a = h.a;
    EXPECT_EQ(nbStrings_alph_o(a), 1u);
    const struct {
        const char *text;
        uint32_t letter;
    } cases[] = {{"a", 1}, {"ab", 2}, {"a", 1}, {"", 0}, {"abc", 3}, {"b", 4}, {"ab", 2}};
    for (const auto &c : cases)
        EXPECT_EQ(inAddString_alph_o(a, c.text), c.letter) << c.text;
    EXPECT_EQ(nbStrings_alph_o(a), 5u);
    EXPECT_EQ(inString_alph_o(a, "abcd", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(a, "c", nullptr), QV_NONE);
    for (const auto &c : cases)
        EXPECT_EQ(text_of(a, c.letter), c.text);
    EXPECT_EQ(text_of(a, 5), "<none>");
    // The added strings' infos are 5 unless the caller gives one.
    int32_t info = 42;
    EXPECT_EQ(in_add_alp_dic_d143(&info, "x", dic(a)), 5u);
    info = 0;
    EXPECT_EQ(in_alp_dic_d143(&info, "x", dic(a), nullptr), 5u);
    EXPECT_EQ(info, 42);
    EXPECT_EQ(in_alp_dic_d143(&info, "ab", dic(a), nullptr), 2u);
    EXPECT_EQ(info, 5);
}

TEST(AlpDicD143, APrefixOfAddedStringsEndsAtAnExistingStateAndFollowsItsNulSeparator)
{
    Held h(dictionary_of({"ab", "a"}));
    alp_dic_d143 *r = dic(h.a);
    EXPECT_EQ(inString_alph_o(h.a, "a", nullptr), 2u);
    EXPECT_EQ(get_at_dl_tab(r->offsets, 1), 0);   // "ab"
    EXPECT_EQ(get_at_dl_tab(r->offsets, 2), 3);   // ab NUL a
    EXPECT_EQ(r->tree->nb_states, 3u);
}

// A string whose addition met a refused allocation (the tree, the tables or the texts
// growing) gets no letter, so no caller takes a letter from an alphabet that ran out.
TEST(AlpDicD143, AnAdditionThatMeetsARefusalGivesNoLetter)
{
    ErrorRecorder errors;
    bool reached = false;
    for (uint64_t nth = 1; nth < 120; nth++) {
        SCOPED_TRACE(nth);
        alp_dic_d143 *r = init_alp_dic_d143(2);
        ASSERT_NE(r, nullptr);
        {
            qv_test::FailNthAllocation failing(nth);
            for (int i = 0; i < 100; i++) {
                const std::string text = "w" + std::to_string(i);
                const uint64_t refused_before = qv_test::failed_calls();
                const uint32_t letters = r->nb_strings;
                const uint32_t letter = in_add_alp_dic_d143(nullptr, text.c_str(), r);
                if (qv_test::failed_calls() != refused_before) {
                    reached = true;
                    EXPECT_EQ(letter, QV_NONE) << text;
                    EXPECT_EQ(r->nb_strings, letters);
                } else {
                    EXPECT_EQ(letter, letters) << text;
                }
            }
        }
        rm_alp_dic_d143(r, 0);
    }
    EXPECT_TRUE(reached);
}

TEST(AlpDicD143, BufferCopiesAreCutToFit)
{
    Held h(dictionary_of({"abcd"}));
    char buffer[8] = "zzzzzzz";
    int32_t info = 0;
    EXPECT_EQ(get_str_alp_dic_d143(buffer, 3, &info, 1, dic(h.a)), 0);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(info, 5);
    EXPECT_EQ(get_str_alp_dic_d143(buffer, 5, nullptr, 1, dic(h.a)), 1);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(get_str_alp_dic_d143(buffer, 5, nullptr, 0, dic(h.a)), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(static_cast<uint32_t>(get_str_alp_dic_d143(buffer, 5, nullptr, 2, dic(h.a))), QV_NONE);
}

TEST(AlpDicD143, StringOperationsOfSequentialisation)
{
    Held h(dictionary_of({"ab", "abc", "abd"}));
    alph_o *a = h.a;
    const uint32_t ab = 1, abc = 2, abd = 3;
    EXPECT_EQ(text_of(a, a->slots.concatStrLet(a, ab, 'c')), "abc");
    EXPECT_EQ(a->slots.concatStrLet(a, ab, '0'), ab);   // the neutral character
    EXPECT_EQ(text_of(a, a->slots.concatStrLet(a, 0, 'z')), "z");
    EXPECT_EQ(a->slots.lcpO(a, abc, abd), ab);
    EXPECT_EQ(a->slots.lcpO(a, ab, abc), ab);
    EXPECT_EQ(a->slots.lcpO(a, abc, ab), ab);
    EXPECT_EQ(a->slots.lcpO(a, abc, 0), 0u);
    const uint32_t xbc = inAddString_alph_o(a, "xbc");
    const uint32_t before = nbStrings_alph_o(a);
    EXPECT_EQ(text_of(a, a->slots.lcpO(a, abc, xbc)), "");   // nothing in common: the empty string
    EXPECT_EQ(text_of(a, a->slots.invAB(a, ab, abc)), "c");
    EXPECT_EQ(a->slots.invAB(a, ab, xbc), QV_NONE);
    EXPECT_EQ(a->slots.invAB(a, abc, ab), QV_NONE);
    EXPECT_EQ(a->slots.invAB(a, ab, ab), 0u);
    EXPECT_EQ(a->slots.invAB(a, 0, xbc), xbc);
    EXPECT_EQ(nbStrings_alph_o(a), before + 1);   // only "c" was new
}

TEST(AlpDicD143, ALockedAlphabetAnswersKnownStringsAndRefusesNewOnes)
{
    Held h(dictionary_of({"a"}));
    alph_o *a = h.a;
    a->slots.lockO(a);
    ErrorRecorder errors;
    EXPECT_EQ(inAddString_alph_o(a, "a"), 1u);
    EXPECT_TRUE(ErrorRecorder::raised().empty());
    // Refused: no letter, nothing recorded, rather than an addition that changes a frozen numbering.
    EXPECT_EQ(inAddString_alph_o(a, "ab"), QV_NONE);
    EXPECT_EQ(errors.last(), "Alphabet is locked, modification not authorized\n");
    EXPECT_EQ(a->slots.concatStrLet(a, 1, 'b'), QV_NONE);
    EXPECT_EQ(nbStrings_alph_o(a), 2u);
    EXPECT_EQ(inString_alph_o(a, "ab", nullptr), QV_NONE);
    EXPECT_EQ(dic(a)->tree->nb_states, 2u);
    a->slots.unlockO(a);
    EXPECT_EQ(inAddString_alph_o(a, "ab"), 2u);
}

TEST(AlpDicD143, EpsilonLetterKeepsAllItsBits)
{
    Held h(dictionary_of({"a"}));
    alph_o *a = h.a;
    EXPECT_EQ(a->slots.epsilon(a), 0u);
    // A letter past a byte: cutting it to 8 bits would name another letter (here 0x11170 & 0xFF).
    a->slots.setEpsilon(a, 70000);
    EXPECT_EQ(a->slots.epsilon(a), 70000u);
    EXPECT_EQ(text_of(a, 70000), "");
    EXPECT_EQ(a->slots.invAB(a, 70000, 1), 1u);
}

TEST(AlpDicD143, ResetToTheSavePointDropsLettersAndTheirStrings)
{
    Held h(init_default_alph_o(10));
    alph_o *a = h.a;
    alp_dic_d143 *r = dic(a);
    set_point_alph_o(a);
    EXPECT_EQ(r->point_mode, ALP_DIC_D143_POINT_EPSILON);
    for (int document = 0; document < 3; document++) {
        SCOPED_TRACE(document);
        EXPECT_EQ(inAddString_alph_o(a, "first"), 1u);
        EXPECT_EQ(inAddString_alph_o(a, "second"), 2u);
        EXPECT_EQ(text_of(a, 2), "second");
        EXPECT_EQ(reset_alph_o(a), 1);
        EXPECT_EQ(nbStrings_alph_o(a), 1u);
        EXPECT_EQ(inString_alph_o(a, "first", nullptr), QV_NONE);
        EXPECT_EQ(inString_alph_o(a, "", nullptr), 0u);
        // The strings go with their letters: the buffer does not grow document after document.
        EXPECT_EQ(r->strings->length, 0u);
    }
    EXPECT_EQ(inAddString_alph_o(a, "other"), 1u);
    EXPECT_EQ(text_of(a, 1), "other");
    // A point taken after additions is kept as it is; reset then changes nothing.
    Held later(dictionary_of({"x"}));
    set_point_alph_o(later.a);
    EXPECT_EQ(dic(later.a)->point_mode, ALP_DIC_D143_POINT_LATER);
    inAddString_alph_o(later.a, "y");
    EXPECT_EQ(reset_alph_o(later.a), 0);
    EXPECT_EQ(nbStrings_alph_o(later.a), 3u);
}

TEST(AlpDicD143, WordsOfANumberingTransducerAreTheBaseLetters)
{
    const std::vector<std::string> words = {"ab", "abc", "b", "ba"};
    fso *base = numbering_of(words);
    for (size_t i = 0; i < words.size(); i++) {
        EXPECT_EQ(transduce_string_to_long_fso(words[i].c_str(), ',', base, 0, 1), i);
        d_string *text = init_d_string(4);
        ASSERT_NE(nb_to_dstring_fso(text, static_cast<uint32_t>(i), base, 1, 0), nullptr);
        EXPECT_EQ(std::string(get_buff_d_string(text)), words[i]);
        free_d_string(text);
    }
    EXPECT_EQ(transduce_string_to_long_fso("a", ',', base, 0, 1), QV_NONE);   // not final
    EXPECT_EQ(transduce_string_to_long_fso("abd", ',', base, 0, 1), QV_NONE);
    base->count++;   // this test's use, beside the alphabet's
    {
        Held h(fso_to_alph_o(base));
        alph_o *a = h.a;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(dic(a)->nb_string1, 5u);
        EXPECT_EQ(nbStrings_alph_o(a), 6u);
        for (size_t i = 0; i < words.size(); i++) {
            EXPECT_EQ(inString_alph_o(a, words[i].c_str(), nullptr), i + 1);
            EXPECT_EQ(text_of(a, static_cast<uint32_t>(i + 1)), words[i]);
        }
        EXPECT_EQ(inString_alph_o(a, "", nullptr), 0u);
        EXPECT_EQ(inAddString_alph_o(a, "zz"), 6u);
        EXPECT_EQ(text_of(a, 6), "zz");
        EXPECT_EQ(inAddString_alph_o(a, "ba"), 4u);
        // An extendable copy needs a base without additions.
        ErrorRecorder errors;
        EXPECT_EQ(a->slots.createExtendableCopy(a), nullptr);
        EXPECT_EQ(errors.last(), "Operation not possible\n");
    }
    rm_fsobject(base);
}

TEST(AlpDicD143, ExtendableCopySharesTheBaseAndGrowsAlone)
{
    fso *base = numbering_of({"x", "y"});
    alp_dic_d143 *frozen = init_alp_dic_d143(10);
    frozen->base_automaton = base;
    base->count++;
    frozen->nb_string1 = frozen->nb_strings = 3;
    frozen->added_count = 0;
    Held original(alp_dic_d143_to_alph_o(frozen));
    {
        Held copy(original.a->slots.createExtendableCopy(original.a));
        ASSERT_NE(copy.a, nullptr);
        EXPECT_EQ(copy.a->source, original.a);
        EXPECT_EQ(dic(copy.a)->base_automaton, base);
        EXPECT_EQ(inString_alph_o(copy.a, "y", nullptr), 2u);
        EXPECT_EQ(inAddString_alph_o(copy.a, "z"), 3u);
        EXPECT_EQ(nbStrings_alph_o(original.a), 3u);
    }
    // The copy went without the base.
    EXPECT_EQ(text_of(original.a, 1), "x");
}

TEST(AlpDicD143, CompressionRenumbersEveryStringOverAMinimalBase)
{
    Held h(dictionary_of({"cab", "b", "ab", "a"}));
    Held compressed(compress_alph_o(h.a));
    ASSERT_NE(compressed.a, nullptr);
    EXPECT_EQ(compressed.a->type, ALPH_DICTIONARY);
    alp_dic_d143 *r = dic(compressed.a);
    ASSERT_NE(r->base_automaton, nullptr);
    EXPECT_EQ(r->added_count, 1u);   // the creation entry only
    // Letters 1 .. 5: the words in byte order, the empty one first.
    const std::vector<std::string> words = {"", "a", "ab", "b", "cab"};
    EXPECT_EQ(r->nb_string1, words.size() + 1);
    for (size_t i = 0; i < words.size(); i++)
        EXPECT_EQ(text_of(compressed.a, static_cast<uint32_t>(i + 1)), words[i]) << i;
    EXPECT_EQ(inString_alph_o(compressed.a, "b", nullptr), 4u);
    EXPECT_EQ(inString_alph_o(compressed.a, "ca", nullptr), QV_NONE);
    // Already compact: nothing more to do, until a string is added.
    EXPECT_EQ(compress_alph_o(compressed.a), nullptr);
    inAddString_alph_o(compressed.a, "new");
    Held again(compress_alph_o(compressed.a));
    ASSERT_NE(again.a, nullptr);
    EXPECT_NE(inString_alph_o(again.a, "new", nullptr), QV_NONE);
    EXPECT_NE(inString_alph_o(again.a, "cab", nullptr), QV_NONE);
}

// ---------------------------------------------------------------------------------------
// Files.

TEST(AlpDicD143, RoundTripKeepsLettersInfosAndTheBase)
{
    fso *base = numbering_of({"b1", "b2"});
    Held over(fso_to_alph_o(base));   // the alphabet's use is the only one
    int32_t info = 77;
    in_add_alp_dic_d143(&info, "added", dic(over.a));
    Held plain(dictionary_of({"ab", "a", "xyz"}));
    for (alph_o *a : {plain.a, over.a}) {
        alph_o *back = round_trip([&](FILE *f) { return write_alph_o(f, a) == 1; }, read_alph_o);
        ASSERT_NE(back, nullptr);
        Held held(back);
        EXPECT_EQ(nbStrings_alph_o(back), nbStrings_alph_o(a));
        EXPECT_EQ(dic(back)->nb_string1, dic(a)->nb_string1);
        for (uint32_t letter = 0; letter < nbStrings_alph_o(a); letter++) {
            EXPECT_EQ(text_of(back, letter), text_of(a, letter));
            EXPECT_EQ(inString_alph_o(back, text_of(a, letter).c_str(), nullptr),
                      inString_alph_o(a, text_of(a, letter).c_str(), nullptr));
        }
        EXPECT_EQ(inAddString_alph_o(back, "new"), nbStrings_alph_o(a));
    }
    alph_o *back = round_trip([&](FILE *f) { return write_alph_o(f, over.a) == 1; }, read_alph_o);
    info = 0;
    EXPECT_EQ(in_alp_dic_d143(&info, "added", dic(back), nullptr), 4u);
    EXPECT_EQ(info, 77);
    rm_alph_o(back, 0);
}

TEST(AlpDicD143, ARecordWrittenTwiceIsStoredOnce)
{
    Held h(dictionary_of({"a"}));
    alph_o *twin = alp_dic_d143_to_alph_o(dic(h.a));
    FILE *file = tmpfile();
    ASSERT_EQ(write_alph_o(file, h.a), 1);
    const long once = ftell(file);
    ASSERT_EQ(write_alph_o(file, twin), 1);
    // The second shell's record is only a reference: framing (marker, version, cookie), the
    // kind header, the body's header, version and cookie.
    EXPECT_EQ(ftell(file) - once, 4 * 4 + 4 * 2 + 4 * 2 + 4 + 4 * 2);
    rewind(file);
    alph_o *first = read_alph_o(file);
    alph_o *second = read_alph_o(file);
    p_fclose(file);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->object, second->object);
    inAddString_alph_o(first, "b");
    EXPECT_EQ(inString_alph_o(second, "b", nullptr), 2u);
    rm_alph_o(first, 0);
    rm_alph_o(second, 0);
    rm_alph_o(twin, 0);
}

TEST(AlpDicD143, WritersReportEveryRefusedWrite)
{
    fso *base = numbering_of({"b1", "b2"});
    Held over(fso_to_alph_o(base));   // the alphabet's use is the only one
    Held plain(dictionary_of({"ab", "a"}));
    for (alph_o *a : {plain.a, over.a})
        qv_test::run_write_failure_loop([&](FILE *f) { return write_alph_o(f, a) == 1; }, 256);
}

TEST(AlpDicD143, DamagedBodiesAreRefusedWithTheirError)
{
    Held h(dictionary_of({"ab", "a"}));
    std::string whole = alph_test::written_bytes([&](FILE *f) { write_alph_o(f, h.a); });
    // Every cut of the record fails cleanly.
    ErrorRecorder errors;
    for (size_t cut = 0; cut < whole.size(); cut++) {
        FILE *in = qv_test::stream_of(whole.substr(0, cut));
        alph_o *a = read_alph_o(in);
        p_fclose(in);
        EXPECT_EQ(a, nullptr) << cut;
        rm_alph_o(a, 0);
    }
    // Framing 4 words and kind header 2; then the body's header (2), version, cookie (2),
    // five fields.
    const size_t body = 4 * 6;
    struct Case {
        const char *name;
        size_t offset;
        int32_t value;
        const char *error;
    };
    const Case cases[] = {
        {"type", body + 4, 9978, "Incorrect type\n"},
        {"transducer marker", body + 4 * 10, 7, "Corrupt dictionary alphabet: transducer marker"},
        {"automaton marker", body + 4 * 11, 7, "Corrupt dictionary alphabet: automaton marker"},
        {"letter count", body + 4 * 8, 9, "Corrupt dictionary alphabet: letter counts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = whole;
        memcpy(bytes.data() + c.offset, &c.value, 4);
        FILE *in = qv_test::stream_of(bytes);
        EXPECT_EQ(read_alph_o(in), nullptr);
        p_fclose(in);
        EXPECT_EQ(errors.last(), c.error);
    }
    // A string offset past the buffer.
    std::string bytes = whole;
    const size_t strings = bytes.size() - (4 * 3 + 5);   // capacity, n, length, "ab\0a\0"
    const size_t offsets = strings - 4 * 4;              // size, then three offsets
    const int32_t far = 1000;
    memcpy(bytes.data() + offsets + 4 * 3, &far, 4);
    FILE *in = qv_test::stream_of(bytes);
    EXPECT_EQ(read_alph_o(in), nullptr);
    p_fclose(in);
    EXPECT_EQ(errors.last(), "Corrupt dictionary alphabet: string offset");
    // A last string cut short by a NUL inside the stored length: read, it would be written
    // as a file this reader refuses.
    bytes = whole;
    bytes[strings + 4 * 3 + 3] = '\0';   // "ab\0a\0" becomes "ab\0\0\0"
    in = qv_test::stream_of(bytes);
    EXPECT_EQ(read_alph_o(in), nullptr);
    p_fclose(in);
    EXPECT_EQ(errors.last(), "Corrupt dictionary alphabet: strings length");
}

TEST(AlpDicD143, OlderBodiesWithoutVersionAndCookieAreRead)
{
    Held h(dictionary_of({"ab"}));
    std::string whole = alph_test::written_bytes([&](FILE *f) { write_alph_o(f, h.a); });
    // Drop version and cookie (3 words after the body's header); star (0) takes the version's place.
    const size_t version = 4 * 8;
    std::string older = whole.substr(0, version) + whole.substr(version + 4 * 3);
    ErrorRecorder errors;
    FILE *in = qv_test::stream_of(older);
    alph_o *a = read_alph_o(in);
    p_fclose(in);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(errors.last(), "Older version (0)\n");
    EXPECT_EQ(text_of(a, 1), "ab");
    rm_alph_o(a, 0);
    in = qv_test::stream_of(older);
    a = fsz_read_alph_o(in);
    p_fclose(in);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(errors.last(), "Older version of ALP_DIC_D143");
    rm_alph_o(a, 0);
}

// ---------------------------------------------------------------------------------------
// Memory images: the frozen table of every letter's string.

TEST(AlpDicD143, ImageIsTheFrozenTableOfItsStringsWhereverItIsMapped)
{
    Held h(dictionary_of({"ab", "a", "xyz"}));
    const uint64_t size = mem_alph_o(h.a);
    ASSERT_GT(size, ALPH_O_IMAGE_HEADER);
    std::vector<uint64_t> built(size / 8 + 1, 0);
    ASSERT_EQ(serialize_alph_o(built.data(), h.a), size);
    // Mapped at another address than the one it was built at.
    std::vector<uint64_t> moved(built);
    const image_extent extent =
        image_extent_of(moved.data(), size, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(built.data())), nullptr);
    built.assign(built.size(), 0);
    alph_o *back = offset_pointers_alph_o(moved.data(), &extent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, ALPH_STATIC_HASH_STRING);
    for (uint32_t letter = 0; letter < 4; letter++)
        EXPECT_EQ(inString_alph_o(back, text_of(h.a, letter).c_str(), nullptr), letter);
    EXPECT_EQ(text_of(back, 3), "xyz");
    rm_alph_o(back, 0);
    // A cut image fails at relocation.
    ErrorRecorder errors;
    const image_extent short_extent =
        image_extent_of(moved.data(), ALPH_O_IMAGE_HEADER + 8, reinterpret_cast<uintptr_t>(moved.data()), nullptr);
    EXPECT_EQ(offset_pointers_alph_o(moved.data(), &short_extent), nullptr);
}

}  // namespace
