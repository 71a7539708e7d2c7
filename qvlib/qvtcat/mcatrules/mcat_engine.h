// Per-thread scratch of a rule-set match and the document it reads, and the process-wide
// set-up that XML input needs. init_mcat runs once before the first engine is made,
// free_mcat once after the last match.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "qvtcat/mcatrules/mcat_bool_eval.h"
#include "qvtcat/mcatrules/mcat_eval.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_unit_hits.h"

struct doc_xml;
struct nxml_doc;
struct nxml_engine;
struct nxml_xpath_engine;
struct nxml_xpath;
struct classifier_engine;
struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct dl_tab;
struct lstack;
struct mcat_actions;
struct object_engine;
struct dl2_tab;
struct hash_string;
struct sentence_token;
struct sentence_tkzo;
struct token;
struct tokenizer_o;
struct wcat_engine;

// Creates the grammar store and the XML and XPath repositories: 1, or 0 when one of them
// could not be made (raised by its maker).
int init_mcat();
void free_mcat();

struct mcat_input {
  int32_t ref_count;
  int32_t owner;
  int32_t is_xml;
  int32_t is_html;
  doc_xml *xml;          // owned; with elements it stands for the parsed document
  nxml_doc *parsed;
  nxml_xpath *xpath;     // the caller's, released with the input; null until set
  std::string text;
};

// Null when memory ran out for it or its documents.
mcat_input *init_mcat_input();
void rm_mcat_input(mcat_input *input, int32_t owner);
// "txt"/"text" plain, "xml" XML, "html" HTML, each compared without case over its own
// length (a longer name beginning so counts); anything else plain.
void set_type_mcat_input(mcat_input *input, const char *type);
void set_string_mcat_input(mcat_input *input, const char *text);
// The DOM document, owned by the input: a caller fills it (or clears it with clear_doc_xml
// to match the parsed document again). The setter hands the input a document of the
// caller's, freeing the one it held; null leaves an empty one.
doc_xml *get_doc_xml_mcat_input(const mcat_input *input);
void set_doc_xml_mcat_input(mcat_input *input, doc_xml *doc);
const char *detect_filename_format_mcat_input(const char *name);

struct mcat_engine {
  int32_t ref_count;
  int32_t owner;
  mcat_input *input;                 // scratch input
  nxml_engine *xml_engine;
  nxml_xpath_engine *xpath_engine;   // made on the first XPath field name
  mcat_result *result;               // the match's own result
  mcat_internal *store;              // the document's hits
  mcat_node_set *nodes;              // operator nodes of the rule being evaluated
  mcat_eval_scratch eval_scratch;
  mcat_bool_eval_scratch bool_eval;  // the stand-alone evaluator's counts and levels
  mcat_actions *actions;             // the rule being evaluated, one entry per term
  d_string *staging;                 // the rule's records copied out of the hit store
  pheap *term_heap;                  // min-heap of staged records by term number
  pheap *record_sort_heap;           // lent to hsort for the staged records
  lstack *node_stack;                // open operator nodes, by index in nodes
  object_engine *table_pool;         // dl_engine of integer tables borrowed per rule
  // The concept pass's own extraction records (options in format "text").
  concepts_result *concept_result;
  concepts_context *concept_options;
  concepts_engine *concept_engine;
  uint64_t concept_options_source;         // serial of the extractor whose options were last restored
  concepts_context *concept_defaults;      // what an extractor without saved options starts from

