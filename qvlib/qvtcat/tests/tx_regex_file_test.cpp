// Expression matchers as the builder makes them, through the pattern-data stream and back:
// the record read is the one built (no failure table appears), so matching still takes it
// for the automaton kind and finds the same matches; a layout without the set table refuses
// the matcher instead of storing one that would read its set numbers as values.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvstd/common_options.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tests/tx_match_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_combine.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtest/qv_test_support.h"

namespace {

struct WriteDate {
    int32_t previous = get_qv_write_time_stamp();
    explicit WriteDate(int32_t date) { set_qv_write_time_stamp(date); }
    ~WriteDate() { set_qv_write_time_stamp(previous); }
    WriteDate(const WriteDate &) = delete;
    WriteDate &operator=(const WriteDate &) = delete;
};

std::string record_of(const tx_data *data)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tx_data(f, data), 1); });
}

tx_data *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_tx_data(f); });
}

// The builder's matcher of "expression,value" lines.
fpat *built_matcher(const qv_test::ScratchDir &dir, const std::vector<std::string> &lines, int insensitive)
{
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    fpat *m = build_simple_regex_fpat_tx_data(dir.write(insensitive ? "i.txt" : "r.txt", text).c_str(), insensitive);
    if (m != nullptr)
        m->top.count = 1;   // the record's use
    return m;
}

std::vector<std::set<tx_call_test::Match>> matches_in(const tx_data *data, const std::vector<std::string> &texts)
{
    std::vector<std::set<tx_call_test::Match>> out;
    tx_call_test::Session s;
    for (const std::string &text : texts) {
        match_analyze_tx_new(s.result, text.c_str(), data, s.context, s.engine, nullptr);
        out.push_back(tx_call_test::matches_of(s.result, data));
    }
    return out;
}

struct Shape {
    const char *name;
    std::vector<std::string> regex_lines;   // values name the pattern NUMBER (5)
    std::vector<std::string> iregex_lines;  // and CODE (6)
    std::vector<std::string> texts;
};

std::vector<std::string> many_lines()
{
    // Enough expressions for a union tree several levels deep, sharing prefixes.
    std::vector<std::string> lines;
    for (int i = 0; i < 40; i++)
        lines.push_back("w" + std::to_string(i % 7) + "x" + std::to_string(i) + "[0-9]*,5:m" + std::to_string(i));
    lines.push_back("w[0-9]x[0-9]+,5:any");
    return lines;
}

void PrintTo(const Shape &shape, std::ostream *os) { *os << shape.name; }

class TxRegexFile : public ::testing::TestWithParam<Shape> {};

TEST_P(TxRegexFile, BuiltMatchersMatchTheSameAfterTheStream)
{
    const Shape &shape = GetParam();
    tx_test::fixture fx(tx_call_test::main_set());
    tx_data *d = fx.data;
    rm_fpat(d->regex_fpat, 0);
    rm_fpat(d->iregex_fpat, 0);
    d->regex_fpat = built_matcher(fx.dir, shape.regex_lines, 0);
    d->iregex_fpat = shape.iregex_lines.empty() ? nullptr : built_matcher(fx.dir, shape.iregex_lines, 1);
    ASSERT_NE(d->regex_fpat, nullptr);
    ASSERT_EQ(d->regex_fpat->fail, nullptr);
    ASSERT_NE(d->regex_fpat->extra, nullptr);

    const auto before = matches_in(d, shape.texts);
    bool any = false;
    for (const auto &found : before)
        for (const auto &m : found)
            any = any || m.name == "NUMBER" || m.name == "CODE";
    ASSERT_TRUE(any) << "the texts must reach the expressions";

    const std::string bytes = record_of(d);
    tx_data *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    const fpat *built[] = {d->regex_fpat, d->iregex_fpat};
    const fpat *read[] = {back->regex_fpat, back->iregex_fpat};
    for (int slot = 0; slot < 2; slot++) {
        const fpat *m = read[slot];
        if (m == nullptr)
            continue;
        // Read back in the representation it was built in: matching picks its walk by it.
        ASSERT_NE(m->forward, nullptr);
        EXPECT_EQ(m->forward->type, built[slot]->forward->type);
        EXPECT_EQ(m->forward->nb_states, built[slot]->forward->nb_states);
        EXPECT_EQ(m->fail, nullptr);
        EXPECT_EQ(m->fail_count, 0u);
        EXPECT_EQ(m->reversed, nullptr);
        ASSERT_NE(m->extra, nullptr);
        EXPECT_EQ(m->extra_rows, static_cast<int32_t>(m->extra->nb_rows));
    }
    EXPECT_EQ(back->iregex_fpat != nullptr, !shape.iregex_lines.empty());
    EXPECT_EQ(matches_in(back, shape.texts), before);
    EXPECT_EQ(record_of(back), bytes);
    rm_tx_data(back, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TxRegexFile,
    ::testing::Values(
        Shape{"One", {"4[0-9],5"}, {}, {"Cat 42 and 7", "41"}},
        // Expressions matching the same strings: their final states carry merged sets.
        Shape{"Overlapping",
              {"4[0-9],5:a", "[0-9]+,5:b", "42|abc,5:c", "a[a-z]c,5:d", "abc,5:e"},
              {},
              {"Cat 42 abc 7", "aqc 400"}},
        Shape{"Many", many_lines(), {}, {"w3x10 w0x7 w5x40", "w1x1 w2x2"}},
        Shape{"BothSlots", {"4[0-9],5", "[0-9][0-9],5:two"}, {"abc[0-9],6", "ab+c,6:b"}, {"ABC7 42 abbc", "abc1"}}),
    [](const ::testing::TestParamInfo<Shape> &info) { return std::string(info.param.name); });

// Before 2010 the matcher layout has no set table: writing an expression matcher there is
// refused, with the pattern data holding it, rather than storing set numbers as values.
TEST(TxRegexFileOldLayout, AnExpressionMatcherIsRefusedWhereItsSetsHaveNoPlace)
{
    tx_test::fixture fx(tx_call_test::main_set());
    tx_data *d = fx.data;
    rm_fpat(d->regex_fpat, 0);
    d->regex_fpat = built_matcher(fx.dir, {"4[0-9],5:a", "[0-9]+,5:b"}, 0);
    ASSERT_NE(d->regex_fpat, nullptr);
    qv_test::ErrorRecorder errors;
    {
        WriteDate date(20090101);
        EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_fpat(f, d->regex_fpat), 0); }), "");
        EXPECT_TRUE(errors.any_contains("extra table cannot be written in version 9"));
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tx_data(f, d), 0); });
    }
    // The newest layout still takes it.
    qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_fpat(f, d->regex_fpat), 1); });
}

}   // namespace
