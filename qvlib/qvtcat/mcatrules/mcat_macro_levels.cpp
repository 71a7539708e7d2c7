/*
 * Turns macro references, pairs of a using rule and a used rule, into the tables a rule set is
 * matched with. The levels, the reference lists and the spreading of match needs all start from
 * pairs_within, so the same bounds hold for each. The action sets take another way: an entry file
 * is sorted and grouped through two temporary files, read into a dl_tab and then copied into the
 * rule set. New tables are complete before the old ones are freed. cp_rules_in_rules_mcatrules has
 * to run before the match needs can spread beyond direct references.
 */
#include "qvtcat/mcatrules/mcat_macro_levels.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_action_sets.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace {

struct ref_pair {
    uint32_t user;
    uint32_t used;
};

// The pairs naming two rules of the set, in order of addition.
std::vector<ref_pair> pairs_within(const mcat_rule_macros *macros, uint32_t nb_rules)
{
    std::vector<ref_pair> out;
    if (macros == nullptr)
        return out;
    out.reserve(static_cast<size_t>(macros->nb_pairs));
    for (int32_t i = 0; i < macros->nb_pairs; i++) {
        // A reference takes two entries, the using rule and then the used one: pair 3 is read from
        // entries 6 and 7.
        const auto user = static_cast<uint32_t>(get_at_dl_tab(macros->pairs, 2 * static_cast<uint32_t>(i)));
        const auto used = static_cast<uint32_t>(get_at_dl_tab(macros->pairs, 2 * static_cast<uint32_t>(i) + 1));
        // Dropping a pair here lets the callers index their tables by user and used without a
        // check of their own.
        if (user < nb_rules && used < nb_rules)
            out.push_back({user, used});
    }
    return out;
}

// A count of 0 still asks for one element, so a null result can be taken as lack of memory even
// for an empty rule set.
template <class T> T *alloc_table(uint64_t count)
{
    return static_cast<T *>(qv_alloc0((count == 0 ? 1 : count) * sizeof(T)));
}

