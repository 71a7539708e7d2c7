// Every writer of a stored file, run against a device that refuses a write at each point in
// turn: it must report the failure, never success on a short write, and leak nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/at_val.h"
#include "zade/g_hash_long.h"
#include "zade/g_hash_string.h"
#include "zade/hash_alph.h"
#include "zade/hash_long.h"
#include "zade/hash_map.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/l_list.h"
#include "zade/lset.h"
#include "zade/slp.h"
#include "zade/static_hash_long.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"
#include "zade/tsort.h"

namespace {

// A writer: builds a small object, writes it to the stream, frees it; true for a success.
struct WriterCase {
    // Becomes part of the test's name, so it must be unique within its table and made of letters,
    // digits and underscores only, as gtest demands.
    const char *name;
    // A plain function pointer, so the lambdas in the tables cannot capture anything. The failure
    // loops call it again and again, which is why each call builds its object anew and frees it
    // before returning.
    bool (*write)(FILE *file);
};
// gtest finds this by its name and prints the case with it; without it a failure would show the
// raw bytes of the struct.
void PrintTo(const WriterCase &c, std::ostream *out) { *out << c.name; }
std::string name_of(const testing::TestParamInfo<WriterCase> &info) { return info.param.name; }

// The same three keys with either strings or integers as values. The empty string of "beta" covers
// a value of length zero. The caller owns the table.
hash_string *three_keys(int with_values)
{
    hash_string *table = init_hash_string(8, with_values);
    if (with_values) {
        add_string_elt_hash_string(table, "alpha", "one");
        add_string_elt_hash_string(table, "beta", "");
        add_string_elt_hash_string(table, "gamma", "three");
    } else {
        add_elt_hash_string(table, "alpha", 1);
        add_elt_hash_string(table, "beta", 2);
        add_elt_hash_string(table, "gamma", 3);
    }
    return table;
}

// Key 5 is added twice, with 50 and 51, and -7 covers a negative key.
hash_long *three_longs()
{
    hash_long *table = init_hash_long(8);
    add_elt_hash_long(table, 5, 50);
    add_elt_hash_long(table, -7, 70);
    add_elt_hash_long(table, 5, 51);
    return table;
}

// The with_ helpers share one pattern: build, call write, keep its answer, free, return the
// answer. Freeing comes after a refused write too, so a leak found by the loop belongs to the
// writer and not to the test.
template <class Write>
bool with_hash_string(int with_values, Write write)
{
    hash_string *table = three_keys(with_values);
    const bool ok = write(table);
    free_hash_string(table);
    return ok;
}

// The source table is freed before the write, so the frozen form has to stand on its own by then.
template <class Write>
bool with_static_hash_string(int with_values, Write write)
{
    hash_string *table = three_keys(with_values);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    free_hash_string(table);
    const bool ok = write(frozen);
    free_static_hash_string(frozen);
    return ok;
}

template <class Write>
bool with_static_hash_long(Write write)
{
    hash_long *table = three_longs();
    static_hash_long *frozen = hash_long_to_static_hash_long(table);
    free_hash_long(table);
    const bool ok = write(frozen);
    rm_static_hash_long(frozen, 0);
    return ok;
}

// One builder for both states of the table: freezing, when asked for, comes after the last element
// is added and before the write.
template <class Write>
bool with_g_hash_long(bool frozen, Write write)
{
    g_hash_long *table = init_g_hash_long(8);
    add_elt_g_hash_long(table, 3, 30);
    add_elt_g_hash_long(table, -4, 40);
    if (frozen)
        freeze_g_hash_long(table);
    const bool ok = write(table);
    rm_g_hash_long(table, 0);
    return ok;
}

template <class Write>
bool with_g_hash_string(bool frozen, Write write)
{
    g_hash_string *table = init_g_hash_string(8, 1);
    add_string_elt_g_hash_string(table, "key", "value");
    add_string_elt_g_hash_string(table, "other", "");
    if (frozen)
        freeze_g_hash_string(table);
    const bool ok = write(table);
    rm_g_hash_string(table, 0);
    return ok;
}

// One entry is set with a number and the other with a string, so both kinds of value are written.
template <class Write>
bool with_hash_map(Write write)
{
    hash_map *map = init_hash_map(8);
    set_hash_map(map, "first", 1);
    set_info_hash_map(map, "second", "two");
    const bool ok = write(map);
    free_hash_map(map);
    return ok;
}

// Each sequence is passed as an array closed by QV_END_OF_LIST; without that mark the call would
// have no way to know its length. The second holds a single negative element.
template <class Write>
bool with_lset(Write write)
{
    lset *set = init_lset(16, 64);
    const int32_t first[] = {1, 2, 3, static_cast<int32_t>(QV_END_OF_LIST)};
    const int32_t second[] = {-4, static_cast<int32_t>(QV_END_OF_LIST)};
    in_add_lset(set, first);
    in_add_lset(set, second);
    const bool ok = write(set);
    free_lset(set);
    return ok;
}

template <class Write>
bool with_slp(Write write)
{
    slp *set = init_slp(16);
    in_add_slp(set, 1, 2);
    in_add_slp(set, -3, 4);
    const bool ok = write(set);
    free_slp(set);
    return ok;
}

// The attribute "empty" has an empty value, so the writer must also handle a string of length
// zero.
template <class Write>
bool with_at_val(Write write)
{
    at_val *map = init_at_val();
    set_info_at_val(map, "lang", "fr");
    set_info_at_val(map, "empty", "");
    const bool ok = write(map);
    rm_at_val(map, 0);
    return ok;
}

// The two alphabet kinds that write themselves (hash_alph has no writer), with a few strings.
alph_o *alphabet_of_kind(int kind)
{
    // The table goes into the alphabet and is not freed here; the caller has only the alphabet to
    // remove. In the other branch the table is just the source of the frozen form, so it is freed
    // at once and the frozen form is handed over instead.
    if (kind == 0)
        return hash_string_to_alph_o(three_keys(0));
    hash_string *table = three_keys(0);
    static_hash_string *frozen = hash_string_to_static_hash_string(table);
    free_hash_string(table);
    return static_hash_string_to_alph_o(frozen);
}

// The kind is a template parameter and not an argument, so that write_alphabet<0> and
// write_alphabet<1> are plain functions that fit WriterCase.
template <int kind>
bool write_alphabet(FILE *file)
{
    alph_o *a = alphabet_of_kind(kind);
    const bool ok = write_alph_o(file, a) == 1;
    rm_alph_o(a, 0);
    return ok;
}

bool write_list(FILE *file)
{
    // The list has no object of its own, just this head pointer: it starts null, and the calls
    // that add to the list or free it take its address so that they can change it.
    l_list *head = nullptr;
    add_elt_l_list(&head, 4, nullptr);
    add_elt_l_list(&head, -9, nullptr);
    const bool ok = write_l_list(file, head) == 1;
    det_llist(&head);
    return ok;
}

// Each row becomes one test. These writers report success as exactly 1, so any other result counts
// as a failure. The outer lambda captures nothing, to convert to a function pointer; the inner one
// takes the file by reference, which is fine as it is called before the outer one returns.
const WriterCase kWriters[] = {
    {"hash_string", [](FILE *f) { return with_hash_string(0, [&](hash_string *t) { return write_hash_string(f, t) == 1; }); }},
    {"hash_string_values",
     [](FILE *f) { return with_hash_string(1, [&](hash_string *t) { return write_hash_string(f, t) == 1; }); }},
    {"static_hash_string",
     [](FILE *f) {
         return with_static_hash_string(1, [&](static_hash_string *t) { return write_static_hash_string(f, t) == 1; });
     }},
    {"static_hash_string_v1",
     [](FILE *f) {
         // Format version 1 is tried on a table with integers, version 2 below on one with string
         // values.
         return with_static_hash_string(
             0, [&](static_hash_string *t) { return write_version_static_hash_string(f, t, 1) == 1; });
     }},
    {"static_hash_string_v2",
     [](FILE *f) {
         return with_static_hash_string(
             1, [&](static_hash_string *t) { return write_version_static_hash_string(f, t, 2) == 1; });
     }},
    {"hash_long",
     [](FILE *f) {
         hash_long *table = three_longs();
         const bool ok = write_hash_long(f, table) == 1;
         free_hash_long(table);
         return ok;
     }},
    {"static_hash_long",
     [](FILE *f) { return with_static_hash_long([&](static_hash_long *t) { return write_static_hash_long(f, t) == 1; }); }},
    {"g_hash_long", [](FILE *f) { return with_g_hash_long(false, [&](g_hash_long *t) { return write_g_hash_long(f, t) == 1; }); }},
    {"g_hash_long_frozen",
     [](FILE *f) { return with_g_hash_long(true, [&](g_hash_long *t) { return write_g_hash_long(f, t) == 1; }); }},
    {"g_hash_string",
     [](FILE *f) { return with_g_hash_string(false, [&](g_hash_string *t) { return write_g_hash_string(f, t) == 1; }); }},
    {"g_hash_string_frozen",
     [](FILE *f) { return with_g_hash_string(true, [&](g_hash_string *t) { return write_g_hash_string(f, t) == 1; }); }},
    {"hash_map", [](FILE *f) { return with_hash_map([&](hash_map *m) { return write_hash_map(f, m) == 1; }); }},
    {"lset", [](FILE *f) { return with_lset([&](lset *s) { return write_hash_lset(f, s) == 1; }); }},
    {"at_val", [](FILE *f) { return with_at_val([&](at_val *m) { return write_at_val(f, m) == 1; }); }},
    {"l_list", write_list},
    {"alph_o_hash_string", write_alphabet<0>},
    {"alph_o_static_hash_string", write_alphabet<1>},
};

class WriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterFailure, ReportsEveryRefusedWrite)
{
    // The loop gives back what was written. An empty result would mean that the writer put out
    // nothing and that there was no write to refuse, so the test would have proved nothing.
    const std::string bytes = qv_test::run_write_failure_loop(GetParam().write);
    EXPECT_FALSE(bytes.empty());
}

