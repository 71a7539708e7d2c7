// Fuzz targets of the byte-text wrapper of the Unicode segmenters: its body through a stream
// (both layouts), a tokenizer file loaded by the general reader, and the cutting of
// arbitrary bytes, whose tokens must lie inside the text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo_protocol.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_tkzo_support.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Every token of text; a token outside the text ends the process (a finding).
void cut(tokenizer_o *tk, const char *text)
{
    // A token's end is the index of its last byte, not one past it. In "ab" a token over the whole
    // text has start 0 and end 1, and an end of 2 aborts. For an empty text, any token at all is a
    // failure.
    const size_t length = strlen(text);
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return;
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        if (k->start < 0 || k->end < k->start || static_cast<size_t>(k->end) >= length)
            abort();
    // The walk's results are only looked at; the one token taken above is what gets released.
    rmToken_tokenizer_o(tk, t, t->owner);
}

// Built once: a map and a dictionary are slow to make.
tokenizer_o *shared_tokenizer()
{
    // The initializer runs on the first call only, and its result is kept for the life of the
    // process, even when it is null. Callers therefore test for null and never release it.
    static tokenizer_o *tk = [] {
        chmap *map = chinese_tkzo_support::small_chmap();
        tokenizer_o *made = chinese_tkzo_support::wrap(
            chinese_utf8_support::segmenter_of(chinese_tkzo_support::fixture_words()), map);
        return made;
    }();
    return tk;
}

// One-, two- and three-byte UTF-8 sequences stand side by side, so a token end counted in
// characters instead of bytes would differ from the right one.
const char kSampleText[] = "ab \xE4\xBB\x8A\xE5\xA4\xA9\xE6\x88\x91\xE4\xBB\xAC\xE4\xB8\xAD\xE5\x9B\xBD 12 \xC3\xA9";

}   // namespace

QV_FUZZ_TARGET(chinese_tkzo)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        const std::string text = qv_fuzz::text_of(s.data, s.size);
        if (tokenizer_o *tk = shared_tokenizer(); tk != nullptr)
            cut(tk, text.c_str());
        return 0;
    }
    if (s.which == 0) {
        chinese_tkzo *tkzo = qv_fuzz::read_stream_or_file(
            s, [](FILE *in) { return read_chinese_tkzo(in); }, [](const char *) -> chinese_tkzo * { return nullptr; });
        if (tkzo != nullptr) {
            // Exactly one of the two releases below runs: the wrapper's once wrapping worked, the
            // body's own when it failed.
            tokenizer_o *tk = init_tokenizer_o_chinese_with(tkzo);
            if (tk != nullptr) {
                cut(tk, kSampleText);
                rm_tokenizer_o(tk, 0);
            } else {
                rm_chinese_tkzo(tkzo, tkzo->owner);
            }
        }
        return 0;
    }
    tokenizer_o *tk = qv_fuzz::read_stream_or_file(
        s, [](FILE *) -> tokenizer_o * { return nullptr; },
        [](const char *path) { return universal_load_tokenizer_o(path); });
    if (tk != nullptr) {
        // The general loader may return another kind of tokenizer; such a one is released without
        // being cut.
        if (tk->kind == CHINESE_TKZO_TAG)
            cut(tk, kSampleText);
        rm_tokenizer_o(tk, tk->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(chinese_tkzo)
{
    register_qvcjk_kinds();
    tokenizer_o *tk = shared_tokenizer();
    if (tk == nullptr)
        return;
    // This body belongs to the shared tokenizer, which later runs still use, so nothing is
    // released here.
    chinese_tkzo *tkzo = get_chinese_tkzo(tk);
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_chinese_tkzo(tkzo, f) == 1; })));
    // A non-zero stamp makes the second body differ in layout from the first. The setting outlives
    // the call, so it goes back to 0 before the tokenizer file is saved.
    set_qv_write_time_stamp(20070101);
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_chinese_tkzo(tkzo, f) == 1; })));
    set_qv_write_time_stamp(0);
    sink.add(selected(1, file_written([&](const char *path) { return save_tokenizer_o(path, tk) == 1; })));
    sink.add(selected(2, kSampleText));
}
