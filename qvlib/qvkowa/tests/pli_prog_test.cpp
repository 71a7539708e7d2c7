/*
 * Builds small programs, reads their code, line and constant areas back, and writes them out and
 * in again to pin the byte layout. A program starts growable, when instructions, constants,
 * imports and symbols can be added, and make_static_pli_prog turns it into the frozen form that
 * the writer accepts; some tests ask the same questions before and after that step. prog_holder
 * releases a program at the end of its scope, while record_of and read_bytes turn a program into a
 * byte string and back, so the file tests can compare, cut or patch records in memory.
 */
#include "qvkowa/pli/pli_prog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvkowa/pli/pli_sytb.h"
#include "qvkowa/tests/pli_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::bytes_of_file;
using qv_test::bytes_written_by;
using qv_test::ErrorRecorder;
using qv_test::le32;
using qv_test::read_from_bytes;

// Owns one program for the length of a scope, also when an ASSERT leaves the test early. Copying
// is deleted because two holders would each release the same pointer.
struct prog_holder {
    pli_prog *prog;
    explicit prog_holder(pli_prog *p) : prog(p) {}
    // rm_pli_prog does nothing for an owner other than the program's own, so the owner is read
    // from the program itself. A null pointer, as a refused read gives, has no field to read and
    // goes in with owner 0.
    ~prog_holder() { rm_pli_prog(prog, prog != nullptr ? prog->owner : 0); }
    prog_holder(const prog_holder &) = delete;
    prog_holder &operator=(const prog_holder &) = delete;
};

std::string record_of(const pli_prog *prog)
{
    // Needs a frozen program: for a growable one the writer returns 0 and this expectation fails.
    return bytes_written_by([&](FILE *f) { EXPECT_EQ(write_pli_prog(f, prog), 1); });
}

pli_prog *read_bytes(const std::string &bytes)
{
    return read_from_bytes(bytes, [](FILE *f) { return read_pli_prog(f); });
}

std::string golden_path() { return qv_test::source_dir() + "/qvlib/qvkowa/tests/data/pli_prog_v1.bin"; }
bool writing_goldens() { return std::getenv("QV_WRITE_GOLDEN") != nullptr; }

std::vector<int32_t> code_of(const pli_prog *prog)
{
    // The length counts 32-bit words, not instructions: the sample's two instructions of seven
    // words give 14. The words are copied, so the vector does not depend on the program's buffer
    // afterwards.
    uint32_t length = 0;
    const int32_t *words = get_vm_code_pli_prog(&length, prog);
    return std::vector<int32_t>(words, words + length);
}

TEST(PliProg, BuildingAppendsInstructionsLinesAndConstants)
{
    prog_holder h(pli_test::sample_prog(false));
    pli_prog *p = h.prog;
    EXPECT_EQ(is_static_pli_prog(p), 0);
    EXPECT_EQ(get_size_vm_code_pos_pli_prog(p), 14u);
    EXPECT_EQ(get_const_stack_size_pli_prog(p), 5u);
    EXPECT_EQ(code_of(p), (std::vector<int32_t>{12, 0, 1, 2, 3, 4, 5, 40, -1, 100000000, 0, 0, 0, 7}));
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(p, 0), 3);
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(p, 1), 4);
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(p, 2), 0);   // past the code
    // Lines pushed after more code align with the end: one entry lands on instruction 3.
    add_op_pli_prog(p, 1, 0, 0, 0, 0, 0, 0);
    add_op_pli_prog(p, 2, 0, 0, 0, 0, 0, 0);
    const int32_t line = 9;
    EXPECT_EQ(push_vm_code_line_pos_pli_prog(p, 1, &line), 1);
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(p, 2), 0);
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(p, 3), 9);
    // More lines than instructions have nowhere to go.
    const int32_t many[5] = {};
    // Five lines aligned with the end of four instructions would have to start at 4 - 5 = -1, so
    // the call returns 0.
    EXPECT_EQ(push_vm_code_line_pos_pli_prog(p, 5, many), 0);
}

