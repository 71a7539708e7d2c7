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
#include "zade/japanese_encoding/tests/cjk_table_files.h"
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

using cjk_files::chinese_common;
using cjk_files::chinese_frequency_file;
using cjk_files::escape_file;
using cjk_files::korean_common;
using cjk_files::korean_frequency_file;
using cjk_files::table_source;
using cjk_files::table_sources;

// Writes the named code tables (all of them by default), the frequency files and the escape
// dictionary into dir.
inline void write_table_dir(const qv_test::ScratchDir &dir, const std::vector<std::string> &only = {},
                            bool frequency = true)
{
    EXPECT_TRUE(cjk_files::write_table_files(
        dir.path(), [](const char *encoding, bool seven_bit) { return pairs_of(encoding, seven_bit); }, only,
        frequency));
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
