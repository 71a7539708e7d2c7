// The weighted category matcher's record read from outside bytes. Seeds come from the
// writer in both versions and both matcher forms over a small built matcher; whatever the
// reader accepts must match a text and write itself back into bytes it reads again.
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_build.h"
#include "qvtcat/wcat/wcat_file.h"
#include "qvtcat/wcat/wcat_image.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::TextFile;

QV_FUZZ_TARGET(wcat)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    wcat *w = read_wcat(in.get());
    if (w == nullptr)
        return 0;
    mcat_result *result = init_mcat_result();
    wcat_engine *engine = init_wcat_engine();
    match_wcat(result, "a goal and a match point, NASA", 0, nullptr, w, engine, nullptr);
    rm_wcat_engine(engine, 0);
    rm_mcat_result(result, 0);
    const std::string again = bytes_written([&](FILE *f) { return write_version_wcat(f, w, 2, 1) == 1; });
    qv_fuzz::reread_or_trap(again, read_wcat, rm_wcat);
    rm_wcat(w, 0);
    return 0;
}

QV_FUZZ_SEEDS(wcat)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    set_no_dicnum_trace(1);
    TextFile classes("3: \n3:\t\n1:,\n1:.\n");
    utkize *record = build_utkize(classes.path());
    tokenizer_o *tk = record != nullptr ? utkize_to_tokenizer_o(record) : nullptr;
    if (tk == nullptr)
        return;
    TextFile tokenizer(bytes_written([&](FILE *f) { return savef_tokenizer_o(f, tk) == 1; }));
    rm_tokenizer_o(tk, 0);
    TextFile semantic("CASE_STANDARD\n\n");
    TextFile weights("__threshold,sports:2.5\ngoal,sports:1\nmatch point,sports:2\n"
                     "__threshold,space:1\nNASA_C,space:1\n");
    wcat *w = build_from_file_wcat(weights.path(), tokenizer.path(), semantic.path(), nullptr);
    if (w == nullptr)
        return;
    for (int32_t version : {1, 2})
        for (int with_tokenizer : {1, 0})
            sink.add(bytes_written([&](FILE *f) { return write_version_wcat(f, w, version, with_tokenizer) == 1; }));
    rm_wcat(w, 0);
}

// The memory image of the matcher: any bytes mapped and relocated, every place checked;
// what relocates must match a text within the mapping. Seeds: the direct images of a
// matcher over the byte tokenizer, with and without its tokenizer and id map.
QV_FUZZ_TARGET(wcat_image)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        if (wcat *w = offset_pointers_wcat(static_cast<const wcat *>(map), extent)) {
            mcat_result *result = init_mcat_result();
            wcat_engine *engine = init_wcat_engine();
            match_wcat(result, "a goal and a match point, NASA nasa", 1, nullptr, w, engine, nullptr);
            rm_wcat_engine(engine, 0);
            rm_mcat_result(result, 0);
            rm_offset_wcat(w);
        }
    });
}

QV_FUZZ_SEEDS(wcat_image)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    tokenizer_o *tk = init_tokenizer_o_bytetkzo();
    if (tk == nullptr)
        return;
    add_count_tokenizer_o(tk);   // this seed's own use, beside the one the record takes
    TextFile tokenizer(bytes_written([&](FILE *f) { return savef_tokenizer_o(f, tk) == 1; }));
    TextFile semantic("CASE_STANDARD\n\n");
    TextFile weights("__threshold,sports:2.5\ngoal,sports:1\nmatch point,sports:2\n"
                     "__threshold,space:1\nNASA_C,space:1\n");
    wcat *w = build_from_file_wcat(weights.path(), tokenizer.path(), semantic.path(), nullptr);
    if (w != nullptr) {
        for (int dressed : {0, 1}) {
            if (dressed) {
                set_wcat_tokenizer(w, tk);
                w->id_map = new int32_t[1]{7};
                w->id_map_length = 1;
            }
            sink.add(qv_fuzz::selected(0, bytes_written([w](FILE *f) {
                                           return serialize_to_file_wcat(f, w) == mem_wcat(w);
                                       })));
        }
        rm_wcat(w, 0);
    }
    rm_tokenizer_o(tk, 0);
}
