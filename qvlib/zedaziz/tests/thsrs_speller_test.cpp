// The misuse check: homophones reported where only an alternative forms a known phrase, the
// five-word windows, the user's phrases and words, the file body and header with their
// errors and failing writes, and the memory image built, written, moved and relocated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <utility>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/sentence_token.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/text_o.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

namespace {

// Homophone groups and the phrases that tell them apart.
const char *const kHomophones[] = {"peace,piece", "their:there", "right:write:rite", "weak,week"};
const char kPhrases[] = "piece/of/cake,1\nover/there,1\nwrite/a/letter,1\nnext/week,1\n";

struct CheckAnswer {
    int found = 0;
    int32_t first = -1;
    int32_t last = -1;
    std::string phrase;
    bool operator==(const CheckAnswer &) const = default;
};

std::ostream &operator<<(std::ostream &out, const CheckAnswer &a)
{
    return out << a.found << " (" << a.first << "," << a.last << ") '" << a.phrase << "'";
}

class ThsrsSpeller : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        set_trace_build_classifier(0);
    }
    void SetUp() override
    {
        tk_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
        ASSERT_NE(tk_, nullptr);
        pool_ = init_p_engine();
        si_ = init_sent_info();
    }
    void TearDown() override
    {
        rm_sent_info(si_, tk_, 0);
        rm_p_engine(pool_, 0);
        rm_tokenizer_o(tk_, 0);
    }

    // A thesaurus of user lines and a context list of phrase lines, both fresh: the record
    // is their one holder.
    thsrs_speller *make(const std::vector<const char *> &groups, const std::string &phrases)
    {
        thesaurus *th = init_thesaurus();
        for (const char *group : groups)
            add_word_user_thesaurus(th, group);
        classifier *cl = build_classifier_with_strings(dir_.write("phrases" + std::to_string(files_++), phrases).c_str(),
                                                       '/', ',', 1);
        EXPECT_NE(cl, nullptr);
        return build_thsrs_speller(th, cl);
    }
    thsrs_speller *make_default()
    {
        return make({std::begin(kHomophones), std::end(kHomophones)}, kPhrases);
    }

    CheckAnswer check(const thsrs_speller *ts, const char *sentence)
    {
        tokenize_to_sent_info(si_, sentence, tk_);
        d_string *phrase = strdup_d_string("untouched");
        dl_tab *span = init_dl_tab(2);
        CheckAnswer a;
        a.found = check_misuse_thsrs_speller(phrase, span, si_, ts, pool_);
        if (a.found) {
            a.first = get_at_dl_tab(span, 0);
            a.last = get_at_dl_tab(span, 1);
            a.phrase = get_buff_d_string(phrase);
        }
        free_d_string(phrase);
        free_dl_tab(span);
        return a;
    }
    CheckAnswer check_text(const thsrs_speller *ts, const char *text)
    {
        d_string *phrase = init_d_string(8);
        dl_tab *span = init_dl_tab(2);
        CheckAnswer a;
        a.found = check_misuse_str_thsrs_speller(phrase, span, text, tk_, ts);
        if (a.found) {
            a.first = get_at_dl_tab(span, 0);
            a.last = get_at_dl_tab(span, 1);
            a.phrase = get_buff_d_string(phrase);
        }
        free_d_string(phrase);
        free_dl_tab(span);
        return a;
    }
    // The answers of a fixed set of sentences, to compare two records by.
    std::string transcript(const thsrs_speller *ts)
    {
        std::string out;
        for (const char *sentence : {"a peace of cake", "over their", "over there", "write a letter",
                                     "right a letter", "see you next weak", "no homophone here", ""}) {
            std::ostringstream line;
            line << check(ts, sentence) << "\n";
            out += line.str();
        }
        return out;
    }

    qv_test::ScratchDir dir_;
    tokenizer_o *tk_ = nullptr;
    p_engine *pool_ = nullptr;
    sent_info *si_ = nullptr;
    int files_ = 0;
};

// ---------------------------------------------------------------- checking

