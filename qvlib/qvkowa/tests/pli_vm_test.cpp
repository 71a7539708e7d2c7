/*
 * Exercises the rule-script machine from the outside in: its entry points, its state and memory
 * stack, argument lists and results, and the lookup of names. A machine owns a main program, a
 * state and a memory pool, and the tests read their fields directly as well as through functions.
 * The state and the argument lists are also tested alone, without a machine. Name lookups need
 * functions, variables or predicates to be added to the main program first, and built-in functions
 * come from a registry that the test attaches and detaches itself.
 */
#include "qvkowa/pli/pli_vm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvkowa/pli/pli_c_predef.h"
#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/pli/pli_prog_symbols.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_ptr.h"

namespace {

// Creates the machine as a member initialiser and releases it at scope end, so an ASSERT that
// leaves a test early does not leak it. Creation can give null, so tests check vm before using it.
struct vm_holder {
    pli_vm *vm = init_pli_vm();
    ~vm_holder() { rm_pli_vm(vm, 0); }
};

TEST(PliVm, EntryPointsGiveTheirFixedResultsAndTouchNothing)
{
    vm_holder h;
    ASSERT_NE(h.vm, nullptr);
    pli_vm *vm = h.vm;
    // Puts 24 bytes on the stack beforehand, so the check after the calls can tell an untouched
    // stack from one that was emptied or grown.
    ASSERT_EQ(add_length_mem_stack_pli_vm_state(vm->state, 24), 1);
    struct Case {
        const char *what;
        int result;
        int expected;
    };
    // The calls run in the order listed while the array is being filled, and their results are
    // compared afterwards. The machine itself serves as the object address for the three object
    // checks.
    const Case cases[] = {
        {"execute", execute_pli_vm(vm), 1},
        {"trigger", execute_trigger_pli_vm(vm, 3), 1},
        {"function", execute_function_pli_vm(vm, 0), 1},
        {"function from the workbench", execute_function_from_ide_pli_vm(vm, 0), 1},
        {"import", import_pli_vm(vm, "m.pli"), 1},
        {"update module", update_module_pli_vm(vm, "m.pli"), 1},
        {"catch trigger", catch_trigger_pli_vm(vm), 0},
        {"lazy load", lazy_load_pli_module_pli_vm(vm, 1), 0},
        {"read check", check_read_predef_object_pli_vm(vm, vm), 1},
        {"write check", check_write_predef_object_pli_vm(vm, vm), 1},
        {"release check", check_release_predef_object_pli_vm(vm, vm), 1},
        {"stack size check", check_new_size_mem_stack_size_pli_vm(vm, 1 << 30), 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    generate_release_exception_pli_vm(vm);
    EXPECT_EQ(vm->state->mem_length, 24);
    EXPECT_EQ(depth_function_stack_pli_vm_state(vm->state), 0);
}

TEST(PliVm, ANewMachineHoldsItsGrowableMainProgramInSlotZero)
{
    vm_holder h;
    ASSERT_NE(h.vm, nullptr);
    EXPECT_EQ(h.vm->nb_modules, 1);
    EXPECT_EQ(get_module_pli_vm(h.vm, 0), h.vm->main);
    // The index equals the module count, the first one out of range, and gives null.
    EXPECT_EQ(get_module_pli_vm(h.vm, 1), nullptr);
    EXPECT_EQ(is_static_pli_prog(h.vm->main), 0);
    EXPECT_EQ(h.vm->reserved[0], 100000);
    EXPECT_EQ(h.vm->ram->limit, 1000000);
    EXPECT_EQ(h.vm->state->limit, 800000);
    EXPECT_EQ(h.vm->ram->vm, h.vm);
    ASSERT_EQ(add_length_mem_stack_pli_vm_state(h.vm->state, 8), 1);
    // Eight bytes are in use, so address 4 lies inside them and maps to the buffer start plus 4.
    // The next call asks far beyond the stack and gets null instead of a pointer.
    EXPECT_EQ(get_stack_value_pli_vm(h.vm, 4), reinterpret_cast<unsigned char *>(h.vm->state->mem->buff) + 4);
    EXPECT_EQ(get_stack_value_pli_vm(h.vm, 1u << 30), nullptr);
    EXPECT_EQ(pli_ram_alloc(h.vm->ram, 16), nullptr);
    EXPECT_EQ(pli_ram_alloc_pre_defined_obj(h.vm->ram, 16), nullptr);
    EXPECT_EQ(check_validity_mem_address_pli_vm_ram(h.vm->ram, h.vm), 0);
    // The argument order is the reverse of the check above: here the address comes first and the
    // memory pool second.
    EXPECT_EQ(check_validity_predef_mem_address_pli_vm_ram(h.vm, h.vm->ram), 0);
    // Entering an address in this table is what makes the check accept it: the same call gave 0
    // before and gives 1 now.
    add_elt_hash_ptr(h.vm->ram->predefined, h.vm, 1);
    EXPECT_EQ(check_validity_predef_mem_address_pli_vm_ram(h.vm, h.vm->ram), 1);
}

TEST(PliVmState, MemoryStackGrowsAndShrinksOnlyWithinItsLength)
{
    pli_vm_state *s = init_pli_vm_state();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(add_length_mem_stack_pli_vm_state(s, 3000), 1);   // past the first capacity
    EXPECT_EQ(s->mem_length, 3000);
    EXPECT_GT(s->mem->capacity, 3000u);
    // Removing more than the 3000 bytes in use changes nothing; the length is not cut down to
    // zero. The steps below then go 3000 - 1000 = 2000, 2000 - 500 = 1500 and 1500 + 10 = 1510.
    remove_length_mem_stack_pli_vm_state(s, 4000);
    EXPECT_EQ(s->mem_length, 3000);
    remove_length_mem_stack_pli_vm_state(s, 1000);
    EXPECT_EQ(s->mem_length, 2000);
    pop_length_mem_stack_pli_vm_state(s, 500);
    EXPECT_EQ(s->mem_length, 1500);
    EXPECT_EQ(add_length_mem_stack_pli_vm_estate(s, 10, 1, 2), 1);
    EXPECT_EQ(s->mem_length, 1510);
    // A negative length is refused with 0, so this call cannot be used to shrink the stack.
    EXPECT_EQ(add_length_mem_stack_pli_vm_state(s, -1), 0);
    clear_pli_vm_state(s);
    EXPECT_EQ(s->mem_length, 0);
    rm_pli_vm_state(s, 0);
}

TEST(PliVmState, FramesExceptionsAndModulesComeBackInTheirCorrespondence)
{
    pli_vm_state *s = init_pli_vm_state();
    ASSERT_NE(s, nullptr);
    int p_target = 0, q_target = 0;
    // The numbers are all different, and so are the two pointers, so a frame whose fields come
    // back in the wrong place is noticed.
    ASSERT_EQ(push_function_pli_vm_state(s, 1, 2, 3, 4, 5, 6, 16, &p_target, 8, &q_target), 1);
    EXPECT_EQ(depth_function_stack_pli_vm_state(s), 1);
    EXPECT_EQ(s->mem_length, 16);   // grown by h
    int32_t a, b, c, d, e, g, hh, l;
    void *p = nullptr, *q = nullptr;
    // The stack growth of 16 comes back twice, as the return value and through hh.
    EXPECT_EQ(pop_function_pli_vm_state(s, &a, &b, &c, &d, &e, &g, &hh, &p, &l, &q), 16);
    EXPECT_EQ((std::vector<int32_t>{a, b, c, d, e, g, hh, l}), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 16, 8}));
    EXPECT_EQ(p, &p_target);
    EXPECT_EQ(q, &q_target);
    EXPECT_EQ(depth_function_stack_pli_vm_state(s), 0);

    ASSERT_EQ(push_except_info_pli_vm_state(s, 10, 20, 30, 40), 1);
    EXPECT_EQ(top_except_id_pli_vm_state(s), 40);
    // The fourth value pushed, 40, is the exception id, which both the top and the pop return.
    EXPECT_EQ(pop_except_info_pli_vm_state(s, &a, &b, &c, &d), 40);
    EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{10, 20, 30}));

    pli_prog *module = reinterpret_cast<pli_prog *>(&p_target);
    ASSERT_EQ(push_module_stack_pli_vm_state(s, module), 1);
    EXPECT_EQ(pop_module_stack_pli_vm_state(s), module);
    // Popping an empty module stack gives null, so a caller can unwind until it sees that.
    EXPECT_EQ(pop_module_stack_pli_vm_state(s), nullptr);
    set_counter_pli_vm_state(s, 7, 21);
    EXPECT_EQ(s->start_counter, 7);
    EXPECT_EQ(s->end_counter, 21);
    rm_pli_vm_state(s, 0);
}

