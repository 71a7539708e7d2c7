// Test helper of the frontier's tests: what a frontier directory holds.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv_test {

// The names in a directory, sorted, hidden ones left out.
inline std::vector<std::string> sorted_names_in(const std::string &directory)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(directory.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qv_test
