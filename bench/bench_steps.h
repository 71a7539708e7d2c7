// One step of a benchmark timed with the growth of the peak resident memory it caused.
#pragma once

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <fstream>

#include "bench_support.h"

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

}  // namespace qv_bench
