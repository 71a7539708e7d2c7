// Test and fuzz fixture without GoogleTest: an automaton tokenizer built from "regex,type"
// pattern lines, through a temporary file the build reads and that is removed after.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace li_test {

// The tokenizer of the patterns, or null when they do not build.
inline tokenizer_o *pattern_tokenizer(const char *patterns)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    const std::string path =
        std::string(P_tmpdir) + "/qvkowa_patterns_" + std::to_string(static_cast<long>(getpid())) + ".txt";
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return nullptr;
    std::fputs(patterns, f);
    std::fclose(f);
    aut_tokenizer *at = build_aut_tokenizer(nullptr, path.c_str());
    std::remove(path.c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    if (tk == nullptr)
        rm_aut_tokenizer(at, 0);
    return tk;
}

}  // namespace li_test
