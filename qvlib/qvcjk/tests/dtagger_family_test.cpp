// What the dictionary tagger members share: use counting by owner, the class names of unknown
// tokens, the text form of a result (results, or phrases only), the member-named result
// operations over the one result record, engines and the debug switches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/tests/dtagger_parts_test_support.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"

namespace {

// The text is copied into a std::string before its buffer is freed, so callers have nothing to
// release.
std::string text_form(const dtagger_result *r)
{
    d_string *out = init_d_string(16);
    EXPECT_EQ(to_string_dtagger_result(out, r), 1);
    std::string s = get_buff_d_string(out);
    free_d_string(out);
    return s;
}

// Owner rules, the same for every member: a foreign owner changes nothing, the record's owner
// drops one use above one, and frees at one (ASan reports the leak otherwise).
template <class T> void expect_owner_rules(T *(*init)(), void (*rm)(T *, int32_t), void (*add)(T *), int32_t kind)
{
    // The count goes 0, 2, 2, 1, 1 and then the record is gone: two adds, a foreign owner 3, the
    // owner 7, a foreign owner 0, and the owner 7 once more. Nothing may read t after that last
    // call.
    T *t = init();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, kind);
    // A new record starts at zero, not one; the uses counted are those added afterwards.
    EXPECT_EQ(t->count, 0u);
    t->owner = 7;
    add(t);
    add(t);
    EXPECT_EQ(t->count, 2u);
    rm(t, 3);   // foreign owner
    EXPECT_EQ(t->count, 2u);
    rm(t, 7);
    EXPECT_EQ(t->count, 1u);
    // Zero has no special power: while the record's owner is 7, it is as foreign as 3.
    rm(t, 0);
    EXPECT_EQ(t->count, 1u);
    rm(t, 7);   // frees
    // Both calls must accept null and do nothing, so callers need no check of their own.
    add(static_cast<T *>(nullptr));
    rm(static_cast<T *>(nullptr), 0);
}

TEST(DtaggerFamily, RmFollowsTheOwnerAndTheUseCountForEveryMember)
{
    // The record type is deduced from the three functions, so the init, rm and add of different
    // members cannot be mixed by mistake. The kind is an ordinary argument and has to be matched
    // by hand.
    expect_owner_rules(init_ar_tagger, rm_ar_tagger, set_incrmnt_count_ar_tagger, DTAGGER_AR);
    expect_owner_rules(init_fa_tagger, rm_fa_tagger, set_incrmnt_count_fa_tagger, DTAGGER_FA);
    expect_owner_rules(init_kr_tagger, rm_kr_tagger, set_incrmnt_count_kr_tagger, DTAGGER_KR);
    expect_owner_rules(init_arabic_tagger, rm_arabic_tagger, set_incrmnt_count_arabic_tagger, DTAGGER_ARABIC);
    expect_owner_rules(init_korean_tagger, rm_korean_tagger, set_incrmnt_count_korean_tagger, DTAGGER_KOREAN);
    expect_owner_rules(init_def_tagger, rm_def_tagger, set_incrmnt_count_def_tagger, DTAGGER_DEF);
    expect_owner_rules(init_thai_tagger, rm_thai_tagger, set_incrmnt_count_thai_tagger, DTAGGER_THAI);
}

