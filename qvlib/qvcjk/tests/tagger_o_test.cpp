// tagger_o: dispatch by kind over the dictionary taggers, the results it serves, its files
// and the tokenizer kind over a tagger.
#include "qvcjk/dtagger/tagger_o.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/dtagger_result.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// An empty member record of each kind, as the union sees it.
tagger_o *empty_member(int32_t kind)
{
    void *record = nullptr;
    switch (kind) {
    case DTAGGER_ARABIC: record = init_arabic_tagger(); break;
    case DTAGGER_KOREAN: record = init_korean_tagger(); break;
    case DTAGGER_THAI: record = init_thai_tagger(); break;
    case DTAGGER_KR: record = init_kr_tagger(); break;
    case DTAGGER_AR: record = init_ar_tagger(); break;
    case DTAGGER_FA: record = init_fa_tagger(); break;
    default: {
        def_tagger *def = init_def_tagger();
        if (def != nullptr)
            def->kind = kind;   // any other kind is served as the default tagger
        record = def;
    }
    }
    return static_cast<tagger_o *>(record);
}

// A result of kind holding two words ("ab" at 0-1, "cd" at 3-4) and one phrase over both.
dtagger_result *filled_result(int32_t kind)
{
    dtagger_result *r = init_dtagger_result(kind);
    if (r == nullptr)
        return nullptr;
    set_original_string_dtagger_result(r, "ab cd");
    add_dtagger_result(r, 0, 1, "N", "ab-root", "ab");
    add_dtagger_result(r, 3, 4, "V", "cd-root", "cd");
    add_np_dtagger_result(r, "ab cd", "ab-root#cd-root", 0, 4, 0, 1);
    return r;
}

class TaggerOTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
};

