// Fuzz target of the Japanese dictionary tokenizers: the tokenizer body (through a stream, or
// a segmenter file loaded by its tag) and the tokenization of arbitrary UCS-2 text by both
// kinds, whose tokens must lie inside the text in rising order.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvuni/u_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

const std::vector<j_mdic_test::entry> kWords = {
    {u"日本", u"noun"}, {u"日本語", u"1noun"}, {u"語", u"suffix"}, {u"円", u"c"}, {u"テレ", u"t"}, {u"す", u"v,2w"},
};

// Every token of text: each lies inside the text, after the one before.
void tokenize(u_tokenizer_o *tokenizer, const uint16_t *text, uint32_t length)
{
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    if (token == nullptr)
        return;
    int32_t previous = -1;
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, text); t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, text)) {
        if (t->start <= previous || t->end < t->start || t->end >= static_cast<int32_t>(length))
            std::abort();   // a token outside the text or out of order
        previous = t->end;
        (void)get_info_buff_utoken(t);
    }
    rm_token_u_tokenizer_o(tokenizer, token, 0);
}

// Both kinds over one dictionary, built once: building prints progress, and it is only read.
u_tokenizer_o *shared_tokenizer(bool segmenting)
{
    static j_mdic *d = [] {
        qv_fuzz::StdoutAway away;
        return j_mdic_test::make_j_mdic(kWords);
    }();
    static u_tokenizer_o *sp = d != nullptr ? spjmdic_to_u_tokenizer_o(d) : nullptr;   // holds a use
    static u_tokenizer_o *plain = d != nullptr ? jmdic_to_u_tokenizer_o(d) : nullptr;  // takes the first
    return segmenting ? sp : plain;
}

}   // namespace

QV_FUZZ_TARGET(j_utkzo)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        std::vector<uint16_t> units(s.size / 2 + 1, 0);
        memcpy(units.data(), s.data, s.size / 2 * 2);
        const uint32_t length = uni_strlen_qvstd(units.data());
        for (bool segmenting : {true, false})
            if (u_tokenizer_o *tokenizer = shared_tokenizer(segmenting); tokenizer != nullptr)
                tokenize(tokenizer, units.data(), length);
        return 0;
    }
    u_tokenizer_o *tokenizer = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_u_tokenizer_o_spjmdic_tokenizer(in); },
        [](const char *path) { return load_u_tokenizer_o(path); });
    if (tokenizer != nullptr) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            if (tokenizer->slots.write != nullptr)
                tokenizer->slots.write(sink, tokenizer);
            p_fclose(sink);
        }
        const std::u16string text = u"日本語の本、ab 12 1,000万円。\nテレビ";
        tokenize(tokenizer, reinterpret_cast<const uint16_t *>(text.c_str()), static_cast<uint32_t>(text.size()));
    }
    rm_u_tokenizer_o(tokenizer, 0);
    return 0;
}

QV_FUZZ_SEEDS(j_utkzo)
{
    register_qvcjk_kinds();
    if (u_tokenizer_o *tokenizer = shared_tokenizer(true); tokenizer != nullptr) {
        sink.add(selected(0, bytes_written([&](FILE *f) { return tokenizer->slots.write(f, tokenizer) == 1; })));
        sink.add(selected(1, file_written([&](const char *path) { return save_u_tokenizer_o(path, tokenizer) == 1; })));
    }
    const std::u16string text = u"  1,000万円と日本語、テレビab cd\u3002\nすす";
    sink.add(selected(2, std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2)));
}
