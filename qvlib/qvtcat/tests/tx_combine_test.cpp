// Combining pattern files: word files with pattern numbers and conditions, case folding,
// the phrase-matcher form, semantic dictionaries, expression files with headers, commas
// and repeated expressions, the set table and the typed union, lists beyond the sort's
// chunk, the older builder, and the combined objects matched by the pattern matcher.
#include "qvtcat/tx/tx_combine.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/parse_repository.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/treg.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Pattern files and the table naming their pattern numbers.
struct Inputs {
    qv_test::ScratchDir dir;
    // The same lists can go into several combinations within one test, so they belong to this
    // struct and are released only in its destructor.
    d_strings *files = init_d_strings(8);
    hash_string *patterns = init_hash_string(16, 1);
    ~Inputs()
    {
        rm_d_strings(files, 0);
        rm_hash_string(patterns, 0);
    }
    // A file of the given pattern (none: not in the table).
    void add(const std::string &name, const std::string &text, int pattern)
    {
        // The path string built here goes into both the file list and the table, because the path
        // is the key that ties a listed file to its pattern number. A negative pattern puts the
        // file in the list only.
        const std::string path = dir.write(name, text);
        d_strings_add_str(files, path.c_str());
        if (pattern >= 0)
            add_elt_hash_string(patterns, path.c_str(), static_cast<uint32_t>(pattern));
    }
    void add_missing(const std::string &name, int pattern)
    {
        // The path is listed and numbered but never written, so the builder meets a file it cannot
        // open.
        const std::string path = dir.at(name);
        d_strings_add_str(files, path.c_str());
        add_elt_hash_string(patterns, path.c_str(), static_cast<uint32_t>(pattern));
    }
    uint32_t count() const { return get_nb_strings_d_strings(files); }
};

// The caller's working directory: it must be empty again after each combination.
struct WorkDir {
    // This directory is separate from the one in Inputs, so the input files never show up in
    // entries().
    qv_test::ScratchDir dir;
    const char *path() const { return dir.path().c_str(); }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> out;
        DIR *d = opendir(path());
        // The start value is null when the directory did not open, which keeps readdir from being
        // called without a stream. The two dot entries are dropped so that an empty directory
        // gives an empty vector.
        for (dirent *e = d != nullptr ? readdir(d) : nullptr; e != nullptr; e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        if (d != nullptr)
            closedir(d);
        return out;
    }
};

std::string entry_of(const classifier *cl, const char *word)
{
    d_string *info = init_d_string(64);
    const int found = lookup_string_entry_classifier(info, word, '/', cl, nullptr);
    std::string out = found == 1 ? get_buff_d_string(info) : "<none>";
    free_d_string(info);
    return out;
}

std::string read_file(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    fclose(f);
    return out;
}

// The values of every expression line whose expression matches the whole text.
std::set<std::string> values_matching(fpat *matcher, const char *text)
{
    std::set<std::string> out;
    int32_t type = 0;
    if (lookup_string_fpat(&type, nullptr, text, matcher) != 1 || type <= 0)
        return out;
    // A final state's type is its row in the set table plus one, which leaves 0 free to mean that
    // the state accepts nothing. Type 3, for example, selects row 2.
    const auto row = static_cast<uint32_t>(type - 1);
    const int32_t *lines = get_line_static_dl2_tab(matcher->extra, row);
    d_string *value = init_d_string(32);
    // A row lists expression line numbers, and each one is looked up in matcher->info for its
    // value. The loop ends at the row size or at an end mark, whichever comes first, so it accepts
    // rows with and without a stored mark.
    for (uint32_t k = 0; lines != nullptr && k < get_row_size_static_dl2_tab(matcher->extra, row); k++) {
        if (static_cast<uint32_t>(lines[k]) == TX_LIST_END)
            break;
        if (get_info_fpat_info(value, static_cast<uint32_t>(lines[k]), matcher->info) == 1)
            out.insert(get_buff_d_string(value));
    }
    free_d_string(value);
    return out;
}

