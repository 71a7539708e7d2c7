// Alerts of a result set and the merging of side results. See rux_query_alert.h.
#include "qvix/query/rux_query_alert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "qvix/query/rux_boolean_return.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

// Collects named alerts with their values, writes them out as text, and merges the alerts and term
// counts of several partial results into one. An alert is a row number shared by three tables: its
// name, its number of values, and the values by column. Rows at or beyond the alert count are
// stale and get overwritten. The merge works through the same clear and add calls, sums the counts
// of equal terms, and ranks and trims them per field only when at least two parts brought terms.
rux_query_alert_result *init_rux_query_alert_result()
{
    auto *alerts = static_cast<rux_query_alert_result *>(qv_alloc0(sizeof(rux_query_alert_result)));
    if (alerts == nullptr)
        return nullptr;
    alerts->names = init_d_strings(100);
    alerts->nb_values = init_dl_tab(100);
    alerts->values = init_d2_strings(10);
    if (alerts->names == nullptr || alerts->nb_values == nullptr || alerts->values == nullptr) {
        rm_rux_query_alert_result(alerts, 0);
        return nullptr;
    }
    return alerts;
}

// Only the count drops. The tables keep their room and old contents, which become unreachable
// because readers stop at the count.
void clear_rux_query_alert_result(rux_query_alert_result *alerts)
{
    alerts->nb_alerts = 0;
}

void rm_rux_query_alert_result(rux_query_alert_result *alerts, int32_t)
{
    if (alerts == nullptr)
        return;
    rm_d_strings(alerts->names, 0);
    free_dl_tab(alerts->nb_values);
    free_d2_strings(alerts->values);
    qv_free(alerts);
}

// Values gather under one row per name: adding MAPPING with a and then with b fills columns 0 and
// 1 of the same row. If storing the value fails for a new name, the row stays with no values.
int add_rux_query_alert_result(rux_query_alert_result *alerts, const char *name, const char *value)
{
    uint32_t row = 0;
    while (row < alerts->nb_alerts) {
        const char *known = get_at_d_strings(nullptr, alerts->names, row);
        if (known != nullptr && strcmp(known, name) == 0)
            break;
        ++row;
    }
    if (row == alerts->nb_alerts) {
        // A cleared record reuses its tables: the row's former count must not survive.
        if (set_at_d_strings(alerts->names, row, name) == 0 || set_at_dl_tab(alerts->nb_values, row, 0) == nullptr)
            return 0;
        ++alerts->nb_alerts;
    }
    const auto column = static_cast<uint32_t>(get_at_dl_tab(alerts->nb_values, row));
    if (set_at_d2_strings(alerts->values, row, column, value) == 0)
        return 0;
    // Counted only after the value is stored, so a failed store leaves no column that readers
    // would visit.
    add_at_dl_tab(alerts->nb_values, row, 1);
    return 1;
}

// Each alert becomes a block of lines. MAPPING with values a and b gives ALERT=MAPPING, a, b and
// END_ALERT, each on its own line.
int to_string_rux_query_alert_result(d_string *out, const rux_query_alert_result *alerts)
{
    std::string text;
    for (uint32_t row = 0; row < alerts->nb_alerts; ++row) {
        const char *name = get_at_d_strings(nullptr, alerts->names, row);
        if (name == nullptr)
            continue;
        text += "ALERT=";
        text += name;
        text += '\n';
        const auto n = static_cast<uint32_t>(get_at_dl_tab(alerts->nb_values, row));
        for (uint32_t column = 0; column < n; ++column) {
            const char *value = get_at_d2_strings(alerts->values, row, column);
            if (value == nullptr)
                continue;
            text += value;
            text += '\n';
        }
        text += "END_ALERT\n";
    }
    return memcpy_d_string(out, text.data(), text.size());
}

namespace {

// The grouping key of a term: "xybt-7-red" gives "7" and "color:red" gives "color". Without the
// closing separator, the rest of the term is the key.
std::string field_of(const std::string &term)
{
    static const std::string tagged = "xybt-";
    if (term.compare(0, tagged.size(), tagged) == 0) {
        const size_t end = term.find('-', tagged.size());
        return term.substr(tagged.size(), end == std::string::npos ? std::string::npos : end - tagged.size());
    }
    return term.substr(0, term.find(':'));
}

}   // namespace

