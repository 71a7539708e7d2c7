// Category directory trees: a line-oriented markup of topics (identifier, rule text, ratio,
// biases, thesaurus and query texts) with a few tree-wide elements, read into a tdir_tree
// and compiled into a categoriser through category blocks and a rule configuration.
// Elements are read at fixed offsets from the start of their line.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;
struct d_string;
struct dp_tab;
struct hash_string;
struct mcat_concept_info;
struct mcatobj;

struct tdir_cat {
    int32_t ratio;
    float relevancy_bias;
    float category_bias;
    d_string *id;        // ":" escaped as "__QV_COLON__"
    d_string *rule;
    d_string *thesaurus;
    d_string *query;
};

struct tdir_tree {
    uint32_t nb_cats;
    dp_tab *cats;          // tdir_cat, in the order of their "</Topic>" lines
    hash_string *ids;      // identifier -> index; a repeated one names its last topic
    d_string *paragraph_patterns;
    d_string *default_field;
    d_string *concepts_file;
    int32_t default_category_bias;
    int32_t case_sensitive_concepts;
    int32_t use_classifier;
};

tdir_cat *init_tdir_cat();
void rm_tdir_cat(tdir_cat *cat);
tdir_tree *init_tdir_tree();
void rm_tdir_tree(tdir_tree *tree);   // with its topics

// 1 when the file was read; 0 after "%s: cannot open file\n" (code 0), or when memory ran out.
int parse_xml_tdir_tree(tdir_tree *tree, const char *path);

// The plain conversion of category blocks into "%d:%s:%s\n" rule configuration lines: each
// category's first body line is its rule. Nothing is converted when a file cannot be opened.
void write_to_rule_file(const char *output_path, const char *block_path);

// Writes T".tmpdir1" (blocks), T".tmpdir2" (configuration) with its ".wt" weights,
// T".thsrs" and T".query" beside the tree file T (left in place) and builds a categoriser
// from them; with a language package, its context and a thesaurus the blocks go through
// converts_linguistics_mcat. Null when the tree cannot be read, an output file cannot be
// created ("Unable to open %s for writing.\n", code 0), the conversion fails or the build
// gives none.
mcatobj *make_mcatobj_from_xml(const char *tree_path, const char *language_pkg_path,
                               const char *language_pkg_context_path, const char *thesaurus_path,
                               const char *tokenizer_path, const char *case_semantic_path,
                               const char *case_mapping_path, const char *sentence_tokenizer_path, int unused,
                               int default_expansion, mcat_concept_info *concept_registry,
                               concepts *concept_object);

// The same build; when a categoriser results, the file header (version 1, type 34389) and
// the categoriser are written to file and the categoriser released. Nothing written otherwise.
// 1 when both were written, 0 when there was no categoriser or the file refused a write.
int make_rule_from_xml(FILE *file, const char *tree_path, const char *language_pkg_path,
                       const char *language_pkg_context_path, const char *thesaurus_path, const char *tokenizer_path,
                       const char *case_semantic_path, const char *case_mapping_path,
                       const char *sentence_tokenizer_path, int unused, int default_expansion,
                       mcat_concept_info *concept_registry, concepts *concept_object);
