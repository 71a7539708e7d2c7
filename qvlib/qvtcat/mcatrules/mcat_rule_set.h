// The compiled rule set: the field manager, per-field term matchers, the term actions, the
// rule programs with their per-rule and per-node tables, the term metadata, the macro
// tables, the optional sentence and paragraph tokenizers and the optional concept,
// weighted-category and synonym matchers. Built once, then read-only and shared by counted
// references; stored in files of type 987283743 (mcat_rule_set_file.h).
#pragma once

#include <cstdint>

struct clmatcher;
struct d_strings;
struct dl_tab;
struct hash_long;
struct hash_string;
struct mcat_concept_matcher;
struct mcat_field_manager;
struct mcat_matcher;
struct plmr;
struct sentence_tkzo;
struct wcat;

constexpr int32_t MCAT_RULES_TYPE = 987283743;
constexpr uint32_t MCAT_RULES_NONE = 100000000;      // no action set, concept or offset
constexpr uint32_t MCAT_RULES_LIST_END = 100000001;  // closes an action set, program or list
// Per-slot action tables keep this many spare entries (MCAT_RULES_NONE) past the slots.
constexpr uint32_t MCAT_RULES_SLOT_SPARE = 10;

struct mcatrules {
    uint32_t use_count;
    int32_t owner;
    mcat_field_manager *field_manager;       // counted reference
    int32_t *field_exist_actions;            // per field slot (+ spare, none over an image), MCAT_RULES_NONE: none
    int32_t *field_not_exist_actions;
    uint32_t nb_action_sets;
    uint32_t *action_set_starts;             // per action set, its start in action_list
    uint32_t action_list_length;
    uint32_t *action_list;                   // term numbers, each set closed by LIST_END
    uint32_t nb_terms;
    int32_t *term_enabled;                   // per term
    uint32_t *term_rule;                     // per term
    int32_t *term_ordinals;                  // per term, optional
    int32_t *term_quiet;                     // per term, optional
    uint32_t nb_rules;
    uint32_t *rule_program_start;            // per rule
    uint32_t program_length;
    int32_t *program;                        // every rule's cells, each followed by LIST_END
    uint32_t *rule_cell_count;               // per rule, its end cell not counted
    uint8_t *rule_positional;                // per rule
    uint8_t *rule_only_or;                   // per rule
    uint32_t nb_node_weights;                // 0 when no rule has weights
    float *node_weights;
    int32_t *node_weight_kinds;
    uint32_t *rule_node_start;               // per rule, with node weights only
    uint32_t nb_macro_levels;                // 1 without macros
    uint32_t *rule_macro_level;              // per rule, with more than one level only
    uint32_t *rule_macro_actions;
    uint32_t *rule_reference_start;
    uint32_t reference_list_length;
    uint32_t *reference_list;                // rule indexes, each list closed by LIST_END
    int32_t *term_concept_numbers;           // per term, MCAT_RULES_NONE: none
    uint8_t *term_report_position;           // per term
    uint8_t *term_has_output;                // per term
    uint32_t *term_output_offsets;           // per term, in outputs; MCAT_RULES_NONE: none
    uint32_t outputs_length;
    char *outputs;                           // NUL-terminated strings back to back
    int32_t *rule_concept_numbers;           // per rule, MCAT_RULES_NONE: none
    mcat_matcher **matchers;                 // per field slot, each optional; null: none at all
    mcat_concept_matcher *concept_matcher;   // optional
    uint32_t nb_concept_field_actions;
    int32_t *concept_field_actions;          // per concept action, one action set per slot
    uint32_t nb_concept_actions;
    uint32_t *concept_action_offsets;        // per concept action, its row's offset
    hash_long *term_links;                   // term number -> link number, optional
    uint32_t nb_term_links;                  // 0 when term_links is absent
    uint32_t uses_sentences;
    sentence_tkzo *sentence_tokenizer;       // optional, counted reference
    uint32_t uses_paragraphs;
    sentence_tkzo *paragraph_tokenizer;      // optional, counted reference
    float relevancy_threshold;
    uint32_t has_wcat;
    struct wcat *wcat;                       // optional
    uint32_t match_mode;                     // default relevancy mode, 2 in a new rule set
    clmatcher *synonym_matcher;              // optional, counted reference
    plmr *image_pool;                        // over an image: the region relocation made, or null
};

// Field slots of the rule set: its manager's named fields, plus one for the default fields.
uint32_t nb_slots_mcatrules(const mcatrules *rules);

// An empty rule set (every table absent, one macro level, match mode 2); null when memory
// ran out.
mcatrules *init_mcatrules();
// Owner first: nothing unless owner matches; lowers a count of 2 or more, else frees every
// table and releases every sub-record. Null passes.
void rm_mcatrules(mcatrules *rules, int32_t owner);

// The registry of concept names the rules refer to, numbered from the first number given.
struct mcat_concept_info {
    uint32_t use_count;
    int32_t owner;
    uint32_t next_concept_number;
    uint32_t nb_entries;
    dl_tab *entry_numbers;
    d_strings *entry_names;
    hash_string *concept_index;   // borrowed
};

// Null when memory ran out.
mcat_concept_info *init_mcat_concept_info(hash_string *concept_index, uint32_t first_number);
void clear_mcat_concept_info(mcat_concept_info *info);
// Owner and count rule as rm_mcatrules; the index is not freed.
void rm_mcat_concept_info(mcat_concept_info *info, int32_t owner);
