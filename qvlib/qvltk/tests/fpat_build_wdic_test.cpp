// Tests of fpat_build_wdic: word-dictionary matchers from automata and dictionary files,
// looked up entry by entry against the lists they were built from.
#include "qvltk/fpat_build_wdic.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvltk/tests/fpat_tokenised_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using fpat_test::matcher_guard;
using fpat_test::d_string_guard;
using fpat_test::files_in;

class FpatWdicBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This runs before each test, so registration has to give 1 on repeated calls within one
        // process too.
        ASSERT_EQ(register_qvltk_kinds(), 1);
        set_no_dicnum_trace(1);
    }
    qv_test::ScratchDir dir;
    fpat_tokenised_test::tokenizer_guard tk;
};

// "-" when the entry is not in the dictionary, else its information ("" when it has none).
std::string lookup(fpat *m, const std::string &entry)
{
    int32_t number = 0;
    // The lookup goes in two steps, entry to number and then number to information. The number
    // means something only after a result of 1, so any other result returns before it is used.
    if (lookup_string_fpat(&number, nullptr, entry.c_str(), m) != 1)
        return "-";
    d_string_guard info;
    // An entry whose information is empty and one that has none both give "", so callers of this
    // helper can tell a listed entry from an unlisted one but not these two cases apart.
    return get_info_fpat(info.s, static_cast<uint32_t>(number), m) == 1 ? info.text() : "";
}

struct CutCase {
    const char *line;
    int multi_word;
    int lower;
    const char *entry;
    // Offset in the raw line just past the comma that ends the entry, so "abc,info" gives 4; -1
    // when no such comma exists.
    int64_t info_at;
};

// Offsets count characters of the line as written, not of the cleaned entry: "new  york\t,7" has
// its comma at 10 and gives 11, though the entry is only 8 long. The literals are escaped once
// more for C++, so the A\\b case holds two backslashes in the line and one in the entry.
const CutCase kCuts[] = {
    {"abc,info", 0, 0, "abc", 4},
    {"a\\,b,info", 0, 0, "a,b", 5},           // an escaped comma belongs to the entry
    {"plain", 0, 0, "plain", -1},
    {",x", 0, 0, "", 1},                      // a line that begins with a comma: the empty entry
    {"A\\\\b,c", 0, 1, "a\\b", 5},
    {"new  york\t,7", 1, 0, "new/york", 11},  // spaces and tabs become one "/", trailing ones go
    {"  new york,7", 1, 0, "new/york", 11},   // leading ones are skipped
    {"New//York/,1", 1, 1, "new/york", 11},
    {"new york", 1, 0, "new/york", -1},
};

TEST_F(FpatWdicBuild, DictionaryLinesAreCutIntoEntryAndInformation)
{
    for (const CutCase &c : kCuts) {
        SCOPED_TRACE(c.line);
        d_string_guard entry;
        EXPECT_EQ(cut_dic_line_fpat(entry.s, c.line, std::string(c.line).size(), c.multi_word, c.lower), c.info_at);
        EXPECT_EQ(entry.text(), c.entry);
    }
}

TEST_F(FpatWdicBuild, SingleWordDictionaryKeepsEveryEntryWithItsInformation)
{
    // Only the first unescaped comma separates: cherry keeps "red,dark" whole, while the escaped
    // comma stays inside the entry "A,B". The empty line must not stop the build or disturb the
    // entries after it.
    const std::string path = dir.write("dic.txt", "apple,fruit\nbanana\n\nA\\,B,comma\ncherry,red,dark\n");
    for (int compressed : {0, 1})
        for (int save_memory : {0, 1}) {
            // The two flags read as digits in a failure message: compressed 1 with save_memory 0
            // shows as 10.
            SCOPED_TRACE(compressed * 10 + save_memory);
            matcher_guard m(build_sf_from_sw_dic_fpat(path.c_str(), tk.tk, nullptr, compressed, save_memory, 0));
            ASSERT_NE(m.m, nullptr);
            EXPECT_EQ(m.m->single_words, 1);
            EXPECT_EQ(m.m->forward->type, FSO_TR_D143);
            EXPECT_EQ(m.m->reversed, nullptr);
            EXPECT_EQ(m.m->tokenizer, tk.tk);
            EXPECT_EQ(lookup(m.m, "apple"), "fruit");
            EXPECT_EQ(lookup(m.m, "banana"), "");
            EXPECT_EQ(lookup(m.m, "A,B"), "comma");
            EXPECT_EQ(lookup(m.m, "cherry"), "red,dark");
            // A bare prefix of banana ends at a state that is not final, so it must not count as
            // an entry.
            EXPECT_EQ(lookup(m.m, "ban"), "-");
            EXPECT_EQ(lookup(m.m, "Apple"), "-");
        }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dic.txt"});   // nothing beside the input
}

