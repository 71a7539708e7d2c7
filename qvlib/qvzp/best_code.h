// Best-code selection: given the 32-bit numbers to be stored together, prices every
// candidate code (alpha0, gamma, delta and alpha_n with 2, 5, 10 or 100 listed values) by
// building it from the numbers, and returns the cheapest as a code_o. Build time only: a
// selection costs about eight code constructions over the numbers.
#pragma once

#include <cstdint>
#include <cstdio>

struct code_o;

// Candidates allowed by a level: 0 alpha0, gamma, delta; 1 also alpha_n with n = 2 and 5;
// 2 or more also n = 10 and 100. Later candidates win only when strictly cheaper (delta
// must be below both alpha0 and gamma). A new code_o owning the new code; null when memory
// ran out.
code_o *build_best_code_nb_code_o_level(const int32_t *values, uint32_t count, uint32_t level);
code_o *build_best_code_nb_code_o(const int32_t *values, uint32_t count);   // level 2

// The estimates in bits per number, one line each: "ALPHA : %f\n", "ALPHA0 : %f\n",
// "DELTA : %f\n", "GAMMA : %f\n", then "ALPHA_N (N=%d) : %f\n" for 2, 5, 10 and 100.
void display_cost_num(FILE *file, const int32_t *values, uint32_t count);
