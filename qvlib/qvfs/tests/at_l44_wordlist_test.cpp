// Word-list dictionaries from 16-bit and byte lines: every word found with its type, whatever
// the block size, and the merged blocks as small as the dictionary built in one block; the
// compound-word builder leaves no temporary file behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/slp.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"

namespace {

// The closing 0 ends the string for isin_ustr_fso. Callers pass units_of(...).data() straight into
// the call, which is valid because the temporary vector lives until the end of that full
// expression.
std::vector<uint16_t> units_of(const std::string &text)
{
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

// The lines as 16-bit units, high byte first, each ended by a line feed.
FILE *ucs2_list(const std::vector<std::string> &lines)
{
    FILE *file = tmpfile();
    for (const std::string &line : lines)
        for (uint16_t u : units_of(line + "\n"))
            if (u != 0) {
                // units_of also hands back its closing 0, which must stay out of the file, so zero
                // units are skipped. "d" (0x64) is written as the bytes 00 64 and the line feed as
                // 00 0A.
                fputc(u >> 8, file);
                fputc(u & 0xff, file);
            }
    // The stream was only written so far; going back to the start lets the reader begin at the
    // first line, and C requires a repositioning between writing and reading the same stream.
    rewind(file);
    return file;
}

// count is the number of lines per block and ',' the separator before the number. The result may
// be null when the build fails; otherwise the caller releases it with rm_fsobject.
fso *dictionary(const std::vector<std::string> &lines, uint32_t count, uint32_t mode)
{
    FILE *file = ucs2_list(lines);
    fso *f = dicnum_unicode_fso(file, ',', count, mode);
    p_fclose(file);
    return f;
}

// Counts accepted paths by walking them one at a time. In a deterministic dictionary each word has
// one path, so the result can be compared with the number of distinct words; it also catches words
// that should not be there, which lookups alone would miss.
uint32_t paths(fso *f)
{
    npath *p = init_npath_fso(f, 100);
    uint32_t n = 0;
    for (uint32_t t = first_npath_fso(p, f, 0); t != QV_NONE; t = next_npath_fso(p, f))
        n++;
    rm_npath_fso(p);
    return n;
}

TEST(WordList, NumberedLinesGiveTypesAndLinesWithoutSeparatorAreSkipped)
{
    const std::vector<std::string> lines = {"dog,4", "cat,0", "no separator", "dot,12", "do,7"};
    // One line per block, two lines per block, and all five lines in a single block: the answers
    // must not depend on how the list was cut.
    for (uint32_t count : {1u, 2u, 100u}) {
        SCOPED_TRACE(count);
        fso *f = dictionary(lines, count, WORDLIST_NUMBERED);
        ASSERT_NE(f, nullptr);
        // A numbered line gives the type number + 1, so "dog,4" is found as 5 and "cat,0" as 1.
        // The shift keeps number 0 apart from type 0, which marks a state that is not final.
        EXPECT_EQ(isin_ustr_fso(f, units_of("dog").data()), 5u);
        EXPECT_EQ(isin_ustr_fso(f, units_of("cat").data()), 1u);
        EXPECT_EQ(isin_ustr_fso(f, units_of("dot").data()), 13u);
        EXPECT_EQ(isin_ustr_fso(f, units_of("do").data()), 8u);
        EXPECT_EQ(isin_ustr_fso(f, units_of("no separator").data()), QV_NONE);
        // "d" is the start of dog, dot and do, but no word itself: ending on a state that is not
        // final must give QV_NONE, just as leaving the automaton does.
        EXPECT_EQ(isin_ustr_fso(f, units_of("d").data()), QV_NONE);
        EXPECT_EQ(paths(f), 4u);
        rm_fsobject(f);
    }
}

TEST(WordList, BlocksMergeIntoTheSameMinimalDictionary)
{
    std::vector<std::string> words = qv_test::debian_words("american-english", 97);
    if (words.empty())
        words = {"alpha", "beta", "alphabet", "bet", "gamma"};
    // The list may hold a word twice, and a repeated word adds no path, so the path count is
    // compared with the set and not with the list.
    const std::set<std::string> distinct(words.begin(), words.end());
    fso *whole = dictionary(words, 1000000, WORDLIST_PLAIN);
    ASSERT_NE(whole, nullptr);
    for (uint32_t count : {7u, 100u}) {
        SCOPED_TRACE(count);
        fso *f = dictionary(words, count, WORDLIST_PLAIN);
        ASSERT_NE(f, nullptr);
        // A minimal deterministic automaton is unique up to the numbering of its states, so an
        // equal state count shows that merging the blocks left no redundant state behind.
        EXPECT_EQ(f->nb_states, whole->nb_states);
        EXPECT_EQ(paths(f), distinct.size());
        for (size_t i = 0; i < words.size(); i += 13)
            EXPECT_EQ(isin_ustr_fso(f, units_of(words[i]).data()), static_cast<uint32_t>(FSO_FINAL)) << words[i];
        rm_fsobject(f);
    }
    rm_fsobject(whole);
}

// Every refused allocation gives no dictionary or one with every word: a line the reader
// could not hold never leaves the list short.
TEST(WordList, RefusedAllocationsGiveNoDictionaryOrAWholeOne)
{
    const std::vector<std::string> lines = {"short", std::string(150, 'x'), "last"};   // past the line's first room
    // Each round refuses one later allocation. The loop ends with the first round in which nothing
    // was refused, when n has passed the number of allocations the build makes, so each allocation
    // point has been tried once.
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE(n);
        fso *f = nullptr;
        bool failed = false;
        {
            // The guard covers the build alone. Its scope closes before paths and the expectations
            // run, since they allocate too, and failed is read while the guard still exists.
            qv_test::FailNthAllocation fail(n);
            f = dictionary(lines, 100, WORDLIST_PLAIN);
            failed = fail.failed();
        }
        // Null is an acceptable outcome of a refusal; a dictionary that does come back must hold
        // all three words.
        if (f != nullptr) {
            EXPECT_EQ(paths(f), 3u);
            rm_fsobject(f);
        }
        if (!failed)
            break;
    }
}

// With no line at all the build still succeeds and returns an automaton whose single state is not
// final, rather than null.
TEST(WordList, EmptyListGivesOneStateAndNothingAccepted)
{
    fso *f = dictionary({}, 10, WORDLIST_PLAIN);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nb_states, 1u);
    EXPECT_EQ(paths(f), 0u);
    rm_fsobject(f);
}

