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

// Fills the lattice from its input text with the rule set's tokenizer, over the whole text or
// by the sentences of the options' (else the rule set's) sentence tokenizer; 1.
int tokenize_ti(ti *lattice, const li *set, const li_context *context);

// Words joined by "/" (a slash inside a word written " s") into flat, lower-cased likewise into
// lower_flat; the maps (entry p + 1 = word of flat character p) when given. Also refills the
// lattice's lower-cased text. 1.
int tokenized_ti_to_flat_string_map(ti *lattice, const li *set, std::string *flat, std::string *lower_flat,
                                    std::vector<uint32_t> *word_map, std::vector<uint32_t> *flat_map,
                                    std::vector<uint32_t> *lower_flat_map);
