// The registry of code_o kinds: one row per kind linked into the system. read_code_o and
// image relocation look kinds up here by tag, so a new kind joins by adding its row (and
// the include of its header) and nothing else.
#include <iterator>

#include "qvzp/alpha_code.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii_io.h"

const code_o_kind code_o_kinds[] = {
    // tag           name     empty code with its read slot   image relocation
    {CODE_O_DELTA, "delta", init_code_o_delta, nullptr},   // no image
    {CODE_O_GAMMA, "gamma", init_code_o_gamma, nullptr},   // no image
    {CODE_O_ALPHA0, "alpha0", init_code_o_alpha0, offset_pointers_alpha0_code_o},
    {CODE_O_ALPHA_N, "alpha_n", init_code_o_alpha_n, nullptr},   // its image holds no code_o record
    {CODE_O_HF_ASCII, "hf_ascii", init_code_o_hf_ascii, offset_pointers_hf_ascii_code_o},
};

const size_t code_o_kind_count = std::size(code_o_kinds);