// ---------------------------------------------------------------- byte lines

// Every word of a (its letters' strings joined by "/") with its type.
std::map<std::string, uint32_t> words_of(const at_l44 *a)
{
    std::map<std::string, uint32_t> out;
    d_string *text = init_d_string(100);
    // Depth-first walk from state 0 with an explicit stack of states and the text that led to
    // them. It keeps no record of visited states, so it ends only on an automaton without cycles,
    // and a state shared by several words is visited once for each path to it.
    std::vector<std::pair<uint32_t, std::string>> todo{{0, ""}};
    while (!todo.empty()) {
        auto [s, word] = todo.back();
        todo.pop_back();
        if (a->states[s]->type != 0)
            out[word] = a->states[s]->type;
        for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next) {
            getDString_alph_o(a->alph, text, t->label);
            // The separator goes in only once some text is there. For the letters "a", "", "b" the
            // word grows as "a", "a/", "a//b", so an empty letter in the middle shows up as two
            // separators in a row.
            todo.emplace_back(t->target, (word.empty() ? "" : word + "/") + get_buff_d_string(text));
        }
    }
    free_d_string(text);
    return out;
}

// A block automaton over a new dictionary alphabet (the automaton's only use).
at_l44 *block_automaton()
{
    // No state is added here: lst_at_l44_buff makes the start state itself. Since the automaton
    // holds the alphabet's only use, free_at_l44 releases both.
    at_l44 *a = init_at_l44(100);
    set_alph_o_at_l44(a, new_alp_dic_d143_alph_o(100));
    return a;
}

std::string numbered_lines(int n)
{
    // Starting at 100 keeps the numbers three digits wide: 25 lines run from w100 to w124, all
    // distinct.
    std::string text;
    for (int i = 0; i < n; i++)
        text += "w" + std::to_string(100 + i) + "\n";
    return text;
}

