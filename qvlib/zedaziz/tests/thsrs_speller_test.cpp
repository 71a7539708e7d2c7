// The misuse check: homophones reported where only an alternative forms a known phrase, the
// five-word windows, the user's phrases and words, the file body and header with their
// errors and failing writes, and the memory image built, written, moved and relocated.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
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
// Each line is a phrase with its words joined by '/', then a comma and its info. No phrase
// contains peace, their, right or weak, so those words are reported as soon as an alternative
// fits.
const char kPhrases[] = "piece/of/cake,1\nover/there,1\nwrite/a/letter,1\nnext/week,1\n";

// The default value means "nothing reported", and the tests write it as CheckAnswer{}. A found
// misuse carries the first and last place, both included, counted in tokens or in characters
// depending on the call.
struct CheckAnswer {
    int found = 0;
    int32_t first = -1;
    int32_t last = -1;
    std::string phrase;
    bool operator==(const CheckAnswer &) const = default;
};

// The test framework prints failures with this, and transcript builds its text from it, as in "1
// (1,3) 'piece of cake'". The file and image tests search for such strings, so the format cannot
// change alone.
std::ostream &operator<<(std::ostream &out, const CheckAnswer &a)
{
    return out << a.found << " (" << a.first << "," << a.last << ") '" << a.phrase << "'";
}

class ThsrsSpeller : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The kinds must be registered before a test builds its first automaton.
        ASSERT_EQ(register_qvfs_kinds(), 1);
        set_trace_build_classifier(0);
    }
    void SetUp() override
    {
        // Only letters form words here, so blanks and punctuation never count as tokens of a
        // sentence.
        tk_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
        ASSERT_NE(tk_, nullptr);
        pool_ = init_p_engine();
        si_ = init_sent_info();
    }
    void TearDown() override
    {
        // The sentence is released with the help of the tokenizer, which must therefore go last.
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
        // The running number gives every phrase file its own name, so a test can build several
        // records in the same directory.
        const std::string path = dir_.write("phrases" + std::to_string(files_++), phrases);
        classifier *cl = build_classifier_with_strings(path.c_str(), '/', ',', 1);
        EXPECT_NE(cl, nullptr);
        // The record takes over the thesaurus and the classifier. Nothing is freed here, and
        // rm_thsrs_speller later releases all of it.
        return build_thsrs_speller(th, cl);
    }
    thsrs_speller *make_default()
    {
        return make({std::begin(kHomophones), std::end(kHomophones)}, kPhrases);
    }

    CheckAnswer check(const thsrs_speller *ts, const char *sentence)
    {
        // One sentence object and one engine pool serve all checks of a test, so each call must
        // overwrite what the previous sentence left.
        tokenize_to_sent_info(si_, sentence, tk_);
        // The phrase starts out non-empty, so an answer that was appended rather than stored would
        // not compare equal.
        d_string *phrase = strdup_d_string("untouched");
        dl_tab *span = init_dl_tab(2);
        return answer(check_misuse_thsrs_speller(phrase, span, si_, ts, pool_), phrase, span);
    }
    CheckAnswer check_text(const thsrs_speller *ts, const char *text)
    {
        // This form tokenizes the text itself and gives its span in characters, unlike check,
        // whose span counts tokens.
        d_string *phrase = init_d_string(8);
        dl_tab *span = init_dl_tab(2);
        return answer(check_misuse_str_thsrs_speller(phrase, span, text, tk_, ts), phrase, span);
    }
    // A check's answer read from its outputs, which it frees.
    static CheckAnswer answer(int found, d_string *phrase, dl_tab *span)
    {
        // The outputs are read only after a find. Without one the answer keeps its defaults, so
        // whatever the call left in the phrase or span plays no part in a comparison.
        CheckAnswer a;
        a.found = found;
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
    // The tokens are a, peace, of, cake, numbered from 0. With peace replaced by piece, tokens 1
    // to 3 form a known phrase, which gives the span (1,3).
    EXPECT_EQ(check(ts, "a peace of cake"), (CheckAnswer{1, 1, 3, "piece of cake"}));
    // The test text is lower-cased before it is matched (the word itself is looked up as
    // written), and the phrase is optional.
    EXPECT_EQ(check(ts, "A peace Of CAKE"), (CheckAnswer{1, 1, 3, "piece of cake"}));
    EXPECT_EQ(check(ts, "a Peace of cake"), CheckAnswer{});
    tokenize_to_sent_info(si_, "a peace of cake", tk_);
    dl_tab *span = init_dl_tab(2);
    // The span is still filled when no phrase is asked for.
    EXPECT_EQ(check_misuse_thsrs_speller(nullptr, span, si_, ts, pool_), 1);
    EXPECT_EQ(get_at_dl_tab(span, 0), 1);
    free_dl_tab(span);
    // Words as written that form a known phrase, or without alternatives, are left alone.
    EXPECT_EQ(check(ts, "a piece of cake"), CheckAnswer{});
    // "over there" is itself a known phrase, which settles there before its alternative their is
    // considered. In the next line their forms no phrase but there does, so it is reported.
    EXPECT_EQ(check(ts, "over there"), CheckAnswer{});
    EXPECT_EQ(check(ts, "over their"), (CheckAnswer{1, 0, 1, "over there"}));
    // Right has two alternatives, write and rite. Only write forms a known phrase with the words
    // after it.
    EXPECT_EQ(check(ts, "please right a letter"), (CheckAnswer{1, 1, 3, "write a letter"}));
    EXPECT_EQ(check(ts, ""), CheckAnswer{});
    rm_thsrs_speller(ts, 0);
}

