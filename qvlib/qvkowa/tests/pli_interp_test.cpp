/*
 * Drives the interpreter from source text to compiled code. Lines pushed one at a time collect
 * until a statement is complete; it is then compiled into actions, whose code is compared as a
 * listing, while declared names land in the symbol table of the machine's main program and
 * functions in that program's code. Further tests cover line counting, syntax errors, dropped
 * statements, and compiling a source file to a program file that loads again. The last tests
 * register their own string and fact classes before they build the interpreter that uses them.
 */
#include "qvkowa/pli/pli_interp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvkowa/pli/pli_c_predef.h"
#include "qvkowa/pli/pli_code_segment.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/pli/pli_repository.h"
#include "qvkowa/pli/pli_sytb.h"
#include "qvkowa/pli/pli_vm.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Owns one interpreter per test or table row. The interpreter is made in the constructor body
// rather than in the member initialiser, so that create_pli_repository runs before it.
struct interp_holder {
    pli_interp *interp = nullptr;
    interp_holder()
    {
        create_pli_repository();
        interp = init_pli_interp();
    }
    ~interp_holder() { rm_pli_interp(interp, 0); }

    // Feeds the lines one by one, as typed at a prompt, and ignores the return values. A statement
    // may span several of them, and the helpers below then show the state after the last one.
    void push(const std::vector<std::string> &lines)
    {
        for (const std::string &line : lines)
            push_input_pli_interp(interp, line.c_str());
    }
    // The listing of the code each committed action of the last statement holds.
    std::string committed_listing(uint32_t action = 0) const
    {
        // The actions stay readable after a push, until a later statement reuses them, so this
        // shows the latest statement and not the whole session. Index 0 is its first action.
        const auto *a = static_cast<const pli_interp_action *>(get_at_dp_tab(interp->actions->actions, action));
        const int32_t *words = get_pointer_dl_tab(a->code);
        const uint32_t n = a->nb_code_words / PLI_WORDS_PER_OP;
        return qv_test::bytes_written_by([&](FILE *out) { display_pli_code(out, words, n); });
    }
    // Lists the code kept in the machine's main program, which is where functions go. The length
    // comes back in words, hence the division to get instructions.
    std::string program_listing() const
    {
        uint32_t length = 0;
        const int32_t *words = get_vm_code_pli_prog(&length, interp->vm->main);
        return qv_test::bytes_written_by([&](FILE *out) { display_pli_code(out, words, length / PLI_WORDS_PER_OP); });
    }
    // Looks a name up among the main program's variables. If address is given it is written even
    // when the name is missing, so the returned flag has to be checked before the address is used.
    bool global(const char *name, int32_t *address = nullptr) const
    {
        int32_t type = 0;
        int32_t size = 0;
        int32_t at = 0;
        const int found = get_variable_pli_dyn_sytb(&type, &size, &at, name, interp->vm->main->dyn->sytb);
        if (address != nullptr)
            *address = at;
        return found != 0;
    }
};

