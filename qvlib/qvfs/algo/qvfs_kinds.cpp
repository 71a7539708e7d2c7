// This library's rows in the shells' registries of kinds.
#include "qvfs/algo/qvfs_kinds.h"

#include "qvfs/algo/alp4.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/alph/alph_set.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvfs/repr/at_lt12.h"
#include "qvfs/repr/at_lt14.h"
#include "qvfs/repr/at_lt44.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvfs/repr/fso_string.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_lt113.h"
#include "qvfs/repr/tr_lt113_fso.h"
#include "qvfs/repr/tr_lt114.h"
#include "qvfs/repr/tr_lt114_fso.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvfs/repr/mul_hf.h"
#include "qvfs/repr/mul_hf_fso.h"

#include "qvzp/qvzp_kinds.h"
#include "zade/alph_o.h"

namespace {

template <typename Surface> constexpr fso_kind_facts holds_use(bool listed = false, bool dot_named = false)
{
    return {.give_back = give_back_surface_use<Surface>, .listed = listed, .dot_named = dot_named};
}

constexpr bool LISTED = true;     // the listing of an automaton names the kind
constexpr bool DOT_NAMED = true;  // dot output names the kind

// Null constructor: never read; null relocator: no image. A record of every kind but the
// lazy ones and STR_FSO holds a use of its representation.
const fso_kind automaton_kinds[] = {
    {FSO_AT_L13, "AT_L13", init_fso_at_l13, nullptr, holds_use<at_l13>(LISTED, DOT_NAMED)},
    {FSO_AT_DIR_13, "AT_DIR_13", init_fso_at_dir_13, offset_pointersFSO_at_dir_13_with_plmr,
     holds_use<at_dir_13>(LISTED, DOT_NAMED)},
    {FSO_TR_L143, "TR_L143", init_fso_tr_l143, nullptr, holds_use<tr_l143>(LISTED, DOT_NAMED)},
    {FSO_MUL_L4, "MUL_L4", init_fso_mul_l4, nullptr, holds_use<mul_l4>(LISTED, DOT_NAMED)},
    {FSO_AT_L44, "AT_L44", init_fso_at_l44, nullptr, holds_use<at_l44>(LISTED, DOT_NAMED)},
    {FSO_TR_D143, "TR_D143", init_fso_tr_d143, offset_pointersFSO_tr_d143_with_plmr, holds_use<tr_d143>()},
    {FSO_TR_LT113, "TR_LT113", init_fso_tr_lt113, offset_pointersFSO_tr_lt113_with_plmr,
     holds_use<tr_lt113>(false, DOT_NAMED)},
    {FSO_TR_LT114, "TR_LT114", init_fso_tr_lt114, offset_pointersFSO_tr_lt114_with_plmr, holds_use<tr_lt114>()},
    {FSO_MUL_DIR_4, "MUL_DIR_4", init_fso_mul_dir_4, offset_pointersFSO_mul_dir_4, holds_use<mul_dir_4>()},
    {FSO_AT_TAB_L13, "AT_TAB_L13", init_fso_at_tab_l13, offset_pointersFSO_at_tab_l13_with_plmr,
     holds_use<at_tab_l13>()},
    {FSO_AT_LT12, "AT_LT12", init_fso_at_lt12, nullptr, holds_use<at_lt12>(false, DOT_NAMED)},
    {FSO_AT_LT14, "AT_LT14", init_fso_at_lt14, offset_pointersFSO_at_lt14, holds_use<at_lt14>()},
    {FSO_AT_LT44, "AT_LT44", init_fso_at_lt44, offset_pointersFSO_at_lt44, holds_use<at_lt44>()},
    {FSO_STR_FSO, "STR_FSO", init_fso_str_fso, nullptr},   // the record owns its string outright
    {FSO_STRING_FSO, "STRING_FSO", init_fso_string_fso, nullptr, holds_use<string_fso>()},
    {FSO_MUL_HF, "MUL_HF", init_fso_mul_hf, offset_pointersFSO_mul_hf, holds_use<mul_hf>(LISTED, DOT_NAMED)},
    {FSO_DYN_UNION, "DYN_UNION", nullptr, nullptr, {.lazy = true}},
    {FSO_DYN_INTER, "DYN_INTER", nullptr, nullptr, {.lazy = true}},
    {FSO_DYN_DET, "DYN_DET", nullptr, nullptr, {.lazy = true}},
};

const alph_o_kind alphabet_kinds[] = {
    // tag       name         reader                  relocator
    {ALPH_CHAR, "alp_ascii", read_alph_o_alp_ascii, relocate_alph_o_alp_ascii},
    {ALPH_INT, "alp_int", read_alph_o_alp_int, nullptr},
    {ALPH_FLOAT, "alp_float", read_alph_o_alp_float, nullptr},
    {ALPH_DICTIONARY, "alp_dic_d143", read_alph_o_alp_dic_d143, nullptr},   // imaged as a static_hash_string
    {ALPH_SET, "alph_set", read_alph_o_alph_set, nullptr},
    {ALPH_WORD_SEQUENCE, "alp4", read_alph_o_alp4, nullptr},
};

// What the type dispatch creates: CHAR with epsilon '0' and INT with plain letters; FLOAT
// alphabets are only made directly.
const alph_o_kind_ops alphabet_kind_ops[] = {
    {.tag = ALPH_CHAR, .create = [](uint32_t) { return get_alp_ascii_alph_o(0); }},
    {.tag = ALPH_INT, .create = [](uint32_t) { return new_alp_int_alph_o(ALP_INT_PLAIN); }},
    {.tag = ALPH_DICTIONARY,
     .create = create_alph_o_alp_dic_d143,
     .create_star = create_star_alph_o_alp_dic_d143,
     .read_compressed = fsz_read_alph_o_alp_dic_d143,
     .compress = compressO_alp_dic_d143,
     .set_point = [](alph_o *a) { set_point_alp_dic_d143(static_cast<alp_dic_d143 *>(a->object)); return 1; },
     .reset = [](alph_o *a) { return reset_alp_dic_d143(static_cast<alp_dic_d143 *>(a->object)); },
     .nb_elt = [](alph_o *a) { return static_cast<alp_dic_d143 *>(a->object)->nb_strings; },
     .display = [](FILE *file, alph_o *a) { display_alp_dic_d143(file, static_cast<alp_dic_d143 *>(a->object), 0); },
     .list = [](FILE *file, alph_o *a) { lst_alp_dic_d143(file, static_cast<alp_dic_d143 *>(a->object)); },
     .image_form = [](alph_o *a) { return alp_dic_d143_to_static_hash_string(static_cast<alp_dic_d143 *>(a->object)); },
     .from_fso = fso_to_alph_o_alp_dic_d143},
    // Sets are never stored in files with compressed dictionaries.
    {.tag = ALPH_SET, .refused_in_compressed_files = true},
    {.tag = ALPH_WORD_SEQUENCE, .create = create_alph_o_alp4},
};

}  // namespace

int register_qvfs_kinds()
{
    int ok = register_qvzp_kinds();
    // Finite-state representations (fso.h), then alphabet kinds (alph_o.h), each as rows
    // of its module.
    for (const fso_kind &kind : automaton_kinds)
        ok &= register_fso_kind(kind);
    for (const alph_o_kind &kind : alphabet_kinds)
        ok &= register_alph_o_kind(kind);
    for (const alph_o_kind_ops &ops : alphabet_kind_ops)
        ok &= register_alph_o_kind_ops(ops);
    return ok;
}
