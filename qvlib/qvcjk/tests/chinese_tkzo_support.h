// Test, fuzz and benchmark support of the byte-text wrapper of the Unicode segmenters: the
// smallest character map its file form can hold (every table from a line or two), a wrapper
// over a UTF-8 Chinese dictionary, and the tokens of a text as one line. Header-only and
// free of GoogleTest. The kinds must be registered first (register_qvcjk_kinds).
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/chinese_tokenizer/chinese_tkzo.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo_protocol.h"
#include "qvcjk/chinese_tokenizer/tkzo_wrap.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/small_chmap.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace chinese_tkzo_support {

using qv_test::small_chmap;

// A new shell (use count 0) wrapping segmenter and map (null for UTF-8 input that is never
// written), which it then owns; encoding 0 is UTF-8. Null on failure (both then released).
inline tokenizer_o *wrap(u_tokenizer_o *segmenter, chmap *map, uint32_t encoding = QV_ENCODING_UTF8)
{
    tokenizer_o *tk = wrap_u_tokenizer_o_chinese_tkzo(segmenter, encoding);
    if (tk == nullptr) {
        rm_chmap(map, 0);
        return nullptr;
    }
    set_chmap_chinese_tkzo(get_chinese_tkzo(tk), map);
    return tk;
}

// The words of the test dictionary: 今天 我们 中国 人民 日本 (info "n" but 我们 "r").
inline std::vector<chinese_utf8_support::entry> fixture_words()
{
    return {{"\xE4\xBB\x8A\xE5\xA4\xA9", "n"}, {"\xE6\x88\x91\xE4\xBB\xAC", "r"}, {"\xE4\xB8\xAD\xE5\x9B\xBD", "n"},
            {"\xE4\xBA\xBA\xE6\xB0\x91", "n"}, {"\xE6\x97\xA5\xE6\x9C\xAC", "n"}};
}

// Every token of text as "start-end:bytes" joined by " | " (with ":info" when info is set).
inline std::string tokens_of(tokenizer_o *tk, const std::string &text, bool info = false)
{
    std::string out;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return "no token record";
    for (token *k = first_token_tokenizer_o(tk, t, text.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tk, t, text.c_str())) {
        if (!out.empty())
            out += " | ";
        out += std::to_string(k->start) + "-" + std::to_string(k->end) + ":" + get_buff_d_string(k->text);
        if (info)
            out += std::string(":") + info_chinese_token(k);
    }
    rmToken_tokenizer_o(tk, t, t->owner);
    return out;
}

}  // namespace chinese_tkzo_support
