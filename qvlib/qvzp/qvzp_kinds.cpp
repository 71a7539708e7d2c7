// This library's rows in the shells' registries of kinds. A new kind joins by adding its
// row here (and the include of its header).
#include "qvzp/qvzp_kinds.h"

#include "qvzp/alpha_code.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii_io.h"
#include "zade/zade_kinds.h"

namespace {

const code_o_kind code_kinds[] = {
    // tag           name     empty code with its read slot   image relocation
    {CODE_O_DELTA, "delta", init_code_o_delta, nullptr},   // no image
    {CODE_O_GAMMA, "gamma", init_code_o_gamma, nullptr},   // no image
    {CODE_O_ALPHA0, "alpha0", init_code_o_alpha0, offset_pointers_alpha0_code_o},
    {CODE_O_ALPHA_N, "alpha_n", init_code_o_alpha_n, nullptr},   // its image holds no code_o record
    {CODE_O_HF_ASCII, "hf_ascii", init_code_o_hf_ascii, offset_pointers_hf_ascii_code_o},
};

}  // namespace

int register_qvzp_kinds()
{
    int ok = register_zade_kinds();
    for (const code_o_kind &kind : code_kinds)
        ok &= register_code_o_kind(kind);
    return ok;
}
