// The PCRE peer of the dictionary-in-text benchmarks: the words as one studied alternation,
// every match of the text found in turn.
#pragma once

#include <benchmark/benchmark.h>
#include <pcre.h>

#include <cctype>
#include <string>
#include <vector>

namespace qv_bench {

// Times PCRE finding the words of a list in a text. The pattern is compiled and studied once
// outside the timed loop, and an iteration scans the text from left to right for non-overlapping
// matches. At one position the word listed first wins: with car before cart, car is matched.
inline void run_pcre_alternation(benchmark::State &state, const std::vector<std::string> &words,
                                 const std::string &text)
{
    std::string pattern = "(?:";
    for (size_t i = 0; i < words.size(); i++) {
        if (i != 0)
            pattern += '|';
        for (char c : words[i]) {
            // In PCRE a backslash makes a non-alphanumeric literal, but before a letter or digit
            // it could form an escape, so those stay bare.
            if (!isalnum(static_cast<unsigned char>(c)))
                pattern += '\\';
            pattern += c;
        }
    }
    pattern += ')';
    const char *error = nullptr;
    int error_at = 0;
    pcre *re = pcre_compile(pattern.c_str(), 0, &error, &error_at, nullptr);
    if (re == nullptr) {
        state.SkipWithError(error);
        return;
    }
    // Study may return null when it finds nothing useful, which pcre_exec accepts.
    pcre_extra *study = pcre_study(re, 0, &error);
    int vector[30];
    const int length = static_cast<int>(text.size());
    for (auto _ : state) {
        int found = 0;
        for (int at = 0; at < length;) {
            if (pcre_exec(re, study, text.data(), length, at, 0, vector, 30) < 0)
                break;
            found++;
            // After a match ending at 6 the search resumes at 6; an empty match there moves it on
            // to 7, so the loop always advances.
            at = vector[1] > at ? vector[1] : at + 1;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    pcre_free_study(study);
    pcre_free(re);
}

}  // namespace qv_bench
