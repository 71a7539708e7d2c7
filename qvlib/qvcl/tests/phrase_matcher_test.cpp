// Query phrase matchers: query syntax blanked or refused, case semantics on the query, main
// and user matches merged, user phrases over the default word characters, the record
// (versions 1 and 2, errors, every cut) and its writer against a failing device; and the
// per-language and per-name lists built from their two text forms.
#include "qvcl/phrase_matcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/multi_phrase_matcher.h"
#include "qvcl/tests/phrase_match_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using Found = PhraseMatch;

// A refused query and a query without matches both return zero and so both give an empty vector
// here; a test that must tell them apart calls the matcher directly.
std::vector<Found> query(const phrase_matcher *pm, const char *text)
{
    return phrase_matches_of([&](dl_tab *words, dl_tab *chars, d_string *infos) {
        return match_query_phrase_matcher(words, chars, infos, text, pm);
    });
}

// The callback gives its verdict as a bool, not the writer's raw result. A caller can therefore
// demand success with "== 1" or a refusal with "== 0" and still get the bytes that were written.
std::string bytes_of(const std::function<bool(FILE *)> &write)
{
    return qv_test::bytes_written_by([&](FILE *out) { EXPECT_TRUE(write(out)); });
}

// Null means the record was refused. A matcher that comes back belongs to the caller, and the
// tests push it onto made_ so that TearDown removes it.
phrase_matcher *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_phrase_matcher);
}

// Shared ground for the matcher tests: one UTF-8 tokenizer, case semantics made on demand, a
// scratch directory and a list of matchers to remove. Matchers from build() are put on that list
// already; those a test reads, loads or initialises itself must be pushed by the test, unless
// something else takes them over.
class PhraseMatcher : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        set_trace_build_classifier(0);
        tk_ = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
        // Matchers built on the tokenizer come and go during a test. This extra use is the one
        // TearDown gives back with rm_tokenizer_o.
        add_count_tokenizer_o(tk_);   // the fixture's own use
    }
    void TearDown() override
    {
        // The matchers go before the case semantics and the tokenizer, because they were built on
        // both. Each is removed with its own owner value, since built, read and loaded matchers
        // share this list.
        for (phrase_matcher *pm : made_)
            rm_phrase_matcher(pm, pm->owner);
        // cs_ is still null here in tests that never called lowering().
        rm_case_semantic(cs_, 0);
        rm_tokenizer_o(tk_, 0);
    }
    // A phrase matcher over "key,info" lines (keys of words joined by '/').
    phrase_matcher *build(const char *phrases, case_semantic *cs = nullptr)
    {
        // Each call writes the same main.txt, so a phrase set lives on in its matcher and not in
        // the file once the next build() has run.
        classifier *cl = build_classifier_with_strings(dir_.write("main.txt", phrases).c_str(), '/', ',', 1);
        EXPECT_NE(cl, nullptr);
        phrase_matcher *pm = build_phrase_matcher(tk_, cl, cs);
        EXPECT_NE(pm, nullptr);
        // From here the fixture owns the matcher; a test that removed it as well would release it
        // twice.
        made_.push_back(pm);
        return pm;
    }
    // Case semantics lowering A-Z.
    case_semantic *lowering()
    {
        // Made on the first call and shared by later ones, so several matchers in one test can use
        // the same object.
        if (cs_ == nullptr) {
            std::string alphabet = "CASE_STANDARD\n";
            // Each line pairs a capital with its small letter, 32 higher in ASCII: 'A' is 65 and
            // 65 + 32 = 97 is 'a', which gives the line "Aa".
            for (char c = 'A'; c <= 'Z'; c++)
                alphabet += std::string{c, static_cast<char>(c + 32), '\n'};
            cs_ = load_from_txt_file_case_semantic(dir_.write("case.txt", alphabet + "\n").c_str());
            EXPECT_NE(cs_, nullptr);
            // Balanced by rm_case_semantic in TearDown, after the matchers that use the object are
            // gone.
            cs_->count++;   // the fixture's own use
        }
        return cs_;
    }
    // The header a loader expects, then the record.
    std::string save(const phrase_matcher *pm, const char *name)
    {
        const std::string path = dir_.at(name);
        FILE *out = fopen(path.c_str(), "wb");
        // load_phrase_matcher wants this header in front, while read_phrase_matcher starts at the
        // record itself, as bytes_of() and read_bytes() use it. The && leaves the record out if
        // the header could not be written.
        EXPECT_TRUE(write_file_type(out, 1, PHRASE_MATCHER_TYPE) && write_phrase_matcher(out, pm));
        // Closing flushes the buffered bytes, so the file is complete before a loader opens the
        // returned path.
        fclose(out);
        return path;
    }

    qv_test::ScratchDir dir_;
    tokenizer_o *tk_ = nullptr;
    case_semantic *cs_ = nullptr;
    // Removed in TearDown. Matchers handed to a multi_phrase_matcher must stay out of this list,
    // because removing that list releases them.
    std::vector<phrase_matcher *> made_;
};