  // Term matching (mcat_term_match.h): the hit tables the unit step hands in, the staging of
  // the members after the first that found something, the phrase matchers' info numbers,
  // and the token strings with their position tables, kept for the caller until the next
  // call.
  dl_tab *hit_words;             // pairs of first and last word
  dl_tab *hit_offsets;           // pairs of first and last text offset
  d_string *hit_infos;           // action-set numbers, each in decimal and NUL-ended
  dl_tab *stage_words;
  dl_tab *stage_offsets;
  dl_tab *raw_positions;         // a member's spans in the string or text it ran on
  d_string *stage_infos;
  dl_tab *fpat_infos;
  d_string *token_string;        // tokens as the tokenizer gives them
  d_string *folded_token_string;
  dl_tab *token_chars;           // byte of token_string -> token number
  dl_tab *folded_token_chars;
  dl_tab *token_offsets;         // 2t, 2t+1: first and last text offset of token t
  dl_tab *word_of_char;          // text offset -> 0-based word
  dl_tab *token_of_state;            // alternate-spellings lattice: state -> token number
  classifier_engine *classifier_scratch;   // the term classifiers' look-up scratch
  mcat_unit_scratch unit;        // the unit step's tables (mcat_unit_hits.h)
  // One document's token of the term matchers' tokenizer, kept from unit to unit while
  // token_lease_open is set (by the rule-set match, which gives it back before it returns:
  // the tokenizer belongs to the rule set and need not outlive the call).
  int32_t token_lease_open;
  tokenizer_o *leased_tokenizer;
  token *leased_token;
  wcat_engine *weighted;         // the weighted category matcher's scratch
  // The level evaluation's tables, emptied by each rule's evaluation, and the tables of the
  // reported rules that the match refills per document.
  std::vector<float> wcat_weights;                  // the weighted matcher's sort table
  std::vector<mcat_weighted_rule> weighted_rules;   // the weighted matcher's categories, then the rules
  std::vector<int32_t> rule_order;                  // reported place -> order
  std::vector<int32_t> permuted_ints;               // spare rows the reordering swaps in
  std::vector<std::vector<int32_t>> permuted_rows;
  // The cutting of one field text, emptied per field and never freed: the units, their texts
  // one after another, the field text, a DOM field's uncleaned text and one unit's original.
  std::vector<mcat_match_unit> units;
  std::string unit_texts;
  std::string field_text;
  std::string field_source;
  std::string unit_original;
  // The sentence tokens of the cutting (see sentence_token_mcat_engine), with the word
  // tokenizer each was made for (null: break mode).
  sentence_token *sentence_tokens[2];
  tokenizer_o *sentence_token_words[2];
  // The ignore tags as the XML walk reads them, and the options' set they were made from.
  hash_string *ignore_tag_table;
  std::unordered_set<std::string> ignore_tag_table_source;
  d_string *synonym_text;        // the input with its synonyms replaced
  dl_tab *synonym_positions;
  d_string *level_records;
  dl_tab *level_group_sizes;
  dl_tab *level_group_records;
  dl_tab *level_term_counts;
  dl2_tab *level_term_ordinals;
};

// Raises "Call init_mcat() before initializing engine\n" (code 0) before init_mcat, and
// still gives the engine; null only without memory.
mcat_engine *init_mcat_engine();
void rm_mcat_engine(mcat_engine *engine, int32_t owner);

// Token leases (see mcat_engine::token_lease_open). lease_token_mcat_engine gives the
// engine's token of tokenizer while a lease is open, getting one on first use or for another
// tokenizer, else null (the caller then holds its own); borrowed until the lease ends.
// end_token_lease_mcat_engine gives the token back and closes the lease.
void open_token_lease_mcat_engine(mcat_engine *engine);
token *lease_token_mcat_engine(mcat_engine *engine, tokenizer_o *tokenizer);
void end_token_lease_mcat_engine(mcat_engine *engine);

// The engine's sentence token for tokenizer, one per use: MCAT_SENTENCE_USE for sentences,
// MCAT_PARAGRAPH_USE for the paragraphs that hold them while they are cut. A break-mode
// token reads nothing of its tokenizer and is kept from document to document; a word-mode
// one holds a token of the rule set's word tokenizer and goes back when the lease ends.
// Null when memory ran out.
constexpr int MCAT_SENTENCE_USE = 0;
constexpr int MCAT_PARAGRAPH_USE = 1;
sentence_token *sentence_token_mcat_engine(mcat_engine *engine, const sentence_tkzo *tokenizer, int use);