TEST(ByteWordList, LinesGiveLettersAndTypes)
{
    struct line_case {
        uint32_t mode;
        const char *line;
        std::map<std::string, uint32_t> words;
    };
    // Numbered lines give number + 1 ("ab,7" gives 8), while plain lines give 5 throughout. In
    // plain mode the ',' has no meaning, so "x,3" is one letter with the text "x,3".
    const line_case cases[] = {
        {WORDLIST_NUMBERED, "ab,7", {{"ab", 8}}},
        {WORDLIST_NUMBERED, "a/b/cd,0", {{"a/b/cd", 1}}},
        {WORDLIST_NUMBERED, ",5", {}},                         // no letters: nothing
        {WORDLIST_NUMBERED, "ab/,2", {{"ab", 3}}},             // a trailing letter separator adds nothing
        {WORDLIST_PLAIN, "a//b", {{"a//b", 5}}},               // the middle letter is the empty string
        {WORDLIST_PLAIN, "x,3", {{"x,3", 5}}},
        {7, "ab", {}},                                          // no such mode
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.line);
        at_l44 *a = block_automaton();
        FILE *in = qv_test::stream_of(std::string(c.line) + "\n");
        // The return value counts lines read, not words added: ",5" and the unknown mode 7 add
        // nothing and still give 1. The properties checked below are set in those cases too.
        EXPECT_EQ(lst_at_l44_buff(a, in, '/', c.mode, ',', 10, nullptr), 1u);
        p_fclose(in);
        EXPECT_EQ(words_of(a), c.words);
        EXPECT_EQ(a->props->deterministic, PROP_YES);
        EXPECT_EQ(a->props->subsequential[0], PROP_YES);
        free_at_l44(a);
    }
    {   // the middle letter of a//b is the empty string's letter
        at_l44 *a = block_automaton();
        FILE *in = qv_test::stream_of("a//b\n");
        lst_at_l44_buff(a, in, '/', WORDLIST_PLAIN, ',', 10, nullptr);
        p_fclose(in);
        // State 0 has one transition, for "a"; the first transition of its target is therefore the
        // middle letter of a//b.
        const at_l44_trans *middle = a->states[a->states[0]->trans->target]->trans;
        ASSERT_NE(middle, nullptr);
        EXPECT_EQ(middle->label, inString_alph_o(a->alph, "", nullptr));
        free_at_l44(a);
    }
}

TEST(ByteWordList, ListOverANewDictionaryAlphabet)
{
    FILE *in = qv_test::stream_of("ab/c,4\nd,0\n");
    // No alphabet is passed in; the call makes one itself, and the automaton returned holds it.
    at_l44 *a = lst_at_l44(in, '/', WORDLIST_NUMBERED, ',');
    p_fclose(in);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->alph, nullptr);
    EXPECT_EQ(a->alph->type, static_cast<uint32_t>(ALPH_DICTIONARY));
    EXPECT_EQ(words_of(a), (std::map<std::string, uint32_t>{{"ab/c", 5}, {"d", 1}}));
    free_at_l44(a);   // and the alphabet with it: no leak under the sanitizer
}

TEST(ByteWordList, MalformedAndRepeatedLinesAreReported)
{
    at_l44 *a = block_automaton();
    {
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of("ab,1\nno number\ncd,2\n");
        // The malformed line is reported and skipped but still counted, hence 3 lines for two
        // words. Reading goes on after it, so "cd" is present.
        EXPECT_EQ(lst_at_l44_buff(a, in, '/', WORDLIST_NUMBERED, ',', 10, nullptr), 3u);
        p_fclose(in);
        EXPECT_EQ(errors.last(), "Incorrectly formatted line, expected a separator character ','\n=> no number\n");
        EXPECT_EQ(words_of(a), (std::map<std::string, uint32_t>{{"ab", 2}, {"cd", 3}}));
    }
    {
        qv_test::ErrorRecorder errors;
        // A repeated plain line asks for the type its path already has, so nothing is reported.
        // The single word left also shows that each call replaces what the automaton held before.
        FILE *in = qv_test::stream_of("ab\nab\n");
        lst_at_l44_buff(a, in, '/', WORDLIST_PLAIN, ',', 10, nullptr);
        p_fclose(in);
        EXPECT_EQ(errors.count(), 0u);
        EXPECT_EQ(words_of(a).size(), 1u);
    }
    {
        qv_test::ErrorRecorder errors;
        // Here the repeat carries another type: 2 is already stored for "ab" and the second line
        // asks for 3. The new type is refused and the first one stays.
        FILE *in = qv_test::stream_of("ab,1\nab,2\n");
        lst_at_l44_buff(a, in, '/', WORDLIST_NUMBERED, ',', 10, nullptr);
        p_fclose(in);
        EXPECT_TRUE(errors.any_starts_with("The automaton already contains a path labeled \"ab/\"")) << errors.last();
        EXPECT_EQ(words_of(a), (std::map<std::string, uint32_t>{{"ab", 2}}));
    }
    free_at_l44(a);
}