struct DiagLog {
    // A member initializer runs before the constructor body, so this holds the sink that was
    // active before the body installs its own. Moving the read into the body after
    // set_qv_diag_sink would make the destructor restore the wrong sink.
    qv_diag_sink previous = get_qv_diag_sink();
    DiagLog()
    {
        // The text is static and outlives each DiagLog, so it is emptied here to keep lines of an
        // earlier test out of this one.
        texts().clear();
        // The lambda captures nothing, which is why it reaches the text through the static
        // texts(). Messages of a kind other than progress are dropped.
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            if (kind == QV_DIAG_PROGRESS)
                texts() += std::string(text, length);
        });
    }
    ~DiagLog() { set_qv_diag_sink(previous); }
    static std::string &texts()
    {
        static std::string all;
        return all;
    }
    // The lines, in order, among the builders' own traces.
    static bool has_in_order(const std::vector<std::string> &lines)
    {
        // Each search starts where the previous match ended. The lines must therefore come in the
        // given order, but other text may stand between them; a line that occurs only before its
        // predecessor makes the result false.
        size_t at = 0;
        for (const std::string &l : lines) {
            at = texts().find(l, at);
            if (at == std::string::npos)
                return false;
            at += l.size();
        }
        return true;
    }
};

// Both ways of building a classifier, with pattern numbers and without, are expected to report
// these same three steps.
const std::vector<std::string> classifier_progress = {
    "Combine classifiers.\n", "Combining classifier text files done.\n", "Building combined classifier done.\n"};

// With full 0 the tests expect the result in cl, with full 1 in fp, and the other member null. The
// flag may be null when the caller does not care about conditions.
tx_combined combine_words(Inputs &in, WorkDir &work, int32_t *flag, const std::string &rules, int full,
                          int insensitive)
{
    return combine_with_info_classifiers_from_files(flag, work.path(), rules.c_str(), in.files, in.patterns, nullptr,
                                                    nullptr, in.count(), full, insensitive);
}

void release(tx_combined c)
{
    // Both members are passed on whichever form was built, so callers need not know which of the
    // two is set.
    rm_classifier(c.cl, 0);
    rm_fpat(c.fp, 0);
}

TEST(TxCombine, WordFilesJoinTheValuesOfOneWordUnderTheirPatterns)
{
    Inputs in;
    WorkDir work;
    qv_test::ErrorRecorder errors;
    DiagLog log;
    // The word york stands in two files with different numbers and must come out as one entry: x
    // from pattern 3 and y from pattern 7 join to "3:x,7:y". The line without a comma has no value
    // to store and is skipped.
    in.add("three.txt", "york,x\nparis,p\nno comma here\n", 3);
    in.add("seven.txt", "york,y\nrome,r,s\n", 7);
    in.add("other.txt", "london,l\n", -1);   // not a pattern: contributes nothing
    // A listed file that cannot be opened is reported, but the combination goes on with the
    // others.
    in.add_missing("gone.txt", 9);
    int32_t flag = 0;
    const tx_combined c = combine_words(in, work, &flag, work.dir.at("rules.txt"), 0, 0);
    ASSERT_NE(c.cl, nullptr);
    EXPECT_EQ(c.fp, nullptr);
    EXPECT_EQ(entry_of(c.cl, "york"), "3:x,7:y");
    EXPECT_EQ(entry_of(c.cl, "paris"), "3:p");
    EXPECT_EQ(entry_of(c.cl, "rome"), "7:r,s");   // the value is all after the first comma
    EXPECT_EQ(entry_of(c.cl, "london"), "<none>");
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(errors.any_contains("gone.txt: cannot open file\n"));
    EXPECT_TRUE(log.has_in_order(classifier_progress)) << log.texts();
    // The rules path lies in this directory too, so an empty listing also shows that no rules file
    // is created when no entry has a condition.
    EXPECT_EQ(work.entries(), std::vector<std::string>{});
    release(c);
}

