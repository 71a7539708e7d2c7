// Seeds of the rule-project fuzz targets: the texts of the repository's small rule projects.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace qv_fuzz