// Word-exact code of small statements, each after its declarations.
TEST(PliInterp, ListingsOfSmallStatements)
{
    struct row {
        std::vector<std::string> lines;
        std::string listing;
    };
    // Jump distances are in words, seven per instruction, counted from the instruction after the
    // jump; a 1 in the second pair means backwards. In "c ? 1 : 2" the jump at 0 skips 21 words
    // from word 7 to word 28, instruction 4, where the second choice starts. The jump at 3 goes
    // from 28 to 42, the end. In the empty while loop the back jump at 1 goes from word 14 to word
    // 0.
    const row rows[] = {
        {{"1 + 2;"},
         "0 [ASSIGN_CONST] (0,4) (0,4) (0,0)\n"
         "1 [ASSIGN_CONST] (4,4) (4,4) (0,0)\n"
         "2 [PLUS] (0,4) (4,4) (8,4)\n"},
        // Each statement's frame starts at 0 again: the machine never grows its stack.
        {{"int x;", "x += 1;"},
         "0 [ASSIGN_CONST] (0,4) (0,4) (0,4)\n"
         "1 [PLUS] (0,4) (0,4) (0,4)\n"},
        {{"int x;", "x = 5;"}, "0 [ASSIGN_CONST] (0,4) (0,4) (0,4)\n"},
        {{"int a;", "int b;", "a < b;"}, "0 [SMALLER_THAN] (0,4) (0,4) (0,4)\n"},
        {{"-3;"},
         "0 [ASSIGN_CONST] (0,4) (0,4) (0,0)\n"
         "1 [NEGATIVE] (0,4) (0,0) (4,4)\n"},
        {{"add_item(3);"},
         "0 [ASSIGN_CONST] (0,4) (0,4) (0,0)\n"
         "1 [UNKNOWN OP] (0,4) (0,0) (4,4)\n"},
        {{"int c;", "c ? 1 : 2;"},
         "0 [PLI_VM_OP_CONDITION_GOTO] (0,0) (21,0) (0,0)\n"
         "1 [ASSIGN_CONST] (0,4) (0,4) (0,0)\n"
         "2 [ASSIGN] (8,4) (0,4) (8,4)\n"
         "3 [GOTO] (14,0) (0,0) (0,0)\n"
         "4 [ASSIGN_CONST] (4,4) (4,4) (0,0)\n"
         "5 [ASSIGN] (8,4) (4,4) (8,4)\n"},
        {{"int x;", "while (x) { }"},
         "0 [PLI_VM_OP_CONDITION_GOTO] (0,0) (7,0) (0,0)\n"
         "1 [GOTO] (14,0) (1,0) (0,0)\n"},
        {{"for (;;) { break; }"},
         "0 [GOTO] (7,0) (0,0) (0,0)\n"
         "1 [GOTO] (14,0) (1,0) (0,0)\n"},
        // The break lands right after the back jump.
        {{"int x;", "while (x) { x = 1; break; }"},
         "0 [PLI_VM_OP_CONDITION_GOTO] (0,0) (21,0) (0,0)\n"
         "1 [ASSIGN_CONST] (0,4) (0,4) (0,4)\n"
         "2 [GOTO] (7,0) (0,0) (0,0)\n"
         "3 [GOTO] (28,0) (1,0) (0,0)\n"},
        {{"int c;", "if (c) { } else { }"},
         "0 [PLI_VM_OP_CONDITION_GOTO] (0,0) (7,0) (0,0)\n"
         "1 [GOTO] (0,0) (0,0) (0,0)\n"},
        {{"int c;", "if (c) { } else if (c) { }"},
         "0 [PLI_VM_OP_CONDITION_GOTO] (0,0) (7,0) (0,0)\n"
         "1 [GOTO] (7,0) (0,0) (0,0)\n"
         "2 [PLI_VM_OP_CONDITION_GOTO] (0,0) (0,0) (0,0)\n"},
        // The back jump lands on the condition, the skip right after the loop.
        {{"int i;", "for (i = 0; i < 3; i++) { }"},
         "0 [ASSIGN_CONST] (0,4) (0,4) (0,4)\n"
         "1 [ASSIGN_CONST] (0,4) (4,4) (0,0)\n"
         "2 [SMALLER_THAN] (0,4) (0,4) (4,4)\n"
         "3 [PLI_VM_OP_CONDITION_GOTO] (4,0) (14,0) (0,0)\n"
         "4 [INCREMENT_POSTFIX] (0,4) (0,0) (8,4)\n"
         "5 [GOTO] (35,0) (1,0) (0,0)\n"},
        {{"int a = 1, b;"}, "0 [ASSIGN_CONST] (0,4) (0,4) (0,4)\n"},
    };
    for (const row &r : rows) {
        // Each row gets a fresh interpreter, so constants and declarations of one row cannot shift
        // the addresses expected in the next.
        interp_holder h;
        ASSERT_NE(h.interp, nullptr);
        h.push(r.lines);
        EXPECT_EQ(h.committed_listing(), r.listing) << r.lines.back();
        EXPECT_EQ(h.interp->nb_syntax_errors, 0u) << r.lines.back();
    }
}