TEST(ByteWordList, BlocksStopAtTheCountAndAtEmptyLines)
{
    at_l44 *a = block_automaton();
    FILE *in = qv_test::stream_of(numbered_lines(25));
    std::vector<uint32_t> blocks;
    // A return of 0 means the list is used up; 25 lines in blocks of 10 give 10, 10, 5 and then
    // the 0 that ends the loop.
    for (uint32_t n; (n = lst_at_l44_buff(a, in, '/', WORDLIST_PLAIN, ',', 10, nullptr)) != 0;)
        blocks.push_back(n);
    p_fclose(in);
    EXPECT_EQ(blocks, (std::vector<uint32_t>{10, 10, 5}));
    in = qv_test::stream_of("a\nb\n\nc\nd\n");
    // The empty line ends the block before the limit of 10 and is itself consumed and counted: a,
    // b and the empty line make 3. The next call therefore starts at "c".
    EXPECT_EQ(lst_at_l44_buff(a, in, '/', WORDLIST_PLAIN, ',', 10, nullptr), 3u);
    EXPECT_EQ(words_of(a), (std::map<std::string, uint32_t>{{"a", 5}, {"b", 5}}));
    EXPECT_EQ(lst_at_l44_buff(a, in, '/', WORDLIST_PLAIN, ',', 10, nullptr), 2u);
    EXPECT_EQ(words_of(a), (std::map<std::string, uint32_t>{{"c", 5}, {"d", 5}}));
    p_fclose(in);
    free_at_l44(a);
}

TEST(ByteWordList, StackMergesLikeABinaryCounter)
{
    alph_o *alph = new_alp_dic_d143_alph_o(100);
    // Each automaton on the stack takes a use of the alphabet and gives it back when freed; the
    // test's own use keeps the alphabet alive until the final rm_alph_o.
    add_count_alph_o(alph);
    slp *pairs = init_slp(1000);
    std::vector<at_l44 *> stack(WORDLIST_STACK_SLOTS + 1, nullptr);
    std::vector<uint32_t> levels(WORDLIST_STACK_SLOTS + 1, 0);
    uint32_t top = 0;
    const char *blocks[] = {"a\n", "b\n", "c\n", "d\n"};
    for (int k = 0; k < 4; k++) {
        // Slots are filled on first need. A slot above top may still hold an automaton from an
        // earlier merge, which is then reused, since reading a block replaces its contents.
        if (stack[top] == nullptr) {
            stack[top] = init_at_l44(10);
            set_alph_o_at_l44(stack[top], alph);
        }
        FILE *in = qv_test::stream_of(blocks[k]);
        lst_at_l44_buff(stack[top], in, '/', WORDLIST_PLAIN, ',', 10, nullptr);
        p_fclose(in);
        levels[top++] = 1;
        // A new block enters at level 1, and two neighbours of equal level merge into one of the
        // next level. The levels after each block are {1}, {2}, {2,1} and, through {2,1,1} and
        // {2,2}, {3}.
        ASSERT_EQ(red_stack_at_l44(stack.data(), levels.data(), &top, pairs, nullptr, nullptr, alph, nullptr), 1);
        if (k == 2) {
            ASSERT_EQ(top, 2u);
            EXPECT_EQ(levels[0], 2u);
            EXPECT_EQ(levels[1], 1u);
        }
    }
    ASSERT_EQ(top, 1u);
    EXPECT_EQ(levels[0], 3u);
    EXPECT_EQ(words_of(stack[0]), (std::map<std::string, uint32_t>{{"a", 5}, {"b", 5}, {"c", 5}, {"d", 5}}));
    // The whole array is walked, not just the part below top, because merging can leave automata
    // in the slots above it.
    for (at_l44 *a : stack)
        free_at_l44(a);
    free_slp(pairs);
    rm_alph_o(alph, 0);
}

