// tx_engine and tx_input: the per-call state of matching that is not the result. The engine
// is one thread's scratch pool, handed to every matching call and never shared: every
// temporary of a call is borrowed from its pools and given back. The input carries the
// document text and categoriser objects for classifier entries with category conditions.
#pragma once

#include <cstdint>

struct alph_o;
struct classifier_engine;
struct d_string;
struct dt_engine;
struct fso_byte_tables;
struct hntagger_engine;
struct hntagger_result;
struct htagger_engine;
struct htagger_result;
struct ltk_engine;
struct mcatobj_context;
struct mcatobj_engine;
struct mcatobj_input;
struct mcatobj_result;
struct tag_engine;
struct u_htagger_engine;
struct u_htagger_result;

struct tx_engine {
    int32_t ref_count;
    int32_t owner;
    struct tag_engine *tag_engine;           // owned: tagger scratch and the morphology pools
    struct classifier_engine *classifier_engine;  // owned
    alph_o *word_alphabet;                   // made on the first tagging call and kept
    struct dt_engine *dt_engine;             // owned: container pool
    struct ltk_engine *ltk_engine;           // owned: sentence pool
    struct htagger_engine *htagger_engine;   // owned
    struct htagger_result *htagger_result;   // during a call only
    struct hntagger_engine *hntagger_engine; // owned
    struct hntagger_result *hntagger_result; // during a call only
    struct u_htagger_engine *u_htagger_engine;  // owned
    struct u_htagger_result *u_htagger_result;  // during a call only
    int32_t has_conditional;                 // a classifier entry carried ":__COND:" this call
    struct fso_byte_tables *byte_tables;     // owned: dense tables of the expression automata matched
};

// A new engine with its six sub-engines; null when memory ran out.
tx_engine *init_tx_engine();
// Nothing when owner differs; below two uses releases every sub-engine, tagger result and the
// alphabet with owner and frees the engine; else drops one use.
void rm_tx_engine(tx_engine *engine, int32_t owner);

struct tx_input {
    int32_t ref_count;
    int32_t owner;
    int32_t format;                   // 1: the text is XML
    int32_t parsed;                   // 1 once the XML of the current text reached the categoriser
    d_string *text;                   // owned
    mcatobj_input *mcat_input;        // owned
    mcatobj_context *mcat_context;    // owned
    mcatobj_engine *mcat_engine;      // owned
    mcatobj_result *mcat_result;      // owned
};

// Empty text, new categoriser objects (init_mcat() first, as for any categoriser engine);
// null when memory ran out.
tx_input *init_tx_input();
void rm_tx_input(tx_input *input, int32_t owner);
// format 0 and parsed 0, the text and the categoriser input's XML document emptied.
void clear_tx_input(tx_input *input);
// Copies text; parsed becomes 0. 1, or 0 when memory ran out.
int set_input_tx_input(tx_input *input, const char *text);
// format 1 for exactly "xml" or "XML", else 0.
void set_format_tx_input(tx_input *input, const char *name);
