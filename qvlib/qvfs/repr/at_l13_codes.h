// Codes for the fields of a compressed AT_L13: the automaton is handed to the generic
// choice in a temporary fso record, released at the end, so its use count is unchanged.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l13;
struct code_o;
struct hf_ascii;

// Every transition offset (target minus source), one "%d\n" line each.
void display_offset_at_l13(FILE *file, at_l13 *a);
// The integer code chosen for a's transition offsets; null when memory ran out.
code_o *build_best_offset_code_o_at_l13(at_l13 *a);
// The integer code chosen for a's state types; null when memory ran out.
code_o *build_best_stype_code_o_at_l13(at_l13 *a);
// The byte Huffman code of a's labels, every cell counted once; null when memory ran out.
hf_ascii *make_hf_ascii_from_at_l13(at_l13 *a);
// The same with an end symbol: the first byte from 1 to 254 no cell uses gets the count
// nb_states and goes to *end (0, and no end symbol, when all are used).
hf_ascii *make_hf_ascii_withend_from_at_l13(at_l13 *a, uint32_t *end);