TEST(ByteWordList, DictionaryOfBlocksHasEveryWordAndProgress)
{
    alph_o *alph = new_alp_dic_d143_alph_o(100);
    add_count_alph_o(alph);   // the test's own use
    FILE *in = qv_test::stream_of(numbered_lines(25));
    testing::internal::CaptureStderr();
    at_l44 *a = dicnc_at_l44(in, 10, '/', ',', WORDLIST_PLAIN, alph);
    // The progress figures advance by the block size and not by the lines read, so 25 lines in
    // blocks of 10 end at 30.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "0...10...20...30...done.\n");
    p_fclose(in);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(words_of(a).size(), 25u);
    // The last line of the list falls in the short third block of 5 lines, so this fails if a
    // partly filled block is dropped.
    EXPECT_EQ(words_of(a).count("w124"), 1u);
    // The same list in one block: the same minimal automaton.
    in = qv_test::stream_of(numbered_lines(25));
    testing::internal::CaptureStderr();
    at_l44 *whole = dicnc_at_l44(in, 1000, '/', ',', WORDLIST_PLAIN, alph);
    testing::internal::GetCapturedStderr();
    p_fclose(in);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(a->nb_states, whole->nb_states);
    EXPECT_EQ(a->nb_trans, whole->nb_trans);
    EXPECT_EQ(alph->count, 3u);   // ours and the two dictionaries'
    free_at_l44(whole);
    free_at_l44(a);
    rm_alph_o(alph, 0);
}

