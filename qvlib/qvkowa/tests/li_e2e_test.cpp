// Small rule projects end to end: each folder of tests/data/projects/e2e holds "project.rules" (the
// rule section; a configuration section naming the test tokenizer goes in front, with the
// lines of "config" when present), the texts "input*.txt" matched in name order, and
// "expected.lrt", their .lrt texts one after another. A folder with "sentences" splits its
// texts into sentences: the file holds the break strings of a sentence tokenizer, saved to a
// file the configuration names. A folder with "base" is built on the
// extended rule set compiled from base/project.rules. The project is built with
// build_from_config_li (build_li over the extended set), saved, loaded and matched.
// QV_REGENERATE_E2E=1 rewrites the goldens from the code: read their diff before committing.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvkowa/li/eli.h"
#include "qvkowa/li/eli_file.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_file.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_display.h"
#include "qvkowa/li_build/li_build.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

std::string read_text(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        out.append(buffer, n);
    std::fclose(f);
    return out;
}

void write_text(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            if (name[0] == '.')
                continue;
            if (!qv_test::is_directory(dir + "/" + name))
                out.push_back(name);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> &build_messages()
{
    static std::vector<std::string> seen;
    return seen;
}
void keep_message(const char *text) { build_messages().emplace_back(text); }

class LiEndToEnd : public testing::TestWithParam<std::string> {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(create_li_repository(), 1); }
    static void TearDownTestSuite() { delete_li_repository(); }

    // The project file: the configuration section, an empty line, the rules.
    std::string project(const std::string &folder, const std::string &name)
    {
        if (tokenizer_path_.empty()) {
            tokenizer_o *tk = li_test::rule_language_tokenizer(dir_);
            EXPECT_NE(tk, nullptr);
            tokenizer_path_ = dir_.at("rules.tkzo");
            EXPECT_EQ(save_tokenizer_o(tokenizer_path_.c_str(), tk), 1);
            rm_tokenizer_o(tk, 0);
        }
        std::string text = "tokenizer:" + tokenizer_path_ + "\n" + sentence_line(folder) +
                           read_text(folder + "/config") + "\n" + read_text(folder + "/project.rules");
        return dir_.write(name, text);
    }

    // The configuration line naming the folder's sentence tokenizer, or nothing.
    std::string sentence_line(const std::string &folder)
    {
        const std::string breaks = folder + "/sentences";
        if (!qv_test::exists(breaks))
            return "";
        std::string config = read_text(breaks);
        while (!config.empty() && config.back() == '\n')
            config.pop_back();
        sentence_tkzo *st = build_from_config_str_sentence_tkzo(config.c_str(), nullptr);
        EXPECT_NE(st, nullptr) << breaks;
        const std::string path = dir_.at("sentences.stkzo");
        EXPECT_EQ(save_sentence_tkzo(path.c_str(), st), 1);
        rm_sentence_tkzo(st, 0);
        return "sentence_tokenizer:" + path + "\n";
    }

    qv_test::ScratchDir dir_;
    std::string tokenizer_path_;
};

TEST_P(LiEndToEnd, ProjectMatchesItsGolden)
{
    const std::string folder = qv_test::source_path("qvlib/qvkowa/tests/data/projects/e2e/" + GetParam());
    build_messages().clear();
    li *built = nullptr;
    if (qv_test::is_directory(folder + "/base")) {
        const std::string base = project(folder + "/base", "base.rules");
        eli *extended = build_eli(0, nullptr, base.c_str(), keep_message);
        ASSERT_NE(extended, nullptr);
        const std::string eli_path = dir_.at("base.eli");
        ASSERT_EQ(save_eli(eli_path.c_str(), extended), 1);
        rm_eli(extended, 0);
        const std::string own = project(folder, "own.rules");
        const char *paths[] = {eli_path.c_str()};
        built = build_li(1, paths, own.c_str(), keep_message);
    } else {
        built = build_from_config_li_with_callback(project(folder, "own.rules").c_str(), keep_message);
    }
    ASSERT_NE(built, nullptr);
    for (const std::string &m : build_messages())
        ADD_FAILURE() << "build message: " << m;
    const std::string saved = dir_.at("project.li");
    ASSERT_EQ(save_li(saved.c_str(), built), 1);
    rm_li(built, 0);
    li *set = load_li(saved.c_str());
    ASSERT_NE(set, nullptr);

    li_context *options = init_li_context();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    d_string *lrt = init_d_string(256);
    std::string all;
    for (const std::string &name : files_in(folder)) {
        if (name.rfind("input", 0) != 0)
            continue;
        const std::string text = read_text(folder + "/" + name);
        clear_li_result(result);
        EXPECT_EQ(match_li(result, text.c_str(), set, options, engine), 1) << name;
        to_lrt_string_li_result(lrt, result, name.c_str(), set);
        all += get_buff_d_string(lrt);
    }
    free_d_string(lrt);
    rm_li_result(result, 0);
    rm_li_engine(engine, set, 0);
    rm_li_context(options, 0);
    rm_li(set, 0);

    const std::string golden = folder + "/expected.lrt";
    if (const char *regenerate = std::getenv("QV_REGENERATE_E2E"); regenerate != nullptr && *regenerate == '1')
        write_text(golden, all);
    EXPECT_EQ(all, read_text(golden)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Projects, LiEndToEnd,
                         testing::Values("boolean", "concepts", "distance", "eli_based", "eli_template", "fields",
                                         "order", "predicates", "remove_unless", "sentences", "templates"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
