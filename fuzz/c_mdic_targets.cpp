// Fuzz target of the Chinese segmentation dictionary's body and stand-alone file, seeded by
// its writer: a dictionary with and without its optional lists and English tokenizer. A
// dictionary read back is walked, segments a sample greedily and through its lattices,
// renders its infos and is written again.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/chinese/c_lattice.h"
#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_lookup.h"
#include "qvcjk/chinese/c_mdic_protocol.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

// Both the target and the seeds call this before they read or build a dictionary. The target
// repeats it on every input, so it runs many times in one process.
void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvcjk_kinds();
}

// Results are thrown away: the pass matters for the memory each call touches. The dictionary stays
// the caller's to release.
void use_dictionary(const c_mdic *dic)
{
    dl_tab *a = init_dl_tab(8);
    dl_tab *b = init_dl_tab(8);
    d_ustring *out = init_d_ustring(16);
    // If one allocation fails, the look-ups are skipped, but the frees and the write below still
    // run.
    if (a != nullptr && b != nullptr && out != nullptr) {
        const std::vector<uint16_t> text = qv_cmdic::units_of("中国人民 ab大学");
        prefixes_in_num_fso_fast(a, text.data(), dic, b);
        c_segment_ustring(a, text.data(), dic);
        segment_buff_c_mdic(a, b, text.data(), dic, nullptr);
        if (loc_seg_cmdic_engine *engine = init_loc_seg_cmdic_engine()) {
            segment_mixed_path_c_mdic(a, b, text.data(), dic, engine);
            rm_loc_seg_cmdic_engine(engine, 0);
        }
        get_token_info_c_mdic(out, text.data(), dic);
        // Asks for two infos beyond the last, so out-of-range numbers are tried too, and stops at
        // 64 to keep large counts quick. With nb_infos 2, k runs 0 to 3; with 1000, 0 to 63.
        for (uint32_t k = 0; k < dic->nb_infos + 2 && k < 64; k++)
            get_wddicinfo_c_state_ustring(out, text.data(), static_cast<int32_t>(k), dic);
    }
    free_d_ustring(out);
    free_dl_tab(a);
    free_dl_tab(b);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        write_c_mdic(sink, dic);
        p_fclose(sink);
    }
}

}  // namespace

QV_FUZZ_TARGET(c_mdic)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::Selected s;
    // The seeds use 0 for a body written to a stream and 1 for a saved file; the two readers below
    // are given in that same order.
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    c_mdic *dic = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_c_mdic(in); }, [](const char *path) { return load_c_mdic(path); });
    if (dic != nullptr)
        use_dictionary(dic);
    rm_c_mdic(dic, 0);
    return 0;
}

QV_FUZZ_SEEDS(c_mdic)
{
    register_kinds();
    // 中, 中国 and 中国人 are prefixes of one another, so the sample text in use_dictionary has three
    // candidate words at its first position.
    const std::vector<qv_cmdic::entry> words = {
        {"中", "12n,5v", 3}, {"中国", "ns", 40}, {"中国人", "n", 7}, {"大学", "3a,b", 11}};
    // Round 0 leaves out the frequency list, the classifier and the tokenizer; round 1 has all
    // three. Each round adds two seeds, four in all.
    for (int with_members = 0; with_members < 2; with_members++) {
        c_mdic *dic = qv_cmdic::make_c_mdic(words, {.freq_list = with_members != 0});
        if (dic == nullptr)
            return;
        if (with_members != 0) {
            add_comp_info_c_mdic(dic, qv_cmdic::freq_u_classifier({{"中国人", 2}}));
            add_engl_info_c_mdic(dic, init_tokenizer_o_bytetkzo());
        }
        sink.add(qv_fuzz::selected(0, qv_fuzz::bytes_written([&](FILE *f) { return write_c_mdic(f, dic) == 1; })));
        sink.add(qv_fuzz::selected(1, qv_fuzz::file_written([&](const char *path) { return save_c_mdic(path, dic) == 1; })));
        rm_c_mdic(dic, 0);
    }
}