TEST(TxCombine, ConditionsMoveIntoTheRulesFile)
{
    Inputs in;
    WorkDir work;
    // A condition is cut out of the value and replaced by a rule number. For ball, "sport AND
    // team" becomes rule 0 and the entry reads "3:__QVOP1:0:game"; the UNLESS form gives __QVOP2
    // instead. The entry odd lacks the closing brace and odd2 lacks the colon after it, so neither
    // is taken as a condition.
    in.add("three.txt", "ball,__QVIF:{sport AND team}:game\nnet,__QVUNLESS:{fish}:web\nodd,__QVIF:{open\n"
                        "odd2,__QVIF:{x}y\n",
           3);
    in.add("four.txt", "goal,__QVIF:{score}:g\n", 4);
    const std::string rules = work.dir.at("rules.txt");
    {
        // The rules file gets a line beforehand to show that new rules are appended and do not
        // replace what is there. Their numbers still start at 0 and do not count that line.
        FILE *f = fopen(rules.c_str(), "wb");
        fputs("kept\n", f);
        fclose(f);
    }
    int32_t flag = 0;
    const tx_combined c = combine_words(in, work, &flag, rules, 0, 0);
    ASSERT_NE(c.cl, nullptr);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(entry_of(c.cl, "ball"), "3:__QVOP1:0:game");
    EXPECT_EQ(entry_of(c.cl, "net"), "3:__QVOP2:1:web");
    // Rule numbers run on across files: the first file used 0 and 1, so the first condition of the
    // second file gets 2.
    EXPECT_EQ(entry_of(c.cl, "goal"), "4:__QVOP1:2:g");
    EXPECT_EQ(entry_of(c.cl, "odd"), "__QVIF:{open");   // malformed: as written, no pattern
    EXPECT_EQ(entry_of(c.cl, "odd2"), "__QVIF:{x}y");
    EXPECT_EQ(read_file(rules), "kept\n0:0:sport AND team\n1:1:fish\n2:2:score\n");
    release(c);

    // A rules file that refuses the lines fails the combination instead of leaving entries
    // that name lost rules.
    {
        qv_test::ErrorRecorder errors;
        int32_t lost = 0;
        // On Linux /dev/full opens normally but refuses the data written to it, which makes the
        // failure appear while the rules are being stored and not at the open.
        const tx_combined e = combine_words(in, work, &lost, "/dev/full", 0, 0);
        EXPECT_EQ(e.cl, nullptr);
        EXPECT_EQ(lost, 0);
        EXPECT_TRUE(errors.any_contains("/dev/full: write error\n"));
        // The one entry left is the rules file of the successful run above; the failed run must
        // clear away whatever it made in the directory.
        EXPECT_EQ(work.entries(), std::vector<std::string>{"rules.txt"});
    }

    // Without a condition the flag keeps its value.
    Inputs plain;
    plain.add("p.txt", "word,v\n", 1);
    // The start value 7 is neither 0 nor 1, so a write of either value to the flag would be
    // noticed.
    int32_t unchanged = 7;
    const tx_combined d = combine_words(plain, work, &unchanged, rules, 0, 0);
    EXPECT_EQ(unchanged, 7);
    release(d);
}

TEST(TxCombine, InsensitiveWordsMergeWithTheirLowerCase)
{
    Inputs in;
    WorkDir work;
    in.add("a.txt", "York,a\nNEW/YORK,n\n", 1);
    in.add("b.txt", "york,b\n", 2);
    // The flag is null here, since these words carry no conditions.
    const tx_combined c = combine_words(in, work, nullptr, work.dir.at("r"), 0, 1);
    ASSERT_NE(c.cl, nullptr);
    EXPECT_EQ(entry_of(c.cl, "york"), "1:a,2:b");
    EXPECT_EQ(entry_of(c.cl, "new/york"), "1:n");
    // Folding happens when the words are stored, not when they are looked up: the entry exists as
    // "york", and a query with a capital letter does not find it.
    EXPECT_EQ(entry_of(c.cl, "York"), "<none>");
    release(c);
}

TEST(TxCombine, PhraseMatcherFormKeysWordsBetweenSlashes)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);   // the builder's stored automata are read back
    Inputs in;
    WorkDir work;
    in.add("a.txt", "york,x\n", 3);
    in.add("b.txt", "york,y\n", 7);
    const tx_combined c = combine_words(in, work, nullptr, work.dir.at("r"), 1, 0);
    ASSERT_EQ(c.cl, nullptr);
    ASSERT_NE(c.fp, nullptr);
    int32_t number = 0;
    // The slashes are part of the stored key, so the query must carry them as well.
    ASSERT_EQ(lookup_string_fpat(&number, nullptr, "/york/", c.fp), 1);
    d_string *info = init_d_string(16);
    // The number from the lookup is used as it is to fetch the value, unlike in values_matching,
    // where it is a row plus one.
    ASSERT_EQ(get_info_fpat(info, static_cast<uint32_t>(number), c.fp), 1);
    EXPECT_STREQ(get_buff_d_string(info), "3:x,7:y");
    free_d_string(info);
    release(c);
}