TEST_F(FpatWdicBuild, MultiWordDictionaryJoinsWordsAndKeepsTheFirstOfRepeatedEntries)
{
    // The first two lines both reduce to new/york, and the earlier information, city, is the one
    // kept. Paris and paris stay separate entries until case is folded.
    const std::string path = dir.write("dic.txt", "new  york\t,city\nnew york,second\nparis,capital\nParis,third\n");
    matcher_guard m(build_sf_from_dic_fpat(path.c_str(), tk.tk, nullptr, 0, 0, 0));
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(lookup(m.m, "new/york"), "city");
    EXPECT_EQ(lookup(m.m, "paris"), "capital");
    EXPECT_EQ(lookup(m.m, "Paris"), "third");
    // The lookup takes the key as it is stored and does not join words itself, so the form with a
    // space is not found.
    EXPECT_EQ(lookup(m.m, "new york"), "-");
    matcher_guard folded(build_sf_from_dic_fpat_insensitive(path.c_str(), tk.tk, nullptr, 1, 0, 0));
    ASSERT_NE(folded.m, nullptr);
    EXPECT_EQ(folded.m->case_insensitive, 1);
    EXPECT_EQ(lookup(folded.m, "paris"), "capital");   // the repeat after folding is skipped
    // Folding applies to the entries, not to the key: even with a case-insensitive matcher the
    // caller has to pass lower case to this lookup.
    EXPECT_EQ(lookup(folded.m, "Paris"), "-");
}

