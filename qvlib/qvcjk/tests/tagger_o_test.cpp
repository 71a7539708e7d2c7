// tagger_o: dispatch by kind over the dictionary taggers, the results it serves, its files
// and the tokenizer kind over a tagger.
#include "qvcjk/dtagger/tagger_o.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/tagger_o_tkzo.h"
#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/dtagger_result.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/dtagger_parts_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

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
        p_fclose(in);
    }
}

// ---------------------------------------------------------------------------------------
// The tokenizer kind.

using token_seen = std::tuple<int32_t, int32_t, std::string>;   // start, end, text

// Every token the tokenizer gives for text, through the generic calls.
std::vector<token_seen> tokens_of(tokenizer_o *tk, const char *text)
{
    std::vector<token_seen> seen;
    held_token held(tk);
    token *t = held.get();
    EXPECT_NE(t, nullptr);
    if (t == nullptr)
        return seen;
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr && seen.size() < 100;
         at = next_token_tokenizer_o(tk, t, text))
        seen.emplace_back(at->start, at->end, f_token_word(at));
    return seen;
}

std::string file_text(const std::string &path)
{
    return qv_test::bytes_of_file(path);
}

class TaggerOTkzoTest : public TaggerOTest {
protected:
    // A member of kind with small hand-made parts (the default tagger's for kinds outside
    // 1..6), holding the one use the test gives back, as fread_tagger_o gives it.
    tagger_o *word_tagger(int32_t kind)
    {
        void *record = nullptr;
        switch (kind) {
        case DTAGGER_ARABIC: record = parts_.arabic(); break;
        case DTAGGER_KOREAN: record = parts_.korean(true, true); break;
        case DTAGGER_THAI: record = parts_.thai(); break;
        case DTAGGER_KR: record = parts_.kr(1); break;
        case DTAGGER_AR: record = parts_.ar(); break;
        case DTAGGER_FA: record = parts_.fa(); break;
        default: {
            def_tagger *def = parts_.def();
            def->kind = kind;
            record = def;
        }
        }
        auto *t = static_cast<tagger_o *>(record);
        set_incrmnt_count_tagger_o(t);
        return t;
    }
    dtagger_parts_test::PartsMaker parts_;
    qv_test::ScratchDir dir_;
};

// What tagging through the union finds, as the tokenizer should hand it out.
std::vector<token_seen> results_of(const tagger_o *t, const char *text)
{
    std::vector<token_seen> seen;
    tagger_result_o *r = init_tagger_result_o_for_tagger(t);
    const uint32_t n = tag_string_tagger_o(r, text, t);
    EXPECT_EQ(n, get_nb_results_dtagger_result(r));
    for (uint32_t i = 0; i < get_nb_results_dtagger_result(r); i++)
        seen.emplace_back(get_char_start_pos_dtagger_result(r, i), get_char_end_pos_dtagger_result(r, i),
                          get_word_dtagger_result(r, i));
    free_tagger_result_o(r);
    return seen;
}

// The Thai tagger keeps each token: exactly its words, in order, then none.
TEST_F(TaggerOTkzoTest, GivesTheWordsOfTheTextInOrderThenNone)
{
    tagger_o *t = word_tagger(DTAGGER_THAI);
    ASSERT_NE(t, nullptr);
    tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, TKZO_TAGGER);
    const std::vector<token_seen> three = {{0, 1, "ab"}, {3, 4, "cd"}, {6, 8, "efg"}};
    EXPECT_EQ(tokens_of(tk, "ab cd efg"), three);
    EXPECT_EQ(tokens_of(tk, "xy"), (std::vector<token_seen>{{0, 1, "xy"}}));
    EXPECT_TRUE(tokens_of(tk, "").empty());
    EXPECT_TRUE(tokens_of(tk, "   ").empty());
    {   // One token record serves text after text; past the end it stays at none.
        held_token held(tk);
        token *tok = held.get();
        ASSERT_NE(tok, nullptr);
        ASSERT_NE(first_token_tokenizer_o(tk, tok, "ab cd"), nullptr);
        ASSERT_NE(next_token_tokenizer_o(tk, tok, "ab cd"), nullptr);
        EXPECT_EQ(next_token_tokenizer_o(tk, tok, "ab cd"), nullptr);
        EXPECT_EQ(next_token_tokenizer_o(tk, tok, "ab cd"), nullptr);
        ASSERT_NE(first_token_tokenizer_o(tk, tok, "efg"), nullptr);
        EXPECT_STREQ(f_token_word(tok), "efg");
    }
    rm_tokenizer_o(tk, 0);
    rm_tagger_o(t, 0);
}

