// Best-code selection: the per-number estimates of every candidate, the choice in the fixed
// candidate order (ties keep the earlier one), and the build of the winner.
#include "qvzp/best_code.h"

#include "qvzp/alpha_code.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"

namespace {

// list_sizes_at counts entries from the front of this table, so the order decides which sizes a
// level admits, and the highest count it returns must not exceed the table's length.
constexpr uint32_t kListSizes[] = {2, 5, 10, 100};   // alpha_n candidates, in order

enum class candidate { alpha0, gamma, delta, alpha_n };

// A zero count gives 0.0 instead of a division by zero. 130 bits over 40 numbers give 3.25.
double per_number(uint64_t bits, uint32_t count)
{
    return count == 0 ? 0.0 : static_cast<double>(bits) / count;
}

// How many alpha_n candidates a level allows.
uint32_t list_sizes_at(uint32_t level)
{
    return level == 0 ? 0 : level == 1 ? 2 : 4;
}

}  // namespace

code_o *build_best_code_nb_code_o_level(const int32_t *values, uint32_t count, uint32_t level)
{
    // Every cost is compared in bits per number, and alpha0 is the baseline that stands when
    // nothing beats it.
    const double a = per_number(cost_encode_nb_alpha0(values, count), count);
    const double g = gamma_average_length(values, count);
    const double d = delta_average_length(values, count);
    candidate winner = candidate::alpha0;
    double best = a;
    if (g < a) {
        winner = candidate::gamma;
        best = g;
    }
    // Delta is tested against both earlier costs, not against best. With a = 6.0, g = 5.0 and d =
    // 5.0, gamma stays.
    if (d < g && d < a) {
        winner = candidate::delta;
        best = d;
    }
    uint32_t listed = 0;
    for (uint32_t i = 0; i < list_sizes_at(level); i++) {
        const double cost = per_number(bitcost_given_n_alpha_n(count, values, kListSizes[i]), count);
        // best is the running minimum, so two list sizes that both cost 4.5 leave the smaller one
        // chosen. listed has a meaning only once winner is alpha_n. With count 0 the cost is 0.0,
        // which cannot go below a baseline of 0.0.
        if (cost < best) {
            winner = candidate::alpha_n;
            listed = kListSizes[i];
            best = cost;
        }
    }
    switch (winner) {
    case candidate::gamma: {
        gamma_code *record = build_gamma(values, count);
        code_o *code = record != nullptr ? gamma_to_code_o(record) : nullptr;
        // A null code means the record was never taken over, so it is released here. After a
        // success the returned code_o owns it.
        if (code == nullptr)
            rm_gamma(record, 0);
        return code;
    }
    case candidate::delta: {
        delta_code *record = build_delta(values, count);
        code_o *code = record != nullptr ? delta_to_code_o(record) : nullptr;
        if (code == nullptr)
            rm_delta(record, 0);
        return code;
    }
    case candidate::alpha_n: {
        alpha_n *record = build_given_n_alpha_n(count, values, listed);
        code_o *code = record != nullptr ? alpha_n_to_code_o(record) : nullptr;
        if (code == nullptr)
            free_alpha_n(record);
        return code;
    }
    // Leaves the switch for the shared alpha0 build below, which is also the path when no other
    // candidate was cheaper.
    case candidate::alpha0:
        break;
    }
    alpha0 *record = build_code_nb_alpha0(values, count);
    code_o *code = record != nullptr ? alpha0_to_code_o(record) : nullptr;
    if (code == nullptr)
        free_alpha0(record);
    return code;
}

code_o *build_best_code_nb_code_o(const int32_t *values, uint32_t count)
{
    return build_best_code_nb_code_o_level(values, count, 2);
}

void display_cost_num(FILE *file, const int32_t *values, uint32_t count)
{
    // ALPHA is printed for comparison only; the selection above never considers it.
    fprintf(file, "ALPHA : %f\n", alpha_average_length(values, count));
    fprintf(file, "ALPHA0 : %f\n", per_number(cost_encode_nb_alpha0(values, count), count));
    fprintf(file, "DELTA : %f\n", delta_average_length(values, count));
    fprintf(file, "GAMMA : %f\n", gamma_average_length(values, count));
    for (uint32_t n : kListSizes)
        fprintf(file, "ALPHA_N (N=%d) : %f\n", static_cast<int>(n),
                per_number(bitcost_given_n_alpha_n(count, values, n), count));
}
