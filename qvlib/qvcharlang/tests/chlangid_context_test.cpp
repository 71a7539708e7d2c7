// The identification context's defaults, settings and admitted languages, the result's
// answers, reasons, candidates and segments, and the shared-object release of all three.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Copies the text so that comparisons are made by content, not by pointer.
std::string text_of(const d_string *s)
{
    return get_buff_d_string(s);
}

TEST(ChlangidContext, NewContextHasTheDefaultsAndAdmitsEveryLanguage)
{
    chlangid_context *context = init_chlangid_context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->count, 0);
    EXPECT_EQ(context->owner, 0);
    EXPECT_FLOAT_EQ(context->confidence, 1.0f);
    EXPECT_EQ(context->multilingual, 0);
    EXPECT_EQ(context->do_bilingual, 0);
    EXPECT_EQ(context->window_length, 15);
    EXPECT_EQ(context->html_flag, 1);
    EXPECT_EQ(context->utf8_mode, 0);
    EXPECT_EQ(context->utf8_chmap, nullptr);
    EXPECT_EQ(context->encoding, 0);
    EXPECT_EQ(context->detect_lang_boundary, 0);
    EXPECT_EQ(context->boundary_window_length, 5);
    EXPECT_EQ(context->languages_restricted, 0);
    // With no restriction set, admission does not depend on the language number.
    for (int32_t language : {2, 15, 165, 293})
        EXPECT_EQ(admits_language_chlangid_context(context, language), 1) << language;
    rm_chlangid_context(context, 0);
}

TEST(ChlangidContext, SettersStoreTheirFieldsAndRestoreCopiesOnlyBilingual)
{
    chlangid_context *context = init_chlangid_context();
    chlangid_context *other = init_chlangid_context();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(other, nullptr);
    // Each value differs from the default checked in the test above (1.0, 0, 15, 5), so a setter
    // that stored nothing would be noticed.
    set_confidence_chlangid_context(context, 0.5f);
    set_multilingual_chlangid_context(context, 1);
    set_do_bilingual_chlangid_context(context, 1);
    set_window_length_chlangid_context(context, 30);
    set_lang_boundary_window_length_chlangid_context(context, 9);
    set_detect_lang_boundary_chlangid_context(context, 1);
    EXPECT_EQ(set_encoding_chlangid_context(context, "UTF-8"), CHLANGID_UTF8_ENCODING);
    EXPECT_EQ(context->encoding, CHLANGID_UTF8_ENCODING);
    EXPECT_FLOAT_EQ(context->confidence, 0.5f);
    EXPECT_EQ(context->multilingual, 1);
    EXPECT_EQ(context->window_length, 30);
    EXPECT_EQ(context->boundary_window_length, 9);
    EXPECT_EQ(context->detect_lang_boundary, 1);

    // The target gets its own confidence, encoding and restriction before the restore, so that any
    // field copied beyond do_bilingual would show up below.
    set_confidence_chlangid_context(other, 0.25f);
    set_encoding_chlangid_context(other, "KOI8-R");
    ASSERT_EQ(add_language_chlangid_context(other, "english"), 1);
    restore_chlangid_context(other, context);
    EXPECT_EQ(other->do_bilingual, 1);
    EXPECT_FLOAT_EQ(other->confidence, 0.25f);
    EXPECT_NE(other->encoding, CHLANGID_UTF8_ENCODING);
    EXPECT_EQ(other->languages_restricted, 1);
    // 15 is a form of Russian, which "english" does not admit. The source context is unrestricted,
    // so taking over its languages would have given 1 here.
    EXPECT_EQ(admits_language_chlangid_context(other, 15), 0);

    // A name the encodings do not list is stored as unknown.
    EXPECT_EQ(set_encoding_chlangid_context(context, "no such encoding"), 0);
    EXPECT_EQ(context->encoding, 0);
    EXPECT_EQ(set_encoding_chlangid_context(context, nullptr), 0);
    rm_chlangid_context(context, 0);
    rm_chlangid_context(other, 0);
}

