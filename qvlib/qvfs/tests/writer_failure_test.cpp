// Every writer of stored automata (the lazy ones included) and property records, run against
// a device that refuses a write at each point in turn: it must report the failure, never
// success on a short write, and leak nothing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "qvfs/algo/fso_dyn_det.h"
#include "qvfs/algo/fso_dyn_inter.h"
#include "qvfs/algo/fso_dyn_union.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/fso_lazy_test_support.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvtest/qv_test_support.h"

namespace {

// One row of the table: a test name and a plain function pointer, so the lambdas stored in it
// cannot capture anything.
struct WriterCase {
    const char *name;
    // True when the writer claims success, whatever value its own interface uses for that.
    bool (*write)(FILE *file);
};
// Found by gtest through the argument's namespace; without it a failing case would print the
// struct's raw bytes.
void PrintTo(const WriterCase &c, std::ostream *out) { *out << c.name; }
// gtest accepts only letters, digits and underscores here, and the names must be unique within the
// suite.
std::string name_of(const testing::TestParamInfo<WriterCase> &info) { return info.param.name; }

fso *sample()
{
    return fso_toy::make_toy({0, 3, 0}, {{0, 1, 2, 1}, {1, 3, 4, 2}, {2, 5, 6, 0}}, 2);
}

// Builds a fresh automaton for each call and removes it whether or not the write succeeded, so a
// refused write leaves nothing behind from the helper itself.
template <typename Write> bool with_sample(Write write)
{
    fso *f = sample();
    const bool ok = write(f);
    rm_fsobject(f);
    return ok;
}

template <typename Write> bool with_props(Write write)
{
    props *p = init_props(3);
    const bool ok = write(p);
    free_props(p);
    return ok;
}

// A lazy automaton over small operands (their only holder), written through its write slot:
// the operands' bodies, then its own fields.
fso_lazy_test::Table lazy_operand(uint32_t dim)
{
    // dim sets both the table's dimension and the length of each label vector, so they stay equal:
    // lazy_operand(2) has the labels (a, a) and (b, b).
    fso_lazy_test::Table t;
    t.dim = dim;
    t.types = {0, 5};
    t.trans = {{0, std::vector<uint32_t>(dim, 'a'), 1}, {1, std::vector<uint32_t>(dim, 'b'), 0}};
    return t;
}
template <typename Make> bool with_lazy(FILE *file, Make make)
{
    fso *f = make();
    // A constructor that yields nothing counts as failure, never as a written file.
    if (f == nullptr)
        return false;
    f->slots.stateType(f, 0);   // a built state is not stored, and must not disturb the writer
    const bool ok = write_fso_stream(file, f) == 1;
    rm_fsobject(f);
    return ok;
}
// The array is passed without a length, so the end mark has to stay last.
const uint32_t kLazyBands[] = {0, 0, 0, 1, 1, 0, DIF_BANDS_END};

// Each row turns its writer's result into a bool: the stream writers succeed with 1, the image
// writers with any nonzero value. The inner lambdas may capture the file because the helpers are
// templates.
const WriterCase kWriters[] = {
    {"props", [](FILE *file) { return with_props([file](props *p) { return write_props(file, p) == 1; }); }},
    {"fso_stream", [](FILE *file) { return with_sample([file](fso *f) { return write_fso_stream(file, f) == 1; }); }},
    {"saved_fso", [](FILE *file) { return with_sample([file](fso *f) { return save_fso_std(file, f) == 1; }); }},
    {"props_image",
     [](FILE *file) { return with_props([file](props *p) { return serialize_to_file_props(file, p) != 0; }); }},
    {"fso_image",
     [](FILE *file) { return with_sample([file](fso *f) { return serialize_to_file_fsobject(file, f) != 0; }); }},
    {"dyn_det", [](FILE *file) {
         // A local array is enough: with_lazy builds, writes and removes the automaton before this
         // lambda returns.
         const uint32_t order[2] = {1, 0};
         return with_lazy(file, [&] {
             return dyn_det_with_reset_type_fso(nullptr, fso_lazy_test::make_source(lazy_operand(2)), RESET_BOUND_DDF,
                                                10, DDF_ACCESS_DIRECT, order);
         });
     }},
    {"dyn_union", [](FILE *file) {
         return with_lazy(file, [] {
             return dyn_union_with_reset_type_fso(fso_lazy_test::make_source(lazy_operand(1)),
                                                  fso_lazy_test::make_source(lazy_operand(1)), 1, RESET_BOUND_DUF, 3);
         });
     }},
    {"dyn_inter", [](FILE *file) {
         return with_lazy(file, [] {
             return dyn_inter_match_1_with_reset_type_fso(fso_lazy_test::make_source(lazy_operand(2)),
                                                          fso_lazy_test::make_source(lazy_operand(1)), 1, 1, 0,
                                                          kLazyBands, RESET_NORESET_DIF, 7);
         });
     }},
};

class WriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterFailure, ReportsEveryRefusedWrite)
{
    qv_test::ErrorRecorder errors;
    const std::string bytes = qv_test::run_write_failure_loop(GetParam().write);
    // A writer that put out nothing would never meet a refusal, and the loop would prove nothing.
    EXPECT_FALSE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Qvfs, WriterFailure, testing::ValuesIn(kWriters), name_of);

// These two writers take a path and not an open FILE, so they need the loop that works on saved
// files.
TEST(WriterFailure, SavedFilesReportACut)
{
    qv_test::ErrorRecorder errors;
    const std::string saved = qv_test::run_save_failure_loop(
        [](const std::string &path) { return with_sample([&](fso *f) { return save_fso(path.c_str(), f) == 1; }); });
    EXPECT_FALSE(saved.empty());
    const std::string dot = qv_test::run_save_failure_loop([](const std::string &path) {
        // Success is 0 here, while save_fso above reports it with 1.
        return with_sample([&](fso *f) { return save_graphviz(path.c_str(), f) == 0; });
    });
    EXPECT_FALSE(dot.empty());
}

}  // namespace
