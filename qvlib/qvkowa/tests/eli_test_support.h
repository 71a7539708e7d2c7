// Extended rule sets for tests and fuzz seeds: a small project kept in builder form, made
// the way assembly makes one (the builder's alphabet and tables), with every block filled.
#pragma once

#include <string>
#include <vector>

#include "qvkowa/li/eli.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/tests/pli_test_support.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace eli_test {

// The names a sample differs by: a shared concept, its own concept, its program.
struct names {
    const char *shared = "PERSON";
    const char *own = "CITY";
    const char *program = "main.pli";
    const char *field = "body";
};

inline uint32_t letter(li_builder *b, const char *name) { return get_letter_li_builder(b, name); }

// A builder holding the sample's symbols, fields and triggers.
inline li_builder *sample_builder(const names &n)
{
    li_builder *b = init_li_builder();
    register_symbol_li_builder(b, n.shared, LI_SYMBOL_CONCEPT);
    register_symbol_li_builder(b, n.own, LI_SYMBOL_CONCEPT);
    uint32_t field = 0;
    add_field_names_to_li_builder(b, "title", &field);
    add_field_names_to_li_builder(b, n.field, &field);
    add_field_names_to_li_builder(b, "title,body", nullptr);
    const uint32_t plain[] = {letter(b, "smith")};
    add_letters_li_builder(b, plain, 1, get_symbol_id_li_builder(b, n.shared), LI_TRIGGER_PLAIN);
    // A field start, its field id, a word, the program pointer and its untranslated operand.
    const uint32_t fielded[] = {LI_START_FIELD, field, letter(b, "paris"), LI_TOP_SET_PROG_POINTER, 3};
    add_letters_li_builder(b, fielded, 5, get_symbol_id_li_builder(b, n.own), LI_TRIGGER_PLAIN);
    const uint32_t removed[] = {letter(b, n.shared)};
    add_letters_li_builder(b, removed, 1, get_symbol_id_li_builder(b, n.own), LI_TRIGGER_REMOVE);
    return b;
}

// An extended rule set of the builder's tables, the alphabet shared.
inline eli *from_builder(const li_builder *b)
{
    eli *s = init_eli();
    s->alphabet = b->alphabet;
    add_count_alph_o(s->alphabet);
    s->nb_triggers = b->nb_triggers;
    s->trigger_starts = b->trigger_starts;
    s->trigger_stream = b->trigger_stream;
    s->trigger_order = b->trigger_order;
    s->trigger_symbols = b->trigger_symbols;
    s->trigger_levels = b->trigger_levels;
    s->trigger_types = b->trigger_types;
    s->nb_type1_triggers = b->nb_type1_triggers;
    s->nb_type2_triggers = b->nb_type2_triggers;
    s->next_stream_position = b->next_stream_position;
    s->symbol_letters = b->symbol_letters;
    s->symbol_ids.insert(b->symbol_ids.begin(), b->symbol_ids.end());
    s->field_names = b->field_names;
    s->field_offsets = b->field_offsets;
    return s;
}

// Every block filled; templates only when asked (version 1 has no place for them).
inline eli *sample(const names &n = {}, bool templates = true)
{
    li_builder *b = sample_builder(n);
    eli *s = from_builder(b);
    const uint32_t shared = letter(b, n.shared), own = letter(b, n.own), capital = letter(b, "CAPITAL");
    s->own_sentence_tokenizer = 1;
    s->classifiers.push_back(init_li_classifier());
    s->classifiers.back()->count++;
    s->tokenizer = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    add_count_tokenizer_o(s->tokenizer);
    s->extractors.push_back(init_concepts());
    s->extractors.back()->ref_count++;
    s->field_classifiers.push_back(init_li_classifier());
    s->field_classifiers.back()->count++;
    s->field_classifier_ids.push_back(1);
    s->program_names.push_back(n.program);
    s->program_index[n.program] = 0;
    s->programs.push_back(pli_test::sample_prog());
    s->programs.back()->count++;
    s->dependency_pairs = {1, 0};   // own concept on the shared one
    s->enabled = {shared};
    s->export_token_letters = {own};
    s->export_token_types = {3};
    s->has_stemming = true;
    s->stemming[own] = 1;
    s->default_fields_id = 2;
    s->concept_ids = {shared, own};
    const std::string predicate = std::string("lives_in(") + n.shared + ", " + n.own + ")";
    s->predicate_names = predicate + '\0';
    s->predicate_offsets = {0};
    s->fullpath_chain = {own, capital, ELI_NONE};
    s->fullpath_starts = {0};
    s->fullpath_index[capital] = 0;
    s->debug_mode = 1;
    s->rule_texts = {std::string("CONCEPT:") + n.shared + ":smith"};
    if (templates) {
        const std::string name = std::string("T_") + n.own;
        s->template_index[name] = 0;
        s->template_first_param = {0};
        s->template_nb_params = {2};
        s->template_params = std::string("a") + '\0' + "b" + '\0';
    }
    rm_li_builder(b, 0);
    return s;
}

struct holder {
    eli *set;
    explicit holder(eli *s) : set(s) {}
    ~holder() { rm_eli(set, 0); }
    holder(const holder &) = delete;
    holder &operator=(const holder &) = delete;
};

}   // namespace eli_test