TEST_F(FpatWdicBuild, EmptyEntriesAreSkippedWithAWarning)
{
    // The middle line has nothing but blanks before its comma. Leading blanks are skipped, which
    // leaves an empty entry.
    const std::string path = dir.write("dic.txt", "a b,1\n  ,2\nc,3\n");
    qv_test::ErrorRecorder errors;
    matcher_guard m(build_sf_from_mw_dic_fpat(path.c_str(), tk.tk, nullptr, 0, 0, 0));
    ASSERT_NE(m.m, nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(errors.last(), "data wrong [  ,2]\n");
    EXPECT_EQ(lookup(m.m, "a/b"), "1");
    // The entry after the skipped line must still get 3. Were the line dropped from the entries
    // but not from the information, c would answer with 2.
    EXPECT_EQ(lookup(m.m, "c"), "3");
    EXPECT_EQ(lookup(m.m, ""), "-");
}

// A multi-word line without a comma is refused with an error: the build gives nothing and
// leaves no intermediate file, nor does a build that succeeds.
TEST_F(FpatWdicBuild, AMultiWordLineWithoutACommaFailsTheBuildCleanly)
{
    qv_test::ScratchDir tmp;
    // Any user may enter the input directory but only its owner may write there, whereas the
    // temporary directory is open to all. The builds below can therefore succeed as an ordinary
    // user only if they create nothing beside the input.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
    const std::string bad = dir.write("bad.txt", "new york,1\nno comma here\nparis,2\n");
    const std::string good = dir.write("good.txt", "new york,1\nparis,2\n");
    ASSERT_EQ(chmod(bad.c_str(), 0644), 0);
    ASSERT_EQ(chmod(good.c_str(), 0644), 0);
    qv_test::EnvGuard tmpdir("TMPDIR", tmp.path().c_str());
    // Each failed check returns its own code and 0 means all passed, so the status compared below
    // tells which step went wrong.
    const int status = qv_test::status_as_ordinary_user([&] {
        qv_test::ErrorRecorder errors;
        fpat_tokenised_test::tokenizer_guard own;
        // The first line of bad.txt is well formed, so the refusal comes when the build is already
        // under way and has something to clean up.
        if (build_sf_from_mw_dic_fpat(bad.c_str(), own.tk, nullptr, 0, 0, 0) != nullptr)
            return 1;
        if (errors.count() != 1 || errors.last() != "data format wrong [no comma here]\n")
            return 2;
        if (!files_in(tmp.path()).empty())
            return 3;
        for (int single : {0, 1}) {
            fpat *m = build_sf_from_dic_fpat(good.c_str(), own.tk, nullptr, 1, single, 1);
            if (m == nullptr)
                return 4;
            rm_fpat(m, m->top.owner);
        }
        return files_in(tmp.path()).empty() ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(files_in(dir.path()).size(), 2u);
}

TEST_F(FpatWdicBuild, MissingDictionaryIsReported)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none.txt");
    EXPECT_EQ(build_sf_from_sw_dic_fpat(missing.c_str(), tk.tk, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

TEST_F(FpatWdicBuild, AnAutomatonOfAnotherKindIsRefused)
{
    const std::string info = dir.write("info.txt", "new,1\n");
    fso *direct = fpat_test::direct_automaton({"new", "york"});
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_sf_fpat(direct, info.c_str(), tk.tk, nullptr, 0), nullptr);
    EXPECT_EQ(errors.last(), "Unknwon file type in _compord.\n");
    EXPECT_EQ(tk.tk->count, 0);   // nothing attached, nothing kept
    // A refused build leaves the automaton with the caller, who still has to release it.
    rm_fsobject(direct);
}

TEST_F(FpatWdicBuild, AutomataOfEachNumberableKindGiveTheSameDictionary)
{
    const std::vector<std::string> words = {"New", "apple", "york", "yorkshire"};
    const std::string info = dir.write("info.txt", "New,capital\napple,fruit\nyork,city\n");
    at_l13 *a = fpat_test::dictionary(words);
    fso *editable = at_l13_to_fsobject(a);
    fso *numbered = fpat_test::number_transducer(words);
    // Each matcher is released at the end of its turn while editable is used again further down,
    // so a build must not take the caller's automaton away.
    for (fso *f : {editable, numbered}) {
        SCOPED_TRACE(f->type);
        matcher_guard m(build_sf_fpat(f, info.c_str(), nullptr, nullptr, 0));
        ASSERT_NE(m.m, nullptr);
        EXPECT_EQ(lookup(m.m, "New"), "capital");
        EXPECT_EQ(lookup(m.m, "york"), "city");
        // yorkshire is in the automaton but not in the information file: it is found, with empty
        // information, unlike "yor", which is no word at all.
        EXPECT_EQ(lookup(m.m, "yorkshire"), "");
        EXPECT_EQ(lookup(m.m, "yor"), "-");
    }
    // The insensitive build folds a copy: the caller's automaton still holds its capitals.
    matcher_guard folded(build_sf_fpat_insensitive(editable, info.c_str(), nullptr, nullptr, 1));
    ASSERT_NE(folded.m, nullptr);
    EXPECT_EQ(lookup(folded.m, "new"), "capital");
    EXPECT_EQ(lookup(folded.m, "New"), "-");
    EXPECT_NE(isin_asword_det_fso(editable, "New"), QV_NONE);
    EXPECT_EQ(isin_asword_det_fso(editable, "new"), QV_NONE);
    matcher_guard again(build_sf_fpat(editable, info.c_str(), nullptr, nullptr, 0));
    ASSERT_NE(again.m, nullptr);
    EXPECT_EQ(lookup(again.m, "New"), "capital");
    // The matchers folded and again are still alive here, since their guards run at the end of the
    // test. Their release must therefore not depend on the caller still holding these automata.
    rm_fsobject(numbered);
    rm_fsobject(editable);
}

// Random word lists, repeats and capitals included: every listed word is found with its
// information, and a word is found only when listed.
TEST_F(FpatWdicBuild, BuiltDictionariesAnswerExactlyTheirWordsOnRandomLists)
{
    // The fixed seed makes every run draw the same words, so a failure can be repeated.
    std::mt19937 rng(7);
    const std::string letters = "abcAB";
    for (int round = 0; round < 4; round++) {
        std::string text;
        std::map<std::string, std::string> want, folded_want;
        for (int k = 0; k < 150; k++) {
            std::string w(1 + rng() % 5, 'a');
            for (char &c : w)
                c = letters[rng() % letters.size()];
            const std::string info = "i" + std::to_string(k);
            text += w + "," + info + "\n";
            want[w] = info;   // a repeated word: the last information
            std::string lower = w;
            for (char &c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Words that differ only in case share one key here: after "Ab,i3" and "aB,i9" the key
            // "ab" holds i9. The single-word build is thus expected to keep the last of repeated
            // entries, where the multi-word test above expects the first.
            folded_want[lower] = info;
        }
        const std::string path = dir.write("dic.txt", text);
        // The four rounds cover both flags in all combinations: round 2, for example, gives 0 and
        // 1.
        matcher_guard m(build_sf_from_sw_dic_fpat(path.c_str(), tk.tk, nullptr, round % 2, round / 2, 0));
        matcher_guard f(build_sf_from_sw_dic_fpat(path.c_str(), tk.tk, nullptr, round % 2, round / 2, 1));
        ASSERT_NE(m.m, nullptr);
        ASSERT_NE(f.m, nullptr);
        for (int k = 0; k < 400; k++) {
            std::string w(1 + rng() % 5, 'a');
            for (char &c : w)
                c = letters[rng() % letters.size()];
            const auto at = want.find(w);
            EXPECT_EQ(lookup(m.m, w), at == want.end() ? "-" : at->second) << w;
            const auto folded_at = folded_want.find(w);
            // The key is passed unfolded, so a word with a capital is expected to be missing even
            // when its lower-case form is listed.
            EXPECT_EQ(lookup(f.m, w), folded_at == folded_want.end() ? "-" : folded_at->second) << w;
        }
        // Random draws may miss some listed words, so each one is also looked up directly.
        for (const auto &[w, info] : want)
            EXPECT_EQ(lookup(m.m, w), info) << w;
    }
}

}  // namespace

namespace {

TEST_F(FpatWdicBuild, RefusedAllocationsGiveNullOrASoundMatcher)
{
    const std::string path = dir.write("dic.txt", "new york,city\nparis,capital\napple,\n");
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir scratch;   // where the intermediate files go
    qv_test::EnvGuard tmpdir("TMPDIR", scratch.path().c_str());
    const int descriptors = fpat_tokenised_test::open_descriptor_count();
    for (int single : {0, 1}) {
        SCOPED_TRACE(single);
        uint64_t calls = 0;
        {
            // With 0 no allocation is refused; this run only counts how many a successful build
            // makes.
            qv_test::FailNthAllocation counting(0);
            fpat *m = build_sf_from_dic_fpat(path.c_str(), tk.tk, nullptr, 1, single, 0);
            // Read before the matcher is released, so the count covers the build alone.
            calls = qv_test::alloc_calls();
            ASSERT_NE(m, nullptr);
            rm_fpat(m, m->top.owner);
        }
        const int32_t held = tk.tk->count;   // the caller's use, once a build has shared it
        for (uint64_t point : qv_test::failure_points(calls, 24)) {
            SCOPED_TRACE(point + 1);
            fpat *m = nullptr;
            {
                // Points start at 0 and the guard counts from 1, 0 being the counting mode, so
                // point 0 refuses the first allocation. The inner block ends the refusals before
                // the lookups and the release below.
                qv_test::FailNthAllocation failing(point + 1);
                m = build_sf_from_dic_fpat(path.c_str(), tk.tk, nullptr, 1, single, 0);
            }
            // Either outcome is accepted, but a matcher that is returned must be complete, not one
            // that lost entries to the refused allocation.
            if (m != nullptr) {
                EXPECT_EQ(lookup(m, "paris"), "capital");
                // A single-word build keeps the space in the entry, while a multi-word build joins
                // the words with "/".
                EXPECT_EQ(lookup(m, single ? "new york" : "new/york"), "city");
                rm_fpat(m, m->top.owner);
            }
            EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dic.txt"});
            EXPECT_TRUE(files_in(scratch.path()).empty());
            EXPECT_EQ(fpat_tokenised_test::open_descriptor_count(), descriptors);
            EXPECT_EQ(tk.tk->count, held);   // a failed build keeps no use of the tokenizer
        }
    }
}

TEST_F(FpatWdicBuild, IntermediateFileThatCannotBeWrittenFailsTheBuild)
{
    // More entries than a stream buffer holds, so a write fails before the close does.
    constexpr int kEntries = 600;
    // Lines run from 8 characters for "word0,0" to 12 for "word599,599", newline included, 6980 in
    // all. The file is written before any limit applies.
    std::string text;
    for (int i = 0; i < kEntries; i++)
        text += "word" + std::to_string(i) + "," + std::to_string(i) + "\n";
    const std::string path = dir.write("dic.txt", text);
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir scratch;   // where the intermediate files go
    qv_test::EnvGuard tmpdir("TMPDIR", scratch.path().c_str());
    const int descriptors = fpat_tokenised_test::open_descriptor_count();
    for (int single : {0, 1})
        for (uint64_t limit : {0, 7, 64, 200, 400, 6000, 1 << 20}) {
            SCOPED_TRACE(std::to_string(single) + " " + std::to_string(limit));
            fpat *m = nullptr;
            // Cleared on each turn, so that an error from an earlier limit cannot satisfy the
            // check for this one.
            errors.raised().clear();
            {
                qv_test::FileSizeLimit full(limit);
                m = build_sf_from_dic_fpat(path.c_str(), nullptr, nullptr, 0, single, 0);
            }
            // Whatever the outcome, the intermediate files are gone and closed.
            EXPECT_TRUE(files_in(scratch.path()).empty());
            EXPECT_EQ(fpat_tokenised_test::open_descriptor_count(), descriptors);
            if (m == nullptr) {
                EXPECT_GT(errors.count(), 0u);   // reported, not silent
                continue;
            }
            // Every entry is checked, since a matcher built from a file that was cut short could
            // still answer correctly for the first ones.
            for (int i = 0; i < kEntries; i++)
                EXPECT_EQ(lookup(m, "word" + std::to_string(i)), std::to_string(i));
            rm_fpat(m, m->top.owner);
        }
}

}  // namespace
