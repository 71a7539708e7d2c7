// Tests of fpat_dicnum: phrase matchers built from numbered dictionary files.
#include "qvltk/fpat_dicnum.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/repr/tr_d143.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvstd/file_cookies.h"

namespace {

using fpat_test::matcher_guard;
using fpat_test::files_in;

// Builds matchers from small dictionary files and checks both automata of each, the forward one by
// walking words from state 0, the reversed one by looking up reversed words. In the standard form
// the reversed automaton gives the entry's number plus one; in the translation form it gives a
// rank, which leads to the number through the information table. SetUp registers the kinds before
// each test body. Each test has its own scratch directory, and several list it after a build to
// show that just the dictionary is left there.
class FpatDicnum : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    qv_test::ScratchDir dir;
};

// Runs body as an ordinary user (temporary files then go where TMPDIR says) with TMPDIR
// set to temp; the body's status.
template <class Body> int with_temp_dir(const std::string &temp, Body body)
{
    // The guard has to live until the body has run, since the builds look up the temporary
    // directory then.
    qv_test::EnvGuard tmpdir("TMPDIR", temp.c_str());
    // The body tells its outcome through its return value, so the callers give different failures
    // different codes.
    return qv_test::status_as_ordinary_user(body);
}

// Follows the word byte by byte from state 0 and returns the state reached, or QV_NONE at the
// first byte without a transition. The empty word gives state 0.
uint32_t walk(fso *f, const std::string &word)
{
    fso_trans_iterator it(f);
    uint32_t s = 0;
    // The bytes are taken as unsigned, because a letter such as 0xE9 would be negative as a signed
    // char and match no label.
    for (unsigned char c : word) {
        // The lookup leaves the transition it found in the iterator's buffer, from which arrStateX
        // then reads the target state.
        if (f->slots.firstTransLetX(f, it.get(), s, c, 0) == nullptr)
            return QV_NONE;
        s = f->slots.arrStateX(f, it.get());
    }
    return s;
}

bool forward_final(fso *f, const std::string &word)
{
    const uint32_t s = walk(f, word);
    // QV_NONE is no state, so it is ruled out before stateType is asked. A prefix of an entry can
    // be walked, but it counts only if its last state has a type other than 0.
    return s != QV_NONE && f->slots.stateType(f, s) != 0;
}

struct ReverseCase {
    const char *entry;
    const char *reversed;
};
// Only a backslash before c, n or r moves together with its letter. In "a\x" the two bytes are
// reversed singly, and in "\\c" the second backslash belongs to the c, which gives "\c\".
const ReverseCase kReverse[] = {
    {"abc", "cba"},       {"ab\\n", "\\nba"},   {"a\\cb", "b\\ca"}, {"\\r", "\\r"},
    {"a\\x", "x\\a"},     {"\\\\c", "\\c\\"},   {"", ""},           {"\\", "\\"},
};

TEST_F(FpatDicnum, ReversalKeepsCommaAndLineEscapesWhole)
{
    for (const ReverseCase &c : kReverse) {
        // The buffer has one byte more than the entry and is filled with 'z', so the comparison
        // holds only if the reversal writes the end of the string itself, even for the empty
        // entry.
        std::string out(std::string(c.entry).size() + 1, 'z');
        reverse_entry_fpat(out.data(), c.entry, std::string(c.entry).size());
        EXPECT_STREQ(out.c_str(), c.reversed) << c.entry;
    }
}