// Storing the span can itself need memory. Whichever allocation is refused, the check may miss the
// misuse, but an answer of 1 must come with both ends stored.
TEST_F(ThsrsSpeller, AFoundMisuseAlwaysCarriesItsSpan)
{
    thsrs_speller *ts = make_default();
    ASSERT_NE(ts, nullptr);
    tokenize_to_sent_info(si_, "a peace of cake", tk_);
    for (uint64_t nth = 1; nth < 60; nth++) {
        SCOPED_TRACE(nth);
        // The span is made before the refusals begin, so the counted allocations are those of the
        // check.
        dl_tab *span = init_dl_tab(1);   // too small for both ends: storing the last one grows it
        ASSERT_NE(span, nullptr);
        int found = 0;
        bool failed = false;
        {
            qv_test::FailNthAllocation failing(nth);
            found = check_misuse_thsrs_speller(nullptr, span, si_, ts, pool_);
            // The result is copied out because the recorder ends with this block, and the checks
            // below should run with allocation working again.
            failed = failing.failed();
        }
        if (found == 1) {
            EXPECT_EQ(get_at_dl_tab(span, 0), 1);
            EXPECT_EQ(get_at_dl_tab(span, 1), 3);
        }
        free_dl_tab(span);
        // The first round without a refusal is an ordinary check, which must find the misuse, and
        // it ends the loop. The bound of 60 keeps the loop finite if a refusal were reported in
        // every round.
        if (!failed) {
            EXPECT_EQ(found, 1);
            break;
        }
    }
    rm_thsrs_speller(ts, 0);
}

// Each case brings its own homophones and phrases, so no phrase of the default record can
// influence the result. An empty want means that nothing may be reported.
struct EdgeCase {
    const char *why;
    std::vector<const char *> groups;
    const char *phrases;
    const char *sentence;
    CheckAnswer want;
};

// A phrase counts only if it covers the tested word. With "of/cake" alone the match takes tokens 2
// and 3 and misses peace at 1, so it decides nothing. The window reaches five words to each side:
// for a word at 6 it starts at 1, which admits "two three four five six piece" and shuts out the
// same phrase begun with "one". Words are tested from left to right, so weak at 1 is reported
// before peace at 3.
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

// A fresh record for each case keeps the outcome independent of the table's order.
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
    // Peace begins at character 2 and cake ends at character 14, the last of the 15. The end is
    // included.
    EXPECT_EQ(check_text(ts, "a peace of cake"), (CheckAnswer{1, 2, 14, "piece of cake"}));
    // Over starts at 2 after two blanks, and their fills 9 to 13, so the exclamation mark at 14
    // stays outside. The phrase comes back lower-cased with single blanks, whatever the spacing of
    // the text.
    EXPECT_EQ(check_text(ts, "  Over   their!"), (CheckAnswer{1, 2, 13, "over there"}));
    EXPECT_EQ(check_text(ts, "a piece of cake"), CheckAnswer{});
    EXPECT_EQ(check_text(ts, ""), CheckAnswer{});
    EXPECT_EQ(load_config_thsrs_speller(), 0);
    rm_thsrs_speller(ts, 0);
}