TEST(PliArgs, ArgumentsKeepTheirOffsetsSizesAndBytes)
{
    pli_args *args = init_pli_args();
    ASSERT_NE(args, nullptr);
    const int32_t first = 77;
    const int64_t second = 0x0102030405060708;
    ASSERT_EQ(add_arg_pli_args(args, 4, &first), 1);
    ASSERT_EQ(add_arg_pli_args(args, 8, &second), 1);
    EXPECT_EQ(args->nb_args, 2);
    EXPECT_EQ(args->total, 12);
    EXPECT_EQ(get_at_dl_tab(args->offsets, 0), 0);
    // Arguments are packed without padding: the 8-byte value starts at 4, right after the first,
    // and the total is 12. It may therefore be misaligned, which is why its bytes are compared and
    // not read through a cast pointer.
    EXPECT_EQ(get_at_dl_tab(args->offsets, 1), 4);
    int32_t size = 0;
    const unsigned char *bytes = get_arg_pli_args(args, &size, 1);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(std::memcmp(bytes, &second, 8), 0);
    EXPECT_EQ(get_int_pli_args(args, 0), 77);
    EXPECT_EQ(get_arg_pli_args(args, &size, 2), nullptr);   // index equal to the count
    EXPECT_EQ(get_arg_pli_args(args, &size, -1), nullptr);
    // An index out of range gives 0, the same as a stored zero, so a caller that must tell them
    // apart has to check the count.
    EXPECT_EQ(get_int_pli_args(args, 2), 0);
    EXPECT_EQ(get_class_pli_args(args, 0), nullptr);   // too short to hold a pointer

    clear_pli_args(args);
    void *object = args;
    // The argument holds the pointer itself, so the address of the variable is passed with the
    // size of a pointer.
    ASSERT_EQ(add_arg_pli_args(args, sizeof object, &object), 1);
    EXPECT_EQ(get_class_pli_args(args, 0), object);
    EXPECT_EQ(get_at_dl_tab(args->offsets, 0), 0);   // a cleared list starts again at offset 0
    rm_pli_args(args, 0);
}

