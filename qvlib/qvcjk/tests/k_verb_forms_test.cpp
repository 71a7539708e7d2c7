// Korean verb forms: the irregularity rules, the syllable join and the list driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/korean/k_verb_forms.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

using namespace qv_test;

namespace {

using units = std::u16string;

const uint16_t *raw(const units &text)
{
    return reinterpret_cast<const uint16_t *>(text.c_str());
}

d_ustring *ustring_of(const units &text)
{
    d_ustring *s = init_d_ustring(static_cast<uint32_t>(text.size()) + 1);
    strcpy_d_ustring(s, raw(text));
    return s;
}

units units_of(const d_ustring *s)
{
    return units(reinterpret_cast<const char16_t *>(s->buff), s->length);
}

// The form of the pair, or "-" when it does not combine.
units generated(const units &stem_entry, const units &ending_entry)
{
    d_ustring *stem = ustring_of(stem_entry);
    d_ustring *ending = ustring_of(ending_entry);
    d_ustring *out = init_d_ustring(1);
    const int combined = kor_combine_verb_part(out, stem, ending);
    units result = combined ? units_of(out) : u"-";
    if (combined) {
        EXPECT_EQ(out->buff[out->length], 0);
    }
    free_d_ustring(stem);
    free_d_ustring(ending);
    free_d_ustring(out);
    return result;
}

units joined(const units &stem, const units &ending, int contraction)
{
    d_ustring *out = init_d_ustring(1);
    EXPECT_EQ(kor_combine_word(out, raw(stem), raw(ending), contraction), 1);
    units result = units_of(out);
    EXPECT_EQ(out->buff[out->length], 0);
    free_d_ustring(out);
    return result;
}

struct verb_case {
    const char16_t *stem;
    const char16_t *ending;
    const char16_t *form;   // "-": the pair does not combine
};

template <size_t N>
void expect_forms(const verb_case (&cases)[N])
{
    for (size_t i = 0; i < N; ++i)
        EXPECT_EQ(generated(cases[i].stem, cases[i].ending), units(cases[i].form)) << "case " << i;
}

TEST(KVerbFormsTest, EachIrregularityClassBendsTheStemByItsRule)
{
    const verb_case cases[] = {
        // IR1: the final consonant falls before a vowel, harmony on \PV3/\PV4.
        {u"낫다 IR1", u"아\\PV3", u"나아"},
        {u"낫다 IR1", u"고\\PV3", u"낫고"},
        {u"낫다 IR1", u"어\\PV4", u"-"},
        {u"낫다 IR12", u"아\\PV3", u"나아"},   // substring search: IR12 holds IR1
        // IR2: the final consonant turns to rieul before a vowel.
        {u"듣다 IR2", u"어\\PV4", u"들어"},
        {u"듣다 IR2", u"고\\PV4", u"듣고"},
        {u"듣다 IR2", u"어\\PV3", u"-"},
        // IR3: rieul falls before nieun, bieup and siot; never with eu.
        {u"살다 IR3", u"니\\PV3", u"사니"},
        {u"살다 IR3", u"고\\PV3", u"살고"},
        {u"살다 IR3", u"으\\PV3", u"-"},
        {u"살다 IR3", u"니\\PV4", u"-"},
        // IR4: harmony of the syllable before; the vowel taken from the ending, contracted.
        {u"바쁘다 IR4", u"아\\PV1", u"바빠"},
        {u"바쁘다 IR4", u"고\\PV1", u"바쁘고"},
        {u"바쁘다 IR4", u"아\\PV2", u"-"},
        {u"쓰다 IR4", u"어\\PV2", u"써"},   // one syllable: its own harmony
        // IR5: with \PV5 the vowel is replaced; without, consonant endings only.
        {u"하다 IR5", u"애\\PV5", u"해"},
        {u"하다 IR5", u"고\\PV1", u"하고"},
        {u"하다 IR5", u"아\\PV1", u"-"},
        {u"하다 IR5", u"고\\PV2", u"-"},
        // IR6: with \PV6 the final consonant falls; without, consonant endings only.
        {u"파랗다 IR6", u"니\\PV6", u"파라니"},
        {u"파랗다 IR6", u"고\\PV3", u"파랗고"},
        {u"파랗다 IR6", u"아\\PV3", u"-"},
        // IR7: with \PV7 the syllable before takes rieul and the last goes.
        {u"부르다 IR7", u"러\\PV7", u"불러"},
        {u"부르다 IR7", u"고\\PV2", u"부르고"},
        {u"부르다 IR7", u"어\\PV2", u"-"},
        {u"부르다 IR7", u"고\\PV1", u"-"},
        {u"르다 IR7", u"러\\PV7", u"-"},   // needs two syllables
        // IR8: with \PV8 the last syllable goes.
        {u"그러다 IR8", u"래\\PV8", u"그래"},
        {u"그러다 IR8", u"고\\PV1", u"그러고"},
        {u"그러다 IR8", u"어\\PV1", u"-"},
        {u"러다 IR8", u"래\\PV8", u"-"},   // nothing of the stem would be left
        {u"러다 IR8", u"고\\PV1", u"러고"},
        // No class: open syllables on \PV1/\PV2, closed ones on \PV3/\PV4.
        {u"가다", u"아\\PV1", u"가"},
        {u"가다", u"아서\\PV1", u"가서"},
        {u"가다", u"아\\PV3", u"-"},
        {u"먹다", u"어\\PV4", u"먹어"},
        {u"먹다", u"어\\PV2", u"-"},
        {u"서다 N", u"어\\PV2", u"서"},
        // The first class in order wins.
        {u"살다 IR3,IR1", u"니\\PV3", u"살니"},
    };
    expect_forms(cases);
}

TEST(KVerbFormsTest, LongerEndingsAreJudgedByTheirFirstSyllable)
{
    // Whether the stem bends, and how, depends on the unit that meets the stem.
    const verb_case cases[] = {
        {u"낫다 IR1", u"아서\\PV3", u"나아서"},
        {u"낫다 IR1", u"고서\\PV3", u"낫고서"},
        {u"듣다 IR2", u"어서\\PV4", u"들어서"},
        {u"살다 IR3", u"니까\\PV3", u"사니까"},
        {u"살다 IR3", u"세요\\PV3", u"사세요"},
        {u"살다 IR3", u"으면\\PV3", u"-"},
        {u"살다 IR3", u"면서\\PV3", u"살면서"},
        {u"살다 IR3", u"\u3134다\\PV3", u"산다"},
        {u"살다 IR3", u"\u3142니다\\PV3", u"삽니다"},
        {u"바쁘다 IR4", u"아서\\PV1", u"바빠서"},
        {u"바쁘다 IR4", u"고서\\PV1", u"바쁘고서"},
        {u"하다 IR5", u"애서\\PV5", u"해서"},
        {u"하다 IR5", u"아서\\PV1", u"-"},
        {u"하다 IR5", u"니까\\PV1", u"하니까"},
        {u"파랗다 IR6", u"아서\\PV3", u"-"},
        {u"파랗다 IR6", u"니까\\PV6", u"파라니까"},
        {u"부르다 IR7", u"어서\\PV2", u"-"},
        {u"부르다 IR7", u"러서\\PV7", u"불러서"},
        {u"부르다 IR7", u"면서\\PV2", u"부르면서"},
        {u"그러다 IR8", u"어서\\PV1", u"-"},
        {u"그러다 IR8", u"래서\\PV8", u"그래서"},
        {u"그러다 IR8", u"면서\\PV1", u"그러면서"},
        {u"가다", u"아서\\PV1", u"가서"},
        {u"먹다", u"어서\\PV4", u"먹어서"},
    };
    expect_forms(cases);
}

TEST(KVerbFormsTest, EntriesWithoutStemOrEndingDoNotCombine)
{
    EXPECT_EQ(generated(u"IR1", u"아\\PV3"), u"-");    // no dictionary form
    EXPECT_EQ(generated(u"다 IR1", u"아\\PV3"), u"-");  // the stem is empty
    EXPECT_EQ(generated(u"가다", u"\\PV1"), u"-");      // no ending
    EXPECT_EQ(generated(u"", u""), u"-");
}

TEST(KVerbFormsTest, TheJoinFusesJamoIntoTheStemsLastSyllable)
{
    // A compatibility consonant becomes the final consonant.
    EXPECT_EQ(joined(u"가", u"\u3134다", 0), u"간다");
    EXPECT_EQ(joined(u"가", u"\u3142니다", 1), u"갑니다");
    // A compatibility vowel merges, and a consonant after it closes the syllable.
    EXPECT_EQ(joined(u"오", u"\u314F", 0), u"와");
    EXPECT_EQ(joined(u"오", u"\u314F\u3146다", 0), u"왔다");
    // Contraction: one syllable for both, its final consonant kept.
    EXPECT_EQ(joined(u"가", u"아", 1), u"가");
    EXPECT_EQ(joined(u"가", u"았다", 1), u"갔다");
    EXPECT_EQ(joined(u"가", u"아\u3146다", 1), u"갔다");
    EXPECT_EQ(joined(u"가", u"았다", 0), u"가았다");
    EXPECT_EQ(joined(u"먹", u"어", 1), u"먹어");   // a closed syllable does not contract
    // Consonant-initial endings and empty sides are appended as they are.
    EXPECT_EQ(joined(u"먹", u"고", 1), u"먹고");
    EXPECT_EQ(joined(u"", u"고", 1), u"고");
    EXPECT_EQ(joined(u"먹", u"", 1), u"먹");
}

TEST(KVerbFormsTest, JamoThatCannotFuseStayAsText)
{
    // A double consonant that cannot end a syllable, a vowel that does not merge, and a stem
    // that ends in no syllable keep every unit.
    EXPECT_EQ(joined(u"가", u"\u3138다", 0), u"가\u3138다");
    EXPECT_EQ(joined(u"가", u"\u3163", 0), u"가\u3163");
    EXPECT_EQ(joined(u"x", u"\u3134다", 0), u"x\u3134다");
    EXPECT_EQ(joined(u"\u3157", u"\u314F다", 0), u"\u3157\u314F다");   // a lone vowel has no syllable to merge into
}

TEST(KVerbFormsTest, ContainsFindsTagsAnywhere)
{
    d_ustring *s = ustring_of(u"N IR12 \\PV3");
    EXPECT_EQ(d_ustring_contains(s, raw(u"IR1")), 1);
    EXPECT_EQ(d_ustring_contains(s, raw(u"\\PV3")), 1);
    EXPECT_EQ(d_ustring_contains(s, raw(u"")), 1);
    EXPECT_EQ(d_ustring_contains(s, raw(u"IR2")), 0);
    EXPECT_EQ(d_ustring_contains(s, raw(u"\\PV3 x")), 0);
    free_d_ustring(s);
}

// Lines as UTF-16 bytes, high byte first, or low byte first behind a byte-order mark.
std::string utf16_bytes(const units &text, bool low_first, bool mark = false)
{
    std::string bytes;
    if (mark)
        bytes += "\xFF\xFE";
    for (char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += low_first ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

TEST(KVerbFormsTest, TheDriverWritesEveryFormStemByStem)
{
    for (bool low_first : {false, true}) {
        // The byte order the stems' mark sets carries over to the endings and the output.
        FILE *stems = stream_of(utf16_bytes(u"\r\n가다\n\n낫다 IR1\r\n", low_first, low_first));
        FILE *endings = stream_of(utf16_bytes(u"아\\PV1 \\PV3\n고\\PV1", low_first));
        FILE *forms = tmpfile();
        FILE *pairs = tmpfile();
        EXPECT_EQ(kor_combine_verb_part_file(forms, stems, endings, pairs), 1);
        EXPECT_EQ(bytes_of_stream(forms), utf16_bytes(u"가\n가고\n나아\n", low_first)) << low_first;
        EXPECT_EQ(bytes_of_stream(pairs), utf16_bytes(u"가,가다\n가고,가다\n나아,낫다 IR1\n", low_first));
        p_fclose(stems);
        p_fclose(endings);
        p_fclose(forms);
        p_fclose(pairs);
    }
}

TEST(KVerbFormsTest, TheDriverWithoutPairFileWritesFormsOnly)
{
    FILE *stems = stream_of(utf16_bytes(u"먹다\n", false));
    FILE *endings = stream_of(utf16_bytes(u"어\\PV4\n어\\PV2\n고\\PV4\n", false));
    FILE *forms = tmpfile();
    EXPECT_EQ(kor_combine_verb_part_file(forms, stems, endings, nullptr), 1);
    EXPECT_EQ(bytes_of_stream(forms), utf16_bytes(u"먹어\n먹고\n", false));
    p_fclose(stems);
    p_fclose(endings);
    p_fclose(forms);
}

TEST(KVerbFormsTest, TheDriverSurvivesEveryFailingWrite)
{
    const std::string stem_bytes = utf16_bytes(u"가다\n먹다\n", false);
    const std::string ending_bytes = utf16_bytes(u"아\\PV1 \\PV4\n고\\PV1 \\PV4\n", false);
    for (int faulty_pairs = 0; faulty_pairs <= 1; ++faulty_pairs) {
        for (uint64_t call = 1; call <= 40; ++call) {
            ErrorRecorder errors;
            FILE *stems = stream_of(stem_bytes);
            FILE *endings = stream_of(ending_bytes);
            FailingStream failing(StreamFault{call, false, -1, false, false});
            FILE *good = tmpfile();
            FILE *forms = faulty_pairs ? good : failing.file();
            FILE *pairs = faulty_pairs ? failing.file() : good;
            const int result = kor_combine_verb_part_file(forms, stems, endings, pairs);
            EXPECT_EQ(result == 0, failing.faulted()) << call;
            if (result == 0) {
                EXPECT_EQ(errors.last(), "Unable to write the Korean verb forms\n");
            }
            p_fclose(stems);
            p_fclose(endings);
            p_fclose(good);
        }
    }
}

TEST(KVerbFormsTest, AReadErrorIsReported)
{
    ErrorRecorder errors;
    FILE *stems = stream_failing_after(utf16_bytes(u"가다\n", false));
    FILE *endings = stream_of(utf16_bytes(u"아\\PV1\n", false));
    FILE *forms = tmpfile();
    EXPECT_EQ(kor_combine_verb_part_file(forms, stems, endings, nullptr), 0);
    EXPECT_EQ(errors.last(), "Unable to read the Korean verb stems or endings\n");
    EXPECT_EQ(bytes_of_stream(forms), "");
    p_fclose(stems);
    p_fclose(endings);
    p_fclose(forms);
}

TEST(KVerbFormsTest, TheDriverFailsWhenMemoryIsRefused)
{
    // A stem long enough that its forms outgrow the driver's first buffer.
    const units long_stem(300, u'가');
    const std::string stem_bytes = utf16_bytes(long_stem + u"다\n", false);
    const std::string ending_bytes = utf16_bytes(u"아\\PV1\n고\\PV1\n", false);
    const std::string expected = utf16_bytes(long_stem + u"\n" + long_stem + u"고\n", false);
    struct answer {
        int result;
        std::string forms;
    };
    run_refusing_each_allocation(
        [&] {
            FILE *stems = stream_of(stem_bytes);
            FILE *endings = stream_of(ending_bytes);
            FILE *forms = tmpfile();
            const int result = kor_combine_verb_part_file(forms, stems, endings, nullptr);
            answer a{result, bytes_of_stream(forms)};
            p_fclose(stems);
            p_fclose(endings);
            p_fclose(forms);
            return a;
        },
        [&](const answer &a) {
            EXPECT_EQ(a.result, 1);
            EXPECT_EQ(a.forms, expected);
        },
        [&](const answer &a) { EXPECT_EQ(a.result, 0); }, 200);
}

}  // namespace
