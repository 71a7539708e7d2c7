// fpat_builder: collects entries, each with an integer information, in memory and
// compiles them into an ordinary phrase matcher without temporary files: the entries are
// sorted forwards and backwards for the incremental build, and the informations go into a
// numeric information table numbered by the reversed automaton. Options rewrite added
// entries (C escapes removed, lowered, word separators translated) and choose the forward
// automaton's representation. One builder belongs to one thread.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct fpat;

constexpr uint32_t FPAT_BUILDER_ROOM = 1024;   // first room of the entry tables
constexpr uint32_t FPAT_BUILDER_SCRATCH = 64;  // first room of the work strings

struct fpat_builder {
    uint32_t entry_count;      // entries added
    d_strings *entries;        // the entries as stored (after rewriting)
    dl_tab *lengths;           // byte length of each entry
    dl_tab *infos;             // the information given with each entry
    dl_tab *forward_order;     // entry indices, sorted at build time by the entries read forwards
    dl_tab *backward_order;    // entry indices, sorted at build time by the entries read backwards
    int32_t use_c_escaping;    // 1: C escapes removed from added entries
    int32_t case_insensitive;  // 1: added entries lowered; the matcher marked case-insensitive
    int32_t serializable;      // 1: forward in the multi-band direct form; 0: a table automaton
    uint8_t input_separator;   // word separator expected in added entries (0: none)
    uint8_t output_separator;  // separator written into stored entries and the matcher (0: none)
    d_string *scratch;         // work string of add_entry_fpat_builder
    d_string *scratch2;        // work string of the backward iterator
};

// Life cycle. A new builder, empty, every option off; null when memory ran out.
fpat_builder *init_fpat_builder();
void free_fpat_builder(fpat_builder *builder);   // everything it holds; null passes

// Options, for the entries added after the call.
void set_use_c_escaping_fpat_builder(fpat_builder *builder);
void set_case_insensitive_fpat_builder(fpat_builder *builder);
void set_serializable_fpat_builder(fpat_builder *builder);
void set_input_token_separator_fpat_builder(fpat_builder *builder, uint8_t separator);
void set_output_token_separator_fpat_builder(fpat_builder *builder, uint8_t separator);

// Rewrites the entry (C escapes removed, then lowered, then with both separators set the
// output separator, the entry with every input separator made the output one, the output
// separator again) and stores it with its information. An entry is cut at a NUL that
// removing the escapes gives. 1, or 0 when memory ran out (nothing stored).
int add_entry_fpat_builder(fpat_builder *builder, const char *entry, int32_t info);

// A new matcher (use count 0) of the stored entries: forward automaton and failure table,
// the reversed automaton as a word-numbering transducer, an information table holding at
// each entry's number (its rank read backwards) the information given with it (the later
// one for entries equal after rewriting; 0 where no entry landed), case_insensitive and
// separator from the options. Empty entries are not entries. The builder stays usable (its
// order tables sorted). Null after the automaton operations' errors or when memory ran out.
fpat *build_from_builder_fpat(fpat_builder *builder);

// The sort callbacks: a and b point at entry indices, user_data is the builder. Forward
// byte order; backward byte order (the entries read from their ends).
int compare_fwd_cb(const void *a, const void *b, void *user_data);
int compare_bwd_cb(const void *a, const void *b, void *user_data);
// The iterators of the incremental build (state: the builder): the entry at the cursor in
// the sorted order, read forwards or (copied into scratch2) backwards, with type 1; null at
// the end. An entry equal to the one before it in that order, or empty, is stepped over.
const char *fwd_sorted(uint32_t *cursor, int32_t *type, void *state);
const char *bwd_sorted(uint32_t *cursor, int32_t *type, void *state);