// The user's phrases work in both directions: they can turn an alternative into a misuse, and they
// can confirm the word as written. Sentences are asked before and after each change of the list so
// that its effect shows.
TEST_F(ThsrsSpeller, TheUserPhrasesAreAskedWhenTheContextListHasNoMatch)
{
    thsrs_speller *ts = make_default();
    EXPECT_EQ(check(ts, "a weak ago"), CheckAnswer{});
    // "over there" at tokens 0 and 1 is in the context list but does not cover peace at 3. Peace
    // is therefore still tested, and "piece of cake" is found at 3 to 5.
    EXPECT_EQ(check(ts, "over there quiet peace of cake"), (CheckAnswer{1, 3, 5, "piece of cake"}));
    {
        qv_test::ErrorRecorder errors;   // a phrase without info is taken, with a warning
        const std::string user = dir_.write("user", "week/ago\npeace/and/quiet,1\nquiet/peace,1\n");
        EXPECT_EQ(add_user_context_thsrs_speller(ts, user.c_str()), 1);
    }
    // Week is an alternative of weak, and "week ago" is known only from the user's list, at tokens
    // 1 and 2.
    EXPECT_EQ(check(ts, "a weak ago"), (CheckAnswer{1, 1, 2, "week ago"}));
    EXPECT_EQ(check(ts, "a peace of cake"), (CheckAnswer{1, 1, 3, "piece of cake"}));
    // The user's phrase clears the word as written, also beside a known phrase that misses it.
    EXPECT_EQ(check(ts, "peace and quiet"), CheckAnswer{});
    // "quiet peace" at tokens 2 and 3 covers the tested word and confirms it. This happens
    // although the context list had its own match at "over there", so such a match must not stop
    // the question to the user's list.
    EXPECT_EQ(check(ts, "over there quiet peace of cake"), CheckAnswer{});
    // A user phrase alike with the text on every character a thinned key keeps (the text
    // begins the second one, so the look-up is made) clears nothing.
    EXPECT_EQ(add_user_context_thsrs_speller(ts, dir_.write("near", "quiet/peace/zz,1\nquiet/peace/of/zz/zz,1\n").c_str()),
              1);
    EXPECT_EQ(check(ts, "over there quiet peace of cake"), (CheckAnswer{1, 3, 5, "piece of cake"}));
    // A second list replaces the first.
    EXPECT_EQ(add_user_context_thsrs_speller(ts, dir_.write("user2", "rite/of/passage,1\n").c_str()), 1);
    // "week/ago" went away with the first list, so weak is left alone again.
    EXPECT_EQ(check(ts, "a weak ago"), CheckAnswer{});
    EXPECT_EQ(check(ts, "a right of passage"), (CheckAnswer{1, 1, 3, "rite of passage"}));
    {
        qv_test::ErrorRecorder errors;
        // A file that cannot be opened answers 0 and leaves the earlier list in force, as the
        // repeated check shows.
        EXPECT_EQ(add_user_context_thsrs_speller(ts, dir_.at("absent").c_str()), 0);
        EXPECT_EQ(check(ts, "a right of passage"), (CheckAnswer{1, 1, 3, "rite of passage"}));
    }
    rm_thsrs_speller(ts, 0);
}