// Every kind, the default one through its kind-0 result too: the tokens are the results of
// tagging, in order, then none.
TEST_F(TaggerOTkzoTest, EveryKindGivesItsTaggingResultsAsTokens)
{
    for (int32_t kind : {DTAGGER_ARABIC, DTAGGER_KOREAN, DTAGGER_THAI, DTAGGER_KR, DTAGGER_AR, DTAGGER_FA,
                         DTAGGER_DEF, 7}) {
        SCOPED_TRACE(kind);
        tagger_o *t = word_tagger(kind);
        ASSERT_NE(t, nullptr);
        tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
        ASSERT_NE(tk, nullptr);
        for (const char *text : {"the dog. the cat", "cat", "", "zzz 42 ."})
            EXPECT_EQ(tokens_of(tk, text), results_of(t, text)) << text;
        {   // A token over a second text gives that text's words alone.
            held_token held(tk);
            token *tok = held.get();
            ASSERT_NE(tok, nullptr);
            ASSERT_NE(first_token_tokenizer_o(tk, tok, "the dog. the cat"), nullptr);
            std::vector<token_seen> again;
            for (token *at = first_token_tokenizer_o(tk, tok, "cat"); at != nullptr && again.size() < 10;
                 at = next_token_tokenizer_o(tk, tok, "cat"))
                again.emplace_back(at->start, at->end, f_token_word(at));
            EXPECT_EQ(again, results_of(t, "cat"));
        }

        rm_tokenizer_o(tk, 0);
        rm_tagger_o(t, 0);
    }
}

// The tokenizer takes a use of the tagger and gives it back; the tagger's holder keeps it.
TEST_F(TaggerOTkzoTest, HoldsOneUseOfItsTagger)
{
    EXPECT_EQ(to_tokenizer_o_tagger_o(nullptr), nullptr);
    tagger_o *t = word_tagger(DTAGGER_THAI);
    ASSERT_NE(t, nullptr);
    const uint32_t before = t->count;
    tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(t->count, before + 1);
    rm_tokenizer_o(tk, 3);   // not the tokenizer's owner: nothing
    EXPECT_EQ(t->count, before + 1);
    rm_tokenizer_o(tk, 0);
    EXPECT_EQ(t->count, before);
    rm_tagger_o(t, 0);
}

TEST_F(TaggerOTkzoTest, TheOtherSlotsChangeNothing)
{
    tagger_o *t = word_tagger(DTAGGER_THAI);
    tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->slots.caseSemantic(tk), nullptr);
    EXPECT_EQ(tk->slots.casemapping(tk), nullptr);
    EXPECT_EQ(tk->slots.acquireThread, nullptr);
    EXPECT_EQ(tk->slots.mem, nullptr);
    {
        held_token a(tk), b(tk);
        ASSERT_NE(a.get(), nullptr);
        ASSERT_NE(b.get(), nullptr);
        ASSERT_NE(first_token_tokenizer_o(tk, a.get(), "ab cd"), nullptr);
        EXPECT_EQ(tk->slots.set_case_type(tk, a.get()), a.get());
        cpToken_tokenizer_o(tk, b.get(), a.get());
        EXPECT_STREQ(f_token_word(b.get()), "ab");
        EXPECT_EQ(b.get()->end, 1);
        EXPECT_NE(b.get()->kind_data, a.get()->kind_data);   // each keeps its own result
    }
    rm_tokenizer_o(tk, 0);
    rm_tagger_o(t, 0);
}

// The empty record the file reader starts from has nothing to tag, write or free.
TEST_F(TaggerOTkzoTest, AnEmptyRecordGivesNothing)
{
    tokenizer_o *tk = init_tagger_o_tkzo();
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, TKZO_TAGGER);
    EXPECT_EQ(getToken_tokenizer_o(tk), nullptr);
    EXPECT_EQ(tk->slots.first_token(tk, nullptr, "ab"), nullptr);
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(write_tokenizer_o(tk, out), 0);
    fclose(out);
    rm_tokenizer_o(tk, 0);
}

