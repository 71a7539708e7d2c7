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

#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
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

}  // namespace qv_fuzz
