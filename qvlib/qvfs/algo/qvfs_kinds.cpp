// This library's rows in the shells' registries of kinds.
#include "qvfs/algo/qvfs_kinds.h"

#include "qvfs/algo/alp4.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/alph/alp_overlay.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_dyn_det.h"
#include "qvfs/algo/fso_dyn_inter.h"
#include "qvfs/algo/fso_dyn_union.h"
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

#include <string>

namespace {

template <typename Surface>
constexpr fso_kind_facts holds_use(fso_source made_from, fso_builder build, bool listed = false, bool dot_named = false)
{
    return {.give_back = give_back_surface_use<Surface>, .listed = listed, .dot_named = dot_named,
            .made_from = made_from, .build = build};
}

// The kinds whose files load_fsobject reads bare after the header.
constexpr fso_kind_facts bare_file(fso_kind_facts facts)
{
    facts.bare_file = true;
    return facts;
}

constexpr bool LISTED = true;     // the listing of an automaton names the kind
constexpr bool DOT_NAMED = true;  // dot output names the kind

// Builders: each kind made from a source through its own conversion, so that every kind,
// read-only ones too, can be made from a few words.
template <fso *(*InitNew)(fso *model)> fso *copied(fso *source)
{
    fso *f = InitNew(source);
    if (f != nullptr)
        cp_fso(f, source);
    return f;
}
template <typename Made> fso *wrapped(Made *made, fso *(*wrap)(Made *))
{
    return made == nullptr ? nullptr : wrap(made);
}
fso *new_mul_l4_like(fso *model) { return new_fso_mul_l4(model->nb_states, model->slots.spaceDim(model)); }
at_l13 *l13_of(fso *f) { return static_cast<at_l13 *>(f->surface); }
tr_l143 *l143_of(fso *f) { return static_cast<tr_l143 *>(f->surface); }

// The band-0 bytes along the first transitions from state 0 to a final state.
std::string first_word(fso *f)
{
    std::string word;
    fso_trans_iterator t(f);
    for (uint32_t s = 0; t.ok() && f->slots.stateType(f, s) == 0;) {
        void *x = t.first(s);
        if (x == nullptr)
            break;
        word += static_cast<char>(f->slots.labelX(f, x, 0));
        s = f->slots.arrStateX(f, x);
    }
    return word;
}
fso *word_str_fso(fso *source)
{
    fso *f = str_fso_to_fsobject(init_str_fso(nullptr, 1, nullptr));
    alph_o *bytes = get_alp_ascii_alph_o(ALP_ASCII_DEFAULT_EPSILON);
    if (f == nullptr || bytes == nullptr) {
        rm_alph_o(bytes, 0);
        rm_fsobject(f);
        return nullptr;
    }
    f->slots.setAlph(f, 0, bytes);
    return string_to_fso_buff(f, first_word(source).c_str(), '\0', '\0', 1, nullptr, nullptr);
}
fso *word_string_fso(fso *source)
{
    string_fso *s = init_string_fso();
    if (s != nullptr && set_string_string_fso(s, first_word(source).c_str()) == 0) {
        rm_string_fso(s, 0);
        return nullptr;
    }
    return wrapped(s, string_fso_to_fsobject);
}

constexpr fso_source ACCEPTOR = fso_source::acceptor;
constexpr fso_source TRANSDUCER = fso_source::transducer;

// Null constructor: never read; null relocator: no image. A record of every kind but the
// lazy ones and STR_FSO holds a use of its representation.
const fso_kind automaton_kinds[] = {
    {FSO_AT_L13, "AT_L13", init_fso_at_l13, nullptr,
     bare_file(holds_use<at_l13>(ACCEPTOR, copied<init_new_fso_at_l13>, LISTED, DOT_NAMED))},
    {FSO_AT_DIR_13, "AT_DIR_13", init_fso_at_dir_13, offset_pointersFSO_at_dir_13_with_plmr,
     holds_use<at_dir_13>(ACCEPTOR, at_l13_fso_to_at_dir_13_fso, LISTED, DOT_NAMED)},
    {FSO_TR_L143, "TR_L143", init_fso_tr_l143, offset_pointersFSO_tr_l143,
     holds_use<tr_l143>(TRANSDUCER, copied<init_new_fso_tr_l143>, LISTED, DOT_NAMED)},
    {FSO_MUL_L4, "MUL_L4", init_fso_mul_l4, offset_pointersFSO_mul_l4,
     bare_file(holds_use<mul_l4>(TRANSDUCER, copied<new_mul_l4_like>, LISTED, DOT_NAMED))},
    {FSO_AT_L44, "AT_L44", init_fso_at_l44, nullptr,
     bare_file(holds_use<at_l44>(ACCEPTOR, copied<init_new_fso_at_l44>, LISTED, DOT_NAMED))},
    {FSO_TR_D143, "TR_D143", init_fso_tr_d143, offset_pointersFSO_tr_d143_with_plmr,
     holds_use<tr_d143>(TRANSDUCER,
                        [](fso *s) { return wrapped(tr_l143_to_tr_d143(l143_of(s), nullptr, 0), tr_d143_to_fsobject); })},
    {FSO_TR_LT113, "TR_LT113", init_fso_tr_lt113, offset_pointersFSO_tr_lt113_with_plmr,
     holds_use<tr_lt113>(TRANSDUCER,
                         [](fso *s) { return wrapped(tr_l143_2_tr_lt113(l143_of(s)), tr_lt113_to_fsobject); }, false,
                         DOT_NAMED)},
    {FSO_TR_LT114, "TR_LT114", init_fso_tr_lt114, offset_pointersFSO_tr_lt114_with_plmr,
     holds_use<tr_lt114>(TRANSDUCER,
                         [](fso *s) { return wrapped(tr_l143_to_tr_lt114(l143_of(s)), tr_lt114_to_fsobject); })},
    {FSO_MUL_DIR_4, "MUL_DIR_4", init_fso_mul_dir_4, offset_pointersFSO_mul_dir_4,
     holds_use<mul_dir_4>(TRANSDUCER, [](fso *s) { return wrapped(fso_to_mul_dir_4(s, 0), mul_dir_4_to_fsobject); })},
    {FSO_AT_TAB_L13, "AT_TAB_L13", init_fso_at_tab_l13, offset_pointersFSO_at_tab_l13_with_plmr,
     bare_file(holds_use<at_tab_l13>(
         ACCEPTOR, [](fso *s) { return wrapped(at_l13_2_at_tab_l13(l13_of(s)), at_tab_l13_to_fsobject); }))},
    {FSO_AT_LT12, "AT_LT12", init_fso_at_lt12, nullptr,
     holds_use<at_lt12>(ACCEPTOR, [](fso *s) { return wrapped(at_l13_to_at_lt12(l13_of(s)), at_lt12_to_fsobject); },
                        false, DOT_NAMED)},
    {FSO_AT_LT14, "AT_LT14", init_fso_at_lt14, offset_pointersFSO_at_lt14,
     holds_use<at_lt14>(ACCEPTOR, [](fso *s) { return wrapped(fsobject_to_at_lt14(s), at_lt14_to_fsobject); })},
    {FSO_AT_LT44, "AT_LT44", init_fso_at_lt44, offset_pointersFSO_at_lt44,
     holds_use<at_lt44>(ACCEPTOR, [](fso *s) { return wrapped(fsobject_to_at_lt44(s), at_lt44_to_fsobject); })},
    // The record holds no use (it is the string's one holder): freeing a record alone
    // gives nothing back.
    {FSO_STR_FSO, "STR_FSO", init_fso_str_fso, nullptr,
     {.give_back = [](void *) {}, .made_from = fso_source::one_word, .build = word_str_fso}},
    {FSO_STRING_FSO, "STRING_FSO", init_fso_string_fso, nullptr,
     holds_use<string_fso>(fso_source::one_word, word_string_fso)},
    {FSO_MUL_HF, "MUL_HF", init_fso_mul_hf, offset_pointersFSO_mul_hf,
     holds_use<mul_hf>(ACCEPTOR, [](fso *s) { return wrapped(fso_to_mul_hf(s), mul_hf_to_fsobject); }, LISTED,
                       DOT_NAMED)},
    // Made by the algorithms that walk other automata, never from a source alone (their
    // tests build them over their operands); read back through their constructors.
    {FSO_DYN_UNION, "DYN_UNION", init_fso_dyn_union_fso, nullptr, {.lazy = true}},
    {FSO_DYN_INTER, "DYN_INTER", init_fso_dyn_inter_fso, nullptr, {.lazy = true}},
    {FSO_DYN_DET, "DYN_DET", init_fso_dyn_det_fso, nullptr, {.lazy = true}},
};

const alph_o_kind alphabet_kinds[] = {
    // tag       name         reader                  relocator
    {ALPH_CHAR, "alp_ascii", read_alph_o_alp_ascii, relocate_alph_o_alp_ascii},
    {ALPH_INT, "alp_int", read_alph_o_alp_int, relocate_alph_o_alp_int},
    {ALPH_FLOAT, "alp_float", read_alph_o_alp_float, nullptr},
    {ALPH_DICTIONARY, "alp_dic_d143", read_alph_o_alp_dic_d143, nullptr},   // imaged as a static_hash_string
    {ALPH_SET, "alph_set", read_alph_o_alph_set, nullptr},
    {ALPH_WORD_SEQUENCE, "alp4", read_alph_o_alp4, nullptr},
    {ALPH_OVERLAY, "alp_overlay", nullptr, nullptr},   // per-call letters: never stored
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
    {.tag = ALPH_OVERLAY,
     .set_point = set_point_alp_overlay,
     .reset = reset_alp_overlay,
     .nb_elt = nbStrings_alp_overlay},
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