// Prefix, suite and row name together make the full name, such as
// Zade/WriterFailure.ReportsEveryRefusedWrite/lset, which can be used to run a single writer.
INSTANTIATE_TEST_SUITE_P(Zade, WriterFailure, testing::ValuesIn(kWriters), name_of);

// Memory images map the file they are written to: a real file that stops growing.
const WriterCase kImageWriters[] = {
    {"hash_string",
     [](FILE *f) { return with_hash_string(1, [&](hash_string *t) { return serialize_to_file_hash_string(f, t) != 0; }); }},
    {"static_hash_string",
     [](FILE *f) {
         // The image writers count any result other than 0 as success, unlike the stream writers
         // above, which must return 1.
         return with_static_hash_string(
             1, [&](static_hash_string *t) { return serialize_to_file_static_hash_string(f, t) != 0; });
     }},
    {"static_hash_long",
     [](FILE *f) {
         return with_static_hash_long([&](static_hash_long *t) { return serialize_to_file_static_hash_long(f, t) != 0; });
     }},
    {"g_hash_long",
     [](FILE *f) { return with_g_hash_long(true, [&](g_hash_long *t) { return serialize_to_file_g_hash_long(f, t) != 0; }); }},
    {"g_hash_string",
     [](FILE *f) {
         // Both g_ tables are frozen before their image is written, whereas the stream writers
         // above are tried in both states.
         return with_g_hash_string(true, [&](g_hash_string *t) { return serialize_to_file_g_hash_string(f, t) != 0; });
     }},
    {"hash_map", [](FILE *f) { return with_hash_map([&](hash_map *m) { return serialize_to_file_hash_map(f, m) != 0; }); }},
    {"lset", [](FILE *f) { return with_lset([&](lset *s) { return serialize_to_file_hash_lset(f, s) != 0; }); }},
    {"slp", [](FILE *f) { return with_slp([&](slp *s) { return serialize_to_file_set_long_pairs(f, s) != 0; }); }},
    // The parts the whole images are made of, each written on its own.
    {"hs_list",
     [](FILE *f) {
         // Takes one bucket's list out of the table. three_keys has added elements by then, so
         // used has a first entry to pick the bucket with.
         return with_hash_string(
             1, [&](hash_string *t) { return serialize_to_file_hs_list(f, t->buckets[t->used[0]]) != 0; });
     }},
    {"lset_hash", [](FILE *f) { return with_lset([&](lset *s) { return serialize_to_file_hash2(f, s->hash) != 0; }); }},
    {"lset_sequences",
     [](FILE *f) { return with_lset([&](lset *s) { return serialize_to_file_f_helper_hash_lset(f, s) != 0; }); }},
    {"slp_hash", [](FILE *f) { return with_slp([&](slp *s) { return serialize_to_file_hash2_l(f, s->hash) != 0; }); }},
};

