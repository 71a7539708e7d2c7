// Reading a pattern-data configuration into a parsed form: the resource lines as load steps in
// file order, one record per pattern block, the name buffer and the global values. Nothing is
// loaded here; the build (tx_build.h) walks the steps in order and stops at the first that
// fails, so a pattern automaton sees only the tagger named above it, as in a one-pass read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// What one resource line asks the build to load, in the order of the file.
enum class tx_config_load : uint8_t {
    tagger,               // "TAGGER="
    lex_syntax,           // "LEXSYNTAX="
    case_semantic,        // "CASE_SEMANTIC="
    case_mapping,         // "CASE_MAPPING="
    matcher,              // "MATCHER=" / "MC=" under a MATCHER block
    normalizer,           // "NORMALIZER=" under a NORMALIZER block
    character_map,        // "CHARACTER_MAP="
    utf8_tokenizer,       // "UTF8_TOKENIZER="
    tokenizer,            // "TOKENIZER="
    sentence_tokenizer,   // "SENT_TOK="
};

struct tx_config_step {
    tx_config_load kind;
    std::string path;      // the value as it stands
    uint32_t pattern;      // matcher and normalizer steps: the block's pattern
};

// One pattern as its block lines left it.
struct tx_config_pattern {
    int32_t type = 0;              // TX_PATTERN_... of its last block line
    bool has_name = false;
    uint32_t full_name_offset = 0; // in tx_config::names
    uint32_t name_offset = 0;      // just after the last "/" of the full name
    bool has_text = false;
    std::string text;              // grammar, word or expression file
    bool has_root = false;
    std::string root;              // root rule of a grammar
    uint32_t level = 0;
    int32_t priority = 0;
};

struct tx_config {
    std::vector<tx_config_step> steps;             // resource loads, in file order
    std::map<uint32_t, tx_config_pattern> patterns; // by number; numbers need not come in order
    std::vector<std::pair<std::string, uint32_t>> texts;  // word and expression files -> pattern, as entered
    std::string names;                             // every "NAME=" value with its NUL, in file order
    std::vector<std::string> semantic_dictionaries;
    uint32_t nb_patterns = 0;
    uint32_t nb_levels = 0;
    uint32_t type_blocks[8] = {};                  // block lines per pattern type
    bool has_priorities = false;
    int32_t full_fpat = 0;                         // "FULL_FPAT=": phrase matchers, not classifiers
    int32_t individual_anchors = 0;
    bool has_precompiled = false;
    std::string precompiled_data;                  // classifier path
    std::string precompiled_patterns;              // "," separated names
    // Paths remembered for the rule compiler (the last line of each key).
    std::string paragraph_fpat;                    // empty: none
    std::string tokenizer_path;
    std::string sentence_tokenizer_path;
    std::string case_semantic_path;
    std::string case_mapping_path;
    bool has_tokenizer = false, has_sentence_tokenizer = false, has_case_semantic = false, has_case_mapping = false;
};

// Reads the configuration lines of file into config (which starts empty). 1, or 0 when
// memory ran out (config then partly filled). Unknown lines are ignored: every text parses.
int read_tx_config(tx_config *config, FILE *file);
// The pattern type a block's type word names ("CLASSIFIER", "CL" ...), 0 for any other text.
int32_t pattern_type_of_word_tx_config(const char *word, size_t length);
// The names of a "PRECOMPILED_PATTERNS=" value: split at ",", spaces right after a comma
// skipped; an empty value or a comma at the end gives an empty name.
std::vector<std::string> split_precompiled_names_tx_config(const std::string &value);
// Appends name and a NUL to config->names; the offsets of its first byte and of the byte
// after its last "/".
void add_name_tx_config(tx_config *config, const std::string &name, uint32_t *full_offset, uint32_t *short_offset);
