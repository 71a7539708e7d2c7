// tag_engine: the per-thread scratch the word tagger and the word-grammar application
// borrow from (morphology, automaton paths, sentences, word-dictionary development and
// recursive networks), one record per thread so that loaded taggers stay read-only.
#pragma once

#include <cstdint>

struct bup_rtn_engine;
struct ltk_engine;
struct mrph_engine;
struct p_engine;
struct wdic_tfw_engine;

// Fields in order; each pool holds one use for the engine.
struct tag_engine {
    uint32_t count;                    // use count
    int32_t owner;                     // owner tag
    struct mrph_engine *mrph_engine;         // morphology pools
    struct p_engine *p_engine;               // automaton path pools
    struct ltk_engine *ltk_engine;           // sentence pools and pair sets
    struct wdic_tfw_engine *wdic_tfw_engine;  // word-dictionary development records
    struct bup_rtn_engine *bup_rtn_engine;   // recursive networks
};

// Every pool made, each taking one use when its owner tag equals the engine's (0); null
// without memory (nothing left behind).
tag_engine *init_tag_engine();
// Nothing unless owner is the engine's tag. With 2 uses or more the count drops; otherwise
// the morphology, sentence, development, network and path pools are released in that order
// with owner, then the record. Null passes.
void rm_tag_engine(tag_engine *e, int32_t owner);