TEST(DtaggerFamily, FreeReleasesEveryPartAndTheAccessorsLendThem)
{
    dtagger_parts_test::register_kinds();
    dtagger_parts_test::PartsMaker parts;
    // Each tagger holds every part: freeing it must leave nothing behind (ASan checks).
    ar_tagger *ar = parts.ar();
    // The accessor returns the very pointer the tagger holds, not a copy. It stays the tagger's,
    // must not be freed by the caller, and is of no use once the tagger is gone.
    EXPECT_EQ(get_mdic_ar_tagger(ar), ar->mdic);
    EXPECT_EQ(get_tkzo_ar_tagger(ar), ar->tokenizer);
    EXPECT_EQ(get_mdic_o_ar_tagger(ar), nullptr);   // a plain dictionary has no per-language part
    rm_ar_tagger(ar, 0);
    // The free functions take no owner, unlike the rm call above.
    free_fa_tagger(parts.fa());
    free_kr_tagger(parts.kr(1));
    free_arabic_tagger(parts.arabic());
    free_korean_tagger(parts.korean(true, true));
    free_def_tagger(parts.def());
    thai_tagger *thai = parts.thai();
    EXPECT_EQ(get_tkzo_thai_tagger(thai), thai->tokenizer);
    free_thai_tagger(thai);
    // A null tagger gives a null part, not a crash.
    EXPECT_EQ(get_mdic_korean_tagger(nullptr), nullptr);
    EXPECT_EQ(get_mdic_o_thai_tagger(nullptr), nullptr);
}

// The type is looked at first, and the bytes only when the type names no class of its own. "abc"
// with TOKEN_DEFAULT is ASCII, while the same type with the bytes c3 a9 in its text is DEFAULT.
// Type 11 also falls through to the bytes, so "x" is ASCII; an empty text has no byte above the
// ASCII range and is ASCII as well.
TEST(DtaggerFamily, UnknownTokensGetTheClassOfTheirType)
{
    const struct {
        int32_t type;
        const char *text;
        const char *name;
    } cases[] = {
        {TOKEN_NUM, "42", "NUMBER"},         {TOKEN_PUNCT, ",", "PUNC"},         {TOKEN_NEWLINE, "\n", "NEWLINE"},
        {TOKEN_FILE, "a.txt", "FILE"},       {TOKEN_URL, "http://x", "URL"},     {TOKEN_DATE, "1/2/3", "DATE"},
        {TOKEN_TIME, "10:00", "TIME"},       {TOKEN_DEFAULT, "abc", "ASCII"},    {TOKEN_SIMPLE_WORD, "", "ASCII"},
        {TOKEN_DEFAULT, "caf\xc3\xa9", "DEFAULT"}, {TOKEN_UNKNOWN, "\x80", "DEFAULT"}, {11, "x", "ASCII"},
        {TOKEN_NUM, "\xd9\xa4", "NUMBER"},   // the type decides before the bytes
    };
    for (const auto &c : cases)
        EXPECT_STREQ(token_class_dtagger(c.type, c.text, strlen(c.text)), c.name) << c.type << " " << c.text;
    // A null text counts as having no bytes, whatever length comes with it.
    EXPECT_STREQ(token_class_dtagger(TOKEN_DEFAULT, nullptr, 3), "ASCII");
    // Only the given length counts: bytes past it are not the token's.
    EXPECT_STREQ(token_class_dtagger(TOKEN_DEFAULT, "ab\xc3\xa9", 2), "ASCII");

    token *t = init_token();
    strcpy_d_string(t->text, "\xe0\xb8\x81");
    t->type = TOKEN_DEFAULT;
    EXPECT_STREQ(token_class_of_token_dtagger(t), "DEFAULT");
    // Only the type changes and the Thai bytes stay, yet the class goes from DEFAULT to URL,
    // because the type is asked first.
    t->type = TOKEN_URL;
    EXPECT_STREQ(token_class_of_token_dtagger(t), "URL");
    rm_token(t, 0);
    EXPECT_STREQ(token_class_of_token_dtagger(nullptr), "ASCII");
}