// Unsigned decimal of text[0..length), nothing else in it; false when empty or too large.
bool read_decimal(const char *text, size_t length, uint32_t &value)
{
    // UINT32_MAX has ten digits, so the 64-bit sum cannot overflow and the test after the loop
    // settles the rest: 4294967296 also has ten digits and is refused there.
    if (length == 0 || length > 10)
        return false;
    uint64_t v = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (v > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// The used rule of a macro text, read as the parser reads it when it records the reference
// (leading number, blanks and sign allowed, the rest ignored); false outside 0..nb_rules - 1.
bool read_macro_rule(const std::string &key, uint32_t nb_rules, uint32_t &rule)
{
    const long value = strtol(key.c_str(), nullptr, 10);
    if (value < 0 || static_cast<unsigned long>(value) >= nb_rules)
        return false;
    rule = static_cast<uint32_t>(value);
    return true;
}

// An empty line counts as a line, and so does a last one without a newline; false comes only at
// the end of the file with nothing read.
bool read_line(FILE *in, std::string &line)
{
    line.clear();
    int c;
    while ((c = fgetc(in)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    return c != EOF || !line.empty();
}

// "[@]rule,set" lines into the table; a line without a comma ends the reading, a key that
// names no rule of the set is passed over.
void read_macro_sets(FILE *in, dl_tab *macro_actions, uint32_t nb_rules)
{
    std::string line;
    while (read_line(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            break;
        // For "@12,7" the key starts at 1 and ends before the comma at 3, which gives rule 12 and
        // set 7.
        const size_t from = line[0] == '@' ? 1 : 0;
        uint32_t rule = 0, set = 0;
        if (comma < from || !read_macro_rule(line.substr(from, comma - from), nb_rules, rule) ||
            !read_decimal(line.data() + comma + 1, line.size() - comma - 1, set))
            continue;
        set_at_dl_tab(macro_actions, rule, static_cast<int32_t>(set));
    }
}

}  // namespace

// Works upwards from the rules that use nothing. With rule 1 using 0, and rule 2 using 0 and 1,
// rule 0 is decided first, then 1 at level 1, then 2 at level 2, and the result is 3 levels.
uint32_t compute_levels_mcat_rule_macros(int32_t *levels, uint32_t nb_rules, const mcat_rule_macros *macros)
{
    if (levels == nullptr && nb_rules > 0)
        return MCAT_RULES_NONE;
    for (uint32_t r = 0; r < nb_rules; r++)
        levels[r] = 0;
    const std::vector<ref_pair> pairs = pairs_within(macros, nb_rules);
    if (pairs.empty())
        return 1;

    // A topological order: a rule is decided once every rule it uses is, and deciding it
    // visits only the pairs that use it, so the work is linear in the references.
    std::vector<uint32_t> open(nb_rules, 0);                    // per rule, its undecided pairs
    // Counting at used + 1 lets the running sum below turn counts into starts. In the example
    // above 0, 2, 1, 0 becomes 0, 2, 3, 3: the users of rule 0 lie at 0 and 1, that of rule 1 at
    // 2.
    std::vector<uint32_t> users_start(uint64_t{nb_rules} + 1, 0);  // pairs grouped by used rule
    for (const ref_pair &p : pairs) {
        open[p.user]++;
        users_start[p.used + 1]++;
    }
    for (uint32_t r = 0; r < nb_rules; r++)
        users_start[r + 1] += users_start[r];
    std::vector<uint32_t> users(pairs.size());
    {
        // A copy of the starts advances while the groups are filled; users_start must keep its
        // values to delimit them later.
        std::vector<uint32_t> fill(users_start.begin(), users_start.end() - 1);
        for (const ref_pair &p : pairs)
            users[fill[p.used]++] = p.user;
    }
    std::vector<uint32_t> decided;
    decided.reserve(nb_rules);
    for (uint32_t r = 0; r < nb_rules; r++)
        if (open[r] == 0)
            decided.push_back(r);
    int32_t highest = 0;
    size_t resolved = 0;
    // decided grows while it is walked, hence an index and a fresh size on every turn instead of
    // iterators.
    for (size_t next = 0; next < decided.size(); next++) {
        const uint32_t used = decided[next];
        for (uint32_t at = users_start[used]; at < users_start[used + 1]; at++) {
            const uint32_t user = users[at];
            if (levels[used] + 1 > levels[user]) {
                levels[user] = levels[used] + 1;
                highest = std::max(highest, levels[user]);
            }
            resolved++;
            // A pair listed twice was also counted twice in open, so the rule still reaches 0
            // exactly once.
            if (--open[user] == 0)
                decided.push_back(user);
        }
    }
    // A rule on a cycle never reaches 0 open pairs, and neither does a rule that uses one, so the
    // number raised also includes pairs that only depend on the cycle.
    if (resolved < pairs.size()) {
        QV_RAISE(0, "Cyclic rules: %d rules pair(s) involved in cycles\n", static_cast<int>(pairs.size() - resolved));
        return MCAT_RULES_NONE;
    }
    return static_cast<uint32_t>(highest) + 1;
}

uint32_t set_levels_mcatrules(mcatrules *rules, const mcat_rule_macros *macros)
{
    if (rules == nullptr)
        return MCAT_RULES_NONE;
    const uint32_t n = rules->nb_rules;
    std::vector<int32_t> levels(n == 0 ? 1 : n);
    const uint32_t count = compute_levels_mcat_rule_macros(levels.data(), n, macros);
    if (count == MCAT_RULES_NONE)
        return count;
    uint32_t *table = nullptr;
    // A single level needs no table: the pointer becomes null and the count of 1 tells that every
    // rule is at level 0.
    if (count > 1) {
        if ((table = alloc_table<uint32_t>(n)) == nullptr)
            return MCAT_RULES_NONE;
        for (uint32_t r = 0; r < n; r++)
            table[r] = static_cast<uint32_t>(levels[r]);
    }
    qv_free(rules->rule_macro_level);
    rules->rule_macro_level = table;
    rules->nb_macro_levels = count;
    return count;
}

int build_macros_mcatrules(const char *entry_file, mcat_action_counters *counters, dl_tab *macro_actions,
                           uint32_t nb_rules, uint32_t nb_terms)
{
    (void)nb_terms;   // the sets carry term numbers as written; nothing to bound here
    if (macro_actions == nullptr || !dl_tab_adapt_size(macro_actions, nb_rules))
        return 0;
    // Filled before the entry file is looked at, so that a later failure leaves no sets of an
    // earlier build in the table.
    for (uint32_t r = 0; r < nb_rules; r++)
        set_at_dl_tab(macro_actions, r, static_cast<int32_t>(MCAT_RULES_NONE));
    if (entry_file == nullptr || counters == nullptr)
        return 0;
    // Opened only to report an unreadable file by name; the handle closes with this if, before the
    // sort is given the same file.
    if (file_ptr probe{fopen(entry_file, "rb")}; probe == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", entry_file);
        return 0;
    }
    const std::string sorted = std::string(entry_file) + ".m2.tmp";
    const std::string sets = std::string(entry_file) + ".m3.tmp";
    int ok = sort_entry_lines_mcat_matcher(entry_file, sorted.c_str()) &&
             build_action_sets_mcat_matcher(sets.c_str(), counters, sorted.c_str(), nullptr, 0);
    if (ok) {
        if (file_ptr in{fopen(sets.c_str(), "rb")}; in != nullptr)
            read_macro_sets(in.get(), macro_actions, nb_rules);
        else
            ok = 0;
    }
    // Removed after a failure as well, since either step may have left a partial file; the reader
    // above is closed by then.
    remove(sorted.c_str());
    remove(sets.c_str());
    return ok;
}

int set_macro_actions_mcatrules(mcatrules *rules, const dl_tab *macro_actions)
{
    if (rules == nullptr)
        return 0;
    const uint32_t n = rules->nb_rules;
    auto *table = alloc_table<uint32_t>(n);
    if (table == nullptr)
        return 0;
    for (uint32_t r = 0; r < n; r++)
        table[r] = macro_actions != nullptr && r < macro_actions->size
                       ? static_cast<uint32_t>(get_at_dl_tab(macro_actions, r))
                       : MCAT_RULES_NONE;
    qv_free(rules->rule_macro_actions);
    rules->rule_macro_actions = table;
    return 1;
}

int cp_rules_in_rules_mcatrules(mcatrules *rules, uint32_t nb_rules, const mcat_rule_macros *macros)
{
    if (rules == nullptr)
        return 0;
    const std::vector<ref_pair> pairs = pairs_within(macros, nb_rules);
    // Pairs of one rule keep their order of addition even when the rules came unsorted.
    std::vector<uint32_t> counts(uint64_t{nb_rules} + 1, 0);
    for (const ref_pair &p : pairs)
        counts[p.user + 1]++;
    // One closing mark per rule is added to the pairs. With 3 rules, where rule 2 uses 0 and 1,
    // the length is 5: rules 0 and 1 hold just their marks at 0 and 1, and rule 2 starts at 2 and
    // closes at 4.
    const uint64_t length = pairs.size() + nb_rules;
    auto *starts = alloc_table<uint32_t>(nb_rules);
    auto *list = alloc_table<uint32_t>(length);
    if (starts == nullptr || list == nullptr) {
        qv_free(starts);
        qv_free(list);
        return 0;
    }
    std::vector<uint32_t> fill(nb_rules, 0);
    uint32_t at = 0;
    for (uint32_t r = 0; r < nb_rules; r++) {
        starts[r] = at;
        fill[r] = at;
        at += counts[r + 1];
        list[at++] = MCAT_RULES_LIST_END;
    }
    // fill is the next free place of each rule; the counts reserved exactly enough, so the last
    // write lands just before the mark.
    for (const ref_pair &p : pairs)
        list[fill[p.user]++] = p.used;
    qv_free(rules->rule_reference_start);
    qv_free(rules->reference_list);
    rules->rule_reference_start = starts;
    rules->reference_list = list;
    rules->reference_list_length = static_cast<uint32_t>(length);
    return 1;
}

void set_macro_sources_need_matches(mcatrules *rules, uint32_t rule)
{
    if (rules == nullptr || rules->rule_positional == nullptr || rules->rule_reference_start == nullptr ||
        rules->reference_list == nullptr || rule >= rules->nb_rules)
        return;
    // A worklist rather than recursion: a long chain of macros must not exhaust the stack.
    std::vector<uint32_t> work{rule};
    while (!work.empty()) {
        const uint32_t r = work.back();
        work.pop_back();
        for (uint32_t at = rules->rule_reference_start[r];
             at < rules->reference_list_length && rules->reference_list[at] != MCAT_RULES_LIST_END; at++) {
            const uint32_t w = rules->reference_list[at];
            // The byte is set before the rule is pushed, so a rule enters the worklist at most
            // once this way and a cycle of references comes to an end.
            if (w < rules->nb_rules && rules->rule_positional[w] == 0) {
                rules->rule_positional[w] = 1;
                work.push_back(w);
            }
        }
    }
}

void compute_need_matches_mcatrules_macros(mcatrules *rules, const mcat_rule_macros *macros)
{
    if (rules == nullptr || rules->rule_positional == nullptr)
        return;
    for (const ref_pair &p : pairs_within(macros, rules->nb_rules)) {
        // A used rule whose byte was set beforehand can be passed over, because its own pairs are
        // met in this same loop; the outcome does not depend on the order of the pairs.
        if (rules->rule_positional[p.user] != 0 && rules->rule_positional[p.used] == 0) {
            rules->rule_positional[p.used] = 1;
            set_macro_sources_need_matches(rules, p.used);
        }
    }
}
