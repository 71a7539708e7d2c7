// Word-dictionary builds over one dictionary file on several threads at once: each build's
// intermediate files are its own, so every thread gets the dictionary a single build gives.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/at_l13_dict.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build_wdic.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

constexpr int kThreads = 4;

// Each word's information, "-" for a word not found, or "" when the build failed.
std::string built_from(const std::string &path, int single_word, const std::vector<std::string> &words)
{
    fpat *m = build_sf_from_dic_fpat(path.c_str(), nullptr, nullptr, 1, single_word, 0);
    if (m == nullptr)
        return "";
    std::string out;
    d_string *info = init_d_string(16);
    for (const std::string &w : words) {
        int32_t number = 0;
        if (lookup_string_fpat(&number, nullptr, w.c_str(), m) != 1)
            out += "- ";
        else if (get_info_fpat(info, static_cast<uint32_t>(number), m) == 1)
            out += std::string(get_buff_d_string(info)) + " ";
    }
    free_d_string(info);
    rm_fpat(m, m->top.owner);
    return out;
}

}  // namespace

TEST(FpatWdicBuildThreads, BuildsOverOneDictionaryAtOnceDoNotShareIntermediateFiles)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    set_no_dicnum_trace(1);
    qv_test::ScratchDir dir;
    std::string text;
    std::vector<std::string> words;
    for (int i = 0; i < 300; i++) {
        words.push_back("word" + std::to_string(i * 37 % 300));
        text += words.back() + "," + std::to_string(i) + "\n";
    }
    words.push_back("absent");
    const std::string path = dir.write("dic.txt", text);
    for (int single_word : {0, 1}) {
        qv_test::expect_same_answer_in_threads([&] { return built_from(path, single_word, words); }, kThreads, 1);
    }
}