std::vector<std::string> entries(const std::string &dir)
{
    // A directory that cannot be opened gives the same empty list as an empty one. readdir
    // promises no order, so callers should compare only lists of at most one name or sort first.
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str()); d != nullptr) {
        for (dirent *e; (e = readdir(d)) != nullptr;)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Its words through the fso slots, letters read back from the word alphabet.
std::map<std::string, uint32_t> words_of(fso *f)
{
    std::map<std::string, uint32_t> words;
    alph_o *alph = f->slots.getAlph(f, 0);
    if (alph == nullptr)
        return {};
    d_string *text = init_d_string(100);
    // One transition handle serves the whole walk. That works because the successors of a state
    // are all put on the stack before the next state is opened; the handle goes back through the
    // same fso.
    void *t = f->slots.getTransX(f);
    std::vector<std::pair<uint32_t, std::string>> todo{{0, ""}};
    while (!todo.empty()) {
        auto [s, word] = todo.back();
        todo.pop_back();
        if (const int32_t type = f->slots.stateType(f, s); type != 0)
            words[word] = static_cast<uint32_t>(type);
        for (void *it = f->slots.firstTransX(f, t, s); it != nullptr; it = f->slots.nextTransX(f, it)) {
            uint32_t label = 0;
            f->slots.labelsX(f, &label, it);
            getDString_alph_o(alph, text, label);
            todo.emplace_back(f->slots.arrStateX(f, it), (word.empty() ? "" : word + "/") + get_buff_d_string(text));
        }
    }
    f->slots.freeTransX(f, t);
    free_d_string(text);
    return words;
}

// The compound dictionary of list, its progress messages dropped.
fso *compound_dictionary(const std::string &list)
{
    // Only one stderr capture can be active at a time in googletest, so callers must not have one
    // open. Blocks of 2 lines make even these short lists go through merging.
    testing::internal::CaptureStderr();
    fso *f = dicnc_complete_fso(list.c_str(), 2, '/', ',', WORDLIST_NUMBERED);
    testing::internal::GetCapturedStderr();
    return f;
}

// The working directory and the temporary directory are as they were after the build,
// whether it succeeded or not.
TEST(ByteWordList, CompoundDictionaryLeavesNoTemporaryFile)
{
    qv_test::ScratchDir work, temp;
    // The list includes a line without letters and an empty line. Neither may end the build early:
    // "hof,3" after them must still be found, with type 4.
    const std::string list = work.write("list.txt", "auto/bahn,0\nauto/mobil,1\nbahn/hof,2\n,9\n\nhof,3\n");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // A temporary file created under a relative name would land in the working directory, so that
    // is moved to the scratch directory, where only list.txt is expected.
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    qv_test::EnvGuard tmpdir("TMPDIR", temp.path().c_str());
    fso *f = compound_dictionary(list);
    EXPECT_EQ(entries(work.path()), std::vector<std::string>{"list.txt"});
    EXPECT_TRUE(entries(temp.path()).empty());
    // The working directory is restored before the check for null, which can leave the test early;
    // otherwise the tests that follow would run in a scratch directory.
    ASSERT_EQ(chdir(here), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, static_cast<uint32_t>(MUL_DIR_4_TYPE));
    EXPECT_EQ(words_of(f), (std::map<std::string, uint32_t>{{"auto/bahn", 1}, {"auto/mobil", 2}, {"bahn/hof", 3}, {"hof", 4}}));
    rm_fsobject(f);
}

TEST(ByteWordList, CompoundDictionaryFailuresAreReported)
{
    qv_test::ScratchDir work;
    qv_test::ErrorRecorder errors;
    const std::string path = work.at("absent.txt");
    EXPECT_EQ(dicnc_complete_fso(path.c_str(), 10, '/', ',', WORDLIST_PLAIN), nullptr);
    EXPECT_EQ(errors.last(), path + ": cannot open file\n");
    // No temporary directory can be made: reported, and the list is left as it was.
    const std::string list = work.write("list.txt", "a/b,0\n");
    // TMPDIR names a directory that does not exist, so the list opens but the first temporary file
    // cannot be made.
    qv_test::EnvGuard tmpdir("TMPDIR", work.at("missing").c_str());
    EXPECT_EQ(dicnc_complete_fso(list.c_str(), 10, '/', ',', WORDLIST_NUMBERED), nullptr);
    EXPECT_EQ(errors.last(), work.at("missing") + ": cannot create temp file\n");
    EXPECT_EQ(entries(work.path()), std::vector<std::string>{"list.txt"});
}

// The word alphabet is imaged as its frozen table: an image moved to another address, with
// or without a region for its records, gives the same words.
TEST(ByteWordList, CompoundDictionaryImageRelocatesElsewhere)
{
    qv_test::ScratchDir work;
    fso *f = compound_dictionary(work.write("list.txt", "auto/bahn,0\nauto/mobil,1\nbahn/hof,2\nhof,3\n"));
    ASSERT_NE(f, nullptr);
    const std::map<std::string, uint32_t> want = words_of(f);
    ASSERT_EQ(want.size(), 4u);
    const uint64_t size = mem_fsobject(f);
    ASSERT_NE(size, 0u);
    // 64-bit elements give the image 8-byte alignment, and size / 8 + 1 always leaves room for a
    // size that is not a multiple of 8.
    std::vector<uint64_t> built(size / 8 + 1, 0);
    ASSERT_EQ(serialize_fsobject(f, built.data()), size);
    // Both rounds of the loop below load from this one copy, so it is const and has to stay
    // unchanged by the first load.
    const std::vector<uint64_t> moved = built;
    std::fill(built.begin(), built.end(), ~uint64_t{0});   // nothing may still point at the first place
    plmr *pool = init_plmr(4096);
    for (plmr *region : {static_cast<plmr *>(nullptr), pool}) {
        SCOPED_TRACE(region != nullptr ? "pooled" : "heap");
        // The extent relates the place where the image was serialized to the place where it lies
        // now; the loader needs it to shift the stored pointers.
        const image_extent extent = qv_test::extent_between(built.data(), moved.data(), moved.size() * 8);
        fso *back = offset_pointers_fsobject_with_plmr(moved.data(), &extent, region);
        ASSERT_NE(back, nullptr);
        const alph_o *words = back->slots.getAlph(back, 0);
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words->type, ALPH_STATIC_HASH_STRING);
        EXPECT_EQ(words_of(back), want);
        if (region == nullptr)
            rm_fsobject(back);
        else
            rm_mul_dir_4(static_cast<mul_dir_4 *>(back->surface), 0);   // the records stay with the region
    }
    // The region may go only after the loop, because the records of the second load lie in it. f
    // was never part of the image and is released separately.
    free_plmr(pool);
    rm_fsobject(f);
}

}   // namespace