// Each string constant initialises an 8-byte temporary through the string class, then the
// two are joined by the concatenation function.
TEST(PliInterp, StringConstantsAreJoinedThroughTheStringFunctions)
{
    interp_holder h;
    h.push({"\"ab\" + \"c\";"});
    // The function ids are looked up at run time, since they depend on what has been registered;
    // the frame addresses in the listing are fixed.
    const std::string init = std::to_string(get_initializer_pli_interp("pli_string", h.interp));
    const std::string add = std::to_string(get_c_function_id_pli_interp("add_string_pli_string", h.interp));
    // Constants are stored with their terminator, so "ab" is (0,3) and "c" is (3,2). In the frame
    // each string takes 8 bytes for the object, 8 for the constant's address and 4 for its length:
    // the first uses 0, 8 and 16, the second 20, 28 and 36. The joined string then goes to 40.
    EXPECT_EQ(h.committed_listing(),
              "0 [PLI_VM_OP_GET_CONST_ADDRESS] (0,3) (0,0) (8,8)\n"
              "1 [PLI_VM_OP_GET_CONST_LENGTH] (0,3) (0,0) (16,4)\n"
              "2 [FIRST_PARAM] (8,8) (0,0) (0,0)\n"
              "3 [PARAM] (16,4) (0,0) (0,0)\n"
              "4 [CALL_C_FUNC] (" + init + ",4) (2,4) (0,8)\n"
              "5 [PLI_VM_OP_GET_CONST_ADDRESS] (3,2) (0,0) (28,8)\n"
              "6 [PLI_VM_OP_GET_CONST_LENGTH] (3,2) (0,0) (36,4)\n"
              "7 [FIRST_PARAM] (28,8) (0,0) (0,0)\n"
              "8 [PARAM] (36,4) (0,0) (0,0)\n"
              "9 [CALL_C_FUNC] (" + init + ",4) (2,4) (20,8)\n"
              "10 [FIRST_PARAM] (0,8) (0,0) (0,0)\n"
              "11 [PARAM] (20,8) (0,0) (0,0)\n"
              "12 [CALL_C_FUNC] (" + add + ",8) (2,0) (40,8)\n");
    // An int takes no string and a string no int.
    ErrorRecorder errors;
    h.push({"int n;", "n = \"x\";"});
    // A refused statement leaves no code in action 0, which is how the listing comes out empty.
    EXPECT_EQ(h.committed_listing(), "");
    h.push({"1 + \"x\";"});
    EXPECT_EQ(h.committed_listing(), "");
}

TEST(PliInterp, DeclarationListKeepsBothVariablesThenCommitsAnEmptyAction)
{
    interp_holder h;
    h.push({"int a = 1, b;"});
    const auto *first = static_cast<const pli_interp_action *>(get_at_dp_tab(h.interp->actions->actions, 0));
    const auto *second = static_cast<const pli_interp_action *>(get_at_dp_tab(h.interp->actions->actions, 1));
    EXPECT_EQ(first->nb_named_vars, 2u);
    EXPECT_EQ(get_at_dl_tab(first->var_addresses, 1) - get_at_dl_tab(first->var_addresses, 0), 4);
    // The commit buffer has one byte per action. The second action counts as committed although it
    // holds no code, so an empty action is not a sign of failure.
    EXPECT_EQ(get_buff_d_string(h.interp->actions->committed)[1], 1);
    EXPECT_EQ(second->nb_code_words, 0u);
    int32_t a = -1;
    int32_t b = -1;
    EXPECT_TRUE(h.global("a", &a));
    EXPECT_TRUE(h.global("b", &b));
    EXPECT_EQ(b - a, 4);
}

