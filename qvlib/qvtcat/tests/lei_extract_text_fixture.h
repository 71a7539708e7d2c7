// The rules engine of lei_extract_fixture.h with a word layer, and the facts of a result
// as text, for tests that extract from text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtcat/tests/lei_extract_fixture.h"

namespace lei_extract_fixture {

// Light concepts (name, text) over the word tokenizer; use count 0.
inline light_concepts *word_light_concepts(const std::vector<std::pair<const char *, const char *>> &entries)
{
    light_concepts_builder *b = init_light_concepts_builder();
    set_tkzo_light_concepts_builder(b, lei_test::word_tokenizer());
    for (const auto &[name, text] : entries)
        add_classifier_entry_light_concepts_builder(b, name, text);
    light_concepts_builder_engine *be = init_light_concepts_builder_engine();
    light_concepts *lc = build_from_builder_light_concepts(b, be);
    rm_light_concepts_builder_engine(be, 0);
    rm_light_concepts_builder(b, 0);
    return lc;
}

// The rules engine with a word layer: a word tokenizer, sentences ending at ".", a dictionary
// giving "buys" the root buy and "milk", "tea" the tag NN, and light concepts naming "ann"
// and "bob" PERSON. Use count 0.
inline lei *text_engine()
{
    lei *e = rules_engine();
    e->tokenizer = lei_test::word_tokenizer();
    add_count_tokenizer_o(e->tokenizer);
    e->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    e->sentence_tokenizer->count++;
    e->mdic = mdic_test::make_mdic({{"buys", 1}, {"milk", 2}, {"tea", 2}}, mdic_test::code_file({"1:V", "0:NN"}));
    e->mdic->count++;
    e->light_concepts = word_light_concepts({{"PERSON", "ann"}, {"PERSON", "bob"}});
    if (e->light_concepts != nullptr)
        e->light_concepts->count++;
    return e;
}

inline // One line per fact: predicate, word span, then each given argument as position=string@words.
std::string facts_of(const lei_result *result, const lei *engine)
{
    d_string *name = init_d_string(64);
    d_string *value = init_d_string(64);
    std::string all;
    for (uint32_t f = 0; f < get_nb_facts_lei_result(result); f++) {
        uint32_t fb = 0, lb = 0, fw = 0, lw = 0;
        get_fact_predicate_lei_result(name, f, result, engine);
        get_fact_pos_lei_result(&fb, &lb, &fw, &lw, f, result, engine);
        all += std::string(get_buff_d_string(name)) + " " + std::to_string(fw) + "-" + std::to_string(lw);
        for (uint32_t p = 0; p < get_fact_nb_args_lei_result(f, result); p++) {
            if (get_fact_arg_lei_result(name, value, f, p, result, engine) != 1)
                continue;
            uint32_t aw = 0, bw = 0;
            get_fact_arg_pos_lei_result(&aw, &bw, f, p, result);
            all += " " + std::to_string(p) + "=" + get_buff_d_string(value) + "@" + std::to_string(aw) + "-" +
                   std::to_string(bw);
        }
        all += "\n";
    }
    free_d_string(name);
    free_d_string(value);
    return all;
}

}  // namespace lei_extract_fixture
