// tis_state: match states that walk the postings of a QA passage index (qvidx/index_qa) for
// a normalised Boolean query: a term state per query word, disjunctions of terms, and the
// conjunction of the disjunctions, advancing by document and by context within a document.
// States belong to one worker; the index is shared read-only. Only a record's owner
// releases it; members handed to a record go with it. Malformed postings end a
// term's walk as if its list were exhausted.
#pragma once

#include <cstdint>
#include <vector>

struct index_qa;

constexpr int32_t TIS_STATE_END = 100000000;   // current document or context once exhausted

struct tis_tstate {
    int32_t use_count;
    int32_t owner;
    int32_t term;             // indexed word number whose postings are walked
    int32_t doc_state;        // 0 not started, 1 on a document, 2 exhausted
    int32_t nb_docs;          // documents of the term (the list's end when the index has no counts)
    int32_t docs_left;
    int32_t postings_offset;  // start of the term's list in the occurrence bytes
    int32_t postings_end;     // its end
    int32_t block_pos;        // the current document's context block
    int32_t next_pos;         // the next document entry
    int32_t current_doc;
    int32_t block_size;       // bytes of the current context block
    int32_t cont_state;       // 0 not started for this document, 1 on a context, 2 exhausted
    int32_t current_cont;     // local context number within the document
    int32_t conts_left;
    int32_t nb_conts;
    int32_t cont_pos;         // next context gap in the block
};

struct tis_dis_state {
    int32_t use_count;
    int32_t owner;
    int32_t doc_found;
    int32_t doc_min;
    int32_t cont_found;
    int32_t cont_min;
    int32_t max_members;
    int32_t nb_members;
    std::vector<tis_tstate *> members;   // owned
};

struct tis_state_nrmbool {
    int32_t use_count;
    int32_t owner;
    int32_t doc_flag;         // 1 while on a document matching all members
    int32_t current_doc;
    int32_t cont_flag;        // 1 while on a context matching all members
    int32_t current_cont;     // local context number within the current document
    int32_t cont_value;       // the index's context-offset entry of the current context
    int32_t max_members;
    int32_t nb_members;
    std::vector<tis_dis_state *> members;   // owned
};

tis_tstate *init_tis_tstate();                          // no term; null when no memory
void rm_tis_tstate(tis_tstate *t, int32_t owner);       // frees at the last use; null passes
void set_term_tis_tstate(tis_tstate *t, int32_t word);  // term = word, document state 0
void next_doc_tis_tstate(tis_tstate *t, const index_qa *index);
void next_doc_min_tis_tstate(tis_tstate *t, int32_t target, const index_qa *index);
void next_cont_tis_tstate(tis_tstate *t, const index_qa *index);
void next_cont_min_tis_tstate(tis_tstate *t, int32_t target, const index_qa *index);

tis_dis_state *init_tis_dis_state();                       // no members; null when no memory
void rm_tis_dis_state(tis_dis_state *d, int32_t owner);    // also releases the members; null passes
// Hands term t to the disjunction (it owns it then); 1, or 0 when no memory (t kept by the caller).
int add_term_tis_dis_state(tis_dis_state *d, tis_tstate *t);
// Smallest current document at or after target over the members (TIS_STATE_END for none);
// *found_out (when not null) says whether there was one.
int32_t next_doc_min_tis_disstate(tis_dis_state *d, int32_t target, int32_t *found_out, const index_qa *index);
int32_t next_cont_min_tis_disstate(tis_dis_state *d, int32_t *found_out, int32_t target, const index_qa *index);

tis_state_nrmbool *init_tis_state_nrmbool();                     // no members; null when no memory
void rm_tis_state_nrmbool(tis_state_nrmbool *n, int32_t owner);  // also releases the members; null passes
// Hands disjunction d to the conjunction (it owns it then); 1, or 0 when no memory.
int add_member_tis_state_nrmbool(tis_state_nrmbool *n, tis_dis_state *d);
// 1 on the next document every member matches, 0 when there is none (the next call starts over).
int next_doc_tis_state_nrmbool(tis_state_nrmbool *n, const index_qa *index);
// 1 on the next context of the current document every member matches, else 0.
int next_cont_tis_state_nrmbool(tis_state_nrmbool *n, const index_qa *index);
void set_tis_state_nrmbool(tis_state_nrmbool *n);                   // does nothing
void *get_tis_state_nrmbool_tcx_engine(const tis_state_nrmbool *n); // always null