TEST(ChlangidContext, AdmittedLanguagesIncludeTheUtf8FormsAndClearAdmitsAllAgain)
{
    chlangid_context *context = init_chlangid_context();
    ASSERT_NE(context, nullptr);
    // One name admits several language numbers at once, and the first name added turns the
    // restriction on. The three names in this test are written in different cases, and all are
    // accepted.
    ASSERT_EQ(add_language_chlangid_context(context, "chinese"), 1);
    EXPECT_EQ(context->languages_restricted, 1);
    for (int32_t language : {16, 166, 293, 294})
        EXPECT_EQ(admits_language_chlangid_context(context, language), 1) << language;
    EXPECT_EQ(admits_language_chlangid_context(context, 15), 0);
    ASSERT_EQ(add_language_chlangid_context(context, "Russian"), 1);
    // Every form of Russian: CP1251, UTF-8, ISO 8859-5, KOI8-R; no Ukrainian one.
    for (int32_t language : {15, 165, 141, 142})
        EXPECT_EQ(admits_language_chlangid_context(context, language), 1) << language;
    // 131, 132 and 147 are the Ukrainian forms, admitted only once that name is added below; 2
    // belongs to none of the names added so far.
    for (int32_t language : {2, 131, 132, 147})
        EXPECT_EQ(admits_language_chlangid_context(context, language), 0) << language;
    ASSERT_EQ(add_language_chlangid_context(context, "UKRAINIAN"), 1);
    for (int32_t language : {131, 132, 147})
        EXPECT_EQ(admits_language_chlangid_context(context, language), 1) << language;

    // Clearing also drops the restriction, so the empty list means that every language is
    // admitted, not that none is.
    clear_languages_chalangid_context(context);
    EXPECT_EQ(context->languages_restricted, 0);
    for (int32_t language : {2, 15, 16, 294})
        EXPECT_EQ(admits_language_chlangid_context(context, language), 1) << language;

    // An unknown name admits nothing, yet the caller's restriction holds.
    EXPECT_EQ(add_language_chlangid_context(context, "klingon"), 0);
    // The list is as empty as after the clear above, yet language 2 is now refused: the flag tells
    // "no restriction" from "restricted to nothing". Without it a misspelt name would open the
    // context to all languages.
    EXPECT_EQ(context->languages_restricted, 1);
    EXPECT_EQ(admits_language_chlangid_context(context, 2), 0);
    EXPECT_EQ(add_language_chlangid_context(context, nullptr), 0);
    rm_chlangid_context(context, 0);
}

TEST(ChlangidContext, AMissingUtf8MapLeavesNoMapButUtf8Mode)
{
    qv_test::ErrorRecorder errors;
    chlangid_context *context = init_chlangid_context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(set_chmap_for_utf8_chlangid_context(context, "/nonexistent/map.chmap"), nullptr);
    EXPECT_EQ(context->utf8_chmap, nullptr);
    // The mode is switched on although no map was loaded, so a mode of 1 does not prove that
    // utf8_chmap is non-null.
    EXPECT_EQ(context->utf8_mode, 1);
    // A null path also gives null, like a file that cannot be found.
    EXPECT_EQ(set_chmap_for_utf8_chlangid_context(context, nullptr), nullptr);
    rm_chlangid_context(context, 0);
}

TEST(ChlangidContext, ReleaseFollowsTheOwnerAndTheCount)
{
    chlangid_context *context = init_chlangid_context();
    chlangid_result *result = init_chlangid_result();
    chlangid_engine *engine = init_chlangid_engine();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(result, nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->heap, nullptr);
    // Counts are set by hand to stand for two holders of each object.
    context->count = 2;
    result->count = 2;
    engine->count = 2;
    // A foreign owner releases nothing; the first release lowers the count, the second frees.
    rm_chlangid_context(context, 7);
    rm_chlangid_result(result, 7);
    rm_chlangid_engine(engine, 7);
    // Owner 7 does not match the tag 0 of a new object, so the count must still be 2.
    EXPECT_EQ(context->count, 2);
    rm_chlangid_context(context, 0);
    rm_chlangid_result(result, 0);
    rm_chlangid_engine(engine, 0);
    EXPECT_EQ(context->count, 1);
    EXPECT_EQ(result->count, 1);
    EXPECT_EQ(engine->count, 1);
    // The count is now 1, so these calls free the objects; none of them may be read after this
    // point.
    rm_chlangid_context(context, 0);
    rm_chlangid_result(result, 0);
    rm_chlangid_engine(engine, 0);
    rm_chlangid_context(nullptr, 0);
    rm_chlangid_result(nullptr, 0);
    rm_chlangid_engine(nullptr, 0);
}

