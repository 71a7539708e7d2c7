// Readers of the word tagger's stream form and of its memory image, seeded by their writers:
// a small tagger (a compiled code list, a few words, a byte tokenizer, a weighted tag
// automaton) in the current layout and in the two older ones, and its image. What is read
// tags a short text; what the stream reader gives is written again too.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "tagger_samples.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/mem_image.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_image.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/sent_info_tags.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
}

// A short text tagged with what was read.
void tag_sample(wtagger *t)
{
    if (get_tokenizer_o_wtagger(t) == nullptr)
        return;
    tag_engine *e = init_tag_engine();
    sent_info *si = init_sent_info();
    sent_info_tags *tags = init_sent_info_tags();
    if (e != nullptr && si != nullptr && tags != nullptr)
        (void)tag_str_wtagger(si, tags, "the cats runs", t, e, 0);
    rm_sent_info_tags(tags, 0);
    rm_sent_info(si, get_tokenizer_o_wtagger(t), 0);
    rm_tag_engine(e, 0);
}

// The tagger's image in its file form (places as offsets from 0): built twice in memory,
// the words that moved by the distance between the two are its places. Empty when the
// tagger has no image.
std::string image_file_form(const wtagger *t)
{
    const uint64_t bytes = mem_wtagger(t);
    if (bytes == 0 || bytes % 8 != 0)
        return "";
    auto *first = static_cast<uint64_t *>(qv_alloc0(bytes));
    auto *second = static_cast<uint64_t *>(qv_alloc0(bytes));
    std::string out;
    if (first != nullptr && second != nullptr && serialize_wtagger(first, t) == bytes &&
        serialize_wtagger(second, t) == bytes && pointers_to_file_form_image(first, second, bytes / 8, 0))
        out.assign(reinterpret_cast<const char *>(first), bytes);
    qv_free(first);
    qv_free(second);
    return out;
}

}  // namespace

QV_FUZZ_TARGET(wtagger)
{
    register_kinds();
    MemFile in(data, size);
    wtagger *t = read_wtagger(in.get());
    if (t == nullptr)
        return 0;
    (void)bytes_written([&](FILE *f) { return write_wtagger(f, t) == 1; });
    tag_sample(t);
    rm_wtagger(t, 0);
    return 0;
}

QV_FUZZ_SEEDS(wtagger)
{
    register_kinds();
    wtagger *t = qv_fuzz::small_wtagger();
    if (t == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return write_wtagger(f, t) == 1; }));
    // The older layouts: a tokenizer record after the model, then (version 2) the marker.
    for (int32_t version : {2, 1})
        sink.add(bytes_written([&](FILE *f) {
            bool ok = qv_write_int32_t(f, WTAGGER_TYPE) && qv_write_int32_t(f, version) &&
                      write_wdic(f, t->dictionary) && write_fsobject(t->model, f) &&
                      write_tokenizer_o(get_tokenizer_o_wtagger(t), f);
            return ok && (version == 1 || qv_write_int32_t(f, WTAGGER_ABSENT));
        }));
    rm_wtagger(t, 0);
}

QV_FUZZ_TARGET(wtagger_image)
{
    register_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (wtagger *t = offset_pointers_wtagger(map, extent)) {
            tag_sample(t);
            rm_offset_wtagger(t, nullptr);
        }
    });
}

QV_FUZZ_SEEDS(wtagger_image)
{
    register_kinds();
    wtagger *t = qv_fuzz::small_wtagger(true);
    if (t == nullptr)
        return;
    if (const std::string image = image_file_form(t); !image.empty())
        sink.add(std::string(1, '\0') + image);
    rm_wtagger(t, 0);
}
