// Fuzz targets of the UTF-8 Chinese dictionary tokenizer: its body (through a stream, or a
// segmenter file loaded by its tag), the tokenization of arbitrary UCS-2 text, and the
// sentence and paragraph cutters over arbitrary UTF-8 text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/chinese/c_sentence.h"
#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvuni/u_tokenizer.h"

using qv_fuzz::bytes_written;
using qv_fuzz::file_written;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

const std::vector<chinese_utf8_support::entry> kWords = {
    {"北京", "ns"}, {"大学", "n"}, {"北京大学", "nt"}, {"一二三四", "2/2|a/b"}, {"标点", "Wx"}, {"ab", "2/9|x/y"},
};

// Every token of text; the walk ends within the text.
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

// One segmenter for the text runs, built once: building its English tokenizer is slow.
u_tokenizer_o *shared_segmenter(bool decompound)
{
    static u_tokenizer_o *plain = chinese_utf8_support::segmenter_of(kWords, false);
    static u_tokenizer_o *split = chinese_utf8_support::segmenter_of(kWords, true);
    return decompound ? split : plain;
}

// Every sentence and every paragraph of a UTF-8 text: each walk ends inside the text.
void cut_utf8(const std::string &text)
{
    d_string *out = init_d_string(16);
    if (out == nullptr)
        return;
    for (auto cut : {next_sentense_chinese_utf8, next_paragraph_chinese_utf8}) {
        size_t at = 0;
        for (uint32_t n; at < text.size() && (n = cut(out, text.c_str() + at)) != 0;)
            at += n;
        if (at > text.size())
            std::abort();   // a cut that ran past the text
    }
    free_d_string(out);
}

}   // namespace

QV_FUZZ_TARGET(chinese_utf8_dictionary)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    Selected s;
    if (!select_reader(data, size, 4, &s))
        return 0;
    if (s.which == 3) {
        cut_utf8(std::string(reinterpret_cast<const char *>(s.data), s.size));
        return 0;
    }
    if (s.which == 2) {
        std::vector<uint16_t> units(s.size / 2 + 1, 0);
        memcpy(units.data(), s.data, s.size / 2 * 2);
        for (bool decompound : {false, true})
            if (u_tokenizer_o *segmenter = shared_segmenter(decompound); segmenter != nullptr)
                tokenize(segmenter, units.data());
        return 0;
    }
    u_tokenizer_o *segmenter = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_u_tokenizer_o_chinese_utf8_dictionary(in); },
        [](const char *path) { return load_u_tokenizer_o(path); });
    if (segmenter != nullptr) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            if (segmenter->slots.write != nullptr)
                segmenter->slots.write(sink, segmenter);
            p_fclose(sink);
        }
        const std::u16string text = u"北京大学 is 1.5 km, 一二三四标点。ab";
        tokenize(segmenter, reinterpret_cast<const uint16_t *>(text.c_str()));
    }
    rm_u_tokenizer_o(segmenter, 0);
    return 0;
}

QV_FUZZ_SEEDS(chinese_utf8_dictionary)
{
    register_qvcjk_kinds();
    for (bool decompound : {false, true}) {
        u_tokenizer_o *segmenter = chinese_utf8_support::segmenter_of(
            {{"北京", "ns"}, {"大学", "n"}, {"北京大学", "nt"}, {"一二三四", "2/2|a/b"}}, decompound);
        if (segmenter == nullptr)
            continue;
        sink.add(selected(0, bytes_written([&](FILE *f) {
            return write_u_tokenizer_o_chinese_utf8_dictionary(f, segmenter) == 1;
        })));
        sink.add(selected(1, file_written([&](const char *path) {
            return save_utkzo_chinese_utf8_dictionary(path, segmenter) == 1;
        })));
        rm_u_tokenizer_o(segmenter, 0);
    }
    const std::u16string text = u"北京大学生 abc, 1.5!一二三四\u3002天地 ab";
    sink.add(selected(2, std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2)));
    sink.add(selected(3, std::string("\xE5\x8C\x97\xE4\xBA\xAC 3.5\xE3\x80\x82ok. \xC0\x80!\n\nb\n")));
}
