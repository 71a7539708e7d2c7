// The tokenizer of the tests of the tokenised builds, which cuts punctuation into tokens of
// its own, and a naive word-sequence search that built matchers are checked against.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"

namespace fpat_tokenised_test {

// Words are runs of any bytes but these: space and tab separate, and the punctuation listed
// is a token of its own. A real kind, so that matchers holding it can be written.
inline tokenizer_o *punctuation_tokenizer()
{
    qv_test::ScratchDir d;
    const std::string classes = "3: \n3:\t\n1:,\n1:?\n1:.\n1:;\n1:*\n1:\\\n1:!\n";
    utkize *record = build_utkize(d.write("classes.txt", classes).c_str());
    return record != nullptr ? utkize_to_tokenizer_o(record) : nullptr;
}

// The descriptors the process holds open, so a test sees one a failed build kept.
inline int open_descriptor_count()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            n++;
        closedir(d);
    }
    return n;
}

struct tokenizer_guard {
    tokenizer_o *tk = punctuation_tokenizer();
    ~tokenizer_guard() { rm_tokenizer_o(tk, 0); }
};

// (first word, last word) of every place where one of the entries (word lists) occurs in
// the text's words.
inline std::set<std::pair<int32_t, int32_t>> naive_occurrences(const std::vector<std::vector<std::string>> &entries,
                                                               const std::vector<std::string> &text)
{
    std::set<std::pair<int32_t, int32_t>> found;
    for (const auto &e : entries)
        for (size_t i = 0; i + e.size() <= text.size(); i++)
            if (std::equal(e.begin(), e.end(), text.begin() + static_cast<std::ptrdiff_t>(i)))
                found.insert({static_cast<int32_t>(i), static_cast<int32_t>(i + e.size() - 1)});
    return found;
}

inline std::set<std::pair<int32_t, int32_t>> pairs_of(const dl_tab *occ, uint32_t n)
{
    std::set<std::pair<int32_t, int32_t>> out;
    for (uint32_t k = 0; k < n; k++)
        out.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1)});
    return out;
}

}  // namespace fpat_tokenised_test
