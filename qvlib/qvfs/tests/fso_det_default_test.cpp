// Tests of determinisation with a default letter on the default band.
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_det_default.h"
#include "qvfs/tests/fso_det_test_support.h"
#include "qvtest/qv_test_support.h"

using namespace fso_det_test;

namespace {

constexpr uint32_t DEF = 9;

Table with_default(uint32_t dim, std::vector<int32_t> types, std::vector<Tr> trans)
{
    Table t;
    t.dim = dim;
    t.types = std::move(types);
    t.trans = std::move(trans);
    t.default_letter = DEF;
    return t;
}

std::vector<Tr> sorted(std::vector<Tr> v)
{
    std::sort(v.begin(), v.end(), [](const Tr &x, const Tr &y) {
        return std::tie(x.from, x.labels, x.to) < std::tie(y.from, y.labels, y.to);
    });
    return v;
}

TEST(DetDefault, DefaultDoesNotCoverExplicitLetters)
{
    Built in(with_default(1, {0, 5, 5}, {{0, {'a'}, 1}, {0, {DEF}, 2}}));
    FsoPtr out(det_fsobject(nullptr, in.get(), 0));
    ASSERT_NE(out, nullptr);
    Table r = read_back(out.get());
    // AT_L13 keeps letters ascending: the default (9) is met first, so {2} is state 1.
    EXPECT_EQ(sorted(r.trans), sorted({{0, {'a'}, 2}, {0, {DEF}, 1}}));
    EXPECT_EQ(r.types, (std::vector<int32_t>{0, 5, 5}));
}

TEST(DetDefault, MembersWithoutTheLetterFollowTheirDefault)
{
    // Set {1, 2}: 1 has b to 3, 2 has the default to 4.
    Built in(with_default(1, {0, 0, 0, 5, 5}, {{0, {'a'}, 1}, {0, {'a'}, 2}, {1, {'b'}, 3}, {2, {DEF}, 4}}));
    FsoPtr out(det_fsobject(nullptr, in.get(), 0));
    ASSERT_NE(out, nullptr);
    fso *o = out.get();
    Table r = read_back(o);
    std::vector<Tr> at1 = sorted(from_state(r, 1));
    ASSERT_EQ(at1.size(), 2u);
    // b goes to {3,4}, the default to {4}: two distinct sets, {3,4} first met.
    EXPECT_EQ(at1[0].labels, std::vector<uint32_t>{DEF});
    EXPECT_EQ(at1[1].labels, std::vector<uint32_t>{'b'});
    EXPECT_EQ(at1[1].to, 2u);
    EXPECT_EQ(at1[0].to, 3u);
}

TEST(DetDefault, TrashStateIsStateOneAndLeavesOtherSets)
{
    // 0 a to {2, 1(trash)}; the trash alone stays a set of its own.
    Table t = with_default(1, {0, 0, 5}, {{0, {'a'}, 1}, {0, {'a'}, 2}, {0, {'b'}, 1}, {1, {DEF}, 1}});
    t.trash = 1;
    Built in(t);
    FsoPtr out(det_fsobject(nullptr, in.get(), 0));
    ASSERT_NE(out, nullptr);
    Table r = read_back(out.get());
    EXPECT_EQ(out->slots.props(out.get())->trash_state, 1u);
    EXPECT_TRUE(from_state(r, 1).empty());
    EXPECT_EQ(r.types[1], 0);
    EXPECT_EQ(sorted(from_state(r, 0)), sorted({{0, {'a'}, 2}, {0, {'b'}, 1}}));
    EXPECT_EQ(r.types[2], 5);
}

// The byte form warns, the general one reports an error; the later type stands in both.
TEST(DetDefault, ConflictingTypes)
{
    {
        qv_test::ErrorRecorder errors;
        Built in(with_default(1, {0, 2, 6}, {{0, {'a'}, 1}, {0, {'a'}, 2}}));
        FsoPtr out(det_fsobject(nullptr, in.get(), 0));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
        EXPECT_NE(errors.last().find("Merging states with different terminal types"), std::string::npos);
        EXPECT_EQ(out->slots.stateType(out.get(), 1), 6);
    }
    {
        qv_test::ErrorRecorder errors;
        Built in(with_default(2, {0, 2, 6}, {{0, {'a', 'x'}, 1}, {0, {'a', 'x'}, 2}}));
        FsoPtr out(det_fsobject(nullptr, in.get(), 0));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        EXPECT_EQ(errors.last(), "Merging states with different terminal types");
        EXPECT_EQ(out->slots.stateType(out.get(), 1), 6);
    }
}

// On a second band the default letter copies the letter read: D:D at a member without b
// gives b:b.
TEST(DetDefault, BandDefaultLetterCopiesTheLetter)
{
    Table t = with_default(2, {0, 0, 0, 5, 5},
                           {{0, {'a', 'a'}, 1}, {0, {'a', 'a'}, 2}, {1, {'b', 'c'}, 3}, {2, {DEF, DEF}, 4}});
    Built in(t);
    in.get()->slots.props(in.get())->defaults[1] = DEF;
    FsoPtr out(det_fsobject(nullptr, in.get(), 0));
    ASSERT_NE(out, nullptr);
    std::vector<Tr> at1 = from_state(read_back(out.get()), 1);
    std::vector<std::vector<uint32_t>> labels;
    for (const Tr &tr : at1)
        labels.push_back(tr.labels);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::vector<uint32_t>>{{DEF, DEF}, {'b', 'b'}, {'b', 'c'}}));
}

TEST(DetDefault, TraceShowsTheSets)
{
    Built in(with_default(1, {0, 5}, {{0, {'a'}, 1}}));
    set_trace_det_default_ascii_fsobject_buff(1);
    testing::internal::CaptureStderr();
    FsoPtr out(det_fsobject(nullptr, in.get(), 0));
    std::string text = testing::internal::GetCapturedStderr();
    set_trace_det_default_ascii_fsobject_buff(0);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(text.find("** FUNCTION det_default_ascii_fsobject_buff **\n[q,n](set)\n[0,1] (0):"), std::string::npos)
        << text;
    EXPECT_NE(text.find("[1,2] (1):"), std::string::npos) << text;
    EXPECT_NE(text.find("** END OF FUNCTION **\n"), std::string::npos);
}

}  // namespace

// On several bands a member's default applies to a letter another member spells out, even
// when that member's transition carries other letters on the other bands.
TEST(DetDefault, DefaultAppliesBesideAnExplicitLetterOfOtherBands)
{
    Table t = with_default(3, {0, 0, 0, 5, 5},
                           {{0, {'a', 'a', 0}, 1}, {0, {'a', 'a', 0}, 2}, {1, {'b', 7, 49}, 3}, {2, {DEF, DEF, 0}, 4}});
    Built in(t);
    in.get()->slots.props(in.get())->defaults[1] = DEF;
    FsoPtr out(det_fsobject(nullptr, in.get(), 0));
    ASSERT_NE(out, nullptr);
    const Table r = read_back(out.get());
    const std::vector<Tr> at1 = sorted(from_state(r, 1));
    ASSERT_EQ(at1.size(), 3u);
    EXPECT_EQ(at1[0].labels, (std::vector<uint32_t>{DEF, DEF, 0}));
    EXPECT_EQ(at1[1].labels, (std::vector<uint32_t>{'b', 7, 49}));
    EXPECT_EQ(at1[2].labels, (std::vector<uint32_t>{'b', 'b', 0}));
    EXPECT_EQ(at1[2].to, at1[0].to);   // the copy of b goes where the default goes
    EXPECT_NE(at1[1].to, at1[0].to);
}