TEST(PliArgs, FunctionResultKeepsACopy)
{
    pli_function_result *r = init_pli_function_result();
    ASSERT_NE(r, nullptr);
    char value[] = "result";
    ASSERT_EQ(set_value_pli_function_result(r, 6, value), 1);
    // Changing the source after the call shows whether the result still depends on the caller's
    // buffer.
    value[0] = 'X';
    uint32_t size = 0;
    const unsigned char *bytes = get_value_pli_function_result(&size, r);
    EXPECT_EQ(size, 6u);
    // The size of 6 leaves out the final zero, so the string is built from the pointer and the
    // length.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), size), "result");
    free_pli_function_result(r);
}

TEST(PliVm, RunningOutOfMemoryLeavesNothingBehind)
{
    qv_test::run_fault_loop([] { return init_pli_vm(); }, [](pli_vm *vm) { rm_pli_vm(vm, 0); }, 400);
}

}  // namespace

namespace {

TEST(PliVmNames, FunctionsResolveBuiltInsFirstThenTheMainProgram)
{
    vm_holder h;
    ASSERT_NE(h.vm, nullptr);
    pli_c_predef *registry = init_pli_c_predef();
    ASSERT_NE(registry, nullptr);
    h.vm->registry = registry;
    ASSERT_NE(add_function_pli_c_predef(registry, "shared", nullptr, "int", 0, nullptr), 100000000u);
    uint32_t index = 0;
    const int32_t sizes[] = {4, 8};
    const int32_t types[] = {1, 2};
    ASSERT_EQ(add_function_pli_prog(&index, h.vm->main, 1, "own", 4, 1, 2, sizes, types), 1);
    // The name shared now exists in the registry and in the main program, so the kind returned
    // tells which one wins.
    ASSERT_EQ(add_function_pli_prog(&index, h.vm->main, 1, "shared", 4, 1, 0, nullptr, nullptr), 1);

    int32_t kind = -7, variadic = -7, result_type = 0, result_size = 0;
    uint32_t count = 0;
    dl_tab *arg_sizes = init_dl_tab(4);
    dl_tab *arg_types = init_dl_tab(4);
    EXPECT_NE(get_aim_function_pli_vm(&kind, &variadic, &result_type, &result_size, &count, arg_sizes, arg_types,
                                      h.vm, "shared"),
              100000000u);
    // Kind 1 marks a function from the registry and kind 2, below, one from the main program.
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(variadic, 100000000);

    EXPECT_NE(get_aim_function_pli_vm(&kind, &variadic, &result_type, &result_size, &count, arg_sizes, arg_types,
                                      h.vm, "own"),
              100000000u);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(variadic, 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(get_at_dl_tab(arg_sizes, 1), 8);
    EXPECT_EQ(get_at_dl_tab(arg_types, 1), 2);

    // The marker is set again because the lookup before left 2 there; a failed lookup must not
    // write to it.
    kind = -7;
    EXPECT_EQ(get_aim_function_pli_vm(&kind, &variadic, &result_type, &result_size, &count, arg_sizes, arg_types,
                                      h.vm, "nowhere"),
              100000000u);
    EXPECT_EQ(kind, -7);   // untouched
    free_dl_tab(arg_sizes);
    free_dl_tab(arg_types);
    // The test owns the registry, so it is detached before it is freed; the machine is released
    // later, at scope end, and must not find a dangling pointer.
    h.vm->registry = nullptr;
    free_pli_c_predef(registry);
}

TEST(PliVmNames, VariablesAndPredicatesComeFromTheMainProgram)
{
    vm_holder h;
    ASSERT_NE(h.vm, nullptr);
    ASSERT_EQ(add_variable_pli_prog(h.vm->main, "total", 1, 4, 16), 1);
    uint32_t index = 0;
    const char *const names[] = {"who"};
    ASSERT_EQ(add_predicate_pli_prog(&index, h.vm->main, "lives_in", 1, names), 1);
    int32_t type = 0, size = 0, address = 0, count = 0;
    EXPECT_EQ(get_variable_pli_vm(&type, &size, &address, "total", h.vm), 1);
    EXPECT_EQ(address, 16);
    uint8_t external = 9;
    // The lookup returns the same index that adding the predicate gave.
    EXPECT_EQ(get_aim_predicate_pli_vm(&count, &external, 1, h.vm, "lives_in"), index);
    EXPECT_EQ(external, 0);
    EXPECT_EQ(count, 1);
    // Set back to 9 because the successful lookup wrote 0, so the last check can show that a
    // missing name leaves the output alone.
    external = 9;
    EXPECT_EQ(get_aim_predicate_pli_vm(&count, &external, 1, h.vm, "absent"), 100000000u);
    EXPECT_EQ(external, 9);
}

}  // namespace