TEST(PliInterp, FunctionsStayInTheProgramAndStatementsDoNot)
{
    interp_holder h;
    h.push({"int a;", "a = a + 1;"});
    EXPECT_TRUE(h.global("a"));
    // The assignment has been compiled and committed, yet the program holds no code: a plain
    // statement lives in its action alone, while the declared name remains.
    EXPECT_EQ(h.program_listing(), "");

    h.push({"void f() { }"});
    EXPECT_EQ(h.program_listing(), "0 [RETURN] (100000000,0) (0,0) (0,0)\n");
    h.push({"int g() { return 1; }"});
    // The code of g is appended after that of f, whose return stays at instruction 0. A return
    // without a value carries 100000000 with size 0; one with a value carries the value's address
    // and size.
    EXPECT_EQ(h.program_listing(),
              "0 [RETURN] (100000000,0) (0,0) (0,0)\n"
              "1 [ASSIGN_CONST] (0,4) (0,4) (0,0)\n"
              "2 [RETURN] (0,4) (0,0) (0,0)\n");
}

// Each function's constants are appended to the program's constant area, and its code
// addresses them there.
TEST(PliInterp, FunctionConstantsAreAddressedWhereTheProgramKeepsThem)
{
    interp_holder h;
    h.push({"int f() { return 1; }", "int g() { return 2; }"});
    // Both functions use frame address 0, as each has a frame of its own, but the constant area is
    // shared: the 1 sits at bytes 0 to 3 and the 2 at bytes 4 to 7, so g reads from (4,4).
    EXPECT_EQ(h.program_listing(),
              "0 [ASSIGN_CONST] (0,4) (0,4) (0,0)\n"
              "1 [RETURN] (0,4) (0,0) (0,0)\n"
              "2 [ASSIGN_CONST] (0,4) (4,4) (0,0)\n"
              "3 [RETURN] (0,4) (0,0) (0,0)\n");
    ASSERT_EQ(get_const_stack_size_pli_prog(h.interp->vm->main), 8u);
    int32_t second = 0;
    memcpy(&second, get_const_stack_pli_prog(h.interp->vm->main) + 4, 4);
    EXPECT_EQ(second, 2);
}

TEST(PliInterp, FunctionBodiesEndingInADeclaration)
{
    interp_holder h;
    ErrorRecorder errors;
    h.push({"void f() { int a; }"});   // one declaration alone: only the final return
    EXPECT_EQ(h.program_listing(), "0 [RETURN] (100000000,0) (0,0) (0,0)\n");
    h.push({"void g() { 1; int a; }"});   // rejected: the body's last statement is a declaration
    // The refused function leaves no trace: the program is exactly what f made it.
    EXPECT_EQ(h.program_listing(), "0 [RETURN] (100000000,0) (0,0) (0,0)\n");
}

TEST(PliInterp, StatementsSpanLinesJoinedByALineBreak)
{
    interp_holder h;
    ErrorRecorder errors;
    h.push({"void f()"});
    // After the header alone the statement is still open, so the interpreter is not in its base
    // state and gives the prompt for a continued line.
    EXPECT_EQ(is_base_state_pli_interp(h.interp), 0);
    EXPECT_STREQ(get_back_prompt_pli_interp(h.interp), "OK");
    h.push({"# a comment inside", "{ }"});
    EXPECT_EQ(is_base_state_pli_interp(h.interp), 1);
    EXPECT_EQ(h.interp->first_line, 1u);
    EXPECT_EQ(h.interp->last_line, 3u);

    // "int" and "x;" stay two words; "int x" and "= 3;" make one initialised declaration.
    h.push({"int", "x;", "int y", "="});
    // The pending text holds the unfinished statement only, without the already completed "int
    // x;", and keeps the line break between its two parts.
    EXPECT_STREQ(get_buff_d_string(h.interp->pending), "int y\n=");
    h.push({"3;"});
    EXPECT_TRUE(h.global("x"));
    EXPECT_TRUE(h.global("y"));
    // The lexer skips a line break inside one line as it skips a blank.
    h.push({"int\nz\n;", "int\tw;"});
    EXPECT_TRUE(h.global("z"));
    EXPECT_TRUE(h.global("w"));
    EXPECT_EQ(errors.count(), 0u) << errors.last();
}

