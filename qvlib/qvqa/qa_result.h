// qa_result: the answer candidates of one question, filled context by context by the
// index's pattern walk and ranked into answers afterwards. This is the least the index
// needs of it so far: candidates with their score and words, each with its occurrences in
// a list set; ranking belongs to the question-answering search. Per engine: no locks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct cont_result;
struct htext;
struct list_set;
struct qa_pattern_data;   // the question's pattern settings, owned by the question side
struct tis_router;        // the question router

constexpr uint32_t QA_RESULT_END_OF_IDS = 100000001;   // ends a candidate's word ids

// One occurrence of a candidate. The list set stores it as seven int32 (28 bytes): doc,
// position, score, relevancy2, 0, start, end; the last four come from the best match.
struct qa_occurrence {
    uint32_t doc;        // document
    uint32_t position;   // context ordinal within the document
    int32_t score;       // best score of the candidate's matches there
    int32_t relevancy2 = 0;
    uint32_t start = 0;  // where that match starts and ends in the context
    uint32_t end = 0;
};
constexpr uint32_t QA_OCCURRENCE_WIDTH = 28;

struct qa_result {
    uint32_t nb_candidates;
    uint32_t record_width;                        // bytes of one occurrence record
    std::vector<int32_t> scores;                  // per candidate
    std::vector<std::vector<uint32_t>> ids;       // per candidate, ended by QA_RESULT_END_OF_IDS
    list_set *occurrences;                        // per candidate, one list of occurrence records
    std::map<std::vector<uint32_t>, uint32_t> by_ids;   // candidate of each word list
    std::vector<int64_t> weights;                 // per candidate: the sum of its occurrences' scores
    std::vector<uint32_t> ranked;                 // candidates by decreasing weight (sort_qa_result)
    std::vector<uint32_t> question;               // question word ids; answers inside it are dropped
    int32_t documents_mode;                       // 1: a candidate is the document {doc}
    int32_t error_kind;                           // 0 none, 1 term not in vocabulary, 2 no content term,
                                                  // 3 no concept term
    // The older path (update_qa_result): one match at a time, each passage kept as a record.
    std::vector<uint32_t> flat{};                 // every output's word ids (its document in
                                                  // documents mode), each ended by QA_RESULT_END_OF_IDS
    std::vector<uint32_t> flat_start{};           // per output, where it starts in flat
    std::vector<uint32_t> first_record{};         // per output: heap offset of its newest passage
                                                  // record, QA_RESULT_NO_RECORD when none
    std::vector<std::pair<uint32_t, int32_t>> pairs{};   // (output, best score) in the current passage
    std::string records{};                        // the passage record heap (qa_result_passage.cpp)
    int32_t passage_key[5] = {0, 0, 0, 0, 0};     // document, context, passage numbers of the current passage
    int32_t has_passage_key = 0;                  // 1 once a passage was merged
};

constexpr uint32_t QA_RESULT_NO_RECORD = 100000000;     // ends an output's record list
constexpr uint32_t QA_RESULT_HEAP_LIMIT = 10000000;     // the record heap never reaches this many bytes
constexpr uint32_t QA_RESULT_RECORD_HEADER = 28;        // seven int32 before a record's packed text

// One match of the older path, as the passage walk reports it (use count first).
struct ht_result {
    int32_t count;                   // use count
    int32_t owner;
    float score;                     // sum of the weights of the weight terms found in the passage
    int32_t relevancy;
    std::vector<uint32_t> output;    // output word ids, ended by QA_RESULT_END_OF_IDS
    qa_result *result;               // merged into at once when set (borrowed); may be null
    const htext *passage;            // the passage matched (borrowed); null: no passage record
    int32_t documents_mode;          // 1: the answer is the passage's document
    int32_t start;                   // positions of the match in the passage
    int32_t end;
};

// ht_result life cycle: init_ gives count 1, owner 0, empty (null when no memory); rm_ does
// nothing unless owner matches (or the record's owner is 0), drops a use at 2 or more, else
// frees; null passes. clear_ sets score and relevancy 0 and empties the output.
ht_result *init_ht_result();
void rm_ht_result(ht_result *ht, int32_t owner);
void clear_ht_result(ht_result *ht);
// Sets the relevancy and the output (word ids ended by QA_RESULT_END_OF_IDS; null: empty).
// 1, or 0 when no memory.
int add_ht_result(ht_result *ht, int32_t relevancy, const uint32_t *output);
// Kept for callers of the full interface: does nothing.
void ht_result_to_qql_result(void *qql, const ht_result *ht);

// Merges one match (older path). Its score is truncate(pattern score * 1000) + relevancy,
// clamped to int32. The output is the passage's document in documents mode (the result's
// flag becomes 1), the word ids otherwise; an empty output, or a new one lying inside the
// question, is dropped. Within one passage (same document, context and passage numbers as the
// previous merge) an output keeps its best score; each passage adds its best score to the
// output's weight, so outputs rank by their support, and gets one passage record at the head
// of the output's list, unless the heap would reach QA_RESULT_HEAP_LIMIT bytes. 1, or 0 when
// no memory (the result stays consistent).
int update_qa_result(qa_result *result, const ht_result *ht);

