// The rule-script symbol table: name ids and duplicates, classes and their types, predicates,
// patterns and modules in both forms; the stored table byte for byte (empty layout, golden,
// write -> read -> write), every truncation, the refused headers, patterns recompiled from
// their text whatever the stored code bytes hold, and the writer on a full device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvkowa/pli/pli_sytb.h"
#include "qvstd/d_strings.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

constexpr uint32_t NONE = PLI_SYTB_NONE;

// Gives the four bytes of a word, lowest first, so le32(2) is 02 00 00 00. The shift works on an
// unsigned copy, so a negative value yields its two's complement bytes.
std::string le32(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return s;
}

// Collects what the writer puts on a stream, and fails the running test if the writer does not
// report 1.
std::string written(const pli_sytb *t)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_pli_sytb(f, t), 1); });
}

// Returns null when the reader refuses the bytes; otherwise the caller owns the table. The stream
// is closed before returning, so the table must not need it later.
pli_sytb *read_bytes(const std::string &bytes)
{
    FILE *f = qv_test::stream_of(bytes);
    pli_sytb *t = read_pli_sytb(f);
    fclose(f);
    return t;
}

// A table using every section: a variable, an array, two functions, a class with members,
// an external class, two predicates of one name, a fact, a pattern and a module.
pli_dyn_sytb *full_table()
{
    // The caller frees the result. The ids, offsets and sizes built here are repeated as literals
    // in expect_full_lookups and fixed by the golden file, so a change here has to be carried to
    // both.
    pli_dyn_sytb *t = init_pli_dyn_sytb();
    EXPECT_EQ(add_variable_pli_dyn_sytb(t, "count", 1, 4, 0), 1);
    const int32_t dims[] = {3, 5};
    // The four numbers 11 to 14 and the flag 7 all differ, so two fields swapped in storage or
    // lookup would show up.
    EXPECT_EQ(add_array_pli_dyn_sytb(t, 7, "grid", 11, 12, 13, 14, 2, dims), 1);
    uint32_t f = 0;
    const int32_t sizes[] = {4, 8}, types[] = {1, 2};
    EXPECT_EQ(add_function_pli_dyn_sytb(&f, t, 0, "add", 4, 1, 2, sizes, types), 1);
    EXPECT_EQ(f, 0u);
    set_function_start_code_pos_pli_dyn_sytb(t, f, 40, 16);
    uint32_t c = 0;
    EXPECT_EQ(add_class_pli_dyn_sytb(&c, t, 0, "point"), 1);
    int32_t offset = -1;
    EXPECT_EQ(add_class_variable_pli_dyn_sytb(&offset, t, c, "x", 1, 4), 1);
    EXPECT_EQ(add_class_variable_pli_dyn_sytb(&offset, t, c, "y", 1, 4), 1);
    const int32_t member_dims[] = {2};
    // The variables x and y take bytes 0 to 7, so this array of two 4-byte elements starts at
    // offset 8. The next one has three elements and no dimensions, and brings the class to 28
    // bytes.
    EXPECT_EQ(add_class_array_pli_dyn_sytb(&offset, t, c, 1, 4, 2, 1, member_dims, "pair"), 1);
    EXPECT_EQ(add_class_array_pli_dyn_sytb(&offset, t, c, 0, 4, 3, 0, nullptr, "flat"), 1);
    uint32_t m = 0;
    // A method is first added as a function of its own, here with id 1, and then tied to its class
    // by that id. NONE stands in the place of a result type.
    EXPECT_EQ(add_function_pli_dyn_sytb(&m, t, 0, "point.move", 0, static_cast<int32_t>(NONE), 0, nullptr, nullptr), 1);
    EXPECT_EQ(add_method_pli_dyn_sytb(t, c, m), 1);
    EXPECT_NE(add_external_ref_class_pli_dyn_sytb(t, "outside"), NONE);
    uint32_t p = 0;
    const char *args[] = {"who", "what"};
    add_predicate_pli_dyn_sytb(&p, t, "likes", 2, args);
    // The same name is accepted again and gets its own id, 1. Lookups by name, and the trigger set
    // below, reach the first one, id 0.
    add_predicate_pli_dyn_sytb(&p, t, "likes", 1, args);
    EXPECT_EQ(set_trigger_pli_dyn_sytb(t, "likes", f), 1);
    add_fact_pli_dyn_sytb(t, "f1", "likes");
    pcre_matcher *matcher = init_pcre_matcher("a(b+)c");
    EXPECT_EQ(add_regex_pli_dyn_sytb(t, "a(b+)c", matcher), 1);
    // The matcher is released while the table lives on, so the table must not rely on the caller's
    // matcher after the call.
    free_pcre_matcher(matcher);
    add_module_info_pli_dyn_sytb(t, "util", "util.pli", nullptr);
    return t;
}

