// Fuzz targets of the Vietnamese segmenter: its body (through a stream, or a segmenter file
// loaded by its tag, or a tokenizer file of its byte kind), its memory image and the
// segmentation of arbitrary UTF-8 text.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvcjk/vietnamese/vietnamese_tkzo_image.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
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

}   // namespace

QV_FUZZ_TARGET(vietnamese_tkzo)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    if (s.which == 3) {   // a tokenizer file of the byte kind, read by the general reader
        qv_fuzz::TempFile file(s.data, s.size);
        tokenizer_o *tk = universal_load_tokenizer_o(file.path());
        if (tk != nullptr && tk->slots.getToken != nullptr) {
            const char text[] = "h\xE1\xBB\x8D" "c sinh \xC4\x91i. abcdef xyz a";
            token *t = tk->slots.getToken(tk);
            for (token *w = t != nullptr ? tk->slots.first_token(tk, t, text) : nullptr; w != nullptr;
                 w = tk->slots.next_token(tk, w, text))
                if (w->start < 0 || w->end >= static_cast<int32_t>(sizeof text - 1))
                    __builtin_trap();   // a word outside the text
            if (t != nullptr)
                tk->slots.rmToken(tk, t, 0);
        }
        rm_tokenizer_o(tk, 0);
        return 0;
    }
    if (s.which == 2) {
        static vietnamese_tkzo *shared = vietnamese_support::tkzo_of(kWords, {"N"});
        if (shared == nullptr)
            return 0;
        vietnamese_token_data *words = init_vietnamese_token_data();
        const uint32_t n = segment_vietnamese_tkzo(shared, words, reinterpret_cast<const char *>(s.data), s.size);
        for (uint32_t k = 0; k < n; k++)
            if (get_at_dl_tab(words->firsts, k) < 0 || get_at_dl_tab(words->lasts, k) >= static_cast<int32_t>(s.size))
                __builtin_trap();   // a word outside the text
        free_vietnamese_token_data(words);
        return 0;
    }
    qv_fuzz::read_u_tokenizer(
        s, [](FILE *in) { return read_u_tokenizer_o_vietnamese_tkzo(in); },
        [](const char *path) { return load_u_tokenizer_o(path); },
        u"học sinh đi học. abcdef xyz a",
        [](u_tokenizer_o *segmenter, const uint16_t *text, size_t) { qv_fuzz::walk_u_tokens(segmenter, text); });
    return 0;
}

QV_FUZZ_SEEDS(vietnamese_tkzo)
{
    register_qvcjk_kinds();
    u_tokenizer_o *segmenter = vietnamese_support::segmenter_of(kWords, {"N"});
    if (segmenter != nullptr) {
        sink.add(selected(0, bytes_written([&](FILE *f) {
            return write_u_tokenizer_o_vietnamese_tkzo(f, segmenter) == 1;
        })));
        sink.add(selected(1, file_written([&](const char *path) {
            return save_u_tokenizer_o_vietnamese_tkzo(path, segmenter) == 1;
        })));
        rm_u_tokenizer_o(segmenter, 0);
    }
    vietnamese_tkzo *record = vietnamese_support::tkzo_of(kWords, {"N"});
    tokenizer_o *byte_kind = record != nullptr ? init_tokenizer_o_vietnamese_tkzo_with(record) : nullptr;
    if (byte_kind != nullptr)
        sink.add(selected(3, file_written([&](const char *path) {
            return save_tokenizer_o_vietnamese_tkzo(path, byte_kind) == 1;
        })));
    else
        rm_vietnamese_tkzo(record, 0);
    rm_tokenizer_o(byte_kind, 0);
    sink.add(selected(2, std::string("h\xE1\xBB\x8D" "c sinh \xC4\x91i. abcdef! a? x")));
}

// A stored memory image relocated in place, then segmenting a fixed text.
QV_FUZZ_TARGET(vietnamese_tkzo_image)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::AlignedCopy copy(data, size);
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
    sink.add(bytes_written([&](FILE *f) { return serialize_to_file_vietnamese_tkzo(f, t) > 0; }));
    rm_vietnamese_tkzo(t, 0);
}