TEST(PliProg, PopStateDropsWhatCameAfterPush)
{
    prog_holder h(pli_test::sample_prog(false));
    pli_prog *p = h.prog;
    // Marks the current sizes, 14 words and 5 constant bytes, for pop_state_pli_prog to return to.
    // Code, constants and lines are all extended in between, so each area has something to drop.
    ASSERT_EQ(push_state_pli_prog(p), 1);
    add_op_pli_prog(p, 77, 1, 1, 1, 1, 1, 1);
    push_const_stack_pli_prog(p, "xyz", 3);
    const int32_t line = 50;
    push_vm_code_line_pos_pli_prog(p, 1, &line);
    pop_state_pli_prog(p);
    EXPECT_EQ(get_size_vm_code_pos_pli_prog(p), 14u);
    EXPECT_EQ(get_const_stack_size_pli_prog(p), 5u);
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(p, 2), 0);   // the line entry is out of sight again
    // The constants are read from the frozen form here. Both strings are built with an explicit
    // length of 5, because the zero byte in the middle would otherwise end them after "ab".
    ASSERT_EQ(make_static_pli_prog(p), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(get_const_stack_pli_prog(p)), 5), std::string("ab\0cd", 5));
}

// A new name returns 1; one already listed returns 0 and adds nothing. Names that differ only in
// case are two imports, so the three calls leave two entries, at indexes 0 and 1, and index 2
// gives null.
TEST(PliProg, ImportsAreListedOnceByExactBytes)
{
    prog_holder h(init_pli_prog());
    EXPECT_EQ(add_import_pli_prog(h.prog, "a.pli"), 1);
    EXPECT_EQ(add_import_pli_prog(h.prog, "a.pli"), 0);
    EXPECT_EQ(add_import_pli_prog(h.prog, "A.pli"), 1);
    // While the program can grow, the count is read from dyn; after freezing, the getter must give
    // the same number.
    EXPECT_EQ(h.prog->dyn->nb_imports, 2);
    ASSERT_EQ(make_static_pli_prog(h.prog), 1);
    EXPECT_EQ(get_nb_imports_pli_prog(h.prog), 2);
    EXPECT_STREQ(get_import_filename_pli_prog(1, h.prog), "A.pli");
    EXPECT_EQ(get_import_filename_pli_prog(2, h.prog), nullptr);
    EXPECT_NE(get_import_modulename_pli_prog(0, h.prog), nullptr);
}