TEST_F(FpatDicnum, StandardFormKeepsTheNumberPlusOneInTheReversedAutomaton)
{
    const std::string path = dir.write("dic.txt", "abc,7\nbcd,word\nnocomma\n,5\nxy,12,more\n\\cz,3\n");
    matcher_guard g(build_std_dicnum_fpat(path.c_str(), 0, 0));
    ASSERT_NE(g.m, nullptr);
    // The 7 of "abc,7" is kept as 8, so an entry numbered 0 still has a value other than 0.
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "cba"), 8u);
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "dcb"), 1u);   // no number reads 0
    // The number ends at the second comma: "xy,12,more" gives 12, kept as 13.
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "yx"), 13u);
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "z,"), 4u);   // the escape stands for a comma
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "tnemmocon"), QV_NONE);
    for (const char *w : {"abc", "bcd", "xy", ",z"})
        EXPECT_TRUE(forward_final(g.m->forward, w)) << w;
    // No other entry starts with 'n', so a single step is enough to show that the line left no
    // trace.
    EXPECT_EQ(walk(g.m->forward, "n"), QV_NONE);   // the line without a comma gives nothing
    EXPECT_EQ(g.m->case_insensitive, 0);
    // The failure table has one element for each state of the forward automaton.
    EXPECT_EQ(g.m->fail_count, g.m->forward->nb_states);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dic.txt"});   // nothing beside the input
}

TEST_F(FpatDicnum, IntermediateFilesArePrivateAndRemoved)
{
    qv_test::ScratchDir tmp;
    // The build runs as an ordinary user, who must be able to enter this directory, read the
    // dictionary and create files in the temporary directory.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
    const std::string path = dir.write("dic.txt", "abc,7\nbcd,8\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    const int status = with_temp_dir(tmp.path(), [&] {
        qv_test::ErrorRecorder errors;
        for (int translation : {0, 1}) {
            // The loop value is passed for translation and for saving memory alike, so the two
            // runs are the plain standard form and the memory-saving translation form.
            fpat *m = build_dicnum_fpat(path.c_str(), 0, translation, translation);
            if (m == nullptr)
                return 10 + translation;
            rm_fpat(m, m->top.owner);
        }
        // Listed while the body still runs, so that a leftover file shows up as status 1, while 10
        // or 11 tells which form failed to build.
        return files_in(tmp.path()).empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dic.txt"});
}

TEST_F(FpatDicnum, InsensitiveBuildLowersEntriesOnly)
{
    const std::string path = dir.write("dic.txt", "AbC,2\n");
    matcher_guard g(build_dicnum_fpat_insensitive(path.c_str(), 0, 0, 0));
    ASSERT_NE(g.m, nullptr);
    EXPECT_EQ(g.m->case_insensitive, 1);
    EXPECT_TRUE(forward_final(g.m->forward, "abc"));
    // The lowered entry takes the place of the original one, so no path for "AbC" is left beside
    // "abc".
    EXPECT_EQ(walk(g.m->forward, "A"), QV_NONE);
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "cba"), 3u);
}

TEST_F(FpatDicnum, QuestionMarkStandsForOneLetterOfTheClass)
{
    // A hand-made automaton with a single transition on '?' from state 0 to a final state of value
    // 5, so that the labels leaving state 0 afterwards are exactly what replaced the '?'.
    at_l13 *a = init_at_l13(10);
    add_state_atl13(a);
    add_path_tree_atl13(a, 0, "?", 5);
    fso *f = at_l13_to_fsobject(a);
    for (int insensitive : {1, 0}) {
        fso *out = subsitute_question_fso_fpat(f, insensitive);
        ASSERT_NE(out, nullptr);
        std::set<uint32_t> labels;
        {
            fso_trans_iterator it(out);
            for (void *t = it.first(0); t != nullptr; t = it.next())
                labels.insert(out->slots.labelX(out, t, 0));
        }
        EXPECT_EQ(labels.size(), insensitive ? 77u : 103u);
        // A set counts a label as 0 or 1, so the sum 4 means that all four letters are there.
        EXPECT_EQ(labels.count('a') + labels.count('z') + labels.count(0xE9) + labels.count(0xE6), 4u);
        EXPECT_EQ(labels.count('A'), insensitive ? 0u : 1u);
        EXPECT_EQ(labels.count('?') + labels.count('1'), 0u);
        // The new transitions lead to the old target, whose final value 5 is kept.
        EXPECT_EQ(out->slots.stateType(out, 1), 5);
        rm_fsobject(out);
    }
    rm_fsobject(f);

    const std::string path = dir.write("dic.txt", "a?c,3\nabd,4\n");
    matcher_guard g(build_dicnum_fpat(path.c_str(), 1, 1, 0));   // the question flag wins over translation
    ASSERT_NE(g.m, nullptr);
    // The literal is split after \xE9 because a hexadecimal escape takes in every hex digit that
    // follows, and 'c' is one.
    for (const char *w : {"abc", "aZc", "a\xE9" "c", "abd"})
        EXPECT_TRUE(forward_final(g.m->forward, w)) << w;
    EXPECT_FALSE(forward_final(g.m->forward, "a1c"));
    // The letter put in for '?' reaches the reversed automaton too: "axc" was never written in the
    // file, but its reversal gives 3 + 1.
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "cxa"), 4u);
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "dba"), 5u);
    // The '?' itself is gone from the entry, so it does not match as a plain character.
    EXPECT_EQ(isin_asword_det_fso(g.m->reversed, "c?a"), QV_NONE);
}

