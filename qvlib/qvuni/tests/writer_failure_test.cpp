// Every writer of a stored file, run against a device that refuses a write at each point in
// turn: it must report the failure, never success on a short write, and leak nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "qvtest/qv_test_support.h"
#include "qvuni/case_mapping.h"
#include "qvuni/lltab.h"
#include "qvuni/ucs2.h"
#include "qvuni/unicode_db.h"

namespace {

// A writer: builds a small object, writes it to the stream, frees it; true for a success.
// The tables of code points are large whatever they hold: their points of failure are
// sampled (max_points).
struct WriterCase {
    // gtest uses this as the last part of the test's name, so it must be unique within its table
    // and hold only letters, digits and underscores.
    const char *name;
    // A plain function pointer, so the lambdas in the tables capture nothing at this level. Each
    // call builds its own object, which lets the failure loop call it again and again without
    // state from an earlier run.
    bool (*write)(FILE *file);
    // A row that leaves this out gets 2048; the rows with large tables pass kSampled instead.
    uint64_t max_points = 2048;
};
// gtest finds this by argument-dependent lookup when it prints a parameter.
void PrintTo(const WriterCase &c, std::ostream *out) { *out << c.name; }
std::string name_of(const testing::TestParamInfo<WriterCase> &info) { return info.param.name; }

constexpr uint64_t kSampled = 128;

// Like the other with_ helpers, it keeps the writer's result in ok and frees the object before
// returning, so a refused write takes the same path through the release as a good one.
template <class Write>
bool with_lltab(Write write)
{
    lltab *table = init_lltab();
    set_at_lltab(table, 0x41, 0x61);
    set_at_lltab(table, 0x263A, 7);
    // 0x10FFF is above 0xFFFF, so the table also holds a key that does not fit in 16 bits.
    set_at_lltab(table, 0x10FFF, 9);
    const bool ok = write(table);
    rm_lltab(table, 0);
    return ok;
}

template <class Write>
bool with_ddim_lltab(Write write)
{
    ddim_lltab *table = init_ddim_lltab();
    // A key here is a pair: A (0x41) with combining acute (0x301) gives 0xC1, and the next line
    // maps e with combining grave to 0xE8.
    set_at_ddim_lltab(table, 0x41, 0x301, 0xC1);
    set_at_ddim_lltab(table, 0x65, 0x300, 0xE8);
    const bool ok = write(table);
    rm_ddim_lltab(table, 0);
    return ok;
}

template <class Write>
bool with_case_mapping(Write write)
{
    // Nothing is added to the mapping; it is written just as its init function leaves it.
    case_mapping *cm = init_case_mapping();
    const bool ok = write(cm);
    rm_case_mapping(cm, 0);
    return ok;
}

template <class Write>
bool with_punc_mapping(Write write)
{
    uni_punc_mapping *pm = init_uni_punc_mapping();
    const bool ok = write(pm);
    rm_uni_punc_mapping(pm, 0);
    return ok;
}

template <class Write>
bool with_unicode_db(Write write)
{
    unicode_db *db = init_unicode_db();
    const bool ok = write(db);
    rm_unicode_db(db, 0);
    return ok;
}

// Success looks different from writer to writer, so each row turns it into a bool: putc16 and
// putunic give back the unit written, the write_ functions give 1.
const WriterCase kWriters[] = {
    {"putc16", [](FILE *f) { return putc16(0x263A, f, 1) == 0x263A; }},
    {"putunic", [](FILE *f) { return putunic(0x263A, f, 0) == 0x263A; }},
    {"putunis",
     [](FILE *f) {
         // The 0 ends the text. The expected result is the last unit before it, 'z', so a run that
         // stops at 'a' or 0x263A does not count as a success.
         static const uint16_t text[] = {'a', 0x263A, 'z', 0};
         return putunis(text, f, 0) == 'z';
     }},
    {"lltab", [](FILE *f) { return with_lltab([&](lltab *t) { return write_lltab(f, t) == 1; }); }},
    {"ddim_lltab", [](FILE *f) { return with_ddim_lltab([&](ddim_lltab *t) { return write_ddim_lltab(f, t) == 1; }); }},
    {"case_mapping",
     [](FILE *f) { return with_case_mapping([&](case_mapping *cm) { return write_case_mapping(f, cm) == 1; }); },
     kSampled},
    {"uni_punc_mapping",
     [](FILE *f) { return with_punc_mapping([&](uni_punc_mapping *pm) { return write_uni_punc_mapping(f, pm) == 1; }); },
     kSampled},
    {"unicode_db",
     [](FILE *f) { return with_unicode_db([&](unicode_db *db) { return write_unicode_db(f, db) == 1; }); }, kSampled},
};

class WriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterFailure, ReportsEveryRefusedWrite)
{
    // The loop does the checking at each point of failure; an empty string back from it fails the
    // test here.
    const std::string bytes = qv_test::run_write_failure_loop(GetParam().write, GetParam().max_points);
    EXPECT_FALSE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Qvuni, WriterFailure, testing::ValuesIn(kWriters), name_of);

// Memory images map the file they are written to: a real file that stops growing.
const WriterCase kImageWriters[] = {
    {"case_mapping",
     [](FILE *f) { return with_case_mapping([&](case_mapping *cm) { return serialize_to_file_case_mapping(f, cm) != 0; }); },
     kSampled},
    {"uni_punc_mapping",
     [](FILE *f) {
         // The serialize functions count as successful on any value but 0, where the write_
         // functions must give exactly 1.
         return with_punc_mapping([&](uni_punc_mapping *pm) { return serialize_to_file_uni_punc_mapping(f, pm) != 0; });
     },
     kSampled},
};

class ImageWriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(ImageWriterFailure, ReportsAFileCutShort)
{
    const std::string bytes = qv_test::run_file_write_failure_loop(GetParam().write, GetParam().max_points);
    EXPECT_FALSE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Qvuni, ImageWriterFailure, testing::ValuesIn(kImageWriters), name_of);

// A plain TEST may share the name of the parameterized fixture, because gtest lists the
// instantiated suite as Qvuni/WriterFailure.
TEST(WriterFailure, SavedFilesReportACut)
{
    // The save functions take a path and not an open FILE, so they do not fit WriterCase and are
    // run here one after another. EXPECT_FALSE does not stop the test, so a failure in one still
    // lets the others run.
    EXPECT_FALSE(qv_test::run_save_failure_loop(
                     [](const std::string &path) {
                         return with_case_mapping([&](case_mapping *cm) { return save_case_mapping(path.c_str(), cm) == 1; });
                     },
                     kSampled)
                     .empty());
    EXPECT_FALSE(qv_test::run_save_failure_loop(
                     [](const std::string &path) {
                         return with_punc_mapping(
                             [&](uni_punc_mapping *pm) { return save_uni_punc_mapping(path.c_str(), pm) == 1; });
                     },
                     kSampled)
                     .empty());
    EXPECT_FALSE(qv_test::run_save_failure_loop(
                     [](const std::string &path) {
                         return with_unicode_db([&](unicode_db *db) { return save_unicode_db(path.c_str(), db) == 1; });
                     },
                     kSampled)
                     .empty());
}

}  // namespace
