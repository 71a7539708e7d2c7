// The word-sequence alphabet: words shared through the inner dictionary, the cutting of
// strings into words, sequences ending at existing states, the separator of the texts given
// back, and the stream body with infos.
#include "qvfs/algo/alp4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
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

alp4 *record_of(alph_o *a)
{
    return static_cast<alp4 *>(a->object);
}

TEST(Alp4, SequencesAreLettersAndWordsAreSharedInnerLetters)
{
    alph_o *a = init_alph_o_from_type(ALPH_WORD_SEQUENCE);
    ASSERT_NE(a, nullptr);
    alp4 *r = record_of(a);
    const struct {
        const char *text;
        uint32_t letter;
        const char *back;
    } cases[] = {
        {"a/b", 0, "a/b"},
        {"b/a", 1, "b/a"},
        {"a//b", 2, "a//b"},   // three words, the middle one empty
        {"a/b/", 0, "a/b"},    // a separator at the end adds no word
        {"a", 3, "a"},         // ends at a state of the tree that already exists
        {"", 4, ""},           // the empty sequence
        {"a/b", 0, "a/b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(inAddString_alph_o(a, c.text), c.letter);
        EXPECT_EQ(text_of(a, c.letter), c.back);
    }
    EXPECT_EQ(nbStrings_alph_o(a), 5u);
    EXPECT_EQ(r->nb_entries, 5u);
    // Inner letters: the empty word 0, then a and b.
    EXPECT_EQ(r->words->nb_strings, 3u);
    dl_tab *sequence = init_dl_tab(4);
    EXPECT_EQ(get_dl_num_alp4(sequence, nullptr, 2, r), 2u);
    EXPECT_EQ(get_at_dl_tab(sequence, 0), 1);
    EXPECT_EQ(get_at_dl_tab(sequence, 1), 0);
    EXPECT_EQ(get_at_dl_tab(sequence, 2), 2);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(sequence, 3)), QV_END_OF_LIST);
    EXPECT_EQ(get_dl_num_alp4(sequence, nullptr, 5, r), QV_NONE);
    free_dl_tab(sequence);
    EXPECT_EQ(text_of(a, 5), "<none>");
    // The texts given back follow the separator.
    set_word_sep_alp4(r, ' ');
    EXPECT_EQ(text_of(a, 0), "a b");
    // A lookup gives no letter but leaves its words in the inner dictionary.
    set_word_sep_alp4(r, '/');
    EXPECT_EQ(inString_alph_o(a, "x/y", nullptr), QV_NONE);
    alph_o *words = a->slots.getSubAlph(a);
    EXPECT_NE(inString_alph_o(words, "x", nullptr), QV_NONE);
    rm_alph_o(words, 0);
    rm_alph_o(a, 0);
}

TEST(Alp4, InnerDictionaryIsItsOwnAlphabet)
{
    alph_o *a = init_alph_o_from_type(ALPH_WORD_SEQUENCE);
    inAddString_alph_o(a, "w1/w2");
    alph_o *words = a->slots.getSubAlph(a);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->type, ALPH_DICTIONARY);
    EXPECT_EQ(inString_alph_o(words, "w2", nullptr), 2u);
    rm_alph_o(words, 0);
    rm_alph_o(a, 0);   // the dictionary goes with the last of its holders
}

TEST(Alp4, RoundTripKeepsLettersStringsAndInfos)
{
    alp4 *r = init_alp4(10, nullptr, 1);
    int32_t info = 42;
    EXPECT_EQ(in_add_alp4(&info, "the/cat", r), 0u);
    EXPECT_EQ(in_add_alp4(nullptr, "the", r), 1u);
    info = 7;
    EXPECT_EQ(in_add_alp4(&info, "a/cat/sat", r), 2u);
    alph_o *a = alp4_to_alph_o(r);
    FILE *file = tmpfile();
    ASSERT_EQ(write_alph_o(file, a), 1);
    rewind(file);
    alph_o *back = read_alph_o(file);
    p_fclose(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nbStrings_alph_o(back), 3u);
    for (uint32_t letter = 0; letter < 3; letter++) {
        EXPECT_EQ(text_of(back, letter), text_of(a, letter));
        int32_t got = 0, want = 0;
        EXPECT_EQ(in_alp4(&got, text_of(a, letter).c_str(), record_of(back)), letter);
        in_alp4(&want, text_of(a, letter).c_str(), r);
        EXPECT_EQ(got, want);
    }
    int32_t got = 0;
    in_alp4(&got, "a/cat/sat", record_of(back));
    EXPECT_EQ(got, 7);
    EXPECT_EQ(inAddString_alph_o(back, "cat/sat"), 3u);
    FILE *listing = tmpfile();
    lst_alp4(listing, record_of(back));
    EXPECT_EQ(qv_test::bytes_of_stream(listing), "the/cat : 42\nthe : 5\na/cat/sat : 7\ncat/sat : 5\n");
    p_fclose(listing);
    rm_alph_o(back, 0);
    rm_alph_o(a, 0);
}

TEST(Alp4, DamagedBodiesAndRefusedWrites)
{
    alph_o *a = init_alph_o_from_type(ALPH_WORD_SEQUENCE);
    inAddString_alph_o(a, "x/y");
    inAddString_alph_o(a, "y");
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_alph_o(f, a) == 1; }, 256);
    ErrorRecorder errors;
    for (size_t cut = 0; cut < whole.size(); cut++) {
        FILE *in = qv_test::stream_of(whole.substr(0, cut));
        alph_o *back = read_alph_o(in);
        p_fclose(in);
        EXPECT_EQ(back, nullptr) << cut;
        rm_alph_o(back, 0);
    }
    // The repeated kind header, right after the framing (4 words) and the kind header (2).
    std::string bytes = whole;
    const int32_t other = 11113;
    memcpy(bytes.data() + 4 * 7, &other, 4);
    FILE *in = qv_test::stream_of(bytes);
    EXPECT_EQ(read_alph_o(in), nullptr);
    p_fclose(in);
    EXPECT_NE(errors.last().find("The file is of incorrect type."), std::string::npos);
    // The stored total past the sequences it announces.
    bytes = whole;
    const int32_t far = 1000;
    memcpy(bytes.data() + bytes.size() - 4, &far, 4);
    in = qv_test::stream_of(bytes);
    EXPECT_EQ(read_alph_o(in), nullptr);
    p_fclose(in);
    EXPECT_EQ(errors.last(), "Corrupt word-sequence alphabet: table sizes");
    rm_alph_o(a, 0);
}

}  // namespace
