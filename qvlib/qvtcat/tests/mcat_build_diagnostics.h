// What the rule-set and categoriser builds of the tests say: their diagnostics (progress
// traces dropped) gathered while a recorder lives, and whole files they leave behind.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "qvstd/qv_diag.h"

namespace mcat_test {

struct BuildDiagnostics {
    qv_diag_sink previous = get_qv_diag_sink();
    BuildDiagnostics()
    {
        texts().clear();
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            if (kind != QV_DIAG_PROGRESS)
                texts() += std::string(text, length);
        });
    }
    ~BuildDiagnostics() { set_qv_diag_sink(previous); }
    BuildDiagnostics(const BuildDiagnostics &) = delete;
    BuildDiagnostics &operator=(const BuildDiagnostics &) = delete;
    static std::string &texts()
    {
        static std::string all;
        return all;
    }
};

inline std::string read_whole_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace mcat_test
