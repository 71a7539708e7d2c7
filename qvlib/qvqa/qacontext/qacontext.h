// qacontext: a compact store of passages for question answering outside an index. Each
// passage is kept as its local alphabet (its distinct term ids) and the local index of every
// token; a context is built from a text of passages (one a line, terms separated by "/"),
// saved in a file of type 2938783 and searched with a passage query, every passage tested
// in turn. A loaded context is read only; passage records, queries and results are per thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct alph_o;
struct hquery;
struct hquery_match_engine;
struct hterm_info;
struct htext;
struct qa_result;

constexpr int32_t QACONTEXT_FILE_TYPE = 2938783;
constexpr int32_t QACONTEXT_VERSION = 1;
constexpr uint32_t QACONTEXT_ALPHABET_BUCKETS = 10000;   // the alphabet a build makes itself

// Passage element in data (little-endian int32 words):
//   size in bytes (4 × words), L, L term ids increasing, T, T local indexes below L
struct qacontext {
    int32_t count;                   // use count
    int32_t owner;
    alph_o *alphabet;                // spells the terms; one use held
    hterm_info *terms;               // the passage-term table; one use held
    int32_t nb_passages;
    std::vector<uint32_t> offsets;   // byte offset of each passage's element in data
    std::string data;                // the elements, one after the other
    int32_t data_length;             // bytes of data
};

// Life cycle. init_ gives an empty context (no alphabet or table yet), null when no memory.
// rm_ does nothing unless owner matches (or the record's owner is 0), drops a use at 2 or
// more, else gives back the alphabet and the table and frees; null passes.
qacontext *init_qacontext();
void rm_qacontext(qacontext *qc, int32_t owner);

// Builds a context from a text of passages read to its end: one passage a line, terms
// separated by "/" (an empty segment is an empty term), empty lines skipped, line ends (LF,
// CRLF) removed. Terms are added to alphabet; without one, a string table of 10000 buckets
// with id mapping is made; without a table, init_default_hterm_info over the alphabet is
// used. One use of each given object is taken. Null when no memory or the alphabet refuses
// a term (nothing kept).
qacontext *build_qacontext(FILE *file, alph_o *alphabet, hterm_info *h);
// Appends a passage filled by flat_text_to_htext (its term ids and local indexes). 1, or 0
// for a null argument, a passage past 2^31 bytes of data or no memory (the context unchanged).
int add_htext_qacontext(qacontext *qc, const htext *t);

// Stream record (little-endian; the file header comes before it in a saved file):
//   int32 2938783, int32 1, the alphabet, the passage-term table, int32 N, N int32 offsets,
//   int32 data length, the data bytes.
// 1, or 0 on a write error or for a context without an alphabet or a table.
int write_qacontext(FILE *file, const qacontext *qc);
// Null after "Incorrect file type" or "Unknown version" (code 0), or after a truncation or
// corruption error when counts, offsets or an element do not hold together.
qacontext *read_qacontext(FILE *file);
// The file header (version 1, type 2938783) and the record at path; 1, or 0 when the file
// cannot be written.
int save_qacontext(const char *path, const qacontext *qc);
// Null after "Unable to open %s." or "Incorrect file type in %s." (code 0), or read_qacontext's errors.
qacontext *load_qacontext(const char *path);

// Passages. A new passage record bound to the context's alphabet (borrowed from the
// context, which must outlive it); null when no memory.
htext *get_htext_for_qacontext(const qacontext *qc);
// Loads passage i into t: tokens and local alphabet, then the content and skip flags from h
// (update_term_in_htext). The passage's document is i and its context 0, so that every
// passage counts apart in a QA result. 1; 0 with t unchanged for i at or beyond the number
// of passages, and 0 when no memory.
int extract_htext_qacontext(htext *t, uint32_t i, const qacontext *qc, const hterm_info *h);
// A new passage query on the context's alphabet (one use taken); null when no memory.
hquery *get_hquery_qacontext(const qacontext *qc);

// Clears r, tests every passage with q (match_hquery_htext, flags from the context's table)
// and merges each match reaching a passage's end into r (update_qa_result), then ranks r
// (sort_qa_result). e may be null: scratch is then made for the call. 1, or 0 for a null
// argument or when no memory (r then holds what was merged).
int match_hquery_qacontext(qa_result *r, const hquery *q, const qacontext *qc, hquery_match_engine *e = nullptr);

// "QACONTEXT: %d ELEMENTS\n", then every passage as display_htext writes it. 1, or 0 when
// the stream fails or no memory.
int display_qacontext(FILE *out, const qacontext *qc);
