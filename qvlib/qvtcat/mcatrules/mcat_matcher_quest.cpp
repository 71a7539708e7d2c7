#include "qvtcat/mcatrules/mcat_matcher_quest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "qvltk/fpat.h"
#include "qvltk/fpat_dicnum.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

void quest_char_table_mcat_matcher(unsigned char table[256])
{
    for (int c = 0; c < 256; c++)
        table[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c <= 252)
                       ? 1
                       : 0;
}

local_action_sets *init_local_action_sets(uint32_t base)
{
    auto *sets = new (std::nothrow) local_action_sets;
    if (sets != nullptr)
        sets->base = base;
    return sets;
}

void free_local_action_sets(local_action_sets *sets) { delete sets; }

namespace {

uint32_t intern(local_action_sets *sets, const std::vector<int32_t> &actions)
{
    const auto [it, added] = sets->interned.emplace(actions, static_cast<uint32_t>(sets->sets.size()));
    if (added)
        sets->sets.push_back(actions);
    return it->second;
}

}  // namespace

uint32_t create_set_local_action_sets(local_action_sets *sets, const int32_t *actions)
{
    std::vector<int32_t> seq;
    for (const int32_t *a = actions; *a != static_cast<int32_t>(MCAT_RULES_LIST_END); a++)
        seq.push_back(*a);
    return sets->base + intern(sets, seq) + 1;
}

uint32_t new_local_action_sets(local_action_sets *sets, int32_t action) { return intern(sets, {action}) + 1; }

uint32_t add_action_local_action_sets(local_action_sets *sets, uint32_t set, int32_t action)
{
    if (QV_FAILED(set >= 1 && set <= sets->sets.size()))
        return 0;
    std::vector<int32_t> seq = sets->sets[set - 1];
    const auto at = std::lower_bound(seq.begin(), seq.end(), action);
    if (at == seq.end() || *at != action)
        seq.insert(at, action);
    return intern(sets, seq) + 1;
}

int store_local_action_sets(local_action_sets *sets, mcat_action_counters *counters)
{
    uint32_t position = *counters->next_position;
    for (size_t k = 0; k < sets->sets.size(); k++) {
        const uint32_t number = sets->base + static_cast<uint32_t>(k);
        if (set_at_dl_tab(counters->set_starts, number, static_cast<int32_t>(position)) == nullptr)
            return 0;
        for (int32_t a : sets->sets[k])
            if (set_at_dl_tab(counters->actions, position++, a) == nullptr)
                return 0;
        if (set_at_dl_tab(counters->actions, position++, static_cast<int32_t>(MCAT_RULES_LIST_END)) == nullptr)
            return 0;
    }
    *counters->next_set = sets->base + static_cast<uint32_t>(sets->sets.size());
    *counters->next_position = position;
    return 1;
}

fpat *build_fpat_action_sets_mcat_matcher(mcat_action_counters *counters, const char *sorted_input)
{
    FILE *in = fopen(sorted_input, "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", sorted_input);
        return nullptr;
    }
    local_action_sets *sets = init_local_action_sets(*counters->next_set);
    d_string *line = init_d_string(1024);
    if (sets == nullptr || line == nullptr) {
        fclose(in);
        free_local_action_sets(sets);
        free_d_string(line);
        return nullptr;
    }
    // Groups of equal keys, in file order; each key's entry names its (shared) set.
    std::vector<std::pair<std::string, uint32_t>> keys;
    std::string key;
    std::vector<int32_t> actions;
    auto close_group = [&] {
        if (!actions.empty())
            keys.emplace_back(key, intern(sets, actions));
        actions.clear();
    };
    while (d_string_fgets(line, in) == 1) {
        const char *text = get_buff_d_string(line);
        const char *comma = strchr(text, ',');
        if (text[0] == '\0' || comma == nullptr || comma == text)
            continue;
        const std::string this_key(text, static_cast<size_t>(comma - text));
        if (this_key != key || actions.empty()) {
            close_group();
            key = this_key;
        }
        actions.push_back(static_cast<int32_t>(atol(comma + 1)));
    }
    close_group();
    fclose(in);
    free_d_string(line);

    const std::string entries = std::string(sorted_input) + ".sets.tmp";
    FILE *out = fopen(entries.c_str(), "w");
    bool ok = out != nullptr;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", entries.c_str());
    for (size_t i = 0; ok && i < keys.size(); i++)
        ok = fprintf(out, "%s,%u\n", keys[i].first.c_str(), sets->base + keys[i].second) > 0;
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    fpat *fp = ok && !keys.empty() ? build_dicnum_fpat(entries.c_str(), 1, 0, 0) : nullptr;
    if (fp != nullptr && !store_local_action_sets(sets, counters)) {
        rm_fpat(fp, 0);
        fp = nullptr;
    }
    free_local_action_sets(sets);
    return fp;
}