TEST_F(FpatDicnum, MissingInputIsReported)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("absent.txt");
    for (int translation : {0, 1}) {
        EXPECT_EQ(build_dicnum_fpat(missing.c_str(), 0, translation, 0), nullptr);
        // Both forms report the missing dictionary under the name the caller gave, not under that
        // of an intermediate file.
        EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
        EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
    }
    EXPECT_EQ(build_multiple_dicnum_fpat(missing.c_str(), 0, 0, 0, 2, 1), nullptr);
}

TEST_F(FpatDicnum, PartsEndWithTheLineTheirSizeReached)
{
    const std::string input = "aa,1\nbbbb,2\nc,3\n";
    FILE *in = qv_test::stream_of(input);
    d_string *buffer = init_d_string(10);
    d_string *line = init_d_string(10);
    const std::string part = dir.at("part");
    // The first line has 5 bytes, below the size of 6, so the second goes in as well and the part
    // ends at 12 bytes. Lines are never cut. The result 1 says that the input is not used up.
    EXPECT_EQ(create_tmp_file(part.c_str(), in, 6, buffer, line), 1);
    EXPECT_EQ(qv_test::bytes_of_file(part), "aa,1\nbbbb,2\n");
    // The result 0 marks the last part. It is written all the same, so the caller still has to
    // build from it.
    EXPECT_EQ(create_tmp_file(part.c_str(), in, 6, buffer, line), 0);
    EXPECT_EQ(qv_test::bytes_of_file(part), "c,3\n\n");
    // A part file that cannot be made leaves the input where it was.
    std::rewind(in);
    // The result -1 is distinct from the 0 of a last part, and since no line has been read, none
    // is lost.
    EXPECT_EQ(create_tmp_file(dir.at("no/such/part").c_str(), in, 6, buffer, line), -1);
    EXPECT_EQ(std::ftell(in), 0);
    free_d_string(buffer);
    free_d_string(line);
    p_fclose(in);
}