TEST(PliInterp, CommentsAndEmptyLinesCountButAreIgnored)
{
    interp_holder h;
    // The return value is 0 for lines that complete no statement and 1 for the declaration, yet
    // all three lines are counted, so that reported line numbers match the input.
    EXPECT_EQ(push_input_pli_interp(h.interp, ""), 0);
    EXPECT_EQ(push_input_pli_interp(h.interp, "# note"), 0);
    EXPECT_EQ(push_input_pli_interp(h.interp, "int a;"), 1);
    EXPECT_EQ(h.interp->nb_input_lines, 3u);
    EXPECT_EQ(h.interp->first_line, 3u);
}

// A statement that cannot be completed is reported with its line and dropped; the lines
// after it are read as new statements.
TEST(PliInterp, SyntaxErrorIsReportedWithItsLineAndDropped)
{
    interp_holder h;
    ErrorRecorder errors;
    h.push({"int a;", "a = ", "+ ;", "int b;"});
    EXPECT_EQ(errors.last(), "Syntax error at line 3.");
    EXPECT_EQ(h.interp->nb_syntax_errors, 1u);
    EXPECT_TRUE(h.global("b"));
    EXPECT_EQ(is_base_state_pli_interp(h.interp), 1);

    // A word the language reserves, and a failing action (an undeclared name): the first is a
    // syntax error, the second only drops its statement.
    h.push({"class c;", "z = 1;", "int d;"});
    EXPECT_EQ(errors.last(), "Syntax error at line 5.");
    EXPECT_EQ(h.interp->nb_syntax_errors, 2u);
    EXPECT_FALSE(h.global("z"));
    EXPECT_TRUE(h.global("d"));
}

TEST(PliInterp, FailingActionsDropTheStatement)
{
    interp_holder h;
    ErrorRecorder errors;
    // Each of the three middle lines parses but fails while it is compiled: an increment of a
    // constant, a text assigned to an int, and a call of an unknown function. That is not a syntax
    // error, so the count stays 0 and y is still declared.
    h.push({"int x;", "3++;", "x = \"text\";", "nothing(1);", "int y;"});
    EXPECT_EQ(h.interp->nb_syntax_errors, 0u);
    EXPECT_TRUE(h.global("y"));
}