class ImageWriterFailure : public testing::TestWithParam<WriterCase> {};

TEST_P(ImageWriterFailure, ReportsAFileCutShort)
{
    // Goes through a different loop from the one for streams, because an image needs a real file
    // that can be mapped and not just a stream that accepts bytes.
    const std::string bytes = qv_test::run_file_write_failure_loop(GetParam().write);
    EXPECT_FALSE(bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Zade, ImageWriterFailure, testing::ValuesIn(kImageWriters), name_of);

TEST(WriterFailure, SavedFilesReportACut)
{
    // These functions open the file themselves from a path, so the loop hands over a name in place
    // of a stream. The alphabet is built and removed inside the lambda, once for each attempt.
    const std::string alphabet = qv_test::run_save_failure_loop([](const std::string &path) {
        alph_o *a = alphabet_of_kind(0);
        const bool ok = save_alph_o(path.c_str(), a) == 1;
        rm_alph_o(a, 0);
        return ok;
    });
    EXPECT_FALSE(alphabet.empty());
    const std::string attributes = qv_test::run_save_failure_loop([](const std::string &path) {
        // The object comes first and the path second here, the other way round from save_alph_o.
        return with_at_val([&](at_val *m) { return save_at_val(m, path.c_str()) == 1; });
    });
    EXPECT_FALSE(attributes.empty());
}

// The sorter writes its output (and its runs) by name; a cut output must be reported, in
// memory and with runs merged from files alike.
TEST(WriterFailure, SorterReportsACutOutput)
{
    qv_test::ScratchDir dir;
    std::string lines;
    // 7919 and 1000 have no common factor, so the 200 numbers are all different and out of order:
    // 0, 919, 838, 757 and so on. No line is longer than 9 bytes, which keeps the input under 2
    // KB.
    for (int i = 0; i < 200; i++)
        lines += std::to_string((i * 7919) % 1000) + " item\n";
    const std::string input = dir.write("input", lines);
    // The first size holds the whole input in memory; 256 bytes is far less than the input, so the
    // sort has to go through runs.
    for (uint64_t chunk : {uint64_t{1} << 20, uint64_t{256}}) {
        SCOPED_TRACE(chunk);
        const std::string output = dir.at("sorted");
        const std::string sorted = qv_test::run_output_failure_loop(
            output, [&] { return t_sort(input.c_str(), output.c_str(), TSORT_MODE_BYTES, 0, 0, chunk) == 0; }, 512);
        // With unique off and no empty lines in the input, sorting only moves lines about, so the
        // complete output is exactly as long as the input.
        EXPECT_EQ(sorted.size(), lines.size());
    }
}

}  // namespace
