// Seeds of the rule-project fuzz targets: the texts of the repository's small rule projects.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/tests/pattern_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace qv_fuzz {

// Every non-empty ".rules" file under dir, sorted by path so the seeds come in the same order
// on every machine.
inline std::vector<std::string> rule_project_texts(const char *dir)
{
    std::error_code error;
    std::vector<std::filesystem::path> projects;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir, error))
        if (entry.path().extension() == ".rules")
            projects.push_back(entry.path());
    std::sort(projects.begin(), projects.end());
    std::vector<std::string> texts;
    for (const std::filesystem::path &project : projects) {
        std::ifstream in(project, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!text.str().empty())
            texts.push_back(text.str());
    }
    return texts;
}

// A scratch folder that rule projects may name resources in: it holds "tok.tkzo", a UTF-8
// tokenizer, and whatever else a target writes there; everything in it goes with it. dir
// stays empty when the folder cannot be made.
struct rule_project_dir {
    std::string dir;
    explicit rule_project_dir(const char *name)
    {
        std::string pattern = std::string("/tmp/qvfuzz_") + name + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        dir = pattern;
        if (tokenizer_o *tk = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize()); tk != nullptr) {
            save_tokenizer_o((dir + "/tok.tkzo").c_str(), tk);
            rm_tokenizer_o(tk, 0);
        }
    }
    ~rule_project_dir()
    {
        if (dir.empty())
            return;
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    rule_project_dir(const rule_project_dir &) = delete;
    rule_project_dir &operator=(const rule_project_dir &) = delete;
};

// Every rule-project target starts alike: errors kept quiet and the kinds a rule project's
// tokenizers and automata are read with registered.
inline void start_rule_target()
{
    quiet_errors();
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
}

// A tokenizer of the given patterns with one use kept by the caller, so no builder that
// borrows it frees it; nullptr when the patterns do not build.
inline tokenizer_o *kept_pattern_tokenizer(const char *patterns)
{
    tokenizer_o *t = li_test::pattern_tokenizer(patterns);
    if (t != nullptr)
        t->count++;
    return t;
}

}  // namespace qv_fuzz
