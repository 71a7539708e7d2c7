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
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcl/chmap.h"
#include "qvcl/cjk_code_tab.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace chinese_tkzo_support {

inline bool write_text(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

// Every table a map must hold to be written: Latin-1 and code page 1252, the Japanese tables
// and the Big5, GB and KSC tables (Big5 A4A4 is 中); more Japanese characters may be given as
// lines "0xSSSS\t0xJJJJ\t0xUUUU\t\n" (Shift-JIS, JIS, Unicode). A new map (count 0), or null.
inline chmap *small_chmap(const std::string &more_japanese = "")
{
    d_string *dir_name = init_d_string(256);
    if (dir_name == nullptr)
        return nullptr;
    const char *made = qv_tempdir_in(nullptr, dir_name);
    if (made == nullptr || made[0] == 0) {
        free_d_string(dir_name);
        return nullptr;
    }
    const std::string dir = made;
    auto file = [&](const std::string &name, const std::string &text) {
        const std::string path = dir + "/" + name;
        write_text(path, text);
        return path;
    };
    std::string latin;
    for (int b = 0; b < 256; b++) {
        char line[32];
        snprintf(line, sizeof line, "0x%02X\t0x%04X\n", b, b);
        latin += line;
    }
    std::string config = "ISO_8859_1=" + file("latin1.txt", latin) + "\n";
    config += "CP1252=" + file("cp1252.txt", latin + "0x80\t0x20AC\n") + "\n";
    const std::string jis2 = file("jpconv_jis2.tab", "0x82A0\t0x2422\t0x3042\t\n" + more_japanese);
    const std::string sjs = file("jpconv_sjs.tab", "0x41\t0x0041\t\n0x82A0\t0x3042\t\n");
    const std::string empty = file("empty.txt", "");
    for (const char *key : {"EUC_TO_UNI", "UNI_TO_EUC", "JIS_TO_UNI", "UNI_TO_JIS", "EUC_TO_SJS", "EUC_TO_JIS",
                            "JIS_TO_EUC", "JIS_TO_SJS", "SJS_TO_EUC", "SJS_TO_JIS"})
        config += std::string(key) + "=" + jis2 + "\n";
    config += "UNI_TO_SJS=" + sjs + "\nSJS_TO_UNI=" + sjs + "," + empty + "\n";
    struct code_table {
        const char *key, *text;
    };
    for (const code_table &t : {code_table{"BIG5", "0xA4A4\t0x4E2D\n0xB0EA\t0x570B\n"},
                                code_table{"GB", "0x5650\t0x4E2D\n0x397A\t0x56FD\n"},
                                code_table{"KSC", "0x5A7B\t0x4E2D\n"}}) {
        FILE *in = fmemopen(const_cast<char *>(t.text), strlen(t.text), "r");
        big5_tab *table = in != nullptr ? build_big5_tab(in) : nullptr;
        if (in != nullptr)
            fclose(in);
        const std::string path = file(std::string(t.key) + ".tab", "");
        if (FILE *out = fopen(path.c_str(), "wb")) {
            if (table != nullptr)
                write_big5_tab(out, table);
            fclose(out);
        }
        rm_big5_tab(table);
        config += std::string(t.key) + "=" + path + "\n";
    }
    chmap *map = build_chmap(file("all.cfg", config).c_str());
    qv_remove_tempdir(dir.c_str());
    free_d_string(dir_name);
    return map;
}

// A new shell (use count 0) wrapping segmenter and map (null for UTF-8 input that is never
// written), which it then owns; encoding 0 is UTF-8. Null on failure (both then released).
inline tokenizer_o *wrap(u_tokenizer_o *segmenter, chmap *map, uint32_t encoding = QV_ENCODING_UTF8)
{
    chinese_tkzo *tkzo = init_chinese_tkzo();
    tokenizer_o *tk = tkzo != nullptr ? init_tokenizer_o_chinese_with(tkzo) : nullptr;
    if (tk == nullptr) {
        qv_free(tkzo);
        rm_u_tokenizer_o(segmenter, 0);
        rm_chmap(map, 0);
        return nullptr;
    }
    set_u_tokenizer_o_chinese_tkzo(tkzo, segmenter);
    set_chmap_chinese_tkzo(tkzo, map);
    set_input_encoding_chinese_tkzo(tkzo, encoding);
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
