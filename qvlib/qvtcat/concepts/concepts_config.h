// The concept configuration: a text file of resource lines (tagger, tokenizers, case tables,
// dictionaries) and one line per concept, relation and empty hierarchy node, parsed into
// info_concepts. Parsing also gives every concept its level: one above the highest level of
// the concepts its grammar or automaton refers to, so that the matcher runs level by level
// and a concept must come after every concept it refers to.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct hash_string;

// Kind codes of pattern_kinds are the pattern types of the pattern data (TX_PATTERN_* of
// qvtcat/tx/tx_data.h): 1 MATCHER, 2 GRAMMAR, 3 CLASSIFIER (word list), 4 NORMALIZER,
// 5 REGEX, 6 ICLASSIFIER (CLASSIFIER/I), 7 IREGEX; 0 for a kind word not recognised.

// The parsed configuration. Flags are 1 when their key was given. Every per-pattern table
// (pattern_names, pattern_kinds, pattern_texts, pattern_roots) has an entry for each of
// the nb_patterns patterns; pattern_roots is empty for patterns other than grammars.
struct info_concepts {
    d_string *tagger_path;                   // TAGGER=
    d_string *lexsyntax_path;                // LEXSYNTAX=
    int32_t has_case_semantic;
    d_string *case_semantic_path;            // CASE_SEMANTIC=
    int32_t has_case_mapping;
    d_string *case_mapping_path;             // CASE_MAPPING=
    uint32_t nb_semantic_dictionaries;
    d_strings *semantic_dictionaries;        // SEMANTIC_DICTIONARY= values in order
    uint32_t nb_user_semantic_dictionaries;
    d_strings *user_semantic_dictionaries;   // USER_SEMANTIC_DICTIONARY= values in order
    int32_t has_precompiled_concepts;
    d_string *precompiled_data_path;         // PRECOMPILED_DATA=
    d_string *precompiled_concepts;          // PRECOMPILED_CONCEPTS= as written
    uint32_t nb_patterns;                    // CONCEPT= and RELATION= lines
    d_strings *pattern_names;                // full names (ORG/COMPANY)
    uint32_t nb_empty_concepts;
    d_strings *empty_concepts;               // EMPTY_CONCEPT= names in order
    hash_string *relations;                  // relation short name -> offset in relation_arguments
    uint32_t relation_arguments_size;        // bytes used in relation_arguments
    d_string *relation_arguments;            // argument lists without spaces, each NUL-ended
    dl_tab *pattern_kinds;                   // kind codes
    d_strings *pattern_texts;                // definition file paths
    d_strings *pattern_roots;                // grammar roots
    hash_string *levels;                     // short name -> level
    uint32_t max_level;                      // highest level so far (0 at start)
    int32_t has_character_map;
    d_string *character_map_path;            // CHARACTER_MAP=
    int32_t has_utf8_tokenizer;
    d_string *utf8_tokenizer_path;           // UTF8_TOKENIZER=
    int32_t has_tokenizer;
    d_string *tokenizer_path;                // TOKENIZER=
    int32_t has_restricted_concepts;
    d_string *restricted_concepts_path;      // RESTRICTED_CONCEPTS=
    int32_t has_mcat_relations;
    d_string *mcat_relations_path;           // MCAT_RELATIONS=
    int32_t has_stkzo;                       // STKZO= sets it; SENT_TOK= does not
    d_string *sentence_tokenizer_path;       // STKZO= or SENT_TOK=
    int32_t do_stemming;                     // DO_STEMMING
    int32_t has_paragraph_fpat;
    d_string *paragraph_fpat_path;           // PARAGRAPH_FPAT=
    int32_t individual_anchors;              // INDIVIDUAL_ANCHORS
    int32_t has_synonym_list;
    d_string *synonym_list_path;             // SYNONYM_LIST=
    int32_t full_fpat;                       // FULL_FPAT= value
};

// An empty configuration (both hashes 251 buckets, holding one use); null when memory ran out.
info_concepts *init_info_concepts();
// Frees every string and table and releases the two hashes; null passes through.
void free_info_concepts(info_concepts *info);

// Reads the configuration file. Raises "%s: cannot open configuration file\n" (null then),
// the syntax errors of concept and relation lines, and the errors of the level readers
// below. Under a handler that returns, a line with a syntax error leaves nothing behind and
// parsing goes on with the next line; a level that cannot be computed (a grammar or automaton
// that cannot be read, a grammar without root, an undefined reference) ends the parse with
// null, as does a file that opens but cannot be read. The caller frees the result with
// free_info_concepts.
info_concepts *parse_config_concepts(const char *path);

// Prints the dump: "INFO_CONCEPTS:", the resource lines, "NB_CONCEPTS=%d" and one
// "CONCEPT=%s: %d: %s: %d" line per pattern (name, kind, path, level under the full name).
void display_info_concepts(FILE *file, const info_concepts *info);

// Level of a GRAMMAR concept: one above the highest level, in levels, of the concepts its
// grammar refers to (!NAME or !{NAME}), 0 without references; the grammar's root (from its
// "# ROOT" line) is written into root. Raises "%s: cannot open file\n", "%s: grammar does
// not specify a root\n", "%s: illegal concept name \"%s\"\n" or "%s: undefined concept
// \"%s\"\n"; QV_NONE then.
uint32_t get_level_of_this_concept(d_string *root, const char *grammar_path, const hash_string *levels);

// Level of a MATCHER concept: one above the highest level of the concepts named by the
// automaton's "!" labels. scratch receives label texts. Raises "%s: cannot load FSO file\n"
// or "%s: undefined concept \"%s\"\n"; QV_NONE then.
uint32_t get_level_of_this_fso_concept(d_string *scratch, const char *fso_path, const hash_string *levels);