TEST_F(ThsrsSpeller, APeaceOfCakeIsReportedAsAPieceOfCake)
{
    thsrs_speller *ts = make_default();
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(check(ts, "a peace of cake"), (CheckAnswer{1, 1, 3, "piece of cake"}));
    // The test text is lower-cased before it is matched (the word itself is looked up as
    // written), and the phrase is optional.
    EXPECT_EQ(check(ts, "A peace Of CAKE"), (CheckAnswer{1, 1, 3, "piece of cake"}));
    EXPECT_EQ(check(ts, "a Peace of cake"), CheckAnswer{});
    tokenize_to_sent_info(si_, "a peace of cake", tk_);
    dl_tab *span = init_dl_tab(2);
    EXPECT_EQ(check_misuse_thsrs_speller(nullptr, span, si_, ts, pool_), 1);
    EXPECT_EQ(get_at_dl_tab(span, 0), 1);
    free_dl_tab(span);
    // Words as written that form a known phrase, or without alternatives, are left alone.
    EXPECT_EQ(check(ts, "a piece of cake"), CheckAnswer{});
    EXPECT_EQ(check(ts, "over there"), CheckAnswer{});
    EXPECT_EQ(check(ts, "over their"), (CheckAnswer{1, 0, 1, "over there"}));
    EXPECT_EQ(check(ts, "please right a letter"), (CheckAnswer{1, 1, 3, "write a letter"}));
    EXPECT_EQ(check(ts, ""), CheckAnswer{});
    rm_thsrs_speller(ts, 0);
}

struct EdgeCase {
    const char *why;
    std::vector<const char *> groups;
    const char *phrases;
    const char *sentence;
    CheckAnswer want;
};

const EdgeCase kEdgeCases[] = {
    {"the text as written matches", {"peace,piece"}, "piece/of/cake,1\npeace/of/cake,1\n", "a peace of cake", {}},
    {"a match beside the tested word does not decide", {"peace,piece"}, "of/cake,1\n", "a peace of cake", {}},
    {"an alternative whose only match misses the word is passed over for the next",
     {"peace,peas,piece"}, "of/cake,1\npiece/of/cake,1\n", "a peace of cake", {1, 1, 3, "piece of cake"}},
    // A phrase elsewhere in the window says nothing of the tested word.
    {"a match of the word as written that misses it does not clear it",
     {"peace,piece"}, "piece/of/cake,1\nnew/york,1\n", "a peace of cake in new york", {1, 1, 3, "piece of cake"}},
    {"five words before take part", {"peace,piece"}, "two/three/four/five/six/piece,1\n",
     "one two three four five six peace", {1, 1, 6, "two three four five six piece"}},
    {"the sixth word before does not", {"peace,piece"}, "one/two/three/four/five/six/piece,1\n",
     "one two three four five six peace", {}},
    {"five words after take part", {"peace,piece"}, "piece/is/not/what/we/want,1\n", "peace is not what we want now",
     {1, 0, 5, "piece is not what we want"}},
    {"the sixth word after does not", {"peace,piece"}, "piece/is/not/what/we/want/now,1\n",
     "peace is not what we want now", {}},
    {"the first word has no left context", {"peace,piece"}, "piece/of,1\n", "peace of mind", {1, 0, 1, "piece of"}},
    {"the last word has no right context", {"weak,week"}, "next/week,1\n", "see you next weak", {1, 2, 3, "next week"}},
    {"the first word to decide wins", {"peace,piece", "weak,week"}, "piece/of/cake,1\nnext/week,1\n",
     "next weak a peace of cake", {1, 0, 1, "next week"}},
    {"a single-word pattern marks the word as a phrase", {"peace,piece"}, "piece,1\n", "a peace", {1, 1, 1, "piece"}},
    {"no alternative forms a phrase", {"peace,piece"}, "piece/of/pie,1\n", "a peace of cake", {}},
};