// One passage record of the heap, read back; texts point into the heap.
struct qa_passage_record {
    uint32_t next;                   // offset of the next record of the output, or QA_RESULT_NO_RECORD
    int32_t doc;
    int32_t passage1;
    int32_t passage2;
    int32_t start;
    int32_t end;
    int32_t passage3;
    std::vector<uint32_t> tokens;    // term ids of the packed token text, in order
    std::string text;                // the passage's text string
};
// Reads the record at offset: 1, or 0 when it does not lie whole in the heap (a damaged
// packed text included).
int get_passage_record_qa_result(const qa_result *result, uint32_t offset, qa_passage_record *out);
// An output's record offsets, newest first; their number (0 for none or an output beyond).
uint32_t get_records_qa_result(const qa_result *result, uint32_t output, std::vector<uint32_t> *out);

qa_result *init_qa_result();               // an empty result; null when no memory
void rm_qa_result(qa_result *result);      // null passes
void clear_qa_result(qa_result *result);   // no candidates
// Empties the older path's tables and record heap (clear_qa_result calls it); memory is kept.
void clear_passages_qa_result(qa_result *result);

// Adds the matches of one context to the result; they stay in matches, for the walk's
// caller to read, until it is cleared. A match whose output is empty names no answer and
// is dropped, except in documents mode, where the document is the answer; the others count once per context for each distinct output, with the best of
// their scores (compared as signed values: the walk gives a long match of light elements a
// negative score, which must not outrank a positive one). A new output becomes
// a candidate; a candidate's score is the best of its occurrences'. pattern and router
// are kept for the full interface and not read. 1, or 0 when no memory (what was added so
// far stays).
int flush_cont_result_qa_result(qa_result *result, const cont_result *matches, const qa_pattern_data *pattern,
                                const tis_router *router);

// Sets the question's word ids: a new output that is a contiguous run of them is never an
// answer. 1, or 0 when no memory.
int set_question_qa_result(qa_result *result, const uint32_t *ids, uint32_t n);
// 1 when output (n word ids) is not a contiguous run of the question's word ids.
int is_output_valid_qa_result(const qa_result *result, const uint32_t *output, uint32_t n);

// Ranks the candidates by decreasing weight, the earlier candidate first on a tie. 1, or 0
// when no memory.
int sort_qa_result(qa_result *result);

// The relevancy level 0-5 of a weight against the best-ranked weight: x = weight * 36 / best;
// 0 below 1, 1 below 4, 2 below 9, 3 below 16, 4 below 25, else 5. 0 when best or weight is
// 0 or below.
int level_qa_result(int64_t weight, int64_t best);

// Clamps the inclusive range first..last of a request to [0, count): 1 with *lo and *hi set,
// or 0 when nothing of it lies there.
int clamp_range_qa_result(int64_t first, int64_t last, uint32_t count, uint32_t *lo, uint32_t *hi);

// Debugging dump: "QA_RESULT %d outputs.\n", the "WRITES <...>" line, then per candidate
// "ANSWER %d: %d documents:\n" and "<doc,position,score,relevancy2,start,end>," per
// occurrence, "\n". 1, or 0 when the stream fails.
int display_qa_result_new2(FILE *out, const qa_result *result);

// Spells one word id for the text forms; null or an empty text stands for an unknown word.
using qa_spell_fn = const char *(*)(void *context, uint32_t id);

// The text forms, ranked order (call sort_qa_result first). An error kind writes
// "QA_RESULT ERROR TERM_NOT_IN_VOCABULARY\n", "... QUERY_PARSE_ERROR\n" (file form, kind 2),
// "... NO_CONTENT_TERM\n" (socket forms, kind 2) or "... NO_CONCEPT_TERM\n" (kind 3), then
// "ENDR\n". Otherwise "QA_RESULT, %d OUTPUTS\n"; per output "\n[%d WEIGHT=%d] (%s)\n" with
// the rank, the weight (file form) or the level 0-5 (socket forms) and the words joined by ","
// (the document id in documents mode, with the weight); then "\tTCX %d %d\n" with the
// document and context offset of each occurrence; "ENDR\n". An output of the older path shows
// its passage records instead, newest first: "\tTCX %d %d %d %d %d %d" (document, first and
// second passage numbers, start, end, third passage number), " %s" per token (spelled by
// spell), " %s\n" with the passage text, then "\n" in the file form only. The socket forms end at once
// after the header when there is no output. The range form keeps the ranks first_output to
// last_output and, per output, its occurrences first_document to last_document (inclusive,
// clamped). 1, or 0 when the stream fails. A null stream stands for no socket: the socket
// forms write nothing and give 1, the file form gives 0.
int display_qa_result_alph(FILE *out, const qa_result *result, qa_spell_fn spell, void *context);
int display_skt_qa_result_alph(FILE *out, const qa_result *result, qa_spell_fn spell, void *context);
int display_skt_qa_result_prot(FILE *out, const qa_result *result, qa_spell_fn spell, void *context,
                               int64_t first_output, int64_t last_output, int64_t first_document,
                               int64_t last_document);

// A candidate's occurrences in the order they were added; their number (0 for a candidate
// beyond the result).
uint32_t get_occurrences_qa_result(const qa_result *result, uint32_t candidate, std::vector<qa_occurrence> *out);