TEST(PhraseQuerySyntax, QuotesAndOperatorTermsAreBlankedOrTheQueryRefused)
{
    // The blanked text is as long as the query, since syntax is overwritten with spaces and not
    // cut out. That keeps character offsets valid for the original query.
    struct Case {
        const char *query, *blanked;
        int ok;
    };
    // An operator blanks itself and the run of lower-case letters after it. In "+Paris-Texas" both
    // runs are empty, so only '+' and '-' go. The query is refused when a run ends at another
    // operator or a quote: in +"x" the first quote ends the run and stays, x stays, and the second
    // quote then opens a quotation that blanks to the end.
    const Case cases[] = {
        {"say \"new york\" now", "say            now", 1},
        {"x \"new york", "x          ", 1},            // an unclosed quote blanks the rest
        {"+paris hotel", "       hotel", 1},
        {"-paris,hotel", "      ,hotel", 1},            // the byte ending the run stays
        {"+Paris", " Paris", 1},                        // an upper-case word stays
        {"a-b c", "a   c", 1},
        {"+-paris", " -paris", 0},                      // the '-' ending the run is not syntax
        {"-+x", " +x", 0},
        {"+\"x\"", " \"x ", 0},
        {"+Paris-Texas", " Paris Texas", 1},
        {"+1-", " 1 ", 1},
        {"", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        // The '?' filler would show up in the comparison if any byte were left unwritten. The
        // buffer has exactly the query's length, plus the terminator std::string keeps itself.
        std::string out(strlen(c.query), '?');
        EXPECT_EQ(blank_query_syntax_phrase_matcher(out.data(), c.query), c.ok);
        EXPECT_EQ(out, c.blanked);
    }
}

TEST_F(PhraseMatcher, SyntaxIsSetAsideBeforeMatching)
{
    // Spans are inclusive at both ends. Blanked words take no token number but keep their room: in
    // "new york" york with the quotes, the last york is token 0 yet still sits at characters 11 to
    // 14.
    phrase_matcher *pm = build("new/york,CITY\nyork,Y\nparis,P\n");
    // Words inside quotes are not matched, those outside are (token numbers of the blanked copy).
    EXPECT_EQ(query(pm, "\"new york\" york"), (std::vector<Found>{{0, 0, 11, 14, "Y"}}));
    // Nothing is blanked here, so hotels is token 0 and the phrase covers tokens 1 and 2.
    EXPECT_EQ(query(pm, "hotels new york"), (std::vector<Found>{{1, 2, 7, 14, "CITY"}}));
    EXPECT_EQ(query(pm, "+paris york"), (std::vector<Found>{{0, 0, 7, 10, "Y"}}));
    // An operator right after another stays and refuses the query, the tables untouched.
    dl_tab *words = init_dl_tab(2), *chars = init_dl_tab(2);
    d_string *infos = init_d_string(4);
    // Marker values that a refused query must leave alone. Each refused query starts with york, a
    // phrase of this matcher, so the zero comes from the refusal and not from a lack of matches.
    set_at_dl_tab(words, 0, 77);
    strcpy_d_string(infos, "kept");
    for (const char *refused : {"york +-paris", "york -+", "york +\"x\""})
        EXPECT_EQ(match_query_phrase_matcher(words, chars, infos, refused, pm), 0u) << refused;
    EXPECT_EQ(get_at_dl_tab(words, 0), 77);
    EXPECT_STREQ(get_buff_d_string(infos), "kept");
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(infos);
    // Without case semantics an upper-case word after an operator stays, and matches nothing here.
    EXPECT_TRUE(query(pm, "+Paris").empty());
    // Only the '-' is blanked. York stays as token 0 without matching, which makes paris token 1,
    // at characters 6 to 10.
    EXPECT_EQ(query(pm, "-York paris"), (std::vector<Found>{{1, 1, 6, 10, "P"}}));
}

TEST_F(PhraseMatcher, CaseSemanticsLowerTheQuery)
{
    phrase_matcher *plain = build("new/york,CITY\n");
    phrase_matcher *lowered = build("new/york,CITY\n", lowering());
    EXPECT_TRUE(query(plain, "NEW York").empty());
    // The query is lowered byte for byte, so the offsets 0 to 7 hold for the text as the user
    // typed it.
    EXPECT_EQ(query(lowered, "NEW York"), (std::vector<Found>{{0, 1, 0, 7, "CITY"}}));
    // Lowered first: "+Paris" becomes "+paris" and the word goes with the operator.
    phrase_matcher *paris = build("paris,P\n", lowering());
    EXPECT_TRUE(query(paris, "+Paris").empty());
    // The same word without an operator matches, so the empty result before it is due to the
    // blanking and not to the letter case.
    EXPECT_EQ(query(paris, "PARIS"), (std::vector<Found>{{0, 0, 0, 4, "P"}}));
}

TEST_F(PhraseMatcher, UserAndMainMatchesMergeByFirstToken)
{
    // Main and user matches are found separately and merged by first token; of two with the same
    // start the longer is kept, and on a tie the user's. In "city big hotel" the user's big/hotel
    // beats MAINB, which starts at the same token, while MAINH starts one token later and stays
    // although it lies inside USERBH.
    phrase_matcher *pm = build("new/york,MAIN2\nnew/york/city,MAIN3\ncity,MAINC\nhotel,MAINH\nbig,MAINB\n");
    const std::string user = dir_.write("user.txt", "new/york,USER2\nyork/city/hall,USERYCH\nbig/hotel,USERBH\n");
    ASSERT_EQ(add_user_phrase_matcher(pm, user.c_str()), 1);
    // Same start: the longer main phrase wins; an overlapping user phrase later on stays.
    EXPECT_EQ(query(pm, "new york city hall"),
              (std::vector<Found>{{0, 2, 0, 12, "MAIN3"}, {1, 3, 4, 17, "USERYCH"}}));
    // Same start and length: the user's; then the main one that starts later.
    EXPECT_EQ(query(pm, "new york hotel"), (std::vector<Found>{{0, 1, 0, 7, "USER2"}, {2, 2, 9, 13, "MAINH"}}));
    // Same start, the user's longer; a main phrase inside it but starting later stays.
    EXPECT_EQ(query(pm, "city big hotel"),
              (std::vector<Found>{{0, 0, 0, 3, "MAINC"}, {1, 2, 5, 13, "USERBH"}, {2, 2, 9, 13, "MAINH"}}));
    // User phrases replaced by a second file.
    ASSERT_EQ(add_user_phrase_matcher(pm, dir_.write("user2.txt", "hotel,USERH\n").c_str()), 1);
    // USER2 is gone with the first file, so MAIN2 shows again. For hotel both sides have the same
    // span, and the user's entry wins.
    EXPECT_EQ(query(pm, "new york hotel"), (std::vector<Found>{{0, 1, 0, 7, "MAIN2"}, {2, 2, 9, 13, "USERH"}}));
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("none.txt");
    EXPECT_EQ(add_user_phrase_matcher(pm, missing.c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // The failed call left the earlier user phrases in place: hotel still gives USERH, not MAINH.
    EXPECT_EQ(query(pm, "hotel"), (std::vector<Found>{{0, 0, 0, 4, "USERH"}}));
}

TEST_F(PhraseMatcher, UserPhrasesRefuseNearMissesOfLongPhrases)
{
    phrase_matcher *pm = build("hotel,MAINH\n");
    // The near miss agrees with the first phrase on every character a thinned key keeps;
    // the second phrase makes its words known.
    const std::string user = dir_.write("user.txt", "international/business,IB\ninternxxixxax/bxxixxsx/x,NEAR\n");
    ASSERT_EQ(add_user_phrase_matcher(pm, user.c_str()), 1);
    // Counting the separator as position 13, the query agrees with international/business on
    // positions 0 to 5 and then on 8, 11, 14, 17 and 20. A lookup that trusted such a thinned key
    // would report IB, so the full text has to be compared too. NEAR does not match either,
    // because its third word is absent.
    EXPECT_TRUE(query(pm, "internxxixxax bxxixxsx").empty());
    EXPECT_EQ(query(pm, "international business"), (std::vector<Found>{{0, 1, 0, 21, "IB"}}));
}

TEST_F(PhraseMatcher, UserPhrasesAloneUseTheDefaultWordCharacters)
{
    // No tokenizer is given to this matcher, so the word characters must come from the defaults of
    // the user phrases.
    phrase_matcher *pm = init_phrase_matcher();
    ASSERT_NE(pm, nullptr);
    made_.push_back(pm);
    // With neither main nor user phrases a query is still allowed and finds nothing.
    EXPECT_TRUE(query(pm, "caf\xe9 cr\xe8me").empty());
    // Latin-1 accented letters are word bytes; '_' and '&' separate.
    ASSERT_EQ(add_user_phrase_matcher(pm, dir_.write("user.txt", "caf\xe9/cr\xe8me,DESSERT\nx9,X\n").c_str()), 1);
    // The separators take no token number: une is 0, the two accented words are 1 and 2, and x9 is
    // 3 despite the '&' before it. Each accented letter is one byte, so the phrase ends at
    // character 13.
    EXPECT_EQ(query(pm, "une caf\xe9_cr\xe8me & x9"),
              (std::vector<Found>{{1, 2, 4, 13, "DESSERT"}, {3, 3, 17, 18, "X"}}));
    // Without main phrases there is no file form.
    qv_test::ErrorRecorder errors;
    // The callback is true when the writer refuses, and the empty string shows that it refused
    // before putting out a single byte.
    EXPECT_EQ(bytes_of([&](FILE *f) { return write_phrase_matcher(f, pm) == 0; }), "");
    EXPECT_EQ(errors.last(), "A phrase matcher without main phrases has no file form.");
}

TEST_F(PhraseMatcher, RecordReadsBackBothVersionsAndRefusesOthers)
{
    // Run without and with case semantics, since the record has a slot for them that may be empty
    // or filled.
    for (case_semantic *cs : {static_cast<case_semantic *>(nullptr), lowering()}) {
        SCOPED_TRACE(cs != nullptr);
        phrase_matcher *pm = build("new/york,CITY\nyork,Y\n", cs);
        const std::string bytes = bytes_of([&](FILE *f) { return write_phrase_matcher(f, pm) == 1; });
        phrase_matcher *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        made_.push_back(back);
        // Presence must survive the round trip in both directions: an empty slot must not turn
        // into case semantics, nor a filled one be lost.
        EXPECT_EQ(back->case_semantics != nullptr, cs != nullptr);
        EXPECT_EQ(back->user, nullptr);
        for (const char *text : {"NEW YORK", "new york", "\"york\" york"})
            EXPECT_EQ(query(back, text), query(pm, text)) << text;
        phrase_matcher *loaded = load_phrase_matcher(save(pm, "pm.bin").c_str());
        ASSERT_NE(loaded, nullptr);
        made_.push_back(loaded);
        EXPECT_EQ(query(loaded, "NEW YORK"), query(pm, "NEW YORK"));
    }

    // Version 1: the main clmatcher alone.
    phrase_matcher *pm = build("york,Y\n");
    // Built by hand as type, version number and main clmatcher, with no case-semantics slot after
    // it. Such a matcher reads back without case semantics.
    std::string v1 = bytes_of([&](FILE *f) {
        return qv_write_int32_t(f, PHRASE_MATCHER_TYPE) && qv_write_int32_t(f, 1) && write_clmatcher(f, pm->main);
    });
    phrase_matcher *old = read_bytes(v1);
    ASSERT_NE(old, nullptr);
    made_.push_back(old);
    EXPECT_EQ(query(old, "york"), (std::vector<Found>{{0, 0, 0, 3, "Y"}}));

    qv_test::ErrorRecorder errors;
    std::string bytes = bytes_of([&](FILE *f) { return write_phrase_matcher(f, pm) == 1; });
    // Each row changes one byte of a good record: offset 0 is in the type and offset 4 in the
    // version, where 0 and 3 lie just outside the accepted 1 and 2. This matcher has no case
    // semantics, so the slot is the last four bytes.
    const struct {
        size_t at;
        char byte;
        const char *message;
    } bad[] = {{0, 1, "Incorrect file type."}, {4, 3, "Unknown version."}, {4, 0, "Unknown version."},
               {bytes.size() - 4, 7, "Corrupt phrase matcher: bad case-semantics slot"}};
    for (const auto &b : bad) {
        std::string damaged = bytes;
        damaged[b.at] = b.byte;
        EXPECT_EQ(read_bytes(damaged), nullptr) << b.at;
        EXPECT_EQ(errors.last(), b.message);
    }
    // Runs from the empty record to one byte short of the whole, so a read that ends early at any
    // field must give null.
    for (size_t cut = 0; cut < bytes.size(); cut++)
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr) << cut;

    const std::string missing = dir_.at("none.bin");
    EXPECT_EQ(load_phrase_matcher(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
    // The explicit length 8 is needed because the header contains NUL bytes, which would otherwise
    // end the string. The record after it is good, so the refusal comes from the header, and it is
    // reported with the same message as a missing file.
    const std::string other = dir_.write("other.bin", std::string("\1\0\0\0\4\0\0\0", 8) + bytes);
    EXPECT_EQ(load_phrase_matcher(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + other + ".");
}

TEST_F(PhraseMatcher, WriterReportsEveryFailedWrite)
{
    // Case semantics are included so that the failures can also fall in that part of the record.
    phrase_matcher *pm = build("new/york,CITY\nyork,Y\n", lowering());
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_phrase_matcher(f, pm) == 1; }, 256);
    // The bytes returned by the loop must still form a readable record.
    phrase_matcher *back = read_bytes(whole);
    ASSERT_NE(back, nullptr);
    made_.push_back(back);
}

// A refused allocation while a record is read or user phrases are added gives a clean
// failure and leaks nothing.
TEST_F(PhraseMatcher, ReaderAndUserPhrasesSurviveRefusedAllocations)
{
    phrase_matcher *pm = build("new/york,CITY\nyork,Y\n", lowering());
    const std::string record = bytes_of([&](FILE *f) { return write_phrase_matcher(f, pm) == 1; });
    qv_test::run_sampled_fault_loop([&] { return read_bytes(record); },
                                    [](phrase_matcher *back) { rm_phrase_matcher(back, back->owner); });
    const std::string user = dir_.write("user.txt", "york/city,USER\n");
    qv_test::run_sampled_fault_loop(
        [&]() -> phrase_matcher * {
            phrase_matcher *fresh = init_phrase_matcher();
            // A failed add does not release the matcher it was given, so it is removed here before
            // null is reported; otherwise every refused allocation in the add would leak it.
            if (fresh != nullptr && !add_user_phrase_matcher(fresh, user.c_str())) {
                rm_phrase_matcher(fresh, 0);
                return nullptr;
            }
            return fresh;
        },
        [](phrase_matcher *made) { rm_phrase_matcher(made, 0); });
}

// ---------------------------------------------------------------- lists

class MultiPhraseMatcher : public PhraseMatcher {
  protected:
    // The base SetUp must come first, because build() needs its tokenizer. The two files saved
    // afterwards are the ones the lists below name.
    void SetUp() override
    {
        PhraseMatcher::SetUp();
        save(build("york,EN\n"), "en.pm");
        save(build("paris,FR\n"), "fr.pm");
    }
    std::string info_of(const phrase_matcher *pm, const char *text)
    {
        const std::vector<Found> found = query(pm, text);
        // The "-" stands for no match and differs from every info used here. Only the first match
        // counts.
        return found.empty() ? "-" : found[0].info;
    }
};

TEST_F(MultiPhraseMatcher, TextListLoadsOneMatcherPerLanguage)
{
    // Bare names are taken in the list's directory; comments and lines without ':' are skipped.
    const std::string list = dir_.write("list.txt", "# languages\nenglish:en.pm\r\nno colon here\nFR:" +
                                                        dir_.at("fr.pm") + "\n");
    multi_phrase_matcher *multi = load_txt_multi_phrase_matcher(list.c_str());
    ASSERT_NE(multi, nullptr);
    // Two of the five lines count, english and FR; the comment, the line with only a carriage
    // return and the one without a colon add nothing.
    EXPECT_EQ(multi->nb, 2u);
    // Zero marks a list keyed by language; the configuration form sets it to 1.
    EXPECT_EQ(multi->names_flag, 0);
    EXPECT_EQ(info_of(get_phm_multi_phrase_matcher(multi, language_str_to_id("english")), "york"), "EN");
    // A name not stored as such is read as a language, so "french" finds the entry written as FR,
    // and "en" the one written as english.
    EXPECT_EQ(info_of(get_phm_from_name_multi_phrase_matcher(multi, "french"), "paris"), "FR");
    EXPECT_EQ(info_of(get_phm_from_name_multi_phrase_matcher(multi, "en"), "york"), "EN");
    // German is a known language without an entry, while the next name is no language at all; both
    // give null.
    EXPECT_EQ(get_phm_from_name_multi_phrase_matcher(multi, "german"), nullptr);
    EXPECT_EQ(get_phm_from_name_multi_phrase_matcher(multi, "no such language"), nullptr);
    rm_multi_phrase_matcher(multi, 0);
}

TEST_F(MultiPhraseMatcher, TextListWithOneBadLineGivesNull)
{
    qv_test::ErrorRecorder errors;
    for (const char *bad : {"german:none.pm\n", "klingon:fr.pm\n"}) {
        SCOPED_TRACE(bad);
        // The bad line stands between two good ones, so a matcher has already been loaded when the
        // failure comes, and the whole list is still refused.
        const std::string list = dir_.write("list.txt", std::string("english:en.pm\n") + bad + "french:fr.pm\n");
        EXPECT_EQ(load_txt_multi_phrase_matcher(list.c_str()), nullptr);
    }
    EXPECT_EQ(errors.last(), "Unknown language klingon.");
    const std::string missing = dir_.at("none.txt");
    EXPECT_EQ(load_txt_multi_phrase_matcher(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

TEST_F(MultiPhraseMatcher, ConfigurationNamesMatchersWithUserPhrases)
{
    dir_.write("user.txt", "york/city,USER\n");
    // In the "twice" line fr.pm replaces en.pm, the word after it is ignored, and USER=user.txt
    // replaces USER=none.txt, so the missing file does not make the load fail.
    const std::string config = dir_.write("config.txt",
                                          "# name: items\n"
                                          "  both :\ten.pm , USER=user.txt\n"
                                          "useronly: USER=user.txt\n"
                                          "twice: en.pm, fr.pm junk, USER=none.txt, USER=user.txt\n"
                                          "nocolon en.pm\n"
                                          "empty:\n"
                                          "english: fr.pm\n");
    multi_phrase_matcher *multi = load_config_multi_phrase_matcher(config.c_str());
    ASSERT_NE(multi, nullptr);
    // The four are both, useronly, twice and english. A line without a colon, or with nothing
    // after it, makes no entry.
    EXPECT_EQ(multi->nb, 4u);
    EXPECT_EQ(multi->names_flag, 1);
    const phrase_matcher *both = get_phm_from_name_multi_phrase_matcher(multi, "both");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(info_of(both, "york"), "EN");
    // EN and USER both start at token 0, and the user's two words beat the single main word.
    EXPECT_EQ(info_of(both, "york city"), "USER");
    // User phrases only: no main matcher, the default word characters.
    const phrase_matcher *user = get_phm_from_name_multi_phrase_matcher(multi, "useronly");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->main, nullptr);
    EXPECT_EQ(info_of(user, "york_city"), "USER");
    // The last item of each kind counts.
    EXPECT_EQ(info_of(get_phm_from_name_multi_phrase_matcher(multi, "twice"), "paris"), "FR");
    // A stored name wins over the language it spells.
    EXPECT_EQ(info_of(get_phm_from_name_multi_phrase_matcher(multi, "english"), "paris"), "FR");
    EXPECT_EQ(get_phm_from_name_multi_phrase_matcher(multi, "nocolon"), nullptr);
    EXPECT_EQ(get_phm_from_name_multi_phrase_matcher(multi, "empty"), nullptr);
    rm_multi_phrase_matcher(multi, 0);
}

TEST_F(MultiPhraseMatcher, ConfigurationStopsAtTheFirstFailure)
{
    qv_test::ErrorRecorder errors;
    // A missing main file, a missing user file beside a good main one, and a missing user file
    // alone: each must fail the load.
    for (const char *bad : {"b: none.pm\n", "b: en.pm, USER=none.txt\n", "b: USER=none.txt\n"}) {
        SCOPED_TRACE(bad);
        const std::string config = dir_.write("config.txt", std::string("a: en.pm\n") + bad + "c: fr.pm\n");
        EXPECT_EQ(load_config_multi_phrase_matcher(config.c_str()), nullptr);
        EXPECT_TRUE(errors.any_contains("none.")) << errors.last();
    }
}

TEST_F(MultiPhraseMatcher, LanguagesAndNamesLookUp)
{
    multi_phrase_matcher *multi = init_multi_phrase_matcher();
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(get_phm_from_name_multi_phrase_matcher(multi, "english"), nullptr);
    phrase_matcher *en = load_phrase_matcher(dir_.at("en.pm").c_str());
    phrase_matcher *fr = load_phrase_matcher(dir_.at("fr.pm").c_str());
    // Loaded from the same file as fr but a separate object, so comparing pointers shows which of
    // the two a name leads to.
    phrase_matcher *named = load_phrase_matcher(dir_.at("fr.pm").c_str());
    ASSERT_EQ(add_language_multi_phrase_matcher(multi, language_str_to_id("english"), en), 1);
    ASSERT_EQ(add_key_data_multi_phrase_matcher(multi, "mine", fr), 1);
    // An empty name is refused with 0. The list already holds fr under "mine", so the test has
    // nothing to release.
    EXPECT_EQ(add_key_data_multi_phrase_matcher(multi, "", fr), 0);
    // A name given again maps to the newer matcher; the unknown language names none.
    ASSERT_EQ(add_key_data_multi_phrase_matcher(multi, "mine", named), 1);
    EXPECT_EQ(get_phm_from_name_multi_phrase_matcher(multi, "mine"), named);
    // "EN" was not added as a name; it is found through the language entry for english.
    EXPECT_EQ(get_phm_from_name_multi_phrase_matcher(multi, "EN"), en);
    EXPECT_EQ(get_phm_multi_phrase_matcher(multi, LINGP_UNKNOWN_LANGUAGE), nullptr);
    EXPECT_STREQ(skip_spaces_multi_phrase_matcher(" \t x "), "x ");
    // Growth past the first room.
    for (int i = 0; i < 150; i++)
        ASSERT_EQ(add_key_data_multi_phrase_matcher(multi, ("n" + std::to_string(i)).c_str(),
                                                    load_phrase_matcher(dir_.at("en.pm").c_str())),
                  1);
    // The last of the 150 added names. Each was given a freshly loaded matcher, because the list
    // takes over what it is handed and releases it in the removal below.
    EXPECT_EQ(info_of(get_phm_from_name_multi_phrase_matcher(multi, "n149"), "york"), "EN");
    rm_multi_phrase_matcher(multi, 0);
}

}  // namespace
