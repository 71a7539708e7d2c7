// ti_fill: fills a cleared lattice with a chunk's words and their first items (word,
// token-type and case-folded items), numbering sentences and paragraphs, and builds the
// slash-joined flat strings the classifiers read. Only the engine's lattice is written; the
// rule set and its tokenizers are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ti;
struct li;
struct li_context;
struct htagger_engine;
struct u_htagger_engine;

// Fills the lattice from its input text with the rule set's tokenizer, over the whole text or
// by the sentences of the options' (else the rule set's) sentence tokenizer; 1.
int tokenize_ti(ti *lattice, const li *set, const li_context *context);

// Words joined by "/" (a slash inside a word written " s") into flat, lower-cased likewise into
// lower_flat; the maps (entry p + 1 = word of flat character p) when given. Also refills the
// lattice's lower-cased text. 1.
int tokenized_ti_to_flat_string_map(ti *lattice, const li *set, std::string *flat, std::string *lower_flat,
                                    std::vector<uint32_t> *word_map, std::vector<uint32_t> *flat_map,
                                    std::vector<uint32_t> *lower_flat_map);

// Makes the lattice's part-of-speech tagger result when the rule set has a tagger (its hooks
// clear it per chunk and free it, with the sentence info taken from it, with the lattice);
// 1, or 0 when memory ran out.
int init_htagger_result_ti(ti *lattice, const li *set);
// A fresh sentence info for a lattice with no tagger result and none yet; 1, or 0 when
// memory ran out.
int init_sent_info_ti(ti *lattice);
// The word's case-folded label when the set matches the concept case-insensitively, else its
// label; TI_NONE past the last word.
uint32_t get_word_label_by_concept_type_ti(uint32_t word, uint32_t concept_id, const ti *lattice, const li *set);

// Fills the lattice from the rule set's part-of-speech tagger, over the whole text or by the
// options' sentence tokenizer: word, ":"-tag, token-type and case-folded items. The engine is
// the calling thread's. A set without a tagger (or a null engine) leaves no words; 1.
int apply_tagging_ti(ti *lattice, const li *set, const li_context *context, htagger_engine *engine);

// Fills the lattice from the rule set's hierarchical Unicode tagger, by the options' sentence
// tokenizer, else by the Unicode sentences of the tagger's own tokenizer: word, ":"-tag
// (an ambiguous word's first tag) and case-folded items; each word's root goes to the root
// table. *engine is the calling thread's tagger engine, made here on first use (the caller
// releases it). A set without that tagger leaves no words; 1.
int apply_utagging_ti(ti *lattice, const li *set, const li_context *context, u_htagger_engine **engine);