// A phrase can only help if one of its words is an alternative of the word in the text.
// "peas/of/pie" therefore has no effect until peas is added to the alternatives of peace.
TEST_F(ThsrsSpeller, TheUserWordsAddAlternatives)
{
    thsrs_speller *ts = make_default();
    EXPECT_EQ(check(ts, "a peace of pie"), CheckAnswer{});
    EXPECT_EQ(add_user_context_thsrs_speller(ts, dir_.write("user", "peas/of/pie,1\n").c_str()), 1);
    EXPECT_EQ(check(ts, "a peace of pie"), CheckAnswer{});
    // The line ends in a carriage return and a line feed. Both must be cut off, or the stored word
    // would not match peas in the phrase.
    EXPECT_EQ(add_user_thsrs_thsrs_speller(ts, dir_.write("words", "peace,peas\r\n").c_str()), 1);
    EXPECT_EQ(check(ts, "a peace of pie"), (CheckAnswer{1, 1, 3, "peas of pie"}));
    qv_test::ErrorRecorder errors;
    const std::string absent = dir_.at("absent");
    EXPECT_EQ(add_user_thsrs_thsrs_speller(ts, absent.c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".\n");
    rm_thsrs_speller(ts, 0);
}

// A release counts only if the caller names the record's owner. From a count of 2, the call with 3
// changes nothing, the first with 7 leaves 1 and a working record, and the second frees it. A null
// record is accepted.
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

// ---------------------------------------------------------------- files

// A thesaurus over a real text and index (Huffman-coded entries reached through a
// one-position index), the kind a stored record holds; fresh, so its holder owns it.
thesaurus *text_thesaurus(const qv_test::ScratchDir &dir)
{
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"peace", "peace|piece;"}, {"their", "their|there;"}, {"right", "right|write,rite;"}, {"weak", "weak|week;"}};
    std::string text, offsets;
    // Each offset is the length of the text so far. The entries take 12, 12 and 17 characters
    // before the last one, so the offsets are 0, 12, 24 and 41.
    for (const auto &[head, entry] : entries) {
        offsets += std::to_string(text.size()) + "\n";
        text += entry;
    }
    const std::string positions = dir.at("bits");
    // The call also writes a position for each entry to the bits file. Plain offsets no longer
    // apply once the text is coded, so the index has to be made from these.
    hf_text *coded = compresses_index_and_text(positions.c_str(), dir.write("text", text).c_str(),
                                               dir.write("offsets", offsets).c_str());
    EXPECT_NE(coded, nullptr);
    FILE *bits = fopen(positions.c_str(), "rb");
    EXPECT_NE(bits, nullptr);
    if (coded == nullptr || bits == nullptr)
        return nullptr;
    std::string source;
    // The positions are read back in the order in which the entries were written, which is what
    // pairs each head with its own entry. A line of the index source is the head, a colon and the
    // position.
    for (const auto &[head, entry] : entries) {
        unsigned long position = 0;
        EXPECT_EQ(fscanf(bits, "%lu", &position), 1);
        source += head + ":" + std::to_string(position) + "\n";
    }
    fclose(bits);
    index_pf *index = file_uniqu_to_index_pf(dir.write("source", source).c_str(), ':');
    EXPECT_NE(index, nullptr);
    // The coded text and the index are wrapped, joined and passed on to the thesaurus, so this
    // function frees none of them.
    itext_o *it = text_o_and_index_o_to_itext_o(hf_text_to_text_o(coded), index_pf_to_index_o(index));
    // The separators are those of the entries: '|' comes after the head and ';' closes the entry.
    return build_thesaurus(it, 0, '|', 0, ';', 64, nullptr);
}

class ThsrsSpellerFile : public ThsrsSpeller {
  protected:
    void SetUp() override
    {
        ThsrsSpeller::SetUp();
        classifier *cl = build_classifier_with_strings(dir_.write("context", kPhrases).c_str(), '/', ',', 1);
        // text_thesaurus can give null after a failure, and the record is a separate object, so
        // its thesaurus is asserted as well.
        ts_ = build_thsrs_speller(text_thesaurus(dir_), cl);
        ASSERT_NE(ts_, nullptr);
        ASSERT_NE(ts_->th, nullptr);
    }
    void TearDown() override
    {
        rm_thsrs_speller(ts_, 0);
        ThsrsSpeller::TearDown();
    }
    // These are the bytes without the file header, the form that read_thsrs_speller takes.
    std::string body(const thsrs_speller *ts) const
    {
        FILE *out = tmpfile();
        EXPECT_EQ(write_thsrs_speller(out, ts), 1);
        rewind(out);
        std::string bytes = qv_test::rest_of_stream(out);
        p_fclose(out);
        return bytes;
    }
    // load_thsrs_speller expects these bytes in front of the body. Keeping them apart lets a test
    // damage either one alone.
    std::string header() const
    {
        FILE *out = tmpfile();
        EXPECT_TRUE(write_file_type(out, 1, THSRS_SPELLER_TYPE));
        rewind(out);
        std::string bytes = qv_test::rest_of_stream(out);
        p_fclose(out);
        return bytes;
    }
    thsrs_speller *read_body(const std::string &bytes) const
    {
        // The stream is opened for reading only, so the cast never leads to a write into the
        // constant string. For an empty string fmemopen may give null, and the reader answers a
        // null stream with null.
        FILE *in = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
        thsrs_speller *ts = read_thsrs_speller(in);
        p_fclose(in);
        return ts;
    }
    thsrs_speller *ts_ = nullptr;
};