TEST(DtaggerFamily, TheTextFormOfAResultLineIsExact)
{
    dtagger_result *r = init_ar_tagger_result();
    ASSERT_NE(r, nullptr);
    set_original_string_ar_tagger_result(r, "abc");
    // The arguments run start, end, tag, root, word, and the end is inclusive: 0-2 covers all
    // three letters of "abc".
    add_ar_tagger_result(r, 0, 2, "ASCII", "abc", "abc");
    EXPECT_EQ(text_form(r), "abc [0-2]:abc/ASCII\n");

    // Several results; the ar member cuts the tag at its first ".".
    clear_ar_tagger_result(r);
    // The text has to be set again for the new results, because the printed words are cut out of
    // it by position.
    set_original_string_ar_tagger_result(r, "big dogs");
    add_ar_tagger_result(r, 0, 2, "JJ.pos", "big", "big");
    add_ar_tagger_result(r, 4, 7, "NN", "dog", "dogs");
    // "dogs" comes from the bytes 4-7 of the text and "dog" from the root; the tag JJ.pos is
    // printed as JJ.
    EXPECT_EQ(text_form(r), "big [0-2]:big/JJ\ndogs [4-7]:dog/NN\n");
    free_ar_tagger_result(r);

    // Positions outside the text print no bytes rather than reading past it.
    dtagger_result *k = init_korean_tagger_result();
    // Two bytes, so only positions 0 and 1 exist. For 1-9 the word is cut short to "b"; for 5-6
    // nothing is left and the stored word "w" does not stand in for it.
    set_original_string_korean_tagger_result(k, "ab");
    add_korean_tagger_result(k, 1, 9, "N.x", "b", "b");
    add_korean_tagger_result(k, 5, 6, "N", "r", "w");
    // A negative start prints no word at all, even though the end, 0, lies inside the text. The
    // numbers themselves are printed unchanged. The Korean member also keeps the tag N.x whole,
    // where the ar member would cut it.
    add_korean_tagger_result(k, -3, 0, "N", "r", "w");
    EXPECT_EQ(text_form(k), "b [1-9]:b/N.x\n [5-6]:r/N\n [-3-0]:r/N\n");
    free_korean_tagger_result(k);

    // An empty result prints nothing and clears what out held.
    dtagger_result *e = init_thai_tagger_result();
    // Begins with some content, so the empty string below proves that the function replaces what
    // it is given and does not append.
    d_string *out = strdup_d_string("old");
    EXPECT_EQ(to_string_thai_tagger_result(out, e), 1);
    EXPECT_STREQ(get_buff_d_string(out), "");
    // Null on either side is answered with zero, not a crash.
    EXPECT_EQ(to_string_dtagger_result(nullptr, e), 0);
    EXPECT_EQ(to_string_dtagger_result(out, nullptr), 0);
    free_d_string(out);
    free_thai_tagger_result(e);
}

// Fills a result with three words and one phrase over the last two, and returns the same pointer,
// which the caller still has to free. The phrase carries characters 4-10 and words 1-2, both with
// inclusive ends and counted from zero, so "the" at word 0 stays outside.
dtagger_result *with_phrase(dtagger_result *r)
{
    set_original_string_dtagger_result(r, "the big dog");
    add_dtagger_result(r, 0, 2, "DT", "the", "the");
    add_dtagger_result(r, 4, 6, "JJ", "big", "big");
    add_dtagger_result(r, 8, 10, "NN", "dog", "dog");
    add_np_dtagger_result(r, "big dog", "big#dog", 4, 10, 1, 2);
    return r;
}

TEST(DtaggerFamily, WithPhrasesOnlyThePhraseLinesArePrintedWhereTheMemberPrintsThem)
{
    const struct {
        int32_t kind;
        bool phrases;
    } cases[] = {{DTAGGER_AR, true},      {DTAGGER_FA, true},      {DTAGGER_KR, true},    {DTAGGER_KOREAN, true},
                 {DTAGGER_DEF, true},     {DTAGGER_THAI, false},   {DTAGGER_ARABIC, false}};
    for (const auto &c : cases) {
        // The generic init takes the kind as a value, so one loop serves all the members; the
        // contents are the same and only the kind can change the output.
        dtagger_result *r = with_phrase(init_dtagger_result(c.kind));
        // Where phrases are printed, their lines replace the word lines entirely; the Thai and
        // Arabic members print the words as if no phrase were there.
        EXPECT_EQ(text_form(r), c.phrases ? "4-10: big dog\n"
                                          : "the [0-2]:the/DT\nbig [4-6]:big/JJ\ndog [8-10]:dog/NN\n")
            << c.kind;
        // The results keep their own positions beside the phrase.
        EXPECT_EQ(get_char_start_pos_dtagger_result(r, 0), 0) << c.kind;
        free_dtagger_result(r);
    }
}

