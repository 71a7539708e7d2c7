// The character-map test fixture: every table text made from the glibc charmaps in a scratch
// folder, one configuration naming them all and the map built from it, shared by the map,
// conversion and image tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/tests/charmap_texts.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_encoding.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace qv_test {


// A single-byte charmap, its configuration line and its encoding id.
struct single_byte {
    const char *charmap;
    const char *line;   // the key up to '='
    int32_t id;
};
inline const single_byte kSingleBytes[] = {
    {"ISO-8859-1", "ISO_8859_1", 3}, {"ISO-8859-2", "ISO_8859_2", 5}, {"ISO-8859-5", "ISO_8859_5", 10},
    {"ISO-8859-7", "ISO_8859_7", 16}, {"ISO-8859-15", "ISO_8859_15", 27}, {"CP1252", "CP1252", 4},
    {"CP1251", "CP1251", 11}, {"IBM037", "CP037", 28}, {"IBM437", "CP437", 32}, {"KOI8-R", "KOI8-R", 54},
};

// The multi-byte charmaps: glibc name, id.
struct multi_byte {
    const char *charmap;
    int32_t id;
};
inline const multi_byte kMultiBytes[] = {{"BIG5", 58}, {"GB2312", 59}, {"EUC-KR", 79}, {"EUC-JP", 75}, {"SHIFT_JIS", 76}};

// The length comes from last_c_d_string, not from a search for a terminator, so a zero byte inside
// the text stays in the result and takes part in comparisons.
inline std::string bytes_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// Every table text in a scratch folder and a configuration naming all of them.
class ChmapFixture : public ::testing::Test {
  protected:
    // Runs once per suite, since building the tables is costly next to a test. The order matters:
    // the table files must exist before the configuration that names them is read by build_chmap.
    // The resulting full_ is shared by every test of the suite, so a test that changes it, even a
    // use count, has to put it back.
    static void SetUpTestSuite()
    {
        dir_ = new qv_test::ScratchDir();
        const std::string d = dir_->path() + "/";
        std::string config = "# every table\n";
        for (const single_byte &s : kSingleBytes) {
            qv_test::write_text_file(d + s.charmap + ".txt", qv_test::byte_map_text(qv_test::read_glibc_charmap(s.charmap)));
            // These lines end in CR LF while the later ones end in LF alone, so one configuration
            // exercises both line endings.
            config += std::string(s.line) + "=" + d + s.charmap + ".txt\r\n";
        }
        struct code_table {
            const char *charmap, *key;
            uint32_t offset;
        };
        // The GB table is keyed by codes without their high bits, so 0x8080 is taken off each: the
        // charmap bytes B0 A1 become 0xB0A1 - 0x8080 = 0x3021. The other two keep their codes as
        // they are.
        for (const code_table &t : {code_table{"BIG5", "BIG5", 0}, code_table{"GB2312", "GB", 0x8080},
                                    code_table{"EUC-KR", "KSC", 0}}) {
            const std::string text = qv_test::code_pair_text(qv_test::read_glibc_charmap(t.charmap), t.offset);
            FILE *in = qv_test::stream_of(text);
            // A nonzero offset picks the GB builder; KSC therefore goes through the Big5 builder.
            // The casts to the shared base type let both results meet in one variable, and
            // write_big5_tab and rm_big5_tab then handle all three tables.
            cjk_code_tab *table = t.offset != 0 ? static_cast<cjk_code_tab *>(build_gb_tab(in))
                                                : static_cast<cjk_code_tab *>(build_big5_tab(in));
            fclose(in);
            FILE *out = fopen((d + t.key + ".tab").c_str(), "wb");
            write_big5_tab(out, static_cast<big5_tab *>(table));
            fclose(out);
            rm_big5_tab(static_cast<big5_tab *>(table));
            config += std::string(t.key) + "=" + d + t.key + ".tab\n";
        }
        // The Japanese map tables, generated through iconv.
        EXPECT_TRUE(jp_test::write_jp_table_files(dir_->path()));
        // One file serves ten of the twelve Japanese keys; the two between Shift-JIS and Unicode
        // have files of their own.
        const std::string jis2 = d + "jpconv_jis2.tab";
        // The second name after the comma belongs to no file made here, and the map is still
        // expected to build.
        config += "EUC_TO_UNI=" + jis2 + "\nUNI_TO_EUC=" + jis2 + ",ignored\n";
        config += "JIS_TO_UNI=" + jis2 + "\nUNI_TO_JIS=" + jis2 + "\n";
        config += "SJS_TO_UNI=" + d + "jpconv_sjs.tab," + d + "cp932.tab\nUNI_TO_SJS=" + d + "jpconv_sjs.tab\n";
        config += "EUC_TO_SJS=" + jis2 + "\nEUC_TO_JIS=" + jis2 + "\n";
        config += "JIS_TO_EUC=" + jis2 + "\nJIS_TO_SJS=" + jis2 + "\n";
        config += "SJS_TO_EUC=" + jis2 + "\nSJS_TO_JIS=" + jis2 + "\n";
        config_path_ = new std::string(d + "all.cfg");
        qv_test::write_text_file(*config_path_, config);
        full_ = build_chmap(config_path_->c_str());
    }
    static void TearDownTestSuite()
    {
        // The map goes first, while the scratch folder its tables came from still exists.
        rm_chmap(full_, 0);
        delete config_path_;
        delete dir_;
    }

