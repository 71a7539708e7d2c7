// Shared parts of the identification model's tests: a small word-list identifier, character
// class tokenizers, a case-semantics file, the character map of the character-map fixture
// and the CJK table directory, each written as the file the configuration names, and the
// bytes a model writes, by which two models compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/japanese_encoding/tests/cjk_tables_test_support.h"

namespace chlangid_test {

// The identifier over languages given as (number, words), automata released again.
using lid_words::build_identifier;

inline std::string model_bytes(const chlangid *model)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_chlangid(f, model), 1); });
}

// Every part file in a scratch folder, built once for the test program; the character map
// comes from the character-map fixture, whose suite set-up the model suites share.
class ModelFixture : public qv_test::ChmapFixture {
  protected:
    static void SetUpTestSuite()
    {
        qv_test::ChmapFixture::SetUpTestSuite();
        ASSERT_EQ(register_qvltk_kinds(), 1);
        parts_ = new qv_test::ScratchDir();
        language_id *two = build_identifier({{2, {"the", "and", "of"}}, {3, {"le", "et", "de", "the"}}});
        language_id *three = build_identifier({{2, {"the", "and"}}, {3, {"le", "et"}}, {5, {"der", "und"}}});
        ASSERT_EQ(save_language_id(parts_->at("two.lid").c_str(), two), 1);
        ASSERT_EQ(save_language_id(parts_->at("three.lid").c_str(), three), 1);
        rm_language_id(two, 0);
        rm_language_id(three, 0);
        for (const auto &[name, classes] : {std::pair<const char *, const char *>{"words.tkzo", "[a-zA-Z]"},
                                            {"utf8.tkzo", "[a-zA-Z\x80-\xFF]"}}) {
            tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(classes));
            ASSERT_EQ(save_tokenizer_o(parts_->at(name).c_str(), tk), 1);
            rm_tokenizer_o(tk, tk->owner);
        }
        ASSERT_EQ(save_chmap(parts_->at("map.chmap").c_str(), full_), 1);
        FILE *text = qv_test::stream_of(std::string("CASE_STANDARD\nAa\nBb\nQq\n\n"));
        case_semantic *cs = read_from_txt_file_case_semantic(text);
        fclose(text);
        FILE *out = fopen(parts_->at("case.cs").c_str(), "wb");
        ASSERT_TRUE(write_file_type(out, 1, 230983) && write_case_semantic(out, cs));
        fclose(out);
        rm_case_semantic(cs, 0);
        // A byte-pair identifier of one language whose table holds two scores.
        parts_->write("stat.tab", std::string(16, '\x01'));
        parts_->write("stat.cfg", "english=" + parts_->at("stat.tab") + "\n");
        parts_->write("full.cfg", config_of({"EUCJK:stat.cfg", "EU_STAT:stat.cfg", "EULID:two.lid", "TOKENIZER:words.tkzo", "UTF8_TOKENIZER:utf8.tkzo",
                                             "CHMAP:map.chmap", "CASE_SEMANTIC:case.cs"}) +
                                      "CJK:" + cjk_test::full_table_dir() + "\n");
    }
    static void TearDownTestSuite()
    {
        delete parts_;
        parts_ = nullptr;
        qv_test::ChmapFixture::TearDownTestSuite();
    }

    // Configuration lines whose values are file names in the parts folder.
    static std::string config_of(const std::vector<std::string> &lines)
    {
        std::string text = "# identification model\n\n";
        for (const std::string &line : lines) {
            const size_t colon = line.find(':');
            text += line.substr(0, colon + 1) + parts_->at(line.substr(colon + 1)) + "\n";
        }
        return text;
    }
    static std::string part(const std::string &name) { return parts_->at(name); }
    static chlangid *load_full() { return load_config_chlangid(part("full.cfg").c_str()); }
    static chlangid *load_lines(const std::vector<std::string> &lines)
    {
        static int n = 0;
        const std::string path = parts_->write("config" + std::to_string(n++) + ".cfg", config_of(lines));
        return load_config_chlangid(path.c_str());
    }

    // Parts of the identification tests: an identifier over (number, words) and a tokenizer
    // of character classes saved under a name of the parts folder, and a model of
    // configuration lines with the CJK tables of the full directory.
    static void save_identifier_part(const std::string &name,
                                     const std::vector<std::pair<int32_t, std::vector<std::string>>> &languages)
    {
        language_id *lid = build_identifier(languages);
        ASSERT_NE(lid, nullptr);
        ASSERT_EQ(save_language_id(parts_->at(name).c_str(), lid), 1);
        rm_language_id(lid, 0);
    }
    static void save_tokenizer_part(const std::string &name, const char *classes)
    {
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(classes));
        ASSERT_NE(tk, nullptr);
        ASSERT_EQ(save_tokenizer_o(parts_->at(name).c_str(), tk), 1);
        rm_tokenizer_o(tk, tk->owner);
    }
    static chlangid *load_lines_with_cjk(const std::vector<std::string> &lines)
    {
        static int n = 0;
        const std::string path = parts_->write("cjk_config" + std::to_string(n++) + ".cfg",
                                               config_of(lines) + "CJK:" + cjk_test::full_table_dir() + "\n");
        return load_config_chlangid(path.c_str());
    }

    static inline qv_test::ScratchDir *parts_ = nullptr;
};

