// summarizer: the sentence-extraction summariser's read-only bundle of linguistic resources
// (word tokenizer, concept source, special-concept matcher, tagger, dictionaries, Chinese or
// Japanese segmenter with its character map, name matcher and name patterns), built from
// resource files here and stored by summarizer_file.h. Once built or read it is shared by
// any number of threads, each running summaries with its own engine; nothing here runs one.
#pragma once

#include <cstdint>

struct chmap;
struct classifier;
struct clmatcher;
struct concepts;
struct htagger;
struct tokenizer_o;
struct tx_data;
struct u_tokenizer_o;
struct wtagger;

// The record. Every present component holds one use taken by the summariser; a summariser
// has exactly one concept source (the matcher or the extractor) once built or read.
struct summarizer {
    int32_t count;                    // use count; 0 after init
    int32_t owner;                    // owner tag; 0 after init
    tokenizer_o *tokenizer;           // word tokenizer; its sentence tokenizer cuts sentences
    clmatcher *concept_matcher;       // concept source of the matcher weighting, or null
    clmatcher *special_matcher;       // special concepts (their infos carry codes), or null
    concepts *concept_extractor;      // concept source of the extractor weighting, or null
    wtagger *word_tagger;             // tagger of the older path, or null
    htagger *pos_tagger;              // part-of-speech tagger of the older path, or null
    classifier *abbreviations;        // word compression of summaries, or null
    u_tokenizer_o *u_tokenizer;       // set: text is segmented as Chinese or Japanese
    chmap *character_map;             // input encoding to UCS-2 and back, or null
    classifier *first_mention;        // replaces a listed word at its first occurrence, or null
    clmatcher *name_matcher;          // person names, or null
    tx_data *name_patterns;           // patterns that find the longer forms of names, or null
};

// ---------------------------------------------------------------- life cycle
summarizer *init_summarizer();   // every component absent, count 0; null without memory
// The shared-object rule: nothing unless owner is the summariser's; with more than one use
// drops one; otherwise releases every present component (each with its own owner tag) and
// frees the record. Null passes.
void rm_summarizer(summarizer *s, int32_t owner);

// ---------------------------------------------------------------- building
// A new summariser (count 0) from resource files, in this order: the tokenizer
// (universal_load_tokenizer_o), the concept matcher (load_clmatcher), the tagger (a file of
// type 430238 read as a word tagger, 430240 as a part-of-speech tagger), the abbreviation
// dictionary (load_classifier), then the Unicode tokenizer, character map, first-mention
// dictionary and special-concept matcher. Every path but the first two may be null: that
// component stays absent. Null when the tokenizer or the concept source cannot be loaded
// (after the loader's error), or after "Can't open file %s for reading.\n" for the tagger
// file; an unknown tagger file type raises "Unknown file type in %s.\n" and the build goes
// on without a tagger. A dictionary, map or matcher that fails to load stays absent after
// its loader's error.
summarizer *build_summarizer(const char *tokenizer_path, const char *concepts_path, const char *special_path,
                             const char *tagger_path, const char *abbreviations_path, const char *u_tokenizer_path,
                             const char *chmap_path, const char *first_mention_path);
// The same with the second path loaded as a concept extractor (load_concepts).
summarizer *build_summarizer_with_concepts(const char *tokenizer_path, const char *concepts_path,
                                           const char *special_path, const char *tagger_path,
                                           const char *abbreviations_path, const char *u_tokenizer_path,
                                           const char *chmap_path, const char *first_mention_path);
// Loads the name matcher (load_clmatcher) and the name patterns (load_tx_data) into s,
// replacing any it held. 1 when both loaded; 0 after a loader's error, s then unchanged.
int set_name_matcher_summarizer(summarizer *s, const char *matcher_path, const char *patterns_path);
