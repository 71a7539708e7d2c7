// Action-set grouping over sorted entry lines, shared by the term-matcher builders.
#include "qvtcat/mcatrules/mcat_action_sets.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "zade/tsort.h"

namespace {

struct d_string_freer {
    void operator()(d_string *s) const { free_d_string(s); }
};

// The grouped lines of one key: the key and the texts after its first comma.
struct key_group {
    std::string key;
    std::vector<std::string> rests;
};

// Reads the sorted lines, calling emit for every run of one key (lines that are empty,
// begin with a comma or hold none skipped). False when a line cannot be read into memory.
template <class Emit>
bool for_each_key_group(FILE *input, Emit emit)
{
    std::unique_ptr<d_string, d_string_freer> line(init_d_string(1024));
    if (line == nullptr)
        return false;
    key_group group;
    bool open = false;
    while (d_string_fgets(line.get(), input) == 1) {
        const std::string text(get_buff_d_string(line.get()), last_c_d_string(line.get()));
        const size_t comma = text.find(',');
        if (text.empty() || comma == 0 || comma == std::string::npos)
            continue;
        std::string key = text.substr(0, comma);
        if (open && key != group.key) {
            if (!emit(group))
                return false;
            group.rests.clear();
        }
        group.key = std::move(key);
        group.rests.push_back(text.substr(comma + 1));
        open = true;
    }
    return !open || emit(group);
}

// Appends one action at the next list position.
bool append_action(mcat_action_counters *counters, int32_t action)
{
    if (set_at_dl_tab(counters->actions, *counters->next_position, action) == nullptr)
        return false;
    (*counters->next_position)++;
    return true;
}

// Opens a new set at the next list position: its number.
bool open_set(mcat_action_counters *counters, uint32_t *set)
{
    *set = *counters->next_set;
    if (set_at_dl_tab(counters->set_starts, *set, static_cast<int32_t>(*counters->next_position)) == nullptr)
        return false;
    (*counters->next_set)++;
    return true;
}

bool open_files(const char *input, const char *output, file_ptr &in, file_ptr &out)
{
    in.reset(input != nullptr ? fopen(input, "r") : nullptr);
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", input != nullptr ? input : "(null)");
        return false;
    }
    out.reset(output != nullptr ? fopen(output, "w") : nullptr);
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", output != nullptr ? output : "(null)");
        return false;
    }
    return true;
}

// Runs the grouping with the counters restored when it does not finish, so a failed step
// never leaves half a set numbered.
template <class Group>
int grouped(mcat_action_counters *counters, Group group)
{
    if (counters == nullptr || counters->next_set == nullptr || counters->next_position == nullptr ||
        counters->set_starts == nullptr || counters->actions == nullptr)
        return 0;
    const uint32_t set = *counters->next_set, position = *counters->next_position;
    try {
        if (group())
            return 1;
    } catch (const std::bad_alloc &) {
    }
    *counters->next_set = set;
    *counters->next_position = position;
    return 0;
}

constexpr uint64_t kSortChunk = 10000000;

}  // namespace

int sort_entry_lines_mcat_matcher(const char *input, const char *output)
{
    if (input == nullptr || output == nullptr)
        return 0;
    return t_sort(input, output, TSORT_MODE_BYTES, 0, 0, kSortChunk) == 0 ? 1 : 0;
}

int build_action_sets_mcat_matcher(const char *output, mcat_action_counters *counters, const char *input,
                                   FILE *all_concepts, int32_t field)
{
    return grouped(counters, [&] {
        file_ptr in, out;
        if (!open_files(input, output, in, out))
            return false;
        const bool done = for_each_key_group(in.get(), [&](const key_group &g) {
            uint32_t set = 0;
            if (!open_set(counters, &set))
                return false;
            for (const std::string &rest : g.rests)
                if (!append_action(counters, static_cast<int32_t>(atol(rest.c_str()))))
                    return false;
            if (!append_action(counters, static_cast<int32_t>(MCAT_RULES_LIST_END)))
                return false;
            if (fprintf(out.get(), "%s,%u\n", g.key.c_str(), set) < 0)
                return false;
            return all_concepts == nullptr || fprintf(all_concepts, "%s,%d,%u\n", g.key.c_str(), field, set) >= 0;
        });
        return done && fflush(out.get()) == 0 && ferror(out.get()) == 0;
    });
}

int build_global_action_sets_mcat_matcher(const char *output, const char *input, mcat_action_counters *counters,
                                          int32_t highest_field)
{
    if (highest_field < 0)
        return 0;
    return grouped(counters, [&] {
        file_ptr in, out;
        if (!open_files(input, output, in, out))
            return false;
        const bool done = for_each_key_group(in.get(), [&](const key_group &g) {
            std::vector<int32_t> per_field(static_cast<size_t>(highest_field) + 1,
                                           static_cast<int32_t>(MCAT_RULES_NONE));
            for (const std::string &rest : g.rests) {
                char *after = nullptr;
                const long field = strtol(rest.c_str(), &after, 10);
                if (*after != ',' || field < 0 || field > highest_field)
                    continue;
                per_field[static_cast<size_t>(field)] = static_cast<int32_t>(atol(after + 1));
            }
            uint32_t set = 0;
            if (!open_set(counters, &set))
                return false;
            for (int32_t action : per_field)
                if (!append_action(counters, action))
                    return false;
            if (!append_action(counters, static_cast<int32_t>(MCAT_RULES_LIST_END)))
                return false;
            return fprintf(out.get(), "%s,%u\n", g.key.c_str(), set) >= 0;
        });
        return done && fflush(out.get()) == 0 && ferror(out.get()) == 0;
    });
}
