// This library's rows in the shells' registries of kinds. A new kind joins by adding its
// row here (and the include of its header).
#include "qvzp/qvzp_kinds.h"

#include "qvzp/alpha_code.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "zade/zade_kinds.h"

namespace {

// Builders: each kind's code learned from a sample of values.
code_o *built_delta(std::span<const int32_t> v)
{
    delta_code *d = build_delta(v.data(), static_cast<uint32_t>(v.size()));
    return d == nullptr ? nullptr : delta_to_code_o(d);
}
code_o *built_gamma(std::span<const int32_t> v)
{
    gamma_code *g = build_gamma(v.data(), static_cast<uint32_t>(v.size()));
    return g == nullptr ? nullptr : gamma_to_code_o(g);
}
code_o *built_alpha0(std::span<const int32_t> v)
{
    alpha0 *a = build_code_nb_alpha0(v.data(), static_cast<uint32_t>(v.size()));
    return a == nullptr ? nullptr : alpha0_to_code_o(a);
}
code_o *built_alpha_n(std::span<const int32_t> v)
{
    alpha_n *a = build_alpha_n(static_cast<uint32_t>(v.size()), v.data());
    return a == nullptr ? nullptr : alpha_n_to_code_o(a);
}
code_o *built_hf_ascii(std::span<const int32_t> v)
{
    uint32_t counts[256] = {};
    for (int32_t x : v)
        counts[static_cast<uint8_t>(x)]++;
    hf_ascii *h = make_hf_code_hf_ascii(counts);
    return h == nullptr ? nullptr : hf_ascii_to_code_o(h);
}

// Every kind has a nested image; the shell's own image entry points (the relocator column)
// serve only alpha0 and hf_ascii, whose serialize slot lays the code_o record.
const code_o_kind code_kinds[] = {
    // tag           name     empty code with its read slot   image relocation
    //   builder, byte code, nested image: size, layout, relocation
    {CODE_O_DELTA, "delta", init_code_o_delta, nullptr,
     {built_delta, false, mem_nested_gamma_delta_code_o, serialize_nested_gamma_delta_code_o, relocate_nested_delta_code_o}},
    {CODE_O_GAMMA, "gamma", init_code_o_gamma, nullptr,
     {built_gamma, false, mem_nested_gamma_delta_code_o, serialize_nested_gamma_delta_code_o, relocate_nested_gamma_code_o}},
    {CODE_O_ALPHA0, "alpha0", init_code_o_alpha0, offset_pointers_alpha0_code_o,
     {built_alpha0, false, mem_alpha0_code_o, serialize_alpha0_code_o, offset_pointers_alpha0_code_o}},
    {CODE_O_ALPHA_N, "alpha_n", init_code_o_alpha_n, nullptr,   // its serialize slot lays no code_o record
     {built_alpha_n, false, mem_nested_alpha_n_code_o, serialize_nested_alpha_n_code_o, relocate_nested_alpha_n_code_o}},
    {CODE_O_HF_ASCII, "hf_ascii", init_code_o_hf_ascii, offset_pointers_hf_ascii_code_o,
     {built_hf_ascii, true, mem_hf_ascii_code_o, serialize_hf_ascii0, offset_pointers_hf_ascii_code_o}},
};

}  // namespace

int register_qvzp_kinds()
{
    int ok = register_zade_kinds();
    for (const code_o_kind &kind : code_kinds)
        ok &= register_code_o_kind(kind);
    return ok;
}
