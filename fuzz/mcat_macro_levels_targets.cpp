// Macro references as outside rule text yields them: any rule numbers, any order, cycles.
// Whatever comes, the levels order every used rule before its users (or a cycle is really
// there), the reference lists hold every kept pair and the need for positions is closed
// over them.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvmemd/mem.h"
#include "qvtcat/mcatrules/mcat_macro_levels.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace {

struct edge {
    uint32_t user, used;
};

// Kahn's order over the kept pairs: true when every rule gets decided.
bool acyclic(uint32_t n, const std::vector<edge> &edges)
{
    std::vector<uint32_t> open(n, 0);
    std::vector<std::vector<uint32_t>> users(n);
    for (const edge &e : edges) {
        open[e.user]++;
        users[e.used].push_back(e.user);
    }
    std::vector<uint32_t> ready;
    for (uint32_t r = 0; r < n; r++)
        if (open[r] == 0)
            ready.push_back(r);
    uint32_t decided = 0;
    while (!ready.empty()) {
        const uint32_t r = ready.back();
        ready.pop_back();
        decided++;
        for (uint32_t u : users[r])
            if (--open[u] == 0)
                ready.push_back(u);
    }
    return decided == n;
}

}  // namespace

QV_FUZZ_TARGET(mcat_macro_levels)
{
    qv_fuzz::quiet_errors();
    if (size < 2)
        return 0;
    const uint32_t n = data[0] % 48;
    const uint8_t positional_seed = data[1];
    mcat_rule_macros *macros = init_mcat_rule_macros();
    mcatrules *rules = init_mcatrules();
    if (macros == nullptr || rules == nullptr) {
        rm_mcat_rule_macros(macros, 0);
        rm_mcatrules(rules, 0);
        return 0;
    }
    std::vector<edge> kept;
    for (size_t i = 2; i + 1 < size; i += 2) {
        const int32_t user = static_cast<int8_t>(data[i]), used = static_cast<int8_t>(data[i + 1]);
        if (add_mcat_rule_macros(macros, user, used) == 1 && static_cast<uint32_t>(user) < n &&
            static_cast<uint32_t>(used) < n)
            kept.push_back({static_cast<uint32_t>(user), static_cast<uint32_t>(used)});
    }
    rules->nb_rules = n;
    rules->rule_positional = static_cast<uint8_t *>(qv_alloc0(uint64_t{n} + 1));
    std::vector<int32_t> levels(n + 1, -1);
    const uint32_t count = compute_levels_mcat_rule_macros(levels.data(), n, macros);
    if ((count == MCAT_RULES_NONE) == acyclic(n, kept))
        __builtin_trap();
    if (count != MCAT_RULES_NONE) {
        int32_t highest = 0;
        for (uint32_t r = 0; r < n; r++)
            highest = std::max(highest, levels[r]);
        if (count != static_cast<uint32_t>(highest) + 1)
            __builtin_trap();
        for (const edge &e : kept)
            if (levels[e.user] <= levels[e.used])
                __builtin_trap();
    }
    if (rules->rule_positional != nullptr && cp_rules_in_rules_mcatrules(rules, n, macros) == 1) {
        if (rules->reference_list_length != kept.size() + n)
            __builtin_trap();
        for (uint32_t r = 0; r < n; r++)
            rules->rule_positional[r] = (positional_seed >> (r % 8)) & (r < 8 ? 1 : 0);
        compute_need_matches_mcatrules_macros(rules, macros);
        for (const edge &e : kept)
            if (rules->rule_positional[e.user] != 0 && rules->rule_positional[e.used] == 0)
                __builtin_trap();
    }
    rm_mcatrules(rules, 0);
    rm_mcat_rule_macros(macros, 0);
    return 0;
}

QV_FUZZ_SEEDS(mcat_macro_levels)
{
    const std::vector<std::string> seeds = {
        std::string("\x04\x01\x02\x00\x03\x02", 6),          // a chain of earlier rules
        std::string("\x04\x01\x01\x03", 4),                  // a later rule used
        std::string("\x02\x01\x00\x01\x01\x00", 6),          // two rules using each other
        std::string("\x03\x00\x01\x01", 4),                  // a rule using itself
        std::string("\x05\x03\x00\x01\x01\x02\x02\x00\x03\x04\x7f\x00\xff\x01", 14),
    };
    for (const std::string &s : seeds)
        sink.add(s);
}