// The general tokenizer-file reader gives back the same tagger kind and body: the file
// written again is the same bytes. A kind outside 1..6 is read as the default tagger and
// keeps its number.
TEST_F(TaggerOTkzoTest, WrittenAndReadBackThroughTheTokenizerFileReader)
{
    for (int32_t kind : {DTAGGER_THAI, DTAGGER_DEF, 7}) {
        SCOPED_TRACE(kind);
        tagger_o *t = word_tagger(kind);
        tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
        ASSERT_NE(tk, nullptr);
        const std::string first = dir_.at("first.tkz"), second = dir_.at("second.tkz");
        ASSERT_EQ(save_tokenizer_o(first.c_str(), tk), 1);
        tokenizer_o *back = universal_load_tokenizer_o(first.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, TKZO_TAGGER);
        const auto *read = static_cast<const tagger_o *>(back->object);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(get_type_tagger_o(read), kind);
        EXPECT_EQ(read->count, 1u);   // the reader's use, which the tokenizer releases
        EXPECT_EQ(tokens_of(back, "ab cd"), tokens_of(tk, "ab cd"));
        ASSERT_EQ(save_tokenizer_o(second.c_str(), back), 1);
        EXPECT_EQ(file_text(second), file_text(first));
        rm_tokenizer_o(back, 0);
        rm_tokenizer_o(tk, 0);
        rm_tagger_o(t, 0);
    }
}

// Each kind's file reads back to a tagger that writes the same bytes again.
TEST_F(TaggerOTkzoTest, ATaggerFileRoundTrips)
{
    for (int32_t kind : {1, 2, 3, 4, 5, 6, 0, 7}) {
        SCOPED_TRACE(kind);
        tagger_o *t = word_tagger(kind);
        ASSERT_NE(t, nullptr);
        const std::string path = dir_.at("t.bin");
        EXPECT_EQ(save_tagger_o(t, path.c_str()), 0);
        tagger_o *back = load_tagger_o(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(get_type_tagger_o(back), kind);
        EXPECT_EQ(back->count, 1u);
        const std::string again = dir_.at("again.bin");
        EXPECT_EQ(save_tagger_o(back, again.c_str()), 0);
        EXPECT_EQ(qv_test::bytes_of_file(again), qv_test::bytes_of_file(path));
        EXPECT_EQ(results_of(back, "the dog"), results_of(t, "the dog"));
        rm_tagger_o(back, 0);
        rm_tagger_o(t, 0);
    }
    // A write the device refuses is no success.
    tagger_o *kr = word_tagger(DTAGGER_KR);
    ASSERT_NE(kr, nullptr);
    if (qv_test::exists("/dev/full")) {
        EXPECT_NE(save_tagger_o(kr, "/dev/full"), 0);
    }
    rm_tagger_o(kr, 0);
}

TEST_F(TaggerOTkzoTest, TheWriterSurvivesEveryFailingWrite)
{
    tagger_o *t = word_tagger(DTAGGER_THAI);
    tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
    ASSERT_NE(tk, nullptr);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_tokenizer_o(tk, s) == 1; });
    qv_test::run_write_failure_loop([&](FILE *s) { return fwrite_tagger_o(t, s) == 1; });
    rm_tokenizer_o(tk, 0);
    rm_tagger_o(t, 0);
}

// Every cut of a tokenizer file is refused, never a crash or a tokenizer.
TEST_F(TaggerOTkzoTest, CutFilesAreRefused)
{
    tagger_o *t = word_tagger(DTAGGER_THAI);
    tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
    ASSERT_NE(tk, nullptr);
    const std::string path = dir_.at("whole.tkz");
    ASSERT_EQ(save_tokenizer_o(path.c_str(), tk), 1);
    const std::string whole = file_text(path);
    for (size_t n = 0; n < whole.size(); n++) {
        SCOPED_TRACE(n);
        qv_test::ErrorRecorder errors;
        const std::string cut = dir_.write("cut.tkz", whole.substr(0, n));
        EXPECT_EQ(universal_load_tokenizer_o(cut.c_str()), nullptr);
        EXPECT_GT(errors.count(), 0u) << "a cut file is refused with a message";
    }
    rm_tokenizer_o(tk, 0);
    rm_tagger_o(t, 0);
}

}  // namespace
