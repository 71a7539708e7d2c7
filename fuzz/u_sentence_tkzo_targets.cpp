// Fuzz targets of the Unicode sentence tokenizer: its stored record (through a stream or a
// file), and sentence cutting of arbitrary UCS-2 text in both modes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/tests/u_segmenter_test_support.h"
#include "qvcjk/u_sentence_tkzo.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Every sentence of text, with and without the marks; the walk ends within the text.
void cut_all(const uint16_t *text)
{
    // One token serves both walks. The loop variable is null once a walk ends, so the token itself
    // is what gets removed. No length is passed along, so the text must end in a zero unit.
    u_sentence_token *token = init_u_sentence_token();
    if (token == nullptr)
        return;
    for (u_sentence_token *t = first_token_u_sentence_tkzo(token, text, nullptr); t != nullptr;
         t = next_token_u_sentence_tkzo(token, text, nullptr))
        (void)get_buff_u_sentence_token(t);
    for (u_sentence_token *t = first_u_sentence_token_with_separator(token, text, nullptr); t != nullptr;
         t = next_u_sentence_token_with_separator(token, text, nullptr))
        (void)get_buff_u_sentence_token(t);
    rm_u_sentence_token(token, 0);
}

}   // namespace

QV_FUZZ_TARGET(u_sentence_tkzo)
{
    qv_fuzz::quiet_errors();
    u_segmenter_test::register_segmenter_kinds();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    // Selector 2 takes the bytes as text; 0 and 1 read a stored record.
    if (s.which == 2) {
        // The extra unit stays zero and ends the text. An odd last byte is dropped: 7 bytes give 4
        // units, 3 of them filled. Copying also avoids reading 16-bit units from an unaligned
        // address.
        std::vector<uint16_t> units(s.size / 2 + 1, 0);
        memcpy(units.data(), s.data, s.size / 2 * 2);
        cut_all(units.data());
        return 0;
    }
    u_sentence_tkzo *tokenizer = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_u_sentence_tkzo(in); },
        [](const char *path) { return load_u_sentence_tkzo(path); });
    if (tokenizer != nullptr) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            write_u_sentence_tkzo(sink, tokenizer);
            p_fclose(sink);
        }
        // Marks with and without a blank after them, then an ideographic full stop right behind
        // another mark.
        const uint16_t text[] = {'A', '.', ' ', 'B', '!', 0x3002, 0};
        cut_all(text);
    }
    rm_u_sentence_tkzo(tokenizer, 0);
    return 0;
}

QV_FUZZ_SEEDS(u_sentence_tkzo)
{
    u_segmenter_test::register_segmenter_kinds();
    for (uint32_t tag : {U_SEGMENTER_CHINESE}) {
        // The segmenter is made inside the call and no pointer to it is kept, so the tokenizer is
        // the only handle on it here.
        u_sentence_tkzo *tokenizer = build_u_sentence_tkzo(u_segmenter_test::make_segmenter(tag));
        if (tokenizer == nullptr)
            continue;
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_u_sentence_tkzo(f, tokenizer) == 1; })));
        sink.add(selected(1, file_written([&](const char *path) { return save_u_sentence_tkzo(path, tokenizer) == 1; })));
        rm_u_sentence_tkzo(tokenizer, 0);
    }
    // Includes points inside and after a number, an ideographic space, and two full-width marks in
    // a row.
    const std::u16string text = u"Hi! You. Pi is 3.14.\u3000\u65E5\u3002\uFF01";
    // The 24 units go out as 48 bytes in the machine's own byte order, as the target's memcpy
    // expects; the target adds the closing zero.
    sink.add(selected(2, std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2)));
}
