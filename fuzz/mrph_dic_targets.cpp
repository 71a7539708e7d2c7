// Reader of the compiled dictionary's stream: whatever it accepts is dumped code by code,
// written back, imaged and rebuilt from the image, so that an index the reader let through
// would show in a walk.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvmemd/mem.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_apply.h"
#include "qvmrph/mrph_dic/mrph_dic_image.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvzp/bit_vector.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Takes over md and releases it at the end, so a caller must not touch it afterwards. Null, the
// result of a refused stream, is accepted.
void use_mrph_dic(mrph_dic *md)
{
    if (md == nullptr)
        return;
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        display_mrph_dic(sink, md, MRPH_DIC_NONE);
        write_mrph_dic(sink, md);
        p_fclose(sink);
    }
    // Every code instantiated: a position the reader let onto a target would show here.
    for (uint32_t code = 0; code < md->n_codes && code < 64; code++)
        rm_at_lt44(mcode_at_lt44_mrph_dic(nullptr, code, "walking", md, nullptr), 0);
    // A size of 0 means there is no image to make, and the round trip is skipped.
    const uint64_t size = mem_mrph_dic(md);
    if (size != 0) {
        // Words of 64 bits keep the image aligned, and the extra one covers the remainder: 20
        // bytes take 3 words, 24 bytes.
        std::vector<uint64_t> block(size / 8 + 1);
        if (serialize_mrph_dic(block.data(), md) == size) {
            // The base is the block's own address, because the image was laid out for the place
            // where it now lies.
            const image_extent extent =
                image_extent_of(block.data(), size, reinterpret_cast<uintptr_t>(block.data()), nullptr);
            // The rebuilt dictionary is released while block, which holds its image, is still
            // alive.
            rm_offset_mrph_dic(offset_pointers_mrph_dic(reinterpret_cast<const mrph_dic *>(block.data()), &extent),
                               nullptr);
        }
    }
    rm_mrph_dic(md, 0);
}

// The copy comes from qv_alloc and so outlives the vector; the dictionary's arrays are filled this
// way. A failed allocation gives null.
template <typename T> T *copy_of(std::vector<T> v)
{
    auto *out = static_cast<T *>(qv_alloc(v.size() * sizeof(T)));
    if (out != nullptr)
        std::memcpy(out, v.data(), v.size() * sizeof(T));
    return out;
}

// Two codes: 0 -<<word>>-> 1, 1 -V-> 2 and 1 -<<can0>>-> 2 with the rule "2ed"; 0 -<<word>>-> 1
// and 0 -N-> 1; weights on V and N.
mrph_dic *sample_mrph_dic(bool with_weights)
{
    register_qvcl_kinds();
    constexpr uint32_t E = MRPH_DIC_END;
    mrph_dic *md = init_mrph_dic();
    md->alph = init_default_alph_o(16);
    add_count_alph_o(md->alph);
    const uint32_t separator = inAddString_alph_o(md->alph, "##");
    const uint32_t word = inAddString_alph_o(md->alph, "<<word>>");
    const uint32_t can = inAddString_alph_o(md->alph, "<<can0>>");
    const uint32_t verb = inAddString_alph_o(md->alph, "V");
    const uint32_t noun = inAddString_alph_o(md->alph, "N");
    md->default_code = 1;
    md->pn_code = 0;
    md->word_separator = separator;
    md->n_codes = 2;
    md->code_states = copy_of<uint32_t>({3, 2});
    md->n_state_values = 5;
    // One value per state, code after code: 3 states, then 2. The 5 closes each code as the value
    // of its last state.
    md->state_values = copy_of<uint32_t>({0, 0, 5, 0, 5});
    md->n_trans = 15;
    // Each state is a run of label and target pairs closed by E, and a state without transitions
    // is a lone E. Code 0 fills indices 0 to 8, code 1 fills 9 to 14. Targets are state numbers
    // within the code.
    md->trans = copy_of<uint32_t>({word, 1, E, verb, 2, can, 2, E, E, word, 1, noun, 1, E, E});
    md->code_trans_start = copy_of<uint32_t>({0, 9});
    md->code_state_start = copy_of<uint32_t>({0, 3});
    if (with_weights) {
        md->has_weights = 1;
        md->code_weight_start = copy_of<uint32_t>({0, 1});
        md->weighted = init_bit_vector(16);
        // Bits are set at the absolute index of a label word: V stands at 3, N at 11. The weights
        // follow in that order, so V has 7 and N has 12, and code 1 starts at weight 1.
        set_bit_at_bv(md->weighted, 3, 1);
        set_bit_at_bv(md->weighted, 11, 1);
        md->n_weights = 2;
        md->weights = copy_of<uint32_t>({7, 12});
    }
    md->code_n_can = copy_of<unsigned char>({1, 0});
    md->n_can = 1;
    md->code_can_start = copy_of<uint32_t>({0, 1});
    md->can_offsets = copy_of<uint32_t>({0});
    md->can_pool = copy_of<char>({'2', 'e', 'd', '\0'});
    // The length counts the NUL that ends the rule.
    md->can_pool_len = 4;
    md->code_can_pos_start = copy_of<uint32_t>({0, 1});
    md->can_pos_start = copy_of<uint32_t>({0});
    md->n_can_pos = 2;
    // Positions count from the start of the code's transitions: 5 is the label <<can0>> in code 0.
    md->can_pos = copy_of<uint32_t>({5, E});
    md->code_word_pos_start = copy_of<uint32_t>({0, 2});
    md->n_word_pos = 4;
    // Both codes have their <<word>> label at relative position 0; for code 1 that is index 9 of
    // trans. Each list ends with E, so the second starts at 2.
    md->word_pos = copy_of<uint32_t>({0, E, 0, E});
    return md;
}

}  // namespace

QV_FUZZ_TARGET(mrph_dic)
{
    register_qvcl_kinds();
    MemFile in(data, size);
    use_mrph_dic(read_mrph_dic(in.get()));
    return 0;
}

QV_FUZZ_SEEDS(mrph_dic)
{
    for (bool with_weights : {true, false}) {
        mrph_dic *md = sample_mrph_dic(with_weights);
        sink.add(bytes_written([&](FILE *f) { return write_mrph_dic(f, md) == 1; }));
        sink.add(bytes_written([&](FILE *f) { return write_mrph_dic_200(f, md) == 1; }));
        // Dropping the alphabet and clearing the pointer lets the next seed be a stream written
        // without one, and keeps rm_mrph_dic from meeting the released alphabet.
        rm_alph_o(md->alph, 0);
        md->alph = nullptr;
        sink.add(bytes_written([&](FILE *f) { return write_mrph_dic(f, md) == 1; }));
        rm_mrph_dic(md, 0);
    }
}
