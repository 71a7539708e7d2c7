// Readers of the word dictionary: the stored record from a stream, the file the settings
// name, and the memory image mapped from a file. What is read is dumped and looked into, so
// that an index left outside its array would show.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/tests/wdic_fixture.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_image.h"
#include "qvmrph/wdic/wdic_lingp_info.h"
#include "qvmrph/wdic/wdic_token.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/lingp_info.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

void use_wdic(wdic *w)
{
    if (w == nullptr)
        return;
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        display_wdic(sink, w);
        fclose(sink);
    }
    for (const char *word : {"cat", "walks", ""})
        (void)isin_asword_det_fso(w->words, word);
    // The probe words' readings instantiate their codes' templates, over a copy of the
    // dictionary's alphabet (the stored one may be an image's).
    if (w->mrph_dic != nullptr && w->words != nullptr) {
        at_lt44 *a = init_at_lt44(10, 10);
        d_string *text = init_d_string(16);
        alph_o *copy = w->mrph_dic->alph != nullptr ? create_extandable_alph_o(w->mrph_dic->alph) : nullptr;
        if (a != nullptr && text != nullptr && (copy != nullptr || w->mrph_dic->alph == nullptr)) {
            if (copy != nullptr) {
                a->alph = copy;
                add_count_alph_o(copy);
            }
            for (const char *probe : {"cat", "Walks", "1999", "/", "zork"}) {
                std::string word(probe);
                (void)word_to_at_lt44_wdic(a, word.data(), w, text);
            }
        } else if (copy != nullptr) {
            rm_alph_o(copy, 0);
        }
        rm_at_lt44(a, 0);
        free_d_string(text);
    }
    if (w->mdic != nullptr)
        (void)code_text_morpho_dic(w->mdic->codes, 1);
}

wdic *sample_wdic(bool full, bool with_alph)
{
    register_qvcl_kinds();
    const char list_text[] = "cat,0\nwalks,1\n";
    MemFile list(reinterpret_cast<const uint8_t *>(list_text), strlen(list_text));
    // The packed form has a file image; the editable one does not.
    fso *editable = at_l13_to_fsobject(lst_atl13(list.get(), 1, ',', 10));
    fso *words = at_l13_fso_to_at_dir_13_fso(editable);
    rm_fsobject(editable);
    const char codes[] = "2\n100\n0:N\n1:V\n";
    MemFile text(reinterpret_cast<const uint8_t *>(codes), strlen(codes));
    mdic *dictionary = mk_mdic_from_fso(words, text.get(), nullptr);
    tokenizer_o *tk = full ? charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")) : nullptr;
    wdic *w = make_wdic_from_fso(dictionary->words, wdic_test::make_mrph_dic(with_alph), tk, full ? dictionary : nullptr);
    if (!full)
        rm_mdic(dictionary, 0);
    return w;
}

}  // namespace

QV_FUZZ_TARGET(wdic)
{
    register_qvcl_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    wdic *w = nullptr;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        w = read_wdic(in.get());
    } else {
        TempFile file(s.data, s.size);
        lingp_info *settings = init_lingp_info();
        set_wdic_lingp_info(settings, file.path());
        w = read_wdic_lingp_info(settings);
        rm_lingp_info(settings, 0);
    }
    use_wdic(w);
    rm_wdic(w, 0);
    return 0;
}

QV_FUZZ_SEEDS(wdic)
{
    for (bool full : {true, false}) {
        wdic *w = sample_wdic(full, true);
        const std::string record = bytes_written([&](FILE *f) { return write_wdic(f, w) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(1, bytes_written([&](FILE *f) { return write_file_type(f, 1, WDIC_TYPE) == 1; }) + record));
        // The layout of version 2: the compiled dictionary and the automaton only.
        const std::string old = bytes_written([&](FILE *f) {
            return qv_write_int32_t(f, WDIC_TYPE) && qv_write_int32_t(f, 2) && write_mrph_dic(f, w->mrph_dic) &&
                   write_fso_stream(f, w->words);
        });
        sink.add(selected(0, old));
        rm_wdic(w, 0);
    }
}

QV_FUZZ_TARGET(wdic_image)
{
    register_qvcl_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, const void *map, const image_extent *extent) {
        wdic *w = offset_pointers_wdic(static_cast<const wdic *>(map), extent);
        use_wdic(w);
        rm_offset_wdic(w, nullptr);
    });
}

QV_FUZZ_SEEDS(wdic_image)
{
    for (bool full : {true, false}) {
        wdic *w = sample_wdic(full, false);
        sink.add(selected(0, file_written([&](const char *path) { return create_mmapfile_direct_wdic(w, path) == 1; })));
        rm_wdic(w, 0);
    }
}