    static std::string path(const std::string &name) { return dir_->path() + "/" + name; }
    // The counter gives each call its own file (config0.cfg, config1.cfg and so on), so one test
    // can build several maps without overwriting an earlier configuration. The fixture keeps no
    // pointer to the result.
    static chmap *build_from(const std::string &config)
    {
        static int n = 0;
        const std::string p = path("config" + std::to_string(n++) + ".cfg");
        qv_test::write_text_file(p, config);
        return build_chmap(p.c_str());
    }

    // Static because gtest makes a new fixture object for each test, while these must last for the
    // whole suite.
    static inline qv_test::ScratchDir *dir_ = nullptr;
    static inline std::string *config_path_ = nullptr;
    static inline chmap *full_ = nullptr;
};

// Compares both the return codes and the output bytes, in both directions for each encoding.
// Agreement is the only demand: a conversion that fails passes as long as it fails alike through
// both maps.
inline void expect_converts_alike(const chmap *a, const chmap *b)
{
    // A null map ends this function only; the calling test carries on.
    ASSERT_NE(b, nullptr);
    d_string *x = init_d_string(16), *y = init_d_string(16);
    // Each sample is tried under every id, not just the encoding it was written for, so invalid
    // sequences and a trailing lone byte are compared as well.
    const std::string samples[] = {"caf\xE9 \x80", "\xA4\x40\xB0\xEA", "\xD6\xD0\xCE\xC4", "\xC7\xD1\xB1\xB9",
                                   "\xC6\xFC\xCB\xDC", "\x93\xFA\x96\x7B", "\xC1\xC2\x81"};
    // All the ids of kSingleBytes and kMultiBytes, plus 67. An encoding added to those arrays must
    // be added here too, or the images are not compared for it.
    const int32_t ids[] = {3, 4, 5, 10, 16, 27, 11, 28, 32, 54, 58, 59, 79, 75, 76, 67};
    for (const std::string &s : samples)
        for (int32_t id : ids) {
            // The target encoding comes before the source: here the sample is read as id and
            // written as UTF-8, and the next pair of calls goes the other way.
            const int ra = map_chmap(x, s.c_str(), QV_ENCODING_UTF8, id, a);
            const int rb = map_chmap(y, s.c_str(), QV_ENCODING_UTF8, id, b);
            EXPECT_EQ(ra, rb) << id;
            EXPECT_EQ(bytes_of(x), bytes_of(y)) << id;
            const int ba = map_chmap(x, "\xE6\x97\xA5 caf\xC3\xA9 \xD0\x96", id, QV_ENCODING_UTF8, a);
            const int bb = map_chmap(y, "\xE6\x97\xA5 caf\xC3\xA9 \xD0\x96", id, QV_ENCODING_UTF8, b);
            EXPECT_EQ(ba, bb) << id;
            EXPECT_EQ(bytes_of(x), bytes_of(y)) << id;
        }
    free_d_string(x);
    free_d_string(y);
}

}  // namespace qv_test