TEST(TxCombine, NothingWrittenYieldsNone)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    WorkDir work;
    struct Case {
        const char *what;
        std::string text;
        int pattern;
    };
    // Each case reaches the builders with a readable file but leaves no usable line: no comma, no
    // text, or no pattern number for the file.
    for (const Case &k : {Case{"no comma line", "one\ntwo\n", 1}, Case{"empty file", "", 1},
                          Case{"only a file outside the table", "w,v\n", -1}}) {
        Inputs in;
        in.add("f.txt", k.text, k.pattern);
        int32_t flag = 0;
        for (int full = 0; full <= 1; full++) {
            const tx_combined c = combine_words(in, work, &flag, work.dir.at("r"), full, 0);
            EXPECT_EQ(c.cl, nullptr) << k.what;
            EXPECT_EQ(c.fp, nullptr) << k.what;
        }
        EXPECT_EQ(combine_with_info_regex_from_files(work.path(), in.files, in.patterns, in.count(), 0), nullptr)
            << k.what;
        // This builder takes no pattern table, so the line "w,v" of the third case would be a
        // valid entry for it. Only the cases whose text itself is unusable can be expected to give
        // null.
        if (k.pattern >= 0) {
            EXPECT_EQ(combine_classifiers_from_files(work.path(), in.files, in.count()), nullptr) << k.what;
        }
        EXPECT_EQ(work.entries(), std::vector<std::string>{}) << k.what;
    }
}

TEST(TxCombine, SemanticDictionariesJoinTheValuesOfOneWord)
{
    Inputs in;
    WorkDir work;
    DiagLog log;
    // The files are added without pattern numbers because this builder works from the file list
    // alone. Its joined values therefore carry no number in front: bank gives "finance,river".
    in.add("a.txt", "bank,finance\ntree,plant\nskip me\n", -1);
    in.add("b.txt", "bank,river\n", -1);
    classifier *cl = combine_classifiers_from_files(work.path(), in.files, in.count());
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(entry_of(cl, "bank"), "finance,river");
    EXPECT_EQ(entry_of(cl, "tree"), "plant");
    EXPECT_EQ(entry_of(cl, "skip me"), "<none>");
    EXPECT_TRUE(log.has_in_order(classifier_progress)) << log.texts();
    EXPECT_EQ(work.entries(), std::vector<std::string>{});   // a second call in the same place works
    classifier *again = combine_classifiers_from_files(work.path(), in.files, in.count());
    EXPECT_NE(again, nullptr);
    rm_classifier(again, 0);
    rm_classifier(cl, 0);
}

TEST(TxCombine, ListsBeyondTheSortChunkGiveTheSameResult)
{
    Inputs in;
    WorkDir work;
    std::string a, b;
    for (int i = 0; i < 400; i++) {
        // Since 7 and 400 have no common factor, i * 7 % 400 takes each value from 0 to 399 once.
        // The first file thus holds every word exactly once but out of order, so the result
        // depends on the sort.
        a += "w" + std::to_string(i * 7 % 400) + ",a" + std::to_string(i) + "\n";
        b += "w" + std::to_string(i) + ",b\n";
    }
    in.add("a.txt", a, 1);
    in.add("b.txt", b, 2);
    std::vector<std::string> in_memory, through_runs;
    // The same input is built once with the setting 0 and once with 64, a limit the 800 lines
    // exceed. Comparing the two vectors then shows whether splitting the sort changes an entry or
    // the order of its values.
    for (uint64_t chunk : {uint64_t{0}, uint64_t{64}}) {
        set_sort_chunk_tx_combine(chunk);
        const tx_combined c = combine_words(in, work, nullptr, work.dir.at("r"), 0, 0);
        ASSERT_NE(c.cl, nullptr);
        std::vector<std::string> &out = chunk == 0 ? in_memory : through_runs;
        for (int i = 0; i < 400; i++)
            out.push_back(entry_of(c.cl, ("w" + std::to_string(i)).c_str()));
        release(c);
    }
    // The setting outlives the calls above, so it goes back to 0 before the comparisons and does
    // not affect later tests.
    set_sort_chunk_tx_combine(0);
    EXPECT_EQ(in_memory, through_runs);
    // Word w7 comes from i = 1 in the first file, since 1 * 7 % 400 is 7, and so carries a1.
    EXPECT_EQ(in_memory[7], "1:a1,2:b");
}