TEST_F(TaggerOTest, TypeWordsAreExactLowerCaseWords)
{
    const struct {
        const char *word;
        int32_t kind;
    } cases[] = {{"korean", 2}, {"arabic", 1}, {"thai", 3}, {"kr", 4},     {"ar", 5},      {"fa", 6},
                 {"Korean", 0}, {"KR", 0},     {"Ar", 0},   {"ARABIC", 0}, {"", 0},        {"k", 0},
                 {"kor", 0},    {"thai ", 0},  {"def", 0},  {"persian", 0}, {"koreans", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(type_string_to_type_tagger_o(c.word), c.kind) << '"' << c.word << '"';
    EXPECT_EQ(type_string_to_type_tagger_o(nullptr), 0);
}

// Each getter answers for its own kinds and gives its "none" value for any other, the kind-0
// result of the default tagger included.
TEST_F(TaggerOTest, ResultGettersServeOnlyTheirKinds)
{
    for (int32_t kind = 0; kind <= 6; kind++) {
        SCOPED_TRACE(kind);
        dtagger_result *r = filled_result(kind);
        ASSERT_NE(r, nullptr);
        const bool words = kind >= 1;
        const bool positions = kind >= 2;
        const bool phrases = kind >= 3;

        EXPECT_EQ(get_nb_results_tagger_result_o(r), words ? 2u : 0u);
        EXPECT_EQ(get_char_start_pos_tagger_result_o(r, 1), words ? 3 : static_cast<int32_t>(QV_NONE));
        EXPECT_EQ(get_char_end_pos_tagger_result_o(r, 1), words ? 4 : static_cast<int32_t>(QV_NONE));
        if (words) {
            EXPECT_STREQ(get_word_tagger_result_o(r, 1), "cd");
            EXPECT_STREQ(get_root_tagger_result_o(r, 1), "cd-root");
            EXPECT_STREQ(get_tag_name_tagger_result_o(r, 0), "N");
        } else {
            EXPECT_EQ(get_word_tagger_result_o(r, 1), nullptr);
            EXPECT_EQ(get_root_tagger_result_o(r, 1), nullptr);
            EXPECT_EQ(get_tag_name_tagger_result_o(r, 0), nullptr);
        }
        EXPECT_EQ(get_word_pos_start_tagger_result_o(r, 0), 0u);
        EXPECT_EQ(get_word_pos_end_tagger_result_o(r, 0), positions ? 1u : 0u);
        if (phrases) {
            EXPECT_STREQ(get_np_tagger_result_o(r, 0), "ab cd");
            EXPECT_STREQ(get_root_np_tagger_result_o(r, 0), "ab-root#cd-root");
            EXPECT_STREQ(get_part_of_speech_tagger_result_o(r, 1), "V");
        } else {
            EXPECT_EQ(get_np_tagger_result_o(r, 0), nullptr);
            EXPECT_EQ(get_root_np_tagger_result_o(r, 0), nullptr);
            EXPECT_EQ(get_part_of_speech_tagger_result_o(r, 1), nullptr);
        }

        d_string *text = init_d_string(16);
        strcpy_d_string(text, "untouched");
        to_string_tagger_result_o(text, r);
        if (words)
            EXPECT_STREQ(get_buff_d_string(text), kind == DTAGGER_ARABIC || kind == DTAGGER_THAI
                                                      ? "ab [0-1]:ab-root/N\ncd [3-4]:cd-root/V\n"
                                                      : "0-4: ab cd\n");
        else
            EXPECT_STREQ(get_buff_d_string(text), "untouched");
        free_d_string(text);

        set_tag_mode_tagger_result_o(r, 7);
        EXPECT_EQ(r->tag_mode, kind == DTAGGER_KR ? 7 : 0);

        // The union's own kind-0 result is emptied too: a default tagger tags into it.
        clear_tagger_result_o(r);
        EXPECT_EQ(get_nb_results_dtagger_result(r), 0u);
        EXPECT_EQ(get_nb_np_results_dtagger_result(r), 0u);
        free_tagger_result_o(r);   // every kind's record is freed (ASan checks)
    }
}

TEST_F(TaggerOTest, NullResultsAndKindsOutsideTheTableGiveNone)
{
    EXPECT_EQ(get_nb_results_tagger_result_o(nullptr), 0u);
    EXPECT_EQ(get_char_start_pos_tagger_result_o(nullptr, 0), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(get_word_tagger_result_o(nullptr, 0), nullptr);
    EXPECT_EQ(get_np_tagger_result_o(nullptr, 0), nullptr);
    clear_tagger_result_o(nullptr);
    free_tagger_result_o(nullptr);
    set_tag_mode_tagger_result_o(nullptr, 1);

    for (int32_t kind : {0, 7, -1, 100})
        EXPECT_EQ(init_tagger_result_o(kind), nullptr) << kind;
    for (int32_t kind = 1; kind <= 6; kind++) {
        tagger_result_o *r = init_tagger_result_o(kind);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, kind);
        free_tagger_result_o(r);
    }
    dtagger_result *stray = filled_result(9);   // a kind no member gives
    EXPECT_EQ(get_nb_results_tagger_result_o(stray), 0u);
    free_dtagger_result(stray);
}

// The kind-0 result the union gives a default-kind tagger, also for kinds outside 1..6.
TEST_F(TaggerOTest, EveryTaggerGetsAResultItCanTagInto)
{
    EXPECT_EQ(init_tagger_result_o_for_tagger(nullptr), nullptr);
    for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, -3}) {
        SCOPED_TRACE(kind);
        tagger_o *t = empty_member(kind);
        ASSERT_NE(t, nullptr);
        tagger_result_o *r = init_tagger_result_o_for_tagger(t);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, kind >= 1 && kind <= 6 ? kind : 0);
        free_tagger_result_o(r);
        free_tagger_o(t);
    }
}

