// Fuzz targets of the Thai tokenizer: its file form (through a stream, or a segmenter file
// loaded by its tag), and the sentence cutting and segmentation of arbitrary UCS-2 text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvuni/u_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// The numbers in the second string add up to the length of the word: the five units of กขคงจ carry
// 2/3, the lengths of กข and คงจ, which are also listed as words.
const std::vector<thai_support::entry> kWords = {
    {u"กข", ""}, {u"คงจ", ""}, {u"กขคงจ", "2/3"}, {u"ฉช", "1/1"},
};

// Every word of text; each lies inside the text.
void tokenize(u_tokenizer_o *segmenter, const uint16_t *text, size_t length)
{
    // The token belongs to this segmenter and goes back to it below; the loop fills it again for
    // each word.
    utoken *token = get_token_u_tokenizer_o(segmenter);
    if (token == nullptr)
        return;
    // The segmenter gets no length, so text must end in a zero unit. The end of a word is its last
    // unit, not one past it: in a text of length 4 the largest end allowed is 3.
    for (utoken *t = first_token_u_tokenizer_o(segmenter, token, text); t != nullptr;
         t = next_token_u_tokenizer_o(segmenter, token, text))
        if (t->start < 0 || t->end < t->start || static_cast<size_t>(t->end) >= length)
            std::abort();
    rm_token_u_tokenizer_o(segmenter, token, 0);
}

// Built on first use and kept for later inputs, so callers must not remove it. It can be null.
u_tokenizer_o *shared_segmenter()
{
    static u_tokenizer_o *shell = init_u_tokenizer_o_thai(thai_support::make_thai_utkzo(kWords, {u".", u"..."}));
    return shell;
}

// A Thai tokenizer file: the tag, then the file form.
int save_thai(const char *path, u_tokenizer_o *segmenter)
{
    FILE *out = fopen(path, "wb");
    if (out == nullptr)
        return 0;
    // The tag goes first because load_u_tokenizer_o chooses the reader by it; the stream reader
    // takes the form without a tag.
    const int ok = qv_write_int32_t(out, static_cast<int32_t>(THAI_UTKZO_TAG)) == 1 &&
                   write_u_tokenizer_o_thai(out, segmenter) == 1;
    // The file is closed even after a failed write, and a failure that only shows on closing
    // counts too.
    return p_fclose(out) == 0 && ok ? 1 : 0;
}

}   // namespace

QV_FUZZ_TARGET(thai_utkzo)
{
    qv_fuzz::quiet_errors();
    // Must come before a segmenter file is loaded, as the loader finds the Thai reader among the
    // registered kinds.
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    // Selection 2 is raw text for the shared segmenter; 0 and 1 read a segmenter from the input.
    if (s.which == 2) {
        // The extra unit stays zero and ends the text. Five bytes give three units: two are
        // copied, the odd byte is dropped and the third is the terminator. Copying also gives the
        // units proper alignment.
        std::vector<uint16_t> units(s.size / 2 + 1, 0);
        memcpy(units.data(), s.data, s.size / 2 * 2);
        // The text ends at its first zero unit, which may come before the end of the input.
        size_t length = 0;
        while (units[length] != 0)
            length++;
        if (u_tokenizer_o *segmenter = shared_segmenter(); segmenter != nullptr)
            tokenize(segmenter, units.data(), length);
        return 0;
    }
    u_tokenizer_o *segmenter = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_u_tokenizer_o_thai(in); },
        [](const char *path) { return load_u_tokenizer_o(path); });
    if (segmenter != nullptr) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            // A kind may leave its write slot empty.
            if (segmenter->slots.write != nullptr)
                segmenter->slots.write(sink, segmenter);
            p_fclose(sink);
        }
        // Mixes listed words, Latin letters, the "..." mark and a line break, and ends in คง, the
        // beginning of a listed word.
        const std::u16string text = u"กขคงจ abc...ฉช\nคง";
        tokenize(segmenter, reinterpret_cast<const uint16_t *>(text.c_str()), text.size());
    }
    rm_u_tokenizer_o(segmenter, 0);
    return 0;
}

QV_FUZZ_SEEDS(thai_utkzo)
{
    register_qvcjk_kinds();
    u_tokenizer_o *segmenter = init_u_tokenizer_o_thai(thai_support::make_thai_utkzo(kWords, {u".", u"..."}));
    if (segmenter != nullptr && get_thai_utkzo(segmenter) != nullptr) {
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_u_tokenizer_o_thai(f, segmenter) == 1; })));
        sink.add(selected(1, file_written([&](const char *path) { return save_thai(path, segmenter) == 1; })));
    }
    rm_u_tokenizer_o(segmenter, 0);
    // Stored in the machine's own byte order, as the target copies it back, and without the
    // terminator, which the target adds.
    const std::u16string text = u"กขคงจ ฉช abc... กข\r\n\nคงจฉ.";
    sink.add(selected(2, std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2)));
}
