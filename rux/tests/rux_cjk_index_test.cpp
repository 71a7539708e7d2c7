// Chinese and Japanese collections indexed through the byte-text wrapper of the Unicode
// segmenters (a tokenizer file of kind 544590807) are found by their words.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_tkzo_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcl/chmap.h"
#include "qvtkzo/tokenizer_file.h"
#include "rux_program_fixture.h"

namespace {

using rux_test::ProgramRun;

class CjkIndexTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }

    // Writes the tokenizer file of segmenter (taken over) and builds the index of the
    // documents with it; the standard sentence tokenizer cuts the sentences.
    void build(u_tokenizer_o *segmenter, const std::vector<std::pair<std::string, std::string>> &docs)
    {
        ASSERT_NE(segmenter, nullptr);
        chmap *map = chinese_tkzo_support::small_chmap();
        ASSERT_NE(map, nullptr);
        tokenizer_o *tk = chinese_tkzo_support::wrap(segmenter, map);
        ASSERT_NE(tk, nullptr);
        const std::string tkzo = dir.path() + "/cjk.tkzo";
        ASSERT_EQ(save_tokenizer_o(tkzo.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
        const std::string standard = dir.path() + "/words";
        ASSERT_EQ(rux_test::run_program(QV_MAKE_TOKENIZERS_PROGRAM, {standard}), 0);
        std::string list;
        for (const auto &[name, text] : docs) {
            dir.write(name, "<doc><body>" + text + "</body></doc>");
            list += dir.path() + "/" + name + "\n";
        }
        dir.write("xml.list", list);
        dir.write("xml.fields", "std:body:body\n");
        prefix = dir.path() + "/index/p";
        names.clear();
        for (const auto &doc : docs)
            names.push_back(doc.first);
        ProgramRun run = rux_test::run_rux_mox({"-build", "-prefix", prefix, "-list", dir.path() + "/xml.list", "-ext",
                                                "xml", "xml", "-tkzo", tkzo, "-fields", dir.path() + "/xml.fields",
                                                "-sent_tkzo", standard + ".stkzo"});
        ASSERT_EQ(run.status, 0) << run.err;
    }

    // The documents a word query finds, by name in collection order, joined by spaces.
    std::string found(const std::string &word)
    {
        const std::string request = "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" "
                                    "QUERY=\"" + word + "\" ENDTYPE ENDRQ\n";
        ProgramRun run = rux_test::run_rux_mox({"-query", "-prefix", prefix}, request);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string shown;
        for (const std::string &name : names)
            if (run.out.find(dir.path() + "/" + name) != std::string::npos)
                shown += (shown.empty() ? "" : " ") + name;
        return shown;
    }

    qv_test::ScratchDir dir;
    std::string prefix;
    std::vector<std::string> names;
};

// 今天 我们 中国 人民 日本 in the dictionary.
TEST_F(CjkIndexTest, ChineseDocumentsAreFoundByTheirWords)
{
    build(chinese_utf8_support::segmenter_of(chinese_tkzo_support::fixture_words()),
          {{"a.xml", "今天我们中国人民"}, {"b.xml", "日本人民"}, {"c.xml", "我们今天"}});
    const std::pair<std::string, std::string> rows[] = {
        {"中国", "a.xml"}, {"人民", "a.xml b.xml"}, {"今天", "a.xml c.xml"}, {"日本", "b.xml"},
        {"国", ""},   // a character inside a word is no word of the index
    };
    for (const auto &[word, docs] : rows)
        EXPECT_EQ(found(word), docs) << word;
}

TEST_F(CjkIndexTest, JapaneseDocumentsAreFoundByTheirWords)
{
    j_mdic *d = j_mdic_test::make_j_mdic({{u"日本", u"noun"}, {u"語", u"suffix"}, {u"東京", u"noun"},
                                          {u"大学", u"noun"}});
    ASSERT_NE(d, nullptr);
    u_tokenizer_o *segmenter = spjmdic_to_u_tokenizer_o(d);
    rm_j_mdic(d);
    build(segmenter, {{"x.xml", "日本語"}, {"y.xml", "東京大学"}, {"z.xml", "日本東京"}});
    const std::pair<std::string, std::string> rows[] = {
        {"日本", "x.xml z.xml"}, {"東京", "y.xml z.xml"}, {"大学", "y.xml"}, {"語", "x.xml"},
    };
    for (const auto &[word, docs] : rows)
        EXPECT_EQ(found(word), docs) << word;
}

}  // namespace
