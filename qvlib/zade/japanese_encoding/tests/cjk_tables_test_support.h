// Test support for the CJK tables: code table files made at test time by enumerating the
// double-byte ranges of an encoding through glibc iconv (so no table content is carried),
// a directory holding every table the language maps read, small frequency and escape files,
// text converted with iconv, and a recorder of the diagnostics a reader reports.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace cjk_test {

// bytes converted from one iconv encoding to another; ok false when iconv refused any of it.
// An encoding iconv does not know fails the test.
inline std::string convert(const std::string &bytes, const char *from, const char *to, bool *ok = nullptr)
{
    bool done = false, opened = false;
    std::string out = jp_test::iconv_convert(bytes, from, to, &done, &opened);
    if (!opened)
        ADD_FAILURE() << "iconv_open " << from << " -> " << to;
    if (ok != nullptr)
        *ok = done;
    return out;
}

using jp_test::code_pair;
using jp_test::code_table_text;

inline std::vector<code_pair> enumerate_pairs(const char *encoding, bool seven_bit)
{
    bool opened = false;
    std::vector<code_pair> pairs = jp_test::enumerate_pairs(encoding, seven_bit, &opened);
    if (!opened)
        ADD_FAILURE() << "iconv_open " << encoding;
    return pairs;
}

// The memoised enumeration of one encoding (the enumeration takes a moment under sanitizers).
inline const std::vector<code_pair> &pairs_of(const std::string &encoding, bool seven_bit)
{
    static std::map<std::pair<std::string, bool>, std::vector<code_pair>> made;
    auto key = std::make_pair(encoding, seven_bit);
    auto it = made.find(key);
    if (it == made.end())
        it = made.emplace(key, enumerate_pairs(encoding.c_str(), seven_bit)).first;
    return it->second;
}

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
    return convert(chinese_common(), "UTF-8", encoding);
}

// "first second " lines of the pairs of a text (the Korean frequency file format).
inline std::string korean_frequency_file(const char *encoding)
{
    const std::string bytes = convert(korean_common(), "UTF-8", encoding);
    std::string text = "# frequent hangul\n";
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += std::to_string(static_cast<unsigned char>(bytes[i])) + " " +
                std::to_string(static_cast<unsigned char>(bytes[i + 1])) + " \n";
    return text;
}

inline const char *escape_file() { return "1,$B\n1,$@\n1,(J\n2,$)C\n0,$)A\n0,$)G\n"; }

// Writes the named code tables (all of them by default), the frequency files and the escape
// dictionary into dir.
inline void write_table_dir(const qv_test::ScratchDir &dir, const std::vector<std::string> &only = {},
                            bool frequency = true)
{
    for (const table_source &source : table_sources()) {
        bool wanted = only.empty();
        for (const std::string &name : only)
            wanted = wanted || name == source.file;
        if (wanted)
            dir.write(source.file, code_table_text(pairs_of(source.encoding, source.seven_bit), source.flag_line));
    }
    if (frequency) {
        dir.write("freq.B5", chinese_frequency_file("BIG5"));
        dir.write("freq.GB", chinese_frequency_file("EUC-CN"));
        dir.write("freq.KSC", korean_frequency_file("EUC-KR"));
        dir.write("freq.KSX", korean_frequency_file("JOHAB"));
        dir.write("cjkencdct.tab", escape_file());
    }
}

// One directory with every table, made once per test program.
inline const std::string &full_table_dir()
{
    static qv_test::ScratchDir dir;
    static const bool written = (write_table_dir(dir), true);
    (void)written;
    return dir.path();
}

// The bytes of a text one unit each, ended by a 0 unit, as the detection reads a byte text.
inline std::vector<uint16_t> units_of_bytes(const std::string &bytes)
{
    std::vector<uint16_t> units;
    for (unsigned char b : bytes)
        units.push_back(b);
    units.push_back(0);
    return units;
}

// Records the diagnostics texts while it lives.
class DiagRecorder {
  public:
    DiagRecorder() : previous_(get_qv_diag_sink())
    {
        texts().clear();
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            if (kind != QV_DIAG_FLUSH)
                texts().emplace_back(text, length);
        });
    }
    ~DiagRecorder() { set_qv_diag_sink(previous_); }
    DiagRecorder(const DiagRecorder &) = delete;
    DiagRecorder &operator=(const DiagRecorder &) = delete;

    static std::vector<std::string> &texts()
    {
        static std::vector<std::string> all;
        return all;
    }
    size_t count(const std::string &text) const
    {
        size_t n = 0;
        for (const std::string &t : texts())
            n += t == text ? 1 : 0;
        return n;
    }

  private:
    qv_diag_sink previous_;
};

}  // namespace cjk_test
