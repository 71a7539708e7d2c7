// The smallest character map the file form can hold, every table made from a line or two in a
// private scratch folder removed afterwards. Header-only and free of GoogleTest, so fuzz
// targets and benchmarks share it with the tests.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "qvcl/chmap.h"
#include "qvcl/cjk_code_tab.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"

namespace qv_test {

inline bool write_small_chmap_text(const std::string &path, const std::string &text)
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
        write_small_chmap_text(path, text);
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
    // A Shift-JIS / JIS / UCS-2 table serves every key but the Shift-JIS ones.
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

}  // namespace qv_test