// Words of the identification tests' identifiers, in UTF-8; the single-byte forms are
// converted with iconv.
inline const std::vector<std::string> kEnglish = {"the", "and", "of", "is", "to", "in", "that", "with", "this", "for"};
inline const std::vector<std::string> kFrench = {"le", "la", "et", "de", "les", "des", "est", "une", "que", "dans"};
inline const std::vector<std::string> kRussian = {"где", "вид", "жив", "бег", "дед", "иди", "книга", "город", "дом", "мир"};
inline const std::vector<std::string> kBulgarian = {"това", "които", "много", "също", "тази", "беше", "може", "като"};
inline const std::vector<std::string> kGreek = {"και", "του", "της", "στο", "για", "από", "μια", "είναι"};
// Latin-2 Hungarian words whose accented letters lie in 0xC1..0xEA.
inline const std::vector<std::string> kHungarianLatin2 = {"k\xE9t", "h\xE1z", "\xE9s", "f\xE9l", "l\xE1" "b", "v\xE1r"};

inline std::vector<std::string> converted(const std::vector<std::string> &words, const char *encoding)
{
    std::vector<std::string> out;
    for (const std::string &w : words)
        out.push_back(cjk_test::convert(w, "UTF-8", encoding));
    return out;
}

// The words repeated into a text of count words, space between them and sentence_end after
// every ninth.
inline std::string text_of_words(const std::vector<std::string> &words, size_t count, const std::string &space = " ",
                                 const std::string &sentence_end = ". ")
{
    std::string text;
    for (size_t i = 0; i < count; i++)
        text += words[i % words.size()] + (i % 9 == 8 ? sentence_end : space);
    return text;
}

// Katakana in UTF-16LE without a mark: bytes A1..FA beside 0x30, one of them outside the Thai
// set, so the byte statistics call the plain text CJK and the Thai test refuses it; read
// big-endian the units are neither kana nor hangul. between follows every fourth character.
inline std::string katakana_utf16le(size_t count, const std::string &between = "")
{
    static const uint16_t units[] = {0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30EE, 0x30F3};
    std::string bytes;
    for (size_t i = 0; i < count; i++) {
        const uint16_t u = units[i % (sizeof units / sizeof units[0])];
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
        if (i % 4 == 3)
            bytes += between;
    }
    return bytes;
}

// The encoding and language strings an identification writes its answer into.
struct Names {
    Names() : encoding(init_d_string(16)), language(init_d_string(16)) {}
    ~Names()
    {
        free_d_string(encoding);
        free_d_string(language);
    }
    Names(const Names &) = delete;
    Names &operator=(const Names &) = delete;
    std::string enc() const { return get_buff_d_string(encoding); }
    std::string lang() const { return get_buff_d_string(language); }
    d_string *encoding;
    d_string *language;
};

}  // namespace chlangid_test
