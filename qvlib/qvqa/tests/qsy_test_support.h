// The question-analysis resources for tests: the bundled English resource directory copied
// into a scratch folder (or a folder of the test's own files), its pattern matcher built
// there and the analyser loaded, with one worker's engine and result. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvqa/qsy/qsy.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace qsy_test {

inline std::string file_text(const std::string &path)
{
    std::string text;
    if (FILE *in = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            text.append(buffer, n);
        std::fclose(in);
    }
    return text;
}

inline std::string sample_path(const std::string &file)
{
    return qv_test::source_path("samples/qa/qsy/" + file);
}

// A resource directory named "english": the bundled noise list, and the bundled patterns
// unless the test gives its own lines.
struct resources {
    qv_test::ScratchDir dir;

    explicit resources(const std::vector<std::string> *patterns = nullptr, bool with_noise = true)
    {
        register_qvtkzo_kinds();
        register_qvcl_kinds();
        if (with_noise)
            dir.write("english.noise", file_text(sample_path("english.noise")));
        if (patterns == nullptr) {
            dir.write("english.qpattern", file_text(sample_path("english.qpattern")));
        } else {
            std::string text;
            for (const std::string &line : *patterns)
                text += line + "\n";
            dir.write("english.qpattern", text);
        }
    }
    const char *path() const { return dir.path().c_str(); }
    int build() const { return build_qsy("english", path()); }
    qsy *load() const { return load_qsy(path(), "english"); }
};

// One worker's engine and result.
struct worker {
    qsy_engine *engine = init_qsy_engine();
    qsy_result *result = init_qsy_result();
    worker() = default;
    ~worker()
    {
        rm_qsy_result(result, 0);
        rm_qsy_engine(engine, 0);
    }
    worker(const worker &) = delete;
    worker &operator=(const worker &) = delete;

    // The match result as text: concepts in brackets, a plain word with its equivalents
    // after '=', entries separated by blanks; the analysis' answer first.
    std::string keywords(const char *question, const qsy *q)
    {
        std::string out = std::to_string(keyword_analyze_qsy_new2(result, question, q, engine)) + ":";
        const qsy_match_result *mr = result->match;
        for (int32_t i = 0; i < mr->nb_entries; i++) {
            out += " ";
            if (!is_plain_match_result(mr, i)) {
                out += std::string("[") + get_concept_qsy_match_result(mr, i) + "]";
                continue;
            }
            out += get_plain_word_match_result(mr, i);
            for (int32_t k = 1; k < nb_equi_match_result(mr, i); k++)
                out += std::string("=") + get_equi_match_result(mr, i, k);
        }
        return out;
    }
};

}  // namespace qsy_test
