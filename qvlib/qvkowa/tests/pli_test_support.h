// Small rule-script programs for the program, rule-set and fuzz tests.
#pragma once

#include <cstdint>

#include "qvkowa/pli/pli_prog.h"
#include "qvkowa/pli/pli_prog_symbols.h"

namespace pli_test {

// Two instructions on lines 3 and 4, five constant bytes, two imported modules, a global
// variable and a function; frozen when asked. Null when memory ran out.
inline pli_prog *sample_prog(bool frozen = true)
{
    pli_prog *prog = init_pli_prog();
    if (prog == nullptr)
        return nullptr;
    add_import_pli_prog(prog, "lib/names.pli");
    add_import_pli_prog(prog, "lib/dates.pli");
    add_module_info_pli_prog(prog, "names", "lib/names.pli", nullptr);
    add_module_info_pli_prog(prog, "dates", "lib/dates.pli", nullptr);
    add_variable_pli_prog(prog, "count", 1, 4, 0);
    uint32_t index = 0;
    const int32_t sizes[] = {4};
    const int32_t types[] = {1};
    add_function_pli_prog(&index, prog, 1, "main", 4, 1, 1, sizes, types);
    set_function_start_code_pos_pli_prog(prog, index, 0, 8);
    push_const_stack_pli_prog(prog, "ab\0cd", 5);
    add_op_pli_prog(prog, 12, 0, 1, 2, 3, 4, 5);
    add_op_pli_prog(prog, 40, -1, 100000000, 0, 0, 0, 7);
    const int32_t lines[] = {3, 4};
    push_vm_code_line_pos_pli_prog(prog, 2, lines);
    if (frozen)
        make_static_pli_prog(prog);
    return prog;
}

// No imports, no constants, no code.
inline pli_prog *empty_prog()
{
    pli_prog *prog = init_pli_prog();
    if (prog != nullptr)
        make_static_pli_prog(prog);
    return prog;
}

}  // namespace pli_test