TEST(PliProg, AFrozenProgramRefusesEveryBuilderAndKeepsItsCode)
{
    prog_holder h(pli_test::sample_prog());
    pli_prog *p = h.prog;
    EXPECT_EQ(make_static_pli_prog(p), 1);   // already frozen
    const int32_t word = 1;
    EXPECT_EQ(add_op_pli_prog(p, 1, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(push_vm_code_pli_prog(p, 1, &word), 0);
    EXPECT_EQ(push_vm_code_line_pos_pli_prog(p, 1, &word), 0);
    EXPECT_EQ(push_const_stack_pli_prog(p, "x", 1), 0);
    EXPECT_EQ(push_state_pli_prog(p), 0);
    EXPECT_EQ(add_import_pli_prog(p, "new.pli"), 0);
    // These two getters report on the growable areas and give 0 once the program is frozen. The
    // code length then comes from get_end_counter_pli_prog, still 14 words.
    EXPECT_EQ(get_size_vm_code_pos_pli_prog(p), 0u);
    EXPECT_EQ(get_const_stack_size_pli_prog(p), 0u);
    EXPECT_EQ(get_end_counter_pli_prog(p), 14u);
    EXPECT_EQ(code_of(p).size(), 14u);
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(p, 1), 4);
    // This adder returns an identifier, not a success flag, so its refusal is 100000000, as for a
    // function name that is not found, and not 0.
    EXPECT_EQ(add_external_ref_type_pli_prog(p, "T"), 100000000);
}

TEST(PliProg, SymbolOperationsFollowTheProgramsForm)
{
    prog_holder h(pli_test::sample_prog(false));
    pli_prog *p = h.prog;
    int32_t type = 0, size = 0, address = 0, count = 0, start = 0, frame = 0;
    uint8_t kind = 0;
    EXPECT_EQ(get_variable_pli_prog(&type, &size, &address, "count", p), 1);
    EXPECT_EQ(size, 4);
    EXPECT_NE(get_function_id_pli_prog(&type, &size, &count, nullptr, nullptr, p, "main"), 100000000u);
    EXPECT_EQ(get_function_id_pli_prog(&type, &size, &count, nullptr, nullptr, p, "absent"), 100000000u);
    uint32_t person = 0;
    ASSERT_EQ(add_class_pli_prog(&person, p, 0, "Person"), 1);
    // User classes are numbered after the built-in ones, so the first one added has the built-in
    // count as its index. get_nb_classes_pli_prog leaves the built-in ones out and gives 1.
    const uint32_t first = builtin_class_count_pli_sytb();
    // The first pass asks the growable table and freezes the program as its last step; the second
    // asks the frozen table and expects the same answers. Freezing again in the second pass
    // returns 1 and changes nothing.
    for (int frozen = 0; frozen < 2; frozen++) {
        SCOPED_TRACE(frozen);
        EXPECT_STREQ(get_class_name_pli_prog(first, p), "Person");
        EXPECT_EQ(get_class_name_pli_prog(first + 1, p), nullptr);
        EXPECT_EQ(get_nb_functions_pli_prog(p), 1u);
        EXPECT_EQ(get_nb_classes_pli_prog(p), 1u);
        EXPECT_EQ(get_nb_predicates_pli_prog(p), 0u);
        ASSERT_EQ(make_static_pli_prog(p), 1);
    }
    // The module name is the file name without directory and extension: "lib/names.pli" gives
    // "names".
    EXPECT_STREQ(get_import_modulename_pli_prog(0, p), "names");
    // Frozen: the adders and the lookups only the growable table has answer neutrally ...
    EXPECT_EQ(add_variable_pli_prog(p, "other", 1, 4, 4), 0);
    uint32_t index = 0;
    EXPECT_EQ(add_function_pli_prog(&index, p, 1, "g", 0, 0, 0, nullptr, nullptr), 0);
    // Both "count" and "main" were found by name before freezing. Afterwards the function can
    // still be reached by its index, 0, but not by its name.
    EXPECT_EQ(get_variable_pli_prog(&type, &size, &address, "count", p), 0);
    EXPECT_EQ(get_function_id_pli_prog(&type, &size, &count, nullptr, nullptr, p, "main"), 100000000u);
    EXPECT_EQ(get_type_id_pli_prog(&size, &index, &kind, "int", p), 100000000u);
    EXPECT_EQ(add_external_ref_class_pli_prog(p, "K"), 100000000u);
    EXPECT_EQ(get_fact_predicate_pli_prog("f", p), nullptr);
    // ... while the lookups both tables have go to the frozen one.
    EXPECT_STREQ(get_function_name_pli_prog(0, p), "main");
    EXPECT_EQ(get_function_info_pli_prog(&frame, &start, &type, &size, &kind, &count, nullptr, nullptr, 0, p), 1);
    EXPECT_EQ(frame, 8);
    EXPECT_EQ(count, 1);
}

TEST(PliProg, WithdrawnOperationsRaiseObsolete)
{
    prog_holder h(init_pli_prog());
    ErrorRecorder errors;
    EXPECT_EQ(create_tmp_var_pli_prog(h.prog), 0);
    EXPECT_EQ(set_stack_value_pli_prog(h.prog), 0);
    EXPECT_EQ(errors.count(), 2u);
    EXPECT_TRUE(errors.any_contains("OBSOLETE"));
}

// A release takes effect only when the owner matches. From a count of 2, the first matching call
// leaves 1 and the second frees the program, so p must not be used after it. A null program is
// accepted.
TEST(PliProg, ReleaseFollowsOwnerAndCount)
{
    pli_prog *p = pli_test::sample_prog();
    p->owner = 5;
    p->count = 2;
    rm_pli_prog(p, 4);   // another owner: nothing
    EXPECT_EQ(p->count, 2);
    rm_pli_prog(p, 5);
    EXPECT_EQ(p->count, 1);
    rm_pli_prog(p, 5);   // freed; ASan reports a leak otherwise
    rm_pli_prog(nullptr, 0);
}

TEST(PliProgFile, EmptyProgramWritesZeroCountsAndNoTables)
{
    prog_holder h(pli_test::empty_prog());
    const std::string bytes = record_of(h.prog);
    // Five 32-bit fields, 20 bytes: file type, version, import count, constant length and code
    // length. An import count of 0 leaves out the import tables too, instead of writing empty
    // ones.
    const std::string head = le32(2344357) + le32(1) + le32(0) + le32(0) + le32(0);
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(head.size(), 4), le32(70134701));   // the symbol table follows at once
    prog_holder back(read_bytes(bytes));
    ASSERT_NE(back.prog, nullptr);
    EXPECT_EQ(get_nb_imports_pli_prog(back.prog), 0);
    EXPECT_EQ(get_end_counter_pli_prog(back.prog), 0u);
    EXPECT_EQ(record_of(back.prog), bytes);
}

