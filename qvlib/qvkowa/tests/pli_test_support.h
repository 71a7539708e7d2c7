// Small rule-script programs for the program, rule-set and fuzz tests.
#pragma once

#include <cstdint>

#include "qvkowa/pli/pli_prog.h"

namespace pli_test {

// Two instructions on lines 3 and 4, five constant bytes and two imports; frozen when asked.
inline pli_prog *sample_prog(bool frozen = true)
{
    pli_prog *prog = init_pli_prog();
    add_import_pli_prog(prog, "lib/names.pli");
    add_import_pli_prog(prog, "lib/dates.pli");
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
    make_static_pli_prog(prog);
    return prog;
}

}  // namespace pli_test
