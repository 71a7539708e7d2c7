// Weighted category matchers of the tests: the tokenizer and case-semantics files a build
// needs, a build from weights-file text, and the reported categories of a match.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_tokenised_test_support.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_build.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"

namespace wcat_test {

// Texts the build hands to the diagnostics sink while one lives (single-threaded builds).
class DiagRecorder {
  public:
    DiagRecorder() : previous_(get_qv_diag_sink())
    {
        texts().clear();
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            if (kind == QV_DIAG_ERROR)
                texts().append(text, length);
        });
    }
    ~DiagRecorder() { set_qv_diag_sink(previous_); }
    DiagRecorder(const DiagRecorder &) = delete;
    DiagRecorder &operator=(const DiagRecorder &) = delete;
    static std::string &texts()
    {
        static std::string all;
        return all;
    }

  private:
    qv_diag_sink previous_;
};

// The files of a build in a scratch directory.
struct BuildFiles {
    qv_test::ScratchDir dir;
    std::string tokenizer;
    std::string semantic;

    BuildFiles()
    {
        EXPECT_EQ(register_qvltk_kinds(), 1);
        set_no_dicnum_trace(1);
        tokenizer_o *tk = fpat_tokenised_test::punctuation_tokenizer();
        EXPECT_NE(tk, nullptr);
        tokenizer = dir.at("words.tkzo");
        EXPECT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
        semantic = dir.write("case.txt", "CASE_STANDARD\n\n");
    }
    wcat *build(const std::string &weights, const char *name = "weights.txt")
    {
        return build_from_file_wcat(dir.write(name, weights).c_str(), tokenizer.c_str(), semantic.c_str(), nullptr);
    }
};

struct Reported {
    int32_t id;
    float score;
    int32_t matches;
    bool operator==(const Reported &o) const
    {
        return std::tie(id, score, matches) == std::tie(o.id, o.score, o.matches);
    }
};

inline std::ostream &operator<<(std::ostream &out, const Reported &r)
{
    return out << "{" << r.id << ", " << r.score << ", " << r.matches << "}";
}

// The categories match_wcat reports for text with a fresh result and engine.
inline std::vector<Reported> reported(const wcat *w, const char *text, wcat_engine *engine = nullptr)
{
    mcat_result *result = init_mcat_result();
    wcat_engine *own = engine != nullptr ? nullptr : init_wcat_engine();
    const int32_t n = match_wcat(result, text, 0, nullptr, w, engine != nullptr ? engine : own, nullptr);
    std::vector<Reported> out;
    for (int32_t i = 0; i < result->nb_rules; i++)
        out.push_back({result->rule_ids[static_cast<size_t>(i)], result->rule_weights[static_cast<size_t>(i)],
                       result->rule_nb_matches[static_cast<size_t>(i)]});
    EXPECT_EQ(n, result->nb_rules);
    rm_wcat_engine(own, 0);
    rm_mcat_result(result, 0);
    return out;
}

struct wcat_guard {
    wcat *w = nullptr;
    ~wcat_guard() { rm_wcat(w, 0); }
};

}  // namespace wcat_test