TEST_F(FpatDicnum, SplitStopsWithAnErrorWhenNoPartFileCanBeMade)
{
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.write("dic.txt", "aa,1\nbb,2\ncc,3\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // TMPDIR names a directory that does not exist, so the first part file cannot be made.
    const int status = with_temp_dir(dir.at("missing-dir"), [&] {
        qv_test::ErrorRecorder errors;
        if (build_multiple_dicnum_fpat(path.c_str(), 0, 0, 0, 2, 1) != nullptr)
            return 1;
        // Status 2 means that the build gave null without reporting the file, which is told apart
        // from status 1, a matcher built in spite of it.
        return errors.any_starts_with("Unable to open ") ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dic.txt"});
}

TEST_F(FpatDicnum, SplitOfAnEmptyFileOrNoPartsGivesNothing)
{
    const std::string empty = dir.write("empty.txt", "");
    EXPECT_EQ(build_multiple_dicnum_fpat(empty.c_str(), 0, 0, 0, 2, 1), nullptr);
    const std::string path = dir.write("dic.txt", "aa,1\n");
    // Zero parts is refused even though the file has an entry.
    EXPECT_EQ(build_multiple_dicnum_fpat(path.c_str(), 0, 0, 0, 0, 1), nullptr);
    d_strings *names = init_d_strings(1);
    EXPECT_EQ(make_multiple_fpat_from_array(names, 0), nullptr);
    rm_d_strings(names, 0);
}

// Valid for the translation form alone, since the cast to tr_d143 is not checked here. The result
// is the rank of the key, or QV_NONE for a key that is not there.
uint32_t number_of(const fpat *m, const char *reversed_key)
{
    return app_trans_tr_d143(nullptr, reversed_key, static_cast<const tr_d143 *>(m->reversed->surface));
}

TEST_F(FpatDicnum, TranslationFormNumbersReversedEntriesIntoTheInformationTable)
{
    const std::string path = dir.write("dic.txt", "he,10\nshe,20\nhers,30\nnone\n");
    for (int save_memory : {0, 1}) {
        SCOPED_TRACE(save_memory);
        matcher_guard g(build_dicnum_fpat(path.c_str(), 0, 1, save_memory));
        ASSERT_NE(g.m, nullptr);
        // Checked before number_of is used, as it would misread a surface of another type.
        ASSERT_EQ(g.m->reversed->type, FSO_TR_D143);
        for (const char *w : {"he", "she", "hers"})
            EXPECT_TRUE(forward_final(g.m->forward, w)) << w;
        // Read backwards: eh, ehs, sreh, numbered in that order.
        EXPECT_EQ(number_of(g.m, "eh"), 0u);
        // "ehs" comes right after its prefix "eh", so "she" has the number 1 and finds its 20 at
        // that index. Unlike in the standard form, nothing is added to the number.
        EXPECT_EQ(number_of(g.m, "ehs"), 1u);
        EXPECT_EQ(number_of(g.m, "sreh"), 2u);
        EXPECT_EQ(get_num_info_fpat(number_of(g.m, "eh"), g.m), 10);
        EXPECT_EQ(get_num_info_fpat(number_of(g.m, "ehs"), g.m), 20);
        EXPECT_EQ(get_num_info_fpat(number_of(g.m, "sreh"), g.m), 30);
        EXPECT_EQ(g.m->case_insensitive, 0);
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dic.txt"});
}

TEST_F(FpatDicnum, TranslationFormFoldsKeysLikeEntries)
{
    const std::string path = dir.write("dic.txt", "HE,4\nShe,5\n");
    matcher_guard g(build_dicnum_fpat_insensitive(path.c_str(), 0, 1, 0));
    ASSERT_NE(g.m, nullptr);
    EXPECT_EQ(g.m->case_insensitive, 1);
    EXPECT_TRUE(forward_final(g.m->forward, "she"));
    EXPECT_EQ(walk(g.m->forward, "S"), QV_NONE);
    // The keys of the information table have to be folded in the same way as the entries, or the
    // lookup of "eh" would miss the line "HE,4".
    EXPECT_EQ(get_num_info_fpat(number_of(g.m, "eh"), g.m), 4);
    EXPECT_EQ(get_num_info_fpat(number_of(g.m, "ehs"), g.m), 5);
}

TEST_F(FpatDicnum, ByteReversalBuildKeepsEscapesAsBytes)
{
    const std::string path = dir.write("dic.txt", "a\\cb,3\nab,4\n");
    matcher_guard g(build_ph_dicnum_fpat(path.c_str(), 0));
    ASSERT_NE(g.m, nullptr);
    // The forward automaton decodes the escape to a comma, while the reversed one takes the bytes
    // as they stand in the file, so the two must be asked in different spellings.
    EXPECT_TRUE(forward_final(g.m->forward, "a,b"));
    // Reversed byte by byte the escape no longer reads as one: "bc\\a" is a key of its own.
    EXPECT_NE(number_of(g.m, "bc\\a"), QV_NONE);
    EXPECT_EQ(get_num_info_fpat(number_of(g.m, "bc\\a"), g.m), 3);
    EXPECT_EQ(get_num_info_fpat(number_of(g.m, "ba"), g.m), 4);
}

// Which members of a union accept the word through their forward automata.
int members_accepting(const fpat *u, const std::string &word)
{
    // A union may have null members, as for a matcher file that could not be loaded, so each is
    // checked before use.
    int n = 0;
    for (uint32_t i = 0; i < u->member_count; i++)
        if (u->members[i] != nullptr && forward_final(u->members[i]->forward, word))
            n++;
    return n;
}

TEST_F(FpatDicnum, SplitBuildPutsEveryLineIntoExactlyOnePart)
{
    std::string text;
    std::vector<std::string> words;
    for (int i = 0; i < 40; i++) {
        // 7919 and 1000 have no common factor, so the 40 words are all different and out of order:
        // w0, w919, w838 and so on.
        words.push_back("w" + std::to_string(i * 7919 % 1000));
        text += words.back() + "," + std::to_string(i) + "\n";
    }
    const std::string path = dir.write("dic.txt", text);
    for (int translation : {0, 1}) {
        SCOPED_TRACE(translation);
        matcher_guard g(build_multiple_dicnum_fpat(path.c_str(), 0, translation, 0, 4, 1));
        ASSERT_NE(g.m, nullptr);
        // The parts end at line ends and not at exact sizes, so the test allows one part more than
        // the four asked for.
        EXPECT_GE(g.m->member_count, 4u);
        EXPECT_LE(g.m->member_count, 5u);
        for (uint32_t i = 0; i < g.m->member_count; i++) {
            ASSERT_NE(g.m->members[i], nullptr);
            // One use for each member, the union's own, so releasing the union releases them as
            // well.
            EXPECT_EQ(g.m->members[i]->top.count, 1u);
        }
        // A count of 0 would be a line lost where two parts meet, and 2 a line written to both.
        for (const std::string &w : words)
            EXPECT_EQ(members_accepting(g.m, w), 1) << w;
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dic.txt"});
}

TEST_F(FpatDicnum, SplitIntoMorePartsThanBytesEnds)
{
    const std::string path = dir.write("dic.txt", "ab,1\ncd,2\n");
    // The file has just 10 bytes for 1000 parts, so the size of a part must not keep the split
    // from moving forward; each part has to take in at least a line.
    matcher_guard g(build_multiple_dicnum_fpat(path.c_str(), 0, 0, 0, 1000, 0));
    ASSERT_NE(g.m, nullptr);
    EXPECT_EQ(members_accepting(g.m, "ab") + members_accepting(g.m, "cd"), 2);
    EXPECT_LE(g.m->member_count, 3u);
}

TEST_F(FpatDicnum, UnionOfMatcherFilesHoldsOneUseOfEachAndRemovesTheFiles)
{
    const std::string first = dir.at("first.fpat"), missing = dir.at("missing.fpat");
    {
        // The block releases the matcher once it is saved, so the union can get it from the file
        // alone.
        matcher_guard m(build_std_dicnum_fpat(dir.write("a.txt", "ab,1\n").c_str(), 0, 0));
        ASSERT_EQ(save_fpat(first.c_str(), m.m), 1);
    }
    d_strings *names = init_d_strings(2);
    d_strings_add_str(names, first.c_str());
    d_strings_add_str(names, missing.c_str());
    qv_test::ErrorRecorder errors;
    matcher_guard u(make_multiple_fpat_from_array(names, 2));
    // The names are released before the union is looked at, so it cannot depend on them.
    rm_d_strings(names, 0);
    ASSERT_NE(u.m, nullptr);
    // A file that cannot be loaded still takes its place as a null member, so the positions in the
    // union match those of the names.
    ASSERT_EQ(u.m->member_count, 2u);
    ASSERT_NE(u.m->members[0], nullptr);
    EXPECT_EQ(u.m->members[0]->top.count, 1u);
    EXPECT_EQ(u.m->members[1], nullptr);
    EXPECT_TRUE(forward_final(u.m->members[0]->forward, "ab"));
    EXPECT_FALSE(qv_test::exists(first));
}

}  // namespace

namespace {

// Under a refused allocation a build gives null, or a matcher that still holds every
// entry with its information; nothing leaks and no intermediate file stays.
TEST_F(FpatDicnum, RefusedAllocationsGiveNullOrASoundMatcher)
{
    const std::string path = dir.write("dic.txt", "he,1\nshe,2\nhers,3\n");
    qv_test::ErrorRecorder errors;
    for (int translation : {0, 1}) {
        SCOPED_TRACE(translation);
        uint64_t calls = 0;
        {
            // With 0 no allocation is refused. This run just counts the calls of a full build, and
            // the count is read before the release.
            qv_test::FailNthAllocation counting(0);
            fpat *m = build_dicnum_fpat(path.c_str(), 0, translation, 0);
            calls = qv_test::alloc_calls();
            rm_fpat(m, m->top.owner);
        }
        // A spread of the allocations keeps the loop quick; each build costs many.
        for (uint64_t point : qv_test::failure_points(calls, 24)) {
            // Allocations are numbered from 1, and 0 would mean refusing none, hence the shift by
            // one.
            const uint64_t nth = point + 1;
            SCOPED_TRACE(nth);
            fpat *m = nullptr;
            {
                qv_test::FailNthAllocation failing(nth);
                m = build_dicnum_fpat(path.c_str(), 0, translation, 0);
            }
            if (m != nullptr) {
                for (const char *w : {"he", "she", "hers"})
                    EXPECT_TRUE(forward_final(m->forward, w)) << w;
                // "she" has the number 2, which the translation form gives as it is through the
                // table and the standard form as 3.
                if (translation)
                    EXPECT_EQ(get_num_info_fpat(number_of(m, "ehs"), m), 2);
                else
                    EXPECT_EQ(isin_asword_det_fso(m->reversed, "ehs"), 3u);
                rm_fpat(m, m->top.owner);
            }
            // Checked after failed builds too, since those have to remove their intermediate files
            // on the way out.
            EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"dic.txt"});
        }
    }
}

}  // namespace

namespace {

// A disk that fills up under an intermediate file: the build fails with an error instead of
// giving a matcher that lacks the entries which did not reach the file.
TEST_F(FpatDicnum, IntermediateFileThatCannotBeWrittenFailsTheBuild)
{
    std::string text;
    std::vector<std::string> words;
    for (int i = 0; i < 30; i++) {
        words.push_back("word" + std::to_string(i));
        text += words.back() + "," + std::to_string(i) + "\n";
    }
    const std::string path = dir.write("dic.txt", text);
    qv_test::ErrorRecorder errors;
    for (int translation : {0, 1})
        for (uint64_t limit : {0, 7, 64, 200, 300}) {
            SCOPED_TRACE(std::to_string(translation) + " " + std::to_string(limit));
            fpat *m = nullptr;
            // Errors of an earlier limit are dropped, so the count below belongs to this build.
            errors.raised().clear();
            {
                // The limit ends with the block, so it affects the build and not the checks.
                qv_test::FileSizeLimit full(limit);
                m = build_dicnum_fpat(path.c_str(), 0, translation, 0);
            }
            if (m == nullptr) {
                EXPECT_GT(errors.count(), 0u);   // reported, not silent
                continue;
            }
            // A build that got through under the limit must hold all 30 words; a matcher short of
            // some is the failure looked for here.
            for (const std::string &w : words)
                EXPECT_TRUE(forward_final(m->forward, w)) << w;
            rm_fpat(m, m->top.owner);
        }
}

}  // namespace