// The target alerts are emptied before the parts are read, so no part may point to that same
// record. On 0 the targets may be partly filled.
int merge_query_alerts(rux_query_alert_result *alerts, rux_boolean_return *bln, const rux_result_part *parts,
                       uint32_t nb_parts, uint32_t max_bln)
{
    clear_rux_query_alert_result(alerts);
    clear_rux_boolean_return(bln);
    std::vector<std::string> terms;
    // Sums are kept in 64 bits so that adding the 32-bit counts of many parts does not overflow on
    // the way.
    std::vector<int64_t> counts;
    std::unordered_map<std::string, size_t> merged;
    uint32_t parts_with_terms = 0;
    bool mapping_taken = false;

    for (uint32_t p = 0; p < nb_parts; ++p) {
        const rux_result_part &part = parts[p];
        if (part.state != 1)
            continue;
        // The MAPPING values come from the first usable part that has such an alert, and are not
        // combined across parts. Alerts of other names are not carried over.
        if (part.alerts != nullptr && !mapping_taken) {
            for (uint32_t row = 0; row < part.alerts->nb_alerts; ++row) {
                const char *name = get_at_d_strings(nullptr, part.alerts->names, row);
                if (name == nullptr || strcmp(name, "MAPPING") != 0)
                    continue;
                const auto n = static_cast<uint32_t>(get_at_dl_tab(part.alerts->nb_values, row));
                for (uint32_t column = 0; column < n; ++column) {
                    const char *value = get_at_d2_strings(part.alerts->values, row, column);
                    if (value != nullptr && add_rux_query_alert_result(alerts, "MAPPING", value) == 0)
                        return 0;
                }
                mapping_taken = true;
                break;
            }
        }
        if (part.bln == nullptr || part.bln->nb_terms == 0)
            continue;
        ++parts_with_terms;
        for (uint32_t i = 0; i < part.bln->nb_terms; ++i) {
            const char *term = get_at_d_strings(nullptr, part.bln->terms, i);
            std::string key = term == nullptr ? std::string() : term;
            const int32_t count = get_at_dl_tab(part.bln->counts, i);
            auto known = merged.find(key);
            if (known != merged.end()) {
                counts[known->second] += count;
                continue;
            }
            // Maps the term to its index in both vectors, so it must run before the push and
            // before the key is moved away.
            merged.emplace(key, terms.size());
            terms.push_back(std::move(key));
            counts.push_back(count);
        }
    }

    std::vector<size_t> order(terms.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // With terms from a single part, their order stands and max_bln is not applied.
    if (parts_with_terms >= 2) {
        std::unordered_map<std::string, uint32_t> field_numbers;
        std::vector<uint32_t> field(terms.size());
        // Fields are numbered by first appearance. The map's size is read before the insertion, so
        // a new field gets the next number and a known one keeps its own.
        for (size_t i = 0; i < terms.size(); ++i)
            field[i] = field_numbers.emplace(field_of(terms[i]), static_cast<uint32_t>(field_numbers.size())).first->second;
        // Later fields first, then the greater counts, then the later entry.
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            // The index as last element leaves no ties, so the result is the same on every run
            // although std::sort is not stable.
            return std::make_tuple(field[a], counts[a], a) > std::make_tuple(field[b], counts[b], b);
        });
        std::vector<size_t> kept;
        uint32_t position = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            // Rank within the field, restarting at 1 when the field changes. If field 0 has counts
            // 5 and 9 and field 1 has 3, the order is 3, 9, 5 with ranks 1, 1, 2, so a max_bln of
            // 1 keeps 3 and 9. A max_bln of 0 keeps nothing.
            position = k > 0 && field[order[k]] == field[order[k - 1]] ? position + 1 : 1;
            if (max_bln >= position)
                kept.push_back(order[k]);
        }
        order.swap(kept);
    }
    for (size_t i : order) {
        // The target takes 32-bit counts, so a sum of 3000000000 is stored as 2147483647 rather
        // than wrapping to a negative number.
        const int64_t count = std::clamp<int64_t>(counts[i], INT32_MIN, INT32_MAX);
        if (add_rux_boolean_return(bln, terms[i].c_str(), static_cast<int32_t>(count)) == 0)
            return 0;
    }
    return 1;
}
