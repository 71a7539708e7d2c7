// A fact engine with only an alphabet, the two purchase rules and their database, and a
// hand-made lattice over its letters: each item is one transition between word positions,
// so a test lays out exactly the ambiguity it needs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "qvltk/sentence_tkzo.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_fst_build.h"
#include "qvtcat/lei/lei_words.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtcat/tests/lei_rules_fixture.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace lei_extract_fixture {

// Use count 0; the caller releases it.
inline lei *rules_engine()
{
    lei *e = init_lei();
    e->alphabet = new_alp_dic_d143_alph_o(100);
    add_count_alph_o(e->alphabet);
    e->ssem_db = lei_rules_fixture::make_ssem_db();
    e->ssem_db->count++;
    e->fst_rules = fso_to_lei_fst_rules(lei_rules_fixture::make_rules_fso(), e->ssem_db, e->alphabet);
    if (e->fst_rules != nullptr)
        e->fst_rules->count++;
    return e;
}

// An empty lattice over the engine's letters.
inline tei *fresh_lattice(const lei *engine, lei_engine *scratch)
{
    tei *lattice = scratch->lattice;
    clear_tei(lattice);
    sync_tei_lei(lattice, engine, scratch);
    return lattice;
}

// An item labelled label over words [from, to); adding it lays its transition from to to.
inline uint32_t add_item(tei *lattice, const char *label, uint32_t from, uint32_t to)
{
    tei_item *item = get_new_item_tei(lattice);
    item->letter = inAddString_alph_o(lattice->alphabet, label);
    set_simple_range_tei_item_range(item->range, from, to);
    add_item_tei(lattice, item);
    return item->index;
}

// "PERSON r_buy :NN" with width analyses of each word: both rules match width^2 times.
inline void purchase_lattice(tei *lattice, uint32_t width)
{
    for (uint32_t k = 0; k < width; k++)
        for (const auto &[label, word] : {std::pair{"PERSON", 0u}, std::pair{"r_buy", 1u}, std::pair{":NN", 2u}})
            add_item(lattice, label, word, word + 1);
}

// Words of letters and digits; use count 0.
inline tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
}

// Light concepts (name, text) over the word tokenizer; use count 0.
inline light_concepts *word_light_concepts(const std::vector<std::pair<const char *, const char *>> &entries)
{
    light_concepts_builder *b = init_light_concepts_builder();
    set_tkzo_light_concepts_builder(b, word_tokenizer());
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
    e->tokenizer = word_tokenizer();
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

}  // namespace lei_extract_fixture