// Reads in binary mode and appends by length, so zero bytes in a program file are kept. A file
// that cannot be opened gives the same empty string as an empty file.
std::string read_all(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "";
    std::string bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

TEST(PliCompileFile, CommentsOnlyGiveAnEmptyProgram)
{
    ScratchDir dir;
    const std::string source = dir.write("empty.pli", "# nothing here\n\n# still nothing\n");
    const std::string output = dir.at("empty.plo");
    interp_holder h;
    ASSERT_EQ(compile_file_pli(output.c_str(), source.c_str(), h.interp), 1);
    // The module name keeps the directory and drops the extension.
    EXPECT_STREQ(get_buff_d_string(h.interp->vm->module_name), (dir.path() + "/empty").c_str());
    pli_prog *prog = load_pli_prog(output.c_str());
    ASSERT_NE(prog, nullptr);
    EXPECT_EQ(get_end_counter_pli_prog(prog), 0u);
    // The length 8 is passed because the expected bytes contain zeros; without it the string would
    // stop at the first one.
    EXPECT_EQ(read_all(output).substr(0, 8), std::string("\x01\0\0\0\xa5\xc5\x23\0", 8));
    rm_pli_prog(prog, 0);
}

TEST(PliCompileFile, ProgramFileHoldsFunctionsAndGlobals)
{
    ScratchDir dir;
    // The first line ends in a carriage return and line feed, the others in a line feed alone;
    // both must be accepted and count as one line.
    const std::string source = dir.write("prog.pli", "int total;\r\nvoid f()\n{\n  int t = 1;\n}\n");
    const std::string output = dir.at("prog.plo");
    interp_holder h;
    ASSERT_EQ(compile_file_pli(output.c_str(), source.c_str(), h.interp), 1);
    pli_prog *prog = load_pli_prog(output.c_str());
    ASSERT_NE(prog, nullptr);
    // The initialisation of t, on line 4, then the closing return.
    EXPECT_EQ(get_end_counter_pli_prog(prog), 14u);
    EXPECT_EQ(get_vm_code_line_pos_pli_prog(prog, 0), 4);
    // The file reads back and is written again to the same bytes.
    const std::string again = dir.at("again.plo");
    // Saving what was loaded and comparing bytes catches a field that is lost or changed on either
    // side, without naming the fields here.
    ASSERT_EQ(save_pli_prog(again.c_str(), prog), 1);
    EXPECT_EQ(read_all(again), read_all(output));
    rm_pli_prog(prog, 0);
}

TEST(PliCompileFile, RefusedWritesFail)
{
    ScratchDir dir;
    ErrorRecorder errors;
    const std::string source = dir.write("ok.pli", "int a;\nvoid f() { }\n");
    interp_holder h;
    // On Linux /dev/full opens for writing but refuses the data with a "no space" error, so this
    // reaches the write failure and not the open failure.
    EXPECT_EQ(compile_file_pli("/dev/full", source.c_str(), h.interp), 0);
    // Clean-up after a failed write must not remove the device itself.
    EXPECT_TRUE(qv_test::exists("/dev/full"));
}

TEST(PliCompileFile, FailuresLeaveNoOutput)
{
    ScratchDir dir;
    ErrorRecorder errors;
    const std::string output = dir.at("out.plo");
    {
        interp_holder h;
        const std::string missing = dir.at("missing.pli");
        EXPECT_EQ(compile_file_pli(output.c_str(), missing.c_str(), h.interp), 0);
        EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
        EXPECT_FALSE(qv_test::exists(output));
    }
    {
        interp_holder h;
        const std::string source = dir.write("ok.pli", "int a;\n");
        // The parent directory does not exist, so the output cannot be created although the source
        // is good.
        const std::string unwritable = dir.at("no/such/dir.plo");
        EXPECT_EQ(compile_file_pli(unwritable.c_str(), source.c_str(), h.interp), 0);
        EXPECT_EQ(errors.last(), "Unable to open " + unwritable + ".");
    }
    {
        interp_holder h;
        const std::string source = dir.write("bad.pli", "int a;\nint b = ;\nint c;\n");
        // One bad statement fails the whole file, whereas lines pushed one by one would carry on
        // after it.
        EXPECT_EQ(compile_file_pli(output.c_str(), source.c_str(), h.interp), 0);
        EXPECT_EQ(errors.last(), "Syntax error at line 2.");
        EXPECT_FALSE(qv_test::exists(output));
    }
    {
        interp_holder h;
        // The function is never closed. The fault shows only at the end of the file, but the line
        // reported is 2, where the open statement begins.
        const std::string source = dir.write("open.pli", "int a;\nvoid f() {\n  a = 1;\n");
        EXPECT_EQ(compile_file_pli(output.c_str(), source.c_str(), h.interp), 0);
        EXPECT_EQ(errors.last(), "Syntax error at line 2.");
        EXPECT_FALSE(qv_test::exists(output));
    }
}

}   // namespace