TEST(ChlangidResult, AnswersAreReadByIndexAndMissingOnesLeaveTheOutputs)
{
    chlangid_result *result = init_chlangid_result();
    // The preset text shows whether a failed read wrote to its outputs.
    d_string *encoding = strdup_d_string("untouched");
    d_string *language = strdup_d_string("untouched");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(nb_results_chlangid_result(result), 0);
    EXPECT_EQ(get_result_chlangid_result(encoding, language, 0, result), 0);
    EXPECT_EQ(text_of(encoding), "untouched");

    // A reason is stored before the answer to show that setting an answer does not reset it; code
    // that reuses a result has to clear it itself.
    set_why_unknown_chlangid_result(result, CHLANGID_TEXT_TOO_SHORT);
    ASSERT_EQ(set_chlangid_result(result, "UTF-8", "RUSSIAN"), 1);
    EXPECT_EQ(nb_results_chlangid_result(result), 1);
    EXPECT_EQ(result->why_unknown, CHLANGID_TEXT_TOO_SHORT);   // left as it was
    // With one answer, index 1 is just past the end; the negative index below is refused in the
    // same way.
    EXPECT_EQ(get_result_chlangid_result(encoding, language, 1, result), 0);
    EXPECT_EQ(text_of(encoding), "untouched");
    EXPECT_EQ(text_of(language), "untouched");
    EXPECT_EQ(get_result_chlangid_result(encoding, language, -1, result), 0);
    ASSERT_EQ(get_result_chlangid_result(encoding, language, 0, result), 1);
    EXPECT_EQ(text_of(encoding), "UTF-8");
    EXPECT_EQ(text_of(language), "RUSSIAN");

    // A second answer only after a first; set_chlangid_result goes back to one answer.
    EXPECT_EQ(set_answer_chlangid_result(result, 2, "UTF-8", "GERMAN"), 0);
    // Index 1 equals the number of answers held, so it appends. Index 2 above was refused because
    // it would have left a gap at 1.
    ASSERT_EQ(set_answer_chlangid_result(result, 1, "ISO-8859-1", "ENGLISH"), 1);
    EXPECT_EQ(nb_results_chlangid_result(result), 2);
    ASSERT_EQ(get_result_chlangid_result(encoding, language, 1, result), 1);
    EXPECT_EQ(text_of(language), "ENGLISH");
    ASSERT_EQ(set_chlangid_result(result, "KOI8R", "RUSSIAN"), 1);
    EXPECT_EQ(nb_results_chlangid_result(result), 1);

    // Unlike setting an answer, clearing resets the reason along with the answers.
    clear_chlangid_result(result);
    EXPECT_EQ(nb_results_chlangid_result(result), 0);
    EXPECT_EQ(result->why_unknown, 0);
    chlangid_result *fresh = init_chlangid_result();
    ASSERT_NE(fresh, nullptr);
    // A result that never had a first answer refuses a second one too.
    EXPECT_EQ(set_answer_chlangid_result(fresh, 1, "UTF-8", "GERMAN"), 0);
    rm_chlangid_result(fresh, 0);
    free_d_string(encoding);
    free_d_string(language);
    rm_chlangid_result(result, 0);
}

// stored goes into the setter and code is what the getter returns; they differ for values outside
// 0 to 4, which read back as 0 with the text of a valid result.
struct ReasonCase {
    int32_t stored;
    int32_t code;
    const char *text;
};

TEST(ChlangidResult, ReasonCodesReadBackWithTheirTexts)
{
    static const ReasonCase kCases[] = {
        {0, 0, "valid language and character encoding"}, {1, 1, "nothing recognized"},
        {2, 2, "text too short"},                         {3, 3, "not enough text recognized"},
        {4, 4, "mixed language text"},                    {5, 0, "valid language and character encoding"},
        {-1, 0, "valid language and character encoding"},
    };
    chlangid_result *result = init_chlangid_result();
    // The room of 10 is smaller than every reason text, the shortest having 14 characters, so the
    // getter has to enlarge the string.
    d_string *text = init_d_string(10);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(get_why_unknown_chlangid_result(text, result), 0);   // a fresh result is valid
    EXPECT_EQ(text_of(text), "valid language and character encoding");
    for (const ReasonCase &c : kCases) {
        SCOPED_TRACE(c.stored);
        set_why_unknown_chlangid_result(result, c.stored);
        EXPECT_EQ(get_why_unknown_chlangid_result(text, result), c.code);
        EXPECT_EQ(text_of(text), c.text);
    }
    free_d_string(text);
    rm_chlangid_result(result, 0);
}

