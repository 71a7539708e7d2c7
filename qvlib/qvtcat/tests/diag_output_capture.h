// Collects what display routines send to the diagnostics output stream, and the warnings
// apart, while it lives, restoring the sink it replaced. One capture at a time; test
// threads only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qvstd/qv_diag.h"

namespace qv_test {

class DiagOutputCapture {
  public:
    DiagOutputCapture() : previous_(get_qv_diag_sink())
    {
        text().clear();
        warnings().clear();
        set_qv_diag_sink([](uint32_t kind, const char *part, size_t length) {
            if (kind == QV_DIAG_OUTPUT)
                text().append(part, length);
            else if (kind == QV_DIAG_WARNING)
                warnings().append(part, length);
        });
    }
    ~DiagOutputCapture() { set_qv_diag_sink(previous_); }
    DiagOutputCapture(const DiagOutputCapture &) = delete;
    DiagOutputCapture &operator=(const DiagOutputCapture &) = delete;

    static std::string &text()
    {
        static std::string collected;
        return collected;
    }
    static std::string &warnings()
    {
        static std::string collected;
        return collected;
    }

  private:
    qv_diag_sink previous_;
};

}  // namespace qv_test