TEST_F(TaggerOTest, EnginesExistForTheArabicKoreanKrAndArKinds)
{
    for (int32_t kind : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(kind);
        tagger_engine_o *e = init_tagger_engine_o(kind);
        const bool has = kind == 1 || kind == 2 || kind == 4 || kind == 5;
        EXPECT_EQ(e != nullptr, has);
        if (e != nullptr) {
            EXPECT_EQ(e->kind, kind);
        }
        free_tagger_engine_o(e);
    }
}

// Use counts and owners go through the member's own rules, the default's for other kinds.
TEST_F(TaggerOTest, LifeCycleFollowsTheMemberForEveryKind)
{
    for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 1000}) {
        SCOPED_TRACE(kind);
        tagger_o *t = empty_member(kind);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(get_type_tagger_o(t), kind);
        EXPECT_EQ(get_mdic_tagger_o(t), nullptr);
        EXPECT_EQ(get_mdic_o_tagger_o(t), nullptr);
        t->owner = 5;
        set_incrmnt_count_tagger_o(t);
        set_incrmnt_count_tagger_o(t);
        const uint32_t count = t->count;
        rm_tagger_o(t, 6);   // not the owner: nothing
        EXPECT_EQ(t->count, count);
        rm_tagger_o(t, 5);
        EXPECT_EQ(t->count, count - 1);
        rm_tagger_o(t, 5);   // the last use: freed (ASan would report a leak otherwise)
    }
    EXPECT_EQ(get_type_tagger_o(nullptr), 0);
    rm_tagger_o(nullptr, 0);
    free_tagger_o(nullptr);
    set_incrmnt_count_tagger_o(nullptr);
    EXPECT_EQ(get_mdic_tagger_o(nullptr), nullptr);
}

// The arabic tagger finds no phrases: the union says so after emptying the result.
TEST_F(TaggerOTest, PhrasesOfAnArabicTaggerAreNoneAfterClearing)
{
    tagger_o *t = empty_member(DTAGGER_ARABIC);
    dtagger_result *r = filled_result(DTAGGER_ARABIC);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(extract_np_string_tagger_o(r, "ab cd", t), 0u);
    EXPECT_EQ(get_nb_results_dtagger_result(r), 0u);
    EXPECT_EQ(get_nb_np_results_dtagger_result(r), 0u);
    EXPECT_EQ(tag_string_tagger_o(nullptr, "x", t), 0u);
    EXPECT_EQ(tag_string_tagger_o(r, "x", nullptr), 0u);
    EXPECT_EQ(extract_np_string_tagger_o(r, nullptr, t), 0u);
    free_dtagger_result(r);
    free_tagger_o(t);
}

// No image: every call says so with 0, which holders of a tagger test before imaging.
TEST_F(TaggerOTest, ATaggerCannotBeImaged)
{
    tagger_o *t = empty_member(DTAGGER_KR);
    ASSERT_NE(t, nullptr);
    unsigned char block[64] = {};
    EXPECT_EQ(mem_tagger_o(t), 0u);
    EXPECT_EQ(serialize_tagger_o(block, t), 0u);
    EXPECT_EQ(offset_pointers_tagger_o(block, nullptr), nullptr);
    EXPECT_EQ(offset_pointers_tagger_o_with_plmr(block, nullptr, nullptr), nullptr);
    for (unsigned char b : block)
        EXPECT_EQ(b, 0);
    free_tagger_o(t);
}

TEST_F(TaggerOTest, MissingFilesGiveNoTaggerAndAFailedSave)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_tagger_o(dir.at("absent/t.bin").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);   // no message for a file that cannot be opened
    tagger_o *t = empty_member(DTAGGER_DEF);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(save_tagger_o(t, dir.at("absent/t.bin").c_str()), 0);
    free_tagger_o(t);
}

TEST_F(TaggerOTest, CutKindWordsAreRefused)
{
    for (const std::string &bytes : {std::string(), std::string("\x01\x00", 2)}) {
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bytes);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(fread_tagger_o(in), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        fclose(in);
    }
}

}  // namespace
