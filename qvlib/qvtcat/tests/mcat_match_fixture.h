// Shared fixture of the document-matching tests: rules from rule lines, whose unfielded
// terms are matched in the default field by a term matcher built from entry lines, an
// engine and options, and a call that matches one text.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_term_match_fixture.h"
#include "mcat_test_rule_lines.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_result.h"

namespace mcat_test {

struct MatchRules {
    test_rule_lines lines;
    qv_test::ScratchDir dir;
    Counters counters;
    tokenizer_o *tokenizer = term_tokenizer();

    // The default fields' names ("": a rule set without fields to match) share the matcher
    // of default_entries; each named field ("title" first) has the matcher of its entries
    // ("" for none). One numbering of action sets runs over every matcher.
    MatchRules(const std::vector<std::string> &rule_lines, const std::string &default_entries,
               const std::vector<std::string> &default_names = {"text"},
               const std::vector<std::pair<std::string, std::string>> &named = {{"title", ""}})
        : lines(rule_lines)
    {
        tokenizer->count++;   // ours, beside the use each matcher takes
        mcatrules *r = lines.rules;
        mcat_field_manager *fields = init_field_manager();
        for (const auto &field : named)
            in_add_field_name(fields, field.first.c_str());
        for (const std::string &name : default_names)
            if (!name.empty())
                in_add_default_field_name(fields, name.c_str(), nullptr);
        r->field_manager = fields;
        const uint32_t slots = nb_slots_mcatrules(r);
        r->matchers = static_cast<mcat_matcher **>(qv_alloc0((slots + 1) * sizeof(mcat_matcher *)));
        if (fields->nb_default_fields != 0 && !default_entries.empty())
            r->matchers[fields->default_field] = build(default_entries, "default");
        for (const auto &field : named)
            if (!field.second.empty())
                r->matchers[get_field_number_mcat_field_manager(field.first.c_str(), fields)] =
                    build(field.second, field.first);
        for (uint32_t s = 0; s < counters.next_set; s++)
            starts_.push_back(static_cast<uint32_t>(get_at_dl_tab(counters.set_starts, s)));
        for (uint32_t p = 0; p < counters.next_position; p++)
            list_.push_back(static_cast<uint32_t>(get_at_dl_tab(counters.actions, p)));
        sync();
    }
    ~MatchRules() { rm_tokenizer_o(tokenizer, 0); }
    MatchRules(const MatchRules &) = delete;
    MatchRules &operator=(const MatchRules &) = delete;

    mcat_matcher *build(const std::string &entries, const std::string &name)
    {
        const qv_test::QuietProgress quiet;
        mcat_matcher_build_options o;
        o.tokenizer = tokenizer;
        uint32_t exists = 0, not_exists = 0, concept_entries = 0;
        mcat_matcher *m = build_mcat_matcher(dir.write("entries" + std::to_string(counters.next_set), entries).c_str(), &counters.view, &exists,
                                             &not_exists, &concept_entries, o);
        EXPECT_NE(m, nullptr) << name;
        if (m != nullptr)
            m->use_count++;
        return m;
    }
    // A further action set of the given terms; its number.
    uint32_t add_set(const std::vector<uint32_t> &terms)
    {
        starts_.push_back(static_cast<uint32_t>(list_.size()));
        list_.insert(list_.end(), terms.begin(), terms.end());
        list_.push_back(MCAT_RULES_LIST_END);
        sync();
        return static_cast<uint32_t>(starts_.size() - 1);
    }

    // Field-existence sets: each named field's FIELDNOTEXIST and FIELDEXIST terms (a field
    // left out has none).
    using field_terms = std::vector<std::pair<std::string, std::vector<uint32_t>>>;
    void set_field_actions(const field_terms &not_exist, const field_terms &exist = {})
    {
        mcatrules *r = lines.rules;
        auto table = [&](const field_terms &terms) {
            std::vector<int32_t> sets(nb_slots_mcatrules(r) + MCAT_RULES_SLOT_SPARE,
                                      static_cast<int32_t>(MCAT_RULES_NONE));
            for (const auto &field : terms)
                sets[get_field_number_mcat_field_manager(field.first.c_str(), r->field_manager)] =
                    static_cast<int32_t>(add_set(field.second));
            return test_rules_table(sets);
        };
        r->field_not_exist_actions = table(not_exist);
        r->field_exist_actions = table(exist);
    }

  private:
    std::vector<uint32_t> starts_, list_;
    void sync()
    {
        mcatrules *r = lines.rules;
        qv_free(r->action_set_starts);
        qv_free(r->action_list);
        r->nb_action_sets = static_cast<uint32_t>(starts_.size());
        r->action_set_starts = test_rules_table(starts_);
        r->action_list_length = static_cast<uint32_t>(list_.size());
        r->action_list = test_rules_table(list_);
    }
};

// Field texts cut as a whole (0), into sentences at "." (1) or into paragraphs at a line
// break, each cut into sentences (2).
inline void cut_by(mcatrules *rules, int cutting)
{
    if (cutting != 0) {
        rules->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
        EXPECT_NE(rules->sentence_tokenizer, nullptr);
        rules->uses_sentences = 1;
    }
    if (cutting == 2) {
        rules->paragraph_tokenizer = build_from_config_str_sentence_tkzo("\\n", nullptr);
        EXPECT_NE(rules->paragraph_tokenizer, nullptr);
        rules->uses_paragraphs = 1;
    }
}

struct Matching {
    mcat_engine *engine = nullptr;
    mcatrules_context *options = init_mcatrules_context();
    mcat_result *result = init_mcat_result();
    mcat_input *input = init_mcat_input();
    Matching()
    {
        EXPECT_EQ(init_mcat(), 1);
        engine = init_mcat_engine();
    }
    ~Matching()
    {
        rm_mcat_engine(engine, 0);
        rm_mcatrules_context(options, 0);
        rm_mcat_result(result, 0);
        rm_mcat_input(input, 0);
    }
    Matching(const Matching &) = delete;
    Matching &operator=(const Matching &) = delete;

    int match(const mcatrules *rules, const std::string &text, const char *type = "txt")
    {
        set_type_mcat_input(input, type);
        set_string_mcat_input(input, text.c_str());
        if (input->is_xml) {
            EXPECT_EQ(parse_doc_nxml(input->parsed, text.c_str(), engine->xml_engine), 1) << text;
        }
        return match_mcatrules_2(result, input, rules, options, engine, nullptr, 0, nullptr, nullptr);
    }
    std::vector<int32_t> rules_found() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < get_nb_rules_mcat_result(result); i++)
            out.push_back(get_internal_id_mcat_result(result, i));
        return out;
    }
};

}  // namespace mcat_test
