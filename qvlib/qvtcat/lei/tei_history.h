// tei_history: the name history of one text. Before fact extraction it collects every
// mention of a person in text order, analyses each name with the engine's named-human rules
// for a first name and a second attribute, and links each mention to a fuller antecedent;
// after extraction every fact argument whose words are exactly a linked mention takes the
// antecedent's text.
//
// Choices made here:
// - First names and second attributes become letters of the lattice's working alphabet
//   (the scratch engine's per-thread copy), never of the engine's shared alphabet: letters
//   only need to be equal for equal texts within one extraction.
// - Name analysis builds its word layer only through a tagger; for an engine without any
//   tagger (neither its own nor its concept extractor's) names are skipped and leave no entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct alph_o;
struct d_string;
struct lei;
struct lei_context;
struct lei_engine;
struct lei_result;
struct tei;

constexpr uint32_t TEI_HISTORY_WINDOW = 10;

struct tei_history_entry {
    std::string name;               // text of the mention
    uint32_t first_word;            // text-wide, inclusive
    uint32_t last_word;
    uint32_t weight;
    uint32_t link;                  // antecedent entry or QV_NONE
    uint8_t pronoun;                // 1 for a pronoun mention
    uint32_t first_name;            // letter or QV_NONE
    std::string first_name_text;
    std::vector<uint32_t> derived;  // letters of the derived first names
    uint32_t second_value;          // letter of the second attribute or QV_NONE
};

struct tei_nh_history {
    uint32_t count;
    int32_t owner;
    uint32_t window;
    uint32_t nb_entries;                    // entries in use; entries beyond are stale
    std::vector<tei_history_entry> entries;
};

// Its entries are never added, so it links nothing.
struct tei_gen_history {
    uint32_t count;
    int32_t owner;
    uint32_t window;
    uint32_t nb_entries;
    std::vector<tei_history_entry> entries;
};

struct tei_history {
    uint32_t count;
    int32_t owner;
    tei_nh_history *nh;    // one use held
    tei_gen_history *gen;  // always null
};

// ---------------------------------------------------------------- life cycle
tei_history *init_tei_history();   // null when memory ran out
void rm_tei_history(tei_history *history, int32_t owner);
void clear_tei_history(tei_history *history);
tei_nh_history *init_tei_nh_history();
void rm_tei_nh_history(tei_nh_history *nh, int32_t owner);
void clear_tei_nh_history(tei_nh_history *nh);
tei_gen_history *init_tei_gen_history();
void rm_tei_gen_history(tei_gen_history *gen, int32_t owner);
void clear_tei_gen_history(tei_gen_history *gen);

// ---------------------------------------------------------------- collecting
// The mentions of the lattice's current sentence (word_base and char_base set by the caller). 1.
int extract_history_concepts_lei(tei_history *history, tei *lattice, const lei *engine, lei_context *options,
                                 lei_engine *scratch);
int add_concept_occurrence_tei_history(tei_history *history, const char *type, uint32_t first_word,
                                       uint32_t last_word, const char *text, const lei *engine,
                                       lei_context *options, lei_engine *scratch);   // 1
int add_concept_tei_nh_history(tei_nh_history *nh, const char *type, uint32_t first_word, uint32_t last_word,
                               const char *text, const lei *engine, lei_context *options,
                               lei_engine *scratch);   // 1
// Appends an entry; first name and second attribute (null for none) become letters of
// alphabet. The entry's index.
uint32_t add_elt_tei_nh_history(tei_nh_history *nh, uint32_t first_word, uint32_t last_word, const char *text,
                                const char *pronoun, const char *first_name, const char *second,
                                alph_o *alphabet);
int add_concept_tei_gen_history(tei_gen_history *gen);   // adds nothing; 1

// ---------------------------------------------------------------- linking
// Derived first names are looked up without adding in alphabet.
int fusion_tei_history(tei_history *history, const lei *engine, alph_o *alphabet, lei_engine *scratch);   // 1
int fusion_tei_nh_history(tei_nh_history *nh, const lei *engine, alph_o *alphabet, lei_engine *scratch);  // 1
int fusion_tei_gen_history(tei_gen_history *gen);   // 1
int compute_derived_first_names_tei_nh_history(tei_nh_history *nh, const lei *engine, alph_o *alphabet,
                                                lei_engine *scratch);   // 1
void compute_weight_tei_nh_history(tei_nh_history *nh, uint32_t entry);
void compute_weights_tei_nh_history(tei_nh_history *nh);
void compute_weight_tei_gen_history(tei_gen_history *gen, uint32_t entry);
void compute_weights_tei_gen_history(tei_gen_history *gen);
int are_unifyable_tei_nh_history(uint32_t i, uint32_t j, const tei_nh_history *nh);   // 1 or 0
int are_unifyable_tei_gen_history(uint32_t i, uint32_t j, const tei_gen_history *gen);   // 0
// The nearest non-pronoun entry before entry, or QV_NONE.
uint32_t get_last_full_elt_tei_nh_history(uint32_t entry, const tei_nh_history *nh);
// From the last entry backwards, the first non-pronoun entry starting below word, or QV_NONE.
uint32_t get_last_full_elt_frompos_tei_nh_history(uint32_t word, const tei_nh_history *nh);
uint32_t get_last_full_elt_tei_gen_history(uint32_t entry, const tei_gen_history *gen);           // QV_NONE
uint32_t get_last_full_elt_frompos_tei_gen_history(uint32_t word, const tei_gen_history *gen);    // QV_NONE

// ---------------------------------------------------------------- consulting
// 1 with out set to the antecedent's text when the first entry with those words is linked; else 0.
int normalize_match_tei_nh_history(d_string *out, uint32_t first_word, uint32_t last_word,
                                   const tei_nh_history *nh, const lei *engine);
int normalize_match_tei_gen_history(d_string *out, uint32_t first_word, uint32_t last_word,
                                    const tei_gen_history *gen, const lei *engine);
int normalize_match_tei_history(d_string *out, uint32_t first_word, uint32_t last_word, const char *type,
                                const tei_history *history, const lei *engine);
// Every argument string of every fact that is a linked mention becomes the antecedent's text. 1.
int fusion_on_results_tei_history(lei_result *result, const tei_history *history, const lei *engine,
                                  const lei_context *options, lei_engine *scratch);
int fusion_on_result_tei_nh_history(lei_result *result, const tei_nh_history *nh, const lei *engine,
                                    const lei_context *options, lei_engine *scratch);
int fusion_on_result_tei_gen_history(lei_result *result, const tei_gen_history *gen, const lei *engine,
                                     const lei_context *options, lei_engine *scratch);

// ---------------------------------------------------------------- test lines
// Reads text "," text "," digits "," digits; 1, or 0 when a comma is missing after the first
// text, the second text or the first number.
int parse_test_history(d_string *first, d_string *second, const char *line, uint32_t *first_number,
                       uint32_t *second_number);
