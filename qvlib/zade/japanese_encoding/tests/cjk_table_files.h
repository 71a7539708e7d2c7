// The files of a CJK table directory, as the language maps and the detection read them: code
// tables enumerated through glibc iconv, the frequency files and the escape dictionary. No
// test framework, so that the tests, the fuzz targets and the benchmarks write one form.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace cjk_files {

// The iconv encoding and the form of each code table file the language maps read.
struct table_source {
    const char *file;
    const char *encoding;
    bool seven_bit;
    const char *flag_line;
};
inline const std::vector<table_source> &table_sources()
{
    static const std::vector<table_source> sources = {
        {"big5enc.tab", "BIG5", false, nullptr},   {"gb2312.tab", "EUC-CN", true, "GB2312"},
        {"jis0208.tab", "EUC-JP", true, "JIS0208"}, {"sjs.tab", "SHIFT_JIS", false, nullptr},
        {"ksc5601.tab", "EUC-KR", false, nullptr},  {"ksx.tab", "JOHAB", false, nullptr},
    };
    return sources;
}

// Common characters of each language, for the frequency files and the samples.
inline const char *chinese_common() { return "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年"; }
inline const char *korean_common() { return "이의가는을에하고다서한지기로사대도을를수있없나"; }

// Raw pairs of a text in a double-byte encoding (the Chinese frequency file format).
inline std::string chinese_frequency_file(const char *encoding)
{
    bool ok = false;
    return jp_test::iconv_convert(chinese_common(), "UTF-8", encoding, &ok);
}

// "first second " lines of the pairs of a text (the Korean frequency file format).
inline std::string korean_frequency_file(const char *encoding)
{
    bool ok = false;
    const std::string bytes = jp_test::iconv_convert(korean_common(), "UTF-8", encoding, &ok);
    std::string text = "# frequent hangul\n";
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += std::to_string(static_cast<unsigned char>(bytes[i])) + " " +
                std::to_string(static_cast<unsigned char>(bytes[i + 1])) + " \n";
    return text;
}

inline const char *escape_file() { return "1,$B\n1,$@\n1,(J\n2,$)C\n0,$)A\n0,$)G\n"; }

// false when the file could not be written whole.
inline bool write_whole_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
}

// Writes the named code tables (all of them when none is named) and, with frequency, the
// frequency files and the escape dictionary into dir, an existing folder. pairs gives the
// code pairs of an (encoding, seven_bit) source, so a caller may memoise them. false when a
// file did not write.
template <class Pairs>
bool write_table_files(const std::string &dir, Pairs pairs, const std::vector<std::string> &only = {},
                       bool frequency = true)
{
    bool ok = true;
    for (const table_source &source : table_sources()) {
        bool wanted = only.empty();
        for (const std::string &name : only)
            wanted = wanted || name == source.file;
        if (wanted)
            ok = write_whole_file(dir + "/" + source.file,
                                  jp_test::code_table_text(pairs(source.encoding, source.seven_bit), source.flag_line)) &&
                 ok;
    }
    if (frequency) {
        ok = write_whole_file(dir + "/freq.B5", chinese_frequency_file("BIG5")) && ok;
        ok = write_whole_file(dir + "/freq.GB", chinese_frequency_file("EUC-CN")) && ok;
        ok = write_whole_file(dir + "/freq.KSC", korean_frequency_file("EUC-KR")) && ok;
        ok = write_whole_file(dir + "/freq.KSX", korean_frequency_file("JOHAB")) && ok;
        ok = write_whole_file(dir + "/cjkencdct.tab", escape_file()) && ok;
    }
    return ok;
}

// The same with every pair enumerated afresh.
inline bool write_table_files(const std::string &dir)
{
    return write_table_files(dir, [](const char *encoding, bool seven_bit) {
        return jp_test::enumerate_pairs(encoding, seven_bit);
    });
}

}  // namespace cjk_files
