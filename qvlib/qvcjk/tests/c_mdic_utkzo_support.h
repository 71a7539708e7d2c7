// Test support: small spcmdic and cmdic tokenizers over a hand-made c_mdic, for the tests,
// benchmarks and fuzz targets of the tokenizers and of the records that hold one.
// Header-only and free of GoogleTest. The kinds must be registered first (register_qvcjk_kinds).
#pragma once

#include <string>
#include <vector>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvltk/gram_tokenizer.h"

namespace c_mdic_utkzo_support {

// The fixture's words: 日本 (n), 北京 (ns), 大学 (n), 北京大学 (nt), 中华人民 (n).
inline std::vector<qv_cmdic::entry> fixture_entries()
{
    return {{"\u65E5\u672C", "n"},
            {"\u5317\u4EAC", "ns"},
            {"\u5927\u5B66", "n"},
            {"\u5317\u4EAC\u5927\u5B66", "nt"},
            {"\u4E2D\u534E\u4EBA\u6C11", "n"}};
}

// The fixture dictionary (use count 0), with the library's ASCII gram tokenizer as its
// English tokenizer when english is true; null on failure.
inline c_mdic *fixture_dictionary(bool english = true, const std::vector<qv_cmdic::entry> &entries = fixture_entries())
{
    c_mdic *dic = qv_cmdic::make_c_mdic(entries);
    if (dic != nullptr && english) {
        tokenizer_o *tk = ascii_gram_tokenizer_o();
        if (tk == nullptr) {
            rm_c_mdic(dic, dic->owner);
            return nullptr;
        }
        add_engl_info_c_mdic(dic, tk);
    }
    return dic;
}

// A new spcmdic tokenizer over the fixture (use count 0, the dictionary's use its own).
inline u_tokenizer_o *spcmdic_tokenizer(bool english = true,
                                        const std::vector<qv_cmdic::entry> &entries = fixture_entries())
{
    c_mdic *dic = fixture_dictionary(english, entries);
    if (dic == nullptr)
        return nullptr;
    u_tokenizer_o *tokenizer = spcmdic_to_u_tokenizer_o(dic);
    if (tokenizer == nullptr)
        rm_c_mdic(dic, dic->owner);
    return tokenizer;
}

// A new cmdic tokenizer over the fixture; it frees the dictionary at its release.
inline u_tokenizer_o *cmdic_tokenizer(bool english = false)
{
    c_mdic *dic = fixture_dictionary(english);
    if (dic == nullptr)
        return nullptr;
    u_tokenizer_o *tokenizer = cmdic_to_u_tokenizer_o(dic);
    if (tokenizer == nullptr)
        rm_c_mdic(dic, dic->owner);
    return tokenizer;
}

}   // namespace c_mdic_utkzo_support