namespace {

// Does nothing and returns 0. One signature fits both registrations, so it serves as the class
// function and as the callable function.
int64_t no_op(void *, void **, void *, void *) { return 0; }

// The built-in registry starts with "int" only: a string or fact class exists once an
// embedding program registers it. The registry is process-wide, so each test here starts
// from a fresh one and drops it at the end.
class PliInterpEmbedded : public ::testing::Test {
protected:
    void SetUp() override { delete_pli_c_predef_repository(); }
    void TearDown() override { delete_pli_c_predef_repository(); }
    // Registers the two classes first, then the functions that name pli_string as an argument or
    // result type. It returns void because the ASSERT_ macros leave a function with a plain
    // return.
    static void register_strings()
    {
        pli_c_predef *registry = get_static_pli_c_predef();
        ASSERT_EQ(add_class_pli_c_predef(registry, "pli_string", no_op), 1);
        ASSERT_EQ(add_class_pli_c_predef(registry, "pli_fact", no_op), 1);
        const char *const two_strings[] = {"pli_string", "pli_string"};
        ASSERT_NE(add_function_pli_c_predef(registry, "add_string_pli_string", no_op, "pli_string", 2, two_strings),
                  PLI_ANY_ARGUMENTS);
        const char *const one_string[] = {"pli_string"};
        ASSERT_NE(add_function_pli_c_predef(registry, "print", no_op, "int", 1, one_string), PLI_ANY_ARGUMENTS);
    }
};

TEST_F(PliInterpEmbedded, StringVariablesNeedTheStringClass)
{
    {
        // With no class registered, neither spelling of the type declares a variable. The block
        // ends this interpreter before the classes are added, so the second part starts with a new
        // one.
        interp_holder h;
        ErrorRecorder errors;
        h.push({"pli_string s = \"a\";", "string t = \"a\";"});
        EXPECT_FALSE(h.global("s"));
        EXPECT_FALSE(h.global("t"));
    }
    register_strings();
    interp_holder h;
    h.push({"pli_string s = \"a\";"});
    const std::string init = std::to_string(get_initializer_pli_interp("pli_string", h.interp));
    int32_t address = -1;
    ASSERT_TRUE(h.global("s", &address));
    const std::string at = std::to_string(address);
    // The string is built straight into s: the call's result goes to the variable's own address,
    // with no temporary string and no copy. The constant's address and length sit right behind it,
    // at 8 and 16 bytes past s, and "a" with its terminator is (0,2).
    EXPECT_EQ(h.committed_listing(),
              "0 [PLI_VM_OP_GET_CONST_ADDRESS] (0,2) (0,0) (" + std::to_string(address + 8) + ",8)\n"
              "1 [PLI_VM_OP_GET_CONST_LENGTH] (0,2) (0,0) (" + std::to_string(address + 16) + ",4)\n"
              "2 [FIRST_PARAM] (" + std::to_string(address + 8) + ",8) (0,0) (0,0)\n"
              "3 [PARAM] (" + std::to_string(address + 16) + ",4) (0,0) (0,0)\n"
              "4 [CALL_C_FUNC] (" + init + ",4) (2,4) (" + at + ",8)\n");
}

// Argument differences are noted and the call is still compiled; "print" takes a fact
// where it expects a string.
TEST_F(PliInterpEmbedded, CallArgumentDifferencesAreNotedNotFatal)
{
    register_strings();
    interp_holder h;
    ErrorRecorder errors;
    h.push({"pli_fact f;", "int n;", "pli_string s;"});
    struct row {
        const char *line;
        const char *mismatches;
    };
    // A note is the position of the differing argument, counted from 1, then the function name and
    // a line break. A missing argument is noted at the place it should have, so "print();" gives
    // 1, and a surplus one at its own place, so "print(s, n);" gives 2. A fact passes for a string
    // in print but not in add_string_pli_string.
    const row rows[] = {
        {"print(s);", ""},
        {"print(f);", ""},
        {"print(n);", "1 print\n"},
        {"print();", "1 print\n"},
        {"print(s, n);", "2 print\n"},
        {"add_string_pli_string(f, s);", "1 add_string_pli_string\n"},
    };
    for (const row &r : rows) {
        // Empty the notes before each call, so that a row is compared with its own notes alone.
        clear_d_string(h.interp->argument_mismatches);
        h.push({r.line});
        EXPECT_STREQ(get_buff_d_string(h.interp->argument_mismatches), r.mismatches) << r.line;
        EXPECT_NE(h.committed_listing().find("CALL_C_FUNC"), std::string::npos) << r.line;
    }
    EXPECT_EQ(h.interp->nb_syntax_errors, 0u);
}

}   // namespace