TEST_F(ThsrsSpellerFile, AFileWithItsHeaderLoadsAndAnswersAlike)
{
    const std::string want = transcript(ts_);
    // Two found answers are looked up first, so that the later comparisons cannot succeed merely
    // because both records report nothing.
    EXPECT_NE(want.find("1 (1,3) 'piece of cake'"), std::string::npos) << want;
    EXPECT_NE(want.find("1 (2,3) 'next week'"), std::string::npos) << want;
    // The user's phrases stay out of the file.
    ASSERT_EQ(add_user_context_thsrs_speller(ts_, dir_.write("user", "week/ago,1\n").c_str()), 1);
    EXPECT_EQ(check(ts_, "a weak ago").found, 1);
    const std::string bytes = body(ts_);
    ASSERT_GT(bytes.size(), 8u);
    // The body begins with its type and version as 32-bit words, low byte first: 0x002CD777 is
    // 2938743, followed by 1.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x77\xD7\x2C\x00\x01\x00\x00\x00", 8));   // 2938743, 1
    const std::string path = dir_.write("speller.ts", header() + bytes);
    thsrs_speller *loaded = load_thsrs_speller(path.c_str());
    ASSERT_NE(loaded, nullptr);
    // The record had a user list when it was written, and the loaded one has none. The weak
    // sentence is therefore found in the first and not in the second.
    EXPECT_EQ(loaded->user_context, nullptr);
    EXPECT_EQ(transcript(loaded), want);
    EXPECT_EQ(check(loaded, "a weak ago"), CheckAnswer{});
    // Writing the loaded record again gives the same bytes, so reading lost nothing that the
    // format holds.
    EXPECT_EQ(body(loaded), bytes);
    rm_thsrs_speller(loaded, 0);

    thsrs_speller *read = read_body(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(transcript(read), want);
    rm_thsrs_speller(read, 0);
}

// A child turns the on-file switch on (nothing turns it off): the loaded thesaurus text keeps
// reading from the file's stream, which the load then leaves open to it.
TEST_F(ThsrsSpellerFile, WithTheTextKeptOnFileTheLoadedCheckAnswersAlike)
{
    const std::string want = transcript(ts_);
    const std::string path = dir_.write("speller.ts", header() + body(ts_));
    // The switch lasts for the life of a process, so it is set in the child and the other tests
    // keep the text in memory. The child can report back only through its exit code, 0 when the
    // transcripts agree. The record is released before the exit, while its stream is still in use.
    EXPECT_EXIT(
        {
            set_hf_text_onfile();
            thsrs_speller *loaded = load_thsrs_speller(path.c_str());
            const bool same = loaded != nullptr && transcript(loaded) == want;
            rm_thsrs_speller(loaded, 0);
            _exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ThsrsSpellerFile, BadFilesAreRefusedWithTheirMessages)
{
    const std::string good = body(ts_);
    // Works on a copy of the good body and replaces four bytes from the given place, low byte
    // first. The value 30987 is 0x790B and becomes 0B 79 00 00.
    auto with_word = [&](size_t at, int32_t value) {
        std::string bytes = good;
        for (int k = 0; k < 4; k++)
            bytes[at + k] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
        return bytes;
    };
    const std::string absent = dir_.at("absent");
    // The first eight bytes of a body with a changed type serve as the header, followed by an
    // intact body, so only the header can cause the refusal.
    const std::string other_header = dir_.write("other", with_word(0, 30987).substr(0, 8) + good);
    const std::string empty = dir_.write("empty", "");
    struct BadFile {
        std::string path;
        std::string message;
    };
    // The message shows which stage refused. Errors of opening and of the header name the path,
    // those of the body do not. The body of six bytes has its whole type but half a version, so it
    // fails as an unknown version.
    const BadFile files[] = {
        {absent, "Unable to open " + absent + ".\n"},
        {other_header, "Incorrect file type in " + other_header + ".\n"},
        {empty, "Incorrect file type in " + empty + ".\n"},
        {dir_.write("body_type", header() + with_word(0, 30987)), "Incorrect file type.\n"},
        {dir_.write("version", header() + with_word(4, 2)), "Unknown version.\n"},
        {dir_.write("short", header() + good.substr(0, 6)), "Unknown version.\n"},
    };
    qv_test::ErrorRecorder errors;
    for (const BadFile &f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(load_thsrs_speller(f.path.c_str()), nullptr);
        EXPECT_EQ(errors.last(), f.message);
    }
    // Cut anywhere, the body is refused, never half read.
    for (size_t length = 0; length < good.size(); length++) {
        SCOPED_TRACE(length);
        EXPECT_EQ(read_body(good.substr(0, length)), nullptr);
    }
    EXPECT_EQ(read_thsrs_speller(nullptr), nullptr);
}

TEST_F(ThsrsSpellerFile, ARefusedAllocationWhileReadingEndsInACleanFailure)
{
    const std::string bytes = body(ts_);
    // The loop repeats the reading under refused allocations, and the second function releases a
    // record that was read after all.
    qv_test::run_sampled_fault_loop([&] { return read_body(bytes); },
                                    [](thsrs_speller *ts) { rm_thsrs_speller(ts, 0); });
}

TEST_F(ThsrsSpellerFile, TheWriterSurvivesEveryFailingWrite)
{
    qv_test::run_write_failure_loop([&](FILE *s) { return write_thsrs_speller(s, ts_) == 1; });
    // A record lacking a part has nothing to write.
    thsrs_speller *empty = init_thsrs_speller();
    // A new record has neither thesaurus nor context list, and the writer answers 0 for it.
    FILE *out = tmpfile();
    EXPECT_EQ(write_thsrs_speller(out, empty), 0);
    p_fclose(out);
    rm_thsrs_speller(empty, 0);
}

// ---------------------------------------------------------------- memory image

class ThsrsSpellerImage : public ThsrsSpeller {
  protected:
    void SetUp() override
    {
        ThsrsSpeller::SetUp();
        // The record holds a thesaurus of user lines, because one over a text and index has no
        // image. The user's phrases are added so that the third part is in the image too.
        ts_ = make_default();
        ASSERT_NE(ts_, nullptr);
        ASSERT_EQ(add_user_context_thsrs_speller(ts_, dir_.write("user", "week/ago,1\n").c_str()), 1);
        // The extra sentence is answered by the user's list alone. Without it a relocation that
        // lost that part would go unnoticed.
        want_ = transcript(ts_) + check_line(ts_, "a weak ago");
    }
    void TearDown() override
    {
        rm_thsrs_speller(ts_, 0);
        ThsrsSpeller::TearDown();
    }
    std::string check_line(const thsrs_speller *ts, const char *sentence)
    {
        std::ostringstream line;
        line << check(ts, sentence) << "\n";
        return line.str();
    }
    std::string answers(const thsrs_speller *ts) { return transcript(ts) + check_line(ts, "a weak ago"); }

    // The image built in one block, copied to a fresh one and relocated there once the first
    // has gone.
    thsrs_speller *moved_image(std::vector<uint64_t> &moved, plmr *region) const
    {
        const uint64_t size = mem_thsrs_speller(ts_);
        // Vectors of 64-bit words give the image its 8-byte alignment. The size foretold by
        // mem_thsrs_speller must equal the size the builder reports, since blocks are allocated
        // from it.
        auto *built = new std::vector<uint64_t>(size / 8 + 1, 0);
        EXPECT_EQ(serialize_thsrs_speller(built->data(), ts_), size);
        moved.assign(built->begin(), built->end());
        // The extent pairs the new block with the address at which the image was built, from which
        // its pointers are translated. That address is taken as a number before the first block is
        // deleted. A pointer left untranslated would then lead into freed memory.
        const image_extent extent =
            image_extent_of(moved.data(), size, reinterpret_cast<uint64_t>(built->data()), nullptr);
        delete built;
        // The record keeps referring to the caller's block, so moved must stay unchanged until the
        // record has been given back.
        return offset_pointers_thsrs_speller_with_plmr(reinterpret_cast<const thsrs_speller *>(moved.data()), &extent,
                                                       region);
    }

    thsrs_speller *ts_ = nullptr;
    std::string want_;
};

TEST_F(ThsrsSpellerImage, AnImageInMemoryEqualsTheOneWrittenDirectly)
{
    const uint64_t size = mem_thsrs_speller(ts_);
    EXPECT_EQ(size % 8, 0u);
    EXPECT_GT(size, sizeof(thsrs_speller) + 3 * 8);
    // Building the same record at two addresses shows which words are pointers: they are the ones
    // that differ between the blocks.
    std::vector<uint64_t> first(size / 8, 0), second(size / 8, 0);
    ASSERT_EQ(serialize_thsrs_speller(first.data(), ts_), size);
    ASSERT_EQ(serialize_thsrs_speller(second.data(), ts_), size);
    // The parts follow the record in field order.
    const uint64_t base = reinterpret_cast<uint64_t>(first.data());
    // The record takes 32 bytes, and its first part starts right behind it.
    EXPECT_EQ(first[1], base + 32);
    EXPECT_LT(first[2], first[3]);
    // Turns the pointers of the first block into offsets from 0, the form in which the file holds
    // them. From here on its words 2 and 3 are the places of the two lists.
    ASSERT_TRUE(pointers_to_file_form_image(first.data(), second.data(), size / 8, 0));

    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(serialize_to_file_thsrs_speller(file, ts_), size);
    rewind(file);
    const std::string direct = qv_test::rest_of_stream(file);
    ASSERT_EQ(direct.size(), size);
    // Word for word, but for the own-address word of each list's top record: the address
    // it was built at in memory, 0 in a file written directly.
    for (const uint64_t list_at : {first[2], first[3]}) {
        SCOPED_TRACE(list_at);
        ASSERT_TRUE(list_at % 8 == 0 && list_at + 16 <= size);
        // A list's top record keeps its own address in its second word. For a list at offset X,
        // word X/8 + 1 now holds X, and it is set to 0 to match the file.
        EXPECT_EQ(first[list_at / 8 + 1], list_at);
        first[list_at / 8 + 1] = 0;
    }
    EXPECT_EQ(std::memcmp(direct.data(), first.data(), size), 0);

    // Mapped where it lies, the file image answers alike.
    fflush(file);
    // The mapping is read-only, so relocating and answering must not write to the image, or the
    // test would crash.
    void *map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fileno(file), 0);
    ASSERT_NE(map, MAP_FAILED);
    // The places in the file are offsets, so the address it was built at is 0.
    const image_extent extent = image_extent_of(map, size, 0, "thsrs_speller image");
    thsrs_speller *mapped = offset_pointers_thsrs_speller(static_cast<const thsrs_speller *>(map), &extent);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(answers(mapped), want_);
    // The record over the mapping goes first, because it still refers to it. The owner given here
    // does not matter for such a record.
    rm_thsrs_speller(mapped, 5);
    munmap(map, size);
    p_fclose(file);
}

TEST_F(ThsrsSpellerImage, RelocatedAtAnotherAddressItAnswersLikeTheOriginal)
{
    EXPECT_NE(want_.find("1 (1,2) 'week ago'"), std::string::npos) << want_;
    std::vector<uint64_t> moved;
    // Without a region the record has memory of its own, which rm_thsrs_speller gives back.
    thsrs_speller *ts = moved_image(moved, nullptr);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->owner, THSRS_SPELLER_MAPPED_OWNER);
    EXPECT_EQ(answers(ts), want_);
    rm_thsrs_speller(ts, 3);   // any owner gives back a record over an image

    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    // The same vector is filled again, which is possible only because the record over its earlier
    // content has been released.
    ts = moved_image(moved, region);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(answers(ts), want_);
    // For a record in a region this call frees no memory. The region does that, and must therefore
    // be freed after the last use of the record.
    rm_thsrs_speller(ts, 0);   // the record goes with its region
    free_plmr(region);

    // A record without parts relocates too.
    thsrs_speller *empty = init_thsrs_speller();
    // Without parts the image is the record alone, so its size is sizeof(thsrs_speller). Its null
    // pointers must stay null and not be moved along with the base.
    std::vector<uint64_t> image(mem_thsrs_speller(empty) / 8, 0);
    ASSERT_EQ(serialize_thsrs_speller(image.data(), empty), sizeof(thsrs_speller));
    const image_extent extent =
        image_extent_of(image.data(), image.size() * 8, reinterpret_cast<uint64_t>(image.data()), nullptr);
    region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    thsrs_speller *relocated = offset_pointers_thsrs_speller_with_plmr(
        reinterpret_cast<const thsrs_speller *>(image.data()), &extent, region);
    ASSERT_NE(relocated, nullptr);
    EXPECT_EQ(relocated->th, nullptr);
    rm_thsrs_speller(relocated, 0);
    free_plmr(region);
    rm_thsrs_speller(empty, 0);
}

TEST_F(ThsrsSpellerImage, ARefusedAllocationWhileRelocatingEndsInACleanFailure)
{
    std::vector<uint64_t> moved;
    const uint64_t size = mem_thsrs_speller(ts_);
    std::vector<uint64_t> image(size / 8, 0);
    ASSERT_EQ(serialize_thsrs_speller(image.data(), ts_), size);
    const image_extent extent = image_extent_of(image.data(), size, reinterpret_cast<uint64_t>(image.data()), nullptr);
    // Every attempt starts from the same image, so a relocation that fails midway must leave the
    // image as it was and release what it had taken.
    qv_test::run_fault_loop(
        [&] { return offset_pointers_thsrs_speller(reinterpret_cast<const thsrs_speller *>(image.data()), &extent); },
        [](thsrs_speller *ts) { rm_thsrs_speller(ts, 0); });
}

// The block stays complete while the extent claims less, so the refusal has to come from checking
// places against the given length.
TEST_F(ThsrsSpellerImage, CutImagesAndATextAndIndexAreRefused)
{
    const uint64_t size = mem_thsrs_speller(ts_);
    std::vector<uint64_t> block(size / 8, 0);
    ASSERT_EQ(serialize_thsrs_speller(block.data(), ts_), size);
    qv_test::ErrorRecorder errors;
    std::vector<uint64_t> cuts;
    // The first 256 bytes, with the record and the start of its parts, are cut at every word. The
    // rest is cut at about 150 places to keep the test short, and one last cut drops only the
    // final word.
    for (uint64_t length = 0; length < 256 && length < size; length += 8)
        cuts.push_back(length);
    for (uint64_t length = 256; length < size; length += amem_size(size / 150))
        cuts.push_back(length);
    cuts.push_back(size - 8);
    for (uint64_t length : cuts) {
        const image_extent cut =
            image_extent_of(block.data(), length, reinterpret_cast<uint64_t>(block.data()), nullptr);
        EXPECT_EQ(offset_pointers_thsrs_speller(reinterpret_cast<const thsrs_speller *>(block.data()), &cut), nullptr)
            << length;
    }

    // The thesaurus's text and index has no image: neither writer pretends otherwise.
    classifier *cl = build_classifier_with_strings(dir_.write("context", kPhrases).c_str(), '/', ',', 1);
    thsrs_speller *stored = build_thsrs_speller(text_thesaurus(dir_), cl);
    ASSERT_NE(stored, nullptr);
    std::vector<uint64_t> image(mem_thsrs_speller(stored) / 8 + 1, 0);
    // Both writers answer 0 for such a record, so a caller that compares the result with the
    // foretold size notices the refusal.
    EXPECT_EQ(serialize_thsrs_speller(image.data(), stored), 0u);
    EXPECT_EQ(errors.last(), "NOT IMPLEMENTED");
    FILE *file = tmpfile();
    EXPECT_EQ(serialize_to_file_thsrs_speller(file, stored), 0u);
    p_fclose(file);
    rm_thsrs_speller(stored, 0);
}

}  // namespace
