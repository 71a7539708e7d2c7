// sentence_token: sentence records, the unit that taggers, spellers, rules, normalisers and
// language identification pass around. A record holds the words of one sentence as token
// records in text order; it is filled by a tokenizer or word by word, read back by index,
// joined into one string or turned into a linear automaton. Clearing keeps the token
// records for the next fill. Also the per-thread pool of records (sent_info_engine) and the
// Unicode companion (u_sent_info) that keeps word offsets only. Nothing here locks: a
// record, a pool and a Unicode record belong to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic;
struct d_string;
struct dl_tab;
struct dp_tab;
struct fso;
struct token;
struct tokenizer_o;

constexpr uint32_t SENT_INFO_TOKENS_ROOM = 100;     // first size of a record's token table
constexpr uint32_t SENT_INFO_ENGINE_ROOM = 20;      // first size of a pool's tables
constexpr uint32_t U_SENT_INFO_ROOM = 100;          // first size of a Unicode record's tables
constexpr uint32_t SENT_INFO_CATEGORIES_ROOM = 10;  // a copied token's first categories string
constexpr int SENT_INFO_FAILED_CASE = -1;           // add_word2_si when nothing could be added

struct sent_info {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    uint32_t nb_words;    // words of the current content: the first nb_words token records
    dp_tab *tokens;       // token records, created on demand and kept for reuse; owned
    uint32_t nb_tokens;   // token records created so far (never below nb_words)
    token *scan_token;    // the cursor tokenize_to_sent_info walks texts with; owned, made on first use
};

// ---------------------------------------------------------------- life cycle
sent_info *init_sent_info();            // empty; null when memory ran out
void clear_sent_info(sent_info *si);    // no words; the token records stay for reuse
// Nothing unless owner is the record's owner; above a use count of 1 the count drops.
// Otherwise the token records and scan_token that hold tk's own state (kind_data)
// go through tk's rmToken (with owner); the others, or all when tk is null, are freed as
// plain tokens without reading tk, which may be gone by then. Then the table and the record.
void rm_sent_info(sent_info *si, tokenizer_o *tk, int32_t owner);

// ---------------------------------------------------------------- filling
// Clears the record and copies in every token tk cuts from the NUL-terminated text; the
// number of words (0 when scan_token could not be made, after the memory error).
uint32_t tokenize_to_sent_info(sent_info *si, const char *text, tokenizer_o *tk);
// Appends a copy of source (tk's cpToken); the new number of words, or 0 when memory ran
// out (nothing added).
uint32_t add_token_si(sent_info *si, const token *source, tokenizer_o *tk);
// Appends a word with its byte offsets (end inclusive) and word numbers, classified by the
// case semantics of tk, else of cs, else by tk's case mapping, else CASE_STR_UNKNOWN; tk
// and cs may be null. The word's case type, or SENT_INFO_FAILED_CASE when memory ran out.
int add_word2_si(sent_info *si, tokenizer_o *tk, const case_semantic *cs, const char *word, int32_t start,
                 int32_t end, int32_t word_start, int32_t word_end);
int add_word_si(sent_info *si, tokenizer_o *tk, const char *word, int32_t start, int32_t end, int32_t word_start,
                int32_t word_end);   // add_word2_si without case semantics
// Sets each word's para_id from the sorted start offsets of nb_paragraphs paragraphs, one
// paragraph step at most per word. 1, or 0 when si or starts is null.
int set_para_id_sent_info(sent_info *si, const dl_tab *starts, uint32_t nb_paragraphs);

// ---------------------------------------------------------------- access
// No bounds checks: callers stay below nb_words. Texts are borrowed until the next fill.
uint32_t nb_words_sent_info(const sent_info *si);
const char *si_word(const sent_info *si, uint32_t index);
int32_t si_start(const sent_info *si, uint32_t index);
int32_t si_end(const sent_info *si, uint32_t index);
int32_t si_sent_id(const sent_info *si, uint32_t index);
int is_word_spellable_sent_info(const sent_info *si, uint32_t index);   // 1
int assert_struct_sent_info(const sent_info *si);                       // 1

// ---------------------------------------------------------------- output forms
// "SENT_INFO:", the word count, then "text (start,end)" per word, a line each.
void display_sent_info(FILE *file, const sent_info *si);
void display_sent_info_std(const sent_info *si);
// The words joined by "/" into result (a "/" inside a word becomes " s"); char_map, when
// given, is 256 optional replacements by byte value, of which a byte takes the first byte.
// result's text (borrowed), or null when result is null or could not grow.
char *sent_info_to_flat_string(d_string *result, const sent_info *si, int32_t unused, const char *const *char_map);
// The same string, and when given: offset_to_word (text offset -> word; bytes between two
// words belong to the first), flat_to_word (flat position -> word; a "/" belongs to the word
// before it, cell 0 unwritten) and bounds (cells 2w, 2w + 1: word w's start and end).
char *sent_info_to_flat_string_map(d_string *result, dl_tab *offset_to_word, dl_tab *flat_to_word, dl_tab *bounds,
                                   const sent_info *si, int32_t unused, const char *const *char_map);
// Rebuilds f as one path of the words over its band-0 alphabet (letters added as needed),
// its last state of type FSO_FINAL. The _fso form adds a parallel "_YEAR" arc for a
// CASE_STR_DIGIT word of 2 or 4 bytes. 1, or 0 after "Cannot build a sentence path in this
// automaton." (f lacks an editing slot or an alphabet that takes new letters).
int to_flat_fso_sent_info(fso *f, const sent_info *si);
int to_fso_sent_info(fso *f, const sent_info *si);

// ---------------------------------------------------------------- pool of records
// Per-thread: a pool and the records it hands out are used by one thread only.
struct sent_info_engine {
    int32_t count;              // use count
    int32_t owner;              // owner tag
    uint32_t nb_records;        // records in the pool
    dp_tab *records;            // the records, in creation order; owned
    d_string *busy;             // one byte per record: 1 while handed out
    dp_tab *record_tokenizers;  // per record, the tokenizer it was first handed out for (not owned)
    dl_tab *record_kinds;       // per record, that tokenizer's kind tag (0 for none)
};

sent_info_engine *init_sent_info_engine();   // empty; null when memory ran out
// A cleared record marked busy: the first free one made for tk (of tk's kind), else a new one
// made for it.
// Borrowed from the pool; null when memory ran out.
sent_info *get_sent_info_sent_info_engine(sent_info_engine *e, tokenizer_o *tk);
// Marks the record free; 1 when the pool holds it, else 0 (nothing changes).
int release_sent_info_sent_info_engine(sent_info_engine *e, const sent_info *si);
// At a use count of 1 or less frees every record (as rm_sent_info with the tokenizer it was
// made for, owner 0) and the pool, whatever owner; otherwise the count drops when owner
// matches. Plain tokens go without their tokenizer, so the pool may outlive tokenizers whose
// tokens carry no kind_data; the others must still be alive then.
void rm_sent_info_engine(sent_info_engine *e, int32_t owner);

// ---------------------------------------------------------------- Unicode records
struct u_sent_info {
    int32_t nb_words;       // words
    dl_tab *word_starts;    // start offset of each word; owned
    dl_tab *word_ends;      // end offset of each word; owned
};

u_sent_info *init_u_sent_info();           // no words; null when memory ran out
void clear_u_sent_info(u_sent_info *usi);  // no words; the tables stay
void rm_u_sent_info(u_sent_info *usi, int32_t owner);   // frees it all; owner unused; null passes
