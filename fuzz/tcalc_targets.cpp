// Fuzz target of the calculator over expression texts: evaluation and the explicit-operator
// test. A result is 0 with a rendered number or -1 with an empty output; a rendered number
// is never "inf" or "nan".
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvltk/tcalc.h"
#include "qvstd/d_string.h"

namespace {

const char *const kExpressions[] = {
    "2 + 3",
    "3 meters times 2",
    "1 newton",
    "1 mile in km",
    "100 degrees C in F",
    "0 degrees C",
    "2 meters plus 3 seconds",
    "sin 90 degrees",
    "(2 m)^0.5",
    "square root of (4 m^2)",
    "square root of 4 m^2",
    "-8 ^ (1/3)",
    "two million",
    "2 * 3",
    "five dozen",
    "2, 3",
    "the answer to life, the universe, and everything",
    "log2 (1 kilobyte per second) to the power of 10 ^ 400",
    "32 F in Celsius",
};

// Built once per process and kept: the calculator is read-only, the engine reused.
struct calculator_state {
    tcalc *calculator = nullptr;
    tcalc_engine *engine = nullptr;
    d_string *output = nullptr;
};

calculator_state &state()
{
    static calculator_state s = [] {
        qv_fuzz::quiet_errors();
        calculator_state made;
        made.calculator = init_tcalc();
        made.engine = init_tcalc_engine();
        made.output = init_d_string(64);
        return made;
    }();
    return s;
}

}  // namespace

QV_FUZZ_TARGET(tcalc_expression)
{
    calculator_state &s = state();
    if (s.calculator == nullptr || s.engine == nullptr || s.output == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    const int32_t rc = calculate_tcalc(s.calculator, s.engine, text.c_str(), s.output);
    const char *out = get_buff_d_string(s.output);
    if (rc != 0 && rc != -1)
        abort();
    if (rc == -1 && *out != '\0')
        abort();
    if (rc == 0 && (*out == '\0' || strstr(out, "inf") != nullptr || strstr(out, "nan") != nullptr))
        abort();
    (void)expression_uses_an_explicit_operator_tcalc(s.calculator, s.engine, text.c_str());
    return 0;
}

QV_FUZZ_SEEDS(tcalc_expression)
{
    for (const char *expression : kExpressions)
        sink.add(expression);
}
