// Transduction of strings and text lines: every output set is checked against the pairs
// read off the transducer by a plain walk of its paths.
#include "qvfs/algo/fso_transduce_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_paths.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_build.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Google Test runs SetUp before the first test of the program, and a fatal failure there keeps the
// tests from running. AddGlobalTestEnvironment takes ownership of the object, so nothing here
// deletes it. The pointer below exists so that its initialiser registers the environment before
// main starts.
class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each pair its own path from state 0 (one output byte per input byte), so that words
// sharing a prefix make the transducer nondeterministic.
fso *words_transducer(const Pairs &pairs)
{
    tr_l143 *tr = init_tr_l143(8);
    // State 0 has to exist before the first word, because each path starts there. For kWords the
    // result has 15 states and 14 transitions: the start, then one state per input byte (3 + 3 + 3
    // + 2 + 3).
    add_state_tr_l143(tr);
    for (const auto &[in, out] : pairs) {
        uint32_t s = 0;
        // The loop runs over the input's length and indexes the output with the same i, so an
        // output must be at least as long as its input; further output bytes would be dropped.
        // {"cat", "kot"} gives c:k, a:o and t:t.
        for (size_t i = 0; i < in.size(); i++) {
            const uint32_t t = add_state_tr_l143(tr) - 1;   // the count: the new state is one below
            // The casts to unsigned char keep a byte above 127 from being sign-extended into a
            // huge 32-bit label.
            add_tr_trl143_ordered(tr, s, static_cast<unsigned char>(in[i]), static_cast<unsigned char>(out[i]), t);
            s = t;
        }
        // A nonzero type makes the state final, which is what all_pairs tests for. An empty input
        // would make state 0 itself final.
        set_type_tr_l143(tr, s, 5);
    }
    // The record is handed to the wrapper and not freed here; callers release the result with
    // rm_fsobject.
    return tr_l143_to_fsobject(tr);
}

// Every (input, output) of an acyclic two-band transducer, by a walk of the slots.
Pairs all_pairs(fso *f)
{
    Pairs found;
    // std::function gives the lambda a name it can call itself by. The strings are passed by
    // value, so branches from one state extend their own copies of the prefix. On a cycle the
    // recursion would not end.
    std::function<void(uint32_t, std::string, std::string)> walk = [&](uint32_t s, std::string in, std::string out) {
        // Tested before the transitions are followed, so a word that is a prefix of another on the
        // same path would be found too.
        if (f->slots.stateType(f, s) != 0)
            found.emplace_back(in, out);
        void *t = f->slots.getTransX(f);
        // Targets and labels are copied out and the iterator is freed before the recursion, so one
        // traversal at most is open at a time, however deep the walk goes.
        std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> next;
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, t))
            next.push_back({f->slots.arrStateX(f, x), {f->slots.labelX(f, x, 0), f->slots.labelX(f, x, 1)}});
        f->slots.freeTransX(f, t);
        for (const auto &[target, letters] : next)
            walk(target, in + static_cast<char>(letters.first), out + static_cast<char>(letters.second));
    };
    walk(0, "", "");
    return found;
}

std::vector<std::string> outputs_of(const Pairs &pairs, const std::string &in)
{
    // Sorted because the order in which paths are found is not part of the check. Duplicates stay,
    // so an output written twice would fail the comparison. "cat" gives gat and kot; a line that
    // is not a word gives an empty list.
    std::vector<std::string> outs;
    for (const auto &[i, o] : pairs)
        if (i == in)
            outs.push_back(o);
    std::sort(outs.begin(), outs.end());
    return outs;
}

std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    // getline yields no empty part after a final separator: "gat\nkot\n" gives two parts and an
    // empty text gives none. An empty line in the middle is kept as an empty part.
    for (std::string part; std::getline(stream, part, sep);)
        parts.push_back(part);
    std::sort(parts.begin(), parts.end());
    return parts;
}

