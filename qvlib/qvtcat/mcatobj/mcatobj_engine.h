// Per-thread scratch of a categoriser match and the document it reads. The engine holds a
// rule-set engine (pools, heaps, XML and phrase-matcher engines), options and an input of
// its own; nothing here is shared between threads or locked.
#pragma once

#include <cstdint>
#include <vector>

struct fpat_engine;
struct mcat_engine;
struct mcat_input;
struct mcatobj_context;
struct nxml_doc;
struct nxml_engine;

// The document: its text, its type and its parsed XML form, in a rule-set input.
struct mcatobj_input {
    int32_t ref_count;
    int32_t owner;
    mcat_input *rules_input;
};

// Sort records of a categoriser match. The sort key is a float at the place the comparison
// callbacks read (the first field, the third); numbers stay integers beside it.
struct mcatobj_ranked_row {
    float relevancy;
    int32_t row;
};
struct mcatobj_ranked_hit {
    int32_t categoriser;        // index in the list of categorisers
    int32_t rule;               // internal rule id
    float relevancy;
};

struct mcatobj_engine {
    int32_t ref_count;
    int32_t owner;
    mcat_engine *rules_engine;
    mcatobj_context *context;   // the engine's own options
    mcatobj_input *input;       // the engine's own input
    fpat_engine *phrase_engine; // for thesaurus look-ups
    // Scratch of a match; keeps its room, so a warm match allocates nothing here.
    std::vector<mcatobj_ranked_row> ranked_rows;
    std::vector<mcatobj_ranked_hit> ranked_hits;
    std::vector<uint32_t> report_rows;
};

// Input life cycle: null without memory; rm_ does nothing for another owner tag.
mcatobj_input *init_mcatobj_input();
void rm_mcatobj_input(mcatobj_input *input, int32_t owner);
// "txt"/"text" plain, "xml" XML, "html" HTML (without case); anything else plain.
void set_type_mcatobj_input(mcatobj_input *input, const char *type);
void set_string_mcatobj_input(mcatobj_input *input, const char *text);
int32_t is_xml_mcatobj_input(const mcatobj_input *input);
// Borrowed, valid until the input changes: the text, the parsed XML document, the
// rule-set input itself.
const char *get_xml_data_mcatobj_input(const mcatobj_input *input);
nxml_doc *get_nxml_data_mcatobj_input(const mcatobj_input *input);
mcat_input *get_mcat_input_mcatobj_input(const mcatobj_input *input);

// Engine life cycle. Before init_mcat, init_ raises "Call init_mcat() before initializing
// engine\n" (code 0) and still gives the engine; null only without memory. rm_ does nothing
// for another owner tag; at the last use it releases the rule-set engine, the engine's own
// options and input, and the record.
mcatobj_engine *init_mcatobj_engine();
void rm_mcatobj_engine(mcatobj_engine *engine, int32_t owner);

// Borrowed from the engine: the XML parser engine, the rule-set engine's input, the
// engine's own input and options, the rule-set engine.
nxml_engine *get_nxml_engine_mcatobj_engine(const mcatobj_engine *engine);
mcat_input *get_input_mcatobj_engine(const mcatobj_engine *engine);
mcatobj_input *get_default_input_mcatobj_engine(const mcatobj_engine *engine);
mcatobj_context *get_context_mcatobj_engine(const mcatobj_engine *engine);
mcat_engine *get_mcat_engine_mcatobj_engine(const mcatobj_engine *engine);
