// Records of one matching thread for the text and call tests: a byte tokenizer whose words
// may hold "/" and "`", an engine, a result and options, and the texts of a match result.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace tx_call_test {

// Words of letters, digits, "/", "`" and the bytes above 127 (UTF-8 and ISO-8859-1 letters).
inline tokenizer_o *word_tokenizer()
{
    charset_tkize *cs = init_charset_tkize();
    for (int c = 0; c < 256; c++)
        cs->table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '`' || c >= 128;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(cs);
    tk->count++;   // the fixture's use
    return tk;
}

inline std::vector<int32_t> values(const dl_tab *t, uint32_t n)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; i++)
        out.push_back(get_at_dl_tab(t, i));
    return out;
}

inline std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// "root/tag" of word w's part-of-speech record in the result, or "" without one.
inline std::string pps_of(const tx_result *result, uint32_t w)
{
    d_string *root = init_d_string(8);
    d_string *tag = init_d_string(8);
    const std::string out =
        get_pps_info_tx_result(root, tag, result, w) == 1 ? text_of(root) + "/" + text_of(tag) : std::string();
    free_d_string(root);
    free_d_string(tag);
    return out;
}

// The word tokenizer, held for as long as the records cut with it (declare it first).
struct Tokenizer {
    tokenizer_o *tk = word_tokenizer();
    Tokenizer() = default;
    ~Tokenizer() { rm_tokenizer_o(tk, 0); }
    Tokenizer(const Tokenizer &) = delete;
    Tokenizer &operator=(const Tokenizer &) = delete;
};

// One thread's engine, result and options; every match of every source is reported (no
// longest-match policy, only duplicates merged).
struct Session {
    tx_engine *engine = init_tx_engine();
    tx_result *result = init_tx_result();
    tx_context *context = init_tx_context();
    Session()
    {
        context->longest_match = 0;
        context->match_type = 0;
    }
    ~Session()
    {
        rm_tx_result(result, 0);
        rm_tx_engine(engine, 0);
        rm_tx_context(context, 0);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

}   // namespace tx_call_test
