// A TR_L143 applied to strings and to files line by line, and its path listings.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/tr_l143_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/algo/tr_l143_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/file_cookies.h"

using tr_l143_test::TrPtr;

namespace {

// Deleter that makes unique_ptr release a d_string through free_d_string instead of delete.
struct FreeDString {
    void operator()(d_string *s) const { free_d_string(s); }
};
using DStringPtr = std::unique_ptr<d_string, FreeDString>;

struct Arc {
    uint32_t from, in, out, to;
};

// Builds a byte-output transducer from plain lists. States are numbered in the order they are
// added, so all of them are created before an arc or a final names one by number.
TrPtr transducer(uint32_t states, const std::vector<Arc> &arcs, const std::vector<uint32_t> &finals)
{
    TrPtr tr(init_tr_l143(states));
    for (uint32_t s = 0; s < states; s++)
        add_state_tr_l143(tr.get());
    for (const Arc &a : arcs)
        add_tr_trl143_ordered(tr.get(), a.from, a.in, a.out, a.to);
    for (uint32_t f : finals)
        set_type_tr_l143(tr.get(), f, TR_L143_TERMINAL);
    return tr;
}

// a -> x | y, ab -> xz, with '#' the output epsilon: ac -> q.
TrPtr sample()
{
    // The two a-arcs to state 1 give one input two outputs. The a:# arc to state 3, which is not
    // final, yields nothing until c is read.
    TrPtr tr = transducer(5, {{0, 'a', 'x', 1}, {0, 'a', 'y', 1}, {1, 'b', 'z', 2}, {0, 'a', '#', 3}, {3, 'c', 'q', 4}},
                          {1, 2, 4});
    tr->props->epsilon[1] = '#';
    return tr;
}

// Builds a tree automaton of a, ab and b, then turns it into a transducer that gives each word a
// number. The tests below rely on ab being 1 and b being 2.
TrPtr numbering()
{
    std::unique_ptr<at_l13, void (*)(at_l13 *)> a(init_at_l13(4), free_at_l13);
    // State 0 must exist first, as every word is added as a path starting from it.
    add_state_atl13(a.get());
    for (const char *w : {"a", "ab", "b"})
        add_path_tree_atl13(a.get(), 0, w, AT_L13_TERMINAL);
    TrPtr tr(init_tr_l143(1));
    EXPECT_EQ(order_atl13_trl143(tr.get(), a.get()), 1);
    return tr;
}

// Runs an application on in-memory input and returns the bytes it wrote. The callback takes the
// output stream first, then the input; the input is closed here, the output belongs to
// bytes_written_by.
std::string file_output(const std::string &input, const std::function<void(FILE *, FILE *)> &run)
{
    return qv_test::bytes_written_by([&](FILE *out) {
        FILE *in = qv_test::stream_of(input);
        run(out, in);
        p_fclose(in);
    });
}

struct StringCase {
    const char *input;
    // Band the input is read on; the other band is written. With 1 the sample runs backwards, so
    // xz gives ab.
    uint32_t band;
    uint32_t outputs;
    const char *text;
};

TEST(TrL143Strings, EveryOutputOfAStringEndsWithALineFeed)
{
    TrPtr tr = sample();
    const StringCase cases[] = {
        {"a", 0, 2, "x\ny\n"},
        {"ab", 0, 2, "xz\nyz\n"},
        {"ac", 0, 1, "q\n"},   // the epsilon output is left out
        {"b", 0, 0, ""},
        {"", 0, 0, ""},
        {"xz", 1, 1, "ab\n"},
    };
    DStringPtr ds(init_d_string(4));
    for (const StringCase &c : cases) {
        SCOPED_TRACE(c.input);
        // Old content must be replaced, even when there is no output: b and the empty string have
        // to leave an empty buffer.
        strcpy_d_string(ds.get(), "stale");
        EXPECT_EQ(transduce_string_tr_l143(ds.get(), tr.get(), c.band, c.input, 1), c.outputs);
        EXPECT_EQ(std::string(get_buff_d_string(ds.get())), c.text);
    }
    EXPECT_EQ(transduce_string_tr_l143(ds.get(), tr.get(), 0, nullptr, 2), 0u);
    EXPECT_EQ(transduce_string_tr_l143(ds.get(), tr.get(), 0, "ab", 0), 2u);   // a new engine, freed after
}

TEST(TrL143Strings, NonByteOutputsAreRefused)
{
    TrPtr tr = numbering();
    DStringPtr ds(init_d_string(4));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(transduce_string_tr_l143(ds.get(), tr.get(), 0, "ab", 0), 0u);
    EXPECT_EQ(errors.last(), "String transduction needs byte outputs.\n");
}

TEST(TrL143Strings, NumberingFileApplications)
{
    TrPtr tr = numbering();
    qv_test::ErrorRecorder errors;
    // The carriage return of the second line is not part of the word. An unknown word gives a bare
    // OUT, without the echoed input.
    EXPECT_EQ(file_output("ab\nb\r\nzz\n", [&](FILE *o, FILE *i) { apply_trans_nadd_to_file(o, i, tr.get(), 1); }),
              "ab,1\nb,2\nOUT\n");
    EXPECT_EQ(file_output("ab\nzz\n", [&](FILE *o, FILE *i) { apply_trans_to_file(o, i, tr.get(), 0); }), "1\nOUT\n");
    // The inverse direction, from number to word. A number without a word is echoed with OUT, and
    // a line that is not a number shows up as 0.
    EXPECT_EQ(file_output("1\n7\nx\n", [&](FILE *o, FILE *i) { apply_trans_n_to_string_file_tr_l143(o, i, tr.get(), 1); }),
              "1,ab\n7,OUT\n0,OUT\n");
    EXPECT_EQ(file_output("2\n", [&](FILE *o, FILE *i) { apply_trans_n_to_string_file_tr_l143(o, i, tr.get(), 0); }),
              "b\n");
    EXPECT_EQ(file_output("k1;ab\nk2;q\n", [&](FILE *o, FILE *i) { EXPECT_EQ(mkdic_app_trans_info(o, i, tr.get(), ';'), 1); }),
              "k1;1\nk2;OUT\n");
    // A line without the separator ends the run with 0: what was written for k1 stays, and k3 is
    // not reached.
    EXPECT_EQ(file_output("k1;ab\nbad\nk3;a\n",
                          [&](FILE *o, FILE *i) { EXPECT_EQ(mkdic_app_trans_info(o, i, tr.get(), ';'), 0); }),
              "k1;1\n");
    EXPECT_EQ(errors.last(), "The input lines must have the format <KEY><SEP><INFO>.\n");

    TrPtr bytes = sample();
    // Byte outputs are no numbering, so nothing is written and only the error tells.
    EXPECT_EQ(file_output("1\n", [&](FILE *o, FILE *i) { apply_trans_n_to_string_file_tr_l143(o, i, bytes.get(), 0); }), "");
    EXPECT_EQ(errors.last(), "error 0\n");
}

TEST(TrL143Strings, FileApplicationChoosesByTransducer)
{
    TrPtr num = numbering();
    EXPECT_EQ(file_output("ab\n", [&](FILE *o, FILE *i) { apply_trans_file_tr_l143(o, i, num.get(), 0, 0, 1); }),
              "ab,1\n");
    // Band 1 on a numbering transducer selects the number-to-word application.
    EXPECT_EQ(file_output("2\n", [&](FILE *o, FILE *i) { apply_trans_file_tr_l143(o, i, num.get(), 1, 0, 0); }), "b\n");
    TrPtr tr = sample();
    const std::string input = "a\n\nab\nzz\n";
    // Besides two matching words, an empty line, which gets no entry in any of the three layouts,
    // and a word without output.
    EXPECT_EQ(file_output(input, [&](FILE *o, FILE *i) { apply_trans_file_tr_l143(o, i, tr.get(), 0, 0, 0); }),
              "x\ny\nxz\nyz\n");
    // Each entry is the input, a colon, the outputs with a line feed each, then one more line
    // feed. This leaves a blank line after a and ab, but not after zz, which has no outputs.
    EXPECT_EQ(file_output(input, [&](FILE *o, FILE *i) { apply_trans_file_tr_l143(o, i, tr.get(), 0, 0, 1); }),
              "a:x\ny\n\nab:xz\nyz\n\nzz:\n");
    // Here a comma follows every output, the last included, and the entry stays on one line.
    EXPECT_EQ(file_output(input, [&](FILE *o, FILE *i) { apply_trans_file_tr_l143(o, i, tr.get(), 0, 0, 2); }),
              "a:x,y,\nab:xz,yz,\nzz:\n");
}

TEST(TrL143Strings, PathListingsNameEveryFinalPath)
{
    TrPtr num = numbering();
    // a is a prefix of the first path through first cells and is listed too.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *o) { EXPECT_EQ(lst_path_tr_l143(o, num.get()), 3u); }), "a\nab\nb\n");

    TrPtr tr = sample();
    // With c as input epsilon, the path a:# c:q reads as "a q". It is listed first although its
    // arc was added after those of x and y, so the listing does not follow insertion order.
    tr->props->epsilon[0] = 'c';
    DStringPtr buf(init_d_string(4));
    path_tr_l143 it;
    EXPECT_EQ(lst_matching_tr_l143(buf.get(), nullptr, tr.get(), &it), 5u);
    EXPECT_EQ(std::string(get_buff_d_string(buf.get())), "a q\na x\nab xz\na y\nab yz\n");

    // A lone state that is not final has no path to list, not even the empty one.
    TrPtr empty = transducer(1, {}, {});
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *o) { EXPECT_EQ(lst_path_tr_l143(o, empty.get()), 0u); }), "");
}

}  // namespace
