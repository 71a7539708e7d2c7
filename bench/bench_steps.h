// One step of a benchmark timed with the growth of the peak resident memory it caused, and
// what the rule-project benchmarks set up alike.
#pragma once

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/tests/rule_tokenizer_patterns.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace qv_bench {

struct Step {
    double seconds = 0;
    double peak_mb = 0;   // peak resident memory growth during the step
};

// Resets the kernel's peak mark (after giving freed memory back), runs the step, and reads
// how far the peak rose.
template <typename Run> Step timed(Run run)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = proc_status_kb("VmHWM");
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    const uint64_t after = proc_status_kb("VmHWM");
    return {std::chrono::duration<double>(end - start).count(),
            static_cast<double>(after > before ? after - before : 0) / 1024.0};
}

// The kinds a rule project's tokenizers, automata and classifiers are read with; true when
// all registered.
inline bool register_rule_kinds()
{
    return register_qvfs_kinds() == 1 && register_qvtkzo_kinds() == 1 && register_qvltk_kinds() == 1 &&
           register_qvcl_kinds() == 1;
}

// Builder messages are not part of what is timed.
inline void quiet(const char *) {}

// Writes the rule patterns into dir ("rule_tokens.txt") and the tokenizer built from them
// ("rules.tkz"); the tokenizer's path, or empty when it could not be built.
inline std::string write_rule_tokenizer(const std::string &dir)
{
    const std::string patterns = dir + "/rule_tokens.txt";
    std::ofstream(patterns) << li_test::kRulePatterns;
    aut_tokenizer *at = build_aut_tokenizer(nullptr, patterns.c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    if (tk == nullptr)
        return "";
    const std::string tokenizer = dir + "/rules.tkz";
    save_tokenizer_o(tokenizer.c_str(), tk);
    rm_tokenizer_o(tk, 0);
    return tokenizer;
}

}  // namespace qv_bench