TEST(TxCombine, ExpressionFilesSplitAtTheLastCommaAndSkipTheirHeader)
{
    Inputs in;
    WorkDir work;
    qv_test::ErrorRecorder errors;
    DiagLog log;
    // Expressions may contain commas themselves, so the line is split at the last one: "a,b,comma"
    // is the expression "a,b" with the value "comma". Word files split at the first comma instead.
    in.add("five.txt", "__REGEX__ any header text\na,b,comma\n[0-9]+,num\nx+,first\n", 5);
    // The lone parenthesis does not parse and is reported, while the lines around it must still
    // take effect. The expression x+ repeats one from the file before with another value.
    in.add("six.txt", "4[0-9],forty\nx+,second\n(,broken\nno comma\n", 6);
    // This header contains a comma and would split into an expression and a value if it were not
    // skipped.
    in.add("seven.txt", "__REGEX__,7\n", 7);   // only a header
    fpat *m = combine_with_info_regex_from_files(work.path(), in.files, in.patterns, in.count(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(values_matching(m, "a,b"), (std::set<std::string>{"5:comma"}));
    EXPECT_EQ(values_matching(m, "7"), (std::set<std::string>{"5:num"}));
    // Two expressions over the same strings end in one state whose set holds both lines.
    EXPECT_EQ(values_matching(m, "42"), (std::set<std::string>{"5:num", "6:forty"}));
    // The same expression with two values: two lines, both reported, nothing fails to compile.
    EXPECT_EQ(values_matching(m, "xx"), (std::set<std::string>{"5:first", "6:second"}));
    EXPECT_TRUE(values_matching(m, "__REGEX__ any header text").empty());
    EXPECT_TRUE(errors.any_contains("Failed to parse regular expression \"(\""));
    EXPECT_FALSE(errors.any_contains("x+"));
    EXPECT_TRUE(log.has_in_order(
        {"Combine regex.\n", "Combining regex text files done.\n", "Building combined regex done.\n"}))
        << log.texts();
    EXPECT_EQ(work.entries(), std::vector<std::string>{});
    rm_fpat(m, 0);

    Inputs lower;
    lower.add("i.txt", "abc[0-9],code\n", 2);
    // With the last argument 1, the expression must still match text in its own case and keep its
    // value under pattern 2.
    fpat *folded = combine_with_info_regex_from_files(work.path(), lower.files, lower.patterns, lower.count(), 1);
    ASSERT_NE(folded, nullptr);
    EXPECT_EQ(values_matching(folded, "abc7"), (std::set<std::string>{"2:code"}));
    rm_fpat(folded, 0);
}

TEST(TxCombine, MergedExpressionFileKeepsLineNumbersPastBadLines)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    // In the merged form the value already carries its pattern number, and lines count from 0: the
    // bad line is 0, ab is 1 and [a-z]b is 2. If the bad line were not counted, ab would be looked
    // up under 0 and report "0:bad".
    const std::string path = dir.write("merged.txt", "(,0:bad\nab,0:ab\n[a-z]b,1:any\n");
    fpat *m = build_simple_regex_fpat_tx_data(path.c_str(), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(values_matching(m, "ab"), (std::set<std::string>{"0:ab", "1:any"}));
    EXPECT_EQ(values_matching(m, "cb"), (std::set<std::string>{"1:any"}));
    d_string *value = init_d_string(8);
    EXPECT_EQ(get_info_fpat_info(value, 0, m->info), 1);
    EXPECT_STREQ(get_buff_d_string(value), "0:bad");   // the failed line keeps its number
    free_d_string(value);
    rm_fpat(m, 0);
    // A file with no line that compiles gives null, as does a file that cannot be opened.
    EXPECT_EQ(build_simple_regex_fpat_tx_data(dir.write("bad.txt", "(,x\n").c_str(), 0), nullptr);
    EXPECT_EQ(build_simple_regex_fpat_tx_data(dir.at("absent.txt").c_str(), 0), nullptr);
    EXPECT_TRUE(errors.any_contains("absent.txt: cannot open file\n"));
}

TEST(TxCombine, SetRowsAreFoundByContent)
{
    tx_regex_sets *sets = init_tx_regex_sets();
    // Lists are sorted and closed by TX_LIST_END. The arrays a and c are different memory with
    // equal content, so they must get the same row; ids are given out in order of first sight.
    const uint32_t a[] = {1, 4, TX_LIST_END}, b[] = {2, 4, TX_LIST_END}, c[] = {1, 4, TX_LIST_END};
    EXPECT_EQ(get_regex_set_id(sets, a), 0u);
    EXPECT_EQ(get_regex_set_id(sets, b), 1u);
    EXPECT_EQ(get_regex_set_id(sets, c), 0u);
    // Joining {1, 4} and {2, 4} gives {1, 2, 4}, with the shared 4 once. That list is new, so it
    // becomes row 2, and the checks below find the same row by content and with the arguments
    // swapped.
    const uint32_t both = merge_regex_sets(0, 1, sets);
    EXPECT_EQ(both, 2u);
    const uint32_t union_list[] = {1, 2, 4, TX_LIST_END};
    EXPECT_EQ(get_regex_set_id(sets, union_list), 2u);
    EXPECT_EQ(merge_regex_sets(1, 0, sets), 2u);
    // Row 0 is contained in row 2, so the union equals row 2 and no row is added.
    EXPECT_EQ(merge_regex_sets(2, 0, sets), 2u);
    // Row 9 does not exist, and the end mark is returned in place of an id.
    EXPECT_EQ(merge_regex_sets(0, 9, sets), TX_LIST_END);
    // Many rows: each still found as itself.
    for (uint32_t i = 0; i < 20000; i++) {
        // None of these pairs equals one of the three rows already stored, so each is new and the
        // ids go on from 3.
        const uint32_t one[] = {i, i + 1, TX_LIST_END};
        ASSERT_EQ(get_regex_set_id(sets, one), 3u + i) << i;
    }
    // The count is read first because freezing moves the rows out and leaves the set table empty.
    // The emptied table must still be freed.
    const uint32_t rows = nb_rows_tx_regex_sets(sets);
    static_dl2_tab *frozen = freeze_tx_regex_sets(sets);
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->nb_rows, rows);
    EXPECT_EQ(nb_rows_tx_regex_sets(sets), 0u);
    // The size of a frozen row does not include the end mark: {1, 2, 4} counts as three.
    ASSERT_EQ(get_row_size_static_dl2_tab(frozen, 2), 3u);
    EXPECT_EQ(get_at_static_dl2_tab(frozen, 2, 1), 2);
    rm_static_dl2_tab(frozen, 0);
    free_tx_regex_sets(sets);
}

TEST(TxCombine, TypedUnionMergesTheSetsOfSharedFinalStates)
{
    // The repository is set up before the expressions are parsed and is deleted only after the
    // automata built from them are gone.
    create_parse_repository();
    tx_regex_sets *sets = init_tx_regex_sets();
    fso *ab = regex_to_fso_treg("ab", nullptr, nullptr, nullptr);
    fso *abc = regex_to_fso_treg("ab|c", nullptr, nullptr, nullptr);
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(abc, nullptr);
    const uint32_t zero[] = {0, TX_LIST_END}, one[] = {1, TX_LIST_END};
    // Each expression gets a set holding just its own line number, rows 0 and 1 here.
    const uint32_t s0 = get_regex_set_id(sets, zero), s1 = get_regex_set_id(sets, one);
    // States of type 0 are not final and stay as they are. Final ones get row plus one, so that
    // row 0 does not turn into type 0: the states of ab get 1 and those of abc get 2.
    for (fso *f : {ab, abc})
        for (uint32_t s = 0; s < nbStates_fsobject(f); s++)
            if (f->slots.stateType(f, s) != 0)
                f->slots.setStateType(f, s, static_cast<int32_t>((f == ab ? s0 : s1) + 1));
    // The text "ab" is accepted by both automata, so its state in the union needs the joined set
    // {0, 1}. The text "c" is accepted by the second alone and keeps type 2.
    fso *u = union_fso_merge_state_types(ab, abc, sets);
    ASSERT_NE(u, nullptr);
    fpat *m = init_fpat();
    // The matcher takes over the union and the frozen table, and rm_fpat releases them with it.
    // The two input automata remain the test's own and are freed separately.
    m->forward = u;
    m->extra = freeze_tx_regex_sets(sets);
    m->extra_rows = static_cast<int32_t>(m->extra->nb_rows);
    int32_t type = 0;
    ASSERT_EQ(lookup_string_fpat(&type, nullptr, "ab", m), 1);
    ASSERT_EQ(get_row_size_static_dl2_tab(m->extra, static_cast<uint32_t>(type - 1)), 2u);
    EXPECT_EQ(get_at_static_dl2_tab(m->extra, static_cast<uint32_t>(type - 1), 0), 0);
    EXPECT_EQ(get_at_static_dl2_tab(m->extra, static_cast<uint32_t>(type - 1), 1), 1);
    ASSERT_EQ(lookup_string_fpat(&type, nullptr, "c", m), 1);
    EXPECT_EQ(type, static_cast<int32_t>(s1 + 1));
    rm_fpat(m, 0);
    rm_fsobject(ab);
    rm_fsobject(abc);
    free_tx_regex_sets(sets);
    delete_parse_repository();
}

TEST(TxCombine, OlderBuilderKeepsTheValuesByLineNumber)
{
    qv_test::ScratchDir dir;
    DiagLog log;
    fpat *m = build_regex_fpat_tx_data(dir.write("r.txt", "ab,one\nc[0-9],two\n").c_str(), 0, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->forward, nullptr);
    EXPECT_NE(m->reversed, nullptr);
    d_string *value = init_d_string(8);
    // This builder numbers lines from 1, while build_simple_regex_fpat_tx_data numbers them from
    // 0.
    ASSERT_EQ(get_info_fpat_info(value, 1, m->info), 1);
    EXPECT_STREQ(get_buff_d_string(value), "one");
    ASSERT_EQ(get_info_fpat_info(value, 2, m->info), 1);
    EXPECT_STREQ(get_buff_d_string(value), "two");
    free_d_string(value);
    EXPECT_TRUE(log.has_in_order({"Building combined regex done.\n"})) << log.texts();
    rm_fpat(m, 0);
}

TEST(TxCombine, TheMatcherReadsTheCombinedObjects)
{
    Inputs in;
    WorkDir work;
    in.add("city.txt", "new/york,ny\nparis,fr\n", 0);
    in.add("town.txt", "paris,tx\n", 1);
    in.add("forty.txt", "4[0-9],forty\n", 2);
    in.add("digits.txt", "[0-9]+,num\n", 3);
    tx_test::data_def def;
    // A pattern's place in this list is its number, so the order must agree with the numbers 0 to
    // 3 given to the files above.
    def.patterns = {{"city/CITY", TX_PATTERN_CLASSIFIER},
                    {"town/TOWN", TX_PATTERN_CLASSIFIER},
                    {"num/NUMBER", TX_PATTERN_REGEX},
                    {"num/DIGITS", TX_PATTERN_REGEX}};
    tx_test::fixture f(def);
    int32_t flag = 0;
    const tx_combined words = combine_words(in, work, &flag, work.dir.at("r"), 0, 0);
    ASSERT_NE(words.cl, nullptr);
    // The pattern data becomes a holder of the classifier, so its count is raised before the
    // pointer is stored. The test does not release the classifier itself.
    inc_refcount_classifier(words.cl);
    f.data->matching_classifier = words.cl;
    // Both builders receive all four files, so the word lines are offered as expressions too and
    // the expressions as words.
    f.data->regex_fpat = combine_with_info_regex_from_files(work.path(), in.files, in.patterns, in.count(), 0);
    ASSERT_NE(f.data->regex_fpat, nullptr);
    tx_call_test::Session s;
    match_analyze_tx_new(s.result, "from paris to new york 42", f.data, s.context, s.engine, nullptr);
    // Words count from 0: from 0, paris 1, to 2, new 3, york 4, 42 5. The entry "new/york"
    // therefore covers 3 to 4, paris is reported for both of its patterns, and 42 satisfies both
    // expressions.
    EXPECT_EQ(tx_call_test::matches_of(s.result, f.data),
              (std::set<tx_call_test::Match>{{"CITY", 1, 1, "fr"},
                                             {"TOWN", 1, 1, "tx"},
                                             {"CITY", 3, 4, "ny"},
                                             {"NUMBER", 5, 5, "forty"},
                                             {"DIGITS", 5, 5, "num"}}));
}

}  // namespace
