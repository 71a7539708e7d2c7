// Ordering a rule file so that each line using macros ("_tmac:\"@name\"") follows the lines
// whose key (the text between the first and second ':') defines those names, each line once.
// A line whose macros no line defines, or which sits in a cycle, is left out and counted.
#pragma once

#include <cstdint>

// Writes the lines of input to output in dependency order. The result of closing output (0),
// or -1 when input cannot be read (raised "%s: cannot open file\n") or output not created
// ("%s: cannot open file for writing\n"). unresolved, when given, gets the number of lines
// left out; each is also reported through qv_diag.
int sort_rule_file_with_macro_mcatrules(const char *output, const char *input, uint32_t *unresolved = nullptr);
