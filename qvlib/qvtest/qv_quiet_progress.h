// While a QuietProgress lives, the builders' progress traces (block counts) go nowhere and
// the other texts reach the sink that was installed. Free of GoogleTest, so that the
// benchmarks can use it too. Used around single-threaded builds only: the sink it forwards to
// is one process-wide slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvstd/qv_diag.h"

namespace qv_test {

class QuietProgress {
  public:
    QuietProgress() : previous_(get_qv_diag_sink())
    {
        forward() = previous_;
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            if (kind != QV_DIAG_PROGRESS)
                forward()(kind, text, length);
        });
    }
    ~QuietProgress() { set_qv_diag_sink(previous_); }
    QuietProgress(const QuietProgress &) = delete;
    QuietProgress &operator=(const QuietProgress &) = delete;

  private:
    static qv_diag_sink &forward()
    {
        static qv_diag_sink sink = nullptr;
        return sink;
    }
    qv_diag_sink previous_;
};

}  // namespace qv_test