TEST(DtaggerFamily, MemberNamedResultOperationsReachTheOneRecord)
{
    dtagger_result *r = with_phrase(init_thai_tagger_result());
    EXPECT_EQ(r->kind, DTAGGER_THAI);
    EXPECT_EQ(get_nb_results_thai_tagger_result(r), 3u);
    EXPECT_STREQ(get_part_of_speech_thai_tagger_result(r, 1), "JJ");
    // The tag name and the part of speech are two names for the same stored value.
    EXPECT_STREQ(get_tag_name_thai_tagger_result(r, 1), "JJ");
    EXPECT_STREQ(get_root_thai_tagger_result(r, 2), "dog");
    EXPECT_STREQ(get_word_thai_tagger_result(r, 0), "the");
    EXPECT_EQ(get_char_end_pos_thai_tagger_result(r, 2), 10);
    EXPECT_EQ(get_nb_np_results_thai_tagger_result(r), 1u);
    EXPECT_STREQ(get_np_thai_tagger_result(r, 0), "big dog");
    EXPECT_STREQ(get_root_np_thai_tagger_result(r, 0), "big#dog");
    EXPECT_EQ(get_word_pos_start_thai_tagger_result(r, 0), 1u);
    EXPECT_EQ(get_word_pos_end_thai_tagger_result(r, 0), 2u);
    // Compared as pointers: the list is the record's own and goes away with it, so a caller must
    // not free it.
    EXPECT_EQ(get_nps_thai_tagger_result(r), r->nps);
    EXPECT_EQ(get_np_roots_thai_tagger_result(r), r->np_roots);
    EXPECT_STREQ(get_buff_d_string(get_original_string_thai_tagger_result(r)), "the big dog");
    free_thai_tagger_result(r);

    dtagger_result *kr = init_kr_tagger_result();
    set_tag_mode_kr_tagger_result(kr, 3);
    EXPECT_EQ(kr->tag_mode, 3);
    // Setting the mode on null is ignored.
    set_tag_mode_kr_tagger_result(nullptr, 3);
    free_kr_tagger_result(kr);
    dtagger_result *arabic = init_arabic_tagger_result();
    EXPECT_EQ(arabic->kind, DTAGGER_ARABIC);
    free_arabic_tagger_result(arabic);
}

TEST(DtaggerFamily, EnginesCarryTheirKindAndDebugSwitchesOnlyTurnOn)
{
    const struct {
        dtagger_engine *(*init)();
        int32_t kind;
    } cases[] = {{init_ar_tagger_engine, DTAGGER_AR},         {init_fa_tagger_engine, DTAGGER_FA},
                 {init_kr_tagger_engine, DTAGGER_KR},         {init_arabic_tagger_engine, DTAGGER_ARABIC},
                 {init_korean_tagger_engine, DTAGGER_KOREAN}, {init_thai_tagger_engine, DTAGGER_THAI}};
    // Each init must stamp its own kind on the engine, which is what tells engines of the one
    // shared type apart.
    for (const auto &c : cases) {
        dtagger_engine *e = c.init();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, c.kind);
        free_dtagger_engine(e);
    }
    free_ar_tagger_engine(nullptr);

    // The switches are process-wide: turned on in a child process, so the matchers of the
    // other tests never trace.
    EXPECT_EQ(get_debug_mode_fa_tagger(), 0);
    // The child calls the fa switch twice and must still read 1, so the value is neither a counter
    // nor a toggle. The ar and kr switches must stay at 0, since each member has its own. The
    // verdict comes back as the exit status, where 0 means that all three held.
    EXPECT_EXIT(
        {
            _set_debug_mode_fa_tagger();
            _set_debug_mode_fa_tagger();
            const bool own = get_debug_mode_fa_tagger() == 1 && get_debug_mode_ar_tagger() == 0 &&
                             get_debug_mode_kr_tagger() == 0;
            _exit(own ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}   // namespace
