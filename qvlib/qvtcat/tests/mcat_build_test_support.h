// What the rule-set and categoriser builds of the tests need and say: a scratch directory
// with a word tokenizer file and a private TMPDIR for the builds' working directories, their
// diagnostics (progress traces dropped) gathered while a recorder lives, and whole files.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "mcat_term_match_fixture.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"

namespace mcat_test {

struct BuildDiagnostics {
    qv_diag_sink previous = get_qv_diag_sink();
    BuildDiagnostics()
    {
        texts().clear();
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            if (kind != QV_DIAG_PROGRESS)
                texts() += std::string(text, length);
        });
    }
    ~BuildDiagnostics() { set_qv_diag_sink(previous); }
    BuildDiagnostics(const BuildDiagnostics &) = delete;
    BuildDiagnostics &operator=(const BuildDiagnostics &) = delete;
    static std::string &texts()
    {
        static std::string all;
        return all;
    }
};

// The files every build of a test is given, and TMPDIR pointing at temp_dir while it lives.
struct BuildWorkspace {
    qv_test::ScratchDir dir;
    std::string tokenizer_path = dir.at("words.tkzo");
    std::string temp_dir = dir.at("tmp");
    std::unique_ptr<qv_test::EnvGuard> tmpdir;

    BuildWorkspace()
    {
        tokenizer_o *tk = term_tokenizer();
        EXPECT_EQ(save_tokenizer_o(tokenizer_path.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
        EXPECT_EQ(mkdir(temp_dir.c_str(), 0700), 0);
        tmpdir = std::make_unique<qv_test::EnvGuard>("TMPDIR", temp_dir.c_str());
    }
};

inline std::string read_whole_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace mcat_test
