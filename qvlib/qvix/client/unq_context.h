// unq_context: near-duplicate detection against documents an index server already holds.
// Each stored document carries its signature in its "sortedbody" info field; the context
// holds the settings signatures are made with, the segments a growing collection is spread
// over (segment 0 is the index prefix itself, segment k the prefix with "_k" before its last
// six characters) and the random source phrases are drawn from. The search itself is in
// unq_search.h, the builder-server commands in unq_commands.h. A context belongs to one
// thread at a time.
//
// Stored signature text (the "sortedbody=" info line, or the line after a "<sortedbody>"
// line of an XML file): a flag character ("0": atoms as little-endian words), the number of
// Base64 characters in hexadecimal, one or more blanks, those characters, one blank, and one
// hexadecimal size per atom. The decoded bytes are a whole number of 4-byte atoms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct d_string;
struct d_strings;
struct df_tab;
struct dupdoc_signature;
struct ltk_engine;
struct sentence_tkzo;
struct tokenizer_o;

constexpr int32_t UNQ_DEFAULT_PAGE_SIZE = 40;
constexpr uint32_t UNQ_DEFAULT_RETRY_PAUSE = 250000;   // microseconds between query attempts

struct unq_context {
    // Signature settings, passed unchanged to text_to_dupdoc_signature; 0 at creation.
    int32_t min_words;          // words a sentence needs to count
    int32_t atom_size;          // n: words per atom (0: whole sentences)
    int32_t sim_hash;
    int32_t modulus;            // atom hashes reduced by it when above 0
    int32_t max_segment_size;   // bytes; 0 at creation
    int32_t page_size;          // candidates fetched per query: 40
    int32_t current_segment;    // segments 0 up to this one exist
    uint32_t retry_pause;       // microseconds between failed query attempts
    uint64_t random_state;      // seeded from the clock at creation
    tokenizer_o *tokenizer;     // owned (one use each), released with the context
    sentence_tkzo *sentences;
};

// The caller gives both lists (either may be null); each search writes its matches from
// their start.
struct unq_result {
    d_strings *names;   // one name per duplicate
    df_tab *scores;     // two ratios per duplicate: the document's, the duplicate's
    float threshold;    // a candidate whose either ratio reaches it is a duplicate
};

unq_context *init_unq_context();            // null when memory ran out
void rm_unq_context(unq_context *context);  // releases the tokenizers; null passes
unq_result *init_unq_result();              // no lists, threshold 0; null when memory ran out
void rm_unq_result(unq_result *result);     // the record only; null passes

// The context takes the caller's use of each (either may be null), releasing any it held.
void set_tokenizers_unq_context(unq_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentences);
// Restarts the random source, so that the phrases drawn repeat.
void set_random_seed_unq_context(unq_context *context, uint64_t seed);
// The next value of the context's random source.
uint32_t next_random_unq_context(unq_context *context);

// The signature of text with the context's tokenizers and settings (trace lists sentences
// when given); sig, or null without a tokenizer, with a negative setting, or when memory ran
// out. Made with unit positions, phrases are drawn where atoms start.
dupdoc_signature *text_to_unique_signature(const char *text, unq_context *context, ltk_engine *engine, FILE *trace,
                                           dupdoc_signature *sig);

// Decodes one stored signature text into sig's atoms and sizes (work holds the decoded
// bytes). 1, or 0 after "Error in document signature\n" for a text that does not hold one.
int decode_stored_signature_unq(const char *text, d_string *work, dupdoc_signature *sig);
// sig emptied (its name kept), then rebuilt from the lines of a document's info block: a
// "link=" line names it, a "sortedbody=" line is decoded. 1 when a signature was decoded;
// 0 for a block without one or with a damaged one.
int rux_info_to_dupdoc_signature(const char *block, d_string *work, dupdoc_signature *sig);
// Likewise from an XML file: the line after each "<sortedbody>" line is decoded (the last
// one wins) and sig is named path. The file is tried twice, 250 ms apart; 0 after "Error
// opening %s\n" when both fail.
int xml_file_to_dupdoc_signature(const char *path, d_string *work, dupdoc_signature *sig);

// The name of segment number (0: the prefix itself) into name. A prefix of fewer than six
// characters takes "_k" at its end, so the segment stays beside it.
void get_index_name(int32_t number, const char *prefix, std::string &name);
// The bytes of a segment's ".idx", ".sidx", ".toc", ".alph" and ".salph" files, or 0 when
// its ".idx" file does not exist.
int64_t get_segment_size_unq(const std::string &name);
// When the current segment has reached the maximum size, the first segment (from 0) of at
// most half of it, a missing one counting as empty, becomes the current one. The current
// segment number after the call.
int32_t set_current_unique_index(unq_context *context, const char *prefix);
