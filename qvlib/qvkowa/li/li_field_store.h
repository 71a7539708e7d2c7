// li_field_store: what one engine keeps for the classifier items and the XML field input
// between the steps of a match: the flattened forms of the last classifier run, the field
// texts found in the document and every stored field run. Made on first use, emptied by
// clear_fld_classifier_matches_li_engine and freed with the engine; never shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct concepts;
struct concepts_result;
struct li;
struct ti;
struct li_classifier;
struct li_classifier_results;
struct li_engine;

// One field text with the XML position of each of its characters.
struct li_field_text {
    std::string name;                 // field name, or the element's name for an XPath element
    std::string text;
    std::vector<uint32_t> positions;  // per character
};

// A classifier run over one field text.
struct li_field_run {
    li_classifier_results *results;   // owned
    const li_classifier *classifier;  // borrowed from the rule set
    std::vector<uint32_t> positions;
    uint32_t nb_chars;
};

// A concept extraction over one field text.
struct li_field_extraction {
    concepts_result *result;          // owned
    const concepts *extractor;        // borrowed from the rule set
    std::vector<uint32_t> positions;
};

struct li_field_store {
    // Flattened forms a classifier reads (reused run after run).
    std::string flat, lower_flat, lower_text;
    std::vector<int32_t> flat_map, lower_flat_map, char_to_token, starts, ends, sentences;
    std::vector<uint32_t> word_of_char, word_of_flat, word_of_lower_flat;   // as the lattice gives them
    std::vector<uint32_t> words, trailing;   // export labels and trailing codes
    // Per match.
    std::vector<li_field_text> default_texts;   // first nb_default_texts used
    uint32_t nb_default_texts = 0;
    std::vector<li_field_text> field_texts;     // by key, through keys
    std::vector<std::string> keys;
    uint32_t nb_field_texts = 0;
    std::vector<li_field_run> runs;
    std::vector<li_field_extraction> extractions;
    li_field_text scratch;                      // a field text being extracted
    std::vector<uint8_t> ignored;               // per XML place: 1 inside an ignored field
    bool ignored_ready = false;                 // ignored is filled for this match
    ti *field_lattice = nullptr;                // field texts are tokenized here (owned)
    const li *field_set = nullptr;              // the rule set its alphabet reads
};

// The engine's store, made (and its hooks installed) on first use; null without memory.
li_field_store *field_store_li(li_engine *engine);
