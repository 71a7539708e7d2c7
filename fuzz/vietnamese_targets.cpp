// Fuzz targets of the Vietnamese segmenter: its body (through a stream, or a segmenter file
// loaded by its tag), its memory image and the segmentation of arbitrary UTF-8 text.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvuni/u_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

const std::vector<vietnamese_support::entry> kWords = {
    {"học sinh", "N"}, {"học", "V"}, {" ", "SP"}, {"abcdef", "3/3|N/V"}, {"đi", "V,x"}, {"a", "1/1|N/V"},
};

// Runs the segmenter to the end of a zero-terminated UTF-16 text. One token object serves the
// whole run, and the info of each token is fetched only to exercise that lookup.
void tokenize(u_tokenizer_o *segmenter, const uint16_t *text)
{
    utoken *token = get_token_u_tokenizer_o(segmenter);
    if (token == nullptr)
        return;
    for (utoken *t = first_token_u_tokenizer_o(segmenter, token, text); t != nullptr;
         t = next_token_u_tokenizer_o(segmenter, token, text))
        (void)get_info_buff_utoken(t);
    rm_token_u_tokenizer_o(segmenter, token, 0);
}

}   // namespace

QV_FUZZ_TARGET(vietnamese_tkzo)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    // Selector 2 treats the remaining bytes as text, while 0 and 1 treat them as a stored
    // segmenter, read from a stream or from a file. The seeds use the same numbers.
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        // Built on the first text input and kept for the life of the process, so later inputs pay
        // only for segmentation. If the build fails, the null is kept as well and text inputs
        // return at once.
        static vietnamese_tkzo *shared = vietnamese_support::tkzo_of(kWords, {"N"});
        if (shared == nullptr)
            return 0;
        vietnamese_token_data *words = init_vietnamese_token_data();
        const uint32_t n = segment_vietnamese_tkzo(shared, words, reinterpret_cast<const char *>(s.data), s.size);
        // The last offset is inclusive and counted in bytes: in a 5-byte text a word may end at 4,
        // while 5 traps. The size is cast to signed so that it compares properly with the stored
        // offsets.
        for (uint32_t k = 0; k < n; k++)
            if (get_at_dl_tab(words->firsts, k) < 0 || get_at_dl_tab(words->lasts, k) >= static_cast<int32_t>(s.size))
                __builtin_trap();   // a word outside the text
        free_vietnamese_token_data(words);
        return 0;
    }
    u_tokenizer_o *segmenter = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_u_tokenizer_o_vietnamese_tkzo(in); },
        [](const char *path) { return load_u_tokenizer_o(path); });
    if (segmenter != nullptr) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            // Not every segmenter need have a write slot, so it is tested first. The bytes go to
            // /dev/null, as only the walk over the loaded structure matters.
            if (segmenter->slots.write != nullptr)
                segmenter->slots.write(sink, segmenter);
            p_fclose(sink);
        }
        const std::u16string text = u"học sinh đi học. abcdef xyz a";
        tokenize(segmenter, reinterpret_cast<const uint16_t *>(text.c_str()));
    }
    rm_u_tokenizer_o(segmenter, 0);
    return 0;
}

QV_FUZZ_SEEDS(vietnamese_tkzo)
{
    register_qvcjk_kinds();
    u_tokenizer_o *segmenter = vietnamese_support::segmenter_of(kWords, {"N"});
    if (segmenter != nullptr) {
        // The stream and the file form have different writers, so each reader is seeded by its
        // own.
        sink.add(selected(0, bytes_written([&](FILE *f) {
            return write_u_tokenizer_o_vietnamese_tkzo(f, segmenter) == 1;
        })));
        sink.add(selected(1, file_written([&](const char *path) {
            return save_u_tokenizer_o_vietnamese_tkzo(path, segmenter) == 1;
        })));
        rm_u_tokenizer_o(segmenter, 0);
    }
    // The literal is split after \x8D because a hex escape takes every hex digit that follows, and
    // the c of the word would otherwise become part of it.
    sink.add(selected(2, std::string("h\xE1\xBB\x8D" "c sinh \xC4\x91i. abcdef! a? x")));
}

// A stored memory image relocated in place, then segmenting a fixed text.
QV_FUZZ_TARGET(vietnamese_tkzo_image)
{
    qv_fuzz::quiet_errors();
    // Relocation rewrites pointers where the image lies, which the constant and possibly unaligned
    // input does not allow. The copy must outlive t, which points into it.
    qv_fuzz::AlignedCopy copy(data, size);
    // The extent carries the size of the copy, so the relocation knows where the image ends. A
    // null result means the image was refused.
    const image_extent extent = image_extent_of(copy.bytes(), copy.size(), 0, nullptr);
    const void *image = copy.bytes();
    vietnamese_tkzo *t = offset_pointers_vietnamese_tkzo(static_cast<const vietnamese_tkzo *>(image), &extent);
    if (t == nullptr)
        return 0;
    const std::string text = "h\xE1\xBB\x8D" "c sinh \xC4\x91i. abcdef xyz a";
    vietnamese_token_data *words = init_vietnamese_token_data();
    const uint32_t n = segment_vietnamese_tkzo(t, words, text.c_str(), text.size());
    for (uint32_t k = 0; k < n; k++)
        if (get_at_dl_tab(words->firsts, k) < 0 || get_at_dl_tab(words->lasts, k) >= static_cast<int32_t>(text.size()))
            __builtin_trap();   // a word outside the text
    free_vietnamese_token_data(words);
    rm_vietnamese_tkzo(t, -1);
    return 0;
}

QV_FUZZ_SEEDS(vietnamese_tkzo_image)
{
    register_qvcjk_kinds();
    vietnamese_tkzo *t = vietnamese_support::tkzo_of(kWords, {"N"});
    if (t == nullptr)
        return;
    // This writer reports success with a positive value, not with exactly 1 as the stream writers
    // above do.
    sink.add(bytes_written([&](FILE *f) { return serialize_to_file_vietnamese_tkzo(f, t) > 0; }));
    rm_vietnamese_tkzo(t, 0);
}