TEST(PliProgFile, RecordMatchesItsGoldenAndRoundTripsToTheSameBytes)
{
    prog_holder h(pli_test::sample_prog());
    const std::string bytes = record_of(h.prog);
    // The fields before the symbol table, spelled out.
    std::string head = le32(2344357) + le32(1) + le32(2);
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    // Runs before the comparison, so with QV_WRITE_GOLDEN set the record is compared with the file
    // just written.
    if (writing_goldens()) {
        FILE *out = std::fopen(golden_path().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    EXPECT_EQ(bytes, bytes_of_file(golden_path()));
    // Constants are a byte length and the bytes; code is a word length and the words. The line
    // numbers 3 and 4 follow without a length of their own, as it follows from the code: 14 / 7 =
    // 2 entries.
    const std::string after_tables = le32(5) + std::string("ab\0cd", 5) + le32(14) + le32(12) + le32(0) + le32(1) +
                                     le32(2) + le32(3) + le32(4) + le32(5) + le32(40) + le32(-1) + le32(100000000) +
                                     le32(0) + le32(0) + le32(0) + le32(7) + le32(3) + le32(4) + le32(70134701);
    // Searched for instead of compared at a fixed offset, because the import tables stand between
    // the head and this part.
    EXPECT_NE(bytes.find(after_tables), std::string::npos);

    prog_holder back(read_bytes(bytes));
    ASSERT_NE(back.prog, nullptr);
    EXPECT_EQ(back.prog->count, 0);
    EXPECT_EQ(back.prog->text1->capacity, 101u);   // read programs get the larger strings
    EXPECT_EQ(code_of(back.prog), code_of(h.prog));
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(back.prog, 0), 3);
    EXPECT_STREQ(get_import_filename_pli_prog(0, back.prog), "lib/names.pli");
    EXPECT_STREQ(get_import_modulename_pli_prog(1, back.prog), "dates");
    EXPECT_EQ(record_of(back.prog), bytes);
}

TEST(PliProgFile, BadHeadersAndDamagedCountsFailWithTheirMessage)
{
    prog_holder h(pli_test::sample_prog());
    const std::string good = record_of(h.prog);
    const std::string tail = good.substr(12);   // past type, version, import count
    struct Case {
        const char *what;
        std::string bytes;
        const char *message;
    };
    // Each input fails at one chosen field. Six words come with all their 24 bytes, so only the
    // division by seven can refuse them; 700 words are 100 whole instructions, so that count
    // passes and the 28 bytes present run out.
    const Case cases[] = {
        {"type", le32(2344358) + good.substr(4), "Incorrect file type"},
        {"version", le32(2344357) + le32(2) + good.substr(8), "Unknown version"},
        {"imports", le32(2344357) + le32(1) + le32(-1) + tail, "negative import count"},
        {"import tables", le32(2344357) + le32(1) + le32(3) + tail, "disagree with the import count"},
        {"constants", le32(2344357) + le32(1) + le32(0) + le32(-5), "negative constant-area length"},
        {"constants past the end", le32(2344357) + le32(1) + le32(0) + le32(4096) + "ab", "Truncated"},
        {"partial instruction", le32(2344357) + le32(1) + le32(0) + le32(0) + le32(6) + std::string(24, '\0'),
         "whole number of instructions"},
        {"code past the end", le32(2344357) + le32(1) + le32(0) + le32(0) + le32(700) + std::string(28, '\0'),
         "Truncated"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
    }
}

TEST(PliProgFile, EveryTruncationFailsCleanly)
{
    prog_holder h(pli_test::sample_prog());
    const std::string good = record_of(h.prog);
    // Runs from empty input to one byte short of the full record, so cuts fall inside fields as
    // well as between them. Null alone is not enough: the reader must also raise an error.
    for (size_t n = 0; n < good.size(); n++) {
        SCOPED_TRACE(n);
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(good.substr(0, n)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST(PliProgFile, LoadNeedsTheProgramFileTypeAndStaysSilentOtherwise)
{
    qv_test::ScratchDir dir;
    prog_holder h(pli_test::sample_prog());
    const std::string path = dir.path() + "/p.plc";
    ASSERT_EQ(save_pli_prog(path.c_str(), h.prog), 1);
    const std::string bytes = bytes_of_file(path);
    // The file header is a 1 and the program type; the record behind it starts with the same type
    // again, so the type stands at offsets 4 and 8.
    EXPECT_EQ(bytes.substr(0, 8), le32(1) + le32(2344357));
    EXPECT_EQ(bytes.substr(8), record_of(h.prog));
    prog_holder loaded(load_pli_prog(path.c_str()));
    ASSERT_NE(loaded.prog, nullptr);
    EXPECT_EQ(code_of(loaded.prog), code_of(h.prog));

    // Starts after the successful load, so the final count covers the two refused files. Unlike
    // read_pli_prog, the loader reports these by null alone.
    ErrorRecorder errors;
    const std::string other = dir.path() + "/other.plc";
    FILE *out = std::fopen(other.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Only the type in the file header differs; the record behind it is whole, so the header alone
    // causes the refusal.
    const std::string wrong = le32(1) + le32(2344358) + bytes.substr(8);
    std::fwrite(wrong.data(), 1, wrong.size(), out);
    std::fclose(out);
    EXPECT_EQ(load_pli_prog(other.c_str()), nullptr);
    EXPECT_EQ(load_pli_prog((dir.path() + "/missing.plc").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(PliProgFile, WriteErrorsAndGrowableProgramsAreReportedAsFailure)
{
    prog_holder h(pli_test::sample_prog());
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Writes to /dev/full fail with "no space left". Without a buffer the failure shows in the
    // write itself and not later, when the stream is closed.
    std::setvbuf(full, nullptr, _IONBF, 0);
    ErrorRecorder errors;
    EXPECT_EQ(write_pli_prog(full, h.prog), 0);
    p_fclose(full);
    // Takes a path and not the stream above, so the unbuffered setting does not apply to it.
    EXPECT_EQ(save_pli_prog("/dev/full", h.prog), 0);

    prog_holder growable(pli_test::sample_prog(false));
    // The check for the frozen form comes before the first byte, so the stream stays empty and
    // does not end up with part of a record.
    const std::string bytes = bytes_written_by([&](FILE *f) { EXPECT_EQ(write_pli_prog(f, growable.prog), 0); });
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(errors.any_contains("must be frozen"));
}

TEST(PliProg, RunningOutOfMemoryLeavesNothingBehind)
{
    qv_test::run_fault_loop([] { return init_pli_prog(); }, [](pli_prog *p) { rm_pli_prog(p, 0); });
    prog_holder h(pli_test::sample_prog());
    // Made before the fault loop, so the loop exercises only the reading and not the building or
    // writing of the sample.
    const std::string bytes = record_of(h.prog);
    ErrorRecorder errors;   // a reader may also name the part it could not finish
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, [](pli_prog *p) { rm_pli_prog(p, 0); }, 400);
}

}  // namespace