TEST(ChlangidResult, SegmentsNameTheAnswersOrElseTheCandidates)
{
    chlangid_result *result = init_chlangid_result();
    d_string *encoding = init_d_string(10);
    d_string *language = strdup_d_string("untouched");
    ASSERT_NE(result, nullptr);
    // Candidates keep the order in which they were added: FRENCH is entry 0 and ITALIAN entry 1.
    ASSERT_EQ(add_topfreq_lang_chlangid_result(result, "ISO-8859-1", "FRENCH", 0.4f), 1);
    ASSERT_EQ(add_topfreq_lang_chlangid_result(result, "ISO-8859-1", "ITALIAN", 0.3f), 1);
    EXPECT_EQ(get_nb_topfreq_lang_chlangid_result(result), 2);
    float score = 0.0f;
    ASSERT_EQ(get_topfreq_lang_chlangid_result(encoding, language, &score, 1, result), 1);
    EXPECT_EQ(text_of(language), "ITALIAN");
    EXPECT_FLOAT_EQ(score, 0.3f);
    // Two candidates end at index 1; the refused read leaves the language of the previous one in
    // place.
    EXPECT_EQ(get_topfreq_lang_chlangid_result(encoding, language, &score, 2, result), 0);
    EXPECT_EQ(text_of(language), "ITALIAN");

    // A segment holds its start, its end and the number of an entry, not a language name. The name
    // is looked up when the segment is read, which is why entry 5 below can be added without an
    // error.
    ASSERT_EQ(add_lang_boundary_chlangid_result(result, 0, 120, 1), 1);
    ASSERT_EQ(add_lang_boundary_chlangid_result(result, 120, 300, 0), 1);
    ASSERT_EQ(add_lang_boundary_chlangid_result(result, 300, 310, 5), 1);   // names no entry
    EXPECT_EQ(get_nb_lang_boundary_chlangid_result(result), 3);
    int64_t start = -1, end = -1;
    // No answer: the language comes from the candidates.
    ASSERT_EQ(get_lang_boundary_chlangid_result(&start, &end, language, 0, result), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 120);
    EXPECT_EQ(text_of(language), "ITALIAN");
    ASSERT_EQ(set_chlangid_result(result, "UTF-8", "GERMAN"), 1);
    ASSERT_EQ(set_answer_chlangid_result(result, 1, "UTF-8", "ENGLISH"), 1);
    // Segment 1 names entry 0. Now that there are answers it reads as GERMAN, the first answer,
    // and no longer as FRENCH, the first candidate; the same segment can thus change its language
    // once answers are set.
    ASSERT_EQ(get_lang_boundary_chlangid_result(&start, &end, language, 1, result), 1);
    EXPECT_EQ(start, 120);
    EXPECT_EQ(end, 300);
    EXPECT_EQ(text_of(language), "GERMAN");
    // start still holds 120 from the read before, so it is reset to make a write by the failing
    // calls visible.
    start = -1;
    // Segment 2 exists but its entry 5 does not, while segment 3 does not exist at all; both give
    // 0 and leave the outputs alone.
    EXPECT_EQ(get_lang_boundary_chlangid_result(&start, &end, language, 2, result), 0);
    EXPECT_EQ(get_lang_boundary_chlangid_result(&start, &end, language, 3, result), 0);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(text_of(language), "GERMAN");
    free_d_string(encoding);
    free_d_string(language);
    rm_chlangid_result(result, 0);
}

TEST(ChlangidContext, RefusedAllocationsGiveNullAndLeakNothing)
{
    qv_test::ErrorRecorder errors;   // pooled regions raise "Unable to allocate plmr memory."
    // Each round refuses one allocation, the nth, and the loop ends with the first round in which
    // none was refused. If a full round made 12 allocations, round 13 would be the last, so the
    // test follows the code without a fixed number.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::FailNthAllocation failure(nth);
        // No assertion here: in some round each of these may rightly be null, and the others must
        // still be filled and released.
        chlangid_context *context = init_chlangid_context();
        chlangid_result *result = init_chlangid_result();
        chlangid_engine *engine = init_chlangid_engine();
        if (context != nullptr)
            add_language_chlangid_context(context, "chinese");
        if (result != nullptr) {
            // Return values are ignored, since any of these calls may be the one that is refused;
            // the result must stay fit for release even when only partly filled.
            set_chlangid_result(result, "UTF-8", "RUSSIAN");
            add_topfreq_lang_chlangid_result(result, "UTF-8", "RUSSIAN", 0.5f);
            add_lang_boundary_chlangid_result(result, 0, 10, 0);
        }
        // Released without a check because the release functions accept null.
        rm_chlangid_context(context, 0);
        rm_chlangid_result(result, 0);
        rm_chlangid_engine(engine, 0);
        if (!failure.failed())
            break;
    }
}

}  // namespace
