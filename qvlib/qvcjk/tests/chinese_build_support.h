// Test and benchmark support of the Chinese dictionary builders: files written and read
// whole, the English tokenizer saved as a tokenizer file, and the tokens of a Unicode
// tokenizer as text. Header-only and free of GoogleTest.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/file_cookies.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace chinese_build_support {

inline bool write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return p_fclose(f) == 0 && ok;
}

inline std::string read_file(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    p_fclose(f);
    return out;
}

// The English tokenizer of the UTF-8 dictionary's support saved at path; false on failure.
inline bool save_english_tokenizer(const std::string &path)
{
    tokenizer_o *tk = chinese_utf8_support::english_tokenizer();
    if (tk == nullptr)
        return false;
    const bool ok = save_tokenizer_o(path.c_str(), tk) == 1;
    rm_tokenizer_o(tk, tk->owner);
    return ok;
}

// Every token of the UTF-8 text as "text/info".
inline std::vector<std::string> tokens_of(u_tokenizer_o *tk, const std::string &text)
{
    const std::u16string units = chinese_utf8_support::ucs2_of(text);
    const auto *t16 = reinterpret_cast<const uint16_t *>(units.c_str());
    std::vector<std::string> out;
    utoken *t = get_token_u_tokenizer_o(tk);
    for (utoken *k = first_token_u_tokenizer_o(tk, t, t16); k != nullptr; k = next_token_u_tokenizer_o(tk, t, t16))
        out.push_back(chinese_utf8_support::utf8_of(get_string_buff_utoken(k)) + "/" +
                      chinese_utf8_support::utf8_of(get_info_buff_utoken(k)));
    rm_token_u_tokenizer_o(tk, t, 0);
    return out;
}

}  // namespace chinese_build_support