std::string file_text(FILE *file)
{
    std::string text;
    // Going back to the start is also what the C library requires between writing to a stream and
    // reading from it.
    std::rewind(file);
    // c is an int so that EOF stays distinct from a byte of value 255.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}

FILE *file_of(const std::string &text)
{
    // tmpfile opens in binary update mode, so "\r\n" reaches the reader unchanged, and the file
    // disappears when closed. fputs stops at a null byte, so the text must not contain one.
    FILE *file = tmpfile();
    std::fputs(text.c_str(), file);
    std::rewind(file);
    return file;
}

// "cat" has two outputs, and "do" is a prefix of both "dog" and "doe", so state 0 gets two
// transitions on c and three on d.
const Pairs kWords = {{"cat", "kot"}, {"cat", "gat"}, {"dog", "pes"}, {"do", "ok"}, {"doe", "lan"}};
// Besides the words there are four misses: "d" stops before a final state, "cats" runs one byte
// past one, "" stays at state 0, which is not final, and "zzz" has no first transition.
const char *const kLines[] = {"cat", "dog", "do", "doe", "d", "cats", "", "zzz"};

TEST(FsoTransduceFile, StringApplicationMatchesEveryPath)
{
    fso *f = words_transducer(kWords);
    const Pairs pairs = all_pairs(f);
    d_string *out = init_d_string(4);
    for (const char *line : kLines) {
        SCOPED_TRACE(line);
        clear_d_string(out);
        const uint32_t r = apply_trans_string_fso(out, line, f, 0, ':', '\0', nullptr, nullptr);
        const std::vector<std::string> expected = outputs_of(pairs, line);
        // QV_NONE must be returned exactly when the walk of the paths finds no output for the
        // line.
        EXPECT_EQ(r == QV_NONE, expected.empty());
        // Transitions are joined by "/": strip them to compare the words.
        std::string words = get_buff_d_string(out);
        // Removing the slashes is harmless because no output in kWords contains one: "k/o/t"
        // becomes "kot".
        words.erase(std::remove(words.begin(), words.end(), '/'), words.end());
        EXPECT_EQ(split(words, '\n'), expected);
    }
    free_d_string(out);
    rm_fsobject(f);
}

TEST(FsoTransduceFile, FileApplicationMatchesEveryPathAndMarksMisses)
{
    fso *f = words_transducer(kWords);
    const Pairs pairs = all_pairs(f);
    std::string input;
    // The expected texts contain no "\r", so both bytes of the line end must be dropped; with "\r"
    // left on, "cat" would be a miss.
    for (const char *line : kLines)
        input += std::string(line) + "\r\n";
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        FILE *in = file_of(input);
        FILE *out = tmpfile();
        trans_file_work work;
        ASSERT_EQ(init_trans_file_work(&work, f, 0), 1);
        // The result counts the lines read, misses and the empty one included: 8 for either flag.
        EXPECT_EQ(apply_trans_file_fso_buff(out, in, f, 0, '/', flag, &work), std::size(kLines));
        free_trans_file_work(&work);
        std::vector<std::string> expected;
        for (const char *line : kLines) {
            const std::vector<std::string> outs = outputs_of(pairs, line);
            // With flag 1 a miss is written as the line and ",OUT", so the empty line gives
            // ",OUT"; with flag 0 it leaves no trace. That makes 5 outputs plus 4 misses for flag
            // 1, and 5 lines for flag 0.
            if (outs.empty() && flag)
                expected.push_back(std::string(line) + ",OUT");
            for (const std::string &o : outs)
                expected.push_back(flag ? std::string(line) + ":" + o : o);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(split(file_text(out), '\n'), expected);
        std::fclose(in);
        std::fclose(out);
    }
    rm_fsobject(f);
}

TEST(FsoTransduceFile, LongLinesAreReadWhole)
{
    // One final state looping a to b: a line of 5,000 a gives 5,000 b; one past a cut at
    // 1,023 bytes would give a shorter output or none.
    tr_l143 *tr = init_tr_l143(2);
    add_state_tr_l143(tr);
    add_tr_trl143_ordered(tr, 0, 'a', 'b', 0);
    // The start is final, so a run of a matches at whatever length. A shortened first line would
    // still match and only its output would tell; a shortened second line would lose its c and
    // match instead of being a miss.
    set_type_tr_l143(tr, 0, 5);
    fso *f = tr_l143_to_fsobject(tr);
    const std::string line(5000, 'a');
    FILE *in = file_of(line + "\n" + line + "c\n");
    FILE *out = tmpfile();
    trans_file_work work;
    ASSERT_EQ(init_trans_file_work(&work, f, 0), 1);
    EXPECT_EQ(apply_trans_file_fso_buff(out, in, f, 0, '/', 1, &work), 2u);
    free_trans_file_work(&work);
    // The text is compared exactly, unsorted, so this also fixes the order of the lines.
    EXPECT_EQ(file_text(out), line + ":" + std::string(5000, 'b') + "\n" + line + "c,OUT\n");
    std::fclose(in);
    std::fclose(out);
    rm_fsobject(f);
}

TEST(FsoTransduceFile, SubsequentialInputBandTakesTheSequentialWalk)
{
    fso *f = words_transducer({{"cat", "kot"}, {"dog", "pes"}});
    // Set by hand. It holds for these two words, since c and d differ and no state has two
    // transitions on one input byte; with kWords it would be false at state 0.
    f->slots.props(f)->subsequential[0] = 1;
    // The format differs from that of the general application above: a comma stands between line
    // and output, and a miss is still written, as "OUT", when the flag is 0.
    const struct {
        int flag;
        const char *expected;
    } cases[] = {
        {1, "cat,kot\nca,OUT\nxyz,OUT\ndog,pes\n"},
        {0, "kot\nOUT\nOUT\npes\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        FILE *in = file_of("cat\nca\n\nxyz\ndog\n");   // the empty line is skipped
        FILE *out = tmpfile();
        // The result is a status of 1 here, not a number of lines.
        EXPECT_EQ(apply_trans_file_fso(out, in, f, 0, '/', c.flag), 1);
        EXPECT_EQ(file_text(out), c.expected);
        std::fclose(in);
        std::fclose(out);
    }
    rm_fsobject(f);
}

TEST(FsoTransduceFile, BoundedSimulationMatchesEveryPathWithinItsBound)
{
    fso *f = words_transducer(kWords);
    const Pairs pairs = all_pairs(f);
    // One engine serves all the calls of this test that take one, so a line must not be affected
    // by what the line before left in it.
    transducer_maxpath_engine *engine = init_transducer_maxpath_engine(16);
    ASSERT_NE(engine, nullptr);
    d_string *out = init_d_string(4);
    for (const char *line : kLines) {
        SCOPED_TRACE(line);
        // The bound of 16 is above the two outputs that "cat" has, so nothing is cut off here. out
        // is not cleared between lines: the checks need each call to start it afresh.
        const uint32_t n = transduce_string_maxpath_fso(out, f, 0, 1, line, ',', 16, engine);
        const std::vector<std::string> expected = outputs_of(pairs, line);
        EXPECT_EQ(n, expected.size());
        EXPECT_EQ(split(get_buff_d_string(out), ','), expected);
    }
    // One path only: "cat" gives one of its two outputs.
    EXPECT_EQ(transduce_string_maxpath_fso(out, f, 0, 1, "cat", ',', 1, engine), 1u);
    const std::string one = get_buff_d_string(out);
    // Which of the two paths survives a bound of 1 is left open, so either word passes.
    EXPECT_TRUE(one == "kot" || one == "gat") << one;
    free_d_string(out);
    free_transducer_maxpath_engine(engine);

    FILE *in = file_of("cat\n\nzzz\n");
    FILE *file_out = tmpfile();
    // The engine is already freed; this call takes none. The empty line of the input writes
    // nothing, and a miss is written as "zzz: OUT".
    EXPECT_EQ(apply_trans_maxpath_file_fso(file_out, in, f, 0, 1, 8, 1), 1);
    const std::string text = file_text(file_out);
    EXPECT_TRUE(text == "cat: gat,kot\nzzz: OUT\n" || text == "cat: kot,gat\nzzz: OUT\n") << text;
    std::fclose(in);
    std::fclose(file_out);
    rm_fsobject(f);
}

TEST(FsoTransduceFile, BoundedSimulationFollowsEpsilonTransitions)
{
    // a:x then ~:y to a final state; ~:- then b:z to another. ~ is the input epsilon, - the
    // output epsilon.
    tr_l143 *tr = init_tr_l143(8);
    // States 0 to 4: the branch 0, 1, 2 reads a, the branch 0, 3, 4 reads b, and both leave state
    // 0.
    for (int s = 0; s < 5; s++)
        add_state_tr_l143(tr);
    add_tr_trl143_ordered(tr, 0, 'a', 'x', 1);
    add_tr_trl143_ordered(tr, 1, '~', 'y', 2);
    add_tr_trl143_ordered(tr, 0, '~', '-', 3);
    add_tr_trl143_ordered(tr, 3, 'b', 'z', 4);
    set_type_tr_l143(tr, 2, 5);
    set_type_tr_l143(tr, 4, 5);
    fso *f = tr_l143_to_fsobject(tr);
    // ~ and - are ordinary letters until they are declared here, one for each band.
    set_epsilon_fso(f, 0, '~');
    set_epsilon_fso(f, 1, '-');
    transducer_maxpath_engine *engine = init_transducer_maxpath_engine(8);
    d_string *out = init_d_string(4);
    const struct {
        const char *text;
        uint32_t outputs;
        const char *out;
    } cases[] = {
        {"a", 1, "xy"},    // the epsilon transition after the last byte
        {"b", 1, "z"},     // the epsilon transition before a byte; its output epsilon dropped
        {"~a~", 1, "xy"},  // epsilon bytes of the text are skipped
        {"ab", 0, ""},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // For "ab", the states after a are 1 and, by epsilon, 2, and neither reads b. For "",
        // epsilon leads from 0 to 3, and neither is final.
        EXPECT_EQ(transduce_string_maxpath_fso(out, f, 0, 1, c.text, ',', 8, engine), c.outputs);
        // out still holds the text of the case before when a call starts, so the cases without
        // output also check that it is emptied.
        EXPECT_STREQ(get_buff_d_string(out), c.out);
    }
    free_d_string(out);
    free_transducer_maxpath_engine(engine);
    rm_fsobject(f);
}

TEST(FsoTransduceFile, MultiBandAutomatonAppliedToLinesKeepsItsOtherBands)
{
    // Three byte bands: the words on band 0, two readings of each letter on bands 1 and 2.
    FILE *words = file_of("c:k:1 a:o:2 t:t:3\nd:p:4 o:e:5\nd:q:6 o:r:7\n");
    alph_o *alphabets[3] = {get_alp_ascii_alph_o(0), get_alp_ascii_alph_o(0), get_alp_ascii_alph_o(0)};
    // ':' separates the bands of a transition and ' ' the transitions of a path, one path per
    // line: "c:k:1 a:o:2 t:t:3" is a path of three transitions.
    mul_l4 *m = lst_mul_l4(words, ':', ' ', 3, alphabets, QV_NONE);
    std::fclose(words);
    ASSERT_NE(m, nullptr);
    FILE *in = file_of("cat\ndo\nca\n");
    FILE *out = tmpfile();
    // Band 0 is matched against the line and bands 1 and 2 are written. "do" fits two paths and
    // gives two lines; "ca" ends before a final state and is marked as a miss.
    EXPECT_EQ(apply_trans_file_mul_l4(out, in, m, 0, '/', 1), 1);
    // The path printer ends each transition with the separator, the last one included.
    const std::vector<std::string> expected = {"ca,OUT", "cat:k:1/o:2/t:3/", "do:p:4/e:5/", "do:q:6/r:7/"};
    EXPECT_EQ(split(file_text(out), '\n'), expected);
    std::fclose(in);
    std::fclose(out);
    free_mul_l4(m);
}

TEST(FsoTransduceFile, FileOfAutomataWritesEachMatchAndPassesOverOtherTypes)
{
    fso *f = words_transducer(kWords);
    const Pairs pairs = all_pairs(f);
    const std::vector<std::vector<const char *>> automata = {{"cat", "do", "zzz"}, {"zzz"}, {"doe"}};
    FILE *in = tmpfile();
    for (const auto &words : automata) {
        at_l13 *a = init_at_l13(8);
        // State 0 must exist before the words are added from it.
        add_state_atl13(a);
        for (const char *w : words)
            add_path_tree_atl13(a, 0, w, 5);
        fso *g = at_l13_to_fsobject(a);
        ASSERT_EQ(save_fso_std(in, g), 1);
        rm_fsobject(g);
        ASSERT_EQ(write_file_type(in, 106, 777), 1);   // an entry of another type: its header only
    }
    std::rewind(in);
    FILE *out = tmpfile();
    EXPECT_EQ(apply_trans_to_aut_fso(out, in, f, 0), 2u);   // "zzz" matches nothing
    // The results are read back through the stream they were written to, so it has to return to
    // the start first.
    std::rewind(out);
    // The first automaton gives gat and kot for "cat" and ok for "do", while its "zzz" adds
    // nothing; the third gives lan. The second has no match and so no entry here.
    const std::vector<std::vector<std::string>> expected_outputs = {
        {"gat", "kot", "ok"}, {"lan"}};
    for (const auto &expected_words : expected_outputs) {
        // The type header is read first, which leaves the stream at the body that read_fsobject
        // expects.
        ASSERT_EQ(read_file_type(out, nullptr), FSO_FILE_TYPE);
        fso *r = read_fsobject(out);
        ASSERT_NE(r, nullptr);
        std::vector<std::string> got;
        path_fso *path = init_path_fso(16);
        d_string *one = init_d_string(4);
        d_string *scratch = init_d_string(4);
        fso *useful = prune_fso(r, 0);
        ASSERT_NE(useful, nullptr);
        // Paths are listed on the pruned automaton, which is an object of its own: both it and r
        // are freed below.
        for (uint32_t x = first_path_fso(path, useful, 0); x != QV_NONE; x = next_path_fso(path, useful)) {
            ASSERT_EQ(dsprint_path_fso(one, scratch, path, useful, ":", "/"), 1);
            got.push_back(get_buff_d_string(one));
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected_words);
        free_path_fso(&path);
        free_d_string(one);
        free_d_string(scratch);
        rm_fsobject(useful);
        rm_fsobject(r);
    }
    // Nothing may follow the second result, not even an empty automaton for "zzz".
    EXPECT_EQ(std::fgetc(out), EOF);
    std::fclose(in);
    std::fclose(out);
    rm_fsobject(f);
}

}  // namespace