// Owns one frozen table and frees it at the end of the scope, also when an ASSERT leaves the test
// early. Keep one holder per table, because a copy would free the same pointer again.
struct Frozen {
    pli_sytb *t;
    explicit Frozen(pli_sytb *table) : t(table) {}
    ~Frozen() { free_pli_sytb(t); }
};

// Runs on a table fresh from freezing and on one read back from bytes, so each answer here must
// survive storage. It expects exactly the contents that full_table builds.
void expect_full_lookups(const pli_sytb *t)
{
    int32_t type = 0, size = 0, address = 0;
    EXPECT_EQ(get_variable_pli_sytb(&type, &size, &address, "count", t), 1);
    // The name exists but belongs to a function, so a variable lookup must fail rather than return
    // something of another kind.
    EXPECT_EQ(get_variable_pli_sytb(&type, &size, &address, "add", t), 0);
    int32_t a[4], n = 0, dims[4] = {0, 0, 0, 0};
    uint8_t flag = 0;
    ASSERT_EQ(get_array_pli_sytb(&a[0], &a[1], &a[2], &a[3], &n, dims, &flag, "grid", t), 1);
    EXPECT_EQ(std::vector<int32_t>(a, a + 4), (std::vector<int32_t>{11, 12, 13, 14}));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(dims[1], 5);
    EXPECT_EQ(flag, 7);
    int32_t frame = 0, start = 0, rtype = 0, rsize = 0, argc = 0, asizes[2] = {0, 0}, atypes[2] = {0, 0};
    // Starting from 9, a value the table does not hold, makes an output that was not written
    // visible.
    uint8_t kind = 9;
    EXPECT_EQ(get_function_info_by_name_pli_sytb(&frame, &start, &rtype, &rsize, &kind, &argc, asizes, atypes,
                                                 "add", t),
              0u);
    // The outputs come as frame size before start position, and result type before result size,
    // while the adders above took start 40 before frame 16 and size 4 before type 1.
    EXPECT_EQ(std::vector<int32_t>({frame, start, rtype, rsize, argc, asizes[1], atypes[1]}),
              (std::vector<int32_t>{16, 40, 1, 4, 2, 8, 2}));
    EXPECT_STREQ(get_function_name_pli_sytb(1, t), "point.move");
    uint8_t external = 9;
    uint32_t point = get_class_id_pli_sytb("point", &external, t);
    EXPECT_EQ(point, 0u);
    EXPECT_EQ(external, 0);
    // The sum is x and y (2 * 4), pair (2 * 4) and flat (3 * 4), 28 bytes in all.
    EXPECT_EQ(get_class_size_by_name_pli_sytb("point", t), 8 + 8 + 12);
    EXPECT_EQ(get_class_size_by_name_pli_sytb("count", t), static_cast<int32_t>(NONE));
    uint32_t position = 0;
    int32_t offset = 0;
    ASSERT_EQ(get_class_variable_info_pli_sytb(&position, &type, &offset, &size, "y", point, t), 1);
    EXPECT_EQ(std::vector<int32_t>({static_cast<int32_t>(position), type, offset, size}),
              (std::vector<int32_t>{1, 1, 4, 4}));
    int32_t esize = 0, ecount = 0, dcount = 0, mdims[2] = {0, 0};
    // Arrays are numbered apart from plain variables: pair has position 0 although x and y come
    // before it, but its offset 8 counts their bytes.
    ASSERT_EQ(get_class_array_info_pli_sytb(&position, &offset, &flag, &esize, &ecount, &dcount, mdims, "pair",
                                            point, t),
              1);
    EXPECT_EQ(std::vector<int32_t>({static_cast<int32_t>(position), offset, flag, esize, ecount, dcount, mdims[0]}),
              (std::vector<int32_t>{0, 8, 1, 4, 2, 1, 2}));
    int32_t csize = 0, members = 0, methods = 0;
    ASSERT_EQ(get_class_info_pli_sytb(&csize, &external, &members, &methods, 0, t), 1);
    // The member count of 2 covers x and y; the two arrays add to the size of 28 but not to this
    // count.
    EXPECT_EQ(std::vector<int32_t>({csize, members, methods}), (std::vector<int32_t>{28, 2, 1}));
    // Class types follow the two built-in ones, so class 0 is type 2 and type 3 is class 1, the
    // external one. Type 1 is built in and has no class.
    EXPECT_EQ(get_type_id_from_class_id_pli_sytb(point, t), 2u);
    EXPECT_EQ(get_class_id_from_type_id_pli_sytb(3, t), 1u);
    EXPECT_EQ(get_class_id_from_type_id_pli_sytb(1, t), NONE);
    EXPECT_EQ(get_predicate_id_pli_sytb(&argc, "likes", t), 0u);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(get_predicate_arg_id_pli_sytb(0, "what", t), 1u);
    EXPECT_EQ(get_predicate_arg_id_pli_sytb(1, "what", t), NONE);
    EXPECT_EQ(get_trigger_pli_sytb(0, t), 0u);
    EXPECT_EQ(get_trigger_pli_sytb(1, t), NONE);
    EXPECT_STREQ(get_fact_predicate_pli_sytb("f1", t), "likes");
    EXPECT_EQ(get_regex_id_pli_sytb(t, "a(b+)c"), 0u);
    // One capture group plus the whole match makes two pairs, and the matcher library wants three
    // integers for each pair: 2 * 3 = 6.
    EXPECT_EQ(get_regex_ovecsize_pli_sytb(t, 0), 6);
    EXPECT_NE(get_regex_code_pli_sytb(t, 0), nullptr);
    // The module was added with a null program, so a lookup by its file name finds no pointer to
    // give.
    EXPECT_EQ(get_module_pointer_by_file_name_pli_sytb(t, "util.pli"), nullptr);
    EXPECT_STREQ(get_module_filename_pli_sytb(t, "util"), "util");
}

