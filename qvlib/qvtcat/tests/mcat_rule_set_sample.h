// A compiled rule set holding real matchers of every kind the record stores: a term
// matcher per field slot built from entry files, the global concept matcher with its
// tokenizer and per-field action rows, a weighted-category matcher and a synonym matcher.
// Shared by the rule-set tests and the fuzz seeds, so it uses no test framework.
#pragma once

#include <cstdio>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/mcatrules/mcat_action_sets.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_build.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace mcat_rules_sample {

inline bool write_text(const std::string &path, const char *text)
{
    FILE *f = fopen(path.c_str(), "w");
    if (f == nullptr)
        return false;
    const bool ok = fputs(text, f) >= 0;
    return fclose(f) == 0 && ok;
}

// The numbering state of one set of action tables.
struct counters {
    uint32_t next_set = 0;
    uint32_t next_position = 0;
    dl_tab *starts = init_dl_tab(4);
    dl_tab *actions = init_dl_tab(4);
    mcat_action_counters view{&next_set, starts, &next_position, actions};
    ~counters()
    {
        free_dl_tab(starts);
        free_dl_tab(actions);
    }
    counters() = default;
    counters(const counters &) = delete;
    counters &operator=(const counters &) = delete;

    template <class T>
    static T *copy(const dl_tab *from, uint32_t count)
    {
        auto *p = static_cast<T *>(qv_alloc0((uint64_t{count} + 1) * sizeof(T)));
        for (uint32_t i = 0; p != nullptr && i < count; i++)
            p[i] = static_cast<T>(get_at_dl_tab(from, i));
        return p;
    }
};

// Entry files of the two slots of a rule set over terms 0 and 1: plain, wildcard, concept and
// numeric terms in the named field, a case-sensitive term and the concept in the default one.
constexpr const char *kNamedEntries = "apple,0\nwild*,1\n[Person],1\nQVNUMGT10,1\n";
constexpr const char *kDefaultEntries = "pear_C,1\n[Person],0\n";

// Fills rules (a field manager of two slots, two terms or more) with the matchers built in dir, an
// existing folder whose files stay; its action-set tables become those the builds numbered.
// 1, or 0 when a build failed (the rule set then holds what was built so far).
inline int add_matchers(mcatrules *rules, const std::string &dir)
{
    register_qvltk_kinds();
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    if (tk == nullptr)
        return 0;
    add_count_tokenizer_o(tk);   // ours until the end
    const std::string concepts_path = dir + "/concepts", all = dir + "/all_concepts";
    static constexpr char kPerson[] = "[Person] John\n";
    concepts *person = concepts_word_list::make_extractor(kPerson, sizeof kPerson - 1);
    int ok = person != nullptr && save_concepts(concepts_path.c_str(), person) == 1;
    rm_concepts(person, 0);
    counters field_sets;
    FILE *all_concepts = ok ? fopen(all.c_str(), "w") : nullptr;
    rules->matchers = static_cast<mcat_matcher **>(qv_alloc0(3 * sizeof(mcat_matcher *)));
    const char *entries[] = {kNamedEntries, kDefaultEntries};
    for (int32_t slot = 0; ok && all_concepts != nullptr && slot < 2; slot++) {
        const std::string path = dir + "/entries" + std::to_string(slot);
        uint32_t exists = 0, not_exists = 0, concept_entries = 0;
        mcat_matcher_build_options o;
        o.all_concepts = all_concepts;
        o.field = slot;
        o.nb_terms = rules->nb_terms;
        o.tokenizer = tk;
        o.concepts_path = concepts_path.c_str();
        mcat_matcher *m = write_text(path, entries[slot])
                              ? build_mcat_matcher(path.c_str(), &field_sets.view, &exists, &not_exists,
                                                   &concept_entries, o)
                              : nullptr;
        if (m == nullptr)
            ok = 0;
        else
            m->use_count++;
        rules->matchers[slot] = m;
    }
    if (all_concepts == nullptr || fclose(all_concepts) != 0)
        ok = 0;
    qv_free(rules->action_set_starts);
    qv_free(rules->action_list);
    rules->nb_action_sets = field_sets.next_set;
    rules->action_set_starts = counters::copy<uint32_t>(field_sets.starts, field_sets.next_set);
    rules->action_list_length = field_sets.next_position;
    rules->action_list = counters::copy<uint32_t>(field_sets.actions, field_sets.next_position);

    counters global_sets;
    mcat_concept_matcher *global =
        ok ? build_global_mcat_concept_matcher(&global_sets.view, all.c_str(), tk, nullptr, rules->nb_terms, 1, 0)
           : nullptr;
    if (global != nullptr && rules->matchers[0]->concept_matcher == nullptr) {
        rm_mcat_concept_matcher(global, 0);
        global = nullptr;
    }
    if (global != nullptr) {
        global->use_count++;
        concepts *extractor = rules->matchers[0]->concept_matcher->concept_extractor;
        use_concepts(extractor);
        global->concept_extractor = extractor;
        add_count_tokenizer_o(tk);
        global->tokenizer = tk;
        rules->concept_matcher = global;
        rules->nb_concept_actions = global_sets.next_set;
        rules->concept_action_offsets = counters::copy<uint32_t>(global_sets.starts, global_sets.next_set);
        rules->nb_concept_field_actions = global_sets.next_position;
        rules->concept_field_actions = counters::copy<int32_t>(global_sets.actions, global_sets.next_position);
    } else {
        ok = 0;
    }

    const std::string tokenizer_file = dir + "/words.tkzo", cases = dir + "/case.txt", weights = dir + "/weights.txt";
    if (ok && save_tokenizer_o(tokenizer_file.c_str(), tk) == 1 && write_text(cases, "CASE_STANDARD\n\n") &&
        write_text(weights, "__threshold,fruit:1\napple,fruit:0.5\npear,fruit:1\n__threshold,tree:2\nelm,tree:2\n"))
        rules->wcat = build_from_file_wcat(weights.c_str(), tokenizer_file.c_str(), cases.c_str(), nullptr);
    if (rules->wcat != nullptr) {
        rules->wcat->use_count++;
        rules->has_wcat = 1;
    } else {
        ok = 0;
    }

    const std::string synonyms = dir + "/synonyms.txt";
    d_string *message = init_d_string(64);
    if (ok && message != nullptr && write_text(synonyms, "big apple,new york\nfall,autumn\n"))
        rules->synonym_matcher = build_synonym_list(synonyms.c_str(), 1, tk, message);
    free_d_string(message);
    if (rules->synonym_matcher != nullptr)
        rules->synonym_matcher->count++;
    else
        ok = 0;
    rm_tokenizer_o(tk, 0);
    return ok;
}

}  // namespace mcat_rules_sample
