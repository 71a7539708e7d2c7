// The code-list builder over arbitrary text: the first byte picks the tag set (and the
// weighted builder), the second the field separator, the rest is the code list (after a
// syntax file ended by a NUL for the set read from one). Every table of a built dictionary
// is walked and each index checked against its array.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_build_fmd01_v1.h"
#include "qvmrph/mrph_dic/mrph_dic_build_with_syntax_file.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/mrph_dic/mrph_dic_grammars.h"
#include "qvzp/bit_vector.h"

using qv_fuzz::MemFile;
using qv_fuzz::TempFile;

namespace {

struct tag_set {
    mrph_dic_grammar gram;
    mrph_dic_default_grammar gram_default;
};

const tag_set sets[] = {
    {gram_brown_v1, gram_default_brown_v1},   {gram_edlaf_v1, gram_default_edlaf_v1},
    {gram_emd01_v1, gram_default_emd01_v1},   {gram_emd06_v1, gram_default_emd06_v1},
    {gram_emd06_weight_v1, gram_default_emd06_weight_v1}, {gram_fmd01_v1, gram_default_fmd01_v1},
    {gram_with_syntax_file, gram_default_with_syntax_file},   // the syntax file from the input
};
constexpr size_t kSyntaxFileSet = 6;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Every code's template ends at its states' count, positions point at label words, rule
// strings end inside the pool.
void walk_mrph_dic(const mrph_dic *md)
{
    check(md->n_codes >= 1 && md->default_code == md->n_codes - 1);
    for (uint32_t c = 0; c < md->n_codes; c++) {
        uint32_t i = md->code_trans_start[c];
        std::vector<char> label(1, 0);   // by relative index: 1 for a label word
        for (uint32_t s = 0; s < md->code_states[c]; s++) {
            check(md->code_state_start[c] + s < md->n_state_values);
            while (check(i < md->n_trans), md->trans[i] != MRPH_DIC_END) {
                check(i + 1 < md->n_trans && md->trans[i + 1] < md->code_states[c]);
                label.resize(i - md->code_trans_start[c] + 3, 0);
                label[i - md->code_trans_start[c]] = 1;
                i += 2;
            }
            i++;
        }
        check(md->state_values[md->code_state_start[c] + md->code_states[c] - 1] == MRPH_DIC_TERMINAL_VALUE);
        auto is_label = [&](uint32_t p) { return p < label.size() && label[p] != 0; };
        for (uint32_t k = 0; k < md->code_n_can[c]; k++) {
            const uint32_t rule = md->code_can_pos_start[c] + k;
            check(rule < md->n_can && md->can_offsets[md->code_can_start[c] + k] < md->can_pool_len);
            check(memchr(md->can_pool + md->can_offsets[rule], '\0',
                         md->can_pool_len - md->can_offsets[rule]) != nullptr);
            for (uint32_t p = md->can_pos_start[rule]; check(p < md->n_can_pos), md->can_pos[p] != MRPH_DIC_END; p++)
                check(is_label(md->can_pos[p]));
        }
        for (uint32_t p = md->code_word_pos_start[c]; check(p < md->n_word_pos), md->word_pos[p] != MRPH_DIC_END;
             p++)
            check(is_label(md->word_pos[p]));
    }
    if (md->has_weights != 0) {
        uint32_t weighted = 0;
        for (uint32_t i = 0; i < md->n_trans; i++)
            weighted += static_cast<uint32_t>(bit_at_bv(md->weighted, i));
        check(weighted == md->n_weights);
    }
}

}   // namespace

QV_FUZZ_TARGET(mrph_dic_builder)
{
    register_qvcl_kinds();
    if (size < 2)
        return 0;
    const size_t set_count = sizeof(sets) / sizeof(sets[0]);
    const tag_set &set = sets[data[0] % set_count];
    const bool weighted = (data[0] / set_count) % 2 == 1;
    const char separator = static_cast<char>(data[1]);
    const uint8_t *list = data + 2;
    size_t list_size = size - 2;
    // The syntax-file set: the bytes up to the first NUL are the syntax file, the rest the
    // code list.
    std::unique_ptr<TempFile> syntax;
    if (&set == &sets[kSyntaxFileSet]) {
        const auto *nul = static_cast<const uint8_t *>(memchr(list, '\0', list_size));
        const size_t head = nul != nullptr ? static_cast<size_t>(nul - list) : list_size;
        syntax = std::make_unique<TempFile>(list, head);
        if (!syntax->ok() || set_build_mrph_dic_syntax_file(syntax->path()) == 0)
            return 0;
        list += nul != nullptr ? head + 1 : head;
        list_size -= nul != nullptr ? head + 1 : head;
    }
    MemFile in(list, list_size);
    mrph_dic *md = weighted ? build_mrph_dic_with_weights(in.get(), separator, 0, nullptr, set.gram, set.gram_default)
                            : build_mrph_dic(in.get(), separator, 0, nullptr, set.gram, set.gram_default);
    if (md != nullptr) {
        walk_mrph_dic(md);
        rm_mrph_dic(md, 0);
    }
    if (syntax != nullptr)
        end_wdic_compile();
    return 0;
}

QV_FUZZ_SEEDS(mrph_dic_builder)
{
    // Selector bytes: 2 emd01, 11 emd06 with weights (4 + 7), 5 fmd01, 1 edlaf, 0 brown.
    sink.add(std::string("\x02,") + "2\nignored\n0:V,s:V3sg,ed:Vpt\n:PN\n");
    sink.add(std::string("\x02,") + "2\n\ns:V3sg,:V,s:Vpp\ned:Vpt\n");
    sink.add(std::string("\x0b,") + "1\n\na:V3sg_12,b:Vpt_,c:V3sg_x\n");
    sink.add(std::string("\x05,") + "3\n\ne:VP1p,:VB,s:Nms\n:VHmp,x:Q\nes:Afs,:Adv\n");
    sink.add(std::string("\x01;") + "2\n\ns:Nms:xf;:A\ning:Vx;:CSR\n");
    sink.add(std::string("\x00,", 2) + "1\n\ns:vbz,:nns,ed:vbd\n");
    sink.add(std::string("\x02,") + "0\n");
    // Selector 6: the syntax file, a NUL, the code list.
    sink.add(std::string("\x06,") + "V /vb/WORD\nN /nn/CAN\r\nbad\n" + std::string(1, '\0') +
             "2\n\n:V,s:N_3\n:X\n");
}