TEST(PliSytbNames, EachNameOnceAcrossKinds)
{
    pli_dyn_sytb *t = init_pli_dyn_sytb();
    uint32_t f = 0, c = 0, index = 0;
    EXPECT_EQ(add_variable_pli_dyn_sytb(t, "v", 1, 4, 0), 1);
    EXPECT_EQ(add_function_pli_dyn_sytb(&f, t, 0, "f", 4, 1, 0, nullptr, nullptr), 1);
    // Every adder refuses a name of any kind that exists, and changes nothing.
    EXPECT_EQ(add_variable_pli_dyn_sytb(t, "f", 1, 4, 0), 0);
    EXPECT_EQ(add_array_pli_dyn_sytb(t, 0, "v", 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(add_function_pli_dyn_sytb(&f, t, 0, "v", 4, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(add_class_pli_dyn_sytb(&c, t, 0, "f"), 0);
    EXPECT_EQ(add_external_ref_class_pli_dyn_sytb(t, "v"), NONE);
    // The implicit-function and module adders give the existing name's id.
    EXPECT_EQ(add_implicit_function_pli_dyn_sytb(&index, t, 0, "f"), 1u);
    // The returned 1 is the name id of f, which came after v. The index output is NONE because no
    // function was created, and this is how a caller tells an existing name from a new one.
    EXPECT_EQ(index, NONE);
    EXPECT_EQ(add_module_info_pli_dyn_sytb(t, "v", "x", nullptr), 0u);
    // The count is still 2, which proves that the refused calls above left no name behind.
    EXPECT_EQ(get_name_count_pli_dyn_sytb(t), 2u);
    int32_t type = 0, size = 0, address = 0;
    EXPECT_EQ(get_variable_pli_dyn_sytb(&type, &size, &address, "f", t), 0);
    // A new name gives two different numbers: name id 2, after v and f, and function index 1,
    // after f.
    EXPECT_EQ(add_implicit_function_pli_dyn_sytb(&index, t, 3, "g"), 2u);
    EXPECT_EQ(index, 1u);
    const int32_t types[] = {1}, sizes[] = {4};
    // This call takes types before sizes, the reverse of add_function_pli_dyn_sytb and of the
    // lookup below. The values 1 and 4 differ, so a mix-up would be caught.
    set_function_info_pli_dyn_sytb(t, index, 1, 4, 1, types, sizes);
    int32_t rtype = 0, rsize = 0, argc = 0, out_sizes[1] = {0}, out_types[1] = {0};
    EXPECT_EQ(get_function_id_pli_dyn_sytb(&rtype, &rsize, &argc, out_sizes, out_types, t, "g"), 1u);
    EXPECT_EQ(std::vector<int32_t>({rtype, rsize, argc, out_sizes[0], out_types[0]}),
              (std::vector<int32_t>{1, 4, 1, 4, 1}));
    EXPECT_EQ(get_function_id_pli_dyn_sytb(&rtype, &rsize, &argc, nullptr, nullptr, t, "v"), NONE);
    free_pli_dyn_sytb(t);
}

TEST(PliSytbClasses, TypesMembersAndExternalClasses)
{
    pli_dyn_sytb *t = init_pli_dyn_sytb();
    int32_t size = 0;
    uint32_t class_id = 0;
    uint8_t external = 9;
    EXPECT_EQ(get_type_id_pli_dyn_sytb(&size, &class_id, &external, "int", t), 1u);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(get_type_id_pli_dyn_sytb(&size, &class_id, &external, "point", t), NONE);
    EXPECT_FALSE(type_is_a_fact_pli_dyn_sytb(t, 0));   // no fact class is registered
    uint32_t c = 0;
    ASSERT_EQ(add_class_pli_dyn_sytb(&c, t, 0, "point"), 1);
    EXPECT_EQ(get_type_id_pli_dyn_sytb(&size, &class_id, &external, "point", t), builtin_type_count_pli_sytb());
    // This size belongs to the type and is already 8 while the class has no members. The bytes its
    // members take come from get_class_size_pli_dyn_sytb instead.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(class_id, c);
    int32_t offset = -1;
    EXPECT_EQ(add_class_variable_pli_dyn_sytb(&offset, t, c, "x", 1, 4), 1);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(add_class_variable_pli_dyn_sytb(&offset, t, c, "x", 1, 4), 0);
    EXPECT_EQ(add_class_array_pli_dyn_sytb(&offset, t, c, 0, 4, 3, 0, nullptr, "a"), 1);
    // The array starts right after x at offset 4, so the refused second x took no room. The class
    // then measures 4 + 3 * 4 = 16 bytes.
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(get_class_size_pli_dyn_sytb(c, t), 16);

    // A class known only by reference keeps its size and hides its members.
    uint32_t ref = add_external_ref_class_pli_dyn_sytb(t, "outside");
    ASSERT_NE(ref, NONE);
    EXPECT_EQ(add_class_variable_pli_dyn_sytb(&offset, t, ref, "m", 1, 4), 1);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(get_class_size_pli_dyn_sytb(ref, t), 0);
    uint32_t position = 0;
    int32_t type = 0, msize = 0;
    EXPECT_EQ(get_class_variable_info_pli_dyn_sytb(&position, &type, &offset, &msize, "m", ref, t), 0);
    EXPECT_EQ(get_class_id_pli_dyn_sytb("outside", &external, t), ref);
    EXPECT_EQ(external, 1);
    EXPECT_EQ(get_class_id_from_type_id_pli_dyn_sytb(get_type_id_from_class_id_pli_dyn_sytb(ref, t), t), ref);

    qv_test::ErrorRecorder errors;
    // Just classes 0 and 1 exist, so id 5 is out of range and must be refused with a message, not
    // used as an index.
    EXPECT_EQ(add_method_pli_dyn_sytb(t, 5, 0), 0);
    EXPECT_EQ(errors.last(), "Incorrect class_id");
    free_pli_dyn_sytb(t);
}

TEST(PliSytbPredicates, DuplicatesFactsAndPreDeclaredFunctions)
{
    pli_dyn_sytb *t = init_pli_dyn_sytb();
    uint32_t p = 0;
    const char *args[] = {"a", "b"};
    add_predicate_pli_dyn_sytb(&p, t, "r", 2, args);
    add_external_predicate_pli_dyn_sytb(&p, t, "r");
    // The external predicate gets id 1 although r exists already. The lookup below still finds the
    // earlier one, with its two arguments and external 0.
    EXPECT_EQ(p, 1u);
    int32_t argc = 0;
    uint8_t external = 9;
    EXPECT_EQ(get_predicate_id_pli_dyn_sytb(&argc, "r", &external, t), 0u);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(external, 0);
    EXPECT_EQ(set_trigger_pli_dyn_sytb(t, "absent", 3), 0);
    d_strings *names = init_d_strings(4);
    EXPECT_EQ(get_predicate_arguments_pli_dyn_sytb(names, 0, t), 1);
    EXPECT_EQ(get_nb_strings_d_strings(names), 2u);
    // Ids 0 and 1 are in use, so 2, equal to the count, is the first one out of range.
    EXPECT_EQ(get_predicate_arguments_pli_dyn_sytb(names, 2, t), 0);
    rm_d_strings(names, 0);
    EXPECT_EQ(get_fact_predicate_pli_dyn_sytb("nofact", t), nullptr);

    // With nothing declared yet, index 0 is refused. The same call succeeds further down, once one
    // function has been declared.
    EXPECT_EQ(add_line_nb_pre_declared_function_pli_dyn_sytb(t, 0, 3, 0), 0);
    EXPECT_EQ(add_pre_declared_function_pli_dyn_sytb(t, "later", 42, 0, 0, 0, nullptr, nullptr), 42u);
    // The id is chosen by the caller and handed back. A second declaration of the name is refused
    // and leaves the first id, 42, in place.
    EXPECT_EQ(add_pre_declared_function_pli_dyn_sytb(t, "later", 43, 0, 0, 0, nullptr, nullptr), NONE);
    EXPECT_EQ(get_pre_declared_function_id_pli_dyn_sytb(t, "later"), 42u);
    EXPECT_EQ(add_line_nb_pre_declared_function_pli_dyn_sytb(t, 0, 3, 0), 1);
    clear_pre_declared_functions_pli_dyn_sytb(t);
    EXPECT_EQ(get_pre_declared_function_id_pli_dyn_sytb(t, "later"), NONE);
    free_pli_dyn_sytb(t);
}

TEST(PliSytbFile, EmptyTableLayout)
{
    pli_dyn_sytb *d = init_pli_dyn_sytb();
    Frozen f(make_static_pli_dyn_sytb(d));
    // The growable table is freed before the frozen one is used, so the frozen table must hold its
    // own copy of everything.
    free_pli_dyn_sytb(d);
    ASSERT_NE(f.t, nullptr);
    const std::string bytes = written(f.t);
    ASSERT_GE(bytes.size(), 12u);
    // The file opens with its signature, the version 1 and a count of 0.
    EXPECT_EQ(bytes.substr(0, 12), le32(70134701) + le32(1) + le32(0));
    // After the name hash: modules, variables, arrays, functions, classes 0, types 2 and the
    // two built-in types' class words, then predicates, facts and patterns 0.
    const std::string tail = le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(2) +
                             le32(100000000) + le32(100000000) + le32(0) + le32(0) + le32(0);
    ASSERT_GE(bytes.size(), tail.size());
    // The tail is eleven words, 44 bytes, and is compared from the end, so the test does not
    // depend on how long the name hash before it is.
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    Frozen back(read_bytes(bytes));
    ASSERT_NE(back.t, nullptr);
    EXPECT_EQ(written(back.t), bytes);
}

TEST(PliSytbFile, FullTableRoundTripAndGolden)
{
    pli_dyn_sytb *d = full_table();
    Frozen f(make_static_pli_dyn_sytb(d));
    free_pli_dyn_sytb(d);
    ASSERT_NE(f.t, nullptr);
    expect_full_lookups(f.t);
    const std::string bytes = written(f.t);
    Frozen back(read_bytes(bytes));
    ASSERT_NE(back.t, nullptr);
    expect_full_lookups(back.t);
    EXPECT_EQ(written(back.t), bytes);

    const std::string path = qv_test::source_path("qvlib/qvkowa/tests/data/pli_sytb_full.bin");
    // With this variable set the test writes the golden file instead of comparing with it, and
    // then fails on purpose, so that such a run cannot pass as a check.
    if (getenv("QV_WRITE_GOLDENS") != nullptr) {
        FILE *out = fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
        ADD_FAILURE() << "golden written: " << path;
        return;
    }
    const std::string golden = qv_test::bytes_of_file(path);
    ASSERT_FALSE(golden.empty()) << path;
    EXPECT_EQ(bytes, golden);
}

TEST(PliSytbFile, ModulesAndAbsentPatternsOfAFrozenTable)
{
    pli_dyn_sytb *d = full_table();
    EXPECT_STREQ(get_module_filename_pli_dyn_sytb(d, "util"), "util.pli");
    // The inner holder frees its frozen table before the bytes are read, so what comes back can
    // draw on nothing but the bytes.
    Frozen back(read_bytes([&] {
        Frozen f(make_static_pli_dyn_sytb(d));
        return written(f.t);
    }()));
    free_pli_dyn_sytb(d);
    ASSERT_NE(back.t, nullptr);
    // Serves as a recognisable address and is compared, not used as a program.
    auto *child = reinterpret_cast<pli_prog *>(&back);
    EXPECT_EQ(add_module_info_pli_sytb(back.t, "util", nullptr, child), 0u);
    // The name exists but is a variable, so no program can be attached to it.
    EXPECT_EQ(add_module_info_pli_sytb(back.t, "count", nullptr, child), NONE);
    EXPECT_EQ(get_module_pointer_pli_sytb(back.t, "util"), child);

    // A sink without captures can reach a static string but not a local one. It is cleared because
    // it keeps its text when the test is repeated in one process.
    static std::string said;
    said.clear();
    qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *text, size_t length) { said.append(text, length); });
    EXPECT_EQ(get_regex_id_pli_sytb(back.t, "zz"), NONE);
    set_qv_diag_sink(previous);
    EXPECT_EQ(said, "In function get_regex_id_pli_dyn_sytb,pattern zz not found\n");
}

TEST(PliSytbFile, StoredCodeBytesNeverReachTheMatcher)
{
    pli_dyn_sytb *d = full_table();
    Frozen f(make_static_pli_dyn_sytb(d));
    free_pli_dyn_sytb(d);
    std::string bytes = written(f.t);
    // The code block follows the pattern text's string table; overwrite every code byte.
    const std::string text = std::string("a(b+)c") + '\0';
    // The search runs from the end because the patterns are the last section of the file.
    size_t at = bytes.rfind(text);
    ASSERT_NE(at, std::string::npos);
    // Skips the seven bytes of the text with its final zero, and the four-byte length of the code
    // block, so the code starts at at + 11.
    size_t code = at + text.size() + 4;
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at + text.size(), 4);
    ASSERT_GT(length, 0u);
    ASSERT_LE(code + length, bytes.size());
    std::string scrambled = bytes;
    for (size_t i = 0; i < length; i++)
        scrambled[code + i] = static_cast<char>(0xA5);
    Frozen back(read_bytes(scrambled));
    ASSERT_NE(back.t, nullptr);
    EXPECT_EQ(written(back.t), bytes);   // the code written again is the recompiled one

    // A stored text that does not compile is refused.
    std::string broken = bytes;
    // The replacement is also six characters long, so all later offsets stay valid and the refusal
    // can come only from the two unclosed groups.
    broken.replace(at, 6, "a(b+(c");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_bytes(broken), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt symbol table: pattern")) << errors.last();
}

TEST(PliSytbFile, BadStreamsAreRefused)
{
    pli_dyn_sytb *d = full_table();
    Frozen f(make_static_pli_dyn_sytb(d));
    free_pli_dyn_sytb(d);
    const std::string bytes = written(f.t);
    qv_test::ErrorRecorder errors;
    struct {
        std::string bytes;
        const char *message;
    } headers[] = {{le32(70134702) + bytes.substr(4), "Incorrect file type"},
                   {bytes.substr(0, 4) + le32(2) + bytes.substr(8), "Unknown version"},
                   {"", "Incorrect file type"}};
    for (const auto &h : headers) {
        EXPECT_EQ(read_bytes(h.bytes), nullptr);
        EXPECT_EQ(errors.last(), h.message);
    }
    // Bytes 0 to 7 hold the signature and the version, which are tested above. From 8 on both are
    // intact, so the refusal has to come from the body, and each cut must add a new error.
    for (size_t cut = 8; cut < bytes.size(); cut++) {
        size_t before = errors.count();
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr) << cut;
        EXPECT_GT(errors.count(), before) << cut;
    }
    // A huge announced count is refused before anything is allocated for it.
    std::string huge = bytes;
    huge.replace(8, 4, le32(0x7fffffff));
    EXPECT_EQ(read_bytes(huge), nullptr);
}

TEST(PliSytbFile, WriterReportsAFullDevice)
{
    pli_dyn_sytb *d = full_table();
    Frozen f(make_static_pli_dyn_sytb(d));
    free_pli_dyn_sytb(d);
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // The device opens normally but refuses data. Buffered writes may seem to succeed until they
    // are flushed, so the writer can report 0 reliably only if it checks for that before it
    // returns.
    EXPECT_EQ(write_pli_sytb(full, f.t), 0);
    std::fclose(full);
}

}   // namespace
