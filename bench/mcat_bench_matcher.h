// A one-field term matcher for the benches, built from entry lines ("key,term" a line) in a
// private temporary folder that is removed afterwards, with the action sets its hits name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/temp_files.h"
#include "qvmemd/mem.h"
#include "qvtcat/mcatrules/mcat_action_sets.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tests/mcat_test_rules.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace qv_bench {

struct built_mcat_matcher {
    mcat_matcher *matcher = nullptr;       // one use held for the caller; null when the build failed
    std::vector<uint32_t> set_starts;      // per action set, its start in action_list
    std::vector<uint32_t> action_list;     // term numbers, each set closed by the end mark

    // Hands the matcher to slot of r, whose matchers table exists, with its action sets.
    void attach(mcatrules *r, uint32_t slot) const
    {
        r->matchers[slot] = matcher;
        r->nb_action_sets = static_cast<uint32_t>(set_starts.size());
        r->action_set_starts = test_rules_table(set_starts);
        r->action_list_length = static_cast<uint32_t>(action_list.size());
        r->action_list = test_rules_table(action_list);
    }
};

inline built_mcat_matcher build_bench_mcat_matcher(const std::string &entry_lines)
{
    built_mcat_matcher built;
    register_qvltk_kinds();
    const qv_test::QuietProgress quiet;
    d_string *dir = init_d_string(64);
    const std::string root = qv_tempdir(dir);
    const std::string entries = root + "/entries";
    if (FILE *f = fopen(entries.c_str(), "w")) {
        fwrite(entry_lines.data(), 1, entry_lines.size(), f);
        fclose(f);
    }
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    uint32_t next_set = 0, next_position = 0, exists = 0, not_exists = 0, concepts = 0;
    dl_tab *starts = init_dl_tab(1024), *actions = init_dl_tab(1024);
    mcat_action_counters counters{&next_set, starts, &next_position, actions};
    mcat_matcher_build_options o;
    o.tokenizer = tk;
    built.matcher = build_mcat_matcher(entries.c_str(), &counters, &exists, &not_exists, &concepts, o);
    if (built.matcher == nullptr) {
        rm_tokenizer_o(tk, 0);
    } else {
        built.matcher->use_count++;
        for (uint32_t s = 0; s < next_set; s++)
            built.set_starts.push_back(static_cast<uint32_t>(get_at_dl_tab(starts, s)));
        for (uint32_t p = 0; p < next_position; p++)
            built.action_list.push_back(static_cast<uint32_t>(get_at_dl_tab(actions, p)));
    }
    free_dl_tab(starts);
    free_dl_tab(actions);
    qv_remove_tempdir(root.c_str());
    free_d_string(dir);
    return built;
}

// Gives r one field, "text", and the matcher built from entry_lines on it: false when the
// build failed (r keeps its field and empty matchers table, for rm_mcatrules).
inline bool attach_text_bench_mcat_matcher(mcatrules *r, const std::string &entry_lines)
{
    mcat_field_manager *fields = init_field_manager();
    in_add_default_field_name(fields, "text", nullptr);
    r->field_manager = fields;
    r->matchers = static_cast<mcat_matcher **>(qv_alloc0((nb_slots_mcatrules(r) + 1) * sizeof(mcat_matcher *)));
    const built_mcat_matcher built = build_bench_mcat_matcher(entry_lines);
    if (built.matcher == nullptr)
        return false;
    built.attach(r, fields->default_field);
    return true;
}

}  // namespace qv_bench