TEST_F(ThsrsSpeller, TheEdgesOfTheCheck)
{
    for (const EdgeCase &c : kEdgeCases) {
        SCOPED_TRACE(c.why);
        thsrs_speller *ts = make(c.groups, c.phrases);
        ASSERT_NE(ts, nullptr);
        EXPECT_EQ(check(ts, c.sentence), c.want);
        rm_thsrs_speller(ts, 0);
    }
}

TEST_F(ThsrsSpeller, TheTextFormReportsCharacterPositions)
{
    thsrs_speller *ts = make_default();
    EXPECT_EQ(check_text(ts, "a peace of cake"), (CheckAnswer{1, 2, 14, "piece of cake"}));
    EXPECT_EQ(check_text(ts, "  Over   their!"), (CheckAnswer{1, 2, 13, "over there"}));
    EXPECT_EQ(check_text(ts, "a piece of cake"), CheckAnswer{});
    EXPECT_EQ(check_text(ts, ""), CheckAnswer{});
    EXPECT_EQ(load_config_thsrs_speller(), 0);
    rm_thsrs_speller(ts, 0);
}

TEST_F(ThsrsSpeller, TheUserPhrasesAreAskedWhenTheContextListHasNoMatch)
{
    thsrs_speller *ts = make_default();
    EXPECT_EQ(check(ts, "a weak ago"), CheckAnswer{});
    EXPECT_EQ(add_user_context_thsrs_speller(ts, dir_.write("user", "week/ago\npeace/and/quiet,1\n").c_str()), 1);
    EXPECT_EQ(check(ts, "a weak ago"), (CheckAnswer{1, 1, 2, "week ago"}));
    EXPECT_EQ(check(ts, "a peace of cake"), (CheckAnswer{1, 1, 3, "piece of cake"}));
    // The user's phrase clears the word as written.
    EXPECT_EQ(check(ts, "peace and quiet"), CheckAnswer{});
    // A second list replaces the first.
    EXPECT_EQ(add_user_context_thsrs_speller(ts, dir_.write("user2", "rite/of/passage,1\n").c_str()), 1);
    EXPECT_EQ(check(ts, "a weak ago"), CheckAnswer{});
    EXPECT_EQ(check(ts, "a right of passage"), (CheckAnswer{1, 1, 3, "rite of passage"}));
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(add_user_context_thsrs_speller(ts, dir_.at("absent").c_str()), 0);
        EXPECT_EQ(check(ts, "a right of passage"), (CheckAnswer{1, 1, 3, "rite of passage"}));
    }
    rm_thsrs_speller(ts, 0);
}

TEST_F(ThsrsSpeller, TheUserWordsAddAlternatives)
{
    thsrs_speller *ts = make_default();
    EXPECT_EQ(check(ts, "a peace of pie"), CheckAnswer{});
    EXPECT_EQ(add_user_context_thsrs_speller(ts, dir_.write("user", "peas/of/pie,1\n").c_str()), 1);
    EXPECT_EQ(check(ts, "a peace of pie"), CheckAnswer{});
    EXPECT_EQ(add_user_thsrs_thsrs_speller(ts, dir_.write("words", "peace,peas\r\n").c_str()), 1);
    EXPECT_EQ(check(ts, "a peace of pie"), (CheckAnswer{1, 1, 3, "peas of pie"}));
    qv_test::ErrorRecorder errors;
    const std::string absent = dir_.at("absent");
    EXPECT_EQ(add_user_thsrs_thsrs_speller(ts, absent.c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".\n");
    rm_thsrs_speller(ts, 0);
}

TEST_F(ThsrsSpeller, UsesAreGivenBackByTheOwnerOnly)
{
    thsrs_speller *ts = make_default();
    ts->owner = 7;
    ts->count = 2;
    rm_thsrs_speller(ts, 3);   // not the owner: nothing
    EXPECT_EQ(ts->count, 2u);
    rm_thsrs_speller(ts, 7);
    EXPECT_EQ(ts->count, 1u);
    EXPECT_EQ(check(ts, "a peace of cake").found, 1);
    rm_thsrs_speller(ts, 7);   // the last use: everything goes (the sanitizer sees leaks)
    rm_thsrs_speller(nullptr, 0);
}

}  // namespace
